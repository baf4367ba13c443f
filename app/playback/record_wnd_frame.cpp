// The device playback window's frame: construction, layout, group menu, speed-list popup,
// full screen, the cell context menu and the window events.

#include "record_wnd.h"

#include "app_globals.h"
#include "../video/audio_player.h"   // fundara has a header of the same name
#include "batch_path_dlg.h"
#include "local_config.h"
#include "module_signal_ctrl.h"
#include "dev_tree_node_data.h"
#include "simple_dev_tree_model.h"
#include "device_tree.h"
#include "devkora_impl.h"
#include "devkora_task.h"
#include "factory_mode.h"
#include "global.h"
#include "mouse_monitor.h"
#include "multiple_list_widget.h"
#include "my_calendar.h"
#include "qnvr_web_message_box.h"
#include "skin_utils.h"
#include "time_line.h"
#include "video_widget.h"
#include "video_widget_d3d.h"
#include "video_wnd.h"
#include "window_metrics.h"

#include "stavel.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QCursor>
#include <QDateTime>
#include <QDateTimeEdit>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QCheckBox>
#include <QSpacerItem>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>

namespace {

constexpr int kLargeScreen = 2560;

int panelWidth(int screenWidth) { return screenWidth >= kLargeScreen ? 460 : 230; }

} // namespace

