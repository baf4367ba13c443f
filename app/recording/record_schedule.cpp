#include "record_schedule.h"

#include "addstrategy_dlg.h"
#include "app_globals.h"
#include "dev_info_manager.h"
#include "device_kind.h"
#include "dkv_dev_info.h"
#include "file_utils.h"
#include "log_printf.h"
#include "record_add_devices_dlg.h"
#include "record_advance_config_dlg.h"
#include "record_hint_box.h"
#include "record_schedule_manager.h"
#include "skin_utils.h"
#include "time_range_ctrl.h"
#include "vantora_client_function.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpacerItem>
#include <QStandardItemModel>
#include <QTableWidget>
#include <QTextCodec>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

const char *const kDefaultStrategy = "Default Strategy";
constexpr int kTableColumns = 5;

RecordSchedule::QuestionAnswer &questionAnswer()
{
    static RecordSchedule::QuestionAnswer answer;
    return answer;
}

DevInfoManager *registry()
{
    return g_clientFunction ? g_clientFunction->getDevInfoManager() : nullptr;
}

QString nameText(const RecordScheme &s) { return QString::fromUtf8(fieldBytes(s.schName)); }

QString storagePathAt(const RecordScheme &s, int i)
{
    return QString::fromUtf8(fieldBytes(s.storagePath[i]));
}

bool isParentKind(const DKV_DEV_INFO *d) { return isNvrDevice(d) || isMultiChannelIpcDevice(d); }

bool entryMatchesDevice(const RecordSchemeDevice &e, const DKV_DEV_INFO *d)
{
    return std::strncmp(e.szDevId, d->szDevId, sizeof e.szDevId) == 0 && e.iDevType == int32_t(d->eDevKind);
}

bool sameEntry(const RecordSchemeDevice &a, const RecordSchemeDevice &b)
{
    return std::strncmp(a.szDevId, b.szDevId, sizeof a.szDevId) == 0 && a.iChannel == b.iChannel;
}

bool isWholeDay(const RecordSchemeDay &d)
{
    return d.iRangeCount == 1 && d.ranges[0].sStartMinute == 0 && d.ranges[0].sEndMinute == 1440;
}

// A group or fill candidate: a named, online device that can record.
bool isRecordableDevice(const DKV_DEV_INFO *d)
{
    if (fieldLength(d->szDevKey, sizeof d->szDevKey) == 0)
        return false;
    if (d->eDevKind == DEV_KIND_DVS || d->eDevKind == DEV_KIND_DECODER || d->eDevKind == DEV_KIND_MULTI_DECODER)
        return false;
    return isDeviceOnline(d, false);
}

RecordSchemeDevice entryOf(const DKV_DEV_INFO *d, int streamType)
{
    RecordSchemeDevice e;
    std::memset(&e, 0, sizeof e);
    copyText(e.szDevId, sizeof e.szDevId, d->szDevId);
    e.iDevType = int32_t(d->eDevKind);
    e.iChannel = int32_t(d->iChannel);
    e.iStreamType = streamType;
    return e;
}

void showBox(QWidget *parent, const QString &text, bool withCancel)
{
    Q_UNUSED(parent)
    showRecordHint(QObject::tr("Hint"), text, withCancel);
}

} // namespace

