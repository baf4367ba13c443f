#pragma once
// The local database: one SQLite file, Vantora.db, in the program directory.
// Every call returns 0 on success and never throws; calls are safe from any thread.

#include <functional>
#include <string>

// Records are the callers' own fixed-layout structs, passed by pointer; their sizes are
// fixed here so each owner can check its struct against them.
struct TDbDevInfo;
struct TDevGroupInfo;
struct TNvrChannelName;
struct TDbUserInfo;
struct RecordScheme;

constexpr int CMS_DB_SYSTEM_CONFIG_SIZE = 1344;   // opaque to the layer
constexpr int CMS_DB_DEV_INFO_SIZE = 1648;        // szPassword at 300 kept encrypted
constexpr int CMS_DB_GROUP_INFO_SIZE = 144;
constexpr int CMS_DB_NVR_CHANNEL_NAME_SIZE = 772;
constexpr int CMS_DB_USER_INFO_SIZE = 88;         // password at 40 kept encrypted
constexpr int CMS_DB_RECORD_SCHEME_SIZE = 19792;

enum CmsDbResult {
    CMS_DB_OK = 0,
    CMS_DB_NOT_FOUND = 1,      // no record under the key
    CMS_DB_MISMATCH = 2,       // cms_db_checkUser: the password does not match
    CMS_DB_NOT_OPEN = -1,      // cms_db_init has not opened a database
    CMS_DB_BAD_ARGUMENT = -2,  // null pointer, negative count, empty key
    CMS_DB_FAILED = -3,        // SQLite refused the statement (disk full, read-only, ...)
    CMS_DB_SECRET_FAILED = -4, // no key file, or a stored secret cannot be decrypted
};

// Opens (or keeps open) the database. `path` names the file or its directory; a file
// named "vantora.db" in any case, with '/' or '\' separators, is Vantora.db in that
// directory. Calling it again with the same file is harmless. A file that is not a
// database is kept aside under a new name and a fresh database is started.
int cms_db_init(const char *path, int flag);
// The last error the layer met, as text (empty when none); for logs and tests.
std::string cms_db_lastError();
// Path of the open database file, empty when none.
std::string cms_db_path();
// Closes the database (its journal is folded back into the file); cms_db_init reopens.
void cms_db_close();
// Transactions committed since the process started; shows that a multi-row save is one.
long long cms_db_commitCount();
// Runs `work` as one transaction: the cms_db_ calls it makes on this thread are kept
// together when it returns 0 and every one of them succeeded, and none is kept otherwise
// (the result is then work's, or CMS_DB_FAILED). Other threads' calls wait meanwhile. Called
// again inside work, it simply runs the inner work as part of the outer.
int cms_db_transaction(const std::function<int()> &work);

// System configuration block of a user (CMS_DB_SYSTEM_CONFIG_SIZE bytes).
int cms_db_getSystemConfig(const char *user, void *record);
int cms_db_saveSystemConfig(const char *user, const void *record);

// JSON texts by key. Texts that carry tokens are kept encrypted at rest.
long cms_db_loadJsonData(std::string key, std::string &json);
long cms_db_saveJsonData(std::string key, std::string json);

// Device rows. `count` is in/out for reads: capacity in, rows filled out.
int cms_db_getDevices(const char *owner, TDbDevInfo *rows, int *count, int flag = 0);
int cms_db_saveDevices(const char *owner, const TDbDevInfo *rows, int count, int flag = 0);
int cms_db_modifyDevice(const char *owner, const TDbDevInfo *oldRow, const TDbDevInfo *newRow,
                        int flag = 0);
int cms_db_delDevices(const char *owner, const TDbDevInfo *rows, int count);

// Device groups, by name. Save assigns iGroupId to new groups and writes it back.
int cms_db_loadDeviceGroup(const char *owner, TDevGroupInfo *rows, int *count);
int cms_db_saveDeviceGroup(const char *owner, TDevGroupInfo *groups, int count = 1);
int cms_db_removeDeviceGroup(const char *owner, const char *name);

// Recorder channel names: channel n is returned at index n - 1 (zeroed when unnamed).
int cms_db_getNVRChannelName(const char *owner, const char *device, TNvrChannelName *rows,
                             int *count);
int cms_db_saveNVRChannelName(const TNvrChannelName *record);

// Users, in insertion order. id 0 creates a row and writes its new id back.
int cms_db_loadUser(TDbUserInfo *rows, int *count);
int cms_db_saveUser(TDbUserInfo *rows, int count = 1);
int cms_db_delUser(const char *name);
// Only the rows of that name and login type (0 local, 1 cloud account, 2 QR-code account).
int cms_db_delUser(const char *name, int type);
int cms_db_checkUser(const char *user, const char *password);

// Recording strategies, by schName, in insertion order.
int cms_db_getRecordScheme(const char *owner, RecordScheme *rows, int *count);
int cms_db_saveRecordScheme(const char *owner, const RecordScheme *schemes, int count = 1);
int cms_db_delRecordScheme(const char *owner, const RecordScheme *schemes, int count = 1);

// Device-cloud token information; only the client id is kept. Either output may be null;
// texts are NUL-terminated and cut to their capacity.
int cms_db_loadViotTokenInfo(char *token, char *clientId, int tokenSize = 256,
                             int clientIdSize = 256);
int cms_db_saveViotClientId(const char *clientId);
