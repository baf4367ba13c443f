#include "record_schedule.h"

#include "dev_info_manager.h"
#include "device_kind.h"
#include "dkv_dev_info.h"
#include "record_schedule_manager.h"
#include "record_scheme.h"
#include "vantora_client_function.h"

#include <cstring>
#include <memory>

RecordSchedule::RecordSchedule(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("RecordSchedule"));
}

void RecordSchedule::stopAllSchedules()
{
    ++m_stopAllCount;
}

void RecordSchedule::reloadSchemeTree()
{
    ++m_reloadCount;
}

void RecordSchedule::onRecordScheduleToStop(QString schName, int reason)
{
    ++m_stopRequests;
    m_lastStopped = schName;
    m_lastReason = reason;
}

namespace {

RecordScheduleManager *engine() { return RecordScheduleManager::instance(); }

bool sameEntry(const RecordSchemeDevice &e, const DKV_DEV_INFO *d)
{
    return std::strncmp(e.szDevId, d->szDevId, sizeof e.szDevId) == 0 && uint32_t(e.iDevType) == d->eDevKind
        && uint32_t(e.iChannel) == d->iChannel;
}

int entryCount(const RecordScheme &s) { return qBound(0, int(s.iDevCount), kRecordSchemeMaxDevices); }

bool holds(const RecordScheme &s, const DKV_DEV_INFO *d)
{
    for (int k = 0; k < entryCount(s); ++k)
        if (sameEntry(s.devices[k], d))
            return true;
    return false;
}

QString nameOf(const RecordScheme &s) { return QString::fromUtf8(s.schName, int(qstrnlen(s.schName, sizeof s.schName))); }

// Copies of every strategy, freed with the list.
struct SchemeList {
    QList<RecordScheme *> items;
    SchemeList()
    {
        if (engine())
            engine()->getSchemeList(items);
    }
    ~SchemeList() { qDeleteAll(items); }
};

} // namespace

QVector<DKV_DEV_INFO *> RecordSchedule::groupDevices(const QString &group)
{
    QVector<DKV_DEV_INFO *> out;
    DevInfoManager *devices = g_clientFunction ? g_clientFunction->getDevInfoManager() : nullptr;
    if (!devices)
        return out;
    const QByteArray name = group.toUtf8();
    for (bool cloud : {false, true}) {
        QMap<QString, DKV_DEV_INFO *> map;
        devices->getDevInfoMap(map, cloud);
        for (DKV_DEV_INFO *d : qAsConst(map)) {
            const bool container = (isNvrDevice(d) || isMultiChannelIpcDevice(d)) && d->iChannel == 0;
            if (!container && fieldBytes(d->szGroupName) == name)
                out << d;
        }
    }
    return out;
}

int RecordSchedule::countGroupDevicesInOtherSchemes(const QString &group, const QString &strategy) const
{
    const QVector<DKV_DEV_INFO *> members = groupDevices(group);
    SchemeList schemes;
    int n = 0;
    for (DKV_DEV_INFO *d : members)
        for (const RecordScheme *s : qAsConst(schemes.items))
            if (nameOf(*s) != strategy && holds(*s, d)) {
                ++n;
                break;
            }
    return n;
}

void RecordSchedule::removeGroupDevicesFromOtherSchemes(const QString &group, const QString &strategy)
{
    const QVector<DKV_DEV_INFO *> members = groupDevices(group);
    SchemeList schemes;
    for (RecordScheme *s : qAsConst(schemes.items)) {
        if (nameOf(*s) == strategy)
            continue;
        int kept = 0;
        const int count = entryCount(*s);
        for (int k = 0; k < count; ++k) {
            bool member = false;
            for (DKV_DEV_INFO *d : members)
                member = member || sameEntry(s->devices[k], d);
            if (!member)
                s->devices[kept++] = s->devices[k];
        }
        if (kept == count)
            continue;
        std::memset(&s->devices[kept], 0, sizeof(RecordSchemeDevice) * size_t(count - kept));
        s->iDevCount = kept;
        engine()->updateScheme(s);
        engine()->saveScheme(s);
        engine()->notifySchemeChanged(s);
    }
}

bool RecordSchedule::selectScheme(const QString &strategy)
{
    if (!engine() || !engine()->hasScheme(strategy))
        return false;
    m_selected = strategy;
    return true;
}

QPair<int, int> RecordSchedule::addGroupDevicesToScheme(const QString &group)
{
    QPair<int, int> result(0, 0);
    RecordScheme *scheme = new RecordScheme;
    std::unique_ptr<RecordScheme> owner(scheme);
    if (!engine() || engine()->getScheme(m_selected, scheme) != 0)
        return result;
    for (DKV_DEV_INFO *d : groupDevices(group)) {
        if (holds(*scheme, d))
            continue;
        ++result.second;
        const int count = entryCount(*scheme);
        if (count >= kGroupSchemeLimit)
            continue;
        RecordSchemeDevice &e = scheme->devices[count];
        std::memset(&e, 0, sizeof e);
        copyText(e.szDevId, d->szDevId);
        e.iDevType = int32_t(d->eDevKind);
        e.iChannel = int32_t(d->iChannel);
        e.iStreamType = 0;
        scheme->iDevCount = count + 1;
        ++result.first;
    }
    if (result.first > 0) {
        engine()->updateScheme(scheme);
        engine()->saveScheme(scheme);
        engine()->notifySchemeChanged(scheme);
    }
    return result;
}

void RecordSchedule::stopGroupSchemes(const QString &group)
{
    const QVector<DKV_DEV_INFO *> members = groupDevices(group);
    SchemeList schemes;
    for (const RecordScheme *s : qAsConst(schemes.items)) {
        if (!engine()->isScheduleRunning(s))
            continue;
        for (DKV_DEV_INFO *d : members)
            if (holds(*s, d)) {
                engine()->stopRecordSchedule(nameOf(*s));
                break;
            }
    }
}
