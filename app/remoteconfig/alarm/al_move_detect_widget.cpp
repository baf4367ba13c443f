#include "al_move_detect_widget.h"

#include "app_globals.h"
#include "config_preview.h"
#include "dev_capability_manager.h"
#include "push_button.h"
#include "remote_cfg_body_writer.h"
#include "remote_cfg_commands.h"
#include "remote_cfg_sender.h"
#include "remote_cfg_store.h"
#include "t_dev_capability_info.h"
#include "vantora_event.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDateTimeEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QStandardItemModel>
#include <QTableView>
#include <QTimerEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kMaxRows = 24;
constexpr int kDayRole = Qt::UserRole + 1;

const QSize k22x18List[7] = {{22, 18}, {4, 4}, {4, 3}, {3, 3}, {3, 2}, {2, 2}, {1, 1}};
const QSize kPlainList[6] = {{4, 4}, {4, 3}, {3, 3}, {3, 2}, {2, 2}, {1, 1}};
constexpr int kSquareItems = 32;

QString itemText(QSize s)
{
    return QStringLiteral("%1*%2").arg(s.width()).arg(s.height());
}

QStringList dayItems()
{
    return {QWidget::tr("Sunday"),   QWidget::tr("Monday"), QWidget::tr("Tuesday"),  QWidget::tr("Wednesday"),
            QWidget::tr("Thursday"), QWidget::tr("Friday"), QWidget::tr("Saturday"), QWidget::tr("Everyday")};
}

QString stored(const std::string &s)
{
    return QString::fromStdString(s);
}

// Hours, minutes and seconds as "%2d:%2d:%2d" reads them into numbers that start at 0
// and keep what an earlier read left where a text lacks a field.
void readTime(const QString &text, int hms[3])
{
    const QByteArray bytes = text.toLatin1();
    std::sscanf(bytes.constData(), "%2d:%2d:%2d", &hms[0], &hms[1], &hms[2]);
}

// "1hhmmss" as a number, so that numbers compare as times of day
long long compareValue(const int hms[3])
{
    char text[64];
    std::snprintf(text, sizeof text, "1%02d%02d%02d", hms[0], hms[1], hms[2]);
    return std::strtoll(text, nullptr, 10);
}

// The compare values of a start and an end, read as one pair (the end keeps the
// start's fields it lacks); hmsStart and hmsEnd get the fields.
void timePair(const QString &start, const QString &end, long long *s, long long *e, int hmsStart[3],
              int hmsEnd[3])
{
    int hms[3] = {0, 0, 0};
    readTime(start, hms);
    *s = compareValue(hms);
    std::copy(hms, hms + 3, hmsStart);
    readTime(end, hms);
    *e = compareValue(hms);
    std::copy(hms, hms + 3, hmsEnd);
}

QString hmsText(const int hms[3])
{
    return QString::asprintf("%02d:%02d:%02d", hms[0], hms[1], hms[2]);
}

QSlider *slider(QWidget *parent)
{
    auto *s = new QSlider(Qt::Horizontal, parent);
    s->setRange(1, 100);
    return s;
}

QLineEdit *valueBox(QWidget *parent, QSlider *s)
{
    auto *e = new QLineEdit(QStringLiteral("1"), parent);
    e->setReadOnly(true);
    e->setFixedWidth(50);
    QObject::connect(s, &QSlider::valueChanged, e, [e](int v) { e->setText(QString::number(v)); });
    return e;
}

} // namespace

AL_MoveDetect_Widget::AL_MoveDetect_Widget(DKV_DEV_INFO *dev, QWidget *parent) : RemoteCfg_Widget(dev, parent)
{
    m_repaintTimer = startTimer(kRepaintMs, Qt::CoarseTimer);
}

AL_MoveDetect_Widget::~AL_MoveDetect_Widget()
{
    stopPreview();
}

void AL_MoveDetect_Widget::requestConfig(DKV_DEV_INFO *dev)
{
    RemoteCfg_Widget::requestConfig(dev);
    RemoteCfgSender *sender = RemoteCfgSender::instance();
    sender->getConfig(device, CMD_GET_ALARM_CONFIG, nullptr, channel);
    sender->getConfig(device, CMD_GET_RECORD_CONFIG, nullptr, channel);
}

int AL_MoveDetect_Widget::setCapability(const TDevCapabilityInfo *capability)
{
    if (!capability)
        return -1;
    if (m_capability)
        return 0;   // the first record stays for the page's life
    m_capability = std::make_unique<TDevCapabilityInfo>();
    *m_capability = *capability;
    return 0;
}

