// The cms_db_ calls over the one SQLite connection. Records are stored as the exact
// bytes given, with their key columns beside them; secret fields are cut out of the
// block, sealed, and put back on reading.

#include "stavel.h"
#include "stavel_database.h"
#include "stavel_layouts.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <openssl/crypto.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

const char kDevicePasswordLabel[] = "TDbDevInfo.szPassword";
const char kUserPasswordLabel[] = "TDbUserInfo.password";
const std::string kJsonLabel = "json:";

// Bytes of a fixed-width text up to its terminator.
std::string fieldText(const char *field, size_t width)
{
    return std::string(field, strnlen(field, width));
}

// Caller texts (owner, user, key) have no fixed width; bound them all the same.
std::string argText(const char *text)
{
    return std::string(text, strnlen(text, 4096));
}

bool allZero(const char *p, size_t n)
{
    return std::all_of(p, p + n, [](char c) { return c == 0; });
}

// Seals a secret field; an empty (all-zero) field is stored as NULL.
int sealField(StavelDatabase &db, const char *field, size_t width, const char *label,
              std::string &sealed, bool &isNull)
{
    isNull = allZero(field, width);
    if (isNull)
        return CMS_DB_OK;
    if (!db.secrets().isOpen()) {
        db.setError("no key to protect a secret; nothing stored");
        return CMS_DB_SECRET_FAILED;
    }
    return db.secrets().seal(field, width, label, sealed) ? CMS_DB_OK : CMS_DB_SECRET_FAILED;
}

// Puts a sealed field back; a value that cannot be unsealed reads as empty.
void unsealField(StavelDatabase &db, const std::string &sealed, char *field, size_t width,
                 const char *label)
{
    std::memset(field, 0, width);
    if (sealed.empty())
        return;
    std::string plain;
    if (db.secrets().unseal(sealed.data(), sealed.size(), label, plain) && plain.size() == width)
        std::memcpy(field, plain.data(), width);
    else
        db.setError(std::string("a stored ") + label + " cannot be decrypted; read as empty");
    std::fill(plain.begin(), plain.end(), '\0');
}

bool hasSecretMember(const QJsonValue &value)
{
    if (value.isArray()) {
        for (const QJsonValue &item : value.toArray())
            if (hasSecretMember(item))
                return true;
        return false;
    }
    if (!value.isObject())
        return false;
    const QJsonObject object = value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QString name = it.key().toLower();
        if ((name == "token" || name == "accesstoken" || name == "refreshtoken")
            && it.value().isString() && !it.value().toString().isEmpty())
            return true;
        if (hasSecretMember(it.value()))
            return true;
    }
    return false;
}

// JSON texts carrying tokens are sealed whole, so the text comes back byte for byte.
bool jsonHasSecret(const std::string &json)
{
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(json));
    if (doc.isObject())
        return hasSecretMember(doc.object());
    if (doc.isArray())
        return hasSecretMember(doc.array());
    return false;
}

int failed(StavelDatabase &db, const char *what)
{
    db.setError(std::string(what) + ": " + sqlite3_errmsg(db.handle()));
    db.rollback();
    return CMS_DB_FAILED;
}

bool validCount(const int *count)
{
    return count && *count >= 0;
}

// Copies the fixed-size blocks of one owner's rows, in stored order, into up to *count
// records; a block of another size is skipped. The caller holds the database lock.
template <typename Row>
int loadOwnerRows(StavelDatabase &db, const char *sql, const char *what, const char *owner, Row *rows,
                  int *count)
{
    if (!owner || !validCount(count) || (*count > 0 && !rows))
        return CMS_DB_BAD_ARGUMENT;
    const int capacity = *count;
    *count = 0;
    StavelStatement q(db, sql);
    if (!q.ok() || !q.bindBlob(1, argText(owner)))
        return failed(db, what);
    int n = 0;
    int rc;
    while ((rc = q.step()) == SQLITE_ROW && n < capacity) {
        const std::string block = q.blob(0);
        if (block.size() == sizeof(Row))
            std::memcpy(&rows[n++], block.data(), block.size());
    }
    *count = n;
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        return failed(db, what);
    return CMS_DB_OK;
}

} // namespace

