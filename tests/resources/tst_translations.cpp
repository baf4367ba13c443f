// Every catalogue in resources/translations and lumexa/translations is complete: it holds
// every text of its program's sources, each message finished and non-empty, keeping its
// source's placeholders, accelerator and line breaks, no message left vanished or obsolete,
// and lrelease counting nothing unfinished or untranslated. An operator who picks a
// language sees no English in between.

#include "error_texts.h"
#include "dkv_dev_info.h"
#include "test_support.h"

#include <QDir>
#include <QRegularExpression>
#include <QSet>
#include <QTranslator>
#include <QXmlStreamReader>

namespace {

struct Message {
    QString context;
    QString source;
    QString type;                // "", "unfinished", "vanished", "obsolete"
    QStringList forms;           // the translation, or its plural forms
};

QVector<Message> readCatalogue(const QByteArray &xml, QString *error)
{
    QVector<Message> out;
    QXmlStreamReader r(xml);
    QString context;
    Message m;
    while (!r.atEnd()) {
        r.readNext();
        if (!r.isStartElement())
            continue;
        const auto name = r.name();
        if (name == QLatin1String("name")) {
            context = r.readElementText();
        } else if (name == QLatin1String("message")) {
            m = Message{context, {}, {}, {}};
        } else if (name == QLatin1String("source")) {
            m.source = r.readElementText();
        } else if (name == QLatin1String("translation")) {
            m.type = r.attributes().value(QLatin1String("type")).toString();
            // a plural message holds its forms as children, a plain one its text
            QString text;
            while (!(r.readNext() == QXmlStreamReader::EndElement && r.name() == QLatin1String("translation"))
                   && !r.atEnd()) {
                if (r.isCharacters())
                    text += r.text();
                else if (r.isStartElement() && r.name() == QLatin1String("numerusform"))
                    m.forms << r.readElementText();
            }
            if (m.forms.isEmpty())
                m.forms << text;
            out << m;
        }
    }
    if (r.hasError() && error)
        *error = r.errorString();
    return out;
}

QStringList placeholders(const QString &text)
{
    static const QRegularExpression re(QStringLiteral("%L?(?:\\d{1,2}|n)"));
    QStringList found;
    for (auto it = re.globalMatch(text); it.hasNext();)
        found << it.next().captured();
    found.removeDuplicates();
    found.sort();
    return found;
}

// "&X" marks a shortcut letter; "&&" is a literal ampersand and "&amp;" an entity of rich text.
bool hasAccelerator(QString text)
{
    static const QRegularExpression entity(QStringLiteral("&[a-zA-Z]+;|&#\\d+;"));
    text.remove(entity).remove(QStringLiteral("&&"));
    static const QRegularExpression accel(QStringLiteral("&[^\\s&]"));
    return text.contains(accel);
}

// One line per fault: "<context> | <source> | <problem>".
QStringList problems(const QVector<Message> &messages)
{
    QStringList out;
    for (const Message &m : messages) {
        auto complain = [&](const QString &what) {
            out << QStringLiteral("%1 | %2 | %3").arg(m.context, m.source.left(60), what);
        };
        if (!m.type.isEmpty()) {
            complain(m.type);
            continue;
        }
        for (const QString &form : m.forms) {
            if (form.isEmpty()) {
                complain(QStringLiteral("empty translation"));
                continue;
            }
            if (placeholders(form) != placeholders(m.source))
                complain(QStringLiteral("placeholders %1 instead of %2")
                             .arg(placeholders(form).join(QLatin1Char(' ')),
                                  placeholders(m.source).join(QLatin1Char(' '))));
            if (hasAccelerator(m.source) && !hasAccelerator(form))
                complain(QStringLiteral("accelerator lost"));
            // the lines of a label stay as the source breaks them; a break that joins the
            // text to what comes before or after stays too, while one more at an end (the
            // export tool's Chinese help opens with one) changes no line of the text
            const int lines = form.trimmed().count(QLatin1Char('\n'));
            const int sourceLines = m.source.trimmed().count(QLatin1Char('\n'));
            if (lines != sourceLines)
                complain(QStringLiteral("%1 line breaks instead of %2").arg(lines).arg(sourceLines));
            if ((m.source.startsWith(QLatin1Char('\n')) && !form.startsWith(QLatin1Char('\n')))
                || (m.source.endsWith(QLatin1Char('\n')) && !form.endsWith(QLatin1Char('\n'))))
                complain(QStringLiteral("line break at an end lost"));
        }
    }
    return out;
}

QByteArray catalogueXml(const QByteArray &messages)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE TS>\n"
           "<TS version=\"2.1\" language=\"zh_CN\">\n<context>\n<name>Page</name>\n"
           + messages + "</context>\n</TS>\n";
}

QStringList catalogueFiles()
{
    QStringList files;
    for (const char *folder : {"resources/translations", "lumexa/translations"}) {
        const QDir dir(vantora::test::sourceDir() + QLatin1Char('/') + QLatin1String(folder));
        for (const QString &name : dir.entryList({QStringLiteral("*.ts")}, QDir::Files, QDir::Name))
            files << dir.filePath(name);
    }
    return files;
}

} // namespace