AL_MoveDetect_Widget::Controls AL_MoveDetect_Widget::controls() const
{
    Controls c{};
    c.motionEnable = m_cbxStartUp;
    c.blockCount = m_cbxBlockCount;
    c.nightSwitch = m_cbxDaynightSwitch;
    c.day = m_cbxDay;
    c.outputEnable = m_cbxOutputStartUp;
    c.outputPort = m_cbxOutputPort;
    c.outputType = m_cbxOutputType;
    c.sensitivity = m_sliderSensitivity;
    c.threshold = m_sliderThreshold;
    c.nightSensitivity = m_sliderNightSensitivity;
    c.nightThreshold = m_sliderNightThreshold;
    c.sensitivityValue = m_editSensitivity;
    c.thresholdValue = m_editThreshold;
    c.nightSensitivityValue = m_editNightSensitivity;
    c.nightThresholdValue = m_editNightThreshold;
    c.duration = m_editDuration;
    c.nightStart = m_nightStart;
    c.nightEnd = m_nightEnd;
    c.from = m_timeFrom;
    c.to = m_timeTo;
    c.table = m_tableView;
    c.model = m_tableModel;
    c.outputGroup = m_outputGroup;
    c.add = m_btnAdd;
    c.del = m_btnDelete;
    c.save = m_btnSave;
    return c;
}

// ---- grid sizes and masks

QSize AL_MoveDetect_Widget::blockGridSize(int index, const TDevCapabilityInfo *cap)
{
    if (index < 0)
        return {1, 1};
    if (cap && cap->MOTION_DETECT_22X18_BLOCK_ADD)
        return index < 7 ? k22x18List[index] : QSize(1, 1);
    if (cap && cap->MOTION_DETECT_MORE_BLOCK_SET)
        return index < kSquareItems ? QSize(index + 1, index + 1) : QSize(1, 1);
    return index < 6 ? kPlainList[index] : QSize(1, 1);
}

QByteArray AL_MoveDetect_Widget::normalizedMask(const QByteArray &mask, int columns, int rows)
{
    const int n = columns > 0 && rows > 0 ? columns * rows : 0;
    QByteArray out(n, '1');
    for (int p = 0; p < n && p < mask.size(); ++p)
        if (mask[p] == '0')
            out[p] = '0';
    return out;
}

void AL_MoveDetect_Widget::setBlockCountItem(int &columns, int rows)
{
    DevCapabilityManager *registry = DevCapabilityManager::instance();
    if (!device || !registry->hasCapability(device))
        return;
    const TDevCapabilityInfo record = registry->getCapability(device);
    const qint64 product = qint64(columns) * rows;
    // the index of the item of that product in a list; -1: none
    const auto byProduct = [product](const QSize *list, int n) {
        for (int i = 0; i < n; ++i)
            if (qint64(list[i].width()) * list[i].height() == product)
                return i;
        return -1;
    };
    const auto refill = [this](const QSize *list, int n) {
        if (m_cbxBlockCount->count() == n)
            return;
        m_cbxBlockCount->clear();
        for (int i = 0; i < n; ++i)
            m_cbxBlockCount->addItem(itemText(list[i]));
    };
    if (record.MOTION_DETECT_22X18_BLOCK_ADD || !record.MOTION_DETECT_MORE_BLOCK_SET) {
        const QSize *list = record.MOTION_DETECT_22X18_BLOCK_ADD ? k22x18List : kPlainList;
        const int n = record.MOTION_DETECT_22X18_BLOCK_ADD ? 7 : 6;
        refill(list, n);
        int i = byProduct(list, n);
        if (i < 0) {
            // a grid in no list: "4*4"
            columns = 4;
            i = record.MOTION_DETECT_22X18_BLOCK_ADD ? 1 : 0;
        }
        m_cbxBlockCount->setCurrentIndex(i);
        return;
    }
    m_cbxBlockCount->clear();
    for (int k = 1; k <= kSquareItems; ++k)
        m_cbxBlockCount->addItem(itemText(QSize(k, k)));
    columns = rows;
    if (rows > 0)
        m_cbxBlockCount->setCurrentIndex(rows <= kSquareItems ? rows - 1 : -1);
}

OverlayEditor *AL_MoveDetect_Widget::gridEditor() const
{
    if (m_glView)
        return m_glView;
    return m_d3dView;
}

QWidget *AL_MoveDetect_Widget::previewView() const
{
    if (m_glView)
        return m_glView;
    return m_d3dView;
}

bool AL_MoveDetect_Widget::isPreviewing() const
{
    if (m_glView)
        return m_glView->isPreviewing();
    return m_d3dView && m_d3dView->isPreviewing();
}

