#pragma once

#include "play_status_memory.h"

#include <QThread>

#include <mutex>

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
    // QThread::wait, then the thread's writes are ordered before what the caller does
    // next also for the thread sanitizer (QThread::wait's own lock is invisible to it).
    void waitDone();

protected:
    void run() override;

private:
    MainviewVideoWidget *m_grid;
    std::mutex m_mutex;   // a pthread mutex: the thread sanitizer sees it, unlike QMutex
    PlayStatusJob m_job;
};
