// The audio board page and the light setting page: their forms, lists and rows from the
// answers, their write bodies, and their reads and saves against devsim from the dialog.

#include "remotecfg_dialog_fixture.h"

#include "dkv_dev_info.h"
#include "media/hw_audio_board_input_widget.h"
#include "media/md_fill_light_widget.h"
#include "push_button.h"
#include "remote_cfg_commands.h"
#include "remote_cfg_page_ids.h"
#include "remote_cfg_store.h"
#include "t_dev_capability_info.h"
#include "test_support.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QSlider>
#include <QStackedWidget>

using remotecfg_test::DialogFixture;
using Fault = ConfigStore::Fault;
using vantora::test::waitFor;

namespace {

// as the two demo cameras: a plain board with a double PWM light, an IoT board
const QByteArray kPlainKeys = "HWCFG_INFO_IPC,LightBoard_DoublePWM_IPC";
const QByteArray kIotKeys = "HWCFG_INFO_IOT,iot_light_control";

QStringList itemTexts(const QComboBox *box)
{
    QStringList t;
    for (int i = 0; i < box->count(); ++i)
        t << box->itemText(i);
    return t;
}

QList<int> itemData(const QComboBox *box)
{
    QList<int> d;
    for (int i = 0; i < box->count(); ++i)
        d << box->itemData(i).toInt();
    return d;
}

TDevCapabilityInfo caps(std::initializer_list<uint8_t TDevCapabilityInfo::*> flags)
{
    TDevCapabilityInfo c;
    for (auto f : flags)
        c.*f = 1;
    return c;
}

} // namespace

class TestRemoteCfgLightPages : public QObject {
    Q_OBJECT

    DialogFixture f;
    DKV_DEV_INFO *m_plain = nullptr;
    DKV_DEV_INFO *m_iot = nullptr;

    QByteArray lastBody(int device, int code)
    {
        const auto log = f.simStore(device).commandLog();
        for (int i = log.size() - 1; i >= 0; --i)
            if (log[i].code == code)
                return log[i].body;
        return {};
    }

    int boxesNow() const { return const_cast<DialogFixture &>(f).presenter().boxes.size(); }

    bool waitForBox(int before)
    {
        return waitFor([&] { return f.presenter().boxes.size() > before; }, 15000);
    }

    template <class Page>
    Page *openPage(DKV_DEV_INFO *device, const QString &text, const QString &group, bool iotAnswer = false)
    {
        f.openDialog(device);
        if (!f.waitForPage(PAGE_NETWORK_STATUS))
            return nullptr;
        const int answered = f.answers().size();
        if (!f.pickPage(text, group))
            return nullptr;
        auto *page = qobject_cast<Page *>(f.dialog()->currentPage());
        if (!page || !f.waitForPage(page))
            return nullptr;
        if (iotAnswer && !f.waitForAnswer(CMD_GET_IOT_LIGHT, 5000, answered))
            return nullptr;
        return page;
    }

private slots:
    void initTestCase()
    {
        QString error;
        DeviceConfig iot = remotecfg_test::camera("IoT board", kIotKeys, 102);
        iot.supportLightMode = "0,2,4";
        QVERIFY2(f.start({remotecfg_test::camera("Plain board", kPlainKeys), iot}, &error, true), qPrintable(error));
        m_plain = f.loginDevice(0);
        m_iot = f.loginDevice(1);
        QVERIFY(m_plain && m_iot);
    }
    void cleanupTestCase() { f.stop(); }
    void init()
    {
        for (int i = 0; i < 2; ++i) {
            f.simStore(i).restore();
            f.simStore(i).clearAnswerFaults();
            f.simStore(i).clearCommandLog();
        }
        f.presenter().boxes.clear();
    }

    // ---- audio board page

