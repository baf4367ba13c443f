#pragma once
// The "Video Encode" page: encode format, resolution, bit-rate control, I-frame interval,
// bit rate and frame rate of the main and the sub stream, chosen from the device's
// capability list (1031), shown from its video configuration (501) and written back with
// the video encode write (523); the WDR, private-data and encoding-aid choices; a live
// preview of each stream. GUI thread only.

#include "remote_cfg_widget.h"

#include <QString>

#include <array>
#include <memory>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QTimeEdit;
class PushButton;

// One capability entry of a stream (both list forms).
struct TEncodeCapInfo {
    QString resolution;   // at most kMaxText characters each
    QString format;
    int stream = -1;      // 0 main, 1 sub
    int bitRate = 0, minBitRate = 0, maxBitRate = 0;
    int frameRate = 0, minFrameRate = 0, maxFrameRate = 0;
    int spare = 0;
    int defaultMark = 0;
    int listId = 0;               // second form only
    QString bitRateControl;       // second form only
    int iFrameInterval = 0;       // second form only
    bool hasEncodeDefaults = false;

    static constexpr int kMaxText = 63;
};

class MD_VideoCode_Widget : public RemoteCfg_Widget {
    Q_OBJECT

public:
    static constexpr int kSlots = 64;
    // frame rates one choice offers at most; a wider device range is cut (and logged)
    static constexpr int kMaxFrameRateItems = 240;

    MD_VideoCode_Widget(DKV_DEV_INFO *device, QWidget *parent);
    ~MD_VideoCode_Widget() override;

    void requestConfig(DKV_DEV_INFO *device) override;
    int setCapability(const TDevCapabilityInfo *capability) override;
    void setIpcType(int type) { m_ipcType = type; }
    int ipcType() const { return m_ipcType; }

    void initUI(const TDevCapabilityInfo *capability);
    int onRefreshCaps();
    void onRefreshUI();
    void startPreview();
    void stopPreview();

    // the range of a stream's hint, or the starting values (500-8000 main, 50-2000 sub)
    static void parseBitrateRange(const QLabel *hint, int &minimum, int &maximum, bool mainStream);
    // an entry text as kept: at most kMaxText characters, never half a surrogate pair
    static QString entryText(const QString &text);

    // ---- for tests: the entries, the controls, the previews
    const TEncodeCapInfo *capEntry(int slot) const;
    struct Controls {
        QComboBox *format[2], *resolution[2], *bitrateControl[2], *frameRate[2];
        QLineEdit *iFrame[2], *bitrate[2];
        QLabel *rangeHint[2];
        QComboBox *wdr, *privateData, *zzip, *zpic;
        QLabel *wdrLabel, *startLabel, *endLabel, *zzipLabel, *zpicLabel, *privateLabel;
        QTimeEdit *start, *end;
        QCheckBox *mainStream;
        PushButton *defaultButton, *saveButton;
        QGroupBox *encodeGroup, *advancedGroup, *previewGroup;
    };
    const Controls &controls() const { return m_c; }
    bool isBuilt() const { return m_built; }
    // [0] main, [1] sub; ZEL_VideoView_RmCfg or ZEL_VideoView_RmCfg_D3D by renderMode
    QWidget *preview(int stream) const { return m_preview[stream]; }
    bool previewIsOpenGL() const { return m_gl; }
    bool isPreviewing(int stream) const;
    // repaints the timer asked of each preview
    int timerRepaints(int stream) const { return m_timerRepaints[stream]; }
    // the grid row of the "Private data" label in the advanced group
    int privateDataRow() const;

public slots:
    void onCheckBoxClicked(bool checked);
    void onClickedComboBoxWdrMode(int index);
    void onClickedComboBoxMainPixel(int index);
    void onClickedComboBoxSubPixel(int index);
    void onClickedComboBoxMainCodeFormat(int index);
    void onClickedComboBoxSubCodeFormat(int index);
    void onClickedComboBoxMainFrameRate(int index);
    void onClickedComboBoxSubFrameRate(int index);
    void onDefualtParBtnClicked();
    void onSaveBtnClicked();

protected:
    void timerEvent(QTimerEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void parseCapList(const QString &list, bool second);
    void applyEntry(int stream, const TEncodeCapInfo &entry);
    void fillFrameRates(QComboBox *box, int minimum, int maximum);
    void setRangeHint(int stream, const TEncodeCapInfo &entry);
    void pixelChanged(int stream);
    void formatChanged(int stream);
    void connectFrameRate(int stream, bool on);
    void connectResolution(int stream, bool on);
    int mainFrameRateLimit() const;
    int startView(int stream);
    void stopView(int stream);
    QByteArray buildBody(bool h265plus[2]) const;

    std::array<std::unique_ptr<TEncodeCapInfo>, kSlots> m_caps;
    std::unique_ptr<TDevCapabilityInfo> m_capability;
    QString m_capList, m_capListV2;
    int m_ipcType = 101;
    bool m_built = false;
    int m_defaultPrivateData = 0;
    int m_timerId = 0;
    bool m_gl = true;
    Controls m_c{};
    class QGridLayout *m_advancedGrid = nullptr;
    QWidget *m_preview[2] = {nullptr, nullptr};
    int m_timerRepaints[2] = {0, 0};
};
