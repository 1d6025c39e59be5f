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
    : m_sst(sst)
    , m_styles(styles)
    , m_epoch(epoch)
    , m_options(options) {}

void StreamingSheetParser::setBody(std::function<void(StreamedRow)> body) {
    m_body = std::move(body);
    m_receiver = nullptr;
}

void StreamingSheetParser::setRowReceiver(RowReceiver receiver) {
    m_receiver = std::move(receiver);
    m_body = nullptr;
}

void StreamingSheetParser::didStartElement(std::string_view name, const SAXAttributes &attributes) {
    if (m_skipDepth > 0) {
        ++m_skipDepth;
        return;
    }
    if (!m_inSheetData) {
        if (name == "sheetData")
            m_inSheetData = true;
        return;
    }
    // The cell path first: these few names are nearly every event of a part.
    if (name.size() == 1) {
        switch (name[0]) {
        case 'c':
            startCell(attributes);
            return;
        case 'v':
            m_inV = true;
            return;
        case 'f':
            m_inF = true;
            return;
        case 'r':
            if (m_inIS) {
                m_isHasRuns = true;
                m_inR = true;
                m_runText.clear();
                m_runFont.reset();
                takePlainInlineRun(m_isRuns, m_isText);
                return;
            }
            break;
        case 't':
            if (m_inIS) {
                m_inT = true;
                return;
            }
            break;
        default:
            break;
        }
    }
    if (name == "row") {
        startRow(attributes);
    } else if (name == "is") {
        m_inIS = true;
    } else if (name == "rPh") {
        // A phonetic run and everything in it add no text.
        m_skipDepth = 1;
    } else if (m_inIS && name == "rPr") {
        m_inRPr = true;
        m_runFont = FontAttributes();
    } else if (m_inRPr && m_runFont) {
        m_runFont->apply(name, attributes);
    }
}

void StreamingSheetParser::foundCharacters(std::string_view text) {
    if (m_inV)
        m_vText.append(text);
    else if (m_inF)
        m_fText.append(text);
    else if (m_inT && m_skipDepth == 0)
        (m_inR ? m_runText : m_isText).append(text);
}

void StreamingSheetParser::didEndElement(std::string_view name) {
    if (m_skipDepth > 0) {
        --m_skipDepth;
        return;
    }
    if (!m_inSheetData)
        return;
    if (name.size() == 1) {
        switch (name[0]) {
        case 'c':
            endCell();
            return;
        case 'v':
            m_inV = false;
            return;
        case 'f':
            m_inF = false;
            return;
        case 't':
            m_inT = false;
            return;
        case 'r':
            if (m_inIS)
                endRun();
            return;
        default:
            return;
        }
    }
    if (name == "row") {
        endRow();
    } else if (name == "is") {
        m_inIS = false;
    } else if (m_inIS && name == "rPr") {
        m_inRPr = false;
    } else if (name == "sheetData") {
        m_inSheetData = false;
        m_reachedEnd = true;
        SAXDriver::fail(*this, SheetError::invalidWorkbook("streaming reader finished"));
    }
}

void StreamingSheetParser::startRow(const SAXAttributes &attributes) {
    const std::optional<std::string_view> number = attributes.value("r");
    const std::optional<std::int64_t> row = number ? parseRowNumber(*number) : std::nullopt;
    m_currentRow = row ? *row : m_currentRow + 1;
    m_lastColumn = 0;
    m_row.cells.clear();
}

void StreamingSheetParser::startCell(const SAXAttributes &attributes) {
    std::optional<std::string_view> address;
    std::optional<std::string_view> type;
    std::optional<std::string_view> style;
    for (const zedaridev::SAXAttribute &attribute : attributes) {
        if (attribute.name.size() != 1)
            continue;
        switch (attribute.name[0]) {
        case 'r':
            address = attribute.value;
            break;
        case 't':
            type = attribute.value;
            break;
        case 's':
            style = attribute.value;
            break;
        default:
            break;
        }
    }
    std::optional<CellRef> cell;
    if (address)
        cell = cellAddress(*address);
    if (cell)
        m_currentRow = cell->row;
    else
        cell = CellRef(m_currentRow, m_lastColumn + 1);
    m_cellRef = cell;
    m_lastColumn = cell->column;

    m_cellType = cellTextType(type);
    m_cellStyle = 0;
    if (style) {
        m_cellStyle = wholeNumber(*style).value_or(0);
    }
    m_vText.clear();
    m_fText.clear();
    m_isText.clear();
    m_isRuns.clear();
    m_isHasRuns = false;
}

void StreamingSheetParser::endRun() {
    std::optional<zedaridev::Font> font;
    if (m_runFont)
        font = std::move(m_runFont->font);
    m_isRuns.push_back({std::move(m_runText), std::move(font), std::nullopt});
    m_runText.clear();
    m_runFont.reset();
    m_inR = false;
}

void StreamingSheetParser::endCell() {
    if (!m_cellRef)
        return;
    const CellRef ref = *m_cellRef;
    m_cellRef.reset();
    if (!isWithinSheet(ref))
        return;
    zedaridev::StreamedCell &cell = m_row.cells.emplace_back();
    cell.ref = ref;
    cell.value = cellValue();
    if (m_options.includesStyles)
        cell.style = m_styles.style(m_cellStyle);
}

void StreamingSheetParser::endRow() {
    const bool inSheet = m_currentRow >= 1 && m_currentRow <= CellRef::rowLimit;
    if (inSheet && (m_options.includesEmptyRows || !m_row.hasNoValues())) {
        m_row.index = m_currentRow;
        try {
            if (m_receiver) {
                m_receiver(m_row);
            } else if (m_body) {
                // The next row likely has as many cells: spare it the growth.
                const std::size_t width = m_row.cells.size();
                m_body(std::move(m_row));
                m_row.cells = {};
                m_row.cells.reserve(width);
            }
        } catch (...) {
            m_thrown = std::current_exception();
            SAXDriver::fail(*this, SheetError::invalidWorkbook("the row handler stopped the walk"));
        }
    }
    m_row.cells.clear();
}

std::optional<CellValue> StreamingSheetParser::cellValue() {
    std::optional<CellValue> value = decodeValue();
    if (m_options.formulaCells == zedaridev::FormulaCellReading::cachedValues || m_fText.empty())
        return value;
    return CellValue::formula(zedaridev::parseFormulaOrKeep(m_fText, zedaridev::SheetFormat::xlsx),
                              std::move(value));
}

std::optional<CellValue> StreamingSheetParser::decodeValue() {
    switch (m_cellType) {
    case CellTextType::sharedString:
        if (const std::optional<std::size_t> index = sharedStringIndex(m_vText, m_sst.size()))
            return m_sst[*index];
        return std::nullopt;
    case CellTextType::inlineString:
        return inlineStringValue(m_isRuns, m_isHasRuns, m_isText);
    case CellTextType::string:
        return CellValue::text(m_vText);
    case CellTextType::boolean:
        return CellValue::boolean(stripSpacesAndTabs(m_vText) == "1");
    case CellTextType::error:
        return CellValue::error(m_vText);
    case CellTextType::date:
        return CellValue::parseISO8601(m_vText);
    case CellTextType::number:
        break;
    }
    const std::string_view text = stripWhiteSpace(m_vText);
    if (text.empty())
        return std::nullopt;
    return numberCellValue(text, m_styles.numericKind(m_cellStyle), m_epoch);
}

} // namespace dovevadaz
