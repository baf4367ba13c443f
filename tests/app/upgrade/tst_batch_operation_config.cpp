// The configuration, restart, reset and time-sync half of the batch operation dialog
// against devsim: two cameras and a recorder logged in through the device SDK, their
// events and answers (with their texts) handed to the dialog as the main window does.
#include "test_support.h"

#include "batch_operation_dlg.h"
#include "dev_info_manager.h"
#include "dev_sim.h"
#include "devkora.h"
#include "dkv_dev_info.h"
#include "factory_mode.h"
#include "local_config.h"
#include "stavel.h"
#include "t_dev_response_info.h"
#include "vantora_client_function.h"
#include "virtual_device.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMutex>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardItemModel>

using namespace vantora::test;

namespace {

struct Report {
    bool answer;
    qint64 handle;
    int code;
    QByteArray text;
};
QMutex g_mutex;
QList<Report> g_reports;

long onStatus(int64_t handle, int event, const char *, void *)
{
    QMutexLocker lock(&g_mutex);
    g_reports << Report{false, handle, event, {}};
    return 0;
}

long onAnswer(int64_t handle, int word, const char *text, void *)
{
    QMutexLocker lock(&g_mutex);
    g_reports << Report{true, handle, word, text ? QByteArray(text) : QByteArray()};
    return 0;
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

} // namespace

class TestBatchOperationConfig : public QObject
{
    Q_OBJECT

    TempProgramDir m_dir;
    DevSim m_sim;
    QWidget m_receiver;
    std::unique_ptr<VantoraClientFunction> m_client;
    std::unique_ptr<BatchOperationDlg> m_dlg;
    DKV_DEV_INFO m_dev[3];   // camera, camera, recorder

