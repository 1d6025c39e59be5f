#pragma once

#include "ZedarIdev/cells/CellRange.h"
#include "ZedarIdev/cells/CellRef.h"

#include <QStringView>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

/// The cell and range references written in a formula as it is typed, found on the raw text
/// without the formula parser: pointing at the grid while a formula is drafted writes into it, and
/// the grid outlines what is already written. Text that is not (yet) a formula is fine: these
/// functions never fail, they only find less. Positions and lengths are UTF-16 code units, so a
/// range applies directly to a text editor's selection and to the editor state's draft.
///
/// Every function is pure and reentrant.
namespace tavelle::FormulaReferences {

/// A range of UTF-16 code units.
struct TextRange {
    std::size_t location = 0;
    std::size_t length = 0;
    friend bool operator==(const TextRange &, const TextRange &) = default;
};

/// The "$" markers of one written corner of a reference.
struct Anchors {
    bool column = false;
    bool row = false;
    friend bool operator==(const Anchors &, const Anchors &) = default;
};

/// One reference found in formula text.
struct Token {
    /// From the sheet name (its opening apostrophe when quoted), or from the first corner, to the
    /// last unit of the last corner.
    TextRange range;
    /// The sheet name before "!", unquoted with doubled apostrophes made single; absent without
    /// one ('' gives an empty name).
    std::optional<std::string> sheet;
    /// The rectangle referred to, normalised (min <= max); its own sheet is always absent.
    zedaridev::CellRange cells;
    /// The markers of the corner written first.
    Anchors start;
    /// The markers of the corner written second; equal to `start` for a single cell.
    Anchors end;
    friend bool operator==(const Token &, const Token &) = default;
};

/// The references of a text that starts with "=", in text order. Whole-column and whole-row
/// ranges (A:C, 1:3) count; a lone column or row (A, 5) does not; nothing inside a string literal
/// does. Empty for any other text.
std::vector<Token> tokens(QStringView text);
/// The same into `found`, cleared first: a caller that tokenizes on every keystroke keeps one
/// list and so saves the copy into a new one.
void tokens(QStringView text, std::vector<Token> &found);

/// Where a pointed-at reference is written for the selection at `location`, `length` units long:
/// the range of the reference the selection lies in (a caret touching it counts), or the selection
/// itself after an operator, "(", ",", ";" or the "=". Absent when pointing must not write into
/// the text (inside a string literal, after a name or number, or not a formula).
std::optional<TextRange> insertionRange(QStringView text, std::size_t location, std::size_t length);

/// One cell address with its markers: $AB1, A$10, $A$10.
std::string cellText(zedaridev::CellRef cell, Anchors markers);

} // namespace tavelle::FormulaReferences
