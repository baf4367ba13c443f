#include "local_config.h"

#include "os_disk_space.h"
#include "stavel.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QObject>
#include <QSettings>
#include <QStandardPaths>
#include <QStorageInfo>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

namespace {

const char kAdmin[] = "admin";
const char kDefaultConfigKey[] = "DefaultConfig";
const char kDatabaseFile[] = "Vantora.db";

constexpr int32_t kDefaultTimeSyncValues = (60 << 12) | 10;

std::mutex g_instanceMutex;
std::atomic<LocalConfig *> g_instance { nullptr };

std::mutex g_handlerMutex;
LocalConfig::PathsHandler g_pathsHandler;

// Words read from decoder and SDK threads: single aligned 32-bit loads and stores on the
// record's own bytes, so the block keeps its stored layout.
int32_t loadWord(const void *base, size_t offset)
{
    const auto *p = reinterpret_cast<const int32_t *>(static_cast<const char *>(base) + offset);
    return __atomic_load_n(p, __ATOMIC_RELAXED);
}

void storeWord(void *base, size_t offset, int32_t value)
{
    auto *p = reinterpret_cast<int32_t *>(static_cast<char *>(base) + offset);
    __atomic_store_n(p, value, __ATOMIC_RELAXED);
}

#define RECORD_WORD(field) offsetof(TSystemConfig, field)
#define PLAY_WORD(field) (offsetof(TLocalSettings, play) + offsetof(TPlaySettings, field))

// Copies a text into a fixed field: at most width - 1 bytes and a terminator.
void copyText(char *field, size_t width, const char *text)
{
    const size_t n = strnlen(text, width - 1);
    std::memcpy(field, text, n);
    std::memset(field + n, 0, width - n);
}

void formatPath(char *field, const std::string &root, const char *suffix)
{
    std::snprintf(field, LOCAL_CONFIG_PATH_SIZE, "%s%s", root.c_str(), suffix);
}

int32_t packTimeSync(int32_t interval, int32_t maxError)
{
    return int32_t((uint32_t(interval) << 12) | (uint32_t(maxError) & 0xFFFu));
}

void fillFallback(int type, void *out)
{
    // Built-in values for callers that run without a store.
    switch (type) {
    case CFG_ITEM_TIME_SYNC: {
        TTimeSyncSettings t = {};
        t.enabled = 1;
        t.syncInterval = 60;
        t.maxTimeError = 10;
        std::memcpy(out, &t, sizeof t);
        break;
    }
    case CFG_ITEM_LIVE_VIEW:
        std::memset(out, 0, sizeof(TLiveViewState));
        break;
    case CFG_ITEM_MULTITHREAD_DECODE:
        *static_cast<int32_t *>(out) = 1;
        break;
    case CFG_ITEM_PLAY_MODE:
        *static_cast<int32_t *>(out) = 0;
        break;
    case CFG_ITEM_LANGUAGE:
        *static_cast<int32_t *>(out) = systemLanguageType();
        break;
    case CFG_ITEM_HWACCEL:
    case CFG_ITEM_NVR_FAST_FRAME:
    case CFG_ITEM_NETWORK_ADAPTION:
    case CFG_ITEM_BOOT_AUTOMATIC:
    case CFG_ITEM_AUTO_LOGIN:
    case CFG_ITEM_MODE_WORD:
        *static_cast<int32_t *>(out) = 0;
        break;
    default:
        break;   // item 13 and the records stay untouched
    }
}

} // namespace

int systemLanguageType()
{
    switch (QLocale::system().language()) {
    case QLocale::Chinese:
        return LANGUAGE_CHINESE;
    case QLocale::English:
        return LANGUAGE_ENGLISH;
    case QLocale::Turkish:
        return LANGUAGE_TURKISH;
    case QLocale::Russian:
        return LANGUAGE_RUSSIAN;
    default:
        return LANGUAGE_CHINESE;
    }
}

LocalConfig *LocalConfig::instance()
{
    LocalConfig *config = g_instance.load(std::memory_order_acquire);
    if (!config) {
        std::lock_guard<std::mutex> lock(g_instanceMutex);
        config = g_instance.load(std::memory_order_relaxed);
        if (!config) {
            config = new (std::nothrow) LocalConfig;
            g_instance.store(config, std::memory_order_release);
        }
    }
    return config;
}

