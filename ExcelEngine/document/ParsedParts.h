#pragma once

#include "ExcelEngine/package/PreservingZIP.h"
#include "ExcelEngine/xml/PreservingXML.h"
#include "ZedarIdev/cells/CellRef.h"
#include "ZedarIdev/cells/Table.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace excelengine {

/// One version of a part's bytes as the parsed-part cache knows it: the expanded size, the
/// CRC-32 when the package already knows it, and the package entry that holds those bytes.
///
/// Package entries never change (a replacement is a new entry), so the same entry object means
/// the same bytes; that fingerprint is what makes a cached tree safe to hand out, even where
/// two versions of a part share a CRC-32. An entry replaced by an edited tree is known by that
/// object alone, so storing a tree never has to write it out to compute its checksum.
struct PartVersion {
    std::uint64_t size = 0;
    /// The CRC-32 from the directory of a part as read; none for replaced or added content,
    /// whose checksum is only computed when the package is written.
    std::optional<std::uint32_t> crc;
    /// The package entry holding the bytes; it keeps the entry alive, so its address cannot be
    /// reused by another entry while the cache remembers it.
    std::shared_ptr<const PreservingZIP::Entry> entry;

    /// The version of the part `name` in `package`; none when there is no such part.
    static std::optional<PartVersion> of(const PreservingZIP &package, std::string_view name);

    /// Same entry, hence same bytes (size and CRC follow from it).
    bool sameBytes(const PartVersion &other) const noexcept {
        return entry == other.entry && size == other.size && crc == other.crc;
    }
};

/// The cache of parsed package parts that every copy of one document shares: the working
/// copies of edits and the undo history all hold the same storage, so the second edit of a
/// large worksheet finds the tree the first one stored and skips the inflate and the parse.
///
/// It keeps at most six trees, newest last, each for exactly the bytes it was parsed from or
/// written to, and only for parts of at least 32,768 bytes. The mutex of the storage is the
/// only lock of the document layer; it is held for the search and the insertion only, never
/// while a part is read, parsed or written, and no other lock is taken under it.
class ParsedParts {
public:
    /// Parts smaller than this are never cached: parsing them costs less than the bookkeeping.
    static constexpr std::uint64_t minimumCachedSize = 32768;
    /// Most trees kept.
    static constexpr std::size_t capacity = 6;

    /// A new, empty cache.
    ParsedParts();

    /// A copy of the tree cached for `path` at exactly `version`, newest entry first; none on
    /// a miss. Edits of the copy never reach the cache.
    std::optional<PreservingXML> lookup(std::string_view path, const PartVersion &version) const;

    /// Enters `tree` for `path` at `version`: entries for the same path and the same bytes (the
    /// same package entry, or the very tree being stored again) go first, then the oldest ones
    /// beyond six. Entries for earlier versions of the part stay until pushed out. Parts below
    /// `minimumCachedSize` are not entered.
    void store(std::string_view path, const PartVersion &version, const PreservingXML &tree) const;

    /// Most answers of `storeMarkedCells` kept.
    static constexpr std::size_t markedCellsCapacity = 16;

    /// The dynamic-array anchors remembered for a worksheet at `sheet` under the cell metadata
    /// part at `metadata`; none when that pair of versions is not known.
    std::optional<std::unordered_set<zedaridev::CellRef>>
    lookupMarkedCells(const PartVersion &metadata, const PartVersion &sheet) const;
    /// Remembers the anchors of that pair of versions; the oldest pairs beyond
    /// `markedCellsCapacity` go.
    void storeMarkedCells(const PartVersion &metadata, const PartVersion &sheet,
                          std::unordered_set<zedaridev::CellRef> cells) const;

    /// Most answers of `storeArrayFormulaCells` kept.
    static constexpr std::size_t arrayFormulaCellsCapacity = 16;

    /// The cells remembered for exactly the cell storage of `table` (shared with a table given
    /// to `storeArrayFormulaCells`, hence the same cells); none when that storage is not known.
    std::optional<std::vector<zedaridev::CellRef>>
    lookupArrayFormulaCells(const zedaridev::Table &table) const;
    /// Remembers the cells of `table` whose formula may give an array, in cell order, for a
    /// later lookup by the same storage; the table's cells are kept alive with the answer, so
    /// the storage cannot be taken for another. The oldest answers beyond
    /// `arrayFormulaCellsCapacity` go.
    void storeArrayFormulaCells(const zedaridev::Table &table,
                                std::vector<zedaridev::CellRef> cells) const;

    /// The cached paths, oldest first; for tests and diagnostics.
    std::vector<std::string> paths() const;

    /// True when both share one storage (copies of one document).
    bool sharesStorage(const ParsedParts &other) const noexcept {
        return m_storage == other.m_storage;
    }

private:
    struct Entry {
        std::string path;
        PartVersion version;
        PreservingXML xml;
    };
    struct MarkedCells {
        PartVersion metadata;
        PartVersion sheet;
        std::shared_ptr<const std::unordered_set<zedaridev::CellRef>> cells;
    };
    struct ArrayFormulaCells {
        zedaridev::Table table;
        std::shared_ptr<const std::vector<zedaridev::CellRef>> cells;
    };
    struct Storage {
        mutable std::mutex mutex;
        std::vector<Entry> entries;
        std::vector<MarkedCells> markedCells;
        std::vector<ArrayFormulaCells> arrayFormulaCells;
    };

    std::shared_ptr<Storage> m_storage;
};

} // namespace excelengine