QByteArray AL_MoveDetect_Widget::previewMask() const
{
    OverlayEditor *e = gridEditor();
    if (!e)
        return {};
    // the render copies at most columns x rows characters and a terminating zero
    const qint64 blocks = qMax<qint64>(0, qint64(e->m_motionColumns) * e->m_motionRows);
    std::vector<char> buffer(size_t(qMin<qint64>(blocks, e->m_motionMask.size())) + 1, '\0');
    e->getMotionDetectMask(buffer.data());
    return QByteArray(buffer.data());
}

// ---- the form

void AL_MoveDetect_Widget::initUI()
{
    if (built)
        return;
    const QString image = appRootDir + QStringLiteral("/Skin/Default/MainWinodw/") + QStringLiteral("mw_button");
    DevCapabilityManager *registry = DevCapabilityManager::instance();
    const bool hasRecord = device && registry->hasCapability(device);
    const TDevCapabilityInfo record = hasRecord ? registry->getCapability(device) : TDevCapabilityInfo();

    // "Motion Alarm"
    m_motionGroup = new QGroupBox(tr("Motion Alarm"), this);
    m_motionLayout = new QHBoxLayout(m_motionGroup);
    m_motionLayout->setSpacing(50);
    m_motionLayout->setContentsMargins(9, 9, 50, 9);
    m_leftGrid = new QGridLayout;
    m_leftGrid->setSpacing(6);
    m_leftGrid->setContentsMargins(0, 0, 0, 0);
    m_cbxStartUp = new QComboBox(m_motionGroup);
    m_cbxStartUp->addItems({QWidget::tr("Disable"), QWidget::tr("Enable")});
    m_sliderSensitivity = slider(m_motionGroup);
    m_editSensitivity = valueBox(m_motionGroup, m_sliderSensitivity);
    m_sliderThreshold = slider(m_motionGroup);
    m_editThreshold = valueBox(m_motionGroup, m_sliderThreshold);
    m_cbxBlockCount = new QComboBox(m_motionGroup);
    if (hasRecord) {
        if (record.MOTION_DETECT_22X18_BLOCK_ADD)
            m_cbxBlockCount->addItem(itemText(k22x18List[0]));
        for (const QSize &s : kPlainList)
            m_cbxBlockCount->addItem(itemText(s));
    }
    m_cbxDaynightSwitch = new QComboBox(m_motionGroup);
    m_cbxDaynightSwitch->addItems({QWidget::tr("Disable"), QWidget::tr("Enable")});
    m_nightStart = new QDateTimeEdit(QDateTime::currentDateTime(), m_motionGroup);
    m_nightStart->setDisplayFormat(QStringLiteral("hh:mm:ss"));
    m_nightEnd = new QDateTimeEdit(QDateTime::currentDateTime(), m_motionGroup);
    m_nightEnd->setDisplayFormat(QStringLiteral("hh:mm:ss"));
    m_sliderNightSensitivity = slider(m_motionGroup);
    m_editNightSensitivity = valueBox(m_motionGroup, m_sliderNightSensitivity);
    m_sliderNightThreshold = slider(m_motionGroup);
    m_editNightThreshold = valueBox(m_motionGroup, m_sliderNightThreshold);

    const auto row = [this](int r, const QString &label, QWidget *a, QWidget *b) {
        m_leftGrid->addWidget(new QLabel(label, m_motionGroup), r, 0);
        m_leftGrid->addWidget(new QLabel(m_motionGroup), r, 1);
        if (b) {
            m_leftGrid->addWidget(a, r, 2);
            m_leftGrid->addWidget(b, r, 3);
        } else {
            m_leftGrid->addWidget(a, r, 2, 1, 2);
        }
    };
    row(0, tr("Motion Alarm"), m_cbxStartUp, nullptr);
    row(1, tr("Sensitivity(1-100)"), m_sliderSensitivity, m_editSensitivity);
    row(2, tr("Alarm Threshold(1-100)"), m_sliderThreshold, m_editThreshold);
    row(3, tr("Block Count"), m_cbxBlockCount, nullptr);
    row(4, tr("Enable Night Time"), m_cbxDaynightSwitch, nullptr);
    row(5, tr("Night Start Time"), m_nightStart, nullptr);
    row(6, tr("Night End Time"), m_nightEnd, nullptr);
    row(7, tr("Night Sensitivity(1-100) "), m_sliderNightSensitivity, m_editNightSensitivity);
    row(8, tr("Night Alarm Threshold(1-100)"), m_sliderNightThreshold, m_editNightThreshold);
    connect(m_cbxStartUp, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &AL_MoveDetect_Widget::onCbxStartUp_currentIndexChanged);
    connect(m_cbxBlockCount, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &AL_MoveDetect_Widget::onCbxBlockCount_currentIndexChanged);
    connect(m_cbxDaynightSwitch, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &AL_MoveDetect_Widget::onCbxDaynightSwitch_currentIndexChanged);

    m_rightGrid = new QGridLayout;
    m_rightGrid->setContentsMargins(0, 0, 0, 0);
    QWidget *view = nullptr;
    if (renderMode == 1) {
        m_d3dView = new ZEL_VideoView_RmCfg_D3D(this, channel);
        m_d3dView->setWindowIndex(0);
        m_d3dView->setMotionDetectEditable(true);
        view = m_d3dView;
    } else {
        m_glView = new ZEL_VideoView_RmCfg(this, channel);
        m_glView->setWindowIndex(0);
        m_glView->setMotionDetectEditable(true);
        view = m_glView;
    }
    view->setFixedSize(315, 200);
    m_rightGrid->addWidget(view, 0, 0, Qt::AlignCenter);
    m_motionLayout->addLayout(m_leftGrid);
    m_motionLayout->addLayout(m_rightGrid);

    // "Motion Detection Alarm Schedule"
    m_scheduleGroup = new QGroupBox(tr("Motion Detection Alarm Schedule"), this);
    m_scheduleLayout = new QVBoxLayout(m_scheduleGroup);
    m_scheduleRow = new QHBoxLayout;
    auto *period = new QLabel(tr("Period"), m_scheduleGroup);
    period->setFixedWidth(50);
    m_cbxDay = new QComboBox(m_scheduleGroup);
    m_cbxDay->addItems(dayItems());
    m_cbxDay->setFixedWidth(100);
    m_timeFrom = new QDateTimeEdit(m_scheduleGroup);
    m_timeFrom->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    m_timeFrom->setTime(QTime(0, 0, 0));
    m_timeFrom->setFixedWidth(120);
    m_timeTo = new QDateTimeEdit(m_scheduleGroup);
    m_timeTo->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    m_timeTo->setTime(QTime(23, 59, 59));
    m_timeTo->setFixedWidth(120);
    m_btnAdd = new PushButton(m_scheduleGroup);
    m_btnAdd->setButtonText(tr("Add"));
    m_btnDelete = new PushButton(m_scheduleGroup);
    m_btnDelete->setButtonText(tr("Delete"));
    for (PushButton *b : {m_btnAdd, m_btnDelete}) {
        b->setImagePath(image);
        b->setFixedSize(75, 23);
    }
    connect(m_btnAdd, &QPushButton::clicked, this, &AL_MoveDetect_Widget::onAddTimeBtnClicked);
    connect(m_btnDelete, &QPushButton::clicked, this, &AL_MoveDetect_Widget::onDeleteTimeBtnClicked);
    m_scheduleRow->addWidget(period);
    m_scheduleRow->addStretch();
    m_scheduleRow->addWidget(m_cbxDay);
    m_scheduleRow->addWidget(new QLabel(tr("From"), m_scheduleGroup));
    m_scheduleRow->addWidget(m_timeFrom);
    m_scheduleRow->addWidget(new QLabel(tr("To"), m_scheduleGroup));
    m_scheduleRow->addWidget(m_timeTo);
    m_scheduleRow->addStretch();
    m_scheduleRow->addWidget(m_btnAdd);
    m_scheduleRow->addWidget(m_btnDelete);
    m_tableModel = new QStandardItemModel(0, 4, this);
    m_tableModel->setHorizontalHeaderLabels({tr("Period"), tr("Date"), tr("Start Time"), tr("End Time")});
    for (int c = 0; c < 4; ++c)
        m_tableModel->horizontalHeaderItem(c)->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_tableView = new QTableView(m_scheduleGroup);
    m_tableView->setModel(m_tableModel);
    m_tableView->verticalHeader()->hide();
    m_tableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_tableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    QHeaderView *header = m_tableView->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Stretch);
    header->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    header->setSortIndicatorShown(true);
    header->setSortIndicator(0, Qt::AscendingOrder);
    connect(m_tableView, &QTableView::clicked, this, &AL_MoveDetect_Widget::onTableViewClicked);
    m_scheduleLayout->addLayout(m_scheduleRow);
    m_scheduleLayout->addWidget(m_tableView);

    // "Alarm Output"
    m_outputGroup = new QGroupBox(tr("Alarm Output"), this);
    m_outputLayout = new QHBoxLayout(m_outputGroup);
    m_outputGrid = new QGridLayout;
    m_cbxOutputStartUp = new QComboBox(m_outputGroup);
    m_cbxOutputStartUp->addItems({QWidget::tr("Disable"), QWidget::tr("Enable")});
    m_cbxOutputPort = new QComboBox(m_outputGroup);
    m_cbxOutputPort->addItem(QWidget::tr("Port 1"));
    m_cbxOutputType = new QComboBox(m_outputGroup);
    m_cbxOutputType->addItems({QWidget::tr("High"), QWidget::tr("Low")});
    m_editDuration = new QLineEdit(m_outputGroup);
    m_durationValidator = new QIntValidator(0, 60, this);
    m_editDuration->setValidator(m_durationValidator);
    const QList<QPair<QString, QWidget *>> outputRows = {{tr("Alarm Output"), m_cbxOutputStartUp},
                                                          {tr("Alarm Output Port"), m_cbxOutputPort},
                                                          {tr("Alarm Output Type"), m_cbxOutputType},
                                                          {tr("Alarm Duration(0-60)"), m_editDuration}};
    for (int r = 0; r < outputRows.size(); ++r) {
        outputRows[r].second->setFixedWidth(120);
        m_outputGrid->addWidget(new QLabel(outputRows[r].first, m_outputGroup), r, 0);
        m_outputGrid->addWidget(outputRows[r].second, r, 1);
        m_outputGrid->addWidget(new QLabel(m_outputGroup), r, 2, 1, 2);
    }
    m_outputLayout->addLayout(m_outputGrid);
    m_outputLayout->addStretch();
    connect(m_cbxOutputStartUp, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &AL_MoveDetect_Widget::onCbxOutputStartUp_currentIndexChanged);

    m_btnSave = new PushButton(this);
    m_btnSave->setButtonText(tr("Save"));
    m_btnSave->setImagePath(image);
    m_btnSave->setFixedSize(75, 23);
    connect(m_btnSave, &QPushButton::clicked, this, &AL_MoveDetect_Widget::onSaveBtnClicked);

    m_pageLayout = new QVBoxLayout(this);
    m_pageLayout->addWidget(m_motionGroup);
    m_pageLayout->addWidget(m_scheduleGroup);
    if (hasRecord && record.gpio_output)
        m_pageLayout->addWidget(m_outputGroup);
    else
        m_outputGroup->hide();
    m_pageLayout->addWidget(m_btnSave);
    m_pageLayout->addStretch();
}

