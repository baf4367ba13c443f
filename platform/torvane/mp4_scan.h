#pragma once
// The whole part of a fragmented MP4 file that was cut short (a crash, a full disk): its
// header (ftyp, moov) followed by complete fragments (a moof and its mdat). Every box size
// is checked against the file, so a torn or foreign tail is never read past.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct Mp4Scan {
    bool ok = false;            // the file could be read
    int64_t fileSize = 0;
    int64_t headerEnd = 0;      // end of the moov, 0 when the header is not whole
    int64_t wholeEnd = 0;       // end of the last whole fragment (or of a closing mfra)
    int fragments = 0;          // whole fragments
    int videoFragments = 0;     // whole fragments that carry video samples
    bool closed = false;        // an mfra follows the last fragment: the file was finished
    int64_t boxes = 0;          // top-level boxes walked
    // The walk stopped at a bound before it found the file's end, so wholeEnd is not the
    // whole file's: more top-level boxes than kMp4MaxBoxes (the box check refuses such a
    // file anyway), or the deadline came or the caller asked to stop first.
    bool tooManyBoxes = false;
    bool timedOut = false;
    bool bounded() const { return tooManyBoxes || timedOut; }
};

// The walk reads at most kMp4MaxBoxes top-level boxes, and asks the deadline and stop()
// every 4,096 boxes and before each moov or moof body it reads.
Mp4Scan scanMp4(const std::string &path,
                std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max(),
                const std::function<bool()> &stop = {});
// The same over an open descriptor (read with pread: its offset is not moved).
Mp4Scan scanMp4File(int fd, std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max(),
                    const std::function<bool()> &stop = {});

// Cuts the file back to its last whole fragment, when the box check (checkMp4Bounds) passes
// what stays. false (file unchanged) when no whole fragment with video is left, the scan
// stopped at a bound, the check refuses the whole fragments or the file cannot be changed.
bool cutMp4ToWhole(const std::string &path, Mp4Scan *scan = nullptr);

// A recording has one video track and at most one audio track; a file with more tracks
// than this is not one to play.
constexpr int kMp4MaxTracks = 8;
// What the demuxer's index of all tracks together may hold: every track's samples once per
// entry of its edit list, and every fragment's. The longest recording, 60 minutes of 60
// pictures a second with its sound, holds some 400,000.
constexpr int64_t kMp4MaxIndexEntries = int64_t(1) << 20;
// What the demuxer's fragment index may cost to build: the entries its insertions move (a
// moof or segment index reference below entries already there) and those a fragment run's
// placement passes over (every entry above its moof), together. Ours and a camera's files
// name their fragments in file order and cost nothing; a file of 8,000 fragments with a
// segment index in front of them (FFmpeg's global_sidx) costs some 32 million, and the
// demuxer reads it through in 0.3 s; segment indexes whose references go back below earlier
// ones cost the square of their references.
constexpr int64_t kMp4MaxFragmentIndexWork = int64_t(1) << 26;

// What the demuxer's search of a track's index may cost a seek: the sum of the squares of the
// runs of entries its edit list marks as dropped (see checkMp4Bounds). A run of 16,000 costs
// some 0.1 s; an edit that starts inside a recording's samples drops at most a group of
// pictures before it.
constexpr int64_t kMp4MaxSeekWork = int64_t(1) << 28;

// Boxes in a file, at any depth: the demuxer reads each through a look-up of its type among
// those it knows, some 0.8 microseconds a box, so that a million empty boxes took it 0.8 s of
// an open and as much of a length. A 60-minute recording of ours has some 50,000; one cut
// into a fragment a picture at 25 pictures a second with its sound, 30 minutes of it.
constexpr int64_t kMp4MaxBoxes = int64_t(1) << 19;

// How far apart a track's samples may start in a fragmented file: a day. Its fragments may
// leave gaps between them, ahead or back (a camera that lost its link or had its clock set
// and went on in the same file), and still play; the first fragment that would spread the
// track's samples wider ends the span of the track that plays, as no recording holds that
// and the frames past it would be stamped far outside the file.
constexpr int kMp4MaxTrackSpan = 24 * 3600;