RecordSchedule::RecordSchedule(QWidget *parent) : QWidget(parent), ui(new RecordScheduleForm)
{
    buildForm();

    ui->m_treeRecordSchedule->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_schemeName = QString::fromLatin1(kDefaultStrategy);
    std::memset(&m_scheme, 0, sizeof m_scheme);
    m_allStarted = 0;

    connect(this, &RecordSchedule::delDevice, this, &RecordSchedule::onDelDevice);
    connect(ui->m_treeRecordSchedule, &QWidget::customContextMenuRequested, this,
            &RecordSchedule::onCustomContextMenuRequested);

    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(235, 235, 235));
    setPalette(pal);
    setAutoFillBackground(true);

    for (QPushButton *b : {ui->m_btnAddSchedule, ui->m_btnDelSchedule, ui->m_btnAddDevices, ui->m_btnDelDevices,
                           ui->m_btnAdvance, ui->m_btnSave, ui->m_btnOn})
        setButtonSkin(b, SkinMainWindow, QStringLiteral("btnCommon.png"), QStringLiteral("btnCommonA.png"),
                      QStringLiteral("btnCommonA.png"), QStringLiteral("btnCommonA.png"));
    m_titlePixmap = QPixmap(skinFilePath(SkinMainWindow, QStringLiteral("DevManage.png")));

    for (QLabel *l : {ui->m_lblSchTime, ui->m_lblSchDevice}) {
        QFont f = l->font();
        f.setPointSize(11);
        l->setFont(f);
    }

    QTableWidget *t = ui->m_tableDevice;
    t->horizontalHeader()->hide();
    t->verticalHeader()->hide();
    t->horizontalHeader()->setStretchLastSection(true);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setSelectionMode(QAbstractItemView::ExtendedSelection);
    t->setColumnCount(kTableColumns);

    // The week bar inside the time section's label.
    auto *bar = new QHBoxLayout(ui->m_lblSchTime);
    bar->setContentsMargins(0, 0, 0, 0);
    bar->addWidget(new QLabel(tr("  Record time"), ui->m_lblSchTime));
    bar->addSpacerItem(new QSpacerItem(20, 10, QSizePolicy::Fixed, QSizePolicy::Minimum));
    auto *everyDay = new QRadioButton(tr("All day"), ui->m_lblSchTime);
    everyDay->setObjectName(QStringLiteral("btn_every_day"));
    auto *workDay = new QRadioButton(tr("Workday"), ui->m_lblSchTime);
    workDay->setObjectName(QStringLiteral("btn_work_day"));
    auto *custom = new QRadioButton(tr("Custom"), ui->m_lblSchTime);
    custom->setObjectName(QStringLiteral("btn_custom"));
    bar->addWidget(everyDay);
    bar->addWidget(workDay);
    bar->addWidget(custom);
    bar->addSpacerItem(new QSpacerItem(20, 10, QSizePolicy::Fixed, QSizePolicy::Minimum));
    m_btnSaveTime = new QPushButton(tr("Save"), ui->m_lblSchTime);
    m_btnSaveTime->setObjectName(QStringLiteral("btn_save_time"));
    setButtonSkin(m_btnSaveTime, SkinMainWindow, QStringLiteral("btnCommon.png"), QStringLiteral("btnCommonA.png"),
                  QStringLiteral("btnCommonA.png"), QStringLiteral("btnCommonA.png"));
    bar->addWidget(m_btnSaveTime);
    bar->addStretch();
    connect(everyDay, &QRadioButton::clicked, this, &RecordSchedule::onBtnEveryDayClicked);
    connect(workDay, &QRadioButton::clicked, this, &RecordSchedule::onBtnWorkDayClicked);
    connect(custom, &QRadioButton::clicked, this, &RecordSchedule::onBtnCustomClicked);
    connect(m_btnSaveTime, &QPushButton::clicked, this, &RecordSchedule::onBtnSaveTimeClicked);

    const QString dayNames[7] = {tr("Monday"), tr("Tuesday"), tr("Wednesday"), tr("Thursday"),
                                 tr("Friday"),  tr("Saturday"), tr("Sunday")};
    auto *grid = new QGridLayout(ui->m_tableTime);
    for (int i = 0; i < 7; ++i) {
        auto *ctrl = new TimeRangeCtrl(this);
        ctrl->setDayIndex(i);
        QPalette cp = ctrl->palette();
        cp.setColor(QPalette::Window, QColor(160, 160, 160));
        // the scale is drawn in black, also while the day is locked by "All day" or
        // "Workday": the disabled grey would vanish on the grey and green fills
        for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            cp.setColor(g, QPalette::WindowText, Qt::black);
        ctrl->setPalette(cp);
        ctrl->setAutoFillBackground(true);
        ctrl->setToolTip(tr("Drag up the time period for removal"));
        ctrl->setMaxRangeCount(8);
        ctrl->setMinimumHeight(36);
        connect(ctrl, &TimeRangeCtrl::timeRangeChanged, this, &RecordSchedule::onTimeRangeChanged);
        m_timeCtrls[i] = ctrl;
        grid->addWidget(new QLabel(dayNames[i], ui->m_tableTime), i, 0);
        grid->addWidget(ctrl, i, 1);
    }
    grid->setColumnStretch(1, 1);

    QTreeView *tree = ui->m_treeRecordSchedule;
    tree->setContextMenuPolicy(Qt::CustomContextMenu);
    tree->setHeaderHidden(true);
    m_schemeModel = new QStandardItemModel(tree);
    m_schemeModel->setHorizontalHeaderLabels({tr("Record strategy")});
    m_rootItem = new QStandardItem(QIcon(skinFilePath(SkinPlayback, QStringLiteral("icnService.png"))),
                                   tr("Record strategy"));
    m_rootItem->setEditable(false);
    m_schemeModel->appendRow(m_rootItem);
    tree->setModel(m_schemeModel);
    m_schemeIcon = QIcon(skinFilePath(SkinPlayback, QStringLiteral("icnGroup.png")));

    QMetaObject::connectSlotsByName(this);
    reloadSchemeTree();
    m_reloadCount = 0;   // counts the reloads asked for after construction
    ui->m_btnSave->hide();
}

RecordSchedule::~RecordSchedule()
{
    delete ui;
}

void RecordSchedule::buildForm()
{
    setObjectName(QStringLiteral("RecordSchedule"));
    setWindowTitle(QStringLiteral("Form"));
    resize(980, 809);

    auto button = [this](QWidget *parent, const char *name, const QString &text) {
        auto *b = new QPushButton(text, parent);
        b->setObjectName(QLatin1String(name));
        b->setMinimumSize(80, 28);
        return b;
    };

    ui->widget = new QWidget(this);
    ui->widget->setObjectName(QStringLiteral("widget"));
    auto *left = new QVBoxLayout(ui->widget);
    left->setContentsMargins(0, 0, 0, 0);
    auto *schemeButtons = new QHBoxLayout;
    schemeButtons->setSpacing(4);
    ui->m_btnAddSchedule = button(ui->widget, "m_btnAddSchedule", tr("Add Strategy"));
    ui->m_btnDelSchedule = button(ui->widget, "m_btnDelSchedule", tr("Delete Strategy"));
    for (QPushButton *b : {ui->m_btnAddSchedule, ui->m_btnDelSchedule})
        b->setMinimumWidth(0);
    schemeButtons->addWidget(ui->m_btnAddSchedule);
    schemeButtons->addWidget(ui->m_btnDelSchedule);
    left->addLayout(schemeButtons);
    ui->m_treeRecordSchedule = new QTreeView(ui->widget);
    ui->m_treeRecordSchedule->setObjectName(QStringLiteral("m_treeRecordSchedule"));
    left->addWidget(ui->m_treeRecordSchedule);

    auto *right = new QVBoxLayout;
    auto *deviceBar = new QHBoxLayout;
    ui->m_lblSchDevice = new QLabel(tr("  Record Device"), this);
    ui->m_lblSchDevice->setObjectName(QStringLiteral("m_lblSchDevice"));
    ui->m_lblSchDevice->setMinimumHeight(30);
    ui->m_lblSchDevice->setIndent(6);
    deviceBar->addWidget(ui->m_lblSchDevice, 1);
    ui->m_btnAddDevices = button(this, "m_btnAddDevices", tr("Add"));
    ui->m_btnDelDevices = button(this, "m_btnDelDevices", tr("Delete"));
    deviceBar->addWidget(ui->m_btnAddDevices);
    deviceBar->addWidget(ui->m_btnDelDevices);
    right->addLayout(deviceBar);
    ui->m_tableDevice = new QTableWidget(this);
    ui->m_tableDevice->setObjectName(QStringLiteral("m_tableDevice"));
    right->addWidget(ui->m_tableDevice, 2);

    ui->m_lblSchTime = new QLabel(this);
    ui->m_lblSchTime->setObjectName(QStringLiteral("m_lblSchTime"));
    ui->m_lblSchTime->setMinimumHeight(30);
    ui->m_lblSchTime->setIndent(6);
    right->addWidget(ui->m_lblSchTime);
    ui->m_tableTime = new QWidget(this);
    ui->m_tableTime->setObjectName(QStringLiteral("m_tableTime"));
    ui->m_tableTime->setAttribute(Qt::WA_StyledBackground);
    ui->m_tableTime->setStyleSheet(QStringLiteral("#m_tableTime{border:1px solid rgb(130,135,144)}"));
    right->addWidget(ui->m_tableTime, 3);

    auto *bottom = new QHBoxLayout;
    bottom->addStretch();
    ui->m_btnAdvance = button(this, "m_btnAdvance", tr("Configuration"));
    ui->m_btnSave = button(this, "m_btnSave", tr("Save"));
    ui->m_btnOn = button(this, "m_btnOn", tr("Enable"));
    bottom->addWidget(ui->m_btnAdvance);
    bottom->addWidget(ui->m_btnSave);
    bottom->addWidget(ui->m_btnOn);
    right->addLayout(bottom);

    auto *main = new QHBoxLayout(this);
    main->setContentsMargins(6, 6, 6, 6);
    main->addWidget(ui->widget);
    main->addLayout(right, 1);
}