void AL_MoveDetect_Widget::onRefreshUI()
{
    if (!built) {
        initUI();
        built = true;
    }
    const TMotionDetectAlarmGroup &g = RemoteCfgStore::instance()->AlarmConfig.MotionDetectAlarm;
    const bool enabled = g.Enable == "1";
    m_cbxStartUp->setCurrentIndex(enabled ? 1 : 0);
    m_sliderSensitivity->setValue(stored(g.Sensitivity).toInt());
    m_sliderThreshold->setValue(stored(g.AlarmThreshold).toInt());

    const int n = stored(g.BlockCount).toInt();
    int columns = int((unsigned(n) >> 16) & 0xffff), rows = int(unsigned(n) & 0xffff);
    setBlockCountItem(columns, rows);
    if (OverlayEditor *e = gridEditor()) {
        e->setMotionDetectGrid(columns, rows, RemoteCfgBodyWriter::deviceBytes(g.BlockConfig).constData());
        e->setMotionDetectEditable(enabled);
    }

    m_cbxDaynightSwitch->setCurrentIndex(g.DayNightSwitch == "1" ? 1 : 0);
    m_sliderNightSensitivity->setValue(stored(g.NightSensitivity).toInt());
    m_sliderNightThreshold->setValue(stored(g.NightAlarmThreshold).toInt());
    const QTime nightStart = QTime::fromString(stored(g.NightStartTime), QStringLiteral("hh:mm:ss"));
    if (nightStart.isValid())
        m_nightStart->setTime(nightStart);
    const QTime nightEnd = QTime::fromString(stored(g.NightEndTime), QStringLiteral("hh:mm:ss"));
    if (nightEnd.isValid())
        m_nightEnd->setTime(nightEnd);

    refreshTimeTable();

    const TAlarmOutputActionValues &o = g.AlarmOutputAction;
    m_cbxOutputStartUp->setCurrentIndex(o.Enable == "1" ? 1 : 0);
    m_cbxOutputPort->setCurrentIndex(0);
    m_cbxOutputType->setCurrentIndex(o.TriggerType == "HIGH" ? 0 : 1);
    m_editDuration->setText(stored(o.Duration));

    onCbxStartUp_currentIndexChanged(enabled ? 1 : 0);
}

