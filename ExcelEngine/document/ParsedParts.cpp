/*
 * Remembers parsed part trees and two kinds of derived cell lists, so that unchanged content need
 * not be worked through again. Entries are matched by the version or table they were made from, so
 * after a change a lookup misses instead of giving an outdated answer. The lists sit behind one
 * shared pointer and one mutex, which is why const methods can add to them. Each list runs from
 * oldest to newest and loses its oldest entries beyond a fixed capacity.
 */
#include "ExcelEngine/document/ParsedParts.h"

#include <algorithm>

namespace excelengine {

namespace {

// Appends `added` to a list kept under the storage's lock; the oldest entries beyond `capacity`
// move to `dropped`, which the caller destroys after releasing the lock.
template <typename Entry>
void appendKeepingNewest(std::vector<Entry> &entries, Entry added, std::size_t capacity,
                         std::vector<Entry> &dropped) {
    // With a capacity of 2 and the entries a and b, adding c moves a to the dropped list and
    // leaves b, c.
    entries.push_back(std::move(added));
    while (entries.size() > capacity) {
        dropped.push_back(std::move(entries.front()));
        entries.erase(entries.begin());
    }
}

} // namespace

std::optional<PartVersion> PartVersion::of(const PreservingZIP &package, std::string_view name) {
    std::shared_ptr<const PreservingZIP::Entry> entry = package.entryNamed(name);
    if (!entry)
        return std::nullopt;
    PartVersion version;
    version.size = entry->expandedSize();
    // Asking a replacement for its CRC would write the whole part; the entry object is enough.
    if (!entry->content())
        version.crc = entry->crc();
    // Moved last, because the lines above still read through the pointer.
    version.entry = std::move(entry);
    return version;
}

ParsedParts::ParsedParts()
    : m_storage(std::make_shared<Storage>()) {}

std::optional<PreservingXML> ParsedParts::lookup(std::string_view path,
                                                 const PartVersion &version) const {
    const std::lock_guard lock(m_storage->mutex);
    const auto &entries = m_storage->entries;
    for (auto it = entries.rbegin(); it != entries.rend(); ++it)
        if (it->path == path && it->version.sameBytes(version))
            return it->xml;
    return std::nullopt;
}

void ParsedParts::store(std::string_view path, const PartVersion &version,
                        const PreservingXML &tree) const {
    // Parts below the minimum size are not kept, so a lookup after storing one finds nothing.
    if (version.size < minimumCachedSize)
        return;
    Entry added{std::string(path), version, tree};
    // Trees that leave the cache are destroyed after the lock is released.
    std::vector<Entry> dropped;
    // Declared after the dropped list on purpose: locals are destroyed in reverse order, so the
    // lock is released before those trees go.
    const std::lock_guard lock(m_storage->mutex);
    auto &entries = m_storage->entries;
    std::vector<Entry> kept;
    kept.reserve(capacity + 1);
    for (Entry &entry : entries) {
        // Only an entry for the same path with the same bytes or the same root is replaced. Other
        // versions of that path stay, so several can be cached side by side.
        const bool sameContent =
            entry.path == path
            && (entry.version.sameBytes(version) || entry.xml.root.identity(tree.root));
        (sameContent ? dropped : kept).push_back(std::move(entry));
    }
    kept.push_back(std::move(added));
    // The comparison guards the unsigned subtraction, which would wrap around while the list is
    // below capacity.
    const std::size_t excess = kept.size() > capacity ? kept.size() - capacity : 0;
    for (std::size_t i = 0; i < excess; ++i)
        dropped.push_back(std::move(kept[i]));
    kept.erase(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(excess));
    entries = std::move(kept);
}

std::optional<std::unordered_set<zedaridev::CellRef>>
ParsedParts::lookupMarkedCells(const PartVersion &metadata, const PartVersion &sheet) const {
    // Only the pointer is copied under the lock. The set is copied at the return, after the
    // release, and stays alive even if its entry is pushed out meanwhile.
    std::shared_ptr<const std::unordered_set<zedaridev::CellRef>> found;
    {
        const std::lock_guard lock(m_storage->mutex);
        // The loop runs to the end, so among several matches the newest wins. Storing the same
        // pair twice relies on this, as the older entry is not removed.
        for (const MarkedCells &entry : m_storage->markedCells)
            if (entry.metadata.sameBytes(metadata) && entry.sheet.sameBytes(sheet))
                found = entry.cells;
    }
    if (!found)
        return std::nullopt;
    return *found;
}

void ParsedParts::storeMarkedCells(const PartVersion &metadata, const PartVersion &sheet,
                                   std::unordered_set<zedaridev::CellRef> cells) const {
    MarkedCells added{metadata, sheet,
                      std::make_shared<const std::unordered_set<zedaridev::CellRef>>(
                          std::move(cells))};
    std::vector<MarkedCells> dropped;
    const std::lock_guard lock(m_storage->mutex);
    appendKeepingNewest(m_storage->markedCells, std::move(added), markedCellsCapacity, dropped);
}

std::optional<std::vector<zedaridev::CellRef>>
ParsedParts::lookupArrayFormulaCells(const zedaridev::Table &table) const {
    std::shared_ptr<const std::vector<zedaridev::CellRef>> found;
    {
        const std::lock_guard lock(m_storage->mutex);
        // The key is a table sharing its cells with the one asked about, not a part version; here
        // too the last match wins.
        for (const ArrayFormulaCells &entry : m_storage->arrayFormulaCells)
            if (entry.table.sharesCellsWith(table))
                found = entry.cells;
    }
    if (!found)
        return std::nullopt;
    return *found;
}

void ParsedParts::storeArrayFormulaCells(const zedaridev::Table &table,
                                         std::vector<zedaridev::CellRef> cells) const {
    ArrayFormulaCells added{
        table, std::make_shared<const std::vector<zedaridev::CellRef>>(std::move(cells))};
    // Tables that leave the list are destroyed after the lock is released.
    std::vector<ArrayFormulaCells> dropped;
    const std::lock_guard lock(m_storage->mutex);
    appendKeepingNewest(m_storage->arrayFormulaCells, std::move(added), arrayFormulaCellsCapacity,
                        dropped);
}

std::vector<std::string> ParsedParts::paths() const {
    const std::lock_guard lock(m_storage->mutex);
    std::vector<std::string> result;
    // A path appears once for each cached version of its part, oldest first.
    result.reserve(m_storage->entries.size());
    for (const Entry &entry : m_storage->entries)
        result.push_back(entry.path);
    return result;
}

} // namespace excelengine
