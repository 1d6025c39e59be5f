#pragma once

/// The cell metadata part of dynamic arrays, on the road of reading a package into the model
/// and of writing the model back.
///
/// A cell that holds the top-left formula of a spilling array carries `cm` = n: the n-th `bk`
/// of the part's `cellMetadata` (counted from 1). That block holds a record `rc` whose `t`
/// names the metadata type "XLDAPR" (counted from 1) and whose `v` points at a block of the
/// `futureMetadata` list of that name (counted from 0); that block carries the dynamic-array
/// extension with its `fDynamic` and `fCollapsed` flags. The model keeps the cells' raw
/// `cm`/`vm` texts, the origins, and the block numbers that mark a dynamic array; the part
/// itself stays kept in the package.

#include "ZedarIdev/cells/CellRef.h"
#include "ZedarIdev/cells/XLSXCellMetadata.h"
#include "ZedarIdev/preservation/OpaquePart.h"
#include "ZedarIdev/xml/SAXHandler.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace zedaridev {
class Workbook;
}

namespace dovevadaz {

struct WorkbookRead;

class DynamicArrayMetadata {
public:
    DynamicArrayMetadata() = delete;

    /// Block numbers (`cm` values) of a cell metadata part.
    using IndexSet = std::unordered_set<std::int64_t>;

    /// What a part says about its cell blocks: those that mark a dynamic array, those of them
    /// that hold that marker and nothing else, and every block whose marker could be read at
    /// all (dynamic or not).
    struct Sets {
        IndexSet dynamic;
        IndexSet pure;
        IndexSet recognized;
    };

    /// Reads one cell metadata part. Never fails on content: malformed records and unknown
    /// elements only make blocks impure or unrecognized. Fails the parse with
    /// `SheetError::malformedPart` when more than 256 elements are open at once. One parser
    /// serves one parse.
    class MetadataParser : public zedaridev::SAXHandler {
    public:
        /// At most this many elements may be open at once.
        static constexpr std::size_t maximumDepth = 256;

        /// A parser for the part at `part`, the path its failure names.
        explicit MetadataParser(std::string part);

        void didStartElement(std::string_view name,
                             const zedaridev::SAXAttributes &attributes) override;
        void foundCharacters(std::string_view) override {}
        void didEndElement(std::string_view name) override;

        /// The three sets of the blocks read so far.
        [[nodiscard]] Sets dynamicArraySets() const;

    private:
        struct Record {
            std::int64_t type = 0;
            std::int64_t value = 0;
        };
        struct Block {
            std::vector<Record> records;
            bool pure = true;
        };
        struct FutureBlock {
            bool dynamic = false;
            bool pure = true;
            bool recognized = false;
            std::int64_t propertiesCount = 0;
        };
        /// One prefix declared by an element, in scope while the element is open.
        struct Binding {
            std::size_t depth = 0;
            std::string prefix;
            std::string uri;
        };

        const std::string *namespaceOf(std::string_view prefix) const;
        void futureRule(std::string_view name, bool main, std::string_view parent,
                        std::size_t depth, const zedaridev::SAXAttributes &attributes);
        void cellRule(std::string_view name, bool main, std::string_view parent, std::size_t depth,
                      const zedaridev::SAXAttributes &attributes);

        std::string m_part;
        /// Local names of the open elements; "?" for one outside the main namespace.
        std::vector<std::string> m_stack;
        /// Only elements that declare a prefix add bindings, so a part without declarations
        /// below its root copies nothing per element.
        std::vector<Binding> m_bindings;
        std::vector<std::string> m_types;
        std::unordered_map<std::string, std::vector<FutureBlock>> m_future;
        std::optional<std::string> m_futureName;
        std::vector<FutureBlock> m_futureBlocks;
        std::optional<FutureBlock> m_futureBlock;
        bool m_extensionIsDynamic = false;
        std::vector<Block> m_blocks;
        std::optional<Block> m_cellBlock;
        bool m_failed = false;
    };

    /// The fixed part written when a workbook needs dynamic-array metadata and has no part to
    /// reuse: one pure dynamic block, so an origin gets `cm` "1". Starts with the XML
    /// declaration.
    static std::string_view cellMetadataPartXML() noexcept;

    /// After the sheets are read: gives the tables that carry `cm`/`vm` texts a new read
    /// identity, reads the part the workbook relationship of type "/sheetMetadata" names
    /// (without consuming it) and marks the array-formula anchors whose block is dynamic as
    /// dynamic-array origins. What cannot be read becomes a warning, never a failure; only a
    /// cancellation passes through.
    static void readCellMetadata(WorkbookRead &read);

    /// Per sheet, in sheet order, the `cm`/`vm` texts to write; and the path of a new cell
    /// metadata part to write with `cellMetadataPartXML`, when one is needed.
    struct Plan {
        std::vector<std::map<zedaridev::CellRef, zedaridev::XLSXCellMetadata>> sheets;
        std::optional<std::string> newPartPath;
    };

    /// Decides the `cm`/`vm` text of every cell before a package is written. `keptParts` are
    /// the parts the package keeps (empty unless `sourceIsPackage`). Reuses the kept part when
    /// there is one; otherwise drops every kept `cm`/`vm` and names a new part for the origins.
    /// Throws `SheetError` (`invalidWorkbook` or `unsupportedFeature`, naming the sheet and
    /// cell) when the metadata cannot be carried; changes nothing in the workbook. Sheets are
    /// checked in order, each in the order imported entries, removals, origins, cells in row
    /// order.
    [[nodiscard]] static Plan
    planCellMetadata(const zedaridev::Workbook &workbook, bool sourceIsPackage,
                     const std::map<std::string, zedaridev::OpaquePart> &keptParts);
};

} // namespace dovevadaz
