#include "record_schedule_manager.h"

#include "dev_info_manager.h"
#include "device_kind.h"
#include "devkora.h"
#include "dkv_dev_info.h"
#include "file_utils.h"
#include "local_config.h"
#include "log_printf.h"
#include "login_flags.h"
#include "record_clock.h"
#include "record_folders.h"
#include "record_recovery.h"
#include "record_frame_queue.h"
#include "record_thread.h"
#include "stavel.h"
#include "text_encoding.h"
#include "vantora_client_function.h"
#include "video_management.h"

#include <QDir>
#include <QFileInfo>
#include <QMetaType>
#include <QTextCodec>
#include <QThread>

#include <cstring>
#include <new>
#include <vector>

static_assert(sizeof(RecordScheme) == CMS_DB_RECORD_SCHEME_SIZE, "the database keeps strategies of this size");

namespace {

std::atomic<RecordScheduleManager *> s_engine{nullptr};

constexpr int kKeyBuffersKept = 4;
constexpr int kOtherBuffersKept = 26;
constexpr int64_t kMaxFrameBytes = 8 * 1024 * 1024;   // as the device SDK's own cap
constexpr int kThrottleMs = 60000;

QByteArray ownerKey()
{
    return localUserName.toUtf8().left(31);
}

VantoraClientFunction *client()
{
    return __atomic_load_n(&g_clientFunction, __ATOMIC_ACQUIRE);
}

VideoManagement *video()
{
    VantoraClientFunction *c = client();
    return c ? c->getVideoManagement() : nullptr;
}

QString nameOf(const RecordScheme &s)
{
    return QString::fromUtf8(s.schName, int(strnlen(s.schName, sizeof s.schName)));
}

QByteArray nameBytes(const RecordScheme &s)
{
    return QByteArray(s.schName, int(strnlen(s.schName, sizeof s.schName)));
}

QString pathOf(const RecordScheme &s, int i)
{
    return QString::fromUtf8(s.storagePath[i], int(strnlen(s.storagePath[i], sizeof s.storagePath[i])));
}

int pathCount(const RecordScheme &s)
{
    return qBound(0, int(s.iStoragePathCount), kRecordSchemeMaxPaths);
}

int devCount(const RecordScheme &s)
{
    return qBound(0, int(s.iDevCount), kRecordSchemeMaxDevices);
}

bool entryMatches(const RecordSchemeDevice &e, const DKV_DEV_INFO *d)
{
    return strncmp(e.szDevId, d->szDevId, sizeof e.szDevId) == 0 && uint32_t(e.iDevType) == d->eDevKind
        && uint32_t(e.iChannel) == d->iChannel;
}

bool hasDevice(const RecordScheme &s, const DKV_DEV_INFO *d)
{
    for (int k = 0; k < devCount(s); ++k)
        if (entryMatches(s.devices[k], d))
            return true;
    return false;
}

const char *key(const DKV_DEV_INFO *d)
{
    return d->szDevKey;
}

int channelOf(const DKV_DEV_INFO *d)
{
    return int(d->iChannel);
}

bool headerHasCodec(TStreamSlot &slot)
{
    QMutexLocker lock(&slot.wndMutex);
    return slot.streamHeader[offsetof(StreamHeader, video)] != 0;
}

bool headerHasAudio(const TStreamSlot &slot)
{
    int16_t audio = 0;
    std::memcpy(&audio, slot.streamHeader + offsetof(StreamHeader, sHasAudio), sizeof audio);
    return audio != 0;
}

void closeRecordFile(TStreamSlot &slot)
{
    if (slot.llRecordHandle)
        DVK_Loc_StopRecordFile(int64_t(slot.llRecordHandle));
    slot.llRecordHandle = 0;
}

// The client makes and drops the recorder and tees live frames to it.
const bool s_recorderHooks = [] {
    ClientPartHooks &parts = clientPartHooks();
    parts.makeRecordScheduleManager = [] { return new RecordScheduleManager; };
    parts.dropRecordScheduleManager = [](RecordScheduleManager *m) { delete m; };
    parts.teeStreamData = [](RecordScheduleManager *m, DKV_DEV_INFO *device, int kind, const char *data,
                             int64_t length, const DKV_FRAME_HEADER *info) {
        m->inputStreamData(device, kind, data, length, info);
    };
    parts.teeRemoveDevice = [](RecordScheduleManager *m, DKV_DEV_INFO *device) { m->removeDevice(device); };
    return true;
}();

} // namespace

RecordScheduleManager::RecordScheduleManager(QObject *parent)
    : QObject(parent), m_systemClock(new RecordClock)
{
    m_clock = m_systemClock.get();
    qRegisterMetaType<DKV_DEV_INFO *>("DKV_DEV_INFO*");
    s_engine = this;
}

RecordScheduleManager::~RecordScheduleManager()
{
    QStringList running;
    {
        QMutexLocker lock(&m_jobMutex);
        running = m_jobs.keys();
    }
    for (const QString &name : running)
        stopRecordSchedule(name);
    QList<DKV_DEV_INFO *> left;
    {
        QMutexLocker lock(&m_contextMutex);
        left = m_contexts.keys();
    }
    {
        QMutexLocker lock(&m_queueMutex);
        for (DKV_DEV_INFO *d : m_queues.keys())
            if (!left.contains(d))
                left << d;
    }
    for (DKV_DEV_INFO *d : left)
        stopOneDevice(d, false);
    clearList();
    RecordScheduleManager *self = this;
    s_engine.compare_exchange_strong(self, nullptr);
}

RecordScheduleManager *RecordScheduleManager::instance()
{
    return s_engine.load();
}

void RecordScheduleManager::setClock(const RecordClock *clock)
{
    m_clock = clock ? clock : m_systemClock.get();
}

// ---------------------------------------------------------------- the strategy list

void RecordScheduleManager::clearList()
{
    QMutexLocker lock(&m_listMutex);
    qDeleteAll(m_schemes);
    m_schemes.clear();
}

bool RecordScheduleManager::copyScheme(const QString &name, RecordScheme *out) const
{
    QMutexLocker lock(&m_listMutex);
    for (const RecordScheme *s : m_schemes)
        if (nameOf(*s) == name) {
            std::memcpy(out, s, sizeof *out);
            return true;
        }
    return false;
}

