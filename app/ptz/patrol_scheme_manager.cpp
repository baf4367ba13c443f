#include "patrol_scheme_manager.h"

#include "dev_info_manager.h"
#include "dkv_dev_info.h"
#include "stavel.h"
#include "vantora_client_function.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

namespace {
const char kStoreKey[] = "PatrolScheme";
const QString kDefaultId = QStringLiteral("0");
}

PatrolSchemeManager *PatrolSchemeManager::instance()
{
    static PatrolSchemeManager *manager = new PatrolSchemeManager;
    return manager;
}

PatrolSchemeManager::PatrolSchemeManager()
{
    loadSchemes();
}

void PatrolSchemeManager::reload()
{
    m_schemeList.clear();
    m_enableSchemeId.clear();
    loadSchemes();
}

void PatrolSchemeManager::loadSchemes()
{
    std::string text;
    if (cms_db_loadJsonData(kStoreKey, text) != 0 || text.empty()) {
        // nothing stored: the default scheme alone, enabled, and nothing written yet
        PatrolScheme def;
        def.schemeName = tr("default");
        def.schemeId = kDefaultId;
        def.splitScreen = 0;
        def.intervalTime = 20;
        m_schemeList.append(def);
        m_enableSchemeId = kDefaultId;
        return;
    }
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(text));
    if (!doc.isObject())
        return;
    const QJsonObject root = doc.object();
    m_enableSchemeId = root.value(QLatin1String("EnableSchemeID")).toString();
    for (const QJsonValue &v : root.value(QLatin1String("data")).toArray()) {
        const QJsonObject o = v.toObject();
        PatrolScheme s;
        s.schemeName = o.value(QLatin1String("SchemeName")).toString();
        s.schemeId = o.value(QLatin1String("SchemeId")).toString();
        s.splitScreen = o.value(QLatin1String("SplitScreen")).toInt();
        s.intervalTime = o.value(QLatin1String("IntervalTime")).toInt();
        for (const QJsonValue &dv : o.value(QLatin1String("devices")).toArray()) {
            const QJsonObject d = dv.toObject();
            PatrolDevice entry;
            entry.id = d.value(QLatin1String("id")).toString();
            entry.isCloud = d.value(QLatin1String("isCloud")).toBool();
            entry.channel = d.value(QLatin1String("channel")).toInt();
            s.devices.append(entry);
        }
        if (s.schemeId == kDefaultId)
            s.schemeName = tr("default");
        m_schemeList.append(s);
    }
}

int PatrolSchemeManager::saveSchemes()
{
    QJsonArray data;
    for (const PatrolScheme &s : m_schemeList) {
        QJsonArray devices;
        for (const PatrolDevice &d : s.devices)
            devices.append(QJsonObject{{QStringLiteral("id"), d.id},
                                       {QStringLiteral("isCloud"), d.isCloud},
                                       {QStringLiteral("channel"), d.channel}});
        data.append(QJsonObject{{QStringLiteral("SchemeName"), s.schemeName},
                                {QStringLiteral("SchemeId"), s.schemeId},
                                {QStringLiteral("SplitScreen"), s.splitScreen},
                                {QStringLiteral("IntervalTime"), s.intervalTime},
                                {QStringLiteral("devices"), devices}});
    }
    const QJsonObject root{{QStringLiteral("Description"), QStringLiteral("PatrolScheme")},
                           {QStringLiteral("EnableSchemeID"), m_enableSchemeId},
                           {QStringLiteral("data"), data}};
    return int(cms_db_saveJsonData(kStoreKey, QJsonDocument(root).toJson().toStdString()));
}

PatrolScheme PatrolSchemeManager::getScheme(const QString &id) const
{
    for (const PatrolScheme &s : m_schemeList)
        if (s.schemeId == id)
            return s;
    return PatrolScheme();
}

