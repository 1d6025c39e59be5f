// Runs arbitrary worksheet XML through the worksheet passes of a cell move: the merged-cell and
// hyperlink lists, the conditional formats and validations, the merged ranges appended to the
// target, the attributes of whole rows, the definitions of whole columns, the dimension and the
// drawing anchors. Input: a flags byte (bits 0-1 not both clear a move to another sheet, then
// bit 0 set when the part is its target, not its source; bit 2 whole rows, bit 3 whole
// columns), then as
// little-endian 16-bit numbers the block's first row, row count, first column and column count
// and the target row and column (each brought into the sheet), then the XML. Every pass ends
// with a part that parses again, with the library's error or the formula parser's; never a
// crash. Kept lists are never left empty, and column definitions come out one per column.
#include "ExcelEngine/ExcelError.h"
#include "ExcelEngine/document/CellMoveLists.h"
#include "ExcelEngine/document/CellMoveRanges.h"
#include "ExcelEngine/document/WorksheetPart.h"
#include "ExcelEngine/xml/PreservingXML.h"
#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/fuzz/FuzzRequire.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using excelengine::CellMove;
using excelengine::ExcelError;
using excelengine::PreservingXML;
using excelengine::XMLPiece;
using fuzzsupport::require;
using zedaridev::CellRef;

std::int64_t listsFuzzNumber(const std::uint8_t *data, std::size_t at) {
    return static_cast<std::int64_t>(data[at] | data[at + 1] << 8);
}

// Runs the pass on a copy of the part; when it returns, the part must parse again and `check`
// must hold for it.
void listsFuzzPass(const PreservingXML &source, const std::function<void(XMLPiece &)> &pass,
                   const std::function<void(const XMLPiece &)> &check) {
    PreservingXML tree = source;
    try {
        pass(tree.root);
    } catch (const ExcelError &error) {
        require(!error.description().empty());
        return;
    } catch (const zedaridev::SheetError &error) {
        require(!error.description().empty());
        return;
    }
    const std::string written = tree.root.written();
    std::optional<PreservingXML> again;
    try {
        again.emplace(zedaridev::ByteBuffer::copyOf(written));
    } catch (const ExcelError &) {
        require(false);
    }
    check(again->root);
}

// No direct child of the worksheet named `list` is left without an element child named `item`.
void requireNoEmptyList(const XMLPiece &root, std::string_view list, std::string_view item) {
    const std::optional<XMLPiece> worksheet = root.firstElement("worksheet");
    if (!worksheet)
        return;
    for (const XMLPiece &child : excelengine::childrenNamed(*worksheet, list))
        require(!excelengine::childrenNamed(child, item).empty());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    constexpr std::size_t header = 13;
    if (size < header)
        return 0;
    const std::uint8_t flags = data[0];
    const std::int64_t rowCount = listsFuzzNumber(data, 3) % 32 + 1;
    const std::int64_t columnCount = listsFuzzNumber(data, 7) % 32 + 1;
    std::int64_t minRow = listsFuzzNumber(data, 1) % 64 + 1;
    std::int64_t maxRow = minRow + rowCount - 1;
    std::int64_t minColumn = listsFuzzNumber(data, 5) % 64 + 1;
    std::int64_t maxColumn = minColumn + columnCount - 1;
    if (flags & 4)
        minColumn = 1, maxColumn = CellRef::columnLimit;
    if (flags & 8)
        minRow = 1, maxRow = CellRef::rowLimit;
    CellMove move;
    move.sourceSheet = "Sheet1";
    move.targetSheet = flags & 3 ? "Sheet2" : "Sheet1";
    move.source = zedaridev::CellRange(minRow, minColumn, maxRow, maxColumn);
    move.rows = listsFuzzNumber(data, 9) % (CellRef::rowLimit - (maxRow - minRow)) + 1 - minRow;
    move.columns = listsFuzzNumber(data, 11) % (CellRef::columnLimit - (maxColumn - minColumn)) + 1
                   - minColumn;
    // The part is sheet 0 of a same-sheet move, or the source (0) or target (1) of another.
    const std::size_t sourceSheet = 0;
    const std::size_t targetSheet = flags & 3 ? 1 : 0;
    const std::size_t sheet = flags & 1 ? 1 : 0;

    std::optional<PreservingXML> source;
    try {
        source.emplace(zedaridev::ByteBuffer::copyOf(std::string_view(
                           reinterpret_cast<const char *>(data) + header, size - header)),
                       excelengine::worksheetKeying());
    } catch (const ExcelError &) {
        return 0;
    }
    std::vector<std::string> merged;
    listsFuzzPass(
        *source,
        [&](XMLPiece &root) {
            using namespace excelengine;
            filterWorksheetElement(
                root, "mergeCells",
                [&](XMLPiece &item) {
                    return moveMergedRange(item, move, sourceSheet, targetSheet, sheet, merged);
                },
                filterListElementItems);
            filterWorksheetElement(
                root, "hyperlinks",
                [&](XMLPiece &item) {
                    return moveHyperlinkRange(item, move, sourceSheet, targetSheet, sheet);
                },
                filterListElementItems);
            const ItemDecision sqref = [&](XMLPiece &item) {
                return moveSqrefRanges(item, move, sourceSheet, targetSheet, sheet);
            };
            filterWorksheetElement(root, "conditionalFormatting", sqref, filterRuleElements);
            filterWorksheetElement(root, "dataValidation", sqref, filterRuleElements);
            editWorksheetElement(root, [&](XMLPiece &worksheet) {
                appendMergedRanges(worksheet, {"A1", "B2:C3"});
            });
            widenDimensionToArea(root, move.target());
        },
        [](const XMLPiece &root) {
            requireNoEmptyList(root, "mergeCells", "mergeCell");
            requireNoEmptyList(root, "dataValidations", "dataValidation");
        });
    listsFuzzPass(
        *source,
        [&](XMLPiece &root) {
            root.editFirst("sheetData", [&](XMLPiece &sheetData) {
                excelengine::moveWholeRowAttributes(sheetData, sheetData, minRow,
                                                    std::min(maxRow, minRow + 64), move.rows);
            });
            excelengine::moveWholeColumnDefinitions(root, root, minColumn, maxColumn, move.columns);
        },
        [](const XMLPiece &root) {
            const std::optional<XMLPiece> worksheet = root.firstElement("worksheet");
            if (!worksheet)
                return;
            // Only the first cols is rewritten; later ones stay as written.
            const std::vector<XMLPiece> cols = excelengine::childrenNamed(*worksheet, "cols");
            if (!cols.empty())
                for (const XMLPiece &col : excelengine::childrenNamed(cols.front(), "col"))
                    require(col.attribute("min") == col.attribute("max"));
        });
    listsFuzzPass(
        *source, [&](XMLPiece &root) { excelengine::editAllMoveAnchors(root, move); },
        [](const XMLPiece &) {});
    return 0;
}