LocalConfig::LocalConfig()
{
    applyDefaults();
}

void LocalConfig::applyDefaults()
{
    std::memset(&m_record, 0, sizeof m_record);
    std::memset(&m_settings, 0, sizeof m_settings);
    const int language = systemLanguageType();
    m_record.language = language;
    m_settings.play.language = language;
    m_record.spareValue = 10;
    m_settings.play.spareValue = 10;
    m_record.videoOutput = 2;
    m_settings.play.videoOutput = 2;
    m_record.multiThreadDecode = 1;
    m_settings.play.multiThreadDecode = 1;
    m_record.timeSyncEnabled = 1;
    m_record.timeSyncValues = kDefaultTimeSyncValues;
    m_settings.timeSync.enabled = 1;
    m_settings.timeSync.syncInterval = 60;
    m_settings.timeSync.maxTimeError = 10;
    m_stored = false;
    m_firstStartPending = false;
}

void LocalConfig::reset()
{
    applyDefaults();
}

void LocalConfig::setPathsHandler(PathsHandler handler)
{
    std::lock_guard<std::mutex> lock(g_handlerMutex);
    g_pathsHandler = std::move(handler);
}

std::string LocalConfig::rootDir() const
{
    return m_rootDir;
}

std::string LocalConfig::iniPath() const
{
    return m_iniPath;
}

bool LocalConfig::isStored() const
{
    return m_stored;
}

int LocalConfig::saveRecord()
{
    return cms_db_saveSystemConfig(kAdmin, &m_record);
}

bool LocalConfig::isFirstStartPending() const
{
    return m_firstStartPending;
}

int LocalConfig::saveFirstStart(const std::function<int()> &rows)
{
    const bool pending = m_firstStartPending;
    m_firstStartPending = false;
    const int rc = cms_db_transaction([&] {
        if (rows) {
            const int r = rows();
            if (r != 0)
                return r;
        }
        if (!pending)
            return 0;
        const TPlaySettings copy = m_settings.play;
        return setPlaySettings(&copy, true);
    });
    if (rc != 0)
        m_firstStartPending = pending;
    return rc;
}

void LocalConfig::completePaths()
{
    if (!m_record.manualRecordPath[0])
        formatPath(m_record.manualRecordPath, m_rootDir, "/video");
    if (!m_record.snapshotPath[0])
        formatPath(m_record.snapshotPath, m_rootDir, "/picture");
    if (!m_record.backupPath[0])
        formatPath(m_record.backupPath, m_rootDir, "/record");
    copyPathsToCache();
}

void LocalConfig::copyPathsToRecord(const TStoragePaths &paths)
{
    copyText(m_record.manualRecordPath, LOCAL_CONFIG_PATH_SIZE, paths.manualRecordPath);
    copyText(m_record.snapshotPath, LOCAL_CONFIG_PATH_SIZE, paths.snapshotPath);
    copyText(m_record.backupPath, LOCAL_CONFIG_PATH_SIZE, paths.backupPath);
    m_record.pathsReserved = paths.pathsReserved;
}

void LocalConfig::copyPathsToCache()
{
    std::memcpy(m_settings.paths.manualRecordPath, m_record.manualRecordPath, LOCAL_CONFIG_PATH_SIZE);
    std::memcpy(m_settings.paths.snapshotPath, m_record.snapshotPath, LOCAL_CONFIG_PATH_SIZE);
    std::memcpy(m_settings.paths.backupPath, m_record.backupPath, LOCAL_CONFIG_PATH_SIZE);
}

