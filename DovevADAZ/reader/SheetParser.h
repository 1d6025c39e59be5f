#pragma once

#include "DovevADAZ/reader/AutoFilterReader.h"
#include "DovevADAZ/reader/ColumnRuns.h"
#include "DovevADAZ/reader/SheetCellReader.h"
#include "DovevADAZ/reader/StylesParser.h"
#include "ZedarIdev/cells/Cell.h"
#include "ZedarIdev/cells/CellRange.h"
#include "ZedarIdev/cells/CellRef.h"
#include "ZedarIdev/cells/CellValue.h"
#include "ZedarIdev/cells/DateEpoch.h"
#include "ZedarIdev/cells/PhoneticText.h"
#include "ZedarIdev/features/ConditionalFormatting.h"
#include "ZedarIdev/features/DataValidation.h"
#include "ZedarIdev/features/Scenario.h"
#include "ZedarIdev/formula/FormulaExpr.h"
#include "ZedarIdev/formula/ReferenceMove.h"
#include "ZedarIdev/preservation/Relationship.h"
#include "ZedarIdev/sheet/Sheet.h"
#include "ZedarIdev/xml/SAXHandler.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zedaridev {
class CellBudget;
class Table;
} // namespace zedaridev

namespace dovevadaz {

struct SheetExtensionRecords;

/// Reads one worksheet part into a `Sheet`, fed piece by piece by `SAXDriver::parseStream`: its
/// rows, cells with typed values, inline strings, formulas (shared and array formulas included),
/// the sheet's settings (properties, view and panes, format defaults, columns, protection,
/// protected ranges, scenarios, print settings, header and footer, breaks), conditional formats,
/// data validations, the auto filter with its filter columns and sort state, merges, hyperlinks
/// and, as verbatim fragments in document order, the children of the root it does not model.
///
/// A conditional-format block, the validations block or the auto filter may hold something the
/// model cannot (an unknown rule type, an extension, an attribute of a validation it has no field
/// for): such a block is kept as its exact bytes and the sheet is marked as holding unmodelled
/// content of that kind. A conditional-format block or validations block is then kept only as
/// text; an auto filter is kept both ways. A block the model holds leaves no fragment.
///
/// The hot path allocates nothing per cell once its buffers have grown: attribute values are
/// read as views, value and formula texts go into reused buffers, numbers are read from the
/// bytes (whole numbers without a decimal detour), each cell format's shared style is looked
/// up once and handed to every cell that uses it, and cells go into the primary table in the
/// order they arrive (`Table::insertCell`). A shared string's payload is shared with the table
/// it came from, never copied.
///
/// Nothing a cell holds fails the read: an unreadable value gives a cell without a value (it
/// keeps its style), an unreadable cell address the next column, an unknown type reads as a
/// number, a formula the grammar cannot read is kept as its text, a shared-formula dependant
/// whose master was not read keeps its cached value. Two faults stop the part: a row number
/// outside 1 to 1,048,576 (`SheetError::malformedPart`) and an exhausted cell budget
/// (`SheetError::invalidWorkbook`, with `stoppedAtCellLimit()` set). A cell whose address falls
/// outside the sheet (a cell before the first row without an address, or a column past XFD) is
/// dropped; those past the last column are counted (`cellsPastSheetEnd`) for the caller's
/// warning.
///
/// One parser reads one part once, on one thread. It shares only read-only inputs (shared
/// strings, their phonetic guides and the styles reader, whose lookups are complete before the
/// sheets are read) and the cell budget, whose lock it takes once per chunk of cells. The
/// inputs must outlive the parser.
class SheetParser final : public zedaridev::SAXHandler {
public:
    /// `styles` may be null (a package without a styles part): every cell then has the default
    /// style and every number reads as plain. Of `relationships`, those whose type ends with
    /// "/hyperlink" are remembered as id to target (a later duplicate id wins).
    SheetParser(std::string sheetName, std::span<const zedaridev::CellValue> sst,
                std::span<const std::optional<zedaridev::PhoneticText>> phonetics,
                const StylesParser *styles, zedaridev::DateEpoch epoch, bool dataOnly,
                const std::vector<zedaridev::Relationship> &relationships);

