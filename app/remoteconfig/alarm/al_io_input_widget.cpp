#include "al_io_input_widget.h"

#include "app_globals.h"
#include "push_button.h"
#include "remote_cfg_body_writer.h"
#include "remote_cfg_commands.h"
#include "remote_cfg_sender.h"
#include "remote_cfg_store.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

namespace {

Q_LOGGING_CATEGORY(lcInputAlarm, "vantora.remoteconfig.inputalarm")

constexpr int kMaxSlots = 24;
const char *const kDayNames[8] = {QT_TRANSLATE_NOOP("AL_IOInput_Widget", "Sunday"),
                                  QT_TRANSLATE_NOOP("AL_IOInput_Widget", "Monday"),
                                  QT_TRANSLATE_NOOP("AL_IOInput_Widget", "Tuesday"),
                                  QT_TRANSLATE_NOOP("AL_IOInput_Widget", "Wednesday"),
                                  QT_TRANSLATE_NOOP("AL_IOInput_Widget", "Thursday"),
                                  QT_TRANSLATE_NOOP("AL_IOInput_Widget", "Friday"),
                                  QT_TRANSLATE_NOOP("AL_IOInput_Widget", "Saturday"),
                                  QT_TRANSLATE_NOOP("AL_IOInput_Widget", "Everyday")};

// seconds of the day of "hh:mm:ss"; a text without three fields counts as 0
int secondsOfDay(const QString &time)
{
    const QStringList f = time.split(QLatin1Char(':'));
    if (f.size() < 3)
        return 0;
    return f[0].toInt() * 3600 + f[1].toInt() * 60 + f[2].toInt();
}

std::string utf8(const QString &s)
{
    return s.toUtf8().toStdString();
}

QComboBox *comboBox(QWidget *parent, const QStringList &items)
{
    auto *c = new QComboBox(parent);
    for (const QString &i : items)
        c->addItem(i);
    c->setFixedWidth(200);
    return c;
}

// the combo boxes' items are translated in QWidget's context
QStringList dayItems()
{
    return {QWidget::tr("Sunday"),   QWidget::tr("Monday"), QWidget::tr("Tuesday"),  QWidget::tr("Wednesday"),
            QWidget::tr("Thursday"), QWidget::tr("Friday"), QWidget::tr("Saturday"), QWidget::tr("Everyday")};
}

} // namespace

AL_IOInput_Widget::AL_IOInput_Widget(DKV_DEV_INFO *dev, QWidget *parent) : RemoteCfg_Widget(dev, parent) {}

AL_IOInput_Widget::~AL_IOInput_Widget() = default;

void AL_IOInput_Widget::requestConfig(DKV_DEV_INFO *dev)
{
    RemoteCfg_Widget::requestConfig(dev);
    RemoteCfgSender *sender = RemoteCfgSender::instance();
    sender->getConfig(device, CMD_GET_RECORD_CONFIG, nullptr, channel);
    sender->getConfig(device, CMD_GET_ALARM_CONFIG, nullptr, channel);
}

AL_IOInput_Widget::Controls AL_IOInput_Widget::controls() const
{
    return {m_cbxInputEnable, m_cbxInputPort, m_cbxTriggerType, m_cbxDay,     m_cbxOutputEnable,
            m_cbxOutputPort,  m_cbxOutputType, m_startTime,     m_endTime,    m_editDuration,
            m_tableView,      m_tableModel,   m_btnAdd,         m_btnDel,     m_btnSave};
}

