#include "mainview_video_widget.h"
#include "opengl_render.h"

#include "app_globals.h"
#include "audio_input.h"
#include "data_acquision_ctrl.h"
#include "device_kind.h"
#include "live_pane_actions.h"
#include "log_printf.h"
#include "main_view.h"
#include "mainview_device_list.h"
#include "mouse_monitor.h"
#include "page_turn_manager.h"
#include "patrol_scheme_manager.h"
#include "play_status_save_thread.h"
#include "vantora_client_function.h"
#include "vantora_event.h"
#include "video_form.h"
#include "video_form_d3d.h"
#include "video_management.h"
#include "dkv_dev_info.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QTimer>
#include <QTimerEvent>

#include <algorithm>
#include <cmath>

namespace {

// Truncation toward zero of a single-precision value, as every position and size is.
inline int ti(float v) { return int(v); }

const int kTableSplits[] = {4, 6, 8, 9, 10, 13, 16, 25, 36, 49, 64};

} // namespace

MainviewVideoWidget::MainviewVideoWidget(QWidget *parent)
    : QWidget(parent), m_page(qobject_cast<MainView *>(parent)), m_pages(new PageTurnManager(this))
{
    setObjectName(QStringLiteral("MainviewVideoWidget"));
    setWindowTitle(QStringLiteral("Form"));
    setAcceptDrops(false);
    resize(400, 300);
    m_d3dMode = renderMode == 1;
    m_pages->setPageSize(9);
    QPalette pal = palette();
    pal.setColor(QPalette::All, QPalette::Window, QColor(30, 30, 30));
    setPalette(pal);
    setAutoFillBackground(true);
    // Direct3D panes and panes drawn in software show on native windows of their own. The
    // grid is one too, so it takes them along as one when it moves to the floating or
    // full-screen window and back: moved one by one, their windows were left with the
    // window they came from, and deleting that window (the next floating window) freed
    // them under the panes.
    if (m_d3dMode || OpenglRender::softwarePresentationPreferred()) {
        setAttribute(Qt::WA_DontCreateNativeAncestors);
        setAttribute(Qt::WA_NativeWindow);
    }
    createVideoForms();
    m_saveTimer = startTimer(1000, Qt::CoarseTimer);
    connect(m_pages, &PageTurnManager::signalUpdatePageInfo, this, &MainviewVideoWidget::signalUpdatePageInfo);
}

MainviewVideoWidget::~MainviewVideoWidget()
{
    // a save still writing finishes before the grid goes
    if (m_saveThread)
        m_saveThread->waitDone();
    m_saveThread.reset();
    delete m_audioInput;
    m_audioInput = nullptr;
    for (int i = 0; i < kPaneCount; ++i) {
        delete m_gl[i];
        m_gl[i] = nullptr;
        delete m_d3d[i];
        m_d3d[i] = nullptr;
    }
    if (m_saveTimer)
        killTimer(m_saveTimer);
    if (m_patrolTimer)
        killTimer(m_patrolTimer);
}

