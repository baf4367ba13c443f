#pragma once
// The recorder's cloud password dialog, owned by the network page. Its reader takes every
// cloud password answer (2515) of the window's recorder into its two edits and into the
// window's cloudPassword, which the system information page reads. The checks and the
// write come later. GUI thread only.

#include "drop_shadow_widget.h"

class QLineEdit;

class QEthernetCloudPwSet : public DropShadowWidget
{
    Q_OBJECT
public:
    explicit QEthernetCloudPwSet(QWidget *parent);

    void parseCloudConfig(const char *xml);
    QLineEdit *passwordEdit() const { return m_lineEditPassword; }
    QLineEdit *confirmEdit() const { return m_lineEditPasswordComfirm; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *m_ownerPage;
    QLineEdit *m_lineEditPassword, *m_lineEditPasswordComfirm;
};
