#pragma once

#include <QList>
#include <QMetaType>
#include <QString>

// Naming data of one recorder channel exchanged over the push channel.
struct TNVR_ChannelInfo {
    QString devId;      // the channel's device id
    QString devChName;  // the channel's name
    QString deviceSn;   // the recorder's serial number
    QString cloudId;    // the recorder's cloud id
};
Q_DECLARE_METATYPE(TNVR_ChannelInfo)
Q_DECLARE_METATYPE(QList<TNVR_ChannelInfo>)
