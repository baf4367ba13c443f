#include "play_status_memory.h"

#include <cstdio>
#include <cstdlib>

namespace playstatus {

namespace {

// A decimal number of at most 4 digits at text[pos], ending at the given character.
bool readNumber(const std::string &text, size_t &pos, char end, int *out)
{
    const size_t stop = text.find(end, pos);
    if (stop == std::string::npos || stop == pos || stop - pos > 4)
        return false;
    int v = 0;
    for (size_t i = pos; i < stop; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + (c - '0');
    }
    *out = v;
    pos = stop + 1;
    return true;
}

} // namespace

void appendChannelEntry(std::string &text, int channel, int slot, int stream)
{
    char entry[48];
    std::snprintf(entry, sizeof entry, "%d,%d,%d-", channel, slot, stream == 0 ? 0 : 1);
    const size_t colon = text.find(':');
    if (text.empty() || colon == std::string::npos) {
        text = std::string("01:") + entry;
        return;
    }
    const int count = std::atoi(text.substr(0, colon).c_str()) + 1;
    char head[16];
    std::snprintf(head, sizeof head, "%02d", count);
    text = head + text.substr(colon) + entry;
}

QVector<ChannelEntry> parseChannelEntries(const std::string &text, int channelCount, bool *ok)
{
    QVector<ChannelEntry> out;
    if (ok)
        *ok = false;
    size_t pos = 0;
    int count = 0;
    if (!readNumber(text, pos, ':', &count) || count < 1 || count > kMaxSlot + 1)
        return out;
    for (int i = 0; i < count; ++i) {
        ChannelEntry e;
        if (!readNumber(text, pos, ',', &e.channel) || !readNumber(text, pos, ',', &e.slot)
            || !readNumber(text, pos, '-', &e.stream))
            return out;
        if (e.channel < 1 || e.channel > channelCount || e.slot > kMaxSlot || e.stream > 1)
            return out;
        out << e;
    }
    if (ok)
        *ok = true;
    return out;
}

bool isKnownSplit(int split)
{
    static const int splits[] = {1, 2, 3, 4, 6, 8, 9, 10, 13, 16, 25, 36, 49, 64};
    for (int s : splits)
        if (s == split)
            return true;
    return false;
}

bool parseSplitText(const std::string &text, int *split)
{
    size_t pos = 0;
    int v = 0;
    const std::string terminated = text + '\n';
    if (!readNumber(terminated, pos, '\n', &v) || pos != terminated.size() || !isKnownSplit(v))
        return false;
    *split = v;
    return true;
}

} // namespace playstatus
