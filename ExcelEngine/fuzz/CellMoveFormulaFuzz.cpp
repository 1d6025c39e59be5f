// Moves a block of cells through an arbitrary formula. Input: a flags byte (bit 0 a move to
// another sheet, bits 1-2 the host sheet: none, Sheet1, Sheet2 or sheet3, bit 3 the formula
// travels with the block, bit 4 whole rows, bit 5 whole columns), then as little-endian 16-bit
// numbers the block's first row, its row count, its first column and column count, the target
// row and column (each brought into the sheet), then the formula text. The text either fails
// to parse or gives a moved tree that holds no more references than before, prints, and reads
// back; never a crash.
#include "ExcelEngine/document/CellMove.h"
#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/formula/FormulaParser.h"
#include "ZedarIdev/fuzz/FuzzRequire.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace {

using zedaridev::CellRef;
using zedaridev::FormulaExpr;
using zedaridev::SheetFormat;

std::int64_t numberAt(const std::uint8_t *data, std::size_t at) {
    return static_cast<std::int64_t>(data[at] | data[at + 1] << 8);
}

// A value of 1 ... limit from a 16-bit number, spread over the sheet so that both small and
// edge positions come up.
std::int64_t placeWithin(std::int64_t value, std::int64_t limit) {
    return value % limit + 1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    constexpr std::size_t header = 13;
    if (size < header)
        return 0;
    const std::uint8_t flags = data[0];
    excelengine::CellMove move;
    move.sourceSheet = "Sheet1";
    move.targetSheet = flags & 1 ? "Sheet2" : "Sheet1";
    const std::int64_t rowCount = numberAt(data, 3) % 64 + 1;
    const std::int64_t columnCount = numberAt(data, 7) % 64 + 1;
    std::int64_t minRow = placeWithin(numberAt(data, 1) * 17, CellRef::rowLimit - rowCount + 1);
    std::int64_t maxRow = minRow + rowCount - 1;
    std::int64_t minColumn = placeWithin(numberAt(data, 5), CellRef::columnLimit - columnCount + 1);
    std::int64_t maxColumn = minColumn + columnCount - 1;
    if (flags & 16)
        minColumn = 1, maxColumn = CellRef::columnLimit;
    if (flags & 32)
        minRow = 1, maxRow = CellRef::rowLimit;
    move.source = zedaridev::CellRange(minRow, minColumn, maxRow, maxColumn);
    // The target is kept inside the sheet, as the move's own checks keep it.
    const std::int64_t targetRow =
        placeWithin(numberAt(data, 9) * 17, CellRef::rowLimit - (maxRow - minRow));
    const std::int64_t targetColumn =
        placeWithin(numberAt(data, 11), CellRef::columnLimit - (maxColumn - minColumn));
    move.rows = targetRow - minRow;
    move.columns = targetColumn - minColumn;
    static const std::optional<std::string_view> hosts[] = {std::nullopt, "Sheet1", "Sheet2",
                                                            "sheet3"};
    const std::optional<std::string_view> host = hosts[(flags >> 1) & 3];
    const std::optional<std::string_view> newHost =
        flags & 8 && host ? std::optional<std::string_view>(move.targetSheet) : host;

    const std::string_view text(reinterpret_cast<const char *>(data) + header, size - header);
    FormulaExpr tree;
    try {
        tree = zedaridev::FormulaParser::parse(text, SheetFormat::xlsx);
    } catch (const zedaridev::SheetError &error) {
        fuzzsupport::require(!error.description().empty());
        return 0;
    }
    const FormulaExpr moved = excelengine::moveFormulaReferences(tree, host, move, newHost);
    const std::size_t before = tree.references().size();
    fuzzsupport::require(moved.references().size() <= before);
    // A formula without references comes back as the very same tree.
    if (before == 0)
        fuzzsupport::require(moved.isSameNode(tree));
    const std::string stored = moved.storedText(SheetFormat::xlsx);
    (void)zedaridev::FormulaParser::parseOrKeep(stored, SheetFormat::xlsx);
    return 0;
}