    void boardPlainFormFromDevsimAndBack()
    {
        auto *page = openPage<HW_Audio_Board_Input_Widget>(m_plain, "Audio board input", "Hardware setup");
        QVERIFY(page);
        QCOMPARE(page->form(), int(HW_Audio_Board_Input_Widget::PlainForm));
        QCOMPARE(page->audioInputBox()->currentText(), QString("Line-In"));
        QCOMPARE(page->openingControlBox()->currentText(), QString("Low level"));
        QCOMPARE(page->lightTypeBox()->currentText(), QString("KZR white light board"));
        QCOMPARE(page->brightnessField()->text(), QString("80"));

        QPointer<RemoteCfg_Widget> oldLight = f.dialog()->registeredPage(PAGE_LIGHT_SETTING);
        QSignalSpy refreshed(page, &HW_Audio_Board_Input_Widget::signalRefreshAudioBoard);
        page->audioInputBox()->setCurrentIndex(2);
        page->lightTypeBox()->setCurrentIndex(6);
        page->brightnessField()->setText("40");
        const int boxes = boxesNow();
        page->saveButton()->click();
        QVERIFY(waitForBox(boxes));
        QCOMPARE(f.presenter().boxes.last().text, QString("Configuration successe"));
        QCOMPARE(lastBody(0, CMD_SET_HARDWARE_CONFIG),
                 QByteArray("<HardwareConfig\r\nAudioInMode=\"2\"\r\nLightSwitch=\"0\"\r\nLightMode=\"6\"\r\n"
                            "LightVal=\"40\"\r\n/>"));
        QCOMPARE(refreshed.count(), 1);
        QVERIFY(f.waitForCommand(0, CMD_GET_SYSTEM_CONFIG_STRING));
        QVERIFY(f.waitForCommand(0, CMD_GET_CAPABILITY_V2));
        QVERIFY(f.simStore(0).document(CMD_GET_HARDWARE_CONFIG).contains("AudioInputType=\"2\""));

        // the light page was made anew, and it is the one the tree opens
        QVERIFY(oldLight.isNull());
        QVERIFY(f.pickPage("Light setting", "Media Setup"));
        auto *light = qobject_cast<MD_FillLight_Widget *>(f.dialog()->currentPage());
        QVERIFY(light);
        QCOMPARE(f.dialog()->registeredPage(PAGE_LIGHT_SETTING), light);
        QVERIFY(f.waitForPage(light));

        page = openPage<HW_Audio_Board_Input_Widget>(m_plain, "Audio board input", "Hardware setup");
        QVERIFY(page);
        QCOMPARE(page->audioInputBox()->currentIndex(), 2);
        QCOMPARE(page->lightTypeBox()->currentText(), QString("No light board"));   // stored 6
        QCOMPARE(page->brightnessField()->text(), QString("40"));
    }

    void boardIotFormFromDevsimAndBack()
    {
        auto *page = openPage<HW_Audio_Board_Input_Widget>(m_iot, "Audio board input", "Hardware setup");
        QVERIFY(page);
        QCOMPARE(page->form(), int(HW_Audio_Board_Input_Widget::IotForm));
        QCOMPARE(itemData(page->lightTypeBox()), (QList<int>{0, 2, 4}));
        QCOMPARE(page->lightTypeBox()->currentIndex(), 1);   // devsim's LightMode 2
        QVERIFY(page->audioInputBox()->isHidden() && page->brightnessField()->isHidden());
        // the second of 0,2,4 goes out as 2, alone, under the IoT root
        int boxes = boxesNow();
        page->saveButton()->click();
        QVERIFY(waitForBox(boxes));
        QCOMPARE(lastBody(1, CMD_SET_HARDWARE_CONFIG), QByteArray("<IOT_HardwareConfig\r\nLightMode=\"2\"\r\n/>"));

        page->lightTypeBox()->setCurrentIndex(2);
        boxes = boxesNow();
        page->saveButton()->click();
        QVERIFY(waitForBox(boxes));
        QCOMPARE(f.presenter().boxes.last().text, QString("Configuration successe"));
        QVERIFY(f.simStore(1).document(CMD_GET_HARDWARE_CONFIG).contains("LightMode=\"4\""));
        page = openPage<HW_Audio_Board_Input_Widget>(m_iot, "Audio board input", "Hardware setup");
        QVERIFY(page);
        QCOMPARE(page->lightTypeBox()->currentData().toInt(), 4);
    }

