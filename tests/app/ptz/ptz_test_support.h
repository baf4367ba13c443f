#pragma once
// What the PTZ page tests share: the SDK's status events recorded (any thread) and
// preset lists built from their tokens.

#include "ptz_records.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QStringList>

#include <cstdint>
#include <cstring>

namespace ptztest {

struct Status {
    int64_t handle;
    int event;
    QByteArray text;
};

inline QMutex &statusMutex()
{
    static QMutex m;
    return m;
}
inline QList<Status> &statusList()
{
    static QList<Status> l;
    return l;
}

// The status callback: records every event.
inline long onStatus(int64_t handle, int event, const char *data, void *)
{
    QMutexLocker lock(&statusMutex());
    statusList() << Status{handle, event, data ? QByteArray(data) : QByteArray()};
    return 0;
}

inline QList<Status> takeStatus()
{
    QMutexLocker lock(&statusMutex());
    QList<Status> out;
    out.swap(statusList());
    return out;
}

inline VEC_PTZPRESET presets(const QStringList &tokens)
{
    VEC_PTZPRESET out;
    for (const QString &t : tokens) {
        PtzPresetEntry e;
        const QByteArray u = t.toUtf8();
        std::memcpy(e.text, u.constData(), size_t(qMin(u.size(), 63)));
        out << e;
    }
    return out;
}

} // namespace ptztest
