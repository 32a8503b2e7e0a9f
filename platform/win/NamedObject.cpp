// Named mutexes and file mappings over POSIX shared memory objects of this user (or of the group
// that K4_SHM_GROUP names), checked for owner, mode and size after every open.
#include "NamedObject.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <grp.h>
#include <map>
#include <mutex>
#include <pthread.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ChangeNotification.h"
#include "LastError.h"
#include "Paths.h"
#include "Security.h"

namespace {

// Without attributes a shared object is open to every local user: the facilities that share them
// run under different accounts.
constexpr mode_t kUserMode = 0600;
constexpr mode_t kGroupMode = 0660;
constexpr std::uint32_t kMutexReady = 0x4B344D52;
// How long an opener waits for the creator to size and initialise a new object.
constexpr int kCreatorWaitMs = 2000;
constexpr int kSpinTries = 100;
// Where the folder of the objects is made when the user has no runtime folder.
constexpr const char* kSharedParent = "/dev/shm";

struct SharedMutexBlock {
    std::atomic<std::uint32_t> ready;
    std::uint32_t reserved;
    pthread_mutex_t mutex;
};

struct MutexObject : K4KernelObject {
    MutexObject() : K4KernelObject(Kind::Mutex) {}
    ~MutexObject() override {
        if (block != nullptr)
            ::munmap(block, sizeof(SharedMutexBlock));
    }
    SharedMutexBlock* block = nullptr;
};

struct MappingObject : K4KernelObject {
    MappingObject() : K4KernelObject(Kind::Mapping) {}
    ~MappingObject() override {
        if (fd >= 0)
            ::close(fd);
    }
    int fd = -1;
    bool writable = false;
    std::uint64_t size = 0;
};

// Views by address, so that UnmapViewOfFile knows the length. Never destroyed: views are unmapped
// from static destructors and exit handlers too.
std::mutex g_viewsLock;
std::map<const void*, std::size_t>& views() {
    static auto* v = new std::map<const void*, std::size_t>;
    return *v;
}

DWORD errorFromErrno(int e) {
    switch (e) {
    case ENOENT:
        return ERROR_FILE_NOT_FOUND;
    case EACCES:
    case EPERM:
        return ERROR_ACCESS_DENIED;
    case ENOMEM:
    case ENOSPC:
        return ERROR_NOT_ENOUGH_MEMORY;
    case EEXIST:
        return ERROR_ALREADY_EXISTS;
    case ENAMETOOLONG:
    case EINVAL:
        return ERROR_INVALID_PARAMETER;
    default:
        return ERROR_INVALID_FUNCTION;
    }
}

void sleepMs(int ms) {
    timespec ts{ms / 1000, (ms % 1000) * 1000000L};
    ::nanosleep(&ts, nullptr);
}

// Holds the object's creation lock (flock on the object) for its scope. The creator sizes and
// initialises an object under it, so an opener that gets it sees either a finished object or one
// whose creator died half way, which it then finishes itself. A live creator holds it for
// microseconds; waiting is bounded all the same.
class CreationLock {
public:
    explicit CreationLock(int fd) : fd_(fd) {
        for (int waited = 0; waited <= kCreatorWaitMs; ++waited) {
            if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
                held_ = true;
                return;
            }
            if (errno != EWOULDBLOCK && errno != EINTR)
                return;
            sleepMs(1);
        }
    }
    ~CreationLock() {
        if (held_)
            ::flock(fd_, LOCK_UN);
    }
    CreationLock(const CreationLock&) = delete;
    CreationLock& operator=(const CreationLock&) = delete;
    bool held() const { return held_; }

private:
    int fd_;
    bool held_ = false;
};