    DevInfoManager *reg() const { return m_client->getDevInfoManager(); }
    QStandardItemModel *model() const { return m_dlg->deviceModel(); }
    qint64 handle(int i) const { return m_dev[i].lLoginHandle; }
    QString status(int i) const { return m_dlg->rowStatus(handle(i)); }
    QString address(int i) const { return m_sim.address(i); }
    template <typename T> T *child(const char *name) const { return m_dlg->findChild<T *>(name); }
    int rowOf(int i) const
    {
        for (int r = 0; r < model()->rowCount(); ++r)
            if (model()->item(r, 1)->text() == address(i))
                return r;
        return -1;
    }
    void check(const QList<int> &devices)
    {
        for (int r = 0; r < model()->rowCount(); ++r)
            model()->item(r, 0)->setCheckState(Qt::Unchecked);
        for (int i : devices)
            model()->item(rowOf(i), 0)->setCheckState(Qt::Checked);
    }
    void pump()
    {
        QList<Report> reports;
        {
            QMutexLocker lock(&g_mutex);
            reports.swap(g_reports);
        }
        for (Report &r : reports) {
            TDevResponseInfo info;
            info.loginHandle = r.handle;
            info.code = r.code;
            info.data = r.text.isNull() ? nullptr : r.text.data();
            if (r.answer)
                m_dlg->onDeviceResponse(&info);
            else
                m_dlg->onDeviceStateChanged(&info);
        }
    }
    template <typename F> bool until(F cond, int ms = 15000)
    {
        return waitFor([&] {
            pump();
            return cond();
        }, ms);
    }
    // every status a device's row showed until it shows want (a row goes when its device does)
    bool showed(int i, const QString &want, QStringList *seen = nullptr, int ms = 15000)
    {
        QStringList texts;
        const bool ok = waitFor([&] {
            QList<Report> reports;
            {
                QMutexLocker lock(&g_mutex);
                reports.swap(g_reports);
            }
            for (Report &r : reports) {
                TDevResponseInfo info;
                info.loginHandle = r.handle;
                info.code = r.code;
                info.data = r.text.isNull() ? nullptr : r.text.data();
                if (r.answer)
                    m_dlg->onDeviceResponse(&info);
                else
                    m_dlg->onDeviceStateChanged(&info);
                if (texts.isEmpty() || texts.last() != status(i))
                    texts << status(i);
            }
            if (texts.isEmpty() || texts.last() != status(i))
                texts << status(i);
            return texts.contains(want);
        }, ms);
        if (seen)
            *seen = texts;
        return ok;
    }
    QString noticeOf(const std::function<void()> &action)
    {
        QString text;
        answerNextNotice(&text);
        action();
        waitFor([&] { return !text.isEmpty(); }, 3000);
        return text;
    }
    // the text of a notice the action shows (answered at once), empty when it shows none
    QString noticeDuring(const std::function<void()> &action)
    {
        QString text;
        answerNextNotice(&text, 300);
        action();
        QTest::qWait(350);   // the watch is over before anything else may show a notice
        return text;
    }
    QByteArray deviceConfig(int i)
    {
        QByteArray doc;
        m_sim.runOnThread([&] { doc = m_sim.device(i)->store().configFile("x"); });
        return doc;
    }
    void setTitle(int i, const QString &title)
    {
        m_sim.runOnThread([&] { m_sim.device(i)->store().setTitle(title); });
    }
    QList<int> commandsSent(int i)
    {
        QList<int> codes;
        m_sim.runOnThread([&] {
            for (const auto &c : m_sim.device(i)->store().commandLog())
                codes << c.code;
        });
        return codes;
    }
    void clearCommands()
    {
        m_sim.runOnThread([&] {
            for (int i = 0; i < 3; ++i) {
                m_sim.device(i)->store().clearCommandLog();
                m_sim.device(i)->store().clearAnswerFaults();
            }
        });
    }
    void setFault(int i, int code, ConfigStore::Fault fault, int st = -1)
    {
        m_sim.runOnThread([&] { m_sim.device(i)->store().setAnswerFault(code, fault, false, st); });
    }
    void download(const QString &folder, int type, const QList<int> &devices)
    {
        child<QComboBox>("m_cbxFileType")->setCurrentIndex(type);
        child<QComboBox>("m_DownloadPathCbx")->setEditText(folder);
        check(devices);
        m_dlg->onDownloadBtnClicked();
    }
    void upload(const QString &file, int type, const QList<int> &devices)
    {
        child<QComboBox>("m_cbxFileType")->setCurrentIndex(type);
        child<QComboBox>("m_UploadFileCbx")->setEditText(file);
        check(devices);
        m_dlg->onUploadBtnClicked();
    }

private slots:
    void initTestCase()
    {
        initLocalConfig(m_dir.path().toStdString());
        DevSimConfig c;
        c.dataDir = DevSim::builtInDataDir();
        c.rebootMs = 60000;   // restarted devices stay away for the rest of the run
        const QString net = privateLoopbackNet();
        const char *last[3] = {"9", "100", "10"};
        for (int i = 0; i < 3; ++i) {
            DeviceConfig d;
            d.name = i == 2 ? "Recorder" : QString("Camera %1").arg(i);
            d.recorder = i == 2;
            d.channels = d.recorder ? 4 : 0;
            d.address = net + last[i];
            d.password = "pw" + QByteArray::number(i);
            d.serial = "SIMC" + QByteArray::number(i);
            d.clockOffsetMs = -3600 * 1000;
            c.devices << d;
        }
        QString error;
        QVERIFY2(m_sim.start(c, &error), qPrintable(error));
        m_client = std::make_unique<VantoraClientFunction>(&m_receiver);
        DVK_SetStatusEventCallBack(&onStatus, nullptr);
        DVK_SetAUXResponseCallBack(&onAnswer, nullptr);
        for (int i = 0; i < 3; ++i) {
            DKV_DEV_INFO &d = m_dev[i];
            d.eDevKind = i == 2 ? DEV_KIND_LAN_NVR : DEV_KIND_LAN_IPC;
            copyText(d.szDevKey, address(i).toUtf8());
            copyText(d.szDevName, m_sim.device(i)->config().name.toUtf8());
            const QByteArray pw = m_sim.device(i)->config().password;
            d.lLoginHandle = DVK_Loc_Login(qPrintable(address(i)), m_sim.port(i), "admin", pw.constData(), nullptr, "", -1);
            d.iOnlineState = 1;
            QVERIFY(d.lLoginHandle > 0);
            QCOMPARE(reg()->addDevInfo(address(i), &d), 0);
        }
        m_dlg = std::make_unique<BatchOperationDlg>();
        m_dlg->setCommandAnswerTimeoutMs(3000);
    }

