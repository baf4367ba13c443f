// The recorder's system information page against devsim: what a LAN recorder's 3000 and a
// cloud recorder's version answer (relayed by the fake cloud, handed over as 3030) show,
// the copy buttons, the phone-app QR code read back with zbarimg and its code turned back
// into the credentials, answers that change nothing, the cloud password rules, and no
// password or link code in the log.

#include "nvr_config_fixture.h"

#include "app_link_code.h"
#include "app_link_decode.h"
#include "c_nvr_config.h"
#include "dkv_dev_info.h"
#include "local_config.h"
#include "log_printf.h"
#include "qr_reader.h"
#include "qsys_cnf_system_info.h"
#include "test_support.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMutex>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include <cstring>

using nvrconfig_test::NvrConfigFixture;
using vantora::test::waitFor;

namespace {

const QByteArray kLinkHead =
    "https://app.vantora.test/client/goappurl.php?pkgname=com.vantora.test&g_f=464461&q.php?s=";
const QByteArray kCloudPassword = "cloud1234";   // devsim's 2515 seed
const QByteArray kOtherPassword = "Other2026pw";
const int kDev = NvrConfigFixture::CloudRecorder;   // reached over the LAN and over the cloud

QMutex g_logMutex;
QStringList g_log;
QtMessageHandler g_previousHandler = nullptr;
QList<QByteArray> g_codes;   // every link code drawn, looked for in the log at the end

void tapLog(const char *line)
{
    QMutexLocker lock(&g_logMutex);
    g_log << QString::fromUtf8(line);
}

void tapDebug(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    {
        QMutexLocker lock(&g_logMutex);
        g_log << text;
    }
    if (g_previousHandler)
        g_previousHandler(type, context, text);
}

QByteArray cloudConfig(const QByteArray &password)
{
    return "<CloudConfig Passwd=\"" + password + "\" CloudPasswd=\"" + password + "\" PasswdEncode=\"0\" />";
}

} // namespace

class TestNvrSystemInfo : public QObject {
    Q_OBJECT

    NvrConfigFixture f;
    DKV_DEV_INFO *m_lan = nullptr;     // the recorder over the LAN (kind 1)
    DKV_DEV_INFO *m_plain = nullptr;   // another LAN recorder, without a cloud id
    DKV_DEV_INFO *m_cloud = nullptr;   // the same recorder from the cloud list (kind 3)

    QSysCnfSystemInfo *page() { return f.window()->systemInfoPage(); }
    QLineEdit *field(const char *name) { return page()->findChild<QLineEdit *>(QLatin1String(name)); }
    QString text(const char *name) { return field(name)->text(); }
    QLabel *qrImage() { return page()->findChild<QLabel *>(QStringLiteral("label")); }
    QLabel *qrTip() { return page()->findChild<QLabel *>(QStringLiteral("m_labelQRcodeTip")); }
    bool qrShown() { return qrImage()->isVisibleTo(page()) && qrTip()->isVisibleTo(page()); }
    QImage qrPixels()
    {
        const QPixmap *p = qrImage()->pixmap();
        return p ? p->toImage() : QImage();
    }

    // What the page shows, for "nothing changed" checks.
    QStringList shown()
    {
        QStringList out;
        for (const char *name : {"m_lineEditProductModel", "m_lineEditCloudIDNum", "m_lineEditProductSerialNum",
                                 "m_lineEditSoftVersion", "m_lineEditHardVersion", "m_lineEditTelnetPort"})
            out << text(name);
        out << (qrShown() ? "qr shown" : "qr hidden");
        return out;
    }

    // The credentials the drawn code carries: zbarimg's reading of a grab of the image,
    // with the white margin the page does not draw.
    QByteArray credentials(QByteArray *link = nullptr)
    {
        const QByteArray read =
            vantora::test::readQrCode(vantora::test::framedCode(qrImage()->grab().toImage(), 16, false));
        if (link)
            *link = read;
        if (!read.startsWith(kLinkHead))
            return {};
        g_codes << read.mid(kLinkHead.size());
        return vantora::test::decodeLinkCode(read.mid(kLinkHead.size()));
    }

