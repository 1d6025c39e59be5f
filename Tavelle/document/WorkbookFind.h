#pragma once

#include "ZedarIdev/cells/Cell.h"
#include "ZedarIdev/cells/CellRef.h"
#include "ZedarIdev/cells/CellValue.h"
#include "ZedarIdev/sheet/Sheet.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tavelle {

/// A search text of Find, case-folded once so that many cells are compared against it cheaply.
/// A cell's text matches when the folded search text occurs in its folded form; the empty
/// search text matches nothing.
class FindQuery {
public:
    explicit FindQuery(std::string_view text);

    bool empty() const noexcept { return m_folded.empty(); }
    /// Whether the search text occurs in `text`, ignoring letter case.
    bool occursIn(std::string_view text) const;

private:
    std::string m_folded;
};

/// The calculated value of a cell of the searched sheet, none when the calculation has none.
using CalculatedValue = std::function<std::optional<zedaridev::CellValue>(zedaridev::CellRef)>;

/// Whether a stored cell matches Find: the edit text of its stored value ("=" and the formula
/// for a formula), else the edit text of its calculated value, contains the search text. A
/// number is compared as written, never as its number format shows it (0.5, not "50%"). The
/// calculation is asked only for a formula or a cell without a stored value, since any other
/// cell calculates to its stored value.
bool cellMatchesFind(const FindQuery &query, zedaridev::CellRef cell, const zedaridev::Cell &stored,
                     const CalculatedValue &calculated);

/// The first matching stored cell of `sheet` after `focus` in row-major order (a later row, or
/// the same row and a later column), wrapping to the first match of the sheet; none when no
/// cell matches. Cells holding only a style are visited too, through their calculated value.
std::optional<zedaridev::CellRef> findNextMatch(const zedaridev::Sheet &sheet,
                                                zedaridev::CellRef focus, const FindQuery &query,
                                                const CalculatedValue &calculated);

} // namespace tavelle
