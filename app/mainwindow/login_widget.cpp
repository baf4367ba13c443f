#include "login_widget.h"
#include "ui_login_widget.h"

#include "app_globals.h"
#include "combobox_with_button_delegate.h"
#include "data_acquision_ctrl.h"
#include "dev_info_manager.h"
#include "error_texts.h"
#include "local_config.h"
#include "log_printf.h"
#include "login_flags.h"
#include "main_window.h"
#include "module_signal_ctrl.h"
#include "qrcode_widget.h"
#include "record_schedule_manager.h"
#include "skin_utils.h"
#include "stavel.h"
#include "t_timer.h"
#include "t_timer_manager.h"
#include "vantora_client_function.h"
#include "view_help_dlg.h"

#include <QCloseEvent>
#include <QGraphicsDropShadowEffect>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QRegularExpression>
#include <QRegularExpressionValidator>

#include <algorithm>
#include <cstring>

namespace {

constexpr int kUserCapacity = 1024;
constexpr int kPageQRCode = 0;
constexpr int kPageAccount = 1;
const char kSystemConfigKey[] = "SystemConfig";
const char kGreen[] = "color:rgb(29,168,56)";
const char kGreenBold[] = "color:rgb(29,168,56);font-weight:bold";

// UTF-8 text into a fixed field: cut at a character boundary, always terminated.
void copyField(char *field, int size, const QString &text)
{
    std::memset(field, 0, size_t(size));
    QByteArray bytes = text.toUtf8();
    int n = qMin(bytes.size(), size - 1);
    while (n > 0 && n < bytes.size() && (uchar(bytes[n]) & 0xC0) == 0x80)
        --n;
    std::memcpy(field, bytes.constData(), size_t(n));
    bytes.fill('\0');
}

QString fieldText(const char *field, int size)
{
    return QString::fromUtf8(field, int(strnlen(field, size_t(size))));
}

QString rowName(const TDbUserInfo &row) { return fieldText(row.name, sizeof row.name); }
QString rowPassword(const TDbUserInfo &row) { return fieldText(row.password, sizeof row.password); }

// Cloud account and QR-code rows share one list.
bool sameTypeGroup(int a, int b)
{
    return a == b || ((a == USER_TYPE_CLOUD || a == USER_TYPE_QRCODE)
                      && (b == USER_TYPE_CLOUD || b == USER_TYPE_QRCODE));
}

int rowTypeOfMethod(int method)
{
    return method == LOGIN_METHOD_LOCAL ? USER_TYPE_LOCAL
         : method == LOGIN_METHOD_PASSWORD ? USER_TYPE_CLOUD : USER_TYPE_QRCODE;
}

QString underlined(const QString &text) { return QStringLiteral("<u>%1</u>").arg(text.toHtmlEscaped()); }

} // namespace

