#pragma once
// The recorder account dialog, opened from the user page to add (mode 1) or edit (mode 3)
// an account. This form holds the account it was given; the checks and the write come
// later. GUI thread only.

#include "drop_shadow_widget.h"
#include "t_nvr_user_info.h"

class QComboBox;
class QLineEdit;
struct DKV_DEV_INFO;

class QAddUserDlg : public DropShadowWidget
{
    Q_OBJECT
public:
    QAddUserDlg(QWidget *parent, int mode);

    void setUserInfo(const TNvrUserInfo *record, DKV_DEV_INFO *device);
    void setMode(int mode);
    void setMaxUserCount(int count);

    int mode() const { return m_mode; }
    int maxUserCount() const { return m_maxUserCount; }
    DKV_DEV_INFO *device() const { return m_device; }
    QLineEdit *userNameEdit() const { return m_lineEditUserName; }
    QComboBox *usableBox() const { return m_cbxUsable; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_mode;
    int m_maxUserCount = 16;
    DKV_DEV_INFO *m_device = nullptr;
    TNvrUserInfo m_record;
    QLineEdit *m_lineEditUserName, *m_lineEditPassword, *m_lineEditPswConfim, *m_lineEditEmail;
    QComboBox *m_cbxUsable;
};