#define STAVEL_LOCKED(db)                                       \
    StavelDatabase &db = StavelDatabase::instance();            \
    std::lock_guard<std::recursive_mutex> stavelLock(db.mutex());         \
    if (!db.isOpen())                                           \
        return CMS_DB_NOT_OPEN

int cms_db_init(const char *path, int /*flag*/)
{
    if (!path)
        return CMS_DB_BAD_ARGUMENT;
    StavelDatabase &db = StavelDatabase::instance();
    std::lock_guard<std::recursive_mutex> lock(db.mutex());
    return db.open(path);
}

std::string cms_db_lastError()
{
    StavelDatabase &db = StavelDatabase::instance();
    std::lock_guard<std::recursive_mutex> lock(db.mutex());
    return db.lastError();
}

std::string cms_db_path()
{
    StavelDatabase &db = StavelDatabase::instance();
    std::lock_guard<std::recursive_mutex> lock(db.mutex());
    return db.path();
}

void cms_db_close()
{
    StavelDatabase &db = StavelDatabase::instance();
    std::lock_guard<std::recursive_mutex> lock(db.mutex());
    db.close();
}

long long cms_db_commitCount()
{
    return StavelDatabase::instance().commitCount();
}

int cms_db_transaction(const std::function<int()> &work)
{
    if (!work)
        return CMS_DB_BAD_ARGUMENT;
    STAVEL_LOCKED(db);
    if (db.inOuter())
        return work();   // already inside one: its parts are this one's
    if (!db.beginOuter())
        return failed(db, "cms_db_transaction");
    int rc = CMS_DB_FAILED;
    try {
        rc = work();
    } catch (...) {
        db.endOuter(false);
        throw;
    }
    if (!db.endOuter(rc == CMS_DB_OK)) {
        if (rc == CMS_DB_OK) {
            rc = CMS_DB_FAILED;
            db.setError("cms_db_transaction: a part failed or the commit was refused; nothing kept");
        }
    }
    return rc;
}

// ---- system configuration ----------------------------------------------------------

int cms_db_getSystemConfig(const char *user, void *record)
{
    STAVEL_LOCKED(db);
    if (!user || !record)
        return CMS_DB_BAD_ARGUMENT;
    StavelStatement q(db, "SELECT record FROM system_config WHERE user = ?");
    if (!q.ok() || !q.bindBlob(1, argText(user)))
        return failed(db, "cms_db_getSystemConfig");
    const int rc = q.step();
    if (rc == SQLITE_DONE)
        return CMS_DB_NOT_FOUND;
    if (rc != SQLITE_ROW)
        return failed(db, "cms_db_getSystemConfig");
    const std::string block = q.blob(0);
    if (block.size() != size_t(CMS_DB_SYSTEM_CONFIG_SIZE)) {
        db.setError("stored system configuration has a wrong size; ignored");
        return CMS_DB_NOT_FOUND;
    }
    std::memcpy(record, block.data(), block.size());
    return CMS_DB_OK;
}

int cms_db_saveSystemConfig(const char *user, const void *record)
{
    STAVEL_LOCKED(db);
    if (!user || !record)
        return CMS_DB_BAD_ARGUMENT;
    StavelStatement q(db, "INSERT INTO system_config (user, record) VALUES (?, ?) "
                          "ON CONFLICT (user) DO UPDATE SET record = excluded.record");
    if (!q.ok() || !q.bindBlob(1, argText(user))
        || !q.bindBlob(2, record, CMS_DB_SYSTEM_CONFIG_SIZE) || !q.run())
        return failed(db, "cms_db_saveSystemConfig");
    return CMS_DB_OK;
}

// ---- JSON records ------------------------------------------------------------------

