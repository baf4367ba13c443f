#pragma once
// The thread of one started strategy and the thread of one recorded device: each runs
// its entry function on the heap argument it was given and frees it afterwards.

#include <QString>
#include <QThread>

struct DKV_DEV_INFO;
class RecordScheduleManager;

struct RecordThreadArg {
    QString schName;
    RecordScheduleManager *engine = nullptr;
};

struct RecordDevThreadArg {
    DKV_DEV_INFO *device = nullptr;
    QString schName;
};

class RecordThread : public QThread
{
public:
    // named, so the system's thread list shows them
    RecordThread(RecordScheduleManager *engine, RecordThreadArg *arg) : m_engine(engine), m_arg(arg)
    {
        setObjectName(QStringLiteral("RecordThread"));
    }
    ~RecordThread() override;

protected:
    void run() override;

private:
    RecordScheduleManager *m_engine;
    RecordThreadArg *m_arg;
};

class RecordDevThread : public QThread
{
public:
    RecordDevThread(RecordScheduleManager *engine, RecordDevThreadArg *arg) : m_engine(engine), m_arg(arg)
    {
        setObjectName(QStringLiteral("RecordDevThread"));
    }
    ~RecordDevThread() override;

protected:
    void run() override;

private:
    RecordScheduleManager *m_engine;
    RecordDevThreadArg *m_arg;
};

// The entries: they catch what escapes the body, log it and free the argument.
int RecordThreadFunc(RecordScheduleManager *engine, RecordThreadArg *arg);
int RecordDevThreadFunc(RecordScheduleManager *engine, RecordDevThreadArg *arg);
