#pragma once

#include <QByteArray>
#include <QTemporaryFile>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

// One upload's bytes on their way to disk: written and checked (the link's CRC-32) on a thread of
// the upload's own, as each device would on its own processor, so that many uploads at
// once do not queue on the simulator's thread. At most kMaxQueued bytes (1 MiB) wait in memory;
// add() blocks beyond that.
class UploadSpool
{
public:
    static constexpr qint64 kMaxQueued = 1024 * 1024;
    // the writing thread starts on what has come once this much waits (or at the end)
    static constexpr qint64 kBatch = 256 * 1024;

    // msPerMiB: how long each MiB takes to store (0: as fast as the disk)
    explicit UploadSpool(int msPerMiB = 0);
    ~UploadSpool();
    UploadSpool(const UploadSpool &) = delete;
    UploadSpool &operator=(const UploadSpool &) = delete;

    // size: the announced size, reserved on the disk up front where the file system can
    bool open(qint64 size, QString *error);
    // bytes[at, at + size): the piece stays in the received buffer, shared, not copied
    void add(const QByteArray &bytes, int at, int size);
    // Waits for the queued bytes; false when one could not be written. The hex check of
    // everything added.
    bool finish(QByteArray *digestHex);
    // the spool file, after finish
    std::unique_ptr<QTemporaryFile> takeFile();
    // A firmware's spool file, once its check has read it, is kept for a later upload of
    // this process: written over, its pages are in the page cache already, where a new
    // file's every page is allocated and cleared again (about a fifth of a receiving
    // device's processor time).
    // At most kKeptFiles are kept; others are removed.
    static constexpr int kKeptFiles = 4;
    static void keepFile(std::unique_ptr<QTemporaryFile> file);

private:
    void run();

    std::unique_ptr<QTemporaryFile> m_file;
    const int m_msPerMiB;
    std::thread m_thread;
    std::mutex m_mutex;   // guards the five below
    std::condition_variable m_wake;
    struct Piece {
        QByteArray bytes;
        int at = 0;
        int size = 0;
    };
    std::deque<Piece> m_queue;
    qint64 m_queued = 0;
    bool m_done = false;
    bool m_failed = false;
    QByteArray m_digest;
};