int LocalConfig::init(const std::string &dir)
{
    if (dir.empty())
        return -1;
    m_rootDir = dir;
    m_iniPath = dir + "/vantora.ini";
    m_firstStartPending = false;
    cms_db_init((dir + "/" + kDatabaseFile).c_str(), 1);

    if (getFacMode()) {
        TSystemConfig factory;
        std::memset(&factory, 0, sizeof factory);
        if (cms_db_getSystemConfig(kAdmin, &factory) != 0) {
            // Nothing stored yet: the construction defaults, whatever this object holds.
            const TSystemConfig current = m_record;
            const TLocalSettings currentSettings = m_settings;
            const bool currentStored = m_stored;
            applyDefaults();
            factory = m_record;
            // this record is found below and its language is the one the start shows
            // (loadLanguageTranslators): on a first start that is the ini's choice
            factory.language = getLanguageType();
            m_record = current;
            m_settings = currentSettings;
            m_stored = currentStored;
        }
        factory.modeWord |= SYSTEM_CONFIG_FACTORY_BITS;
        cms_db_saveSystemConfig(kAdmin, &factory);
    }

    TSystemConfig buffer;
    std::memset(&buffer, 0, sizeof buffer);
    const int result = cms_db_getSystemConfig(kAdmin, &buffer);
    TPlaySettings &play = m_settings.play;
    if (result != 0) {
        play.devNameSynOsd = iniValue("DEFAULT_CONFIG/DevNameSyn_OSD", 0).toInt() != 0;
        // The record holds the language this first start shows, the ini's choice, else
        // the next start would come up in the system's.
        play.language = getLanguageType();
        const TPlaySettings copy = play;
        setPlaySettings(&copy, false);
        // Written with the first start's user (saveFirstStart), not before: a start that
        // ends earlier leaves nothing behind, and the next one is a first start again.
        m_firstStartPending = true;
    } else {
        m_record = buffer;
        play.language = m_record.language;
        play.spareValue = m_record.spareValue;
        play.videoOutput = m_record.videoOutput;
        play.playMode = m_record.playMode;
        play.hwaccelMode = m_record.hwaccelMode;
        play.multiThreadDecode = m_record.multiThreadDecode;
        play.nvrFastFrameType = m_record.nvrFastFrameType;
        play.networkAdaption = m_record.networkAdaption;
        play.hangupReminder = (m_record.hangupState == 0 || m_record.hangupState == 2) ? 1 : 0;
        play.devNameSynOsd = (m_record.devNameSynOsd & 1) ? 1 : 0;
        // Taken before the migrations below save the play settings, so that those saves
        // write the stored values back rather than this object's previous ones.
        play.synchronousReplay = m_record.synchronousReplay != 0;
        QJsonValue onvif;
        const bool haveOnvif = loadDefaultConfigValue("OPEN_ONVIF", onvif);
        play.openOnvif = haveOnvif && onvif.toBool();

        QJsonValue marker;
        if (!loadDefaultConfigValue("DevNameSyn_OSD", marker)) {
            play.devNameSynOsd = iniValue("DEFAULT_CONFIG/DevNameSyn_OSD", 0).toInt() != 0;
            const TPlaySettings copy = play;
            setPlaySettings(&copy, true);
        }
        if (!haveOnvif) {
            play.openOnvif = 0;
            const TPlaySettings copy = play;
            setPlaySettings(&copy, true);
        }

        TTimeSyncSettings &sync = m_settings.timeSync;
        sync.enabled = m_record.timeSyncEnabled != 0;
        sync.syncInterval = int32_t(uint32_t(m_record.timeSyncValues) >> 12);
        sync.maxTimeError = m_record.timeSyncValues & 0xFFF;
        if (!sync.enabled && sync.syncInterval == 0 && sync.maxTimeError == 0) {
            sync.enabled = 1;
            sync.syncInterval = 60;
            sync.maxTimeError = 10;
        } else if (!sync.enabled && !loadDefaultConfigValue("SetSynTime", marker)) {
            sync.enabled = 1;
            sync.syncInterval = 60;
            sync.maxTimeError = 10;
            m_record.timeSyncEnabled = 1;
            m_record.timeSyncValues = kDefaultTimeSyncValues;
            const TTimeSyncSettings copy = sync;
            setTimeSyncSettings(&copy, true);
        }

        // The picture format lives in the record beside the paths; keep it across runs.
        m_settings.paths.pathsReserved = m_record.pathsReserved;
        PathsHandler handler;
        {
            std::lock_guard<std::mutex> lock(g_handlerMutex);
            handler = g_pathsHandler;
        }
        if (handler)
            handler(m_settings.paths);
        m_stored = true;
    }
    completePaths();
    return result;
}

