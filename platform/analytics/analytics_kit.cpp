#include "analytics_kit.h"

#include "event_uploader.h"
#include "staging_store.h"

#include <QDateTime>
#include <QSet>
#include <QUuid>

#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>

namespace sensors_analytics {

namespace {

struct KitState {
    bool initialised = false;
    bool consoleLog = false;
    QString distinctId;
    QString loginId;
    PropertiesNode superProperties;
    std::shared_ptr<StagingStore> store;
    std::shared_ptr<EventUploader> uploader;
    int connectMs = 5000;
    int totalMs = 15000;
    QString caFile;
};

KitState &state()
{
    static KitState *s = new KitState;   // never freed: the crash path may run at exit
    return *s;
}

std::timed_mutex &stateMutex()
{
    static std::timed_mutex *m = new std::timed_mutex;
    return *m;
}

// A timed lock: a crashing thread must not hang on a lock its process already holds.
class StateLock
{
public:
    StateLock() : m_locked(stateMutex().try_lock_for(std::chrono::milliseconds(StagingStore::kLockWaitMs))) {}
    ~StateLock()
    {
        if (m_locked)
            stateMutex().unlock();
    }
    bool ok() const { return m_locked; }

private:
    bool m_locked;
};

void consoleLine(const QByteArray &text)
{
    std::fprintf(stderr, "[analytics] %s\n", text.constData());
    std::fflush(stderr);
}

bool stage(const char *type, const QString &event, const PropertiesNode &properties)
{
    std::shared_ptr<StagingStore> store;
    QByteArray line;
    QString id;
    bool log = false;
    {
        StateLock lock;
        KitState &s = state();
        if (!lock.ok() || !s.initialised || event.isEmpty())
            return false;
        PropertiesNode merged = s.superProperties;
        merged.merge(properties);
        PropertiesNode lib;
        lib.setString(QStringLiteral("$lib"), QString::fromLatin1(AnalyticsKit::kLibName));
        lib.setString(QStringLiteral("$lib_version"), QString::fromLatin1(AnalyticsKit::kLibVersion));
        id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        line = "{\"_track_id\":" + PropertiesNode::quote(id)
             + ",\"type\":" + PropertiesNode::quote(QString::fromLatin1(type))
             + ",\"event\":" + PropertiesNode::quote(event)
             + ",\"time\":" + QByteArray::number(QDateTime::currentMSecsSinceEpoch())
             + ",\"distinct_id\":" + PropertiesNode::quote(s.distinctId);
        if (!s.loginId.isEmpty())
            line += ",\"login_id\":" + PropertiesNode::quote(s.loginId);
        line += ",\"lib\":" + lib.toJson() + ",\"properties\":" + merged.toJson() + '}';
        store = s.store;
        log = s.consoleLog;
    }
    const bool ok = store->append(id, line);
    if (log)
        consoleLine((ok ? QByteArray("staged ") : QByteArray("could not stage ")) + line);
    return ok;
}

} // namespace

bool AnalyticsKit::init(const QString &stagingFile, const QString &serverUrl,
                        const QString &distinctId, bool isLoginId, int stagingLimit)
{
    StateLock lock;
    if (!lock.ok() || stagingFile.isEmpty())
        return false;
    KitState &s = state();
    const int connectMs = s.connectMs, totalMs = s.totalMs;
    const QString caFile = s.caFile;
    s = KitState();
    s.connectMs = connectMs;
    s.totalMs = totalMs;
    s.caFile = caFile;
    s.distinctId = distinctId;
    if (isLoginId)
        s.loginId = distinctId;
    s.store = std::make_shared<StagingStore>(stagingFile, stagingLimit);
    s.uploader = std::make_shared<EventUploader>(serverUrl);
    s.uploader->setTimeouts(connectMs, totalMs);
    s.uploader->setCaFile(caFile);
    s.initialised = true;
    if (!s.uploader->isUsable()) {
        QString reason;
        EventUploader::isUrlAllowed(QUrl(serverUrl), &reason);
        std::fprintf(stderr, "[analytics] events stay staged: %s\n", qPrintable(reason));
    }
    return true;
}

void AnalyticsKit::shutdown()
{
    StateLock lock;
    if (!lock.ok())
        return;
    KitState &s = state();
    const int connectMs = s.connectMs, totalMs = s.totalMs;
    const QString caFile = s.caFile;
    s = KitState();
    s.connectMs = connectMs;
    s.totalMs = totalMs;
    s.caFile = caFile;
}

bool AnalyticsKit::isInitialised()
{
    StateLock lock;
    return lock.ok() && state().initialised;
}

void AnalyticsKit::enableLog(bool enable)
{
    StateLock lock;
    if (lock.ok())
        state().consoleLog = enable;
}

void AnalyticsKit::registerSuperProperties(const PropertiesNode &properties)
{
    StateLock lock;
    if (lock.ok() && state().initialised)
        state().superProperties.merge(properties);
}

void AnalyticsKit::clearSuperProperties()
{
    StateLock lock;
    if (lock.ok())
        state().superProperties = PropertiesNode();
}

bool AnalyticsKit::track(const QString &event, const PropertiesNode &properties)
{
    return stage("track", event, properties);
}

bool AnalyticsKit::trackInstallation(const QString &event, const PropertiesNode &properties)
{
    return stage("track_installation", event, properties);
}

void AnalyticsKit::login(const QString &loginId)
{
    StateLock lock;
    if (lock.ok() && state().initialised)
        state().loginId = loginId;
}

bool AnalyticsKit::flush()
{
    std::shared_ptr<StagingStore> store;
    std::shared_ptr<EventUploader> uploader;
    bool log = false;
    {
        StateLock lock;
        if (!lock.ok() || !state().initialised)
            return false;
        store = state().store;
        uploader = state().uploader;
        log = state().consoleLog;
    }
    if (!uploader->isUsable())
        return store->count() == 0;

    // One uploader at a time across threads and processes: no record goes out twice.
    StagingStore::UploadLock uploading(*store, StagingStore::kLockWaitMs);
    if (!uploading.isLocked())
        return false;
    // Bounded: records tracked meanwhile wait for the next flush rather than keep this
    // one going for ever.
    const int rounds = store->limit() / kBatchSize + 2;
    for (int round = 0; round < rounds; ++round) {
        const QList<StagingStore::Record> batch = store->read(kBatchSize);
        if (batch.isEmpty())
            return true;
        QList<QByteArray> lines;
        QSet<QString> ids;
        for (const StagingStore::Record &r : batch) {
            lines << r.line;
            ids.insert(r.id);
        }
        QString error;
        const bool sent = uploader->post(lines, &error);
        if (log)
            consoleLine(sent ? QByteArray("uploaded ") + QByteArray::number(lines.size()) + " records"
                             : QByteArray("upload failed: ") + error.toUtf8());
        if (!sent || !store->remove(ids))
            return false;
    }
    return store->count() == 0;
}

QString AnalyticsKit::serverUrl()
{
    StateLock lock;
    return lock.ok() && state().uploader ? state().uploader->serverUrl() : QString();
}

QString AnalyticsKit::distinctId()
{
    StateLock lock;
    return lock.ok() ? state().distinctId : QString();
}

QString AnalyticsKit::stagingFile()
{
    StateLock lock;
    return lock.ok() && state().store ? state().store->path() : QString();
}

void AnalyticsKit::setUploadTimeouts(int connectMs, int totalMs)
{
    StateLock lock;
    if (!lock.ok())
        return;
    KitState &s = state();
    s.connectMs = connectMs;
    s.totalMs = totalMs;
    if (s.uploader) {
        auto uploader = std::make_shared<EventUploader>(*s.uploader);
        uploader->setTimeouts(connectMs, totalMs);
        s.uploader = uploader;
    }
}

} // namespace sensors_analytics

namespace sensors_analytics {

void AnalyticsKit::setCaFile(const QString &path)
{
    StateLock lock;
    if (!lock.ok())
        return;
    KitState &s = state();
    s.caFile = path;
    if (s.uploader) {
        // A flush may be using the current one: it is replaced, never changed.
        auto uploader = std::make_shared<EventUploader>(*s.uploader);
        uploader->setCaFile(path);
        s.uploader = uploader;
    }
}

} // namespace sensors_analytics
