#pragma once
// Whole pictures from the RTSP reader's packets. libavformat's RTP depacketiser gives one
// packet per RTP packet (a NAL unit, or a fragment of one); its own parser joins them into
// pictures only when the next picture begins, a frame interval after the picture came. The
// RTP marker bit that ends a picture does not reach us, so a picture is handed on as soon
// as its end can be told from what came:
// - the slices of the last pictures started at the same macroblocks (H.264 encoders keep
//   their slice layout), and the picture now holds a slice starting at each of them;
// - its last slice is whole: a fragment shorter than the stream's full fragments (the
//   packetiser fills every fragment but the last), or a unit that came whole.
// Otherwise, and always for H.265, the picture ends where the next one begins, as with the
// parser. A picture handed on early whose slices then go on (a guess gone wrong) loses
// those: they are dropped, counted, and later pictures wait for the next one again.

#include <QByteArray>

#include <cstdint>
#include <vector>

class AccessUnitAssembler
{
public:
    struct Unit {
        QByteArray data;   // Annex B
        int64_t pts = 0;   // the pts of its first packet
        bool key = false;  // an IDR / IRAP picture
        bool parameterSets = false;   // holds an SPS
        bool early = false;           // handed on before the next picture began
    };

    // maxBytes: a picture growing past it is dropped (a stream that never ends one)
    AccessUnitAssembler(bool hevc, int maxBytes) : m_hevc(hevc), m_maxBytes(maxBytes) {}

    // One packet of the depacketiser (Annex B units, or a fragment continuing the last
    // unit); the pictures it completed are appended to out, in order.
    void push(const uint8_t *data, int size, int64_t pts, std::vector<Unit> *out);
    // The picture still being gathered, at the end of the stream.
    bool finish(Unit *out);

    // Packets dropped because they continued a picture already handed on.
    int lateDrops() const { return m_lateDrops; }
    // Pictures dropped for their size.
    int oversized() const { return m_oversized; }
    bool earlyEnabled() const { return !m_earlyOff; }

private:
    enum class Place { Picture, Head, Dropped };
    struct Building {
        QByteArray data;
        int64_t pts = 0;
        bool hasSlice = false;
        bool key = false;
        bool parameterSets = false;
        std::vector<int> layout;   // first macroblock of each slice (H.264)
        void clear() { *this = Building(); }
    };

    void addUnit(const uint8_t *unit, int size, int64_t pts, std::vector<Unit> *out);
    void handOn(Building &b, bool early, std::vector<Unit> *out);
    void noteFullFragment(int size);
    bool lastUnitWhole(const uint8_t *data, int size, int unitsInPacket) const;

    const bool m_hevc;
    const int m_maxBytes;
    Building m_picture;   // the picture being gathered
    Building m_head;      // units after its last slice: the next picture's, or its own
    bool m_handedOn = false;   // m_picture went on early; what continues it is late
    Place m_place = Place::Picture;   // where a fragment continuing the last unit goes
    bool m_lastUnitIsSlice = false;
    std::vector<int> m_layout;   // of the last pictures
    int m_stable = 0;            // how many pictures in a row had it
    int m_fragment = 0;          // the full fragment size seen
    int m_fragmentSeen = 0;      // how often
    bool m_earlyOff = false;
    int m_lateDrops = 0;
    int m_oversized = 0;
};

// The picture size of the first H.264 SPS in Annex B bytes (a session description's
// parameter sets), cropping applied; false when there is none or it does not read.
bool h264PictureSize(const uint8_t *data, int size, int *width, int *height);
