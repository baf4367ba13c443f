#pragma once
// The release notes of a client upgrade offer: "Update content:" and the notes in a
// borderless text view inside a scroll area that scrolls vertically only. Short notes are
// centred vertically, again on every show and resize.

#include "t_upgrade_info.h"

#include <QWidget>

class QScrollArea;
class QTextEdit;

class UpdateContentWt : public QWidget
{
    Q_OBJECT
public:
    explicit UpdateContentWt(QWidget *parent = nullptr);

    void setUpgradeInfo(TUpgradeInfo upgradeInfo);
    // the text shown, centring line feeds included
    QString text() const;
    QScrollArea *scrollArea() const { return m_scrollArea; }
    QTextEdit *textEdit() const { return m_edit; }

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void refreshText();

    TUpgradeInfo m_info;
    QScrollArea *m_scrollArea;
    QWidget *m_contents;
    QTextEdit *m_edit;
};