LoginWidget::LoginWidget(QWidget *parent) : QDialog(parent), ui(new Ui::LoginWidget)
{
    // 1. Form, size, title, flags.
    ui->setupUi(this);
    setObjectName(QStringLiteral("LoginWidget"));
    QFont dialogFont(QStringLiteral("Arial"));
    if (screenWidthAtCursor() >= 2560) {
        dialogFont.setPointSize(12);
        setFont(dialogFont);
        setFixedSize(798, 528);
    } else {
        setFont(dialogFont);
        setFixedSize(532, 352);
    }
    setWindowTitle(appName);
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    ui->m_PasswordlineEdit->setEchoMode(QLineEdit::Password);
    ui->m_btnViewHelp->hide();

    // 2. Background and shadow.
    QPalette pal = palette();
    pal.setColor(QPalette::All, QPalette::Window, QColor(236, 236, 236));
    setPalette(pal);
    setAutoFillBackground(true);
    setAttribute(Qt::WA_TranslucentBackground);
    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setOffset(0, 0);
    shadow->setColor(Qt::black);
    shadow->setBlurRadius(7);
    setGraphicsEffect(shadow);

    // 3. Message line, logo, labels.
    QPalette infoPal = ui->m_lblTextInfo->palette();
    infoPal.setColor(QPalette::WindowText, Qt::red);
    ui->m_lblTextInfo->setPalette(infoPal);
    ui->m_lblTextInfo->setText(QString());
    ui->m_lblTextInfo->setAlignment(Qt::AlignCenter);
    ui->m_lblTextInfo->setTextFormat(Qt::PlainText);
    ui->m_lblTextTitle->setPixmap(QPixmap(skinFilePath(SkinLogin, QStringLiteral("login_logo"))));
    QFont titleFont = ui->m_lblTextTitle->font();
    titleFont.setPointSize(15);
    titleFont.setWeight(75);
    ui->m_lblTextTitle->setFont(titleFont);
    ui->m_lblTextTitle->setFixedWidth(220);
    ui->m_lblTextTitle->setMinimumHeight(60);
    ui->m_lblTextTitle->setAlignment(Qt::AlignCenter);
    ui->m_lblUserName->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    ui->m_lblPassword->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    // 4. Type, user list and its delete buttons.
    m_loginType = USER_TYPE_LOCAL;
    ui->m_UserNameCmbBox->setEnabled(false);
    m_languageType = 0;
    auto *delegate = new ComboboxwithButtondelegate(ui->m_UserNameCmbBox);
    ui->m_UserNameCmbBox->setItemDelegate(delegate);
    connect(delegate, &ComboboxwithButtondelegate::sigDeleteItem, this, &LoginWidget::deleteUserItem);

    // 5. Skins and connections.
    setButtonSkin(ui->m_btnClose, SkinMainWindow, QStringLiteral("mw_close.png"), QStringLiteral("mw_closA.png"),
                  QStringLiteral("mw_closeA.png"));
    setButtonSkin(ui->m_btnViewHelp, SkinLogin, QStringLiteral("help2.png"), QStringLiteral("help2-1.png"),
                  QStringLiteral("help2-1.png"));
    setButtonSkin(ui->m_LoginBtn, SkinMainWindow, QStringLiteral("btnCommon.png"), QStringLiteral("btnCommonA.png"),
                  QStringLiteral("btnCommonA.png"));
    setButtonSkin(ui->m_CancelBtn, SkinMainWindow, QStringLiteral("btnCommon.png"), QStringLiteral("btnCommonA.png"),
                  QStringLiteral("btnCommonA.png"));
    // green action buttons carry white text
    for (QPushButton *b : {ui->m_LoginBtn, ui->m_CancelBtn})
        b->setStyleSheet(b->styleSheet() + QStringLiteral("QPushButton{color:rgb(255,255,255);font-weight:bold;}"));
    ui->m_btnViewHelp->setToolTip(tr("View Help"));
    connect(ui->m_btnViewHelp, &QPushButton::clicked, this, &LoginWidget::onViewHelpBtnClicked);
    connect(ui->m_btnClose, &QPushButton::clicked, this, &LoginWidget::onbtnCloseclicked);
    connect(ui->m_LoginBtn, &QPushButton::clicked, this, &LoginWidget::onLoginBtnClicked);
    connect(ui->m_CancelBtn, &QPushButton::clicked, this, &LoginWidget::onCancelBtnClicked);
    connect(ui->m_LoginTypeLocalBtn, &QPushButton::clicked, this, &LoginWidget::onLoginTypeLocalBtnClicked);
    connect(ui->m_LoginTypeCloudBtn, &QPushButton::clicked, this, &LoginWidget::onLoginTypeCloudBtnClicked);
    connect(ui->m_UserNameCmbBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &LoginWidget::UserNameCmbBoxValueChanged);
    connect(ui->m_AutoLoginChk, &QCheckBox::clicked, this, &LoginWidget::AutoLoginChkStateChanged);
    connect(ui->stackedWidget, &QStackedWidget::currentChanged, this, &LoginWidget::slotCloudLoginModeChanged);
    ui->qrCodeWt->setValidTime(120000);
    connect(ui->qrCodeWt, &QRCodeWidget::signalQRCodeTimeout, this, &LoginWidget::slotQRCodeTimeout);

    // 6. The cloud client, unless the main window has made it.
    if (!g_clientFunction)
        new VantoraClientFunction(nullptr);   // publishes itself; lives as long as the program
    if (g_clientFunction) {
        connect(g_clientFunction, &VantoraClientFunction::signalGetLoginQRCodeResult, this,
                &LoginWidget::slotGetLoginQRCodeResult);
        connect(g_clientFunction, &VantoraClientFunction::signalCheckScanQRCodeResult, this,
                &LoginWidget::slotCheckScanQRCodeResult);
        connect(g_clientFunction, &VantoraClientFunction::signalScanCodeLoginedUserName, this,
                &LoginWidget::slotScanCodeLoginedUserName);
    }

    // 7. The QR status timer (its time-outs come from the timer thread, queued).
    m_qrStatusTimer = TTimerManager::createTimer(1000);
    if (m_qrStatusTimer)
        connect(m_qrStatusTimer, &TTimer::signalTimeout, this, &LoginWidget::slotScanQRCodeCheckTimeout);

    // 8. The two link-like labels.
    ui->refrushLb->installEventFilter(this);
    ui->scanCodeModeLb->installEventFilter(this);
    ui->refrushLb->setStyleSheet(QLatin1String(kGreen));
    ui->scanCodeModeLb->setStyleSheet(QLatin1String(kGreen));
    ui->refrushLb->setTextFormat(Qt::RichText);
    ui->scanCodeModeLb->setTextFormat(Qt::RichText);
    ui->refrushLb->setText(QString());
    m_accountPage = 1;

    // 9. No CJK ideographs in the name or the password.
    const QRegularExpression noCjk(QStringLiteral("^[^\\x{4E00}-\\x{9FA5}]*$"));
    ui->m_UserNameCmbBox->setValidator(new QRegularExpressionValidator(noCjk, ui->m_UserNameCmbBox));
    ui->m_PasswordlineEdit->setValidator(new QRegularExpressionValidator(noCjk, ui->m_PasswordlineEdit));
    ui->m_PasswordlineEdit->setMaxLength(31);

    // 10. The stored users.
    std::memset(&m_currentUser, 0, sizeof m_currentUser);
    QVector<TDbUserInfo> rows(kUserCapacity);
    std::memset(rows.data(), 0, sizeof(TDbUserInfo) * size_t(rows.size()));
    int count = kUserCapacity;
    const int rc = cms_db_loadUser(rows.data(), &count);
    logPrintf(0, "cms_db_loadUser return error code=%d,iCount=%d", rc, count);
    m_userListRead = rc == 0;
    if (rc == 0)
        m_userList = rows.mid(0, qBound(0, count, kUserCapacity));
    for (TDbUserInfo &row : rows)
        std::memset(row.password, 0, sizeof row.password);

    // 11. Saved logins.
    initLoginInfo();

    // 12. The worker.
    qRegisterMetaType<LoginMethod>("LoginMethod");
    m_loginThread.setStop(true);
    m_loginThread.setOwner(this);
    connect(&m_loginThread, &LoginThread::signalLoginResult, this, &LoginWidget::slotLoginResult);
    fitQRCode();
}

LoginWidget::~LoginWidget()
{
    // the attempt uses the client and reports here: it ends first
    m_closing = true;
    m_loginThread.setStop(true);
    m_loginThread.wait();
    if (m_qrStatusTimer)
        TTimerManager::releaseTimer(m_qrStatusTimer);
    m_qrStatusTimer = nullptr;
    for (TDbUserInfo &row : m_userList)
        std::memset(row.password, 0, sizeof row.password);
    std::memset(m_currentUser.password, 0, sizeof m_currentUser.password);
    delete ui;
}

QRCodeWidget *LoginWidget::qrCodeWidget() const
{
    return ui->qrCodeWt;
}

// ---- login types and the user list -----------------------------------------------------

QString LoginWidget::typeButtonStyle(bool local, ButtonLook look, ButtonCorners corners) const
{
    QString radius;
    if (corners == CornersAll)
        radius = QStringLiteral("border-radius:0.5em;");
    else if (local)
        radius = QStringLiteral("border-top-left-radius:0.5em;border-bottom-left-radius:0.5em;");
    else
        radius = QStringLiteral("border-top-right-radius:0.5em;border-bottom-right-radius:0.5em;");
    const QString colours = look == LookSelected
        ? QStringLiteral("background-color:rgb(29, 168, 56);color:rgb(234, 245, 235);")
        : QStringLiteral("background-color:rgb(236, 236, 236);color:rgb(0, 0, 0);");
    return QStringLiteral("QPushButton{") + colours + radius
        + QStringLiteral("border:2px solid rgb(170,170,170);padding-left:10px;padding-right:10px;"
                         "padding-top:5px;padding-bottom:5px;")
        + (m_languageType == 0 ? QStringLiteral("font: bold 12pt;}") : QStringLiteral("font: bold;}"));
}

