// The local playback window: construction, timers and events, device and cell selection,
// the record lookup through the local-playback worker and the calendar.

#include "local_video_replay_wnd.h"

#include "app_globals.h"
#include "../video/audio_player.h"   // fundara has a header of the same name
#include "dev_tree_node_data.h"
#include "device_kind.h"
#include "device_tree.h"
#include "devkora_task.h"
#include "dkv_dev_info.h"
#include "global.h"
#include "multiple_list_widget.h"
#include "my_calendar.h"
#include "qnvr_web_message_box.h"
#include "record_recovery.h"
#include "simple_dev_tree_model.h"
#include "skin_utils.h"
#include "time_line.h"
#include "video_widget.h"
#include "video_widget_d3d.h"
#include "video_wnd.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>

LocalVideoReplayWnd::LocalVideoReplayWnd(QWidget *parent) : QWidget(parent)
{
    // "replay.css" lies beside the executable; an unreadable file gives an empty sheet
    QDir::setCurrent(QCoreApplication::applicationDirPath());
    QFile css(QStringLiteral("replay.css"));
    const QString sheet = css.open(QIODevice::ReadOnly) ? QString::fromUtf8(css.readAll()) : QString();
    qApp->setStyleSheet(sheet);
    setObjectName(QStringLiteral("LocalVideoReplayWnd"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setBrush(QPalette::All, QPalette::Window, QColor(240, 240, 240));
    setPalette(pal);
    if (qApp->metaObject()->indexOfSignal("showUp()") >= 0)
        connect(qApp, SIGNAL(showUp()), this, SLOT(showUp()));
    setContentsMargins(0, 0, 0, 0);
    setMinimumSize(640, 480);
    buildForm();
    show();
    Global::instance()->setLocalReplayWnd(this);
    m_expandTimerId = startTimer(400, Qt::CoarseTimer);
    m_timerId = startTimer(40, Qt::CoarseTimer);
    m_fullScreenWnd = nullptr;
    m_isFullScreen = false;
    m_msgBox = new QNvrWebMessageBox(this);
    // files the start-up pass (or a later one) finished may belong to the day shown
    connect(RecordRecoveryNotice::instance(), &RecordRecoveryNotice::recordingsFinished, this,
            &LocalVideoReplayWnd::refreshShownDay, Qt::QueuedConnection);

    if (m_deviceTree) {
        m_deviceTree->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(m_deviceTree, &QWidget::customContextMenuRequested, this, &LocalVideoReplayWnd::onGroupMenu);
        m_groupMenu = new QMenu(this);
        m_actAscOrder = new QAction(tr("Ascending sort"), this);
        m_actDesOrder = new QAction(tr("Descending sort"), this);
        m_groupMenu->addAction(m_actAscOrder);
        m_groupMenu->addAction(m_actDesOrder);
        connect(m_actAscOrder, &QAction::triggered, this, &LocalVideoReplayWnd::onMenuAscOrder);
        connect(m_actDesOrder, &QAction::triggered, this, &LocalVideoReplayWnd::onMenuDesOrder);
        connect(this, &LocalVideoReplayWnd::MenuAscOrder, m_deviceTree, &DeviceTree::onGroupAscOrder);
        connect(this, &LocalVideoReplayWnd::MenuDesOrder, m_deviceTree, &DeviceTree::onGroupDesOrder);
    }
}

LocalVideoReplayWnd::~LocalVideoReplayWnd()
{
    // a window deleted without closeWnd must not stay the worker's receiver
    auto g = Global::instance();
    if (g->localWorker()->receiver() == this)
        g->setLocalReplayWnd(nullptr);
    qApp->removeEventFilter(this);
    // a repaint held for a seek is given back: the top-level window would ask for none again
    if (m_repaintHeld && m_heldWindow && m_heldWindow != this)
        QCoreApplication::postEvent(m_heldWindow, new QEvent(QEvent::UpdateRequest));
    for (auto &entry : m_cellPlayers)
        if (entry.second)
            setPlayerCell(entry.second, nullptr);
    std::lock_guard<std::mutex> lock(m_cellMutex);
    m_cellPlayers.clear();
    delete m_fullScreenWnd;
    m_fullScreenWnd = nullptr;
}

void LocalVideoReplayWnd::closeWnd()
{
    if (m_timerId) {
        killTimer(m_timerId);
        m_timerId = 0;
    }
    Global::instance()->setLocalReplayWnd(nullptr);
    close();
}

// ---------------------------------------------------------------- helpers

QWidget *LocalVideoReplayWnd::playerCell(const PlayerDevicePtr &device) const
{
    if (!device)
        return nullptr;
    return renderMode == 1 ? static_cast<QWidget *>(device->m_d3d_cell.data())
                           : static_cast<QWidget *>(device->m_gl_cell.data());
}

void LocalVideoReplayWnd::setPlayerCell(const PlayerDevicePtr &device, QWidget *cell)
{
    if (!device)
        return;
    // the decode thread draws through the render pointers: both always name the same cell,
    // and those of the other render type none (a seek reaches the GL one whatever the type:
    // one left from a window of the other type named a cell long gone)
    if (renderMode == 1) {
        auto *d3d = qobject_cast<VideoWidget_D3D *>(cell);
        device->m_d3d_cell = d3d;
        device->d3dRender = d3d;
        device->m_gl_cell = nullptr;
        device->glRender = nullptr;
    } else {
        auto *gl = qobject_cast<VideoWidget *>(cell);
        device->m_gl_cell = gl;
        device->glRender = gl;
        device->m_d3d_cell = nullptr;
        device->d3dRender = nullptr;
    }
    device->boundToCell = cell != nullptr;
}

QPushButton *LocalVideoReplayWnd::button(const char *name) const
{
    return findChild<QPushButton *>(QLatin1String(name));
}

void LocalVideoReplayWnd::showHint(const QString &title, const QString &text)
{
    m_msgBox->setTitle(title);
    m_msgBox->setText(text);
    m_msgBox->show();
}

QString LocalVideoReplayWnd::deviceLabel(const PlayerDevicePtr &device, bool channelsOfCameras) const
{
    QString text = QString::fromStdString(device->m_dev_name);
    if (device->isNvrChannel() || (channelsOfCameras && device->isMultiChannelIpcChannel()))
        text += QLatin1Char('(') + QString::fromStdString(device->getDisplayName()) + QLatin1Char(')');
    return text;
}

void LocalVideoReplayWnd::setLabel(const QString &text)
{
    m_lblCurrentDevice->setText(QFontMetrics(font()).elidedText(text, Qt::ElideRight, 150));
    m_lblCurrentDevice->setToolTip(text);
}

PlayerDevicePtr LocalVideoReplayWnd::cellPlayer(int cell)
{
    std::lock_guard<std::mutex> lock(m_cellMutex);
    return m_cellPlayers[cell];
}

bool LocalVideoReplayWnd::seekPictureAwaited() const
{
    const VideoWnd *grid = m_fullScreenWnd ? m_fullScreenWnd : m_videoWnd;
    for (unsigned i = 0; grid && i < VideoWnd::kCellCount; ++i) {
        const VideoWidget *gl = grid->cell(int(i)).gl;
        if (gl && gl->awaitingSeekPicture())
            return true;
    }
    return false;
}

void LocalVideoReplayWnd::holdRepaintsForSeek()
{
    if (renderMode == 1 || !seekPictureAwaited())
        return;
    QWidget *top = window();
    if (top != m_heldWindow) {
        releaseRepaints();
        if (m_heldWindow)
            m_heldWindow->removeEventFilter(this);
        m_heldWindow = top;
        top->installEventFilter(this);
    }
}

void LocalVideoReplayWnd::releaseRepaints()
{
    if (!m_repaintHeld || !m_heldWindow || seekPictureAwaited())
        return;
    m_repaintHeld = false;
    // The held request was taken away, and Qt asks for none while it counts one as sent.
    QCoreApplication::postEvent(m_heldWindow, new QEvent(QEvent::UpdateRequest));
}

void LocalVideoReplayWnd::connectSeekHold(VideoWnd *grid)
{
    for (unsigned i = 0; i < VideoWnd::kCellCount; ++i)
        if (VideoWidget *gl = grid->cell(int(i)).gl)
            connect(gl, &OpenglRender2::seekPictureCame, this, &LocalVideoReplayWnd::releaseRepaints);
}

void LocalVideoReplayWnd::bindCellPlayer(int cell, PlayerDevicePtr device)
{
    std::lock_guard<std::mutex> lock(m_cellMutex);
    m_cellPlayers[cell] = std::move(device);
}

void LocalVideoReplayWnd::eraseCellPlayer(int cell)
{
    std::lock_guard<std::mutex> lock(m_cellMutex);
    m_cellPlayers.erase(cell);
}

// ---------------------------------------------------------------- events and timers

void LocalVideoReplayWnd::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == m_expandTimerId) {
        m_deviceTree->expandAll();
        killTimer(m_expandTimerId);
        m_expandTimerId = 0;
    } else if (event->timerId() == m_timerId && m_timerId) {
        // A repaint while a cell waits for its first picture after a seek would draw the
        // window around the old picture once more (tens of ms in software OpenGL) and hold
        // the new picture back: that picture repaints the cell and the window with it.
        if (renderMode != 1 && seekPictureAwaited())
            return;
        // Nothing is repainted here: under OpenGL each repaint of a cell or of the time line
        // composes the whole window again, 25 a second even with nothing playing (nearly two
        // cores of a software rasteriser). The cells repaint for each new picture; the tick
        // runs their picture waits and time-outs, and the time line repaints when the play
        // position moves its marker.
        if (renderMode != 1)
            (m_fullScreenWnd ? m_fullScreenWnd : m_videoWnd)->tickCells();
        onUpdateSurface();   // the play position follows the drawn frames
    }
}