    // The window on "Information" for a device (the group opens on it), its reads answered.
    CNVRConfig *openInformation(DKV_DEV_INFO *device, int readCode)
    {
        const int before = f.count(kDev, readCode);
        CNVRConfig *w = f.open(device, 1, 12);
        if (!f.waitForCommand(kDev, readCode, before + 1))
            return nullptr;
        QTest::qWait(300);   // the answers come in
        return w;
    }

private slots:
    void initTestCase()
    {
        setLogTap(&tapLog);
        g_previousHandler = qInstallMessageHandler(&tapDebug);
        QString error;
        QVERIFY2(f.start(&error, true), qPrintable(error));
        LocalConfig::instance()->setIniValue("DEFAULT_CONFIG/AppLinkHost", "app.vantora.test");
        LocalConfig::instance()->setIniValue("DEFAULT_CONFIG/AppPackageId", "com.vantora.test");
        m_lan = f.lanRecorder(kDev);
        m_plain = f.lanRecorder(NvrConfigFixture::PlainRecorder);
        m_cloud = f.cloudRecorder();
        QVERIFY(m_lan && m_plain && m_cloud);
    }

    void cleanupTestCase()
    {
        setLogTap(nullptr);
        qInstallMessageHandler(g_previousHandler);
        f.stop();
    }

    void init()
    {
        f.clearFaults();
        for (int d : {kDev, int(NvrConfigFixture::PlainRecorder)})
            f.store(d).restore();
    }

    // ---- the page as an operator sees it

    void lanRecorderShowsItselfAndItsCode()
    {
        CNVRConfig *w = openInformation(m_lan, 3000);
        QVERIFY(w);
        QVERIFY(waitFor([&] { return text("m_lineEditProductSerialNum") == "SIMNVRCFG003"; }));
        QCOMPARE(text("m_lineEditProductModel"), QString("NVR-S4"));
        QCOMPARE(text("m_lineEditCloudIDNum"), QString(NvrConfigFixture::kCloudId));
        QCOMPARE(text("m_lineEditSoftVersion"), QString("V1.0.0.13"));
        QCOMPARE(text("m_lineEditHardVersion"), QString("NVR-S4"));
        QCOMPARE(text("m_lineEditTelnetPort"), QString("0"));
        QCOMPARE(text("m_lineEditWeChatVantora"), QString("Vantora"));
        for (QLineEdit *e : page()->findChildren<QLineEdit *>())
            QVERIFY2(e->isReadOnly() && !e->isEnabled(), qPrintable(e->objectName()));
        QVERIFY(qrShown());
        QCOMPARE(qrTip()->text(), QString("Scan QR code Download APP,\nget the device ID"));
        QCOMPARE(qrImage()->size(), QSize(120, 120));
        QByteArray link;
        QCOMPARE(credentials(&link), "admin:" + kCloudPassword + "@" + NvrConfigFixture::kCloudId);
        QVERIFY2(link.startsWith(kLinkHead), link.constData());

        // The window as the operator sees it: the code is on screen and readable in the
        // window's own picture, not only in the label's pixmap. Saved when a folder is
        // named (VANTORA_SCREENSHOT_DIR; under Xvfb through the _xvfb run).
        QTest::qWait(150);
        QVERIFY(qrImage()->isVisible() && qrTip()->isVisible());
        const QImage picture = w->grab().toImage();
        const qreal ratio = picture.devicePixelRatio();
        const QRect onPicture(qrImage()->mapTo(w, QPoint(0, 0)) * ratio, qrImage()->size() * ratio);
        QVERIFY(picture.rect().contains(onPicture));
        const QImage shownCode = picture.copy(onPicture);
        QCOMPARE(vantora::test::readQrCode(vantora::test::framedCode(shownCode, 16, false)), link);
        const QString dir = qEnvironmentVariable("VANTORA_SCREENSHOT_DIR");
        if (!dir.isEmpty()) {
            QDir().mkpath(dir);
            QVERIFY(picture.save(dir + "/nvr_system_info_page.png"));
        }
        w->hide();
    }