RecordScheduleManager *RecordSchedule::engine() const
{
    return RecordScheduleManager::instance();
}

bool &RecordSchedule::running(const QString &name)
{
    // A name not yet in the map counts as not running and is added so.
    return m_runningSchemes[name.toUtf8()];
}

QRadioButton *RecordSchedule::presetButton(const QString &objectName) const
{
    return ui->m_lblSchTime->findChild<QRadioButton *>(objectName);
}

void RecordSchedule::writeBackWakeSave(const RecordScheme *scheme)
{
    if (RecordScheduleManager *e = engine()) {
        e->updateScheme(scheme);
        e->notifySchemeChanged(scheme);
        e->saveScheme(scheme);
    }
}

void RecordSchedule::writeBackSave(const RecordScheme *scheme)
{
    if (RecordScheduleManager *e = engine()) {
        e->updateScheme(scheme);
        e->saveScheme(scheme);
    }
}

void RecordSchedule::setOnText(const QString &text)
{
    ui->m_btnOn->setText(text);
}

bool RecordSchedule::isOnDisplay(const RecordScheme *scheme) const
{
    return nameText(*scheme) == m_schemeName;
}

void RecordSchedule::setEditorsEnabled(bool enabled)
{
    for (TimeRangeCtrl *c : m_timeCtrls)
        c->setEnabled(enabled);
}