void LoginWidget::styleTypeButtons(bool localChosen)
{
    if (m_loginAnother)
        return;
    ui->m_LoginTypeLocalBtn->setStyleSheet(
        typeButtonStyle(true, localChosen ? LookSelected : LookUnselected, CornersOuter));
    ui->m_LoginTypeCloudBtn->setStyleSheet(
        typeButtonStyle(false, localChosen ? LookUnselected : LookSelected, CornersOuter));
}

void LoginWidget::onLoginTypeLocalBtnClicked()
{
    m_loginType = USER_TYPE_LOCAL;
    ui->scanCodeModeLb->setText(QString());
    ui->stackedWidget->setCurrentIndex(kPageAccount);
    ui->m_UserNameCmbBox->setEnabled(false);
    updateUserList(m_localLastUser);
    styleTypeButtons(true);
}

void LoginWidget::onLoginTypeCloudBtnClicked()
{
    m_loginType = USER_TYPE_CLOUD;
    const int wanted = m_accountPage ? kPageAccount : kPageQRCode;
    if (ui->stackedWidget->currentIndex() != wanted)
        ui->stackedWidget->setCurrentIndex(wanted);   // currentChanged runs the mode change
    else if (ui->qrCodeWt->status() != QRCodeWidget::StateValid)
        slotCloudLoginModeChanged();
    ui->m_UserNameCmbBox->setEnabled(true);
    updateUserList(m_cloudLastUser);
    styleTypeButtons(false);
}

void LoginWidget::updateUserList(const QString &select)
{
    QComboBox *combo = ui->m_UserNameCmbBox;
    if (m_loginType == USER_TYPE_CLOUD || m_loginType == USER_TYPE_QRCODE) {
        ui->m_btnViewHelp->show();
        ui->m_lblUserName->setText(tr("Cloud UserName"));
        ui->m_lblPassword->setText(tr("Cloud Password"));
        if (combo->lineEdit())
            combo->lineEdit()->setPlaceholderText(tr("Please enter the cloud platform registration account"));
        ui->m_PasswordlineEdit->setPlaceholderText(tr("Please enter your password"));
    } else {
        ui->m_btnViewHelp->hide();
        ui->m_lblUserName->setText(tr("UserName"));
        ui->m_lblPassword->setText(tr("Password"));
        if (combo->lineEdit())
            combo->lineEdit()->setPlaceholderText(QString());
        ui->m_PasswordlineEdit->setPlaceholderText(QString());
    }

    const bool blocked = combo->blockSignals(true);
    combo->setCurrentText(QString());
    combo->clear();
    QStringList listed;
    for (const TDbUserInfo &row : m_userList) {
        const QString name = rowName(row);
        // one entry per name: an account may have a password row and a QR-code row
        if (!sameTypeGroup(row.type, m_loginType) || name.isEmpty() || listed.contains(name))
            continue;
        listed << name;
        combo->addItem(name);
        if (!select.isEmpty() && select == name)
            combo->setCurrentIndex(combo->count() - 1);
    }
    combo->blockSignals(blocked);
    fillUserPassword(select);
}

void LoginWidget::clearPasswordInput()
{
    ui->m_RememberPwdChk->setChecked(false);
    ui->m_PasswordlineEdit->clear();
    ui->m_AutoLoginChk->setChecked(false);
}

void LoginWidget::fillUserPassword(const QString &name)
{
    clearPasswordInput();
    TDbUserInfo row = findUserRecord(name, m_loginType == USER_TYPE_LOCAL ? USER_TYPE_LOCAL : USER_TYPE_CLOUD);
    if (row.id == 0 && m_loginType != USER_TYPE_LOCAL)
        row = findUserRecord(name, USER_TYPE_QRCODE);
    if (row.id == 0)
        return;
    ui->m_RememberPwdChk->setChecked(row.rememberPassword == 1);
    if (row.rememberPassword == 1)
        ui->m_PasswordlineEdit->setText(rowPassword(row));
    std::memset(row.password, 0, sizeof row.password);
}

TDbUserInfo LoginWidget::findUserRecord(const QString &name, int type) const
{
    TDbUserInfo found;
    std::memset(&found, 0, sizeof found);
    if (name.isEmpty())
        return found;
    for (const TDbUserInfo &row : m_userList)
        if (row.type == type && rowName(row) == name)
            return row;
    return found;
}

void LoginWidget::UserNameCmbBoxValueChanged(int index)
{
    Q_UNUSED(index);
    const QString text = ui->m_UserNameCmbBox->currentText();
    if (m_loginType == USER_TYPE_LOCAL)
        m_localLastUser = text;
    else if (m_loginType == USER_TYPE_CLOUD)
        m_cloudLastUser = text;
    fillUserPassword(text);
}

void LoginWidget::AutoLoginChkStateChanged()
{
    if (ui->m_AutoLoginChk->isChecked())
        ui->m_RememberPwdChk->setChecked(true);
}

void LoginWidget::rememberUserRow(const TDbUserInfo &row)
{
    // the list follows the database, so a second save finds the row it made
    for (TDbUserInfo &listed : m_userList)
        if (listed.id == row.id) {
            listed = row;
            return;
        }
    m_userList.append(row);
}

void LoginWidget::saveUserRecord(int method, const QString &user, const QString &password)
{
    const int type = rowTypeOfMethod(method);
    const bool remember = ui->m_RememberPwdChk->checkState() == Qt::Checked;
    TDbUserInfo row = findUserRecord(user, type);   // an update keeps what was read
    row.type = type;
    row.rememberPassword = remember ? 1 : 0;
    copyField(row.name, sizeof row.name, user);
    // a cloud secret stays only while the operator asked for it; a local password is the
    // user's own proof and is always kept (the database encrypts it)
    copyField(row.password, sizeof row.password,
              type == USER_TYPE_LOCAL || remember ? password : QString());
    m_currentUser = row;
    const int rc = cms_db_saveUser(&m_currentUser, 1);
    if (rc != 0)
        logPrintf(1, "cms_db_saveUser return error code=%d (type %d)", rc, type);
    else
        rememberUserRow(m_currentUser);
    std::memset(row.password, 0, sizeof row.password);
}

