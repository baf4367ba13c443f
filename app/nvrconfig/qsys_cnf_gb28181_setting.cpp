#include "qsys_cnf_gb28181_setting.h"

#include "app_globals.h"
#include "c_nvr_config.h"
#include "dkv_dev_info.h"
#include "gb28181_edit_video_chn_dlg.h"
#include "gb28181_edit_video_input_dlg.h"
#include "log_printf.h"
#include "nvr_write_tracker.h"
#include "push_button.h"
#include "qnvr_web_message_box.h"
#include "remote_cfg_body_writer.h"
#include "remote_cfg_commands.h"
#include "remote_cfg_sender.h"
#include "skin_utils.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QStackedWidget>
#include <QTableWidget>

#include <cstring>

namespace {

const char *const kGbAddressPattern = "^([01]?\\d\\d?|2[0-4]\\d|25[0-5])\\.([01]?\\d\\d?|2[0-4]\\d|25[0-5])\\."
                                      "([01]?\\d\\d?|2[0-4]\\d|25[0-5])\\.([01]?\\d\\d?|2[0-4]\\d|25[0-5])$";
const char *const kGbTabOrange = "color:rgb(236,108,0);";
const char *const kGbTabGreen = "color:rgb(28,169,54);";
// a recorder reports its channel count; more rows than this are not a recorder's
constexpr int kGbMaxChannels = 256;

QCheckBox *gbReportBox(QTableWidget *table, int row)
{
    QWidget *cell = table->cellWidget(row, 3);
    return cell ? cell->findChild<QCheckBox *>() : nullptr;
}

// one character per table row: "1" for a checked report box, "0" otherwise or without one
QString gbReportString(QTableWidget *table)
{
    QString out;
    for (int r = 0; r < table->rowCount(); ++r) {
        QCheckBox *box = gbReportBox(table, r);
        out += QLatin1Char(box && box->isChecked() ? '1' : '0');
    }
    return out;
}

QWidget *gbCentred(QWidget *inner)
{
    auto *cell = new QWidget;
    auto *l = new QHBoxLayout(cell);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(inner, 0, Qt::AlignCenter);
    return cell;
}

} // namespace

QSysCnfGB28181Setting::QSysCnfGB28181Setting(int, QWidget *parent)
    : QWidget(parent), m_pNvrConfig(qobject_cast<CNVRConfig *>(parent))
{
    setObjectName(QStringLiteral("QSysCnfGB28181Setting"));
    m_pChnDlg = new GB28181EditVideoChnDlg(this);
    m_pInputDlg = new GB28181EditVideoInputDlg(this);
    buildForm();

    m_cbxLanMode->addItems({QStringLiteral("LAN1"), QStringLiteral("LAN2")});
    m_cbxProtoCol->addItems({tr("UDP"), tr("TCP")});
    m_cbxStreamType->addItems({tr("Main stream"), tr("Substream")});
    for (QComboBox *c : {m_cbxLanMode, m_cbxProtoCol, m_cbxStreamType})
        c->setCurrentIndex(0);

    const QRegularExpression digits(QStringLiteral("[0-9]+$"));
    const std::pair<QLineEdit *, int> numeric[] = {{m_lineEditSipPort, 5},     {m_lineEditSipSvrID, 20},
                                                   {m_lineEditSipSvrDomain, 127}, {m_lineEditSipSvrPort, 5},
                                                   {m_lineEditAuthID, 20},      {m_lineEditRegExpDate, 6},
                                                   {m_lineEditHbCycle, 4},      {m_lineEditHbTimes, 3}};
    for (const auto &n : numeric) {
        n.first->setValidator(new QRegularExpressionValidator(digits, n.first));
        n.first->setMaxLength(n.second);
    }
    m_lineEditSipSvrIP->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QString::fromLatin1(kGbAddressPattern)), m_lineEditSipSvrIP));
    m_lineEditAuthPass->setMaxLength(31);
    m_lineEditAuthPass->setEchoMode(QLineEdit::Password);

    m_lblVideoChannel->setStyleSheet(QLatin1String(kGbTabGreen));
    m_lblAlarmInput->setStyleSheet(QLatin1String(kGbTabGreen));
    selectTable(0);
    m_lblVideoChannel->installEventFilter(this);
    m_lblAlarmInput->installEventFilter(this);
    for (QWidget *w : std::initializer_list<QWidget *>{m_lblAlarmInput, m_labelNetWork, m_cbxLanMode, m_labelProtoCol,
                                                       m_cbxProtoCol, m_labelStreamType, m_cbxStreamType})
        w->hide();

    connect(m_btnSave, &QPushButton::clicked, this, &QSysCnfGB28181Setting::onSaveBtnClicked);
    connect(m_EnableChkBox, &QCheckBox::clicked, this, &QSysCnfGB28181Setting::onChkBoxEnableClicked);
}

