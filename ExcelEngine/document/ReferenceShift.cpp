/*
 * Carries row and column numbers, range texts and formula references across an insertion or
 * deletion, and throws when the result cannot be kept. Range texts and formulas take the same
 * path: parse into a FormulaExpr tree, shift the tree, check it against the sheet limits, then
 * return it or its text. shiftSqrefText and shiftMultiCellFormulaRef build on shiftRangeText,
 * formulaNeedsShift on shiftedFormula, and shiftFilterColumns pairs the range path with
 * shiftedIndex. No state is kept between calls. Argument order differs: some functions take index
 * before count, others count before index, and as both are 64-bit integers a swap still compiles.
 */
#include "ExcelEngine/document/ReferenceShift.h"

#include "ExcelEngine/ExcelError.h"
#include "ExcelEngine/document/ExcelDocument.h"
#include "ExcelEngine/document/detail/StartTags.h"
#include "ZedarIdev/cells/CellRange.h"
#include "ZedarIdev/cells/CellRef.h"
#include "ZedarIdev/formula/FormulaParser.h"
#include "ZedarIdev/support/Unicode.h"

#include <algorithm>
#include <vector>

namespace excelengine {

using zedaridev::CellRange;
using zedaridev::CellRef;
using zedaridev::FormulaExpr;
using zedaridev::SheetFormat;
using Axis = FormulaExpr::Axis;

namespace {

// Parsed coordinates never pass a few tens of thousands of columns or 1,048,576 rows, so a
// count or index beyond this bound acts on them as the bound does: every moved reference
// leaves the sheet either way, and a deleted band this long holds every later reference. The
// tree's shift then never adds numbers near the 64-bit limits.
constexpr std::int64_t shiftBound = std::int64_t{1} << 40;

// With both operands clamped, a sum such as at - by in shiftMultiCellFormulaRef stays within 2^41
// in size and cannot overflow.
std::int64_t bounded(std::int64_t value) noexcept {
    return std::clamp(value, -shiftBound, shiftBound);
}

// For range texts, which belong to the sheet or table being edited, so no sheet name has to be
// compared.
FormulaExpr::SheetPredicate everyReference() {
    return [](const FormulaExpr::Sheet &) { return true; };
}

// One wording for each kind of reference, so range texts and formulas share the check in
// refuseReferencesPastLimits and differ only in the message.
struct LimitSentences {
    const char *row;
    const char *column;
    const char *cell;
};

constexpr LimitSentences rangeLimits = {
    "A shifted row range would exceed Excel's limits.",
    "A shifted column range would exceed Excel's limits.",
    "A shifted worksheet range would exceed Excel's limits.",
};
constexpr LimitSentences formulaLimits = {
    "A shifted formula would reference a row beyond Excel's limits.",
    "A shifted formula would reference a column beyond Excel's limits.",
    "A shifted formula would reference a cell beyond Excel's limits.",
};

// Must run on the shifted tree, since the landing place is what counts: A1048576 is a valid
// reference, but one row inserted above it gives row 1048577 and the refusal. Only the upper
// limits are tested.
void refuseReferencesPastLimits(const FormulaExpr &tree, const LimitSentences &sentences) {
    for (const FormulaExpr &reference : tree.references()) {
        switch (reference.kind()) {
        case FormulaExpr::Kind::row:
            if (reference.index() > CellRef::rowLimit)
                throw ExcelError::unsafeEdit(sentences.row);
            break;
        case FormulaExpr::Kind::column:
            if (reference.index() > CellRef::columnLimit)
                throw ExcelError::unsafeEdit(sentences.column);
            break;
        // Any kind other than row and column is read through cell(), and both of its coordinates
        // are tested, whichever axis moved.
        default:
            if (reference.cell().row > CellRef::rowLimit
                || reference.cell().column > CellRef::columnLimit)
                throw ExcelError::unsafeEdit(sentences.cell);
            break;
        }
    }
}

// Compares characters directly, so the answer does not depend on the locale and a negative char
// needs no cast, as it would with std::isspace.
bool isSpace(char c) noexcept {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

const char *const filterColumnSentence = "The filter column metadata cannot be shifted safely.";

} // namespace

std::string multiCellFormulaSentence(std::string_view sheetName, std::string_view ref) {
    return "This change would split the array or data-table formula at " + std::string(ref)
           + " on the sheet '" + std::string(sheetName) + "'.";
}

std::string dataTableInputSentence(std::string_view sheetName, std::string_view ref) {
    return "An input cell of the data table at " + std::string(ref) + " on the sheet '"
           + std::string(sheetName) + "' cannot be moved with this change.";
}

// Inserting 2 at 5 leaves 4 alone and sends 5 to 7. Deleting with count -3 at 5 removes 5 to 7:
// the band end is 5 + 3 = 8, so 6 gives nil and 8 lands on 5.
std::optional<std::int64_t> shiftedIndex(std::int64_t index, std::int64_t count,
                                         std::int64_t at) noexcept {
    if (index < at || count == 0)
        return index;
    std::int64_t moved = 0;
    if (count > 0)
        return __builtin_add_overflow(index, count, &moved) ? std::nullopt : std::optional(moved);
    // The band is at ... at - count - 1; its end past the 64-bit range holds every later index.
    std::int64_t bandEnd = 0;
    if (__builtin_sub_overflow(at, count, &bandEnd) || index < bandEnd)
        return std::nullopt;
    return index + count; // index >= at - count > 0 after a negative count: no overflow
}

bool isReferenceOnShiftedSheet(const std::optional<std::string> &sheet,
                               std::string_view editedSheet,
                               const std::optional<std::string> &ownSheet) {
    // With no sheet name and no known own sheet, named is empty and the answer is false, so the
    // reference stays put.
    const std::optional<std::string> &named = sheet ? sheet : ownSheet;
    return named && zedaridev::caseFolded(*named) == zedaridev::caseFolded(editedSheet);
}

// Works on lower-cased text because the keys and columns in deleted are lower-cased. With column
// "price" of table "sales" deleted, Sales[Price] becomes #REF!, while Sales[[#All],[Price]],
// [@Price] and [Price] are reported. A later hit overwrites report, so it names one offending
// reference, not a list.
FormulaExpr markDeletedColumnReferences(const FormulaExpr &node, const DeletedTableColumns &deleted,
                                        std::optional<std::string> &report) {
    if (node.kind() != FormulaExpr::Kind::name || deleted.empty())
        return node;
    const std::string text = zedaridev::lowerCased(node.textValue());
    const auto contains = [&](const std::string &piece) {
        return text.find(piece) != std::string::npos;
    };
    for (const auto &[table, columns] : deleted) {
        for (const std::string &column : columns) {
            const std::string bracketed = "[" + column + "]";
            // Tested first, because the whole-column spelling would also meet the next condition
            // and be reported instead of replaced.
            if (text == table + bracketed)
                return FormulaExpr::error("#REF!");
            if (text.starts_with(table + "[") && contains(bracketed))
                report = node.textValue();
            if (text == bracketed || contains("[@" + column + "]")
                || (text.starts_with("[") && contains(bracketed)))
                report = node.textValue();
        }
    }
    return node;
}

// With axis rows, index 3 and count 2, "$B$4:$C$6" becomes "B6:C8". The text goes through the
// formula parser, so a text it rejects throws rather than giving nil.
std::optional<std::string> shiftRangeText(std::string_view text, Axis axis, std::int64_t index,
                                          std::int64_t count) {
    const FormulaExpr parsed = zedaridev::FormulaParser::parse(text, SheetFormat::xlsx);
    const FormulaExpr shifted =
        parsed.shiftingReferences(axis, bounded(index), bounded(count), everyReference());
    // An error node at the root means nothing of the range is left.
    if (shifted.kind() == FormulaExpr::Kind::error)
        return std::nullopt;
    refuseReferencesPastLimits(shifted, rangeLimits);
    std::string stored = shifted.storedText(SheetFormat::xlsx);
    std::erase(stored, '$');
    return stored;
}

// Deleting rows 1 to 3 from "A1:A3 C5" drops the first item and moves the second, giving "C2". An
// item that throws ends the whole call, so no partly shifted list is returned.
std::optional<std::string> shiftSqrefText(std::string_view text, Axis axis, std::int64_t index,
                                          std::int64_t count) {
    std::string joined;
    bool any = false;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && isSpace(text[i]))
            ++i;
        std::size_t end = i;
        while (end < text.size() && !isSpace(text[end]))
            ++end;
        // Empty only when the text ends in whitespace; no item is left then.
        if (end > i) {
            if (const std::optional<std::string> item =
                    shiftRangeText(text.substr(i, end - i), axis, index, count)) {
                // The separator goes before each survivor but the first, so a dropped item leaves
                // no stray space.
                if (any)
                    joined += ' ';
                joined += *item;
                any = true;
            }
        }
        i = end;
    }
    return any ? std::optional(joined) : std::nullopt;
}

