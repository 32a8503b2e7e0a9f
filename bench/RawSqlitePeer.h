// The peer of the registry and store benchmarks: plain SQLite on a file of its own with a table
// equal to the registry's value table, the same journal settings, prepared statements, no layer
// above. Point reads and value writes (autocommit and in an explicit transaction).
#pragma once

#include <sqlite3.h>

#include <cstdlib>
#include <string>

class RawSqlitePeer {
public:
    explicit RawSqlitePeer(const std::string& file) {
        if (sqlite3_open(file.c_str(), &m_db) != SQLITE_OK)
            std::abort();
        exec("PRAGMA journal_mode=WAL");
        exec("PRAGMA synchronous=NORMAL");
        exec("CREATE TABLE IF NOT EXISTS vals(id INTEGER PRIMARY KEY AUTOINCREMENT, key INTEGER NOT NULL,"
             " lname TEXT NOT NULL, name TEXT NOT NULL, type INTEGER NOT NULL, data BLOB NOT NULL,"
             " UNIQUE(key, lname))");
        exec("BEGIN");
        for (int i = 0; i < 40; ++i) {
            const std::string n = "param" + std::to_string(i);
            exec(("INSERT OR IGNORE INTO vals(key, lname, name, type, data) VALUES(1, '" + n + "', '" + n +
                  "', 1, '12345')")
                     .c_str());
        }
        exec("COMMIT");
        prepare("SELECT type, data FROM vals WHERE key = 1 AND lname = ?1", &m_select);
        prepare("UPDATE vals SET data = ?2 WHERE key = 1 AND lname = ?1", &m_update);
        prepare("BEGIN", &m_begin);
        prepare("COMMIT", &m_commit);
    }
    ~RawSqlitePeer() {
        for (sqlite3_stmt* st : {m_select, m_update, m_begin, m_commit})
            sqlite3_finalize(st);
        sqlite3_close(m_db);
    }

    // One value read by its name; the bytes of its data.
    int read(const char* name) {
        sqlite3_bind_text(m_select, 1, name, -1, SQLITE_STATIC);
        int n = -1;
        if (sqlite3_step(m_select) == SQLITE_ROW)
            n = sqlite3_column_bytes(m_select, 1);
        sqlite3_reset(m_select);
        return n;
    }
    // One value rewritten, a transaction of its own (autocommit).
    bool write(const char* name, const char* data) {
        sqlite3_bind_text(m_update, 1, name, -1, SQLITE_STATIC);
        sqlite3_bind_blob(m_update, 2, data, static_cast<int>(std::char_traits<char>::length(data)),
                          SQLITE_STATIC);
        const bool ok = sqlite3_step(m_update) == SQLITE_DONE;
        sqlite3_reset(m_update);
        return ok;
    }
    void begin() { step(m_begin); }
    void commit() { step(m_commit); }

private:
    void exec(const char* sql) {
        if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            std::abort();
    }
    void prepare(const char* sql, sqlite3_stmt** st) {
        if (sqlite3_prepare_v2(m_db, sql, -1, st, nullptr) != SQLITE_OK)
            std::abort();
    }
    static void step(sqlite3_stmt* st) {
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_select = nullptr;
    sqlite3_stmt* m_update = nullptr;
    sqlite3_stmt* m_begin = nullptr;
    sqlite3_stmt* m_commit = nullptr;
};