std::uint64_t sizeOf(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

// Gives an object that is shorter than `minSize` (new, or left so by a creator that died) its
// size, with its pages reserved: a full shared-memory folder is an error here, not a SIGBUS at
// some later trace point. Call under the creation lock.
bool finishSize(int fd, std::uint64_t minSize) {
    if (sizeOf(fd) >= minSize)
        return true;
    const int rc = ::posix_fallocate(fd, 0, static_cast<off_t>(minSize));
    if (rc == 0)
        return true;
    errno = rc;
    return false;
}

// Who shares the named objects: this user alone, or the members of the group that K4_SHM_GROUP
// names (by name or number) for a deliberate set-up of several accounts.
struct AccessRule {
    bool valid = true;
    bool group = false;
    gid_t gid = 0;
    mode_t mode = kUserMode;
};

AccessRule accessRule() {
    AccessRule rule;
    const char* name = std::getenv("K4_SHM_GROUP");
    if (name == nullptr || *name == '\0')
        return rule;
    rule.group = true;
    rule.mode = kGroupMode;
    char* end = nullptr;
    const unsigned long number = std::strtoul(name, &end, 10);
    if (end != name && *end == '\0') {
        rule.gid = static_cast<gid_t>(number);
        return rule;
    }
    group entry{};
    group* found = nullptr;
    char buffer[4096];
    rule.valid = ::getgrnam_r(name, &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr;
    if (rule.valid)
        rule.gid = found->gr_gid;
    return rule;
}

// An object is used only when it is what this process would have made: a shared memory object of
// this user with mode 0600, or of the configured group with mode 0660. Anything else may be
// another account's attempt to read, forge or stop this user's trace.
bool trusted(int fd, const AccessRule& rule) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    if (rule.group)
        return st.st_gid == rule.gid && (st.st_mode & 07777) == kGroupMode;
    return st.st_uid == ::geteuid() && (st.st_mode & 07777) == kUserMode;
}

// Creates the object exclusively or opens the existing one; `created` tells which. An object that
// fails the owner and mode check is refused with EACCES.
int openShared(const std::string& name, bool create, bool writable, bool& created) {
    created = false;
    const AccessRule rule = accessRule();
    if (!rule.valid) {
        errno = EINVAL;
        return -1;
    }
    const int access = writable ? O_RDWR : O_RDONLY;
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (create) {
            const int fd =
                ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, rule.mode);
            if (fd >= 0) {
                // fchmod, so that the umask does not narrow the group's access.
                if ((rule.group && ::fchown(fd, static_cast<uid_t>(-1), rule.gid) != 0) ||
                    ::fchmod(fd, rule.mode) != 0) {
                    const int e = errno;
                    ::close(fd);
                    ::unlink(name.c_str());
                    errno = e;
                    return -1;
                }
                created = true;
                return fd;
            }
            if (errno != EEXIST)
                return -1;
        }
        const int fd = ::open(name.c_str(), access | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK, 0);
        if (fd >= 0) {
            if (trusted(fd, rule))
                return fd;
            ::close(fd);
            errno = EACCES;
            return -1;
        }
        if (errno == ELOOP)
            errno = EACCES; // a link at the name
        if (errno != ENOENT || !create)
            return -1;
        // Removed between our two calls: try to create it again.
    }
    errno = EAGAIN;
    return -1;
}

// The folder of the named objects, made when missing; FALSE with errno when it is refused.
bool objectFolder(std::string& folder) {
    const AccessRule rule = accessRule();
    if (!rule.valid) {
        errno = EINVAL;
        folder = kSharedParent;
        return false;
    }
    return K4PrivateFolder(kSharedParent, rule.group ? static_cast<long>(rule.gid) : -1, folder) != FALSE;
}

std::string objectFileName(LPCSTR lpName) {
    std::string n = lpName != nullptr ? lpName : "";
    for (const char* ns : {"Global\\", "Local\\"}) {
        const std::size_t len = std::strlen(ns);
        if (n.size() >= len && ::strncasecmp(n.c_str(), ns, len) == 0) {
            n.erase(0, len);
            break;
        }
    }
    for (char& c : n)
        if (c == '\\' || c == '/')
            c = '_';
    const char* prefix = std::getenv("K4_SHM_PREFIX");
    const AccessRule rule = accessRule();
    const std::string owner =
        rule.group ? ".g" + std::to_string(rule.gid) : ".u" + std::to_string(::geteuid());
    return std::string(prefix != nullptr ? prefix : "") + n + owner;
}

