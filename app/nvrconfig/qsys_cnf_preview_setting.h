#pragma once
// The recorder's channel on-screen text page (item 6): one channel's overlay (2550, or 501
// for a cloud recorder). Choosing a channel asks for its overlay. The overlay controls,
// the copies and Apply come later; until then it keeps and shows the last good answer.
// GUI thread only.

#include <QByteArray>
#include <QWidget>

class CNVRConfig;
class NvrAnswerView;
class QComboBox;
struct DKV_DEV_INFO;

class QSysCnfPreviewSetting : public QWidget
{
    Q_OBJECT
public:
    QSysCnfPreviewSetting(int itemId, QWidget *parent);

    // channel counted from 1; nothing for a null device or a channel below 1
    void setDevice(DKV_DEV_INFO *device, int channel);
    void refreshPage();
    void parseOsdConfig(const char *xml);
    // channel counted from 0 (255 all): the sender's result, -1 without a device
    int GetOneChannlOsdInfo(int channel);
    QByteArray lastAnswer() const;
    QComboBox *channelBox() const { return m_cbxIPChannel; }

public slots:
    void CmbBoxIPChannelChanged(int index);

private:
    int m_nItemId;
    CNVRConfig *m_pNvrConfig;
    DKV_DEV_INFO *m_pDevInfo = nullptr;
    QComboBox *m_cbxIPChannel;
    NvrAnswerView *m_view;
};
