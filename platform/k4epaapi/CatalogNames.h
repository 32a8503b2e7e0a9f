// The names a catalog defined, each with the file that defined it first: the table behind "defined
// twice (also in ...)". One flat table, grown before a section rather than name by name, with the
// names' bytes in one text beside it, so that a catalog of a hundred thousand names costs the same
// per name as a small one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace k4store {

class CatalogNames {
public:
    static constexpr std::uint32_t kFresh = UINT32_MAX;

    // Room for `more` names beyond those held, in one step.
    void reserve(std::size_t more);
    // Records `name` for `file` unless it is held already; returns kFresh when it was new, else
    // the file recorded with it. Names are compared byte for byte (the caller folds the case).
    std::uint32_t claim(std::string_view name, std::uint32_t file);
    std::size_t size() const { return m_count; }

private:
    // An empty slot has kFresh as its file. `tag` is the upper half of the name's hash, so that a
    // probe reads the name's bytes only when the tags agree.
    struct Slot {
        std::uint32_t tag = 0;
        std::uint32_t file = kFresh;
        std::uint64_t at = 0; // the name's length (4 bytes) and bytes in m_text
    };
    void rehash(std::size_t slots);
    std::string_view nameAt(std::uint64_t at) const;

    std::vector<Slot> m_slots;
    std::string m_text;
    std::size_t m_count = 0;
};

} // namespace k4store