bool RecordScheduleManager::schemeHolds(const QString &name, const RecordSchemeDevice &entry) const
{
    QMutexLocker lock(&m_listMutex);
    for (const RecordScheme *s : m_schemes) {
        if (nameOf(*s) != name)
            continue;
        for (int k = 0; k < devCount(*s); ++k)
            if (s->devices[k].iChannel == entry.iChannel
                && std::strncmp(s->devices[k].szDevId, entry.szDevId, sizeof entry.szDevId) == 0)
                return true;
        return false;
    }
    return false;
}

int RecordScheduleManager::loadSchemes()
{
    clearList();
    std::vector<RecordScheme> rows(kRecordSchemeMaxDevices);
    std::memset(rows.data(), 0, rows.size() * sizeof(RecordScheme));
    int count = kRecordSchemeMaxDevices;
    const QByteArray owner = ownerKey();
    const int rc = cms_db_getRecordScheme(owner.constData(), rows.data(), &count);
    if (rc != 0) {
        logPrintf(0, "cms_db_getRecordScheme failed, ret=%d", rc);
        count = 0;
    }
    count = qBound(0, count, kRecordSchemeMaxDevices);
    QList<RecordScheme *> loaded;
    for (int i = 0; i < count; ++i) {
        auto *copy = new RecordScheme;
        std::memcpy(copy, &rows[size_t(i)], sizeof *copy);
        loaded << copy;
    }
    if (loaded.isEmpty()) {
        auto *def = new RecordScheme;
        initDefaultScheme(def);
        copyText(def->schName, sizeof def->schName, "Default Strategy");
        def->iSchType = 0;
        const int saved = cms_db_saveRecordScheme(owner.constData(), def, 1);
        if (saved != 0)
            logPrintf(0, "cms_db_saveRecordScheme failed, ret=%d, schName=%s", saved, def->schName);
        loaded << def;
    }
    // files a crash left unfinished get their whole part and their listed name
    QStringList paths;
    for (const RecordScheme *sch : loaded)
        for (int i = 0; i < qBound(0, sch->iStoragePathCount, 32); ++i) {
            const QString path = QString::fromUtf8(sch->storagePath[i], int(qstrnlen(sch->storagePath[i], sizeof sch->storagePath[i])));
            if (!path.isEmpty() && !paths.contains(path))
                paths << path;
        }
    // by the program's pass, off this thread: a file a strategy records into is locked and
    // new, and is never touched
    if (RecordRecovery *recovery = RecordRecovery::instance())
        recovery->addStorageRoots(paths);
    else
        finishInterruptedRecordings(QString(), paths);
    QMutexLocker lock(&m_listMutex);
    m_schemes = loaded;
    return 0;
}

int RecordScheduleManager::initDefaultScheme(RecordScheme *s)
{
    if (!s)
        return -1;
    std::memset(s, 0, sizeof *s);
    s->iSchType = 1;
    s->iReserved2 = 3;
    s->iReserved3 = 30;
    s->iRecordAudio = 1;
    s->iStoragePathCount = 0;
    LocalConfig *config = LocalConfig::instance();
    const QStringList roots = config ? config->getStorageRoots() : QStringList();
    for (int i = 0; i < roots.size() && i < 3; ++i) {
        const QString &root = roots.at(i);
        const QFileInfo info(root);
        if (!info.exists() || !info.isDir())
            continue;
        uint64_t space = 0;
        if (getDiskFreeSpaceGB(root, &space)) {
            logPrintf(0, "init schedule, path=%s, space=%lld", root.toUtf8().constData(), (long long)space);
            if (space < 5)
                continue;
        }
        const QByteArray path = QDir(root).absolutePath().toUtf8();
        if (path.size() >= int(sizeof s->storagePath[0])) {
            logPrintf(0, "init schedule, path too long, path=%s", path.constData());
            continue;
        }
        copyText(s->storagePath[s->iStoragePathCount], sizeof s->storagePath[0], path);
        ++s->iStoragePathCount;
    }
    s->iTimeFile = 10;
    for (RecordSchemeDay &day : s->weekSchedule) {
        day.iRangeCount = 1;
        day.ranges[0].sStartMinute = 0;
        day.ranges[0].sEndMinute = 1440;
    }
    return 0;
}

int RecordScheduleManager::addScheme(const QString &name)
{
    auto *s = new RecordScheme;
    initDefaultScheme(s);
    copyText(s->schName, sizeof s->schName, name.toUtf8());
    const int rc = cms_db_saveRecordScheme(ownerKey().constData(), s, 1);
    if (rc != 0)
        logPrintf(0, "cms_db_saveRecordScheme failed, ret=%d, schName=%s", rc, s->schName);
    QMutexLocker lock(&m_listMutex);
    m_schemes << s;
    return 0;
}

bool RecordScheduleManager::hasScheme(const QString &name) const
{
    QMutexLocker lock(&m_listMutex);
    for (const RecordScheme *s : m_schemes)
        if (nameOf(*s) == name)
            return true;
    return false;
}

int RecordScheduleManager::getScheme(const QString &name, RecordScheme *out) const
{
    if (!out)
        return -1;
    return copyScheme(name, out) ? 0 : -2;
}

int RecordScheduleManager::getSchemeList(QList<RecordScheme *> &out) const
{
    qDeleteAll(out);
    out.clear();
    QMutexLocker lock(&m_listMutex);
    for (const RecordScheme *s : m_schemes) {
        auto *copy = new RecordScheme;
        std::memcpy(copy, s, sizeof *copy);
        out << copy;
    }
    return 0;
}

QStringList RecordScheduleManager::getSchemeNames() const
{
    QStringList names;
    QMutexLocker lock(&m_listMutex);
    for (const RecordScheme *s : m_schemes)
        names << nameOf(*s);
    return names;
}

int RecordScheduleManager::updateScheme(const RecordScheme *scheme)
{
    if (!scheme)
        return -1;
    const QByteArray name = nameBytes(*scheme);
    QMutexLocker lock(&m_listMutex);
    for (RecordScheme *s : m_schemes)
        if (nameBytes(*s) == name) {
            if (s != scheme)
                std::memcpy(s, scheme, sizeof *s);
            return 0;
        }
    return -2;
}

int RecordScheduleManager::saveScheme(const RecordScheme *scheme)
{
    if (!scheme)
        return -1;
    const int rc = cms_db_saveRecordScheme(ownerKey().constData(), scheme, 1);
    if (rc != 0)
        logPrintf(0, "cms_db_saveRecordScheme failed, ret=%d, schName=%s", rc, nameBytes(*scheme).constData());
    return rc;
}

