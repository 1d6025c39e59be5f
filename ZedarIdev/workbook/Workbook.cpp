/*
 * Carries out workbook-level operations on top of the sheet list: it finds sheets by exact name,
 * changes them through the list, and leaves unique naming to it. Names asked for may therefore
 * differ from names stored. Where an operation edits a sheet's content, it works on a copy of the
 * sheet and stores that back, so the list sees one finished change. Row and column shifts and
 * pivot tables involve more than one sheet, so they are coordinated here.
 */
#include "ZedarIdev/workbook/Workbook.h"

#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/workbook/FormulaCellRewrite.h"

#include <algorithm>

namespace zedaridev {

// The sheets go through admission, so invalid or clashing names are already settled; the style
// list starts with the normal style alone.
Workbook::Workbook(std::vector<Sheet> initialSheets)
    : sheets(std::move(initialSheets)),
      namedStyles(std::vector<NamedStyle>{NamedStyle::normal()}) {}

Workbook Workbook::initDefault() {
    std::vector<Sheet> one;
    one.emplace_back("Sheet1");
    return Workbook(std::move(one));
}

std::int64_t Workbook::activeIndex() const noexcept {
    if (sheets.empty())
        return 0;
    // The stored index may lie past the end, for instance after a removal, and is limited on
    // reading. A stored 5 with 3 sheets reads as 2, and reads as 5 again once there are 6.
    return std::min(m_activeIndex, static_cast<std::int64_t>(sheets.size()) - 1);
}

void Workbook::setActiveIndex(std::int64_t index) noexcept {
    if (index < 0) {
        m_activeIndex = 0;
        return;
    }
    // A request for a sheet that is not visible is ignored. An index past the end has no sheet to
    // check and is stored as given, to be limited by activeIndex.
    if (static_cast<std::uint64_t>(index) < sheets.size()
        && sheets[static_cast<std::size_t>(index)].state != SheetState::visible)
        return;
    m_activeIndex = index;
}

std::int64_t Workbook::addSheet(const std::string &name, std::optional<std::int64_t> position) {
    const auto count = static_cast<std::int64_t>(sheets.size());
    // Out-of-range positions are pulled in: with 3 sheets, -4 becomes 0 and 99 becomes 3, which
    // appends.
    const std::int64_t at = position ? std::clamp<std::int64_t>(*position, 0, count) : count;
    sheets.insert(static_cast<std::size_t>(at), Sheet(name));
    return at;
}

bool Workbook::removeSheet(std::string_view name) {
    const auto index = sheets.indexOfSheet(name);
    if (!index)
        return false;
    sheets.removeAt(*index);
    return true;
}

std::optional<std::int64_t> Workbook::duplicateSheet(std::string_view source,
                                                     std::optional<std::string> newName) {
    std::optional<Sheet> copy = sheets.sheetNamed(source);
    if (!copy)
        return std::nullopt;
    // This is only the name asked for; append numbers it when taken, as when the same sheet is
    // duplicated twice.
    copy->name = newName ? std::move(*newName) : std::string(source) + " Copy";
    // The duplicate of a hidden sheet is made visible, and it gets a fresh preservation record
    // instead of the source's.
    copy->state = SheetState::visible;
    copy->preserved = Cow<SheetPreservation>();
    sheets.append(std::move(*copy));
    return static_cast<std::int64_t>(sheets.size()) - 1;
}

void Workbook::moveSheet(std::string_view name, std::int64_t target) {
    const auto index = sheets.indexOfSheet(name);
    if (!index)
        return;
    const auto last = static_cast<std::int64_t>(sheets.size()) - 1;
    // At most one of the two loops below runs. Moving B to position 3 in A, B, C, D swaps 1 with
    // 2, then 2 with 3, giving A, C, D, B.
    const auto to = static_cast<std::size_t>(std::clamp<std::int64_t>(target, 0, last));
    // Adjacent exchanges move the sheet without admitting or renaming anything.
    for (std::size_t at = *index; at < to; ++at)
        sheets.swapAt(at, at + 1);
    for (std::size_t at = *index; at > to; --at)
        sheets.swapAt(at, at - 1);
}

std::optional<std::string> Workbook::renameSheet(std::string_view name,
                                                 const std::string &newName) {
    const auto index = sheets.indexOfSheet(name);
    if (!index)
        return std::nullopt;
    sheets.modify(*index, [&](Sheet &sheet) { sheet.name = newName; });
    // Read back from the list, because the result can be a numbered name, or the old one when
    // `newName` is invalid.
    return sheets[*index].name;
}

// Unlike the look-ups that return none, a missing sheet is an exception here.
std::size_t Workbook::requireSheet(std::string_view name) const {
    const auto index = sheets.indexOfSheet(name);
    if (!index)
        throw SheetError::sheetNotFound(std::string(name));
    return *index;
}

std::optional<NamedStyle> Workbook::namedStyle(std::string_view name) const {
    for (const NamedStyle &style : *namedStyles)
        if (style.name == name)
            return style;
    return std::nullopt;
}

void Workbook::setNamedStyle(NamedStyle style) {
    std::vector<NamedStyle> &styles = namedStyles.write();
    // A style with the same name is replaced where it stands, so the order of the list holds and
    // no second entry of that name is added.
    for (NamedStyle &existing : styles)
        if (existing.name == style.name) {
            existing = std::move(style);
            return;
        }
    styles.push_back(std::move(style));
}

// The sign of `count` picks the operation: 2 inserts two rows or columns at `index`, -2 deletes
// two.
void Workbook::shiftRowsOrColumns(std::string_view sheetName, FormulaExpr::Axis axis,
                                  std::int64_t index, std::int64_t count) {
    const auto position = sheets.indexOfSheet(sheetName);
    if (!position)
        return;
    sheets.modify(*position, [&](Sheet &sheet) {
        const bool rows = axis == FormulaExpr::Axis::rows;
        if (count >= 1)
            rows ? sheet.insertRows(index, count) : sheet.insertColumns(index, count);
        else
            rows ? sheet.deleteRows(index, -count) : sheet.deleteColumns(index, -count);
    });
    if (count == 0)
        return;
    const std::string name(sheetName);
    const FormulaExpr::SheetPredicate namesTheSheet = FormulaExpr::explicitlyNamedSheet(name);
    const FormulaCellRewrite shift = [&](const FormulaExpr &expression) {
        // Returning none leaves the cell alone. Formulas on other sheets matter here only when
        // they name the shifted sheet explicitly.
        if (!expression.referencedSheetNames().contains(name))
            return std::optional<FormulaExpr>();
        return std::optional<FormulaExpr>(
            expression.shiftingReferences(axis, index, count, namesTheSheet));
    };
    for (std::size_t other = 0; other < sheets.size(); ++other) {
        // The shifted sheet has been dealt with by its own insert or delete above; a second pass
        // could move its references twice.
        if (other == *position)
            continue;
        Sheet changed = sheets[other];
        // Storing only changed sheets leaves the others as they are. The name is the same, so set
        // starts no rename.
        if (rewriteFormulaCells(changed, shift))
            sheets.set(other, std::move(changed));
    }
}

bool Workbook::addPivotTable(const std::string &pivotName, std::string_view targetSheet,
                             CellRef topLeft, const CellRange &sourceRange,
                             const std::string &sourceSheet,
                             const std::vector<std::string> &rowFieldNames,
                             const std::vector<std::string> &columnFieldNames,
                             const std::vector<std::string> &pageFieldNames,
                             const std::vector<PivotTable::DataFieldSpec> &dataFieldSpecs) {
    const auto target = sheets.indexOfSheet(targetSheet);
    const auto source = sheets.indexOfSheet(sourceSheet);
    if (!target || !source)
        return false;
    const Sheet &data = sheets[*source];
    std::vector<std::optional<CellValue>> headers;
    // The first row of the source holds the headers. Each column adds one entry, even without a
    // value, so entry 0 belongs to minColumn, entry 1 to the next column, and so on.
    for (std::int64_t column = sourceRange.minColumn; column <= sourceRange.maxColumn; ++column)
        headers.push_back(data.value(sourceRange.minRow, column));
    // Build on a copy so a table that fails leaves the target sheet's handle untouched.
    Sheet changed = sheets[*target];
    if (!changed.addPivotTable(pivotName, sourceRange, sourceSheet, headers, topLeft.row,
                               topLeft.column, rowFieldNames, columnFieldNames, pageFieldNames,
                               dataFieldSpecs))
        return false;
    sheets.set(*target, std::move(changed));
    return true;
}

PreservationSummary Workbook::preservationSummary() const {
    // These point into the sheets themselves, so the list must stay unchanged until the summary is
    // built.
    std::vector<const SheetPreservation *> records;
    records.reserve(sheets.size());
    for (std::size_t index = 0; index < sheets.size(); ++index)
        records.push_back(&*sheets[index].preserved);
    return PreservationSummary::of(*preserved, records, theme.has_value());
}

} // namespace zedaridev
