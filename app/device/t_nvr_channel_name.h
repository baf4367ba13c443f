#pragma once
// The stored name of one recorder channel (772 bytes). Names are kept in the local
// 8-bit encoding of device texts (GBK).

#include "t_db_dev_info.h"

struct TNvrChannelName {
    char szOwner[256];        // owner key of the table partition
    char szDevId[256];        // szDevId of the recorder
    int32_t iChannel;         // counted from 1
    char szChannelName[256];  // GBK

    // A zeroed row filled with owner and device id (255 bytes kept), the channel and
    // the name encoded as GBK (255 bytes kept, never a split character).
    static TNvrChannelName make(const QByteArray &owner, const QByteArray &devId,
                                int channel, const QString &name);
    QString channelName() const;   // decoded from GBK

    static int validate(const TNvrChannelName &row, QString *error = nullptr);
    static int fromBytes(const char *data, qsizetype size, TNvrChannelName *out,
                         QString *error = nullptr);
    static int fromBytes(const QByteArray &bytes, TNvrChannelName *out, QString *error = nullptr)
    {
        return fromBytes(bytes.constData(), bytes.size(), out, error);
    }
    QByteArray toBytes() const;
};

// Most channel-name rows one read returns.
constexpr int NVR_CHANNEL_NAME_CAPACITY = 128;

static_assert(sizeof(TNvrChannelName) == 772, "channel name row size");
static_assert(offsetof(TNvrChannelName, szDevId) == 256);
static_assert(offsetof(TNvrChannelName, iChannel) == 512);
static_assert(offsetof(TNvrChannelName, szChannelName) == 516);
