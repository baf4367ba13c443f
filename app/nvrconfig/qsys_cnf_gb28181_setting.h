#pragma once
// The recorder's GB28181 page (item 9, for recorders that offer it): the 2015 answer and
// the flags that decide its LAN choice and alarm inputs. The platform form, the SIP ID
// tables and Apply come later; until then it keeps and shows the last good answer.
// GUI thread only.

#include <QByteArray>
#include <QWidget>

class CNVRConfig;
class NvrAnswerView;
struct DKV_DEV_INFO;

class QSysCnfGB28181Setting : public QWidget
{
    Q_OBJECT
public:
    QSysCnfGB28181Setting(int itemId, QWidget *parent);

    void clearPage();
    void setDevice(DKV_DEV_INFO *device);
    void setMultipleIp(bool on) { m_bMultipleIp = on; }
    void setNetworkLanMode(bool on) { m_bNetworkLanMode = on; }
    void parseGB28181Config(const char *xml);
    void refreshPage();

    bool multipleIp() const { return m_bMultipleIp; }
    bool networkLanMode() const { return m_bNetworkLanMode; }
    bool alarmInput() const { return m_bAlarmInput; }
    int channelCount() const { return m_nChannelCount; }
    QByteArray lastAnswer() const;
    QString shownText() const;

private:
    CNVRConfig *m_pNvrConfig;
    int m_nChannelCount = 0;
    bool m_bMultipleIp = false;
    bool m_bNetworkLanMode = false;
    bool m_bAlarmInput = false;
    NvrAnswerView *m_view;
};