// ---- the preview

void AL_MoveDetect_Widget::startPreview()
{
    // the dialog calls this on every alarm answer: a second start would open the stream twice
    if (!device || !m_capability || isPreviewing())
        return;
    if (m_glView)
        m_glView->startPreview(device, m_capability.get(), 1);
    else if (m_d3dView)
        m_d3dView->startPreview(device, m_capability.get(), 1);
}

void AL_MoveDetect_Widget::stopPreview()
{
    if (!device || !isPreviewing())
        return;
    if (m_glView)
        m_glView->stopPreview(device, 1);
    else if (m_d3dView)
        m_d3dView->stopPreview(device, 1);
}

void AL_MoveDetect_Widget::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_repaintTimer) {
        RemoteCfg_Widget::timerEvent(event);
        return;
    }
    // the Direct3D view presents its frames itself
    if (renderMode == 0 && m_capability && m_glView && m_glView->isPreviewing()) {
        update();
        m_glView->update();
    }
}

void AL_MoveDetect_Widget::resizeEvent(QResizeEvent *event)
{
    RemoteCfg_Widget::resizeEvent(event);
    adjustButtonSize(m_btnAdd);
    adjustButtonSize(m_btnDelete);
    adjustButtonSize(m_btnSave);
    if (QWidget *view = previewView()) {
        const int w = width();
        view->setFixedWidth(w / 3);
        view->setFixedHeight((w / 12) * 3);
    }
}

