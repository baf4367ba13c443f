#pragma once
// The recorder account rights dialog: nine local and ten remote rights as check boxes,
// loaded from an account's rights texts. OK and its write come later. GUI thread only.

#include "drop_shadow_widget.h"
#include "t_nvr_user_info.h"

#include <QList>

class QCheckBox;

class QAuthorityUserDlg : public DropShadowWidget
{
    Q_OBJECT
public:
    explicit QAuthorityUserDlg(QWidget *parent);

    void setUserRecord(const TNvrUserInfo *record);
    void loadAuthority();
    void clearChecks();

    const TNvrUserInfo &userRecord() const { return m_record; }
    const QList<QCheckBox *> &localBoxes() const { return m_local; }
    const QList<QCheckBox *> &remoteBoxes() const { return m_remote; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    TNvrUserInfo m_record;
    QList<QCheckBox *> m_local, m_remote;
};