    /// The read's shared cell budget; none (the default) stores every cell.
    void setBudget(zedaridev::CellBudget *budget) noexcept { m_budget = budget; }

    /// Merges read from a part may create cells (their top-left cell's protection and borders
    /// are spread over the range). Past this many created cells in one sheet, further merges
    /// only clear the values of the cells already stored in them.
    static constexpr std::int64_t defaultMergeCellLimit = 262'144;
    void setMergeCellLimit(std::int64_t limit) noexcept { m_mergeCellLimit = limit; }

    void didStartElement(std::string_view name,
                         const zedaridev::SAXAttributes &attributes) override;
    void foundCharacters(std::string_view text) override;
    void didEndElement(std::string_view name) override;
    void didCapture(std::string_view element, std::string_view xml) override;

    /// Completes what the parse gathered for the whole part (array formulas, column settings); call
    /// once after the parse, also after one that failed or stopped.
    void finish();

    /// The sheet read so far.
    const zedaridev::Sheet &sheet() const noexcept { return m_sheet; }
    zedaridev::Sheet takeSheet() noexcept { return std::move(m_sheet); }
    /// The sheet's kept extension list when the parse already read it, so that the readers of
    /// its records do not read it again; null otherwise.
    std::shared_ptr<SheetExtensionRecords> takeExtensionRecords() noexcept {
        return std::move(m_extensionRecords);
    }
    /// The read of this part stopped because the cell budget was exhausted.
    bool stoppedAtCellLimit() const noexcept { return m_stoppedAtCellLimit; }
    /// Cells dropped because they lie past the sheet's last row or column.
    std::int64_t cellsPastSheetEnd() const noexcept { return m_cellsPastSheetEnd; }
    /// Cells taken from the budget and not used; the caller gives them back.
    std::int64_t allowance() const noexcept { return m_allowance; }
    void clearAllowance() noexcept { m_allowance = 0; }
    /// Relationship id to target of the part's hyperlink relationships.
    const std::map<std::string, std::string> &hyperlinkRelationships() const noexcept {
        return m_hyperlinkRels;
    }

private:
    struct SharedFormulaMaster {
        zedaridev::PlannedReferenceMove shift;
        zedaridev::CellRef cell;
    };

    zedaridev::Table &table();
    void startRow(const zedaridev::SAXAttributes &attributes);
    void startCell(const zedaridev::SAXAttributes &attributes);
    void commitCell();
    void endSheetData();
    /// Stores the cell being read unchanged when a cell can be taken from the budget.
    void storeOpenCell();
    /// True when a cell may be stored: always without a budget; else one cell is drawn from the
    /// allowance, which is refilled from the budget when empty.
    bool takeCellAllowance();
    std::optional<zedaridev::CellValue> finishCellValue(std::int64_t row, std::int64_t column);
    zedaridev::RcPtr<const zedaridev::SharedStyle> sharedStyle(std::int64_t index);

    // Sheet settings and features, away from the cell path.
    void startSetting(std::string_view name, const zedaridev::SAXAttributes &attributes);
    void endSetting(std::string_view name);
    void startView(const zedaridev::SAXAttributes &attributes);
    void startColumn(const zedaridev::SAXAttributes &attributes);
    void startSheetProtection(const zedaridev::SAXAttributes &attributes);
    void startProtectedRange(const zedaridev::SAXAttributes &attributes);
    void startPageSetup(const zedaridev::SAXAttributes &attributes);
    void startHyperlink(const zedaridev::SAXAttributes &attributes);
    /// Elements inside a filter, conditional-format or validations block, and their ends.
    void startFeatureElement(std::string_view name, const zedaridev::SAXAttributes &attributes);
    void endFeatureElement(std::string_view name);
    void startConditionalElement(std::string_view name, const zedaridev::SAXAttributes &attributes);
    void startRule(const zedaridev::SAXAttributes &attributes);
    void endRule();
    void endConditionalElement(std::string_view name);
    void startValidation(const zedaridev::SAXAttributes &attributes);
    void endValidationElement(std::string_view name);
    /// The end of a block: a modelled conditional-format block joins the sheet.
    void endFeatureBlock();
    /// Decides whether a captured filter, conditional format or validations block is kept.
    void keepFeatureBlock(std::string_view element, std::string_view xml);
    /// Keeps the modelled conditional-format blocks also as verbatim fragments, in document
    /// order, when the sheet keeps a block as text or keeps 2010 records that its rules cannot
    /// carry: the writer then writes the kept blocks and none from the model, while the model
    /// keeps the blocks for display. Records that the rules carry are merged into them after
    /// the sheet is read.
    void keepBlocksBesideKeptConditionalFormats();
    /// Clears the values under every merge read, after the cells.
    void applyMerges();

