#include "upload_spool.h"

#include <QDir>

#include <chrono>
#include <vector>

#include <fcntl.h>

#include "link_digest.h"

namespace {

std::mutex g_keptLock;   // guards keptFiles()
std::vector<std::unique_ptr<QTemporaryFile>> &keptFiles()
{
    static std::vector<std::unique_ptr<QTemporaryFile>> kept;
    return kept;
}

std::unique_ptr<QTemporaryFile> spoolFile()
{
    {
        std::lock_guard<std::mutex> lock(g_keptLock);
        auto &kept = keptFiles();
        if (!kept.empty()) {
            std::unique_ptr<QTemporaryFile> f = std::move(kept.back());
            kept.pop_back();
            return f;
        }
    }
    return std::make_unique<QTemporaryFile>(QDir::tempPath() + "/devsim-upload-XXXXXX");
}

} // namespace

void UploadSpool::keepFile(std::unique_ptr<QTemporaryFile> file)
{
    if (!file || !file->isOpen())
        return;
    std::lock_guard<std::mutex> lock(g_keptLock);
    if (int(keptFiles().size()) < kKeptFiles)
        keptFiles().push_back(std::move(file));
}

UploadSpool::UploadSpool(int msPerMiB) : m_file(spoolFile()), m_msPerMiB(msPerMiB)
{
}

UploadSpool::~UploadSpool()
{
    QByteArray ignored;
    finish(&ignored);
}

bool UploadSpool::open(qint64 size, QString *error)
{
    // a kept file is open still: written over from its start, and a longer one cut to
    // this size (only its tail's pages go)
    if (m_file->isOpen()) {
        if ((m_file->size() > size && !m_file->resize(size)) || !m_file->seek(0)) {
            *error = m_file->errorString();
            return false;
        }
    } else if (!m_file->open()) {
        *error = m_file->errorString();
        return false;
    }
    // the blocks allocated at once halve the cost of the writes that follow; where the
    // file system cannot (or the disk is full) the writes allocate, and one that fails
    // refuses the end as before
    if (size > 0)
        (void)::fallocate(m_file->handle(), 0, 0, off_t(size));
    m_thread = std::thread([this] { run(); });
    return true;
}

void UploadSpool::add(const QByteArray &bytes, int at, int size)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // bounded, so a slow disk cannot make the simulator hold a whole firmware in memory
    m_wake.wait(lock, [&] { return m_queued < kMaxQueued || m_failed; });
    if (m_failed)
        return;
    m_queue.push_back(Piece{bytes, at, size});
    m_queued += size;
    if (m_queued >= kBatch)
        m_wake.notify_all();
}

void UploadSpool::run()
{
    devkora::link::TransferDigest digest;
    bool failed = false;
    for (;;) {
        Piece piece;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            // woken for a batch, not for each frame: every wake-up costs the receiving thread
            // a system call and this one a switch (a tenth of a receiving device's time)
            m_wake.wait(lock, [&] { return m_queued >= kBatch || m_done; });
            if (m_queue.empty())
                break;
            piece = std::move(m_queue.front());
            m_queue.pop_front();
        }
        if (!failed) {
            const char *data = piece.bytes.constData() + piece.at;
            digest.add(data, piece.size);
            failed = m_file->write(data, piece.size) != piece.size;
            if (failed)
                qWarning("devsim: upload spool: %s", qPrintable(m_file->errorString()));
            if (m_msPerMiB > 0)
                std::this_thread::sleep_for(std::chrono::microseconds(qint64(piece.size) * m_msPerMiB * 1000 / (1024 * 1024)));
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        m_queued -= piece.size;
        m_failed = failed;
        m_wake.notify_all();
    }
    const bool flushed = !failed && m_file->flush();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_failed = !flushed;
    if (flushed)
        m_digest = digest.hex();
}

bool UploadSpool::finish(QByteArray *digestHex)
{
    if (m_thread.joinable()) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_done = true;
            m_wake.notify_all();
        }
        m_thread.join();
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    *digestHex = m_digest;
    return !m_failed;
}

std::unique_ptr<QTemporaryFile> UploadSpool::takeFile()
{
    return std::move(m_file);
}