QSysCnfGB28181Setting::~QSysCnfGB28181Setting()
{
    delete m_pChnDlg;
    delete m_pInputDlg;
}

void QSysCnfGB28181Setting::buildForm()
{
    auto *grid = new QGridLayout(this);
    grid->setSpacing(6);
    grid->setContentsMargins(11, 11, 11, 11);
    auto label = [this](const char *name, const QString &text) {
        auto *l = new QLabel(text, this);
        l->setObjectName(QLatin1String(name));
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return l;
    };
    auto edit = [this](const char *name) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        e->setMinimumWidth(180);
        return e;
    };
    auto combo = [this](const char *name) {
        auto *c = new QComboBox(this);
        c->setObjectName(QLatin1String(name));
        return c;
    };
    auto pair = [grid](int row, int col, QWidget *l, QWidget *c) {
        grid->addWidget(l, row, col * 2);
        grid->addWidget(c, row, col * 2 + 1);
    };

    m_EnableChkBox = new QCheckBox(this);
    m_EnableChkBox->setObjectName(QStringLiteral("m_EnableChkBox"));
    pair(0, 0, label("m_labelEnable", tr("Enable")), m_EnableChkBox);
    m_labelNetWork = label("m_labelNetWork", tr("Default NetWork"));
    m_cbxLanMode = combo("m_cbxLanMode");
    pair(0, 1, m_labelNetWork, m_cbxLanMode);
    m_labelProtoCol = label("m_labelProtoCol", tr("ProtoCol"));
    m_cbxProtoCol = combo("m_cbxProtoCol");
    pair(1, 0, m_labelProtoCol, m_cbxProtoCol);
    m_labelStreamType = label("m_labelStreamType", tr("Stream Type"));
    m_cbxStreamType = combo("m_cbxStreamType");
    pair(1, 1, m_labelStreamType, m_cbxStreamType);

    m_lineEditSipPort = edit("m_lineEditSipPort");
    pair(2, 0, label("m_labelSipPort", tr("Local SIP port(1025-65535)")), m_lineEditSipPort);
    m_lineEditSipSvrID = edit("m_lineEditSipSvrID");
    pair(2, 1, label("m_labelSipSvrID", tr("SIP Server ID")), m_lineEditSipSvrID);
    m_lineEditSipSvrDomain = edit("m_lineEditSipSvrDomain");
    pair(3, 0, label("m_labelSipSvrDomain", tr("SIP Server Domain")), m_lineEditSipSvrDomain);
    m_lineEditAuthPass = edit("m_lineEditAuthPass");
    pair(3, 1, label("m_labelAuthPass", tr("SIP User Authentication Password")), m_lineEditAuthPass);
    m_lineEditSipSvrIP = edit("m_lineEditSipSvrIP");
    pair(4, 0, label("m_labelSipSvrIP", tr("SIP Server IP Address")), m_lineEditSipSvrIP);
    m_lineEditRegExpDate = edit("m_lineEditRegExpDate");
    pair(4, 1, label("m_labelRegExpDate", tr("Regist Expires Date(100-100000)")), m_lineEditRegExpDate);
    m_lineEditAuthID = edit("m_lineEditAuthID");
    pair(5, 0, label("m_labelAuthID", tr("SIP User Authentication ID")), m_lineEditAuthID);
    m_lineEditHbCycle = edit("m_lineEditHbCycle");
    pair(5, 1, label("m_labelHbCycle", tr("Heart beating cycle(5-3600)")), m_lineEditHbCycle);
    m_lineEditSipSvrPort = edit("m_lineEditSipSvrPort");
    pair(6, 0, label("m_labelSipSvrPort", tr("SIP Server Port(1-65535)")), m_lineEditSipSvrPort);
    m_lineEditHbTimes = edit("m_lineEditHbTimes");
    pair(6, 1, label("m_labelHbTimes", tr("Max hearbeat timeout times(3-255)")), m_lineEditHbTimes);

    auto *tabs = new QHBoxLayout;
    m_lblVideoChannel = new QLabel(tr("Video  channel"), this);
    m_lblVideoChannel->setObjectName(QStringLiteral("m_lblVideoChannel"));
    m_lblAlarmInput = new QLabel(tr("Alarm  input"), this);
    m_lblAlarmInput->setObjectName(QStringLiteral("m_lblAlarmInput"));
    for (QLabel *l : {m_lblVideoChannel, m_lblAlarmInput}) {
        l->setCursor(Qt::PointingHandCursor);
        tabs->addWidget(l);
    }
    tabs->addStretch(1);
    grid->addLayout(tabs, 7, 0, 1, 4);

    m_stack = new QStackedWidget(this);
    m_stack->setObjectName(QStringLiteral("m_stackedWidget"));
    auto table = [this](const char *name, const QString &numberHeader, const QString &idHeader, bool bold) {
        auto *t = new QTableWidget(0, 4, this);
        t->setObjectName(QLatin1String(name));
        t->setHorizontalHeaderLabels({numberHeader, idHeader, tr("Edit"), tr("Channel report")});
        t->horizontalHeader()->setDefaultSectionSize(120);
        t->verticalHeader()->setDefaultSectionSize(25);
        t->verticalHeader()->hide();
        t->setShowGrid(true);
        t->setSelectionBehavior(QAbstractItemView::SelectRows);
        t->setEditTriggers(QAbstractItemView::NoEditTriggers);
        t->setStyleSheet(QStringLiteral("selection-background-color:lightblue;"));
        QFont f = t->horizontalHeader()->font();
        f.setBold(bold);
        t->horizontalHeader()->setFont(f);
        t->setColumnHidden(3, true);
        m_stack->addWidget(t);
        return t;
    };
    m_TableWidgetChn = table("m_TableWidgetChn", tr("Channel"), tr("Video channel SIP ID"), true);
    m_TableWidgetInput = table("m_TableWidgetInput", tr("Alarm input channel"), tr("Alarm input SIP ID"), false);
    grid->addWidget(m_stack, 8, 0, 1, 4);

    auto *line = new QFrame(this);
    line->setObjectName(QStringLiteral("line"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    grid->addWidget(line, 9, 0, 1, 4);
    m_lblTextInfo = new QLabel(this);
    m_lblTextInfo->setObjectName(QStringLiteral("m_lblTextInfo"));
    m_lblTextInfo->setStyleSheet(QStringLiteral("color:red;"));
    grid->addWidget(m_lblTextInfo, 10, 0, 1, 4);
    auto *save = new PushButton(this);
    save->setButtonText(tr("Apply"));
    save->setImagePath(appRootDir + QStringLiteral("/Skin/Default/MainWinodw/") + QStringLiteral("mw_button"));
    save->setFixedSize(100, 32);
    m_btnSave = save;
    m_btnSave->setObjectName(QStringLiteral("m_btnSave"));
    grid->addWidget(m_btnSave, 11, 1);
    grid->setRowStretch(8, 1);
}

void QSysCnfGB28181Setting::clearPage()
{
    m_EnableChkBox->setChecked(false);
    for (QLineEdit *e : {m_lineEditSipPort, m_lineEditSipSvrID, m_lineEditSipSvrDomain, m_lineEditSipSvrIP,
                         m_lineEditSipSvrPort, m_lineEditAuthID, m_lineEditAuthPass, m_lineEditRegExpDate,
                         m_lineEditHbCycle, m_lineEditHbTimes})
        e->clear();
    for (QTableWidget *t : {m_TableWidgetChn, m_TableWidgetInput}) {
        for (int r = 0; r < t->rowCount(); ++r)
            for (int c = 2; c < 4; ++c)
                t->removeCellWidget(r, c);
        t->clearContents();
    }
    m_lblAlarmInput->hide();
}

void QSysCnfGB28181Setting::setDevice(DKV_DEV_INFO *device)
{
    if (!device)
        return;
    m_nChannelCount = qBound(0, int(device->iChannelCount), kGbMaxChannels);
    m_channels = QVector<GbSipIdEntry>(m_nChannelCount);
    m_nAlarmInputCount = 0;
    m_alarmInputs.clear();
    m_bAlarmInput = device->bGb28181AlarmInput != 0;
}

void QSysCnfGB28181Setting::fillTable(QTableWidget *table, QVector<GbSipIdEntry> &entries, const QString &report,
                                      bool reportShown, void (QSysCnfGB28181Setting::*editSlot)())
{
    table->setColumnHidden(3, !reportShown);
    table->setRowCount(0);
    for (int i = 0; i < entries.size(); ++i) {
        const GbSipIdEntry &e = entries[i];
        table->insertRow(i);
        auto *number = new QTableWidgetItem(QString::number(e.number));
        number->setTextAlignment(Qt::AlignCenter);
        table->setItem(i, 0, number);
        auto *id = new QTableWidgetItem(gbSipId(e));
        id->setTextAlignment(Qt::AlignCenter);
        table->setItem(i, 1, id);
        auto *button = new QPushButton;
        button->setObjectName(QStringLiteral("m_btnEdit"));
        button->setFixedSize(25, 25);
        setButtonSkin(button, SkinPtz, QStringLiteral("ptz_presetEdit.png"), QStringLiteral("ptz_presetEditA.png"),
                      QStringLiteral("ptz_presetEditA.png"));
        connect(button, &QPushButton::clicked, this, editSlot);
        table->setCellWidget(i, 2, gbCentred(button));
        if (reportShown && e.number <= report.size()) {
            auto *box = new QCheckBox;
            box->setFixedSize(25, 25);
            box->setChecked(report.at(e.number - 1) == QLatin1Char('1'));
            table->setCellWidget(i, 3, gbCentred(box));
        }
    }
}

void QSysCnfGB28181Setting::parseGB28181Config(const char *xml)
{
    if (!xml)
        return;
    const bool lan = lanChoiceOffered();
    m_labelNetWork->setVisible(lan);
    m_cbxLanMode->setVisible(lan);
    selectTable(0);

    Gb28181Answer a;
    if (!readGb28181Answer(xml, m_nChannelCount, &a))
        return;   // a malformed or cut answer leaves the page as clearPage left it
    if (a.hasConfig) {
        m_lastAnswer = QByteArray(xml);
        const bool on = a.enable.toInt() != 0;
        m_EnableChkBox->setChecked(on);
        setControlsEnabled(on);
        if (lan)
            m_cbxLanMode->setCurrentIndex(a.defaultLanIndex.toInt() > 0 ? 1 : 0);
        // an index outside the list would go back as -1
        const std::pair<const QString *, std::pair<QLabel *, QComboBox *>> rows[] = {
            {&a.protoCol, {m_labelProtoCol, m_cbxProtoCol}}, {&a.streamType, {m_labelStreamType, m_cbxStreamType}}};
        for (const auto &r : rows) {
            const bool shown = !r.first->isEmpty();
            r.second.first->setVisible(shown);
            r.second.second->setVisible(shown);
            if (shown)
                r.second.second->setCurrentIndex(qBound(0, r.first->toInt(), r.second.second->count() - 1));
        }
        QLineEdit *const edits[10] = {m_lineEditSipPort,   m_lineEditSipSvrID, m_lineEditSipSvrDomain,
                                      m_lineEditSipSvrIP,  m_lineEditSipSvrPort, m_lineEditAuthID,
                                      m_lineEditAuthPass,  m_lineEditRegExpDate, m_lineEditHbCycle,
                                      m_lineEditHbTimes};
        for (int i = 0; i < 10; ++i)
            edits[i]->setText(a.fields[i]);
        if (m_nChannelCount > 0) {
            m_channels = a.channels;
            fillTable(m_TableWidgetChn, m_channels, a.channelReport, !a.channelReport.isEmpty(),
                      &QSysCnfGB28181Setting::onVideoChnSipIDEditClicked);
        }
    }
    if (a.hasAlarmInput && m_bAlarmInput) {
        m_lblAlarmInput->show();
        m_nAlarmInputCount = a.alarmInputCount;
        m_TableWidgetInput->setRowCount(0);
        if (m_nAlarmInputCount > 0) {
            m_alarmInputs = a.alarmInputs;
            fillTable(m_TableWidgetInput, m_alarmInputs, a.alarmReport, !a.alarmReport.isEmpty(),
                      &QSysCnfGB28181Setting::onVideoInputSipIDEditClicked);
        }
    }
}

QVector<int> QSysCnfGB28181Setting::columnWidths(int w, bool reportShown)
{
    if (!reportShown)
        return {(10 * w - 20) / 50, (w - 2) * 30 / 50, (8 * w - 16) / 50, 0};
    return {(10 * w - 20) / 60, (w - 2) * 30 / 60, (8 * w - 16) / 60, (10 * w - 20) / 60};
}

void QSysCnfGB28181Setting::refreshPage()
{
    for (QTableWidget *t : {m_TableWidgetChn, m_TableWidgetInput}) {
        const bool shown = !t->isColumnHidden(3);
        // a table behind the other keeps a stale size until shown: it will fill the stack
        const int w = t == m_stack->currentWidget() ? t->width() : m_stack->width();
        const QVector<int> widths = columnWidths(w, shown);
        for (int c = 0; c < (shown ? 4 : 3); ++c)
            t->setColumnWidth(c, widths[c]);
    }
    if (m_pChnDlg)
        m_pChnDlg->layoutControls();
}

void QSysCnfGB28181Setting::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    refreshPage();
}

