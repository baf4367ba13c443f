// The custom event and the signal hub: hand-over from worker threads to the GUI
// thread with the words unchanged, synchronous sends, and one hub under racing
// first calls.

#include "module_signal_ctrl.h"
#include "test_support.h"
#include "vantora_event.h"

#include <QThread>
#include <QVector>

#include <atomic>
#include <thread>
#include <vector>

namespace {

struct Received {
    Qt::HANDLE thread;
    int qtype;
    qint64 eventType, payload, value;
};

class Receiver : public QObject
{
public:
    QVector<Received> got;

protected:
    void customEvent(QEvent *e) override
    {
        auto *ve = static_cast<VantoraEvent *>(e);
        got.push_back({QThread::currentThreadId(), int(e->type()), ve->eventType, ve->payload,
                       ve->value});
    }
};

} // namespace

class TstEventHub : public QObject
{
    Q_OBJECT
private slots:
    void postedFromWorkersArriveOnGuiThreadUnchanged()
    {
        Receiver receiver;
        const Qt::HANDLE gui = QThread::currentThreadId();
        const int threads = 4, perThread = 50;
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t) {
            workers.emplace_back([&receiver, t] {
                for (int i = 0; i < perThread; ++i) {
                    // full 64-bit words: a heap pointer's range and a negative value
                    const qint64 payload = (qint64(0x7ffd1234) << 32) | (t * 1000 + i);
                    const qint64 value = -(qint64(1) << 40) - i;
                    QCoreApplication::postEvent(
                        &receiver, new VantoraEvent(EVT_LAN_DEVICE_RESPONSE + (i % 2) * 8,
                                                    payload, value));
                }
            });
        }
        for (auto &w : workers)
            w.join();
        QVERIFY(vantora::test::waitFor([&] { return receiver.got.size() == threads * perThread; }));
        QVector<int> seen(threads, 0);
        for (const Received &r : receiver.got) {
            QCOMPARE(r.thread, gui);
            QCOMPARE(qint64(r.qtype), r.eventType);
            const int t = int(r.payload & 0xffffffff) / 1000, i = int(r.payload & 0xffffffff) % 1000;
            QCOMPARE(r.payload >> 32, qint64(0x7ffd1234));
            QCOMPARE(r.value, -(qint64(1) << 40) - i);
            QCOMPARE(r.eventType, qint64(EVT_LAN_DEVICE_RESPONSE + (i % 2) * 8));
            // per sender, events keep their order
            QCOMPARE(i, seen[t]);
            ++seen[t];
        }
    }

    void sentEventIsHandledBeforeSendReturns()
    {
        Receiver receiver;
        int local = 42; // a sent event may point to the sender's stack
        VantoraEvent e(EVT_DELETE_DEVICES, reinterpret_cast<qint64>(&local), 1);
        QCoreApplication::sendEvent(&receiver, &e);
        QCOMPARE(receiver.got.size(), 1);
        QCOMPARE(*reinterpret_cast<int *>(receiver.got[0].payload), 42);
    }

    void eventTypeIsSignExtended()
    {
        VantoraEvent e(EVT_CLOUD_GROUP_LIST, 0, 0);
        QCOMPARE(e.eventType, qint64(1026));
        QCOMPARE(int(e.type()), 1026);
        QCOMPARE(sizeof(VantoraEvent), size_t(48));
    }

    void hubIsOneObjectUnderConcurrentFirstCalls()
    {
        // Must be the first use of the hub in this process.
        const int n = 16;
        std::vector<ModuleSignalCtrl *> got(n, nullptr);
        std::atomic<bool> go{false};
        std::vector<std::thread> threads;
        for (int i = 0; i < n; ++i)
            threads.emplace_back([&, i] {
                while (!go.load())
                    std::this_thread::yield();
                got[i] = ModuleSignalCtrl::instance();
            });
        go = true;
        for (auto &t : threads)
            t.join();
        for (ModuleSignalCtrl *p : got) {
            QVERIFY(p);
            QCOMPARE(p, ModuleSignalCtrl::instance());
        }
        QCOMPARE(ModuleSignalCtrl::instance()->parent(), nullptr);
    }

    void hubSignalFromPacingThreadReachesGuiThread()
    {
        const Qt::HANDLE gui = QThread::currentThreadId();
        QObject context;
        QVector<QPair<int, bool>> got;
        Qt::HANDLE where = nullptr;
        connect(ModuleSignalCtrl::instance(), &ModuleSignalCtrl::signalPausePlay, &context,
                [&](int port, bool pause) {
                    where = QThread::currentThreadId();
                    got.push_back({port, pause});
                });
        std::thread pacing([] {
            emit ModuleSignalCtrl::instance()->signalPausePlay(17, true);
            emit ModuleSignalCtrl::instance()->signalPausePlay(18, false);
        });
        pacing.join();
        QVERIFY(got.isEmpty()); // queued, not run on the pacing thread
        QVERIFY(vantora::test::waitFor([&] { return got.size() == 2; }));
        QCOMPARE(where, gui);
        QCOMPARE(got[0], qMakePair(17, true));
        QCOMPARE(got[1], qMakePair(18, false));

        // emitted on the receiver's own thread: delivered before emit returns
        QString dev;
        connect(ModuleSignalCtrl::instance(), &ModuleSignalCtrl::signalDeviceRemoved, &context,
                [&](const QString &id, const QString &) { dev = id; });
        emit ModuleSignalCtrl::instance()->signalDeviceRemoved("cam-1", "ipc");
        QCOMPARE(dev, QString("cam-1"));
    }
};

VANTORA_TEST_MAIN_CORE(TstEventHub)
#include "tst_event_hub.moc"