void LoginWidget::deleteUserItem(int index)
{
    QComboBox *combo = ui->m_UserNameCmbBox;
    if (index < 0 || index >= combo->count())
        return;
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Vantora"), tr("Whether to delete the user information?"),
                    QMessageBox::NoButton, nullptr);
    QPushButton *yes = box.addButton(tr("Yes"), QMessageBox::YesRole);
    box.addButton(tr("Cancel"), QMessageBox::RejectRole);
    box.exec();
    if (box.clickedButton() != yes)
        return;
    const QString name = combo->itemText(index);
    // only the rows of this list: a local user and a cloud account may share a name
    const QVector<int> types = m_loginType == USER_TYPE_LOCAL ? QVector<int>{USER_TYPE_LOCAL}
                                                               : QVector<int>{USER_TYPE_CLOUD, USER_TYPE_QRCODE};
    bool removed = false;
    for (int type : types) {
        if (findUserRecord(name, type).id == 0)
            continue;
        const QByteArray key = name.toUtf8();
        const int rc = cms_db_delUser(key.constData(), type);
        if (rc != 0) {
            logPrintf(1, "cms_db_delUser return error code=%d (type %d)", rc, type);
            continue;
        }
        removed = true;
        for (int i = 0; i < m_userList.size(); ++i)
            if (m_userList[i].type == type && rowName(m_userList[i]) == name) {
                m_userList.remove(i);
                break;
            }
    }
    if (removed)
        combo->removeItem(index);
}

// ---- logging in ---------------------------------------------------------------------

void LoginWidget::onLoginBtnClicked()
{
    doLogin(m_loginType, ui->m_UserNameCmbBox->currentText(), ui->m_PasswordlineEdit->text());
    if (m_loginType == USER_TYPE_LOCAL) {
        m_localLastUser = ui->m_UserNameCmbBox->currentText();
        m_localAutoLogin = ui->m_AutoLoginChk->isChecked();
    } else if (m_loginType == USER_TYPE_CLOUD) {
        m_scanAutoLogin = false;
        m_cloudLastUser = ui->m_UserNameCmbBox->currentText();
        m_cloudAutoLogin = ui->m_AutoLoginChk->isChecked();
    } else if (m_loginType == USER_TYPE_QRCODE) {
        m_cloudAutoLogin = false;
        m_scanAutoLogin = ui->scanAutoLoginBox->isChecked();
    }
    saveLoginConfig();
}

void LoginWidget::report(bool local, int code, const QString &message)
{
    LoginReport r;
    r.localLogin = local;
    r.rememberPassword = ui->m_RememberPwdChk->isChecked();
    r.autoLogin = ui->m_AutoLoginChk->isChecked();
    r.success = code == 0;
    r.loginTime = m_loginStart.isValid() ? int(m_loginStart.secsTo(QDateTime::currentDateTime())) : 0;
    if (code != 0)
        r.failReason = !message.isEmpty() ? message
                                          : QStringLiteral("error code=%1,error msg is empty").arg(code);
    r.userName = g_clientFunction ? g_clientFunction->userId() : QString();
    DataAcquisionCtrl::instance()->onUserLogin(r);
}

void LoginWidget::reportLoginResult(int code, const QString &message)
{
    report(m_loginType == USER_TYPE_LOCAL, code, message);
}

int LoginWidget::doLogin(int type, const QString &user, const QString &secret)
{
    m_loginStart = QDateTime::currentDateTime();
    if (type == USER_TYPE_LOCAL) {
        localUserName = user.left(31);
        if (m_loginThread.isRunning()) {
            m_loginThread.setStop(true);
            m_loginThread.wait();
        }
        m_currentUser = findUserRecord(user, USER_TYPE_LOCAL);
        // the database decides, over local rows only, in constant time; a text longer
        // than the stored field can never be the stored one
        const QByteArray name = user.toUtf8();
        QByteArray password = secret.toUtf8();
        // (an embedded NUL would end the text early and compare only its start)
        const bool fits = name.size() < int(sizeof m_currentUser.name)
            && password.size() < int(sizeof m_currentUser.password) && !name.contains('\0')
            && !password.contains('\0');
        const bool ok = m_currentUser.id != 0 && rowName(m_currentUser) == user && fits
            && cms_db_checkUser(name.constData(), password.constData()) == CMS_DB_OK;
        password.fill('\0');
        std::memset(m_currentUser.password, 0, sizeof m_currentUser.password);
        if (!ok) {
            const QString text = tr("Login failed and the password was incorrect");
            showInfo(text);
            report(true, -1, text);
            return -3;
        }
        localUserLoggedIn = true;
        if (g_clientFunction && g_clientFunction->getDevInfoManager())
            g_clientFunction->getDevInfoManager()->loadFromDb(false);
        // the user's own recording strategies, after the registry they name devices of
        if (g_clientFunction && g_clientFunction->recordScheduleManager())
            g_clientFunction->recordScheduleManager()->loadSchemes();
        accept();
        saveUserRecord(LOGIN_METHOD_LOCAL, user, secret);
        localPassword = secret.left(63);
        report(true, 0, QString());
        return 0;
    }
    if (type == USER_TYPE_CLOUD) {
        cloudAccountName = user.left(31);
        cloudPassword = secret.left(63);
        if (m_loginThread.isRunning())
            return 0;
        m_loginThread.setLoginParam(LOGIN_METHOD_PASSWORD, user, secret);
        if (isVisible()) {
            m_loginThread.start();
            return 0;
        }
        const QByteArray u = user.toUtf8();
        QByteArray s = secret.toUtf8();
        const int result = cloudLoginSync(LOGIN_METHOD_PASSWORD, u.constData(), s.constData());
        s.fill('\0');
        if (result != 0 && !m_noBackgroundRetry)
            m_loginThread.start();
        return result;
    }
    if (type == USER_TYPE_QRCODE) {
        if (m_loginThread.isRunning())
            return 0;
        if (isVisible()) {
            m_loginThread.setLoginParam(LOGIN_METHOD_QRCODE_ENCRYPT, QString(), secret);
            m_loginThread.start();
            return 0;
        }
        QByteArray token = m_refreshToken.toUtf8();
        const int result = cloudLoginSync(LOGIN_METHOD_REFRESH_TOKEN, "", token.constData());
        token.fill('\0');
        return result;
    }
    return 0;
}

