#include "st_time_video_widget.h"

#include "app_globals.h"
#include "push_button.h"
#include "record_cfg_document.h"
#include "remote_cfg_store.h"
#include "t_dev_capability_info.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDateTimeEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

namespace {

QString timeVideoWidgetTr(const char *text)
{
    return QCoreApplication::translate("QWidget", text);
}

const char *const kTimeVideoDayNames[] = {
    QT_TRANSLATE_NOOP("ST_TimeVideo_Widget", "Sunday"),   QT_TRANSLATE_NOOP("ST_TimeVideo_Widget", "Monday"),
    QT_TRANSLATE_NOOP("ST_TimeVideo_Widget", "Tuesday"),  QT_TRANSLATE_NOOP("ST_TimeVideo_Widget", "Wednesday"),
    QT_TRANSLATE_NOOP("ST_TimeVideo_Widget", "Thursday"), QT_TRANSLATE_NOOP("ST_TimeVideo_Widget", "Friday"),
    QT_TRANSLATE_NOOP("ST_TimeVideo_Widget", "Saturday"), QT_TRANSLATE_NOOP("ST_TimeVideo_Widget", "Everyday"),
};

// the day combo's items, in the QWidget context like every combo item
const char *const kTimeVideoDayItems[] = {
    QT_TRANSLATE_NOOP("QWidget", "Sunday"),   QT_TRANSLATE_NOOP("QWidget", "Monday"),
    QT_TRANSLATE_NOOP("QWidget", "Tuesday"),  QT_TRANSLATE_NOOP("QWidget", "Wednesday"),
    QT_TRANSLATE_NOOP("QWidget", "Thursday"), QT_TRANSLATE_NOOP("QWidget", "Friday"),
    QT_TRANSLATE_NOOP("QWidget", "Saturday"), QT_TRANSLATE_NOOP("QWidget", "Everyday"),
};

// the shared result and refusal texts, shown in this page's context
const char *const kTimeVideoShared[] = {
    QT_TRANSLATE_NOOP("ST_TimeVideo_Widget", "Configuration successful"),
    QT_TRANSLATE_NOOP("ST_TimeVideo_Widget", "Error"),
    QT_TRANSLATE_NOOP("ST_TimeVideo_Widget", "Configuration failed"),
    QT_TRANSLATE_NOOP("ST_TimeVideo_Widget", "The device configuration has not been read yet"),
};

const char kMediaVideo[] = "VIDEO";
const char kMediaAudioVideo[] = "AV";

// hours and minutes of "hh:mm[:ss...]" in seconds; fewer than two fields count 0
int periodSeconds(const QString &time)
{
    const QStringList f = time.split(QLatin1Char(':'));
    if (f.size() < 2)
        return 0;
    return f[0].toInt() * 3600 + f[1].toInt() * 60;
}

QComboBox *timeVideoCombo(QWidget *parent, const QStringList &items, int width = 200)
{
    auto *box = new QComboBox(parent);
    for (const QString &item : items)
        box->addItem(QIcon(), item);
    box->setFixedWidth(width);
    return box;
}

QLabel *fixedLabel(const QString &text, QWidget *parent, int width)
{
    auto *label = new QLabel(text, parent);
    label->setFixedWidth(width);
    return label;
}

} // namespace

