#pragma once
// The copy-to-channels chooser of the recorder configuration pages: one check box per
// channel of a recorder; channels behind ONVIF, RTSP or remote networking cameras cannot
// be chosen. On OK the owner learns each checked channel (in the channel-name mode, 5,
// it sets that channel's copy flag). GUI thread.

#include "drop_shadow_widget.h"

#include <QList>

#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;
class QVBoxLayout;
struct DKV_DEV_INFO;

class QSysCnfChannelSel : public DropShadowWidget
{
    Q_OBJECT
public:
    explicit QSysCnfChannelSel(QWidget *parent = nullptr);

    void setCopyMode(int mode) { m_mode = mode; }
    int copyMode() const { return m_mode; }
    void setTitleText(const QString &text);
    void setDevice(DKV_DEV_INFO *recorder, int currentChannel);
    // Called with each checked channel index (from 0) on OK.
    void setCheckedHandler(std::function<void(int mode, int channel)> handler) { m_handler = std::move(handler); }
    const QList<QCheckBox *> &channelBoxes() const { return m_boxes; }
    QCheckBox *allBox() const { return m_all; }

public slots:
    void onbtnOkClicked();
    void onbtnCancleClicked();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_mode = 0;
    std::function<void(int, int)> m_handler;
    QLabel *m_title = nullptr;
    QCheckBox *m_all = nullptr;
    QVBoxLayout *m_list = nullptr;
    QList<QCheckBox *> m_boxes;
    QPushButton *m_OKBtn = nullptr, *m_CancelBtn = nullptr;
};
