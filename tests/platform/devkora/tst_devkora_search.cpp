// LAN search on loopback against devsim: every device found once with its entry filled,
// stable indexes, results kept after a stop, the searched-device operations, and a bounded
// list when a peer answers with ever new serials.

#include "dev_sim.h"
#include "devkora.h"
#include "link_decoder.h"
#include "link_encoder.h"
#include "test_support.h"
#include "virtual_device.h"

#include <QMutex>
#include <QTimer>
#include <QUdpSocket>

#include <functional>

#include <cstring>

using vantora::test::waitFor;

namespace {

struct SearchLog {
    QMutex mutex;
    QList<int> indexes;
    QList<QByteArray> serials;
};
SearchLog g_log;

long onSearch(int, int index, const __NetSDK_IPC_ENTRYV2 *entry, void *user)
{
    if (!entry || user != &g_log)
        return -1;
    QMutexLocker l(&g_log.mutex);
    g_log.indexes << index;
    g_log.serials << QByteArray(entry->szSerial);
    return 0;
}

QMutex g_linesMutex;
QList<QByteArray> g_lines;

long onLog(int, const char *text)
{
    QMutexLocker l(&g_linesMutex);
    g_lines << QByteArray(text);
    return 0;
}

quint16 freeUdpPort()
{
    QUdpSocket s;
    s.bind(QHostAddress(QHostAddress::LocalHost), quint16(0));
    return s.localPort();
}

} // namespace

class TestDevkoraSearch : public QObject {
    Q_OBJECT

    DevSim m_sim;

    void runPass(bool clear)
    {
        if (clear) {
            QCOMPARE(DVK_Loc_StartSearch(), 0);
        } else {
            DKV_LOCAL_IP ips[1] = {{"127.0.0.1", nullptr}};
            QCOMPARE(DVK_Loc_StartSearchOnLocalIPs(ips, 1, 0, 50), 0);
        }
        QVERIFY(DVK_Loc_IsSearching());
        QVERIFY(waitFor([] { return DVK_Loc_IsSearching() == 0; }, 5000));
    }

private slots:
    void initTestCase()
    {
        QCOMPARE(DVK_Init(), 0);
        DevSimConfig c;
        c.dataDir = DevSim::builtInDataDir();
        c.searchPort = freeUdpPort();
        for (int i = 0; i < 3; ++i) {
            DeviceConfig d;
            d.name = QString("Cam %1").arg(i);
            d.recorder = i == 2;
            d.channels = d.recorder ? 4 : 0;
            d.password = "pw";
            d.serial = "SRCH" + QByteArray::number(i);
            d.model = d.recorder ? "NVR-S4" : "IPC-S2";
            d.cloudId = i == 1 ? "4455667788" : "";
            d.twoLens = i == 1;
            c.devices << d;
        }
        QString error;
        QVERIFY2(m_sim.start(c, &error), qPrintable(error));
        DVK_SetOption("search/address", "127.0.0.1");
        DVK_SetOption("search/port", QByteArray::number(m_sim.searchPort()).constData());
        DVK_SetOption("search/duration_ms", "700");
        DVK_Loc_SetSearchCallBack(onSearch, &g_log);
    }

    void cleanupTestCase()
    {
        DVK_Loc_SetSearchCallBack(nullptr, nullptr);
        DVK_Cleanup();
        m_sim.stop();
    }

    void findsEveryDeviceOnceWithItsFields()
    {
        runPass(true);
        QCOMPARE(DVK_Loc_GetSearchCount(), 3);
        QSet<QByteArray> serials;
        for (int i = 0; i < 3; ++i) {
            __NetSDK_IPC_ENTRYV2 e;
            std::memset(&e, 0, sizeof e);
            QCOMPARE(DVK_Loc_GetSearchResult(i, &e), 0);
            serials << QByteArray(e.szSerial);
            const int dev = QByteArray(e.szSerial).right(1).toInt();
            VirtualDevice *d = m_sim.device(dev);
            QCOMPARE(QByteArray(e.szIp), QByteArray("127.0.0.1"));
            QCOMPARE(e.iCmdPort, int(d->port()));
            QCOMPARE(QByteArray(e.szModel), d->config().model);
            QCOMPARE(QByteArray(e.szMask), QByteArray("255.0.0.0"));
            QCOMPARE(e.iFullNetcomCap, 255);
            QVERIFY(QByteArray(e.szFsVersion).startsWith("V1.0.0.13"));
            QCOMPARE(QByteArray::fromHex(e.szTitleHex), d->config().name.toLatin1());   // ASCII names: GBK = Latin-1
            QCOMPARE(e.uCloudIdMarker, dev == 1 ? DVK_CLOUD_ID_MARKER : 0u);
            QCOMPARE(QByteArray(e.szCloudId), d->config().cloudId);
            QCOMPARE(e.u64Feature & 1, dev == 1 ? 1ull : 0ull);
        }
        QCOMPARE(serials.size(), 3);
        // the callback reported each index once, with the entry
        QMutexLocker l(&g_log.mutex);
        QCOMPARE(g_log.indexes.size(), 3);
        QCOMPARE(QSet<int>(g_log.indexes.begin(), g_log.indexes.end()), (QSet<int>{0, 1, 2}));
    }