    void cleanupTestCase()
    {
        m_dlg.reset();
        DVK_Loc_LogoutAll();
        for (int i = 0; i < 3; ++i)
            reg()->delDevInfo(address(i));
        m_client.reset();
        m_sim.stop();
    }

    void init()
    {
        pump();
        m_dlg->prepareShow();
        m_dlg->setBusy(false, false, false, false);
        clearCommands();
        setProgramFactoryMode(false);
    }

    // Download, a change on the device, the upload of the file that puts it back and a
    // second download byte for byte the first; for the file and the package.
    void configurationRoundTrip_data()
    {
        QTest::addColumn<int>("type");
        QTest::newRow("xml") << 0;
        QTest::newRow("tgz") << 1;
    }
    void configurationRoundTrip()
    {
        QFETCH(int, type);
        setProgramFactoryMode(true);
        m_dlg->onFileTypeComboBoxClicked(type);
        const QString ext = type ? ".tgz" : ".xml";
        const QString first = m_dir.filePath(QString("first%1").arg(type));
        const QString second = m_dir.filePath(QString("second%1").arg(type));
        QDir().mkpath(first);
        QDir().mkpath(second);
        download(first, type, {0, 1, 2});
        for (int i = 0; i < 3; ++i)
            QCOMPARE(status(i), QString("Config file download..."));
        QVERIFY(m_dlg->isConfigDownloading());
        QVERIFY(until([&] { return status(0) == "Download finish" && status(1) == "Download finish" &&
                                   status(2) == "Download finish"; }));
        const QString file = first + "/" + address(0) + ext;
        for (int i = 0; i < 3; ++i)
            QVERIFY2(QFileInfo(first + "/" + address(i) + ext).size() > 0, qPrintable(address(i)));
        if (type == 1) {
            QProcess tar;
            tar.start("tar", {"-tzf", file});
            QVERIFY(tar.waitForFinished(10000));
            QCOMPARE(tar.exitCode(), 0);
            QCOMPARE(tar.readAllStandardOutput().trimmed(), QByteArray("config.xml"));
        } else {
            QVERIFY(readAll(file).startsWith("<CONFIG_FILE"));
        }

        const QByteArray before = deviceConfig(0);
        setTitle(0, "Changed");
        QVERIFY(deviceConfig(0) != before);
        upload(file, type, {0});
        QCOMPARE(status(0), QString("Config file upload..."));
        QVERIFY(until([&] { return status(0) == "Config file upload success"; }));
        QVERIFY(!m_dlg->isConfigUploading());
        QCOMPARE(deviceConfig(0), before);

        download(second, type, {0});
        QVERIFY(until([&] { return status(0) == "Download finish"; }));
        QCOMPARE(readAll(second + "/" + address(0) + ext), readAll(file));
    }

