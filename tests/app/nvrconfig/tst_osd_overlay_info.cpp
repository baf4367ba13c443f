// The recorder's overlay answer parser: the forms devices send, the bad ones, and
// bounded random damage to devsim's own documents.

#include "dev_sim.h"
#include "osd_overlay_info.h"

#include <QFile>
#include <QRandomGenerator>
#include <QtTest>

#include <cstring>

namespace {

const char kSeed[] = "<Video>\n<Overlay ChannelId=\"2\" Enable=\"1\" Transparency=\"3\">\n"
                     "<TimeOverlay PosX=\"1\" PosY=\"0\" Format=\"yyyy-mm-dd hh:mm:ss\" WeekDisplayEn=\"1\" />\n"
                     "<TitleOverlay PosX=\"0\" PosY=\"1\" OsdTitle=\"434833\" DefaultOsdTitle=\"4348\" />\n"
                     "</Overlay>\n<OSD TitleEnable=\"1\" Title=\"x\" TimeEnable=\"1\" />\n</Video>";

// every text field ends inside its width
bool terminated(const OsdOverlayInfo &o)
{
    return std::memchr(o.szTimeFormat, 0, sizeof o.szTimeFormat) && std::memchr(o.szTitle, 0, sizeof o.szTitle) &&
           std::memchr(o.szDefaultTitle, 0, sizeof o.szDefaultTitle);
}

} // namespace