    void resultsStayStableAcrossPassesAndAfterStop()
    {
        QList<QByteArray> before;
        for (int i = 0; i < DVK_Loc_GetSearchCount(); ++i) {
            __NetSDK_IPC_ENTRYV2 e{};
            QCOMPARE(DVK_Loc_GetSearchResult(i, &e), 0);
            before << QByteArray(e.szSerial);
        }
        {
            QMutexLocker l(&g_log.mutex);
            g_log.indexes.clear();
        }
        runPass(false);   // unchanged answers: no callback, same indexes
        QCOMPARE(DVK_Loc_GetSearchCount(), 3);
        {
            QMutexLocker l(&g_log.mutex);
            QVERIFY(g_log.indexes.isEmpty());
        }
        DVK_Loc_StopSearch();
        QCOMPARE(DVK_Loc_GetSearchCount(), 3);
        for (int i = 0; i < 3; ++i) {
            __NetSDK_IPC_ENTRYV2 e{};
            QCOMPARE(DVK_Loc_GetSearchResult(i, &e), 0);
            QCOMPARE(QByteArray(e.szSerial), before[i]);
        }
        __NetSDK_IPC_ENTRYV2 e{};
        QVERIFY(DVK_Loc_GetSearchResult(3, &e) < 0);
        QVERIFY(DVK_Loc_GetSearchResult(-1, &e) < 0);
        QVERIFY(DVK_Loc_GetSearchResult(0, nullptr) < 0);
        // a stop in the middle of a pass ends it at once
        QCOMPARE(DVK_Loc_StartSearch(), 0);
        DVK_Loc_SetSearchStopFlag(1);
        QCOMPARE(DVK_Loc_IsSearching(), 0);
    }

