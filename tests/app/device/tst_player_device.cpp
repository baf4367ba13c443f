// The playback controller's own rules: segment lookup and selection, the end-of-day
// thresholds, channel states and re-keying, and the play position of PC files.

#include "devkora_task.h"
#include "global.h"
#include "local_config.h"
#include "player_device.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QtTest>

#include <atomic>
#include <thread>

namespace {

const char *kDay = "20261215";

int64_t at(const char *hhmmss)
{
    return QDateTime(QDate(2026, 12, 15), QTime::fromString(hhmmss, "HHmmss")).toMSecsSinceEpoch();
}

ArchiveRecordPtr segment(const char *start, int64_t ms)
{
    auto r = std::make_shared<ArchiveRecord>();
    r->m_startTime = at(start);
    r->m_duration = ms;
    return r;
}

PlayerDevicePtr player(int kind)
{
    auto p = PlayerDevice::create();
    p->m_dev_id = "DEV";
    p->m_kind = kind;
    p->m_day = kDay;
    return p;
}

// 01:00-02:00 and 03:00-03:30
void fill(const PlayerDevicePtr &p)
{
    p->addRecord(segment("010000", 3600000), kDay);
    p->addRecord(segment("030000", 1800000), kDay);
}

class PlayEnds : public QObject {
public:
    int ends = 0;

protected:
    void customEvent(QEvent *e) override
    {
        if (int(e->type()) == DEVT_PLAY_STATUS && static_cast<QDevkoraEvent *>(e)->word0 == 3)
            ++ends;
    }
};

} // namespace

class TestPlayerDevice : public QObject {
    Q_OBJECT

private slots:
    void findRecordIndex_data()
    {
        QTest::addColumn<QString>("time");
        QTest::addColumn<int>("index");
        QTest::newRow("inside the first") << "013000" << 0;
        QTest::newRow("at the first's end: the gap") << "020000" << 1;
        QTest::newRow("in the gap") << "024500" << 1;
        QTest::newRow("before all") << "000000" << 0;
        QTest::newRow("after the last") << "033000" << -1;
    }
    void findRecordIndex()
    {
        QFETCH(QString, time);
        QFETCH(int, index);
        auto p = player(0);
        QCOMPARE(p->findRecordIndex(at(time.toLatin1().constData())), -1);   // empty list
        fill(p);
        QCOMPARE(p->findRecordIndex(at(time.toLatin1().constData())), index);
        QCOMPARE(p->indexOfRecordAt(at(time.toLatin1().constData())), time == "013000" ? 0 : -1);
    }

    void selectRecordAt()
    {
        auto p = player(0);
        int64_t t = 0;
        QCOMPARE(p->selectRecordAt({}, t), int64_t(0));
        QCOMPARE(p->currentRecordIndex(), -1);
        fill(p);
        const QList<ArchiveRecordPtr> list = p->getRecords(kDay);
        // below 1: the first segment's start
        t = 0;
        QCOMPARE(p->selectRecordAt(list, t), at("010000"));
        QCOMPARE(t, at("010000"));
        QCOMPARE(p->currentRecordIndex(), 0);
        // a time of another day keeps its time of day on the segments' day
        t = QDateTime(QDate(2026, 12, 1), QTime(3, 10)).toMSecsSinceEpoch();
        QCOMPARE(p->selectRecordAt(list, t), at("031000"));
        QCOMPARE(p->currentRecordIndex(), 1);
        QCOMPARE(p->currentRecord(), list.at(1));
        // in a gap the first segment stays current
        t = at("024500");
        p->selectRecordAt(list, t);
        QCOMPARE(p->currentRecordIndex(), 0);
        // the next segment once, then no further
        QVERIFY(p->nextRecord());
        QCOMPARE(p->currentRecordIndex(), 1);
        QVERIFY(!p->nextRecord());
        QCOMPARE(p->currentRecordIndex(), 1);
    }

