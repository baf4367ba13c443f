#include "remote_cfg_store.h"

#include "remote_cfg_xml.h"

#include <QMutex>

#include <atomic>

namespace {

void wipe(std::string &secret)
{
    // volatile stores so the overwrite is not dropped as dead
    volatile char *p = secret.empty() ? nullptr : &secret[0];
    for (size_t i = 0; p && i < secret.size(); ++i)
        p[i] = 0;
    secret.clear();
}

} // namespace

void TRemoteCfgSections::wipeSecrets()
{
    wipe(P2PConfig.Passwd);
}

RemoteCfgStore *RemoteCfgStore::instance()
{
    static std::atomic<RemoteCfgStore *> object{nullptr};
    static QMutex mutex;
    RemoteCfgStore *p = object.load(std::memory_order_acquire);
    if (!p) {
        QMutexLocker lock(&mutex);
        p = object.load(std::memory_order_relaxed);
        if (!p) {
            p = new RemoteCfgStore;   // lives to the end of the process
            object.store(p, std::memory_order_release);
        }
    }
    return p;
}

const QList<RemoteCfgStore::Route> &RemoteCfgStore::routes()
{
    // Each section's parser joins this table with its section; a code without an entry
    // (500 included: it has its own record) is answered -1 and changes nothing.
    static const QList<Route> table = {};
    return table;
}

QList<int> RemoteCfgStore::dispatchedCodes()
{
    QList<int> codes;
    for (const Route &r : routes())
        codes << r.code;
    return codes;
}

int RemoteCfgStore::parseResponse(const char *text, int code)
{
    for (const Route &r : routes())
        if (r.code == code)
            return (this->*r.parser)(text, code);
    return -1;
}

void RemoteCfgStore::reset()
{
    wipeSecrets();
    static_cast<TRemoteCfgSections &>(*this) = TRemoteCfgSections{};
}

bool RemoteCfgStore::listsWithinCaps() const
{
    const int cap = RemoteCfgXml::kMaxListEntries;
    return RecordConfig.TimeSpanList.size() <= cap && AlarmConfig.InputAlarmTimeSpans.size() <= cap &&
           AlarmConfig.MotionDetectTimeSpans.size() <= cap && WifiApList.entries.size() <= size_t(cap);
}