class TstTranslations : public QObject {
    Q_OBJECT
private slots:
    void checkerFindsFaults_data();
    void checkerFindsFaults();
    void cataloguesComplete_data();
    void cataloguesComplete();
    void cataloguesHoldEveryText_data() { cataloguesComplete_data(); }
    void cataloguesHoldEveryText();
    void freeFunctionTextsTranslated();
};

void TstTranslations::checkerFindsFaults_data()
{
    QTest::addColumn<QByteArray>("messages");
    QTest::addColumn<QString>("problem");   // empty: the catalogue is sound

    QTest::newRow("sound") << QByteArray(
        "<message><source>Saved %1 of %n files\n to %L2</source>"
        "<translation>\n已将%n个文件中的%1个\n保存到%L2</translation></message>"
        "<message numerus=\"yes\"><source>%n devices</source>"
        "<translation><numerusform>%n устройство</numerusform><numerusform>%n устройства</numerusform>"
        "</translation></message>"
        "<message><source>&amp;Open</source><translation>打开(&amp;O)</translation></message>"
        "<message><source>Tom &amp;&amp; Jerry</source><translation>汤姆和杰瑞</translation></message>"
        "<message><source>&lt;a href=%1&gt;&amp;nbsp;site&lt;/a&gt;</source>"
        "<translation>&lt;a href=%1&gt;官网&lt;/a&gt;</translation></message>")
        << QString();
    QTest::newRow("unfinished") << QByteArray(
        "<message><source>Login</source><translation type=\"unfinished\">登录</translation></message>")
        << QStringLiteral("Page | Login | unfinished");
    QTest::newRow("vanished") << QByteArray(
        "<message><source>Gone</source><translation type=\"vanished\">走了</translation></message>")
        << QStringLiteral("Page | Gone | vanished");
    QTest::newRow("obsolete") << QByteArray(
        "<message><source>Old</source><translation type=\"obsolete\">旧</translation></message>")
        << QStringLiteral("Page | Old | obsolete");
    QTest::newRow("empty") << QByteArray(
        "<message><source>Save</source><translation></translation></message>")
        << QStringLiteral("Page | Save | empty translation");
    QTest::newRow("placeholder lost") << QByteArray(
        "<message><source>Channel %1</source><translation>通道</translation></message>")
        << QStringLiteral("Page | Channel %1 | placeholders  instead of %1");
    QTest::newRow("placeholder renumbered") << QByteArray(
        "<message><source>%1 of %2</source><translation>%1 / %3</translation></message>")
        << QStringLiteral("Page | %1 of %2 | placeholders %1 %3 instead of %1 %2");
    QTest::newRow("localised number lost") << QByteArray(
        "<message><source>%L1 MB</source><translation>%1 MB</translation></message>")
        << QStringLiteral("Page | %L1 MB | placeholders %1 instead of %L1");
    QTest::newRow("plural form empty") << QByteArray(
        "<message numerus=\"yes\"><source>%n devices</source>"
        "<translation><numerusform>%n cihaz</numerusform><numerusform></numerusform></translation>"
        "</message>")
        << QStringLiteral("Page | %n devices | empty translation");
    QTest::newRow("accelerator lost") << QByteArray(
        "<message><source>&amp;Open</source><translation>打开</translation></message>")
        << QStringLiteral("Page | &Open | accelerator lost");
    QTest::newRow("line break lost") << QByteArray(
        "<message><source>login local account\nmanage local devices</source>"
        "<translation>登录本地账号 管理本地设备</translation></message>")
        << QStringLiteral("Page | login local account\nmanage local devices | 0 line breaks instead of 1");
    QTest::newRow("leading line break lost") << QByteArray(
        "<message><source>\nCurrent scheme:</source><translation>当前方案：</translation></message>")
        << QStringLiteral("Page | \nCurrent scheme: | line break at an end lost");
}

void TstTranslations::checkerFindsFaults()
{
    QFETCH(QByteArray, messages);
    QFETCH(QString, problem);
    QString error;
    const QStringList found = problems(readCatalogue(catalogueXml(messages), &error));
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(found, problem.isEmpty() ? QStringList() : QStringList{problem});
}

void TstTranslations::cataloguesComplete_data()
{
    QTest::addColumn<QString>("path");
    const QStringList files = catalogueFiles();
    for (const char *expected : {"vantora_zh.ts", "vantora_turkey.ts", "vantora_ru.ts", "lumexa_zh.ts"}) {
        const bool present = std::any_of(files.begin(), files.end(), [&](const QString &f) {
            return f.endsWith(QLatin1Char('/') + QLatin1String(expected));
        });
        if (!present)
            QTest::newRow(expected) << QString();   // fails below: a language went missing
    }
    for (const QString &f : files)
        QTest::newRow(qPrintable(QFileInfo(f).fileName())) << f;
}