int LocalConfig::get(int type, void *out)
{
    if (!out)
        return -1;
    switch (type) {
    case CFG_ITEM_ALL:
        std::memcpy(out, &m_settings, sizeof m_settings);
        return 0;
    case CFG_ITEM_PATHS:
        std::memcpy(out, &m_settings.paths, sizeof m_settings.paths);
        return 0;
    case CFG_ITEM_PLAY:
        std::memcpy(out, &m_settings.play, sizeof m_settings.play);
        return 0;
    case CFG_ITEM_TIME_SYNC:
        std::memcpy(out, &m_settings.timeSync, sizeof m_settings.timeSync);
        return 0;
    case CFG_ITEM_LIVE_VIEW: {
        TLiveViewState state;
        state.fullScreen = loadWord(&m_record, RECORD_WORD(fullScreen));
        state.patrolRunning = loadWord(&m_record, RECORD_WORD(patrolRunning));
        state.displayMode = loadWord(&m_record, RECORD_WORD(displayMode));
        std::memcpy(out, &state, sizeof state);
        return 0;
    }
    case CFG_ITEM_HWACCEL:
        *static_cast<int32_t *>(out) = loadWord(&m_settings, PLAY_WORD(hwaccelMode));
        return 0;
    case CFG_ITEM_MULTITHREAD_DECODE:
        *static_cast<int32_t *>(out) = loadWord(&m_settings, PLAY_WORD(multiThreadDecode));
        return 0;
    case CFG_ITEM_NVR_FAST_FRAME:
        *static_cast<int32_t *>(out) = loadWord(&m_settings, PLAY_WORD(nvrFastFrameType));
        return 0;
    case CFG_ITEM_PLAY_MODE:
        *static_cast<int32_t *>(out) = loadWord(&m_settings, PLAY_WORD(playMode));
        return 0;
    case CFG_ITEM_NETWORK_ADAPTION:
        *static_cast<int32_t *>(out) = loadWord(&m_settings, PLAY_WORD(networkAdaption));
        return 0;
    case CFG_ITEM_BOOT_AUTOMATIC:
        *static_cast<int32_t *>(out) = loadWord(&m_record, RECORD_WORD(bootAutomatic));
        return 0;
    case CFG_ITEM_AUTO_LOGIN:
        *static_cast<int32_t *>(out) = loadWord(&m_record, RECORD_WORD(autoLogin));
        return 0;
    case CFG_ITEM_LAST_LOGIN_USER:
        std::memcpy(out, m_record.lastLoginUser, LOCAL_CONFIG_USER_SIZE);
        return 0;
    case CFG_ITEM_MODE_WORD:
        *static_cast<int32_t *>(out) = loadWord(&m_record, RECORD_WORD(modeWord));
        return 0;
    case CFG_ITEM_LANGUAGE:
        *static_cast<int32_t *>(out) = loadWord(&m_settings, PLAY_WORD(language));
        return 0;
    case CFG_ITEM_LOGIN: {
        TLoginSettings login;
        login.bootAutomatic = m_record.bootAutomatic;
        login.autoLogin = m_record.autoLogin;
        std::memcpy(login.lastLoginUser, m_record.lastLoginUser, LOCAL_CONFIG_USER_SIZE);
        login.modeWord = m_record.modeWord;
        std::memcpy(out, &login, sizeof login);
        return 0;
    }
    default:
        return -1;
    }
}

