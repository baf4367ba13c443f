#pragma once
// One MP4 file being written: H.264 or H.265 video in Annex B as it comes from cameras,
// G.711 audio transcoded to AAC (MP4 has no widely read G.711 sample entry). The file is
// a fragmented MP4 with a fragment per key frame; each fragment is flushed to the file when
// the next key frame comes, so a crash loses at most the fragment in progress, and a file
// closed after a failed write is cut back to its last whole fragment. The sound is encoded
// on a thread of its own beside the caller's muxing, and each flushed fragment starts its
// write-back at once, so the sync at close is short. Not thread-safe: one caller at a time.

#include "torvane.h"

#include <cstdint>
#include <memory>
#include <string>

class Mp4Writer {
public:
    enum Result { Written = 1, Skipped = 0 };
    enum Error {
        ErrExists = -1,     // the path exists already
        ErrOpen = -2,       // cannot create the file
        ErrCodec = -3,      // unknown video codec, or the muxer refused the stream
        ErrWrite = -4,      // writing failed (disk full, I/O error)
        ErrNotOpen = -5,
        ErrBadFrame = -6,
        // the first key frame of a file lacks its parameter sets (SPS and PPS, for H.265
        // also VPS): the frame is refused, the file stays open and empty, and the next
        // key frame that carries them starts it
        ErrNoParameterSets = -7,
    };

    Mp4Writer();
    ~Mp4Writer();
    Mp4Writer(const Mp4Writer &) = delete;
    Mp4Writer &operator=(const Mp4Writer &) = delete;

    // codec "H264"/"H265"; audio "G711U"/"G711A" or empty for none. The new file is held
    // under an exclusive flock until close, so that recovery passes leave it alone.
    int open(const std::string &path, const TV_VideoParams &video, const TV_AudioParams &audio);
    // Written, Skipped (held back before the first key frame) or an Error. After
    // ErrNoParameterSets or ErrBadFrame the writer goes on; after ErrWrite every write fails.
    int writeVideo(const uint8_t *data, int size, int64_t timeMs, bool keyFrame);
    int writeAudio(const uint8_t *data, int size, int64_t timeMs);
    // finishes the file; 0 or ErrWrite (the file is cut back to its last whole fragment)
    int close();
    // fragments with video in the file (final after close); 0: nothing playable was written
    int wholeFragments() const;
    int lastError() const;           // errno of the failed write, 0 when none

    bool isOpen() const;
    bool failed() const;             // a write failed; later writes fail at once
    int64_t durationMs() const;      // first to last video frame written
    int64_t bytesWritten() const;
    const std::string &path() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