int RecordScheduleManager::deleteScheme(const QString &name)
{
    RecordScheme *found = nullptr;
    {
        QMutexLocker lock(&m_listMutex);
        for (int i = 0; i < m_schemes.size(); ++i)
            if (nameOf(*m_schemes[i]) == name) {
                found = m_schemes.takeAt(i);
                break;
            }
    }
    if (!found)
        return -1;
    const int rc = cms_db_delRecordScheme(ownerKey().constData(), found, 1);
    if (rc != 0)
        logPrintf(0, "cms_db_delRecordScheme failed, ret=%d, schName=%s", rc, found->schName);
    delete found;
    return 0;
}

bool RecordScheduleManager::getSchemesWithDevice(const DKV_DEV_INFO *device, QList<RecordScheme *> &out) const
{
    if (!device)
        return false;
    bool any = false;
    QMutexLocker lock(&m_listMutex);
    for (const RecordScheme *s : m_schemes)
        if (hasDevice(*s, device)) {
            auto *copy = new RecordScheme;
            std::memcpy(copy, s, sizeof *copy);
            out << copy;
            any = true;
        }
    return any;
}

bool RecordScheduleManager::getSchemeNamesWithDevice(const DKV_DEV_INFO *device, QStringList &out) const
{
    if (!device)
        return false;
    bool any = false;
    QMutexLocker lock(&m_listMutex);
    for (const RecordScheme *s : m_schemes)
        if (hasDevice(*s, device)) {
            out << nameOf(*s);
            any = true;
        }
    return any;
}

// ---------------------------------------------------------------- jobs

RecordScheduleJob *RecordScheduleManager::findJob(const QString &name) const
{
    return m_jobs.value(name, nullptr);
}

bool RecordScheduleManager::jobRunning(const QString &name, RecordScheduleJob **job) const
{
    QMutexLocker lock(&m_jobMutex);
    RecordScheduleJob *j = findJob(name);
    if (job)
        *job = j;
    return j && j->thread.load();
}

int RecordScheduleManager::startRecordSchedule(const QString &name)
{
    QMutexLocker lock(&m_jobMutex);
    if (findJob(name)) {
        logPrintf(0, "startRecordSchedule, job is exists, schName=%s", name.toUtf8().constData());
        return 0;
    }
    auto *arg = new RecordThreadArg;
    arg->schName = name;
    arg->engine = this;
    auto *job = new RecordScheduleJob;
    auto *thread = new RecordThread(this, arg);
    job->thread = thread;
    // entered before the thread starts, so its wait for the job is not needed
    m_jobs.insert(name, job);
    thread->start();
    return 0;
}

int RecordScheduleManager::stopRecordSchedule(const QString &name)
{
    RecordScheduleJob *job = nullptr;
    RecordThread *thread = nullptr;
    {
        QMutexLocker lock(&m_jobMutex);
        job = findJob(name);
        if (!job)
            return 0;
        QMutexLocker waitLock(&job->mutex);
        thread = job->thread.exchange(nullptr);
        job->cond.wakeAll();
    }
    if (!thread)
        return 0;   // another caller is stopping it
    thread->wait();
    delete thread;
    {
        QMutexLocker lock(&m_jobMutex);
        m_jobs.remove(name);
    }
    delete job;
    return 0;
}

bool RecordScheduleManager::isScheduleRunning(const RecordScheme *scheme) const
{
    if (!scheme)
        return false;
    QMutexLocker lock(&m_jobMutex);
    return findJob(nameOf(*scheme)) != nullptr;
}

bool RecordScheduleManager::isStoragePathInUse(const QString &folder) const
{
    const QString wanted = QDir::cleanPath(folder);
    QStringList running;
    {
        QMutexLocker lock(&m_jobMutex);
        running = m_jobs.keys();
    }
    QMutexLocker lock(&m_listMutex);
    for (const RecordScheme *s : m_schemes) {
        if (!running.contains(nameOf(*s)))
            continue;
        const int count = qBound(0, s->iStoragePathCount, kRecordSchemeMaxPaths);
        for (int i = 0; i < count; ++i) {
            const QString path = QString::fromUtf8(s->storagePath[i], int(strnlen(s->storagePath[i], 256)));
            if (!path.isEmpty() && QDir::cleanPath(path) == wanted)
                return true;
        }
    }
    return false;
}

void RecordScheduleManager::notifySchemeChanged(const RecordScheme *scheme)
{
    if (!scheme)
        return;
    QMutexLocker lock(&m_jobMutex);
    RecordScheduleJob *job = findJob(nameOf(*scheme));
    if (!job)
        return;
    QMutexLocker waitLock(&job->mutex);
    job->reload = true;
    job->cond.wakeAll();
}

void RecordScheduleManager::waitPass(RecordScheduleJob *job, int ms)
{
    QMutexLocker lock(&job->mutex);
    if (job->thread.load() && !job->reload.load())
        job->cond.wait(&job->mutex, ulong(ms));
}

bool RecordScheduleManager::throttle(int64_t *lastMs)
{
    const int64_t now = m_clock->monotonicMs();
    if (*lastMs != 0 && now - *lastMs < kThrottleMs)
        return false;
    *lastMs = now ? now : 1;
    return true;
}

DKV_DEV_INFO *RecordScheduleManager::lookupDevice(const RecordSchemeDevice &entry) const
{
    VantoraClientFunction *c = client();
    DevInfoManager *registry = c ? c->getDevInfoManager() : nullptr;
    if (!registry)
        return nullptr;
    char id[sizeof entry.szDevId + 1] = {};
    std::memcpy(id, entry.szDevId, sizeof entry.szDevId);
    DKV_DEV_INFO *device = nullptr;
    if (registry->getChannelInfoByDevId(id, entry.iChannel, &device) != 0)
        return nullptr;
    return device;
}

bool RecordScheduleManager::isDeviceValid(const DKV_DEV_INFO *device) const
{
    VantoraClientFunction *c = client();
    DevInfoManager *registry = c ? c->getDevInfoManager() : nullptr;
    return registry && device && registry->isDevInfoValid(device);
}

