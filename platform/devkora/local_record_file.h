#pragma once
// PC recordings: the scheduled recorder that writes the frames a caller hands in into
// MP4 files of a set length (DVK_Loc_StartRecordFile), and the reader that plays such a
// file back frame by frame (DVK_Loc_OpenFile) in the form a stream delivers: Annex B
// video with its parameter sets before each key frame, AAC audio in ADTS packets.

#include "devkora.h"
#include "mp4_scan.h"
#include "mp4_writer.h"

#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

struct AVFormatContext;
struct AVBSFContext;
struct AVIOContext;
struct AVPacket;

class LocalRecordReader {
public:
    // Play reads the whole fragment index up front, for seeking; Length reads only what the
    // length needs (the mfra's index and the last fragment)
    enum class Purpose { Play, Length };

    ~LocalRecordReader();
    // DVK_ERR_RSP_TIMEOUT when libavformat was still at it after local/open_timeout_ms
    int open(const QString &path, TV_VideoParams *video, TV_AudioParams *audio, Purpose purpose = Purpose::Play);
    // 0 with a malloc'ed buffer (freed with DVK_FreeBuffer); negative at the end or on error:
    // DVK_ERR_RSP_TIMEOUT when no frame was read within local/open_timeout_ms, DVK_ERR_FAILED
    // when kMaxPacketsWithoutFrame packets in a row gave none
    int readFrame(int *kind, char **data, int *size, int64_t *timeMs, int64_t *durationMs, int *key);
    // DVK_ERR_FAILED for a time past the end, where the position would read a time never played;
    // DVK_ERR_RSP_TIMEOUT when libavformat was still at it after local/open_timeout_ms
    int seek(int seconds);
    int position() const { return int(m_lastMs / 1000); }
    int reset();
    // whole seconds of a file, negative when it cannot be read
    static int recordSeconds(const QString &path);
    // the end of the played streams, -1 when the file does not say
    int64_t lengthMs() const;
    // 0 when the file's first length bytes would play as they are if the file ended there:
    // every check of an open, libavformat's open and the first frame, under the open's
    // deadline. DVK_ERR_RSP_TIMEOUT when the deadline came or stop() asked first.
    static int checkPlays(const QString &path, int64_t length, const std::function<bool()> &stop);

    std::mutex mutex;   // one call at a time per file

private:
    // a frame read and not handed on yet
    struct Frame {
        int kind = 0;
        char *data = nullptr;
        int size = 0;
        int64_t timeMs = 0, durationMs = 0;
        int key = 0;
    };
    // the next frame the file hands on, under the running deadline
    int nextFrame(Frame *frame);
    void dropPending();
    // whether a packet of the stream lies past the span that plays (see kMp4MaxTrackSpan)
    bool pastSpan(const AVPacket *pkt, const Mp4TrackSpan *span, int64_t timeMs) const;
    int openUnderDeadline(const QString &path, TV_VideoParams *video, TV_AudioParams *audio, Purpose purpose);
    int openRecording(const QByteArray &name, Purpose purpose);
    int seekUnderDeadline(int seconds, int limitMs);
    void closeAll();
    // after a stopped seek: the file opened again (from its start), under the running deadline
    int reopenIfStale();
    // the file's own length or its played streams' end, whichever is later, at most a second
    // past where its last frame starts; -1 when neither
    int64_t endUs() const;
    // where the played streams' latest frame starts, INT64_MIN when not known
    int64_t latestFrameUs() const;
    // the open's deadline from now (local/open_timeout_ms, 0: none); its milliseconds
    int startDeadline();
    void stopDeadline();
    bool expired();
    // a frame's time kept within a second of the file
    int64_t inside(int64_t ms) const;
    static int interrupted(void *self);
    static int readPacket(void *self, uint8_t *buf, int size);
    static int64_t seekPacket(void *self, int64_t offset, int whence);

    QByteArray m_name;
    int64_t m_length = -1;             // only this much of the file is read (-1: all of it)
    std::function<bool()> m_stop;      // asked with the deadline
    int m_limitMs = 0;       // of the running deadline
    bool m_stale = false;    // a seek was stopped midway: libavformat's state is not to be trusted
    bool m_dead = false;     // and opening the file again failed
    Mp4Facts m_facts;
    const Mp4TrackSpan *m_videoSpan = nullptr, *m_audioSpan = nullptr;   // in m_facts
    bool m_spanEnded = false;   // a read came to the end of the span
    // packets of the played streams read since the open or the last seek: a read through
    // hands on no more frames than the file has samples, whatever its edits repeat
    int64_t m_videoRead = 0, m_audioRead = 0;
    int64_t m_lastFrameUs = INT64_MIN;   // latestFrameUs() at the open
    Frame m_pending;            // the open's first frame
    bool m_hasPending = false;
    int m_probeLeft = -1;       // packets the stream probe may still read (-1: not probing)
    bool m_useRandomAccess = false;   // the length is read with the mfra
    int m_fd = -1;
    AVIOContext *m_io = nullptr;   // ours, over m_fd
    // libavformat's work on the file ends here while it opens (time_point::max(): never)
    std::chrono::steady_clock::time_point m_deadline = std::chrono::steady_clock::time_point::max();
    bool m_timedOut = false;
    AVFormatContext *m_fmt = nullptr;
    AVBSFContext *m_bsf = nullptr;
    AVPacket *m_pkt = nullptr;
    int m_video = -1, m_audio = -1;
    uint8_t m_adts[7] = {};
    int m_aacProfile = 1, m_aacRate = 11, m_aacChannels = 1;
    int64_t m_lastMs = 0;
};

class PcRecorder {
public:
    PcRecorder(int64_t handle, const StreamHeader &header, const QString &folder, int fileSeconds, int stream,
               DVK_RecordFileNameCallBack cb, void *user);
    ~PcRecorder();
    // true when this frame opens the next file (callers then ask nameFor without the lock)
    bool needsFile(bool video, bool key, int64_t timeMs) const;
    // the base name of the next file: the caller's callback, or the usual form of the time
    QString nameFor(int64_t timeMs) const;
    // 0 written (or held back before the first key frame); negative: the file failed.
    // base: the next file's name when needsFile said so
    int input(const char *data, int length, bool video, bool key, double timeMs, const QString *base);

    std::mutex mutex;   // guards the writer; never held while the name callback runs

private:
    int openNext(int64_t timeMs, const QString &base);
    // finishes the open file and gives it its ".mp4" name
    void closeFile();

    const int64_t m_handle;
    StreamHeader m_header;
    QString m_folder;
    int m_fileSeconds;
    int m_stream;
    DVK_RecordFileNameCallBack m_cb;
    void *m_user;
    std::unique_ptr<Mp4Writer> m_writer;
    QString m_finalPath;   // the name the open file takes when it is closed
    int64_t m_fileStart = 0;
};
