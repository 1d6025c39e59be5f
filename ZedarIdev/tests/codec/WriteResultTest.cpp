/*
 * Tests when a list of conversion warnings leads WriteResult::makeSuggestion to propose another
 * format, and the exact message it gives. Each case supplies the warnings, the target format and a
 * threshold, which travels in through WriteOptions. The outcome depends on the kind and subject of
 * the warnings, on whether they point at a cell, and on their number.
 */
#include "ZedarIdev/codec/WriteResult.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace zedaridev {
namespace {

using Kind = ConversionWarning::Kind;
using Subject = ConversionWarning::Subject;

// With atCell the warning points at one cell; without it, location keeps its default, and
// makeSuggestion treats a dropped warning differently in the two cases.
ConversionWarning warning(Kind kind, Subject subject, bool atCell = false) {
    ConversionWarning result;
    result.kind = kind;
    result.subject = subject;
    if (atCell)
        result.location = CellRef(2, 3);
    result.message = "lost";
    return result;
}

std::vector<ConversionWarning> repeated(const ConversionWarning &one, std::size_t count) {
    return std::vector<ConversionWarning>(count, one);
}

TEST(WriteResultMakeSuggestion, ProposalsAndMessages) {
    struct Case {
        std::string_view name;
        std::vector<ConversionWarning> warnings;
        SheetFormat target;
        std::int64_t threshold;
        std::optional<WriteResult::Suggestion> expected;
    };
    // Shared building blocks for the table; of these, only droppedCell carries a location.
    const auto degradedFormatting = warning(Kind::degraded, Subject::formatting);
    const auto droppedFormatting = warning(Kind::dropped, Subject::formatting);
    const auto droppedMacros = warning(Kind::dropped, Subject::macros);
    const auto droppedTables = warning(Kind::dropped, Subject::tables);
    const auto droppedCell = warning(Kind::dropped, Subject::formulas, /*atCell=*/true);
    // Below the threshold, a dropped warning without a cell is enough for a proposal, while drops
    // at cells and degraded warnings are not. At the threshold the number alone suffices, so 10
    // degraded warnings propose XLSX and 9 do not. The message counts only what the proposed
    // format would keep: two dropped and one degraded table warning give 3, leaving out the
    // formatting one. Nothing is proposed if that count is zero or the proposal would be the
    // target itself.
    const std::vector<Case> cases = {
        {"few warnings, none dropped", {degradedFormatting, degradedFormatting}, SheetFormat::csv,
         10, std::nullopt},
        {"few warnings, one dropped without a cell",
         {degradedFormatting, droppedFormatting},
         SheetFormat::csv,
         10,
         WriteResult::Suggestion{SheetFormat::xlsx,
                                 "2 element(s) cannot be represented in CSV; writing XLSX would "
                                 "keep them."}},
        {"few warnings, dropped only at cells", {droppedCell, droppedCell}, SheetFormat::csv, 10,
         std::nullopt},
        {"dropped macros to xlsx",
         {droppedMacros},
         SheetFormat::xlsx,
         10,
         WriteResult::Suggestion{SheetFormat::xlsm,
                                 "1 element(s) cannot be represented in XLSX; writing XLSM would "
                                 "keep them."}},
        {"dropped macros to xlsm", {droppedMacros}, SheetFormat::xlsm, 10, std::nullopt},
        {"only tables dropped counts only tables",
         {droppedTables, droppedTables, degradedFormatting,
          warning(Kind::degraded, Subject::tables)},
         SheetFormat::xlsx,
         10,
         WriteResult::Suggestion{SheetFormat::numbers,
                                 "3 element(s) cannot be represented in XLSX; writing NUMBERS "
                                 "would keep them."}},
        {"tables and formatting dropped propose the target", {droppedTables, droppedFormatting},
         SheetFormat::xlsx, 10, std::nullopt},
        {"threshold reached without any dropped warning",
         repeated(degradedFormatting, 10),
         SheetFormat::csv,
         10,
         WriteResult::Suggestion{SheetFormat::xlsx,
                                 "10 element(s) cannot be represented in CSV; writing XLSX would "
                                 "keep them."}},
        {"one below the threshold", repeated(degradedFormatting, 9), SheetFormat::csv, 10,
         std::nullopt},
        {"threshold reached but xlsx keeps none of them",
         repeated(warning(Kind::degraded, Subject::tables), 10), SheetFormat::csv, 10,
         std::nullopt},
        {"no warnings at threshold 0", {}, SheetFormat::csv, 0, std::nullopt},
        {"threshold lowered to the count",
         {droppedCell, degradedFormatting},
         SheetFormat::csv,
         2,
         WriteResult::Suggestion{SheetFormat::xlsx,
                                 "2 element(s) cannot be represented in CSV; writing XLSX would "
                                 "keep them."}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WriteOptions options;
        // The default threshold is replaced in every case, so the table does not depend on it.
        options.suggestionThreshold = c.threshold;
        // Compares the optional as a whole, so the proposed format and the full message must both
        // match.
        EXPECT_EQ(WriteResult::makeSuggestion(c.warnings, c.target, options), c.expected);
    }
}

} // namespace
} // namespace zedaridev
