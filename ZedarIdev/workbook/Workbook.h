#pragma once

#include "ZedarIdev/cells/CellRange.h"
#include "ZedarIdev/cells/CellRef.h"
#include "ZedarIdev/cells/DateEpoch.h"
#include "ZedarIdev/codec/ConversionWarning.h"
#include "ZedarIdev/codec/FormulaCellReading.h"
#include "ZedarIdev/codec/SourceInfo.h"
#include "ZedarIdev/features/WorkbookProtection.h"
#include "ZedarIdev/formula/FormulaExpr.h"
#include "ZedarIdev/preservation/PreservationStore.h"
#include "ZedarIdev/preservation/PreservationSummary.h"
#include "ZedarIdev/styles/DifferentialStyle.h"
#include "ZedarIdev/styles/NamedStyle.h"
#include "ZedarIdev/styles/Theme.h"
#include "ZedarIdev/support/Cow.h"
#include "ZedarIdev/workbook/CalculationSettings.h"
#include "ZedarIdev/workbook/Consolidation.h"
#include "ZedarIdev/workbook/CustomDocumentProperties.h"
#include "ZedarIdev/workbook/DocumentProperties.h"
#include "ZedarIdev/workbook/ExternalLink.h"
#include "ZedarIdev/workbook/LabelRange.h"
#include "ZedarIdev/workbook/Sheets.h"
#include "ZedarIdev/workbook/UnmodelledODFFeatures.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zedaridev {

/// The root of the model: the sheets with every workbook-level setting, the style tables, what
/// a read kept without modelling, and the active sheet. A value; lists that grow with the
/// document sit behind `Cow` (the sheet list is one), so a copy costs a few handles.
///
/// Sheets are found by exact name, first match. The active index is stored as written and
/// clamped on reading; nothing but its write changes it, so removing or moving sheets makes
/// whichever sheet then stands there (or the last one) active.
class Workbook {
public:
    /// A workbook holding the admitted sheets, every other field as a new workbook has it.
    explicit Workbook(std::vector<Sheet> sheets = {});
    /// A new document: one sheet "Sheet1".
    static Workbook initDefault();

    // ---- Stored fields, in declaration order (the order of equality) ----

    Sheets sheets;
    DocumentProperties metadata;
    CustomDocumentProperties customProperties;
    DateEpoch epoch;
    Cow<std::map<std::string, std::string>> definedNames;
    CalculationSettings calculationSettings;
    Cow<std::vector<LabelRange>> labelRanges;
    std::optional<Consolidation> consolidation;
    UnmodelledODFFeatures unmodelledODFFeatures;
    Cow<std::vector<std::string>> indexedColors;
    std::optional<Theme> theme;
    std::optional<std::string> codeName;
    WorkbookProtection protection;
    Cow<std::vector<NamedStyle>> namedStyles;
    Cow<std::vector<DifferentialStyle>> differentialStyles;
    FormulaCellReading formulaCells = FormulaCellReading::formulas;
    Cow<PreservationStore> preserved;
    Cow<std::vector<ExternalLink>> externalLinks;
    std::optional<SourceInfo> sourceInfo;
    Cow<std::vector<ConversionWarning>> readWarnings;
    // _activeIndex: private, see below.

    std::vector<std::string> sheetNames() const { return sheets.names(); }

    // ---- Active sheet ----

    /// 0 without sheets, else the stored index clamped to the last sheet.
    std::int64_t activeIndex() const noexcept;
    /// Negative stores 0; an index past the end is stored as given; the index of a sheet that
    /// is not visible is ignored.
    void setActiveIndex(std::int64_t index) noexcept;
    /// The stored index, unclamped.
    std::int64_t storedActiveIndex() const noexcept { return m_activeIndex; }
    /// Needs at least one sheet.
    const Sheet &activeSheet() const noexcept {
        return sheets[static_cast<std::size_t>(activeIndex())];
    }
    void setActiveSheet(Sheet sheet) {
        sheets.set(static_cast<std::size_t>(activeIndex()), std::move(sheet));
    }
    template <typename F>
    decltype(auto) modifyActiveSheet(F &&change) {
        return sheets.modify(static_cast<std::size_t>(activeIndex()), std::forward<F>(change));
    }

    // ---- Sheets by name ----

    /// Admits a new sheet at `position` clamped to 0..count (the end when none); returns the
    /// position. The name may come out as "Sheet" or numbered.
    std::int64_t addSheet(const std::string &name,
                          std::optional<std::int64_t> position = std::nullopt);
    /// Removes the first sheet with the name; formulas naming it are left as they are.
    bool removeSheet(std::string_view name);
    /// Removes the sheet at `index` (in the list).
    void removeSheet(std::size_t index) { sheets.removeAt(index); }
    /// Appends a visible copy of the sheet, named `newName` or the source name + " Copy" (then
    /// admitted); returns its position, none when no sheet has the source name.
    std::optional<std::int64_t> duplicateSheet(std::string_view source,
                                               std::optional<std::string> newName = std::nullopt);
    /// Moves the sheet to `target` clamped to the list; names and formulas stay.
    void moveSheet(std::string_view name, std::int64_t target);
    /// Renames as the sheet list does; returns the name the sheet ends with, none when no
    /// sheet has the name.
    std::optional<std::string> renameSheet(std::string_view name, const std::string &newName);
    /// Changes a copy of the sheet and stores it back (renames included); a throwing change
    /// leaves the workbook as it was. By name, throws `SheetError::sheetNotFound` when no sheet
    /// has it.
    template <typename F>
    decltype(auto) modifySheet(std::string_view name, F &&change) {
        return sheets.modify(requireSheet(name), std::forward<F>(change));
    }
    template <typename F>
    decltype(auto) modifySheet(std::size_t index, F &&change) {
        return sheets.modify(index, std::forward<F>(change));
    }

