// One registry call as one SQLite transaction: cached statements bound and stepped, the
// transaction that commits only success, and the mapping of SQLite failures to statuses.
#pragma once

#include "RegistryConnection.h"

#include <new>
#include <string>
#include <string_view>

namespace k4registry {

// Binds, steps and resets one cached statement.
class Query {
public:
    explicit Query(const char* sql) : st_(connection().statement(sql)) {}
    ~Query() {
        sqlite3_reset(st_);
        sqlite3_clear_bindings(st_);
    }
    Query& bind(int i, const std::string& s) {
        check(sqlite3_bind_text(st_, i, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT));
        return *this;
    }
    Query& bind(int i, sqlite3_int64 v) {
        check(sqlite3_bind_int64(st_, i, v));
        return *this;
    }
    Query& bindBlob(int i, const std::string& b) {
        check(sqlite3_bind_blob(st_, i, b.data(), static_cast<int>(b.size()), SQLITE_TRANSIENT));
        return *this;
    }
    // Without a copy: for text that outlives the query unchanged (a local declared before it, an
    // argument of the function that runs it).
    Query& bindKept(int i, const std::string& s) {
        check(sqlite3_bind_text(st_, i, s.data(), static_cast<int>(s.size()), SQLITE_STATIC));
        return *this;
    }
    Query& bindBlobKept(int i, const std::string& b) {
        check(sqlite3_bind_blob(st_, i, b.data(), static_cast<int>(b.size()), SQLITE_STATIC));
        return *this;
    }
    bool row() {
        const int rc = sqlite3_step(st_);
        if (rc == SQLITE_ROW)
            return true;
        if (rc == SQLITE_DONE)
            return false;
        throw DbError{rc};
    }
    void run() {
        while (row()) {
        }
    }
    sqlite3_int64 integer(int c) const { return sqlite3_column_int64(st_, c); }
    bool isNull(int c) const { return sqlite3_column_type(st_, c) == SQLITE_NULL; }
    // The column's bytes as SQLite holds them, until the next step or the end of the query.
    std::string_view view(int c) const {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_blob(st_, c));
        return p ? std::string_view(p, static_cast<std::size_t>(sqlite3_column_bytes(st_, c)))
                 : std::string_view();
    }
    std::string text(int c) const {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_blob(st_, c));
        return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(st_, c))) : std::string();
    }

private:
    static void check(int rc) {
        if (rc != SQLITE_OK)
            throw DbError{rc};
    }
    sqlite3_stmt* st_;
};

// Prepared once like every other statement: a read is cheaper than parsing BEGIN and COMMIT anew.
class Transaction {
public:
    explicit Transaction(bool write) : write_(write) { Query(write ? kBeginWrite : kBeginRead).run(); }
    ~Transaction() {
        if (done_)
            return;
        try {
            Query(kRollback).run();
        } catch (const DbError&) {
            // Nothing was committed; SQLite ends the transaction itself when it cannot roll back.
        }
    }
    void commit() {
        try {
            Query(kCommit).run();
        } catch (const DbError&) {
            // Whether anything reached the file is not known here: readers look again.
            if (write_)
                connection().committed();
            throw;
        }
        done_ = true;
        if (write_) {
            connection().committed();
            connection().afterCommit();
        }
    }

private:
    static constexpr const char* kBeginWrite = "BEGIN IMMEDIATE";
    static constexpr const char* kBeginRead = "BEGIN";
    static constexpr const char* kCommit = "COMMIT";
    static constexpr const char* kRollback = "ROLLBACK";
    bool write_;
    bool done_ = false;
};

inline LONG statusOf(int rc, bool write) {
    switch (rc & 0xFF) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return ERROR_BUSY;
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
        return ERROR_BADDB;
    case SQLITE_NOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    case SQLITE_READONLY:
    case SQLITE_PERM:
        return ERROR_ACCESS_DENIED;
    default:
        return write ? ERROR_CANTWRITE : ERROR_CANTREAD;
    }
}

// Inside a shared transaction a call is a savepoint: a failing call leaves nothing of itself,
// and what the calls before it did stays for the shared commit.
class Savepoint {
public:
    Savepoint() { Query(kSavepoint).run(); }
    ~Savepoint() {
        if (done_)
            return;
        try {
            Query(kRollbackTo).run();
            Query(kRelease).run();
        } catch (const DbError&) {
            // SQLite rolled the whole transaction back itself; the shared commit learns it.
        }
    }
    void release() {
        Query(kRelease).run();
        done_ = true;
    }

private:
    static constexpr const char* kSavepoint = "SAVEPOINT k4call";
    static constexpr const char* kRollbackTo = "ROLLBACK TO k4call";
    static constexpr const char* kRelease = "RELEASE k4call";
    bool done_ = false;
};

// A call inside the shared transaction of this thread. A failure of SQLite itself spoils the
// shared transaction: its commit then fails and keeps nothing.
// How a writing call may fail. Most may return a failure after they changed something, so
// inside a shared transaction they run in a savepoint. A call that returns failures only before
// its first change needs none: what a savepoint would undo then is a failure of SQLite itself,
// which spoils the whole shared transaction anyway. (A savepoint costs two statements and a copy
// of every page the call changes.)
enum class Failing { Partly, OnlyBeforeChanging };

template <class F> LONG withinShared(bool write, F&& body, Failing failing) {
    Connection& c = connection();
    if (write)
        ++c.sharedWrites;
    if (c.sharedFailure != ERROR_SUCCESS)
        return c.sharedFailure;
    try {
        if (!write || failing == Failing::OnlyBeforeChanging)
            return body();
        Savepoint sp;
        const LONG st = body();
        if (st == ERROR_SUCCESS)
            sp.release();
        return st;
    } catch (const DbError& e) {
        c.sharedFailure = statusOf(e.rc, write);
        return c.sharedFailure;
    } catch (const std::bad_alloc&) {
        c.sharedFailure = ERROR_NOT_ENOUGH_MEMORY;
        return c.sharedFailure;
    }
}

// Runs one call as one transaction. The body returns a status; only success is committed.
template <class F> LONG withDb(bool write, F&& body, Failing failing = Failing::Partly) {
    std::lock_guard lock(registryMutex());
    if (const LONG st = connection().ensureOpen(); st != ERROR_SUCCESS)
        return st;
    if (write && connection().readOnly())
        return ERROR_ACCESS_DENIED;
    if (connection().sharedDepth > 0)
        return withinShared(write, body, failing);
    try {
        Transaction txn(write);
        const LONG st = body();
        if (st == ERROR_SUCCESS)
            txn.commit();
        return st;
    } catch (const DbError& e) {
        return statusOf(e.rc, write);
    } catch (const std::bad_alloc&) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

// A writing call that returns failures only before its first change (Failing::OnlyBeforeChanging).
template <class F> LONG withWriteFailingFirst(F&& body) {
    return withDb(true, body, Failing::OnlyBeforeChanging);
}

} // namespace k4registry
