// The operator's decoding settings reach a play port as the library's values.

#include "device_kind.h"
#include "dkv_dev_info.h"
#include "local_config.h"
#include "local_config_records.h"
#include "movira.h"
#include "play_port_settings.h"
#include "stavel.h"
#include "test_support.h"

#include <QtTest>

#include <cstring>
#include <memory>
#include <vector>

using vantora::test::TempProgramDir;

namespace {

struct Call {
    const char *what;
    int port;
    int value;
};
std::vector<Call> g_calls;

int recordMode(int port, int v) { g_calls.push_back({"mode", port, v}); return 0; }
int recordThreads(int port, int v) { g_calls.push_back({"threads", port, v}); return 0; }
int recordPlay(int port, int v) { g_calls.push_back({"play", port, v}); return 0; }

} // namespace

class TestPlayPortSettings : public QObject {
    Q_OBJECT

    std::unique_ptr<TempProgramDir> m_dir;
    PlayPortCalls m_saved{};

    void store(int hwaccel, int multiThread, int playMode)
    {
        TPlaySettings play{};
        QCOMPARE(getLocalConfig(CFG_ITEM_PLAY, &play), 0);
        play.hwaccelMode = hwaccel;
        play.multiThreadDecode = multiThread;
        play.playMode = playMode;
        QCOMPARE(setLocalConfigNoSave(CFG_ITEM_PLAY, &play), 0);
    }

private slots:
    void initTestCase()
    {
        m_dir = std::make_unique<TempProgramDir>();
        const std::string dir = m_dir->path().toStdString();
        cms_db_init((dir + "/Vantora.db").c_str(), 1);
        initLocalConfig(dir);
        m_saved = playPortCalls();
        playPortCalls() = PlayPortCalls{&recordMode, &recordThreads, &recordPlay};
    }
    void cleanupTestCase()
    {
        playPortCalls() = m_saved;
        cms_db_close();
    }
    void init() { g_calls.clear(); }

    void settingsMapToLibraryValues_data()
    {
        QTest::addColumn<int>("hwaccel");
        QTest::addColumn<int>("multiThread");
        QTest::addColumn<int>("playMode");
        QTest::addColumn<int>("wantMode");
        QTest::addColumn<int>("wantThreads");
        QTest::newRow("dxva2, multithread, a little delay") << 1 << 1 << 1 << 1 << 2;
        QTest::newRow("off, single, delay") << 0 << 0 << 0 << 2 << 1;
        QTest::newRow("stored 2, real time") << 2 << 1 << 2 << 2 << 2;
        QTest::newRow("stored -1, odd thread value") << -1 << 5 << 1 << 2 << 2;
    }
    void settingsMapToLibraryValues()
    {
        QFETCH(int, hwaccel);
        QFETCH(int, multiThread);
        QFETCH(int, playMode);
        QFETCH(int, wantMode);
        QFETCH(int, wantThreads);
        store(hwaccel, multiThread, playMode);
        QCOMPARE(applyHwaccelMode(7), 0);
        QCOMPARE(applyMultiThreadDecode(7), 0);
        QCOMPARE(applyPlayMode(7, false), 0);
        QCOMPARE(int(g_calls.size()), 3);
        QCOMPARE(g_calls[0].value, wantMode);
        QCOMPARE(g_calls[1].value, wantThreads);
        QCOMPARE(g_calls[2].value, playMode);   // passed on unchanged
        for (const Call &c : g_calls)
            QCOMPARE(c.port, 7);
    }

    // Cloud streams always buffer, whatever the stored play mode.
    void cloudDevicesPlayWithMode0()
    {
        store(0, 1, 2);
        DKV_DEV_INFO lan, cloud, cloudNvr;
        lan.eDevKind = 0;
        cloud.eDevKind = 2;
        cloudNvr.eDevKind = 3;
        applyPlayMode(3, isCloudDevice(&lan));
        applyPlayMode(4, isCloudDevice(&cloud));
        applyPlayMode(5, isCloudDevice(&cloudNvr));
        QCOMPARE(int(g_calls.size()), 3);
        QCOMPARE(g_calls[0].value, 2);
        QCOMPARE(g_calls[1].value, 0);
        QCOMPARE(g_calls[2].value, 0);
    }

    // Through the real library: a port takes the values, an unknown port reports it.
    void realLibraryTakesTheValues()
    {
        playPortCalls() = m_saved;
        MVR_Init();
        const int port = MVR_GetPort();
        store(1, 0, 2);
        QCOMPARE(applyHwaccelMode(port), 0);
        QCOMPARE(applyMultiThreadDecode(port), 0);
        QCOMPARE(applyPlayMode(port, false), 0);
        QCOMPARE(applyPlayMode(port, true), 0);
        MVR_FreePort(port);
        QVERIFY(applyPlayMode(port, true) != 0);
        MVR_Cleanup();
        playPortCalls() = PlayPortCalls{&recordMode, &recordThreads, &recordPlay};
    }
};

VANTORA_TEST_MAIN_CORE(TestPlayPortSettings)
#include "tst_play_port_settings.moc"