// A track's span that plays (see kMp4MaxTrackSpan).
struct Mp4TrackSpan {
    uint32_t id = 0;      // tkhd's track id
    int64_t endUs = -1;   // where its samples that play end (after empty edits); -1 when not said
    int64_t cutAt = -1;   // the offset of the moof whose fragment ended the span; -1: none did
    int64_t samples = 0;  // in its sample tables and all its fragments
    bool fragmented = false;
    // a later fragment in the span starts at or before the first: the demuxer's search of its
    // index, which takes the times to go up, finds the start there
    bool goesBack = false;
    // where the latest sample of its fragments in the span starts, moved by its edits as the
    // demuxer moves them (what it reads from the mfra alone is not)
    int64_t lastStartUs = 0;
    // the largest composition offset either way (sample tables or fragment runs): a picture
    // is shown at most this long after it is decoded
    int64_t shiftUs = 0;
};

// What the check learned of a file it passed, for reading it.
struct Mp4Facts {
    bool timedOut = false;             // the deadline came before the check was done
    // the mfra the demuxer reads for a length (the one the file's last four bytes name) names,
    // as the last entry of every track, the file's last fragment of that track, whose own
    // decode time agrees within a second, its times go up, and no track's span ends before its
    // last fragment: the length it gives is the file's
    bool randomAccessBacked = false;
    bool fragmented = false;
    // the latest end of any track's samples that play (sample tables or the span of its
    // fragments, after empty edits), in microseconds; -1 when no track says
    int64_t samplesEndUs = -1;
    std::vector<Mp4TrackSpan> tracks;
};

// Checks a file's boxes before a demuxer reads it, so that a file which claims more than it
// holds is refused instead of allocated for: every box lies inside its parent and the file
// (only a last mdat may be cut short), every table's entry count fits in its box, all
// tracks together claim no more samples than the file has bytes, there are at most
// kMp4MaxTracks tracks, what their tables expand to together (samples times edits, and
// the fragment index's entries times tracks: moofs, segment index references and
// fragment-random-access entries) stays within kMp4MaxIndexEntries, and building the
// fragment index stays within kMp4MaxFragmentIndexWork, the runs of dropped entries an edit
// list leaves in a track's index within kMp4MaxSeekWork, there are at most kMp4MaxBoxes
// boxes, and no composition offset or edit
// starts more than a second past the end of its track's samples (its sample tables' or the
// span of its fragments, see kMp4MaxTrackSpan). The mfra the demuxer would read for a length is held to the same bounds
// wherever it lies. Tables are looked for in every box body that parses as boxes, as the
// demuxer takes them from a track's user data too. The file is read through a window, and the
// deadline is asked as it is walked. false with the reason in *why (and facts->timedOut when
// the deadline came first).
// A length of 0 or more checks the file's first length bytes as if it ended there (what a cut
// would keep, before the cut).
bool checkMp4Bounds(const std::string &path, std::string *why,
                    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max(),
                    Mp4Facts *facts = nullptr, int64_t length = -1);

// A stretch of a file its walk could not read, with a whole fragment right after it.
struct Mp4Gap {
    int64_t at = 0;    // the end of the whole part before it
    int64_t end = 0;   // the start of the whole fragment after it
};

// What a recovery keeps of a file a crash, a kill or a power cut left in writing. The walk is
// scanMp4File's, with its bounds. Where it stops at a stretch it cannot read, a whole fragment
// (a moof that parses and its whole mdat) is looked for past it, no further than tornEndBound:
// one found makes the stretch a gap, which a free box can stand for without a byte of a whole
// fragment changing, and the walk goes on from there. scan.wholeEnd is then the end of the
// last whole fragment after every gap, and what follows it is the torn end.
struct Mp4Recovery {
    Mp4Scan scan;
    std::vector<Mp4Gap> gaps;
    int64_t largestFragment = 0;   // bytes of the largest whole fragment, its moof and mdat
    // The longest torn end the cut takes, and the farthest a gap's search looks: a fragment
    // the file could hold (see mp4TornEndBound).
    int64_t tornEndBound = 0;
    // what follows the last whole fragment is longer than tornEndBound: not what a crash leaves
    bool tailTooLong = false;
};

// A torn fragment is one the writer was writing: a recording's fragments hold a group of
// pictures each, whose size follows the scene within about twice the largest one written so
// far; the fixed part covers a file whose few whole fragments are small (a still scene before
// a busy one) and a fragment's moof.
constexpr int64_t kMp4TornEndSlack = 256 * 1024;
constexpr int64_t mp4TornEndBound(int64_t largestFragment) { return 2 * largestFragment + kMp4TornEndSlack; }
// gaps looked for in one file; past them the rest is taken as its torn end
constexpr int kMp4MaxGaps = 64;

Mp4Recovery planMp4Recovery(int fd,
                            std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max(),
                            const std::function<bool()> &stop = {});
