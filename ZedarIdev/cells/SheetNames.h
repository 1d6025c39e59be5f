#pragma once

/// \file
/// Sheet names in front of references: finding a leading name in reference text, and quoting a
/// name when it is written. A name must be quoted when it could be misread: when it holds a
/// character other than letters, marks, numbers, "." and "_", starts with a number, or reads as
/// a cell or as column letters with row digits ('ABC', 'Q1', '2024').

#include <optional>
#include <string>
#include <string_view>

namespace zedaridev {

/// A sheet name found at the front of reference text, and the text after its "!".
struct SheetPrefix {
    std::string sheet;
    std::string rest;

    friend bool operator==(const SheetPrefix &, const SheetPrefix &) = default;
};

/// Finds a leading sheet name. Quoted: "'" + the name with "''" for each "'" + "'" + "!", any
/// character (blanks and "!" too) allowed, the empty name too (''!A1). Unquoted: everything before
/// the first "!", which must be non-empty and hold no blank ("It's!A1" is fine). No result for
/// text without a name, an unterminated quote, or a closing quote not followed by "!".
/// Characters are compared as user-perceived characters, so a "'" or "!" carrying a combining
/// mark is not one.
[[nodiscard]] std::optional<SheetPrefix> splitSheetPrefix(std::string_view text);

/// True when some scalar of `name` is neither a letter, mark or number of any script nor "." or
/// "_"; false for the empty name.
bool sheetNameHasSpecialCharacters(std::string_view name);

/// "'" + `name` with every "'" doubled + "'": It's gives 'It''s'.
std::string quoteSheetName(std::string_view name);

/// `name` bare when it cannot be misread (Sheet1, Budget_2024, R1C1, Q1.total, Übersicht),
/// otherwise quoted (ABC, xfd, AB12, A0, Q1, 2024, My Sheet, It's, the empty name).
std::string quoteSheetNameIfNeeded(std::string_view name);

/// Makes reference text absolute without checking its shape: a1 gives $A$1, A1:b2 $A$1:$B$2,
/// A:C $A:$C, 1:3 $1:$3, A1:C $A$1:$C. No result for more than one ":", an empty corner, or a
/// corner RangeBounds::parseCorner refuses.
[[nodiscard]] std::optional<std::string> absoluteReferenceText(std::string_view text);

/// `absoluteReferenceText` of text that names whole columns or whole rows only: A:C gives
/// $A:$C, 1:3 $1:$3, a lone C or 7 $C or $7. No result for cells (A1, A1:B2), mixed shapes
/// (A:3, A1:C), row 0, more than one ":" or anything else `RangeBounds::parse` refuses.
[[nodiscard]] std::optional<std::string> wholeRowsOrColumnsText(std::string_view text);

} // namespace zedaridev
