#pragma once
// The program's own settings on this PC: the ini file vantora.ini (interface and factory
// switches, read fresh on every access), the system configuration record of "admin" in
// Vantora.db, and the JSON record "DefaultConfig" beside it.

#include "local_config_records.h"

#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <string>

class LocalConfig {
public:
    // The process-wide store, created on first use; null only when it cannot be allocated.
    static LocalConfig *instance();

    // Loads the store from `dir` (vantora.ini and Vantora.db there). Returns 0 when the
    // record was found, the database result otherwise, -1 for an empty directory.
    int init(const std::string &dir);

    // Item access (LocalConfigItem). -1 for a null pointer or an unknown item; set also
    // refuses items 6-10. With `save`, set returns the result of writing the record.
    int get(int type, void *out);
    int set(int type, const void *in, bool save);
    int setPlaySettings(const TPlaySettings *settings, bool save);
    int setTimeSyncSettings(const TTimeSyncSettings *settings, bool save);

    // Members of the JSON record "DefaultConfig".
    bool loadDefaultConfigValue(const QString &key, QJsonValue &out);
    void saveDefaultConfigValue(const QString &key, const QJsonValue &value);

    // Ini accessors.
    QString getAppTitle();
    QString getDefaultGroupName();
    int getIgnoreVersion();
    void setIgnoreVersion(int version);
    int getLanguageType();
    int getLogLevel();
    int getTestMode();
    // CLOUD_HOST/<Production|Test|Development>FirmwareUpdate of the TestMode: the batch
    // dialog's firmware update server, a base URL; empty by default (no server).
    QString getFirmwareUpdateServer();
    // DEFAULT_CONFIG/FirmwareCheckTimeoutMs (10,000,000) and FirmwareDownloadTimeoutMs
    // (60,000,000): the cloud version check's and firmware download's time-outs.
    int getFirmwareCheckTimeoutMs();
    int getFirmwareDownloadTimeoutMs();
    bool getFacMode();
    bool getInstallFlag();
    void setInstallFlag(bool install);
    int getCrossRoute();
    // DEFAULT_CONFIG/DefaultUserPassword: the password the first run gives the local
    // user "admin" (default 790581). A secret: never logged.
    QString getDefaultUserPassword();
    // DEFAULT_CONFIG/DefaultDevPassword: the login password of devices added from a
    // LAN search (default 790581). A secret: never logged.
    QString getDefaultDevicePassword();
    void setIniValue(const QString &key, const QVariant &value);
    // The folders scheduled recording writes under and PC playback scans (storage roots):
    // DEFAULT_CONFIG/StorageRoots when the ini holds a non-empty list, else the one default
    // folder (defaultStorageRoot).
    QStringList getStorageRoots();
    // "Vantora" under the user's videos folder, made on first use; the program directory's
    // record folder when that cannot be made.
    QString defaultStorageRoot();
    // The folder recording uses for a folder the operator picked: a mount point's root
    // (or "/") is never written to bare, its "Vantora" folder is.
    static QString storageFolderFor(const QString &picked);
    // A folder chosen in a recording strategy joins the list (the setting is written with
    // the list as it stands, the folder appended when it is not in it yet). Returns the
    // folder that joined (storageFolderFor, made when missing), empty when it cannot be made.
    QString addStorageRoot(const QString &folder);
    // Takes a folder out of the list; false when it was not in it.
    bool removeStorageRoot(const QString &folder);
    QVariant iniValue(const QString &key, const QVariant &defaultValue = QVariant());

    // Cached flags of the play settings.
    bool isHangupReminderEnabled();
    bool isSynchronousReplayEnabled();
    bool isDevNameSynOsdEnabled();
    bool isStored() const;
    // A first start's init writes nothing: the record with its "DefaultConfig" markers is
    // written by saveFirstStart together with `rows` (the caller's part, the local user,
    // run first) as one transaction, so a start that ends before (a second copy cancelled,
    // say) leaves no record a later start takes as finished. Outside a first start it runs
    // `rows` in a transaction of their own. 0 when everything was kept; otherwise nothing
    // was, and the first start stays pending.
    int saveFirstStart(const std::function<int()> &rows);
    bool isFirstStartPending() const;

    // One function per item; each behaves as the matching case of get / set.
    int getLocalSettings(TLocalSettings *out);
    int setLocalSettings(const TLocalSettings *in, bool save);
    int getStoragePaths(TStoragePaths *out);
    int setStoragePaths(const TStoragePaths *in, bool save);
    int getPlaySettings(TPlaySettings *out);
    int getTimeSyncSettings(TTimeSyncSettings *out);
    int getLiveViewState(TLiveViewState *out);
    int setLiveViewState(const TLiveViewState *in, bool save);
    int getBootAutomatic(int *out);
    int setBootAutomatic(int value, bool save);
    int getAutoLogin(int *out);
    int setAutoLogin(int value, bool save);
    int getLastLoginUser(char *out);   // 32 bytes
    int setLastLoginUser(const char *name, bool save);
    int getModeWord(int *out);
    int setModeWord(int value, bool save);
    int getLanguage(int *out);
    int setLanguage(int value, bool save);
    int getLoginSettings(TLoginSettings *out);
    int setLoginSettings(const TLoginSettings *in, bool save);

    // Fields of the cached play settings.
    int getSpareValue();
    bool getHangupReminder();
    int getVideoOutput();
    int getPlayMode();
    int getHwaccelMode();
    int getMultiThreadDecode();
    int getNvrFastFrameType();
    int getNetworkAdaption();
    bool getDevNameSynOsd();
    bool getSynchronousReplay();
    bool getOpenOnvif();

    // Back to the construction defaults (empty paths, not stored); the directory stays.
    void reset();

    std::string rootDir() const;
    std::string iniPath() const;

    // Receiver of the storage paths after a successful load (the playback registry keeps
    // them and creates the folders). Set by whoever owns that registry.
    using PathsHandler = std::function<void(const TStoragePaths &)>;
    static void setPathsHandler(PathsHandler handler);

private:
    LocalConfig();
    LocalConfig(const LocalConfig &) = delete;
    LocalConfig &operator=(const LocalConfig &) = delete;

    void applyDefaults();
    int saveRecord();
    void completePaths();
    void copyPathsToRecord(const TStoragePaths &paths);
    void copyPathsToCache();

    std::string m_rootDir;
    std::string m_iniPath;
    TSystemConfig m_record;
    TLocalSettings m_settings;
    bool m_stored = false;
    bool m_firstStartPending = false;   // no first start's rows written yet (saveFirstStart)
};

// Language type of the system locale: Chinese 0, English 1, Turkish 2, Russian 3, else 0.
int systemLanguageType();

// C-style entries: each creates the store on first use and returns -1 when there is none.
int initLocalConfig(std::string dir);
int getLocalConfig(int type, void *out);
int setLocalConfig(int type, const void *in);
int setLocalConfigNoSave(int type, const void *in);
bool isLocalConfigStored();
