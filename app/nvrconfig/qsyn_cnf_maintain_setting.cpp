#include "qsyn_cnf_maintain_setting.h"

#include "c_nvr_config.h"
#include "device_kind.h"
#include "dkv_dev_info.h"
#include "log_printf.h"
#include "nvr_settings_answers.h"
#include "nvr_write_tracker.h"
#include "qnvr_web_message_box.h"
#include "remote_cfg_commands.h"
#include "remote_cfg_sender.h"

#include "devkora.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimeEdit>

QSynCnfMaintainSetting::QSynCnfMaintainSetting(int itemId, QWidget *parent)
    : QWidget(parent), m_nPageId(itemId), m_pNvrConfig(qobject_cast<CNVRConfig *>(parent))
{
    setObjectName(QStringLiteral("QSynCnfMaintainSetting"));
    setWindowTitle(QStringLiteral("QSynCnfMaintainSetting"));
    resize(583, 257);
    buildForm();
    connect(m_btnSave, &QPushButton::clicked, this, &QSynCnfMaintainSetting::onSaveBtnClicked);
    connect(m_btnSimpleRecovery, &QPushButton::clicked, this, &QSynCnfMaintainSetting::onBtnSimpleRecoveryClicked);
    connect(m_btnFullRecovery, &QPushButton::clicked, this, &QSynCnfMaintainSetting::onBtnFullRecoveryClicked);
}

QSynCnfMaintainSetting::~QSynCnfMaintainSetting() = default;

