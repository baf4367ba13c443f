#pragma once
// "Picture Capture" (the snapshot settings of 500's JpegConfig, written with 526) and the
// read-only "Media Info" (both streams' encoding as 500 reports it). Each shows one 500
// answer per accepted request. GUI thread only.

#include "remote_cfg_widget.h"

#include <QMap>
#include <QString>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class PushButton;
struct TMediaConfigInfo;

class MD_PicCapture_Widget : public RemoteCfg_Widget {
    Q_OBJECT

public:
    MD_PicCapture_Widget(DKV_DEV_INFO *device, QWidget *parent);

    void requestConfig(DKV_DEV_INFO *device) override;
    void onRefreshUI(const TMediaConfigInfo *media);

    // ---- for tests
    bool isRequested() const { return m_requested; }
    bool isBuilt() const { return m_built; }
    QComboBox *enableBox() const { return m_enable; }
    QComboBox *sourceBox() const { return m_source; }
    QLineEdit *qualityEdit() const { return m_quality; }
    QLineEdit *speedEdit() const { return m_speed; }
    PushButton *saveButton() const { return m_save; }

public slots:
    void onSaveBtnClicked();
    void onClickedComboBoxEnableImgCapture(int index);
    void onClickedComboBoxChangeImgSource(int index);

private:
    void initUI();

    bool m_requested = false;
    bool m_built = false;
    QComboBox *m_enable = nullptr, *m_source = nullptr;
    QLineEdit *m_quality = nullptr, *m_speed = nullptr;
    PushButton *m_save = nullptr;
};

class MD_MediaStatus_Widget : public RemoteCfg_Widget {
    Q_OBJECT

public:
    enum Row { Resolution, EncodeFormat, BitrateControl, IFrameInterval, Bitrate, FrameRate, kRows };

    MD_MediaStatus_Widget(DKV_DEV_INFO *device, QWidget *parent);

    void requestConfig(DKV_DEV_INFO *device) override;
    void onRefreshUI(const TMediaConfigInfo *media);

    // ---- for tests
    bool isRequested() const { return m_requested; }
    bool isBuilt() const { return m_built; }
    QLabel *value(int row, int stream) const { return m_value[row][stream]; }   // stream 0 main, 1 sub

private:
    void initUI();

    QMap<QString, QString> m_rateControlNames;
    bool m_requested = false;
    bool m_built = false;
    QLabel *m_value[kRows][2] = {};
};