void AL_IOInput_Widget::initUI()
{
    const QString image = appRootDir + QStringLiteral("/Skin/Default/MainWinodw/") + QStringLiteral("mw_button");
    const QString groupStyle = QStringLiteral("QGroupBox::title{color:green;}");

    // "IO Input Alarm"
    m_inputGroup = new QGroupBox(tr("IO Input Alarm"), this);
    m_inputGroup->setStyleSheet(groupStyle);
    m_inputLayout = new QVBoxLayout(m_inputGroup);
    m_inputGrid = new QGridLayout;
    m_inputGrid->setContentsMargins(10, 0, 60, 0);
    m_lblInputEnable = new QLabel(tr("Input Alarm"), m_inputGroup);
    m_lblInputPort = new QLabel(tr("Alarm Input Port"), m_inputGroup);
    m_lblTriggerType = new QLabel(tr("Trigger Type"), m_inputGroup);
    m_cbxInputEnable = comboBox(m_inputGroup, {QWidget::tr("Disable"), QWidget::tr("Enable")});
    m_cbxInputPort = comboBox(m_inputGroup, {QWidget::tr("Port 1")});
    m_cbxTriggerType = comboBox(m_inputGroup, {QWidget::tr("Normally Closed"), QWidget::tr("Normally Open")});
    const QList<QPair<QLabel *, QComboBox *>> inputRows = {
        {m_lblInputEnable, m_cbxInputEnable}, {m_lblInputPort, m_cbxInputPort}, {m_lblTriggerType, m_cbxTriggerType}};
    for (int r = 0; r < inputRows.size(); ++r) {
        m_inputGrid->addWidget(inputRows[r].first, r, 0);
        m_inputGrid->addWidget(inputRows[r].second, r, 1);
        m_inputGrid->addWidget(new QLabel(m_inputGroup), r, 2);
        m_inputGrid->addWidget(new QLabel(m_inputGroup), r, 3);
    }
    m_inputSpareGrid = new QGridLayout;
    m_inputLayout->addLayout(m_inputGrid);
    m_inputLayout->addLayout(m_inputSpareGrid);
    m_inputLayout->addStretch(1);
    connect(m_cbxInputEnable, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &AL_IOInput_Widget::onClickedComboBoxInputEnable);

    // "Alarm Input Time"
    m_timeGroup = new QGroupBox(tr("Alarm Input Time"), this);
    m_timeGroup->setStyleSheet(groupStyle);
    m_timeLayout = new QVBoxLayout(m_timeGroup);
    m_timeLayout->setAlignment(Qt::AlignLeft);
    m_timeGrid = new QGridLayout;
    m_timeGrid->setContentsMargins(10, 0, 60, 0);
    m_timeRow = new QHBoxLayout;
    m_lblPeriod = new QLabel(tr("Period"), m_timeGroup);
    m_cbxDay = new QComboBox(m_timeGroup);
    m_cbxDay->addItems(dayItems());
    m_cbxDay->setFixedWidth(100);
    m_lblFrom = new QLabel(tr("From"), m_timeGroup);
    m_lblFrom->setAlignment(Qt::AlignCenter);
    m_startTime = new QDateTimeEdit(m_timeGroup);
    m_startTime->setDisplayFormat(QStringLiteral("hh:mm:ss"));
    m_startTime->setTime(QTime(0, 0, 0));
    m_lblTo = new QLabel(tr("To"), m_timeGroup);
    m_lblTo->setAlignment(Qt::AlignCenter);
    m_endTime = new QDateTimeEdit(m_timeGroup);
    m_endTime->setDisplayFormat(QStringLiteral("hh:mm:ss"));
    m_endTime->setTime(QTime(0, 0, 0));
    m_btnAdd = new PushButton(m_timeGroup);
    m_btnAdd->setButtonText(tr("Add"));
    m_btnDel = new PushButton(m_timeGroup);
    m_btnDel->setButtonText(tr("Del"));
    for (PushButton *b : {m_btnAdd, m_btnDel}) {
        b->setImagePath(image);
        b->setFixedSize(75, 23);
    }
    connect(m_btnAdd, &QPushButton::clicked, this, &AL_IOInput_Widget::onAddTimeBtnClicked);
    connect(m_btnDel, &QPushButton::clicked, this, &AL_IOInput_Widget::onDeleteTimeBtnClicked);
    for (QWidget *w : std::initializer_list<QWidget *>{m_lblPeriod, m_cbxDay, m_lblFrom, m_startTime, m_lblTo,
                                                        m_endTime, m_btnAdd, m_btnDel})
        m_timeRow->addWidget(w);
    m_tableModel = new QStandardItemModel(0, 4, this);
    m_tableModel->setHorizontalHeaderLabels({tr("Period"), tr("Date"), tr("Start Time"), tr("End Time")});
    for (int c = 0; c < 4; ++c)
        m_tableModel->horizontalHeaderItem(c)->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_tableView = new QTableView(m_timeGroup);
    m_tableView->setModel(m_tableModel);
    m_tableView->verticalHeader()->hide();
    m_tableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_tableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tableView->horizontalHeader()->setSortIndicatorShown(true);
    m_tableView->horizontalHeader()->setSortIndicator(0, Qt::AscendingOrder);
    m_tableView->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    connect(m_tableView, &QTableView::clicked, this, &AL_IOInput_Widget::onTableViewClicked);
    m_timeGrid->addLayout(m_timeRow, 0, 0);
    m_timeGrid->addWidget(m_tableView, 1, 0);
    m_timeLayout->addLayout(m_timeGrid);

    // "Alarm Output"
    m_outputGroup = new QGroupBox(tr("Alarm Output"), this);
    m_outputGroup->setStyleSheet(groupStyle);
    m_outputLayout = new QVBoxLayout(m_outputGroup);
    m_outputLayout->setAlignment(Qt::AlignLeft);
    m_outputGrid = new QGridLayout;
    m_outputGrid->setContentsMargins(10, 0, 60, 0);
    m_lblOutputEnable = new QLabel(tr("Alarm Output"), m_outputGroup);
    m_lblOutputPort = new QLabel(tr("Alarm Output Port"), m_outputGroup);
    m_lblOutputType = new QLabel(tr("Alarm Output Type"), m_outputGroup);
    m_lblDuration = new QLabel(tr("Alarm Duration(0-60)"), m_outputGroup);
    m_cbxOutputEnable = comboBox(m_outputGroup, {QWidget::tr("Disable"), QWidget::tr("Enable")});
    m_cbxOutputPort = comboBox(m_outputGroup, {QWidget::tr("Port 1")});
    m_cbxOutputType = comboBox(m_outputGroup, {QWidget::tr("High"), QWidget::tr("Low")});
    m_editDuration = new QLineEdit(m_outputGroup);
    m_editDuration->setFixedWidth(200);
    m_editDuration->setMaxLength(31);
    // as on the motion page: a typed duration is a whole number of seconds
    m_durationValidator = new QIntValidator(0, 60, this);
    m_editDuration->setValidator(m_durationValidator);
    m_lblSeconds = new QLabel(tr("Second(s)"), m_outputGroup);
    const QList<QPair<QLabel *, QComboBox *>> outputRows = {{m_lblOutputEnable, m_cbxOutputEnable},
                                                             {m_lblOutputPort, m_cbxOutputPort},
                                                             {m_lblOutputType, m_cbxOutputType}};
    for (int r = 0; r < outputRows.size(); ++r) {
        m_outputGrid->addWidget(outputRows[r].first, r, 0);
        m_outputGrid->addWidget(outputRows[r].second, r, 1);
        m_outputGrid->addWidget(new QLabel(m_outputGroup), r, 2);
        m_outputGrid->addWidget(new QLabel(m_outputGroup), r, 3);
    }
    m_outputGrid->addWidget(m_lblDuration, 3, 0);
    m_outputGrid->addWidget(m_editDuration, 3, 1);
    m_outputGrid->addWidget(m_lblSeconds, 3, 2);
    m_outputGrid->addWidget(new QLabel(m_outputGroup), 3, 3);
    m_outputLayout->addLayout(m_outputGrid);
    connect(m_cbxOutputEnable, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &AL_IOInput_Widget::onClickedComboBoxOutputEnable);

    // Save row
    m_saveRow = new QWidget(this);
    m_saveRow->setFixedSize(200, 50);
    m_saveLayout = new QHBoxLayout(m_saveRow);
    m_btnSave = new PushButton(m_saveRow);
    m_btnSave->setButtonText(tr("Save"));
    m_btnSave->setImagePath(image);
    m_btnSave->setFixedSize(85, 23);
    connect(m_btnSave, &QPushButton::clicked, this, &AL_IOInput_Widget::onSaveBtnClicked);
    m_saveLayout->addWidget(m_btnSave);
    m_saveLayout->addStretch(16);

    m_pageLayout = new QVBoxLayout(this);
    m_pageLayout->addWidget(m_inputGroup);
    m_pageLayout->addWidget(m_timeGroup);
    m_pageLayout->addWidget(m_outputGroup);
    m_pageLayout->addWidget(m_saveRow);
    m_pageLayout->addWidget(new QWidget(this));
    m_pageLayout->addSpacing(20);
    m_pageLayout->addStretch();
}

