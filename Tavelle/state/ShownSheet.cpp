/*
 * Answers questions about the sheet a window shows by combining the workbook, the editor state and
 * the calculation session. The stored sheet index is first brought into range, and the other
 * lookups of the sheet build on that result. A cell's text is chosen from draft, formula or
 * calculated value, then paired with a resolved font and rotation for measuring. Most state is
 * read through get, which records the read, so callers come to depend on the fields used here.
 */
#include "Tavelle/state/ShownSheet.h"

#include "ExcelEngine/evaluation/ShownFormula.h"
#include "ExcelEngine/numberformat/ExcelFormulaTextFormatter.h"
#include "Tavelle/state/EditorCaches.h"
#include "Tavelle/state/WorkbookViewState.h"
#include "ZedarIdev/styles/NamedStyle.h"
#include "ZedarIdev/support/Unicode.h"

#include <algorithm>
#include <cassert>
#include <cstddef>

namespace tavelle {

namespace {

using zedaridev::Cell;
using zedaridev::CellRef;
using zedaridev::CellStyle;

// One character (as the user sees it) per line.
std::string stackedText(std::string_view text) {
    std::string stacked;
    zedaridev::GraphemeIterator characters(text);
    while (const auto character = characters.next()) {
        // The break goes before each character but the first, so "AB" becomes two lines with no
        // trailing break. A letter with a combining accent stays on one line.
        if (!stacked.empty())
            stacked += '\n';
        stacked += *character;
    }
    return stacked;
}

// Flags are looked up by the sheet's name. A sheet without flags yields no value instead of an
// empty set, because the selection functions read an empty set as selecting nothing and a missing
// one as no restriction.
std::optional<FlagSet> flaggedLines(const WorkbookViewState &view, bool columns) {
    const EditorState &state = view.state();
    if (!state.display().focusFlags().get())
        return std::nullopt;
    const auto &flags =
        columns ? state.display().columnFlags().get() : state.display().rowFlags().get();
    const auto found = flags.find(storedSheet(view).name);
    if (found == flags.end() || found->second.empty())
        return std::nullopt;
    return found->second;
}

// A minor or major scheme font takes its name from the theme. When the theme or that font is
// missing, the style's own name is used, and the default family comes last.
excelmodel::ExcelFont measuringFont(const WorkbookViewState &view, const CellStyle &style) {
    const zedaridev::Font &font = style.font;
    const auto &theme = view.workbook().theme;
    excelmodel::ExcelFont measured;
    if (font.scheme == zedaridev::Font::Scheme::minor && theme && theme->minorFont())
        measured.name = *theme->minorFont();
    else if (font.scheme == zedaridev::Font::Scheme::major && theme && theme->majorFont())
        measured.name = *theme->majorFont();
    else
        measured.name = font.name.value_or(std::string(CellMeasure::defaultFontFamily));
    measured.size = font.size.value_or(CellMeasure::defaultFontSize);
    measured.bold = font.bold;
    measured.italic = font.italic;
    return measured;
}

std::string shownText(const WorkbookViewState &view, std::int64_t row, std::int64_t column,
                      const Cell &cell, const CellStyle &style) {
    EditorState &state = view.state();
    // The draft replaces the text of the focused cell alone. The focus is read only while editing,
    // so otherwise this function records no dependency on it.
    if (state.cellDraft().editing().get()
        && state.sheetSelection().focus().get() == CellRef(row, column))
        return state.cellDraft().draft().get();
    const auto &book = view.workbook();
    const auto shownIndex = shownSheetIndex(view);
    // A cell without a formula falls through to its stored input, and to empty text when it holds
    // no value.
    if (state.panels().showFormulas().get()) {
        if (const auto formula =
                excelengine::shownFormula(calculationSession(state, book), storedSheet(view),
                                          shownIndex, CellRef(row, column)))
            return formula->text;
        const zedaridev::CellValue *value = cell.value();
        return value ? value->displayText() : std::string();
    }
    // The epoch is needed because Excel dates are day numbers counted from it; the same number
    // shows as another date under another epoch.
    return excelengine::ExcelFormulaTextFormatter::displayText(
        calculationSession(state, book).value(row, column, shownIndex), style.numberFormat,
        book.epoch);
}

} // namespace

std::int64_t shownSheetIndex(const WorkbookViewState &view) {
    const auto &sheets = view.workbook().sheets;
    assert(!sheets.empty() && "a workbook holds at least one sheet");
    // With three sheets, index 5 becomes 2 and index -1 becomes 0. At least one sheet is required,
    // since clamp needs its lower bound not to exceed its upper one.
    const auto last = static_cast<std::int64_t>(sheets.size()) - 1;
    return std::clamp<std::int64_t>(view.state().sheetSelection().sheetIndex().get(), 0, last);
}

// The reference points into the workbook's own sheet list, so it must not be kept across changes
// to that list.
const zedaridev::Sheet &storedSheet(const WorkbookViewState &view) {
    return view.workbook().sheets[static_cast<std::size_t>(shownSheetIndex(view))];
}

std::optional<FlagSet> flaggedRows(const WorkbookViewState &view) {
    return flaggedLines(view, /*columns=*/false);
}

std::optional<FlagSet> flaggedColumns(const WorkbookViewState &view) {
    return flaggedLines(view, /*columns=*/true);
}

CellStyle focusedCellStyle(const WorkbookViewState &view) {
    const zedaridev::Sheet shown = view.sheet();
    const CellRef focus = view.state().sheetSelection().focus().get();
    // A stored cell without a custom style does not end the search, so formatting of its row or
    // column still applies.
    if (const auto cell = shown.storedCell(focus.row, focus.column); cell && cell->hasCustomStyle())
        return cell->style();
    // Rows are asked before columns, so the row's style wins where a styled row and column cross.
    // An entry without a style, such as one holding only a size, is passed over.
    if (const auto row = shown.rowDimensions().find(focus.row);
        row != shown.rowDimensions().end() && row->second.style)
        return *row->second.style;
    if (const auto column = shown.columnDimensions().find(focus.column);
        column != shown.columnDimensions().end() && column->second.style)
        return *column->second.style;
    // The first match in list order wins, whichever of the two conditions it meets.
    for (const zedaridev::NamedStyle &named : view.workbook().namedStyles.read())
        if (named.builtinID == 0 || named.name == "Normal")
            return named.style;
    return CellStyle::defaultStyle();
}

// Unlike cellText, this ignores the draft and the formula display, and its number format can come
// from the row, column or normal style.
std::string focusedDisplayText(const WorkbookViewState &view) {
    const auto &book = view.workbook();
    const auto shownIndex = shownSheetIndex(view);
    EditorState &state = view.state();
    const CellRef focus = state.sheetSelection().focus().get();
    const auto value = calculationSession(state, book).value(focus.row, focus.column, shownIndex);
    return excelengine::ExcelFormulaTextFormatter::displayText(
        value, focusedCellStyle(view).numberFormat, book.epoch);
}

CellMeasure::CellText cellText(const WorkbookViewState &view, std::int64_t row, std::int64_t column,
                               const Cell &cell) {
    const CellStyle &style = cell.style();
    CellMeasure::CellText text{shownText(view, row, column, cell, style),
                               measuringFont(view, style), style.alignment.textRotation};
    // Stacking comes after the text is chosen, so drafts and formulas are stacked as well. The
    // rotation value stays on the result for the measuring step.
    if (text.rotation == CellMeasure::stackedRotation)
        text.text = stackedText(text.text);
    return text;
}

zedaridev::Size cellTextSize(const WorkbookViewState &view, std::int64_t row, std::int64_t column,
                             const Cell &cell, std::optional<double> wrapWidth) {
    // An empty wrapWidth means the text is measured without wrapping; autofitRow passes a width
    // only for wrapping styles.
    return view.measure().measured(cellText(view, row, column, cell), wrapWidth);
}

} // namespace tavelle
