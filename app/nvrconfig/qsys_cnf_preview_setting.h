#pragma once
// The recorder's channel on-screen text page (item 6): for one channel at a time whether
// the text shows, the overlaid stream information, where time and title stand, the time
// format, the week and the title. Each channel's answer (2550, 501 from a cloud recorder)
// fills its record in the page's cache; Apply writes the current channel and the channels
// the copy dialog marked in one set (2555, 525 from a cloud recorder), and its result comes
// with the recorder's acknowledgement. GUI thread only.

#include "channel_sel_owner.h"
#include "osd_overlay_info.h"

#include <QByteArray>
#include <QMap>
#include <QSet>
#include <QWidget>

class CNVRConfig;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSysCnfChannelSel;
class QTimer;
struct DKV_DEV_INFO;

class QSysCnfPreviewSetting : public QWidget, public ChannelSelOwner
{
    Q_OBJECT
public:
    QSysCnfPreviewSetting(int itemId, QWidget *parent);
    ~QSysCnfPreviewSetting() override;

    // channel counted from 1; nothing for a null device or a channel below 1
    void setDevice(DKV_DEV_INFO *device, int channel);
    void refreshPage();
    void parseOsdConfig(const char *xml);
    void getOsdInfoMap(QMap<int, OsdOverlayInfo *> &map) override;
    // channel counted from 0 (255 all): the sender's result, -1 without a device or for a
    // channel that cannot be configured
    int GetOneChannlOsdInfo(int channel) override;
    // scope 1: the six text controls; 2: also display, copies, Default and Apply
    void setControlsEnabled(int scope, bool on);
    void resetControls();
    void clearOsdCache();

    // the last answer with an Overlay that reached the page, taken or not
    QByteArray lastAnswer() const { return m_lastAnswer; }
    const OsdOverlayInfo *record(int index) const { return m_mapOsdInfo.value(index); }
    bool isFilled(int index) const { return m_filled.contains(index); }
    QSysCnfChannelSel *channelSelector() const { return m_pChannelSel; }
    QComboBox *channelBox() const { return m_cbxIPChannel; }
    QComboBox *displayBox() const { return m_cbxOsdDisplay; }
    QComboBox *overlayBox() const { return m_cbxOverlyingInfo; }
    QComboBox *titlePositionBox() const { return m_cbxTitlePosition; }
    QComboBox *timePositionBox() const { return m_cbxTimePosition; }
    QComboBox *timeFormatBox() const { return m_cbxTimeFormat; }
    QLineEdit *titleEdit() const { return m_lineEditChannelName; }
    QCheckBox *weekBox() const { return m_ShowWeekChkBox; }
    QLabel *infoLabel() const { return m_lblTextInfo; }
    QPushButton *nameCopyButton() const { return m_btnChannelNameCopy; }
    QPushButton *allCopyButton() const { return m_btnChannelAllCopy; }
    QPushButton *defaultButton() const { return m_btnDefault; }
    QPushButton *saveButton() const { return m_btnSave; }
    QString defaultTitle() const { return m_strDefaultTitle; }
    // the channels Apply reads before it writes
    QSet<int> applyWaiting() const { return m_applyWaiting; }

    // (PosX, PosY) of a position index, the index of a pair (-1 for any other pair)
    static void positionOf(int index, int *x, int *y);
    static int positionIndex(int x, int y);

public slots:
    void onbtnDefaultClicked();
    void onbtnChannelNameCopyClicked();
    void onbtnChannelAllCopyClicked();
    void onbtnSaveClicked();
    void CmbBoxIPChannelChanged(int index);
    void CmbBoxOsdDisplayChanged(int index);
    void slotDeviceAUXResponse(int devLoginId, int responseType, QByteArray response);

private:
    DKV_DEV_INFO *channelRecordOf(int index) const;
    bool writable(int index) const;
    void showRecord(const OsdOverlayInfo &record);
    void readBeforeApply(const QList<int> &channels);
    void onApplyReadTimeout();

    bool m_bBulk = false;
    int m_nItemId;
    CNVRConfig *m_pNvrConfig;
    DKV_DEV_INFO *m_pDevInfo = nullptr;
    QSysCnfChannelSel *m_pChannelSel = nullptr;
    QMap<int, OsdOverlayInfo *> m_mapOsdInfo;
    QString m_strDefaultTitle;
    int m_nChannelCount = 0;
    bool m_bAwaiting = false;
    QSet<int> m_filled;         // records an answer filled since they were last cleared
    QSet<int> m_applyWaiting;   // marked channels Apply waits for before it writes
    QTimer *m_applyTimer;
    QByteArray m_lastAnswer;

    QComboBox *m_cbxIPChannel, *m_cbxOsdDisplay, *m_cbxOverlyingInfo, *m_cbxTitlePosition, *m_cbxTimePosition,
        *m_cbxTimeFormat;
    QLineEdit *m_lineEditChannelName;
    QCheckBox *m_ShowWeekChkBox;
    QPushButton *m_btnChannelNameCopy, *m_btnChannelAllCopy, *m_btnDefault, *m_btnSave;
    QLabel *m_lblTextInfo;
};