int RecordScheduleManager::recordSchedule(const QString &name)
{
    const QByteArray n = name.toUtf8();
    logPrintf(0, "recordSchedule, begin, schName=%s", n.constData());
    RecordScheduleJob *job = nullptr;
    for (;;) {
        {
            QMutexLocker lock(&m_jobMutex);
            job = findJob(name);
        }
        if (job)
            break;
        logPrintf(0, "recordSchedule, wait thread started, schName=%s", n.constData());
        QThread::msleep(1000);
    }
    job->lastDiskCheck = m_clock->monotonicSeconds();
    std::unique_ptr<RecordScheme> copy(new RecordScheme);
    if (!copyScheme(name, copy.get())) {
        logPrintf(0, "recordSchedule: thread exit, schName=%s", n.constData());
        return 0;
    }
    logPrintf(0, "recordSchedule, schName=%s, iSchType=%d, iTurnOn=%d, iStoragePathCount=%d, iDevCount=%d",
              n.constData(), copy->iSchType, copy->iTurnOn, copy->iStoragePathCount, copy->iDevCount);
    job->pathIndex = 0;
    job->reload = false;

    // storage paths by free space, largest first
    const int paths = pathCount(*copy);
    for (int i = 0; i + 1 < paths; ++i)
        for (int j = i + 1; j < paths; ++j) {
            const QString pi = pathOf(*copy, i), pj = pathOf(*copy, j);
            QDir().mkpath(pi);
            QDir().mkpath(pj);
            uint64_t si = 0, sj = 0;
            if (!getDiskFreeSpaceGB(pi, &si))
                si = 0;
            if (!getDiskFreeSpaceGB(pj, &sj))
                sj = 0;
            logPrintf(0, "order disk space, schName=%s, path1=%s, space1=%lld, path2=%s, space2=%lld", n.constData(),
                      pi.toUtf8().constData(), (long long)si, pj.toUtf8().constData(), (long long)sj);
            if (si < sj) {
                char tmp[sizeof copy->storagePath[0]];
                std::memcpy(tmp, copy->storagePath[i], sizeof tmp);
                std::memcpy(copy->storagePath[i], copy->storagePath[j], sizeof tmp);
                std::memcpy(copy->storagePath[j], tmp, sizeof tmp);
            }
        }
    if (paths > 1) {
        // only the order goes back: edits saved meanwhile stay
        std::unique_ptr<RecordScheme> current(new RecordScheme);
        bool found = false;
        {
            QMutexLocker lock(&m_listMutex);
            for (RecordScheme *s : m_schemes)
                if (nameOf(*s) == name) {
                    std::memcpy(s->storagePath, copy->storagePath, sizeof s->storagePath);
                    std::memcpy(current.get(), s, sizeof *s);
                    found = true;
                    break;
                }
        }
        if (found)
            saveScheme(current.get());
    }

    int64_t noPathLogMs = 0;
    bool leave = false;
    while (job->thread.load()) {
        if (job->reload.exchange(false)) {
            if (!copyScheme(name, copy.get()))
                break;
        }
        const QDateTime now = m_clock->localNow();
        if (!isInSchedule(*copy, now)) {
            logPrintf(0, "recordSchedule, current time not in schedule time, schName=%s", n.constData());
            doStopSchedule(*copy);
            waitPass(job, 1000);
            continue;
        }
        if (pathCount(*copy) == 0) {
            // nothing to record to: the page refuses such strategies, an old record may not
            if (throttle(&noPathLogMs))
                logPrintf(0, "recordSchedule, no storage path, nothing recorded, schName=%s", n.constData());
            doStopSchedule(*copy);
            waitPass(job, 3000);
            continue;
        }
        logPrintf(0, "recordSchedule, dev count=%d, schName=%s", copy->iDevCount, n.constData());
        for (int k = 0; k < devCount(*copy); ++k) {
            const RecordSchemeDevice &entry = copy->devices[k];
            DKV_DEV_INFO *device = lookupDevice(entry);
            if (!device) {
                logPrintf(0, "recordSchedule, not found device, schName=%s, dev=%.32s-%d", n.constData(),
                          entry.szDevId, entry.iChannel);
                continue;
            }
            QMutexLocker lock(&m_contextMutex);
            if (!job->thread.load())
                break;
            // checked under the lock a remover takes after dropping the record
            if (m_contexts.contains(device) || !isDeviceValid(device))
                continue;
            // this pass's copy may predate a removal whose stop already ran: recording the
            // device again now would outlive the strategy's own list
            if (!schemeHolds(name, entry))
                continue;
            auto *ctx = new RecordDevContext;
            ctx->streamType = entry.iStreamType == 1 ? 1 : 0;
            auto *arg = new RecordDevThreadArg;
            arg->device = device;
            arg->schName = name;
            auto *thread = new RecordDevThread(this, arg);
            ctx->thread = thread;
            m_contexts.insert(device, ctx);
            thread->start();
        }
        if (!job->thread.load())
            break;
        if (m_clock->monotonicSeconds() - job->lastDiskCheck > 10) {
            storageCheck(name, job, *copy, &leave);
            if (leave)
                break;
            continue;
        }
        waitPass(job, 3000);
    }
    // a strategy gone from the list still stops the devices it was recording
    std::unique_ptr<RecordScheme> last(new RecordScheme);
    if (!copyScheme(name, last.get()))
        std::memcpy(last.get(), copy.get(), sizeof *copy);
    doStopSchedule(*last);
    logPrintf(0, "recordSchedule: thread exit, schName=%s", n.constData());
    return 0;
}

