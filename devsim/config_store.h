#pragma once
// The configuration documents of one virtual device: one XML document per read code
// (and per channel of a recorder), seeded from the XML files of the data folder. A write
// is applied to the document of its read code; the code, not the call, decides which.

#include "devsim_config.h"

#include <QByteArray>
#include <QHash>
#include <QMap>
#include <QMutex>
#include <QPair>

class ConfigStore {
public:
    enum class Call { Get, Set, Cmd, Data, CmdEx };

    struct Answer {
        int status = 0;
        bool hasBody = false;
        QByteArray body;
        bool reboot = false;    // the device reboots after answering
        bool restore = false;   // the documents went back to their seeds
        bool syncTime = false;  // body of a time-sync command carries the new time
    };

    ConfigStore(const DeviceConfig &device, const QString &dataDir);

    Answer handle(Call call, int code, int channel, const QByteArray &body, bool hasBody);
    void restore();
    // the document of a read code as the device would answer it (empty when none)
    QByteArray document(int code, int channel = -1) const;

    // read code of a write code, or -1 when code is not a write
    static int readCodeOf(int writeCode);

private:
    QByteArray seed(int code) const;       // needs m_mutex
    QByteArray loadSeed(int code) const;
    QByteArray readDoc(int code, int channel) const;   // needs m_mutex
    static QByteArray merge(const QByteArray &doc, const QByteArray &body);

    const DeviceConfig m_device;
    const QString m_dataDir;
    mutable QMutex m_mutex;   // guards m_docs
    QMap<QPair<int, int>, QByteArray> m_docs;   // (channel, read code) -> document
    mutable QHash<int, QByteArray> m_seeds;     // seed files read once (under m_mutex)
};
