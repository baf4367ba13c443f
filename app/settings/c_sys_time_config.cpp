#include "c_sys_time_config.h"
#include "ui_c_sys_time_config.h"

#include "dev_info_manager.h"
#include "local_config.h"
#include "qnvr_web_message_box.h"
#include "vantora_client_function.h"
#include "video_management.h"

#include <QIntValidator>

CSysTimeConfig::CSysTimeConfig(QWidget *parent) : QWidget(parent), ui(new Ui::CSysTimeConfig)
{
    ui->setupUi(this);
    ui->m_leSynInterval->setValidator(new QIntValidator(0, 86400, this));
    ui->m_leMaxTimeError->setValidator(new QIntValidator(0, 300, this));
    connect(ui->m_btnOK, &QPushButton::clicked, this, &CSysTimeConfig::OnSaveBtnClicked);
    m_msgBox = new QNvrWebMessageBox(this);
}

CSysTimeConfig::~CSysTimeConfig()
{
    delete m_msgBox;
    delete ui;
}

QLineEdit *CSysTimeConfig::intervalEdit() const { return ui->m_leSynInterval; }
QLineEdit *CSysTimeConfig::maxErrorEdit() const { return ui->m_leMaxTimeError; }
QCheckBox *CSysTimeConfig::syncCheck() const { return ui->m_cbxSynTime; }

void CSysTimeConfig::loadSettings(const TTimeSyncSettings *s)
{
    if (!s)
        return;
    ui->m_cbxSynTime->setChecked(s->enabled != 0);
    ui->m_leSynInterval->setText(QString::number(s->syncInterval));
    ui->m_leMaxTimeError->setText(QString::number(s->maxTimeError));
}

void CSysTimeConfig::OnSaveBtnClicked()
{
    const bool enabled = ui->m_cbxSynTime->isChecked();
    const int interval = ui->m_leSynInterval->text().toInt();   // not a number: 0
    const int maxError = ui->m_leMaxTimeError->text().toInt();
    m_msgBox->setTitle(tr("Hint"));
    if (interval < 2) {
        m_msgBox->setText(tr("The sync interval input is incorrect. Please enter a correct value."));
        m_msgBox->show();
        return;
    }
    if (maxError < 2) {
        m_msgBox->setText(tr("The Maximum time error permitted input is incorrect. Please enter a correct value."));
        m_msgBox->show();
        return;
    }
    TTimeSyncSettings s{};
    s.enabled = enabled ? 1 : 0;
    s.syncInterval = interval;
    s.maxTimeError = maxError;
    if (setLocalConfig(CFG_ITEM_TIME_SYNC, &s) != 0) {
        m_msgBox->setText(tr("Save failure"));
        m_msgBox->show();
        return;
    }
    if (g_clientFunction && g_clientFunction->getDevInfoManager()) {
        QMap<QString, DKV_DEV_INFO *> lan;
        g_clientFunction->getDevInfoManager()->getDevInfoMap(lan, false);
        for (DKV_DEV_INFO *dev : qAsConst(lan)) {
            if (dev)
                g_clientFunction->getVideoManagement()->setTimeSync(dev, enabled, maxError, interval);
        }
    }
    m_msgBox->setText(tr("Save successfully"));
    m_msgBox->show();
}
