// The registry's shared change counter (see RegistryChangeCounter.h).
#include "RegistryChangeCounter.h"

#include <cstdlib>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace k4registry {

namespace {

constexpr const char* kSuffix = "-k4shm";
constexpr std::uint64_t kMagic = 0x4B34524743313031; // "K4RGC101"
// One cache line: the layout of Block, the rest kept free for later fields.
constexpr off_t kFileSize = 64;
constexpr mode_t kOthersBits = S_IRWXG | S_IRWXO;

} // namespace

std::string ChangeCounter::resolved(const std::string& registryPath) {
    char* real = ::realpath(registryPath.c_str(), nullptr);
    if (real == nullptr)
        return registryPath;
    std::string path(real);
    std::free(real);
    return path;
}

bool ChangeCounter::open(const std::string& registryPath) {
    close();
    // One counter per registry file, however it was reached: SQLite keeps its journal beside the
    // file a link points at, and so must we, or a process that came through a link and one that
    // named the file itself would count in two files and miss each other's writes.
    m_registryPath = resolved(registryPath);
    // Writers of other users could write the registry without bumping this user's counter.
    struct stat reg {};
    if (::stat(m_registryPath.c_str(), &reg) != 0 || !S_ISREG(reg.st_mode) || reg.st_uid != ::geteuid() ||
        (reg.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return false;
    const std::string path = m_registryPath + kSuffix;
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
              (st.st_mode & kOthersBits) == 0;
    // A new file is sized by whoever comes first; sizing it twice to the same length is harmless.
    if (ok && st.st_size == 0)
        ok = ::ftruncate(fd, kFileSize) == 0 && ::fstat(fd, &st) == 0;
    ok = ok && st.st_size == kFileSize;
    void* p = ok ? ::mmap(nullptr, kFileSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0) : MAP_FAILED;
    if (p == MAP_FAILED) {
        ::close(fd);
        return false;
    }
    auto* block = static_cast<Block*>(p);
    std::uint64_t magic = 0;
    block->magic.compare_exchange_strong(magic, kMagic, std::memory_order_acq_rel);
    if (block->magic.load(std::memory_order_acquire) != kMagic) {
        ::munmap(p, kFileSize);
        ::close(fd);
        return false;
    }
    m_block = block;
    m_fd = fd;
    m_device = st.st_dev;
    m_inode = st.st_ino;
    return true;
}

void ChangeCounter::close() {
    if (m_block != nullptr)
        ::munmap(m_block, kFileSize);
    if (m_fd >= 0)
        ::close(m_fd);
    m_block = nullptr;
    m_fd = -1;
}

bool ChangeCounter::current() const {
    if (m_block == nullptr)
        return false;
    struct stat st {};
    return ::stat((m_registryPath + kSuffix).c_str(), &st) == 0 && st.st_dev == m_device &&
           st.st_ino == m_inode;
}

ChangeCounter::Bump ChangeCounter::bump() {
    Bump b;
    if (m_registryPath.empty())
        return b;
    if (!current()) {
        if (m_block != nullptr)
            m_block->count.fetch_or(kRetired, std::memory_order_acq_rel);
        open(m_registryPath);
    }
    if (m_block != nullptr) {
        b.before = m_block->count.fetch_add(1, std::memory_order_acq_rel);
        b.done = true;
        b.device = m_device;
        b.inode = m_inode;
    }
    return b;
}

} // namespace k4registry
