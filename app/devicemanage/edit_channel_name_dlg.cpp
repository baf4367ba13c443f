#include "edit_channel_name_dlg.h"

#include "dev_info_convert.h"
#include "dev_info_manager.h"
#include "dev_name_management.h"
#include "device_kind.h"
#include "dkv_dev_info.h"
#include "log_printf.h"
#include "qsys_cnf_channel_sel.h"
#include "remote_cfg_sender.h"
#include "skin_utils.h"
#include "text_encoding.h"
#include "vantora_client_function.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSpacerItem>
#include <QTextCodec>
#include <QVBoxLayout>

#include <cstring>

namespace {

constexpr int kChannelNameMode = 5;

int kindOf(const DKV_DEV_INFO *d) { return d ? int(d->eDevKind) : -1; }

} // namespace

EditChannelNameDlg::EditChannelNameDlg(QWidget *parent) : DropShadowWidget(parent)
{
    setObjectName(QStringLiteral("EditChannelNameDlg"));
    setWindowTitle(QStringLiteral("EditChannelNameDlg"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    resize(408, 139);

    m_lblTextTitle = new QLabel(tr("Modify the channel name"), this);
    m_lblTextTitle->setObjectName(QStringLiteral("m_lblTextTitle"));
    m_lblTextTitle->setAlignment(Qt::AlignCenter);
    auto *open = new QLabel(QStringLiteral("("), this);
    open->setObjectName(QStringLiteral("label_2"));
    auto *only = new QLabel(tr("Only supports ZEL protocol"), this);
    only->setObjectName(QStringLiteral("label"));
    QFont bold = only->font();
    bold.setWeight(75);
    only->setFont(bold);
    only->setStyleSheet(QStringLiteral("color: rgb(255, 0, 0);"));
    auto *closeParen = new QLabel(QStringLiteral(")"), this);
    closeParen->setObjectName(QStringLiteral("label_3"));
    m_btnClose = new QPushButton(this);
    m_btnClose->setObjectName(QStringLiteral("m_btnClose"));
    m_btnClose->setMaximumSize(20, 20);
    setButtonSkin(m_btnClose, SkinMainWindow, QStringLiteral("mw_close.png"), QStringLiteral("mw_closeA.png"),
                  QStringLiteral("mw_closeA.png"));
    auto *titleRow = new QHBoxLayout;
    titleRow->addStretch();
    titleRow->addWidget(m_lblTextTitle);
    titleRow->addWidget(open);
    titleRow->addWidget(only);
    titleRow->addWidget(closeParen);
    titleRow->addStretch();
    titleRow->addWidget(m_btnClose);

    auto *channelLabel = new QLabel(tr("IP Channel"), this);
    channelLabel->setObjectName(QStringLiteral("m_labelIPChannel"));
    channelLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_cbxIPChannel = new QComboBox(this);
    m_cbxIPChannel->setObjectName(QStringLiteral("m_cbxIPChannel"));
    auto *nameLabel = new QLabel(tr("Channel Name"), this);
    nameLabel->setObjectName(QStringLiteral("m_labelChannelName"));
    nameLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_lineEditChannelName = new QLineEdit(this);
    m_lineEditChannelName->setObjectName(QStringLiteral("m_lineEditChannelName"));
    m_lineEditChannelName->setMaxLength(254);
    m_btnChannelNameCopy = new QPushButton(tr("Copy"), this);
    m_btnChannelNameCopy->setObjectName(QStringLiteral("m_btnChannelNameCopy"));
    m_lblTextInfo = new QLabel(this);
    m_lblTextInfo->setObjectName(QStringLiteral("m_lblTextInfo"));
    m_OKBtn = new QPushButton(tr("OK"), this);
    m_OKBtn->setObjectName(QStringLiteral("m_OKBtn"));
    m_CancelBtn = new QPushButton(tr("Cancel"), this);
    m_CancelBtn->setObjectName(QStringLiteral("m_CancelBtn"));

    auto *grid = new QGridLayout;
    grid->addWidget(channelLabel, 0, 0);
    grid->addWidget(m_cbxIPChannel, 0, 1);
    grid->addWidget(nameLabel, 1, 0);
    grid->addWidget(m_lineEditChannelName, 1, 1);
    grid->addWidget(m_btnChannelNameCopy, 1, 2);
    grid->addWidget(m_lblTextInfo, 2, 0, 1, 3);
    auto *buttons = new QHBoxLayout;
    buttons->addSpacerItem(new QSpacerItem(141, 10, QSizePolicy::Fixed));
    buttons->addWidget(m_OKBtn);
    buttons->addWidget(m_CancelBtn);
    grid->addLayout(buttons, 3, 0, 1, 3);
    auto *v = new QVBoxLayout(this);
    v->setSpacing(6);
    v->setContentsMargins(11, 4, 11, 11);
    v->addLayout(titleRow);
    v->addLayout(grid);

    m_selector = new QSysCnfChannelSel(this, this);

    connect(m_cbxIPChannel, SIGNAL(currentIndexChanged(int)), this, SLOT(CmbBoxIPChannelChanged(int)));
    connect(m_btnChannelNameCopy, SIGNAL(clicked()), this, SLOT(onbtnChannelNameCopyClicked()));
    connect(m_btnClose, SIGNAL(clicked()), this, SLOT(onbtnCloseclicked()));
    connect(m_OKBtn, SIGNAL(clicked()), this, SLOT(onbtnOkClicked()));
    connect(m_CancelBtn, SIGNAL(clicked()), this, SLOT(onbtnCancleClicked()));
}

EditChannelNameDlg::~EditChannelNameDlg()
{
    delete m_selector;   // before the records it marks
    m_selector = nullptr;
    qDeleteAll(m_records);
}

void EditChannelNameDlg::setDevice(DKV_DEV_INFO *recorder, int row)
{
    if (!recorder)
        return;
    m_device = recorder;
    m_pending.clear();
    m_cbxIPChannel->clear();
    m_channelCount = int(qMin<uint32_t>(recorder->iChannelCount, 256));
    for (int i = 0; i < m_channelCount; ++i) {
        if (!m_records.contains(i)) {
            auto *rec = new OsdOverlayInfo;
            rec->iChannel = i;
            m_records.insert(i, rec);
        }
        m_cbxIPChannel->addItem(QString::number(i + 1));
    }
    m_cbxIPChannel->setCurrentIndex(row);
}

DKV_DEV_INFO *EditChannelNameDlg::channelRecordOf(int index) const
{
    DevInfoManager *registry = g_clientFunction ? g_clientFunction->getDevInfoManager() : nullptr;
    if (!registry || !m_device)
        return nullptr;
    // a recorder's channels are registered under the recorder's own key
    DKV_DEV_INFO *channel = nullptr;
    return registry->getDevInfo(channelKey(QString::fromUtf8(fieldBytes(m_device->szDevKey)), index + 1), &channel) == 0
               ? channel
               : nullptr;
}

void EditChannelNameDlg::setEditEnabled(bool on)
{
    m_lineEditChannelName->setEnabled(on);
    m_btnChannelNameCopy->setEnabled(on);
    m_OKBtn->setEnabled(on);
}

void EditChannelNameDlg::CmbBoxIPChannelChanged(int index)
{
    if (index < 0)
        return;
    requestChannelOsd(index);
    m_batch = false;
}

int EditChannelNameDlg::requestChannelOsd(int index)
{
    if (!m_device)
        return -1;
    const DKV_DEV_INFO *channel = channelRecordOf(index);
    if (channel && channel->iOnlineState == 1 && channel->iChannelProtocol >= 1 && channel->iChannelProtocol <= 3) {
        if (!m_batch) {
            static const char *const texts[] = {
                QT_TR_NOOP("Onvif protocol access devices do not support channel setting functions"),
                QT_TR_NOOP("Rtsp protocol access devices do not support channel setting functions"),
                QT_TR_NOOP("Remote networking channel access devices do not support channel setting functions")};
            m_lineEditChannelName->clear();
            m_lblTextInfo->setText(tr(texts[channel->iChannelProtocol - 1]));
            setEditEnabled(false);
        }
        return -1;
    }
    if (channel && channel->iOnlineState != 1) {
        if (!m_batch) {
            setEditEnabled(false);
            m_lineEditChannelName->clear();
            m_lblTextInfo->setText(tr("The device is not online"));
        }
        return -1;
    }
    m_lblTextInfo->clear();
    setEditEnabled(true);
    const QByteArray body = index == 255 ? QByteArray("<REQUEST_PARAM\r\nChannelId=\"0xff\"\r\n/>")
                                         : "<REQUEST_PARAM\r\nChannelId=\"" + QByteArray::number(index) + "\"\r\n/>";
    const int rc = isCloudDevice(m_device) ? RemoteCfgSender::instance()->getConfig(m_device, 501, body.constData(), -1)
                                           : RemoteCfgSender::instance()->setConfig(m_device, 2550, body.constData(), -1);
    logPrintf(0, "GetOneChannlOsdInfo is xmlbody=%s", body.constData());
    if (rc == 0) {
        m_pending.insert(index);
        if (index == m_cbxIPChannel->currentIndex())
            m_waiting = true;
    }
    return rc == 0 ? 0 : -1;
}

void EditChannelNameDlg::requestAllChannelsOsd()
{
    const bool batch = m_batch;
    m_batch = true;
    for (int i = 0; i < m_channelCount; ++i)
        requestChannelOsd(i);
    m_batch = batch;
}

void EditChannelNameDlg::onChannelOsdAnswer(const char *text)
{
    if (!text || (!m_waiting && m_pending.isEmpty()))
        return;
    const int index = dealOverlayConfigXml(text, nullptr);
    OsdOverlayInfo *rec = m_records.value(index);
    // every channel asked for keeps its answer, also after the selected one's came
    if (index < 0 || !rec || !m_pending.contains(index))
        return;
    m_pending.remove(index);
    dealOverlayConfigXml(text, rec);
    m_filled.insert(index);
    if (index != m_cbxIPChannel->currentIndex())
        return;
    m_waiting = false;
    if (m_batch)
        return;
    char title[256] = {};
    const QByteArray hex = QByteArray(rec->szTitle).left(int(sizeof title) * 2 - 2);
    if (hexStringToBytes(hex.constData(), title) != 0)
        title[0] = 0;
    QTextCodec *gbk = QTextCodec::codecForName("GBK");
    m_lineEditChannelName->setText(gbk ? gbk->toUnicode(title) : QString::fromLatin1(title));
}

void EditChannelNameDlg::onbtnChannelNameCopyClicked()
{
    if (!m_selector)
        return;
    requestAllChannelsOsd();
    m_selector->setDevice(m_device, m_cbxIPChannel->currentIndex());
    m_selector->setCopyMode(kChannelNameMode);
    m_selector->setTitleText(tr("Channel Name-Channel options"));
    m_selector->show();
    m_batch = true;
}

QByteArray EditChannelNameDlg::overlayText(const OsdOverlayInfo &o, int channel, const QByteArray &titleHex) const
{
    // the time format is the recorder's own text, echoed back escaped
    QByteArray format = QByteArray(o.szTimeFormat);
    format.replace('&', "&amp;").replace('"', "&quot;").replace('<', "&lt;").replace('>', "&gt;");
    return "\r\n<Overlay\r\nChannelId=\"" + QByteArray::number(channel) + "\"\r\nEnable=\"" +
           QByteArray::number(o.iEnable) + "\"\r\nTransparency=\"" + QByteArray::number(o.iTransparency) +
           "\"\r\n>" + "\r\n<TimeOverlay\r\nPosX=\"" + QByteArray::number(o.iTimePosX) + "\"\r\nPosY=\"" +
           QByteArray::number(o.iTimePosY) + "\"\r\nFormat=\"" + format + "\"\r\n/>" + "\r\n<TitleOverlay\r\nPosX=\"" +
           QByteArray::number(o.iTitlePosX) + "\"\r\nPosY=\"" + QByteArray::number(o.iTitlePosY) + "\"\r\nOsdTitle=\"" +
           titleHex + "\"\r\n/>" + "\r\n</Overlay>";
}

void EditChannelNameDlg::onbtnOkClicked()
{
    const QString title = m_lineEditChannelName->text();
    const QByteArray hex = toGbkHex(title).toLatin1();
    if (hex.size() > 508) {
        m_lblTextInfo->setText(
            tr("Maximum support input Two hundred and fifty-five bytes,\none chinese character is two bytes."));
        return;
    }
    const int c = m_cbxIPChannel->currentIndex();
    const OsdOverlayInfo *selected = m_records.value(c);
    if (!selected || !m_device)
        return;
    // an overlay no answer has filled would reset the channel's settings on the recorder
    if (!m_filled.contains(c)) {
        m_lblTextInfo->setText(tr("The channel's settings have not been read yet, please try again"));
        return;
    }
    QMap<int, QString> names;
    names[c] = title;
    QByteArray overlays = overlayText(*selected, c, hex);
    int count = 1;
    for (auto it = m_records.constBegin(); it != m_records.constEnd(); ++it) {
        if (it.key() == c || it.value()->copyNameFlag != 1 || !m_filled.contains(it.key()))
            continue;
        const DKV_DEV_INFO *channel = channelRecordOf(it.key());
        if (channel && !(channel->iOnlineState == 1 && (channel->iChannelProtocol < 1 || channel->iChannelProtocol > 3)))
            continue;
        overlays += "\r\n" + overlayText(*it.value(), it.key(), hex);
        names[it.key()] = title;
        ++count;
    }
    const QByteArray lanText = "ChannelCount=" + QByteArray::number(count) + overlays + "\r\n";
    logPrintf(0, "EditChannelNameDlg::onbtnSaveClicked xml=%s", lanText.constData());
    int rc;
    if (isCloudDevice(m_device)) {
        QByteArray cloudText = overlays;
        cloudText.replace("OsdTitle", "Title");
        rc = RemoteCfgSender::instance()->setConfig(m_device, 525, cloudText.constData(), c);
    } else {
        rc = RemoteCfgSender::instance()->setConfig(m_device, 2555, lanText.constData(), -1);
    }
    if (rc != 0)
        return;
    const int key = kindOf(m_device) == 3 ? QString::fromUtf8(m_device->szDevId).toInt() : int(m_device->lLoginHandle);
    DevNameManagement::instance()->renameChannels(key, names);
    resetChannelRecords();
    m_lblTextInfo->clear();
    close();
}

void EditChannelNameDlg::resetChannelRecords()
{
    for (auto it = m_records.begin(); it != m_records.end(); ++it) {
        *it.value() = OsdOverlayInfo();
        it.value()->iChannel = it.key();
    }
    m_filled.clear();
    m_pending.clear();
    m_waiting = false;
}

void EditChannelNameDlg::onbtnCancleClicked()
{
    m_lblTextInfo->clear();
    resetChannelRecords();
    reject();
}

void EditChannelNameDlg::onbtnCloseclicked()
{
    m_lblTextInfo->clear();
    resetChannelRecords();
    reject();
    close();
}

void EditChannelNameDlg::paintEvent(QPaintEvent *event)
{
    DropShadowWidget::paintEvent(event);
    QPainter p(this);
    if (p.isActive())
        p.fillRect(rect(), QColor(235, 235, 235));
    p.end();
    drawTitleStrip(QStringLiteral("drop_title.png"), 0);
}
