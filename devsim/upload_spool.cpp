#include "upload_spool.h"

#include <QDir>

#include <chrono>

#include "link_digest.h"

UploadSpool::UploadSpool(int msPerMiB)
    : m_file(std::make_unique<QTemporaryFile>(QDir::tempPath() + "/devsim-upload-XXXXXX")),
      m_msPerMiB(msPerMiB)
{
}

UploadSpool::~UploadSpool()
{
    QByteArray ignored;
    finish(&ignored);
}

bool UploadSpool::open(QString *error)
{
    if (!m_file->open()) {
        *error = m_file->errorString();
        return false;
    }
    m_thread = std::thread([this] { run(); });
    return true;
}

void UploadSpool::add(const QByteArray &piece)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // bounded, so a slow disk cannot make the simulator hold a whole firmware in memory
    m_wake.wait(lock, [&] { return m_queued < kMaxQueued || m_failed; });
    if (m_failed)
        return;
    m_queue.push_back(piece);
    m_queued += piece.size();
    m_wake.notify_all();
}

void UploadSpool::run()
{
    devkora::link::TransferDigest digest;
    bool failed = false;
    for (;;) {
        QByteArray piece;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait(lock, [&] { return !m_queue.empty() || m_done; });
            if (m_queue.empty())
                break;
            piece = std::move(m_queue.front());
            m_queue.pop_front();
        }
        if (!failed) {
            digest.add(piece);
            failed = m_file->write(piece) != piece.size();
            if (failed)
                qWarning("devsim: upload spool: %s", qPrintable(m_file->errorString()));
            if (m_msPerMiB > 0)
                std::this_thread::sleep_for(std::chrono::microseconds(qint64(piece.size()) * m_msPerMiB * 1000 / (1024 * 1024)));
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        m_queued -= piece.size();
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
