/*
 * Checks the free functions behind the sheet list: reading a tab colour, choosing an unused sheet
 * name, searching names and working out new sheet orders. They take plain names and indices, so no
 * document or window is needed. An order lists old indices in their new sequence: {1, 3, 0, 2, 4}
 * puts old sheet 1 first and old sheet 3 second. A request that cannot be carried out gives an
 * empty optional instead of an order. The sort test also sets the process-wide default locale,
 * which stays set after it.
 */
#include "Tavelle/panels/SheetListOrders.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using tavelle::SheetOrder;
using zedaridev::Color;
using zedaridev::Sheet;
using Names = std::vector<std::string>;

Sheet tabColoredSheet(std::optional<Color> color) {
    Sheet sheet("Tab");
    sheet.setTabColor(std::move(color));
    return sheet;
}

TEST(SheetListOrders, TabColorReadsTheLastSixDigits) {
    struct Case {
        const char *name;
        std::optional<Color> color;
        // Red, green and blue as whole numbers from 0 to 255; an empty value means that no colour
        // can be read.
        std::optional<std::array<int, 3>> expected;
    };
    // The last six characters are read as one hexadecimal number: FFED7D31 leaves ED, 7D and 31,
    // which are 237, 125 and 49. Shorter text counts from the right, so "12" is 18 in blue alone.
    // A sign is refused although a general number parser might take it, and theme, indexed and
    // automatic colours give nothing.
    const std::vector<Case> cases = {
        {"eight digits, alpha ignored", Color::rgb("FFED7D31"), {{237, 125, 49}}},
        {"six digits", Color::rgb("ED7D31"), {{237, 125, 49}}},
        {"transparent alpha", Color::rgb("00ED7D31"), {{237, 125, 49}}},
        {"lower case", Color::rgb("ed7d31"), {{237, 125, 49}}},
        {"short text", Color::rgb("12"), {{0, 0, 18}}},
        {"not hexadecimal", Color::rgb("GGGGGG"), std::nullopt},
        {"sign", Color::rgb("+12345"), std::nullopt},
        {"empty", Color::rgb(""), std::nullopt},
        {"non-ASCII last", Color::rgb("ED7D3É"), std::nullopt},
        {"theme", Color::theme(4), std::nullopt},
        {"indexed", Color::indexed(10), std::nullopt},
        {"automatic", Color::automatic(), std::nullopt},
        {"none", std::nullopt, std::nullopt},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        const auto color = tavelle::sheetTabColor(tabColoredSheet(row.color));
        // A mismatch ends the test here, so the lines below never read an empty optional.
        ASSERT_EQ(color.has_value(), row.expected.has_value());
        if (!color)
            continue;
        EXPECT_DOUBLE_EQ(color->red, (*row.expected)[0] / 255.0);
        EXPECT_DOUBLE_EQ(color->green, (*row.expected)[1] / 255.0);
        EXPECT_DOUBLE_EQ(color->blue, (*row.expected)[2] / 255.0);
        // Alpha is 1 even for 00ED7D31, whose own alpha digits are zero.
        EXPECT_EQ(color->alpha, 1.0);
    }
}

// Appends whole copies of the text, so a multi-byte character is never split; a count of zero
// gives an empty string.
std::string repeatedText(std::string_view text, int count) {
    std::string repeated;
    for (int index = 0; index < count; ++index)
        repeated += text;
    return repeated;
}

TEST(SheetListOrders, UniqueNameCountsFromTwoIgnoringCase) {
    const std::string twentySix = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    struct Case {
        Names names;
        std::string base;
        std::string expected;
    };
    // A free base is returned unchanged; otherwise " 2", " 3" and so on are tried. The base is cut
    // to 26 characters before the counter is added: twentySix + " Copy" has 31, is cut back to the
    // taken name, and so becomes twentySix + " 2", 28 characters long. The 27-character
    // "1234567890123456789012 Copy" loses just its last letter.
    const std::vector<Case> cases = {
        {{"Budget"}, "Sheet", "Sheet"},
        {{"Sheet", "sheet 2"}, "Sheet", "Sheet 3"},
        {{"SHEET"}, "Sheet", "Sheet 2"},
        {{"Budget", "Budget Copy"}, "Budget Copy", "Budget Copy 2"},
        // The cut applies after " Copy": a 26-character name is its own first candidate.
        {{twentySix}, twentySix + " Copy", twentySix + " 2"},
        {{"A"}, "1234567890123456789012 Copy", "1234567890123456789012 Cop"},
        // Full case folding: ß folds to ss.
        {{"STRASSE"}, "Straße", "Straße 2"},
        // Characters, not bytes: a cut keeps 26 é of 27.
        {{}, repeatedText("é", 27), repeatedText("é", 26)},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.base);
        EXPECT_EQ(tavelle::uniqueSheetName(row.names, row.base), row.expected);
    }
}