    // What an operator does with a camera's configuration: download it, edit it (the NTP
    // server, the wired network's MTU and second DNS, the main stream's bit rate) and upload
    // it again. Every section takes effect where the pages read it: the clock page (202),
    // the Ethernet page (305), Media Info (500) and the running encoder.
    void editedConfigurationTakesEveryEffect()
    {
        setProgramFactoryMode(true);
        m_dlg->onFileTypeComboBoxClicked(0);
        const QString folder = m_dir.filePath("edited");
        QDir().mkpath(folder);
        download(folder, 0, {1});
        QVERIFY(until([&] { return status(1) == "Download finish"; }));
        const QString file = folder + "/" + address(1) + ".xml";
        QString text = QString::fromUtf8(readAll(file));
        const auto edit = [&](const QString &pattern, const QString &to) {
            const QRegularExpression re(pattern);
            if (!re.match(text).hasMatch())
                return false;
            text.replace(re, to);
            return true;
        };
        QVERIFY(edit("ServerIP=\"pool.ntp.org\"", "ServerIP=\"ntp.example.test\""));
        QVERIFY(edit("(<LANConfig [^>]*)DNS2=\"\"", "\\1DNS2=\"127.0.0.53\""));
        QVERIFY(edit("(<LANConfig [^>]*)MTU=\"1500\"", "\\1MTU=\"1400\""));
        // the main stream in the video document's Encode (what Video Encode shows)
        const int video = text.indexOf("<Encode>", text.indexOf("</MediaConfig>"));
        QVERIFY(video > 0);
        const QRegularExpressionMatch main =
            QRegularExpression("<EncodeConfig [^>]*\\bStream=\"1\"[^>]*>").match(text, video);
        QVERIFY(main.hasMatch());
        QString element = main.captured(0);
        element.replace(QRegularExpression("\\bBitRate=\"\\d+\""), "BitRate=\"600\"");
        text.replace(main.capturedStart(0), main.capturedLength(0), element);
        writeFile(file, text.toUtf8());
        upload(file, 0, {1});
        QVERIFY(until([&] { return status(1) == "Config file upload success"; }));
        QByteArray clock, lan, media;
        int bitRate = 0;
        m_sim.runOnThread([&] {
            ConfigStore &s = m_sim.device(1)->store();
            clock = s.document(202, -1);
            lan = s.document(305, -1);
            media = s.document(500, -1);
            bitRate = m_sim.device(1)->videoOptions(-1, 0).bitRate;
        });
        QVERIFY2(clock.contains("ServerIP=\"ntp.example.test\""), clock.constData());
        QVERIFY2(lan.contains("MTU=\"1400\"") && lan.contains("DNS2=\"127.0.0.53\""), lan.constData());
        QVERIFY2(QRegularExpression("<EncodeConfig (?=[^>]*\\bStream=\"1\")[^>]*\\bBitRate=\"600\"")
                     .match(QString::fromUtf8(media)).hasMatch(),
                 media.constData());
        QCOMPARE(bitRate, 600000);
        // the next download carries what the device now runs, the stream in both documents
        const QString again = m_dir.filePath("edited-again");
        QDir().mkpath(again);
        download(again, 0, {1});
        QVERIFY(until([&] { return status(1) == "Download finish"; }));
        const QString next = QString::fromUtf8(readAll(again + "/" + address(1) + ".xml"));
        QVERIFY(next.contains("ServerIP=\"ntp.example.test\"") && next.contains("DNS2=\"127.0.0.53\""));
        QCOMPARE(next.count(QRegularExpression("<EncodeConfig (?=[^>]*\\bStream=\"1\")[^>]*\\bBitRate=\"600\"")), 2);
    }