void AL_MoveDetect_Widget::customEvent(QEvent *event)
{
    auto *e = dynamic_cast<VantoraEvent *>(event);
    if (!e || e->eventType != EVT_MOTION_DETECT_ENABLE || e->payload != 1) {
        RemoteCfg_Widget::customEvent(event);
        return;
    }
    OverlayEditor *grid = gridEditor();
    if (!grid)
        return;
    grid->setMotionDetectEditable(true);
    DevCapabilityManager *registry = DevCapabilityManager::instance();
    const bool hasRecord = device && registry->hasCapability(device);
    const TDevCapabilityInfo record = hasRecord ? registry->getCapability(device) : TDevCapabilityInfo();
    const QSize size = blockGridSize(m_cbxBlockCount->currentIndex(), hasRecord ? &record : nullptr);
    const QByteArray mask = normalizedMask(previewMask(), size.width(), size.height());
    grid->setMotionDetectGrid(size.width(), size.height(), mask.constData());
}

// ---- list handlers

void AL_MoveDetect_Widget::onCbxBlockCount_currentIndexChanged(int)
{
    OverlayEditor *grid = gridEditor();
    if (!grid)
        return;
    const QSize size = blockGridSize(m_cbxBlockCount->currentIndex(), m_capability.get());
    // a new grid starts with every block marked
    grid->setMotionDetectGrid(size.width(), size.height(),
                              QByteArray(size.width() * size.height(), '1').constData());
}

void AL_MoveDetect_Widget::onCbxStartUp_currentIndexChanged(int index)
{
    if (!built)
        return;
    if (index == 1)
        QCoreApplication::postEvent(this, new VantoraEvent(EVT_MOTION_DETECT_ENABLE, 1, 0));
    const bool on = index != 0;
    for (QWidget *w : std::initializer_list<QWidget *>{m_sliderSensitivity, m_editSensitivity, m_sliderThreshold,
                                                        m_editThreshold, m_cbxBlockCount, m_cbxDaynightSwitch})
        w->setEnabled(on);
    if (on) {
        onCbxDaynightSwitch_currentIndexChanged(m_cbxDaynightSwitch->currentIndex());
    } else {
        m_cbxDaynightSwitch->setCurrentIndex(0);
        onCbxDaynightSwitch_currentIndexChanged(0);
    }
    for (QWidget *w : std::initializer_list<QWidget *>{m_cbxDay, m_timeFrom, m_timeTo, m_btnAdd, m_btnDelete,
                                                        m_tableView, m_cbxOutputStartUp})
        w->setEnabled(on);
    if (on) {
        onCbxOutputStartUp_currentIndexChanged(m_cbxOutputStartUp->currentIndex());
    } else {
        m_cbxOutputStartUp->setCurrentIndex(0);
        onCbxOutputStartUp_currentIndexChanged(0);
    }
}

