#pragma once
// The recorder's stream page (item 5): per channel the encode capabilities (2561) and the
// encode settings (2560). Choosing a channel asks for its capabilities; a capability
// answer with a list asks for that channel's settings. The stream controls, Apply and the
// channel copies come later; until then it keeps and shows the last good answer of each.
// GUI thread only.

#include "channel_sel_owner.h"
#include "t_channel_encode_cfg.h"

#include <QByteArray>
#include <QMap>
#include <QWidget>

class CNVRConfig;
class NvrAnswerView;
class QComboBox;
class QSysCnfChannelSel;
struct DKV_DEV_INFO;

class QSysCnfStreamSetting : public QWidget, public ChannelSelOwner
{
    Q_OBJECT
public:
    QSysCnfStreamSetting(int itemId, QWidget *parent);
    ~QSysCnfStreamSetting() override;

    // channel counted from 1; nothing for a null device or a channel below 1
    void setDevice(DKV_DEV_INFO *device, int channel);
    void refresh();
    // 0, -1 for another root element, -2 for one without children
    int parseEncodeCaps(const char *answer);
    void parseEncode(const char *answer);
    // channel counted from 0 (255 all): the sender's result, -1 without a device
    int GetMediaCodeCapability(int channel);
    int GetMediaCodeEncode(int channel) override;
    void getChannelMap(QMap<int, TChannelEncodeCfg *> &out) override { out = m_mapChannelCfg; }
    int pageId() const { return m_nPageId; }

    QByteArray lastEncodeCaps() const;
    QByteArray lastEncode() const;
    QComboBox *channelBox() const { return m_cbxIPChannel; }
    QSysCnfChannelSel *channelSelector() const { return m_pChannelSel; }

public slots:
    void CmbBoxIPChannelChanged();

private:
    int m_nPageId;
    CNVRConfig *m_pNvrConfig;
    DKV_DEV_INFO *m_pDevInfo = nullptr;
    QSysCnfChannelSel *m_pChannelSel;
    QMap<int, TChannelEncodeCfg *> m_mapChannelCfg;
    int m_nChannelCount = 0;
    QComboBox *m_cbxIPChannel;
    NvrAnswerView *m_view;
};