void AL_IOInput_Widget::onRefreshUI()
{
    if (!built) {
        initUI();
        built = true;
    }
    const TInputAlarmGroup &g = RemoteCfgStore::instance()->AlarmConfig.InputAlarm;
    m_cbxInputEnable->setCurrentIndex(g.Enable == "1" ? 1 : 0);
    m_cbxTriggerType->setCurrentIndex(g.TriggerType == "HIGH-LOW" ? 0 : 1);
    m_cbxInputPort->setCurrentIndex(0);
    m_cbxOutputPort->setCurrentIndex(0);
    m_cbxOutputType->setCurrentIndex(g.AlarmOutputAction.TriggerType == "HIGH" ? 0 : 1);
    m_editDuration->setText(QString::fromStdString(g.AlarmOutputAction.Duration));
    refreshTimeTable();

    setInputControlsEnabled(g.Enable != "0");
    const bool outputOff = g.Enable == "0" || g.AlarmOutputAction.Enable == "0";
    m_cbxOutputEnable->setCurrentIndex(outputOff ? 0 : 1);
    for (QWidget *w : std::initializer_list<QWidget *>{m_cbxOutputPort, m_cbxOutputType, m_editDuration})
        w->setEnabled(!outputOff);
}

void AL_IOInput_Widget::setInputControlsEnabled(bool on)
{
    for (QWidget *w : std::initializer_list<QWidget *>{m_cbxInputPort, m_cbxTriggerType, m_cbxDay, m_startTime,
                                                        m_endTime, m_btnAdd, m_btnDel, m_tableView,
                                                        m_tableView->horizontalHeader(), m_cbxOutputEnable})
        w->setEnabled(on);
}

