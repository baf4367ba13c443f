#include "qsys_cnf_peripheral_setting.h"

#include "c_nvr_config.h"
#include "nvr_least_form.h"
#include "nvr_page_answers.h"

QSysCnfPeripheralSetting::QSysCnfPeripheralSetting(int itemId, QWidget *parent)
    : QWidget(parent), m_nPageId(itemId), m_pNvrConfig(qobject_cast<CNVRConfig *>(parent))
{
    setObjectName(QStringLiteral("QSysCnfPeripheralSetting"));
    m_view = buildNvrLeastForm(this, tr("Disk Browse"));
}

void QSysCnfPeripheralSetting::setDevice(DKV_DEV_INFO *)
{
}

void QSysCnfPeripheralSetting::refreshPage()
{
}

void QSysCnfPeripheralSetting::parseDiskList(const char *xml)
{
    if (!xml || !m_pNvrConfig || !m_pNvrConfig->device())
        return;
    // one element holding a child per disk
    if (!nvrFirstElement(xml).isNull())
        m_view->keep("parseDiskList", xml);
}

void QSysCnfPeripheralSetting::parseStoragePolicy(const char *xml)
{
    if (!xml || !m_pNvrConfig || !m_pNvrConfig->device())
        return;
    if (nvrFirstElementIsLeaf(xml))
        m_view->keep("parseStoragePolicy", xml);
}

QByteArray QSysCnfPeripheralSetting::lastDiskList() const
{
    return m_view->last("parseDiskList");
}

QByteArray QSysCnfPeripheralSetting::lastStoragePolicy() const
{
    return m_view->last("parseStoragePolicy");
}
