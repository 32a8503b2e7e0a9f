// K4RegBackup: the registry copied into a new file through SQLite's online backup interface.
#include "Registry.h"
#include "RegistryConnection.h"

#include <sqlite3.h>

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

LONG fromErrno(int err) {
    switch (err) {
    case EEXIST:
        return ERROR_ALREADY_EXISTS;
    case ENOENT:
    case ENOTDIR:
        return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
        return ERROR_ACCESS_DENIED;
    default:
        return ERROR_CANTWRITE;
    }
}

// Removes the half-made copy and its rollback journal.
void discard(const std::string& file) {
    ::unlink(file.c_str());
    ::unlink((file + "-journal").c_str());
}

} // namespace

LONG K4RegBackup(LPCSTR lpFile) {
    if (lpFile == nullptr || *lpFile == '\0')
        return ERROR_INVALID_PARAMETER;
    const std::string file = lpFile;
    std::lock_guard lock(k4registry::registryMutex());
    k4registry::Connection& c = k4registry::connection();
    if (const LONG st = c.ensureOpen(); st != ERROR_SUCCESS)
        return st;
    // The name is taken first and exclusively, so that nothing that exists there (a file, a link
    // to one elsewhere) is written through; an empty file is a new database to SQLite.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return fromErrno(errno);
    ::fchmod(fd, 0600); // whatever the umask
    ::close(fd);
    sqlite3* dest = nullptr;
    int rc = sqlite3_open_v2(file.c_str(), &dest, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc == SQLITE_OK) {
        // One step for the whole file: it reads a single snapshot of the source, so the copy is
        // consistent however other processes write meanwhile (the log lets them go on).
        sqlite3_backup* b = sqlite3_backup_init(dest, "main", c.db(), "main");
        if (b == nullptr) {
            rc = sqlite3_errcode(dest);
        } else {
            do {
                rc = sqlite3_backup_step(b, -1);
                if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED)
                    sqlite3_sleep(5);
            } while (rc == SQLITE_BUSY || rc == SQLITE_LOCKED);
            const int fin = sqlite3_backup_finish(b);
            if (rc == SQLITE_DONE)
                rc = fin;
        }
    }
    // The copy leaves the log mode it took from the source: a reader of the copy alone (mailed,
    // on a read-only medium) finds everything in the main file and needs no side file.
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(dest, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr);
    const int closed = sqlite3_close(dest);
    if (rc == SQLITE_OK)
        rc = closed;
    if (rc != SQLITE_OK) {
        discard(file);
        return ERROR_CANTWRITE;
    }
    return ERROR_SUCCESS;
}