void MainviewVideoWidget::createVideoForms()
{
    for (int i = 0; i < kPaneCount; ++i) {
        if (m_d3dMode) {
            if (m_d3d[i])
                continue;
            auto *p = new VideoForm_D3D(this, i);
            p->hide();
            m_d3d[i] = p;
            connect(p, &D3DRender::sigIsRealPlaying, this, &MainviewVideoWidget::onVideoFormRealPlayingChanged);
            connect(p, &VideoForm_D3D::sigCaptured, this, &MainviewVideoWidget::onCaptured, Qt::QueuedConnection);
            connect(p, &VideoForm_D3D::sigManualRecord, this, &MainviewVideoWidget::onManualRecordFinished);
            connect(p, &VideoForm_D3D::signalPurchaseBtnClicked, this, &MainviewVideoWidget::slotPurchaseBtnClicked);
        } else {
            if (m_gl[i])
                continue;
            auto *p = new VideoForm(this, i);
            p->hide();
            m_gl[i] = p;
            connect(p, &OpenglRender::sigIsRealPlaying, this, &MainviewVideoWidget::onVideoFormRealPlayingChanged);
            connect(p, &VideoForm::sigCaptured, this, &MainviewVideoWidget::onCaptured, Qt::QueuedConnection);
            connect(p, &VideoForm::sigManualRecord, this, &MainviewVideoWidget::onManualRecordFinished);
            connect(p, &VideoForm::signalPurchaseBtnClicked, this, &MainviewVideoWidget::slotPurchaseBtnClicked);
        }
    }
    if (!m_audioInput) {
        m_audioInput = new AudioInput(this);
        // it shows nothing: shown, it would lie over the first pane and be drawn (and the
        // window composed) with each of that pane's pictures
        m_audioInput->hide();
    }
    MouseMonitor *mm = MouseMonitor::instance();
    connect(mm, &MouseMonitor::sigShowMessage, this, &MainviewVideoWidget::onShowMouseMonitorMessage, Qt::UniqueConnection);
    connect(mm, &MouseMonitor::sigClearMessage, this, &MainviewVideoWidget::onClearMonitorMessage, Qt::UniqueConnection);
}

QWidget *MainviewVideoWidget::pane(int index) const
{
    if (index < 0 || index >= kPaneCount)
        return nullptr;
    return m_d3dMode ? static_cast<QWidget *>(m_d3d[index]) : static_cast<QWidget *>(m_gl[index]);
}

VideoForm *MainviewVideoWidget::videoForm(int index) const
{
    return index >= 0 && index < kPaneCount ? m_gl[index] : nullptr;
}

VideoForm_D3D *MainviewVideoWidget::videoFormD3D(int index) const
{
    return index >= 0 && index < kPaneCount ? m_d3d[index] : nullptr;
}

DKV_DEV_INFO *MainviewVideoWidget::paneDevice(int slot) const
{
    if (m_d3dMode)
        return m_d3d[slot] ? m_d3d[slot]->device() : nullptr;
    return m_gl[slot] ? m_gl[slot]->device() : nullptr;
}

bool MainviewVideoWidget::paneRealPlaying(int slot) const
{
    if (m_d3dMode)
        return m_d3d[slot] && m_d3d[slot]->D3DRender::isRealPlaying();
    return m_gl[slot] && m_gl[slot]->OpenglRender::isRealPlaying();
}

void MainviewVideoWidget::setPaneChecked(int slot, bool checked)
{
    if (slot < 0 || slot >= kPaneCount)
        return;
    if (m_d3dMode) {
        if (m_d3d[slot])
            m_d3d[slot]->setChecked(checked);
    } else if (m_gl[slot]) {
        m_gl[slot]->setChecked(checked);
    }
}

bool MainviewVideoWidget::paneRecordsByHand(int slot) const
{
    DKV_DEV_INFO *d = paneDevice(slot);
    if (!d)
        return false;
    if (m_d3dMode ? m_d3d[slot]->isRecordAwaitingDevice() : m_gl[slot]->isRecordAwaitingDevice())
        return true;
    int stream = 0;
    if (m_d3dMode)
        m_d3d[slot]->getStreamIndex(stream);
    else
        m_gl[slot]->getStreamIndex(stream);
    return d->streamSlots[stream & 1].bManualRecording != 0;
}

void MainviewVideoWidget::changePaneStream(int slot, int stream)
{
    // A stream change ends the pane's manual recording; a layout only rearranges panes and
    // must not, so a pane recording by hand keeps its stream.
    if (paneRecordsByHand(slot))
        return;
    emit streamRuleApplied(slot, stream);
    if (m_d3dMode)
        m_d3d[slot]->changeStream(stream);
    else
        m_gl[slot]->changeStream(stream);
}

void MainviewVideoWidget::setPaneGeometry(int slot, const QRect &r)
{
    if (QWidget *p = pane(slot))
        p->setGeometry(r);
}

// ---- layout table ----