    void copyButtonsCopyTheirFieldOnce()
    {
        CNVRConfig *w = openInformation(m_lan, 3000);
        QVERIFY(w);
        // the window refreshes its pages on every resize: still one copy per click
        for (int i = 0; i < 3; ++i) {
            w->resize(w->size() + QSize(1, 1));
            w->refreshMenu();
        }
        QClipboard *clipboard = QApplication::clipboard();
        const QList<std::pair<const char *, const char *>> buttons = {
            {"m_btnCloudIdCopy", "m_lineEditCloudIDNum"},
            {"m_btnSnCopy", "m_lineEditProductSerialNum"},
            {"m_btnSoftVersion", "m_lineEditSoftVersion"},
            {"m_btnTelnetPort", "m_lineEditTelnetPort"}};
        for (const auto &[button, source] : buttons) {
            clipboard->setText("before");
            QSignalSpy changed(clipboard, &QClipboard::dataChanged);
            page()->findChild<QPushButton *>(QLatin1String(button))->click();
            QCOMPARE(changed.count(), 1);
            QVERIFY(!text(source).isEmpty());
            QCOMPARE(clipboard->text(), text(source));
        }
        w->hide();
    }

    void cloudRecorderFillsFromTheRelayedVersionAnswer()
    {
        // blank fields and no code first, so only the cloud answer can fill them
        CNVRConfig *w = f.open(m_plain, 1, 15);
        w->cloudPassword.clear();
        page()->parseSystemInfo("<SystemInfo ProductModel=\"-\" CloudID=\"-\" SerialNumber=\"-\" "
                                "SoftwareVersion=\"-\" HardwareVersion=\"-\" TelnetPort=\"-\" />");
        QVERIFY(!qrShown());
        w->hide();
        f.clearLogs();
        QVERIFY(openInformation(m_cloud, 1012));
        QCOMPARE(f.count(kDev, 3000), 0);
        QVERIFY(waitFor([&] { return text("m_lineEditProductSerialNum") == "SIMNVRCFG003"; }, 8000));
        QCOMPARE(text("m_lineEditProductModel"), QString("NVR-S4"));
        QCOMPARE(text("m_lineEditCloudIDNum"), QString(NvrConfigFixture::kCloudId));
        QCOMPARE(text("m_lineEditSoftVersion"), QString("V1.0.0.13"));
        QCOMPARE(text("m_lineEditHardVersion"), QString("NVR-S4"));
        QCOMPARE(text("m_lineEditTelnetPort"), QString("0"));
        QVERIFY(waitFor([&] { return qrShown(); }));
        QCOMPARE(credentials(), "admin:" + kCloudPassword + "@" + NvrConfigFixture::kCloudId);
        f.window()->hide();
    }

    // ---- 3000 answers