class TestOsdOverlayInfo : public QObject
{
    Q_OBJECT
private slots:
    void parses_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<int>("probe");     // without a record
        QTest::addColumn<int>("channel");   // with one: the result and the stored index
        QTest::addColumn<QByteArray>("title");
        QTest::addColumn<int>("timeX");
        QTest::addRow("video wrapper") << QByteArray(kSeed) << 2 << 2 << QByteArray("434833") << 1;
        QTest::addRow("bare overlay, aliases")
            << QByteArray("<Overlay ChanID=\"1\" Enable=\"1\"><TimeOverlay PosX=\"1\" PosY=\"0\" />"
                          "<TitleOverlay Title=\"4142\" DefaultTitle=\"43\" /></Overlay>")
            << 1 << 1 << QByteArray("4142") << 1;
        QTest::addRow("ChannelId before ChanID")
            << QByteArray("<Overlay ChanID=\"1\" ChannelId=\"3\"><TitleOverlay OsdTitle=\"41\" Title=\"42\" /></Overlay>")
            << 3 << 3 << QByteArray("41") << 0;
        // the first Overlay is the probed channel's: the second never reaches its record
        QTest::addRow("several overlays")
            << QByteArray("<Overlay ChannelId=\"0\"><TitleOverlay OsdTitle=\"30\" /></Overlay>"
                          "<Overlay ChannelId=\"1\"><TitleOverlay OsdTitle=\"31\" /><TimeOverlay PosX=\"1\" /></Overlay>")
            << 0 << 0 << QByteArray("30") << 0;
        QTest::addRow("no id") << QByteArray("<Overlay Enable=\"1\"><TitleOverlay OsdTitle=\"41\" /></Overlay>") << -1
                               << -1 << QByteArray() << 0;
        QTest::addRow("id no number") << QByteArray("<Overlay ChannelId=\"abc\" />") << 0 << 0 << QByteArray() << 0;
        QTest::addRow("id 0xff") << QByteArray("<Overlay ChannelId=\"0xff\" />") << 255 << 255 << QByteArray() << 0;
        QTest::addRow("bad hex kept as sent")
            << QByteArray("<Overlay ChannelId=\"1\"><TitleOverlay OsdTitle=\"4G1\" /></Overlay>") << 1 << 1
            << QByteArray("4G1") << 0;
        QTest::addRow("no overlay") << QByteArray("<Video><OSD Title=\"x\" /></Video>") << -1 << -1 << QByteArray() << 0;
        QTest::addRow("not xml") << QByteArray("<Overlay ChannelId=\"1\"") << -1 << -1 << QByteArray() << 0;
    }
    void parses()
    {
        QFETCH(QByteArray, xml);
        QFETCH(int, probe);
        QFETCH(int, channel);
        QFETCH(QByteArray, title);
        QFETCH(int, timeX);
        QCOMPARE(dealOverlayConfigXml(xml.constData(), nullptr), probe);
        OsdOverlayInfo o;
        o.iChannel = 9;
        o.copyNameFlag = 1;
        QCOMPARE(dealOverlayConfigXml(xml.constData(), &o), channel);
        QCOMPARE(o.iChannel, channel < 0 ? 9 : channel);   // nothing written without an id
        QCOMPARE(QByteArray(o.szTitle), title);
        QCOMPARE(o.iTimePosX, timeX);
        QCOMPARE(o.copyNameFlag, 1);   // the dialog's marks are the page's, not the answer's
    }

    void readsEveryField()
    {
        OsdOverlayInfo o;
        QCOMPARE(dealOverlayConfigXml(kSeed, &o), 2);
        QCOMPARE(o.iEnable, 1);
        QCOMPARE(o.iTransparency, 3);
        QCOMPARE(o.iTimePosY, 0);
        QCOMPARE(o.iWeekDisplay, 1);
        QCOMPARE(QByteArray(o.szTimeFormat), QByteArray("yyyy-mm-dd hh:mm:ss"));
        QCOMPARE(o.iTitlePosX, 0);
        QCOMPARE(o.iTitlePosY, 1);
        QCOMPARE(QByteArray(o.szDefaultTitle), QByteArray("4348"));
        QCOMPARE(dealOverlayConfigXml(nullptr, &o), -1);
    }

    void eachOverlayFillsItsOwnRecord()
    {
        OsdOverlayInfo a, b;
        const QByteArray xml = "<Overlay ChannelId=\"0\" Enable=\"1\" /><Overlay Enable=\"1\" />"
                               "<Overlay ChannelId=\"1\" Transparency=\"2\" /><Overlay ChannelId=\"7\" />";
        const int n = dealOverlayConfigXmlEach(xml.constData(), [&](int c) { return c == 0 ? &a : c == 1 ? &b : nullptr; });
        QCOMPARE(n, 2);
        QCOMPARE(a.iEnable, 1);
        QCOMPARE(a.iTransparency, 0);
        QCOMPARE(b.iTransparency, 2);
        QCOMPARE(b.iChannel, 1);
    }

    void longTextsAreCut()
    {
        const QByteArray title(2000, 'A'), format = QByteArray(126, 'x') + "\xE4\xB8\xAD";   // 129 bytes
        const QByteArray xml = "<Overlay ChannelId=\"1\"><TimeOverlay Format=\"" + format +
                               "\" /><TitleOverlay OsdTitle=\"" + title + "\" DefaultOsdTitle=\"" + title +
                               "\" /></Overlay>";
        OsdOverlayInfo o;
        QCOMPARE(dealOverlayConfigXml(xml.constData(), &o), 1);
        QCOMPARE(qstrlen(o.szTitle), 511u);
        QCOMPARE(qstrlen(o.szDefaultTitle), 511u);
        // cut before the character that does not fit whole
        QCOMPARE(QByteArray(o.szTimeFormat), QByteArray(126, 'x'));
    }

    void randomDamageNeverReadsPastAField()
    {
        QFile seed(DevSim::builtInDataDir() + QStringLiteral("/nvr/2550.xml"));
        QVERIFY(seed.open(QIODevice::ReadOnly));
        QByteArray base = seed.readAll();
        base.replace("${channel}", "1").replace("${channel_title_hex}", "434831").replace("${name}", "n");
        QRandomGenerator rng(20261218);
        for (int round = 0; round < 3000; ++round) {
            QByteArray doc = base;
            switch (round % 4) {
            case 0:   // cut anywhere
                doc.truncate(int(rng.bounded(doc.size() + 1)));
                break;
            case 1:   // bytes flipped
                for (int k = 0; k < 1 + int(rng.bounded(8)); ++k)
                    doc[int(rng.bounded(doc.size()))] = char(rng.bounded(256));
                break;
            case 2:   // a huge attribute
                doc.replace("OsdTitle=\"434831\"", "OsdTitle=\"" + QByteArray(int(rng.bounded(100000)), 'F') + "\"");
                doc.replace("Format=\"", "Format=\"" + QByteArray(int(rng.bounded(5000)), 'y'));
                break;
            default:   // deep nesting around it
                const int depth = 1 + int(rng.bounded(300));
                doc.clear();
                for (int d = 0; d < depth; ++d)
                    doc += "<Video>";
                doc += base;
                for (int d = 0; d < depth; ++d)
                    doc += "</Video>";
                break;
            }
            doc.replace('\0', ' ');
            OsdOverlayInfo o;
            const int probe = dealOverlayConfigXml(doc.constData(), nullptr);
            const int stored = dealOverlayConfigXml(doc.constData(), &o);
            QCOMPARE(stored, probe);
            QVERIFY(terminated(o));
        }
    }
};

QTEST_GUILESS_MAIN(TestOsdOverlayInfo)
#include "tst_osd_overlay_info.moc"
