#pragma once
// The form shared by the add-device and edit-device dialogs: the frameless shadow
// frame, the fields, their validators and the input rules checked at OK.

#include "drop_shadow_widget.h"

#include <QString>

class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;

namespace clientdev {
// A dotted IPv4 address, matched whole.
bool isIpv4Text(const QString &text);
// A port of 1 to 65535 in decimal digits.
bool isPortText(const QString &text);
// The text fits a field of `width` bytes (NUL included) in UTF-8.
bool fitsField(const QString &text, int width);
// The LAN group names in registry order.
QStringList lanGroupNames();
} // namespace clientdev

class ClientDevDialogBase : public DropShadowWidget
{
    Q_OBJECT
public:
    explicit ClientDevDialogBase(QWidget *parent, const char *pressedClose);

    QLabel *textInfo() const { return m_lblTextInfo; }

protected:
    void paintEvent(QPaintEvent *event) override;
    QLabel *addLabel(const char *name, const QString &text, int row);
    QLineEdit *addEdit(const char *name, int row);
    QComboBox *addCombo(const char *name, int row);
    void finishForm(int row);
    void loadGroups();
    void setLoginRules(QLineEdit *edit);
    void setIpRule(QLineEdit *edit);

    QLabel *m_lblTextTitle = nullptr;
    QPushButton *m_btnClose = nullptr;
    QGridLayout *m_grid = nullptr;
    QComboBox *m_GroupCmbBox = nullptr;
    QLabel *m_lblTextInfo = nullptr;
    QPushButton *m_OKBtn = nullptr;
    QPushButton *m_CancelBtn = nullptr;
};