void MainviewVideoWidget::buildLayoutTable()
{
    if (size() == m_tableSize)
        return;
    m_tableSize = size();
    ++m_tableBuilds;
    const float W = float(width()), H = float(height());
    for (int split : kTableSplits) {
        QVector<QRect> rects;
        switch (split) {
        case 6: {
            const float a = W / 3.0f, b = H / 3.0f;
            const int sw = ti(a - 1.0f - 1.0f), sh = ti(b - 1.0f - 1.0f);
            rects << QRect(1, 1, ti(2 * a - 1.0f - 1.0f), ti(2 * b - 1.0f - 1.0f));
            rects << QRect(ti(2 * a + 1), 1, sw, sh) << QRect(ti(2 * a + 1), ti(b + 1), sw, sh);
            for (int i = 0; i < 3; ++i)
                rects << QRect(ti(i * a + 1), ti(2 * b + 1), sw, sh);
            break;
        }
        case 8: {
            const float o = W * 0.25f, t = H * 0.25f;
            const int sw = ti(o - 1.0f - 1.0f), sh = ti(t - 1.0f - 1.0f);
            rects << QRect(1, 1, ti(3 * o - 1.0f - 1.0f), ti(3 * t - 1.0f - 1.0f));
            for (int y : {1, ti(t + 1), ti(2 * t + 1)})
                rects << QRect(ti(3 * o + 1), y, sw, sh);
            for (int i = 0; i < 4; ++i)
                rects << QRect(ti(i * o + 1), ti(3 * t + 1), sw, sh);
            break;
        }
        case 10: {
            const float w = W * 0.25f, h3 = H / 3.0f;
            const int ph = ti(h3 - 1.0f - 1.0f);
            rects << QRect(1, 1, ti(2 * w - 1.0f - 1.0f), ph) << QRect(ti(2 * w + 1), 1, ti(2 * w - 1.0f - 1.0f), ph);
            for (int row = 1; row <= 2; ++row)
                for (int j = 0; j < 4; ++j)
                    rects << QRect(ti(j * w + 1), ti(row * h3 + 1), ti(w - 1.0f - 1.0f), ph);
            break;
        }
        case 13: {
            const float c = W * 0.25f, e = H * 0.25f;
            const int sw = ti(c - 1.0f - 1.0f), sh = ti(e - 1.0f - 1.0f);
            for (int i = 0; i < 4; ++i)
                rects << QRect(ti(i * c + 1), 1, sw, sh);
            rects << QRect(1, ti(e + 1), sw, sh);
            rects << QRect(ti(c + 1), ti(e + 1), ti(2 * c - 1.0f - 1.0f), ti(2 * e - 1.0f - 1.0f));
            rects << QRect(ti(3 * c + 1), ti(e + 1), sw, sh);
            rects << QRect(1, ti(2 * e + 1), sw, sh) << QRect(ti(3 * c + 1), ti(2 * e + 1), sw, sh);
            for (int i = 0; i < 4; ++i)
                rects << QRect(ti(i * c + 1), ti(3 * e + 1), sw, sh);
            break;
        }
        default: {
            const int s = int(std::lround(std::sqrt(double(split))));
            const float cw = W / float(s), ch = H / float(s);
            const int pw = ti(cw - 1.0f - 1.0f), ph = ti(ch - 1.0f - 1.0f);
            for (int r = 0; r < s; ++r)
                for (int c = 0; c < s; ++c)
                    rects << QRect(ti(c * cw + 1), ti(r * ch + 1), pw, ph);
        }
        }
        m_table.insert(split, rects);
    }
}

QVector<QRect> MainviewVideoWidget::layoutRects(int split)
{
    buildLayoutTable();
    return m_table.value(split);
}

void MainviewVideoWidget::applyLayoutGeometry(int split, const QList<int> &items)
{
    buildLayoutTable();
    const QVector<QRect> rects = m_table.value(split);
    for (int i = 0; i < rects.size() && i < items.size(); ++i) {
        setPaneGeometry(items[i], rects[i]);
        if (m_d3dMode && m_d3d[items[i]] && m_d3d[items[i]]->isChecked() && paneRealPlaying(items[i]))
            m_d3d[items[i]]->clearSurface();
    }
}

