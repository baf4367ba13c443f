#pragma once
// Test side of the SDK callbacks: every status event and answer is recorded with the
// thread it came on.

#include "devkora.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QStringList>
#include <mutex>
#include <QThread>

struct Received {
    int64_t handle;
    int value;   // event code or answer word
    QByteArray data;
    bool hasData;
    Qt::HANDLE thread;
};

class DevkoraRecorder {
public:
    static DevkoraRecorder &instance()
    {
        static DevkoraRecorder r;
        return r;
    }

    void install()
    {
        DVK_SetStatusEventCallBack(&DevkoraRecorder::onStatus, this);
        DVK_SetAUXResponseCallBack(&DevkoraRecorder::onAnswer, this);
        DVK_SetLogCallBack(&DevkoraRecorder::onLog, 8);
    }
    void clear()
    {
        std::lock_guard<std::mutex> l(m_mutex);
        m_events.clear();
        m_answers.clear();
        m_logs.clear();
        m_timeline.clear();
    }
    QList<Received> events()
    {
        std::lock_guard<std::mutex> l(m_mutex);
        return m_events;
    }
    QList<Received> answers()
    {
        std::lock_guard<std::mutex> l(m_mutex);
        return m_answers;
    }
    // One handle's events ("e14") and answers ("a1009/-1", code and status) in the order
    // the callbacks ran.
    QStringList timeline(int64_t handle)
    {
        std::lock_guard<std::mutex> l(m_mutex);
        QStringList out;
        for (const auto &t : m_timeline)
            if (t.first == handle)
                out << t.second;
        return out;
    }
    QList<QByteArray> logs()
    {
        std::lock_guard<std::mutex> l(m_mutex);
        return m_logs;
    }
    bool hasEvent(int64_t handle, int event)
    {
        for (const Received &r : events())
            if (r.handle == handle && r.value == event)
                return true;
        return false;
    }
    int eventCount(int64_t handle, int event)
    {
        int n = 0;
        for (const Received &r : events())
            n += r.handle == handle && r.value == event;
        return n;
    }
    QList<Received> answersFor(int64_t handle, int code)
    {
        QList<Received> out;
        for (const Received &r : answers())
            if (r.handle == handle && DVK_ANSWER_CODE(r.value) == code)
                out << r;
        return out;
    }

private:
    static long onStatus(int64_t handle, int event, const char *data, void *user)
    {
        auto *self = static_cast<DevkoraRecorder *>(user);
        std::lock_guard<std::mutex> l(self->m_mutex);
        self->m_events << Received{handle, event, data ? QByteArray(data) : QByteArray(), data != nullptr,
                                   QThread::currentThreadId()};
        self->m_timeline.append({handle, QString("e%1").arg(event)});
        return 0;
    }
    static long onAnswer(int64_t handle, int word, const char *xml, void *user)
    {
        auto *self = static_cast<DevkoraRecorder *>(user);
        std::lock_guard<std::mutex> l(self->m_mutex);
        self->m_answers << Received{handle, word, xml ? QByteArray(xml) : QByteArray(), xml != nullptr,
                                    QThread::currentThreadId()};
        self->m_timeline.append({handle, QString("a%1/%2").arg(DVK_ANSWER_CODE(word)).arg(DVK_ANSWER_STATUS(word))});
        return 0;
    }
    static long onLog(int, const char *text)
    {
        auto &self = instance();
        std::lock_guard<std::mutex> l(self.m_mutex);
        self.m_logs << QByteArray(text);
        return 0;
    }

    std::mutex m_mutex;
    QList<Received> m_events;
    QList<Received> m_answers;
    QList<QByteArray> m_logs;
    QList<QPair<int64_t, QString>> m_timeline;
};
