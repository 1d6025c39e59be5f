#pragma once

#include <cstdint>
#include <optional>

/// The shown sheet's column widths and row heights as a window sets them, with auto-fit, and
/// the conversion between a column's characters and points.
namespace tavelle {

class WorkbookViewState;

/// Characters as points: below one character 12 pixels a character, else 7 and 5 of padding,
/// rounded half away from zero; a pixel is 0.75 pt.
double pointsForCharacters(double characters) noexcept;
/// Points as characters, the inverse above: below 12 pixels pixels / 12, else (pixels − 5) / 7.
double charactersForPoints(double points) noexcept;

/// In editing mode an undoable document edit (whose refusals go to the editor's `error`); in
/// viewing mode a view-only size of the shown sheet. No index means the focus column (row). A
/// width is in characters, a height in points.
void setColumnWidth(WorkbookViewState &view, std::optional<std::int64_t> index, double width);
void setRowHeight(WorkbookViewState &view, std::optional<std::int64_t> index, double height);

/// Commits the draft (nothing more when it is refused), then sets the width (4 to 255
/// characters) that fits the column's stored cells, each its unwrapped text, 8 points and its
/// indent, or the sheet's default width when it has none.
void autofitColumn(WorkbookViewState &view, std::optional<std::int64_t> index = std::nullopt);
/// The same for a row's height: the tallest cell (wrapped cells to their rectangle's width)
/// plus 6 points, rounded up, between the sheet's default row height and 409 points.
void autofitRow(WorkbookViewState &view, std::optional<std::int64_t> index = std::nullopt);

} // namespace tavelle
