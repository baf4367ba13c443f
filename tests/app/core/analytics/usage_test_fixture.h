#pragma once
// Shared by the usage analytics tests: a program directory with its ini file, a
// collector on 127.0.0.1 named by the host setting, and a clock the test moves.

#include "app_globals.h"
#include "data_acquision_ctrl.h"
#include "fake_collector.h"
#include "local_config.h"
#include "test_support.h"
#include "usage_clock.h"

#include <QDir>

#include <atomic>
#include <memory>

namespace usage_test {

inline std::atomic<qint64> &now()
{
    static std::atomic<qint64> value{1000000};
    return value;
}
inline qint64 fakeTick() { return now().load(); }
inline void advance(qint64 ms) { now() += ms; }

struct Fixture {
    vantora::test::TempProgramDir dir;
    FakeCollector collector;

    // Before the first DataAcquisionCtrl::instance().
    bool setUp(bool installFlag)
    {
        if (!dir.isValid() || !collector.isListening())
            return false;
        UsageClock::setSource(&fakeTick);
        appRootDir = dir.path();
        LocalConfig *config = LocalConfig::instance();
        config->init(QDir(dir.path()).absolutePath().toStdString());
        config->setIniValue(QString::fromLatin1(DataAcquisionCtrl::kCollectorHostKey), collector.baseUrl());
        config->setIniValue("UI_CONFIG/TestMode", 0);
        config->setInstallFlag(installFlag);
        return true;
    }

    // Uploads what the program staged and returns the records of one event.
    QList<QJsonObject> flushed(const QString &event)
    {
        DataAcquisionCtrl::instance()->flushEvents();
        return collector.recordsOf(event);
    }
    static QJsonObject props(const QJsonObject &record)
    {
        return record.value(QLatin1String("properties")).toObject();
    }
};

} // namespace usage_test
