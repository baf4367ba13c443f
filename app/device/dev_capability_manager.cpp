#include "dev_capability_manager.h"

#include "dkv_dev_info.h"
#include "local_config.h"
#include "remote_cfg_sender.h"

#include <QMutex>
#include <QXmlStreamReader>

#include <atomic>
#include <cstring>

namespace {

bool isCloudKind(const DKV_DEV_INFO *d)
{
    return d->eDevKind == DEV_KIND_CLOUD_IPC || d->eDevKind == DEV_KIND_CLOUD_NVR;
}

bool isNvrKind(const DKV_DEV_INFO *d)
{
    return d->eDevKind == DEV_KIND_LAN_NVR || d->eDevKind == DEV_KIND_CLOUD_NVR;
}

template <size_t N>
void copyField(char (&out)[N], const char *in)
{
    std::memset(out, 0, N);
    if (in)
        std::strncpy(out, in, N - 1);
}

// The direct children of the wrapping root, as (name, reader position) callbacks; false
// when the text is not well-formed, in which case nothing the callback saw may be used.
template <typename F>
bool forEachTopElement(const char *answer, F &&onElement)
{
    QXmlStreamReader xml(QByteArray("<MESSAGE_BODY>") + answer + "</MESSAGE_BODY>");
    if (!xml.readNextStartElement())
        return false;
    while (xml.readNextStartElement())
        onElement(xml);   // reads or skips the element up to its end
    if (!xml.atEnd())
        xml.readNext();
    while (!xml.atEnd() && !xml.hasError())
        xml.readNext();
    return !xml.hasError();
}

} // namespace

DevCapabilityManager *DevCapabilityManager::instance()
{
    static std::atomic<DevCapabilityManager *> manager{nullptr};
    static QMutex mutex;   // function-local static: created once, thread-safe
    DevCapabilityManager *m = manager.load(std::memory_order_acquire);
    if (m)
        return m;
    QMutexLocker lock(&mutex);
    m = manager.load(std::memory_order_relaxed);
    if (!m) {
        m = new DevCapabilityManager;   // never destroyed: pages may ask while the program ends
        manager.store(m, std::memory_order_release);
    }
    return m;
}

TDevCapabilityInfo DevCapabilityManager::updateCapability(DKV_DEV_INFO *device, const char *answer)
{
    TDevCapabilityInfo q;
    if (!device)
        return q;
    // An empty answer would replace what the device told us before with the defaults.
    if (parseSystemConfigString(&q, device, answer) != 0)
        return getCapability(device);

    q.eDevKind = int32_t(device->eDevKind);
    copyField(q.szDevKey, device->szDevKey);
    copyField(q.szDevId, device->szDevId);
    copyField(q.szUser, device->devLoginUser);
    // szPassword stays empty: the record travels to every page, the password must not
    copyField(q.szGroupName, device->szGroupName);
    if (!q.szGroupName[0])
        copyField(q.szGroupName, LocalConfig::instance()->getDefaultGroupName().toUtf8().constData());
    copyField(q.szDevName, device->szDevName);
    if (!q.szDevName[0])
        copyField(q.szDevName, device->szDevKey);
    q.iPort = 554;
    q.iCmdPort = isNvrKind(device) ? 555 : 8091;
    q.iChannelCount = device->iChannelCount;
    q.iChannel = int32_t(device->iChannel);
    q.feature = device->feature;
    q.lastHeartTime = device->lastHeartTime;

    if (isCloudKind(device))
        m_cloudCaps.insert(QByteArray(device->szDevKey), q);
    else
        m_localCaps.insert(device->lLoginHandle, q);
    return q;
}

TDevCapabilityInfo *DevCapabilityManager::storedCapability(const DKV_DEV_INFO *device)
{
    if (!device)
        return nullptr;
    if (isCloudKind(device)) {
        auto it = m_cloudCaps.find(QByteArray(device->szDevKey));
        return it == m_cloudCaps.end() ? nullptr : &it.value();
    }
    auto it = m_localCaps.find(device->lLoginHandle);
    return it == m_localCaps.end() ? nullptr : &it.value();
}

TDevCapabilityInfo DevCapabilityManager::getCapability(const DKV_DEV_INFO *device) const
{
    const TDevCapabilityInfo *stored = const_cast<DevCapabilityManager *>(this)->storedCapability(device);
    return stored ? *stored : TDevCapabilityInfo();
}

bool DevCapabilityManager::hasCapability(const DKV_DEV_INFO *device) const
{
    return const_cast<DevCapabilityManager *>(this)->storedCapability(device) != nullptr;
}

int DevCapabilityManager::parseSystemConfigString(TDevCapabilityInfo *target, DKV_DEV_INFO *device,
                                                  const char *answer)
{
    if (!target || !answer || !*answer)
        return -1;
    target->pDevice = device;
    QList<QByteArray> texts;
    const bool wellFormed = forEachTopElement(answer, [&](QXmlStreamReader &xml) {
        if (xml.name() == QLatin1String("RESPONSE_PARAM"))
            texts << xml.attributes().value("SystemConfigString").toUtf8();
        xml.skipCurrentElement();
    });
    if (!wellFormed)
        texts.clear();

    bool askAlgorithms = false;
    for (const QByteArray &text : texts) {
        // A key also matches inside a longer one; the table's order settles the pairs
        // ("no_picture_capture" after "picture_capture").
        for (int i = 0; i < kDevCapabilityKeyCount; ++i) {
            const TDevCapabilityKey &k = kDevCapabilityKeys[i];
            if (!k.key || !text.contains(k.key))
                continue;
            if (k.flag)
                target->*k.flag = uint8_t(k.sets);
            else
                target->*k.level = k.sets;
        }
        askAlgorithms = askAlgorithms || text.contains("SupportAlgorithmService");
    }
    if (askAlgorithms && device)
        RemoteCfgSender::instance()->getConfig(device, kAlgorithmListCode, nullptr, -1);   // answer comes later
    return 0;
}

int DevCapabilityManager::parseAlgorithmList(TDevCapabilityInfo *target, DKV_DEV_INFO *device, const char *answer)
{
    if (!target || !answer || !*answer)
        return -1;
    target->pDevice = device;
    bool haInstalled = false;
    const bool wellFormed = forEachTopElement(answer, [&](QXmlStreamReader &xml) {
        if (xml.name() != QLatin1String("Algorithms")) {
            xml.skipCurrentElement();
            return;
        }
        while (xml.readNextStartElement()) {
            if (xml.name() != QLatin1String("ls")) {
                xml.skipCurrentElement();
                continue;
            }
            QString id, install;   // the last of each wins
            while (xml.readNextStartElement()) {
                if (xml.name() == QLatin1String("algorithmId"))
                    id = xml.readElementText(QXmlStreamReader::IncludeChildElements);
                else if (xml.name() == QLatin1String("install"))
                    install = xml.readElementText(QXmlStreamReader::IncludeChildElements);
                else
                    xml.skipCurrentElement();
            }
            if (id == QLatin1String("HA") && install == QLatin1String("1"))
                haInstalled = true;
        }
    });
    if (wellFormed && haInstalled)
        target->HA_installed = 1;
    return 0;
}
