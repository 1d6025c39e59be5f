/*
 * Gathers the content of one worksheet cell from XML events and decodes it into a value.
 * `startCell` fixes the cell's position, type and style and drops the texts of the cell before;
 * `startElement` and `endElement` then set the flags by which `characters` picks the buffer for
 * incoming text. `decodeValue` reads those buffers, so it belongs after the cell's content events
 * and before the next `startCell`. Row and last column carry over from cell to cell, which lets a
 * cell without an address follow its predecessor.
 */
#include "DovevADAZ/reader/SheetCellReader.h"

#include <utility>

namespace dovevadaz {

using zedaridev::CellRef;
using zedaridev::CellValue;
using zedaridev::SAXAttributes;

namespace {

// An absent attribute leaves the old text in the buffer, so `present` must be checked before the
// buffer is read.
void keepFormulaAttribute(std::string &buffer, bool &present,
                          std::optional<std::string_view> value) {
    present = value.has_value();
    if (value)
        buffer.assign(*value);
}

} // namespace

SheetCellReader::CellMetadataText SheetCellReader::startCell(const SAXAttributes &attributes) {
    std::optional<std::string_view> address;
    std::optional<std::string_view> type;
    std::optional<std::string_view> style;
    CellMetadataText metadata;
    for (const zedaridev::SAXAttribute &attribute : attributes) {
        const std::string_view key = attribute.name;
        if (key.size() == 1) {
            if (key[0] == 'r')
                address = attribute.value;
            else if (key[0] == 't')
                type = attribute.value;
            else if (key[0] == 's')
                style = attribute.value;
        } else if (key == "cm") {
            metadata.cell = attribute.value;
        } else if (key == "vm") {
            metadata.value = attribute.value;
        }
    }

    std::optional<CellRef> cell;
    if (address)
        cell = cellAddress(*address);
    // A readable address also moves the current row, so later cells without one follow it there.
    // In row 5 after column 2, a cell without a readable address becomes row 5, column 3.
    if (cell)
        m_currentRow = cell->row;
    else
        cell = CellRef(m_currentRow, m_lastColumn + 1);
    m_cellRef = cell;
    m_lastColumn = cell->column;

    m_cellType = cellTextType(type);
    m_cellStyle = style ? wholeNumber(*style).value_or(0) : 0;

    m_vText.clear();
    m_fText.clear();
    m_isText.clear();
    // Clearing the flags is enough: the three buffers keep their stale text and their capacity for
    // reuse.
    m_hasFormulaType = m_hasFormulaRef = m_hasSharedFormulaIndex = false;
    // An inline-string cell without an `is` has no text: nothing of an earlier cell's string.
    m_isRuns.clear();
    m_isHasRuns = false;
    if (!m_isPhonetic.isEmpty())
        m_isPhonetic = PhoneticCollector();
    return metadata;
}

bool SheetCellReader::startElement(std::string_view name, const SAXAttributes &attributes) {
    // The cell path first: these few names are nearly every event of a part.
    if (name.size() == 1) {
        switch (name[0]) {
        case 'v':
            m_inV = true;
            return true;
        case 'f':
            m_inF = true;
            keepFormulaAttribute(m_formulaType, m_hasFormulaType, attributes.value("t"));
            keepFormulaAttribute(m_formulaRef, m_hasFormulaRef, attributes.value("ref"));
            keepFormulaAttribute(m_sharedFormulaIndex, m_hasSharedFormulaIndex,
                                 attributes.value("si"));
            return true;
        // `r` and `t` have one letter too, but they matter only in an inline string and are
        // handled below.
        default:
            break;
        }
    }
    if (name == "is") {
        m_inIS = true;
        m_isRuns.clear();
        m_isHasRuns = false;
        m_isPhonetic = PhoneticCollector();
        return true;
    }
    if (m_inIS) {
        if (m_isPhonetic.startElement(name, attributes))
            return true;
        if (name == "r") {
            m_isHasRuns = true;
            m_inR = true;
            m_runText.clear();
            m_runFont.reset();
            // Runs are otherwise added only in `endRun`, so whatever this call adds stands ahead
            // of the run now opening.
            takePlainInlineRun(m_isRuns, m_isText);
            return true;
        }
        if (name == "rPr") {
            m_inRPr = true;
            // Set even when `rPr` turns out to be empty, so such a run still gets a font, while a
            // run without `rPr` gets none.
            m_runFont = FontAttributes();
            return true;
        }
        if (name == "t") {
            m_inT = true;
            return true;
        }
    }
    // The depth counts this element itself. With a `t` inside, it goes 1, 2, 1 and returns to 0 at
    // the end of the `rPh`, provided the owner asks `skipsStart` and `skipsEnd` first.
    if (name == "rPh") {
        // A phonetic run outside an inline string belongs to nothing the model holds.
        m_skipDepth = 1;
        return true;
    }
    if (m_inRPr) {
        if (m_runFont)
            m_runFont->apply(name, attributes);
        return true;
    }
    return false;
}

// Every one-letter name is answered true, `c` included, so the owner must handle the end of a cell
// before calling this.
bool SheetCellReader::endElement(std::string_view name) {
    if (name.size() == 1) {
        switch (name[0]) {
        case 'v':
            m_inV = false;
            break;
        case 'f':
            m_inF = false;
            break;
        case 't':
            m_inT = false;
            break;
        case 'r':
            if (m_inIS)
                endRun();
            break;
        default:
            break;
        }
        // No other element of one letter ends anything.
        return true;
    }
    if (name == "is") {
        m_inIS = false;
        return true;
    }
    if (!m_inIS)
        return false;
    if (name == "rPh") {
        m_isPhonetic.endRun();
        return true;
    }
    // The font stays in `m_runFont` until the run ends, when `endRun` takes it.
    if (name == "rPr") {
        m_inRPr = false;
        return true;
    }
    return false;
}

void SheetCellReader::endRun() {
    std::optional<zedaridev::Font> font;
    if (m_runFont)
        font = std::move(m_runFont->font);
    m_isRuns.push_back({std::move(m_runText), std::move(font), std::nullopt});
    m_runText.clear();
    m_runFont.reset();
    m_inR = false;
}

std::optional<CellValue>
SheetCellReader::decodeValue(std::optional<zedaridev::PhoneticText> *phonetic) {
    switch (m_cellType) {
    case CellTextType::sharedString: {
        const std::optional<std::size_t> index = sharedStringIndex(m_vText, m_sst.size());
        if (!index)
            return std::nullopt;
        // The guide list is empty when no string has a guide, so an index valid for the strings
        // may lie outside it.
        if (phonetic && *index < m_phonetics.size())
            *phonetic = m_phonetics[*index];
        return m_sharedStrings.copy(*index);
    }
    case CellTextType::inlineString:
        if (phonetic)
            *phonetic = m_isPhonetic.phoneticText(
                m_styles ? std::span<const zedaridev::Font>(m_styles->fonts())
                         : std::span<const zedaridev::Font>());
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
    // A cell with no value text, such as one that carries only a style, ends here without a value.
    if (text.empty())
        return std::nullopt;
    return numberCellValue(
        text, m_styles ? m_styles->numericKind(m_cellStyle) : StylesParser::NumericKind::plain,
        m_epoch);
}

} // namespace dovevadaz
