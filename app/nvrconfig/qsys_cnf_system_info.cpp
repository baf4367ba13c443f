#include "qsys_cnf_system_info.h"

#include "c_nvr_config.h"
#include "nvr_least_form.h"
#include "nvr_page_answers.h"

#include <QLabel>
#include <QVBoxLayout>

QSysCnfSystemInfo::QSysCnfSystemInfo(int itemId, QWidget *parent)
    : QWidget(parent), m_nPageId(itemId), m_pNvrConfig(qobject_cast<CNVRConfig *>(parent))
{
    setObjectName(QStringLiteral("QSysCnfSystemInfo"));
    QVBoxLayout *column = nullptr;
    m_view = buildNvrLeastForm(this, tr("Basic Infomation"), &column);
    m_labelQRcodeTip = new QLabel(tr("QR Tip"), this);
    m_labelQRcodeTip->setObjectName(QStringLiteral("m_labelQRcodeTip"));
    m_labelQRcodeTip->hide();
    column->addWidget(m_labelQRcodeTip);
}

void QSysCnfSystemInfo::refresh()
{
    m_labelQRcodeTip->setText(tr("Scan QR code Download APP,\nget the device ID"));
}

void QSysCnfSystemInfo::parseSystemInfo(const char *text)
{
    if (!text || !m_pNvrConfig || !m_pNvrConfig->device())
        return;
    // one element with attributes
    if (nvrFirstElementIsLeaf(text))
        m_view->keep("parseSystemInfo", text);
}

void QSysCnfSystemInfo::parseVersionInfo(const char *text)
{
    if (!text || !m_pNvrConfig || !m_pNvrConfig->device())
        return;
    // read from the RESPONSE_PARAM on; an answer without one is not this page's
    const QByteArray all(text);
    const int at = all.indexOf("<RESPONSE_PARAM");
    if (at >= 0 && nvrFirstElementIsLeaf(all.mid(at)))
        m_view->keep("parseVersionInfo", all.mid(at));
}

QByteArray QSysCnfSystemInfo::lastSystemInfo() const
{
    return m_view->last("parseSystemInfo");
}

QByteArray QSysCnfSystemInfo::lastVersionInfo() const
{
    return m_view->last("parseVersionInfo");
}

QString QSysCnfSystemInfo::qrTipText() const
{
    return m_labelQRcodeTip->text();
}