    // ---- Named styles ----

    std::optional<NamedStyle> namedStyle(std::string_view name) const;
    /// Replaces the first style with the same name, else appends it.
    void setNamedStyle(NamedStyle style);

    // ---- Rows and columns across sheets ----

    /// The sheet's own operation, then, in every other sheet, the formulas that name that
    /// sheet explicitly follow. Nothing happens for an unknown name.
    void insertRows(std::string_view sheet, std::int64_t index, std::int64_t count) {
        shiftRowsOrColumns(sheet, FormulaExpr::Axis::rows, index, count);
    }
    void deleteRows(std::string_view sheet, std::int64_t index, std::int64_t count) {
        shiftRowsOrColumns(sheet, FormulaExpr::Axis::rows, index, -count);
    }
    void insertColumns(std::string_view sheet, std::int64_t index, std::int64_t count) {
        shiftRowsOrColumns(sheet, FormulaExpr::Axis::columns, index, count);
    }
    void deleteColumns(std::string_view sheet, std::int64_t index, std::int64_t count) {
        shiftRowsOrColumns(sheet, FormulaExpr::Axis::columns, index, -count);
    }
    /// Inserts `count` lines at `index` when count >= 1, else deletes -count of them.
    void shiftRowsOrColumns(std::string_view sheet, FormulaExpr::Axis axis, std::int64_t index,
                            std::int64_t count);

    // ---- Pivot tables, preservation, unmodelled features ----

    /// Builds a pivot table over `sourceRange` of the source sheet, taking the header values
    /// from the range's first row, and appends it to the target sheet at `topLeft`. False, with
    /// nothing added, when either sheet is missing or the table cannot be built or does not
    /// validate. The source range needs a first row of at least 1.
    bool addPivotTable(const std::string &pivotName, std::string_view targetSheet, CellRef topLeft,
                       const CellRange &sourceRange, const std::string &sourceSheet,
                       const std::vector<std::string> &rowFieldNames,
                       const std::vector<std::string> &columnFieldNames,
                       const std::vector<std::string> &pageFieldNames,
                       const std::vector<PivotTable::DataFieldSpec> &dataFieldSpecs);

    /// Where the workbook came from and what it keeps without modelling, counted by kind over
    /// the store and the sheets' records.
    PreservationSummary preservationSummary() const;

    // ---- Colours ----

    /// ARGB text of `color` against this workbook: explicit text normalised (the digits are not
    /// checked); a theme colour from `theme`'s palette (the default theme's when there is no
    /// theme) with its tint applied; an indexed colour from `indexedColors` when the index lies
    /// in it, else from the 66 default entries. None for `auto` and for an index outside the
    /// palette; a workbook theme too short for the index gives none, not the default entry.
    [[nodiscard]] std::optional<std::string> resolveColor(const Color &color) const;
    [[nodiscard]] static std::optional<std::string> resolveColor(const Workbook &workbook,
                                                                 const Color &color) {
        return workbook.resolveColor(color);
    }
    /// `rgb` of the resolved text, or the colour unchanged when it does not resolve.
    Color resolvedColor(const Color &color) const;
    static Color resolvedColor(const Workbook &workbook, const Color &color) {
        return workbook.resolvedColor(color);
    }
    /// A copy in which the theme and indexed colours of named, differential and cell styles,
    /// row and column styles, rich-text runs, tab colours, sparklines, shapes and conditional
    /// formats are replaced by explicit ones, resolved against this workbook.
    ///
    /// Font-like colours (fonts, runs, tabs, shapes, sparklines) keep `rgb`, `auto` and the
    /// plain text colour (theme 1, no tint); fill, border, colour-scale and data-bar colours are
    /// all resolved, so their `rgb` texts come out normalised. Cells, dimensions and other
    /// sheets' parts are only rebuilt when a special colour appears in their style: a sheet with
    /// nothing to change keeps its handle, a cell with nothing to change keeps its style object,
    /// and cells that shared one style object share one resolved object.
    Workbook resolvingColors() const;
    static Workbook resolvingColors(const Workbook &workbook) { return workbook.resolvingColors(); }

    /// Adds the members to `unmodelledODFFeatures`.
    void addUnmodelledODFFeatures(UnmodelledODFFeatures features) noexcept {
        unmodelledODFFeatures.insert(features.rawValue());
    }

    /// All 21 fields; the active index as stored.
    friend bool operator==(const Workbook &, const Workbook &) = default;

private:
    std::size_t requireSheet(std::string_view name) const;

    std::int64_t m_activeIndex = 0;
};

} // namespace zedaridev
