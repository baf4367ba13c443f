#include "qsys_cnf_stream_setting.h"

#include "c_nvr_config.h"
#include "dkv_dev_info.h"
#include "log_printf.h"
#include "nvr_least_form.h"
#include "nvr_page_answers.h"
#include "qsys_cnf_channel_sel.h"
#include "remote_cfg_commands.h"
#include "remote_cfg_sender.h"

#include <QComboBox>
#include <QDomElement>
#include <QVBoxLayout>

QSysCnfStreamSetting::QSysCnfStreamSetting(int itemId, QWidget *parent)
    : QWidget(parent), m_nPageId(itemId), m_pNvrConfig(qobject_cast<CNVRConfig *>(parent))
{
    setObjectName(QStringLiteral("QSysCnfStreamSetting"));
    m_pChannelSel = new QSysCnfChannelSel(this, this);
    QVBoxLayout *column = nullptr;
    m_view = buildNvrLeastForm(this, tr("IP Channel"), &column);
    m_cbxIPChannel = new QComboBox(this);
    m_cbxIPChannel->setObjectName(QStringLiteral("m_cbxIPChannel"));
    column->insertWidget(1, m_cbxIPChannel);
    connect(m_cbxIPChannel, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &QSysCnfStreamSetting::CmbBoxIPChannelChanged);
}

QSysCnfStreamSetting::~QSysCnfStreamSetting()
{
    qDeleteAll(m_mapChannelCfg);
}

void QSysCnfStreamSetting::setDevice(DKV_DEV_INFO *device, int channel)
{
    if (!device || channel < 1)
        return;
    m_pDevInfo = device;
    m_cbxIPChannel->clear();
    m_nChannelCount = device->iChannelCount;
    for (int i = 0; i < m_nChannelCount; ++i) {
        // the first item selects itself, which asks for channel 1 already
        m_cbxIPChannel->addItem(QString::number(i + 1));
        TChannelEncodeCfg *&record = m_mapChannelCfg[i];
        if (!record) {
            record = new TChannelEncodeCfg;
            record->nChannel = i;
        }
    }
    m_cbxIPChannel->setCurrentIndex(channel - 1);
}

void QSysCnfStreamSetting::refresh()
{
}

void QSysCnfStreamSetting::CmbBoxIPChannelChanged()
{
    const int index = m_cbxIPChannel->currentIndex();
    if (index >= 0)
        GetMediaCodeCapability(index);
}

namespace {

QByteArray channelBody(int channel, bool hexPrefix)
{
    if (channel == 255)
        return QByteArray("<REQUEST_PARAM\r\nChannelId=\"") + (hexPrefix ? "0x" : "") + QByteArray::number(255, 16) +
               "\"\r\n/>";
    return "<REQUEST_PARAM\r\nChannelId=\"" + QByteArray::number(channel) + "\"\r\n/>";
}

} // namespace

int QSysCnfStreamSetting::GetMediaCodeCapability(int channel)
{
    if (!m_pDevInfo)
        return -1;
    const QByteArray body = channelBody(channel, false);
    const int rc = RemoteCfgSender::instance()->setConfig(m_pDevInfo, CMD_NVR_GET_ENCODE_CAPS, body.constData(), -1);
    logPrintf(0, "GetMediaCodeCapability is xmlbody=%s\n", body.constData());
    return rc;
}

int QSysCnfStreamSetting::GetMediaCodeEncode(int channel)
{
    if (!m_pDevInfo)
        return -1;
    const QByteArray body = channelBody(channel, true);
    const int rc = RemoteCfgSender::instance()->setConfig(m_pDevInfo, CMD_NVR_GET_ENCODE, body.constData(), -1);
    logPrintf(0, "GetMediaCodeEncode is xmlbody=%s", body.constData());
    return rc;
}

int QSysCnfStreamSetting::parseEncodeCaps(const char *answer)
{
    const QDomElement root = answer ? nvrFirstElement(answer) : QDomElement();
    if (root.tagName() != QLatin1String("ChannelInfo"))
        return -1;
    if (!root.hasChildNodes())
        return -2;
    m_view->keep("parseEncodeCaps", answer);
    // the channel the answer names ("ChannelId=\"n\";"), the selected one when it names none
    int channel = m_cbxIPChannel->currentIndex();
    bool hasList = false;
    for (QDomNode n = root.firstChild(); !n.isNull(); n = n.nextSibling()) {
        const QString value = n.nodeValue();
        if (!value.isEmpty() && value.indexOf(QLatin1Char('=')) > 0) {
            QString number = value.mid(value.lastIndexOf(QLatin1Char('=')) + 1);
            number.remove(QLatin1Char('"')).remove(QLatin1Char(';'));
            bool ok = false;
            const int c = number.trimmed().toInt(&ok);
            if (ok)
                channel = c;
        }
        if (n.toElement().tagName() == QLatin1String("VideoCap"))
            hasList = !n.toElement().attribute(QStringLiteral("CapList")).isEmpty();
    }
    // an empty list leaves the choices as they were and asks for nothing
    if (hasList)
        GetMediaCodeEncode(channel);
    return 0;
}

void QSysCnfStreamSetting::parseEncode(const char *answer)
{
    if (answer && nvrHasTopElement(answer, {QStringLiteral("Encode")}))
        m_view->keep("parseEncode", answer);
}

QByteArray QSysCnfStreamSetting::lastEncodeCaps() const
{
    return m_view->last("parseEncodeCaps");
}

QByteArray QSysCnfStreamSetting::lastEncode() const
{
    return m_view->last("parseEncode");
}
