// The playback event worker: posting from other threads, routing, forwarding with the
// result in word1, stop and resume, and short cloud records.

#include "devkora_impl.h"
#include "devkora_task.h"
#include "global.h"
#include "player_device.h"

#include <QSignalSpy>
#include <QtTest>

#include <cstring>
#include <thread>

namespace {

struct Forwarded {
    int type;
    qint64 word1;
    quint64 word0, word2, word3, word4;
    QVariant text, text2;
    QVariantMap extras;
    QThread *thread;
};

class Receiver : public QObject {
public:
    QList<Forwarded> events;

protected:
    void customEvent(QEvent *event) override
    {
        auto *e = static_cast<QDevkoraEvent *>(event);
        events << Forwarded{int(event->type()), e->word1, e->word0, e->word2, e->word3, e->word4,
                            e->text, e->text2, e->extras, QThread::currentThread()};
    }
};

} // namespace

class TestDevkoraTask : public QObject {
    Q_OBJECT

    DevkoraTask *m_task = nullptr;
    Receiver *m_receiver = nullptr;

    void drain() { QCoreApplication::sendPostedEvents(); QCoreApplication::sendPostedEvents(); }

private slots:
    void init()
    {
        m_task = new DevkoraTask;
        m_receiver = new Receiver;
        m_task->setReceiver(m_receiver);
    }
    void cleanup()
    {
        delete m_task;
        delete m_receiver;
    }

    void postsFromOtherThreadsKeepTheirOrder()
    {
        std::thread sdk([this] {
            for (int i = 0; i < 200; ++i)
                m_task->postPlayStatus(3, "DEV1", 0, i, nullptr);
        });
        sdk.join();
        drain();
        QCOMPARE(m_receiver->events.size(), 200);
        for (int i = 0; i < 200; ++i) {
            const Forwarded &f = m_receiver->events[i];
            QCOMPARE(f.type, int(DEVT_PLAY_STATUS));
            QCOMPARE(f.word4, quint64(i));
            QCOMPARE(f.word1, qint64(0));
            QCOMPARE(f.extras.value("devId").toString(), QString("DEV1"));
            QVERIFY(!f.text.isValid());
            QCOMPARE(f.thread, QCoreApplication::instance()->thread());
        }
    }

    void routingResults()
    {
        auto player = PlayerDevice::create();
        player->m_dev_id = "LAN1";
        DevkoraImpl::instance()->registerLogin(4242, player);
        QSignalSpy restart(player.get(), &PlayerDevice::replayRestartRequested);
        QSignalSpy recordWnd(Global::instance().get(), &Global::signalRecordWndDevStatusChange);
        QSignalSpy localWnd(Global::instance().get(), &Global::signalLocalReplayDevStatusChange);

        const char disk[] = "<xml>disk</xml>";
        m_task->postCloudMessage(3500, disk, sizeof disk);
        m_task->postLanResponse(999999, 3001, "<a/>");               // no player
        m_task->postLanResponse(4242, 1031, "");
        m_task->postLanResponse(4242, 3010, "");                     // status 0: no restart
        m_task->postLanResponse(4242, int(0xFEu << 24) | 3010, "");  // refused: restart
        m_task->postLanResponse(4242, 3803, "");
        m_task->postCloudMessage(1031, disk, 4);
        m_task->postCloudMessage(8218, disk, 4);
        m_task->postCloudMessage(7777, disk, 4);
        m_task->postCloudMessage(8217, nullptr, 40);                 // no data: not posted
        QCoreApplication::postEvent(m_task, new QDevkoraEvent(2101));
        drain();

        const QList<Forwarded> &ev = m_receiver->events;
        QCOMPARE(ev.size(), 10);
        QCOMPARE(ev[0].word1, qint64(-1));
        QCOMPARE(ev[0].text.toString(), QString("<xml>disk</xml>"));
        QCOMPARE(ev[0].word3, quint64(3500));
        QCOMPARE(ev[1].word1, qint64(-1));
        QCOMPARE(ev[2].word1, qint64(0));
        QCOMPARE(ev[3].word1, qint64(-1));
        QCOMPARE(ev[4].word1, qint64(-1));
        QCOMPARE(restart.count(), 1);
        QCOMPARE(ev[5].word1, qint64(-1));
        QCOMPARE(recordWnd.count(), 1);
        QCOMPARE(localWnd.count(), 1);
        QCOMPARE(ev[6].word1, qint64(0));
        QCOMPARE(ev[7].word1, qint64(0));
        QCOMPARE(ev[8].word1, qint64(-1));
        QCOMPARE(ev[8].text.toByteArray(), QByteArray(disk, 4));
        QCOMPARE(ev[9].type, 2101);
        QCOMPARE(ev[9].word1, qint64(0));
        DevkoraImpl::instance()->unregisterLogin(player);
    }

    void stopAndResume()
    {
        m_task->postPlayStatus(1, nullptr, 0, 0, nullptr);   // queued before the stop
        m_task->stopPosting();
        m_task->postPlayStatus(1, nullptr, 0, 0, nullptr);
        drain();
        QVERIFY(m_receiver->events.isEmpty());
        m_task->resumePosting();
        m_task->postPlayStatus(1, nullptr, 0, 0, "t");
        drain();
        QCOMPARE(m_receiver->events.size(), 1);
        QCOMPARE(m_receiver->events[0].text.toString(), QString("t"));
        QVERIFY(m_receiver->events[0].extras.value("devId").toString().isNull());
    }

    void withoutReceiverEventsAreHandledAndDropped()
    {
        auto player = PlayerDevice::create();
        DevkoraImpl::instance()->registerLogin(4343, player);
        QSignalSpy restart(player.get(), &PlayerDevice::replayRestartRequested);
        m_task->setReceiver(nullptr);
        m_task->postLanResponse(4343, int(0x01u << 24) | 3010, "");
        drain();
        QCOMPARE(restart.count(), 1);
        QVERIFY(m_receiver->events.isEmpty());
        DevkoraImpl::instance()->unregisterLogin(player);
    }

    // 8249 records: id at 0, number at 32, text at 296; a short record is read only
    // as far as it goes.
    void sliceRecords()
    {
        QByteArray full(320, '\0');
        std::memcpy(full.data(), "CLOUD9", 6);
        const int32_t number = -7;
        std::memcpy(full.data() + 32, &number, 4);
        std::memcpy(full.data() + 296, "0-60", 4);
        m_task->postCloudMessage(8249, full.constData(), unsigned(full.size()));
        // a record cut inside the device id, with no NUL
        QByteArray cut("ABCDEFGH");
        m_task->postCloudMessage(8249, cut.constData(), 4);
        drain();
        QCOMPARE(m_receiver->events.size(), 2);
        const Forwarded &f = m_receiver->events[0];
        QCOMPARE(f.text2.toString(), QString("CLOUD9"));
        QCOMPARE(f.text.toString(), QString("0-60"));
        QCOMPARE(f.word2, quint64(320));
        const Forwarded &s = m_receiver->events[1];
        QCOMPARE(s.text2.toString(), QString("ABCD"));
        QVERIFY(s.text.toString().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestDevkoraTask)
#include "tst_devkora_task.moc"