void QSysCnfGB28181Setting::selectTable(int n)
{
    if (n == m_nShownTable || (n != 0 && n != 1))
        return;
    m_lblVideoChannel->setStyleSheet(QLatin1String(n == 0 ? kGbTabOrange : kGbTabGreen));
    m_lblAlarmInput->setStyleSheet(QLatin1String(n == 0 ? kGbTabGreen : kGbTabOrange));
    m_stack->setCurrentIndex(n);
    m_nShownTable = n;
    // the stack sizes only its current table: the one coming forward gets the stack's
    // size now, so its column widths are taken from it and not from a stale size
    m_stack->currentWidget()->resize(m_stack->contentsRect().size());
    refreshPage();
}

void QSysCnfGB28181Setting::setControlsEnabled(bool on)
{
    for (QWidget *w : std::initializer_list<QWidget *>{
             m_cbxProtoCol, m_cbxStreamType, m_lineEditSipPort, m_lineEditSipSvrID, m_lineEditSipSvrDomain,
             m_lineEditSipSvrIP, m_lineEditSipSvrPort, m_lineEditAuthID, m_lineEditAuthPass, m_lineEditRegExpDate,
             m_lineEditHbCycle, m_lineEditHbTimes, m_TableWidgetChn, m_TableWidgetInput})
        w->setEnabled(on);
}