long cms_db_loadJsonData(std::string key, std::string &json)
{
    json.clear();
    STAVEL_LOCKED(db);
    if (key.empty())
        return CMS_DB_BAD_ARGUMENT;
    StavelStatement q(db, "SELECT json, protected FROM json_data WHERE key = ?");
    if (!q.ok() || !q.bindBlob(1, key))
        return failed(db, "cms_db_loadJsonData");
    const int rc = q.step();
    if (rc == SQLITE_DONE)
        return CMS_DB_NOT_FOUND;
    if (rc != SQLITE_ROW)
        return failed(db, "cms_db_loadJsonData");
    const std::string stored = q.blob(0);
    if (!q.integer(1)) {
        json = stored;
        return CMS_DB_OK;
    }
    if (!db.secrets().unseal(stored.data(), stored.size(), kJsonLabel + key, json)) {
        db.setError("the protected record \"" + key + "\" cannot be decrypted; read as empty");
        json.clear();
        return CMS_DB_SECRET_FAILED;
    }
    return CMS_DB_OK;
}

long cms_db_saveJsonData(std::string key, std::string json)
{
    STAVEL_LOCKED(db);
    if (key.empty())
        return CMS_DB_BAD_ARGUMENT;
    const bool secret = jsonHasSecret(json);
    std::string stored;
    if (secret) {
        if (!db.secrets().isOpen()
            || !db.secrets().seal(json.data(), json.size(), kJsonLabel + key, stored)) {
            db.setError("no key to protect \"" + key + "\"; nothing stored");
            return CMS_DB_SECRET_FAILED;
        }
    }
    StavelStatement q(db, "INSERT INTO json_data (key, json, protected) VALUES (?, ?, ?) "
                          "ON CONFLICT (key) DO UPDATE SET json = excluded.json, "
                          "protected = excluded.protected");
    if (!q.ok() || !q.bindBlob(1, key) || !q.bindBlob(2, secret ? stored : json)
        || !q.bindInt(3, secret ? 1 : 0) || !q.run())
        return failed(db, "cms_db_saveJsonData");
    return CMS_DB_OK;
}

// ---- device rows -------------------------------------------------------------------

namespace {

// Binds the row's block (password cut out), its key columns and its sealed password
// starting at parameter `first`: dev_key, dev_id, kind, record, password.
int bindDevice(StavelDatabase &db, StavelStatement &q, int first, const StavelDevRow &row)
{
    StavelDevRow block = row;
    std::string sealed;
    bool isNull = true;
    const int rc = sealField(db, row.szPassword, sizeof row.szPassword, kDevicePasswordLabel,
                             sealed, isNull);
    if (rc != CMS_DB_OK)
        return rc;
    std::memset(block.szPassword, 0, sizeof block.szPassword);
    const bool ok = q.bindBlob(first, fieldText(row.szId, sizeof row.szId))
        && q.bindBlob(first + 1, fieldText(row.szDevId, sizeof row.szDevId))
        && q.bindInt(first + 2, row.iDevKind)
        && q.bindBlob(first + 3, &block, sizeof block)
        && (isNull ? sqlite3_bind_null(q.get(), first + 4) == SQLITE_OK
                   : q.bindBlob(first + 4, sealed));
    return ok ? CMS_DB_OK : CMS_DB_FAILED;
}

} // namespace

int cms_db_getDevices(const char *owner, TDbDevInfo *records, int *count, int /*flag*/)
{
    StavelDevRow *rows = toLayout(records);
    STAVEL_LOCKED(db);
    if (!owner || !validCount(count) || (*count > 0 && !rows))
        return CMS_DB_BAD_ARGUMENT;
    const int capacity = *count;
    *count = 0;
    StavelStatement q(db, "SELECT record, password FROM devices WHERE owner = ? ORDER BY seq");
    if (!q.ok() || !q.bindBlob(1, argText(owner)))
        return failed(db, "cms_db_getDevices");
    int n = 0;
    int rc;
    while ((rc = q.step()) == SQLITE_ROW) {
        if (n == capacity) {
            db.setError("cms_db_getDevices: more rows than the caller has room for");
            break;
        }
        const std::string block = q.blob(0);
        if (block.size() != sizeof(StavelDevRow))
            continue;
        std::memcpy(&rows[n], block.data(), block.size());
        unsealField(db, q.blob(1), rows[n].szPassword, sizeof rows[n].szPassword,
                    kDevicePasswordLabel);
        ++n;
    }
    *count = n;
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        return failed(db, "cms_db_getDevices");
    return CMS_DB_OK;
}

