// The texts of the recent-play memory: building a recorder's entries and reading saved
// texts back with bounds.

#include "play_status_memory.h"

#include <QTest>

using playstatus::ChannelEntry;

class TestPlayStatusMemory : public QObject
{
    Q_OBJECT

private slots:
    void recorderEntries()
    {
        std::string text;
        playstatus::appendChannelEntry(text, 1, 0, 1);
        QCOMPARE(QString::fromStdString(text), QString("01:1,0,1-"));
        playstatus::appendChannelEntry(text, 3, 1, 1);
        QCOMPARE(QString::fromStdString(text), QString("02:1,0,1-3,1,1-"));
        playstatus::appendChannelEntry(text, 4, 2, 0);
        QCOMPARE(QString::fromStdString(text), QString("03:1,0,1-3,1,1-4,2,0-"));
        // the count grows past two digits without losing an entry
        for (int i = 0; i < 9; ++i)
            playstatus::appendChannelEntry(text, 2, 3 + i, 1);
        QVERIFY(text.rfind("12:", 0) == 0);
        bool ok = false;
        QCOMPARE(playstatus::parseChannelEntries(text, 4, &ok).size(), 12);
        QVERIFY(ok);
    }

    void savedTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("entries");   // entries read before the replay ends
        QTest::addColumn<bool>("whole");
        QTest::newRow("two entries") << "02:1,0,1-3,1,1-" << 2 << true;
        QTest::newRow("no colon") << "021,0,1-" << 0 << false;
        QTest::newRow("missing comma") << "01:1,01-" << 0 << false;
        QTest::newRow("missing dash") << "01:1,0,1" << 0 << false;
        QTest::newRow("slot 64") << "01:1,64,1-" << 0 << false;
        QTest::newRow("count 9999") << "9999:1,0,1-" << 0 << false;
        QTest::newRow("count 0") << "00:" << 0 << false;
        QTest::newRow("channel 0") << "01:0,0,1-" << 0 << false;
        QTest::newRow("channel beyond count") << "01:5,0,1-" << 0 << false;
        QTest::newRow("stream 2") << "01:1,0,2-" << 0 << false;
        QTest::newRow("sign") << "01:-1,0,1-" << 0 << false;
        QTest::newRow("good then bad") << "03:1,0,1-2,70,1-3,2,0-" << 1 << false;
        QTest::newRow("count above entries") << "03:1,0,1-" << 1 << false;
        QTest::newRow("huge number") << "01:1,0000000000005,1-" << 0 << false;
        QTest::newRow("empty") << "" << 0 << false;
    }
    void savedTexts()
    {
        QFETCH(QString, text);
        QFETCH(int, entries);
        QFETCH(bool, whole);
        bool ok = !whole;
        const QVector<ChannelEntry> got = playstatus::parseChannelEntries(text.toStdString(), 4, &ok);
        QCOMPARE(got.size(), entries);
        QCOMPARE(ok, whole);
        for (const ChannelEntry &e : got) {
            QVERIFY(e.channel >= 1 && e.channel <= 4);
            QVERIFY(e.slot >= 0 && e.slot <= 63);
        }
        if (QTest::currentDataTag() == QLatin1String("two entries")) {
            QCOMPARE(got[1].channel, 3);
            QCOMPARE(got[1].slot, 1);
            QCOMPARE(got[1].stream, 1);
        }
    }

    void splitTexts()
    {
        int split = -1;
        QVERIFY(playstatus::parseSplitText("9", &split));
        QCOMPARE(split, 9);
        QVERIFY(playstatus::parseSplitText("64", &split));
        QCOMPARE(split, 64);
        for (const char *bad : {"", "7", "0", "9x", " 9", "-4", "100000", "02:1,0,1-"}) {
            split = -1;
            QVERIFY2(!playstatus::parseSplitText(bad, &split), bad);
            QCOMPARE(split, -1);
        }
    }
};

QTEST_APPLESS_MAIN(TestPlayStatusMemory)
#include "tst_play_status_memory.moc"
