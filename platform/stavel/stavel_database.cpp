#include "stavel_database.h"

#include <QDateTime>
#include <QLoggingCategory>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcStavel, "vantora.stavel")

namespace {

const char kFileName[] = "Vantora.db";
const char kKeyFileName[] = "Vantora.key";

// Each step brings the schema from version (index) to version (index + 1).
const char *const kMigrations[] = {
    // 0 -> 1
    "CREATE TABLE system_config ("
    "  user BLOB PRIMARY KEY,"
    "  record BLOB NOT NULL);"
    "CREATE TABLE json_data ("
    "  key BLOB PRIMARY KEY,"
    "  json BLOB NOT NULL,"
    "  protected INTEGER NOT NULL DEFAULT 0);"
    "CREATE TABLE devices ("
    "  seq INTEGER PRIMARY KEY,"
    "  owner BLOB NOT NULL,"
    "  dev_key BLOB NOT NULL,"
    "  dev_id BLOB NOT NULL,"
    "  kind INTEGER NOT NULL,"
    "  record BLOB NOT NULL,"
    "  password BLOB,"
    "  UNIQUE (owner, dev_key, dev_id));"
    "CREATE TABLE device_groups ("
    "  seq INTEGER PRIMARY KEY AUTOINCREMENT,"
    "  owner BLOB NOT NULL,"
    "  name BLOB NOT NULL,"
    "  record BLOB NOT NULL,"
    "  UNIQUE (owner, name));"
    "CREATE TABLE nvr_channel_names ("
    "  owner BLOB NOT NULL,"
    "  device BLOB NOT NULL,"
    "  channel INTEGER NOT NULL,"
    "  record BLOB NOT NULL,"
    "  PRIMARY KEY (owner, device, channel));"
    "CREATE TABLE users ("
    "  id INTEGER PRIMARY KEY AUTOINCREMENT,"
    "  name BLOB NOT NULL,"
    "  type INTEGER NOT NULL,"
    "  record BLOB NOT NULL,"
    "  password BLOB);"
    "CREATE INDEX users_by_name ON users (name);"
    "CREATE TABLE record_schemes ("
    "  seq INTEGER PRIMARY KEY,"
    "  owner BLOB NOT NULL,"
    "  name BLOB NOT NULL,"
    "  record BLOB NOT NULL,"
    "  UNIQUE (owner, name));"
    "CREATE TABLE viot_client ("
    "  id INTEGER PRIMARY KEY CHECK (id = 1),"
    "  client_id BLOB NOT NULL);",
};
static_assert(sizeof(kMigrations) / sizeof(kMigrations[0]) == StavelDatabase::kSchemaVersion,
              "one migration step per schema version");

std::string lower(std::string s)
{
    for (char &c : s)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return s;
}

bool isDirectory(const std::string &path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool exists(const std::string &path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

} // namespace

StavelDatabase &StavelDatabase::instance()
{
    static StavelDatabase db;
    return db;
}

std::string StavelDatabase::resolvePath(const std::string &given)
{
    std::string path = given;
    for (char &c : path)
        if (c == '\\')
            c = '/';
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    if (path.empty())
        return std::string();

    std::string dir;
    std::string name;
    if (isDirectory(path)) {
        dir = path;
        name = kFileName;
    } else {
        const size_t slash = path.rfind('/');
        dir = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
        if (dir.empty())
            dir = "/";
        name = slash == std::string::npos ? path : path.substr(slash + 1);
        // Callers spell the one database file differently; it is always Vantora.db.
        if (lower(name) == lower(kFileName))
            name = kFileName;
    }
    char real[PATH_MAX];
    if (::realpath(dir.c_str(), real))
        dir = real;
    return dir == "/" ? dir + name : dir + "/" + name;
}

void StavelDatabase::setError(const std::string &text)
{
    m_lastError = text;
    if (!text.empty())
        qCWarning(lcStavel, "%s", text.c_str());
}

std::string StavelDatabase::lastError() const
{
    return m_lastError;
}

void StavelDatabase::closeLocked()
{
    for (auto &entry : m_statements)
        sqlite3_finalize(entry.second);
    m_statements.clear();
    if (m_db)
        sqlite3_close_v2(m_db);
    m_db = nullptr;
    m_path.clear();
    m_secrets.close();
}

StavelDatabase::OpenResult StavelDatabase::openFile(const std::string &file, std::string *why)
{
    // Create the file ourselves so it is owner-only from the first byte; SQLite gives
    // its -wal and -shm files the same mode.
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0) {
        *why = std::string("cannot open: ") + std::strerror(errno);
        return OpenResult::Failed;
    }
    ::fchmod(fd, S_IRUSR | S_IWUSR);
    ::close(fd);

    sqlite3 *db = nullptr;
    int rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                             nullptr);
    if (rc != SQLITE_OK) {
        *why = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close_v2(db);
        return OpenResult::Failed;
    }
    sqlite3_busy_timeout(db, 5000);
    sqlite3_extended_result_codes(db, 0);