const PatrolScheme *PatrolSchemeManager::enabledScheme() const
{
    for (const PatrolScheme &s : m_schemeList)
        if (s.schemeId == m_enableSchemeId)
            return &s;
    return nullptr;
}

QString PatrolSchemeManager::getEnableSchemeName() const
{
    const PatrolScheme *s = enabledScheme();
    return s ? s->schemeName : QString();
}

int PatrolSchemeManager::getEnableSchemeSplitScreen() const
{
    const PatrolScheme *s = enabledScheme();
    return s ? s->splitScreen : 9;
}

int PatrolSchemeManager::getEnableSchemeIntervalTime() const
{
    // a 0 read from foreign text is passed on; the grid's timer keeps its own lower bound
    const PatrolScheme *s = enabledScheme();
    return s ? s->intervalTime : 20;
}

QVector<DKV_DEV_INFO *> PatrolSchemeManager::getEnableSchemeDevices() const
{
    QVector<DKV_DEV_INFO *> out;
    DevInfoManager *registry = g_clientFunction ? g_clientFunction->getDevInfoManager() : nullptr;
    if (!registry)
        return out;
    for (const PatrolScheme &s : m_schemeList) {
        if (s.schemeId != m_enableSchemeId)
            continue;
        for (const PatrolDevice &d : s.devices) {
            DKV_DEV_INFO *info = nullptr;
            if (d.isCloud) {
                QString key = d.id;
                if (d.channel > 0)
                    key += QStringLiteral("-CH-%1").arg(d.channel);
                registry->getDevInfo(key, &info);
            } else {
                registry->getChannelInfoByDevId(d.id.toUtf8().constData(), d.channel, &info);
            }
            if (info)
                out.append(info);
        }
    }
    return out;
}

bool PatrolSchemeManager::isDeviceInScheme(const DKV_DEV_INFO *device, const QString &id) const
{
    if (!device)
        return false;
    const QString devId = QString::fromUtf8(device->szDevId);
    for (const PatrolScheme &s : m_schemeList) {
        if (s.schemeId != id)
            continue;
        for (const PatrolDevice &d : s.devices)
            if (d.id == devId && d.channel == int(device->iChannel))
                return true;
    }
    return false;
}

bool PatrolSchemeManager::isSchemeNameUsed(const QString &name, const QString &id) const
{
    for (const PatrolScheme &s : m_schemeList)
        if (s.schemeId != id && s.schemeName == name)
            return true;
    return false;
}

PatrolScheme PatrolSchemeManager::addScheme()
{
    PatrolScheme s;
    s.schemeId = QUuid::createUuid().toString();
    s.splitScreen = 9;
    s.intervalTime = 20;
    for (int n = 1;; ++n) {
        const QString candidate = tr("scheme-%1").arg(n);
        bool used = false;
        for (const PatrolScheme &other : m_schemeList)
            if (other.schemeName == candidate) {
                used = true;
                break;
            }
        if (!used) {
            s.schemeName = candidate;
            break;
        }
    }
    m_schemeList.append(s);
    saveSchemes();
    return s;
}

void PatrolSchemeManager::deleteScheme(const QString &id)
{
    for (int i = 0; i < m_schemeList.size(); ++i)
        if (m_schemeList.at(i).schemeId == id) {
            m_schemeList.removeAt(i);
            break;
        }
    saveSchemes();
}

int PatrolSchemeManager::modifyScheme(PatrolScheme scheme)
{
    for (PatrolScheme &s : m_schemeList)
        if (s.schemeId == scheme.schemeId)
            s = scheme;
    // the signal comes before the save, so listeners already see the new scheme in memory
    if (m_enableSchemeId == scheme.schemeId)
        emit updateEnableScheme(m_enableSchemeId);
    return saveSchemes();
}

void PatrolSchemeManager::setEnableScheme(const QString &id)
{
    m_enableSchemeId = id;
    saveSchemes();
    emit updateEnableScheme(m_enableSchemeId);
}
