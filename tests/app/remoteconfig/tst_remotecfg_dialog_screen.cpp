// On a real X server (xvfb-run): the dialog as drawn, its title band, grey fill and the
// tree's icons; and the dialog opened the way the operator opens it, from the device
// list's "Remote configuration", through devsim's answer to the main window.

#include "remotecfg_dialog_fixture.h"

#include "dkv_dev_info.h"
#include "main_view.h"
#include "main_window.h"
#include "mainview_device_list.h"
#include "push_button.h"
#include "remote_cfg_commands.h"
#include "test_support.h"
#include "vantora_client_function.h"

#include <QAction>
#include <QScreen>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTimer>
#include <QTreeView>

#include <functional>

using remotecfg_test::DialogFixture;
using vantora::test::waitFor;

namespace {

int countPixels(const QImage &img, const QRect &area, const std::function<bool(QColor)> &pred)
{
    int n = 0;
    const QRect r = area.intersected(img.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += pred(img.pixelColor(x, y)) ? 1 : 0;
    return n;
}

bool near(QColor c, QColor want, int tolerance = 24)
{
    return qAbs(c.red() - want.red()) <= tolerance && qAbs(c.green() - want.green()) <= tolerance
           && qAbs(c.blue() - want.blue()) <= tolerance;
}

const QByteArray kPlainBoard = "ircut_setting,audio_support,picture_capture,video_mask,LightBoard_DoublePWM_IPC,"
                               "wdr_setting,HWCFG_INFO_IPC";

} // namespace

class TestRemoteCfgDialogScreen : public QObject {
    Q_OBJECT

    DialogFixture f;
    DKV_DEV_INFO *m_camera = nullptr;

private slots:
    void initTestCase()
    {
        QVERIFY2(DialogFixture::onRealDisplay(), "runs on a real X server (xvfb-run)");
        QString error;
        QVERIFY2(f.start({remotecfg_test::camera("Screen camera", kPlainBoard)}, &error), qPrintable(error));
        m_camera = f.loginDevice(0);
        QVERIFY(m_camera);
    }
    void cleanupTestCase() { f.stop(); }

    void bandFillAndTree()
    {
        RemoteConfigSetting *d = f.openDialog(m_camera);
        QVERIFY(f.waitForPage(PAGE_NETWORK_STATUS));
        d->treeView()->expandAll();
        const QImage shot = f.grab("remote_config_dialog.png");
        QCOMPARE(shot.size(), d->size());
        const auto blue = [](QColor c) { return c.blue() > c.red() + 60 && c.blue() > 150; };
        // the band image across the top 37 rows, at both ends and in the middle
        for (int x : {3, shot.width() / 4, shot.width() - 60}) {
            QVERIFY2(blue(shot.pixelColor(x, 4)), qPrintable(QString::number(x)));
            QVERIFY2(blue(shot.pixelColor(x, 33)), qPrintable(QString::number(x)));
        }
        QVERIFY(!blue(shot.pixelColor(3, RemoteConfigSetting::kTitleBandHeight + 2)));
        // the grey fill in the margins below the band
        QVERIFY(near(shot.pixelColor(4, shot.height() / 2), QColor(239, 239, 239), 2));
        QVERIFY(near(shot.pixelColor(shot.width() / 2, shot.height() - 4), QColor(239, 239, 239), 2));
        // the tree with its group and page icons
        const QRect tree(d->treeView()->mapTo(d, QPoint(0, 0)), d->treeView()->size());
        QVERIFY(countPixels(shot, tree, [](QColor c) { return near(c, QColor(0x2f, 0x7d, 0xc8), 16); }) > 5 * 60);
        QVERIFY(countPixels(shot, tree, [](QColor c) { return near(c, QColor(0x5a, 0x7f, 0xa6), 16); }) > 20 * 20);
        QVERIFY(d->treeItem("Hardware setup", "Audio board input"));
        QVERIFY(d->treeItem("Media Setup", "Light setting"));
    }

    void openedFromTheDeviceList()
    {
        MainWindow w;
        w.createPages();
        MainviewDeviceList *list = w.mainView()->deviceList();
        list->setDevices({m_camera});
        list->selectDeviceItem(m_camera);
        QVERIFY(list->menuActionsFor(m_camera).contains(list->remoteConfigAction()));
        // the answers take the program's own way: the SDK callback posts them to the main window
        DVK_SetAUXResponseCallBack(funClientAUXResponseCallBack, nullptr);

        bool shown = false, statusShown = false;
        QString title;
        QImage shot;
        QTimer look;
        connect(&look, &QTimer::timeout, [&] {
            RemoteConfigSetting *d = w.remoteConfigDialog();
            if (!d || !d->isVisible() || !w.isConfigDialogOpen())
                return;
            shown = true;
            title = d->titleText();
            if (d->pageStack()->currentWidget() != d->registeredPage(PAGE_NETWORK_STATUS))
                return;
            statusShown = true;
            look.stop();
            QTest::qWait(200);
            const QRect g = d->frameGeometry();
            shot = d->screen()->grabWindow(0, g.x(), g.y(), g.width(), g.height()).toImage();
            const QString dir = qEnvironmentVariable("VANTORA_SCREENSHOT_DIR");
            if (!dir.isEmpty())
                shot.save(dir + "/remote_config_from_device_list.png");
            QTest::mouseClick(d->closeButton(), Qt::LeftButton);
        });
        look.start(50);
        QTimer::singleShot(15000, &look, [&] {
            if (w.remoteConfigDialog())
                w.remoteConfigDialog()->reject();
        });
        const int reads = f.commandCount(0, CMD_GET_NETWORK_CONFIG);
        list->remoteConfigAction()->trigger();
        QVERIFY(f.waitForCommand(0, CMD_GET_NETWORK_CONFIG, reads));
        QVERIFY(waitFor([&] { return shown && w.remoteConfigDialog() && !w.isConfigDialogOpen(); }, 15000));
        QVERIFY(statusShown);
        QCOMPARE(title, QString("Remote Config"));
        QVERIFY(w.remoteConfigDialog()->isClosed());
        QCOMPARE(w.remoteConfigDialog()->device(), m_camera);
        QVERIFY(!shot.isNull());
        DVK_SetAUXResponseCallBack(nullptr, nullptr);
    }
};

VANTORA_TEST_MAIN(TestRemoteCfgDialogScreen)
#include "tst_remotecfg_dialog_screen.moc"
