#include "test_support.h"

#include "about_widget.h"
#include "app_globals.h"
#include "batch_path_dlg.h"
#include "c_count_down_dlg.h"
#include "combobox_with_button_delegate.h"
#include "download_dlg.h"
#include "fundara.h"
#include "module_signal_ctrl.h"
#include "tool_page.h"
#include "universal_list_selector_dialog.h"
#include "vantora_event.h"
#include "view_help_dlg.h"

#include <QLabel>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QListView>
#include <QPainter>
#include <QScreen>
#include <QPushButton>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace {

class EventSink : public QWidget
{
public:
    QList<QPair<int, qint64>> events;

protected:
    void customEvent(QEvent *e) override
    {
        events.append({int(e->type()), static_cast<VantoraEvent *>(e)->payload});
    }
};

// Serves one body over HTTP on 127.0.0.1 to every request.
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
                    s->write("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: "
                             + QByteArray::number(m_body.size()) + "\r\nConnection: close\r\n\r\n" + m_body);
                    s->disconnectFromHost();
                });
            }
        });
        listen(QHostAddress::LocalHost, 0);
    }

private:
    QByteArray m_body;
};

QPixmap solid(QColor c)
{
    QPixmap p(40, 30);
    p.fill(c);
    return p;
}

} // namespace