void RecordScheduleManager::storageCheck(const QString &name, RecordScheduleJob *job, RecordScheme &copy,
                                         bool *leave)
{
    job->lastDiskCheck = m_clock->monotonicSeconds();
    const int count = pathCount(copy);
    int index = job->pathIndex;
    if (index < 0 || index >= count)
        index = 0;
    const QString path = pathOf(copy, index);
    const QByteArray p = path.toUtf8();
    QDir().mkpath(path);
    uint64_t space = 0;
    if (!getDiskFreeSpaceGB(path, &space)) {
        logPrintf(0, "get disk space failed, path=%s, space=%lld", p.constData(), 0LL);
        return;
    }
    logPrintf(0, "disk space, path=%s, space=%lld", p.constData(), (long long)space);
    if (space >= 3)
        return;
    logPrintf(0, "space full, change path, src=%s, path_index=%d, path_count=%d", p.constData(), index, count);
    if (index + 1 < count) {
        job->pathIndex = index + 1;
        logPrintf(0, "space full, change path, dest=%s", pathOf(copy, index + 1).toUtf8().constData());
        doStopSchedule(copy);
        return;
    }
    if (copy.iSavePolicy != 0) {
        logPrintf(0, "space full, record setting full is exit");
        emit recordScheduleToStop(name, 2);
        *leave = true;
        return;
    }
    job->pathIndex = 0;
    doStopSchedule(copy);
    for (int l = 0; l < count && job->thread.load(); ++l)
        for (int k = 0; k < devCount(copy); ++k) {
            DKV_DEV_INFO *device = lookupDevice(copy.devices[k]);
            if (!device)
                continue;
            const QString folder = recordDeviceFolder(pathOf(copy, l), device);
            if (folder.isEmpty())
                continue;
            QString removed;
            const int r = removeOldestDayFolder(pathOf(copy, l), recordDeviceFolderName(device), &removed);
            if (r == 0)
                continue;
            if (r < 0)
                logPrintf(0, "space full, delete old file fail, path=%s", folder.toUtf8().constData());
            logPrintf(0, "space full, delete old file, path=%s", folder.toUtf8().constData());
        }
    for (int l = 0; l < count; ++l) {
        if (!job->thread.load()) {
            *leave = true;
            return;
        }
        const QString candidate = pathOf(copy, l);
        QDir().mkpath(candidate);
        uint64_t free = 0;
        if (getDiskFreeSpaceGB(candidate, &free) && free >= 1)
            return;
    }
    logPrintf(0, "space full, exit record.");
    emit recordScheduleToStop(name, 1);
    *leave = true;
}

int RecordScheduleManager::doStopSchedule(const RecordScheme &scheme)
{
    const QByteArray n = nameBytes(scheme);
    logPrintf(0, "doStopSchedule begin, schName=%s, devCount=%d", n.constData(), scheme.iDevCount);
    for (int k = 0; k < devCount(scheme); ++k)
        if (DKV_DEV_INFO *device = lookupDevice(scheme.devices[k]))
            stopOneDevice(device, false);
    logPrintf(0, "doStopSchedule end, schName=%s", n.constData());
    return 0;
}

void RecordScheduleManager::stopOneDevice(DKV_DEV_INFO *device, bool repaintAlways)
{
    // a second stopper of the device waits until the first is done with it, so a caller
    // that frees the record afterwards never races the other's work on it
    QMutexLocker stopLock(&m_stopMutex);
    RecordDevContext *ctx = nullptr;
    RecordFrameQueue *queue = nullptr;
    {
        // context and queue leave together: a context the strategy thread creates
        // meanwhile gets a queue of its own, never the one freed below
        QMutexLocker lock(&m_contextMutex);
        ctx = m_contexts.take(device);
        QMutexLocker queueLock(&m_queueMutex);
        queue = m_queues.take(device);
        if (queue)
            queue->stopping = true;
    }
    if (ctx) {
        if (RecordDevThread *thread = ctx->thread.exchange(nullptr)) {
            thread->wait();
            delete thread;
        }
        delete ctx;
    }
    if (repaintAlways)
        emit signalUpdateDeviceStatus(device);
    if (!queue)
        return;
    // no lock held: stopping the stream waits for its data callback, which runs the tee
    if (VideoManagement *vm = video())
        vm->stopRecordVideo(device, queue->streamType);
    closeRecordFile(device->streamSlots[queue->streamType]);
    delete queue;
    if (!repaintAlways)
        emit signalUpdateDeviceStatus(device);
}

bool RecordScheduleManager::stopDeviceRecord(DKV_DEV_INFO *device)
{
    if (!device)
        return false;
    logPrintf(0, "stopDeviceRecord, dev=%s-%d", key(device), channelOf(device));
    stopOneDevice(device, true);
    return true;
}

bool RecordScheduleManager::stopSchemeDeviceRecord(const RecordSchemeDevice &entry)
{
    DKV_DEV_INFO *device = lookupDevice(entry);
    if (!device)
        return false;
    stopOneDevice(device, true);
    return true;
}

void RecordScheduleManager::removeDevice(DKV_DEV_INFO *device)
{
    if (device)
        stopOneDevice(device, false);
}

// ---------------------------------------------------------------- device threads

int RecordScheduleManager::recordDevThread(DKV_DEV_INFO *device, const QString &name)
{
    const QByteArray n = name.toUtf8();
    logPrintf(0, "recordDevThread, start, schName=%s, dev=%s-%d", n.constData(), key(device), channelOf(device));
    std::unique_ptr<RecordScheme> copy(new RecordScheme);
    for (;;) {
        RecordDevContext *ctx = nullptr;
        {
            QMutexLocker lock(&m_contextMutex);
            ctx = m_contexts.value(device, nullptr);
            // a context made for the device after this thread's was stopped belongs to the
            // new thread: this one ends, or the stopper waiting for it would wait for ever
            if (!ctx || ctx->thread.load() != QThread::currentThread())
                break;
        }
        // ctx stays valid: it is freed only after this thread has been joined
        if (!copyScheme(name, copy.get()))
            break;
        const int status = int(__atomic_load_n(&device->iOnlineState, __ATOMIC_RELAXED));
        if (status != ctx->lastStatus) {
            if (status == 1)
                logPrintf(0, "recordDevThread, dev is online, status=%d, schName=%s, dev=%s-%d", status,
                          n.constData(), key(device), channelOf(device));
            else
                logPrintf(0, "recordDevThread, dev is offline, status=%d, schName=%s, dev=%s-%d", status,
                          n.constData(), key(device), channelOf(device));
            // a stream lost with the device is opened again once it is back
            if (ctx->lastStatus == 1 && ctx->started)
                releaseStream(device, ctx);
            ctx->lastStatus = status;
        }
        if (status != 1) {
            QThread::msleep(1000);
            continue;
        }
        if (recordDevice(device, ctx->streamType, *copy) < 0)
            QThread::msleep(10);
        if (!ctx->thread.load())
            break;
    }
    logPrintf(0, "recordDevThread, end, schName=%s, dev=%s-%d", n.constData(), key(device), channelOf(device));
    return 0;
}