// The object's path; FALSE (errno set) when its folder cannot be used.
bool objectPath(LPCSTR lpName, std::string& path) {
    std::string folder;
    const bool ok = objectFolder(folder);
    const int e = errno;
    path = folder + "/" + objectFileName(lpName);
    errno = e;
    return ok;
}

MutexObject* asMutex(HANDLE h) {
    return static_cast<MutexObject*>(K4HandleObject(h, K4KernelObject::Kind::Mutex));
}

MappingObject* asMapping(HANDLE h) {
    return static_cast<MappingObject*>(K4HandleObject(h, K4KernelObject::Kind::Mapping));
}

void initMutex(SharedMutexBlock* block) {
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
    pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
    // Win32 mutexes may be taken again by the thread that owns them.
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&block->mutex, &attr);
    pthread_mutexattr_destroy(&attr);
    block->ready.store(kMutexReady, std::memory_order_release);
}

HANDLE openMutex(LPCSTR lpName, bool create, BOOL initialOwner) {
    if (lpName == nullptr || *lpName == '\0') {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::string name;
    bool created = false;
    const int fd = objectPath(lpName, name) ? openShared(name, create, true, created) : -1;
    if (fd < 0) {
        SetLastError(errorFromErrno(errno));
        return nullptr;
    }
    // A lock of another size is not ours to use (0 bytes: a creator that died, finished below).
    if (const std::uint64_t size = sizeOf(fd); size != 0 && size != sizeof(SharedMutexBlock)) {
        ::close(fd);
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    auto* obj = new MutexObject;
    // A finished mutex is used at once; a new one, or one whose creator died before it was sized
    // or marked ready, is finished under the creation lock (by its creator, or by us).
    const auto map = [&] {
        void* p = ::mmap(nullptr, sizeof(SharedMutexBlock), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        obj->block = p != MAP_FAILED ? static_cast<SharedMutexBlock*>(p) : nullptr;
        return obj->block != nullptr;
    };
    bool ready = !created && sizeOf(fd) >= sizeof(SharedMutexBlock) && map() &&
                 obj->block->ready.load(std::memory_order_acquire) == kMutexReady;
    if (!ready) {
        CreationLock lock(fd);
        if (lock.held() && finishSize(fd, sizeof(SharedMutexBlock)) && (obj->block != nullptr || map())) {
            if (obj->block->ready.load(std::memory_order_acquire) != kMutexReady)
                initMutex(obj->block);
            ready = true;
        }
    }
    const int e = errno;
    ::close(fd);
    if (!ready) {
        if (created)
            ::unlink(name.c_str());
        delete obj;
        SetLastError(e == ENOSPC || e == ENOMEM ? errorFromErrno(e) : ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (initialOwner)
        WaitForSingleObject(obj, INFINITE);
    SetLastError(created || !create ? ERROR_SUCCESS : ERROR_ALREADY_EXISTS);
    return obj;
}

// An existing mapping object keeps the size its creator gave it; one without a size (its creator
// died before sizing it) is given `minSize` under the creation lock. `minSize` 0: an opener that
// cannot know the size waits only for a live creator. Returns the size, 0 when it has none.
std::uint64_t finishedMappingSize(int fd, std::uint64_t minSize) {
    if (const std::uint64_t size = sizeOf(fd); size > 0)
        return size;
    CreationLock lock(fd);
    if (!lock.held())
        return 0;
    if (const std::uint64_t size = sizeOf(fd); size > 0 || minSize == 0)
        return size;
    return finishSize(fd, minSize) ? sizeOf(fd) : 0;
}

// The handle of a mapping object that exists already (fd owned from here on), with its finished
// size and `lastError` set; null with ERROR_INVALID_HANDLE when it has none.
HANDLE existingMapping(int fd, bool writable, std::uint64_t minSize, DWORD lastError) {
    auto* obj = new MappingObject;
    obj->fd = fd;
    obj->writable = writable;
    obj->size = finishedMappingSize(fd, minSize);
    if (obj->size == 0) {
        delete obj;
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    SetLastError(lastError);
    return obj;
}

} // namespace

std::string K4SharedObjectName(LPCSTR lpName) {
    std::string path;
    objectPath(lpName, path);
    return path;
}

std::string K4SharedObjectFolder(bool* usable) {
    std::string folder;
    const bool ok = objectFolder(folder);
    if (usable != nullptr)
        *usable = ok;
    return folder;
}

BOOL K4RemoveNamedObject(LPCSTR lpName) {
    std::string path;
    if (!objectPath(lpName, path) || ::unlink(path.c_str()) != 0) {
        SetLastError(errorFromErrno(errno));
        return FALSE;
    }
    return TRUE;
}

HANDLE CreateMutexA(const SECURITY_ATTRIBUTES* lpMutexAttributes, BOOL bInitialOwner, LPCSTR lpName) {
    return openMutex(lpName, true, bInitialOwner);
}

HANDLE OpenMutexA(DWORD, BOOL, LPCSTR lpName) {
    return openMutex(lpName, false, FALSE);
}

// The lock itself in the shared block, so that a wait or release reads no more than its words.
struct K4MUTEX_REF {
    pthread_mutex_t mutex;
};

K4MUTEX_REF* K4MutexOfHandle(HANDLE hMutex) {
    MutexObject* m = asMutex(hMutex);
    return m != nullptr ? reinterpret_cast<K4MUTEX_REF*>(&m->block->mutex) : nullptr;
}

DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds) {
    if (K4MUTEX_REF* m = K4MutexOfHandle(hHandle))
        return K4WaitForMutex(m, dwMilliseconds);
    if (K4KernelObject* o = K4HandleObject(hHandle, K4KernelObject::Kind::ChangeNotification))
        return K4WaitForChangeNotification(o, dwMilliseconds);
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
}

DWORD K4WaitForMutex(K4MUTEX_REF* pMutex, DWORD dwMilliseconds) {
    if (pMutex == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    pthread_mutex_t* mx = &pMutex->mutex;
    // The uncontended case costs one atomic operation; the deadline is computed only when needed.
    int rc = pthread_mutex_trylock(mx);
    // Holders keep it for a fraction of a microsecond: spinning a little is cheaper than sleeping
    // in the kernel and being woken.
    // The spin only reads the lock word and tries again once it looks free, so that waiters do not
    // fight over its cache line.
    for (int spin = 0; rc == EBUSY && dwMilliseconds != 0 && spin < kSpinTries; ++spin) {
        __builtin_ia32_pause();
        if (__atomic_load_n(&mx->__data.__lock, __ATOMIC_RELAXED) == 0)
            rc = pthread_mutex_trylock(mx);
    }
    if (rc == EBUSY) {
        if (dwMilliseconds == 0)
            return WAIT_TIMEOUT;
        if (dwMilliseconds == INFINITE) {
            rc = pthread_mutex_lock(mx);
        } else {
            timespec deadline{};
            clock_gettime(CLOCK_MONOTONIC, &deadline);
            deadline.tv_sec += dwMilliseconds / 1000;
            deadline.tv_nsec += static_cast<long>(dwMilliseconds % 1000) * 1000000L;
            if (deadline.tv_nsec >= 1000000000L) {
                deadline.tv_sec += 1;
                deadline.tv_nsec -= 1000000000L;
            }
            rc = pthread_mutex_clocklock(mx, CLOCK_MONOTONIC, &deadline);
        }
    }
    switch (rc) {
    case 0:
        return WAIT_OBJECT_0;
    case EOWNERDEAD:
        // The holder died; what it protected may be half written, but the lock is ours and usable.
        pthread_mutex_consistent(mx);
        return WAIT_ABANDONED;
    case ETIMEDOUT:
        return WAIT_TIMEOUT;
    default:
        SetLastError(errorFromErrno(rc));
        return WAIT_FAILED;
    }
}

BOOL ReleaseMutex(HANDLE hMutex) {
    return K4ReleaseMutex(K4MutexOfHandle(hMutex));
}

BOOL K4ReleaseMutex(K4MUTEX_REF* pMutex) {
    if (pMutex == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (pthread_mutex_unlock(&pMutex->mutex) != 0) {
        SetLastError(ERROR_NOT_OWNER);
        return FALSE;
    }
    return TRUE;
}

HANDLE CreateFileMappingA(HANDLE hFile, const SECURITY_ATTRIBUTES* lpAttributes, DWORD flProtect,
                          DWORD dwMaximumSizeHigh, DWORD dwMaximumSizeLow, LPCSTR lpName) {
    const std::uint64_t size = (static_cast<std::uint64_t>(dwMaximumSizeHigh) << 32) | dwMaximumSizeLow;
    if (hFile != INVALID_HANDLE_VALUE || size == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const bool writable = (flProtect & PAGE_READWRITE) != 0;
    int fd = -1;
    bool created = false;
    std::string name;
    if (lpName == nullptr || *lpName == '\0') {
        fd = ::memfd_create("K4mapping", MFD_CLOEXEC);
        created = fd >= 0;
    } else {
        fd = objectPath(lpName, name) ? openShared(name, true, true, created) : -1;
    }
    if (fd < 0) {
        SetLastError(errorFromErrno(errno));
        return nullptr;
    }
    if (!created)
        return existingMapping(fd, writable, size, ERROR_ALREADY_EXISTS);
    auto* obj = new MappingObject;
    obj->fd = fd;
    obj->writable = writable;
    CreationLock lock(fd);
    if (!finishSize(fd, size)) {
        const int e = errno;
        delete obj;
        if (!name.empty())
            ::unlink(name.c_str());
        SetLastError(errorFromErrno(e));
        return nullptr;
    }
    obj->size = sizeOf(fd);
    SetLastError(ERROR_SUCCESS);
    return obj;
}

HANDLE OpenFileMappingA(DWORD dwDesiredAccess, BOOL, LPCSTR lpName) {
    if (lpName == nullptr || *lpName == '\0') {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const bool writable = (dwDesiredAccess & FILE_MAP_WRITE) != 0;
    bool created = false;
    std::string name;
    const int fd = objectPath(lpName, name) ? openShared(name, false, writable, created) : -1;
    if (fd < 0) {
        SetLastError(errorFromErrno(errno));
        return nullptr;
    }
    return existingMapping(fd, writable, 0, ERROR_SUCCESS);
}

LPVOID MapViewOfFile(HANDLE hFileMappingObject, DWORD dwDesiredAccess, DWORD dwFileOffsetHigh,
                     DWORD dwFileOffsetLow, std::size_t dwNumberOfBytesToMap) {
    MappingObject* m = asMapping(hFileMappingObject);
    if (m == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    const std::uint64_t offset = (static_cast<std::uint64_t>(dwFileOffsetHigh) << 32) | dwFileOffsetLow;
    const bool write = (dwDesiredAccess & FILE_MAP_WRITE) != 0 || dwDesiredAccess == FILE_MAP_ALL_ACCESS;
    if (write && !m->writable) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    const long page = ::sysconf(_SC_PAGESIZE);
    if (offset >= m->size || offset % static_cast<std::uint64_t>(page) != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const std::uint64_t length = dwNumberOfBytesToMap == 0 ? m->size - offset : dwNumberOfBytesToMap;
    // A view past the end of the object would fault on first touch.
    if (length > m->size - offset) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    void* p = ::mmap(nullptr, length, PROT_READ | (write ? PROT_WRITE : 0), MAP_SHARED, m->fd,
                     static_cast<off_t>(offset));
    if (p == MAP_FAILED) {
        SetLastError(errorFromErrno(errno));
        return nullptr;
    }
    std::lock_guard<std::mutex> g(g_viewsLock);
    views()[p] = length;
    return p;
}

BOOL UnmapViewOfFile(LPCVOID lpBaseAddress) {
    std::size_t length = 0;
    {
        std::lock_guard<std::mutex> g(g_viewsLock);
        auto it = views().find(lpBaseAddress);
        if (it == views().end()) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        length = it->second;
        views().erase(it);
    }
    ::munmap(const_cast<void*>(lpBaseAddress), length);
    return TRUE;
}

std::uint64_t GetFileMappingSize(HANDLE hFileMappingObject) {
    MappingObject* m = asMapping(hFileMappingObject);
    return m != nullptr ? m->size : 0;
}