    // quick_check reads every page: a foreign or truncated file fails here, not later
    // in the middle of a caller's save.
    sqlite3_stmt *check = nullptr;
    rc = sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &check, nullptr);
    std::string verdict;
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(check);
        if (rc == SQLITE_ROW) {
            const unsigned char *text = sqlite3_column_text(check, 0);
            verdict = text ? reinterpret_cast<const char *>(text) : "";
            rc = SQLITE_OK;
        }
    }
    if (rc != SQLITE_OK && rc != SQLITE_DONE)
        verdict = sqlite3_errmsg(db);
    sqlite3_finalize(check);
    if (rc == SQLITE_NOTADB || rc == SQLITE_CORRUPT || (rc == SQLITE_OK && verdict != "ok")) {
        *why = verdict.empty() ? sqlite3_errstr(rc) : verdict;
        sqlite3_close_v2(db);
        return OpenResult::NotADatabase;
    }
    if (rc != SQLITE_OK && rc != SQLITE_DONE) {
        *why = verdict;
        sqlite3_close_v2(db);
        return OpenResult::Failed;
    }

    char *err = nullptr;
    rc = sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", nullptr,
                      nullptr, &err);
    if (rc != SQLITE_OK) {
        *why = err ? err : sqlite3_errstr(rc);
        sqlite3_free(err);
        sqlite3_close_v2(db);
        return rc == SQLITE_NOTADB || rc == SQLITE_CORRUPT ? OpenResult::NotADatabase
                                                           : OpenResult::Failed;
    }
    sqlite3_commit_hook(db, [](void *counter) {
        ++*static_cast<std::atomic<long long> *>(counter);
        return 0;
    }, &m_commits);
    m_db = db;
    return OpenResult::Ok;
}

std::string StavelDatabase::keepAside(const std::string &file)
{
    const std::string stamp =
        QDateTime::currentDateTime().toString("yyyyMMdd-hhmmss").toStdString();
    std::string aside = file + ".broken-" + stamp;
    for (int n = 2; exists(aside); ++n)
        aside = file + ".broken-" + stamp + "-" + std::to_string(n);
    if (std::rename(file.c_str(), aside.c_str()) != 0)
        return std::string();
    // A journal left beside the broken file belongs to it; it must not be replayed into
    // the fresh database.
    for (const char *suffix : { "-wal", "-shm", "-journal" }) {
        const std::string side = file + suffix;
        if (exists(side))
            std::rename(side.c_str(), (aside + suffix).c_str());
    }
    return aside;
}

bool StavelDatabase::migrate()
{
    if (!exec("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)"))
        return false;
    long long version = 0;
    {
        StavelStatement q(*this, "SELECT max(version) FROM schema_version");
        if (!q.ok() || q.step() != SQLITE_ROW)
            return false;
        version = q.integer(0);
    }
    if (version > kSchemaVersion) {
        // A later program made it: use what we know of it and leave the rest alone.
        qCWarning(lcStavel, "database schema %lld is newer than %d", version, kSchemaVersion);
        return true;
    }
    for (long long v = version; v < kSchemaVersion; ++v) {
        if (!begin())
            return false;
        StavelStatement mark(*this, "INSERT INTO schema_version (version) VALUES (?)");
        if (!exec(kMigrations[v]) || !mark.bindInt(1, v + 1) || !mark.run()) {
            rollback();
            return false;
        }
        if (!commit())
            return false;
    }
    return true;
}

