/*
 * Turns the event stream of one worksheet part into a `Sheet`. Each start event is routed by depth
 * and state: undelivered root children are captured as text, an open feature block takes
 * everything inside it, and the rest goes to cells, rows, the cell reader or the settings, in that
 * order. A cell is opened by `startCell`, filled by the cell reader and stored by `commitCell`,
 * with `storeOpenCell` for one that was never committed. `m_depth` must stay balanced across
 * events and captures, since routing depends on it. `finish` then writes what could only be
 * gathered over the whole part.
 */
#include "DovevADAZ/reader/SheetParser.h"

#include "DovevADAZ/reader/AttributeParsing.h"
#include "DovevADAZ/reader/CellValueText.h"
#include "ZedarIdev/cells/Duration.h"
#include "ZedarIdev/cells/Table.h"
#include "ZedarIdev/codec/CellBudget.h"
#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/formula/FormulaParser.h"
#include "ZedarIdev/styles/RowDimension.h"
#include "ZedarIdev/xml/SAXDriver.h"

#include <algorithm>
#include <array>
#include <utility>

namespace dovevadaz {

using zedaridev::CellRef;
using zedaridev::CellValue;
using zedaridev::FormulaExpr;
using zedaridev::SAXAttributes;
using zedaridev::SAXDriver;
using zedaridev::SheetError;

namespace {

/// The children of the worksheet root whose events reach the parser; every other child is kept
/// verbatim. A sorted array: the lookup runs once per child of the root.
constexpr std::array<std::string_view, 20> deliveredRootChildren = {"autoFilter",
                                                                    "colBreaks",
                                                                    "cols",
                                                                    "conditionalFormatting",
                                                                    "dataValidations",
                                                                    "dimension",
                                                                    "headerFooter",
                                                                    "hyperlinks",
                                                                    "mergeCells",
                                                                    "pageMargins",
                                                                    "pageSetup",
                                                                    "printOptions",
                                                                    "protectedRanges",
                                                                    "rowBreaks",
                                                                    "scenarios",
                                                                    "sheetData",
                                                                    "sheetFormatPr",
                                                                    "sheetPr",
                                                                    "sheetProtection",
                                                                    "sheetViews"};

bool isDeliveredRootChild(std::string_view name) {
    // Binary search needs the array in byte order, where capitals sort before small letters:
    // "colBreaks" stands before "cols". A name added out of order could be missed, and its element
    // would then be kept as text instead of being read.
    return std::binary_search(deliveredRootChildren.begin(), deliveredRootChildren.end(), name);
}

} // namespace

SheetParser::SheetParser(std::string sheetName, std::span<const CellValue> sst,
                         std::span<const std::optional<zedaridev::PhoneticText>> phonetics,
                         const StylesParser *styles, zedaridev::DateEpoch epoch, bool dataOnly,
                         const std::vector<zedaridev::Relationship> &relationships)
    : m_sheet(std::move(sheetName))
    , m_styles(styles)
    , m_dataOnly(dataOnly)
    , m_cells(sst, phonetics, styles, epoch) {
    for (const zedaridev::Relationship &relationship : relationships)
        if (relationship.type.ends_with("/hyperlink"))
            m_hyperlinkRels.insert_or_assign(relationship.id, relationship.target);
}

zedaridev::Table &SheetParser::table() {
    // Asked for on first use, then reused for every row and cell of the part.
    if (!m_table)
        m_table = &m_sheet.primaryTableForWriting();
    return *m_table;
}

zedaridev::RcPtr<const zedaridev::SharedStyle> SheetParser::sharedStyle(std::int64_t index) {
    // A negative index wraps to a huge slot here, so the sign is tested before the slot is used,
    // and the resize below is reached only with a style in hand. A first lookup of index 5 grows
    // the table to 6 slots and leaves 0 to 4 empty until they are asked for.
    const auto slot = static_cast<std::size_t>(index);
    if (index >= 0 && slot < m_styleReferences.size() && m_styleReferences[slot])
        return m_styleReferences[slot].share();
    // Only indexes of the workbook's cell formats give a style, so the table stays within
    // their number.
    zedaridev::RcPtr<const zedaridev::SharedStyle> style =
        m_styles ? m_styles->sharedStyle(index) : nullptr;
    if (!style)
        return style;
    if (slot >= m_styleReferences.size())
        m_styleReferences.resize(slot + 1);
    m_styleReferences[slot] = zedaridev::RcReferenceBatch(std::move(style));
    return m_styleReferences[slot].share();
}

void SheetParser::didStartElement(std::string_view name, const SAXAttributes &attributes) {
    ++m_depth;
    // The root is at depth 1, so depth 2 means a direct child of it. The same name deeper down is
    // not tested and follows the routing below.
    if (m_depth == 2 && !isDeliveredRootChild(name)) {
        SAXDriver::captureSubtree(*this, /*deliveringEvents=*/false);
        return;
    }
    if (m_cells.skipsStart())
        return;
    // Has to come before the cell and row tests: inside a block every name belongs to the block's
    // own reader, whatever it would mean elsewhere.
    if (m_featureBlock != FeatureBlock::none) {
        startFeatureElement(name, attributes);
        return;
    }
    if (name.size() == 1 && name[0] == 'c') {
        startCell(attributes);
        return;
    }
    if (name == "row") {
        startRow(attributes);
        return;
    }
    if (m_cells.startElement(name, attributes))
        return;
    startSetting(name, attributes);
}

void SheetParser::foundCharacters(std::string_view text) {
    // Text may arrive in several pieces, so it is appended. The cell reader is asked first; text
    // that neither it nor an open text field takes, such as white space between elements, is
    // dropped.
    if (m_cells.characters(text))
        return;
    if (m_headerFooterField)
        m_headerFooterText.append(text);
    else if (m_featureTextField != FeatureText::none)
        m_featureText.append(text);
}

void SheetParser::didEndElement(std::string_view name) {
    --m_depth;
    if (m_cells.skipsEnd())
        return;
    if (m_featureBlock != FeatureBlock::none) {
        // The depth is already lowered here. The end of the block itself leaves 1, while the end
        // of an element directly inside it leaves 2 and goes to `endFeatureElement`.
        if (m_depth == 1)
            endFeatureBlock();
        else
            endFeatureElement(name);
        return;
    }
    if (name.size() == 1 && name[0] == 'c') {
        commitCell();
        return;
    }
    if (m_cells.endElement(name))
        return;
    if (name == "sheetData")
        endSheetData();
    else
        endSetting(name);
}

void SheetParser::didCapture(std::string_view element, std::string_view xml) {
    // Filters, conditional formats and validations are captured while their events are still
    // delivered (their end included); their readers decide what is kept.
    if (element == "autoFilter" || element == "conditionalFormatting"
        || element == "dataValidations") {
        keepFeatureBlock(element, xml);
        return;
    }
    // Every other capture is an undelivered child of the root, whose end never arrived.
    --m_depth;
    // Table parts are read through the part's relationships and written from the model.
    if (element == "tableParts")
        return;
    m_sheet.preserved.write().fragments.push_back({std::string(element), std::string(xml)});
}

void SheetParser::startRow(const SAXAttributes &attributes) {
    // A row without a number follows the one before it: after row 7 it is row 8. An `r` attribute
    // replaces this default.
    std::int64_t row = m_cells.currentRow() + 1;
    zedaridev::RowDimension dimension;
    bool anySetting = false;
    for (const zedaridev::SAXAttribute &attribute : attributes) {
        const std::string_view key = attribute.name;
        if (key == "r") {
            const std::optional<std::int64_t> number = parseRowNumber(attribute.value);
            if (!number) {
                SAXDriver::fail(
                    *this, SheetError::malformedPart(
                               "worksheet", "invalid row number " + std::string(attribute.value)));
                return;
            }
            row = *number;
        } else if (key == "spans" || key == "customFormat" || key == "customHeight") {
            // These do not count as settings, so a row carrying only them stores no dimension; a
            // height or style is taken from `ht` or `s` alone.
            continue;
        } else if (key == "ht") {
            dimension.height = decimalAttribute(attribute.value);
            anySetting = true;
        } else if (key == "hidden") {
            dimension.hidden = isTrueAttribute(attribute.value);
            anySetting = true;
        } else if (key == "outlineLevel") {
            dimension.outlineLevel = integerAttribute(attribute.value).value_or(0);
            anySetting = true;
        } else if (key == "collapsed") {
            dimension.collapsed = isTrueAttribute(attribute.value);
            anySetting = true;
        } else if (key == "thickTop") {
            dimension.thickTop = isTrueAttribute(attribute.value);
            anySetting = true;
        } else if (key == "thickBot") {
            dimension.thickBottom = isTrueAttribute(attribute.value);
            anySetting = true;
        } else if (key == "s") {
            // Text that is not a number reads as index 0, and neither 0 nor a negative index
            // changes the dimension's style. If nothing else was set either, the `isDefault` test
            // below keeps the row out of the table.
            const std::int64_t index = integerAttribute(attribute.value).value_or(0);
            if (index > 0)
                dimension.style =
                    m_styles ? m_styles->style(index) : zedaridev::CellStyle::defaultStyle();
            anySetting = true;
        }
    }
    m_cells.startRow(row);
    zedaridev::Table &grid = table();
    // Moves with every row element, even one without cells; `endSheetData` corrects it when cells
    // were stored.
    grid.setNextAppendRow(row + 1);
    if (anySetting && !dimension.isDefault())
        grid.updateRowDimension(
            row, [&](zedaridev::RowDimension &stored) { stored = std::move(dimension); });
}

void SheetParser::startCell(const SAXAttributes &attributes) {
    // A cell still open here was never committed. It has to be stored before the reader opens the
    // next one, which replaces its address and `m_pendingCell`.
    if (m_cells.openCell())
        storeOpenCell();
    const SheetCellReader::CellMetadataText metadata = m_cells.startCell(attributes);
    const CellRef cell = *m_cells.openCell();
    if ((metadata.cell || metadata.value) && isWithinSheet(cell)) {
        zedaridev::XLSXCellMetadata kept;
        if (metadata.cell)
            kept.cell = std::string(*metadata.cell);
        if (metadata.value)
            kept.value = std::string(*metadata.value);
        table().xlsxCellMetadataForWriting().insert_or_assign(cell, std::move(kept));
    }
    // A fresh cell each time: the last one was moved into the table or dropped, and nothing of it
    // may reach this one.
    m_pendingCell = zedaridev::Cell();
    m_pendingCell.setStyleRef(sharedStyle(m_cells.cellStyle()));
}

bool SheetParser::takeCellAllowance() {
    if (!m_budget)
        return true;
    // Drawing a chunk at a time keeps the shared budget out of the per-cell path: a grant of 3
    // serves three cells and the fourth asks again. A grant below 1 means the budget is spent.
    // What is left over stays in `m_allowance` for the caller to return.
    if (m_allowance == 0)
        m_allowance = m_budget->take();
    if (m_allowance < 1)
        return false;
    --m_allowance;
    return true;
}

void SheetParser::storeOpenCell() {
    // Callers must have checked that a cell is open. The cell keeps its style but gets no value,
    // as its texts are not decoded here. If no allowance is left it is dropped without stopping
    // the parse, unlike in `commitCell`.
    const CellRef cell = *m_cells.takeOpenCell();
    if (!isWithinSheet(cell))
        m_cellsPastSheetEnd += isPastSheetEnd(cell) ? 1 : 0;
    else if (takeCellAllowance())
        table().insertCell(std::move(m_pendingCell), cell.row, cell.column);
}

void SheetParser::commitCell() {
    // Taking the cell closes it, so it cannot be stored twice. None is open when `storeOpenCell`
    // already took it, as for the outer of two nested cells.
    const std::optional<CellRef> open = m_cells.takeOpenCell();
    if (!open)
        return;
    const CellRef cell = *open;
    // Tested before the allowance, so a dropped cell uses up none of the budget.
    if (!isWithinSheet(cell)) {
        // Before the first row or past the last column: nowhere in the table to put it.
        m_cellsPastSheetEnd += isPastSheetEnd(cell) ? 1 : 0;
        return;
    }
    if (!takeCellAllowance()) {
        // Lets the caller tell this stop from a part that failed for another reason.
        m_stoppedAtCellLimit = true;
        SAXDriver::fail(*this, SheetError::invalidWorkbook("the cell limit was reached"));
        return;
    }
    // A moved-from optional still counts as holding a value, so without this reset a cell without
    // a guide would be given the leftovers of an earlier one.
    m_pendingPhonetic.reset();
    m_pendingCell.setValue(finishCellValue(cell.row, cell.column));
    if (m_pendingPhonetic)
        m_pendingCell.setPhonetic(std::move(m_pendingPhonetic));
    table().insertCell(std::move(m_pendingCell), cell.row, cell.column);
}

void SheetParser::endSheetData() {
    if (m_cells.openCell())
        storeOpenCell();
    zedaridev::Table &grid = table();
    // With cells stored, the used range decides where appending goes on: if it ends at row 3, the
    // next row is 4, even when an empty row element 10 had set it to 11. Without cells, the value
    // from the last row element stays.
    if (grid.storedCellCount() > 0)
        if (const std::optional<zedaridev::CellRange> used = grid.usedRange())
            grid.setNextAppendRow(used->maxRow + 1);
}

void SheetParser::finish() {
    keepBlocksBesideKeptConditionalFormats();
    // Each gathered part is emptied once it is handed over, and the table is asked for only when
    // there is something to give it.
    if (!m_columnRuns.empty()) {
        table().setColumnDimensions(m_columnRuns.columns());
        m_columnRuns = ColumnRuns();
    }
    if (!m_arrayFormulas.empty()) {
        zedaridev::Table &grid = table();
        // The table takes the whole map at once, so its present formulas are read first and
        // merged; for the same cell, the one from this part wins.
        std::map<CellRef, zedaridev::CellRange> formulas = grid.arrayFormulas();
        for (auto &[cell, range] : m_arrayFormulas)
            formulas.insert_or_assign(cell, range);
        grid.setArrayFormulas(std::move(formulas));
        m_arrayFormulas.clear();
    }
}

std::optional<CellValue> SheetParser::finishCellValue(std::int64_t row, std::int64_t column) {
    // Decoded first because each path below needs it: alone when only data is wanted, otherwise as
    // the cached value beside the formula. It also fills the phonetic guide that `commitCell`
    // attaches.
    std::optional<CellValue> value = m_cells.decodeValue(&m_pendingPhonetic);
    if (m_dataOnly)
        return value;
    const std::string *type = m_cells.formulaType();
    const std::string *sharedIndex = m_cells.sharedFormulaIndex();
    const bool shared = type && *type == "shared" && sharedIndex;
    const std::string &text = m_cells.formulaText();
    if (text.empty()) {
        // A dependant has no text of its own and takes its master's formula, moved by the distance
        // between the two cells. With a master in B2 reading A2*2, a dependant in B5 moves by 3
        // rows and 0 columns and reads A5*2. The master must have been read earlier in the part.
        if (shared) {
            const auto master = m_sharedFormulas.find(*sharedIndex);
            if (master != m_sharedFormulas.end())
                return CellValue::formula(
                    master->second.shift.moved(row - master->second.cell.row,
                                               column - master->second.cell.column),
                    std::move(value), CellValue::FormulaOrigin::file);
        }
        return value;
    }
    FormulaExpr expression = zedaridev::parseFormulaOrKeep(text, zedaridev::SheetFormat::xlsx);
    // A shared formula with text becomes the master for its index, replacing an earlier one with
    // the same index for the dependants that follow. The expression is not moved from here, as
    // this cell still needs it below.
    if (shared) {
        m_sharedFormulas.insert_or_assign(
            *sharedIndex,
            SharedFormulaMaster{zedaridev::PlannedReferenceMove(
                                    expression, zedaridev::ReferenceMove::sharedFormula()),
                                CellRef(row, column)});
    } else if (const std::string *ref = m_cells.formulaRef(); type && *type == "array" && ref) {
        // Only the cell holding the formula is recorded, with its range. When the range does not
        // parse, the cell still gets its formula but no array entry.
        if (const std::optional<zedaridev::CellRange> range = zedaridev::CellRange::parse(*ref))
            m_arrayFormulas.insert_or_assign(CellRef(row, column), *range);
    }
    return CellValue::formula(std::move(expression), std::move(value),
                              CellValue::FormulaOrigin::file);
}

} // namespace dovevadaz
