// The shared write transaction of several registry calls (see RegistryTransaction.h).
#include "RegistryTransaction.h"
#include "RegistryQuery.h"

using namespace k4registry;

namespace {

constexpr const char* kBegin = "BEGIN IMMEDIATE";
constexpr const char* kCommit = "COMMIT";
constexpr const char* kRollback = "ROLLBACK";

// Runs one statement of the shared transaction; a failure becomes its status.
LONG step(const char* sql) {
    try {
        Query(sql).run();
        return ERROR_SUCCESS;
    } catch (const DbError& e) {
        return statusOf(e.rc, true);
    } catch (const std::bad_alloc&) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

// How many open K4RegistryTransaction objects this thread has: asked before every cached read,
// where a look at the lock would cost more than the read itself.
thread_local int t_open = 0;

} // namespace

K4RegistryTransaction::K4RegistryTransaction() : m_lock(registryMutex()) {
    Connection& c = connection();
    if (c.sharedDepth > 0) {
        ++c.sharedDepth;
        m_open = true;
        ++t_open;
        return;
    }
    if ((m_status = c.ensureOpen()) != ERROR_SUCCESS)
        return;
    if (c.readOnly()) {
        m_status = ERROR_ACCESS_DENIED;
        return;
    }
    if ((m_status = step(kBegin)) != ERROR_SUCCESS)
        return;
    c.sharedDepth = 1;
    c.sharedFailure = ERROR_SUCCESS;
    c.sharedWrites = 0;
    c.forgetSharedKey();
    m_open = true;
    ++t_open;
}

K4RegistryTransaction::~K4RegistryTransaction() {
    if (!m_open)
        return;
    --t_open;
    Connection& c = connection();
    if (--c.sharedDepth > 0) {
        // An inner transaction that ends without its commit spoils the outer one.
        if (c.sharedFailure == ERROR_SUCCESS)
            c.sharedFailure = ERROR_CANCELLED;
        return;
    }
    if (c.db() != nullptr && sqlite3_get_autocommit(c.db()) == 0)
        step(kRollback);
    c.sharedFailure = ERROR_SUCCESS;
    c.forgetSharedKey();
}

LONG K4RegistryTransaction::commit() {
    if (!m_open)
        return m_status;
    m_open = false;
    --t_open;
    Connection& c = connection();
    if (--c.sharedDepth > 0)
        return c.sharedFailure;
    LONG st = c.sharedFailure;
    c.sharedFailure = ERROR_SUCCESS;
    c.forgetSharedKey();
    const bool active = c.db() != nullptr && sqlite3_get_autocommit(c.db()) == 0;
    if (st == ERROR_SUCCESS && active) {
        st = step(kCommit);
        const k4registry::ChangeCounter::Bump bump = c.committed();
        if (st == ERROR_SUCCESS) {
            m_bump = bump;
            m_writes = c.sharedWrites;
            c.afterCommit();
        }
    } else if (st == ERROR_SUCCESS) {
        st = ERROR_CANTWRITE;
    }
    // A commit that failed leaves the transaction open: end it, keeping nothing.
    if (c.db() != nullptr && sqlite3_get_autocommit(c.db()) == 0)
        step(kRollback);
    m_status = st;
    return st;
}

bool K4RegistryInTransaction() {
    return t_open > 0;
}

unsigned long K4RegistryTransactionWrites() {
    std::unique_lock lock(registryMutex(), std::try_to_lock);
    return lock.owns_lock() && connection().sharedDepth > 0 ? connection().sharedWrites : 0;
}

long long K4RegistryDataVersion() {
    long long version = -1;
    const LONG st = withDb(false, [&]() -> LONG {
        Query q("PRAGMA data_version");
        if (q.row())
            version = q.integer(0);
        return ERROR_SUCCESS;
    });
    return st == ERROR_SUCCESS ? version : -1;
}