    // The end is near: a camera's segment under 3,000 ms from its end, a recorder
    // channel's last segment at most 73,999 ms; only on the day's last segment.
    void aboutToFinish_data()
    {
        QTest::addColumn<bool>("channel");
        QTest::addColumn<int>("left");
        QTest::addColumn<bool>("near");
        QTest::newRow("camera 2999") << false << 2999 << true;
        QTest::newRow("camera 3000") << false << 3000 << false;
        QTest::newRow("channel 73999") << true << 73999 << true;
        QTest::newRow("channel 74000") << true << 74000 << false;
    }
    void aboutToFinish()
    {
        QFETCH(bool, channel);
        QFETCH(int, left);
        QFETCH(bool, near);
        auto parent = player(1);
        auto p = channel ? player(1) : player(0);
        if (channel) {
            p->m_dev_id = makeChannelKey("DEV", 0);
            p->m_channel_index = 0;
            parent->addChannelDevice(p);
        }
        fill(p);
        const QList<ArchiveRecordPtr> list = p->getRecords(kDay);
        int64_t t = at("031000");
        p->selectRecordAt(list, t);
        const int64_t end = at("033000");
        p->noteInputTime(double(end - left));
        p->setCurrentPlayTime(double(end - left));
        QCOMPARE(p->isAboutToFinish(), near);
        // not on an earlier segment
        t = at("011000");
        p->selectRecordAt(list, t);
        p->setCurrentPlayTime(double(at("020000") - 1000));
        QVERIFY(!p->isAboutToFinish());
        parent->release();
    }

