// The client upgrade offer: a forced offer hides the ways out, ignore and cancel hand the
// offer back, and only an installer whose digest matched asks the program to end and
// start it.

#include "app_globals.h"
#include "download_dlg.h"
#include "module_signal_ctrl.h"
#include "test_support.h"
#include "upgrade_dlg.h"

#include <QCryptographicHash>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTextBrowser>

namespace {

// Serves one body to every request on 127.0.0.1.
class OneFileServer : public QTcpServer
{
public:
    explicit OneFileServer(const QByteArray &body) : m_body(body)
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    if (!s->readAll().contains("\r\n\r\n"))
                        return;
                    s->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(m_body.size())
                             + "\r\nConnection: close\r\n\r\n" + m_body);
                    s->disconnectFromHost();
                });
            }
        });
        listen(QHostAddress::LocalHost, 0);
    }

private:
    QByteArray m_body;
};

} // namespace

class TstUpgradeDlg : public QObject
{
    Q_OBJECT
    vantora::test::TempProgramDir m_dir;

private slots:
    void initTestCase() { appRootDir = m_dir.path(); }

    void forcedOfferHidesTheWaysOut_data()
    {
        QTest::addColumn<bool>("forced");
        QTest::newRow("optional") << false;
        QTest::newRow("forced") << true;
    }
    void forcedOfferHidesTheWaysOut()
    {
        QFETCH(bool, forced);
        UpgradeDlg dlg;
        TUpgradeInfo offer;
        offer.version = "1.0.14.0";
        offer.releaseNotes = "<a href=\"x\">notes</a>";
        offer.isForceUpgrade = forced;
        dlg.setUpgradeInfo(offer);
        for (QPushButton *b : {dlg.closeButton(), dlg.ignoreButton(), dlg.cancelButton()})
            QCOMPARE(b->isHidden(), forced);
        QVERIFY(!dlg.upgradeButton()->isHidden());
        // the server's notes are text, not markup
        QCOMPARE(dlg.findChild<QTextBrowser *>()->toPlainText(), offer.releaseNotes);
    }

    void ignoreAndCancelHandTheOfferBack()
    {
        TUpgradeInfo offer;
        offer.version = "1.0.14.0";
        offer.versionCode = 24;
        for (int which = 0; which < 2; ++which) {
            UpgradeDlg dlg;
            dlg.setUpgradeInfo(offer);
            QSignalSpy ignored(&dlg, &UpgradeDlg::signalIgnoreBtnBtnClicked);
            QSignalSpy cancelled(&dlg, &UpgradeDlg::signalCancleBtnBtnClicked);
            (which == 0 ? dlg.ignoreButton() : dlg.cancelButton())->click();
            QCOMPARE(ignored.count(), which == 0 ? 1 : 0);
            QCOMPARE(cancelled.count(), which == 1 ? 1 : 0);
            QSignalSpy &got = which == 0 ? ignored : cancelled;
            QCOMPARE(got.first().at(0).value<TUpgradeInfo>().versionCode, 24);
            QCOMPARE(dlg.result(), int(QDialog::Rejected));
        }
    }

    void onlyACheckedInstallerEndsTheProgram_data()
    {
        QTest::addColumn<bool>("matching");
        QTest::newRow("digest matches") << true;
        QTest::newRow("digest differs") << false;
    }
    void onlyACheckedInstallerEndsTheProgram()
    {
        QFETCH(bool, matching);
        const QByteArray body = QByteArray("#!/bin/sh\necho installer\n").repeated(100);
        OneFileServer server(body);
        QVERIFY(server.isListening());
        TUpgradeInfo offer;
        offer.version = "1.0.14.0";
        offer.downloadUrl = QString("http://127.0.0.1:%1/Vantora_setup.run").arg(server.serverPort());
        offer.fileMd5 = matching ? QString(QCryptographicHash::hash(body, QCryptographicHash::Md5).toHex())
                                 : QString(32, QLatin1Char('0'));
        QSignalSpy closeApp(ModuleSignalCtrl::instance(), &ModuleSignalCtrl::signalCloseApp);
        UpgradeDlg dlg;
        dlg.setUpgradeInfo(offer);
        // a failed download leaves its dialog open with the reason: close it then
        QTimer closer;
        connect(&closer, &QTimer::timeout, [] {
            auto *d = qobject_cast<DownloadDlg *>(QApplication::activeModalWidget());
            if (d && d->statusText() == "The downloaded file is damaged")
                d->reject();
        });
        closer.start(20);
        dlg.upgradeButton()->click();
        const QString file = m_dir.path() + "/upgrade_files/Vantora_setup.run";
        if (matching) {
            QCOMPARE(closeApp.count(), 1);
            QCOMPARE(closeApp.first().at(0).toBool(), false);
            QCOMPARE(closeApp.first().at(1).toString(), file);
            QCOMPARE(dlg.result(), int(QDialog::Accepted));
        } else {
            QCOMPARE(closeApp.count(), 0);
            QVERIFY(!QFile::exists(file));
        }
    }
};

VANTORA_TEST_MAIN(TstUpgradeDlg)
#include "tst_upgrade_dlg.moc"