ST_TimeVideo_Widget::ST_TimeVideo_Widget(DKV_DEV_INFO *dev, QWidget *parent) : RecordCfgPage(dev, parent)
{
    Q_UNUSED(kTimeVideoShared);
    const QStringList onOff = {timeVideoWidgetTr("Disable"), timeVideoWidgetTr("Enable")};

    m_group = new QGroupBox(tr("Schedule Record"), this);
    m_group->setStyleSheet(QStringLiteral("QGroupBox::title{color:green;}"));
    m_grid = new QGridLayout;
    m_grid->setContentsMargins(10, 0, 60, 0);

    m_enable = timeVideoCombo(this, onOff);
    m_stream = timeVideoCombo(this, {timeVideoWidgetTr("Main Stream"), timeVideoWidgetTr("Sub Stream"),
                                     timeVideoWidgetTr("Snapshot")});
    m_format = timeVideoCombo(this, {timeVideoWidgetTr("AVI")});
    m_mediaType = new QComboBox(this);
    m_mediaType->addItem(QIcon(), timeVideoWidgetTr("Video"), QString::fromLatin1(kMediaVideo));
    m_mediaType->setFixedWidth(200);
    m_interval = new QLineEdit(this);
    m_interval->setEchoMode(QLineEdit::Normal);
    m_interval->setMaxLength(31);
    m_interval->setFixedWidth(200);
    m_ftp = timeVideoCombo(this, onOff);
    m_email = timeVideoCombo(this, onOff);
    QStringList days;
    for (const char *name : kTimeVideoDayItems)
        days << timeVideoWidgetTr(name);
    m_day = timeVideoCombo(this, days, 100);
    auto makeTimeEdit = [this] {
        auto *edit = new QDateTimeEdit(this);
        edit->setDisplayFormat(QStringLiteral("hh:mm:ss"));
        edit->setTime(QTime::fromString(QStringLiteral("00:00:00"), QStringLiteral("hh:mm:ss")));
        edit->setFixedWidth(100);
        return edit;
    };
    m_from = makeTimeEdit();
    m_to = makeTimeEdit();
    const QString buttonImage = appRootDir + QStringLiteral("/Skin/Default/MainWinodw/") + QStringLiteral("mw_button");
    auto makeButton = [&](const QString &text) {
        auto *b = new PushButton(this);
        b->setButtonText(text);
        b->setImagePath(buttonImage);
        b->setFixedSize(75, 23);
        return b;
    };
    m_addBtn = makeButton(tr("Add"));
    m_deleteBtn = makeButton(tr("Delete"));
    m_saveBtn = makeButton(tr("Save"));

    auto row = [&](int r, std::initializer_list<QWidget *> widgets) {
        auto *line = new QHBoxLayout;
        for (QWidget *w : widgets)
            line->addWidget(w);
        line->addWidget(new QLabel(QString(), this));   // fills the rest of the row
        m_grid->addLayout(line, r, 0);
    };
    row(0, {new QLabel(tr("Schedule Record"), this), m_enable});
    row(1, {new QLabel(tr("Video"), this), m_stream});
    row(2, {new QLabel(tr("Video Format"), this), m_format});
    row(3, {new QLabel(tr("Media Type"), this), m_mediaType});
    row(4, {new QLabel(tr("Snap frequency(1-3600)"), this), m_interval, new QLabel(tr("Seconds per sheet"), this)});
    row(5, {new QLabel(tr("Upload To FTP"), this), m_ftp});
    row(6, {new QLabel(tr("Send To Email"), this), m_email});
    row(7, {fixedLabel(tr("Period"), this, 30), m_day, fixedLabel(tr("From"), this, 30), m_from,
            fixedLabel(tr("To"), this, 30), m_to, m_addBtn, m_deleteBtn});

    m_table = new QTableView(this);
    m_table->setFixedSize(500, 290);
    m_model = new QStandardItemModel(0, 4, this);
    const QString columns[] = {tr("Period"), tr("Date"), tr("Start Time"), tr("End Time")};
    for (int c = 0; c < 4; ++c) {
        m_model->setHeaderData(c, Qt::Horizontal, columns[c]);
        m_model->setHeaderData(c, Qt::Horizontal, int(Qt::AlignLeft | Qt::AlignVCenter), Qt::TextAlignmentRole);
    }
    m_table->setModel(m_model);
    m_header = m_table->horizontalHeader();
    m_table->verticalHeader()->hide();
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->sortByColumn(0, Qt::AscendingOrder);
    m_table->setSortingEnabled(false);
    const int widths[] = {70, 120, 150, 150};
    for (int c = 0; c < 4; ++c)
        m_table->setColumnWidth(c, widths[c]);
    m_grid->addWidget(m_table, 8, 0);

    connect(m_enable, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &ST_TimeVideo_Widget::onClickedComboBoxEnable);
    connect(m_stream, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &ST_TimeVideo_Widget::onClickedComboBoxTimeRecordEnable);
    connect(m_addBtn, &QPushButton::clicked, this, &ST_TimeVideo_Widget::onAddTimeBtnClicked);
    connect(m_deleteBtn, &QPushButton::clicked, this, &ST_TimeVideo_Widget::onDeleteTimeBtnClicked);
    connect(m_table, &QTableView::clicked, this, &ST_TimeVideo_Widget::onTableViewClicked);
    connect(m_saveBtn, &QPushButton::clicked, this, &ST_TimeVideo_Widget::onSaveBtnClicked);

    auto *groupLayout = new QVBoxLayout;
    groupLayout->addLayout(m_grid);
    groupLayout->addLayout(new QGridLayout);
    groupLayout->addStretch(1);
    m_group->setLayout(groupLayout);

    auto *bar = new QWidget(this);
    bar->setFixedSize(200, 50);
    auto *barLayout = new QHBoxLayout;
    barLayout->addWidget(m_saveBtn);
    barLayout->addStretch(16);
    bar->setLayout(barLayout);

    auto *pageLayout = new QVBoxLayout;
    pageLayout->setMargin(5);
    pageLayout->addWidget(m_group);
    pageLayout->addWidget(bar);
    pageLayout->addWidget(new QWidget);
    pageLayout->addSpacing(20);
    pageLayout->addStretch(0);
    setLayout(pageLayout);
}

