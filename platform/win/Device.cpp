// Device nodes and regular files behind the Win32 file and device calls.
#include "Device.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <strings.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "LastError.h"

namespace {

// Win32 file and device calls are carried out on Linux descriptors, each owned by a kernel object
// whose kind tells a device from a regular file. CreateFileA picks the opener by the name's
// prefix; both openers test the type of what they opened before they make a handle. Later calls
// turn the handle back into its object, with the kind they need, and go on with its descriptor.
// Failed system calls mostly reach the caller as last errors through K4ErrorFromErrno. Identity
// queries by handle and by name share one path, so their results can be compared field by field.
constexpr const char* kVxdName = "\\\\.\\K4ONLINX.VXD";
constexpr const char* kVxdDefaultNode = "/dev/k4onlinx";
// Without the escapes this is four characters long, the count that CreateFileA compares; change
// both together.
constexpr const char* kDevicePrefix = "\\\\.\\";
constexpr mode_t kDefaultFileMode = 0666;

// Owns its descriptor: destroying the object closes it. The openers make the object only after
// their checks have passed, so until then each failing path has to close the descriptor itself.
struct FdObject : K4KernelObject {
    explicit FdObject(Kind k) : K4KernelObject(k) {}
    ~FdObject() override {
        if (fd >= 0)
            ::close(fd);
    }
    int fd = -1;
};

// The cast holds because openDevice and openFile create an FdObject for both kinds asked for here.
// Callers test for nullptr before they use the result.
FdObject* asObject(HANDLE h, K4KernelObject::Kind kind) {
    return static_cast<FdObject*>(K4HandleObject(h, kind));
}

// The whole name is compared without regard to case. The caller's access and disposition are not
// passed in: the node is opened for reading and writing, and never created.
HANDLE openDevice(LPCSTR lpFileName) {
    if (::strcasecmp(lpFileName, kVxdName) != 0) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    const char* node = std::getenv("K4_VXD_DEVICE");
    if (node == nullptr || *node == '\0')
        node = kVxdDefaultNode;
    const int fd = ::open(node, O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        SetLastError(K4ErrorFromErrno(errno));
        return INVALID_HANDLE_VALUE;
    }
    // The type is read from the open descriptor and not from the path, so the node tested is the
    // node used, even if the name is changed meanwhile.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) {
        ::close(fd);
        SetLastError(ERROR_NOT_SUPPORTED);
        return INVALID_HANDLE_VALUE;
    }
    auto* dev = new FdObject(K4KernelObject::Kind::Device);
    dev->fd = fd;
    SetLastError(ERROR_SUCCESS);
    return dev;
}

// Opens without creating first where the disposition allows both, so that the caller learns
// whether the file was there; a file made or removed in between is tried once more.
int openFileDescriptor(const char* name, int flags, DWORD disposition, mode_t mode, bool& existed) {
    existed = false;
    switch (disposition) {
    case CREATE_NEW:
        return ::open(name, flags | O_CREAT | O_EXCL, mode);
    case OPEN_EXISTING:
        existed = true;
        return ::open(name, flags);
    case TRUNCATE_EXISTING:
        existed = true;
        return ::open(name, flags | O_TRUNC);
    case OPEN_ALWAYS:
    // O_EXCL on the creating open is what makes the answer in existed reliable: success there
    // means this call made the file. If the file appears between the two opens, EEXIST leads to
    // the second attempt, which normally opens it.
    case CREATE_ALWAYS: {
        const int truncate = disposition == CREATE_ALWAYS ? O_TRUNC : 0;
        for (int attempt = 0; attempt < 2; ++attempt) {
            int fd = ::open(name, flags | truncate);
            if (fd >= 0 || errno != ENOENT) {
                existed = fd >= 0;
                return fd;
            }
            fd = ::open(name, flags | O_CREAT | O_EXCL, mode);
            if (fd >= 0 || errno != EEXIST)
                return fd;
        }
        // Both attempts met a missing file and then an existing name, as with a symbolic link
        // whose target is missing. errno is still EEXIST, so the caller reports
        // ERROR_ALREADY_EXISTS.
        return -1;
    }
    default:
        errno = EINVAL;
        return -1;
    }
}

