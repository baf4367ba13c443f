#pragma once
// The recent-play memory of the live grid: which device each pane showed, on which
// stream and in which split, kept in the device records and their database rows.
//
// Texts: a single device keeps the split ("9"); a recorder or two-lens camera keeps
// "NN:" and one "channel,slot,stream-" entry per shown channel ("02:1,0,1-3,1,1-").
// State words: a single-lens camera keeps slot | 0x20000 (main) or | 0x30000 (sub); a
// recorder or two-lens camera keeps the split.
//
// Saved values come back from the database, so every reader checks its bounds.

#include "t_db_dev_info.h"

#include <QByteArray>
#include <QVector>

#include <string>

struct DKV_DEV_INFO;

namespace playstatus {

constexpr int kMaxSlot = 63;
constexpr int kMainStreamWord = 0x20000;
constexpr int kSubStreamWord = 0x30000;

// Adds one shown channel to a recorder's text, rewriting its count.
void appendChannelEntry(std::string &text, int channel, int slot, int stream);

struct ChannelEntry {
    int channel = 0;
    int slot = 0;
    int stream = 0;
};

// The entries of a recorder's text, up to the first malformed one: a count outside
// 1..64, a channel outside 1..channelCount, a slot outside 0..63, a stream other than 0
// and 1, a missing ',' or '-' end the list. ok (optional) is false when it ended early.
QVector<ChannelEntry> parseChannelEntries(const std::string &text, int channelCount, bool *ok = nullptr);

// The split a single device's text holds; false unless it is a split the grid has.
bool parseSplitText(const std::string &text, int *split);
bool isKnownSplit(int split);

} // namespace playstatus

// One database write of a save: the row as it is stored and as it becomes.
struct PlayStatusRow {
    QByteArray owner;
    TDbDevInfo oldRow;
    TDbDevInfo newRow;
};

// What a save writes to the database, built on the GUI thread from the panes; the save
// thread only writes it, so it never reads a pane, a record or the local configuration.
struct PlayStatusJob {
    bool writeRows = false;
    QVector<PlayStatusRow> rows;
    bool writePage = false;
    int page = 1;        // counted from 1
    int pageCount = 1;
};
using PlayStatusSnapshot = PlayStatusJob;