int LocalConfig::set(int type, const void *in, bool save)
{
    if (!in)
        return -1;
    switch (type) {
    case CFG_ITEM_ALL: {
        TLocalSettings all;
        std::memcpy(&all, in, sizeof all);
        m_settings = all;
        copyPathsToRecord(all.paths);
        completePaths();
        m_record.language = all.play.language;
        m_record.hwaccelMode = all.play.hwaccelMode;
        m_record.networkAdaption = all.play.networkAdaption;
        m_record.spareValue = all.play.spareValue;
        m_record.timeSyncEnabled = all.timeSync.enabled;
        m_record.timeSyncValues = packTimeSync(all.timeSync.syncInterval, all.timeSync.maxTimeError);
        break;
    }
    case CFG_ITEM_PATHS: {
        TStoragePaths paths;
        std::memcpy(&paths, in, sizeof paths);
        m_settings.paths = paths;
        copyPathsToRecord(paths);
        completePaths();
        break;
    }
    case CFG_ITEM_PLAY: {
        TPlaySettings play;
        std::memcpy(&play, in, sizeof play);
        return setPlaySettings(&play, save);
    }
    case CFG_ITEM_TIME_SYNC: {
        TTimeSyncSettings sync;
        std::memcpy(&sync, in, sizeof sync);
        return setTimeSyncSettings(&sync, save);
    }
    case CFG_ITEM_LIVE_VIEW: {
        TLiveViewState state;
        std::memcpy(&state, in, sizeof state);
        storeWord(&m_record, RECORD_WORD(fullScreen), state.fullScreen);
        storeWord(&m_record, RECORD_WORD(patrolRunning), state.patrolRunning);
        storeWord(&m_record, RECORD_WORD(displayMode), state.displayMode);
        break;
    }
    case CFG_ITEM_BOOT_AUTOMATIC:
    case CFG_ITEM_AUTO_LOGIN:
    case CFG_ITEM_MODE_WORD: {
        int32_t value;
        std::memcpy(&value, in, sizeof value);
        const size_t offset = type == CFG_ITEM_BOOT_AUTOMATIC ? RECORD_WORD(bootAutomatic)
            : type == CFG_ITEM_AUTO_LOGIN                    ? RECORD_WORD(autoLogin)
                                                             : RECORD_WORD(modeWord);
        storeWord(&m_record, offset, value);
        break;
    }
    case CFG_ITEM_LAST_LOGIN_USER:
        copyText(m_record.lastLoginUser, LOCAL_CONFIG_USER_SIZE, static_cast<const char *>(in));
        break;
    case CFG_ITEM_LANGUAGE: {
        int32_t value;
        std::memcpy(&value, in, sizeof value);
        storeWord(&m_settings, PLAY_WORD(language), value);
        storeWord(&m_record, RECORD_WORD(language), value);
        break;
    }
    case CFG_ITEM_LOGIN: {
        TLoginSettings login;
        std::memcpy(&login, in, sizeof login);
        storeWord(&m_record, RECORD_WORD(bootAutomatic), login.bootAutomatic);
        storeWord(&m_record, RECORD_WORD(autoLogin), login.autoLogin);
        char name[LOCAL_CONFIG_USER_SIZE + 1] = {};
        std::memcpy(name, login.lastLoginUser, LOCAL_CONFIG_USER_SIZE);
        copyText(m_record.lastLoginUser, LOCAL_CONFIG_USER_SIZE, name);
        storeWord(&m_record, RECORD_WORD(modeWord), login.modeWord);
        break;
    }
    default:   // items 6-10 are derived from the play settings; others do not exist
        return -1;
    }
    return save ? saveRecord() : 0;
}

int LocalConfig::setPlaySettings(const TPlaySettings *settings, bool save)
{
    if (!settings)
        return -1;
    const TPlaySettings s = *settings;
    std::memcpy(&m_settings.play, &s, sizeof s);
    m_record.language = s.language;
    storeWord(&m_record, RECORD_WORD(videoOutput), s.videoOutput);
    storeWord(&m_record, RECORD_WORD(playMode), s.playMode);
    storeWord(&m_record, RECORD_WORD(hwaccelMode), s.hwaccelMode);
    storeWord(&m_record, RECORD_WORD(multiThreadDecode), s.multiThreadDecode);
    storeWord(&m_record, RECORD_WORD(nvrFastFrameType), s.nvrFastFrameType);
    storeWord(&m_record, RECORD_WORD(networkAdaption), s.networkAdaption);
    m_record.spareValue = s.spareValue;
    m_record.hangupState = (s.hangupReminder & 0xFF) ? 2 : 1;
    m_record.synchronousReplay = s.synchronousReplay;
    m_record.devNameSynOsd = s.devNameSynOsd ? 1 : 0;
    if (!save)
        return 0;
    const int result = saveRecord();
    saveDefaultConfigValue("OPEN_ONVIF", bool(s.openOnvif));
    saveDefaultConfigValue("DevNameSyn_OSD", bool(s.devNameSynOsd));
    return result;
}

int LocalConfig::setTimeSyncSettings(const TTimeSyncSettings *settings, bool save)
{
    if (!settings)
        return -1;
    const TTimeSyncSettings s = *settings;
    m_settings.timeSync = s;
    m_record.timeSyncEnabled = s.enabled;
    m_record.timeSyncValues = packTimeSync(s.syncInterval, s.maxTimeError);
    if (!save)
        return 0;
    const int result = saveRecord();
    saveDefaultConfigValue("SetSynTime", bool(s.enabled));
    return result;
}

