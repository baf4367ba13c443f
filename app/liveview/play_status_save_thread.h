#pragma once

#include "play_status_memory.h"

#include <QMutex>
#include <QThread>

class MainviewVideoWidget;

// Writes one save of the grid's recent-play memory to the database. The grid hands it
// a job it built on the GUI thread; run() touches neither the grid nor any record.
class PlayStatusSaveThread : public QThread
{
    Q_OBJECT
public:
    explicit PlayStatusSaveThread(MainviewVideoWidget *grid);
    ~PlayStatusSaveThread() override;

    // Call only while the thread is not running.
    void setJob(PlayStatusJob job);

protected:
    void run() override;

private:
    MainviewVideoWidget *m_grid;
    QMutex m_mutex;
    PlayStatusJob m_job;
};