int cms_db_saveDevices(const char *owner, const TDbDevInfo *records, int count, int /*flag*/)
{
    const StavelDevRow *rows = toLayout(records);
    STAVEL_LOCKED(db);
    if (!owner || count < 0 || (count > 0 && !rows))
        return CMS_DB_BAD_ARGUMENT;
    if (count == 0)
        return CMS_DB_OK;
    const std::string ownerKey = argText(owner);
    if (!db.begin())
        return failed(db, "cms_db_saveDevices");
    for (int i = 0; i < count; ++i) {
        StavelStatement q(db,
            "INSERT INTO devices (owner, dev_key, dev_id, kind, record, password) "
            "VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT (owner, dev_key, dev_id) DO UPDATE SET "
            "kind = excluded.kind, record = excluded.record, password = excluded.password");
        if (!q.ok() || !q.bindBlob(1, ownerKey))
            return failed(db, "cms_db_saveDevices");
        const int rc = bindDevice(db, q, 2, rows[i]);
        if (rc != CMS_DB_OK) {
            db.rollback();
            return rc;
        }
        if (!q.run())
            return failed(db, "cms_db_saveDevices");
    }
    return db.commit() ? CMS_DB_OK : failed(db, "cms_db_saveDevices");
}

int cms_db_modifyDevice(const char *owner, const TDbDevInfo *oldRecord,
                        const TDbDevInfo *newRecord, int /*flag*/)
{
    const StavelDevRow *oldRow = toLayout(oldRecord);
    const StavelDevRow *newRow = toLayout(newRecord);
    STAVEL_LOCKED(db);
    if (!owner || !oldRow || !newRow)
        return CMS_DB_BAD_ARGUMENT;
    StavelStatement q(db, "UPDATE devices SET dev_key = ?, dev_id = ?, kind = ?, record = ?, "
                          "password = ? WHERE owner = ? AND dev_key = ? AND dev_id = ?");
    if (!q.ok())
        return failed(db, "cms_db_modifyDevice");
    const int rc = bindDevice(db, q, 1, *newRow);
    if (rc != CMS_DB_OK)
        return rc;
    if (!q.bindBlob(6, argText(owner)) || !q.bindBlob(7, fieldText(oldRow->szId, sizeof oldRow->szId))
        || !q.bindBlob(8, fieldText(oldRow->szDevId, sizeof oldRow->szDevId)))
        return failed(db, "cms_db_modifyDevice");
    if (!q.run())
        return failed(db, "cms_db_modifyDevice");   // e.g. the new identity is taken
    return sqlite3_changes(db.handle()) > 0 ? CMS_DB_OK : CMS_DB_NOT_FOUND;
}

int cms_db_delDevices(const char *owner, const TDbDevInfo *records, int count)
{
    const StavelDevRow *rows = toLayout(records);
    STAVEL_LOCKED(db);
    if (!owner || count < 0 || (count > 0 && !rows))
        return CMS_DB_BAD_ARGUMENT;
    const std::string ownerKey = argText(owner);
    if (!db.begin())
        return failed(db, "cms_db_delDevices");
    for (int i = 0; i < count; ++i) {
        StavelStatement q(db, "DELETE FROM devices WHERE owner = ? AND dev_key = ? AND dev_id = ?");
        if (!q.ok() || !q.bindBlob(1, ownerKey)
            || !q.bindBlob(2, fieldText(rows[i].szId, sizeof rows[i].szId))
            || !q.bindBlob(3, fieldText(rows[i].szDevId, sizeof rows[i].szDevId)) || !q.run())
            return failed(db, "cms_db_delDevices");
    }
    return db.commit() ? CMS_DB_OK : failed(db, "cms_db_delDevices");
}