HANDLE openFile(LPCSTR lpFileName, DWORD dwDesiredAccess, const SECURITY_ATTRIBUTES* sa, DWORD disposition,
                DWORD flags) {
    // GENERIC_ALL counts as both reading and writing. Append mode holds only without write access:
    // GENERIC_READ with FILE_APPEND_DATA gives O_RDWR and O_APPEND, while GENERIC_WRITE with
    // FILE_APPEND_DATA writes at the file position.
    const bool read = (dwDesiredAccess & (GENERIC_READ | GENERIC_ALL)) != 0;
    const bool write = (dwDesiredAccess & (GENERIC_WRITE | GENERIC_ALL)) != 0;
    const bool append = !write && (dwDesiredAccess & FILE_APPEND_DATA) != 0;
    // Refused before anything is opened, so a bad request neither creates nor empties a file. The
    // dispositions that truncate need full write access; FILE_APPEND_DATA alone is not enough.
    if (*lpFileName == '\0' || (flags & FILE_FLAG_DELETE_ON_CLOSE) != 0 ||
        ((disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING) && !write)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    // Non-blocking, so that a pipe planted at the name cannot hold the opener; it is refused below.
    int oflags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    // Access that asks for neither writing nor appending ends as O_RDONLY, also when no read bit
    // is set.
    oflags |= (write || append) ? (read ? O_RDWR : O_WRONLY) : O_RDONLY;
    if (append)
        oflags |= O_APPEND;
    // O_NOFOLLOW concerns the last part of the path only; links in the folders before it are still
    // followed.
    if ((flags & FILE_FLAG_OPEN_REPARSE_POINT) != 0)
        oflags |= O_NOFOLLOW;
    // The umask narrows either mode when the file is created: 0666 under a umask of 022 becomes
    // 0644. For a file that is already there the mode has no effect.
    const mode_t mode = sa != nullptr ? static_cast<mode_t>(K4SecurityMode(sa)) : kDefaultFileMode;
    bool existed = false;
    const int fd = openFileDescriptor(lpFileName, oflags, disposition, mode, existed);
    if (fd < 0) {
        // ENXIO: a pipe without a reader or a device without its driver, no regular file either way.
        SetLastError(errno == ENXIO ? ERROR_ACCESS_DENIED : K4ErrorFromErrno(errno));
        return INVALID_HANDLE_VALUE;
    }
    // A folder can be opened for reading and is turned away here; opened for writing it already
    // failed with EISDIR. Both ways the caller sees ERROR_ACCESS_DENIED.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    auto* file = new FdObject(K4KernelObject::Kind::File);
    file->fd = fd;
    // OPEN_EXISTING and TRUNCATE_EXISTING also set existed, but for them a present file is the
    // plain case, so the disposition is tested as well. The last error is set on success too,
    // because callers learn from it whether the file was new.
    SetLastError(existed && (disposition == OPEN_ALWAYS || disposition == CREATE_ALWAYS)
                     ? ERROR_ALREADY_EXISTS
                     : ERROR_SUCCESS);
    return file;
}

// Expects type, links, owner, inode, size and device to be filled in; identityByStatx provides
// just these and leaves the times at zero.
void identityOf(const struct stat& st, K4FILE_IDENTITY* id) {
    id->device = static_cast<std::uint64_t>(st.st_dev);
    id->inode = static_cast<std::uint64_t>(st.st_ino);
    id->size = static_cast<std::uint64_t>(st.st_size);
    id->links = static_cast<std::uint32_t>(st.st_nlink);
    id->bRegular = S_ISREG(st.st_mode) ? TRUE : FALSE;
    // The effective user is asked for once per process, at the first call; a later change of user
    // does not alter bOwnedByCaller.
    static const uid_t s_euid = ::geteuid();
    id->bOwnedByCaller = st.st_uid == s_euid ? TRUE : FALSE;
}

FILETIME fileTimeOf(const timespec& t) {
    return K4FileTimeFromUnix(t.tv_sec, t.tv_nsec);
}

} // namespace

// Several causes share one Win32 error, so the errno cannot be recovered from it. Pass errno on
// before another call can overwrite it; a value not listed, such as EIO, becomes
// ERROR_GEN_FAILURE.
DWORD K4ErrorFromErrno(int e) {
    switch (e) {
    case ENOENT:
        return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
        return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case ELOOP:
    case EISDIR:
        return ERROR_ACCESS_DENIED;
    case EEXIST:
        return ERROR_ALREADY_EXISTS;
    case ENOSPC:
    case EDQUOT:
        return ERROR_DISK_FULL;
    case ENOTTY:
    case ENXIO:
    case ENODEV:
    case EOPNOTSUPP:
        return ERROR_NOT_SUPPORTED;
    case EINVAL:
    case ENAMETOOLONG:
        return ERROR_INVALID_PARAMETER;
    default:
        return ERROR_GEN_FAILURE;
    }
}

