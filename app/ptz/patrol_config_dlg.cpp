#include "patrol_config_dlg.h"

#include "patrol_scheme_manager.h"
#include "split_screen_console_widget.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

PatrolConfigDlg::PatrolConfigDlg(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("PatrolConfigDlg"));
    setWindowTitle(tr("Patrol scheme"));
    auto *layout = new QVBoxLayout(this);
    m_labScheme = new QLabel(this);
    m_labSplit = new QLabel(this);
    m_btnSplit = new QPushButton(tr("Split screen"), this);
    m_btnSplit->setObjectName(QStringLiteral("m_btnSplit"));
    layout->addWidget(m_labScheme);
    layout->addWidget(m_labSplit);
    layout->addWidget(m_btnSplit);
    layout->addStretch(1);
    m_chooser = new SplitScreenConsoleWidget(this);
    m_chooser->hide();
    connect(m_chooser, &SplitScreenConsoleWidget::signalSwitchSplitScreen, this,
            &PatrolConfigDlg::slotSwitchSplitScreen, Qt::UniqueConnection);
    connect(m_btnSplit, &QPushButton::clicked, this, [this] {
        m_chooser->move(m_btnSplit->geometry().bottomLeft());
        m_chooser->setVisible(!m_chooser->isVisible());
        m_chooser->raise();
    });
    reloadScheme();
}

void PatrolConfigDlg::reloadScheme()
{
    PatrolSchemeManager *schemes = PatrolSchemeManager::instance();
    m_schemeName = schemes->getEnableSchemeName();
    m_split = schemes->getEnableSchemeSplitScreen();
    updateText();
}

void PatrolConfigDlg::slotSwitchSplitScreen(int ScreenNumber)
{
    m_chooser->hide();
    m_split = ScreenNumber;
    updateText();
}

void PatrolConfigDlg::updateText()
{
    m_labScheme->setText(tr("Current scheme:") + m_schemeName);
    // split 3 shows two panes side by side
    m_labSplit->setText(tr("Split screen:") + QString::number(m_split == 3 ? 2 : m_split));
}