// ---- device groups -----------------------------------------------------------------

int cms_db_loadDeviceGroup(const char *owner, TDevGroupInfo *records, int *count)
{
    StavelGroupRow *rows = toLayout(records);
    STAVEL_LOCKED(db);
    return loadOwnerRows(db, "SELECT record FROM device_groups WHERE owner = ? ORDER BY seq", "cms_db_loadDeviceGroup", owner,
                         rows, count);
}

int cms_db_saveDeviceGroup(const char *owner, TDevGroupInfo *records, int count)
{
    StavelGroupRow *groups = toLayout(records);
    STAVEL_LOCKED(db);
    if (!owner || count < 0 || (count > 0 && !groups))
        return CMS_DB_BAD_ARGUMENT;
    const std::string ownerKey = argText(owner);
    if (!db.begin())
        return failed(db, "cms_db_saveDeviceGroup");
    for (int i = 0; i < count; ++i) {
        StavelGroupRow &group = groups[i];
        const std::string name = fieldText(group.szGroupName, sizeof group.szGroupName);
        long long seq = 0;
        int storedId = 0;
        {
            StavelStatement find(db, "SELECT seq, record FROM device_groups "
                                     "WHERE owner = ? AND name = ?");
            if (!find.ok() || !find.bindBlob(1, ownerKey) || !find.bindBlob(2, name))
                return failed(db, "cms_db_saveDeviceGroup");
            const int rc = find.step();
            if (rc == SQLITE_ROW) {
                seq = find.integer(0);
                const std::string block = find.blob(1);
                if (block.size() == sizeof(StavelGroupRow))
                    std::memcpy(&storedId, block.data(), sizeof storedId);
            } else if (rc != SQLITE_DONE) {
                return failed(db, "cms_db_saveDeviceGroup");
            }
        }
        if (seq == 0) {
            StavelStatement insert(db, "INSERT INTO device_groups (owner, name, record) "
                                       "VALUES (?, ?, zeroblob(0))");
            if (!insert.ok() || !insert.bindBlob(1, ownerKey) || !insert.bindBlob(2, name)
                || !insert.run())
                return failed(db, "cms_db_saveDeviceGroup");
            seq = sqlite3_last_insert_rowid(db.handle());
            // A group the client made (id 0) gets the row's id; a cloud group keeps its own.
            if (group.iGroupId == 0)
                group.iGroupId = int(seq);
        } else if (group.iGroupId == 0) {
            group.iGroupId = storedId;
        }
        StavelStatement update(db, "UPDATE device_groups SET record = ? WHERE seq = ?");
        if (!update.ok() || !update.bindBlob(1, &group, sizeof group) || !update.bindInt(2, seq)
            || !update.run())
            return failed(db, "cms_db_saveDeviceGroup");
    }
    return db.commit() ? CMS_DB_OK : failed(db, "cms_db_saveDeviceGroup");
}

int cms_db_removeDeviceGroup(const char *owner, const char *name)
{
    STAVEL_LOCKED(db);
    if (!owner || !name)
        return CMS_DB_BAD_ARGUMENT;
    StavelStatement q(db, "DELETE FROM device_groups WHERE owner = ? AND name = ?");
    if (!q.ok() || !q.bindBlob(1, argText(owner))
        || !q.bindBlob(2, std::string(name, strnlen(name, sizeof(StavelGroupRow::szGroupName))))
        || !q.run())
        return failed(db, "cms_db_removeDeviceGroup");
    return CMS_DB_OK;
}

// ---- recorder channel names --------------------------------------------------------