HANDLE CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD,
                   const SECURITY_ATTRIBUTES* lpSecurityAttributes, DWORD dwCreationDisposition,
                   DWORD dwFlagsAndAttributes, HANDLE) {
    if (lpFileName == nullptr) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    // Only this exact spelling leads to a device; the same name with forward slashes is treated as
    // a file path. An empty name also goes to openFile, which refuses it.
    if (::strncmp(lpFileName, kDevicePrefix, 4) == 0)
        return openDevice(lpFileName);
    return openFile(lpFileName, dwDesiredAccess, lpSecurityAttributes, dwCreationDisposition,
                    dwFlagsAndAttributes);
}

BOOL DeviceIoControl(HANDLE hDevice, DWORD dwIoControlCode, LPVOID lpInBuffer, DWORD nInBufferSize,
                     LPVOID lpOutBuffer, DWORD nOutBufferSize, LPDWORD lpBytesReturned, LPVOID) {
    FdObject* dev = asObject(hDevice, K4KernelObject::Kind::Device);
    if (dev == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // The node gets the caller's pointers and sizes, not copies of the data. The returned count
    // starts at 0, so a request that leaves it alone reports no bytes. On failure *lpBytesReturned
    // is not touched.
    K4DeviceIoBuffer io{lpInBuffer, nInBufferSize, lpOutBuffer, nOutBufferSize, 0};
    if (::ioctl(dev->fd, static_cast<unsigned long>(dwIoControlCode), &io) < 0) {
        SetLastError(K4ErrorFromErrno(errno));
        return FALSE;
    }
    if (lpBytesReturned != nullptr)
        *lpBytesReturned = io.returned;
    return TRUE;
}

// Repeats until everything is written: for 10 bytes, a write of 6 is followed by one for the
// remaining 4. A signal before any byte was taken just repeats the call. On an error the bytes
// already written stay in the file and are counted in the result; a count of 0 makes no system
// call.
DWORD K4WriteDescriptor(int fd, const void* data, DWORD n) {
    const char* bytes = static_cast<const char*>(data);
    DWORD done = 0;
    while (done < n) {
        const ssize_t w = ::write(fd, bytes + done, n - done);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0) {
            SetLastError(w < 0 ? K4ErrorFromErrno(errno) : ERROR_DISK_FULL);
            break;
        }
        done += static_cast<DWORD>(w);
    }
    return done;
}

BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite, LPDWORD lpNumberOfBytesWritten,
               LPVOID lpOverlapped) {
    // Cleared before the checks, so a refused call reports 0 bytes. After a partial write the
    // count holds what reached the file although the result is FALSE.
    if (lpNumberOfBytesWritten != nullptr)
        *lpNumberOfBytesWritten = 0;
    FdObject* file = asObject(hFile, K4KernelObject::Kind::File);
    if (file == nullptr || lpOverlapped != nullptr || (lpBuffer == nullptr && nNumberOfBytesToWrite != 0)) {
        SetLastError(file == nullptr ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const DWORD done = K4WriteDescriptor(file->fd, lpBuffer, nNumberOfBytesToWrite);
    if (lpNumberOfBytesWritten != nullptr)
        *lpNumberOfBytesWritten = done;
    return done == nNumberOfBytesToWrite ? TRUE : FALSE;
}

int K4FileDescriptor(HANDLE hFile) {
    const FdObject* file = asObject(hFile, K4KernelObject::Kind::File);
    return file != nullptr ? file->fd : -1;
}

BOOL GetFileSizeEx(HANDLE hFile, LARGE_INTEGER* lpFileSize) {
    FdObject* file = asObject(hFile, K4KernelObject::Kind::File);
    struct stat st {};
    // The order matters: fstat uses the file's descriptor and may run only once the handle is
    // known to be good.
    if (file == nullptr || lpFileSize == nullptr || ::fstat(file->fd, &st) != 0) {
        SetLastError(file == nullptr ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    lpFileSize->QuadPart = static_cast<LONGLONG>(st.st_size);
    return TRUE;
}

// Works on the name alone and needs no handle. A folder is not removed: unlink fails on it.
BOOL DeleteFileA(LPCSTR lpFileName) {
    if (lpFileName == nullptr || ::unlink(lpFileName) != 0) {
        SetLastError(lpFileName == nullptr ? ERROR_INVALID_PARAMETER : K4ErrorFromErrno(errno));
        return FALSE;
    }
    return TRUE;
}

BOOL GetFileAttributesExA(LPCSTR lpFileName, GET_FILEEX_INFO_LEVELS fInfoLevelId, LPVOID lpFileInformation) {
    struct stat st {};
    if (lpFileName == nullptr || fInfoLevelId != GetFileExInfoStandard || lpFileInformation == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // lstat describes a link itself, so the attribute, times and size below all belong to the same
    // object.
    if (::lstat(lpFileName, &st) != 0) {
        SetLastError(K4ErrorFromErrno(errno));
        return FALSE;
    }
    auto* data = static_cast<WIN32_FILE_ATTRIBUTE_DATA*>(lpFileInformation);
    data->dwFileAttributes = S_ISDIR(st.st_mode)   ? FILE_ATTRIBUTE_DIRECTORY
                             : S_ISLNK(st.st_mode) ? FILE_ATTRIBUTE_REPARSE_POINT
                                                   : FILE_ATTRIBUTE_NORMAL;
    data->ftCreationTime = fileTimeOf(st.st_ctim);
    data->ftLastAccessTime = fileTimeOf(st.st_atim);
    data->ftLastWriteTime = fileTimeOf(st.st_mtim);
    // Split into two halves: 5 GiB is 0x140000000, giving a high part of 1 and a low part of
    // 0x40000000.
    const auto size = static_cast<std::uint64_t>(st.st_size);
    data->nFileSizeHigh = static_cast<DWORD>(size >> 32);
    data->nFileSizeLow = static_cast<DWORD>(size);
    return TRUE;
}

BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead,
              OVERLAPPED* lpOverlapped) {
    if (lpNumberOfBytesRead != nullptr)
        *lpNumberOfBytesRead = 0;
    FdObject* file = asObject(hFile, K4KernelObject::Kind::File);
    if (file == nullptr || (lpBuffer == nullptr && nNumberOfBytesToRead != 0)) {
        SetLastError(file == nullptr ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The two offset halves form one 64-bit position: OffsetHigh 1 and Offset 0x10 read at
    // 0x100000010. A signal repeats the call with the same arguments, since nothing had been read.
    ssize_t r = 0;
    do {
        r = lpOverlapped != nullptr
                ? ::pread(file->fd, lpBuffer, nNumberOfBytesToRead,
                          static_cast<off_t>((static_cast<std::uint64_t>(lpOverlapped->OffsetHigh) << 32) |
                                             lpOverlapped->Offset))
                : ::read(file->fd, lpBuffer, nNumberOfBytesToRead);
    } while (r < 0 && errno == EINTR);
    if (r < 0) {
        SetLastError(K4ErrorFromErrno(errno));
        return FALSE;
    }
    // Fewer bytes than asked for is still success, and at the end of the file the result is TRUE
    // with a count of 0. Callers have to look at the count.
    if (lpNumberOfBytesRead != nullptr)
        *lpNumberOfBytesRead = static_cast<DWORD>(r);
    return TRUE;
}

namespace {

// statx without the times: asking for a file's times makes the kernel give the next write a
// fine-grained time stamp, which costs that write an inode update (a writer that looks at its
// file now and then would pay it after every look).
BOOL identityByStatx(int dirFd, LPCSTR path, int flags, K4FILE_IDENTITY* pIdentity) {
    struct statx sx {};
    if (::statx(dirFd, path, flags | AT_STATX_DONT_SYNC,
                STATX_TYPE | STATX_MODE | STATX_NLINK | STATX_UID | STATX_INO | STATX_SIZE, &sx) != 0) {
        SetLastError(K4ErrorFromErrno(errno));
        return FALSE;
    }
    // Copied into a struct stat so that identityOf can do the rest. makedev joins the two halves
    // of the device number into the form st_dev has.
    struct stat st {};
    st.st_dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
    st.st_ino = sx.stx_ino;
    st.st_size = static_cast<off_t>(sx.stx_size);
    st.st_nlink = sx.stx_nlink;
    st.st_mode = sx.stx_mode;
    st.st_uid = sx.stx_uid;
    identityOf(st, pIdentity);
    return TRUE;
}

} // namespace

BOOL K4GetFileIdentity(HANDLE hFile, K4FILE_IDENTITY* pIdentity) {
    FdObject* file = asObject(hFile, K4KernelObject::Kind::File);
    if (file == nullptr || pIdentity == nullptr) {
        SetLastError(file == nullptr ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The empty path with AT_EMPTY_PATH makes statx describe the descriptor itself, so the answer
    // holds even after the file was renamed or removed.
    return identityByStatx(file->fd, "", AT_EMPTY_PATH, pIdentity);
}

BOOL K4GetFileIdentityByName(LPCSTR lpFileName, K4FILE_IDENTITY* pIdentity) {
    if (lpFileName == nullptr || pIdentity == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return identityByStatx(AT_FDCWD, lpFileName, AT_SYMLINK_NOFOLLOW, pIdentity);
}
