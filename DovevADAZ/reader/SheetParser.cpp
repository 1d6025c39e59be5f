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
    return std::binary_search(deliveredRootChildren.begin(), deliveredRootChildren.end(), name);
}

void keepString(std::string &buffer, bool &present, std::optional<std::string_view> value) {
    present = value.has_value();
    if (value)
        buffer.assign(*value);
}

} // namespace

SheetParser::SheetParser(std::string sheetName, std::span<const CellValue> sst,
                         std::span<const std::optional<zedaridev::PhoneticText>> phonetics,
                         const StylesParser *styles, zedaridev::DateEpoch epoch, bool dataOnly,
                         const std::vector<zedaridev::Relationship> &relationships)
    : m_sheet(std::move(sheetName))
    , m_sst(sst)
    , m_phonetics(phonetics)
    , m_styles(styles)
    , m_epoch(epoch)
    , m_dataOnly(dataOnly) {
    for (const zedaridev::Relationship &relationship : relationships)
        if (relationship.type.ends_with("/hyperlink"))
            m_hyperlinkRels.insert_or_assign(relationship.id, relationship.target);
}

zedaridev::Table &SheetParser::table() {
    if (!m_table)
        m_table = &m_sheet.primaryTableForWriting();
    return *m_table;
}

zedaridev::RcPtr<const zedaridev::SharedStyle> SheetParser::sharedStyle(std::int64_t index) {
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

CellValue SheetParser::sharedStringCopy(std::size_t index) {
    const CellValue &string = m_sst[index];
    const auto *box = static_cast<const zedaridev::detail::CellPayload *>(string.sharedIdentity());
    if (!box)
        return string;
    if (index >= m_sharedStringCopied.size()) {
        const std::size_t size =
            std::min(m_sst.size(), std::max(index + 1, 2 * m_sharedStringCopied.size()));
        m_sharedStringCopied.resize(size);
        m_sharedStringReferences.resize(size);
    }
    if (!m_sharedStringCopied[index]) {
        m_sharedStringCopied[index] = true;
        return string;
    }
    auto &references = m_sharedStringReferences[index];
    if (!references)
        references = zedaridev::RcReferenceBatch(
            zedaridev::RcPtr<const zedaridev::detail::CellPayload>(box));
    (void)references.share().detach();
    return zedaridev::detail::CellValueAccess::adoptingCopy(string);
}

void SheetParser::didStartElement(std::string_view name, const SAXAttributes &attributes) {
    ++m_depth;
    if (m_depth == 2 && !isDeliveredRootChild(name)) {
        SAXDriver::captureSubtree(*this, /*deliveringEvents=*/false);
        return;
    }
    if (m_skipDepth > 0) {
        ++m_skipDepth;
        return;
    }
    if (m_featureBlock != FeatureBlock::none) {
        startFeatureElement(name, attributes);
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
            keepString(m_formulaType, m_hasFormulaType, attributes.value("t"));
            keepString(m_formulaRef, m_hasFormulaRef, attributes.value("ref"));
            keepString(m_sharedFormulaIndex, m_hasSharedFormulaIndex, attributes.value("si"));
            return;
        default:
            break;
        }
    }
    if (name == "row") {
        startRow(attributes);
        return;
    }
    if (name == "is") {
        m_inIS = true;
        m_isRuns.clear();
        m_isHasRuns = false;
        m_isPhonetic = PhoneticCollector();
        return;
    }
    if (m_inIS) {
        if (m_isPhonetic.startElement(name, attributes))
            return;
        if (name == "r") {
            m_isHasRuns = true;
            m_inR = true;
            m_runText.clear();
            m_runFont.reset();
            takePlainInlineRun(m_isRuns, m_isText);
            return;
        }
        if (name == "rPr") {
            m_inRPr = true;
            m_runFont = FontAttributes();
            return;
        }
        if (name == "t") {
            m_inT = true;
            return;
        }
    }
    if (name == "rPh") {
        // A phonetic run outside an inline string belongs to nothing the model holds.
        m_skipDepth = 1;
        return;
    }
    if (m_inRPr) {
        if (m_runFont)
            m_runFont->apply(name, attributes);
        return;
    }
    startSetting(name, attributes);
}

