#pragma once

#include "ExcelModel/ExcelColor.h"
#include "ZedarIdev/sheet/Sheet.h"

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

/// The names, orders and colours the sheet manager makes up for the edits it sends. Every order
/// is complete: element k is the current index of the sheet that goes to position k, and each
/// index of the workbook occurs exactly once.
namespace tavelle {

using SheetOrder = std::vector<std::int64_t>;

/// The colour that stands for a sheet's tab: the last six characters of an rgb tab colour (all
/// of it when shorter) read as hexadecimal RRGGBB, so the alpha digits of AARRGGBB play no part.
/// None, meaning the accent colour, for no tab colour, a theme, indexed or automatic one, and
/// rgb text that is empty or not hexadecimal.
std::optional<excelmodel::ExcelColor> sheetTabColor(const zedaridev::Sheet &sheet);

/// The free name for a new sheet or a copy: `base` cut to its first 26 user-perceived
/// characters, else the cut base, a space and 2, 3, ...; a name is free when no entry of
/// `names` equals it ignoring case (full case folding of the NFC form). Linear in the names.
std::string uniqueSheetName(const std::vector<std::string> &names, std::string_view base);

/// The indexes of the names that contain `query` ignoring case (full case folding), in order;
/// every index for an empty query. The query is used as typed, neither trimmed nor split.
std::vector<std::int64_t> listedSheetIndices(const std::vector<std::string> &names,
                                             std::string_view query);

/// Every index sorted by name as a file browser sorts file names (the user's locale, ignoring
/// case, runs of digits by value), ascending or descending. Names that compare equal keep their
/// current relative order.
SheetOrder sheetNameOrder(const std::vector<std::string> &names, bool descending);

/// The members of `chosen` in ascending order, then the other indexes below `count` in
/// ascending order; with `toEnd` the two groups change places.
SheetOrder movedSheetsOrder(std::int64_t count, const std::set<std::int64_t> &chosen, bool toEnd);

/// The rows at `offsets` of a list of `count` rows moved, in their relative order, to stand just
/// before the row that was at `destination` (at the end when `destination` is `count`). A
/// destination among the moved rows keeps them before the first unmoved row after it.
SheetOrder movedRowsOrder(std::int64_t count, const std::set<std::int64_t> &offsets,
                          std::int64_t destination);

/// The order of dropping the text `dropped` on the row of the sheet at `target`: the first sheet
/// named exactly `dropped` (case-sensitive) goes just before `target`. None when no sheet bears
/// that name or it is the target's own, and the drop changes nothing.
std::optional<SheetOrder> droppedTextOrder(const std::vector<std::string> &names,
                                           std::string_view dropped, std::int64_t target);

/// One tab colour of the colour menu: its label and the six digits it sends, none for no colour.
struct TabColorChoice {
    const char *label;
    std::optional<std::string_view> hex;
};

/// The colour menu's items, in menu order.
inline constexpr std::array<TabColorChoice, 7> tabColorChoices{{
    {"No Color", std::nullopt},
    {"Orange", "ED7D31"},
    {"Red", "DC4C4C"},
    {"Yellow", "E7B830"},
    {"Green", "39A475"},
    {"Blue", "4472C4"},
    {"Purple", "9163CB"},
}};

} // namespace tavelle