bool RecordSchedule::askQuestion(const QString &text)
{
    if (questionAnswer())
        return questionAnswer()(text);
    QMessageBox box(QMessageBox::Question, tr("Hint"), text, QMessageBox::NoButton, this,
                    Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    box.setTextFormat(Qt::PlainText);
    QPushButton *ok = box.addButton(tr("OK"), QMessageBox::AcceptRole);
    box.addButton(tr("Cancel"), QMessageBox::RejectRole);
    box.exec();
    return box.clickedButton() == ok;
}

void RecordSchedule::setDialogsForTests(NameAsker names, DevicePicker devices, AdvancedEditor advanced)
{
    m_askName = std::move(names);
    m_pickDevices = std::move(devices);
    m_editAdvanced = std::move(advanced);
}

void RecordSchedule::setQuestionAnswer(QuestionAnswer answer)
{
    questionAnswer() = std::move(answer);
}

// ---------------------------------------------------------------- tree and display

QStandardItem *RecordSchedule::appendSchemeItem(const QString &name)
{
    if (name.isEmpty())
        return nullptr;
    auto *item = new QStandardItem(m_schemeIcon, name);
    item->setEditable(false);
    m_rootItem->appendRow(item);
    return item;
}

void RecordSchedule::reloadSchemeTree()
{
    ++m_reloadCount;
    m_rootItem->removeRows(0, m_rootItem->rowCount());
    RecordScheduleManager *e = engine();
    QList<RecordScheme *> copies;
    if (e)
        e->getSchemeList(copies);
    for (RecordScheme *s : copies)
        if (s->schName[0])
            appendSchemeItem(nameText(*s));
    ui->m_treeRecordSchedule->expandAll();

    if (m_rootItem->rowCount() > 0) {
        ui->m_treeRecordSchedule->selectionModel()->setCurrentIndex(m_rootItem->child(0)->index(),
                                                                     QItemSelectionModel::ClearAndSelect);
        for (RecordScheme *s : copies) {
            const QString name = nameText(*s);
            running(name) = false;
            if (!s->iTurnOn)
                continue;
            auto fresh = std::make_unique<RecordScheme>();
            std::memset(fresh.get(), 0, sizeof(RecordScheme));
            if (e->getScheme(name, fresh.get()) != 0 || fresh->iDevCount <= 0 || fresh->iStoragePathCount <= 0)
                continue;
            bool qualifies = false;
            const int paths = std::min(fresh->iStoragePathCount, kRecordSchemeMaxPaths);
            for (int i = 0; i < paths && !qualifies; ++i) {
                const QString path = storagePathAt(*fresh, i);
                if (path.isEmpty() || !QDir().mkpath(path))
                    continue;
                uint64_t gb = 0;
                qualifies = getDiskFreeSpaceGB(path, &gb) && gb >= 1;
            }
            if (qualifies) {
                running(name) = true;
                e->startRecordSchedule(name);
            }
        }
        m_restartPending = 0;
        loadScheme(m_schemeName);
    }
    qDeleteAll(copies);
}

int RecordSchedule::loadScheme(const QString &name)
{
    RecordScheduleManager *e = engine();
    auto copy = std::make_unique<RecordScheme>();
    std::memset(copy.get(), 0, sizeof(RecordScheme));
    if (!e || e->getScheme(name, copy.get()) != 0)
        return -1;
    showScheme(copy.get());
    return 0;
}

void RecordSchedule::showDayRanges(int day, const RecordSchemeDay &stored)
{
    TimeRangeCtrl *c = m_timeCtrls[day];
    c->clearRanges();
    const int count = std::clamp(stored.iRangeCount, 0, kRecordSchemeMaxRanges);
    for (int k = 0; k < count; ++k) {
        TimeRangePtr r = timeRangeFromMinutes(stored.ranges[k].sStartMinute, stored.ranges[k].sEndMinute, c->dayStart());
        r->bValid = 1;
        r->iType = 0;
        r->iColor = 0;
        c->addRange(r);
    }
}

int RecordSchedule::showScheme(const RecordScheme *scheme)
{
    if (!scheme)
        return -1;
    if (scheme != &m_scheme)
        std::memcpy(&m_scheme, scheme, sizeof m_scheme);

    const QString name = nameText(m_scheme);
    const bool runs = engine() && engine()->isScheduleRunning(&m_scheme);
    running(name) = runs;
    setOnText(runs ? tr("Stop") : tr("Start"));

    for (int i = 0; i < 7; ++i)
        showDayRanges(i, m_scheme.weekSchedule[i]);

    bool allDay = true;
    for (const RecordSchemeDay &d : m_scheme.weekSchedule)
        allDay = allDay && isWholeDay(d);
    bool workDay = m_scheme.weekSchedule[5].iRangeCount == 0 && m_scheme.weekSchedule[6].iRangeCount == 0;
    for (int i = 0; i < 5 && workDay; ++i) {
        const RecordSchemeDay &d = m_scheme.weekSchedule[i];
        workDay = d.iRangeCount == 1 && !isWholeDay(d) && d.ranges[0].sStartMinute >= 480 &&
                  d.ranges[0].sEndMinute <= 1080;
    }
    presetButton(QStringLiteral("btn_every_day"))->setChecked(allDay);
    presetButton(QStringLiteral("btn_work_day"))->setChecked(workDay);
    if (allDay || workDay) {
        setEditorsEnabled(false);
    } else {
        presetButton(QStringLiteral("btn_custom"))->setChecked(true);
        setEditorsEnabled(true);
    }

    QTableWidget *t = ui->m_tableDevice;
    t->clearContents();
    t->setRowCount(0);
    const int n = std::min(m_scheme.iDevCount, kRecordSchemeMaxDevices);
    if (n > 0) {
        t->setRowCount((n + kTableColumns - 1) / kTableColumns);
        for (int k = 0; k < n; ++k) {
            auto *item = new QTableWidgetItem(entryText(m_scheme.devices[k]));
            item->setData(Qt::UserRole, k);
            item->setTextAlignment(Qt::AlignCenter);
            t->setItem(k / kTableColumns, k % kTableColumns, item);
        }
    }
    return 0;
}

QString RecordSchedule::entryText(const RecordSchemeDevice &entry)
{
    const QByteArray id = fieldBytes(entry.szDevId);
    DevInfoManager *reg = registry();
    DKV_DEV_INFO *device = nullptr;
    if (!reg || reg->getChannelInfoByDevId(id.constData(), 0, &device) != 0 || !device) {
        logPrintf(3, "not found device by id, id=%s,ch=%d", id.constData(), entry.iChannel);
        return QString::asprintf("%s_CH_%d", id.constData(), entry.iChannel);
    }
    const QByteArray devName = fieldBytes(device->szDevName);
    if (!isParentKind(device))
        return QString::fromUtf8(devName);
    const QString key = QStringLiteral("%1-CH-%2").arg(QString::fromUtf8(fieldBytes(device->szDevKey))).arg(entry.iChannel);
    DKV_DEV_INFO *channel = nullptr;
    if (reg->getDevInfo(key, &channel) != 0 || !channel)
        return QString::fromUtf8(devName) + QStringLiteral("_CH_%1").arg(entry.iChannel);
    // Channel names are kept in the devices' 8-bit code page (GBK).
    static QTextCodec *const gbk = QTextCodec::codecForName("GBK");
    const QByteArray channelName = fieldBytes(channel->szDevName);
    const QString decoded = gbk ? gbk->toUnicode(channelName) : QString::fromLocal8Bit(channelName);
    return QString::fromUtf8(devName) + QLatin1Char('_') + decoded;
}

// ---------------------------------------------------------------- the week bar

void RecordSchedule::onBtnSaveTimeClicked(bool)
{
    for (int i = 0; i < 7; ++i) {
        RecordSchemeDay &day = m_scheme.weekSchedule[i];
        const TimeRangeList ranges = m_timeCtrls[i]->ranges();
        const int64_t dayStart = m_timeCtrls[i]->dayStart();
        std::memset(&day, 0, sizeof day);
        int k = 0;
        for (const TimeRangePtr &r : ranges) {
            if (k >= kRecordSchemeMaxRanges)
                break;
            day.ranges[k].sStartMinute = int16_t(timeRangeStartMinute(*r, dayStart));
            day.ranges[k].sEndMinute = int16_t(timeRangeEndMinute(*r, dayStart));
            ++k;
        }
        day.iRangeCount = k;
    }
    writeBackWakeSave(&m_scheme);
}

void RecordSchedule::onBtnEveryDayClicked(bool)
{
    for (TimeRangeCtrl *c : m_timeCtrls) {
        c->clearRanges();
        c->setWholeDay(0, kTimeRangeDefaultColor);
        c->setEnabled(false);
    }
}

void RecordSchedule::onBtnWorkDayClicked(bool)
{
    for (int i = 0; i < 7; ++i) {
        TimeRangeCtrl *c = m_timeCtrls[i];
        c->clearRanges();
        c->setEnabled(false);
        if (i < 5) {
            auto r = std::make_shared<_TimeRangeRecord>();
            r->iStartTime = c->timeOfDay(8, 0, 0);
            r->iEndTime = c->timeOfDay(17, 59, 59);
            r->iType = 0;
            r->iColor = kTimeRangeDefaultColor;
            c->addRange(r);
        }
    }
}

void RecordSchedule::onBtnCustomClicked(bool)
{
    for (int i = 0; i < 7; ++i)
        showDayRanges(i, m_scheme.weekSchedule[i]);
    presetButton(QStringLiteral("btn_custom"))->setChecked(true);
    setEditorsEnabled(true);
}

void RecordSchedule::onTimeRangeChanged(int) {}

// ---------------------------------------------------------------- strategies

void RecordSchedule::on_m_treeRecordSchedule_clicked(const QModelIndex &index)
{
    if (!index.isValid() || !index.parent().isValid())
        return;   // the root row
    const QString text = index.data(Qt::DisplayRole).toString();
    if (text == m_schemeName)
        return;
    m_schemeName = text;
    m_restartPending = 0;
    m_removeEntries.clear();
    std::memset(&m_scheme, 0, sizeof m_scheme);
    loadScheme(m_schemeName);
}

void RecordSchedule::on_m_btnAddSchedule_clicked()
{
    QString name;
    bool accepted;
    if (m_askName) {
        accepted = m_askName(&name);
    } else {
        AddstrategyDlg dlg(&name, this);
        accepted = dlg.exec() == QDialog::Accepted;
    }
    if (!accepted)
        return;
    name = name.trimmed();
    RecordScheduleManager *e = engine();
    if (name.isEmpty() || !e || e->hasScheme(name))
        return;
    presetButton(QStringLiteral("btn_every_day"))->setChecked(true);
    e->addScheme(name);
    QStandardItem *row = appendSchemeItem(name);
    m_schemeName = name;
    loadScheme(name);
    if (row)
        ui->m_treeRecordSchedule->selectionModel()->setCurrentIndex(row->index(), QItemSelectionModel::ClearAndSelect);
    ui->m_treeRecordSchedule->setFocus();
}

void RecordSchedule::on_m_btnDelSchedule_clicked()
{
    const QModelIndex current = ui->m_treeRecordSchedule->currentIndex();
    if (!current.isValid() || !current.parent().isValid())
        return;
    const QString name = current.data(Qt::DisplayRole).toString();
    if (name == QLatin1String(kDefaultStrategy))
        return;
    RecordScheduleManager *e = engine();
    auto copy = std::make_unique<RecordScheme>();
    std::memset(copy.get(), 0, sizeof(RecordScheme));
    if (!e || e->getScheme(name, copy.get()) != 0)
        return;
    const bool recording = copy->iTurnOn && running(name);
    const QString text = recording ? tr("The strategy is in the record, are you sure you want to delete it?")
                                   : tr("Are you sure you want to delete this strategy?");
    if (!askQuestion(text))
        return;
    e->stopRecordSchedule(name);
    running(name) = false;
    setOnText(tr("Enable"));
    if (e->deleteScheme(name) != 0)
        return;
    m_runningSchemes.remove(name.toUtf8());
    QStandardItem *item = m_schemeModel->itemFromIndex(current);
    if (item && item->parent())
        item->parent()->removeRow(item->row());
    on_m_treeRecordSchedule_clicked(ui->m_treeRecordSchedule->currentIndex());
}

void RecordSchedule::on_m_btnAddDevices_clicked()
{
    auto copy = std::make_unique<RecordScheme>();
    std::memcpy(copy.get(), &m_scheme, sizeof(RecordScheme));
    bool accepted;
    if (m_pickDevices) {
        accepted = m_pickDevices(copy.get());
    } else {
        recordAddDevicesDlg dlg(copy.get(), this);
        const QRect screen = screenGeometryAt(QCursor::pos());
        QRect area = screen;
        if (QScreen *s = QGuiApplication::screenAt(QCursor::pos()))
            area = s->availableGeometry();
        QSize size(2 * screen.width() / 5, screen.height() / 2);
        if (screen.width() >= 2560)
            size = QSize(1500, 870);
        dlg.resize(size);
        dlg.move(area.center() - QPoint(size.width() / 2, size.height() / 2));
        accepted = dlg.exec() == QDialog::Accepted;
    }
    if (!accepted)
        return;
    showScheme(copy.get());
    writeBackWakeSave(&m_scheme);
    if (m_scheme.iTurnOn && !running(m_schemeName)) {
        running(m_schemeName) = true;
        if (engine())
            engine()->startRecordSchedule(m_schemeName);
        setOnText(tr("Stop"));
    }
}

QList<QTableWidgetItem *> RecordSchedule::selectedDeviceItems() const
{
    QList<QTableWidgetItem *> out;
    const QTableWidget *t = ui->m_tableDevice;
    for (const QTableWidgetSelectionRange &range : t->selectedRanges())
        for (int r = range.topRow(); r <= range.bottomRow(); ++r)
            for (int c = range.leftColumn(); c <= range.rightColumn(); ++c)
                if (QTableWidgetItem *item = t->item(r, c))
                    out.append(item);
    return out;
}

int RecordSchedule::entriesOfItems(const QList<QTableWidgetItem *> &items)
{
    int added = 0;
    for (QTableWidgetItem *item : items) {
        if (item->text().isEmpty())
            continue;
        bool ok = false;
        const int index = item->data(Qt::UserRole).toInt(&ok);
        if (!ok || index < 0 || index >= std::min(m_scheme.iDevCount, kRecordSchemeMaxDevices))
            continue;
        m_removeEntries.append(m_scheme.devices[index]);
        ++added;
    }
    return added;
}

void RecordSchedule::removeSchemeEntries(RecordScheme *scheme, const QList<RecordSchemeDevice> &entries)
{
    if (!scheme)
        return;
    QList<RecordSchemeDevice> kept;
    const int n = std::clamp(scheme->iDevCount, 0, kRecordSchemeMaxDevices);
    for (int i = 0; i < n; ++i) {
        const RecordSchemeDevice &e = scheme->devices[i];
        const bool listed = std::any_of(entries.begin(), entries.end(),
                                        [&](const RecordSchemeDevice &x) { return sameEntry(e, x); });
        if (!listed)
            kept.append(e);
    }
    std::memset(scheme->devices, 0, sizeof scheme->devices);
    for (int i = 0; i < kept.size(); ++i)
        scheme->devices[i] = kept[i];
    scheme->iDevCount = kept.size();
}

void RecordSchedule::on_m_btnDelDevices_clicked()
{
    const QList<QTableWidgetItem *> items = selectedDeviceItems();
    if (items.isEmpty()) {
        showBox(this, tr("Please select the device you want to delete!"), true);
        return;
    }
    auto copy = std::make_unique<RecordScheme>();
    std::memcpy(copy.get(), &m_scheme, sizeof(RecordScheme));
    if (entriesOfItems(items) == 0) {
        showBox(this, tr("Please select the device you want to delete!"), true);
        return;
    }
    removeSchemeEntries(copy.get(), m_removeEntries);
    writeBackWakeSave(copy.get());
    if (RecordScheduleManager *e = engine())
        for (const RecordSchemeDevice &entry : m_removeEntries)
            e->stopSchemeDeviceRecord(entry);
    m_removeEntries.clear();
    showScheme(copy.get());
    if (copy->iDevCount == 0 && running(nameText(*copy)))
        stopSchedule(copy.get());
}

void RecordSchedule::on_m_btnAdvance_clicked()
{
    auto copy = std::make_unique<RecordScheme>();
    std::memcpy(copy.get(), &m_scheme, sizeof(RecordScheme));
    bool accepted;
    bool changed = false;
    if (m_editAdvanced) {
        accepted = m_editAdvanced(copy.get(), &changed);
    } else {
        recordAdvanceConfigDlg dlg(copy.get(), this);
        accepted = dlg.exec() == QDialog::Accepted;
        changed = dlg.m_bChanged;
    }
    if (!accepted)
        return;
    if (running(m_schemeName))
        m_restartPending = changed ? 1 : 0;
    std::memcpy(&m_scheme, copy.get(), sizeof(RecordScheme));
    on_m_btnSave_clicked();
}

void RecordSchedule::on_m_btnSave_clicked()
{
    if (m_scheme.iDevCount <= 0) {
        showBox(this, tr("Please add at least one device"), true);
        return;
    }
    if (m_scheme.iStoragePathCount <= 0) {
        showBox(this, tr("Please add at least one video save path"), true);
        return;
    }
    onBtnSaveTimeClicked(false);
    bool stopped = false;
    if (m_restartPending && running(m_schemeName)) {
        m_restartPending = 0;
        stopSchedule(&m_scheme);
        stopped = true;
    }
    writeBackWakeSave(&m_scheme);
    if (stopped)
        on_m_btnOn_clicked();
}

void RecordSchedule::on_m_btnOn_clicked()
{
    RecordScheduleManager *e = engine();
    auto copy = std::make_unique<RecordScheme>();
    std::memset(copy.get(), 0, sizeof(RecordScheme));
    if (e)
        e->getScheme(m_schemeName, copy.get());
    if (copy->iDevCount <= 0) {
        showBox(this, tr("Please add at least one device"), false);
        return;
    }
    if (copy->iStoragePathCount <= 0) {
        showBox(this, tr("Please add at least one video save path"), false);
        return;
    }
    bool usable = false;
    const int paths = std::min(copy->iStoragePathCount, kRecordSchemeMaxPaths);
    for (int i = 0; i < paths && !usable; ++i) {
        const QString path = storagePathAt(*copy, i);
        usable = !path.isEmpty() && QDir().mkpath(path);
    }
    if (!usable) {
        showBox(this, tr("No available disk, please configure the disk"), false);
        return;
    }
    bool &state = running(m_schemeName);
    state = !state;
    const bool nowRunning = state;
    if (nowRunning) {
        copy->iTurnOn = 1;
        e->startRecordSchedule(m_schemeName);
        setOnText(tr("Stop"));
    } else {
        copy->iTurnOn = 0;
        e->stopRecordSchedule(m_schemeName);
        setOnText(tr("Start"));
    }
    emit scheduleRecordMarksChanged(m_schemeName, nowRunning);
    std::memcpy(&m_scheme, copy.get(), sizeof(RecordScheme));
    writeBackSave(&m_scheme);
}

void RecordSchedule::onCustomContextMenuRequested(const QPoint &pos)
{
    const QModelIndex index = ui->m_treeRecordSchedule->indexAt(pos);
    if (index.isValid() && index.parent().isValid())
        return;
    QMenu menu(this);
    if (m_allStarted == 1)
        connect(menu.addAction(tr("Stop record")), &QAction::triggered, this, &RecordSchedule::onStopAllSchedule);
    else
        connect(menu.addAction(tr("Start record")), &QAction::triggered, this, &RecordSchedule::onStartAllSchedule);
    menu.exec(QCursor::pos());
}

void RecordSchedule::onStartAllSchedule()
{
    m_allStarted = 1;
    RecordScheduleManager *e = engine();
    if (!e)
        return;
    QList<RecordScheme *> copies;
    e->getSchemeList(copies);
    for (RecordScheme *s : copies) {
        const QString name = nameText(*s);
        if (s->iDevCount == 0 && name == QLatin1String(kDefaultStrategy)) {
            fillDefaultScheme(s);
            // Show what was filled, so the tree's selection and the working copy agree.
            if (s->iDevCount > 0) {
                m_schemeName = name;
                m_restartPending = 0;
                m_removeEntries.clear();
                for (int r = 0; r < m_rootItem->rowCount(); ++r)
                    if (m_rootItem->child(r)->text() == name)
                        ui->m_treeRecordSchedule->selectionModel()->setCurrentIndex(
                            m_rootItem->child(r)->index(), QItemSelectionModel::ClearAndSelect);
            }
        }
        if (s->iDevCount <= 0 || s->iStoragePathCount <= 0 || running(name))
            continue;
        s->iTurnOn = 1;
        running(name) = true;
        e->startRecordSchedule(name);
        if (name == m_schemeName) {
            setOnText(tr("Stop"));
            m_scheme.iTurnOn = 1;
        }
        emit scheduleRecordMarksChanged(name, true);
        writeBackSave(s);
    }
    qDeleteAll(copies);
}

void RecordSchedule::fillDefaultScheme(RecordScheme *scheme)
{
    DevInfoManager *reg = registry();
    RecordScheduleManager *e = engine();
    if (!scheme || !reg || !e)
        return;
    QMap<QString, DKV_DEV_INFO *> devices;
    reg->getDevInfoMap(devices, false);
    for (DKV_DEV_INFO *d : devices) {
        if (d->iChannel == 0)
            continue;
        if (scheme->iDevCount >= RecordSchedule::kGroupSchemeLimit)
            break;
        if (!isRecordableDevice(d))
            continue;
        QStringList holders;
        if (e->getSchemeNamesWithDevice(d, holders) && !holders.isEmpty())
            continue;
        scheme->devices[scheme->iDevCount] = entryOf(d, scheme->devices[0].iStreamType);
        ++scheme->iDevCount;
        showScheme(scheme);
        writeBackWakeSave(&m_scheme);
    }
}

void RecordSchedule::onStopAllSchedule()
{
    m_allStarted = 0;
    RecordScheduleManager *e = engine();
    if (!e)
        return;
    QList<RecordScheme *> copies;
    e->getSchemeList(copies);
    for (RecordScheme *s : copies) {
        const QString name = nameText(*s);
        if (!running(name))
            continue;
        s->iTurnOn = 0;
        running(name) = false;
        e->stopRecordSchedule(name);
        setOnText(tr("Start"));
        if (name == m_schemeName)
            m_scheme.iTurnOn = 0;
        emit scheduleRecordMarksChanged(name, false);
        writeBackSave(s);
    }
    qDeleteAll(copies);
}

void RecordSchedule::stopSchedule(const RecordScheme *scheme)
{
    if (!scheme)
        return;
    const QString name = nameText(*scheme);
    running(name) = false;
    if (engine())
        engine()->stopRecordSchedule(name);
    if (isOnDisplay(scheme))
        setOnText(tr("Start"));
}

// ---------------------------------------------------------------- services for the main window

QList<DKV_DEV_INFO *> RecordSchedule::getGroupDevices(const QString &group) const
{
    QList<DKV_DEV_INFO *> out;
    DevInfoManager *reg = registry();
    if (!reg)
        return out;
    QMap<QString, DKV_DEV_INFO *> devices;
    reg->getDevInfoMap(devices, false);
    const QByteArray wanted = group.toUtf8();
    for (DKV_DEV_INFO *d : devices) {
        if (isParentKind(d) && d->iChannel == 0)
            continue;   // the record that stands for its channels
        if (fieldBytes(d->szGroupName) != wanted || !isRecordableDevice(d))
            continue;
        out.append(d);
    }
    return out;
}

int RecordSchedule::countGroupDevicesInOtherSchemes(const QString &group, const QString &chosen) const
{
    RecordScheduleManager *e = engine();
    if (!e)
        return 0;
    int count = 0;
    for (DKV_DEV_INFO *d : getGroupDevices(group)) {
        QStringList names;
        e->getSchemeNamesWithDevice(d, names);
        if (names.size() >= 2 || (names.size() == 1 && names.first() != chosen))
            ++count;
    }
    return count;
}

bool RecordSchedule::removeGroupDevicesFromOtherSchemes(const QString &group, const QString &chosen)
{
    const QList<DKV_DEV_INFO *> groupDevices = getGroupDevices(group);
    RecordScheduleManager *e = engine();
    if (groupDevices.isEmpty() || !e)
        return false;
    QList<RecordScheme *> copies;
    e->getSchemeList(copies);
    for (RecordScheme *s : copies) {
        if (nameText(*s) == chosen)
            continue;
        // Only the group's own channels: id, kind and channel, as the conflict count
        // matches them, so other channels of the same recorder stay in the strategy.
        QList<RecordSchemeDevice> collected;
        const int n = std::clamp(s->iDevCount, 0, kRecordSchemeMaxDevices);
        for (int i = 0; i < n; ++i)
            for (DKV_DEV_INFO *d : groupDevices)
                if (entryMatchesDevice(s->devices[i], d) && s->devices[i].iChannel == int32_t(d->iChannel))
                    collected.append(s->devices[i]);
        if (collected.isEmpty())
            continue;
        removeSchemeEntries(s, collected);
        writeBackWakeSave(s);
        for (const RecordSchemeDevice &entry : collected)
            e->stopSchemeDeviceRecord(entry);
        if (s->iDevCount == 0)
            stopSchedule(s);
        if (nameText(*s) == nameText(m_scheme))
            showScheme(s);
    }
    qDeleteAll(copies);
    return true;
}

bool RecordSchedule::selectScheme(const QString &name)
{
    QStandardItem *match = nullptr;
    for (int r = 0; r < m_rootItem->rowCount() && !match; ++r)
        for (int c = 0; c < m_rootItem->columnCount() && !match; ++c) {
            QStandardItem *item = m_rootItem->child(r, c);
            if (item && item->text() == name && item->index().isValid())
                match = item;
        }
    if (!match)
        return false;
    ui->m_treeRecordSchedule->selectionModel()->setCurrentIndex(match->index(), QItemSelectionModel::ClearAndSelect);
    if (match->text() != m_schemeName) {
        m_schemeName = match->text();
        m_restartPending = 0;
        m_removeEntries.clear();
        std::memset(&m_scheme, 0, sizeof m_scheme);
        loadScheme(m_schemeName);
    }
    removeAllSchemeDevices();
    return true;
}

void RecordSchedule::removeAllSchemeDevices()
{
    ui->m_tableDevice->selectAll();
    const QList<QTableWidgetItem *> items = selectedDeviceItems();
    if (items.isEmpty())
        return;
    auto copy = std::make_unique<RecordScheme>();
    std::memcpy(copy.get(), &m_scheme, sizeof(RecordScheme));
    if (entriesOfItems(items) == 0)
        return;
    removeSchemeEntries(copy.get(), m_removeEntries);
    writeBackWakeSave(copy.get());
    if (RecordScheduleManager *e = engine())
        for (const RecordSchemeDevice &entry : m_removeEntries)
            e->stopSchemeDeviceRecord(entry);
    m_removeEntries.clear();
    showScheme(copy.get());
    if (copy->iDevCount == 0 && running(nameText(*copy)))
        stopSchedule(copy.get());
    ui->m_tableDevice->selectAll();
}

QPair<int, int> RecordSchedule::addGroupDevicesToScheme(const QString &group, QPair<int, int> &result)
{
    auto copy = std::make_unique<RecordScheme>();
    std::memcpy(copy.get(), &m_scheme, sizeof(RecordScheme));
    const QList<DKV_DEV_INFO *> groupDevices = getGroupDevices(group);
    RecordScheduleManager *e = engine();
    int added = 0;
    for (DKV_DEV_INFO *d : groupDevices) {
        if (!e || copy->iDevCount >= RecordSchedule::kGroupSchemeLimit)
            break;
        QStringList holders;
        e->getSchemeNamesWithDevice(d, holders);
        if (!holders.isEmpty() && !holders.contains(nameText(*copy)))
            continue;
        copy->devices[copy->iDevCount] = entryOf(d, copy->devices[0].iStreamType);
        ++copy->iDevCount;
        ++added;
        showScheme(copy.get());
        writeBackWakeSave(&m_scheme);
    }
    if (added > 0)
        on_m_btnOn_clicked();
    result = qMakePair(added, int(groupDevices.size()));
    return result;
}

void RecordSchedule::stopGroupSchemes(const QString &group)
{
    RecordScheduleManager *e = engine();
    if (!e)
        return;
    for (DKV_DEV_INFO *d : getGroupDevices(group)) {
        QList<RecordScheme *> copies;
        e->getSchemesWithDevice(d, copies);
        for (RecordScheme *s : copies) {
            const QString name = nameText(*s);
            if (!running(name))
                continue;
            s->iTurnOn = 0;
            running(name) = false;
            e->stopRecordSchedule(name);
            emit scheduleRecordMarksChanged(name, false);
            writeBackSave(s);
            if (name == m_schemeName) {
                setOnText(tr("Start"));
                // Keep the working copy in step, so a later Save cannot enable it again.
                m_scheme.iTurnOn = 0;
            }
        }
        qDeleteAll(copies);
    }
}

void RecordSchedule::stopAllSchedules()
{
    ++m_stopAllCount;
    RecordScheduleManager *e = engine();
    if (!e)
        return;
    QList<RecordScheme *> copies;
    e->getSchemeList(copies);
    for (RecordScheme *s : copies) {
        auto fresh = std::make_unique<RecordScheme>();
        std::memset(fresh.get(), 0, sizeof(RecordScheme));
        if (e->getScheme(nameText(*s), fresh.get()) == 0)
            stopSchedule(fresh.get());
    }
    qDeleteAll(copies);
}

void RecordSchedule::onRecordScheduleToStop(QString schName, int reason)
{
    ++m_stopRequests;
    m_lastStopped = schName;
    m_lastReason = reason;
    RecordScheduleManager *e = engine();
    auto copy = std::make_unique<RecordScheme>();
    std::memset(copy.get(), 0, sizeof(RecordScheme));
    if (!e || e->getScheme(schName, copy.get()) != 0)
        return;
    running(schName) = false;
    copy->iTurnOn = 0;
    writeBackSave(copy.get());
    e->stopRecordSchedule(schName);
    if (schName == m_schemeName) {
        setOnText(tr("Start"));
        // Keep the working copy in step, so a later Save cannot enable it again.
        m_scheme.iTurnOn = 0;
    }
    if (reason == 1)
        showBox(this, tr("There is not enough storage space to save the video file."), true);
    else if (reason == 2)
        showBox(this, tr("There is not enough disk space, the video will stop."), true);
}

void RecordSchedule::onDelDevice(DKV_DEV_INFO *dev)
{
    RecordScheduleManager *e = engine();
    if (!dev || !e || isCloudDevice(dev))
        return;
    // A whole device takes every channel with it; a channel record only its own channel.
    const bool channelRecord = isParentKind(dev) && dev->iChannel > 0;
    QList<RecordScheme *> copies;
    e->getSchemeList(copies);
    for (RecordScheme *s : copies) {
        QList<RecordSchemeDevice> collected;
        const int n = std::clamp(s->iDevCount, 0, kRecordSchemeMaxDevices);
        for (int i = 0; i < n; ++i)
            if (entryMatchesDevice(s->devices[i], dev) &&
                (!channelRecord || s->devices[i].iChannel == int32_t(dev->iChannel)))
                collected.append(s->devices[i]);
        if (collected.isEmpty())
            continue;
        removeSchemeEntries(s, collected);
        writeBackWakeSave(s);
        for (const RecordSchemeDevice &entry : collected)
            e->stopSchemeDeviceRecord(entry);
        if (s->iDevCount == 0)
            stopSchedule(s);
        if (nameText(*s) == nameText(m_scheme)) {
            std::memcpy(&m_scheme, s, sizeof m_scheme);
            showScheme(&m_scheme);
        }
    }
    qDeleteAll(copies);
}

// ---------------------------------------------------------------- painting and size

void RecordSchedule::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    if (m_titlePixmap.isNull())
        return;
    QPainter p(this);
    for (QLabel *l : {ui->m_lblSchDevice, ui->m_lblSchTime})
        p.drawPixmap(QRect(l->mapTo(this, QPoint(0, 0)), l->size()), m_titlePixmap);
}