int LoginWidget::cloudLoginSync(int method, const char *user, const char *secret)
{
    showInfo(tr("Logining..."));
    QString msg;
    const int result = g_clientFunction
        ? g_clientFunction->cloudLogin(method, QString::fromUtf8(user ? user : ""),
                                       QString::fromUtf8(secret ? secret : ""), &msg)
        : -1;
    slotLoginResult(LoginMethod(method), result, msg);
    return result;
}

void LoginWidget::slotLoginResult(LoginMethod method, int ret, QString msg)
{
    if (m_closing)
        return;   // the program is ending; nothing is taken on
    if (sender() == &m_loginThread && ret != 999)
        cloudPassword = m_loginThread.secret().left(63);
    if (ret == 0) {
        cloudAccountLoggedIn = true;
        cloudLoginByQrCode = method != LOGIN_METHOD_PASSWORD;
        saveUserRecord(method, cloudAccountName, cloudPassword);
        if (g_clientFunction) {
            QString message;
            g_clientFunction->getDeviceSharePermission(&message);
        }
        accept();
        reportLoginResult(0, QString());
        return;
    }
    if (ret == 999 || ret == 10040102 || ret == 10040103) {
        showInfo(tr("Logining..."));
        return;
    }
    reportLoginResult(ret, msg);
    if (isQRPageShown()) {
        ui->refrushLb->setText(underlined(tr("Rescan QR code")));
        ui->qrCodeWt->setStatus(QRCodeWidget::StateLoginFailed);
    }
    showCloudError(ret, msg);
}

void LoginWidget::showInfo(const QString &text)
{
    ui->m_lblTextInfo->setOpenExternalLinks(false);
    ui->m_lblTextInfo->setTextFormat(Qt::PlainText);
    ui->m_lblTextInfo->setText(text);
}

void LoginWidget::showCloudError(int code, const QString &message)
{
    const QString text = cloudErrorText(code, true, message);
    // only the program's own texts may carry a link; a server's text is shown as it came
    const bool own = text == cloudErrorText(code, true, QString());
    if (own && text.contains(QRegularExpression(QStringLiteral("href=\"(.*?)\"")))) {
        ui->m_lblTextInfo->setTextFormat(Qt::RichText);
        ui->m_lblTextInfo->setOpenExternalLinks(true);
        ui->m_lblTextInfo->setText(text);
        return;
    }
    showInfo(text);
}

void LoginWidget::onCancelBtnClicked()
{
    if (m_loginAnother) {
        reject();
        return;
    }
    m_loginThread.setStop(true);
    m_loginThread.wait();   // a running cloud attempt ends first
    m_closing = true;
    emit ModuleSignalCtrl::instance()->signalCloseApp(false, QString());
}

void LoginWidget::onbtnCloseclicked()
{
    onCancelBtnClicked();
}

void LoginWidget::closeEvent(QCloseEvent *event)
{
    // a close from the window system is a Cancel; the dialog itself only hides
    event->ignore();
    onCancelBtnClicked();
}

void LoginWidget::onViewHelpBtnClicked()
{
    ViewHelpDlg dlg(this);
    dlg.exec();
}

void LoginWidget::setLoginAnother(int type)
{
    m_loginAnother = true;
    if (type == 1) {
        ui->m_LoginTypeLocalBtn->hide();
        emit ui->m_LoginTypeCloudBtn->clicked();
        if (m_localAutoLogin && ui->m_RememberPwdChk->isChecked())
            ui->m_AutoLoginChk->setChecked(true);
        ui->m_LoginTypeCloudBtn->setStyleSheet(typeButtonStyle(false, LookSelected, CornersAll));
    } else {
        ui->m_LoginTypeCloudBtn->hide();
        emit ui->m_LoginTypeLocalBtn->clicked();
        if (m_cloudAutoLogin || m_scanAutoLogin)
            ui->m_AutoLoginChk->setChecked(true);
        ui->m_LoginTypeLocalBtn->setStyleSheet(typeButtonStyle(true, LookSelected, CornersAll));
    }
}

// ---- saved logins ---------------------------------------------------------------------

int LoginWidget::loadSystemConfig(QJsonObject &root) const
{
    root = QJsonObject();
    std::string json;
    // a record that cannot be decrypted reads as missing
    if (cms_db_loadJsonData(kSystemConfigKey, json) != 0 || json.empty())
        return 1;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(json));
    std::fill(json.begin(), json.end(), '\0');
    if (!doc.isObject())
        return -1;
    root = doc.object();
    return 0;
}

void LoginWidget::storeSystemConfig(const QJsonObject &root) const
{
    std::string text = QJsonDocument(root).toJson(QJsonDocument::Indented).toStdString();
    // the database seals the record whole when it carries tokens
    const long rc = cms_db_saveJsonData(kSystemConfigKey, text);
    std::fill(text.begin(), text.end(), '\0');
    if (rc != 0)
        logPrintf(1, "cms_db_saveJsonData SystemConfig return error code=%ld", rc);
}

void LoginWidget::storeAutoLoginOff(const QString &member) const
{
    QJsonObject root;
    if (loadSystemConfig(root) < 0)
        return;   // not ours to replace
    QJsonObject login = root.value(QLatin1String("LoginConfig")).toObject();
    QJsonObject user = login.value(member).toObject();
    user[QLatin1String("AutoLogin")] = false;
    login[member] = user;
    root[QLatin1String("LoginConfig")] = login;
    storeSystemConfig(root);
}

void LoginWidget::initLoginInfo()
{
    LocalConfig *config = LocalConfig::instance();
    // A configuration with no local user at all (a first start that ended before its user
    // was written, or every local user deleted) would never let anyone log in locally: it
    // is completed as a first start would. An unreadable user list repairs nothing.
    const bool noLocalUser = m_userListRead
        && std::none_of(m_userList.begin(), m_userList.end(),
                        [](const TDbUserInfo &row) { return row.type == USER_TYPE_LOCAL; });
    // A first start that has written its rows is done: a later dialog of the same run
    // leaves the user it made as it is now.
    const bool firstStart = (config && config->isFirstStartPending()) || noLocalUser
        || (!config && !isLocalConfigStored());
    // a repaired configuration keeps the rest of what it stored, factory mode included
    const bool repaired = firstStart && isLocalConfigStored();
    if (repaired)
        logPrintf(0, "LoginWidget: the stored configuration has no local user; the first start is completed");
    // the language this run shows (loaded at start-up, kept in memory on a first start), so
    // the type buttons are drawn alike on a first start and on every later one
    getLocalConfig(CFG_ITEM_LANGUAGE, &m_languageType);
    if (firstStart)
        writeFirstStartUser();
    TLoginSettings settings {};
    getLocalConfig(CFG_ITEM_LOGIN, &settings);
    loadLoginConfig();
    if (firstStart && !repaired)
        return;   // no event filters on a first start
    if (settings.modeWord & SYSTEM_CONFIG_FACTORY_BITS) {
        emit ui->m_LoginTypeLocalBtn->clicked();
        ui->m_LoginTypeLocalBtn->setEnabled(false);
        ui->m_LoginTypeCloudBtn->setEnabled(false);
        if (g_runMode == 2)
            showInfo(tr("Repair mode"));
    }
    installInputFilters();
}