void SheetParser::foundCharacters(std::string_view text) {
    if (m_inV) {
        m_vText.append(text);
    } else if (m_inF) {
        m_fText.append(text);
    } else if (m_inT && m_skipDepth == 0) {
        if (m_isPhonetic.inRPh)
            m_isPhonetic.runText.append(text);
        else if (m_inR)
            m_runText.append(text);
        else
            m_isText.append(text);
    } else if (m_headerFooterField) {
        m_headerFooterText.append(text);
    } else if (m_featureTextField != FeatureText::none) {
        m_featureText.append(text);
    }
}

void SheetParser::didEndElement(std::string_view name) {
    --m_depth;
    if (m_skipDepth > 0) {
        --m_skipDepth;
        return;
    }
    if (m_featureBlock != FeatureBlock::none) {
        if (m_depth == 1)
            endFeatureBlock();
        else
            endFeatureElement(name);
        return;
    }
    if (name.size() == 1) {
        switch (name[0]) {
        case 'c':
            commitCell();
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
            if (m_inIS) {
                std::optional<zedaridev::Font> font;
                if (m_runFont)
                    font = m_runFont->font;
                m_isRuns.push_back({std::move(m_runText), std::move(font), std::nullopt});
                m_runText.clear();
                m_runFont.reset();
                m_inR = false;
            }
            return;
        default:
            return;
        }
    }
    if (m_inIS && name == "rPh") {
        m_isPhonetic.endRun();
    } else if (m_inIS && name == "rPr") {
        m_inRPr = false;
    } else if (name == "is") {
        m_inIS = false;
    } else if (name == "sheetData") {
        endSheetData();
    } else {
        endSetting(name);
    }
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
    std::int64_t row = m_currentRow + 1;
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
            const std::int64_t index = integerAttribute(attribute.value).value_or(0);
            if (index > 0)
                dimension.style =
                    m_styles ? m_styles->style(index) : zedaridev::CellStyle::defaultStyle();
            anySetting = true;
        }
    }
    m_currentRow = row;
    m_lastColumn = 0;
    zedaridev::Table &grid = table();
    grid.setNextAppendRow(row + 1);
    if (anySetting && !dimension.isDefault())
        grid.updateRowDimension(
            row, [&](zedaridev::RowDimension &stored) { stored = std::move(dimension); });
}

void SheetParser::startCell(const SAXAttributes &attributes) {
    if (m_cellRef)
        storeOpenCell();

    std::optional<std::string_view> address;
    std::optional<std::string_view> type;
    std::optional<std::string_view> style;
    std::optional<std::string_view> cellMetadata;
    std::optional<std::string_view> valueMetadata;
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
            cellMetadata = attribute.value;
        } else if (key == "vm") {
            valueMetadata = attribute.value;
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

    if ((cellMetadata || valueMetadata) && isWithinSheet(*cell)) {
        zedaridev::XLSXCellMetadata metadata;
        if (cellMetadata)
            metadata.cell = std::string(*cellMetadata);
        if (valueMetadata)
            metadata.value = std::string(*valueMetadata);
        table().xlsxCellMetadataForWriting().insert_or_assign(*cell, std::move(metadata));
    }

    m_cellType = cellTextType(type);
    m_cellStyle = 0;
    if (style) {
        m_cellStyle = wholeNumber(*style).value_or(0);
    }

    m_vText.clear();
    m_fText.clear();
    m_isText.clear();
    m_hasFormulaType = m_hasFormulaRef = m_hasSharedFormulaIndex = false;

    m_pendingCell = zedaridev::Cell();
    m_pendingCell.setStyleRef(sharedStyle(m_cellStyle));
}

bool SheetParser::takeCellAllowance() {
    if (!m_budget)
        return true;
    if (m_allowance == 0)
        m_allowance = m_budget->take();
    if (m_allowance < 1)
        return false;
    --m_allowance;
    return true;
}

void SheetParser::storeOpenCell() {
    const CellRef cell = *m_cellRef;
    m_cellRef.reset();
    if (isWithinSheet(cell) && takeCellAllowance())
        table().insertCell(std::move(m_pendingCell), cell.row, cell.column);
}