int StavelDatabase::open(const std::string &given)
{
    const std::string file = resolvePath(given);
    if (file.empty()) {
        setError("cms_db_init: no database path");
        return -2;
    }
    if (m_db && file == m_path && exists(file)) {
        if (m_secrets.isOpen())
            return 0;
        std::string keyError;
        const std::string dir = file.substr(0, file.rfind('/'));
        if (!m_secrets.open(dir + "/" + kKeyFileName, &keyError)) {
            setError(keyError);
            return -4;
        }
        return 0;
    }
    closeLocked();
    m_lastError.clear();

    std::string why;
    OpenResult result = openFile(file, &why);
    if (result == OpenResult::NotADatabase) {
        const std::string aside = keepAside(file);
        if (aside.empty()) {
            setError(file + " is not a database (" + why + ") and cannot be moved aside: "
                     + std::strerror(errno));
            return -3;
        }
        setError(file + " is not a database (" + why + "); kept as " + aside
                 + "; a new database was started");
        const std::string broken = m_lastError;
        result = openFile(file, &why);
        m_lastError = broken;
    }
    if (result != OpenResult::Ok) {
        setError(file + ": " + why);
        closeLocked();
        return -3;
    }
    m_path = file;
    if (!migrate()) {
        setError(file + ": schema update failed: " + sqlite3_errmsg(m_db));
        closeLocked();
        return -3;
    }

    const std::string dir = file.substr(0, file.rfind('/'));
    std::string keyError;
    if (!m_secrets.open(dir + "/" + kKeyFileName, &keyError)) {
        // The database stays usable; saving a secret fails until the key can be made.
        setError(keyError);
        return -4;
    }
    if (!keyError.empty())
        setError(keyError);
    return 0;
}

sqlite3_stmt *StavelDatabase::statement(const char *sql)
{
    if (!m_db)
        return nullptr;
    // Once a transaction's part has failed (or SQLite ended it after an I/O error), no
    // later statement may run on its own and keep half of the whole.
    if (m_outer && (m_outerDoomed || sqlite3_get_autocommit(m_db))) {
        m_outerDoomed = true;
        setError("the transaction has failed; nothing more is written in it");
        return nullptr;
    }
    auto it = m_statements.find(sql);
    if (it != m_statements.end())
        return it->second;
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v3(m_db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr)
        != SQLITE_OK) {
        setError(std::string("prepare failed: ") + sqlite3_errmsg(m_db));
        return nullptr;
    }
    m_statements.emplace(sql, stmt);
    return stmt;
}

bool StavelDatabase::exec(const char *sql)
{
    if (!m_db)
        return false;
    char *err = nullptr;
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        setError(std::string("statement failed: ") + (err ? err : sqlite3_errmsg(m_db)));
        sqlite3_free(err);
        return false;
    }
    return true;
}

bool StavelDatabase::begin()
{
    if (m_outer)
        return !m_outerDoomed;
    return exec("BEGIN IMMEDIATE");
}

bool StavelDatabase::commit()
{
    if (m_outer)
        return !m_outerDoomed;
    if (exec("COMMIT"))
        return true;
    rollback();
    return false;
}

void StavelDatabase::rollback()
{
    if (m_outer) {
        m_outerDoomed = true;
        return;
    }
    if (m_db && !sqlite3_get_autocommit(m_db))
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
}

bool StavelDatabase::beginOuter()
{
    if (m_outer || !exec("BEGIN IMMEDIATE"))
        return false;
    m_outer = true;
    m_outerDoomed = false;
    return true;
}

bool StavelDatabase::endOuter(bool keep)
{
    const bool commitIt = keep && !m_outerDoomed && m_db && !sqlite3_get_autocommit(m_db);
    m_outer = false;
    m_outerDoomed = false;
    if (commitIt && exec("COMMIT"))
        return true;
    rollback();
    return false;
}
