#pragma once
// The recorder's stream page (item 5): for one channel at a time the encode settings of
// its main and sub stream and its lock setting. Choosing a channel asks for its encode
// capabilities (2561); their answer fills the choices and asks for the channel's settings
// (2560). Apply writes the selected channel and the channels the copy dialog marked in one
// set (2565); its result comes with the recorder's answer through the window's write
// tracker. GUI thread only.

#include "channel_sel_owner.h"
#include "t_channel_encode_cfg.h"

#include <QByteArray>
#include <QMap>
#include <QSet>
#include <QString>
#include <QWidget>

#include <cstdint>

class CNVRConfig;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSysCnfChannelSel;
class QTimer;
struct DKV_DEV_INFO;

// one entry of a channel's capability list
struct TVideoEncodeCap {
    char szResolution[64] = {};
    char szEncodeFormat[64] = {};
    int32_t nStreamType = 0;   // 0 main, 1 sub
    int32_t nDefBitRate = 0;
    int32_t nMinBitRate = 0;
    int32_t nMaxBitRate = 0;
    int32_t nDefFrameRate = 0;
    int32_t nMinFrameRate = 0;
    int32_t nMaxFrameRate = 0;
    int32_t nReserved = 0;
    int32_t nIsDefault = 0;   // 0 for an entry of ten fields
};

class QSysCnfStreamSetting : public QWidget, public ChannelSelOwner
{
    Q_OBJECT
public:
    static constexpr int kMaxCaps = 64;

    QSysCnfStreamSetting(int itemId, QWidget *parent);
    ~QSysCnfStreamSetting() override;

    // channel counted from 1; nothing for a null device or a channel below 1
    void setDevice(DKV_DEV_INFO *device, int channel);
    void refresh();
    // 0, -1 for another root element, -2 for one without children
    int parseEncodeCaps(const char *answer);
    void parseVideoCapList(const QString &list, int channel);
    void parseEncode(const char *answer);
    // channel counted from 0: the sender's result, -1 without a device or for a channel
    // that cannot be configured
    int GetMediaCodeCapability(int channel);
    // channel counted from 0 (255 all): the sender's result, -1 without a device
    int GetMediaCodeEncode(int channel) override;
    void getChannelMap(QMap<int, TChannelEncodeCfg *> &out) override { out = m_mapChannelCfg; }
    void setControlsEnabled(bool on);
    void clearControls();
    void resetChannelRecords();
    int pageId() const { return m_nPageId; }

    // the last well-formed answers that reached the page
    QByteArray lastEncodeCaps() const { return m_lastCaps; }
    QByteArray lastEncode() const { return m_lastEncode; }
    const TChannelEncodeCfg *record(int channel) const { return m_mapChannelCfg.value(channel); }
    const TVideoEncodeCap *cap(int slot) const { return slot >= 0 && slot < kMaxCaps ? m_pVideoCaps[slot] : nullptr; }
    QString bestParam() const { return m_strBestParam; }
    int mainLimit(bool max) const { return max ? m_nMainBitRateMax : m_nMainBitRateMin; }
    int subLimit(bool max) const { return max ? m_nSubBitRateMax : m_nSubBitRateMin; }
    bool copyPending() const { return m_bCopyPending; }
    // a record an answer filled since its last reset
    bool isFilled(int channel) const { return m_filled.contains(channel); }
    // the marked channels Apply reads before it writes
    QSet<int> applyWaiting() const { return m_applyWaiting; }
    QComboBox *channelBox() const { return m_cbxIPChannel; }
    QSysCnfChannelSel *channelSelector() const { return m_pChannelSel; }
    // i 0 main, 1 sub
    QComboBox *formatBox(int i) const { return i ? m_cbxSubEncodeFormat : m_cbxMainEncodeFormat; }
    QComboBox *resolutionBox(int i) const { return i ? m_cbxSubResolution : m_cbxMainResolution; }
    QComboBox *controlBox(int i) const { return i ? m_cbxSubBitrateControl : m_cbxMainBitrateControl; }
    QComboBox *frameRateBox(int i) const { return i ? m_cbxSubFrameRate : m_cbxMainFrameRate; }
    QLineEdit *initquantEdit(int i) const { return i ? m_lineEditSubInitquant : m_lineEditMainInitquant; }
    QLineEdit *bitRateEdit(int i) const { return i ? m_lineEditSubBitRate : m_lineEditMainBitRate; }
    QLabel *rangeLabel(int i) const { return i ? m_labelSubBitRateInfo : m_labelMainBitRateInfo; }
    QComboBox *lockBox() const { return m_cbxLockedConfig; }
    QLabel *infoLabel() const { return m_lblTextInfo; }
    QPushButton *saveButton() const { return m_btnSave; }
    QPushButton *copyButton() const { return m_btnChannelAllCopy; }
    QPushButton *lockCopyButton() const { return m_btnLockChannelAllCopy; }
    QPushButton *defaultButton() const { return m_btnDefault; }
    QPushButton *lockDefaultButton() const { return m_btnLockDefault; }

public slots:
    void onbtnChannelAllCopyClicked();
    void onbtnDefaultClicked();
    void onbtnLockChannelCopyClicked();
    void onbtnLockDefaultClicked();
    void onbtnSaveClicked();
    void CmbBoxIPChannelChanged();
    void CmbBoxMainEncodeFormatChanged();
    void CmbBoxSubEncodeFormatChanged();
    void CmbBoxMainResolutionChanged();
    void CmbBoxSubResolutionChanged();

private:
    void buildForm();
    DKV_DEV_INFO *channelRecordOf(int index) const;
    bool writable(int index) const;
    void streamCombinationChanged(int stream);
    void openCopyDialog(int mode);
    void onApplyReadTimeout();
    void releaseCaps();

    bool m_bCopyPending = false;
    int m_nPageId;
    CNVRConfig *m_pNvrConfig;
    DKV_DEV_INFO *m_pDevInfo = nullptr;
    QSysCnfChannelSel *m_pChannelSel;
    QMap<int, TChannelEncodeCfg *> m_mapChannelCfg;
    TVideoEncodeCap *m_pVideoCaps[kMaxCaps] = {};
    QString m_strBestParam;
    int m_nMainBitRateMin = 0, m_nMainBitRateMax = 0;
    int m_nSubBitRateMin = 0, m_nSubBitRateMax = 0;
    int m_nChannelCount = 0;

    QSet<int> m_filled;         // records an answer filled since their last reset
    QSet<int> m_applyWaiting;   // marked channels a held Apply waits for
    QSet<int> m_applyUnread;    // marked channels that had no answer by the wait's end
    QTimer *m_applyTimer;
    QByteArray m_lastCaps, m_lastEncode;

    QComboBox *m_cbxIPChannel, *m_cbxMainEncodeFormat, *m_cbxSubEncodeFormat, *m_cbxMainResolution,
        *m_cbxSubResolution, *m_cbxMainBitrateControl, *m_cbxSubBitrateControl, *m_cbxMainFrameRate,
        *m_cbxSubFrameRate, *m_cbxLockedConfig;
    QLineEdit *m_lineEditMainInitquant, *m_lineEditSubInitquant, *m_lineEditMainBitRate, *m_lineEditSubBitRate;
    QLabel *m_labelMainBitRateInfo, *m_labelSubBitRateInfo, *m_lblTextInfo;
    QPushButton *m_btnChannelAllCopy, *m_btnDefault, *m_btnLockChannelAllCopy, *m_btnLockDefault, *m_btnSave;
};
