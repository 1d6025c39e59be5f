/*
 * Covers the records that describe a workbook without its cells: how the declared cell counts add
 * up, what SheetSummary::named fills in, and which fields take part in equality and hashing. The
 * last test copies or creates a record, applies one change from a list and expects both the value
 * and its hash to differ.
 */
#include "ZedarIdev/codec/WorkbookSummary.h"


#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string_view>
#include <vector>

namespace zedaridev {
namespace {

// Builds a sheet whose range starts at row 1, column 1 and whose count agrees with it:
// declaring(3, 3) covers nine cells. The product is not checked for overflow, so keep the
// arguments small.
SheetSummary declaring(std::int64_t rows, std::int64_t columns) {
    SheetSummary sheet = SheetSummary::named("S");
    sheet.declaredRange = CellRange(1, 1, rows, columns);
    sheet.declaredCellCount = rows * columns;
    return sheet;
}

TEST(WorkbookSummary, DeclaredCellCountSumsUntilOneSheetDeclaresNone) {
    struct Case {
        std::string_view name;
        std::vector<SheetSummary> sheets;
        std::optional<std::int64_t> expected;
    };
    SheetSummary huge = SheetSummary::named("H");
    // Set by hand, because this count is meant to leave no room for even one more cell.
    huge.declaredCellCount = std::numeric_limits<std::int64_t>::max();
    // The total is known only if every sheet declares a count: 2x2 and 3x3 give 4 + 9 = 13, and
    // one more sheet without a count turns that into nullopt. No sheets at all is a known total of
    // 0. The largest 64-bit value plus 1 gives nullopt instead of wrapping around.
    const std::vector<Case> cases = {
        {"no sheets", {}, 0},
        {"2x2 and 3x3", {declaring(2, 2), declaring(3, 3)}, 13},
        {"one sheet declares none", {declaring(2, 2), declaring(3, 3), SheetSummary::named("x")},
         std::nullopt},
        {"sum past 64 bits", {huge, declaring(1, 1)}, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WorkbookSummary summary;
        summary.sheets = c.sheets;
        EXPECT_EQ(summary.declaredCellCount(), c.expected);
    }
}

TEST(SheetSummary, NamedStartsAsAGridWithOneTable) {
    const SheetSummary sheet = SheetSummary::named("Data");
    // Positional, so it follows the member order of SheetSummary. The optional members start as
    // nullopt, meaning not known, which is distinct from a count of zero.
    const SheetSummary spelledOut{"Data", true,         std::nullopt, std::nullopt,
                                  std::nullopt, std::nullopt, 1,  std::nullopt};
    EXPECT_EQ(sheet, spelledOut);
    EXPECT_EQ(sheet.tableCount, 1);
    EXPECT_EQ(std::hash<SheetSummary>{}(sheet), std::hash<SheetSummary>{}(spelledOut));
}

TEST(InspectionRecords, EveryFieldTakesPartInEqualityAndHash) {
    // The changes that set a count to 0 check that a known zero differs from an unset value. Those
    // that alter a field of a sheet first rebuild sheet "A" as in the base, so that this field is
    // the only difference.
    const std::vector<std::function<void(WorkbookSummary &)>> changes = {
        [](auto &s) { s.format = SheetFormat::xlsm; },
        [](auto &s) { s.sheets.push_back(SheetSummary::named("A")); },
        [](auto &s) { s.producer = SourceInfo{SheetFormat::xlsx, "App", "1.0", true}; },
        [](auto &s) { s.expandedBytes = 1; },
        [](auto &s) { s.partCount = 1; },
        [](auto &s) { s.sheets = {SheetSummary::named("B")}; },
        [](auto &s) { s.sheets = {declaring(1, 1)}; },
        [](auto &s) {
            s.sheets = {SheetSummary::named("A")};
            s.sheets[0].isGrid = false;
        },
        [](auto &s) {
            s.sheets = {SheetSummary::named("A")};
            s.sheets[0].countedCellCount = 0;
        },
        [](auto &s) {
            s.sheets = {SheetSummary::named("A")};
            s.sheets[0].rowCount = 0;
        },
        [](auto &s) {
            s.sheets = {SheetSummary::named("A")};
            s.sheets[0].tableCount = 0;
        },
        [](auto &s) {
            s.sheets = {SheetSummary::named("A")};
            s.sheets[0].partBytes = 0;
        },
    };
    WorkbookSummary base;
    // The base must hold this same sheet "A"; with another name, the changes that rebuild the
    // sheet would differ by name and no longer prove anything about their field.
    base.sheets = {SheetSummary::named("A")};
    for (std::size_t i = 0; i < changes.size(); ++i) {
        SCOPED_TRACE(i);
        // A new copy for each change keeps the changes from adding up.
        WorkbookSummary changed = base;
        changes[i](changed);
        EXPECT_NE(changed, base);
        EXPECT_NE(std::hash<WorkbookSummary>{}(changed), std::hash<WorkbookSummary>{}(base));
    }

    // Here the baseline is a default SourceInfo, so each assigned value must differ from the
    // default; clearing isVerifiedVersion works because it starts as true.
    const std::vector<std::function<void(SourceInfo &)>> sourceChanges = {
        [](auto &s) { s.format = SheetFormat::csv; },
        [](auto &s) { s.application = ""; },
        [](auto &s) { s.version = ""; },
        [](auto &s) { s.isVerifiedVersion = false; },
    };
    for (std::size_t i = 0; i < sourceChanges.size(); ++i) {
        SCOPED_TRACE(i);
        SourceInfo changed;
        sourceChanges[i](changed);
        EXPECT_NE(changed, SourceInfo());
        EXPECT_NE(std::hash<SourceInfo>{}(changed), std::hash<SourceInfo>{}(SourceInfo()));
    }

    InspectOptions counting;
    // Counting cells is off by default, so turning it on must show in both equality and the hash.
    counting.countsCells = true;
    EXPECT_NE(counting, InspectOptions());
    EXPECT_NE(std::hash<InspectOptions>{}(counting), std::hash<InspectOptions>{}(InspectOptions()));
}

} // namespace
} // namespace zedaridev
