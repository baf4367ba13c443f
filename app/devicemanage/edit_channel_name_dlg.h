#pragma once
// Changes the on-screen title of one channel of a recorder, and can copy it to other
// channels: each channel's overlay is read (2550 LAN, 501 cloud) and the changed
// overlays are written with one set (2555 LAN, 525 cloud); the names then go to the
// naming service, which renames the client's channel records once the recorder confirms.
// A child of the channel manager, shown non-modally. GUI thread.

#include "channel_sel_owner.h"
#include "drop_shadow_widget.h"
#include "osd_overlay_info.h"

#include <QMap>
#include <QSet>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSysCnfChannelSel;
struct DKV_DEV_INFO;

class EditChannelNameDlg : public DropShadowWidget, public ChannelSelOwner
{
    Q_OBJECT
public:
    explicit EditChannelNameDlg(QWidget *parent = nullptr);
    ~EditChannelNameDlg() override;

    void setDevice(DKV_DEV_INFO *recorder, int row);
    void onChannelOsdAnswer(const char *text);
    int requestChannelOsd(int index);
    void requestAllChannelsOsd();
    void resetChannelRecords();
    void setEditEnabled(bool on);
    // the channel selection dialog marks copyNameFlag in these records
    void getOsdInfoMap(QMap<int, OsdOverlayInfo *> &map) override { map = m_records; }

    QComboBox *channelBox() const { return m_cbxIPChannel; }
    QLineEdit *nameEdit() const { return m_lineEditChannelName; }
    QLabel *tipLabel() const { return m_lblTextInfo; }
    QPushButton *okButton() const { return m_OKBtn; }
    QPushButton *copyButton() const { return m_btnChannelNameCopy; }
    QSysCnfChannelSel *channelSelector() const { return m_selector; }
    const OsdOverlayInfo *record(int index) const { return m_records.value(index); }
    // an answer filled the channel's record since the last reset
    bool isFilled(int index) const { return m_filled.contains(index); }

public slots:
    void CmbBoxIPChannelChanged(int index);
    void onbtnChannelNameCopyClicked();
    void onbtnCloseclicked();
    void onbtnOkClicked();
    void onbtnCancleClicked();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    DKV_DEV_INFO *channelRecordOf(int index) const;
    QByteArray overlayText(const OsdOverlayInfo &o, int channel, const QByteArray &titleHex) const;

    DKV_DEV_INFO *m_device = nullptr;
    int m_channelCount = 0;
    bool m_batch = false;
    bool m_waiting = false;
    QSet<int> m_pending;   // channels whose overlay was asked for and has not come
    QSysCnfChannelSel *m_selector = nullptr;
    QMap<int, OsdOverlayInfo *> m_records;
    QSet<int> m_filled;
    QLabel *m_lblTextTitle = nullptr, *m_lblTextInfo = nullptr;
    QPushButton *m_btnClose = nullptr, *m_btnChannelNameCopy = nullptr, *m_OKBtn = nullptr, *m_CancelBtn = nullptr;
    QComboBox *m_cbxIPChannel = nullptr;
    QLineEdit *m_lineEditChannelName = nullptr;
};
