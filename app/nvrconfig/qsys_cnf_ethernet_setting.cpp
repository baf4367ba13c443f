#include "qsys_cnf_ethernet_setting.h"

#include "c_nvr_config.h"
#include "nvr_least_form.h"
#include "nvr_page_answers.h"
#include "qethernet_cloud_pw_set.h"

QSysCnfEthernetSetting::QSysCnfEthernetSetting(int itemId, QWidget *parent)
    : QWidget(parent), m_pNvrConfig(qobject_cast<CNVRConfig *>(parent)), m_nPageId(itemId)
{
    setObjectName(QStringLiteral("QSysCnfEthernetSetting"));
    m_pCloudPwSet = new QEthernetCloudPwSet(this);
    m_view = buildNvrLeastForm(this, tr("Network Config"));
}

void QSysCnfEthernetSetting::refreshPage()
{
}

void QSysCnfEthernetSetting::parseLanConfig(const char *xml)
{
    if (!xml || !m_pNvrConfig || !m_pNvrConfig->device())
        return;
    if (nvrHasTopElement(xml, {QStringLiteral("LANConfig"), QStringLiteral("NetworkLanMode"), QStringLiteral("LAN1Config")}))
        m_view->keep("parseLanConfig", xml);
}

QByteArray QSysCnfEthernetSetting::lastAnswer() const
{
    return m_view->last("parseLanConfig");
}