// Compares the range with the change before shifting, because shiftRangeText does not notice a
// cut.
std::optional<std::string> shiftMultiCellFormulaRef(std::string_view ref,
                                                    std::string_view sheetName, Axis axis,
                                                    std::int64_t count, std::int64_t index) {
    const std::optional<CellRange> range = CellRange::parse(ref);
    if (!range)
        throw ExcelError::unsafeEdit("An array or data-table formula on the sheet '"
                                     + std::string(sheetName)
                                     + "' has a range that cannot be read, so rows and columns "
                                       "cannot be inserted or deleted there.");
    // Only the span along the shifted axis matters; the change takes whole rows or columns, so it
    // cannot cut the range across the other axis.
    const std::int64_t low = axis == Axis::rows ? range->minRow : range->minColumn;
    const std::int64_t high = axis == Axis::rows ? range->maxRow : range->maxColumn;
    const std::int64_t at = bounded(index);
    const std::int64_t by = bounded(count);
    bool cut = false;
    if (by >= 1) {
        // For rows 3 to 6, inserting at 3 pushes the whole range down and inserting at 7 misses
        // it; 4, 5 and 6 split it.
        cut = low < at && at <= high;
    } else {
        const std::int64_t bandEnd = at - by; // one past the band
        // Cut means the band overlaps the range and some of the range sticks out on either side.
        // Deleting rows 5 to 7 gives bandEnd 8: rows 3 to 6 are cut, while rows 5 to 7 are held
        // whole and pass, to come back as nil from shiftRangeText.
        cut = low < bandEnd && high >= at && (low < at || high >= bandEnd);
    }
    if (cut)
        throw ExcelError::unsafeEdit(multiCellFormulaSentence(sheetName, ref));
    return shiftRangeText(ref, axis, index, count);
}

