// The client upgrade offer and the installer download: a forced offer keeps every way out
// shut, ignore and cancel hand the offer back, and the download through devsim's cloud
// (a test installer that leaves a marker when it runs) ends the program only for a file
// whose digest matched; its failures keep the dialog with retry and cancel and no file.

#include "app_globals.h"
#include "devkora.h"
#include "download_dlg.h"
#include "fundara.h"
#include "module_signal_ctrl.h"
#include "test_support.h"
#include "update_content_wt.h"
#include "upgrade_dlg.h"
#include "user_centre.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTextEdit>

class TstUpgradeDlg : public QObject
{
    Q_OBJECT
    vantora::test::TempProgramDir m_dir;
    UserCentre m_cloud;
    QByteArray m_installer;
    QString m_marker;

    TUpgradeInfo offer(const QString &file, bool forced = false)
    {
        TUpgradeInfo o;
        o.version = "1.0.14.0";
        o.versionCode = 114;
        o.isForceUpgrade = forced;
        o.releaseNotes = "Fixes";
        o.downloadUrl = m_cloud.firmwareUrl(file);
        o.fileMd5 = QString::fromLatin1(UserCentre::md5Hex(m_installer));
        return o;
    }
    void serve(const QString &name, UserCentre::FileFault fault)
    {
        m_cloud.setFirmwareFile(name, {m_installer, fault});
    }
    static bool failedWithRetry(DownloadDlg &d, int timeoutMs = 10000)
    {
        return vantora::test::waitFor([&] { return !d.retryButton()->isHidden(); }, timeoutMs);
    }

private slots:
    void initTestCase()
    {
        appRootDir = m_dir.path();
        Fundara::setAppVersion("1.0.13.4");
        m_marker = m_dir.filePath("installer-ran");
        m_installer = QString("#!/bin/sh\necho ran > '%1'\n").arg(m_marker).toUtf8();
        DevSimConfig c;
        c.cloud = QJsonObject{{"token_secret", "s"}, {"tls_dir", m_dir.filePath("tls")},
                              {"user_centre", QJsonObject{}}};
        QString error;
        QVERIFY2(m_cloud.start(c, nullptr, &error), qPrintable(error));
        // the program's one trust: the SDK's CA file
        QVERIFY(DVK_SetOption("http/ca_file", m_cloud.caFile().toLocal8Bit().constData()) == 0);
    }

    void waysOutOfTheOffer_data()
    {
        QTest::addColumn<bool>("forced");
        QTest::newRow("optional") << false;
        QTest::newRow("forced") << true;
    }
    void waysOutOfTheOffer()
    {
        QFETCH(bool, forced);
        UpgradeDlg dlg;
        dlg.setUpgradeInfo(offer("x", forced));
        QCOMPARE(dlg.versionLabel()->text(), QString("version:1.0.14.0"));
        for (QWidget *w : std::initializer_list<QWidget *>{dlg.closeButton(), dlg.ignoreLabel(), dlg.cancelButton()})
            QCOMPARE(w->isHidden(), forced);
        QVERIFY(!dlg.upgradeButton()->isHidden());
        QSignalSpy cancelled(&dlg, &UpgradeDlg::signalCancleBtnBtnClicked);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        QTest::keyClick(&dlg, Qt::Key_Escape);
        QCOMPARE(dlg.isVisible(), forced);
        dlg.show();
        dlg.close();
        QCOMPARE(dlg.isVisible(), forced);
        QCOMPARE(cancelled.count(), forced ? 0 : 2);
        // a failed download ends even a forced offer, as cancelled
        dlg.show();
        dlg.slotDownloadResult(true, QString());   // success without a file is a failure
        QVERIFY(!dlg.isVisible());
        QCOMPARE(cancelled.count(), forced ? 1 : 3);
    }

    void ignoreAndCancelHandTheOfferBack()
    {
        UpgradeDlg dlg;
        dlg.setUpgradeInfo(offer("x"));
        QSignalSpy ignored(&dlg, &UpgradeDlg::signalIgnoreBtnBtnClicked);
        QSignalSpy cancelled(&dlg, &UpgradeDlg::signalCancleBtnBtnClicked);
        QEvent enter(QEvent::Enter);
        QCoreApplication::sendEvent(dlg.ignoreLabel(), &enter);
        QCOMPARE(dlg.ignoreLabel()->styleSheet(), QString("color:red;font-weight:bold"));
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(dlg.ignoreLabel(), &leave);
        QCOMPARE(dlg.ignoreLabel()->styleSheet(), QString("color:red"));
        QTest::mouseClick(dlg.ignoreLabel(), Qt::LeftButton);
        QCOMPARE(ignored.count(), 1);
        QCOMPARE(ignored.first().at(0).value<TUpgradeInfo>().versionCode, 114);
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        dlg.cancelButton()->click();
        QCOMPARE(cancelled.count(), 1);
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
    }

