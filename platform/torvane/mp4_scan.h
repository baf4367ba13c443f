#pragma once
// The whole part of a fragmented MP4 file that was cut short (a crash, a full disk): its
// header (ftyp, moov) followed by complete fragments (a moof and its mdat). Every box size
// is checked against the file, so a torn or foreign tail is never read past.

#include <cstdint>
#include <string>

struct Mp4Scan {
    bool ok = false;            // the file could be read
    int64_t fileSize = 0;
    int64_t headerEnd = 0;      // end of the moov, 0 when the header is not whole
    int64_t wholeEnd = 0;       // end of the last whole fragment (or of a closing mfra)
    int fragments = 0;          // whole fragments
    int videoFragments = 0;     // whole fragments that carry video samples
    bool closed = false;        // an mfra follows the last fragment: the file was finished
};

Mp4Scan scanMp4(const std::string &path);

// Cuts the file back to its last whole fragment. false (file unchanged) when no whole
// fragment with video is left or the file cannot be changed.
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

// Checks a file's boxes before a demuxer reads it, so that a file which claims more than it
// holds is refused instead of allocated for: every box lies inside its parent and the file
// (only a last mdat may be cut short), every table's entry count fits in its box, all
// tracks together claim no more samples than the file has bytes, there are at most
// kMp4MaxTracks tracks, what their tables expand to together (samples times edits, and
// the fragment index's entries times tracks: moofs, segment index references and
// fragment-random-access entries) stays within kMp4MaxIndexEntries, and building the
// fragment index stays within kMp4MaxFragmentIndexWork. Tables are looked for in every box body that parses as
// boxes, as the demuxer takes them from a track's user data too. false with the reason in
// *why.
bool checkMp4Bounds(const std::string &path, std::string *why);