    void modifyNetParamChangesTheSearchedDevice()
    {
        runPass(true);
        int index = -1;
        __NetSDK_IPC_ENTRYV2 e{};
        for (int i = 0; i < DVK_Loc_GetSearchCount(); ++i) {
            DVK_Loc_GetSearchResult(i, &e);
            if (QByteArray(e.szSerial) == "SRCH0") {
                index = i;
                break;
            }
        }
        QVERIFY(index >= 0);
        __NetSDK_IPC_ENTRYV2 edit = e;
        edit.iDhcp = 0;
        std::strcpy(edit.szIp, "127.0.0.5");
        std::strcpy(edit.szMask, "255.255.0.0");
        std::strcpy(edit.szGateway, "127.0.0.254");
        std::strcpy(edit.szDns1, "127.0.0.53");
        edit.iFullNetcom = 1;
        const QByteArray copy(reinterpret_cast<const char *>(&edit), sizeof edit);
        QCOMPARE(DVK_Loc_ModifyNetParam(index, &edit, edit.trailing), 0);
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(&edit), sizeof edit), copy);   // caller's copy untouched
        const auto now = m_sim.device(0)->searchAnswer(0);
        QCOMPARE(now.ip, QByteArray("127.0.0.5"));
        QCOMPARE(now.mask, QByteArray("255.255.0.0"));
        QCOMPARE(now.fullNetcom, 1);
        __NetSDK_IPC_ENTRYV2 after{};
        QCOMPARE(DVK_Loc_GetSearchResult(index, &after), 0);
        QCOMPARE(QByteArray(after.szIp), QByteArray("127.0.0.5"));
        QVERIFY(DVK_Loc_ModifyNetParam(99, &edit, nullptr) < 0);
    }

    void restoreAndProductionTestReachTheDevice()
    {
        VirtualDevice *d = m_sim.device(2);
        d->store().handle(ConfigStore::Call::Set, 1301, -1, "<LightConfig Mode=\"2\" />", true);
        QVERIFY(d->store().document(1300).contains("Mode=\"2\""));
        int index = -1;
        for (int i = 0; i < DVK_Loc_GetSearchCount(); ++i) {
            __NetSDK_IPC_ENTRYV2 e{};
            DVK_Loc_GetSearchResult(i, &e);
            if (QByteArray(e.szSerial) == "SRCH2")
                index = i;
        }
        QVERIFY(index >= 0);
        __NetSDK_IPC_ENTRYV2 e{};
        QCOMPARE(DVK_Loc_RestoreSearchedDevice(index, &e), 0);
        QVERIFY(d->store().document(1300).contains("Mode=\"0\""));

        QCOMPARE(DVK_Loc_SetProductionTestMode(1, ""), 0);
        QCOMPARE(DVK_Loc_SetProductionTestMode(0, "<REQUEST_PARAM IPAddress=\"127.0.0.1\" />"), 0);
        QVERIFY(m_sim.device(1)->productionTest() || m_sim.device(2)->productionTest());
        QVERIFY(DVK_Loc_SetProductionTestMode(0, "<REQUEST_PARAM />") < 0);
        DVK_Loc_SetTestSearchEx(0);
    }

    // A peer on loopback answers every query with the given serials (model "M<n>" for the
    // nth answer), paced so the loopback buffers keep them all.
    void listIsCappedAtDistinctDevices_data()
    {
        QTest::addColumn<QByteArray>("cap");   // empty: the default
        QTest::addColumn<QList<QByteArray>>("serials");
        QTest::addColumn<int>("expected");
        QTest::addColumn<int>("dropped");      // -1: not counted (loopback may lose some)
        QList<QByteArray> many;
        for (int i = 0; i < 5000; ++i)
            many << "FLOOD" + QByteArray::number(i);
        QTest::newRow("5,000 serials, default cap") << QByteArray() << many << 1024 << -1;
        QTest::newRow("repeats are not new devices")
            << QByteArray("3")
            << QList<QByteArray>{"RA", "RA", "RB", "RA", "RB", "RC", "RD", "RE", "RA"} << 3 << 2;
    }

    void listIsCappedAtDistinctDevices()
    {
        QFETCH(QByteArray, cap);
        QFETCH(QList<QByteArray>, serials);
        QFETCH(int, expected);
        QFETCH(int, dropped);
        using namespace devkora::link;
        QUdpSocket peer;
        QVERIFY(peer.bind(QHostAddress(QHostAddress::LocalHost), 0));
        std::function<void(QHostAddress, quint16, uint32_t, int)> answerFrom;
        answerFrom = [&](QHostAddress to, quint16 port, uint32_t pass, int from) {
            const int end = std::min(int(serials.size()), from + 200);
            for (int i = from; i < end; ++i) {
                LinkSearchAnswer a;
                a.passId = pass;
                a.serial = serials[i];
                a.model = "M" + QByteArray::number(i);
                a.ip = "127.0.0.1";
                a.cmdPort = 8091;
                peer.writeDatagram(LinkEncoder::frame(LinkType::SearchAnswer, pass, LinkEncoder::encode(a)), to, port);
            }
            if (end < serials.size())
                QTimer::singleShot(2, &peer, [=, &answerFrom] { answerFrom(to, port, pass, end); });
        };
        connect(&peer, &QUdpSocket::readyRead, &peer, [&] {
            while (peer.hasPendingDatagrams()) {
                QHostAddress from;
                quint16 port = 0;
                QByteArray dg(int(peer.pendingDatagramSize()), '\0');
                peer.readDatagram(dg.data(), dg.size(), &from, &port);
                LinkFrame f;
                LinkSearchQuery q;
                if (LinkDecoder::decodeDatagram(dg, f) && f.type == LinkType::SearchQuery &&
                    LinkDecoder::decode(f.payload, q))
                    answerFrom(from, port, q.passId, 0);
            }
        });
        if (!cap.isEmpty())
            DVK_SetOption("search/max_results", cap.constData());
        DVK_SetOption("search/port", QByteArray::number(peer.localPort()).constData());
        DVK_SetOption("search/duration_ms", "900");   // one query in the pass
        DVK_SetLogCallBack(onLog, 8);
        {
            QMutexLocker l(&g_linesMutex);
            g_lines.clear();
        }
        runPass(true);
        DVK_SetLogCallBack(nullptr, -1);
        DVK_SetOption("search/max_results", "1024");
        DVK_SetOption("search/port", QByteArray::number(m_sim.searchPort()).constData());
        DVK_SetOption("search/duration_ms", "700");

        QCOMPARE(DVK_Loc_GetSearchCount(), expected);
        QSet<QByteArray> listed;
        for (int i = 0; i < expected; ++i) {
            __NetSDK_IPC_ENTRYV2 e{};
            QCOMPARE(DVK_Loc_GetSearchResult(i, &e), 0);
            listed << QByteArray(e.szSerial);
            QVERIFY(serials.contains(QByteArray(e.szSerial)));
            if (QByteArray(e.szSerial) == "RA")   // listed devices are still updated after the cap
                QCOMPARE(QByteArray(e.szModel), QByteArray("M8"));
        }
        QCOMPARE(listed.size(), expected);
        QMutexLocker l(&g_linesMutex);
        QList<QByteArray> dropLines;
        for (const QByteArray &line : g_lines)
            if (line.contains("dropped"))
                dropLines << line;
        QCOMPARE(dropLines.size(), 1);   // once per pass, not once per answer
        QVERIFY2(dropLines[0].contains(QByteArray::number(expected) + " devices"), dropLines[0].constData());
        if (dropped >= 0)
            QVERIFY2(dropLines[0].contains("; " + QByteArray::number(dropped) + " answers"), dropLines[0].constData());
    }

    // What callers rely on, one row per stated result: harmless stops, 0 handles and 0
    // results only where the call succeeded, an entry for every index the callback reported.
    void contractResults()
    {
        {
            QMutexLocker l(&g_log.mutex);
            g_log.indexes.clear();
            g_log.serials.clear();
        }
        runPass(true);
        QList<int> indexes;
        QList<QByteArray> serials;
        {
            QMutexLocker l(&g_log.mutex);
            indexes = g_log.indexes;
            serials = g_log.serials;
        }
        QVERIFY(!indexes.isEmpty());
        bool everyEntryFilled = true;
        for (int i = 0; i < indexes.size(); ++i) {
            __NetSDK_IPC_ENTRYV2 e{};
            everyEntryFilled &= DVK_Loc_GetSearchResult(indexes[i], &e) == 0 && QByteArray(e.szSerial) == serials[i];
        }
        StreamHeader noCodec{};
        StreamHeader h264{};
        std::strcpy(h264.video.szCodec, "H264");
        __NetSDK_IPC_ENTRYV2 e{};
        const int past = DVK_Loc_GetSearchCount();
        struct Row {
            const char *call;
            bool holds;
        } rows[] = {
            {"DVK_Loc_StopRecordFile(0) gives 0", DVK_Loc_StopRecordFile(0) == 0},
            {"DVK_Loc_InputRecordStream(0, ...) fails", DVK_Loc_InputRecordStream(0, "x", 1, 1, 1, 0) != 0},
            {"DVK_Loc_StartRecordFile without a stream header gives 0",
             DVK_Loc_StartRecordFile(&noCodec, "/tmp/", 60, -1, 0, nullptr, nullptr) == 0},
            {"DVK_Loc_StartRecordFile without a folder gives 0",
             DVK_Loc_StartRecordFile(&h264, "", 60, -1, 0, nullptr, nullptr) == 0},
            {"DVK_Loc_StartRecordFile on a folder it cannot make gives 0",
             DVK_Loc_StartRecordFile(&h264, "/proc/vantora/", 60, -1, 0, nullptr, nullptr) == 0},
            {"DVK_Loc_GetSearchResult fills every reported index", everyEntryFilled},
            {"DVK_Loc_GetSearchResult past the results fails", DVK_Loc_GetSearchResult(past, &e) != 0},
            {"DVK_Loc_ModifyNetParam with no such device fails", DVK_Loc_ModifyNetParam(past, &e, e.trailing) != 0},
            {"DVK_Loc_RestoreSearchedDevice with no such device fails", DVK_Loc_RestoreSearchedDevice(past, &e) != 0},
            {"DVK_GetConfig without a cloud session is not handed over", DVK_GetConfig("123456", 501, "") != 0},
            {"DVK_SetConfig without a cloud session is not handed over", DVK_SetConfig("123456", 501, "<a/>") != 0},
        };
        QStringList broken;
        for (const Row &r : rows)
            if (!r.holds)
                broken << r.call;
        QVERIFY2(broken.isEmpty(), qPrintable(broken.join("; ")));
    }
};

VANTORA_TEST_MAIN_CORE(TestDevkoraSearch)
#include "tst_devkora_search.moc"
