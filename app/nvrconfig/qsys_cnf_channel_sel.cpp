#include "qsys_cnf_channel_sel.h"

#include "dev_info_manager.h"
#include "dkv_dev_info.h"
#include "vantora_client_function.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

QSysCnfChannelSel::QSysCnfChannelSel(QWidget *parent) : DropShadowWidget(parent)
{
    setObjectName(QStringLiteral("QSysCnfChannelSel"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("m_lblTextTitle"));
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setMinimumHeight(27);
    m_all = new QCheckBox(tr("All"), this);
    m_all->setObjectName(QStringLiteral("m_chkAll"));
    auto *boxes = new QWidget(this);
    m_list = new QVBoxLayout(boxes);
    m_OKBtn = new QPushButton(tr("OK"), this);
    m_OKBtn->setObjectName(QStringLiteral("m_OKBtn"));
    m_CancelBtn = new QPushButton(tr("Cancel"), this);
    m_CancelBtn->setObjectName(QStringLiteral("m_CancelBtn"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_OKBtn);
    buttons->addWidget(m_CancelBtn);
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(10, 2, 10, 10);
    v->addWidget(m_title);
    v->addWidget(m_all);
    v->addWidget(boxes, 1);
    v->addLayout(buttons);
    setMinimumWidth(280);
    connect(m_all, &QCheckBox::toggled, this, [this](bool on) {
        for (QCheckBox *b : qAsConst(m_boxes))
            if (b->isEnabled())
                b->setChecked(on);
    });
    connect(m_OKBtn, &QPushButton::clicked, this, &QSysCnfChannelSel::onbtnOkClicked);
    connect(m_CancelBtn, &QPushButton::clicked, this, &QSysCnfChannelSel::onbtnCancleClicked);
}

void QSysCnfChannelSel::setTitleText(const QString &text) { m_title->setText(text); }

void QSysCnfChannelSel::setDevice(DKV_DEV_INFO *recorder, int currentChannel)
{
    qDeleteAll(m_boxes);
    m_boxes.clear();
    if (!recorder)
        return;
    const QString id = QString::fromUtf8(recorder->szDevId, int(qstrnlen(recorder->szDevId, sizeof recorder->szDevId)));
    DevInfoManager *registry = g_clientFunction ? g_clientFunction->getDevInfoManager() : nullptr;
    const int count = int(qMin<uint32_t>(recorder->iChannelCount, 256));
    for (int i = 0; i < count; ++i) {
        const QString name = QStringLiteral("%1-CH-%2").arg(id).arg(i + 1);
        auto *box = new QCheckBox(tr("Channel %1").arg(i + 1), this);
        box->setObjectName(name);
        DKV_DEV_INFO *channel = nullptr;
        if (registry && registry->getDevInfo(name, &channel) == 0 && channel && channel->iChannelProtocol >= 1 &&
            channel->iChannelProtocol <= 3)
            box->setEnabled(false);
        box->setChecked(i == currentChannel);
        m_list->addWidget(box);
        m_boxes << box;
    }
    const bool blocked = m_all->blockSignals(true);
    m_all->setChecked(false);
    m_all->blockSignals(blocked);
}

void QSysCnfChannelSel::onbtnOkClicked()
{
    for (int i = 0; i < m_boxes.size(); ++i)
        if (m_boxes.at(i)->isChecked() && m_boxes.at(i)->isEnabled() && m_handler)
            m_handler(m_mode, i);
    close();
    QThread::msleep(150);
}

void QSysCnfChannelSel::onbtnCancleClicked()
{
    reject();
}

void QSysCnfChannelSel::paintEvent(QPaintEvent *event)
{
    DropShadowWidget::paintEvent(event);
    QPainter p(this);
    if (p.isActive())
        p.fillRect(rect(), QColor(235, 235, 235));
    p.end();
    drawTitleStrip(QStringLiteral("drop_title.png"), 0);
}
