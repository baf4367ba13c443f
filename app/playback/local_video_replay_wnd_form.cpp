// The local playback window's form: calendar, filter edit and device tree on the left;
// the cell grid, the control bar and the time line on the right. The query panel and
// the record-source boxes exist for the lookup but are never shown.

#include "local_video_replay_wnd.h"

#include "../video/audio_player.h"   // fundara has a header of the same name
#include "device_tree.h"
#include "factory_mode.h"
#include "multiple_list_widget.h"
#include "my_calendar.h"
#include "skin_utils.h"
#include "time_line.h"
#include "video_wnd.h"


#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

void LocalVideoReplayWnd::buildForm()
{
    const bool large = primaryScreenWidth() >= 2560;
    const int w = large ? 460 : 230, h = large ? 410 : 205, c = large ? 60 : 30;

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    m_leftPanel = new QWidget(this);
    m_leftPanel->setFixedWidth(w);
    auto *left = new QVBoxLayout(m_leftPanel);
    left->setContentsMargins(0, 0, 0, 0);
    left->setSpacing(1);

    auto *filter = new QLineEdit(m_leftPanel);
    filter->setObjectName(QStringLiteral("txt_filter"));
    setSearchEditStyle(filter, tr("Search devices in the list"));
    connect(filter, &QLineEdit::textChanged, this, &LocalVideoReplayWnd::onTxtFilterChanged);

    m_deviceTree = new DeviceTree(this, 0);
    m_deviceTree->setObjectName(QStringLiteral("m_deviceTree"));
    m_deviceTree->setHeaderHidden(true);

    // the query panel: created hidden, never placed
    auto *query = new QWidget(this);
    query->hide();
    auto *queryLayout = new QVBoxLayout(query);
    queryLayout->setContentsMargins(0, 0, 0, 0);
    auto *form = new QFormLayout;
    m_lblCurrentDevice = new QLabel(query);
    form->addRow(tr("Current Device:"), m_lblCurrentDevice);
    queryLayout->addLayout(form);
    m_btnQuery = new QPushButton(tr("Inquire"), query);
    m_btnQuery->setObjectName(QStringLiteral("btn_query"));
    connect(m_btnQuery, &QPushButton::clicked, this, &LocalVideoReplayWnd::onBtnQueryClicked);
    queryLayout->addWidget(m_btnQuery);
    queryLayout->addStretch(4);
    m_cbxSource = new QComboBox(this);
    m_cbxSource->addItem(tr("Local video"), 0);
    m_cbxRecordType = new QComboBox(this);
    m_cbxRecordType->addItems({tr("All"), tr("Timed video"), tr("IO alarm"), tr("Motion Detection")});
    m_cbxMediaType = new QComboBox(this);
    m_cbxMediaType->addItem(tr("Audio and video"), QStringLiteral("AUDIOVIDEO"));
    m_cbxMediaType->addItem(tr("Video"), QStringLiteral("VIDEO"));
    m_cbxStream = new QComboBox(this);
    m_cbxStream->addItems({tr("All"), tr("Main stream"), tr("Sub-stream")});
    for (QComboBox *box : {m_cbxSource, m_cbxRecordType, m_cbxMediaType, m_cbxStream})
        box->hide();
    m_cbxSource->setCurrentIndex(0);

    m_calendar = new MyCalendar(m_leftPanel);
    m_calendar->setObjectName(QStringLiteral("local_calendar"));
    m_calendar->setGridVisible(true);
    m_calendar->setFixedHeight(h);
    m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    m_calendar->setCellSize(c, c);
    m_calendar->setMinimumDate(QDate(1900, 1, 1));
    m_calendar->setLocale(storedCalendarLocale());
    connect(m_calendar, &QCalendarWidget::clicked, this, &LocalVideoReplayWnd::onCalendarClicked);
    connect(m_calendar, &QCalendarWidget::selectionChanged, this, &LocalVideoReplayWnd::onCalendarSelectionChanged);
    connect(m_calendar, &QCalendarWidget::currentPageChanged, this,
            &LocalVideoReplayWnd::onCalendarCurrentPageChanged);

    left->addWidget(m_calendar);
    left->addWidget(filter);
    left->addWidget(m_deviceTree);
    layout->addWidget(m_leftPanel);

    auto *right = new QVBoxLayout;
    m_videoWnd = new VideoWnd(this, 0);
    connectSeekHold(m_videoWnd);
    m_videoWnd->setCellChecked(0, true);
    right->addWidget(m_videoWnd, 10);

    auto *bar = new QHBoxLayout;
    bar->addStretch();
    auto addButton = [&](const char *name, const QString &tip, void (LocalVideoReplayWnd::*slot)(bool),
                         bool visible = true, bool checkable = false) {
        auto *b = new QPushButton(this);
        b->setObjectName(QLatin1String(name));
        b->setToolTip(tip);
        b->setCheckable(checkable);
        b->setVisible(visible);
        connect(b, &QPushButton::clicked, this, slot);
        bar->addWidget(b);
        return b;
    };
    addButton("btn_play", tr("Play"), &LocalVideoReplayWnd::onBtnPlayClicked, true, true);
    addButton("btn_frame_skip", tr("Frame skip"), &LocalVideoReplayWnd::onBtnFrameSkipClicked, false);
    addButton("btn_stop", tr("Stop"), &LocalVideoReplayWnd::onBtnStopClicked);
    addButton("btn_prev", tr("Previous"), &LocalVideoReplayWnd::onBtnPrevClicked, false);
    addButton("btn_next", tr("Next"), &LocalVideoReplayWnd::onBtnNextClicked, false);
    addButton("btn_capture", tr("Capture"), &LocalVideoReplayWnd::onBtnCaptureClicked);
    addButton("btn_full_screen", tr("Full screen"), &LocalVideoReplayWnd::onBtnFullScreenClicked);
    m_btnMultiple = new QPushButton(tr("1X"), this);
    m_btnMultiple->setObjectName(QStringLiteral("btn_multiple"));
    m_btnMultiple->setToolTip(tr("multiple"));
    bar->addWidget(m_btnMultiple);
    bar->addStretch();
    addButton("btn_volume", tr("Volume"), &LocalVideoReplayWnd::onBtnVolumeClicked, true, true);
    m_sldVolume = new QSlider(Qt::Horizontal, this);
    m_sldVolume->setObjectName(QStringLiteral("sld_volume"));
    m_sldVolume->setRange(0, 100);
    m_sldVolume->setValue(100);
    m_sldVolume->setMaximumWidth(120);
    connect(m_sldVolume, &QSlider::valueChanged, this, &LocalVideoReplayWnd::onVolumeChanged);
    bar->addWidget(m_sldVolume);
    right->addLayout(bar, 1);

    m_timeLine = new TimeLine(this);
    m_timeLine->setObjectName(QStringLiteral("m_timeLine"));
    m_timeLine->setMarkerColor(0xFF0000);
    m_timeLine->presentOnOwnWindowIfCellsDo();
    right->addWidget(m_timeLine, 1);
    layout->addLayout(right, 1);

    qApp->installEventFilter(this);
    m_btnMultiple->installEventFilter(this);
    m_speedList = new MultipleListWidget(this);
    m_speedList->setSpeedMode(1, m_btnMultiple->sizeHint().width());
    m_speedList->keepAboveCells();
    m_speedList->hide();
    connect(m_speedList, &MultipleListWidget::signalMultipleItemClicked, this,
            &LocalVideoReplayWnd::slotMultipleItemClicked);

    connect(m_deviceTree, &QTreeView::clicked, this, &LocalVideoReplayWnd::onDeviceItemClicked);
    connect(m_timeLine, &TimeLine::recordSelected, this, &LocalVideoReplayWnd::onTimeLineRecordSelected);
    connect(AudioPlayer::instance(), &AudioPlayer::volumeEnable, this, &LocalVideoReplayWnd::onVolumeEnable);
    onUpdatePlayButtons();
}

void LocalVideoReplayWnd::applySizes(int screenWidth)
{
    const bool large = screenWidth >= 2560;
    m_leftPanel->setFixedWidth(large ? 460 : 230);
    m_calendar->setFixedHeight(large ? 410 : 205);
    m_calendar->setCellSize(large ? 60 : 30, large ? 60 : 30);
}
