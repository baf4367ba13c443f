#include "qsys_cnf_general_setting.h"

#include "c_nvr_config.h"
#include "nvr_least_form.h"
#include "nvr_page_answers.h"

QSysCnfGeneralSetting::QSysCnfGeneralSetting(int itemId, QWidget *parent)
    : QWidget(parent), m_nPageId(itemId), m_pNvrConfig(qobject_cast<CNVRConfig *>(parent))
{
    setObjectName(QStringLiteral("QSysCnfGeneralSetting"));
    m_view = buildNvrLeastForm(this, tr("General"));
}

void QSysCnfGeneralSetting::refreshPage()
{
}

void QSysCnfGeneralSetting::parseGeneralConfig(const char *xml)
{
    if (!xml || !m_pNvrConfig || !m_pNvrConfig->device())
        return;
    // one GeneralConfig element with attributes; a broken or cut answer keeps the last one
    if (nvrFirstElementIsLeaf(xml))
        m_view->keep("parseGeneralConfig", xml);
}

QByteArray QSysCnfGeneralSetting::lastAnswer() const
{
    return m_view->last("parseGeneralConfig");
}
