#include "mainview_ptz_widget.h"

#include "dkv_dev_info.h"
#include "t_dev_response_info.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

void setChildWidgetsEnabled(QObject *parent, bool enabled)
{
    if (!parent)
        return;
    for (QWidget *w : parent->findChildren<QWidget *>())
        w->setEnabled(enabled);
}

MainviewPTZWidget::MainviewPTZWidget(QWidget *parent) : QWidget(parent), m_pages(new QStackedWidget(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *bar = new QHBoxLayout;
    const QString titles[3] = {tr("Preset"), tr("Track"), tr("Cruise")};
    for (int i = 0; i < 3; ++i) {
        m_buttons[i] = new QPushButton(titles[i], this);
        bar->addWidget(m_buttons[i]);
        connect(m_buttons[i], &QPushButton::clicked, this, [this, i] { switchPage(i + 1); });
    }
    layout->addLayout(bar);
    for (const QString &name : {tr("Preset"), tr("Track"), tr("Cruise"), tr("3D Locate")})
        m_pages->addWidget(new QLabel(name, m_pages));
    layout->addWidget(m_pages);
}

void MainviewPTZWidget::enableButtons()
{
    for (QPushButton *b : m_buttons)
        b->setEnabled(true);
}

bool MainviewPTZWidget::handleDeviceResponse(const TDevResponseInfo *reply, bool forced)
{
    if (!reply)
        return false;
    if (!forced && (!m_device || reply->loginHandle != m_device->lLoginHandle || (reply->code & 0xFFFFFF) != 21))
        return false;
    enableButtons();
    return true;
}

void MainviewPTZWidget::showPresetPage() { switchPage(PagePreset); }

void MainviewPTZWidget::switchPage(int page)
{
    if (page < PagePreset || page > PageLocate)
        return;
    m_page = page;
    m_pages->setCurrentIndex(page - 1);
}