// ---- pages ----

void MainviewVideoWidget::setSplitScreen(int split, bool applyStreams)
{
    m_pages->setPageSize(split == 3 ? 2 : split);
    m_pages->setCurrentPage(m_pages->pageOfItem(m_selected));
    showPage(split, m_pages->currentPageItems(), applyStreams);
}

void MainviewVideoWidget::showPage(int split, const QList<int> &items, bool applyStreams)
{
    split = std::min(split, 64);
    if (items.isEmpty())
        return;
    ++m_relayoutCount;
    m_lastMultiCount = split == 1 ? m_panesPerPage : split;
    m_panesPerPage = split == 3 ? 2 : split;
    m_split = split;
    DataAcquisionCtrl::instance()->setScreenMode(split);
    if (m_page)
        m_page->updateFloatingWindowButton(split == 1 && m_splitToRestore ? m_splitToRestore : split);

    switch (split) {
    case 1: showSinglePane(items, applyStreams); break;
    case 2: showTwoPanes(items, false, applyStreams); break;
    case 3: showTwoPanes(items, true, applyStreams); break;
    case 4: m_singlePane = false; showListedPanes(items, applyStreams, 4); break;
    case 6: case 8: case 9: case 10: case 13: case 16: case 25: case 36: case 49: case 64:
        m_singlePane = false;
        showTableLayout(split, items, applyStreams);
        break;
    default: m_singlePane = false; break;
    }

    if (items.contains(m_selected))
        return;
    setPaneChecked(m_selected, false);
    m_selected = items.first();
    setPaneChecked(m_selected, true);
    notifyPaneSelected(m_selected);
}

bool MainviewVideoWidget::takeWindowModeChanged()
{
    if (!m_page || !m_page->isWindowModeChanged())
        return false;
    m_page->setWindowModeChanged(false);
    return true;
}

void MainviewVideoWidget::showSinglePane(const QList<int> &items, bool applyStreams)
{
    m_singlePane = true;
    const int s = items.first();
    if (m_d3dMode)
        for (int i = 0; i < kPaneCount; ++i)
            if (m_d3d[i])
                m_d3d[i]->hide();
    for (int i = 0; i < kPaneCount; ++i)
        if (i != s && pane(i))
            pane(i)->hide();
    QWidget *p = pane(s);
    if (!p)
        return;
    p->setGeometry(1, 1, width() - 2, height() - 2);
    p->show();
    if (!m_d3dMode)
        p->repaint();
    const bool skip = takeWindowModeChanged();
    if (applyStreams && !skip)
        changePaneStream(s, 0);
}

void MainviewVideoWidget::showTwoPanes(const QList<int> &items, bool sideBySide, bool applyStreams)
{
    if (items.size() < 2)
        return;
    m_singlePane = false;
    const float W = float(width()), H = float(height());
    QRect a, b;
    if (sideBySide) {
        const float w = W * 0.5f;
        a = QRect(1, 1, ti(w - 1.0f - 1.0f), ti(H - 1.0f - 1.0f));
        b = QRect(ti(w + 1), 1, a.width(), a.height());
    } else {
        const float h = H * 0.5f;
        a = QRect(1, 1, ti(W - 1.0f - 1.0f), ti(h - 1.0f - 1.0f));
        b = QRect(1, ti(h + 1), a.width(), a.height());
    }
    setPaneGeometry(items[0], a);
    setPaneGeometry(items[1], b);
    if (m_d3dMode)
        for (int k = 0; k < 2; ++k)
            if (m_d3d[items[k]] && paneRealPlaying(items[k]))
                m_d3d[items[k]]->clearSurface();
    showListedPanes(items, applyStreams, 2);
}

void MainviewVideoWidget::showListedPanes(const QList<int> &items, bool applyStreams, int type)
{
    if (type == 4)
        applyLayoutGeometry(4, items);
    visibilityPass(items, applyStreams, 0);
}

