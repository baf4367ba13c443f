#include "record_thread.h"

#include "log_printf.h"
#include "record_schedule_manager.h"

#include <exception>

RecordThread::~RecordThread()
{
    delete m_arg;   // the thread never ran
}

void RecordThread::run()
{
    if (!m_engine)
        return;
    RecordThreadArg *arg = m_arg;
    m_arg = nullptr;
    RecordThreadFunc(m_engine, arg);
}

RecordDevThread::~RecordDevThread()
{
    delete m_arg;
}

void RecordDevThread::run()
{
    if (!m_engine)
        return;
    RecordDevThreadArg *arg = m_arg;
    m_arg = nullptr;
    RecordDevThreadFunc(m_engine, arg);
}

int RecordThreadFunc(RecordScheduleManager *engine, RecordThreadArg *arg)
{
    if (!arg)
        return -1;
    try {
        engine->recordSchedule(arg->schName);
    } catch (const std::exception &e) {
        logPrintf(0, "RecordThreadFunc, exception, msg=%s", e.what());
    } catch (...) {
        logPrintf(0, "RecordThreadFunc, exception, msg=%s", "Unknown exception");
    }
    delete arg;
    return 0;
}

int RecordDevThreadFunc(RecordScheduleManager *engine, RecordDevThreadArg *arg)
{
    if (!arg)
        return -1;
    try {
        engine->recordDevThread(arg->device, arg->schName);
    } catch (const std::exception &e) {
        logPrintf(0, "RecordDevThreadFunc: exception, msg=%s", e.what());
    } catch (...) {
        logPrintf(0, "RecordDevThreadFunc: exception, msg=%s", "Unknown exception");
    }
    delete arg;
    return 0;
}