    void systemInfoAnswers_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QStringList>("fields");   // what the page then shows; empty: as before
        const QString id = NvrConfigFixture::kCloudId;
        QTest::newRow("without CloudID") << QByteArray("<SystemInfo SerialNumber=\"N2\" TelnetPort=\"23\" />")
                                         << QStringList{"NVR-S4", id, "N2", "V1.0.0.13", "NVR-S4", "23", "qr shown"};
        QTest::newRow("another element name") << QByteArray("<RESPONSE_PARAM ProductModel=\"M2\" />")
                                              << QStringList{"M2", id, "SIMNVRCFG003", "V1.0.0.13", "NVR-S4", "0", "qr shown"};
        QTest::newRow("a name twice") << QByteArray("<SystemInfo SerialNumber=\"A\" SerialNumber=\"B\" />")
                                      << QStringList{"NVR-S4", id, "B", "V1.0.0.13", "NVR-S4", "0", "qr shown"};
        QTest::newRow("children") << QByteArray("<SystemInfo SerialNumber=\"X\"><Disk /></SystemInfo>") << QStringList{};
        QTest::newRow("text child") << QByteArray("<SystemInfo SerialNumber=\"X\">text</SystemInfo>") << QStringList{};
        QTest::newRow("unparsable") << QByteArray("<SystemInfo SerialNumber=\"X\" <<") << QStringList{};
        QTest::newRow("cut") << QByteArray("<SystemInfo SerialNumber=\"X\" CloudID=\"99") << QStringList{};
        QTest::newRow("empty") << QByteArray("") << QStringList{};
    }
    void systemInfoAnswers()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QStringList, fields);
        CNVRConfig *w = openInformation(m_lan, 3000);
        QVERIFY(w);
        QVERIFY(waitFor([&] { return text("m_lineEditProductSerialNum") == "SIMNVRCFG003" && qrShown(); }));
        const QStringList before = shown();
        const QImage code = qrPixels();
        w->onDeviceResponse(m_lan, answer.constData(), 3000);
        QCOMPARE(shown(), fields.isEmpty() ? before : fields);
        QCOMPARE(qrPixels(), code);
        w->hide();
    }

    void systemInfoWithoutCloudIdKeepsTheEarlierRecorders()
    {
        CNVRConfig *w = openInformation(m_lan, 3000);
        QVERIFY(w);
        QVERIFY(waitFor([&] { return qrShown(); }));
        const QImage code = qrPixels();
        // the other recorder's answer carries no CloudID: the first one's stay
        f.store(NvrConfigFixture::PlainRecorder)
            .setAnswerFault(3000, ConfigStore::Fault::Body, true, 0, "<SystemInfo SerialNumber=\"SIMNVRCFG002\" />");
        w->hide();
        w = f.open(m_plain, 1, 12);
        QVERIFY(waitFor([&] { return text("m_lineEditProductSerialNum") == "SIMNVRCFG002"; }));
        QCOMPARE(text("m_lineEditCloudIDNum"), QString(NvrConfigFixture::kCloudId));
        QVERIFY(qrShown());
        QCOMPARE(qrPixels(), code);
        w->hide();
    }

    void emptyCloudIdStillDrawsTheCode()
    {
        // only a missing cloud password hides the code, not an empty id
        CNVRConfig *w = openInformation(m_lan, 3000);
        QVERIFY(w);
        QVERIFY(waitFor([&] { return qrShown(); }));
        w->onDeviceResponse(m_lan, "<SystemInfo CloudID=\"\" />", 3000);
        QCOMPARE(text("m_lineEditCloudIDNum"), QString());
        QVERIFY(qrShown());
        QCOMPARE(credentials(), "admin:" + kCloudPassword + "@");
        w->hide();
    }

    void answerWithoutDeviceIsIgnored()
    {
        CNVRConfig *w = openInformation(m_lan, 3000);
        QVERIFY(w);
        const QStringList before = shown();
        w->hide();
        w->setDevice(nullptr, 0);
        page()->parseSystemInfo("<SystemInfo SerialNumber=\"NONE\" CloudID=\"1\" />");
        page()->parseVersionInfo("<RESPONSE_PARAM SerialNumber=\"NONE\" CloudID=\"1\" />");
        QCOMPARE(shown(), before);
    }

    void devsimFaultsLeaveThePage_data()
    {
        QTest::addColumn<int>("fault");
        QTest::newRow("malformed") << int(ConfigStore::Fault::Malformed);
        QTest::newRow("cut") << int(ConfigStore::Fault::Cut);
        QTest::newRow("refused") << int(ConfigStore::Fault::Status);
    }
    void devsimFaultsLeaveThePage()
    {
        QFETCH(int, fault);
        CNVRConfig *w = openInformation(m_lan, 3000);
        QVERIFY(w);
        QVERIFY(waitFor([&] { return qrShown(); }));
        // marked, so the broken answer cannot pass for a good one
        f.store(kDev).setAnswerFault(3000, ConfigStore::Fault::Body, false, 0,
                                     "<SystemInfo SerialNumber=\"GOOD\" CloudID=\"770031\" />");
        const int sent = f.count(kDev, 3000);
        w->showPage(13);
        QVERIFY(waitFor([&] { return text("m_lineEditProductSerialNum") == "GOOD"; }));
        const QStringList before = shown();
        const QImage code = qrPixels();
        f.store(kDev).setAnswerFault(3000, ConfigStore::Fault(fault), false, 1);
        w->showPage(13);
        QVERIFY(f.waitForCommand(kDev, 3000, sent + 2));
        QTest::qWait(400);
        QCOMPARE(shown(), before);
        QCOMPARE(qrPixels(), code);
        w->hide();
    }

    void unansweredPasswordHidesTheCode()
    {
        CNVRConfig *w = openInformation(m_lan, 3000);
        QVERIFY(w);
        QVERIFY(waitFor([&] { return qrShown(); }));
        f.store(kDev).setAnswerFault(2515, ConfigStore::Fault::Silent);
        f.store(kDev).setAnswerFault(3000, ConfigStore::Fault::Body, false, 0,
                                     "<SystemInfo ProductModel=\"NVR-S8\" CloudID=\"770031\" SerialNumber=\"FILLED\" />");
        w->showPage(13);
        QVERIFY(waitFor([&] { return text("m_lineEditProductSerialNum") == "FILLED"; }));
        QCOMPARE(text("m_lineEditProductModel"), QString("NVR-S8"));
        QVERIFY(!qrImage()->isVisibleTo(page()));
        QVERIFY(!qrTip()->isVisibleTo(page()));
        w->hide();
    }

    void cloudPasswordRules_data()
    {
        QTest::addColumn<QByteArray>("password");   // what the recorder's 2515 answer carries
        QTest::addColumn<bool>("drawn");
        QTest::newRow("another password") << kOtherPassword << true;
        // the login password is set, but never goes into the code
        QTest::newRow("empty") << QByteArray() << false;
    }
    void cloudPasswordRules()
    {
        QFETCH(QByteArray, password);
        QFETCH(bool, drawn);
        QVERIFY(std::strlen(m_lan->devLoginPassword) > 0);
        f.store(kDev).setAnswerFault(2515, ConfigStore::Fault::Body, false, 0, cloudConfig(password));
        CNVRConfig *w = openInformation(m_lan, 3000);
        QVERIFY(w);
        QVERIFY(waitFor([&] { return w->cloudPassword == QString(password) && qrShown() == drawn; }));
        QCOMPARE(qrShown(), drawn);
        if (drawn)
            QCOMPARE(credentials(), "admin:" + password + "@" + NvrConfigFixture::kCloudId);
        w->hide();
    }

    // ---- 3030 answers

    void versionAnswers_data()
    {
        QTest::addColumn<bool>("cloud");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QStringList>("fields");   // model, cloud id, serial, software, hardware, telnet
        QTest::addColumn<QByteArray>("qrId");      // the id the drawn code carries; empty: not drawn anew
        const QString id = NvrConfigFixture::kCloudId;
        QTest::newRow("identity stands in") << true << QByteArray("<RESPONSE_PARAM DeviceIdentify=\"ABC-123-X\" CloudID=\"C1\" />")
                                            << QStringList{"ABC", "C1", "RECSN1", "ABC-123-X", "", ""} << QByteArray("C1");
        QTest::newRow("identity without dash") << true << QByteArray("<RESPONSE_PARAM DeviceIdentify=\"ABC\" SoftwareVersion=\"V2\" />")
                                               << QStringList{"ABC", id, "RECSN1", "V2", "", ""} << QByteArray(id.toUtf8());
        QTest::newRow("cloud recorder without CloudID")
            << true << QByteArray("<DevTag/><RESPONSE_PARAM ProductModel=\"M\" SerialNumber=\"S\" HardwareVersion=\"H\" TelnetPort=\"23\" />")
            << QStringList{"M", id, "S", "", "H", "23"} << QByteArray(id.toUtf8());
        QTest::newRow("a name twice") << true << QByteArray("<RESPONSE_PARAM CloudID=\"C1\" CloudID=\"C2\" SerialNumber=\"A\" SerialNumber=\"B\" />")
                                      << QStringList{"", "C2", "B", "", "", ""} << QByteArray("C2");
        QTest::newRow("LAN recorder without CloudID") << false << QByteArray("<RESPONSE_PARAM ProductModel=\"M\" />")
                                                      << QStringList{"M", "", "", "", "", ""} << QByteArray();
        QTest::newRow("no RESPONSE_PARAM") << true << QByteArray("<SystemInfo ProductModel=\"M\" />") << QStringList{}
                                           << QByteArray();
        QTest::newRow("children") << true << QByteArray("<RESPONSE_PARAM ProductModel=\"M\"><X /></RESPONSE_PARAM>")
                                  << QStringList{} << QByteArray();
        QTest::newRow("cut") << true << QByteArray("<RESPONSE_PARAM ProductModel=\"M") << QStringList{} << QByteArray();
    }
    void versionAnswers()
    {
        QFETCH(bool, cloud);
        QFETCH(QByteArray, answer);
        QFETCH(QStringList, fields);
        QFETCH(QByteArray, qrId);
        DKV_DEV_INFO *device = cloud ? m_cloud : m_plain;
        std::strcpy(device->devSn, "");
        if (cloud)
            std::strcpy(device->devSn, "RECSN1");   // as the cloud device list gave it
        CNVRConfig *w = f.open(device, 1, 15);
        w->cloudPassword = QString(kOtherPassword);
        // a known state first: the recorder's own code drawn
        page()->parseVersionInfo("<RESPONSE_PARAM ProductModel=\"P\" CloudID=\"START\" SerialNumber=\"P\" "
                                 "SoftwareVersion=\"P\" HardwareVersion=\"P\" TelnetPort=\"P\" />");
        QVERIFY(qrShown());
        const QStringList before = shown();
        const QImage code = qrPixels();
        w->onDeviceResponse(device, answer.constData(), 3030);
        if (fields.isEmpty()) {
            QCOMPARE(shown(), before);
        } else {
            QCOMPARE(shown().mid(0, 6), fields);
            QVERIFY(qrShown());
        }
        if (qrId.isEmpty())
            QCOMPARE(qrPixels(), code);
        else
            QCOMPARE(credentials(), "admin:" + kOtherPassword + "@" + qrId);
        std::strcpy(device->devSn, "");
        w->hide();
    }

    // ---- the link

    // 6 + 2n symbols for a composed text of n bytes, cut at 511. The separators are always
    // there, so the shortest text is ":@"; the page's own texts start with "admin:".
    void linkCodeLength_data()
    {
        QTest::addColumn<QByteArray>("user");
        QTest::addColumn<QByteArray>("id");
        QTest::addColumn<int>("plainBytes");
        const int head = 6 + kOtherPassword.size() + 1;   // "admin:" password "@"
        QTest::newRow("shortest text") << QByteArray() << QByteArray() << 2;
        QTest::newRow("no id") << QByteArray("admin") << QByteArray() << head;
        QTest::newRow("id of 1") << QByteArray("admin") << QByteArray("Z") << head + 1;
        QTest::newRow("511 bytes, uncut") << QByteArray("admin") << QByteArray(511 - head, 'Z') << 511;
        QTest::newRow("512 bytes, cut") << QByteArray("admin") << QByteArray(512 - head, 'Z') << 511;
        QTest::newRow("id of 600, cut") << QByteArray("admin") << QByteArray(600, 'Z') << 511;
    }
    void linkCodeLength()
    {
        QFETCH(QByteArray, user);
        QFETCH(QByteArray, id);
        QFETCH(int, plainBytes);
        const QByteArray password = user.isEmpty() ? QByteArray() : kOtherPassword;
        const QByteArray whole = user + ":" + password + "@" + id;
        QCOMPARE(qMin(whole.size(), AppLinkCode::kMaxPlainBytes), plainBytes);
        char out[AppLinkCode::kMaxCodeChars];
        const int n = makeAppLinkCode(id.constData(), user.constData(), password.constData(), out);
        QCOMPARE(n, 6 + 2 * plainBytes);
        const QByteArray code(out, n);
        for (char c : code)
            QVERIFY2(std::memchr(AppLinkCode::kAlphabet, c, 64), "a symbol outside the alphabet");
        QCOMPARE(vantora::test::decodeLinkCode(code), whole.left(AppLinkCode::kMaxPlainBytes));
        if (user != "admin")
            return;
        g_codes << code;
        // the page's link carries that very code
        QCOMPARE(QSysCnfSystemInfo::appLink(id, kOtherPassword), kLinkHead + code);
        // no link host, no link: nothing to draw
        LocalConfig::instance()->setIniValue("DEFAULT_CONFIG/AppLinkHost", "");
        QVERIFY(QSysCnfSystemInfo::appLink(id, kOtherPassword).isEmpty());
        LocalConfig::instance()->setIniValue("DEFAULT_CONFIG/AppLinkHost", "app.vantora.test");
    }

    // last: the whole run's log
    void noSecretInTheLog()
    {
        QMutexLocker lock(&g_logMutex);
        QVERIFY(!g_codes.isEmpty());
        for (const QString &line : qAsConst(g_log)) {
            QVERIFY2(!line.contains(QString(kCloudPassword)), qPrintable(line));
            QVERIFY2(!line.contains(QString(kOtherPassword)), qPrintable(line));
            for (const QByteArray &c : qAsConst(g_codes))
                QVERIFY2(!line.contains(QString(c)), qPrintable(line));
        }
    }
};

QTEST_MAIN(TestNvrSystemInfo)
#include "tst_nvr_system_info.moc"