    // PC files: the position is the segment's start plus the file time; the approach to
    // the end is noted once; past the end while playing posts play end; 0 changes nothing.
    void pcFilePosition()
    {
        PlayEnds window;
        Global::instance()->setLocalReplayWnd(&window);
        auto p = player(0);
        p->m_local_source = true;
        fill(p);
        int64_t t = 0;
        p->selectRecordAt(p->getRecords(kDay), t);
        QCOMPARE(p->currentPlayTime(), 0.0);
        p->setCurrentPlayTime(5000);
        QCOMPARE(p->currentPlayTime(), double(at("010005")));
        p->setCurrentPlayTime(0);
        QCOMPARE(p->currentPlayTime(), double(at("010005")));
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("replay about finish, diff=1000"));
        p->setCurrentPlayTime(3599000);
        QVERIFY(!p->m_finish_noted);   // near the end is not the end
        p->setCurrentPlayTime(3599500);   // noted once: no second line
        p->m_play_status = 0;
        p->setCurrentPlayTime(3600000);
        p->setCurrentPlayTime(3600040);   // later frames past the end: still one play end
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents();
        QCOMPARE(window.ends, 1);
        QVERIFY(p->m_finish_noted);
        // a recorder channel only stores the time
        auto parent = player(1);
        auto c = player(1);
        c->m_dev_id = makeChannelKey("DEV", 0);
        c->m_local_source = true;
        parent->addChannelDevice(c);
        fill(c);
        c->selectRecordAt(c->getRecords(kDay), t);
        c->m_play_status = 0;
        c->setCurrentPlayTime(3600000);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents();
        QCOMPARE(window.ends, 1);
        QVERIFY(!c->m_finish_noted);
        parent->release();
        Global::instance()->setLocalReplayWnd(nullptr);
    }

    // The decode thread writes the position while the GUI thread reads it, selects
    // segments and changes the play state (clean under the thread sanitizer build).
    void positionAcrossThreads()
    {
        auto p = player(0);
        p->m_local_source = true;
        fill(p);
        int64_t t = 0;
        p->selectRecordAt(p->getRecords(kDay), t);
        std::atomic<bool> done{false};
        std::thread decoder([&] {
            for (int i = 1; !done; ++i)
                p->setCurrentPlayTime(double(i % 3000000 + 1));
        });
        double seen = 0;
        QElapsedTimer clock;
        clock.start();
        // at least 2000 rounds, and on until the decoder has been seen (a loaded machine)
        for (int i = 0; i < 2000 || (seen <= double(at("010000")) && clock.elapsed() < 5000); ++i) {
            seen = std::max(seen, p->currentPlayTime());
            p->isAboutToFinish();
            p->m_play_state = i % 7 + 1;
            if (i % 100 == 0) {
                int64_t s = 0;
                p->selectRecordAt(p->getRecords(kDay), s);
            }
        }
        done = true;
        decoder.join();
        QVERIFY(seen > double(at("010000")));
    }

    // A month query of PC recordings asks for the calendar mask only, whether it names the
    // month or its 1st (the day being played keeps its segments); a device player's day
    // query empties that day first. New players start with the default device credentials.
    void queriesAndDefaults()
    {
        auto p = player(0);
        p->m_local_source = true;
        fill(p);
        QCOMPARE(p->queryRecordsOfDay("202612"), 0);
        QCOMPARE(p->getRecords(kDay).size(), 2);
        QCOMPARE(p->queryRecordsOfDay(kDay), 0);
        QCOMPARE(p->getRecords(kDay).size(), 2);
        auto d = player(0);
        fill(d);
        d->queryRecordsOfDay(kDay);   // no login: the request fails, the day is emptied all the same
        QVERIFY(d->getRecords(kDay).isEmpty());
        QCOMPARE(p->m_login_user, std::string("admin"));
        QCOMPARE(QString::fromStdString(p->m_login_password), LocalConfig::instance()->getDefaultUserPassword());
        QVERIFY(!p->m_login_password.empty());
    }

    void channelStatesAndKeys()
    {
        auto nvr = player(1);
        for (int i = 0; i < 4; ++i) {
            auto c = player(1);
            c->m_dev_id = makeChannelKey("DEV", i);
            c->m_channel_index = i;
            c->m_online = 1;
            nvr->addChannelDevice(c);
        }
        // a text shorter than the list: the rest go offline; 2 refuses the password
        nvr->m_channel_states = "12";
        nvr->getChannelDevice(0)->m_password_ok = false;
        nvr->updateChannelStates(true);
        QVERIFY(nvr->getChannelDevice(0)->m_online && nvr->getChannelDevice(0)->m_password_ok);
        QVERIFY(!nvr->getChannelDevice(1)->m_password_ok);
        QVERIFY(!nvr->getChannelDevice(2)->m_online && !nvr->getChannelDevice(3)->m_online);
        // re-keyed in list order
        nvr->m_dev_id = "NEW";
        nvr->changeDeviceId("NEW");
        QStringList keys;
        for (const auto &e : nvr->getChannelDevices())
            keys << QString::fromStdString(e.first) + "=" + e.second->m_dev_id + "/" + QString::fromStdString(e.second->m_dev_sn);
        QCOMPARE(keys, (QStringList{"NEW-CH-1=NEW-CH-1/NEW", "NEW-CH-2=NEW-CH-2/NEW", "NEW-CH-3=NEW-CH-3/NEW",
                                    "NEW-CH-4=NEW-CH-4/NEW"}));
        QCOMPARE(QByteArray(nvr->getChannelDevice(3)->m_dev_id_text), QByteArray("NEW"));
        QCOMPARE(nvr->getChannelDevice(2)->getDisplayName(), std::string("CH_03"));
        nvr->getChannelDevice(2)->m_channel_name = "Gate";
        QCOMPARE(nvr->getChannelDevice(2)->getDisplayName(), std::string("Gate"));
        nvr->release();
    }

    // A recorder's players still registered at exit (each channel holds its recorder,
    // which holds it) go with the registry: the sanitizer build's leak check at exit
    // fails otherwise.
    void registeredRecorderGoesWithTheRegistry()
    {
        auto nvr = player(1);
        nvr->m_dev_id = "EXITNVR";
        for (int i = 0; i < 2; ++i) {
            auto c = player(1);
            c->m_dev_id = makeChannelKey("EXITNVR", i);
            c->m_channel_index = i;
            nvr->addChannelDevice(c);
        }
        Global::instance()->addRecordWndDevice(nvr, false);
        Global::instance()->registerChannelDevices(nvr);
        const PlayerDevicePtr channel = Global::instance()->findRecordWndDevice(makeChannelKey("EXITNVR", 1));
        QVERIFY(channel);
        QCOMPARE(channel->m_parent, nvr);
    }
};

QTEST_GUILESS_MAIN(TestPlayerDevice)
#include "tst_player_device.moc"
