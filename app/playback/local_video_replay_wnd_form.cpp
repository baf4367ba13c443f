// The local playback window's form, as the device playback window's: the tree without
// the cloud root, the calendar, the cell grid of the PC's recordings, the time line and
// the speed list of normal and fast speeds.

#include "local_video_replay_wnd.h"

#include "dev_tree_node_data.h"
#include "device_kind.h"
#include "device_tree.h"
#include "dkv_dev_info.h"
#include "global.h"
#include "multiple_list_widget.h"
#include "my_calendar.h"
#include "simple_dev_tree_model.h"
#include "time_line.h"
#include "video_wnd.h"

#include <QDate>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

void LocalVideoReplayWnd::buildForm()
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    auto *leftPanel = new QWidget(this);
    auto *left = new QVBoxLayout(leftPanel);
    left->setContentsMargins(0, 0, 0, 0);
    m_deviceTree = new DeviceTree(leftPanel, 0);
    m_deviceTree->setObjectName(QStringLiteral("m_deviceTree"));
    m_deviceTree->setHeaderHidden(true);
    left->addWidget(m_deviceTree, 1);
    m_calendar = new MyCalendar(leftPanel);
    m_calendar->setCellSize(30, 30);
    m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    left->addWidget(m_calendar);
    leftPanel->setFixedWidth(300);
    layout->addWidget(leftPanel);

    auto *right = new QVBoxLayout;
    right->setContentsMargins(0, 0, 0, 0);
    m_videoWnd = new VideoWnd(this, 0);
    right->addWidget(m_videoWnd, 1);
    m_timeLine = new TimeLine(this);
    m_timeLine->setMarkerColor(0xFF0000);
    m_timeLine->setFixedHeight(50);
    right->addWidget(m_timeLine);
    auto *bar = new QHBoxLayout;
    bar->addStretch(1);
    m_btnSpeed = new QPushButton(tr("1X"), this);
    m_btnSpeed->setFixedWidth(70);
    bar->addWidget(m_btnSpeed);
    right->addLayout(bar);
    layout->addLayout(right, 1);

    m_speedList = new MultipleListWidget(this);
    m_speedList->setSpeedMode(1, 70);
    m_speedList->hide();
    connect(m_btnSpeed, &QPushButton::clicked, this, [this] {
        if (m_speedList->isVisible()) {
            m_speedList->hide();
            return;
        }
        const QPoint anchor = m_btnSpeed->mapTo(this, QPoint(0, 0));
        m_speedList->move(anchor.x(), anchor.y() - m_speedList->fixedListHeight() - 2);
        m_speedList->show();
        m_speedList->raise();
    });
    connect(m_speedList, &MultipleListWidget::signalMultipleItemClicked, this, [this](QString name, int speed) {
        m_speedList->hide();
        m_btnSpeed->setText(name);
        if (m_curDevice)
            m_curDevice->setSpeed(speed);
    });
    connect(m_deviceTree, &QTreeView::clicked, this, &LocalVideoReplayWnd::onDeviceTreeClicked);
    connect(m_calendar, &QCalendarWidget::selectionChanged, this, [this] {
        if (m_curDevice)
            queryDay(m_curDevice);
    });
}

void LocalVideoReplayWnd::onDeviceTreeClicked(const QModelIndex &index)
{
    const DevTreeNodeData *node = SimpleDevTreeModel::nodeData(m_deviceTree->sourceItem(index));
    if (!node || !node->device || node->kind != DEV_TREE_NODE_LAN_DEVICE)
        return;
    const DKV_DEV_INFO *rec = node->device;
    const QString id = QString::fromUtf8(rec->szDevId);
    auto g = Global::instance();
    const bool channelRow = rec->iChannelCount >= 2 && rec->iChannel >= 1;
    if (!channelRow && !g->findLocalReplayDevice(id))
        g->addDevice(rec);   // the registry makes the device's local twin too
    const QString key = channelRow ? makeChannelKey(id, int(rec->iChannel) - 1) : id;
    if (PlayerDevicePtr player = g->findLocalReplayDevice(key))
        selectDevice(player);
}

void LocalVideoReplayWnd::selectDevice(PlayerDevicePtr device)
{
    m_curDevice = device;
    m_timeLine->clearRecords();
    m_calendar->setRecordDays(std::string(), std::string());
    if (device)
        queryDay(device);
}

void LocalVideoReplayWnd::queryDay(const PlayerDevicePtr &device)
{
    const QDate day = m_calendar->selectedDate();
    device->m_day = day.toString(QStringLiteral("yyyyMMdd"));
    device->m_day_start = day.startOfDay().toMSecsSinceEpoch();
    m_timeLine->setDate(device->m_day_start);
    m_timeLine->clearRecords();
    device->queryLocalRecords();
    const QByteArray key = device->m_day.toUtf8();
    device->queryRecordsOfDay(key.constData());
}

void LocalVideoReplayWnd::refreshRecordView()
{
    if (!m_curDevice)
        return;
    const QByteArray day = m_curDevice->m_day.toUtf8();
    m_timeLine->setRecords(m_curDevice->getRecords(day.constData()));
    const QString month = QDate(m_calendar->yearShown(), m_calendar->monthShown(), 1).toString(QStringLiteral("yyyyMM"));
    m_calendar->setRecordDays(month.toStdString(), m_curDevice->getRecordDayMask(month).toStdString());
}
