#include "qsyn_cnf_maintain_setting.h"

#include "c_nvr_config.h"
#include "nvr_least_form.h"
#include "nvr_page_answers.h"

QSynCnfMaintainSetting::QSynCnfMaintainSetting(int itemId, QWidget *parent)
    : QWidget(parent), m_nPageId(itemId), m_pNvrConfig(qobject_cast<CNVRConfig *>(parent))
{
    setObjectName(QStringLiteral("QSynCnfMaintainSetting"));
    m_view = buildNvrLeastForm(this, tr("System Manage"));
}

void QSynCnfMaintainSetting::refreshPage()
{
}

void QSynCnfMaintainSetting::parseMaintainConfig(const char *xml)
{
    if (!xml || !m_pNvrConfig || !m_pNvrConfig->device())
        return;
    // one element with Enable, Day and Time
    if (nvrFirstElementIsLeaf(xml))
        m_view->keep("parseMaintainConfig", xml);
}

QByteArray QSynCnfMaintainSetting::lastAnswer() const
{
    return m_view->last("parseMaintainConfig");
}