bool LocalConfig::loadDefaultConfigValue(const QString &key, QJsonValue &out)
{
    std::string text;
    if (cms_db_loadJsonData(kDefaultConfigKey, text) != 0 || text.empty())
        return false;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(text));
    if (!doc.isObject())
        return false;
    const QJsonObject object = doc.object();
    if (!object.contains(key))
        return false;
    out = object.value(key);
    return true;
}

void LocalConfig::saveDefaultConfigValue(const QString &key, const QJsonValue &value)
{
    std::string text;
    const long loaded = cms_db_loadJsonData(kDefaultConfigKey, text);
    if (loaded != 0 || text.empty()) {
        QJsonObject object;
        object.insert(key, value);
        text = QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
    } else {
        const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(text));
        if (doc.isObject()) {
            QJsonObject object = doc.object();
            object.insert(key, value);
            text = QJsonDocument(object).toJson(QJsonDocument::Indented).toStdString();
        }
        // Any other text is written back as it is.
    }
    cms_db_saveJsonData(kDefaultConfigKey, text);
}

// ---- ini file ----------------------------------------------------------------------

QVariant LocalConfig::iniValue(const QString &key, const QVariant &defaultValue)
{
    if (m_iniPath.empty())
        return defaultValue;
    // A fresh reader each time, so edits made by other processes are seen.
    QSettings ini(QString::fromStdString(m_iniPath), QSettings::IniFormat);
    return ini.value(key, defaultValue);
}

void LocalConfig::setIniValue(const QString &key, const QVariant &value)
{
    if (m_iniPath.empty())
        return;
    QSettings ini(QString::fromStdString(m_iniPath), QSettings::IniFormat);
    ini.setValue(key, value);
    ini.sync();
}

QStringList LocalConfig::getStorageRoots()
{
    QStringList roots;
    for (const QString &r : iniValue("DEFAULT_CONFIG/StorageRoots").toStringList())
        if (!r.trimmed().isEmpty())
            roots << r.trimmed();
    if (roots.isEmpty()) {
        const QString folder = defaultStorageRoot();
        if (!folder.isEmpty())
            roots << folder;
    }
    return roots;
}

QString LocalConfig::defaultStorageRoot()
{
    const QString videos = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    if (!videos.isEmpty()) {
        const QString folder = QDir::cleanPath(videos + QStringLiteral("/Vantora"));
        if (QDir().mkpath(folder) && QFileInfo(folder).isWritable())
            return folder;
    }
    // no videos folder a user can write (a service account): beside the program
    const QString record = QDir::cleanPath(QString::fromStdString(m_rootDir) + QStringLiteral("/record"));
    if (!m_rootDir.empty() && QDir().mkpath(record))
        return record;
    return QString();
}

QString LocalConfig::storageFolderFor(const QString &picked)
{
    const QString f = picked.trimmed();
    if (f.isEmpty())
        return QString();
    const QString clean = QDir::cleanPath(QFileInfo(f).absoluteFilePath());
    // the root of a volume is shared with everything else on it: record in a folder of our own
    const QStorageInfo volume(clean);
    const QString canonical = QFileInfo(clean).canonicalFilePath();
    const bool mountRoot = clean == QStringLiteral("/")
        || (volume.isValid() && QDir::cleanPath(volume.rootPath()) == (canonical.isEmpty() ? clean : canonical));
    return mountRoot ? QDir::cleanPath(clean + QStringLiteral("/Vantora")) : clean;
}

QString LocalConfig::addStorageRoot(const QString &folder)
{
    const QString f = storageFolderFor(folder);
    if (f.isEmpty() || !QDir().mkpath(f))
        return QString();
    QStringList roots = getStorageRoots();
    for (const QString &r : roots)
        if (QDir::cleanPath(r) == f)
            return r;
    roots << f;
    setIniValue("DEFAULT_CONFIG/StorageRoots", roots);
    return f;
}

