#pragma once

#include "ZedarIdev/cells/CellRange.h"
#include "ZedarIdev/cells/CellRef.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace zedaridev {
class Sheet;
}

namespace tavelle {

/// The displayed texts of a column that stay shown, as a temporary filter keeps them.
using FilterSelection = std::unordered_set<std::string>;
/// A temporary filter's kept texts by column number.
using FilterColumns = std::unordered_map<std::int64_t, FilterSelection>;

/// The distinct texts the data rows of one column of a filter range show, in the order the
/// filter panel lists them. Texts are compared exactly (case and white space count, the empty
/// text stands for a blank cell), as the temporary filter compares them.
///
/// Order: as a file browser orders names under the user's locale (letters without regard to
/// case, digit runs by value, so "9" comes before "10"); texts that tie there fall back to a
/// case-sensitive comparison under the same rules, then to code points, so no two distinct
/// texts compare equal and the order never depends on the order rows were read. The empty text
/// comes first.
class FilterValueList {
public:
    using CellText = std::function<std::string(zedaridev::CellRef)>;

    FilterValueList() = default;

    /// Reads every data row of `range` (the rows after its first, header row) in `column`
    /// through `value`, once each, in ascending order; empty for a header-only range.
    static FilterValueList read(const zedaridev::CellRange &range, std::int64_t column,
                                const CellText &value);
    /// The same from texts already read; order and duplicates do not matter.
    static FilterValueList fromTexts(std::vector<std::string> texts);

    const std::vector<std::string> &texts() const noexcept { return m_texts; }
    bool empty() const noexcept { return m_texts.empty(); }

    /// Every text of the list.
    FilterSelection all() const { return {m_texts.begin(), m_texts.end()}; }

    /// The positions of the texts a search for `query` shows, in list order: every one for an
    /// empty query, else those containing the query ignoring case (full case folding; accents
    /// count, nothing is trimmed). The empty text never contains a non-empty query.
    std::vector<std::size_t> shownPositions(std::string_view query) const;

    /// The selection the panel starts with on `column`: the column's stored texts as they stand
    /// when `columns` has an entry for it (texts no longer listed stay in it, new ones stay
    /// out), else every listed text.
    FilterSelection loadSelection(const FilterColumns *columns, std::int64_t column) const;

    /// What Apply reports for `selected`: none, meaning the column is not filtered, when it
    /// holds exactly the listed texts (an empty list with an empty selection included); else the
    /// selection itself, which may be empty and then hides every data row.
    std::optional<FilterSelection> decision(const FilterSelection &selected) const;

private:
    std::vector<std::string> m_texts;
};

/// The range the filter panel filters on `sheet`: `existing` (the range of the sheet's
/// temporary filter) when given, else the sheet's saved AutoFilter range, else the bounding box
/// of the cells holding a value (style-only cells do not count), A1 when none does. No sheet
/// name; its first row is the header row.
zedaridev::CellRange filterRange(const zedaridev::Sheet &sheet,
                                 const std::optional<zedaridev::CellRange> &existing);

} // namespace tavelle
