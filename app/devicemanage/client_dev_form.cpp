#include "client_dev_form.h"

#include "dev_info_manager.h"
#include "skin_utils.h"
#include "t_dev_group_info.h"
#include "vantora_client_function.h"

#include <QComboBox>
#include <QGraphicsDropShadowEffect>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace {
const QString kIpv4Pattern = QStringLiteral(
    "^([01]?\\d\\d?|2[0-4]\\d|25[0-5])\\.([01]?\\d\\d?|2[0-4]\\d|25[0-5])\\.([01]?\\d\\d?|2[0-4]\\d|25[0-5])\\."
    "([01]?\\d\\d?|2[0-4]\\d|25[0-5])$");
// device logins refuse U+04BB to U+FFFD
const QString kLoginPattern = QStringLiteral("^[^\\x{04BB}-\\x{FFFD}]*$");
} // namespace

namespace clientdev {

bool isIpv4Text(const QString &text)
{
    static const QRegularExpression re(kIpv4Pattern);
    return re.match(text).hasMatch();
}

bool isPortText(const QString &text)
{
    bool ok = false;
    const int port = text.toInt(&ok, 10);
    return ok && !text.isEmpty() && text.size() <= 5 && port >= 1 && port <= 65535
           && std::all_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); });
}

bool fitsField(const QString &text, int width) { return text.toUtf8().size() <= width - 1; }

QStringList lanGroupNames()
{
    QStringList names;
    VantoraClientFunction *client = g_clientFunction;
    DevInfoManager *reg = client ? client->getDevInfoManager() : nullptr;
    if (!reg)
        return names;
    QList<TDevGroupInfo> groups;
    reg->getGroupList(groups, false);
    for (const TDevGroupInfo &g : qAsConst(groups))
        names << QString::fromUtf8(g.szGroupName);
    return names;
}

} // namespace clientdev

ClientDevDialogBase::ClientDevDialogBase(QWidget *parent, const char *pressedClose) : DropShadowWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setOffset(0, 0);
    shadow->setColor(Qt::black);
    shadow->setBlurRadius(5);
    setGraphicsEffect(shadow);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(5, 5, 5, 5);
    auto *top = new QHBoxLayout;
    m_lblTextTitle = new QLabel(this);
    m_lblTextTitle->setObjectName(QStringLiteral("m_lblTextTitle"));
    m_lblTextTitle->setAlignment(Qt::AlignCenter);
    m_lblTextTitle->setMinimumHeight(27);
    m_btnClose = new QPushButton(this);
    m_btnClose->setObjectName(QStringLiteral("m_btnClose"));
    m_btnClose->setFixedSize(21, 21);
    setButtonSkin(m_btnClose, SkinMainWindow, QStringLiteral("mw_close.png"), QLatin1String(pressedClose),
                  QStringLiteral("mw_closeA.png"));
    top->addWidget(m_lblTextTitle, 1);
    top->addWidget(m_btnClose, 0, Qt::AlignTop);
    outer->addLayout(top);
    m_grid = new QGridLayout;
    m_grid->setContentsMargins(30, 10, 30, 10);
    m_grid->setVerticalSpacing(12);
    outer->addLayout(m_grid);
    outer->addStretch();
    m_GroupCmbBox = nullptr;
}

QLabel *ClientDevDialogBase::addLabel(const char *name, const QString &text, int row)
{
    auto *l = new QLabel(text, this);
    l->setObjectName(QLatin1String(name));
    m_grid->addWidget(l, row, 0);
    return l;
}

QLineEdit *ClientDevDialogBase::addEdit(const char *name, int row)
{
    auto *e = new QLineEdit(this);
    e->setObjectName(QLatin1String(name));
    e->setMinimumHeight(26);
    m_grid->addWidget(e, row, 1);
    return e;
}

QComboBox *ClientDevDialogBase::addCombo(const char *name, int row)
{
    auto *c = new QComboBox(this);
    c->setObjectName(QLatin1String(name));
    c->setMinimumHeight(26);
    m_grid->addWidget(c, row, 1);
    return c;
}

void ClientDevDialogBase::finishForm(int row)
{
    m_lblTextInfo = new QLabel(this);
    m_lblTextInfo->setObjectName(QStringLiteral("m_lblTextInfo"));
    QPalette pal = m_lblTextInfo->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        pal.setColor(group, QPalette::WindowText, Qt::red);
    m_lblTextInfo->setPalette(pal);
    m_lblTextInfo->setWordWrap(true);
    m_lblTextInfo->setAlignment(Qt::AlignCenter);
    m_grid->addWidget(m_lblTextInfo, row, 0, 1, 2);
    auto *buttons = new QHBoxLayout;
    m_OKBtn = new QPushButton(tr("OK"), this);
    m_OKBtn->setObjectName(QStringLiteral("m_OKBtn"));
    m_CancelBtn = new QPushButton(tr("Cancel"), this);
    m_CancelBtn->setObjectName(QStringLiteral("m_CancelBtn"));
    for (QPushButton *b : {m_OKBtn, m_CancelBtn})
        b->setMinimumSize(90, 30);
    buttons->addStretch();
    buttons->addWidget(m_OKBtn);
    buttons->addWidget(m_CancelBtn);
    buttons->addStretch();
    m_grid->addLayout(buttons, row + 1, 0, 1, 2);
}

void ClientDevDialogBase::loadGroups()
{
    m_GroupCmbBox->clear();
    for (const QString &name : clientdev::lanGroupNames())
        m_GroupCmbBox->addItem(name);
}

void ClientDevDialogBase::setLoginRules(QLineEdit *edit)
{
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(kLoginPattern), edit));
    edit->setMaxLength(31);
}

void ClientDevDialogBase::setIpRule(QLineEdit *edit)
{
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(kIpv4Pattern), edit));
}

void ClientDevDialogBase::paintEvent(QPaintEvent *event)
{
    DropShadowWidget::paintEvent(event);
    QPainter p(this);
    if (!p.isActive())
        return;
    p.fillRect(rect().adjusted(5, 5, -5, -5), QColor(235, 235, 235));
    p.drawPixmap(QRect(5, 5, width() - 10, 27), QPixmap(skinFilePath(SkinMainWindow, QStringLiteral("drop_title.png"))));
}