void MainviewVideoWidget::showTableLayout(int split, const QList<int> &items, bool applyStreams)
{
    applyLayoutGeometry(split, items);
    visibilityPass(items, applyStreams, split);
}

// ruleSplit 0: the listed-panes rule; 6 or 8: the large pane on the main stream; else sub.
void MainviewVideoWidget::visibilityPass(const QList<int> &items, bool applyStreams, int ruleSplit)
{
    for (int i = 0; i < kPaneCount; ++i) {
        QWidget *p = pane(i);
        if (!p)
            continue;
        const bool listed = items.contains(i);
        if (listed) {
            p->show();
            if (!m_d3dMode)
                p->repaint();
        } else {
            p->hide();
        }
        // A full-screen change keeps the page: the other panes are as they were, and no
        // stream is switched for a mere change of window.
        if (takeWindowModeChanged())
            return;
        if (!applyStreams)
            continue;
        DKV_DEV_INFO *d = paneDevice(i);
        int stream = 1;
        if (d && isCloudDevice(d))
            stream = 1;
        else if (ruleSplit == 0)
            stream = listed ? 0 : 1;
        else if (ruleSplit == 6 || ruleSplit == 8)
            stream = (listed && i % ruleSplit == 0) ? 0 : 1;
        changePaneStream(i, stream);
    }
}

void MainviewVideoWidget::setFullScreen(bool applyStreams)
{
    m_fullScreenLayout = applyStreams;
    setSplitScreen(m_split, applyStreams);
    for (int i = 0; i < kPaneCount; ++i) {
        if (m_gl[i])
            m_gl[i]->relayoutOverlays();
        if (m_d3d[i])
            m_d3d[i]->relayoutOverlays();
    }
}

void MainviewVideoWidget::relayoutPanes()
{
    for (int i = 0; i < kPaneCount; ++i) {
        if (m_gl[i])
            m_gl[i]->relayoutOverlays();
        if (m_d3d[i])
            m_d3d[i]->relayoutOverlays();
    }
    if (m_d3dMode) {
        clearFocus();
        setFocus();
    }
}

void MainviewVideoWidget::onNextPage()
{
    if (!m_pages->hasNextPage())
        return;
    DataAcquisionCtrl::instance()->countTurnPage();
    showPage(m_split, m_pages->nextPageItems(), true);
    m_pages->setCurrentPage(m_pages->currentPage() + 1);
    update();
    markPageMemoryChanged();
}

void MainviewVideoWidget::onPreviousPage()
{
    if (!m_pages->hasPreviousPage())
        return;
    DataAcquisionCtrl::instance()->countTurnPage();
    showPage(m_split, m_pages->previousPageItems(), true);
    m_pages->setCurrentPage(m_pages->currentPage() - 1);
    markPageMemoryChanged();
}

void MainviewVideoWidget::onSkipPage(int pageNumber)
{
    const QList<int> items = m_pages->pageItems(pageNumber);
    if (items.isEmpty())
        return;
    showPage(m_split, items, true);
    m_pages->setCurrentPage(pageNumber);
    markPageMemoryChanged();
}

// ---- selection ----

int MainviewVideoWidget::selectPane(int slot)
{
    if (slot < 0 || slot >= kPaneCount)
        return -1;
    if (slot != m_selected)
        setPaneChecked(m_selected, false);
    setPaneChecked(slot, true);
    m_selected = slot;
    notifyPaneSelected(slot);
    return 0;
}

int MainviewVideoWidget::notifyPaneSelected(int slot)
{
    if (slot < 0 || slot >= kPaneCount || !m_page)
        return 0;
    DKV_DEV_INFO *d = paneDevice(slot);
    MainviewDeviceList *list = m_page->deviceList();
    list->updatePtzPanel(d, paneRealPlaying(slot));
    list->selectDeviceItem(d);
    return 0;
}

int MainviewVideoWidget::getCurrentVideoForm(QWidget *&p, int &slot) const
{
    p = pane(m_selected);
    slot = m_selected;
    return 0;
}