    void refusedBoardSaveStillRereads()
    {
        auto *page = openPage<HW_Audio_Board_Input_Widget>(m_plain, "Audio board input", "Hardware setup");
        QVERIFY(page);
        QSignalSpy refreshed(page, &HW_Audio_Board_Input_Widget::signalRefreshAudioBoard);
        f.simStore(0).setAnswerFault(CMD_SET_HARDWARE_CONFIG, Fault::Status, false, -1);
        const int reads = f.commandCount(0, CMD_GET_SYSTEM_CONFIG_STRING);
        const int boxes = boxesNow();
        page->saveButton()->click();
        QVERIFY(waitForBox(boxes));
        QCOMPARE(f.presenter().boxes.last().title, QString("Error"));
        QCOMPARE(f.presenter().boxes.last().text, QString("Configuration failure"));
        QCOMPARE(f.presenter().boxes.size(), boxes + 1);
        QCOMPARE(refreshed.count(), 1);
        QVERIFY(f.waitForCommand(0, CMD_GET_SYSTEM_CONFIG_STRING, reads));
        QVERIFY(f.waitForCommand(0, CMD_GET_CAPABILITY_V2));
        QVERIFY(f.simStore(0).document(CMD_GET_HARDWARE_CONFIG).contains("AudioInputType=\"1\""));
    }

    // form, SupportLightMode and the answer -> entries, selection, enabled rows, body
    void boardAnswers_data()
    {
        QTest::addColumn<bool>("iot");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QList<int>>("entries");   // item data (IoT) or count (plain)
        QTest::addColumn<QString>("selected");
        QTest::addColumn<int>("enabledControls");
        QTest::addColumn<QByteArray>("body");

        const QByteArray iotRoot = "<IOT_HardwareConfig\r\n";
        QTest::newRow("IoT 0,2,4") << true << QByteArray("<HardwareConfig SupportLightMode=\"0,2,4\" LightMode=\"2\"/>")
                                   << QList<int>{0, 2, 4} << "PWM white light board" << 1
                                   << iotRoot + "LightMode=\"2\"\r\n/>";
        QTest::newRow("IoT empty list") << true << QByteArray("<HardwareConfig SupportLightMode=\"\" LightMode=\"0\"/>")
                                        << QList<int>{0} << "Normal infraredlight and pwm whitelight" << 1
                                        << iotRoot + "LightMode=\"0\"\r\n/>";
        QTest::newRow("IoT 0,,1") << true << QByteArray("<HardwareConfig SupportLightMode=\"0,,1\" LightMode=\"1\"/>")
                                  << QList<int>{0, 0, 1} << "Normal infraredlight" << 1
                                  << iotRoot + "LightMode=\"1\"\r\n/>";
        QTest::newRow("IoT 1,7") << true << QByteArray("<HardwareConfig SupportLightMode=\"1,7\" LightMode=\"1\"/>")
                                 << QList<int>{1} << "Normal infraredlight" << 1 << iotRoot + "LightMode=\"1\"\r\n/>";
        QTest::newRow("IoT mode matching no entry: no LightMode")
            << true << QByteArray("<HardwareConfig SupportLightMode=\"0,2\" LightMode=\"3\"/>") << QList<int>{0, 2}
            << "" << 1 << iotRoot + "/>";
        QTest::newRow("plain 255 is no light board")
            << false
            << QByteArray("<HardwareConfig AudioInputType=\"0\" LightSwitch=\"1\" LightMode=\"255\" LightVal=\"7\"/>")
            << QList<int>{7} << "No light board" << 4
            << QByteArray("<HardwareConfig\r\nAudioInMode=\"0\"\r\nLightSwitch=\"1\"\r\nLightMode=\"6\"\r\nLightVal=\"7\"\r\n/>");
        QTest::newRow("plain 9: no LightMode")
            << false << QByteArray("<HardwareConfig AudioInputType=\"2\" LightMode=\"9\" LightVal=\"100\"/>")
            << QList<int>{7} << "" << 3
            << QByteArray("<HardwareConfig\r\nAudioInMode=\"2\"\r\nLightVal=\"100\"\r\n/>");
        QTest::newRow("plain, every value empty") << false << QByteArray("<HardwareConfig/>") << QList<int>{7} << ""
                                                  << 0 << QByteArray("<HardwareConfig\r\n/>");
    }

