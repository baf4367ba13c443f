#include "mainview_video_widget.h"

#include "audio_input.h"
#include "live_pane_actions.h"
#include "page_turn_manager.h"
#include "vantora_client_function.h"
#include "video_management.h"
#include "patrol_scheme_manager.h"

#include <QFrame>
#include <QGridLayout>
#include <QTimer>

#include <cmath>

MainviewVideoWidget::MainviewVideoWidget(QWidget *parent)
    : QWidget(parent), m_pages(new PageTurnManager(this)), m_grid(new QGridLayout(this)),
      m_patrolTimer(new QTimer(this))
{
    connect(m_patrolTimer, &QTimer::timeout, this, [this] {
        m_patrolOffset += m_split;
        if (m_patrolOffset >= m_patrolDevices.size())
            m_patrolOffset = 0;
        showPatrolPage();
    });
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setSpacing(1);
    for (int i = 0; i < kPaneCount; ++i) {
        auto *pane = new QFrame(this);
        pane->setObjectName(QStringLiteral("videoPane%1").arg(i));
        pane->setFrameShape(QFrame::Box);
        pane->setStyleSheet(QStringLiteral("background-color: #202428;"));
        pane->hide();
        m_panes.append(pane);
    }
    connect(m_pages, &PageTurnManager::signalUpdatePageInfo, this, [this] { layoutPanes(); });
    setSplit(9);
}

QWidget *MainviewVideoWidget::pane(int index) const
{
    return index >= 0 && index < m_panes.size() ? m_panes[index] : nullptr;
}

void MainviewVideoWidget::setSplit(int split)
{
    const int side = int(std::lround(std::sqrt(double(split))));
    if (side < 1 || side > 8 || side * side != split)
        return;
    m_split = split;
    m_pages->setPageSize(split);
    layoutPanes();
}

void MainviewVideoWidget::setFullScreen(bool fullScreen)
{
    m_fullScreen = fullScreen;
    layoutPanes();
}

void MainviewVideoWidget::layoutPanes()
{
    ++m_relayoutCount;
    while (m_grid->count() > 0)
        m_grid->takeAt(0);
    for (QWidget *p : m_panes)
        p->hide();
    const int side = int(std::lround(std::sqrt(double(m_split))));
    const QList<int> items = m_pages->currentPageItems();
    for (int i = 0; i < items.size(); ++i) {
        QWidget *p = m_panes[items[i]];
        m_grid->addWidget(p, i / side, i % side);
        p->show();
    }
    m_grid->activate();
}

bool MainviewVideoWidget::isPatrolTimerActive() const { return m_patrolTimer->isActive(); }

void MainviewVideoWidget::startPatrol(const QVector<DKV_DEV_INFO *> &devices, int split)
{
    m_patrolRunning = true;
    if (split > 0)
        setSplit(split);
    m_patrolDevices = devices;
    m_patrolOffset = 0;
    showPatrolPage();
    const int seconds = PatrolSchemeManager::instance()->enabledSchemeIntervalSeconds();
    m_patrolTimer->start(std::max(1, seconds) * 1000);
}

void MainviewVideoWidget::stopPatrol()
{
    if (!m_patrolRunning)
        return;
    m_patrolRunning = false;
    m_patrolTimer->stop();
    m_patrolDevices.clear();
    m_shown.clear();
}

void MainviewVideoWidget::showPatrolPage()
{
    m_shown = m_patrolDevices.mid(m_patrolOffset, m_split);
}

void MainviewVideoWidget::repaintPageWindows()
{
    for (int i : m_pages->currentPageItems())
        m_panes[i]->update();
}

void MainviewVideoWidget::restoreLocalPlayStatus(int)
{
    ++m_restoreLocal;
}

void MainviewVideoWidget::restoreCloudPlayStatus()
{
    ++m_restoreCloud;
}

namespace {

QList<LivePaneActions *> livePanes(const QWidget *grid)
{
    QList<LivePaneActions *> out;
    for (QWidget *w : grid->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        if (auto *p = dynamic_cast<LivePaneActions *>(w))
            out << p;
    return out;
}

} // namespace

void MainviewVideoWidget::closeSoundPane()
{
    for (LivePaneActions *p : livePanes(this)) {
        if (!p->isSoundOn())
            continue;
        if (p->paneDevice()) {
            p->closeSound();
            m_soundOn = false;
            if (g_clientFunction && g_clientFunction->getVideoManagement())
                g_clientFunction->getVideoManagement()->stopAudioPlay();
        }
        return;
    }
}

void MainviewVideoWidget::stopAllTalk()
{
    for (LivePaneActions *p : livePanes(this))
        if (p->isTalking() && p->paneDevice()) {
            stopMicrophone();
            p->closeTalk();
        }
}

bool MainviewVideoWidget::hasTalkingPane() const { return talkingDevice() != nullptr; }

DKV_DEV_INFO *MainviewVideoWidget::talkingDevice() const
{
    for (LivePaneActions *p : livePanes(this))
        if (p->isTalking() && p->paneDevice())
            return p->paneDevice();
    return nullptr;
}

void MainviewVideoWidget::stopMicrophone()
{
    if (m_audioInput)
        m_audioInput->stopAudio();
}