ST_TimeVideo_Widget::~ST_TimeVideo_Widget() = default;

QString ST_TimeVideo_Widget::tooManyPeriodsText()
{
    return QString::fromUtf8("时段条目不能超过24个");
}

QString ST_TimeVideo_Widget::conflictText()
{
    return QString::fromUtf8("添加失败,请确认时间是否冲突!");
}

QString ST_TimeVideo_Widget::motionConflictText()
{
    return QString::fromUtf8("添加失败,原因:<font color=\"red\">告警设置->移动侦测告警设置->移动侦测设防时间</font> 与 "
                             "<font color=\"red\">存储设置->定时录像</font> 的时间有冲突!");
}

QString ST_TimeVideo_Widget::noSelectionText()
{
    return QString::fromUtf8("请选中一个设备");
}

int ST_TimeVideo_Widget::setCapability(const TDevCapabilityInfo *capability)
{
    if (!capability)
        return -1;
    if (!m_capability)
        m_capability = std::make_unique<TDevCapabilityInfo>();
    *m_capability = *capability;
    // one audio item however often the record comes
    if (capability->audio_support && m_mediaType->findData(QString::fromLatin1(kMediaAudioVideo)) < 0)
        m_mediaType->addItem(QIcon(), timeVideoWidgetTr("Video And Audio"), QString::fromLatin1(kMediaAudioVideo));
    return 0;
}

void ST_TimeVideo_Widget::setSnapshotRowsEnabled(bool enabled)
{
    m_interval->setEnabled(enabled);
    m_ftp->setEnabled(enabled);
    m_email->setEnabled(enabled);
}

void ST_TimeVideo_Widget::setDependentsEnabled(bool enabled)
{
    for (QWidget *w : std::initializer_list<QWidget *>{m_stream, m_format, m_mediaType, m_day, m_from, m_to, m_addBtn,
                                                       m_deleteBtn, m_table, m_header})
        w->setEnabled(enabled);
    setSnapshotRowsEnabled(enabled);
}

void ST_TimeVideo_Widget::onClickedComboBoxEnable(int index)
{
    if (index == 0) {
        m_enable->setCurrentIndex(0);
        setDependentsEnabled(false);
        return;
    }
    m_enable->setCurrentIndex(1);
    setDependentsEnabled(true);
    // uploads and the interval apply to snapshots only
    setSnapshotRowsEnabled(m_stream->currentIndex() == 2);
}