RecordWnd::RecordWnd(QWidget *parent) : QWidget(parent)
{
    // "replay.css" is a relative name: it resolves beside the executable
    QDir::setCurrent(QCoreApplication::applicationDirPath());
    QFile css(QStringLiteral("replay.css"));
    setStyleSheet(css.open(QIODevice::ReadOnly) ? QString::fromUtf8(css.readAll()) : QString());
    setObjectName(QStringLiteral("RecordWnd"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setBrush(QPalette::Window, QColor(0xF0F0F0));
    setPalette(pal);
    if (qApp && qApp->metaObject()->indexOfSignal("showUp()") >= 0)
        connect(qApp, SIGNAL(showUp()), this, SLOT(showUp()));
    m_downloadStartTimer = new QTimer(this);
    connect(m_downloadStartTimer, &QTimer::timeout, this, &RecordWnd::onStartDownloadTimeout);
    setContentsMargins(0, 0, 0, 0);
    setMinimumSize(640, 480);
    buildForm();
    show();
    Global::instance()->setRecordWnd(this);
    // The facade opens the database the program already uses, never a second one beside it.
    const std::string open = cms_db_path();
    if (!open.empty())
        Global::instance()->setDatabasePath(QString::fromStdString(open));
    if (DevkoraImpl::instance()->init() != 0)
        qWarning("RecordWnd: the playback facade did not start");
    m_timerId = startTimer(40, Qt::CoarseTimer);
    m_msgBox = new QNvrWebMessageBox(this);
    buildGroupMenu();
    connect(MouseMonitor::instance(), &MouseMonitor::sigShowMessage, this, &RecordWnd::onShowMouseMonitorMessage,
            Qt::UniqueConnection);
    connect(MouseMonitor::instance(), &MouseMonitor::sigClearMessage, this, &RecordWnd::onClearMonitorMessage,
            Qt::UniqueConnection);
    m_cloudDownload = false;
    m_downloadTask.reset();
    connectReplayControls();
    connectDownloadControls();
}

RecordWnd::~RecordWnd()
{
    // no decode thread may draw into a cell of this window once it is gone, and no
    // posted answer may reach it
    stopAllReplay();
    dropDownloadTask();   // its login never outlives the window
    auto g = Global::instance();
    if (g->recordWorker()->receiver() == this)
        g->setRecordWnd(nullptr);
}

void RecordWnd::buildForm()
{
    const int w = panelWidth(primaryScreenWidth());
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    buildLeftPanel(w);
    layout->addWidget(m_leftPanel, 0);

    m_rightLayout = new QVBoxLayout;
    m_rightLayout->setContentsMargins(0, 0, 0, 0);
    m_videoWnd = new VideoWnd(this, 1);
    m_videoWnd->setObjectName(QStringLiteral("m_videoWnd"));
    m_videoWnd->setCellChecked(0, true);
    m_rightLayout->addWidget(m_videoWnd, 20);
    buildControls();
    layout->addLayout(m_rightLayout, 1);

    m_speedList = new MultipleListWidget(this);
    m_speedList->setSpeedMode(3, 70);
    m_speedList->keepAboveCells();
    m_speedList->hide();
    qApp->installEventFilter(this);
    m_btnMultiple->installEventFilter(this);

    // the surface update: the time line follows the play position, seeks are checked
    auto *surface = new QTimer(this);
    connect(surface, &QTimer::timeout, this, &RecordWnd::onUpdateSurface);
    surface->start(200);
    setDownloadEnabled(false);
}

void RecordWnd::buildLeftPanel(int w)
{
    m_leftPanel = new QWidget(this);
    m_leftPanel->setFixedWidth(w);
    auto *grid = new QGridLayout(m_leftPanel);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(1);

    m_calendar = new MyCalendar(m_leftPanel);
    m_calendar->setObjectName(QStringLiteral("remote_calendar"));
    m_calendar->setGridVisible(true);
    m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    m_calendar->setMinimumDate(QDate(1900, 1, 1));
    m_calendar->setLocale(storedCalendarLocale());
    const bool large = w == 460;
    m_calendar->setFixedHeight(large ? 410 : 205);
    m_calendar->setCellSize(large ? 60 : 30, large ? 60 : 30);
    connect(m_calendar, &QCalendarWidget::clicked, this, &RecordWnd::onCalendarClicked);
    connect(m_calendar, &QCalendarWidget::selectionChanged, this, &RecordWnd::onCalendarSelectionChanged);
    connect(m_calendar, &QCalendarWidget::currentPageChanged, this, &RecordWnd::onCalendarCurrentPageChanged);
    grid->addWidget(m_calendar, 0, 0, 1, 2);

    auto *filter = new QLineEdit(m_leftPanel);
    filter->setObjectName(QStringLiteral("txt_filter"));
    setSearchEditStyle(filter, tr("Search devices in the list"));
    connect(filter, &QLineEdit::textChanged, this, &RecordWnd::onTxtFilterChanged);
    grid->addWidget(filter, 1, 0);
    auto *btnFilter = new QPushButton(m_leftPanel);
    btnFilter->setObjectName(QStringLiteral("btn_filter"));
    btnFilter->hide();
    connect(btnFilter, &QPushButton::clicked, this, &RecordWnd::onBtnDeviceFilter);
    grid->addWidget(btnFilter, 1, 1);

    m_deviceTree = new DeviceTree(this, 1);
    m_deviceTree->setObjectName(QStringLiteral("m_deviceTree"));
    m_deviceTree->setHeaderHidden(true);
    connect(m_deviceTree, &QTreeView::clicked, this, &RecordWnd::onDeviceItemClicked);
    grid->addWidget(m_deviceTree, 2, 0, 1, 2);

    auto *download = new QVBoxLayout;
    auto *form = new QFormLayout;
    form->setSpacing(5);
    // the narrow panel puts a field under its label when both do not fit on one line
    form->setRowWrapPolicy(QFormLayout::WrapLongRows);
    m_lblRecordBackup = new QLabel(m_leftPanel);
    form->addRow(tr("Record Backup"), m_lblRecordBackup);
    const QDateTime now = QDateTime::currentDateTime();
    m_dteStart = new QDateTimeEdit(now.addSecs(-300), m_leftPanel);
    m_dteStart->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    form->addRow(tr("Start Time"), m_dteStart);
    m_dteEnd = new QDateTimeEdit(now, m_leftPanel);
    m_dteEnd->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    form->addRow(tr("End Time"), m_dteEnd);
    m_lblDownloadProgress = new QLabel(m_leftPanel);
    form->addRow(tr("Download Progress:"), m_lblDownloadProgress);
    download->addLayout(form);
    // two buttons a row: three side by side cut their captions in the narrow panel
    auto *buttons = new QGridLayout;
    auto makeButton = [&](const char *name, const QString &text) {
        auto *b = new QPushButton(text, m_leftPanel);
        b->setObjectName(QLatin1String(name));
        b->setToolTip(text);
        const int at = buttons->count();
        buttons->addWidget(b, at / 2, at % 2);
        return b;
    };
    m_btnStartDownload = makeButton("btn_Start_Download", tr("Start Download"));
    m_btnEndDownload = makeButton("btn_End_Download", tr("End Download"));
    m_btnOpenDownload = makeButton("btn_Open_Download", tr("Open Download"));
    connect(m_btnEndDownload, &QPushButton::clicked, this, &RecordWnd::onBtnEndDownoadClicked);
    download->addLayout(buttons);
    grid->addLayout(download, 3, 0, 1, 2);

    // the query controls are kept hidden; the record query reads their current items
    auto *query = new QWidget(this);
    query->hide();
    auto *row = new QHBoxLayout(query);
    row->addWidget(new QLabel(tr("Current Device:"), query));
    m_lblCurrentDevice = new QLabel(query);
    row->addWidget(m_lblCurrentDevice);
    auto *btnQuery = new QPushButton(tr("Inquire"), query);
    btnQuery->setObjectName(QStringLiteral("btn_query"));
    connect(btnQuery, &QPushButton::clicked, this, &RecordWnd::onBtnQueryClicked);
    row->addWidget(btnQuery);
    row->addStretch(4);
    m_cbxSource = new QComboBox(this);
    m_cbxSource->addItem(tr("Front end video"), 1);
    connect(m_cbxSource, qOverload<int>(&QComboBox::currentIndexChanged), this, &RecordWnd::onCbxSourceIndexChanged);
    m_cbxRecordType = new QComboBox(this);
    m_cbxRecordType->addItems({tr("All"), tr("Timed video"), tr("IO alarm"), tr("Motion Detection")});
    m_cbxMediaType = new QComboBox(this);
    m_cbxMediaType->addItem(tr("Audio and video"), QStringLiteral("AUDIOVIDEO"));
    m_cbxMediaType->addItem(tr("Video"), QStringLiteral("VIDEO"));
    m_cbxStream = new QComboBox(this);
    m_cbxStream->addItems({tr("All"), tr("Main stream"), tr("Sub-stream")});
    for (QComboBox *b : {m_cbxSource, m_cbxRecordType, m_cbxMediaType, m_cbxStream})
        b->hide();
}

void RecordWnd::buildControls()
{
    auto *bar = new QHBoxLayout;
    bar->addStretch();
    auto button = [&](const char *name, const QString &tip, void (RecordWnd::*slot)(bool), bool visible = true) {
        auto *b = new QPushButton(this);
        b->setObjectName(QLatin1String(name));
        b->setToolTip(tip);
        b->setVisible(visible);
        if (slot)
            connect(b, &QPushButton::clicked, this, slot);
        bar->addWidget(b);
        return b;
    };
    m_btnPlay = button("btn_play", tr("Play"), nullptr);
    m_btnPlay->setCheckable(true);
    button("btn_frame_skip", tr("Frame skip"), nullptr, false);
    button("btn_stop", tr("Stop"), nullptr);
    button("btn_prev", tr("Previous"), nullptr, false);
    button("btn_next", tr("Next"), nullptr, false);
    button("btn_capture", tr("Capture"), nullptr);
    button("btn_manual_record", tr("Record"), nullptr);
    button("btn_full_screen", tr("Full screen"), &RecordWnd::onBtnFullScreenClicked);
    m_btnMultiple = button("btn_multiple", tr("multiple"), nullptr);
    m_btnMultiple->setText(tr("1X"));
    bar->addStretch();
    QPushButton *volume = button("btn_volume", tr("Volume"), nullptr);
    volume->setCheckable(true);
    auto *slider = new QSlider(Qt::Horizontal, this);
    slider->setObjectName(QStringLiteral("sld_volume"));
    slider->setRange(0, 100);
    slider->setValue(100);
    bar->addWidget(slider);
    auto *syn = new QCheckBox(tr("synchronous replay"), this);
    syn->setObjectName(QStringLiteral("checkBox_syn"));
    bar->addWidget(syn);
    m_rightLayout->addLayout(bar, 2);

    m_timeLine = new TimeLine(this);
    m_timeLine->setObjectName(QStringLiteral("m_timeLine"));
    m_timeLine->setMarkerColor(0xFF0000);
    m_timeLine->presentOnOwnWindowIfCellsDo();
    m_rightLayout->addWidget(m_timeLine, 2);

    m_recordTypeBar = new QWidget(this);
    auto *types = new QHBoxLayout(m_recordTypeBar);
    struct Type { const char *name; const char *label; void (RecordWnd::*slot)(bool); };
    static const Type kTypes[] = {
        {"btn_ordinary", QT_TR_NOOP("Ordinary"), &RecordWnd::onBtnOrdinaryClicked},
        {"btn_move", QT_TR_NOOP("Move"), &RecordWnd::onBtnMoveClicked},
        {"btn_alarm", QT_TR_NOOP("Alarm"), &RecordWnd::onBtnAlarmClicked},
        {"btn_vehicle_shape", QT_TR_NOOP("Vehicle shape"), &RecordWnd::onBtnVehicleShapeClicked},
        {"btn_human_shape", QT_TR_NOOP("Human shape"), &RecordWnd::onBtnHumanShapeClicked},
        {"btn_license_plate", QT_TR_NOOP("License plate"), &RecordWnd::onBtnLicensePlateClicked},
        {"btn_human_face", QT_TR_NOOP("Human face"), &RecordWnd::onBtnHumanFaceClicked},
        {"btn_animal", QT_TR_NOOP("animal"), &RecordWnd::onBtnAnimalClicked},
        {"btn_high_parabola", QT_TR_NOOP("high altitude parabola"), &RecordWnd::onBtnHighParabolaClicked},
        {"btn_poultry", QT_TR_NOOP("poultry"), &RecordWnd::onBtnPoultryClicked},
        {"btn_livestock", QT_TR_NOOP("livestock"), &RecordWnd::onBtnLivestockClicked},
    };
    QFont font = this->font();
    font.setPointSize(12);
    for (const Type &t : kTypes) {
        auto *b = new QPushButton(m_recordTypeBar);
        b->setObjectName(QLatin1String(t.name));
        b->setCheckable(true);
        b->setChecked(true);
        connect(b, &QPushButton::clicked, this, t.slot);
        types->addWidget(b);
        auto *label = new QLabel(tr(t.label), m_recordTypeBar);
        label->setFont(font);
        types->addWidget(label);
        if (std::strcmp(t.name, "btn_high_parabola") != 0)
            types->addStretch(1);
    }
    types->addStretch(40);
    m_rightLayout->addWidget(m_recordTypeBar, 1);
}

void RecordWnd::buildGroupMenu()
{
    if (!m_deviceTree)
        return;
    m_deviceTree->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_deviceTree, &QWidget::customContextMenuRequested, this, &RecordWnd::onGroupMenu);
    m_groupMenu = new QMenu(this);
    m_actAscOrder = new QAction(tr("Ascending sort"), this);
    m_actDesOrder = new QAction(tr("Descending sort"), this);
    m_actCloudOrder = new QAction(tr("Cloud sort"), this);
    m_groupMenu->addAction(m_actCloudOrder);
    m_groupMenu->addAction(m_actAscOrder);
    m_groupMenu->addAction(m_actDesOrder);
    connect(m_actCloudOrder, &QAction::triggered, m_deviceTree, &DeviceTree::onMenuCloudOrder);
    connect(m_actAscOrder, &QAction::triggered, this, &RecordWnd::onMenuAscOrder);
    connect(m_actDesOrder, &QAction::triggered, this, &RecordWnd::onMenuDesOrder);
    connect(this, &RecordWnd::MenuAscOrder, m_deviceTree, &DeviceTree::onGroupAscOrder);
    connect(this, &RecordWnd::MenuDesOrder, m_deviceTree, &DeviceTree::onGroupDesOrder);
}

void RecordWnd::onMenuAscOrder() { emit MenuAscOrder(); }
void RecordWnd::onMenuDesOrder() { emit MenuDesOrder(); }

bool RecordWnd::groupMenuAllowed(const QPoint &pos, bool *cloudGroup) const
{
    if (!m_groupMenu || !m_deviceTree)
        return false;
    const QModelIndex index = m_deviceTree->indexAt(pos);
    if (!index.isValid())
        return false;
    m_deviceTree->setCurrentIndex(index);
    const DevTreeNodeData *node = SimpleDevTreeModel::nodeData(m_deviceTree->sourceItem(index));
    if (!node || (node->kind != DEV_TREE_NODE_CLOUD_GROUP && node->kind != DEV_TREE_NODE_LAN_GROUP))
        return false;
    if (cloudGroup)
        *cloudGroup = node->kind == DEV_TREE_NODE_CLOUD_GROUP;
    return true;
}

void RecordWnd::onGroupMenu(const QPoint &pos)
{
    bool cloud = false;
    if (!groupMenuAllowed(pos, &cloud))
        return;
    m_actCloudOrder->setVisible(cloud);
    m_groupMenu->exec(QCursor::pos());
}

void RecordWnd::onTxtFilterChanged(QString text) { m_deviceTree->setFilterText(text); }

void RecordWnd::showUp()
{
    activateWindow();
    raise();
}

bool RecordWnd::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::MouseButtonPress || !m_speedList || !m_btnMultiple)
        return QWidget::eventFilter(watched, event);
    if (watched == m_btnMultiple) {
        if (m_btnMultiple->isEnabled() && m_speedList->isHidden()) {
            const int x = m_btnMultiple->mapTo(this, QPoint(0, 0)).x();
            const int bottom = m_videoWnd->geometry().bottom();
            QPoint place(x, bottom - m_speedList->fixedListHeight());
            if (m_speedList->isWindow())
                place = mapToGlobal(place);
            m_speedList->move(place);
            m_speedList->show();
            // hiding and showing again brings the list in front of native cells
            QTimer::singleShot(5, m_speedList, [list = m_speedList] {
                list->hide();
                list->show();
            });
        }
        return QWidget::eventFilter(watched, event);
    }
    if (m_speedList->isVisible()) {
        const auto *me = static_cast<QMouseEvent *>(event);
        const QRect area(m_speedList->mapToGlobal(QPoint(0, 0)), m_speedList->size());
        if (!area.contains(me->globalPos())) {
            m_speedList->hide();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

PlayerDevicePtr RecordWnd::cellPlayer(int index)
{
    std::lock_guard<std::mutex> lock(m_cellMutex);
    const auto it = m_cellPlayers.find(index);
    return it == m_cellPlayers.end() ? PlayerDevicePtr() : it->second;
}

void RecordWnd::eraseCellPlayer(int index)
{
    std::lock_guard<std::mutex> lock(m_cellMutex);
    m_cellPlayers.erase(index);
}

void RecordWnd::onBtnFullScreenClicked(bool) { setCellsFullScreen(true); }

void RecordWnd::setCellsFullScreen(bool on)
{
    if (!on) {
        if (!m_isFullScreen)
            return;
        m_isFullScreen = false;
        m_videoWnd->setWindowFlags(Qt::SubWindow);
        m_videoWnd->showNormal();
        if (m_fullScreenSpacer)
            m_rightLayout->removeItem(m_fullScreenSpacer);
        m_rightLayout->insertWidget(0, m_videoWnd, 20);
        return;
    }
    m_isFullScreen = true;
    const int height = m_videoWnd->height();
    m_videoWnd->setWindowFlags(Qt::FramelessWindowHint);
    m_videoWnd->setWindowFlags(Qt::Dialog);
    QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    m_videoWnd->setGeometry(screen->availableGeometry());
    m_videoWnd->show();
    if (!m_fullScreenSpacer)
        m_fullScreenSpacer = new QSpacerItem(20, height, QSizePolicy::Minimum, QSizePolicy::Expanding);
    m_rightLayout->insertItem(0, m_fullScreenSpacer);
    int playing = 0;
    for (int i = 0; i < int(VideoWnd::kCellCount); ++i) {
        const VideoWnd::CellWidgets c = m_videoWnd->cell(i);
        if ((c.gl && (c.gl->isPlaying() || c.gl->isPaused()) && c.gl->isVisible())
            || (c.d3d && (c.d3d->isPlaying() || c.d3d->isPaused()) && c.d3d->isVisible()))
            ++playing;
    }
    if (playing == 1)
        m_videoWnd->setSingleCell(m_curCellIndex);
}

void RecordWnd::onRenderMouseDoubleClick()
{
    if (m_isFullScreen) {
        setCellsFullScreen(false);
        m_videoWnd->setSingleCell(-1);
        return;
    }
    m_videoWnd->setSingleCell(m_videoWnd->singleCell() < 0 ? m_curCellIndex : -1);
}

void RecordWnd::onRenderCustomContextMenuRequested(const QPoint &pos)
{
    auto *render = qobject_cast<QWidget *>(sender());
    if (!render)
        return;
    int view = -1;
    if (auto *gl = qobject_cast<OpenglRender2 *>(render))
        view = gl->viewIndex();
    else if (auto *d3d = qobject_cast<D3DRender2 *>(render))
        view = d3d->viewIndex();
    m_menuDevice = cellPlayer(view);
    if (!m_menuDevice)
        return;
    int mode = 0;
    if (renderMode == 1 ? !m_menuDevice->m_d3d_cell : !m_menuDevice->m_gl_cell)
        return;
    mode = renderMode == 1 ? m_menuDevice->m_d3d_cell->displayMode() : m_menuDevice->m_gl_cell->displayMode();
    QMenu menu;
    if (mode == 4)
        menu.addAction(tr("Full screen display"), this, &RecordWnd::onActFullMode);
    else
        menu.addAction(tr("Standard display"), this, &RecordWnd::onActStandardMode);
    menu.addAction(tr("Capture"), this, &RecordWnd::onActCapture);
    if (m_menuDevice->m_record_source == 0 && m_curDevice && m_curDevice->currentRecord())
        menu.addAction(tr("Browse the catalog"), this, &RecordWnd::onOpenDirectory);
    menu.exec(render->mapToGlobal(pos));
}

void RecordWnd::onActFullMode()
{
    if (!m_menuDevice)
        return;
    if (renderMode == 1 && m_menuDevice->m_d3d_cell)
        m_menuDevice->m_d3d_cell->setDisplayMode(3);
    else if (renderMode != 1 && m_menuDevice->m_gl_cell)
        m_menuDevice->m_gl_cell->setDisplayMode(3);
}

void RecordWnd::onActStandardMode()
{
    if (!m_menuDevice)
        return;
    if (renderMode == 1 && m_menuDevice->m_d3d_cell)
        m_menuDevice->m_d3d_cell->setDisplayMode(4);
    else if (renderMode != 1 && m_menuDevice->m_gl_cell)
        m_menuDevice->m_gl_cell->setDisplayMode(4);
}

void RecordWnd::onOpenDirectory()
{
    if (!m_curDevice || !m_curDevice->currentRecord())
        return;
    const QFileInfo file(QString::fromStdString(m_curDevice->currentRecord()->m_filePath));
    QFileDialog dlg(this, QString(), file.absolutePath());
    dlg.setAcceptMode(QFileDialog::AcceptOpen);
    dlg.setFileMode(QFileDialog::ExistingFile);
    dlg.setViewMode(QFileDialog::List);
    dlg.selectFile(file.fileName());
    dlg.exec();
}

void RecordWnd::timerEvent(QTimerEvent *event)
{
    const int id = event->timerId();
    const auto query = m_queryTimers.find(id);
    if (query != m_queryTimers.end()) {
        killTimer(id);
        const PlayerDevicePtr device = query.value().lock();
        m_queryTimers.erase(query);
        // a device removed while its timer ran is not queried
        if (!device || !Global::instance()->findRecordWndDevice(device->m_dev_id))
            return;
        const std::string devId = device->m_dev_id.toStdString();
        if (needsDiskCheck(device))
            queryAfterDiskCheck(devId);
        else
            queryDayRecords(devId);
        return;
    }
    if (id == m_timerId) {
        // Under OpenGL nothing is repainted here: each repaint of a cell or of the time line
        // composes the whole window again (25 a second held the page at two and a half cores
        // of a software rasteriser with nothing playing). The cells repaint for each new
        // picture, the tick runs their picture waits and time-outs, and the time line
        // repaints when the play position moves its marker.
        if (renderMode == 1)
            m_videoWnd->update();
        else
            m_videoWnd->tickCells();
        onUpdateSurface();   // the play position and the seek checks, as the window's paint runs them
        return;
    }
    QWidget::timerEvent(event);
}

void RecordWnd::applyPanelSizes(int screenWidth)
{
    const int w = panelWidth(screenWidth);
    const bool large = w == 460;
    m_leftPanel->setFixedWidth(w);
    m_calendar->setFixedHeight(large ? 410 : 205);
    m_calendar->setCellSize(large ? 60 : 30, large ? 60 : 30);
}

void RecordWnd::resizeEvent(QResizeEvent *event)
{
    applyPanelSizes(mainWindowScreenWidth());
    QWidget::resizeEvent(event);
}

void RecordWnd::paintEvent(QPaintEvent *event)
{
    onUpdateSurface();
    QWidget::paintEvent(event);
}

void RecordWnd::showEvent(QShowEvent *) { m_videoWnd->updateCells(); }

void RecordWnd::closeEvent(QCloseEvent *event)
{
    // the window lives until its page deletes it
    event->ignore();
}

void RecordWnd::showHint(const QString &title, const QString &text)
{
    m_msgBox->setTitle(title);
    m_msgBox->setText(text);
    m_msgBox->show();
}