// Call this while "ref" still holds the old range: colId counts from 0 at its first column, and
// the new range is worked out here from the same text. For B1:F9, colId 2 is column 4; deleting
// column 2 moves it to 3, the new range starts at 2, and the id becomes 1.
void shiftFilterColumns(XMLPiece &element, Axis axis, std::int64_t index, std::int64_t count) {
    if (axis != Axis::columns || element.localName() != "autoFilter")
        return;
    const std::optional<std::string> ref = element.attribute("ref");
    const std::optional<CellRange> old = ref ? CellRange::parse(*ref) : std::nullopt;
    if (!old)
        return;
    const std::optional<std::string> newText = shiftRangeText(*ref, axis, index, count);
    const std::optional<CellRange> now = newText ? CellRange::parse(*newText) : std::nullopt;
    if (!now)
        return;
    std::vector<XMLPiece> kept;
    for (XMLPiece &child : element.children()) {
        if (child.localName() != "filterColumn") {
            kept.push_back(std::move(child));
            continue;
        }
        const std::optional<std::int64_t> colId =
            detail::integerAttribute(child.opening(), "colId");
        // Keeps the id inside the old range, so B1:F9 admits 0 to 4, and bounds the sum passed to
        // shiftedIndex to a real sheet column.
        if (!colId || *colId < 0 || old->minColumn < 1 || old->maxColumn > CellRef::columnLimit
            || *colId > old->maxColumn - old->minColumn)
            throw ExcelError::unsafeEdit(filterColumnSentence);
        const std::optional<std::int64_t> column =
            shiftedIndex(old->minColumn + *colId, bounded(count), bounded(index));
        if (!column)
            continue; // the column was deleted, and its filter with it
        // Without this check the id written below could be negative or point past the new range.
        if (*column < now->minColumn || *column > now->maxColumn)
            throw ExcelError::unsafeEdit(filterColumnSentence);
        child.setAttribute("colId", std::to_string(*column - now->minColumn));
        kept.push_back(std::move(child));
    }
    element.setChildren(std::move(kept));
}