void ST_TimeVideo_Widget::onClickedComboBoxTimeRecordEnable(int index)
{
    setSnapshotRowsEnabled(index == 2);
}

void ST_TimeVideo_Widget::onTableViewClicked(const QModelIndex &)
{
}

void ST_TimeVideo_Widget::onRefreshUI()
{
    const TRecordConfigSection &record = RemoteCfgStore::instance()->RecordConfig;
    const TScheduleRecordValues v = record.ScheduleRecord;

    m_enable->setEnabled(true);
    setDependentsEnabled(true);

    if (v.FileFormat == "AVI")
        m_format->setCurrentIndex(0);
    else if (v.FileFormat == "MP4")
        m_format->setCurrentIndex(1);   // no such item: no current item, and Save keeps "MP4"
    // the item that stands for the stored type, whatever the order of the items
    const int media = v.MediaType == kMediaAudioVideo ? m_mediaType->findData(QString::fromLatin1(kMediaAudioVideo)) : 0;
    m_mediaType->setCurrentIndex(media < 0 ? 0 : media);
    m_refreshedInterval = QString::fromStdString(v.JpegInterval);
    m_interval->setText(m_refreshedInterval);
    m_ftp->setCurrentIndex(v.FtpUpload == "0" ? 0 : 1);
    m_email->setCurrentIndex(v.EmailUpload == "0" ? 0 : 1);

    if (v.LocalStore == "0" && v.RemoteStore == "0") {
        m_enable->setCurrentIndex(0);
        setDependentsEnabled(false);
        // a change of the stream runs its slot, which may enable the snapshot rows again
        m_stream->setCurrentIndex(v.Stream == "3" ? 2 : v.Stream == "2" ? 1 : 0);
    } else {
        m_enable->setCurrentIndex(1);
        setDependentsEnabled(true);
        if (v.Stream == "3") {
            m_stream->setCurrentIndex(2);
            setSnapshotRowsEnabled(true);
        } else {
            m_stream->setCurrentIndex(v.Stream == "2" ? 1 : 0);
            setSnapshotRowsEnabled(false);
        }
    }
    refreshTimeTable();
    // local storage off locks the page but for Save
    if (record.Common.LocalEnable == "0") {
        m_enable->setEnabled(false);
        setDependentsEnabled(false);
    }
    m_refreshedEnable = m_enable->currentIndex();
    markConfigRead();
}

void ST_TimeVideo_Widget::refreshTimeTable()
{
    m_model->removeRows(0, m_model->rowCount());
    const QStringList &spans = RemoteCfgStore::instance()->RecordConfig.TimeSpanList;
    for (int i = 0; i < spans.size(); ++i) {
        const QStringList f = spans[i].split(QLatin1Char(';'));
        if (f.size() < 3)
            continue;
        const int day = f[0].size() == 1 ? f[0][0].unicode() - '0' : -1;
        const QString dayName = day >= 0 && day <= 7 ? tr(kTimeVideoDayNames[day]) : QString();
        const QString cells[] = {QString::number(i), dayName, f[1], f[2]};
        for (int c = 0; c < 4; ++c)
            m_model->setItem(i, c, new QStandardItem(cells[c]));
    }
}

bool ST_TimeVideo_Widget::checkTimeConflict(const QString &day, const QString &start, const QString &end,
                                            const QStringList &periods)
{
    const int S = periodSeconds(start);
    const int E = periodSeconds(end);
    if (S >= E)
        return false;
    const bool everyDay = day == QLatin1String("7");
    for (const QString &entry : periods) {
        const QStringList f = entry.split(QLatin1Char(';'));
        if (f.size() < 3)
            continue;
        if (!everyDay && f[0] != QLatin1String("7") && f[0] != day)
            continue;
        const int s = periodSeconds(f[1]);
        const int e = periodSeconds(f[2]);
        // overlapping or touching, enclosing included
        if (S <= e && s <= E)
            return false;
    }
    return true;
}