// The two strategy buttons share the left panel; the skin's 12-point text is cut there by
// wider fonts, so the largest size at which both captions fit is chosen.
void RecordSchedule::fitStrategyButtons(int panelWidth)
{
    const QList<QPushButton *> buttons{ui->m_btnAddSchedule, ui->m_btnDelSchedule};
    // half the panel less the spacing between them and the skin image's edges
    const int room = (panelWidth - 4) / 2 - 10;
    int points = 12;
    for (; points > 7; --points) {
        QFont f = ui->m_btnAddSchedule->font();
        f.setPointSize(points);
        const QFontMetrics metrics(f);
        bool fits = true;
        for (QPushButton *b : buttons)
            fits = fits && metrics.horizontalAdvance(b->text()) <= room;
        if (fits)
            break;
    }
    if (points == m_strategyButtonPoints)
        return;
    m_strategyButtonPoints = points;
    const QString sheet = buttonSkinStyleSheet(SkinMainWindow, QStringLiteral("btnCommon.png"),
                                               QStringLiteral("btnCommonA.png"), QStringLiteral("btnCommonA.png"),
                                               QStringLiteral("btnCommonA.png"), QString())
        + QStringLiteral("QPushButton {font-size:%1pt;}").arg(points);
    for (QPushButton *b : buttons)
        b->setStyleSheet(sheet);
}

void RecordSchedule::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int panel = mainWindowScreenWidth() < 2560 ? 230 : 460;
    ui->widget->setFixedWidth(panel);
    fitStrategyButtons(panel);
    QTimer::singleShot(100, this, [this] {
        const int w = ui->m_tableDevice->width() / kTableColumns;
        for (int c = 0; c < kTableColumns - 1; ++c)
            ui->m_tableDevice->setColumnWidth(c, w);
    });
}
