// The log hub: every line written from many threads at once is delivered exactly once,
// with its key and level, also through a queued connection.

#include "module_signal_manager.h"
#include "test_support.h"

#include <QHash>
#include <QMutex>
#include <QThread>

#include <atomic>
#include <thread>
#include <vector>

namespace {

class Collector : public QObject
{
    Q_OBJECT
public:
    QHash<QString, int> seen;
    QList<int> levels;
    QStringList keys;
    QThread *deliveredOn = nullptr;

public slots:
    void onLogOut(QString key, LogLevels level, QString text)   // by value, as receivers do
    {
        seen[text] += 1;
        levels << int(level);
        keys << key;
        deliveredOn = QThread::currentThread();
    }
};

} // namespace

class TstModuleSignalManager : public QObject
{
    Q_OBJECT

private slots:
    void eightThreadsEveryLineOnce()
    {
        ModuleSignalManager &hub = TSingleton<ModuleSignalManager>::_instance();
        Collector queued;
        connect(&hub, &ModuleSignalManager::signalLogOut, &queued, &Collector::onLogOut);
        std::atomic<int> direct{0};
        auto c = connect(&hub, &ModuleSignalManager::signalLogOut, &hub,
                         [&](const QString &, LogLevels, const QString &) { ++direct; },
                         Qt::DirectConnection);

        constexpr int kThreads = 8;
        constexpr int kLines = 2000;
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([t] {
                for (int i = 0; i < kLines; ++i)
                    ModuleSignalManager::log(LogImportant, "thread %d line %d %s", t, i, "text");
            });
        for (auto &th : threads)
            th.join();
        QCOMPARE(direct.load(), kThreads * kLines);

        QVERIFY(vantora::test::waitFor([&] { return queued.levels.size() >= kThreads * kLines; }, 20000));
        QTest::qWait(50);
        QCOMPARE(queued.levels.size(), kThreads * kLines);
        QCOMPARE(queued.seen.size(), kThreads * kLines);
        for (int t = 0; t < kThreads; ++t)
            for (int i = 0; i < kLines; ++i)
                QCOMPARE(queued.seen.value(QStringLiteral("thread %1 line %2 text").arg(t).arg(i)), 1);
        QCOMPARE(queued.deliveredOn, QThread::currentThread());
        QVERIFY(queued.keys.count(QString()) == queued.keys.size());
        QVERIFY(queued.levels.count(LogImportant) == queued.levels.size());
        disconnect(c);
    }

    void keysAndUnusualLevelsPassThrough()
    {
        ModuleSignalManager &hub = TSingleton<ModuleSignalManager>::_instance();
        Collector queued;
        connect(&hub, &ModuleSignalManager::signalLogOut, &queued, &Collector::onLogOut);
        std::thread worker([] {
            ModuleSignalManager::logOut(QStringLiteral("Server"), LogDebug, QStringLiteral("debug line"));
            ModuleSignalManager::logOut(QStringLiteral("Server"), 5, QStringLiteral("odd level"));
            ModuleSignalManager::log(3, "%s openAudioInput failed response=%s,m=%d", "LocDevice::getAudioParam",
                                     "-1", 8000);
        });
        worker.join();
        QVERIFY(vantora::test::waitFor([&] { return queued.levels.size() == 3; }));
        QCOMPARE(queued.keys, (QStringList{QStringLiteral("Server"), QStringLiteral("Server"), QString()}));
        QCOMPARE(queued.levels, (QList<int>{0, 5, 3}));
        QVERIFY(queued.seen.contains(
            QStringLiteral("LocDevice::getAudioParam openAudioInput failed response=-1,m=8000")));
    }
};

VANTORA_TEST_MAIN_CORE(TstModuleSignalManager)
#include "tst_module_signal_manager.moc"