bool LocalConfig::removeStorageRoot(const QString &folder)
{
    QStringList roots = getStorageRoots();
    const int before = roots.size();
    roots.erase(std::remove_if(roots.begin(), roots.end(),
                               [&](const QString &r) { return QDir::cleanPath(r) == QDir::cleanPath(folder); }),
                roots.end());
    if (roots.size() == before)
        return false;
    setIniValue("DEFAULT_CONFIG/StorageRoots", roots);
    return true;
}

QString LocalConfig::getAppTitle()
{
    return iniValue("UI_CONFIG/AppTitle", QString()).toString();
}

QString LocalConfig::getDefaultGroupName()
{
    const QString value = iniValue("UI_CONFIG/DefaultGroupName", QString()).toString();
    if (value.isEmpty())
        return QObject::tr("Default");
    // The ini holds the name as raw UTF-8 bytes, which the reader hands over as Latin-1.
    for (const QChar c : value)
        if (c.unicode() > 0xFF)
            return value;
    return QString::fromUtf8(value.toLatin1());
}

int LocalConfig::getIgnoreVersion()
{
    return iniValue("UI_CONFIG/IgnoreVersion", 0).toInt();
}

void LocalConfig::setIgnoreVersion(int version)
{
    setIniValue("UI_CONFIG/IgnoreVersion", version);
}

int LocalConfig::getLanguageType()
{
    const int type = iniValue("UI_CONFIG/LanguageType", -1).toInt();
    return type >= LANGUAGE_CHINESE && type <= LANGUAGE_RUSSIAN ? type : systemLanguageType();
}

int LocalConfig::getLogLevel()
{
    return iniValue("UI_CONFIG/LogLevel", 0).toInt();
}

int LocalConfig::getTestMode()
{
    return iniValue("UI_CONFIG/TestMode", 0).toInt();
}

QString LocalConfig::getFirmwareUpdateServer()
{
    const int mode = getTestMode();
    const char *env = mode == 2 ? "Development" : mode == 1 ? "Test" : "Production";
    return iniValue(QStringLiteral("CLOUD_HOST/%1FirmwareUpdate").arg(QLatin1String(env))).toString().trimmed();
}

int LocalConfig::getFirmwareCheckTimeoutMs()
{
    return iniValue("DEFAULT_CONFIG/FirmwareCheckTimeoutMs", 10000000).toInt();
}

int LocalConfig::getFirmwareDownloadTimeoutMs()
{
    return iniValue("DEFAULT_CONFIG/FirmwareDownloadTimeoutMs", 60000000).toInt();
}

bool LocalConfig::getFacMode()
{
    return iniValue("UI_CONFIG/FacMode", 0).toInt() != 0;
}

bool LocalConfig::getInstallFlag()
{
    return iniValue("UI_CONFIG/Install", false).toBool();
}

void LocalConfig::setInstallFlag(bool install)
{
    setIniValue("UI_CONFIG/Install", install);
}

int LocalConfig::getCrossRoute()
{
    return iniValue("DEFAULT_CONFIG/CrossRoute", 0).toInt();
}

QString LocalConfig::getDefaultUserPassword()
{
    return iniValue("DEFAULT_CONFIG/DefaultUserPassword", QStringLiteral("790581")).toString();
}

QString LocalConfig::getDefaultDevicePassword()
{
    return iniValue("DEFAULT_CONFIG/DefaultDevPassword", QStringLiteral("790581")).toString();
}

// ---- cached flags and per-item functions -------------------------------------------

bool LocalConfig::isHangupReminderEnabled()
{
    return (loadWord(&m_settings, PLAY_WORD(hangupReminder)) & 0xFF) != 0;
}

bool LocalConfig::isSynchronousReplayEnabled()
{
    return __atomic_load_n(&m_settings.play.synchronousReplay, __ATOMIC_RELAXED) != 0;
}

bool LocalConfig::isDevNameSynOsdEnabled()
{
    return __atomic_load_n(&m_settings.play.devNameSynOsd, __ATOMIC_RELAXED) != 0;
}