void AL_IOInput_Widget::refreshTimeTable()
{
    m_tableModel->removeRows(0, m_tableModel->rowCount());
    const QStringList &spans = RemoteCfgStore::instance()->AlarmConfig.InputAlarmTimeSpans;
    m_tableModel->setRowCount(spans.size());
    for (int i = 0; i < spans.size(); ++i) {
        const QStringList f = spans[i].split(QLatin1Char(';'));
        if (f.size() < 3)
            continue;   // the row stays empty
        bool ok = false;
        const int code = f[0].toInt(&ok);
        const QString day = ok && code >= 0 && code <= 7 && f[0] == QString::number(code) ? tr(kDayNames[code])
                                                                                          : QString();
        m_tableModel->setItem(i, 0, new QStandardItem(QString::number(i)));
        m_tableModel->setItem(i, 1, new QStandardItem(day));
        m_tableModel->setItem(i, 2, new QStandardItem(f[1]));
        m_tableModel->setItem(i, 3, new QStandardItem(f[2]));
    }
}

bool AL_IOInput_Widget::checkTimeSpan(const QString &day, const QString &start, const QString &end,
                                      const QStringList &spans)
{
    const int s = secondsOfDay(start), e = secondsOfDay(end);
    if (s >= e)
        return false;   // empty, or past midnight
    const bool everyday = day == QLatin1String("7");
    for (const QString &entry : spans) {
        const QStringList f = entry.split(QLatin1Char(';'));
        if (f.size() < 3)
            continue;
        if (!everyday && f[0] != QLatin1String("7") && f[0] != day)
            continue;
        const int ss = secondsOfDay(f[1]), se = secondsOfDay(f[2]);
        if ((s >= ss && s <= se) || (e >= ss && e <= se))
            return false;
        if (s <= ss && e >= se)
            return false;   // encloses the stored slot
    }
    return true;
}

void AL_IOInput_Widget::onAddTimeBtnClicked()
{
    if (!built)
        return;
    QStringList &spans = RemoteCfgStore::instance()->AlarmConfig.InputAlarmTimeSpans;
    if (spans.size() >= kMaxSlots) {
        showMessage(tr("Error"), tr("Time entry must not exceed 24"));
        return;
    }
    const QString day = QString::number(m_cbxDay->currentIndex());
    const QString start = m_startTime->text(), end = m_endTime->text();
    if (!checkTimeSpan(day, start, end, QStringList(spans))) {
        showMessage(tr("Error"), tr("Add failure, please confirm whether the time conflicts!"));
        return;
    }
    spans.append(day + QLatin1Char(';') + start + QLatin1Char(';') + end);
    refreshTimeTable();
}

void AL_IOInput_Widget::onDeleteTimeBtnClicked()
{
    if (!built)
        return;
    QItemSelectionModel *selection = m_tableView->selectionModel();
    if (!selection || selection->selectedIndexes().isEmpty()) {
        showMessage(tr("Error"), tr("Please select a period of time"));
        return;
    }
    QStringList &spans = RemoteCfgStore::instance()->AlarmConfig.InputAlarmTimeSpans;
    while (!selection->selectedIndexes().isEmpty()) {
        const int r = selection->selectedIndexes().first().row();
        if (r >= 0 && r < spans.size())
            spans.removeAt(r);
        m_tableModel->removeRow(r);
    }
}

