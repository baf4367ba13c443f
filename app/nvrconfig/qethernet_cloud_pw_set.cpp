#include "qethernet_cloud_pw_set.h"

#include "c_nvr_config.h"
#include "nvr_page_answers.h"

#include <QDomDocument>
#include <QFormLayout>
#include <QLineEdit>

QEthernetCloudPwSet::QEthernetCloudPwSet(QWidget *parent)
    : DropShadowWidget(parent), m_ownerPage(parent)
{
    setObjectName(QStringLiteral("QEthernetCloudPwSet"));
    resize(513, 249);
    auto *form = new QFormLayout(this);
    form->setContentsMargins(20, 47, 20, 20);
    m_lineEditPassword = new QLineEdit(this);
    m_lineEditPassword->setObjectName(QStringLiteral("m_lineEditPassword"));
    m_lineEditPasswordComfirm = new QLineEdit(this);
    m_lineEditPasswordComfirm->setObjectName(QStringLiteral("m_lineEditPasswordComfirm"));
    for (QLineEdit *e : {m_lineEditPassword, m_lineEditPasswordComfirm}) {
        e->setMaxLength(16);
        e->setEchoMode(QLineEdit::Password);
    }
    form->addRow(tr("Password"), m_lineEditPassword);
    form->addRow(tr("PasswordComfirm"), m_lineEditPasswordComfirm);
}

void QEthernetCloudPwSet::parseCloudConfig(const char *xml)
{
    CNVRConfig *window = nvrWindowOf(m_ownerPage);
    if (!xml || !window || !window->device())
        return;
    QDomDocument doc;
    if (!doc.setContent(QByteArray(xml)))
        return;
    QDomElement config;
    for (QDomElement e = doc.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        if (e.tagName() == QLatin1String("CloudConfig")) {
            config = e;
            break;
        }
    if (config.isNull())
        return;
    // PasswdEncode absent or 0: the plain Passwd; 1: CloudPasswd; anything else: neither
    QString name;
    if (!config.hasAttribute(QStringLiteral("PasswdEncode")))
        name = QStringLiteral("Passwd");
    else {
        bool ok = false;
        const int encode = config.attribute(QStringLiteral("PasswdEncode")).toInt(&ok);
        if (!ok || (encode != 0 && encode != 1))
            return;
        name = encode == 0 ? QStringLiteral("Passwd") : QStringLiteral("CloudPasswd");
    }
    if (!config.hasAttribute(name))
        return;
    const QString password = config.attribute(name);
    m_lineEditPassword->setText(password);
    m_lineEditPasswordComfirm->setText(password);
    window->cloudPassword = password;
}

void QEthernetCloudPwSet::paintEvent(QPaintEvent *event)
{
    DropShadowWidget::paintEvent(event);
    drawTitleStrip();
}