    void boardAnswers()
    {
        QFETCH(bool, iot);
        QFETCH(QByteArray, answer);
        QFETCH(QList<int>, entries);
        QFETCH(QString, selected);
        QFETCH(int, enabledControls);
        QFETCH(QByteArray, body);
        RemoteCfgStore::instance()->reset();
        QCOMPARE(RemoteCfgStore::instance()->parseResponse(answer.constData(), CMD_GET_HARDWARE_CONFIG), 0);
        HW_Audio_Board_Input_Widget page(m_plain, nullptr);
        page.onRefreshUI();
        QVERIFY(!page.isBuilt());   // no capability copy: nothing to show
        const TDevCapabilityInfo c = iot ? caps({&TDevCapabilityInfo::HWCFG_INFO_IOT}) : TDevCapabilityInfo();
        QCOMPARE(page.setCapability(&c), 0);
        QCOMPARE(page.setCapability(nullptr), -1);
        page.onRefreshUI();
        QVERIFY(page.isBuilt());
        if (iot)
            QCOMPARE(itemData(page.lightTypeBox()), entries);
        else
            QCOMPARE(page.lightTypeBox()->count(), entries.first());
        QCOMPARE(page.lightTypeBox()->currentText(), selected);
        int enabled = 0;
        for (QWidget *w : std::initializer_list<QWidget *>{page.lightTypeBox(), page.audioInputBox(),
                                                           page.openingControlBox(), page.brightnessField()})
            enabled += w->isEnabled() && !w->isHidden();
        QCOMPARE(enabled, enabledControls);
        QCOMPARE(page.saveBody(), body);
    }

    void boardFormChangeShowsTheNewRowsOnce()
    {
        RemoteCfgStore *store = RemoteCfgStore::instance();
        store->reset();
        store->parseResponse("<HardwareConfig SupportLightMode=\"1,2\" AudioInputType=\"1\" LightSwitch=\"0\" "
                             "LightMode=\"1\" LightVal=\"5\"/>",
                             CMD_GET_HARDWARE_CONFIG);
        HW_Audio_Board_Input_Widget page(m_plain, nullptr);
        const TDevCapabilityInfo plain, iot = caps({&TDevCapabilityInfo::HWCFG_INFO_IOT});
        for (int round = 0; round < 2; ++round) {
            page.setCapability(&plain);
            page.onRefreshUI();
            QCOMPARE(page.form(), int(HW_Audio_Board_Input_Widget::PlainForm));
            QCOMPARE(page.audioInputBox()->count(), 3);
            QCOMPARE(page.openingControlBox()->count(), 2);
            QCOMPARE(page.lightTypeBox()->count(), 7);
            QCOMPARE(page.rowGrid()->count(), 4 * 2 + 1);   // four rows and the filler
            QVERIFY(!page.audioInputBox()->isHidden() && !page.brightnessField()->isHidden());
            page.onRefreshUI();   // the same form again: lists stay as they are
            QCOMPARE(page.lightTypeBox()->count(), 7);

            page.setCapability(&iot);
            page.onRefreshUI();
            QCOMPARE(page.form(), int(HW_Audio_Board_Input_Widget::IotForm));
            QCOMPARE(itemData(page.lightTypeBox()), (QList<int>{1, 2}));
            QCOMPARE(page.rowGrid()->count(), 1 * 2 + 1);
            QVERIFY(page.audioInputBox()->isHidden() && page.openingControlBox()->isHidden()
                    && page.brightnessField()->isHidden());
            QCOMPARE(page.saveBody(), QByteArray("<IOT_HardwareConfig\r\nLightMode=\"1\"\r\n/>"));
        }
    }

    // ---- light setting page

    void lightTypeRange_data()
    {
        QTest::addColumn<QByteArray>("range");
        QTest::addColumn<int>("lightMode");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QList<int>>("data");
        QTest::addColumn<QString>("selected");
        QTest::newRow("2,0") << QByteArray("2,0") << 0 << QStringList{"White light mode", "Intelligent dougle light"}
                             << QList<int>{2, 0} << "Intelligent dougle light";
        QTest::newRow("5,1") << QByteArray("5,1") << 1 << QStringList{"infrared mode"} << QList<int>{1} << "infrared mode";
        QTest::newRow("empty: all three")
            << QByteArray("") << 2 << QStringList{"Intelligent dougle light", "infrared mode", "White light mode"}
            << QList<int>{0, 1, 2} << "White light mode";
        QTest::newRow("stored mode not listed keeps the first")
            << QByteArray("1,2") << 0 << QStringList{"infrared mode", "White light mode"} << QList<int>{1, 2}
            << "infrared mode";
    }

