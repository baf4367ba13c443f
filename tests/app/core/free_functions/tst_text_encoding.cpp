// Hex, GBK and XML helpers of the device texts.

#include "test_support.h"
#include "text_encoding.h"

#include <cstring>

class TstTextEncoding : public QObject {
    Q_OBJECT
private slots:
    void hexToBytes_data()
    {
        QTest::addColumn<QByteArray>("hex");
        QTest::addColumn<int>("result");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("mixed case") << QByteArray("0aFF") << 0 << QByteArray("\x0a\xff", 2);
        QTest::newRow("GBK of a name") << QByteArray("b4f3c3c5") << 0 << QByteArray("\xb4\xf3\xc3\xc5");
        QTest::newRow("odd length") << QByteArray("0aF") << -1 << QByteArray();
        QTest::newRow("empty") << QByteArray("") << -1 << QByteArray();
        QTest::newRow("unchecked digits") << QByteArray("zz") << 0 << QByteArray(1, char((('z' - 87) * 16 + ('z' - 87)) & 0xFF));
    }

    void hexToBytes()
    {
        QFETCH(QByteArray, hex);
        QFETCH(int, result);
        QFETCH(QByteArray, bytes);
        char out[16];
        std::memset(out, 0x55, sizeof out);
        QCOMPARE(hexStringToBytes(hex.constData(), out), result);
        if (result == 0) {
            QCOMPARE(QByteArray(out, bytes.size()), bytes);
            QCOMPARE(out[bytes.size()], '\0');
        } else {
            QCOMPARE(out[0], '\x55');   // nothing written
        }
    }

    void nullArguments()
    {
        char out[4];
        QCOMPARE(hexStringToBytes(nullptr, out), -1);
        QCOMPARE(hexStringToBytes("00", nullptr), -1);
        QCOMPARE(utf8ToGbk(nullptr), QByteArray());
    }

    void gbkBothWays()
    {
        const QString name = QString::fromUtf8("大门 Gate-1");
        const QString hex = toGbkHex(name);
        QCOMPARE(hex, QString("b4f3c3c5204761746 52d31").remove(' '));
        QByteArray bytes(hex.size() / 2 + 1, '\0');
        QCOMPARE(hexStringToBytes(hex.toLatin1().constData(), bytes.data()), 0);
        QCOMPARE(QByteArray(bytes.constData()), QByteArray::fromHex(hex.toLatin1()));
        QCOMPARE(utf8ToGbk(name.toUtf8().constData()), QByteArray::fromHex(hex.toLatin1()));
        QCOMPARE(toGbkHex(QString()), QString());
        QCOMPARE(utf8ToGbk(""), QByteArray());
    }

    void unescapeOnce_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        QTest::newRow("all five") << "&amp;&apos;&gt;&lt;&quot;" << "&'><\"";
        QTest::newRow("escaped entity stays one level") << "a&amp;lt;b" << "a&lt;b";
        QTest::newRow("url") << "http://h/x?a=1&amp;b=2" << "http://h/x?a=1&b=2";
        QTest::newRow("case-sensitive") << "&AMP;&Lt;" << "&AMP;&Lt;";
        QTest::newRow("bare ampersand") << "a & b" << "a & b";
        QTest::newRow("empty") << "" << "";
    }

    void unescapeOnce()
    {
        QFETCH(QString, in);
        QTEST(unescapeXml(in), "out");
    }

    void escapeAttributes_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        QTest::newRow("less-than in a value")
            << "<REQUEST_PARAM Name=\"a<b\" Id=\"3\"/>" << "<REQUEST_PARAM Name=\"a&lt;b\" Id=\"3\"/>";
        QTest::newRow("existing entity escaped again")
            << "<R Title=\"x&amp;y\"/>" << "<R Title=\"x&amp;amp;y\"/>";
        QTest::newRow("no attributes") << "<R>a<b</R>" << "<R>a<b</R>";
        QTest::newRow("two equal attributes, each once")
            << "<R A=\"&\" B=\"&\"/>" << "<R A=\"&amp;\" B=\"&amp;\"/>";
        QTest::newRow("value equal to an escaped neighbour")
            << "<R A=\"&\" B=\"&amp;\"/>" << "<R A=\"&amp;\" B=\"&amp;amp;\"/>";
        QTest::newRow("greater-than, newline before name")
            << "<R\nA=\">\"/>" << "<R\nA=\"&gt;\"/>";
    }

    void escapeAttributes()
    {
        QFETCH(QString, in);
        QTEST(escapeXmlAttributeValues(in), "out");
    }

    void devIdTag_data()
    {
        QTest::addColumn<QString>("xml");
        QTest::addColumn<QString>("id");
        QTest::newRow("id") << "<DevId>4200001</DevId>" << "4200001";
        QTest::newRow("empty") << "<DevId></DevId>" << "";
        QTest::newRow("other root") << "<Dev>1</Dev>" << "";
        QTest::newRow("not xml") << "DevId=1" << "";
        QTest::newRow("nested root") << "<R><DevId>1</DevId></R>" << "";
    }

    void devIdTag()
    {
        QFETCH(QString, xml);
        QTEST(parseDevIdTag(xml), "id");
    }
};

VANTORA_TEST_MAIN_CORE(TstTextEncoding)
#include "tst_text_encoding.moc"