int cms_db_getNVRChannelName(const char *owner, const char *device, TNvrChannelName *records,
                             int *count)
{
    StavelChannelNameRow *rows = toLayout(records);
    STAVEL_LOCKED(db);
    if (!owner || !device || !validCount(count) || (*count > 0 && !rows))
        return CMS_DB_BAD_ARGUMENT;
    const int capacity = *count;
    *count = 0;
    std::memset(rows, 0, sizeof(StavelChannelNameRow) * size_t(capacity));
    StavelStatement q(db, "SELECT channel, record FROM nvr_channel_names WHERE owner = ? "
                          "AND device = ? AND channel BETWEEN 1 AND ? ORDER BY channel");
    if (!q.ok() || !q.bindBlob(1, argText(owner)) || !q.bindBlob(2, argText(device))
        || !q.bindInt(3, capacity))
        return failed(db, "cms_db_getNVRChannelName");
    int rc;
    int highest = 0;
    while ((rc = q.step()) == SQLITE_ROW) {
        const int channel = int(q.integer(0));
        const std::string block = q.blob(1);
        if (block.size() != sizeof(StavelChannelNameRow))
            continue;
        // Channel n sits at index n - 1; unnamed channels stay zeroed.
        std::memcpy(&rows[channel - 1], block.data(), block.size());
        highest = std::max(highest, channel);
    }
    *count = highest;
    if (rc != SQLITE_DONE)
        return failed(db, "cms_db_getNVRChannelName");
    return CMS_DB_OK;
}

int cms_db_saveNVRChannelName(const TNvrChannelName *stored)
{
    const StavelChannelNameRow *record = toLayout(stored);
    STAVEL_LOCKED(db);
    if (!record || record->iChannel < 1)
        return CMS_DB_BAD_ARGUMENT;
    StavelStatement q(db, "INSERT INTO nvr_channel_names (owner, device, channel, record) "
                          "VALUES (?, ?, ?, ?) ON CONFLICT (owner, device, channel) "
                          "DO UPDATE SET record = excluded.record");
    if (!q.ok() || !q.bindBlob(1, fieldText(record->szOwner, sizeof record->szOwner))
        || !q.bindBlob(2, fieldText(record->szDevId, sizeof record->szDevId))
        || !q.bindInt(3, record->iChannel) || !q.bindBlob(4, record, sizeof *record) || !q.run())
        return failed(db, "cms_db_saveNVRChannelName");
    return CMS_DB_OK;
}

// ---- users -------------------------------------------------------------------------

int cms_db_loadUser(TDbUserInfo *records, int *count)
{
    StavelUserRow *rows = toLayout(records);
    STAVEL_LOCKED(db);
    if (!validCount(count) || (*count > 0 && !rows))
        return CMS_DB_BAD_ARGUMENT;
    const int capacity = *count;
    *count = 0;
    StavelStatement q(db, "SELECT id, record, password FROM users ORDER BY id");
    if (!q.ok())
        return failed(db, "cms_db_loadUser");
    int n = 0;
    int rc;
    while ((rc = q.step()) == SQLITE_ROW && n < capacity) {
        const std::string block = q.blob(1);
        if (block.size() != sizeof(StavelUserRow))
            continue;
        std::memcpy(&rows[n], block.data(), block.size());
        rows[n].id = int(q.integer(0));
        unsealField(db, q.blob(2), rows[n].password, sizeof rows[n].password, kUserPasswordLabel);
        ++n;
    }
    *count = n;
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        return failed(db, "cms_db_loadUser");
    return CMS_DB_OK;
}

