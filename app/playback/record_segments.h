#pragma once
// The record-type letters of the devices' day answers, and the builders that turn day
// answers, file lists and the PC's recording files into a player's segments. The worker's
// answer parsers, the PC recording reader, the time line and the record-type buttons all
// read the one table here.

#include "archive_record.h"
#include "player_device.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <vector>

struct RecordFileInfo;

struct RecordTypeInfo {
    char letter;
    int filter;        // index into PlayerDevice::m_type_filter; -1: no recording
    uint32_t color;    // 0xRRGGBB
};

namespace RecordTypes {
constexpr int kFilterCount = 13;
constexpr uint32_t kDefaultColor = 0x0000FF;
// The letters the devices send; any other letter is ordinary recording.
const std::vector<RecordTypeInfo> &table();
// The entry of a letter: the ordinary entry for a letter not in the table.
RecordTypeInfo lookup(char letter);
// First colour of a filter button (0x0000FF when no letter selects it).
uint32_t filterColor(int filter);
} // namespace RecordTypes

// False for an empty letter, 'C' and a letter whose filter is off on the player; otherwise
// true with the letter's colour. The colour is the default colour when false.
bool recordTypeColor(const PlayerDevice &player, const QString &letter, uint32_t *color);
// "hhmmss-hhmmss-..." of a day: start and length in ms; "240000" is the next midnight.
// -1 for fewer than three parts, times that are no time of day, or an end before the start.
int parseSliceTimes(const QString &day, const QString &entry, int64_t *start, int64_t *length);

namespace RecordSegments {
// A minute map of at least 1,440 characters replaces the day's segments: 0, or -2 when
// short (the day kept), -1 when the day is no date. day empty: the player's m_day.
int fillFromMinuteMap(PlayerDevice &player, const QString &day, const QByteArray &map);
// Comma-separated slices replace the day's segments; a slice that does not parse is skipped.
int fillFromSlices(PlayerDevice &player, const QString &day, const QString &slices);
// One segment per file whose name after the last '/' starts with "HHmmss", added to the
// player's m_day list (answer pages add up). Returns the number added, -1 for a bad day.
int addFromFileList(PlayerDevice &player, const std::vector<RecordFileInfo> &files);
// A PC recording file: the digit type from the day index character of its start minute
// ('A' "0", 'B' "1", 'C' "3", 'I' "4", else "0"), blue except "1" green.
ArchiveRecordPtr pcFileSegment(const PlayerDevice &player, const std::string &path, const QDateTime &start,
                               int seconds, char indexChar);
} // namespace RecordSegments
