#include "qsys_cnf_gb28181_setting.h"

#include "c_nvr_config.h"
#include "dkv_dev_info.h"
#include "nvr_least_form.h"
#include "nvr_page_answers.h"

QSysCnfGB28181Setting::QSysCnfGB28181Setting(int, QWidget *parent)
    : QWidget(parent), m_pNvrConfig(qobject_cast<CNVRConfig *>(parent))
{
    setObjectName(QStringLiteral("QSysCnfGB28181Setting"));
    m_view = buildNvrLeastForm(this, tr("GB28181"));
}

void QSysCnfGB28181Setting::clearPage()
{
    m_view->clearShown();
}

void QSysCnfGB28181Setting::setDevice(DKV_DEV_INFO *device)
{
    if (!device)
        return;
    m_nChannelCount = device->iChannelCount;
    m_bAlarmInput = device->bGb28181AlarmInput != 0;
}

void QSysCnfGB28181Setting::parseGB28181Config(const char *xml)
{
    if (xml && nvrHasTopElement(xml, {QStringLiteral("GB28181Config")}))
        m_view->keep("parseGB28181Config", xml);
}

void QSysCnfGB28181Setting::refreshPage()
{
}

QByteArray QSysCnfGB28181Setting::lastAnswer() const
{
    return m_view->last("parseGB28181Config");
}

QString QSysCnfGB28181Setting::shownText() const
{
    return m_view->toPlainText();
}
