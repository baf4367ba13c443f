#include "qsys_cnf_preview_setting.h"

#include "c_nvr_config.h"
#include "device_kind.h"
#include "dkv_dev_info.h"
#include "log_printf.h"
#include "nvr_least_form.h"
#include "nvr_page_answers.h"
#include "remote_cfg_commands.h"
#include "remote_cfg_sender.h"

#include <QComboBox>
#include <QDomElement>
#include <QVBoxLayout>

QSysCnfPreviewSetting::QSysCnfPreviewSetting(int itemId, QWidget *parent)
    : QWidget(parent), m_nItemId(itemId), m_pNvrConfig(qobject_cast<CNVRConfig *>(parent))
{
    setObjectName(QStringLiteral("QSysCnfPreviewSetting"));
    QVBoxLayout *column = nullptr;
    m_view = buildNvrLeastForm(this, tr("IP Channel"), &column);
    m_cbxIPChannel = new QComboBox(this);
    m_cbxIPChannel->setObjectName(QStringLiteral("m_cbxIPChannel"));
    column->insertWidget(1, m_cbxIPChannel);
    connect(m_cbxIPChannel, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &QSysCnfPreviewSetting::CmbBoxIPChannelChanged);
}

void QSysCnfPreviewSetting::setDevice(DKV_DEV_INFO *device, int channel)
{
    if (!device || channel < 1)
        return;
    m_pDevInfo = device;
    m_cbxIPChannel->clear();
    for (int i = 0; i < device->iChannelCount; ++i)
        m_cbxIPChannel->addItem(QString::number(i + 1));   // the first item asks for channel 1
    m_cbxIPChannel->setCurrentIndex(channel - 1);
}

void QSysCnfPreviewSetting::refreshPage()
{
}

void QSysCnfPreviewSetting::CmbBoxIPChannelChanged(int index)
{
    if (index >= 0)
        GetOneChannlOsdInfo(index);
}

int QSysCnfPreviewSetting::GetOneChannlOsdInfo(int channel)
{
    if (!m_pDevInfo)
        return -1;
    const QByteArray body = channel == 255 ? QByteArray("<REQUEST_PARAM\r\nChannelId=\"0xff\"\r\n/>")
                                           : "<REQUEST_PARAM\r\nChannelId=\"" + QByteArray::number(channel) + "\"\r\n/>";
    const int rc = isCloudDevice(m_pDevInfo)
                       ? RemoteCfgSender::instance()->getConfig(m_pDevInfo, CMD_GET_VIDEO_CONFIG, body.constData(), -1)
                       : RemoteCfgSender::instance()->setConfig(m_pDevInfo, CMD_NVR_GET_OSD, body.constData(), channel);
    logPrintf(0, "GetOneChannlOsdInfo is xmlbody=%s", body.constData());
    return rc;
}

void QSysCnfPreviewSetting::parseOsdConfig(const char *xml)
{
    if (!xml)
        return;
    // an Overlay element, also inside a Video element
    const QDomElement body = nvrAnswerBody(xml);
    if (!body.isNull() && !body.elementsByTagName(QStringLiteral("Overlay")).isEmpty())
        m_view->keep("parseOsdConfig", xml);
}

QByteArray QSysCnfPreviewSetting::lastAnswer() const
{
    return m_view->last("parseOsdConfig");
}
