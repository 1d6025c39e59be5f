#include "ExcelEngine/document/ExcelDocument.h"
#include "ExcelEngine/document/GeneratedStyles.h"
#include "ExcelEngine/document/PackageEdit.h"
#include "ExcelEngine/document/StyleBookkeeping.h"
#include "ExcelEngine/document/WorksheetPart.h"
#include "ZedarIdev/cells/SharedStyle.h"
#include "ZedarIdev/cells/Table.h"
#include "ZedarIdev/sheet/Sheet.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

namespace excelengine {

using zedaridev::CellRange;
using zedaridev::CellRef;
using zedaridev::CellStyle;

namespace {

// The most cells one formatting operation may change.
constexpr std::int64_t largestFormattedArea = 100'000;

// Cells a formatting adds to or removes from the model together: enough for a run of writes to
// change each shared part of the cell storage once, few enough that the batch stays in memory the
// allocator has at hand.
constexpr std::size_t cellsStoredAtOnce = 512;

// The cell format index of each cell of a range, row by row; -1 for a cell left alone.
class RangeIndexes {
public:
    explicit RangeIndexes(const CellRange &range)
        : m_range(range)
        , m_columns(range.maxColumn - range.minColumn + 1)
        , m_indexes(static_cast<std::size_t>((range.maxRow - range.minRow + 1) * m_columns), -1) {}