void LoginWidget::installInputFilters()
{
    QList<QObject *> watched{ui->m_UserNameCmbBox, ui->m_PasswordlineEdit, ui->m_LoginBtn, ui->m_CancelBtn,
                             ui->m_RememberPwdChk, ui->m_AutoLoginChk, ui->scanAutoLoginBox,
                             ui->m_LoginTypeLocalBtn, ui->m_LoginTypeCloudBtn, ui->m_btnViewHelp,
                             ui->m_btnClose};
    if (ui->m_PasswordlineEdit->eyeButton())
        watched << ui->m_PasswordlineEdit->eyeButton();
    for (QObject *o : watched)
        o->installEventFilter(this);
}

// The built-in local user "admin" with the default password, and the configuration
// naming it: one transaction, so that either both are stored or neither is.
void LoginWidget::writeFirstStartUser()
{
    LocalConfig *config = LocalConfig::instance();
    const QString password = config ? config->getDefaultUserPassword() : QString();
    ui->m_UserNameCmbBox->setCurrentText(QStringLiteral("admin"));
    ui->m_RememberPwdChk->setChecked(true);

    // only a local row "admin" is the built-in user; a cloud row of that name stays
    TDbUserInfo row = findUserRecord(QStringLiteral("admin"), USER_TYPE_LOCAL);
    row.rememberPassword = 1;
    row.type = USER_TYPE_LOCAL;
    copyField(row.name, sizeof row.name, QStringLiteral("admin"));
    copyField(row.password, sizeof row.password, password);
    ui->m_PasswordlineEdit->setText(rowPassword(row));
    m_currentUser = row;

    const auto rows = [this, config] {
        if (config && config->getInstallFlag()) {
            int language = config->getLanguageType();
            setLocalConfig(CFG_ITEM_LANGUAGE, &language);
            m_languageType = language;
        }
        char name[LOCAL_CONFIG_USER_SIZE] = {};
        std::strncpy(name, "admin", sizeof name - 1);
        const int named = setLocalConfig(CFG_ITEM_LAST_LOGIN_USER, name);
        if (named != 0)
            return named;
        return cms_db_saveUser(&m_currentUser, 1);
    };
    const int rc = config ? config->saveFirstStart(rows) : cms_db_transaction(rows);
    if (rc != 0) {
        logPrintf(1, "cms_db_saveUser return error code=%d (first run)", rc);
        m_currentUser.id = row.id;   // the row the database holds, if any
    } else {
        rememberUserRow(m_currentUser);
    }
    std::memset(row.password, 0, sizeof row.password);
}

void LoginWidget::loadLoginConfig()
{
    QJsonObject root;
    const int loaded = loadSystemConfig(root);
    if (loaded < 0)
        return;   // not a JSON object: no login type is chosen
    if (loaded > 0) {
        char stored[LOCAL_CONFIG_USER_SIZE] = {};
        bool matched = false;
        if (getLocalConfig(CFG_ITEM_LAST_LOGIN_USER, stored) == 0 && stored[0]) {
            const QByteArray name(stored, int(strnlen(stored, sizeof stored)));
            for (const TDbUserInfo &row : m_userList) {
                if (QByteArray(row.name, int(strnlen(row.name, sizeof row.name))) != name)
                    continue;
                if (row.type == USER_TYPE_LOCAL) {
                    m_loginType = row.type;
                    m_localLastUser = QString::fromUtf8(name);
                } else if (row.type == USER_TYPE_CLOUD) {
                    m_loginType = row.type;
                    m_accountPage = 1;
                    m_cloudLastUser = QString::fromUtf8(name);
                } else if (row.type == USER_TYPE_QRCODE) {
                    m_loginType = row.type;
                    m_accountPage = 0;
                    m_cloudLastUser = QString::fromUtf8(name);
                } else {
                    continue;
                }
                matched = true;
            }
        }
        if (matched) {
            int autoLogin = 0;
            getLocalConfig(CFG_ITEM_AUTO_LOGIN, &autoLogin);
            if (m_loginType == USER_TYPE_LOCAL)
                m_localAutoLogin = autoLogin != 0;
            else if (m_loginType == USER_TYPE_CLOUD)
                m_cloudAutoLogin = autoLogin != 0;
        } else {
            m_localAutoLogin = false;
            m_localLastUser = QStringLiteral("admin");
            m_cloudAutoLogin = false;
            m_cloudLastUser.clear();
            m_scanAutoLogin = false;
            m_loginType = USER_TYPE_LOCAL;
            emit ui->m_LoginTypeLocalBtn->clicked();
            return;
        }
    } else {
        const QJsonObject login = root.value(QLatin1String("LoginConfig")).toObject();
        if (!login.isEmpty()) {
            const QJsonObject local = login.value(QLatin1String("LocalUser")).toObject();
            if (!local.isEmpty()) {
                m_localAutoLogin = local.value(QLatin1String("AutoLogin")) == QJsonValue(true);
                m_localLastUser = local.value(QLatin1String("LastLoginUser")).toString();
            }
            const QJsonObject cloud = login.value(QLatin1String("CloudUser")).toObject();
            if (!cloud.isEmpty()) {
                m_cloudAutoLogin = cloud.value(QLatin1String("AutoLogin")) == QJsonValue(true);
                m_cloudLastUser = cloud.value(QLatin1String("LastLoginUser")).toString();
            }
            const QJsonObject scan = login.value(QLatin1String("ScanCodeUser")).toObject();
            if (!scan.isEmpty()) {
                m_scanAutoLogin = scan.value(QLatin1String("AutoLogin")) == QJsonValue(true);
                m_scanUser = scan.value(QLatin1String("LastLoginUser")).toString();
                m_accessToken = scan.value(QLatin1String("AccessToken")).toString();
                m_refreshToken = scan.value(QLatin1String("refreshToken")).toString();
                ui->scanAutoLoginBox->setChecked(m_scanAutoLogin);
            }
            m_loginType = login.value(QLatin1String("UserWithoutAutoLogin")).toInt(0);
        }
        m_accountPage = m_loginType == USER_TYPE_QRCODE ? 0 : 1;
    }

    if (m_loginType == USER_TYPE_LOCAL)
        emit ui->m_LoginTypeLocalBtn->clicked();
    else if (m_loginType == USER_TYPE_CLOUD || m_loginType == USER_TYPE_QRCODE)
        emit ui->m_LoginTypeCloudBtn->clicked();
}

