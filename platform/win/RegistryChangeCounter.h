// The registry's shared change counter: a small file beside the registry file (registry.db-k4shm),
// mapped by every process, that each write of this library bumps after its commit. A reader that
// keeps values learns with one memory load whether any of them may have changed since.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <sys/types.h>

namespace k4registry {

class ChangeCounter {
public:
    // A count with this bit set was retired by a writer that found its file removed from the
    // folder: whoever still maps it must open the counter beside the registry file anew.
    static constexpr std::uint64_t kRetired = std::uint64_t{1} << 63;

    ChangeCounter() = default;
    ~ChangeCounter() { close(); }
    ChangeCounter(const ChangeCounter&) = delete;
    ChangeCounter& operator=(const ChangeCounter&) = delete;

    // Maps the counter of the registry file `registryPath`, creating it when it is missing. The
    // counter lives beside the file itself (links and "..", "." resolved), so every path to one
    // registry file maps the same counter.
    // Refused (false) when the counter cannot be trusted to see every write of this library: a
    // registry file that is not this user's or that others may write (their writes could not
    // bump a counter of this user's), a counter file that is not a plain file of this user's,
    // only for this user, of the counter's size and layout.
    bool open(const std::string& registryPath);
    void close();
    bool isOpen() const { return m_block != nullptr; }

    // The current count (acquire), kRetired set when the mapped file is no longer in use.
    std::uint64_t load() const { return m_block->count.load(std::memory_order_acquire); }
    // What one bump did: the file it counted in and the count just before it. A reader that was
    // up to date with `before` on that file knows that the bump is the only change since.
    struct Bump {
        bool done = false;
        dev_t device = 0;
        ino_t inode = 0;
        std::uint64_t before = 0;
    };

    // Counts one committed write. A counter whose file was removed meanwhile is retired and the
    // file beside the registry opened (made) again, so that readers of both see the write.
    Bump bump();
    // Whether the mapped file is the one a bump counted in.
    bool maps(const Bump& b) const {
        return m_block != nullptr && b.device == m_device && b.inode == m_inode;
    }
    // False when the file at the counter's path is no longer the one mapped (removed, replaced).
    bool current() const;

    // The registry file's own path, by which its counter is found; the path as given when it
    // cannot be resolved (not there yet).
    static std::string resolved(const std::string& registryPath);

private:
    struct Block {
        std::atomic<std::uint64_t> magic;
        std::atomic<std::uint64_t> count;
    };

    std::string m_registryPath;
    Block* m_block = nullptr;
    dev_t m_device = 0;
    ino_t m_inode = 0;
    int m_fd = -1;
};

} // namespace k4registry