    std::int64_t &at(std::int64_t row, std::int64_t column) {
        return m_indexes[static_cast<std::size_t>((row - m_range.minRow) * m_columns + column
                                                  - m_range.minColumn)];
    }

private:
    CellRange m_range;
    std::int64_t m_columns;
    std::vector<std::int64_t> m_indexes;
};

// One shared style object per distinct style of an operation, so the formatted cells share
// them as read cells do.
class SharedStyles {
public:
    zedaridev::RcPtr<const zedaridev::SharedStyle> of(const CellStyle &style) {
        if (m_last && m_last->style() == style)
            return m_last;
        auto &shared = m_made[style];
        if (!shared)
            shared = zedaridev::SharedStyle::make(style);
        m_last = shared;
        return shared;
    }

private:
    std::unordered_map<CellStyle, zedaridev::RcPtr<const zedaridev::SharedStyle>> m_made;
    zedaridev::RcPtr<const zedaridev::SharedStyle> m_last;
};

// A set of the seven parts of a style, one bit each.
using StyleParts = unsigned;

// Calls `visit` with each part of a style, as a pointer to its member, and the part's bit.
template <typename Visit>
void forEachStylePart(Visit &&visit) {
    visit(&CellStyle::font, StyleParts{1});
    visit(&CellStyle::fill, StyleParts{2});
    visit(&CellStyle::border, StyleParts{4});
    visit(&CellStyle::alignment, StyleParts{8});
    visit(&CellStyle::protection, StyleParts{16});
    visit(&CellStyle::numberFormat, StyleParts{32});
    visit(&CellStyle::namedStyle, StyleParts{64});
}

StyleParts differingParts(const CellStyle &a, const CellStyle &b) {
    StyleParts parts = 0;
    forEachStylePart([&](auto part, StyleParts bit) {
        if (!(a.*part == b.*part))
            parts |= bit;
    });
    return parts;
}

void copyParts(CellStyle &to, const CellStyle &from, StyleParts parts) {
    forEachStylePart([&](auto part, StyleParts bit) {
        if ((parts & bit) != 0)
            to.*part = from.*part;
    });
}

} // namespace

void ExcelDocument::setCellStyle(std::int64_t sheetIndex, const CellRange &range,
                                 const CellStyle &style) {
    formatCells(sheetIndex, range, &style, {});
}

void ExcelDocument::updateCellStyles(std::int64_t sheetIndex, const CellRange &range,
                                     const std::function<void(CellStyle &)> &change) {
    formatCells(sheetIndex, range, nullptr, change);
}

void ExcelDocument::formatCells(std::int64_t sheetIndex, const CellRange &given,
                                const CellStyle *givenStyle,
                                const std::function<void(CellStyle &)> &change) {
    // Corners in any order name the same rectangle; reversed ones would otherwise give a
    // negative size and a division by zero below.
    const CellRange range(
        std::min(given.minRow, given.maxRow), std::min(given.minColumn, given.maxColumn),
        std::max(given.minRow, given.maxRow), std::max(given.minColumn, given.maxColumn));
    validateCellTarget(sheetIndex, range.minRow, range.minColumn);
    validateCellTarget(sheetIndex, range.maxRow, range.maxColumn);
    const std::int64_t rows = range.maxRow - range.minRow + 1;
    const std::int64_t columns = range.maxColumn - range.minColumn + 1;
    if (rows > largestFormattedArea / columns)
        throw ExcelError::invalidInput("Format at most 100,000 cells in one operation.");
    const auto index = static_cast<std::size_t>(sheetIndex);
    if (const zedaridev::SheetProtection &protection = m_workbook.sheets[index].protection;
        protection.enabled && !protection.allowsFormattingCells)
        throw ExcelError::protectedSheet("The sheet does not allow cell formatting.");

    PackageEdit transaction(*this);
    ExcelDocument &copy = transaction.working();
    const WorkbookPartPaths paths = copy.locateWorkbookParts();
    const std::string &sheetPath = paths.sheetPath(index);
    PreservingXML tree = copy.parsedPart(sheetPath);

    // The reading of the range's rows notes where the write puts each new "s", so that the
    // write, on the tree unchanged since, reads none of their start tags again.
    CellStylePlaces places(range);
    const RangeStyleIndexes scan = RangeStyleIndexes::scan(tree.root, range, &places);
    const CellStyle unstyled = copy.unstyledCellStyle();

    StylesPartEdit styles(transaction, paths.stylesPath);
    std::unordered_map<StyleKey, std::int64_t> formats;
    RangeIndexes indexes(range);
    copy.m_workbook.modifySheet(index, [&](zedaridev::Sheet &sheet) {
        zedaridev::Table &table = sheet.primaryTableForWriting();
        SharedStyles shared;
        // The change's result. Between cells it equals the last key's style, which differs
        // from `*changedFrom`, the starting style it was made from, in `changedParts` alone; a
        // cell starting from that same style gets it back by copying those parts. Every
        // starting style lives at its address until the edit ends: the cells' shared styles
        // are held by this document, which the edit leaves alone, the others by the sheet or
        // this function.
        CellStyle scratch;
        const CellStyle *changedFrom = nullptr;
        StyleParts changedParts = 0;
        const auto changed = [&](const CellStyle &starting) -> const CellStyle & {
            if (&starting == changedFrom)
                copyParts(scratch, starting, changedParts);
            else
                scratch = starting;
            change(scratch);
            return scratch;
        };
        std::optional<StyleKey> lastKey;
        std::int64_t lastFormat = 0;
        // The shared object of the last key's style: the cells of a range mostly get one
        // style, which is then compared once per cell rather than once for each use.
        zedaridev::RcPtr<const zedaridev::SharedStyle> lastShared;
        // A stored cell gets its new style where it is stored, in a part of the storage the
        // edit made its own; cells to add or to remove are stored a batch at a time, in address
        // order. Each cell of the range is read before its own write and never after, so the
        // reads see the cells as they were. The finger serves until a batch changes the table.
        std::vector<zedaridev::Table::CellWrite> writes;
        zedaridev::Table::CellWriteFinger finger;
        const auto storeWrites = [&] {
            table.storeCells(writes);
            writes.clear();
            finger = {};
        };
        // Most sheets merge no cells, which spares each cell the search for its merged area.
        const bool anyMerged = !table.merges().empty();
        for (std::int64_t row = range.minRow; row <= range.maxRow; ++row) {
            for (std::int64_t column = range.minColumn; column <= range.maxColumn; ++column) {
                if (const std::optional<CellRange> merged =
                        anyMerged ? table.mergedRange(row, column) : std::nullopt;
                    merged && (merged->minRow != row || merged->minColumn != column))
                    continue;
                zedaridev::Cell *stored = table.storedCellToRestyle(row, column, finger);
                const CellStyle &starting = startingStyle(
                    row, column, sheet, unstyled, scan.cellStyle(row, column).has_value(), stored);
                const CellStyle &style = givenStyle ? *givenStyle : changed(starting);
                const std::int64_t base = scan.baseIndex(row, column);

                std::int64_t format = lastFormat;
                const bool sameStyle = lastKey && lastKey->style == style;
                // A style equal to the last one passed the check already.
                if (!sameStyle) {
                    validateCellStyle(style);
                    lastShared =
                        style == CellStyle::defaultStyle() ? nullptr : shared.of(style);
                    if (!givenStyle) {
                        changedFrom = &starting;
                        changedParts = differingParts(style, starting);
                    }
                }
                if (!sameStyle || lastKey->baseID != base) {
                    lastKey = StyleKey{style, base};
                    auto found = formats.find(*lastKey);
                    if (found == formats.end())
                        found =
                            formats.emplace(*lastKey, styles.addCellFormat(style, base, starting))
                                .first;
                    format = lastFormat = found->second;
                }

                if (stored && (lastShared || !stored->hasNoValue() || stored->extras())) {
                    stored->setStyleRef(lastShared);
                } else if (stored || lastShared) {
                    // A new cell with a style, or a stored one that the default style leaves
                    // empty, which goes.
                    std::optional<zedaridev::Cell> cell;
                    if (lastShared)
                        cell.emplace().setStyleRef(lastShared);
                    writes.push_back({row, column, std::move(cell)});
                    if (writes.size() == cellsStoredAtOnce)
                        storeWrites();
                }

                indexes.at(row, column) = format;
            }
        }
        storeWrites();
    });

    const CellStyleIndexes styleIndex = [&](std::int64_t row, std::int64_t column) {
        return indexes.at(row, column);
    };
    if (!tree.root.editFirst("sheetData", [&](XMLPiece &sheetData) {
            prepareEditedRows(sheetData, range, styleIndex);
            writeCellStyleIndexes(sheetData, range, styleIndex, &places);
        }))
        throw ExcelError::invalidPackage("The worksheet has no sheetData element.");
    tree.root.editFirst("dimension",
                        [&](XMLPiece &dimension) { updateDimensionRef(dimension, copy, index); });

    styles.store();
    copy.storePart(sheetPath, tree);
    transaction.commit(PackageEdit::Model::patched);
}

} // namespace excelengine