    void lightTypeRange()
    {
        QFETCH(QByteArray, range);
        QFETCH(int, lightMode);
        QFETCH(QStringList, texts);
        QFETCH(QList<int>, data);
        QFETCH(QString, selected);
        RemoteCfgStore::instance()->reset();
        const QByteArray answer = "<LightConfig LightMode=\"" + QByteArray::number(lightMode) +
                                  "\" LightCtrl=\"1\" LightVal=\"30\" LightModeRange=\"" + range + "\"/>";
        QCOMPARE(RemoteCfgStore::instance()->parseResponse(answer.constData(), CMD_GET_LIGHT_CONFIG), 0);
        MD_FillLight_Widget page(m_plain, nullptr);
        const TDevCapabilityInfo c = caps({&TDevCapabilityInfo::LightBoard_DoublePWM_IPC});
        page.setCapability(&c);
        page.onRefreshUI();
        QCOMPARE(itemTexts(page.lightTypeBox()), texts);
        QCOMPARE(itemData(page.lightTypeBox()), data);
        QCOMPARE(page.lightTypeBox()->currentText(), selected);
        QCOMPARE(page.lightControlBox()->currentText(), QString("Manual"));
        QCOMPARE(page.brightnessField()->text(), QString("30"));
    }

    // capability flags -> the rows on show; the brightness goes out even when hidden
    void lightRows_data()
    {
        QTest::addColumn<QList<int>>("flags");   // D, S, C, NoSupportlightLuxAdj, iot
        QTest::addColumn<QStringList>("rows");
        const QStringList iotAuto = {"Light Switch", "Light-on sensitivity", "Light-off sensitivity"};
        QTest::newRow("D C") << QList<int>{1, 0, 1, 0, 0} << QStringList{"LightType", "LightControl", "LightBrightness"};
        QTest::newRow("D S C") << QList<int>{1, 1, 1, 0, 0}
                               << QStringList{"LightType", "LightControl", "LightBrightness"};
        QTest::newRow("D") << QList<int>{1, 0, 0, 0, 0} << QStringList{"LightType", "LightBrightness"};
        QTest::newRow("S C") << QList<int>{0, 1, 1, 0, 0} << QStringList{"LightControl", "LightBrightness"};
        QTest::newRow("C") << QList<int>{0, 0, 1, 0, 0} << QStringList{"LightControl"};
        QTest::newRow("S only: group hidden") << QList<int>{0, 1, 0, 0, 0} << QStringList{};
        QTest::newRow("D C without lux") << QList<int>{1, 0, 1, 1, 0} << QStringList{"LightType", "LightControl"};
        QTest::newRow("S C without lux") << QList<int>{0, 1, 1, 1, 0} << QStringList{"LightControl"};
        QTest::newRow("iot only") << QList<int>{0, 0, 0, 0, 1} << iotAuto;
        QTest::newRow("D and iot") << QList<int>{1, 0, 0, 0, 1}
                                   << QStringList{"LightType", "LightBrightness"} + iotAuto;
    }

    void lightRows()
    {
        QFETCH(QList<int>, flags);
        QFETCH(QStringList, rows);
        RemoteCfgStore::instance()->reset();
        RemoteCfgStore::instance()->parseResponse("<LightConfig LightMode=\"1\" LightCtrl=\"0\" LightVal=\"45\"/>",
                                                  CMD_GET_LIGHT_CONFIG);
        TDevCapabilityInfo c;
        c.LightBoard_DoublePWM_IPC = uint8_t(flags[0]);
        c.LightBoard_SinglePWM_IPC = uint8_t(flags[1]);
        c.LightBoard_LightCtrl_IPC = uint8_t(flags[2]);
        c.NoSupportlightLuxAdj = uint8_t(flags[3]);
        c.iot_light_control = uint8_t(flags[4]);
        MD_FillLight_Widget page(m_plain, nullptr);
        page.setCapability(&c);
        page.onRefreshUI();
        QCOMPARE(page.shownRows(), rows);
        QCOMPARE(page.iotGroup() != nullptr, bool(flags[4]));
        QCOMPARE(page.lightBody(), QByteArray("<LightConfig\nLightMode=\"1\"\nLightCtrl=\"0\"\nLightVal=\"45\">\n</LightConfig>"));
    }