void AL_IOInput_Widget::onClickedComboBoxInputEnable(int index)
{
    if (!built)
        return;
    if (index != 0) {
        setInputControlsEnabled(true);
        return;
    }
    setInputControlsEnabled(false);
    for (QWidget *w : std::initializer_list<QWidget *>{m_cbxOutputPort, m_cbxOutputType, m_editDuration})
        w->setEnabled(false);
    m_cbxOutputEnable->setCurrentIndex(0);
}

void AL_IOInput_Widget::onClickedComboBoxOutputEnable(int index)
{
    if (!built)
        return;
    for (QWidget *w : std::initializer_list<QWidget *>{m_cbxOutputPort, m_cbxOutputType, m_editDuration})
        w->setEnabled(index != 0);
}

void AL_IOInput_Widget::onTableViewClicked(const QModelIndex &) {}

QByteArray AL_IOInput_Widget::inputAlarmBody(const TInputAlarmGroup &g, const QStringList &spans)
{
    RemoteCfgBodyWriter w;
    w.line("<InputAlarm>").line("<AlarmChannel");
    w.storedAttr("TriggerType", g.TriggerType)
        .storedAttr("PortIndex", g.PortIndex)
        .storedAttr("Enable", g.Enable)
        .storedAttr("ChannelType", g.ChannelType, " >");
    w.line("<EnableTimeList>");
    for (int code = 0; code <= 7; ++code) {
        const QString day = QString::number(code);
        bool open = false;
        for (const QString &entry : spans) {
            const QStringList f = entry.split(QLatin1Char(';'));
            if (f.size() < 3 || f[0] != day)
                continue;
            if (!open) {
                w.line("<Workday").attr("Day", code, " >");
                open = true;
            }
            w.line("<TimeSpan").storedAttr("StartTime", utf8(f[1])).storedAttr("EndTime", utf8(f[2]), " />");
        }
        if (open)
            w.line("</Workday>");
    }
    w.line("</EnableTimeList>");
    w.line("<AlarmAction>").line("<AlarmOutputAction");
    const TAlarmOutputActionValues &o = g.AlarmOutputAction;
    w.storedAttr("Enable", o.Enable)
        .storedAttr("PortIndex", o.PortIndex)
        .storedAttr("ChannelType", o.ChannelType)
        .storedAttr("TriggerType", o.TriggerType)
        .storedAttr("Duration", o.Duration, " />");
    w.line("<PTZAction").storedAttr("Enable", g.PTZAction.Enable).storedAttr("ActionType", g.PTZAction.ActionType, " >");
    w.line("<PresetPosition")
        .storedAttr("Interval", g.PresetPosition.Interval.empty() ? std::string("0") : g.PresetPosition.Interval, " >");
    w.line("<PTZPosition").storedAttr("PositionIndex", g.PresetPosition.PositionIndex, " />");
    w.line("</PresetPosition>").line("</PTZAction>").line("</AlarmAction>").line("</AlarmChannel>").line("</InputAlarm>");
    return w.body();
}

void AL_IOInput_Widget::onSaveBtnClicked()
{
    if (!built)
        return;
    RemoteCfgStore *store = RemoteCfgStore::instance();
    TInputAlarmGroup &g = store->AlarmConfig.InputAlarm;
    // the store takes the controls first, whatever the send's outcome
    g.Enable = m_cbxInputEnable->currentIndex() == 1 ? "1" : "0";
    g.TriggerType = m_cbxTriggerType->currentIndex() == 0 ? "HIGH-LOW" : "LOW-HIGH";
    g.AlarmOutputAction.Enable = m_cbxOutputEnable->currentIndex() == 0 ? "0" : "1";
    g.AlarmOutputAction.TriggerType = m_cbxOutputType->currentIndex() == 0 ? "HIGH" : "LOW";
    g.AlarmOutputAction.Duration = utf8(m_editDuration->text());
    const QByteArray body = inputAlarmBody(g, store->AlarmConfig.InputAlarmTimeSpans);
    qCDebug(lcInputAlarm).noquote() << "826 body:" << QString::fromUtf8(body);
    sendWrite(CMD_SET_INPUT_ALARM, body);
}

void AL_IOInput_Widget::resizeEvent(QResizeEvent *event)
{
    RemoteCfg_Widget::resizeEvent(event);
    adjustButtonSize(m_btnAdd);
    adjustButtonSize(m_btnDel);
    adjustButtonSize(m_btnSave);
}