void AL_MoveDetect_Widget::onCbxDaynightSwitch_currentIndexChanged(int index)
{
    if (!built)
        return;
    for (QWidget *w : std::initializer_list<QWidget *>{m_nightStart, m_nightEnd, m_sliderNightSensitivity,
                                                        m_editNightSensitivity, m_sliderNightThreshold,
                                                        m_editNightThreshold})
        w->setEnabled(index != 0);
}

void AL_MoveDetect_Widget::onCbxOutputStartUp_currentIndexChanged(int index)
{
    if (!built)
        return;
    for (QWidget *w : std::initializer_list<QWidget *>{m_cbxOutputPort, m_cbxOutputType, m_editDuration})
        w->setEnabled(index != 0);
}

// ---- the schedule

bool AL_MoveDetect_Widget::conflicts(int day, long long s, long long e) const
{
    int hs[3], he[3];
    for (int r = 0; r < m_tableModel->rowCount(); ++r) {
        const QStandardItem *c0 = m_tableModel->item(r, 0);
        const QStandardItem *c2 = m_tableModel->item(r, 2);
        const QStandardItem *c3 = m_tableModel->item(r, 3);
        if (!c0 || !c2 || !c3)
            continue;
        const int d = c0->data(kDayRole).toInt();
        if (d != day && d != 7 && day != 7)
            continue;
        long long rs, re;
        timePair(c2->text(), c3->text(), &rs, &re, hs, he);
        if ((s >= rs && s <= re) || (e >= rs && e <= re) || (rs >= s && rs <= e) || (re >= s && re <= e))
            return true;
    }
    return false;
}

void AL_MoveDetect_Widget::appendRow(int day, const QString &start, const QString &end)
{
    const int r = m_tableModel->rowCount();
    auto *number = new QStandardItem(QString::number(r));
    number->setData(day, kDayRole);
    m_tableModel->appendRow({number, new QStandardItem(m_cbxDay->itemText(day)), new QStandardItem(start),
                             new QStandardItem(end)});
}

BOOL AL_MoveDetect_Widget::AddSpanTime(const char *pWeekDay, const char *pTimeStart, const char *pTimeStop)
{
    if (!built || !pWeekDay || !pTimeStart || !pTimeStop)
        return FALSE;
    const int day = QByteArray(pWeekDay).toInt();   // a text that is no number reads as Sunday
    if (day < 0 || day > 7)
        return FALSE;
    long long s, e;
    int hs[3], he[3];
    timePair(QString::fromLatin1(pTimeStart), QString::fromLatin1(pTimeStop), &s, &e, hs, he);
    if (conflicts(day, s, e) || s >= e)
        return FALSE;
    appendRow(day, hmsText(hs), hmsText(he));
    return TRUE;
}

void AL_MoveDetect_Widget::refreshTimeTable()
{
    m_tableModel->removeRows(0, m_tableModel->rowCount());
    for (const QString &entry : RemoteCfgStore::instance()->AlarmConfig.MotionDetectTimeSpans) {
        const QStringList parts = entry.split(QLatin1Char(';'));
        if (parts.size() < 3)
            continue;
        AddSpanTime(parts[0].toLatin1().constData(), parts[1].toLatin1().constData(),
                    parts[2].toLatin1().constData());
    }
}

void AL_MoveDetect_Widget::onAddTimeBtnClicked()
{
    if (!built)
        return;
    const int day = qMax(0, m_cbxDay->currentIndex());
    const QString start = m_timeFrom->text(), end = m_timeTo->text();
    long long s, e;
    int hs[3], he[3];
    timePair(start, end, &s, &e, hs, he);
    const QString conflict = tr("Add failed, please confirm if the time conflicts!");
    if (s >= e) {
        showMessage(QString(), conflict);
        return;
    }
    if (m_tableModel->rowCount() >= kMaxRows) {
        showMessage(QString(), tr("No more than 24 time slots!"));
        return;
    }
    if (conflicts(day, s, e)) {
        showMessage(QString(), conflict);
        return;
    }
    appendRow(day, start, end);
}

void AL_MoveDetect_Widget::onDeleteTimeBtnClicked()
{
    if (!built)
        return;
    const QModelIndex current = m_tableView->currentIndex();
    if (current.isValid())
        m_tableModel->removeRow(current.row());
    for (int r = 0; r < m_tableModel->rowCount(); ++r)
        if (QStandardItem *item = m_tableModel->item(r, 0))
            item->setText(QString::number(r));
}

void AL_MoveDetect_Widget::onTableViewClicked(const QModelIndex &) {}

// ---- Save

