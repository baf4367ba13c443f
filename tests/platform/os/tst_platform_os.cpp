// Linux forms of the Windows calls: adapters, masks, tick count, free space and the
// file manager launch.

#include "os_disk_space.h"
#include "os_file_manager.h"
#include "os_icmp_socket.h"
#include "os_network_adapters.h"
#include "os_tick_count.h"
#include "test_support.h"

#include <QFile>
#include <QTemporaryFile>
#include <QThread>

#include <sys/stat.h>

class TstPlatformOs : public QObject {
    Q_OBJECT
    vantora::test::TempProgramDir m_dir;

private slots:
    void masks_data()
    {
        QTest::addColumn<uint>("mask");
        QTest::addColumn<int>("prefix");
        QTest::newRow("/0") << 0u << 0;
        QTest::newRow("/8") << 0xFF000000u << 8;
        QTest::newRow("/23") << 0xFFFFFE00u << 23;
        QTest::newRow("/24") << 0xFFFFFF00u << 24;
        QTest::newRow("/32") << 0xFFFFFFFFu << 32;
    }

    void masks()
    {
        QFETCH(uint, mask);
        QFETCH(int, prefix);
        QCOMPARE(osPrefixFromMask(mask), prefix);
        QCOMPARE(osMaskFromPrefix(prefix), uint32_t(mask));
        QCOMPARE(osPrefixFromMask(0xFF00FF00u), 8);   // leading ones only
    }

    void addressText()
    {
        uint32_t ip = 0;
        QVERIFY(osIpv4FromText(" 192.168.1.10 ", &ip));
        QCOMPARE(ip, 0xC0A8010Au);
        QCOMPARE(osIpv4ToText(ip), QString("192.168.1.10"));
        QVERIFY(!osIpv4FromText("", &ip));
        QVERIFY(!osIpv4FromText("192.168.1", &ip));
        QVERIFY(!osIpv4FromText("1.2.3.256", &ip));
    }

    void virtualNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("virt");
        for (const char *n : {"VMware Virtual Ethernet", "my vpn", "Hyper-V", "docker0", "Loopback Pseudo",
                              "Teredo Tunneling", "veth9a", "virbr0", "br-12ab", "tun0", "tap3", "wg0"})
            QTest::newRow(n) << QString(n) << true;
        for (const char *n : {"eth0", "enp3s0", "wlp2s0", "wlo1", "eno1", "bond0", "lo"})
            QTest::newRow(n) << QString(n) << false;
    }

    void virtualNames()
    {
        QFETCH(QString, name);
        QTEST(osAdapterNameIsVirtual(name), "virt");
    }

    void listsLoopback()
    {
        QVector<OsAdapter> list;
        QVERIFY(osListAdapters(&list));
        bool found = false;
        for (const OsAdapter &a : list) {
            for (const OsAdapterAddress &addr : a.ipv4) {
                if (addr.ip == 0x7F000001u) {
                    QVERIFY(a.loopback);
                    QCOMPARE(addr.prefixLength, 8);
                    found = true;
                }
            }
        }
        QVERIFY(found);
        QVERIFY(!osListAdapters(nullptr));
    }

    void defaultGateways()
    {
        QTemporaryFile f;
        QVERIFY(f.open());
        // header, a default route, a second default of the same interface, a subnet route,
        // a default route without the gateway flag
        f.write("Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\n"
                "eth0\t00000000\t0101A8C0\t0003\t0\t0\t100\t00000000\n"
                "eth0\t00000000\tFE01A8C0\t0003\t0\t0\t200\t00000000\n"
                "eth0\t0001A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\n"
                "wlan0\t00000000\t010010AC\t0001\t0\t0\t600\t00000000\n"
                "wlan1\t00000000\t010010AC\t0003\t0\t0\t600\t00000000\n");
        f.close();
        const QMap<QString, uint32_t> g = osDefaultGateways(f.fileName());
        QCOMPARE(g.keys(), (QStringList{"eth0", "wlan1"}));
        QCOMPARE(osIpv4ToText(g.value("eth0")), QString("192.168.1.1"));
        QCOMPARE(osIpv4ToText(g.value("wlan1")), QString("172.16.0.1"));
        QVERIFY(osDefaultGateways("/nonexistent/route").isEmpty());
    }

    void checksum()
    {
        const uint8_t echo[12] = {8, 0, 0, 0, 0, 1, 0, 1, 0x10, 0x20, 0x30, 0x40};
        uint8_t copy[12];
        memcpy(copy, echo, sizeof copy);
        const uint16_t sum = osInternetChecksum(copy, sizeof copy);
        memcpy(copy + 2, &sum, 2);
        QCOMPARE(osInternetChecksum(copy, sizeof copy), uint16_t(0));
        const uint8_t odd[3] = {0x01, 0x02, 0x03};
        QCOMPARE(osInternetChecksum(odd, 3), uint16_t(~(0x0201 + 0x0003) & 0xFFFF));
    }

    void tickCount()
    {
        const uint64_t a = osTickCount64();
        QThread::msleep(20);
        const uint64_t b = osTickCount64();
        QVERIFY(b >= a + 19);
        QVERIFY(b - a < 5000);
    }

    void freeSpace()
    {
        uint64_t bytes = 1;
        QVERIFY(osFreeDiskBytes(m_dir.path(), &bytes));
        QVERIFY(bytes > 0);
        bytes = 99;
        QVERIFY(!osFreeDiskBytes(m_dir.filePath("gone"), &bytes));
        QCOMPARE(bytes, uint64_t(99));
    }

    void fileManagerGetsArguments()
    {
        // stand-ins for the desktop tools record what they were given
        const QString bin = m_dir.filePath("bin");
        const QString log = m_dir.filePath("launch.log");
        const QString script = "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + log + "'; done\n";
        for (const char *tool : {"xdg-open"}) {
            const QString path = m_dir.writeFile(QString("bin/") + tool, script.toUtf8());
            QVERIFY(chmod(path.toLocal8Bit().constData(), 0755) == 0);
        }
        const QString failing = m_dir.writeFile("bin/gdbus", "#!/bin/sh\nexit 1\n");
        QVERIFY(chmod(failing.toLocal8Bit().constData(), 0755) == 0);
        const QByteArray oldPath = qgetenv("PATH");
        qputenv("PATH", bin.toLocal8Bit());

        const QString folder = m_dir.filePath("out $(touch pwned); `x`");
        const QString file = m_dir.writeFile("out $(touch pwned); `x`/clip 1.mp4", "x");
        const OsShellResult r = osShowInFileManager(file);
        QVERIFY(r.ok);
        QVERIFY(vantora::test::waitFor([&] { return QFile::exists(log); }));
        QFile f(log);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(f.readAll()), folder + "\n");   // one argument, verbatim
        QVERIFY(!QFile::exists(m_dir.filePath("pwned")));
        QVERIFY(!QFile::exists("pwned"));

        QCOMPARE(osShowInFileManager(m_dir.filePath("missing")).errorCode, 2);
        QCOMPARE(osShowInFileManager(QString()).errorCode, 87);
        qputenv("PATH", m_dir.filePath("nothing").toLocal8Bit());
        const OsShellResult none = osShowInFileManager(folder);
        QVERIFY(!none.ok);
        QCOMPARE(none.errorCode, 2);
        qputenv("PATH", oldPath);
    }
};

VANTORA_TEST_MAIN_CORE(TstPlatformOs)
#include "tst_platform_os.moc"
