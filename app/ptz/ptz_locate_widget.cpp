#include "ptz_locate_widget.h"
#include "ui_ptz_locate_widget.h"

#include "dkv_dev_info.h"
#include "log_printf.h"
#include "ptz_command.h"
#include "qnvr_web_message_box.h"

#include <QTimer>

namespace {

constexpr int kAnswerTimeoutMs = 5000;

} // namespace

PTZLocateWidget::PTZLocateWidget(MainviewPTZWidget *panel)
    : PTZPageBase(panel), ui(new Ui::PTZLocateWidget), m_answerTimer(new QTimer(this))
{
    ui->setupUi(this);
    QPalette pal = palette();
    pal.setColor(QPalette::All, QPalette::Window, QColor(202, 203, 205));
    setPalette(pal);
    setAutoFillBackground(true);
    ui->m_lbLocateStatus->setText(tr("3D Locate Status"));
    ui->m_lbTrackTime->setText(tr("Track Time"));
    ui->m_btnSave->setText(tr("save"));
    ui->m_cbbLocateStatus->addItem(tr("close "));
    ui->m_cbbLocateStatus->addItem(tr("open"));
    m_message = new QNvrWebMessageBox(this);
    m_answerTimer->setSingleShot(true);
    m_answerTimer->setInterval(kAnswerTimeoutMs);
    connect(m_answerTimer, &QTimer::timeout, this, [this] { finishSave(false); });
    connect(ui->m_btnSave, &QPushButton::clicked, this, &PTZLocateWidget::onBtnSaveclicked);
}

PTZLocateWidget::~PTZLocateWidget()
{
    delete m_message;
    delete ui;
}

void PTZLocateWidget::setAnswerTimeout(int ms) { m_answerTimer->setInterval(ms); }

void PTZLocateWidget::setLocateCfg(const PtzLocateCfg &cfg)
{
    m_cfg = cfg;
    ui->m_cbbLocateStatus->setCurrentIndex(cfg.status);
    if (cfg.time_step <= 0)
        return;
    if (m_device)
        m_device->iLocateStatus = cfg.status;
    ui->m_cbbTrackTime->clear();
    for (int v : steppedValues(cfg.time_min, cfg.time_max, cfg.time_step))
        ui->m_cbbTrackTime->addItem(QString::number(v));
    const int now = ui->m_cbbTrackTime->findText(QString::number(cfg.time_now), Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (now >= 0)
        ui->m_cbbTrackTime->setCurrentIndex(now);
}

void PTZLocateWidget::onBtnSaveclicked()
{
    if (!m_device)
        return;
    const int status = ui->m_cbbLocateStatus->currentIndex();
    const int timeNow = ui->m_cbbTrackTime->currentText().toInt();
    // The live panes act on the record's status: it changes, and the save counts, only
    // when the device took the command and its next answer shows the saved values.
    if (PtzCommand::setLocateCfg(status, timeNow).send(m_device) != 0) {
        m_saving = true;
        finishSave(false);
        return;
    }
    m_saving = true;
    m_savedStatus = status;
    m_savedTime = timeNow;
    m_answerTimer->start();
    const int rc = PtzCommand::getLocateCfg().send(m_device);
    if (rc != 0) {
        logPrintf(0, "ptzControlEx return error code=%d,", rc);
        finishSave(false);
    }
}

void PTZLocateWidget::locateAnswered(const PtzLocateCfg &cfg)
{
    if (m_saving) {
        const bool held = cfg.status == m_savedStatus && (cfg.time_step <= 0 || cfg.time_now == m_savedTime);
        finishSave(held);
    }
    setLocateCfg(cfg);
}

void PTZLocateWidget::finishSave(bool ok)
{
    if (!m_saving)
        return;
    m_saving = false;
    m_answerTimer->stop();
    m_message->setTitle(QString());
    m_message->setText(ok ? tr("Successfully saved") : tr("Failed to save"));
    m_message->show();
}