int cms_db_saveUser(TDbUserInfo *records, int count)
{
    StavelUserRow *rows = toLayout(records);
    STAVEL_LOCKED(db);
    if (count < 0 || (count > 0 && !rows))
        return CMS_DB_BAD_ARGUMENT;
    if (!db.begin())
        return failed(db, "cms_db_saveUser");
    for (int i = 0; i < count; ++i) {
        StavelUserRow &row = rows[i];
        StavelUserRow block = row;
        std::memset(block.password, 0, sizeof block.password);
        std::string sealed;
        bool isNull = true;
        const int rc = sealField(db, row.password, sizeof row.password, kUserPasswordLabel,
                                 sealed, isNull);
        if (rc != CMS_DB_OK) {
            db.rollback();
            return rc;
        }
        // id 0 asks for a new row; an id that is not stored yet is created with that id.
        StavelStatement q(db, "INSERT INTO users (id, name, type, record, password) "
                              "VALUES (?, ?, ?, ?, ?) ON CONFLICT (id) DO UPDATE SET "
                              "name = excluded.name, type = excluded.type, "
                              "record = excluded.record, password = excluded.password");
        const bool bound = q.ok()
            && (row.id > 0 ? q.bindInt(1, row.id) : sqlite3_bind_null(q.get(), 1) == SQLITE_OK)
            && q.bindBlob(2, fieldText(row.name, sizeof row.name)) && q.bindInt(3, row.type)
            && q.bindBlob(4, &block, sizeof block)
            && (isNull ? sqlite3_bind_null(q.get(), 5) == SQLITE_OK : q.bindBlob(5, sealed));
        if (!bound || !q.run())
            return failed(db, "cms_db_saveUser");
        if (row.id <= 0)
            row.id = int(sqlite3_last_insert_rowid(db.handle()));
    }
    return db.commit() ? CMS_DB_OK : failed(db, "cms_db_saveUser");
}

int cms_db_delUser(const char *name)
{
    STAVEL_LOCKED(db);
    if (!name)
        return CMS_DB_BAD_ARGUMENT;
    StavelStatement q(db, "DELETE FROM users WHERE name = ?");
    if (!q.ok() || !q.bindBlob(1, std::string(name, strnlen(name, sizeof(StavelUserRow::name))))
        || !q.run())
        return failed(db, "cms_db_delUser");
    return CMS_DB_OK;
}

int cms_db_delUser(const char *name, int type)
{
    STAVEL_LOCKED(db);
    if (!name)
        return CMS_DB_BAD_ARGUMENT;
    StavelStatement q(db, "DELETE FROM users WHERE name = ? AND type = ?");
    if (!q.ok() || !q.bindBlob(1, std::string(name, strnlen(name, sizeof(StavelUserRow::name))))
        || !q.bindInt(2, type) || !q.run())
        return failed(db, "cms_db_delUser");
    return CMS_DB_OK;
}

int cms_db_checkUser(const char *user, const char *password)
{
    STAVEL_LOCKED(db);
    if (!user || !password)
        return CMS_DB_BAD_ARGUMENT;
    // Only local users log in locally; a cloud row of the same name proves nothing here.
    StavelStatement q(db, "SELECT password FROM users WHERE name = ? AND type = 0 ORDER BY id");
    if (!q.ok() || !q.bindBlob(1, std::string(user, strnlen(user, sizeof(StavelUserRow::name)))))
        return failed(db, "cms_db_checkUser");
    char given[sizeof(StavelUserRow::password)] = {};
    std::memcpy(given, password, std::min(strnlen(password, 4096), sizeof given - 1));
    bool anyUser = false;
    int rc;
    while ((rc = q.step()) == SQLITE_ROW) {
        anyUser = true;
        char stored[sizeof(StavelUserRow::password)];
        unsealField(db, q.blob(0), stored, sizeof stored, kUserPasswordLabel);
        // Compare the texts as the form keeps them (up to the terminator, 31 at most).
        char storedText[sizeof stored] = {};
        std::memcpy(storedText, stored, strnlen(stored, sizeof stored - 1));
        const bool match = CRYPTO_memcmp(storedText, given, sizeof given) == 0;
        OPENSSL_cleanse(stored, sizeof stored);
        OPENSSL_cleanse(storedText, sizeof storedText);
        if (match) {
            OPENSSL_cleanse(given, sizeof given);
            return CMS_DB_OK;
        }
    }
    OPENSSL_cleanse(given, sizeof given);
    if (rc != SQLITE_DONE)
        return failed(db, "cms_db_checkUser");
    return anyUser ? CMS_DB_MISMATCH : CMS_DB_NOT_FOUND;
}

// ---- recording strategies ----------------------------------------------------------

