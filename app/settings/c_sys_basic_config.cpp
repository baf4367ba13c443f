#include "c_sys_basic_config.h"
#include "app_globals.h"
#include "ui_c_sys_basic_config.h"

#include "local_config.h"
#include "login_flags.h"
#include "main_view.h"
#include "mainview_device_list.h"
#include "mainview_video_widget.h"
#include "module_signal_ctrl.h"
#include "patrol_scheme_manager.h"
#include "qnvr_web_message_box.h"

#include <QWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>

#include <cstring>

CSysBasicConfig::CSysBasicConfig(QWidget *parent)
    : QWidget(parent), ui(new Ui::CSysBasicConfig)
{
    ui->setupUi(this);
    ui->m_lbNetAdaptionTips->setText(
        tr("When you add a device after you start, the device IP is automatically modified")
        + QStringLiteral("(<span style='color: red; font-weight: bold;'>")
        + tr("Only valid for ZEL protocol") + QStringLiteral("</span>)"));

    ui->m_cbxLanguage->addItem(QStringLiteral("简体中文"), 0);
    ui->m_cbxLanguage->addItem(QStringLiteral("English"), 1);
    ui->m_cbxLanguage->addItem(QStringLiteral("Türkçe"), 2);
    ui->m_cbxLanguage->addItem(QStringLiteral("русский язык"), 3);
    ui->m_cbxLanguage->setCurrentIndex(0);
    ui->m_cbxVideoOutput->addItem(tr("OpenGL GPU Render"), 0);
    ui->m_cbxVideoOutput->addItem(tr("Direct3D9 GPU Render"), 1);
    ui->m_cbxVideoOutput->addItem(tr("Frame Image Render"), 2);
    ui->m_cbxVideoOutput->setCurrentIndex(2);
    ui->m_cbxPlayMode->addItem(tr("Delay"), 0);
    ui->m_cbxPlayMode->addItem(tr("A Little Delay"), 1);
    ui->m_cbxPlayMode->addItem(tr("Real Time"), 2);
    ui->m_cbxPlayMode->setCurrentIndex(0);
    ui->m_cbxHwaccelMode->addItem(tr("Disable"), 0);
    ui->m_cbxHwaccelMode->addItem(tr("Dxva2 Hwaccel"), 1);
    ui->m_cbxHwaccelMode->setCurrentIndex(0);
    ui->m_cbxMultiThreadDecode->addItem(tr("Disable"), 0);
    ui->m_cbxMultiThreadDecode->addItem(tr("Enable"), 1);
    ui->m_cbxMultiThreadDecode->setCurrentIndex(1);
    ui->m_cbxHangupReminder->addItem(tr("Disable"), false);
    ui->m_cbxHangupReminder->addItem(tr("Enable"), true);
    ui->m_cbxHangupReminder->setCurrentIndex(0);
    ui->m_cbxNVRFastFrameType->addItem(tr("All Frame"), 0);
    ui->m_cbxNVRFastFrameType->addItem(tr("Only I Frame"), 1);
    ui->m_cbxNVRFastFrameType->setCurrentIndex(0);
    ui->m_cbxm_lbNetworkAdaption->addItem(tr("Disable"), 0);
    ui->m_cbxm_lbNetworkAdaption->addItem(tr("Enable"), 1);
    ui->m_cbxm_lbNetworkAdaption->setCurrentIndex(0);
    ui->m_cbxm_lbDevNameSysDevOSD->addItem(tr("Disable"), false);
    ui->m_cbxm_lbDevNameSysDevOSD->addItem(tr("Enable"), true);
    ui->m_cbxm_lbDevNameSysDevOSD->setCurrentIndex(0);

    m_msgBox = new QNvrWebMessageBox(this);
    m_question = [] {
        QMessageBox box(QMessageBox::Information, tr("Hint"),
                        tr("After shutting down,4G devices and low-power devices will no longer receive preview hang up reminders,                 \nwhich may lead to a lot of 4G traffic consumption and reduced device life. Are you sure to shut down?"),
                        QMessageBox::Ok | QMessageBox::No);
        box.button(QMessageBox::Ok)->setText(tr("OK"));
        box.button(QMessageBox::No)->setText(tr("Cancel"));
        return box.exec() == QMessageBox::Ok;
    };

    connect(ui->m_cbxHwaccelMode, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &CSysBasicConfig::onHardwareAccel_currentIndexChanged);
    connect(ui->m_btnSave, &QPushButton::clicked, this, &CSysBasicConfig::OnSaveBtnClicked);
    connect(ui->m_cbxHangupReminder, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &CSysBasicConfig::onHangupReminder_currentIndexChanged);
}

CSysBasicConfig::~CSysBasicConfig()
{
    delete ui;
}

QComboBox *CSysBasicConfig::combo(const char *objectName) const
{
    return findChild<QComboBox *>(QLatin1String(objectName));
}

