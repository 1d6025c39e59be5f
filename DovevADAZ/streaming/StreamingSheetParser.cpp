/*
 * Assembles worksheet rows from XML events and hands each one over when its end tag arrives. The
 * cell reader tracks positions and decodes content, while this parser decides which cells and rows
 * are kept and who receives them. Both the end of the grid and an exception from the receiver stop
 * the parse through a driver failure, so the caller has to consult `reachedEnd` and `thrown` to
 * tell these stops from a real error.
 */
#include "DovevADAZ/streaming/StreamingSheetParser.h"

#include "DovevADAZ/reader/AttributeParsing.h"
#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/formula/FormulaParser.h"
#include "ZedarIdev/xml/SAXDriver.h"

#include <utility>

namespace dovevadaz {

using zedaridev::CellRef;
using zedaridev::CellValue;
using zedaridev::SAXAttributes;
using zedaridev::SAXDriver;
using zedaridev::SheetError;
using zedaridev::StreamedRow;

StreamingSheetParser::StreamingSheetParser(std::span<const CellValue> sst,
                                           const StylesParser &styles, zedaridev::DateEpoch epoch,
                                           zedaridev::StreamingReadOptions options)
    : m_styles(styles)
    , m_options(options)
    , m_cells(sst, {}, &styles, epoch) {}

void StreamingSheetParser::setBody(std::function<void(StreamedRow)> body) {
    m_body = std::move(body);
    m_receiver = nullptr;
}

void StreamingSheetParser::setRowReceiver(RowReceiver receiver) {
    m_receiver = std::move(receiver);
    m_body = nullptr;
}

void StreamingSheetParser::didStartElement(std::string_view name, const SAXAttributes &attributes) {
    // Asked first, so that elements inside content the cell reader is skipping are not taken for
    // cells or rows.
    if (m_cells.skipsStart())
        return;
    if (!m_inSheetData) {
        if (name == "sheetData")
            m_inSheetData = true;
        return;
    }
    if (name.size() == 1 && name[0] == 'c')
        (void)m_cells.startCell(attributes);
    else if (name == "row")
        startRow(attributes);
    else
        (void)m_cells.startElement(name, attributes);
}

void StreamingSheetParser::foundCharacters(std::string_view text) {
    (void)m_cells.characters(text);
}

void StreamingSheetParser::didEndElement(std::string_view name) {
    // `skipsEnd` stands first in the condition so that it is called for every end tag, just as
    // `skipsStart` is for every start tag.
    if (m_cells.skipsEnd() || !m_inSheetData)
        return;
    if (name.size() == 1 && name[0] == 'c') {
        endCell();
    } else if (m_cells.endElement(name)) {
        return;
    } else if (name == "row") {
        endRow();
    } else if (name == "sheetData") {
        m_inSheetData = false;
        // Set before the failure is raised, which marks the stop as intended.
        m_reachedEnd = true;
        SAXDriver::fail(*this, SheetError::invalidWorkbook("streaming reader finished"));
    }
}

void StreamingSheetParser::startRow(const SAXAttributes &attributes) {
    const std::optional<std::string_view> number = attributes.value("r");
    const std::optional<std::int64_t> row = number ? parseRowNumber(*number) : std::nullopt;
    // A row without a readable number follows the previous one: after row 5 it becomes row 6.
    m_cells.startRow(row ? *row : m_cells.currentRow() + 1);
    m_row.cells.clear();
}

void StreamingSheetParser::endCell() {
    const std::optional<CellRef> open = m_cells.takeOpenCell();
    // Dropped cells leave here before their value is decoded.
    if (!open || !isWithinSheet(*open))
        return;
    const CellRef ref = *open;
    zedaridev::StreamedCell &cell = m_row.cells.emplace_back();
    cell.ref = ref;
    cell.value = cellValue();
    if (m_options.includesStyles)
        cell.style = m_styles.style(m_cells.cellStyle());
}

void StreamingSheetParser::endRow() {
    const std::int64_t row = m_cells.currentRow();
    const bool inSheet = row >= 1 && row <= CellRef::rowLimit;
    // A row of cells that are all without values is passed on only when empty rows were asked for.
    if (inSheet && (m_options.includesEmptyRows || !m_row.hasNoValues())) {
        m_row.index = row;
        try {
            if (m_receiver) {
                // The row is cleared and refilled afterwards, so the receiver must copy whatever
                // it wants to keep.
                m_receiver(m_row);
            } else if (m_body) {
                // The next row likely has as many cells: spare it the growth.
                const std::size_t width = m_row.cells.size();
                m_body(std::move(m_row));
                // A moved-from vector has unspecified content, so it is replaced before space is
                // reserved.
                m_row.cells = {};
                m_row.cells.reserve(width);
            }
        } catch (...) {
            // Keeps the receiver's own exception; the error given to the driver only ends the
            // parse.
            m_thrown = std::current_exception();
            SAXDriver::fail(*this, SheetError::invalidWorkbook("the row handler stopped the walk"));
        }
    }
    // Clearing keeps the vector's capacity for the next row.
    m_row.cells.clear();
}

std::optional<CellValue> StreamingSheetParser::cellValue() {
    // Decoded even for formula cells, because the result becomes the formula's cached value: a
    // formula with a stored 10 yields either plain 10 or the formula carrying 10, depending on the
    // options.
    std::optional<CellValue> value = m_cells.decodeValue();
    const std::string &formula = m_cells.formulaText();
    if (m_options.formulaCells == zedaridev::FormulaCellReading::cachedValues || formula.empty())
        return value;
    return CellValue::formula(zedaridev::parseFormulaOrKeep(formula, zedaridev::SheetFormat::xlsx),
                              std::move(value), CellValue::FormulaOrigin::file);
}

} // namespace dovevadaz
