#pragma once
// The login dialog: a local user of the local database, or a cloud account signed in by
// password or by a QR code that the phone app scans. It remembers the logins of earlier
// runs ("LoginConfig" of the "SystemConfig" record), logs in by itself at start-up when
// asked to, and gives the first run its local user "admin".
//
// The main window makes one on the stack, calls autoLogin and, when that is not 0,
// exec(); exec() returns Accepted only after a successful login. For a second login of
// the other type it calls setLoginAnother first. GUI thread only; one cloud attempt at a
// time runs on LoginThread.

#include "login_method.h"
#include "login_thread.h"
#include "scan_qrcode_status.h"
#include "t_db_user_info.h"

#include <QDateTime>
#include <QDialog>
#include <QJsonObject>
#include <QPoint>
#include <QString>
#include <QVector>

namespace Ui { class LoginWidget; }
class QRCodeWidget;
class TTimer;

class LoginWidget : public QDialog
{
    Q_OBJECT
public:
    explicit LoginWidget(QWidget *parent = nullptr);
    ~LoginWidget() override;

    // 0 when an automatic login succeeded, else the result of the last automatic
    // attempt, -1 when none was configured.
    int autoLogin();
    void initLoginInfo();
    void loadLoginConfig();
    void saveLoginConfig();
    // 1 prepares a cloud-only login, any other value a local-only one.
    void setLoginAnother(int type);

    // One attempt: 0 when it succeeded or runs in the background, -3 for a failed local
    // login, else the cloud's error code.
    int doLogin(int type, const QString &user, const QString &secret);
    int cloudLoginSync(int method, const char *user, const char *secret);

    void updateUserList(const QString &select);
    void fillUserPassword(const QString &name);
    void clearPasswordInput();
    // The first row of that name and login type (1 and 2 are told apart); a zeroed row
    // when there is none.
    TDbUserInfo findUserRecord(const QString &name, int type) const;
    void saveUserRecord(int method, const QString &user, const QString &password);
    void deleteUserItem(int index);
    void reportLoginResult(int code, const QString &message);

    int loginType() const { return m_loginType; }
    bool isLoginRunning() const { return m_loginThread.isRunning(); }
    bool isQRCodePolling() const { return m_qrPolling; }
    QRCodeWidget *qrCodeWidget() const;

public slots:
    void slotLoginResult(LoginMethod method, int ret, QString msg);
    void onLoginBtnClicked();
    void onCancelBtnClicked();
    void UserNameCmbBoxValueChanged(int index);
    void onbtnCloseclicked();
    void AutoLoginChkStateChanged();
    void onViewHelpBtnClicked();
    void onLoginTypeLocalBtnClicked();
    void onLoginTypeCloudBtnClicked();
    void slotQRCodeTimeout();
    void slotCloudLoginModeChanged();
    void slotGetLoginQRCodeResult(int code, QString msg, QString fixedCode, QString strToken);
    void slotCheckScanQRCodeResult(int code, QString msg, ScanQRCodeStatus scanStatus,
                                   QString strLoginEncrypt);
    void slotScanQRCodeCheckTimeout();
    void slotScanCodeLoginedUserName(QString userName, QString accessToken, QString refreshToken);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    enum ButtonLook { LookSelected, LookUnselected };
    enum ButtonCorners { CornersOuter, CornersAll };

    void styleTypeButtons(bool localChosen);
    QString typeButtonStyle(bool local, ButtonLook look, ButtonCorners corners) const;
    void showInfo(const QString &text);
    void showCloudError(int code, const QString &message);
    void report(bool local, int code, const QString &message);
    // Loads "SystemConfig": 0 and the object, 1 when it is missing, empty or unreadable,
    // -1 when it holds text that is not a JSON object (which is then never overwritten).
    int loadSystemConfig(QJsonObject &root) const;
    void storeSystemConfig(const QJsonObject &root) const;
    // Clears one saved automatic login ("CloudUser" or "ScanCodeUser") in the record.
    void storeAutoLoginOff(const QString &member) const;
    void rememberUserRow(const TDbUserInfo &row);
    void writeFirstStartUser();
    void installInputFilters();
    void armQRStatusTimer();
    void stopQRPolling();
    void fitQRCode();
    bool isQRPageShown() const;

    Ui::LoginWidget *ui = nullptr;
    QVector<TDbUserInfo> m_userList;
    bool m_userListRead = false;   // cms_db_loadUser answered (an empty list is then true)
    TDbUserInfo m_currentUser {};
    int m_loginType = 0;
    int m_accountPage = 1;       // the wanted cloud page: 1 account, 0 QR code
    int m_languageType = 0;

    bool m_localAutoLogin = false;
    QString m_localLastUser;
    bool m_cloudAutoLogin = false;
    QString m_cloudLastUser;
    bool m_scanAutoLogin = false;
    QString m_scanUser;
    QString m_accessToken;
    QString m_refreshToken;
    QString m_qrToken;
    TTimer *m_qrStatusTimer = nullptr;
    bool m_qrPolling = false;

    bool m_loginAnother = false;
    bool m_dragging = false;
    QPoint m_pressPos;
    QDateTime m_loginStart;
    bool m_closing = false;        // the program is ending: late results are dropped
    bool m_noBackgroundRetry = false;
    LoginThread m_loginThread;
};
