#pragma once
// What a page that copies one channel's settings to others offers its channel selection
// dialog. The copy mode tells which records the dialog marks: 1 and 2 the on-screen text
// records (title, all settings), 3 and 4 the encode records (all, locked settings), 5 the
// on-screen text records of the channel rename dialog (title). An owner implements the
// calls of its own modes; the others keep these defaults. GUI thread.

#include <QMap>

struct OsdOverlayInfo;
struct TChannelEncodeCfg;

class ChannelSelOwner
{
public:
    virtual ~ChannelSelOwner() = default;

    // modes 1, 2 and 5: channel index (from 0) to the owner's own record
    virtual void getOsdInfoMap(QMap<int, OsdOverlayInfo *> &map) { map.clear(); }
    // modes 1 and 2: asks the recorder for a channel's on-screen text (255: all channels)
    virtual int GetOneChannlOsdInfo(int channel) { Q_UNUSED(channel) return -1; }
    // modes 3 and 4: channel index (from 0) to the owner's own encode record
    virtual void getChannelMap(QMap<int, TChannelEncodeCfg *> &map) { map.clear(); }
    // modes 3 and 4: asks the recorder for a channel's encode settings (255: all channels)
    virtual int GetMediaCodeEncode(int channel) { Q_UNUSED(channel) return -1; }
};