    void verifiedInstallerEndsTheProgramAndRuns()
    {
        serve("setup.run", UserCentre::FileFault::None);
        TUpgradeInfo o = offer("setup.run");
        o.fileMd5 = o.fileMd5.toUpper();   // the digest's case does not matter
        QSignalSpy closeApp(ModuleSignalCtrl::instance(), &ModuleSignalCtrl::signalCloseApp);
        UpgradeDlg dlg;
        dlg.setUpgradeInfo(o);
        DownloadDlg *download = nullptr;
        UpgradeDlg::runDownload = [](UpgradeDlg *self, const TUpgradeInfo &info) {
            auto *d = new DownloadDlg(self);
            QObject::connect(d, &DownloadDlg::signalDownloadResult, self, &UpgradeDlg::slotDownloadResult);
            d->startDownload(info);
        };
        dlg.upgradeButton()->click();
        download = dlg.findChild<DownloadDlg *>();
        QVERIFY(download);
        QVERIFY(closeApp.wait(10000));
        const QString path = m_dir.path() + "/upgrade_files/vantora-pc-1.0.13.4_1.0.14.0_114";
        QCOMPARE(closeApp.first().at(0).toBool(), false);
        QCOMPARE(QFileInfo(closeApp.first().at(1).toString()).absoluteFilePath(), QFileInfo(path).absoluteFilePath());
        QCOMPARE(download->progressBar()->value(), 100);
        // the installer runs as the main window starts it: a program without arguments
        QVERIFY(QProcess::startDetached(path, QStringList()));
        QVERIFY(vantora::test::waitFor([&] { return QFile::exists(m_marker); }));
        delete download;
    }

    void failuresKeepTheDialogWithRetry_data()
    {
        QTest::addColumn<int>("fault");
        QTest::addColumn<QString>("text");
        QTest::newRow("404") << int(UserCentre::FileFault::NotFound) << "Download failed, Please check network";
        QTest::newRow("cut body") << int(UserCentre::FileFault::Cut) << "Download failed, Please check network";
        QTest::newRow("wrong digest") << int(UserCentre::FileFault::None) << "File corruption";
    }
    void failuresKeepTheDialogWithRetry()
    {
        QFETCH(int, fault);
        QFETCH(QString, text);
        const QString name = QString("f%1.run").arg(fault);
        serve(name, UserCentre::FileFault(fault));
        TUpgradeInfo o = offer(name);
        if (text == "File corruption")
            o.fileMd5 = QString(32, '0');
        DownloadDlg d;
        QSignalSpy done(&d, &DownloadDlg::signalDownloadResult);
        d.startDownload(o);
        QVERIFY(failedWithRetry(d));
        QCOMPARE(d.statusText(), text);
        QVERIFY(!d.cancelButton()->isHidden());
        QVERIFY(!QFile::exists(d.filePath()));
        QCOMPARE(done.count(), 0);
        // a retry of a file now served whole: only the new transfer reports
        serve(name, UserCentre::FileFault::None);
        d.slotRetryDownloadClicked();
        if (text == "File corruption") {
            QVERIFY(failedWithRetry(d));
            QCOMPARE(done.count(), 0);
            d.cancelButton()->click();
            QCOMPARE(done.count(), 1);
            QCOMPARE(done.first(), (QList<QVariant>{false, QString()}));
            return;
        }
        QVERIFY(done.wait(10000));
        QCOMPARE(done.count(), 1);
        QCOMPARE(done.first().at(0).toBool(), true);
        QVERIFY(QFileInfo(d.filePath()).isExecutable());
    }

    void stallTimesOutAndClosingWaits()
    {
        serve("stall.run", UserCentre::FileFault::Stall);
        DownloadDlg d;
        QSignalSpy done(&d, &DownloadDlg::signalDownloadResult);
        d.show();
        d.startDownload(offer("stall.run"));
        QTest::qWait(300);
        d.close();   // ignored while the transfer runs
        QVERIFY(d.isVisible());
        QVERIFY(failedWithRetry(d, DownloadDlg::kTimeoutMs + 5000));
        QCOMPARE(d.statusText(), QString("Download failed, Please check network"));
        QVERIFY(!QFile::exists(d.filePath()));
        QTest::keyClick(&d, Qt::Key_Escape);   // reports, but the dialog stays
        QVERIFY(d.isVisible());
        QCOMPARE(done.count(), 1);
        d.close();
        QVERIFY(!d.isVisible());
    }

    void offeredVersionNamesAFileInsideTheFolder()
    {
        serve("v.run", UserCentre::FileFault::None);
        for (const QString &version : {QString("../x"), QString("a/b")}) {
            TUpgradeInfo o = offer("v.run");
            o.version = version;
            DownloadDlg d;
            QSignalSpy done(&d, &DownloadDlg::signalDownloadResult);
            d.startDownload(o);
            QVERIFY(done.wait(10000));
            QCOMPARE(QFileInfo(d.filePath()).absolutePath(), QDir(m_dir.path() + "/upgrade_files").absolutePath());
            QVERIFY(!QFile::exists(m_dir.path() + "/x"));
        }
    }

    void notesCentredWhenShortAndScrolledWhenLong()
    {
        UpdateContentWt view;
        view.resize(400, 300);
        TUpgradeInfo o;
        o.releaseNotes = "  One line of notes.  ";
        view.setUpgradeInfo(o);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QVERIFY(view.text().startsWith("\n\n"));
        QVERIFY(view.text().endsWith("Update content:\nOne line of notes."));
        o.releaseNotes = QString("A long line of notes.\n").repeated(80);
        view.setUpgradeInfo(o);
        QVERIFY(vantora::test::waitFor([&] { return view.scrollArea()->verticalScrollBar()->maximum() > 0; }));
        QVERIFY(view.text().startsWith("Update content:"));
        QCOMPARE(view.scrollArea()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    }
};

VANTORA_TEST_MAIN(TstUpgradeDlg)
#include "tst_upgrade_dlg.moc"
