#pragma once
// The custom event that SDK and decoder callback threads, and many widgets, post or
// send to the main window and a few pages. It carries two 64-bit words whose meaning
// depends on the code; the event never owns what they point to.

#include <QEvent>
#include <QtGlobal>

enum VantoraEventType {
    EVT_OPEN_TOOL_PAGE = 1001,
    EVT_SET_SPLIT_SCREEN = 1003,
    EVT_SELECT_PANE = 1004,
    EVT_FULL_SCREEN = 1005,
    EVT_DEVICE_STATUS = 1006,
    EVT_ADD_DEVICES = 1007,
    EVT_DELETE_DEVICES = 1008,
    EVT_MODIFY_DEVICES = 1009,
    EVT_LAN_DEVICE_RESPONSE = 1010,
    EVT_CONFIG_MENU_GROUP = 1012,
    EVT_CONFIG_MENU_ITEM = 1013,
    EVT_GROUP_RECORD = 1014,
    EVT_PRIVACY_MASK_REFRESH = 1015,
    EVT_PREVIEW_HOVER = 1016,
    EVT_PREVIEW_PRESS = 1017,
    EVT_CLOUD_DEVICE_RESPONSE = 1018,
    EVT_MOTION_DETECT_ENABLE = 1019,
    EVT_PATROL_TURN_PAGE = 1020,
    EVT_ONE_CLICK_ADD = 1021,
    EVT_CALL_PRESET = 1022,
    EVT_PLAYER_EVENT = 1023,
    EVT_SET_CONFIG_CHANNEL = 1024,
    EVT_LOW_POWER_STATUS = 1025,
    EVT_CLOUD_GROUP_LIST = 1026,
};

class VantoraEvent : public QEvent
{
public:
    VantoraEvent(int type, qint64 payload, qint64 value);
    ~VantoraEvent() override;

    qint64 eventType; // the code again, sign-extended, for the receiver
    qint64 payload;   // a pointer or a value, as the code defines
    qint64 value;     // a second value, as the code defines
};

// QEvent is 24 bytes on 64-bit targets; the three words make the event 48.
static_assert(sizeof(void *) != 8 || sizeof(VantoraEvent) == 48,
              "VantoraEvent is 48 bytes on 64-bit targets");
