#pragma once
// The audio pages of the media group: "Audio Encode" (encoding on or off, type, sample
// rate and bit rate chosen from the device's audio list of 1031, written with 522) and
// "Audio Capture" (capture and, with AudioCfg_V1, play volume, written with 527). Both
// show the whole-media answer (500) once per accepted request. GUI thread only.

#include "remote_cfg_widget.h"

#include <QString>

#include <array>
#include <memory>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QSlider;
class PushButton;
struct TMediaConfigInfo;

// One entry of the audio list: "name,f2,f3,rate,bitrate,f6".
struct TAudioCapEntry {
    QString name;   // the device's bytes as Latin-1 characters, at most kMaxNameBytes
    int fields[5] = {0, 0, 0, 0, 0};   // second to sixth field; [2] rate, [3] bit rate, in 1000s

    static constexpr int kMaxNameBytes = 31;
};

class MD_AudioCode_Widget : public RemoteCfg_Widget {
    Q_OBJECT

public:
    static constexpr int kSlots = 32;

    MD_AudioCode_Widget(DKV_DEV_INFO *device, QWidget *parent);
    ~MD_AudioCode_Widget() override;

    void requestConfig(DKV_DEV_INFO *device) override;
    void onRefreshUI(const TMediaConfigInfo *media);

    // ---- for tests
    bool isWaiting() const { return m_waiting; }
    bool isBuilt() const { return m_built; }
    const TAudioCapEntry *capEntry(int slot) const;
    QComboBox *enableBox() const { return m_enable; }
    QComboBox *typeBox() const { return m_type; }
    QComboBox *rateBox() const { return m_rate; }
    QComboBox *bitRateBox() const { return m_bitRate; }
    PushButton *saveButton() const { return m_save; }
    QByteArray buildBody() const;

public slots:
    void onClickedComboBoxChangeStartCode(int index);
    void onClickedComboBoxChangeCodeMethod(int index);
    void onClickedComboBoxChangeCollectRate(int index);
    void onClickedComboBoxChangeRate(int index);
    void onSaveBtnClicked();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void initUI();
    void parseCapList();

    bool m_waiting = false;
    bool m_built = false;
    QString m_capList;
    std::array<std::unique_ptr<TAudioCapEntry>, kSlots> m_caps;
    QComboBox *m_enable = nullptr, *m_type = nullptr, *m_rate = nullptr, *m_bitRate = nullptr;
    PushButton *m_save = nullptr;
};

class MD_AudioCollect_Widget : public RemoteCfg_Widget {
    Q_OBJECT

public:
    MD_AudioCollect_Widget(DKV_DEV_INFO *device, QWidget *parent);
    ~MD_AudioCollect_Widget() override;

    void requestConfig(DKV_DEV_INFO *device) override;
    int setCapability(const TDevCapabilityInfo *capability) override;
    void onRefreshUI(const TMediaConfigInfo *media);

    // a whole number from 1 to 100 and nothing else
    static bool validVolume(const QString &text);

    // ---- for tests
    bool isWaiting() const { return m_waiting; }
    bool isBuilt() const { return m_built; }
    QSlider *slider(int row) const { return m_slider[row]; }   // 0 capture, 1 play
    QLineEdit *field(int row) const { return m_field[row]; }
    QLabel *label(int row) const { return m_label[row]; }
    PushButton *saveButton() const { return m_save; }

public slots:
    void onSaveAudioCollectBtnClicked();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void initUI();
    bool hasPlay() const;

    bool m_waiting = false;
    bool m_built = false;
    std::unique_ptr<TDevCapabilityInfo> m_capability;
    QSlider *m_slider[2] = {nullptr, nullptr};
    QLineEdit *m_field[2] = {nullptr, nullptr};
    QLabel *m_label[2] = {nullptr, nullptr};
    QLabel *m_percent[2] = {nullptr, nullptr};
    PushButton *m_save = nullptr;
};