int MainviewVideoWidget::paneAt(QWidget *&p, int &slot, const QPoint &point) const
{
    const QList<int> items = m_pages->currentPageItems();
    if (items.isEmpty())
        return -1;
    if (m_pages->pageSize() == 1) {
        p = pane(items.first());
        slot = items.first();
        return 0;
    }
    for (int i : items) {
        QWidget *w = pane(i);
        if (w && QRect(pos() + w->pos(), w->size()).contains(point)) {
            p = w;
            slot = i;
            return 0;
        }
    }
    return -1;
}

void MainviewVideoWidget::onVideoFormRealPlayingChanged(QWidget *videoForm, bool isRealPlaying)
{
    if (videoForm != pane(m_selected) || !m_page)
        return;
    DKV_DEV_INFO *d = paneDevice(m_selected);
    if (!d)
        return;
    MainviewDeviceList *list = m_page->deviceList();
    list->updatePtzPanel(d, isRealPlaying);
    // The panel's preset page starts empty again; a pane that shows frames again (its
    // stream changed with the layout, or it started anew) has its lists asked for once
    // more, or they stayed empty until the pane was clicked.
    if (isRealPlaying)
        list->requestPtzLists(d);
}

void MainviewVideoWidget::setDragging(bool dragging)
{
    if (m_page)
        m_page->setDragging(dragging);
}

void MainviewVideoWidget::repaintPageWindows()
{
    if (m_d3dMode)
        return;
    for (int i : m_pages->currentPageItems())
        if (m_gl[i])
            m_gl[i]->update();
}

void MainviewVideoWidget::setDisplayMode(int mode)
{
    m_displayMode = mode ? 1 : 0;
    for (int i = 0; i < kPaneCount; ++i) {
        if (m_gl[i])
            m_gl[i]->setDisplayMode(m_displayMode + 3);
        if (m_d3d[i])
            m_d3d[i]->setDisplayMode(m_displayMode + 3);
    }
}

void MainviewVideoWidget::setLayoutSwitching(bool switching)
{
    if (!m_d3dMode)
        return;
    for (VideoForm_D3D *p : m_d3d)
        if (p) {
            p->setUpdatesEnabled(!switching);
            p->update();
        }
}

void MainviewVideoWidget::updateOverlayPositions()
{
    if (!m_d3dMode)
        return;
    for (VideoForm_D3D *p : m_d3d)
        if (p)
            p->updateOverlayPositions();
}

void MainviewVideoWidget::setOverlaysOnTop(bool onTop)
{
    if (m_d3dMode)
        for (VideoForm_D3D *p : m_d3d)
            if (p)
                p->setOverlaysOnTop(onTop);
}

void MainviewVideoWidget::enableZoomMode()
{
    if (m_d3dMode)
        for (VideoForm_D3D *p : m_d3d)
            if (p)
                p->setZoomEnabled(true);
}

void MainviewVideoWidget::disableZoomMode()
{
    if (m_d3dMode)
        for (VideoForm_D3D *p : m_d3d)
            if (p)
                p->setZoomEnabled(false);
}

// ---- events ----

void MainviewVideoWidget::customEvent(QEvent *event)
{
    if (int(event->type()) != EVT_SELECT_PANE)
        return;
    const int slot = int(static_cast<VantoraEvent *>(event)->payload);
    if (slot == m_selected && slot != 0)
        return;
    selectPane(slot);
}

void MainviewVideoWidget::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && m_page)
        QCoreApplication::postEvent(m_page, new VantoraEvent(EVT_FULL_SCREEN, 0, 0));
}

void MainviewVideoWidget::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    QTimer::singleShot(100, this, [this] {
        setSplitScreen(m_split, false);
        relayoutPanes();
    });
}

void MainviewVideoWidget::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == m_patrolTimer) {
        if (QObject *w = VantoraClientFunction::mainWindow())
            QCoreApplication::postEvent(w, new VantoraEvent(EVT_PATROL_TURN_PAGE, 0, 0));
    } else if (event->timerId() == m_saveTimer) {
        startSaveIfDirty();
    }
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