void RecordScheduleManager::releaseStream(DKV_DEV_INFO *device, RecordDevContext *ctx)
{
    RecordFrameQueue *queue = nullptr;
    {
        QMutexLocker lock(&m_queueMutex);
        queue = m_queues.take(device);
        if (queue)
            queue->stopping = true;
        ctx->started = false;
    }
    if (!queue)
        return;
    if (VideoManagement *vm = video())
        vm->stopRecordVideo(device, queue->streamType);
    closeRecordFile(device->streamSlots[queue->streamType]);
    delete queue;
    emit signalUpdateDeviceStatus(device);
}

int RecordScheduleManager::recordDevice(DKV_DEV_INFO *device, int s, const RecordScheme &scheme)
{
    const QString name = nameOf(scheme);
    const QByteArray n = name.toUtf8();
    if (!device || s < 0 || s > 1 || !jobRunning(name))
        return 0;
    RecordFrameQueue *queue = nullptr;
    RecordFrameQueue *old = nullptr;
    {
        QMutexLocker lock(&m_queueMutex);
        queue = m_queues.value(device, nullptr);
        if (queue && queue->streamType != s) {
            logPrintf(2, "recordSchedule, stream type change, streamType=%d-%d, schName=%s, dev=%s-%d",
                      queue->streamType, s, n.constData(), key(device), channelOf(device));
            m_queues.remove(device);
            queue->stopping = true;
            old = queue;
            queue = nullptr;
        }
        if (!queue) {
            queue = new RecordFrameQueue;
            queue->streamType = s;
            queue->freeKeyFrames << new RecordFrame;
            m_queues.insert(device, queue);
        }
    }
    RecordDevContext *ctx = nullptr;
    {
        QMutexLocker lock(&m_contextMutex);
        ctx = m_contexts.value(device, nullptr);
        if (ctx && old)
            ctx->started = false;   // the asked stream is not open yet
    }
    if (old) {
        // after the queue-map lock: the stop waits for the stream's data callback
        if (VideoManagement *vm = video())
            vm->stopRecordVideo(device, old->streamType);
        closeRecordFile(device->streamSlots[old->streamType]);
        delete old;
    }
    if (!ctx)
        return -1;
    TStreamSlot &slot = device->streamSlots[s];
    if (!ctx->started) {
        if (throttle(&ctx->lastLogMs))
            logPrintf(2, "recordSchedule, start record, streamType=%d, schName=%s, dev=%s-%d", s, n.constData(),
                      key(device), channelOf(device));
        {
            QMutexLocker lock(&slot.wndMutex);
            slot.bScheduleRecording = 0;
        }
        if (VideoManagement *vm = video())
            vm->startRecordVideo(device, s);
        emit signalUpdateDeviceStatus(device);
        ctx->started = true;
        ctx->openedMs = m_clock->monotonicMs();
        return 0;
    }
    bool repaint = false;
    {
        QMutexLocker lock(&slot.wndMutex);
        if (!slot.bScheduleRecording) {
            slot.bScheduleRecording = 1;
            repaint = true;
        }
    }
    if (repaint)
        emit signalUpdateDeviceStatus(device);
    if (!headerHasCodec(slot)) {
        if (throttle(&ctx->lastLogMs))
            logPrintf(1, "recordSchedule, media param invalid, streamType=%d, schName=%s, dev=%s-%d", s,
                      n.constData(), key(device), channelOf(device));
        // a refused open leaves no stream whose header could come: ask again, once a second
        const int64_t nowMs = m_clock->monotonicMs();
        if (__atomic_load_n(&slot.iStreamHandle, __ATOMIC_ACQUIRE) == 0 && nowMs - ctx->openedMs >= 1000) {
            if (VideoManagement *vm = video())
                vm->stopRecordVideo(device, s);
            ctx->started = false;
        }
        return -1;
    }
    startRecordStream(device, s, scheme);

    QList<RecordFrame *> batch;
    const int sleepMs = takeBatch(queue, batch, device);
    if (batch.isEmpty()) {
        QThread::msleep(ulong(sleepMs));
        return 0;
    }
    writeBatch(device, s, scheme, queue, batch);
    updateRecordIndex(device);
    return 0;
}

int RecordScheduleManager::takeBatch(RecordFrameQueue *queue, QList<RecordFrame *> &batch, DKV_DEV_INFO *device)
{
    QMutexLocker lock(&queue->mutex);
    if (queue->queue.isEmpty()) {
        if (queue->idleSleepMs < 100)
            queue->idleSleepMs += 10;
        if (queue->idleSleepMs >= 1 && queue->idleSleepMs <= 10)
            logPrintf(3, "recordSchedule:%s-%d, buffer is empty", key(device), channelOf(device));
        return queue->idleSleepMs;
    }
    queue->idleSleepMs = 0;
    if (queue->queue.size() > max_buffer) {
        logPrintf(1, "%s-%d, buffer is full, lost frame, valid_count_p=%d, max_buffer=%d", key(device),
                  channelOf(device), queue->queue.size(), max_buffer);
        // the tee now waits for the next key frame
        ++queue->lostFrames;
    }
    batch.swap(queue->queue);
    return 0;
}

int RecordScheduleManager::writeBatch(DKV_DEV_INFO *device, int s, const RecordScheme &scheme,
                                      RecordFrameQueue *queue, QList<RecordFrame *> &batch)
{
    TStreamSlot &slot = device->streamSlots[s];
    const int today = m_clock->localNow().date().dayOfWeek();
    if (slot.iRecordState == 0)
        slot.iRecordState = today;
    bool switched = slot.iRecordState != today;
    QList<RecordFrame *> usedKey, usedOther;
    const QByteArray n = nameBytes(scheme);
    for (RecordFrame *f : batch) {
        const bool video = f->isVideo();
        const bool keyFrame = f->isKey();
        (keyFrame ? usedKey : usedOther) << f;
        if (!video && (f->kind != 1 || scheme.iRecordAudio == 0))
            continue;
        int32_t flag = 0;
        std::memcpy(&flag, f->info, sizeof flag);
        if (keyFrame && switched) {
            logPrintf(0, "recordSchedule: switch time, schName=%s", n.constData());
            closeRecordFile(slot);
            slot.iRecordState = today;
            startRecordStream(device, s, scheme);
            switched = false;
        }
        int r = DVK_Loc_InputRecordStream(int64_t(slot.llRecordHandle), f->data.data(), int(f->length), video ? 1 : 0,
                                          video ? flag : 0, relativeTimestamp(device, s, video, f->timeMs()));
        if (r != 0) {
            logPrintf(0, "recordSchedule: DVK_Loc_InputRecordStream fail, ip=%s-%d, ret=%d", key(device),
                      channelOf(device) + 1, r);
            if (keyFrame) {
                closeRecordFile(slot);
                startRecordStream(device, s, scheme);
                r = DVK_Loc_InputRecordStream(int64_t(slot.llRecordHandle), f->data.data(), int(f->length), 1, flag,
                                              relativeTimestamp(device, s, true, f->timeMs()));
                logPrintf(0, "recordSchedule: DVK_Loc_InputRecordStream fail 2, ip=%s-%d, ret=%d", key(device),
                          channelOf(device) + 1, r);
            }
        }
    }
    returnBuffers(queue, usedKey, usedOther, device);
    return 0;
}

