/*
 * Resolves a style and value kind into a display style once and hands out the stored result
 * afterwards. Both public overloads reduce their input to a borrowed style, a kind and a hash, and
 * lookUp searches with those before it copies anything.
 */
#include "ExcelLayout/ResolvedStyleCache.h"

#include "ZedarIdev/cells/SharedStyle.h"
#include "ZedarIdev/support/Hash.h"

namespace excellayout {

namespace {

std::size_t defaultStyleHash() {
    static const std::size_t hash =
        std::hash<zedaridev::CellStyle>{}(zedaridev::CellStyle::defaultStyle());
    return hash;
}

} // namespace

std::size_t ResolvedStyleCache::KeyHash::combined(std::size_t styleHash, ValueKind kind) noexcept {
    return zedaridev::Hasher().addHash(styleHash).add(static_cast<int>(kind)).value();
}

const excelmodel::ExcelCellStyle &ResolvedStyleCache::lookUp(const Probe &probe) {
    if (const auto found = m_entries.find(probe); found != m_entries.end())
        return found->second;
    excelmodel::ExcelCellStyle resolved = m_resolver.displayStyle(*probe.style, probe.kind);
    // The style is copied into the key only on a miss. The map is node based, so a rehash by a
    // later insertion leaves references to this entry valid.
    return m_entries
        .emplace(ResolvedStyleKey{*probe.style, probe.kind, probe.styleHash}, std::move(resolved))
        .first->second;
}

const excelmodel::ExcelCellStyle &
ResolvedStyleCache::displayStyle(const zedaridev::CellStyle &style, ValueKind kind) {
    // The address test saves a hash for the default style object itself; an equal style stored
    // elsewhere is hashed in full.
    const std::size_t hash = &style == &zedaridev::CellStyle::defaultStyle()
                                 ? defaultStyleHash()
                                 : std::hash<zedaridev::CellStyle>{}(style);
    return lookUp({&style, kind, hash});
}

const excelmodel::ExcelCellStyle &
ResolvedStyleCache::displayStyle(const zedaridev::SharedStyle *style, ValueKind kind) {
    if (!style)
        return lookUp({&zedaridev::CellStyle::defaultStyle(), kind, defaultStyleHash()});
    return lookUp({&style->style(), kind, style->hash()});
}

} // namespace excellayout