    // Files that are not a configuration are refused by the device, which keeps its own.
    void badUploadsChangeNothing_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("expected");
        QTest::newRow("malformed") << 0 << QByteArray("<CONFIG_FILE><TimeConfig <<") << "Config file upload failed";
        QTest::newRow("other document") << 0 << QByteArray("<NetworkConfig/>") << "Config file upload failed";
        QTest::newRow("cut short") << 0 << QByteArray() << "Config file upload failed";
        QTest::newRow("package not gzip") << 1 << QByteArray("not a package") << "Config file upload failed";
        QTest::newRow("package cut short") << 1 << QByteArray() << "Config file upload failed";
        // the SDK refuses an empty file before anything is sent
        QTest::newRow("empty") << 0 << QByteArray("") << "Upload config file failed";
    }
    void badUploadsChangeNothing()
    {
        QFETCH(int, type);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, expected);
        setProgramFactoryMode(true);
        const QString path = m_dir.filePath(QString("bad-%1%2").arg(QTest::currentDataTag()).arg(type ? ".tgz" : ".xml")
                                                .replace(' ', '_'));
        if (QByteArray(QTest::currentDataTag()).contains("cut short")) {
            // the first half of a real download
            const QString folder = m_dir.filePath("whole");
            QDir().mkpath(folder);
            download(folder, type, {1});
            QVERIFY(until([&] { return status(1) == "Download finish"; }));
            const QByteArray whole = readAll(folder + "/" + address(1) + (type ? ".tgz" : ".xml"));
            bytes = whole.left(whole.size() / 2);
        }
        writeFile(path, bytes);
        setTitle(0, "Kept");
        const QByteArray before = deviceConfig(0);
        upload(path, type, {0});
        QVERIFY(until([&] { return status(0) == expected; }));
        QVERIFY(until([&] { return !m_dlg->isConfigUploading(); }));
        QCOMPARE(deviceConfig(0), before);
    }

    void lostConnectionDuringDownloadLeavesNoFile()
    {
        const QString folder = m_dir.filePath("lost");
        QDir().mkpath(folder);
        // the camera breaks its connection at the download command
        m_sim.runOnThread([&] { m_sim.device(1)->setFault(VirtualDevice::Fault::DropOnCommand); });
        download(folder, 0, {1});
        QVERIFY(showed(1, "Download failed"));
        QVERIFY(!QFileInfo::exists(folder + "/" + address(1) + ".xml"));
        QVERIFY(!m_dlg->isConfigDownloading());
        // the SDK logs in again: the camera is back for the tests after this one
        QVERIFY(until([&] { return rowOf(1) >= 0; }, 30000));
    }

    void fileTypeAndLockRules()
    {
        auto *row = child<QPushButton>("m_UploadBtn");
        auto *lock = child<QCheckBox>("m_ckbLockParameter");
        m_dlg->show();
        auto visible = [&] {
            return QList<bool>{child<QLabel>("m_lblUplodeTitle")->isVisible(), child<QComboBox>("m_UploadFileCbx")->isVisible(),
                               child<QPushButton>("m_UploadFileBtn")->isVisible(), row->isVisible(), lock->isVisible()};
        };
        auto *type = child<QComboBox>("m_cbxFileType");
        type->setCurrentIndex(1);
        QCOMPARE(visible(), (QList<bool>{false, false, false, false, false}));
        type->setCurrentIndex(0);
        QCOMPARE(visible(), (QList<bool>{true, true, true, true, false}));
        setProgramFactoryMode(true);
        type->setCurrentIndex(1);
        QCOMPARE(visible(), (QList<bool>{true, true, true, true, true}));

        // unticked, the package arrives with lock 0
        QTest::mouseClick(lock, Qt::LeftButton);
        QVERIFY(!m_dlg->isLockParameter());
        const QString folder = m_dir.filePath("lock");
        QDir().mkpath(folder);
        download(folder, 1, {0});
        QVERIFY(until([&] { return status(0) == "Download finish"; }));
        upload(folder + "/" + address(0) + ".tgz", 1, {0});
        QVERIFY(until([&] { return status(0) == "Config file upload success"; }));
        QByteArray params;
        m_sim.runOnThread([&] { params = m_sim.device(0)->lastUpload().params; });
        QVERIFY2(params.contains("Lock=\"0\""), params.constData());
        QTest::mouseClick(lock, Qt::LeftButton);
        QVERIFY(m_dlg->isLockParameter());
        m_dlg->hide();
    }

    void noticesAndDownloadPaths()
    {
        child<QComboBox>("m_DownloadPathCbx")->setEditText(m_dir.filePath("missing"));
        QCOMPARE(noticeOf([&] { m_dlg->onDownloadBtnClicked(); }),
                 QString("The path of the saved directory is abnormal, Please check!"));
        child<QComboBox>("m_UploadFileCbx")->setEditText(QString());
        QCOMPARE(noticeOf([&] { m_dlg->onUploadBtnClicked(); }),
                 QString("The configuration file path is abnormal, Please check!"));
        check({});
        QCOMPARE(noticeOf([&] { m_dlg->OnbtnSynTimeClicked(); }), QString("Please select the device for this operation"));
        child<QComboBox>("m_DownloadPathCbx")->setEditText(m_dir.path());
        QCOMPARE(noticeOf([&] { m_dlg->onDownloadBtnClicked(); }), QString("Please select the device for this operation"));

        auto *label = child<QLabel>("m_lblErrorTitle");
        label->clear();
        const int count = child<QComboBox>("m_DownloadPathCbx")->count();
        m_dlg->applyDownloadFolder("/");
        QCOMPARE(label->text(), QString("Disable selection of hard disk root directory"));
        QCOMPARE(child<QComboBox>("m_DownloadPathCbx")->count(), count);

        // a target past the SDK's 259 bytes fails without a call
        QString deep = m_dir.path();
        while (QFile::encodeName(deep).size() < 250)
            deep += "/abcdefghijklmnopqrstuvwxyz";
        QVERIFY(QDir().mkpath(deep));
        download(deep, 0, {0});
        QCOMPARE(status(0), QString("Download config file failed"));
        QVERIFY(!m_dlg->isConfigDownloading());
    }

    void rememberedLists()
    {
        QCOMPARE(cms_db_saveJsonData("BatchOp_UploadConfigFile", "{\"data\":[\"/a.xml\",\"/b.xml\"],\"default\":1}"), 0L);
        QCOMPARE(cms_db_saveJsonData("BatchOp_UpgradeFile", "[\"/x.bin\"]"), 0L);
        QCOMPARE(cms_db_saveJsonData("BatchOP_DownloadConfigPath", "{\"data\":[\"/d1\"],\"default\":0}"), 0L);
        BatchOperationDlg dlg;
        auto *upload = dlg.findChild<QComboBox *>("m_UploadFileCbx");
        QCOMPARE(upload->count(), 2);
        QCOMPARE(upload->currentIndex(), 1);
        QCOMPARE(dlg.findChild<QComboBox *>("m_UpgradeFile")->count(), 0);        // not an object
        QCOMPARE(dlg.findChild<QComboBox *>("m_UpgradeCatalogCbx")->count(), 0);  // missing
        QCOMPARE(dlg.findChild<QComboBox *>("m_DownloadPathCbx")->currentText(), QString("/d1"));

        upload->clear();
        BatchOperationDlg::putRecent(dlg.findChild<QComboBox *>("m_DownloadPathCbx"), "/d2");
        dlg.onbtnCancleClicked();
        std::string json;
        QCOMPARE(cms_db_loadJsonData("BatchOp_UploadConfigFile", json), 0L);
        QVERIFY(QByteArray::fromStdString(json).contains("/b.xml"));   // an empty box keeps its record
        QCOMPARE(cms_db_loadJsonData("BatchOP_DownloadConfigPath", json), 0L);
        const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(json)).object();
        QCOMPARE(o.value("data").toArray().size(), 2);
        QCOMPARE(o.value("data").toArray().at(0).toString(), QString("/d2"));
        QCOMPARE(o.value("default").toInt(-1), 0);

        // the sqlite3 shell finds the keys in the database
        const std::string db = cms_db_path();
        cms_db_close();
        QProcess sh;
        sh.start("sqlite3", {QString::fromStdString(db), "SELECT key FROM json_data;"});
        QVERIFY(sh.waitForFinished(10000));
        const QByteArray dump = sh.readAllStandardOutput();
        cms_db_init(db.c_str(), 1);
        QVERIFY2(dump.contains("BatchOP_DownloadConfigPath"), (db + ": " + dump.toStdString() + sh.readAllStandardError().toStdString()).c_str());
        QVERIFY(dump.contains("BatchOp_UploadConfigFile"));
    }

    void timeSync()
    {
        const QDateTime t(QDate(2026, 3, 4), QTime(5, 6, 7));
        QCOMPARE(BatchOperationDlg::syncTimeBody(t, DEV_KIND_LAN_IPC),
                 QByteArray("<REQUEST_PARAM\r\nTime=\"20260304 05:06:07\"\r\nTimeZone=\"4800\"\r\n/>"));
        QCOMPARE(BatchOperationDlg::syncTimeBody(t, DEV_KIND_LAN_NVR),
                 QByteArray("<REQUEST_PARAM\r\nTime=\"20260304 05:06:07\"\r\nTimeZone=\"1200\"\r\n/>"));

        check({0, 2});
        m_dlg->OnbtnSynTimeClicked();
        QVERIFY(until([&] { return status(0) == "Successful synchronization time" &&
                                   status(2) == "Successful synchronization time"; }));
        qint64 now = 0;
        m_sim.runOnThread([&] { now = m_sim.device(0)->deviceNowMs(); });
        QVERIFY(qAbs(now - QDateTime::currentMSecsSinceEpoch()) < 2000);
        // the bytes as the camera and the recorder received them: four lines, CR LF, ASCII
        for (int i : {0, 2}) {
            QByteArray body;
            m_sim.runOnThread([&] {
                for (const auto &c : m_sim.device(i)->store().commandLog())
                    if (c.code == 1005)
                        body = c.body;
            });
            const QRegularExpression form(i == 0 ? "^<REQUEST_PARAM\\r\\nTime=\"\\d{8} \\d\\d:\\d\\d:\\d\\d\"\\r\\nTimeZone=\"4800\"\\r\\n/>$"
                                                 : "^<REQUEST_PARAM\\r\\nTime=\"\\d{8} \\d\\d:\\d\\d:\\d\\d\"\\r\\nTimeZone=\"1200\"\\r\\n/>$");
            QVERIFY2(form.match(QString::fromLatin1(body)).hasMatch(), body.constData());
        }
    }

    void timeSyncFailures_data()
    {
        QTest::addColumn<int>("fault");
        QTest::newRow("refused") << int(ConfigStore::Fault::Status);
        QTest::newRow("malformed") << int(ConfigStore::Fault::Malformed);
        QTest::newRow("never answered") << int(ConfigStore::Fault::Silent);
    }
    void timeSyncFailures()
    {
        QFETCH(int, fault);
        setFault(1, 1005, ConfigStore::Fault(fault), 3);
        check({1});
        m_dlg->OnbtnSynTimeClicked();
        QStringList seen;
        QVERIFY(showed(1, "Synchronization system time failed", &seen, 8000));
        QVERIFY(!seen.contains("Successful synchronization time"));
    }

    void commandsOfKindsWithoutThem()
    {
        DKV_DEV_INFO cloud[2];
        cloud[0].eDevKind = DEV_KIND_CLOUD_IPC;
        cloud[1].eDevKind = DEV_KIND_CLOUD_NVR;
        for (int k = 0; k < 2; ++k) {
            cloud[k].lLoginHandle = 900 + k;
            cloud[k].iOnlineState = 1;
            copyText(cloud[k].szDevKey, QByteArray("10.99.0.") + QByteArray::number(k));
            QCOMPARE(m_dlg->addDeviceRow(&cloud[k]), 0);
        }
        for (int r = 0; r < model()->rowCount(); ++r)
            model()->item(r, 0)->setCheckState(r >= 3 ? Qt::Checked : Qt::Unchecked);
        m_dlg->OnbtnRestartClicked();
        QCOMPARE(m_dlg->rowStatus(900), QString("Device restart failed"));
        QCOMPARE(m_dlg->rowStatus(901), QString("Device restart failed"));
        m_dlg->OnbtnResetClicked();
        QCOMPARE(m_dlg->rowStatus(900), QString("Device reset failed"));
        QCOMPARE(m_dlg->rowStatus(901), QString("Device reset failed"));
        QVERIFY(!m_dlg->isRestarting());
        m_dlg->reloadDeviceTable();
    }

    // Last: the devices restart and stay away.
    // A restart the camera refuses, then one it never answers: it does not reboot, so the
    // lower buttons are taken again at once.
    void refusedRestartAndReset()
    {
        check({0});
        for (ConfigStore::Fault fault : {ConfigStore::Fault::Status, ConfigStore::Fault::Silent}) {
            setFault(0, 1007, fault, 2);
            QCOMPARE(noticeDuring([&] { m_dlg->OnbtnRestartClicked(); }), QString());
            QCOMPARE(status(0), QString("Device restart..."));
            QVERIFY(m_dlg->isRestarting());
            QVERIFY(showed(0, "Device restart failed"));
            QVERIFY(!m_dlg->isRestarting());
        }
        QCOMPARE(noticeDuring([&] { m_dlg->OnbtnSynTimeClicked(); }), QString());
        QVERIFY(until([&] { return status(0) == "Successful synchronization time"; }));
        const QString folder = m_dir.filePath("after-restart");
        QDir().mkpath(folder);
        QCOMPARE(noticeDuring([&] { download(folder, 0, {0}); }), QString());
        QVERIFY(until([&] { return status(0) == "Download finish"; }));
        QCOMPARE(noticeDuring([&] { upload(folder + "/" + address(0) + ".xml", 0, {0}); }), QString());
        QVERIFY(until([&] { return status(0) == "Config file upload success"; }));

        setFault(2, 3022, ConfigStore::Fault::Status, 2);
        check({2});
        QCOMPARE(noticeDuring([&] { m_dlg->OnbtnResetClicked(); }), QString());
        QCOMPARE(status(2), QString("Device reset.."));
        QVERIFY(showed(2, "Device reset failed"));
        QCOMPARE(commandsSent(2), (QList<int>{3022, 3010}));
    }

    void resetSendsItsCommandsAndRefusesOthersWhileRestarting()
    {
        m_dev[0].bDistributorRestore = 1;
        m_dev[1].bDistributorRestore = 0;
        const QByteArray seedTitle = [&] {
            QByteArray t;
            m_sim.runOnThread([&] { m_sim.device(0)->store().restore(); t = m_sim.device(0)->store().title().toUtf8(); });
            return t;
        }();
        setTitle(0, "Changed");
        writeFile(m_dir.filePath("any.xml"), "<CONFIG_FILE/>");
        check({0, 1});
        m_dlg->OnbtnResetClicked();
        QCOMPARE(status(0), QString("Device reset.."));
        QVERIFY(m_dlg->isRestarting());
        // until the devices change state, the lower buttons wait and File Upgrade does not
        for (const auto &action : QList<std::function<void()>>{
                 [&] { m_dlg->OnbtnRestartClicked(); }, [&] { m_dlg->OnbtnResetClicked(); },
                 [&] { m_dlg->OnbtnSynTimeClicked(); },
                 [&] { child<QComboBox>("m_UploadFileCbx")->setEditText(m_dir.filePath("any.xml")); m_dlg->onUploadBtnClicked(); },
                 [&] { child<QComboBox>("m_DownloadPathCbx")->setEditText(m_dir.path()); m_dlg->onDownloadBtnClicked(); }})
            QCOMPARE(noticeOf(action), QString("Device restart..."));
        child<QComboBox>("m_UpgradeFile")->setEditText(m_dir.filePath("none.bin"));
        QCOMPARE(noticeOf([&] { m_dlg->onOneUpgradeBtnClicked(); }),
                 QString("The upgrade file path is abnormal, Please check!"));
        until([&] { return commandsSent(0).size() >= 2 && commandsSent(1).size() >= 2; }, 5000);
        QCOMPARE(commandsSent(0), (QList<int>{1801, 1007}));
        QCOMPARE(commandsSent(1), (QList<int>{1096, 1007}));
        QString title;
        m_sim.runOnThread([&] { title = m_sim.device(0)->store().title(); });
        QCOMPARE(title.toUtf8(), seedTitle);

    }
};

QTEST_MAIN(TestBatchOperationConfig)
#include "tst_batch_operation_config.moc"
