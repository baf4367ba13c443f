#include "prompt_waiting_dlg.h"
#include "ui_prompt_waiting_dlg.h"

#include "dkv_dev_info.h"
#include "skin_utils.h"

#include <QMovie>
#include <QTimer>

PromptWaiting_Dlg::PromptWaiting_Dlg(QWidget *parent)
    : QDialog(parent), ui(new Ui::PromptWaiting_Dlg)
{
    ui->setupUi(this);
    setFixedSize(312, 112);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setModal(true);
    QFont f = ui->lb_text->font();
    f.setWeight(75);
    ui->lb_text->setFont(f);
    m_movie = new QMovie(skinFilePath(SkinMainWindow, QStringLiteral("wait.gif")));
    ui->lb_gif->setMovie(m_movie);
    m_movie->start();
}

PromptWaiting_Dlg::~PromptWaiting_Dlg()
{
    if (m_timer) {
        m_timer->stop();
        delete m_timer;
    }
    delete m_movie;
    delete ui;
}

void PromptWaiting_Dlg::setPromptText(const QString &text) { ui->lb_text->setText(text); }
QString PromptWaiting_Dlg::promptText() const { return ui->lb_text->text(); }

void PromptWaiting_Dlg::startWaiting(DKV_DEV_INFO *device, int timeoutMs)
{
    if (!m_timer)
        m_timer = new QTimer(this);
    m_tickCount = 0;
    m_tickLimit = timeoutMs / kPollMs;
    m_device = device;
    connect(m_timer, &QTimer::timeout, this, &PromptWaiting_Dlg::slotCheckTimeout, Qt::UniqueConnection);
    m_timer->start(kPollMs);
}

void PromptWaiting_Dlg::slotCheckTimeout()
{
    bool ended = false;
    if (m_device && m_device->iOnlineState == 1) {
        accept();
        ended = true;
    }
    ++m_tickCount;
    if (m_tickCount >= m_tickLimit) {
        reject();
        ended = true;
    }
    // A finished wait stops polling, so a hidden dialog is not accepted or rejected
    // again behind its caller's back.
    if (ended)
        m_timer->stop();
}
