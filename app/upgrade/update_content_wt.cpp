#include "update_content_wt.h"

#include <QTextBrowser>
#include <QVBoxLayout>

UpdateContentWt::UpdateContentWt(QWidget *parent) : QWidget(parent), m_view(new QTextBrowser(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
}

void UpdateContentWt::setUpgradeInfo(const TUpgradeInfo &info)
{
    m_info = info;
    m_view->setPlainText(tr("Update content:") + QLatin1Char('\n') + info.releaseNotes);
}

QString UpdateContentWt::text() const { return m_view->toPlainText(); }