void QSysCnfGB28181Setting::onChkBoxEnableClicked()
{
    setControlsEnabled(m_EnableChkBox->isChecked());
}

bool QSysCnfGB28181Setting::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        if (watched == m_lblVideoChannel)
            selectTable(0);
        else if (watched == m_lblAlarmInput)
            selectTable(1);
    }
    return QWidget::eventFilter(watched, event);
}

int QSysCnfGB28181Setting::rowOfEditButton(QTableWidget *table) const
{
    // the row whose edit cell holds the clicked button (its position is stale until the
    // table lays out again)
    auto *button = qobject_cast<QWidget *>(sender());
    QWidget *cell = button ? button->parentWidget() : nullptr;
    for (int row = 0; cell && row < table->rowCount(); ++row)
        if (table->cellWidget(row, 2) == cell)
            return row;
    return -1;
}

void QSysCnfGB28181Setting::onVideoChnSipIDEditClicked()
{
    if (!m_pChnDlg)
        return;
    const int row = rowOfEditButton(m_TableWidgetChn);
    QTableWidgetItem *item = row < 0 ? nullptr : m_TableWidgetChn->item(row, 0);
    const int n = item ? item->text().toInt() : 0;
    if (n < 1 || n > m_nChannelCount || n > m_channels.size())
        return;
    m_pChnDlg->setEntry(&m_channels[n - 1], row, n);
    m_pChnDlg->show();
}

