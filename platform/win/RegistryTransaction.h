// Several registry calls of one thread as one write transaction: all of them are kept, or none.
#pragma once

#include "RegistryChangeCounter.h"
#include "win32.h"

#include <mutex>

// While an object of this class lives, every registry call of the thread that made it joins one
// SQLite write transaction (each call still all-or-nothing in itself); commit() keeps them all,
// destruction without a commit keeps none. Other threads of the process wait for it to end.
// Transactions nest: an inner one joins the outer, and only the outermost commit writes.
// Begins with the write lock taken (waiting for other processes like any call), so the calls
// inside never wait for another writer half-way.
class K4RegistryTransaction {
public:
    K4RegistryTransaction();
    ~K4RegistryTransaction();
    K4RegistryTransaction(const K4RegistryTransaction&) = delete;
    K4RegistryTransaction& operator=(const K4RegistryTransaction&) = delete;

    // 0 when the transaction began; else the status of the failure (busy, access denied, ...),
    // which every call inside then returns as well.
    LONG status() const { return m_status; }
    // Keeps everything the calls inside did. Returns 0, or the status with which the transaction
    // failed (a call inside that SQLite itself failed, the commit); then nothing is kept.
    LONG commit();

    // After a commit that kept everything: the bump of the shared change counter that told the
    // readers of every process (not done when no counter could be bumped, or when this
    // transaction only joined an outer one and wrote nothing itself).
    const k4registry::ChangeCounter::Bump& bump() const { return m_bump; }
    // After such a commit: the writing calls it kept, failed ones (which changed nothing) included.
    unsigned long writes() const { return m_writes; }

private:
    std::unique_lock<std::recursive_mutex> m_lock;
    LONG m_status = ERROR_SUCCESS;
    bool m_open = false;
    k4registry::ChangeCounter::Bump m_bump;
    unsigned long m_writes = 0;
};

// True while this thread is inside a K4RegistryTransaction (reads then see its uncommitted
// writes, so nothing read may be kept beyond it).
bool K4RegistryInTransaction();

// Inside this thread's K4RegistryTransaction: the writing calls made in it so far, failed ones
// included (0 outside one).
unsigned long K4RegistryTransactionWrites();

// SQLite's data version of this process's registry connection: it moves when another connection
// (of any process) commits, not with this connection's own commits. Inside a transaction, for
// the state the transaction sees. -1 when it cannot be read.
long long K4RegistryDataVersion();