    zedaridev::Sheet m_sheet;
    const StylesParser *m_styles;
    bool m_dataOnly;
    std::map<std::string, std::string> m_hyperlinkRels;
    zedaridev::CellBudget *m_budget = nullptr;
    std::int64_t m_allowance = 0;
    bool m_stoppedAtCellLimit = false;
    std::int64_t m_cellsPastSheetEnd = 0;

    // Position in the part.
    std::int64_t m_depth = 0;
    /// The primary table, found once per part (nothing else writes the sheet's tables while the
    /// part is parsed).
    zedaridev::Table *m_table = nullptr;

    // The cell being read: its texts in the reader, what it becomes here.
    SheetCellReader m_cells;
    zedaridev::Cell m_pendingCell;
    std::optional<zedaridev::PhoneticText> m_pendingPhonetic;

    std::unordered_map<std::string, SharedFormulaMaster> m_sharedFormulas;
    /// Array formulas by their cell, given to the table once at the end.
    std::map<zedaridev::CellRef, zedaridev::CellRange> m_arrayFormulas;

    // Sheet settings and features.
    ColumnRuns m_columnRuns;
    /// The header or footer text being read, and the field it goes to.
    std::optional<std::string> zedaridev::HeaderFooter::*m_headerFooterField = nullptr;
    std::string m_headerFooterText;
    /// The page breaks being read, inside `rowBreaks` or `colBreaks`.
    zedaridev::Cow<std::vector<std::int64_t>> *m_breaks = nullptr;
    std::optional<zedaridev::Scenario> m_scenario;
    /// The feature block being read (a child of the root whose content is routed past the cell
    /// path) and the text element inside it whose characters are being gathered.
    enum class FeatureBlock : std::uint8_t { none, autoFilter, conditionalFormatting, validations };
    enum class FeatureText : std::uint8_t { none, ruleFormula, extensionID, validationFormula };
    FeatureBlock m_featureBlock = FeatureBlock::none;
    FeatureText m_featureTextField = FeatureText::none;
    std::string m_featureText;
    AutoFilterReader m_filter{AutoFilterReader::Scope::sheet};
    // The conditional-format block, its open rule and what the rule's children gave.
    std::optional<zedaridev::ConditionalFormatting> m_conditional;
    std::optional<zedaridev::ConditionalFormattingRule> m_cfRule;
    std::vector<zedaridev::ConditionalValue> m_cfValues;
    std::vector<zedaridev::Color> m_cfColors;
    std::optional<zedaridev::IconSet> m_cfIconSet;
    std::optional<zedaridev::DataBar> m_cfDataBar;
    bool m_unmodelledConditional = false;
    bool m_inCfExtension = false;
    /// Every modelled conditional-format block's text and the number of fragments kept before
    /// it, until `finish` knows whether the sheet keeps conditional formats as text.
    std::vector<std::pair<std::size_t, std::string>> m_modelledBlockTexts;
    std::shared_ptr<SheetExtensionRecords> m_extensionRecords;
    // The open validation and which of its formulas is being read (1 or 2).
    std::optional<zedaridev::DataValidation> m_validation;
    int m_validationFormula = 0;
    bool m_unmodelledValidation = false;
    /// The merges of the part, applied after the cells.
    std::vector<zedaridev::CellRange> m_merges;
    std::int64_t m_mergeCellLimit = defaultMergeCellLimit;

    // The shared style of the last cell format looked up.
    /// The styles handed to cells so far, by style index. Sheet workers share the style
    /// objects, so each parser takes its references in batches.
    std::vector<zedaridev::RcReferenceBatch<const zedaridev::SharedStyle>> m_styleReferences;
};

} // namespace dovevadaz
