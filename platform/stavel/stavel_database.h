#pragma once
// The one SQLite connection of the process behind the cms_db_ calls: opening, schema
// and migrations, recovery from a file that is not a database, cached prepared
// statements. Callers hold mutex() for the whole of a call; a transaction holds it for its
// whole length, so the calls it makes (same thread) join it and other threads wait.

#include "stavel_secret_box.h"

#include <sqlite3.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>

class StavelDatabase {
public:
    static StavelDatabase &instance();

    std::recursive_mutex &mutex() { return m_mutex; }

    // Opens the file `path` resolves to (see cms_db_init), or keeps it if already open.
    int open(const std::string &path);
    bool isOpen() const { return m_db != nullptr; }
    sqlite3 *handle() const { return m_db; }
    const std::string &path() const { return m_path; }
    const StavelSecretBox &secrets() const { return m_secrets; }

    // A prepared statement kept for the life of the connection, reset and unbound.
    sqlite3_stmt *statement(const char *sql);
    bool exec(const char *sql);
    // Inside an outer transaction (beginOuter) these join it: begin and commit do nothing,
    // and a rollback dooms the whole of it.
    bool begin();
    bool commit();
    void rollback();
    bool beginOuter();
    bool endOuter(bool keep);   // commits when keep and nothing failed, else rolls back
    bool inOuter() const { return m_outer; }

    void setError(const std::string &text);
    std::string lastError() const;   // under mutex()

    void close() { closeLocked(); }
    long long commitCount() const { return m_commits.load(); }

    static std::string resolvePath(const std::string &path);
    static constexpr int kSchemaVersion = 1;

private:
    StavelDatabase() = default;
    void closeLocked();
    enum class OpenResult { Ok, NotADatabase, Failed };
    OpenResult openFile(const std::string &file, std::string *why);
    bool migrate();
    std::string keepAside(const std::string &file);

    std::recursive_mutex m_mutex;
    bool m_outer = false;
    bool m_outerDoomed = false;
    sqlite3 *m_db = nullptr;
    std::string m_path;
    std::string m_lastError;
    std::map<const char *, sqlite3_stmt *> m_statements;   // keyed by the SQL literal
    StavelSecretBox m_secrets;
    std::atomic<long long> m_commits { 0 };
};

// Binds and clears a cached statement for one use.
class StavelStatement {
public:
    StavelStatement(StavelDatabase &db, const char *sql) : m_stmt(db.statement(sql)) {}
    ~StavelStatement()
    {
        if (m_stmt) {
            sqlite3_reset(m_stmt);
            sqlite3_clear_bindings(m_stmt);
        }
    }
    StavelStatement(const StavelStatement &) = delete;
    StavelStatement &operator=(const StavelStatement &) = delete;

    bool ok() const { return m_stmt != nullptr; }
    sqlite3_stmt *get() const { return m_stmt; }
    bool bindBlob(int i, const void *data, size_t size)
    {
        // A zero-length blob still binds as a blob (never NULL), so keys compare as equal.
        static const char empty = 0;
        return sqlite3_bind_blob(m_stmt, i, size ? data : &empty, int(size), SQLITE_TRANSIENT)
            == SQLITE_OK;
    }
    bool bindBlob(int i, const std::string &bytes) { return bindBlob(i, bytes.data(), bytes.size()); }
    bool bindInt(int i, long long v) { return sqlite3_bind_int64(m_stmt, i, v) == SQLITE_OK; }
    int step() { return sqlite3_step(m_stmt); }
    // Runs a statement that returns no rows.
    bool run() { return step() == SQLITE_DONE; }
    std::string blob(int col) const
    {
        const void *p = sqlite3_column_blob(m_stmt, col);
        const int n = sqlite3_column_bytes(m_stmt, col);
        return p && n > 0 ? std::string(static_cast<const char *>(p), size_t(n)) : std::string();
    }
    long long integer(int col) const { return sqlite3_column_int64(m_stmt, col); }

private:
    sqlite3_stmt *m_stmt;
};
