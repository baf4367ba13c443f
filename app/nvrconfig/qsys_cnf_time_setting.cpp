#include "qsys_cnf_time_setting.h"

#include "c_nvr_config.h"
#include "nvr_least_form.h"
#include "nvr_page_answers.h"

#include <QComboBox>
#include <QVBoxLayout>

QSysCnfTimeSetting::QSysCnfTimeSetting(int itemId, QWidget *parent)
    : QWidget(parent), m_nPageId(itemId), m_pNvrConfig(qobject_cast<CNVRConfig *>(parent))
{
    setObjectName(QStringLiteral("QSysCnfTimeSetting"));
    QVBoxLayout *column = nullptr;
    m_view = buildNvrLeastForm(this, tr("Date TimeZone NTP Set"), &column);
    m_cbxDateFormate = new QComboBox(this);
    m_cbxDateFormate->setObjectName(QStringLiteral("m_cbxDateFormate"));
    column->insertWidget(1, m_cbxDateFormate);
    setDateFormats(false);
}

void QSysCnfTimeSetting::refresh()
{
}

void QSysCnfTimeSetting::setDateFormats(bool extended)
{
    m_cbxDateFormate->clear();
    m_cbxDateFormate->addItem(tr("YYYY-MM-DD W hh:mm:ss"));
    m_cbxDateFormate->addItem(tr("YYYY-MM-DD hh:mm:ss"));
    m_cbxDateFormate->addItem(tr("MM-DD-YYYY W hh:mm:ss"));
    m_cbxDateFormate->addItem(tr("MM-DD-YYYY hh:mm:ss"));
    if (extended) {
        m_cbxDateFormate->addItem(tr("DD-MM-YYYY W hh:mm:ss"));
        m_cbxDateFormate->addItem(tr("DD-MM-YYYY hh:mm:ss"));
    }
    m_cbxDateFormate->setCurrentIndex(0);
}

void QSysCnfTimeSetting::parseTimeConfig(const char *text)
{
    if (!text || !m_pNvrConfig || !m_pNvrConfig->device())
        return;
    // TimeConfig with its SummerTime child
    if (!nvrFirstElement(text).isNull())
        m_view->keep("parseTimeConfig", text);
}

QByteArray QSysCnfTimeSetting::lastAnswer() const
{
    return m_view->last("parseTimeConfig");
}