TEST(SheetListOrders, UniqueNameSkipsEveryTakenCounter) {
    // The names "Sheet" and "sheet 2" to "sheet 500" are taken, so the first free counter is 501.
    // A search that stopped early or compared case would fail here.
    Names names = {"Sheet"};
    for (int counter = 2; counter <= 500; ++counter)
        names.push_back("sheet " + std::to_string(counter));
    EXPECT_EQ(tavelle::uniqueSheetName(names, "Sheet"), "Sheet 501");
}

TEST(SheetListOrders, SearchContainsTheQueryAsTyped) {
    const Names names = {"Sheet1", "Budget", "Q1 Sheet", "Straße", "Data"};
    struct Case {
        const char *query;
        std::vector<std::int64_t> expected;
    };
    // Spaces in the query count: " Sheet" finds just "Q1 Sheet", and "sheet " finds nothing
    // because no name has a space after that word. Case folding lets "STRASSE" find "Straße" at
    // index 3, and an empty query lists all five.
    const std::vector<Case> cases = {
        {"", {0, 1, 2, 3, 4}}, {"SHEET", {0, 2}}, {" Sheet", {2}},
        {"sheet ", {}},        {"STRASSE", {3}},  {"zzz", {}},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.query);
        EXPECT_EQ(tavelle::listedSheetIndices(names, row.query), row.expected);
    }
}

TEST(SheetListOrders, SortsNamesAsFileNames) {
    // Name comparison depends on the locale, so it is pinned here to keep the result the same on
    // any machine.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const Names names = {"Sheet10", "Sheet2", "alpha"};
    // Digits compare as numbers, so Sheet2 comes before Sheet10, giving alpha, Sheet2, Sheet10.
    EXPECT_EQ(tavelle::sheetNameOrder(names, false), (SheetOrder{2, 1, 0}));
    EXPECT_EQ(tavelle::sheetNameOrder(names, true), (SheetOrder{0, 1, 2}));
    // Case is ignored, and names that compare equal keep their order in both directions.
    const Names equal = {"b", "A", "B", "a"};
    // Reversing this result would give {2, 0, 3, 1}, not the {0, 2, 1, 3} expected next, so
    // descending order needs its own stable sort.
    EXPECT_EQ(tavelle::sheetNameOrder(equal, false), (SheetOrder{1, 3, 0, 2}));
    EXPECT_EQ(tavelle::sheetNameOrder(equal, true), (SheetOrder{0, 2, 1, 3}));
    EXPECT_TRUE(tavelle::sheetNameOrder({}, false).empty());
}

TEST(SheetListOrders, MovesGroupsAndRows) {
    // The moved sheets keep their workbook order: 3 and 1 are given, but 1 comes out before 3. The
    // last argument chooses the end instead of the beginning.
    EXPECT_EQ(tavelle::movedSheetsOrder(5, {3, 1}, false), (SheetOrder{1, 3, 0, 2, 4}));
    EXPECT_EQ(tavelle::movedSheetsOrder(4, {0, 2}, true), (SheetOrder{1, 3, 0, 2}));

    struct Case {
        std::set<std::int64_t> offsets;
        // A gap in the old list, counted before anything is taken out: 0 is before the first row
        // and 5 is after the last of five. Moving row 1 to gap 3 puts it before old row 3, which
        // gives {0, 2, 1, 3, 4}.
        std::int64_t destination;
        SheetOrder expected;
    };
    const std::vector<Case> cases = {
        {{4}, 1, {0, 4, 1, 2, 3}},    {{1}, 3, {0, 2, 1, 3, 4}},    {{0}, 5, {1, 2, 3, 4, 0}},
        {{1, 3}, 0, {1, 3, 0, 2, 4}}, {{1, 2}, 2, {0, 1, 2, 3, 4}},
    };
    for (const auto &row : cases)
        EXPECT_EQ(tavelle::movedRowsOrder(5, row.offsets, row.destination), row.expected);
}

TEST(SheetListOrders, DropPutsTheNamedSheetBeforeTheTarget) {
    const Names names = {"S0", "S1", "S2", "S3", "S4", "S1"};
    EXPECT_EQ(tavelle::droppedTextOrder(names, "S4", 1), (SheetOrder{0, 4, 1, 2, 3, 5}));
    // The first sheet of that name, in workbook order.
    EXPECT_EQ(tavelle::droppedTextOrder(names, "S1", 3), (SheetOrder{0, 2, 1, 3, 4, 5}));
    // No order comes back for a sheet dropped on itself, nor below for a name in other case, a
    // name with an extra space, or target 6 where the last index is 5.
    EXPECT_EQ(tavelle::droppedTextOrder(names, "S0", 0), std::nullopt);
    EXPECT_EQ(tavelle::droppedTextOrder(names, "s4", 1), std::nullopt);
    EXPECT_EQ(tavelle::droppedTextOrder(names, "S4 ", 1), std::nullopt);
    EXPECT_EQ(tavelle::droppedTextOrder(names, "S4", 6), std::nullopt);
}

} // namespace