bool LocalVideoReplayWnd::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::UpdateRequest && watched == m_heldWindow) {
        if (seekPictureAwaited()) {
            if (!m_repaintHeld) {   // the end of the cells' wait, if no picture comes
                m_repaintHeld = true;
                QTimer::singleShot(int(OpenglRender2::kSeekHoldMs) + 10, this, &LocalVideoReplayWnd::releaseRepaints);
            }
            return true;
        }
        m_repaintHeld = false;
        return QWidget::eventFilter(watched, event);
    }
    if (event->type() != QEvent::MouseButtonPress)
        return QWidget::eventFilter(watched, event);
    if (watched == m_btnMultiple) {
        if (m_btnMultiple->isEnabled() && m_speedList->isHidden()) {
            const int bottom = m_videoWnd->geometry().bottom();
            const int height = m_speedList->fixedListHeight();
            if (m_speedList->isWindow()) {
                const QPoint left = m_btnMultiple->mapToGlobal(QPoint(0, 0));
                const QPoint gridBottom = mapToGlobal(QPoint(0, bottom));
                m_speedList->move(left.x(), gridBottom.y() - height);
            } else {
                const QPoint left = m_btnMultiple->mapTo(this, QPoint(0, 0));
                m_speedList->move(left.x(), bottom - height);
            }
            m_speedList->show();
            m_speedList->raise();
            // the list shows above the cells only once it is shown again
            QTimer::singleShot(5, this, [this] {
                m_speedList->hide();
                m_speedList->show();
                m_speedList->raise();
            });
        }
        return QWidget::eventFilter(watched, event);
    }
    if (m_speedList->isVisible()) {
        const QPoint at = static_cast<QMouseEvent *>(event)->globalPos();
        const QRect list(m_speedList->mapToGlobal(QPoint(0, 0)), m_speedList->size());
        if (!list.contains(at)) {
            m_speedList->hide();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void LocalVideoReplayWnd::customEvent(QEvent *event)
{
    if (int(event->type()) != DEVT_PLAY_STATUS)
        return;
    handlePlayStatus(*static_cast<QDevkoraEvent *>(event));
}

void LocalVideoReplayWnd::handlePlayStatus(const QDevkoraEvent &event)
{
    const QByteArray devId = event.extras.value(QStringLiteral("devId")).toString().toUtf8();
    switch (event.word0) {
    case 2:
        if (event.word3 != 0)
            onRecordDaysLoaded(devId.constData(), event.text.toString().toUtf8().constData());
        else
            onDayRecordsLoaded(devId.constData());
        break;
    case 3:
        onReplayFinished(devId.constData());
        break;
    default:
        break;
    }
}

void LocalVideoReplayWnd::mousePressEvent(QMouseEvent *event) { QWidget::mousePressEvent(event); }

void LocalVideoReplayWnd::paintEvent(QPaintEvent *event)
{
    onUpdateSurface();
    QWidget::paintEvent(event);
}

void LocalVideoReplayWnd::resizeEvent(QResizeEvent *event)
{
    applySizes(mainWindowScreenWidth());
    QWidget::resizeEvent(event);
}

void LocalVideoReplayWnd::closeEvent(QCloseEvent *event) { event->ignore(); }

void LocalVideoReplayWnd::showEvent(QShowEvent *event)
{
    m_videoWnd->updateCells();
    QWidget::showEvent(event);
}

// ---------------------------------------------------------------- tree and group menu

void LocalVideoReplayWnd::onMenuAscOrder() { emit MenuAscOrder(); }
void LocalVideoReplayWnd::onMenuDesOrder() { emit MenuDesOrder(); }

void LocalVideoReplayWnd::onGroupMenu(QPoint pos)
{
    if (!m_groupMenu || !m_deviceTree)
        return;
    const QModelIndex index = m_deviceTree->indexAt(pos);
    m_deviceTree->setCurrentIndex(index);
    const DevTreeNodeData *node = SimpleDevTreeModel::nodeData(m_deviceTree->sourceItem(index));
    if (node && node->kind == 3)
        m_groupMenu->exec(QCursor::pos());
}

void LocalVideoReplayWnd::showUp()
{
    activateWindow();
    raise();
}

void LocalVideoReplayWnd::onTxtFilterChanged(QString text) { m_deviceTree->setFilterText(text); }

void LocalVideoReplayWnd::onDeviceItemClicked(QModelIndex index)
{
    const DevTreeNodeData *node = SimpleDevTreeModel::nodeData(m_deviceTree->sourceItem(index));
    if (!node || !node->device)
        return;
    const DKV_DEV_INFO *rec = node->device;
    QString id = QString::fromUtf8(rec->szDevId, int(qstrnlen(rec->szDevId, sizeof rec->szDevId)));
    if (rec->iChannelCount >= 2) {
        if (int(rec->iChannel) < 1)
            return;   // the recorder's own row
        id = QStringLiteral("%1-CH-%2").arg(id).arg(rec->iChannel);
    }
    const PlayerDevicePtr known = Global::instance()->findRecordWndDevice(id);
    if (!known)
        return;
    const QDate selected = m_calendar->selectedDate();
    m_calendar->setCurrentPage(selected.year(), selected.month());
    m_curDevId = known->m_dev_id.toStdString();
    const PlayerDevicePtr p = Global::instance()->findLocalReplayDevice(known->m_dev_id);
    if (!p)
        return;
    setLabel(deviceLabel(p, true));
    m_cbxSource->setCurrentIndex(0);
    m_cbxRecordType->setEnabled(false);
    m_cbxMediaType->setEnabled(false);
    m_cbxStream->setEnabled(false);
    if (p == m_curDevice) {
        refreshShownDay();   // the row shown picked again: its day as it is now
        return;
    }
    if (p->m_replay_active && playerCell(p)) {
        QMetaObject::invokeMethod(playerCell(p), "checked");
        return;
    }
    m_deviceTree->setEnabled(false);

    int w = -1;
    for (int i = 0; i < int(VideoWnd::kCellCount); ++i)
        if (!cellPlayer(i)) {
            w = i;
            break;
        }
    if (w >= 0) {
        if (w != m_curCellIndex)
            m_videoWnd->setCellChecked(m_curCellIndex, false);
    } else {
        if (m_curDevice) {
            w = m_curDevice->m_cell_index;
            m_timeLine->clearRecords();
            onBtnStopClicked(true);
            onUpdatePlayButtons();
        }
        if (m_treeDevice) {
            m_timeLine->clearRecords();
            onBtnStopClicked(true);
            onUpdatePlayButtons();
        }
    }
    m_treeDevice = p;
    m_curDevice = p;
    updateSpeedButton();

    QWidget *cell = m_videoWnd->cellWidget(w);
    if (!cell) {
        m_deviceTree->setEnabled(true);
        return;
    }
    setPlayerCell(p, cell);
    const std::string devId = p->m_dev_id.toStdString();
    if (auto *d3d = qobject_cast<VideoWidget_D3D *>(cell)) {
        d3d->D3DRender2::setPaused(false);
        d3d->ctrlMessageLabel(QString());
        d3d->setDevId(devId);
        d3d->setChecked(true);
    } else if (auto *gl = qobject_cast<VideoWidget *>(cell)) {
        gl->OpenglRender2::setPaused(false);
        gl->setMessageText(QString());
        gl->setDevId(devId);
        gl->setChecked(true);
    }
    p->m_cell_index = w;
    p->setSpeed(0);
    m_timeLine->clearRecords();
    onUpdatePlayButtons();
    m_curCellIndex = w;
    bindCellPlayer(w, p);
    queryRecords();
}

// ---------------------------------------------------------------- cells

void LocalVideoReplayWnd::onRenderChecked()
{
    setFocus(Qt::OtherFocusReason);
    if (m_fullScreenWnd)
        return;
    QObject *s = sender();
    int i = -1;
    if (auto *gl = qobject_cast<OpenglRender2 *>(s))
        i = gl->viewIndex();
    else if (auto *d3d = qobject_cast<D3DRender2 *>(s))
        i = d3d->viewIndex();
    if (i < 0 || i == m_curCellIndex)
        return;
    m_videoWnd->setCellChecked(m_curCellIndex, false);
    m_videoWnd->setCellChecked(i, true);
    m_curCellIndex = i;
    m_timeLine->clearRecords();
    m_timeLine->setCurrentTime(0);
    if (m_curDevice)
        m_curDevice->stopSound();
    AudioPlayer::instance()->setAudioSourceId(i);
    m_curDevice = cellPlayer(i);
    updateSpeedButton();
    if (m_curDevice) {
        const PlayerDevicePtr &d = m_curDevice;
        m_curDevId = d->m_dev_id.toStdString();
        setLabel(deviceLabel(d, false));
        m_deviceTree->selectDevice(findDeviceInfo(m_curDevId, false));
        const QDate day = QDate::fromString(d->m_day, QStringLiteral("yyyyMMdd"));
        m_timeLine->setDate(day.startOfDay().toMSecsSinceEpoch());
        const QByteArray key = d->m_day.toUtf8();
        m_timeLine->setRecords(d->getRecords(key.constData()));
        refreshRecordDays(day.year(), day.month());
        m_calendar->setSelectedDate(day);
        d->m_sound_on = true;
        d->setAudioFormat(&d->m_audio_header);
    } else {
        m_curDevId.clear();
        m_deviceTree->selectDevice(nullptr);
    }
    onUpdatePlayButtons();
}

// ---------------------------------------------------------------- record lookup

void LocalVideoReplayWnd::onBtnQueryClicked(bool)
{
    if (m_curDevId.empty() || !m_treeDevice) {
        showHint(tr("prompt"), tr("Please select the device to operate"));
        return;
    }
    m_calendar->setEnabled(false);
    onBtnStopClicked(false);
    m_timeLine->clearRecords();
    onUpdatePlayButtons();
    m_curPlayTime = 0;
    queryRecords();
}

void LocalVideoReplayWnd::queryRecords()
{
    const PlayerDevicePtr d = Global::instance()->findLocalReplayDevice(QString::fromStdString(m_curDevId));
    if (!d)
        return;
    d->m_cell_index = m_curCellIndex;
    d->m_record_source = m_cbxSource->currentData().toInt();
    const QDate date = m_calendar->selectedDate();
    d->m_day = date.toString(QStringLiteral("yyyyMMdd"));
    d->m_day_start = date.startOfDay().toMSecsSinceEpoch();
    d->m_media_filter = m_cbxMediaType->currentIndex();
    d->m_stream_filter = m_cbxStream->currentIndex();
    if (d->isIpc() || d->isMultiChannelIpcChannel() || d->m_kind == 1) {
        d->m_media_filter = 10;
        d->m_stream_filter = 0;
        d->queryLocalRecords();
        refreshRecordDays(date.year(), date.month());
    }
}

namespace {
constexpr int kRefreshRetryMs = 500;
}

void LocalVideoReplayWnd::refreshShownDay()
{
    const PlayerDevicePtr d = m_curDevice;
    if (!d || d->m_day.isEmpty() || !d->m_local_source)
        return;
    if (!(d->isIpc() || d->isMultiChannelIpcChannel() || d->m_kind == 1))
        return;
    if (!m_deviceTree->isEnabled() || m_dayRefreshes.contains(d->m_dev_id)) {
        // a lookup is under way, whose answer may start the replay: the refresh follows it
        QTimer::singleShot(kRefreshRetryMs, this, &LocalVideoReplayWnd::refreshShownDay);
        return;
    }
    m_dayRefreshes.insert(d->m_dev_id);
    d->queryLocalRecords();
    // the month's marks are read again too: the day may have had none
    const QDate day = QDate::fromString(d->m_day, QStringLiteral("yyyyMMdd"));
    if (day.isValid())
        d->queryRecordsOfDay(QDate(day.year(), day.month(), 1).toString(QStringLiteral("yyyyMMdd")).toUtf8().constData());
}

void LocalVideoReplayWnd::onDayRecordsLoaded(const char *devId)
{
    m_deviceTree->setEnabled(true);
    m_calendar->setEnabled(true);
    const PlayerDevicePtr d = Global::instance()->findLocalReplayDevice(devId);
    if (!d)
        return;
    const QByteArray day = d->m_day.toUtf8();
    const QList<ArchiveRecordPtr> records = d->getRecords(day.constData());
    if (m_dayRefreshes.remove(d->m_dev_id)) {
        // the segment playing is the same file in the new list; the next file and the
        // time line's segments follow the list, the replay goes on untouched
        if (const ArchiveRecordPtr current = d->currentRecord())
            for (int i = 0; i < records.size(); ++i)
                if (records.at(i)->m_filePath == current->m_filePath) {
                    d->setCurrentRecord(records.at(i), i);
                    break;
                }
        if (d == m_curDevice) {
            const int64_t at = m_timeLine->currentTime();
            m_timeLine->setRecords(records);
            if (at != 0)
                m_timeLine->setCurrentTime(at);
        }
        return;
    }
    if (records.isEmpty()) {
        eraseCellPlayer(d->m_cell_index);
    } else {
        const int64_t t = d->selectRecordAt(records, m_curPlayTime);
        startReplay(d->m_cell_index, d->currentRecord(), t);
    }
    if (d->m_cell_index == m_curCellIndex) {
        m_timeLine->clearRecords();
        m_timeLine->setRecords(records);
        m_timeLine->setDate(QDate::fromString(d->m_day, QStringLiteral("yyyyMMdd")).startOfDay().toMSecsSinceEpoch());
    }
}

// ---------------------------------------------------------------- calendar

void LocalVideoReplayWnd::onCalendarClicked(QDate dt)
{
    if (!m_curDevice)
        return;
    const QString month = dt.toString(QStringLiteral("yyyyMM"));
    const QString mask = m_curDevice->getRecordDayMask(month);
    emit m_btnQuery->clicked(false);
    m_calendar->setRecordDays(month.toStdString(), mask.toStdString());
}

void LocalVideoReplayWnd::onCalendarSelectionChanged() {}

void LocalVideoReplayWnd::onCalendarCurrentPageChanged(int year, int month)
{
    if (!m_curDevice)
        return;
    const QString key = QString::asprintf("%04d%02d", year, month);
    const QString mask = m_curDevice->getRecordDayMask(key);
    if (!mask.isEmpty())
        m_calendar->setRecordDays(key.toStdString(), mask.toStdString());
    else
        refreshRecordDays(year, month);
}

void LocalVideoReplayWnd::refreshRecordDays(int year, int month)
{
    if (!m_curDevice)
        return;
    const QDate first(year, month, 1);
    const QByteArray dayKey = first.toString(QStringLiteral("yyyyMMdd")).toUtf8();
    const QString monthKey = first.toString(QStringLiteral("yyyyMM"));
    const QString mask = m_curDevice->getRecordDayMask(monthKey);
    if (mask.isEmpty()) {
        m_calendar->setRecordDays(std::string(), std::string());
        m_curDevice->queryRecordsOfDay(dayKey.constData());
        return;
    }
    const QDate today = QDate::currentDate();
    if (today.year() == year && today.month() == month) {
        const int at = today.day() - 1;
        if (at < mask.size() && mask.at(at) == QLatin1Char('0')) {
            // today may have gained recordings since the mask was read
            m_calendar->setRecordDays(std::string(), std::string());
            m_curDevice->queryRecordsOfDay(dayKey.constData());
        } else {
            m_calendar->setRecordDays(monthKey.toStdString(), mask.toStdString());
        }
    }
}

void LocalVideoReplayWnd::onRecordDaysLoaded(const char *devId, const char *date)
{
    const PlayerDevicePtr d = Global::instance()->findLocalReplayDevice(devId);
    if (!d || !date)
        return;
    const QString month = QString::fromUtf8(date).left(6);
    m_calendar->setRecordDays(month.toStdString(), d->getRecordDayMask(month).toStdString());
}