void QSynCnfMaintainSetting::buildForm()
{
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(20, 20, 20, 20);
    grid->setVerticalSpacing(12);
    m_labelSystemManage = new QLabel(tr("System Manage"), this);
    QFont bold = m_labelSystemManage->font();
    bold.setWeight(75);
    m_labelSystemManage->setFont(bold);
    m_labelSystemManage->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    grid->addWidget(m_labelSystemManage, 0, 0, 1, 2);

    m_widgetRobotSetup = new QWidget(this);
    m_widgetRobotSetup->setObjectName(QStringLiteral("widget_RobotSetup"));
    auto *schedule = new QGridLayout(m_widgetRobotSetup);
    schedule->setContentsMargins(0, 0, 0, 0);
    auto *line = new QFrame(m_widgetRobotSetup);
    line->setObjectName(QStringLiteral("line"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    schedule->addWidget(line, 0, 0, 1, 5);
    m_labelSetTimeReboot = new QLabel(tr("Reboot Setup"), m_widgetRobotSetup);
    m_labelSetTimeReboot->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_cbxSetTimeReboot = new QComboBox(m_widgetRobotSetup);
    m_cbxSetTimeReboot->setObjectName(QStringLiteral("m_cbxSetTimeReboot"));
    m_cbxSetTimeReboot->addItems({tr("Everyday"), tr("Monday"), tr("Tuesday"), tr("Wednesday"), tr("Thursday"),
                                  tr("Friday"), tr("Saturday"), tr("Sunday"), tr("Close")});
    m_cbxSetTimeReboot->setCurrentIndex(8);
    m_timeEditHourMinute = new QTimeEdit(m_widgetRobotSetup);
    m_timeEditHourMinute->setObjectName(QStringLiteral("m_timeEditHourMinute"));
    // the saved Time is the shown text: "HH:mm" from the start
    m_timeEditHourMinute->setDisplayFormat(QStringLiteral("HH:mm"));
    m_labelHourMinute = new QLabel(tr("HH:MM"), m_widgetRobotSetup);
    m_labelHourMinute->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_btnSave = new QPushButton(tr("Apply"), m_widgetRobotSetup);
    m_btnSave->setObjectName(QStringLiteral("m_btnSave"));
    schedule->addWidget(m_labelSetTimeReboot, 1, 0);
    schedule->addWidget(m_cbxSetTimeReboot, 1, 1);
    schedule->addWidget(m_timeEditHourMinute, 1, 2);
    schedule->addWidget(m_labelHourMinute, 1, 3);
    schedule->addWidget(m_btnSave, 1, 4);
    grid->addWidget(m_widgetRobotSetup, 1, 0, 1, 2);

    m_line2 = new QFrame(this);
    m_line2->setObjectName(QStringLiteral("line_2"));
    m_line2->setFrameShape(QFrame::HLine);
    m_line2->setFrameShadow(QFrame::Sunken);
    grid->addWidget(m_line2, 2, 0, 1, 2);
    m_btnSimpleRecovery = new QPushButton(tr("Simple Recovery"), this);
    m_btnSimpleRecovery->setObjectName(QStringLiteral("m_btnSimpleRecovery"));
    m_labelSimpleRecovery =
        new QLabel(tr("Recover system configuration except Network settings and cloud password settings"), this);
    m_labelSimpleRecovery->setWordWrap(true);
    m_btnFullRecovery = new QPushButton(tr("Full Recovery"), this);
    m_btnFullRecovery->setObjectName(QStringLiteral("m_btnFullRecovery"));
    m_labelFullRecovery = new QLabel(tr("Completely restore all system configuration to factory settings"), this);
    m_labelFullRecovery->setWordWrap(true);
    grid->addWidget(m_btnSimpleRecovery, 3, 0);
    grid->addWidget(m_labelSimpleRecovery, 3, 1);
    grid->addWidget(m_btnFullRecovery, 4, 0);
    grid->addWidget(m_labelFullRecovery, 4, 1);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(5, 1);
}

void QSynCnfMaintainSetting::refreshPage()
{
    DKV_DEV_INFO *d = m_pNvrConfig ? m_pNvrConfig->device() : nullptr;
    if (!d)
        return;
    const bool lan = !isCloudDevice(d);
    m_btnFullRecovery->setVisible(lan);
    m_labelFullRecovery->setVisible(lan);
    m_widgetRobotSetup->setVisible(lan);
}

void QSynCnfMaintainSetting::parseMaintainConfig(const char *xml)
{
    if (!m_pNvrConfig || !m_pNvrConfig->device())
        return;
    QVector<NvrMaintainStep> steps;
    if (!readMaintainAnswer(xml, &steps))
        return;
    m_lastAnswer = QByteArray(xml);
    for (const NvrMaintainStep &s : qAsConst(steps)) {
        if (s.kind == NvrMaintainStep::DayIndex) {
            m_cbxSetTimeReboot->setCurrentIndex(s.index);
        } else {
            m_timeEditHourMinute->setDisplayFormat(QStringLiteral("HH:mm"));
            m_timeEditHourMinute->setTime(QTime(s.hour, s.minute, 0));
        }
    }
}

bool QSynCnfMaintainSetting::loggedIn() const
{
    DKV_DEV_INFO *d = m_pNvrConfig ? m_pNvrConfig->device() : nullptr;
    return d && d->lLoginHandle > 0;
}

void QSynCnfMaintainSetting::showHint(const QString &text)
{
    if (!m_pNvrConfig)
        return;
    QNvrWebMessageBox *box = m_pNvrConfig->hintBox();
    box->setTitle(tr("Hint"));
    box->setText(text);
    box->show();
}

bool QSynCnfMaintainSetting::confirm(const QString &question)
{
    QNvrWebMessageBox box;
    box.setTitle(tr("Hint"));
    box.setCancelVisible(true);
    box.setText(question);
    return box.exec() == QDialog::Accepted;
}

QByteArray QSynCnfMaintainSetting::saveBody() const
{
    const int index = m_cbxSetTimeReboot->currentIndex();
    int enable = 1;
    int day = index;
    if (index == 8) {
        enable = 0;
        day = 0;
    } else if (index == 0) {
        day = 8;
    } else if (index == 7) {
        day = 0;
    }
    return QStringLiteral("<REQUEST_PARAM\r\nEnable=\"%1\"\r\nDay=\"%2\"\r\nTime=\"%3\"\r\n/>")
        .arg(enable)
        .arg(day)
        .arg(m_timeEditHourMinute->text())
        .toUtf8();
}

void QSynCnfMaintainSetting::onSaveBtnClicked()
{
    if (!loggedIn()) {
        showHint(tr("Please Login Device First!"));
        return;
    }
    const QByteArray body = saveBody();
    const int rc = RemoteCfgSender::instance()->sendCommand(m_pNvrConfig->device(), CMD_NVR_SET_MAINTAIN, 0,
                                                            body.constData(), -1);
    m_pNvrConfig->writeTracker()->track(CMD_NVR_SET_MAINTAIN, rc, tr("Config success"), tr("Config fail"));
}

void QSynCnfMaintainSetting::onBtnSimpleRecoveryClicked()
{
    if (!loggedIn()) {
        showHint(tr("Please Login Device First!"));
        return;
    }
    if (!confirm(tr("Sure to recover the system configuration?")) || !loggedIn())
        return;
    RemoteCfgSender::instance()->sendCommand(m_pNvrConfig->device(), CMD_NVR_SIMPLE_RECOVERY, 0, "", -1);
}

void QSynCnfMaintainSetting::onBtnFullRecoveryClicked()
{
    if (!loggedIn()) {
        showHint(tr("Please Login Device First!"));
        return;
    }
    if (!confirm(tr("Sure to restore all system configuration to factory settings?")) || !loggedIn())
        return;
    const int rc = DVK_Loc_RestoreFactory(m_pNvrConfig->device()->lLoginHandle);
    logPrintf(0, "DVK_Loc_RestoreFactory result=%d", rc);
}