    void lightWithoutCapabilitySendsOnlyTheLightBody()
    {
        RemoteCfgStore::instance()->reset();
        MD_FillLight_Widget page(m_plain, nullptr);
        page.onRefreshIotUI();
        QVERIFY(page.isBuilt() && !page.iotGroup());
        QVERIFY(page.shownRows().isEmpty());
        const int boxes = boxesNow();
        page.saveButton()->click();
        QVERIFY(f.waitForCommand(0, CMD_SET_LIGHT_CONFIG));
        QTest::qWait(300);
        QCOMPARE(f.commandCount(0, CMD_SET_IOT_LIGHT), 0);
        QCOMPARE(boxesNow(), boxes);   // no box without a capability copy
    }

    // switch mode, its values and the default mark -> the IoT body
    void iotBodies_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("defaults");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("Auto") << 0 << false
                              << QByteArray("<IotLightControl\nIotLightMode=\"0\"IotLightOnSensitivity=\"1\""
                                            "IotLightOffSensitivity=\"2\"\n/>");
        QTest::newRow("Auto, default save")
            << 0 << true
            << QByteArray("<IotLightControl\nIotLightMode=\"0\"IotLightOnSensitivity=\"1\"IotLightOffSensitivity=\"2\""
                          "IotTimingStart=\"00:00:00\"IotTimingEnd=\"23:59:59\"\n/>");
        QTest::newRow("Timing") << 1 << false
                                << QByteArray("<IotLightControl\nIotLightMode=\"1\"IotTimingStart=\"18:30:00\""
                                              "IotTimingEnd=\"06:00:00\"\n/>");
        QTest::newRow("Timing, default save")
            << 1 << true
            << QByteArray("<IotLightControl\nIotLightMode=\"1\"IotTimingStart=\"18:30:00\"IotTimingEnd=\"06:00:00\""
                          "IotLightOnSensitivity=\"1\"IotLightOffSensitivity=\"1\"\n/>");
        QTest::newRow("Off") << 2 << false << QByteArray("<IotLightControl\nIotLightMode=\"2\"\n/>");
        QTest::newRow("On, default save")
            << 3 << true
            << QByteArray("<IotLightControl\nIotLightMode=\"3\"IotLightOnSensitivity=\"1\"IotLightOffSensitivity=\"1\""
                          "IotTimingStart=\"00:00:00\"IotTimingEnd=\"23:59:59\"\n/>");
    }

    void iotBodies()
    {
        QFETCH(int, mode);
        QFETCH(bool, defaults);
        QFETCH(QByteArray, body);
        RemoteCfgStore::instance()->reset();
        MD_FillLight_Widget page(nullptr, nullptr);
        const TDevCapabilityInfo c = caps({&TDevCapabilityInfo::iot_light_control});
        page.setCapability(&c);
        page.onRefreshUI();   // the IoT controls as built: sensitivities 1
        QVERIFY(page.iotGroup());
        if (defaults)
            page.onDefaultBtnClicked();   // Auto, 1, 1, 00:00:00, 23:59:59
        QCOMPARE(page.defaultSave(), defaults);
        page.lightSwitchBox()->setCurrentIndex(mode);
        page.offSensitivitySlider()->setValue(2);
        if (!defaults || mode == 1) {
            page.onTimeEdit()->setTime(QTime(18, 30, 0));
            page.offTimeEdit()->setTime(QTime(6, 0, 0));
        }
        QCOMPARE(page.iotBody(), body);
    }

    void defaultParameters()
    {
        RemoteCfgStore *store = RemoteCfgStore::instance();
        const TDevCapabilityInfo c = caps({&TDevCapabilityInfo::iot_light_control, &TDevCapabilityInfo::LightBoard_DoublePWM_IPC});
        // the device's defaults
        store->reset();
        store->parseResponse("<LightConfig LightMode=\"2\" LightCtrl=\"1\" LightVal=\"90\"/>", CMD_GET_LIGHT_CONFIG);
        store->parseResponse("<RESPONSE_PARAM IotLightMode=\"1\" DefIotLightMode=\"2\" DefIotLightOnSensitivity=\"0\" "
                             "DefIotLightOffSensitivity=\"2\" DefIotLightVal=\"30\"/>",
                             CMD_GET_IOT_LIGHT);
        {
            MD_FillLight_Widget page(nullptr, nullptr);
            page.setCapability(&c);
            page.onRefreshUI();
            page.onRefreshIotUI();
            QCOMPARE(page.lightTypeBox()->currentIndex(), 2);
            page.onDefaultBtnClicked();
            QCOMPARE(page.lightTypeBox()->currentIndex(), 0);
            QCOMPARE(page.lightControlBox()->currentText(), QString("Automatic"));
            QCOMPARE(page.brightnessSlider()->value(), 30);
            QCOMPARE(page.lightSwitchBox()->currentText(), QString("Off"));
            QCOMPARE(page.onSensitivitySlider()->value(), 0);
            QCOMPARE(page.offSensitivitySlider()->value(), 2);
            QCOMPARE(page.onTimeEdit()->time(), QTime(0, 0, 0));
            QCOMPARE(page.offTimeEdit()->time(), QTime(23, 59, 59));
        }
        // none given: the page's own
        store->parseResponse("<RESPONSE_PARAM IotLightMode=\"1\"/>", CMD_GET_IOT_LIGHT);
        MD_FillLight_Widget page(nullptr, nullptr);
        page.setCapability(&c);
        page.onRefreshIotUI();
        page.onRefreshUI();
        QCOMPARE(page.brightnessSlider()->value(), 90);
        page.onDefaultBtnClicked();
        QCOMPARE(page.brightnessSlider()->value(), 50);
        QCOMPARE(page.brightnessField()->text(), QString("50"));
        QCOMPARE(page.lightSwitchBox()->currentText(), QString("Auto"));
        QCOMPARE(page.onSensitivitySlider()->value(), 1);
        QCOMPARE(page.offSensitivitySlider()->value(), 1);
    }

    void defaultSaveCarriesTheFixedValuesOnce()
    {
        auto *page = openPage<MD_FillLight_Widget>(m_iot, "Light setting", "Media Setup", true);
        QVERIFY(page);
        page->defaultButton()->click();
        page->onSensitivitySlider()->setValue(2);
        int boxes = boxesNow();
        page->saveButton()->click();
        QVERIFY(waitForBox(boxes));
        QVERIFY(!page->defaultSave());
        QCOMPARE(lastBody(1, CMD_SET_IOT_LIGHT),
                 QByteArray("<IotLightControl\nIotLightMode=\"0\"IotLightOnSensitivity=\"2\"IotLightOffSensitivity=\"1\""
                            "IotTimingStart=\"00:00:00\"IotTimingEnd=\"23:59:59\"\n/>"));
        boxes = boxesNow();
        page->saveButton()->click();
        QVERIFY(waitForBox(boxes));
        QCOMPARE(lastBody(1, CMD_SET_IOT_LIGHT),
                 QByteArray("<IotLightControl\nIotLightMode=\"0\"IotLightOnSensitivity=\"2\"IotLightOffSensitivity=\"1\"\n/>"));
        QVERIFY(f.simStore(1).document(CMD_GET_IOT_LIGHT).contains("IotLightOnSensitivity=\"2\""));
    }

    // the IoT camera has no light board: its group is hidden, yet Save sends LightConfig first
    void iotLightFromDevsimAndBack()
    {
        auto *page = openPage<MD_FillLight_Widget>(m_iot, "Light setting", "Media Setup", true);
        QVERIFY(page);
        QVERIFY(page->fillLightGroup()->isHidden());
        QCOMPARE(page->lightSwitchBox()->currentText(), QString("Auto"));
        QCOMPARE(page->onSensitivitySlider()->value(), 1);
        QCOMPARE(page->offSensitivitySlider()->value(), 2);
        QCOMPARE(page->onTimeEdit()->time(), QTime(18, 0, 0));

        page->lightSwitchBox()->setCurrentIndex(1);
        QCOMPARE(page->shownRows(), (QStringList{"Light Switch", "Turn on time", "Turn off time"}));
        page->onTimeEdit()->setTime(QTime(18, 30, 0));
        page->offTimeEdit()->setTime(QTime(6, 0, 0));
        const int boxes = boxesNow();
        page->saveButton()->click();
        QVERIFY(waitForBox(boxes));
        QCOMPARE(f.presenter().boxes.size(), boxes + 1);   // one box for both writes
        QCOMPARE(f.presenter().boxes.last().text, QString("Configuration successe"));
        QList<int> order;
        for (const auto &c : f.simStore(1).commandLog())
            if (c.code == CMD_SET_LIGHT_CONFIG || c.code == CMD_SET_IOT_LIGHT)
                order << c.code;
        QCOMPARE(order, (QList<int>{CMD_SET_LIGHT_CONFIG, CMD_SET_IOT_LIGHT}));
        QCOMPARE(lastBody(1, CMD_SET_IOT_LIGHT),
                 QByteArray("<IotLightControl\nIotLightMode=\"1\"IotTimingStart=\"18:30:00\"IotTimingEnd=\"06:00:00\"\n/>"));
        const QByteArray stored = f.simStore(1).document(CMD_GET_IOT_LIGHT);
        QVERIFY2(stored.contains("IotLightMode=\"1\"") && stored.contains("IotTimingStart=\"18:30:00\""),
                 stored.constData());

        // a second open shows it: the time rows of "Timing"
        page = openPage<MD_FillLight_Widget>(m_iot, "Light setting", "Media Setup", true);
        QVERIFY(page);
        QCOMPARE(page->lightSwitchBox()->currentText(), QString("Timing"));
        QCOMPARE(page->shownRows(), (QStringList{"Light Switch", "Turn on time", "Turn off time"}));
        QCOMPARE(page->onTimeEdit()->time(), QTime(18, 30, 0));
        QCOMPARE(page->offTimeEdit()->time(), QTime(6, 0, 0));
    }

    void plainLightFromDevsimAndBack()
    {
        auto *page = openPage<MD_FillLight_Widget>(m_plain, "Light setting", "Media Setup");
        QVERIFY(page);
        QVERIFY(!page->iotGroup());
        QCOMPARE(page->shownRows(), (QStringList{"LightType", "LightBrightness"}));
        QCOMPARE(page->lightTypeBox()->currentText(), QString("infrared mode"));
        QCOMPARE(page->brightnessSlider()->value(), 60);
        QCOMPARE(f.commandCount(0, CMD_GET_IOT_LIGHT), 0);
        page->brightnessSlider()->setValue(75);
        QCOMPARE(page->brightnessField()->text(), QString("75"));
        const int boxes = boxesNow();
        page->saveButton()->click();
        QVERIFY(waitForBox(boxes));
        QCOMPARE(f.presenter().boxes.last().text, QString("Configuration successe"));
        QCOMPARE(lastBody(0, CMD_SET_LIGHT_CONFIG),
                 QByteArray("<LightConfig\nLightMode=\"1\"\nLightCtrl=\"0\"\nLightVal=\"75\">\n</LightConfig>"));
        page = openPage<MD_FillLight_Widget>(m_plain, "Light setting", "Media Setup");
        QVERIFY(page);
        QCOMPARE(page->brightnessSlider()->value(), 75);
    }

    // either refusal is the Save's failure, in one box
    void lightSaveFailures_data()
    {
        QTest::addColumn<int>("refused");
        QTest::addColumn<QString>("text");
        QTest::newRow("1301 refused, 1521 taken") << int(CMD_SET_LIGHT_CONFIG) << "Configuration failure";
        QTest::newRow("1521 refused") << int(CMD_SET_IOT_LIGHT) << "Configuration failure";
        QTest::newRow("both taken") << 0 << "Configuration successe";
    }

    void lightSaveFailures()
    {
        QFETCH(int, refused);
        QFETCH(QString, text);
        auto *page = openPage<MD_FillLight_Widget>(m_iot, "Light setting", "Media Setup", true);
        QVERIFY(page);
        if (refused)
            f.simStore(1).setAnswerFault(refused, Fault::Status, false, -1);
        const int boxes = boxesNow();
        page->saveButton()->click();
        QVERIFY(waitForBox(boxes));
        QVERIFY(f.waitForCommand(1, CMD_SET_IOT_LIGHT));
        QTest::qWait(200);
        QCOMPARE(f.presenter().boxes.size(), boxes + 1);
        QCOMPARE(f.presenter().boxes.last().text, text);
    }
};

VANTORA_TEST_MAIN(TestRemoteCfgLightPages)
#include "tst_remotecfg_light_pages.moc"
