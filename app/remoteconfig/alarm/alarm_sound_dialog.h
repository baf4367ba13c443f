#pragma once
// The frameless window that holds the alarm sound page for one LAN device: a title strip
// with the device name and a close button above the page. Opened from the device list's
// "Alarm sound" action with the device's login handle.

#include "drop_shadow_widget.h"

#include <cstdint>

class AlarmSoundSettingWidget;
class QLabel;

class AlarmSoundDialog : public DropShadowWidget
{
    Q_OBJECT
public:
    AlarmSoundDialog(int64_t loginHandle, const QString &deviceName, QWidget *parent = nullptr);

    AlarmSoundSettingWidget *page() const { return m_page; }

private:
    AlarmSoundSettingWidget *m_page = nullptr;
    QLabel *m_title = nullptr;
};