void LoginWidget::saveLoginConfig()
{
    const QJsonObject local{{QStringLiteral("AutoLogin"), m_localAutoLogin},
                            {QStringLiteral("LastLoginUser"), m_localLastUser}};
    const QJsonObject cloud{{QStringLiteral("AutoLogin"), m_cloudAutoLogin},
                            {QStringLiteral("LastLoginUser"), m_cloudLastUser}};
    const QJsonObject scan{{QStringLiteral("AutoLogin"), m_scanAutoLogin},
                           {QStringLiteral("LastLoginUser"), m_scanUser},
                           {QStringLiteral("AccessToken"), m_accessToken},
                           {QStringLiteral("refreshToken"), m_refreshToken}};
    const QJsonObject login{{QStringLiteral("LocalUser"), local},
                            {QStringLiteral("CloudUser"), cloud},
                            {QStringLiteral("ScanCodeUser"), scan},
                            {QStringLiteral("UserWithoutAutoLogin"), m_loginType}};
    QJsonObject root;
    if (loadSystemConfig(root) < 0)
        return;   // the other members cannot be kept: nothing is stored
    root[QLatin1String("LoginConfig")] = login;
    storeSystemConfig(root);
}

int LoginWidget::autoLogin()
{
    int result = -1;
    bool anySucceeded = false;
    if (m_localAutoLogin) {
        TDbUserInfo row = findUserRecord(m_localLastUser, USER_TYPE_LOCAL);
        const QString password = rowPassword(row);
        std::memset(row.password, 0, sizeof row.password);
        result = doLogin(USER_TYPE_LOCAL, m_localLastUser, password);
        anySucceeded = result == 0;
    }
    // a login that already succeeded leaves no dialog to retry in
    m_noBackgroundRetry = anySucceeded;
    if (g_runMode != 0)
        return anySucceeded ? 0 : result;

    if (m_cloudAutoLogin) {
        // only a cloud account's own row: a local password never goes to the cloud
        TDbUserInfo row = findUserRecord(m_cloudLastUser, USER_TYPE_CLOUD);
        const QString password = rowPassword(row);
        std::memset(row.password, 0, sizeof row.password);
        result = row.id != 0 && !password.isEmpty() ? doLogin(USER_TYPE_CLOUD, m_cloudLastUser, password) : -1;
        if (result != 0) {
            ui->m_AutoLoginChk->setChecked(true);
            m_cloudAutoLogin = false;
            storeAutoLoginOff(QStringLiteral("CloudUser"));
        } else {
            anySucceeded = true;
        }
    }
    m_noBackgroundRetry = anySucceeded;
    if (g_runMode != 0)
        return anySucceeded ? 0 : result;

    if (m_scanAutoLogin) {
        result = doLogin(USER_TYPE_QRCODE, m_scanUser, QString());
        if (result != 0) {
            ui->scanAutoLoginBox->setChecked(true);
            m_scanAutoLogin = false;
            storeAutoLoginOff(QStringLiteral("ScanCodeUser"));
        } else {
            anySucceeded = true;
        }
    }
    return anySucceeded ? 0 : result;
}

// ---- QR-code login --------------------------------------------------------------------

bool LoginWidget::isQRPageShown() const
{
    return ui->stackedWidget->currentIndex() == kPageQRCode;
}

void LoginWidget::armQRStatusTimer()
{
    m_qrPolling = true;
    if (m_qrStatusTimer)
        m_qrStatusTimer->start(1000);
}

void LoginWidget::stopQRPolling()
{
    m_qrPolling = false;
}

void LoginWidget::slotCloudLoginModeChanged()
{
    ui->refrushLb->setText(QString());
    showInfo(QString());
    if (m_loginType == USER_TYPE_LOCAL)
        return;
    if (!isQRPageShown()) {
        ui->scanCodeModeLb->setText(underlined(tr("Scan the code to log in using the APP")));
        m_loginType = USER_TYPE_CLOUD;
        ui->qrCodeWt->setStatus(QRCodeWidget::StateNone);
        return;
    }
    ui->scanCodeModeLb->setText(underlined(tr("Login with account and password")));
    m_loginType = USER_TYPE_QRCODE;
    ui->qrCodeWt->setQRCodeText(QString());
    if (g_clientFunction) {
        ui->qrCodeWt->setStatus(QRCodeWidget::StateLoading);
        g_clientFunction->requestGetLoginQRCode();
    }
    fitQRCode();
}

void LoginWidget::slotGetLoginQRCodeResult(int code, QString msg, QString fixedCode, QString strToken)
{
    Q_UNUSED(code);
    if (!isQRPageShown())
        return;
    if (!strToken.isEmpty()) {
        m_qrToken = strToken;
        ui->refrushLb->setText(QString());
        ui->qrCodeWt->setQRCodeText(fixedCode + strToken);
        ui->qrCodeWt->setStatus(QRCodeWidget::StateValid);
        armQRStatusTimer();
        return;
    }
    showInfo(msg);
    ui->refrushLb->setText(underlined(tr("Click to refresh")));
    ui->qrCodeWt->setStatus(QRCodeWidget::StateLoadFailed);
}

void LoginWidget::slotScanQRCodeCheckTimeout()
{
    if (!isQRPageShown()) {
        ui->refrushLb->setText(underlined(tr("Rescan QR code")));
        ui->qrCodeWt->setStatus(QRCodeWidget::StateExpired);
        stopQRPolling();
        return;
    }
    const int state = ui->qrCodeWt->status();
    if (state != QRCodeWidget::StateValid && state != QRCodeWidget::StateScanned) {
        stopQRPolling();
        return;
    }
    if (g_clientFunction)
        g_clientFunction->requestCheckScanQRCode(m_qrToken);   // its answer re-arms
    else
        armQRStatusTimer();
}