int cms_db_getRecordScheme(const char *owner, RecordScheme *records, int *count)
{
    StavelSchemeRow *rows = toLayout(records);
    STAVEL_LOCKED(db);
    return loadOwnerRows(db, "SELECT record FROM record_schemes WHERE owner = ? ORDER BY seq", "cms_db_getRecordScheme", owner,
                         rows, count);
}

int cms_db_saveRecordScheme(const char *owner, const RecordScheme *records, int count)
{
    const StavelSchemeRow *schemes = toLayout(records);
    STAVEL_LOCKED(db);
    if (!owner || count < 0 || (count > 0 && !schemes))
        return CMS_DB_BAD_ARGUMENT;
    const std::string ownerKey = argText(owner);
    if (!db.begin())
        return failed(db, "cms_db_saveRecordScheme");
    for (int i = 0; i < count; ++i) {
        StavelStatement q(db, "INSERT INTO record_schemes (owner, name, record) VALUES (?, ?, ?) "
                              "ON CONFLICT (owner, name) DO UPDATE SET record = excluded.record");
        if (!q.ok() || !q.bindBlob(1, ownerKey)
            || !q.bindBlob(2, fieldText(schemes[i].schName, sizeof schemes[i].schName))
            || !q.bindBlob(3, &schemes[i], sizeof schemes[i]) || !q.run())
            return failed(db, "cms_db_saveRecordScheme");
    }
    return db.commit() ? CMS_DB_OK : failed(db, "cms_db_saveRecordScheme");
}

int cms_db_delRecordScheme(const char *owner, const RecordScheme *records, int count)
{
    const StavelSchemeRow *schemes = toLayout(records);
    STAVEL_LOCKED(db);
    if (!owner || count < 0 || (count > 0 && !schemes))
        return CMS_DB_BAD_ARGUMENT;
    const std::string ownerKey = argText(owner);
    if (!db.begin())
        return failed(db, "cms_db_delRecordScheme");
    for (int i = 0; i < count; ++i) {
        StavelStatement q(db, "DELETE FROM record_schemes WHERE owner = ? AND name = ?");
        if (!q.ok() || !q.bindBlob(1, ownerKey)
            || !q.bindBlob(2, fieldText(schemes[i].schName, sizeof schemes[i].schName)) || !q.run())
            return failed(db, "cms_db_delRecordScheme");
    }
    return db.commit() ? CMS_DB_OK : failed(db, "cms_db_delRecordScheme");
}

// ---- device-cloud client id --------------------------------------------------------

int cms_db_loadViotTokenInfo(char *token, char *clientId, int tokenSize, int clientIdSize)
{
    if (token && tokenSize > 0)
        token[0] = '\0';   // no token is kept
    if (clientId && clientIdSize > 0)
        clientId[0] = '\0';
    STAVEL_LOCKED(db);
    StavelStatement q(db, "SELECT client_id FROM viot_client WHERE id = 1");
    if (!q.ok())
        return failed(db, "cms_db_loadViotTokenInfo");
    const int rc = q.step();
    if (rc == SQLITE_DONE)
        return CMS_DB_NOT_FOUND;
    if (rc != SQLITE_ROW)
        return failed(db, "cms_db_loadViotTokenInfo");
    const std::string id = q.blob(0);
    if (clientId && clientIdSize > 0) {
        const size_t n = std::min(id.size(), size_t(clientIdSize - 1));
        std::memcpy(clientId, id.data(), n);
        clientId[n] = '\0';
    }
    return CMS_DB_OK;
}

int cms_db_saveViotClientId(const char *clientId)
{
    STAVEL_LOCKED(db);
    if (!clientId)
        return CMS_DB_BAD_ARGUMENT;
    StavelStatement q(db, "INSERT INTO viot_client (id, client_id) VALUES (1, ?) "
                          "ON CONFLICT (id) DO UPDATE SET client_id = excluded.client_id");
    if (!q.ok() || !q.bindBlob(1, argText(clientId)) || !q.run())
        return failed(db, "cms_db_saveViotClientId");
    return CMS_DB_OK;
}