void QSysCnfGB28181Setting::onVideoInputSipIDEditClicked()
{
    if (!m_pInputDlg)
        return;
    const int row = rowOfEditButton(m_TableWidgetInput);
    QTableWidgetItem *item = row < 0 ? nullptr : m_TableWidgetInput->item(row, 0);
    const int n = item ? item->text().toInt() : 0;
    if (n < 1 || n > m_nAlarmInputCount || n > m_alarmInputs.size())
        return;
    m_pInputDlg->setEntry(&m_alarmInputs[n - 1], row, n);
    m_pInputDlg->show();
}

int QSysCnfGB28181Setting::applySipId(QTableWidget *table, QVector<GbSipIdEntry> &entries, int count, int row,
                                      int number, const QString &id)
{
    if (number < 1 || number > count || number > entries.size() || row < 0 || row >= table->rowCount())
        return 2;
    QTableWidgetItem *numberItem = table->item(row, 0);
    if (!numberItem || numberItem->text().toInt() != number)
        return 2;
    GbSipIdEntry wanted;
    setGbSipId(&wanted, id);
    for (const GbSipIdEntry &e : entries)
        if (e.number != number && std::strcmp(e.id, wanted.id) == 0)
            return 1;
    setGbSipId(&entries[number - 1], id);
    if (QTableWidgetItem *idItem = table->item(row, 1))
        idItem->setText(id);
    return 0;
}