FormulaExpr shiftedFormula(std::string_view formula, Axis axis, std::int64_t count,
                           std::int64_t index, const DeletedTableColumns &deleted,
                           std::string_view editedSheet, const std::optional<std::string> &ownSheet,
                           FormulaExpr *parsed) {
    FormulaExpr tree = zedaridev::FormulaParser::parse(formula, SheetFormat::xlsx);
    // Copied before the marking, so a reference turned into #REF! also counts as a change when
    // formulaNeedsShift compares the two trees.
    if (parsed)
        *parsed = tree;
    if (!deleted.empty()) {
        std::optional<std::string> report;
        tree = tree.transform([&](const FormulaExpr &node) {
            return markDeletedColumnReferences(node, deleted, report);
        });
        // Read only after the whole tree has been walked: one reported reference refuses the
        // formula even if others became #REF!.
        if (report)
            throw ExcelError::unsafeEdit("The structured reference " + *report
                                         + " includes a deleted table column and cannot be "
                                           "rewritten safely.");
    }
    // For A5+Sheet2!A5 in a formula on Sheet1, inserting one row at 3 on Sheet2 moves only the
    // second reference, to Sheet2!A6.
    const FormulaExpr shifted = tree.shiftingReferences(
        axis, bounded(index), bounded(count), [&](const FormulaExpr::Sheet &sheet) {
            return isReferenceOnShiftedSheet(sheet, editedSheet, ownSheet);
        });
    refuseReferencesPastLimits(shifted, formulaLimits);
    return shifted;
}

bool formulaNeedsShift(const FormulaShiftSite &site, std::string_view formula, Axis axis,
                       std::int64_t count, std::int64_t index, const DeletedTableColumns &deleted,
                       std::string_view editedSheet, const ExcelDocument &document) {
    // Answers without parsing, so the refusals of shiftedFormula do not arise here. A cell inside
    // a deleted band also counts.
    if (site.onEditedSheet && (axis == Axis::rows ? site.row : site.column) >= index)
        return true;
    std::optional<std::string> ownSheet;
    const auto &sheets = document.workbook().sheets;
    // A sheet index outside the workbook leaves ownSheet empty, and references without a sheet
    // name then do not move.
    if (site.sheetIndex >= 0 && static_cast<std::size_t>(site.sheetIndex) < sheets.size())
        ownSheet = sheets[static_cast<std::size_t>(site.sheetIndex)].name;
    FormulaExpr parsed;
    const FormulaExpr shifted =
        shiftedFormula(formula, axis, count, index, deleted, editedSheet, ownSheet, &parsed);
    // Equal trees end the matter even if the tree would print differently from the stored text, so
    // a formula the shift does not touch keeps its spelling.
    if (shifted == parsed)
        return false;
    return shifted.storedText(SheetFormat::xlsx) != formula;
}

// A missing attribute compares unequal to "External" and so counts as internal, the default in
// Open Packaging relationships. The comparison is case-sensitive.
bool isInternalRelationship(const XMLPiece &relationship) {
    return relationship.attribute("TargetMode") != std::optional<std::string>("External");
}

} // namespace excelengine
