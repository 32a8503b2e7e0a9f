// The flat table of a catalog's defined names: open addressing with linear probing, at most half
// full, its size a power of two.
#include "platform/k4epaapi/CatalogNames.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>

namespace k4store {

namespace {

std::uint64_t hashOf(std::string_view name) {
    return std::hash<std::string_view>{}(name);
}

} // namespace

std::string_view CatalogNames::nameAt(std::uint64_t at) const {
    std::uint32_t length = 0;
    std::memcpy(&length, m_text.data() + at, sizeof length);
    return std::string_view(m_text.data() + at + sizeof length, length);
}

void CatalogNames::reserve(std::size_t more) {
    const std::size_t wanted = std::bit_ceil(2 * (m_count + more));
    if (wanted > m_slots.size())
        rehash(wanted);
}

void CatalogNames::rehash(std::size_t slots) {
    std::vector<Slot> old(slots);
    old.swap(m_slots);
    const std::size_t mask = m_slots.size() - 1;
    for (const Slot& s : old) {
        if (s.file == kFresh)
            continue;
        std::size_t i = hashOf(nameAt(s.at)) & mask;
        while (m_slots[i].file != kFresh)
            i = (i + 1) & mask;
        m_slots[i] = s;
    }
}

std::uint32_t CatalogNames::claim(std::string_view name, std::uint32_t file) {
    if (2 * (m_count + 1) > m_slots.size())
        rehash(std::max<std::size_t>(16, 2 * m_slots.size()));
    const std::uint64_t hash = hashOf(name);
    const auto tag = static_cast<std::uint32_t>(hash >> 32);
    const std::size_t mask = m_slots.size() - 1;
    std::size_t i = hash & mask;
    for (; m_slots[i].file != kFresh; i = (i + 1) & mask)
        if (m_slots[i].tag == tag && nameAt(m_slots[i].at) == name)
            return m_slots[i].file;
    // A name longer than 4 GB cannot come from a file the reader accepts (64 MB at most).
    const auto length = static_cast<std::uint32_t>(name.size());
    m_slots[i] = Slot{tag, file, m_text.size()};
    m_text.append(reinterpret_cast<const char*>(&length), sizeof length).append(name);
    ++m_count;
    return kFresh;
}

} // namespace k4store