QByteArray AL_MoveDetect_Widget::motionAlarmBody(const SaveValues &v, const QList<SlotRow> &rows)
{
    RemoteCfgBodyWriter w;
    w.line("<MotionDetectAlarm ").joinedAttr("Enable", v.enable);
    if (v.storedGrid)
        w.storedAttr("BlockCount", v.storedBlockCount).storedAttr("BlockConfig", v.storedBlockConfig);
    else
        w.attr("BlockCount", v.blockCount).attr("BlockConfig", v.blockConfig);
    w.attr("Sensitivity", v.sensitivity)
        .attr("AlarmThreshold", v.threshold)
        .attr("NightSensitivity", v.nightSensitivity)
        .attr("NightAlarmThreshold", v.nightThreshold)
        .attr("NightStartTime", v.nightStart)
        .attr("NightEndTime", v.nightEnd)
        .attr("DayNightSwitch", v.dayNight, ">");
    w.line("<EnableTimeList>");
    for (int day = 0; day <= 7; ++day) {
        for (const SlotRow &r : rows) {
            if (r.day != day)
                continue;
            w.line("<Workday ").joinedAttr("Day", day).append(">");
            w.line("<TimeSpan ").joinedAttr("StartTime", r.start);
            w.attr("EndTime", r.end, "/>");
            w.line("</Workday>");
        }
    }
    w.line("</EnableTimeList>");
    w.line("<AlarmAction>");
    w.line("<AlarmOutputAction ").joinedAttr("Enable", v.outputEnable);
    w.attr("PortIndex", QStringLiteral("1"))
        .attr("ChannelType", QStringLiteral("alarmoutput1"))
        .attr("TriggerType", v.outputTrigger)
        .attr("Duration", v.duration, "/>");
    w.line("</AlarmAction>");
    w.line("</MotionDetectAlarm>");
    return w.body();
}

void AL_MoveDetect_Widget::onSaveBtnClicked()
{
    if (!built)
        return;
    const TMotionDetectAlarmGroup &g = RemoteCfgStore::instance()->AlarmConfig.MotionDetectAlarm;
    const bool enabled = m_cbxStartUp->currentIndex() != 0;
    SaveValues v;
    v.enable = enabled ? QStringLiteral("1") : QStringLiteral("0");
    v.sensitivity = QString::number(m_sliderSensitivity->value());
    v.threshold = QString::number(m_sliderThreshold->value());
    v.nightSensitivity = QString::number(m_sliderNightSensitivity->value());
    v.nightThreshold = QString::number(m_sliderNightThreshold->value());
    v.nightStart = m_nightStart->text();
    v.nightEnd = m_nightEnd->text();
    v.dayNight = m_cbxDaynightSwitch->currentIndex() != 0 ? QStringLiteral("1") : QStringLiteral("0");

    if (m_cbxBlockCount->count() == 0) {
        // no capability record, so no grid was offered: the device's own grid goes back
        v.storedGrid = true;
        v.storedBlockCount = g.BlockCount;
        v.storedBlockConfig = g.BlockConfig;
    } else {
        const QSize size = blockGridSize(m_cbxBlockCount->currentIndex(), m_capability.get());
        v.blockCount = QString::number(qint64(size.width()) * 65536 + size.height());
        // exactly one character per block, whichever mask it starts from
        const QByteArray mask = gridEditor() && isPreviewing() && enabled ? previewMask()
                                                                          : RemoteCfgBodyWriter::deviceBytes(g.BlockConfig);
        v.blockConfig = QString::fromLatin1(normalizedMask(mask, size.width(), size.height()));
    }

    v.outputEnable = QString::number(m_cbxOutputStartUp->currentIndex());
    v.outputTrigger = m_cbxOutputType->currentIndex() == 0 ? QStringLiteral("HIGH") : QStringLiteral("LOW");
    v.duration = m_editDuration->text();
    if (enabled && m_cbxOutputStartUp->currentIndex() != 0 && v.duration.isEmpty() && m_capability
        && m_capability->gpio_output) {
        showMessage(QString(), tr("please input ouput duration value!"));
        return;
    }

    QList<SlotRow> rows;
    for (int r = 0; r < m_tableModel->rowCount(); ++r) {
        const QStandardItem *c0 = m_tableModel->item(r, 0);
        const QStandardItem *c2 = m_tableModel->item(r, 2);
        const QStandardItem *c3 = m_tableModel->item(r, 3);
        if (c0 && c2 && c3)
            rows << SlotRow{c0->data(kDayRole).toInt(), c2->text(), c3->text()};
    }
    sendWrite(CMD_SET_MOTION_ALARM, motionAlarmBody(v, rows));
}
