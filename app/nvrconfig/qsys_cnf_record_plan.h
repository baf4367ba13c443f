#pragma once
// The record plan page (item 11): a channel, no or timed recording and the channels to copy
// to. The plan is not exchanged with the recorder (the window's plan read is answered but
// read by no page), so the controls keep only their own state and Apply is disabled rather
// than pretend to save. GUI thread only.

#include <QList>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QPushButton;
class QRadioButton;

class QSysCnfRecordPlan : public QWidget
{
    Q_OBJECT
public:
    QSysCnfRecordPlan(int itemId, QWidget *parent);

    void refreshPage();
    int pageId() const { return m_nPageId; }

    QComboBox *channelBox() const { return m_cbxIPChannel; }
    QRadioButton *noRecordButton() const { return m_radioBtnNoRecord; }
    QRadioButton *timeRecordButton() const { return m_radioBtnTimeRecord; }
    QCheckBox *allChannelsBox() const { return m_checkBoxAllChannel; }
    const QList<QCheckBox *> &channelBoxes() const { return m_channelBoxes; }
    QPushButton *applyButton() const { return m_btnSave; }

public slots:
    void onSaveBtnClicked();

private:
    int m_nPageId;
    QWidget *m_parent;
    QComboBox *m_cbxIPChannel;
    QRadioButton *m_radioBtnNoRecord, *m_radioBtnTimeRecord;
    QCheckBox *m_checkBoxAllChannel;
    QList<QCheckBox *> m_channelBoxes;   // "01" .. "48"
    QPushButton *m_btnSave;
};