void LoginWidget::slotCheckScanQRCodeResult(int code, QString msg, ScanQRCodeStatus scanStatus,
                                            QString strLoginEncrypt)
{
    if (!isQRPageShown())
        return;
    if (code != 0) {
        showInfo(msg);
        stopQRPolling();
        return;
    }
    switch (scanStatus) {
    case SCAN_QRCODE_WAIT_CONFIRM:
        ui->refrushLb->setText(underlined(tr("Rescan QR code")));
        ui->qrCodeWt->setStatus(QRCodeWidget::StateScanned);
        armQRStatusTimer();
        break;
    case SCAN_QRCODE_CONFIRMED:
        stopQRPolling();
        ui->refrushLb->setText(QString());
        ui->qrCodeWt->setStatus(QRCodeWidget::StateLogining);
        doLogin(USER_TYPE_QRCODE, QString(), strLoginEncrypt);
        break;
    case SCAN_QRCODE_CANCELLED:
        stopQRPolling();
        ui->refrushLb->setText(underlined(tr("Rescan QR code")));
        ui->qrCodeWt->setStatus(QRCodeWidget::StateCancelled);
        break;
    default:
        armQRStatusTimer();
        break;
    }
}

void LoginWidget::slotScanCodeLoginedUserName(QString userName, QString accessToken, QString refreshToken)
{
    if (m_closing)
        return;
    ui->m_UserNameCmbBox->setCurrentText(userName);
    cloudAccountName = userName.left(31);
    if (m_loginType != USER_TYPE_QRCODE)
        return;
    m_cloudAutoLogin = false;
    ui->m_PasswordlineEdit->clear();
    ui->m_AutoLoginChk->setChecked(false);
    ui->m_RememberPwdChk->setChecked(false);
    m_scanAutoLogin = ui->scanAutoLoginBox->isChecked();
    m_scanUser = userName;
    m_accessToken = accessToken;
    m_refreshToken = refreshToken;
    saveLoginConfig();
}

void LoginWidget::slotQRCodeTimeout()
{
    ui->refrushLb->setText(underlined(tr("Click to refresh")));
}

// ---- events ---------------------------------------------------------------------------

bool LoginWidget::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type t = event->type();
    if (t == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            && ui->stackedWidget->currentIndex() == kPageAccount) {
            QComboBox *combo = ui->m_UserNameCmbBox;
            if (combo->hasFocus() && combo->findText(combo->currentText()) >= 0) {
                if (m_loginType == USER_TYPE_LOCAL)
                    m_localLastUser = combo->currentText();
                else if (m_loginType == USER_TYPE_CLOUD)
                    m_cloudLastUser = combo->currentText();
                fillUserPassword(combo->currentText());
            }
            onLoginBtnClicked();
            return true;
        }
    }
    if (m_loginType == USER_TYPE_CLOUD || m_loginType == USER_TYPE_QRCODE) {
        if (watched == ui->m_UserNameCmbBox && ui->m_UserNameCmbBox->lineEdit()) {
            if (t == QEvent::FocusIn)
                ui->m_UserNameCmbBox->lineEdit()->setPlaceholderText(QString());
            else if (t == QEvent::FocusOut)
                ui->m_UserNameCmbBox->lineEdit()->setPlaceholderText(
                    tr("Please enter the cloud platform registration account"));
        } else if (watched == ui->m_PasswordlineEdit) {
            if (t == QEvent::FocusIn)
                ui->m_PasswordlineEdit->setPlaceholderText(QString());
            else if (t == QEvent::FocusOut)
                ui->m_PasswordlineEdit->setPlaceholderText(tr("Please enter your password"));
        } else if (watched == ui->scanCodeModeLb) {
            if (t == QEvent::Enter) {
                ui->scanCodeModeLb->setStyleSheet(QLatin1String(kGreenBold));
            } else if (t == QEvent::Leave) {
                ui->scanCodeModeLb->setStyleSheet(QLatin1String(kGreen));
            } else if (t == QEvent::MouseButtonPress) {
                m_accountPage = m_accountPage ? 0 : 1;
                ui->stackedWidget->setCurrentIndex(m_accountPage ? kPageAccount : kPageQRCode);
                update();
            }
        } else if (watched == ui->refrushLb && !ui->refrushLb->text().isEmpty()) {
            if (t == QEvent::Enter)
                ui->refrushLb->setStyleSheet(QLatin1String(kGreenBold));
            else if (t == QEvent::Leave)
                ui->refrushLb->setStyleSheet(QLatin1String(kGreen));
            else if (t == QEvent::MouseButtonPress)
                slotCloudLoginModeChanged();
        }
    }
    return QObject::eventFilter(watched, event);
}

void LoginWidget::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        event->accept();   // the dialog never closes by Escape
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // the QR page has nothing to log in with
        if (ui->stackedWidget->currentIndex() == kPageAccount)
            onLoginBtnClicked();
        event->accept();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void LoginWidget::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && event->pos().y() <= 80) {
        m_dragging = true;
        m_pressPos = event->pos();
    }
    QDialog::mousePressEvent(event);
}

void LoginWidget::mouseMoveEvent(QMouseEvent *event)
{
    if (m_dragging)
        move(event->globalPos() - m_pressPos);
    QDialog::mouseMoveEvent(event);
}

void LoginWidget::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_dragging = false;
    QDialog::mouseReleaseEvent(event);
}

void LoginWidget::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event);
    QPainter painter(this);
    const QPixmap title(skinFilePath(SkinLogin, QStringLiteral("login_title.png")));
    const QRect titleRect(5, 5, width() - 10, ui->m_lblTextTitle->height() + 5);
    if (!title.isNull())
        painter.drawPixmap(titleRect, title.scaled(titleRect.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation));
    const QPixmap scene(skinFilePath(SkinLogin, QStringLiteral("login_scene.png")));
    if (!scene.isNull())
        painter.drawPixmap(QRect(5, titleRect.height(), width() - 10, height() - 75), scene);
}

void LoginWidget::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    setFixedSize(size());
    fitQRCode();
}

void LoginWidget::fitQRCode()
{
    const int side = qMax(1, ui->stackedWidget->height());
    ui->qrCodeWt->setFixedSize(side, side);
}