void RecordScheduleManager::returnBuffers(RecordFrameQueue *queue, QList<RecordFrame *> &usedKey,
                                          QList<RecordFrame *> &usedOther, DKV_DEV_INFO *device)
{
    if (!usedKey.isEmpty()) {
        QMutexLocker lock(&queue->mutex);
        queue->freeKeyFrames.append(usedKey);
        while (queue->freeKeyFrames.size() > kKeyBuffersKept)
            delete queue->freeKeyFrames.takeLast();
        logPrintf(3, "input record stream i buf size=%d, ip=%s, ch=%d", queue->freeKeyFrames.size(), key(device),
                  channelOf(device) + 1);
    }
    if (!usedOther.isEmpty()) {
        QMutexLocker lock(&queue->mutex);
        queue->freeFrames.append(usedOther);
        while (queue->freeFrames.size() > kOtherBuffersKept)
            delete queue->freeFrames.takeLast();
        logPrintf(3, "input record stream p buf size=%d, ip=%s, ch=%d", queue->freeFrames.size(), key(device),
                  channelOf(device) + 1);
    }
    usedKey.clear();
    usedOther.clear();
}

int RecordScheduleManager::startRecordStream(DKV_DEV_INFO *device, int s, const RecordScheme &scheme)
{
    TStreamSlot &slot = device->streamSlots[s];
    if (slot.llRecordHandle)
        return 0;
    const QString name = nameOf(scheme);
    int index = 0;
    {
        QMutexLocker lock(&m_jobMutex);
        RecordScheduleJob *job = findJob(name);
        if (!job)
            return -1;
        index = job->pathIndex;
    }
    if (index < 0 || index >= pathCount(scheme))
        return -1;
    const QDate today = m_clock->localNow().date();
    const QString folder = recordDayFolder(pathOf(scheme, index), device, today);
    if (folder.isEmpty())
        return -1;
    {
        QMutexLocker lock(&m_contextMutex);
        RecordDevContext *ctx = m_contexts.value(device, nullptr);
        if (!ctx)
            return -1;
        if (ctx->folder != folder)
            ctx->index.clear();
        ctx->folder = folder;
        ctx->folderDay = today;
        ctx->streamType = s;
        ctx->schName = name;
    }
    const QByteArray utf8 = folder.toUtf8();
    // the SDK takes GBK: a folder GBK cannot spell would be written somewhere else
    const QByteArray gbk = utf8ToGbk(utf8.constData());
    QTextCodec *codec = QTextCodec::codecForName("GBK");
    if (!codec || codec->toUnicode(gbk) != folder) {
        logPrintf(0, "record folder cannot be passed as GBK, path=%s", utf8.constData());
        return -1;
    }
    if (!QDir(folder).exists() && !QDir().mkpath(folder)) {
        logPrintf(0, "mkpath failed, path=%s", utf8.constData());
        return -1;
    }
    StreamHeader header;
    {
        QMutexLocker lock(&slot.wndMutex);
        std::memcpy(&header, slot.streamHeader, sizeof header);
        slot.dTiming0 = -1.0;
        slot.dTiming1 = -1.0;
    }
    if (scheme.iRecordAudio == 0)
        header.sHasAudio = 0;
    const int64_t handle = DVK_Loc_StartRecordFile(&header, gbk.constData(), scheme.iTimeFile * 60, -1, s,
                                                   recordFileNameCallback, device);
    slot.llRecordHandle = handle > 0 ? uint64_t(handle) : 0;
    DVK_Loc_MakeKeyFrame(device->lLoginHandle, s, channelOf(device));
    logPrintf(0, "start record stream, dev=%s-%d, path=%s,iTimeFile=%d,streamType=%d", key(device),
              channelOf(device), utf8.constData(), scheme.iTimeFile, s);
    return 0;
}

double RecordScheduleManager::relativeTimestamp(DKV_DEV_INFO *device, int s, bool video, double t)
{
    if (!isNvrDevice(device))
        return t;
    // frame times are milliseconds: the recorder gets them from 0 per recording
    TStreamSlot &slot = device->streamSlots[s];
    QMutexLocker lock(&slot.wndMutex);
    double &first = video ? slot.dTiming0 : slot.dTiming1;
    if (first < 0)
        first = t;
    return t - first;
}

int RecordScheduleManager::makeRecordFileName(DKV_DEV_INFO *device, char *name, int size)
{
    VantoraClientFunction *c = client();
    if (!c || c->isStopping() || !isDeviceValid(device))
        return -1;
    if (!name || size <= 0)
        return 0;
    QMutexLocker lock(&m_contextMutex);
    RecordDevContext *ctx = m_contexts.value(device, nullptr);
    if (!ctx)
        return 0;
    std::unique_ptr<RecordScheme> scheme(new RecordScheme);
    if (!copyScheme(ctx->schName, scheme.get()))
        return 0;
    const int s = ctx->streamType == 1 ? 1 : 0;
    const bool audio = headerHasAudio(device->streamSlots[s]) && scheme->iRecordAudio != 0;
    const QByteArray text = (m_clock->localNow().toString(QStringLiteral("HHmmss")) + '-'
                             + (audio ? QStringLiteral("av") : QStringLiteral("vv")) + '-' + QString::number(s))
                                .toUtf8();
    copyText(name, size_t(size), text);
    return 0;
}