class TestCoreDialogs : public QObject
{
    Q_OBJECT
    vantora::test::TempProgramDir m_dir;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.copySkin());
        appRootDir = m_dir.path();
        appName = "Vantora";
        Fundara::setAppVersion("1.0.13.4");
    }

    // --- saved-file notice -------------------------------------------------------------
    void savedFilesInOrder()
    {
        BatchPathDlg dlg;
        dlg.setOpener([](const QString &) {});
        QList<TSavedFileInfo> files;
        files.append({4, "/data/pane5.png", QString(), QPixmap()});
        files.append({0, "/data/pane1.png", QString(), QPixmap()});
        files.append({2, "/data/pane3.png", "Failure!", QPixmap()});
        dlg.setSavedFiles(0, files);
        QTRY_COMPARE(dlg.windowTitle(), QString("screenshot-1 [1/3]"));
        QVERIFY(!dlg.isPreviousEnabled());
        QVERIFY(dlg.isNextEnabled());
        QVERIFY(dlg.isOpenEnabled());
        QCOMPARE(dlg.text(), QString("Save Path:/data/pane1.png"));

        dlg.slotNextDirBtnClicked();
        QCOMPARE(dlg.windowTitle(), QString("screenshot-3 [2/3]"));
        QCOMPARE(dlg.text(), QString("Failure!"));
        QVERIFY(!dlg.isOpenEnabled());

        dlg.slotNextDirBtnClicked();
        dlg.slotNextDirBtnClicked();   // stays on the last one
        QCOMPARE(dlg.windowTitle(), QString("screenshot-5 [3/3]"));
        QVERIFY(!dlg.isNextEnabled());
        QVERIFY(dlg.isOpenEnabled());
        dlg.slotPreDirBtnClicked();
        dlg.slotPreDirBtnClicked();
        dlg.slotPreDirBtnClicked();
        QCOMPARE(dlg.currentIndex(), 0);
    }

    void savedFilesKindsAndEdges()
    {
        BatchPathDlg dlg;
        QString opened;
        dlg.setOpener([&](const QString &p) { opened = p; });
        dlg.resize(428, 301);
        dlg.show();
        // kind 1 shows the preview, not the picture at the path
        const QString picturePath = m_dir.filePath("shot.png");
        QVERIFY(solid(Qt::green).save(picturePath));
        dlg.setSavedFiles(1, {{0, picturePath, QString(), solid(Qt::red)}});
        QTRY_COMPARE(dlg.windowTitle(), QString("video record-1 [1/1]"));
        QVERIFY(!dlg.isPreviousEnabled() && !dlg.isNextEnabled());
        const QImage shown = dlg.shownPicture().toImage();
        QVERIFY(!shown.isNull());
        QCOMPARE(shown.pixelColor(shown.width() / 2, shown.height() / 2), QColor(Qt::red));
        dlg.slotOpenDirBtnClicked();
        QCOMPARE(opened, picturePath);

        // an empty list does not crash and keeps the previous look
        dlg.setSavedFiles(0, {});
        QTest::qWait(100);
        dlg.slotNextDirBtnClicked();
        dlg.slotPreDirBtnClicked();
        dlg.slotOpenDirBtnClicked();

        // the space bar on a button closes the dialog
        dlg.setSavedFiles(0, {{0, picturePath, QString(), QPixmap()}});
        QTRY_COMPARE(dlg.windowTitle(), QString("screenshot-1 [1/1]"));
        QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
        QCoreApplication::sendEvent(dlg.findChild<QPushButton *>("openDirBtn"), &space);
        QVERIFY(!dlg.isVisible());
        QVERIFY(dlg.shownPicture().isNull());
    }

    // --- count-down --------------------------------------------------------------------
    void countDown()
    {
        CCountDownDlg dlg;
        for (int i = 0; i < 3; ++i)
            dlg.OnTimeCountTimer();
        QCOMPARE(dlg.infoText(), QString("Searching devices, please wait.....7"));
        QTimer::singleShot(0, &dlg, &CCountDownDlg::onbtnCloseclicked);
        QCOMPARE(dlg.exec(), 0);

        CCountDownDlg done;
        QSignalSpy accepted(&done, &QDialog::accepted);
        for (int i = 0; i < 10; ++i)
            done.OnTimeCountTimer();
        QCOMPARE(done.infoText(), QString("Searching devices, please wait.....0"));
        QCOMPARE(accepted.count(), 1);
        QCOMPARE(done.result(), int(QDialog::Accepted));
    }

    // --- list selector -----------------------------------------------------------------
    void listSelector()
    {
        UniversalListSelectorDialog dlg;
        dlg.setTitleAndDescription("Group Choice", "Please select a group:");
        QCOMPARE(dlg.windowTitle(), QString("Group Choice"));
        dlg.setItems({"A", "B", "C"});
        QCOMPARE(dlg.currentItem(), QString("A"));
        dlg.setCurrentItem("Z");
        QCOMPARE(dlg.currentItem(), QString("A"));
        dlg.setCurrentItem("C");
        QCOMPARE(dlg.currentItem(), QString("C"));

        QTimer::singleShot(0, &dlg, [&] { dlg.close(); });
        QCOMPARE(dlg.exec(), 0);

        UniversalListSelectorDialog empty;
        empty.setItems({});
        QTimer::singleShot(0, &empty, [&] { empty.findChild<QPushButton *>("pushButton_ok")->click(); });
        QCOMPARE(empty.exec(), 1);
        QVERIFY(empty.currentItem().isEmpty());
    }

    // --- tool tile ---------------------------------------------------------------------
    void toolTile_data()
    {
        QTest::addColumn<int>("pageId");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("image");
        QTest::newRow("device manage") << 1 << "Device Manage" << "tp_DeviceManagement.png";
        QTest::newRow("settings") << 5 << "Sys.Setting" << "tp_SystemConfiguration.png";
        QTest::newRow("unknown id 7") << 7 << "Main View" << "tp_MainView.png";
    }
    void toolTile()
    {
        QFETCH(int, pageId);
        QFETCH(QString, caption);
        QFETCH(QString, image);
        EventSink sink;
        ToolPage tile(pageId, &sink);
        QCOMPARE(tile.caption(), caption);
        QCOMPARE(tile.imageName(), image);
        tile.refreshLook(true);
        QVERIFY(!tile.picture().isNull());

        QTest::mouseClick(&tile, Qt::RightButton);
        QCoreApplication::processEvents();
        QVERIFY(sink.events.isEmpty());
        QTest::mouseClick(&tile, Qt::LeftButton);
        QTest::mouseClick(&tile, Qt::LeftButton);
        QCoreApplication::processEvents();
        QCOMPARE(sink.events.size(), 2);
        QCOMPARE(sink.events[0], qMakePair(int(EVT_OPEN_TOOL_PAGE), qint64(pageId)));
    }

    // --- cloud-login help --------------------------------------------------------------
    void cloudLoginHelp()
    {
        QWidget parent;
        parent.setGeometry(100, 100, 800, 600);
        ViewHelpDlg dlg(&parent);
        QCOMPARE(dlg.pos(), QPoint(100 + (800 - dlg.width()) / 2, 100 + (600 - dlg.height()) / 2));
        QCOMPARE(dlg.listView()->model()->rowCount(), 3);
        QCOMPARE(dlg.listView()->editTriggers(), QAbstractItemView::NoEditTriggers);
        QVERIFY(dlg.listView()->wordWrap());
        QVERIFY(dlg.listView()->model()->index(2, 0).data().toString().startsWith("3. WeChat registration"));
        QTimer::singleShot(0, &dlg, &ViewHelpDlg::onbtnCloseclicked);
        QCOMPARE(dlg.exec(), 0);
    }

    // --- account list delegate ---------------------------------------------------------
    void accountDelegate()
    {
        // the icon comes from the skin next to the test program (copied there at build time)
        QListView view;
        auto *delegate = new ComboboxwithButtondelegate(&view);
        QCOMPARE(delegate->icon().size(), QSize(12, 12));
        QSignalSpy spy(delegate, &ComboboxwithButtondelegate::sigDeleteItem);
        QStandardItemModel model(3, 1);
        QStyleOptionViewItem opt;
        opt.rect = QRect(0, 10, 200, 30);
        QCOMPARE(delegate->iconRect(opt.rect), QRect(183, 19, 12, 12));   // 9 below the row top

        auto send = [&](QEvent::Type type, QPoint at) {
            QMouseEvent e(type, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
            return delegate->editorEvent(&e, &model, opt, model.index(2, 0));
        };
        QVERIFY(!send(QEvent::MouseButtonPress, QPoint(100, 25)));
        QVERIFY(!send(QEvent::MouseButtonRelease, QPoint(188, 24)));
        QVERIFY(!send(QEvent::MouseButtonDblClick, QPoint(188, 24)));
        QCOMPARE(spy.count(), 0);
        QVERIFY(!send(QEvent::MouseButtonPress, QPoint(188, 24)));   // the list still selects
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.first().first().toInt(), 2);
    }

    // --- About -------------------------------------------------------------------------
    void aboutTexts()
    {
        AboutWidget about;
        QCOMPARE(about.titleText(), QString("Vantora（64bit）"));
        QCOMPARE(about.versionText(), QString("1.0.13.4"));
        QVERIFY(QRegularExpression("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}$").match(about.buildTimeText()).hasMatch());
        about.show();
        QCOMPARE(about.upgradeButtonText(), QString("Version Detection"));
        QVERIFY(!about.isNewVersionDotVisible());

        about.slotCheckUpgradeVersionResult(0, "ok", TUpgradeInfo());
        QCOMPARE(about.hintText(), QString("(It is already the latest version)"));
        QCOMPARE(about.upgradeButtonText(), QString("Version Detection"));
        about.slotCheckUpgradeVersionResult(500, QString(), TUpgradeInfo());
        QCOMPARE(about.hintText(), QString("unknown error(500)"));
        about.slotCheckUpgradeVersionResult(401, "token expired", TUpgradeInfo());
        QCOMPARE(about.hintText(), QString("token expired"));

        TUpgradeInfo offer;
        offer.version = "V1.0.14";
        offer.releaseNotes = "Faster live view";
        offer.downloadUrl = "https://example.invalid/Vantora_setup.run";
        about.slotCheckUpgradeVersionResult(0, "ok", offer);
        QCOMPARE(about.upgradeButtonText(), QString("new version:1.0.13.4_1.0.14"));
        QCOMPARE(about.hintText(), QString("Download and install a new version"));
        QVERIFY(about.isNewVersionDotVisible());
    }

    void aboutShowsTheProgramIcon()
    {
        QPixmap green(64, 64);
        green.fill(Qt::green);
        const QIcon before = QApplication::windowIcon();
        QApplication::setWindowIcon(QIcon(green));
        AboutWidget about;
        QApplication::setWindowIcon(before);
        auto *icon = about.findChild<QLabel *>("lab_icon");
        QVERIFY(icon);
        QVERIFY(!icon->pixmap(Qt::ReturnByValue).isNull());
        QCOMPARE(icon->pixmap(Qt::ReturnByValue).toImage().pixelColor(10, 10), QColor(Qt::green));
    }

    void aboutCentredWithoutParent()
    {
        AboutWidget about;
        about.show();
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        QCOMPARE(about.pos(), QPoint(screen.left() + (screen.width() - about.width()) / 2,
                                     screen.top() + (screen.height() - about.height()) / 2));
    }

    void downloadDigest_data()
    {
        QTest::addColumn<bool>("matching");
        QTest::newRow("digest matches") << true;
        QTest::newRow("digest differs") << false;
    }
    void downloadDigest()
    {
        QFETCH(bool, matching);
        const QByteArray body = QByteArray("#!/bin/sh\necho installer\n").repeated(200);
        OneFileServer server(body);
        QVERIFY(server.isListening());

        TUpgradeInfo offer;
        offer.version = "1.0.14";
        offer.downloadUrl = QString("http://127.0.0.1:%1/files/Vantora_setup.run").arg(server.serverPort());
        offer.fileMd5 = matching ? QString(QCryptographicHash::hash(body, QCryptographicHash::Md5).toHex())
                                 : QString(32, QLatin1Char('0'));

        QSignalSpy closeApp(ModuleSignalCtrl::instance(), &ModuleSignalCtrl::signalCloseApp);
        AboutWidget about;
        about.setUpgradeInfo(offer);
        // The real download dialog, run without its modal loop.
        about.setDownloadRunner([](AboutWidget *self, const TUpgradeInfo &info) {
            auto *dlg = new DownloadDlg(self);
            QObject::connect(dlg, &DownloadDlg::signalDownloadResult, self, &AboutWidget::slotDownloadResult);
            dlg->startDownload(info);
        });
        about.slotUpgradeBtnClicked();
        DownloadDlg *dlg = about.findChild<DownloadDlg *>();
        QVERIFY(dlg);
        QSignalSpy done(dlg, &DownloadDlg::signalDownloadResult);
        const QString file = dlg->filePath();
        QCOMPARE(QFileInfo(file).absolutePath(), QDir(m_dir.path() + "/upgrade_files").absolutePath());
        if (matching) {
            QVERIFY(done.wait(10000));
            QCOMPARE(done.first().at(0).toBool(), true);
            QCOMPARE(done.first().at(1).toString(), file);
            QVERIFY(QFile::exists(file));
            QCOMPARE(closeApp.count(), 1);
            QCOMPARE(closeApp.first().at(1).toString(), file);
            // it can be started as the program it is
            QProcess installer;
            installer.start(file, QStringList());
            QVERIFY(installer.waitForFinished(5000));
            QCOMPARE(installer.exitCode(), 0);
            QVERIFY(installer.readAllStandardOutput().startsWith("installer\n"));
            QFile::remove(file);
        } else {
            // a wrong file is gone and the dialog stays with the reason, retry and cancel
            QVERIFY(vantora::test::waitFor([&] { return dlg->statusText() == "File corruption"; }, 10000));
            QVERIFY(!QFile::exists(file));
            QVERIFY(!dlg->retryButton()->isHidden());
            QCOMPARE(done.count(), 0);
            QCOMPARE(closeApp.count(), 0);
        }
    }

    void installerNamesStayInFolder_data()
    {
        QTest::addColumn<QString>("running");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("name");   // empty: refused
        QTest::newRow("plain") << "1.0.13.4" << "1.0.14.0" << "vantora-pc-1.0.13.4_1.0.14.0_114";
        QTest::newRow("running version cut at '_'") << "1.0.13.4_beta" << "1.0.14.0"
                                                    << "vantora-pc-1.0.13.4_1.0.14.0_114";
        QTest::newRow("separators dropped") << "1.0" << "../x" << "vantora-pc-1.0_..x_114";
        QTest::newRow("inner separator") << "1.0" << "a/b" << "vantora-pc-1.0_ab_114";
        QTest::newRow("nothing left") << "1.0" << "/\\:" << "";
    }
    void installerNamesStayInFolder()
    {
        QFETCH(QString, running);
        QFETCH(QString, version);
        QFETCH(QString, name);
        const QString folder = m_dir.path() + "/upgrade_files";
        const QString got = DownloadDlg::installerPath(folder, running, version, 114);
        if (name.isEmpty()) {
            QVERIFY(got.isEmpty());
            return;
        }
        QCOMPARE(got, QDir(folder).absoluteFilePath(name));
        QCOMPARE(QFileInfo(got).absolutePath(), QDir(folder).absolutePath());
    }
};

VANTORA_TEST_MAIN(TestCoreDialogs)
#include "tst_core_dialogs.moc"