void CSysBasicConfig::loadSettings(const TPlaySettings *s)
{
    if (!s)
        return;
    // Loading shows stored values: the change handlers stay quiet, so loading never asks
    // the hang-up question nor changes anything the operator did not choose. The
    // multi-thread row still follows the stored hardware choice.
    const QSignalBlocker b1(ui->m_cbxHwaccelMode);
    const QSignalBlocker b2(ui->m_cbxHangupReminder);
    const int lang = ui->m_cbxLanguage->findData(s->language);
    ui->m_cbxLanguage->setCurrentIndex(lang >= 0 ? lang : 0);
    ui->m_cbxVideoOutput->setCurrentIndex(s->videoOutput);
    ui->m_cbxPlayMode->setCurrentIndex(s->playMode);
    ui->m_cbxHwaccelMode->setCurrentIndex(s->hwaccelMode);
    ui->m_cbxMultiThreadDecode->setCurrentIndex(s->multiThreadDecode);
    const bool software = ui->m_cbxHwaccelMode->currentIndex() == 0;
    ui->m_lbMultiThreadDecode->setEnabled(software);
    ui->m_cbxMultiThreadDecode->setEnabled(software);
    ui->m_cbxNVRFastFrameType->setCurrentIndex(s->nvrFastFrameType);
    ui->m_cbxm_lbNetworkAdaption->setCurrentIndex(s->networkAdaption);
    ui->m_cbxHangupReminder->setCurrentIndex(s->hangupReminder ? 1 : 0);
    ui->m_cbxm_lbDevNameSysDevOSD->setCurrentIndex(s->devNameSynOsd ? 1 : 0);
}

void CSysBasicConfig::OnSaveBtnClicked()
{
    TPlaySettings s;
    std::memset(&s, 0, sizeof s);
    getLocalConfig(CFG_ITEM_PLAY, &s);
    s.language = ui->m_cbxLanguage->currentData().toInt();
    s.hangupReminder = ui->m_cbxHangupReminder->currentData().toBool() ? 1 : 0;
    s.devNameSynOsd = ui->m_cbxm_lbDevNameSysDevOSD->currentData().toBool() ? 1 : 0;
    s.videoOutput = ui->m_cbxVideoOutput->currentIndex();
    s.playMode = ui->m_cbxPlayMode->currentIndex();
    s.hwaccelMode = ui->m_cbxHwaccelMode->currentIndex();
    s.multiThreadDecode = ui->m_cbxMultiThreadDecode->currentIndex();
    s.nvrFastFrameType = ui->m_cbxNVRFastFrameType->currentIndex();
    s.networkAdaption = ui->m_cbxm_lbNetworkAdaption->currentIndex();

    const int rc = setLocalConfig(CFG_ITEM_PLAY, &s);
    m_msgBox->setTitle(tr("Hint"));
    m_msgBox->setText(rc != 0 ? tr("Save failure") : tr("Save successfully"));
    m_msgBox->show();
    if (rc == 0 && ui->m_cbxm_lbDevNameSysDevOSD->isVisible())
        emit ModuleSignalCtrl::instance()->signalSetDevNameSynDevOSD(s.devNameSynOsd != 0);
    restartPatrol();
}

void CSysBasicConfig::restartPatrol()
{
    QWidget *window = mainWindowWidget();
    if (!window)
        return;
    MainView *view = window->findChild<MainView *>(QString(), Qt::FindDirectChildrenOnly);
    if (!view || !view->videoWidget() || !view->videoWidget()->isPatrolRunning())
        return;
    MainviewVideoWidget *grid = view->videoWidget();
    grid->stopPatrol();
    PatrolSchemeManager *patrol = PatrolSchemeManager::instance();
    QVector<DKV_DEV_INFO *> devices;
    if (patrol->isDefaultSchemeEnabled()) {
        if (view->deviceList())
            devices = view->deviceList()->getDevicesInTreeOrder();
    } else {
        devices = patrol->getEnableSchemeDevices();
    }
    grid->startPatrol(devices, 0);
}

void CSysBasicConfig::disableHardwareAccel()
{
    ui->m_cbxHwaccelMode->setCurrentIndex(0);
    TPlaySettings s;
    std::memset(&s, 0, sizeof s);
    getLocalConfig(CFG_ITEM_PLAY, &s);
    s.language = ui->m_cbxLanguage->currentData().toInt();
    s.hwaccelMode = 0;
    s.nvrFastFrameType = ui->m_cbxNVRFastFrameType->currentIndex();
    s.networkAdaption = ui->m_cbxm_lbNetworkAdaption->currentIndex();
    setLocalConfig(CFG_ITEM_PLAY, &s);
}

void CSysBasicConfig::onHardwareAccel_currentIndexChanged(int index)
{
    ui->m_cbxMultiThreadDecode->setCurrentIndex(index == 0 ? 1 : 0);
    ui->m_lbMultiThreadDecode->setEnabled(index == 0);
    ui->m_cbxMultiThreadDecode->setEnabled(index == 0);
}

void CSysBasicConfig::onHangupReminder_currentIndexChanged(int index)
{
    if (index != 0)
        return;
    if (!m_question || !m_question()) {
        const QSignalBlocker block(ui->m_cbxHangupReminder);
        ui->m_cbxHangupReminder->setCurrentIndex(1);
    }
}

void CSysBasicConfig::updateLoginState()
{
    const bool local = localUserLoggedIn;
    ui->m_lbNVRFastFrameType->setVisible(local);
    ui->m_cbxNVRFastFrameType->setVisible(local);
    ui->m_lbNetworkAdaption->setVisible(local);
    ui->m_cbxm_lbNetworkAdaption->setVisible(local);
    ui->m_lbNetAdaptionTips->setVisible(local);
    const bool cloud = cloudAccountLoggedIn;
    ui->m_lbHangupReminder->setVisible(cloud);
    ui->m_cbxHangupReminder->setVisible(cloud);
    ui->m_lbHangupReminderTips->setVisible(cloud);
}
