#include "record_recovery.h"

#include "app_globals.h"
#include "devkora.h"
#include "local_config.h"
#include "local_config_records.h"
#include "log_printf.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QGlobalStatic>
#include <QRegularExpression>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace {

const QDir::Filters kRealFolders = QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks;

bool isDayFolderName(const QString &name)
{
    return name.size() == 8 && QDate::fromString(name, QStringLiteral("yyyyMMdd")).isValid();
}

// The day and channel folders of manual recordings below the manual path that lie inside it.
QStringList manualRecordFolders(const QString &manualPath)
{
    QStringList out;
    const QString root = QFileInfo(manualPath).canonicalFilePath();
    if (root.isEmpty())
        return out;
    const auto inside = [&](const QString &folder) {
        return QFileInfo(folder).canonicalFilePath().startsWith(root + QLatin1Char('/'));
    };
    static const QRegularExpression channel(QStringLiteral("^CH_[0-9]{2,3}$"));
    for (const QFileInfo &device : QDir(root).entryInfoList(kRealFolders))
        for (const QFileInfo &day : QDir(device.filePath()).entryInfoList(kRealFolders)) {
            if (!isDayFolderName(day.fileName()) || !inside(day.filePath()))
                continue;
            out << day.filePath();
            for (const QFileInfo &ch : QDir(day.filePath()).entryInfoList(kRealFolders))
                if (channel.match(ch.fileName()).hasMatch() && inside(ch.filePath()))
                    out << ch.filePath();
        }
    return out;
}

} // namespace

Q_GLOBAL_STATIC(RecordRecoveryNotice, g_notice)

RecordRecoveryNotice *RecordRecoveryNotice::instance() { return g_notice(); }

int finishInterruptedRecordings(const QString &manualPath, const QStringList &storageRoots)
{
    int total = 0;
    if (!manualPath.isEmpty()) {
        int finished = 0;
        for (const QString &folder : manualRecordFolders(manualPath))
            finished += qMax(0, DVK_Loc_FinishRecordFiles(folder.toUtf8().constData()));
        logPrintf(0, "recover manual record files, path=%s, finished=%d", manualPath.toUtf8().constData(), finished);
        total += finished;
    }
    for (const QString &root : storageRoots) {
        const int finished = DVK_Loc_RecoverRecordFiles(root.toUtf8().constData());
        logPrintf(0, "recover record files, path=%s, finished=%d", root.toUtf8().constData(), finished);
        total += qMax(0, finished);
    }
    if (total > 0)
        emit RecordRecoveryNotice::instance()->recordingsFinished(total);
    return total;
}

namespace {

std::atomic<RecordRecovery *> g_running{nullptr};

int64_t nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// a file left for being changed lately is looked at again this long after it may be quiet
constexpr int64_t kLaterSlackMs = 500;

} // namespace

RecordRecovery::RecordRecovery()
{
    RecordRecovery *none = nullptr;
    g_running.compare_exchange_strong(none, this);
    m_thread = std::thread([this] { run(); });
}

RecordRecovery::~RecordRecovery()
{
    stop();
    RecordRecovery *self = this;
    g_running.compare_exchange_strong(self, nullptr);
}

RecordRecovery *RecordRecovery::instance()
{
    return g_running.load();
}

void RecordRecovery::start()
{
    LocalConfig *config = LocalConfig::instance();
    if (!config)
        return;
    // files it could not finish are not read again while they stay as they are
    if (!appRootDir.isEmpty())
        DVK_SetOption("local/recover_memo", (appRootDir + QStringLiteral("/record_recovery.memo")).toUtf8().constData());
    TStoragePaths paths;
    std::memset(&paths, 0, sizeof paths);
    QString manual;
    if (config->getStoragePaths(&paths) == 0)
        manual = QString::fromUtf8(paths.manualRecordPath, int(strnlen(paths.manualRecordPath, sizeof paths.manualRecordPath)));
    if (manual.isEmpty())
        manual = appRootDir + QStringLiteral("/video");   // the folder LocalConfig fills in
    start(manual, config->getStorageRoots());
}

void RecordRecovery::start(const QString &manualPath, const QStringList &storageRoots)
{
    if (!manualPath.isEmpty())
        queue(Manual, manualPath);
    addStorageRoots(storageRoots);
}

void RecordRecovery::addStorageRoots(const QStringList &roots)
{
    for (const QString &root : roots)
        if (!root.isEmpty())
            queue(StorageRoot, root);
}

void RecordRecovery::queue(Kind kind, const QString &path)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const Job job(kind, path);
    m_later.erase(job);
    if (std::find(m_jobs.begin(), m_jobs.end(), job) == m_jobs.end())
        m_jobs.push_back(job);
    m_wake.notify_all();
}

void RecordRecovery::stop()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
        m_wake.notify_all();
    }
    if (m_thread.joinable())
        m_thread.join();
}

bool RecordRecovery::waitIdle(int timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_wake.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                           [&] { return m_stop || (m_jobs.empty() && !m_busy && m_later.empty()); });
}

void RecordRecovery::run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_stop) {
        if (!m_jobs.empty()) {
            const Job job = m_jobs.front();
            m_jobs.pop_front();
            m_busy = true;
            lock.unlock();
            const int64_t laterMs = runJob(job);
            lock.lock();
            m_busy = false;
            if (laterMs >= 0 && !m_stop)
                m_later[job] = nowMs() + laterMs + kLaterSlackMs;
            m_wake.notify_all();
            continue;
        }
        if (m_later.empty()) {
            m_wake.wait(lock);
            continue;
        }
        const auto next = std::min_element(m_later.begin(), m_later.end(),
                                           [](const auto &a, const auto &b) { return a.second < b.second; });
        const int64_t wait = next->second - nowMs();
        if (wait <= 0) {
            m_jobs.push_back(next->first);
            m_later.erase(next);
        } else {
            m_wake.wait_for(lock, std::chrono::milliseconds(wait));
        }
    }
}

int64_t RecordRecovery::runJob(const Job &job)
{
    const auto stopped = [](void *self) { return static_cast<RecordRecovery *>(self)->m_stop.load() ? 1 : 0; };
    const QByteArray path = job.second.toUtf8();
    int laterMs = -1;
    if (job.first == Manual) {
        int finished = 0;
        for (const QString &folder : manualRecordFolders(job.second)) {
            if (m_stop)
                break;
            int folderLater = -1;
            finished += qMax(0, DVK_Loc_FinishRecordFilesEx(folder.toUtf8().constData(), 0, stopped, this, &folderLater));
            if (folderLater >= 0) {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_later[Job(Folder, folder)] = nowMs() + folderLater + kLaterSlackMs;
            }
        }
        logPrintf(0, "recover manual record files, path=%s, finished=%d", path.constData(), finished);
        m_finished += finished;
        if (finished > 0)
            emit RecordRecoveryNotice::instance()->recordingsFinished(finished);
        return -1;
    }
    const int flags = job.first == StorageRoot ? DVK_RECOVER_RECORD_TREE : 0;
    const int finished = DVK_Loc_FinishRecordFilesEx(path.constData(), flags, stopped, this, &laterMs);
    if (job.first == StorageRoot)
        logPrintf(0, "recover record files, path=%s, finished=%d", path.constData(), finished);
    else if (finished > 0)
        logPrintf(0, "recover manual record files, path=%s, finished=%d", path.constData(), finished);
    m_finished += qMax(0, finished);
    if (finished > 0)
        emit RecordRecoveryNotice::instance()->recordingsFinished(finished);
    return laterMs;
}