int LocalConfig::getLocalSettings(TLocalSettings *out) { return get(CFG_ITEM_ALL, out); }
int LocalConfig::setLocalSettings(const TLocalSettings *in, bool save) { return set(CFG_ITEM_ALL, in, save); }
int LocalConfig::getStoragePaths(TStoragePaths *out) { return get(CFG_ITEM_PATHS, out); }
int LocalConfig::setStoragePaths(const TStoragePaths *in, bool save) { return set(CFG_ITEM_PATHS, in, save); }
int LocalConfig::getPlaySettings(TPlaySettings *out) { return get(CFG_ITEM_PLAY, out); }
int LocalConfig::getTimeSyncSettings(TTimeSyncSettings *out) { return get(CFG_ITEM_TIME_SYNC, out); }
int LocalConfig::getLiveViewState(TLiveViewState *out) { return get(CFG_ITEM_LIVE_VIEW, out); }
int LocalConfig::setLiveViewState(const TLiveViewState *in, bool save) { return set(CFG_ITEM_LIVE_VIEW, in, save); }
int LocalConfig::getBootAutomatic(int *out) { return get(CFG_ITEM_BOOT_AUTOMATIC, out); }
int LocalConfig::setBootAutomatic(int value, bool save) { return set(CFG_ITEM_BOOT_AUTOMATIC, &value, save); }
int LocalConfig::getAutoLogin(int *out) { return get(CFG_ITEM_AUTO_LOGIN, out); }
int LocalConfig::setAutoLogin(int value, bool save) { return set(CFG_ITEM_AUTO_LOGIN, &value, save); }
int LocalConfig::getLastLoginUser(char *out) { return get(CFG_ITEM_LAST_LOGIN_USER, out); }
int LocalConfig::setLastLoginUser(const char *name, bool save) { return set(CFG_ITEM_LAST_LOGIN_USER, name, save); }
int LocalConfig::getModeWord(int *out) { return get(CFG_ITEM_MODE_WORD, out); }
int LocalConfig::setModeWord(int value, bool save) { return set(CFG_ITEM_MODE_WORD, &value, save); }
int LocalConfig::getLanguage(int *out) { return get(CFG_ITEM_LANGUAGE, out); }
int LocalConfig::setLanguage(int value, bool save) { return set(CFG_ITEM_LANGUAGE, &value, save); }
int LocalConfig::getLoginSettings(TLoginSettings *out) { return get(CFG_ITEM_LOGIN, out); }
int LocalConfig::setLoginSettings(const TLoginSettings *in, bool save) { return set(CFG_ITEM_LOGIN, in, save); }

int LocalConfig::getSpareValue() { return m_settings.play.spareValue; }
bool LocalConfig::getHangupReminder() { return isHangupReminderEnabled(); }
int LocalConfig::getVideoOutput() { return loadWord(&m_settings, PLAY_WORD(videoOutput)); }
int LocalConfig::getPlayMode() { return loadWord(&m_settings, PLAY_WORD(playMode)); }
int LocalConfig::getHwaccelMode() { return loadWord(&m_settings, PLAY_WORD(hwaccelMode)); }
int LocalConfig::getMultiThreadDecode() { return loadWord(&m_settings, PLAY_WORD(multiThreadDecode)); }
int LocalConfig::getNvrFastFrameType() { return loadWord(&m_settings, PLAY_WORD(nvrFastFrameType)); }
int LocalConfig::getNetworkAdaption() { return loadWord(&m_settings, PLAY_WORD(networkAdaption)); }
bool LocalConfig::getDevNameSynOsd() { return isDevNameSynOsdEnabled(); }
bool LocalConfig::getSynchronousReplay() { return isSynchronousReplayEnabled(); }
bool LocalConfig::getOpenOnvif() { return m_settings.play.openOnvif != 0; }

// ---- C-style entries ---------------------------------------------------------------

int initLocalConfig(std::string dir)
{
    LocalConfig *config = LocalConfig::instance();
    return config ? config->init(dir) : -1;
}

int getLocalConfig(int type, void *out)
{
    LocalConfig *config = LocalConfig::instance();
    if (!config) {
        if (out)
            fillFallback(type, out);
        return -1;
    }
    return config->get(type, out);
}

int setLocalConfig(int type, const void *in)
{
    LocalConfig *config = LocalConfig::instance();
    return config ? config->set(type, in, true) : -1;
}

int setLocalConfigNoSave(int type, const void *in)
{
    LocalConfig *config = LocalConfig::instance();
    return config ? config->set(type, in, false) : -1;
}

bool isLocalConfigStored()
{
    LocalConfig *config = LocalConfig::instance();
    return config && config->isStored();
}
