// On a real X server (xvfb-run), factory mode on: the "Light setting" page of an IoT camera
// with its "LightSwitch" group and the "Audio board input" page in both forms, each filled
// from devsim and opened from its tree item.

#include "remotecfg_dialog_fixture.h"

#include "media/hw_audio_board_input_widget.h"
#include "media/md_fill_light_widget.h"
#include "main_view.h"
#include "main_window.h"
#include "mainview_device_list.h"
#include "push_button.h"
#include "remote_cfg_commands.h"
#include "remote_cfg_page_ids.h"
#include "test_support.h"
#include "vantora_client_function.h"

#include <QAction>
#include <QComboBox>
#include <QElapsedTimer>
#include <QPointer>
#include <QScreen>
#include <QSlider>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTimer>
#include <QWindow>
#include <QGroupBox>
#include <QLineEdit>
#include <QTreeView>

using remotecfg_test::DialogFixture;
using vantora::test::waitFor;

namespace {

// the green of the group titles ("QGroupBox::title{color:green;}")
int greenPixels(const QImage &img, const QRect &area)
{
    int n = 0;
    const QRect r = area.intersected(img.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor c = img.pixelColor(x, y);
            n += c.green() > 90 && c.red() < 60 && c.blue() < 60;
        }
    return n;
}

} // namespace

class TestRemoteCfgLightScreen : public QObject {
    Q_OBJECT

    DialogFixture f;
    DKV_DEV_INFO *m_plain = nullptr;
    DKV_DEV_INFO *m_iot = nullptr;

    template <class Page>
    Page *open(DKV_DEV_INFO *device, const QString &text, const QString &group, bool waitIot = false)
    {
        f.openDialog(device);
        if (!f.waitForPage(PAGE_NETWORK_STATUS))
            return nullptr;
        const int answered = f.answers().size();
        if (!f.pickPage(text, group))
            return nullptr;
        auto *page = qobject_cast<Page *>(f.dialog()->currentPage());
        if (!page || !f.waitForPage(page) || (waitIot && !f.waitForAnswer(CMD_GET_IOT_LIGHT, 5000, answered)))
            return nullptr;
        f.dialog()->treeView()->expandAll();
        QTest::qWait(300);
        return page;
    }

    QRect areaOf(QWidget *w) const { return QRect(w->mapTo(f.dialog(), QPoint(0, 0)), w->size()); }

private slots:
    void initTestCase()
    {
        QVERIFY2(DialogFixture::onRealDisplay(), "runs on a real X server (xvfb-run)");
        QString error;
        DeviceConfig iot = remotecfg_test::camera("Second camera",
                                                  "MEDIA_ADVANCE_CONFIG_SUPPORT,iot_light_control,audio_support,HWCFG_INFO_IOT", 102);
        iot.supportLightMode = "0,2,4";
        QVERIFY2(f.start({remotecfg_test::camera("Demo camera", "audio_support,LightBoard_DoublePWM_IPC,HWCFG_INFO_IPC"), iot},
                         &error, true),
                 qPrintable(error));
        m_plain = f.loginDevice(0);
        m_iot = f.loginDevice(1);
        QVERIFY(m_plain && m_iot);
    }
    void cleanupTestCase() { f.stop(); }

    void iotLightSetting()
    {
        auto *page = open<MD_FillLight_Widget>(m_iot, "Light setting", "Media Setup", true);
        QVERIFY(page);
        QVERIFY(page->iotGroup() && page->iotGroup()->isVisible());
        QCOMPARE(page->lightSwitchBox()->currentText(), QString("Auto"));
        const QImage shot = f.grab("remote_config_light_setting_iot.png");
        QVERIFY(greenPixels(shot, areaOf(page->iotGroup())) > 30);
    }

    void plainLightSetting()
    {
        auto *page = open<MD_FillLight_Widget>(m_plain, "Light setting", "Media Setup");
        QVERIFY(page);
        QVERIFY(page->fillLightGroup()->isVisible() && !page->iotGroup());
        const QImage shot = f.grab("remote_config_light_setting_plain.png");
        QVERIFY(greenPixels(shot, areaOf(page->fillLightGroup())) > 30);
    }