void SheetParser::commitCell() {
    if (!m_cellRef)
        return;
    const CellRef cell = *m_cellRef;
    if (!isWithinSheet(cell)) {
        // Before the first row or past the last column: nowhere in the table to put it.
        m_cellRef.reset();
        return;
    }
    if (!takeCellAllowance()) {
        m_stoppedAtCellLimit = true;
        m_cellRef.reset();
        SAXDriver::fail(*this, SheetError::invalidWorkbook("the cell limit was reached"));
        return;
    }
    m_pendingPhonetic.reset();
    m_pendingCell.setValue(finishCellValue(cell.row, cell.column));
    if (m_pendingPhonetic)
        m_pendingCell.setPhonetic(std::move(m_pendingPhonetic));
    table().insertCell(std::move(m_pendingCell), cell.row, cell.column);
    m_cellRef.reset();
}

void SheetParser::endSheetData() {
    if (m_cellRef)
        storeOpenCell();
    zedaridev::Table &grid = table();
    if (grid.storedCellCount() > 0)
        if (const std::optional<zedaridev::CellRange> used = grid.usedRange())
            grid.setNextAppendRow(used->maxRow + 1);
}

void SheetParser::finish() {
    keepBlocksBesideKeptConditionalFormats();
    if (!m_columnRuns.empty()) {
        table().setColumnDimensions(m_columnRuns.columns());
        m_columnRuns = ColumnRuns();
    }
    if (!m_arrayFormulas.empty()) {
        zedaridev::Table &grid = table();
        std::map<CellRef, zedaridev::CellRange> formulas = grid.arrayFormulas();
        for (auto &[cell, range] : m_arrayFormulas)
            formulas.insert_or_assign(cell, range);
        grid.setArrayFormulas(std::move(formulas));
        m_arrayFormulas.clear();
    }
}

std::optional<CellValue> SheetParser::numberValue(std::string_view text) const {
    return numberCellValue(
        text, m_styles ? m_styles->numericKind(m_cellStyle) : StylesParser::NumericKind::plain,
        m_epoch);
}

std::optional<CellValue> SheetParser::typedValue() {
    switch (m_cellType) {
    case CellTextType::sharedString: {
        const std::optional<std::size_t> index = sharedStringIndex(m_vText, m_sst.size());
        if (!index)
            return std::nullopt;
        if (*index < m_phonetics.size())
            m_pendingPhonetic = m_phonetics[*index];
        return sharedStringCopy(*index);
    }
    case CellTextType::inlineString: {
        m_pendingPhonetic =
            m_isPhonetic.phoneticText(m_styles ? std::span<const zedaridev::Font>(m_styles->fonts())
                                               : std::span<const zedaridev::Font>());
        return inlineStringValue(m_isRuns, m_isHasRuns, m_isText);
    }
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
    return numberValue(text);
}

std::optional<CellValue> SheetParser::finishCellValue(std::int64_t row, std::int64_t column) {
    std::optional<CellValue> value = typedValue();
    if (m_dataOnly)
        return value;
    if (m_fText.empty()) {
        if (m_hasFormulaType && m_formulaType == "shared" && m_hasSharedFormulaIndex) {
            const auto master = m_sharedFormulas.find(m_sharedFormulaIndex);
            if (master != m_sharedFormulas.end())
                return CellValue::formula(
                    master->second.shift.shifted(row - master->second.cell.row,
                                                 column - master->second.cell.column),
                    std::move(value));
        }
        return value;
    }
    FormulaExpr expression = zedaridev::parseFormulaOrKeep(m_fText, zedaridev::SheetFormat::xlsx);
    if (m_hasFormulaType && m_formulaType == "shared" && m_hasSharedFormulaIndex) {
        m_sharedFormulas.insert_or_assign(
            m_sharedFormulaIndex,
            SharedFormulaMaster{SharedFormulaShift(expression), CellRef(row, column)});
    } else if (m_hasFormulaType && m_formulaType == "array" && m_hasFormulaRef) {
        if (const std::optional<zedaridev::CellRange> range =
                zedaridev::CellRange::parse(m_formulaRef))
            m_arrayFormulas.insert_or_assign(CellRef(row, column), *range);
    }
    return CellValue::formula(std::move(expression), std::move(value));
}

} // namespace dovevadaz