bool ST_TimeVideo_Widget::motionCheckApplies() const
{
    return m_enable->currentIndex() == 1 && RemoteCfgStore::instance()->AlarmConfig.MotionDetectAlarm.Enable == "1";
}

void ST_TimeVideo_Widget::onAddTimeBtnClicked()
{
    RemoteCfgStore *store = RemoteCfgStore::instance();
    QStringList &spans = store->RecordConfig.TimeSpanList;
    if (spans.size() >= kMaxPeriods) {
        showMessage(QString(), tooManyPeriodsText());
        return;
    }
    const QString day = QString::number(m_day->currentIndex());
    const QString start = m_from->text();
    const QString end = m_to->text();
    if (!checkTimeConflict(day, start, end, spans)) {
        showMessage(QString(), conflictText());
        return;
    }
    if (motionCheckApplies() && !checkTimeConflict(day, start, end, store->AlarmConfig.MotionDetectTimeSpans)) {
        showMessage(QString(), motionConflictText());
        return;
    }
    spans.append(day + QLatin1Char(';') + start + QLatin1Char(';') + end);
    refreshTimeTable();
}

void ST_TimeVideo_Widget::onDeleteTimeBtnClicked()
{
    QItemSelectionModel *selection = m_table->selectionModel();
    QModelIndexList selected = selection->selectedIndexes();
    if (selected.isEmpty()) {
        showMessage(QString(), noSelectionText());
        return;
    }
    QStringList &spans = RemoteCfgStore::instance()->RecordConfig.TimeSpanList;
    // one row at a time; the others keep their numbers until the next refresh
    while (!selected.isEmpty()) {
        const int r = selected.first().row();
        if (r >= 0 && r < spans.size())
            spans.removeAt(r);
        if (!m_model->removeRow(r))
            break;
        selected = selection->selectedIndexes();
    }
}

void ST_TimeVideo_Widget::onSaveBtnClicked()
{
    RemoteCfgStore *store = RemoteCfgStore::instance();
    if (motionCheckApplies()) {
        for (const QString &entry : store->RecordConfig.TimeSpanList) {
            const QStringList f = entry.split(QLatin1Char(';'));
            if (f.size() < 3)
                continue;
            if (!checkTimeConflict(f[0], f[1], f[2], store->AlarmConfig.MotionDetectTimeSpans)) {
                showMessage(QString(), motionConflictText());
                return;
            }
        }
    }
    using S = RecordCfgDocument::Section;
    QList<RecordCfgDocument::Value> values;
    static const char *const kStreams[] = {"1", "2", "3"};
    const int stream = m_stream->currentIndex();
    if (stream >= 0 && stream <= 2)
        values.append({S::ScheduleRecord, "Stream", kStreams[stream]});
    if (m_format->currentIndex() == 0)
        values.append({S::ScheduleRecord, "FileFormat", "AVI"});
    const QString media = m_mediaType->currentData().toString();
    values.append({S::ScheduleRecord, "MediaType", media.isEmpty() ? kMediaVideo : media.toStdString()});
    // an enable choice the operator left as the refresh set it keeps the device's text
    if (m_enable->currentIndex() != m_refreshedEnable)
        values.append({S::ScheduleRecord, "LocalStore", m_enable->currentIndex() == 1 ? "1" : "0"});
    // the interval as typed; unchanged, the device's own bytes
    if (m_refreshedEnable < 0 || m_interval->text() != m_refreshedInterval)
        values.append({S::ScheduleRecord, "JpegInterval", RecordCfgDocument::typed(m_interval->text())});
    values.append({S::ScheduleRecord, "FtpUpload", std::to_string(m_ftp->currentIndex())});
    values.append({S::ScheduleRecord, "EmailUpload", std::to_string(m_email->currentIndex())});
    if (RecordCfgDocument::save(this, values) == -2)
        return;
    // the store holds what the controls show now: changing back to the refreshed values
    // is a change again
    m_refreshedEnable = m_enable->currentIndex();
    m_refreshedInterval = m_interval->text();
}