int RecordScheduleManager::updateRecordIndex(DKV_DEV_INFO *device)
{
    const QDateTime now = m_clock->localNow();
    RecordDevContext *ctx = nullptr;
    {
        QMutexLocker lock(&m_contextMutex);
        ctx = m_contexts.value(device, nullptr);
    }
    if (!ctx || ctx->folder.isEmpty())
        return 0;
    // minutes of another day belong to that day's folder, not to this index
    if (now.date() != ctx->folderDay)
        return 0;
    if (ctx->index.isEmpty())
        ctx->index = loadRecordIndex(ctx->folder);
    ctx->index[minuteOfDay(now)] = 'A';
    writeRecordIndex(ctx->folder, ctx->index);
    m_indexWrites.fetch_add(1, std::memory_order_relaxed);
    return 0;
}

// ---------------------------------------------------------------- the tee

void RecordScheduleManager::inputStreamData(DKV_DEV_INFO *device, int kind, const char *data, int64_t length,
                                            const DKV_FRAME_HEADER *info)
{
    if (!device || !data || length <= 0 || !info || (kind != 0 && kind != 1))
        return;
    QMutexLocker mapLock(&m_queueMutex);
    RecordFrameQueue *queue = m_queues.value(device, nullptr);
    if (!queue || queue->stopping)
        return;
    const bool keyFrame = kind == 0 && info->iFrameType != 0;
    QMutexLocker lock(&queue->mutex);
    if (queue->lostFrames != 0) {
        if (!keyFrame) {
            m_teeDropped.fetch_add(1, std::memory_order_relaxed);
            return;
        }
        queue->lostFrames = 0;
    }
    RecordFrame *buffer = nullptr;
    bool lost = length > kMaxFrameBytes;
    if (!lost && keyFrame) {
        if (queue->queue.size() > max_buffer)
            lost = true;
        else if (!queue->freeKeyFrames.isEmpty())
            buffer = queue->freeKeyFrames.takeFirst();
    } else if (!lost) {
        if (queue->freeFrames.isEmpty() && queue->queue.size() > max_buffer)
            lost = true;
        else if (!queue->freeFrames.isEmpty())
            buffer = queue->freeFrames.takeFirst();
    }
    if (lost) {
        ++queue->lostFrames;
        m_teeDropped.fetch_add(1, std::memory_order_relaxed);
        logPrintf(0, "%s-%d, buffer is full, lost frame, count=%d, max_buffer=%d", key(device), channelOf(device),
                  queue->lostFrames, max_buffer);
        return;
    }
    if (!buffer)
        buffer = new (std::nothrow) RecordFrame;
    bool copied = false;
    if (buffer) {
        try {
            buffer->data.assign(data, data + length);
            copied = true;
        } catch (const std::bad_alloc &) {
        }
    }
    if (!copied) {
        delete buffer;
        ++queue->lostFrames;
        m_teeDropped.fetch_add(1, std::memory_order_relaxed);
        logPrintf(0, "%s-%d, alloc I-frame buffer failed", key(device), channelOf(device));
        return;
    }
    buffer->length = length;
    buffer->kind = kind;
    std::memcpy(buffer->info, info, sizeof buffer->info);
    queue->queue.append(buffer);
    m_teeBytes.fetch_add(length, std::memory_order_relaxed);
}

// ---------------------------------------------------------------- inspection

int RecordScheduleManager::jobCount() const
{
    QMutexLocker lock(&m_jobMutex);
    return m_jobs.size();
}

int RecordScheduleManager::contextCount() const
{
    QMutexLocker lock(&m_contextMutex);
    return m_contexts.size();
}

int RecordScheduleManager::queueCount() const
{
    QMutexLocker lock(&m_queueMutex);
    return m_queues.size();
}

bool RecordScheduleManager::hasContext(DKV_DEV_INFO *device) const
{
    QMutexLocker lock(&m_contextMutex);
    return m_contexts.contains(device);
}

int RecordScheduleManager::queuedFrames(DKV_DEV_INFO *device) const
{
    QMutexLocker mapLock(&m_queueMutex);
    RecordFrameQueue *queue = m_queues.value(device, nullptr);
    if (!queue)
        return -1;
    QMutexLocker lock(&queue->mutex);
    return queue->queue.size();
}

int RecordScheduleManager::lostFrames(DKV_DEV_INFO *device) const
{
    QMutexLocker mapLock(&m_queueMutex);
    RecordFrameQueue *queue = m_queues.value(device, nullptr);
    if (!queue)
        return -1;
    QMutexLocker lock(&queue->mutex);
    return queue->lostFrames;
}

int RecordScheduleManager::freeBuffers(DKV_DEV_INFO *device, int *keyBuffers, int *otherBuffers) const
{
    QMutexLocker mapLock(&m_queueMutex);
    RecordFrameQueue *queue = m_queues.value(device, nullptr);
    if (!queue)
        return -1;
    QMutexLocker lock(&queue->mutex);
    if (keyBuffers)
        *keyBuffers = queue->freeKeyFrames.size();
    if (otherBuffers)
        *otherBuffers = queue->freeFrames.size();
    return 0;
}

bool RecordScheduleManager::openFrameQueue(DKV_DEV_INFO *device, int stream)
{
    QMutexLocker lock(&m_queueMutex);
    if (!device || m_queues.contains(device))
        return false;
    auto *queue = new RecordFrameQueue;
    queue->streamType = stream;
    queue->freeKeyFrames << new RecordFrame;
    m_queues.insert(device, queue);
    return true;
}

int RecordScheduleManager::drainFrameQueue(DKV_DEV_INFO *device, const std::function<void()> &whileWriting)
{
    RecordFrameQueue *queue = nullptr;
    {
        QMutexLocker lock(&m_queueMutex);
        queue = m_queues.value(device, nullptr);
    }
    if (!queue)
        return -1;
    QList<RecordFrame *> batch;
    takeBatch(queue, batch, device);
    const int taken = batch.size();
    if (whileWriting)
        whileWriting();
    QList<RecordFrame *> usedKey, usedOther;
    for (RecordFrame *f : batch)
        (f->isKey() ? usedKey : usedOther) << f;
    returnBuffers(queue, usedKey, usedOther, device);
    return taken;
}

// ---------------------------------------------------------------- SDK callback

int recordFileNameCallback(int64_t, char *name, int size, void *user)
{
    RecordScheduleManager *engine = RecordScheduleManager::instance();
    if (!engine)
        return -1;
    return engine->makeRecordFileName(static_cast<DKV_DEV_INFO *>(user), name, size);
}
