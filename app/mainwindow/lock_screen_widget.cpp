#include "lock_screen_widget.h"

#include "login_flags.h"
#include "login_method.h"
#include "skin_utils.h"
#include "vantora_client_function.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QWindow>

LockScreenWidget::CloudPasswordCheck LockScreenWidget::s_cloudCheck;

namespace {

// A password grant of the account: the user centre decides. A failed one leaves the
// running session as it is (no logout comes first).
bool askCloud(const QString &account, const QString &password)
{
    if (!g_clientFunction || account.isEmpty())
        return false;
    QString msg;
    return g_clientFunction->requestToken(LOGIN_METHOD_PASSWORD, account, password, &msg) == 0;
}

bool isInput(QEvent::Type t)
{
    switch (t) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::ContextMenu:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::TabletMove:
        return true;
    default:
        return false;
    }
}

} // namespace

LockScreenWidget::LockScreenWidget(QWidget *parent) : DropShadowWidget(parent)
{
    setObjectName(QStringLiteral("LockScreenWidget"));
    setFixedSize(385, 187);
    setWindowModality(Qt::ApplicationModal);

    m_title = new QLabel(tr("Please enter a password"), this);
    m_title->setObjectName(QStringLiteral("m_title"));
    m_title->setGeometry(80, 40, 231, 21);
    m_title->setAlignment(Qt::AlignCenter);

    m_password = new QLineEdit(this);
    m_password->setObjectName(QStringLiteral("m_password"));
    m_password->setGeometry(90, 70, 211, 24);
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setMaxLength(31);

    m_btnOk = new QPushButton(tr("OK"), this);
    m_btnOk->setObjectName(QStringLiteral("m_btnOk"));
    m_btnOk->setGeometry(150, 110, 75, 26);
    // Return never acts: only a press of OK unlocks
    m_btnOk->setAutoDefault(false);
    m_btnOk->setDefault(false);

    m_btnClose = new QPushButton(this);
    m_btnClose->setObjectName(QStringLiteral("m_btnClose"));
    m_btnClose->setGeometry(360, 0, 20, 20);
    m_btnClose->setAutoDefault(false);
    setButtonSkin(m_btnClose, SkinMainWindow, QStringLiteral("mw_close.png"), QStringLiteral("mw_closA.png"),
                  QStringLiteral("mw_closeA.png"));
    m_btnClose->hide();

    connect(m_btnOk, &QPushButton::clicked, this, &LockScreenWidget::onOKBtnClicked);
    connect(m_btnClose, &QPushButton::clicked, this, &LockScreenWidget::onbtnCloseclicked);
    m_password->setFocus();
}

LockScreenWidget::~LockScreenWidget()
{
    if (m_filtering)
        qApp->removeEventFilter(this);
}

bool LockScreenWidget::secretEquals(const QString &a, const QString &b)
{
    const QByteArray x = a.toUtf8();
    const QByteArray y = b.toUtf8();
    const int n = qMax(x.size(), y.size());
    unsigned diff = unsigned(x.size() ^ y.size());
    for (int i = 0; i < n; ++i) {
        const unsigned char cx = i < x.size() ? uchar(x.at(i)) : 0;
        const unsigned char cy = i < y.size() ? uchar(y.at(i)) : 0;
        diff |= unsigned(cx ^ cy);
    }
    return diff == 0;
}

bool LockScreenWidget::matches(const QString &text) const
{
    // an empty entry never unlocks, even when no password of this run is known
    if (text.isEmpty())
        return false;
    if (cloudAccountLoggedIn && !cloudLoginByQrCode && !cloudPassword.isEmpty()
        && secretEquals(text, cloudPassword))
        return true;
    if (localUserLoggedIn && !localPassword.isEmpty() && secretEquals(text, localPassword))
        return true;
    // after a QR-code sign-in the kept text is a one-time code, never a password: the
    // account's password is asked of the cloud
    if (cloudAccountLoggedIn && cloudLoginByQrCode)
        return s_cloudCheck ? s_cloudCheck(cloudAccountName, text) : askCloud(cloudAccountName, text);
    return false;
}

void LockScreenWidget::onOKBtnClicked()
{
    if (matches(m_password->text())) {
        m_unlocked = true;
        m_password->clear();
        accept();
        return;
    }
    shake();
}

void LockScreenWidget::shake()
{
    if (m_shaking)
        return;   // a second shake would start from a moved edit
    m_shaking = true;
    auto *animation = new QPropertyAnimation(m_password, "geometry", this);
    const QRect start = m_password->geometry();
    animation->setDuration(500);
    animation->setStartValue(start);
    for (int i = 1; i <= 9; ++i)
        animation->setKeyValueAt(i / 10.0, start.translated(i % 2 ? -4 : 4, 0));
    animation->setEndValue(start);
    connect(animation, &QPropertyAnimation::finished, this, [this] { m_shaking = false; });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void LockScreenWidget::onbtnCloseclicked()
{
    reject();
}

void LockScreenWidget::done(int result)
{
    // only a matching password ends the lock
    if (m_unlocked)
        DropShadowWidget::done(result);
}

void LockScreenWidget::keyPressEvent(QKeyEvent *event)
{
    event->accept();
}

void LockScreenWidget::paintEvent(QPaintEvent *)
{
    drawTitleStrip();
}

void LockScreenWidget::closeEvent(QCloseEvent *event)
{
    if (m_unlocked)
        DropShadowWidget::closeEvent(event);
    else
        event->ignore();
}

void LockScreenWidget::showEvent(QShowEvent *event)
{
    if (!m_filtering) {
        qApp->installEventFilter(this);
        m_filtering = true;
    }
    DropShadowWidget::showEvent(event);
}

void LockScreenWidget::hideEvent(QHideEvent *event)
{
    if (m_filtering) {
        qApp->removeEventFilter(this);
        m_filtering = false;
    }
    DropShadowWidget::hideEvent(event);
}

bool LockScreenWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (!isInput(event->type()))
        return false;
    if (watched->isWidgetType())
        return static_cast<QWidget *>(watched)->window() != this;
    if (auto *w = qobject_cast<QWindow *>(watched))
        return w != windowHandle();
    return false;
}
