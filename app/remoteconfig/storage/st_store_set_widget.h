#pragma once
// The storage settings page: local storage on or off, the order of the storage media, the
// policy when the storage is full and the longest recording file: four attributes of the
// recording configuration's Common section (700), saved with the whole document (720).
// Not in the dialog's page table: a host creates it, calls requestConfig and, once the
// store has parsed the 700 answer, onRefreshUI. GUI thread only.

#include "record_cfg_page.h"

#include <QList>
#include <QString>

class PushButton;
class QComboBox;
class QGridLayout;
class QGroupBox;

class ST_StoreSet_Widget : public RecordCfgPage {
    Q_OBJECT

public:
    ST_StoreSet_Widget(DKV_DEV_INFO *device, QWidget *parent);
    ~ST_StoreSet_Widget() override;

    // fills the four combos from the store's Common texts
    void onRefreshUI();

    // the order codes of the media combo's items, "0" (Auto) first
    static const QList<int> &storageSequences();

    // ---- for hosts and tests
    QGroupBox *groupBox() const { return m_group; }
    QComboBox *enableBox() const { return m_enable; }
    QComboBox *mediaBox() const { return m_media; }
    QComboBox *policyBox() const { return m_policy; }
    QComboBox *fileSizeBox() const { return m_fileSize; }
    PushButton *saveButton() const { return m_saveBtn; }

public slots:
    void onSaveBtnClicked();
    void onClickedComboBoxEnable(int index);

private:
    QGroupBox *m_group = nullptr;
    QGridLayout *m_grid = nullptr;
    QComboBox *m_enable = nullptr;
    QComboBox *m_media = nullptr;
    QComboBox *m_policy = nullptr;
    QComboBox *m_fileSize = nullptr;
    PushButton *m_saveBtn = nullptr;
};