void TstTranslations::cataloguesComplete()
{
    QFETCH(QString, path);
    QFile file(path);
    QVERIFY2(!path.isEmpty() && file.open(QIODevice::ReadOnly), "catalogue missing");
    QString error;
    const QVector<Message> messages = readCatalogue(file.readAll(), &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY(!messages.isEmpty());
    const QStringList found = problems(messages);
    QVERIFY2(found.isEmpty(), qPrintable(QStringLiteral("%1 of %2 messages at fault, first ones:\n")
                                             .arg(found.size()).arg(messages.size())
                                         + found.mid(0, 25).join(QLatin1Char('\n'))));

    // lrelease is what ships the catalogue: it must count every message as finished
    QTemporaryDir out;
    QProcess lrelease;
    lrelease.setProcessChannelMode(QProcess::MergedChannels);
    lrelease.start(QStringLiteral(VANTORA_LRELEASE), {path, QStringLiteral("-qm"), out.filePath(QStringLiteral("c.qm"))});
    QVERIFY(lrelease.waitForFinished(60000));
    const QString report = QString::fromLocal8Bit(lrelease.readAll());
    QCOMPARE(lrelease.exitCode(), 0);
    const QRegularExpression generated(QStringLiteral("Generated (\\d+) translation\\(s\\) \\((\\d+) finished and (\\d+) unfinished\\)"));
    const auto match = generated.match(report);
    QVERIFY2(match.hasMatch(), qPrintable(report));
    QCOMPARE(match.captured(1).toInt(), messages.size());
    QCOMPARE(match.captured(3).toInt(), 0);
    QVERIFY2(!report.contains(QLatin1String("untranslated")), qPrintable(report));
}

// A catalogue that missed a refresh is complete in itself while the program shows some
// texts untranslated: lupdate over the sources must find nothing to add or drop.
void TstTranslations::cataloguesHoldEveryText()
{
    QFETCH(QString, path);
    QVERIFY2(!path.isEmpty(), "catalogue missing");
    const QString sources = vantora::test::sourceDir()
        + (path.contains(QLatin1String("/lumexa/")) ? QStringLiteral("/lumexa") : QStringLiteral("/app"));
    QTemporaryDir out;
    const QString copy = out.filePath(QFileInfo(path).fileName());
    QVERIFY(QFile::copy(path, copy));
    QProcess lupdate;
    lupdate.setProcessChannelMode(QProcess::MergedChannels);
    lupdate.start(QStringLiteral(VANTORA_LUPDATE),
                  {QStringLiteral("-silent"), QStringLiteral("-recursive"), QStringLiteral("-locations"),
                   QStringLiteral("none"), QStringLiteral("-no-ui-lines"), QStringLiteral("-no-obsolete"),
                   sources, QStringLiteral("-ts"), copy});
    QVERIFY(lupdate.waitForFinished(120000));
    QCOMPARE(lupdate.exitCode(), 0);

    auto keys = [](const QString &file) {
        QFile f(file);
        QSet<QString> k;
        if (f.open(QIODevice::ReadOnly))
            for (const Message &m : readCatalogue(f.readAll(), nullptr))
                if (m.type != QLatin1String("vanished") && m.type != QLatin1String("obsolete"))
                    k.insert(m.context + QLatin1String(" | ") + m.source.left(60));
        return k;
    };
    const QSet<QString> held = keys(path);
    const QSet<QString> wanted = keys(copy);
    QStringList faults;
    for (const QString &k : wanted - held)
        faults << QStringLiteral("not in the catalogue: ") + k;
    for (const QString &k : held - wanted)
        faults << QStringLiteral("no longer in the code: ") + k;
    faults.sort();
    QVERIFY2(faults.isEmpty(), qPrintable(QStringLiteral("%1 messages differ from the sources, first ones:\n")
                                              .arg(faults.size())
                                          + faults.mid(0, 25).join(QLatin1Char('\n'))));
}

// The free functions translate in the context "QObject": their texts must be in the
// catalogue that the program loads, not only in the code.
void TstTranslations::freeFunctionTextsTranslated()
{
    QTranslator zh;
    QVERIFY(zh.load(vantora::test::binDir() + QStringLiteral("/vantora_zh.qm")));
    QCoreApplication::installTranslator(&zh);
    DKV_DEV_INFO restricted;
    restricted.FunctionLimt = 2;
    restricted.feature = DEV_FEATURE_BATTERY;
    const QString offline = deviceErrorText(-302, 0);
    const QString other = deviceErrorText(12345, 0);
    const QString battery = driveAwayRestrictionText(&restricted);
    QCoreApplication::removeTranslator(&zh);
    QCOMPARE(offline, QStringLiteral("设备离线"));
    QCOMPARE(other, QStringLiteral("其他错误[12345]"));
    QCOMPARE(battery, QStringLiteral("摄像机电量低，驱离功能已禁用，请充电后重试"));
}

VANTORA_TEST_MAIN_CORE(TstTranslations)
#include "tst_translations.moc"
