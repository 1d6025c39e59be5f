#include "Tavelle/panels/FilterValueList.h"

#include "ZedarIdev/sheet/Sheet.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using tavelle::FilterSelection;
using tavelle::FilterValueList;
using Texts = std::vector<std::string>;

/// Column B of a range whose header is row 1; the data rows hold `data` in order and count
/// their reads.
struct FilterColumnCells {
    Texts data;
    mutable std::vector<std::int64_t> readRows;

    FilterValueList list() const {
        const zedaridev::CellRange range(1, 1, 1 + std::int64_t(data.size()), 4);
        return FilterValueList::read(range, 2, [this](zedaridev::CellRef cell) {
            EXPECT_EQ(cell.column, 2);
            readRows.push_back(cell.row);
            return cell.row == 1 ? std::string("Header") : data[std::size_t(cell.row - 2)];
        });
    }
};

TEST(FilterValueList, ListsDistinctTextsInFileBrowserOrder) {
    const struct {
        const char *name;
        Texts data;
        Texts expected;
    } cases[] = {
        {"header only", {}, {}},
        {"all blank", {"", "", ""}, {""}},
        {"numbers by value", {"100", "10", "9", "10"}, {"9", "10", "100"}},
        {"case differs: both kept, adjacent",
         {"apple", "Banana", "Apple", "apple"},
         {"apple", "Apple", "Banana"}},
        {"leading space is a text of its own", {"x", " x", "x"}, {" x", "x"}},
        {"blank first", {"b", "", "a"}, {"", "a", "b"}},
        {"digits in names", {"Item 10", "item 9", "Item 2"}, {"Item 2", "item 9", "Item 10"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const FilterColumnCells cells{c.data, {}};
        EXPECT_EQ(cells.list().texts(), c.expected);
        // Every data row once, in order, never the header.
        std::vector<std::int64_t> rows;
        for (std::size_t at = 0; at < c.data.size(); ++at)
            rows.push_back(std::int64_t(at) + 2);
        EXPECT_EQ(cells.readRows, rows);
    }
}

TEST(FilterValueList, OrderDoesNotDependOnReadingOrder) {
    // Texts tying without regard to case (and those tying under every collation) must still
    // fall into one order, or the list would jump between openings.
    const Texts texts = {"ab", "AB", "Ab", "aB", "a\u0301", "\u00e1", "b", ""};
    const Texts first = FilterValueList::fromTexts(texts).texts();
    Texts reversed(texts.rbegin(), texts.rend());
    EXPECT_EQ(FilterValueList::fromTexts(reversed).texts(), first);
    Texts rotated(texts.begin() + 3, texts.end());
    rotated.insert(rotated.end(), texts.begin(), texts.begin() + 3);
    EXPECT_EQ(FilterValueList::fromTexts(rotated).texts(), first);
    EXPECT_EQ(first.size(), texts.size());
    EXPECT_EQ(first.front(), "");
    EXPECT_EQ(first.back(), "b");
}

TEST(FilterValueList, ReadingManyRowsEqualsSortingTheDistinctTexts) {
    // Enough distinct texts to grow the reading table several times, each met three times.
    Texts data;
    for (int round = 0; round < 3; ++round)
        for (int n = 0; n < 1500; ++n)
            data.push_back(n % 7 == 0 ? "Item " + std::to_string(n) : std::to_string(n * 13));
    const FilterColumnCells cells{data, {}};
    const FilterValueList read = cells.list();
    EXPECT_EQ(read.texts().size(), 1500u);
    EXPECT_EQ(read.texts(), FilterValueList::fromTexts(data).texts());
}

TEST(FilterValueList, SearchShowsContainingTextsIgnoringCase) {
    const FilterValueList list = FilterValueList::fromTexts({"", "Apple", "grape", "Banana", "é"});
    ASSERT_EQ(list.texts(), (Texts{"", "Apple", "Banana", "é", "grape"}));
    const struct {
        const char *query;
        std::vector<std::size_t> expected;
    } cases[] = {
        {"", {0, 1, 2, 3, 4}},
        {"ap", {1, 4}},
        {"AP", {1, 4}},
        {"an", {2}},
        {"e", {1, 4}}, // accents count: not é
        {"É", {3}},    // case folding reaches beyond ASCII
        {" ap", {}},   // nothing is trimmed
        {"zzz", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(list.shownPositions(c.query), c.expected);
    }
}

TEST(FilterValueList, LoadsTheStoredSelectionElseEverything) {
    const FilterValueList list = FilterValueList::fromTexts({"Yes", "No", ""});
    const tavelle::FilterColumns columns = {{2, {"Yes", "Gone"}}, {4, {}}};
    // The stored set as it stands: a text no longer listed stays, a new one stays out.
    EXPECT_EQ(list.loadSelection(&columns, 2), (FilterSelection{"Yes", "Gone"}));
    EXPECT_EQ(list.loadSelection(&columns, 4), FilterSelection{});
    EXPECT_EQ(list.loadSelection(&columns, 3), (FilterSelection{"Yes", "No", ""}));
    EXPECT_EQ(list.loadSelection(nullptr, 2), (FilterSelection{"Yes", "No", ""}));
}

TEST(FilterValueList, ApplyReportsNoSelectionOnlyForExactlyEverything) {
    const FilterValueList list = FilterValueList::fromTexts({"Yes", "No", ""});
    const struct {
        const char *name;
        FilterSelection selected;
        bool filtered;
    } cases[] = {
        {"everything", {"Yes", "No", ""}, false},
        {"nothing", {}, true},
        {"one", {"Yes"}, true},
        {"as many but a stale text", {"Yes", "No", "Gone"}, true},
        {"everything plus a stale text", {"Yes", "No", "", "Gone"}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto decision = list.decision(c.selected);
        ASSERT_EQ(decision.has_value(), c.filtered);
        if (decision) {
            EXPECT_EQ(*decision, c.selected);
        }
    }
    // A header-only range: nothing listed, nothing selected, nothing filtered.
    EXPECT_FALSE(FilterValueList().decision({}).has_value());
}

} // namespace

namespace {

TEST(FilterRange, PrefersTheFilterThenTheAutoFilterThenTheValues) {
    zedaridev::Sheet sheet("Data");
    EXPECT_EQ(tavelle::filterRange(sheet, std::nullopt).description(), "A1");
    sheet.setValue(zedaridev::CellValue(1), 3, 2);
    sheet.setValue(zedaridev::CellValue(2), 9, 5);
    // A style-only cell widens the used range but not the filter range.
    sheet.setStyle(20, 20, [](zedaridev::CellStyle &style) { style.font.bold = true; });
    EXPECT_EQ(tavelle::filterRange(sheet, std::nullopt).description(), "B3:E9");
    sheet.autoFilter = zedaridev::CellRange(2, 1, 40, 3, std::string("Data"));
    const zedaridev::CellRange saved = tavelle::filterRange(sheet, std::nullopt);
    EXPECT_EQ(saved.description(), "A2:C40");
    EXPECT_EQ(saved.sheet, std::nullopt);
    EXPECT_EQ(tavelle::filterRange(sheet, zedaridev::CellRange(5, 5, 6, 6)).description(), "E5:F6");
}

} // namespace
