// On a real X server (xvfb-run), factory mode on: the "Light setting" page of an IoT camera
// with its "LightSwitch" group and the "Audio board input" page in both forms, each filled
// from devsim and opened from its tree item.

#include "remotecfg_dialog_fixture.h"

#include "media/hw_audio_board_input_widget.h"
#include "media/md_fill_light_widget.h"
#include "remote_cfg_commands.h"
#include "remote_cfg_page_ids.h"
#include "test_support.h"

#include <QComboBox>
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
};

VANTORA_TEST_MAIN(TestRemoteCfgLightScreen)
#include "tst_remotecfg_light_screen.moc"
