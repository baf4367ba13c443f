#pragma once
// The "PTZ Advanced" page: the camera functions a device's PTZ head triggers through
// presets (function, preset number, set or call), built from the function list of the
// PTZ answer (201) as parsed into the dialog's TPtzConfigInfo, in groups of 15 rows side
// by side. It writes nothing: Default and Save do nothing. No dialog row creates it; a host
// calls onRefreshUI with the record after the 201 answer was parsed. GUI thread only.

#include "remote_cfg_widget.h"

class PushButton;
class QGridLayout;
class QGroupBox;
struct TPtzConfigInfo;

class PTZ_ADV_Widget : public RemoteCfg_Widget {
    Q_OBJECT

public:
    // entries per column group
    static constexpr int kRowsPerGroup = 15;

    PTZ_ADV_Widget(DKV_DEV_INFO *device, QWidget *parent);
    ~PTZ_ADV_Widget() override;

    // stores the device and reads 201 on the page's channel
    void requestConfig(DKV_DEV_INFO *device) override;
    // rebuilds the whole table from the record's function list
    void onRefreshUI(const TPtzConfigInfo &info);

    // the shown text of a function key; empty for a key in no row of the table
    static QString functionText(const QString &key);

    // ---- for the host and the tests
    QGroupBox *groupBox() const { return m_group; }
    QGridLayout *grid() const { return m_grid; }
    PushButton *defaultButton() const { return m_defaultBtn; }
    PushButton *saveButton() const { return m_saveBtn; }

public slots:
    void onBtnDefaultClicked();
    void onSaveBtnClicked();

private:
    QGroupBox *m_group = nullptr;
    QGridLayout *m_grid = nullptr;
    PushButton *m_saveBtn = nullptr;
    PushButton *m_defaultBtn = nullptr;
};