    void audioBoardForms()
    {
        auto *plain = open<HW_Audio_Board_Input_Widget>(m_plain, "Audio board input", "Hardware setup");
        QVERIFY(plain);
        QVERIFY(plain->brightnessField()->isVisible());
        QCOMPARE(plain->brightnessField()->text(), QString("80"));
        f.grab("remote_config_audio_board_plain.png");
        auto *iot = open<HW_Audio_Board_Input_Widget>(m_iot, "Audio board input", "Hardware setup");
        QVERIFY(iot);
        QVERIFY(iot->lightTypeBox()->isVisible() && !iot->audioInputBox()->isVisible());
        QCOMPARE(iot->lightTypeBox()->currentText(), QString("PWM white light board"));
        f.grab("remote_config_audio_board_iot.png");
    }

    // The operator's way: the device list's "Remote configuration", the main window's own
    // answer handling (its 1020 answer updates the dialog's capabilities), the tree items.
    // Last: it hands the SDK's answers to the main window.
    void openedFromTheDeviceList()
    {
        MainWindow w;
        w.createPages();
        MainviewDeviceList *list = w.mainView()->deviceList();
        listInTree(list, {m_iot});
        list->selectDeviceItem(m_iot);
        QVERIFY(list->menuActionsFor(m_iot).contains(list->remoteConfigAction()));
        DVK_SetAUXResponseCallBack(funClientAUXResponseCallBack, nullptr);
        f.simStore(1).clearCommandLog();

        enum { Opening, LightShown, BoardShown, Saved, Done } state = Opening;
        QPointer<RemoteCfg_Widget> oldLight;
        QImage shot;
        bool lightReplaced = false;
        QTimer look;
        const auto pick = [](RemoteConfigSetting *d, const char *group, const char *page) {
            QStandardItem *item = d->treeItem(group, page);
            if (item)
                d->onTreeViewTreeClicked(item->index());
        };
        connect(&look, &QTimer::timeout, [&] {
            RemoteConfigSetting *d = w.remoteConfigDialog();
            if (!d || !d->isVisible() || !w.isConfigDialogOpen())
                return;
            switch (state) {
            case Opening:
                if (d->pageStack()->currentWidget() != d->registeredPage(PAGE_NETWORK_STATUS))
                    return;
                d->treeView()->expandAll();
                pick(d, "Media Setup", "Light setting");
                state = LightShown;
                return;
            case LightShown: {
                auto *light = qobject_cast<MD_FillLight_Widget *>(d->pageStack()->currentWidget());
                // devsim's light-off sensitivity is 2, the page's own 1
                if (!light || !light->iotGroup() || light->offSensitivitySlider()->value() != 2)
                    return;
                QTest::qWait(200);
                const QRect g = d->frameGeometry();
                shot = d->screen()->grabWindow(0, g.x(), g.y(), g.width(), g.height()).toImage();
                const QString dir = qEnvironmentVariable("VANTORA_SCREENSHOT_DIR");
                if (!dir.isEmpty())
                    shot.save(dir + "/remote_config_light_from_device_list.png");
                oldLight = light;
                pick(d, "Hardware setup", "Audio board input");
                state = BoardShown;
                return;
            }
            case BoardShown: {
                auto *board = qobject_cast<HW_Audio_Board_Input_Widget *>(d->pageStack()->currentWidget());
                if (!board || !board->isBuilt())
                    return;
                board->saveButton()->click();
                state = Saved;
                return;
            }
            case Saved:
                if (f.commandCount(1, CMD_GET_CAPABILITY_V2) == 0)
                    return;
                lightReplaced = oldLight.isNull() && d->registeredPage(PAGE_LIGHT_SETTING);
                state = Done;
                look.stop();
                d->reject();
                return;
            case Done:
                return;
            }
        });
        look.start(50);
        QTimer::singleShot(20000, &look, [&] {
            if (w.remoteConfigDialog())
                w.remoteConfigDialog()->reject();
        });
        list->remoteConfigAction()->trigger();
        QVERIFY(waitFor([&] { return w.remoteConfigDialog() && !w.isConfigDialogOpen(); }, 20000));
        DVK_SetAUXResponseCallBack(nullptr, nullptr);
        QCOMPARE(int(state), int(Done));
        QVERIFY(!shot.isNull());
        QVERIFY(f.commandCount(1, CMD_SET_HARDWARE_CONFIG) == 1 && f.commandCount(1, CMD_GET_SYSTEM_CONFIG_STRING) >= 1);
        QVERIFY(lightReplaced);
    }
};

VANTORA_TEST_MAIN(TestRemoteCfgLightScreen)
#include "tst_remotecfg_light_screen.moc"
