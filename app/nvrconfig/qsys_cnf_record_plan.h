#pragma once
// The record plan page (item 11). The recorder's answer to the plan read is read by no
// page; the controls come later. GUI thread only.

#include <QWidget>

class QSysCnfRecordPlan : public QWidget
{
    Q_OBJECT
public:
    QSysCnfRecordPlan(int itemId, QWidget *parent);

    void refreshPage();
    int pageId() const { return m_nPageId; }

public slots:
    void onSaveBtnClicked();

private:
    int m_nPageId;
    QWidget *m_parent;
};