int QSysCnfGB28181Setting::applyChannelSipId(int row, int channel, const QString &id)
{
    return applySipId(m_TableWidgetChn, m_channels, m_nChannelCount, row, channel, id);
}

int QSysCnfGB28181Setting::applyAlarmInputSipId(int row, int input, const QString &id)
{
    return applySipId(m_TableWidgetInput, m_alarmInputs, m_nAlarmInputCount, row, input, id);
}

QByteArray QSysCnfGB28181Setting::gbBody(QString *failure) const
{
    const QString port = m_lineEditSipPort->text(), serverId = m_lineEditSipSvrID->text(),
                  domain = m_lineEditSipSvrDomain->text(), serverIp = m_lineEditSipSvrIP->text(),
                  serverPort = m_lineEditSipSvrPort->text(), userId = m_lineEditAuthID->text(),
                  password = m_lineEditAuthPass->text(), expires = m_lineEditRegExpDate->text(),
                  cycle = m_lineEditHbCycle->text(), times = m_lineEditHbTimes->text();
    auto inRange = [](const QString &t, int lo, int hi) {
        const int v = t.toInt();   // empty or non-numeric text reads 0
        return v >= lo && v <= hi;
    };
    static const QRegularExpression address(QString::fromLatin1(kGbAddressPattern));
    const std::pair<bool, QString> checks[] = {
        {inRange(port, 1025, 65535), tr("Please enter a valid:Local SIP port")},
        {serverId.size() == 20, tr("Please enter a valid:SIP Server ID")},
        {!domain.isEmpty(), tr("Please enter a valid:SIP Server Domain")},
        {address.match(serverIp).hasMatch(), tr("Please enter a valid:SIP Server IP Address")},
        {inRange(serverPort, 1, 65535), tr("Please enter a valid:SIP Server port")},
        {userId.size() == 20, tr("Please enter a valid:SIP User Auth ID")},
        {!password.isEmpty(), tr("Please enter a valid:SIP User Auth Password")},
        {inRange(expires, 100, 100000), tr("Please enter a valid:Regist Expires Date")},
        {inRange(cycle, 5, 3600), tr("Please enter a valid:Heart beating cycle")},
        {inRange(times, 3, 255), tr("Please enter a valid:Max heartbeat timeout times")},
    };
    for (const auto &c : checks)
        if (!c.first) {
            *failure = c.second;
            return {};
        }
    for (const GbSipIdEntry &e : m_channels)
        if (gbSipId(e).size() != 20) {
            *failure = tr("Please enter a valid:Video channel SIP ID");
            return {};
        }
    if (m_bAlarmInput)
        for (const GbSipIdEntry &e : m_alarmInputs)
            if (gbSipId(e).size() != 20) {
                *failure = tr("Please enter a valid:Alarm input SIP ID");
                return {};
            }

    // every text is escaped: the ids and the server texts may come from the recorder
    RemoteCfgBodyWriter w(RemoteCfgBodyWriter::Break::CRLF);
    w.line("<GB28181Config").attr("Enable", m_EnableChkBox->isChecked() ? 1 : 0);
    if (!m_cbxProtoCol->isHidden())
        w.attr("ProtoCol", m_cbxProtoCol->currentIndex());
    if (!m_cbxStreamType->isHidden())
        w.attr("StreamType", m_cbxStreamType->currentIndex());
    w.attr("DefaultLanIndex", lanChoiceOffered() && m_cbxLanMode->currentIndex() > 0 ? 1 : 0);
    const QString values[10] = {port, serverId, domain, serverIp, serverPort, userId, password, expires, cycle, times};
    for (int i = 0; i < 10; ++i)
        w.attr(kGbFieldAttributes[i], values[i]);
    for (const GbSipIdEntry &e : m_channels)
        w.attr(QByteArray("ch" + QByteArray::number(e.number) + "_SipDeviceID").constData(), gbSipId(e));
    if (!m_TableWidgetChn->isColumnHidden(3))
        w.attr("ch_SipDeviceReport", gbReportString(m_TableWidgetChn));
    w.line("/>");
    if (m_bAlarmInput) {
        w.line("<AlarmInputID ").attr("AlarmInputIDNum", m_nAlarmInputCount);
        for (const GbSipIdEntry &e : m_alarmInputs)
            w.attr(QByteArray("AlarmIn_" + QByteArray::number(e.number)).constData(), gbSipId(e));
        if (!m_TableWidgetInput->isColumnHidden(3))
            w.attr("AlarmIn_SipDeviceReport", gbReportString(m_TableWidgetInput));
        w.line("/>");
    }
    return w.body();
}

void QSysCnfGB28181Setting::onSaveBtnClicked()
{
    QString failure;
    const QByteArray body = gbBody(&failure);
    if (body.isEmpty()) {
        m_lblTextInfo->setText(failure);
        return;
    }
    if (!m_pNvrConfig)
        return;
    CNVRConfig *window = m_pNvrConfig;
    const int rc = RemoteCfgSender::instance()->setConfig(window->device(), CMD_NVR_SET_GB28181, body.constData(), -1);
    // "Config Success" waits for the recorder's acknowledgement of the write
    QPointer<QSysCnfGB28181Setting> self(this);
    window->writeTracker()->track(CMD_NVR_SET_GB28181, rc, [self, window](bool ok) {
        QNvrWebMessageBox *box = window->hintBox();
        box->setTitle(tr("Hint"));
        box->setText(ok ? tr("Config Success") : tr("Config Fail"));
        box->show();
        if (ok && self)
            self->m_lblTextInfo->clear();
    });
}
