/*
 * Exercises the filter panel twice over: alone, where FilterProbe feeds it a fixed table of cells
 * and records its callbacks, and attached to a window's editor state, where FilterWindow checks
 * which rows end up hidden. Each test builds a panel, works its controls through their object
 * names, and then reads either the panel's selection or what it reported. Two results run through
 * the tests and must not be confused: no selection at all, meaning the column is unfiltered, and
 * an empty selection, meaning no value is kept. The last test compares the panel's looks with
 * stored images in light and dark.
 */
#include "Tavelle/app/WorkbookFilter.h"

#include "ExcelEngine/document/ExcelDocument.h"
#include "Tavelle/app/tests/support/Appearance.h"
#include "Tavelle/app/tests/support/PanelGolden.h"
#include "Tavelle/state/EditorState.h"
#include "ZedarIdev/sheet/Sheet.h"
#include "ZedarIdev/workbook/Workbook.h"

#include <QAbstractItemModel>
#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using tavelle::FilterSelection;
using Texts = std::vector<std::string>;

/// A range B2:D7 with a header row: B Fruit, C (no header), D Status.
const std::map<std::pair<std::int64_t, std::int64_t>, std::string> filterCells = {
    {{2, 2}, "Fruit"}, {{2, 4}, "Status"}, {{3, 2}, "apple"},   {{3, 3}, "10"},
    {{3, 4}, "Open"},  {{4, 2}, "Apple"},  {{4, 3}, "9"},       {{4, 4}, "Closed"},
    {{5, 2}, "pear"},  {{5, 3}, "100"},    {{5, 4}, "Open"},    {{6, 2}, " pear"},
    {{6, 3}, ""},      {{6, 4}, "Open"},   {{7, 2}, "apricot"}, {{7, 3}, "9"},
    {{7, 4}, ""},
};

/// A panel over the fixture that records what it reports.
struct FilterProbe {
    // One entry per apply, in order. The optional tells "no filter" (nullopt) from a set of kept
    // texts, which may itself be empty.
    std::vector<std::pair<std::int64_t, std::optional<FilterSelection>>> applied;
    int cleared = 0;
    std::unique_ptr<tavelle::WorkbookFilter> panel;

    // The default range reads top row, left column, bottom row, right column, so {2, 2, 7, 4} is
    // B2:D7. The callbacks capture this, so a probe has to stay at the address where it was built.
    explicit FilterProbe(std::int64_t column,
                         std::optional<tavelle::FilterColumns> filter = std::nullopt,
                         zedaridev::CellRange range = {2, 2, 7, 4}) {
        tavelle::WorkbookFilter::Inputs inputs;
        inputs.range = range;
        inputs.filter = std::move(filter);
        // A cell absent from the table reads as empty text. C2 is such a cell, which is how column
        // C comes to have no header.
        inputs.value = [](zedaridev::CellRef cell) {
            const auto found = filterCells.find({cell.row, cell.column});
            return found == filterCells.end() ? std::string() : found->second;
        };
        inputs.apply = [this](std::int64_t column, std::optional<FilterSelection> kept) {
            applied.emplace_back(column, std::move(kept));
        };
        inputs.clear = [this] { ++cleared; };
        inputs.column = column;
        panel = std::make_unique<tavelle::WorkbookFilter>(std::move(inputs));
        panel->show();
    }

    template <typename T = QPushButton>
    T *find(const char *name) {
        auto *found = panel->findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    void click(const char *name) { QTest::mouseClick(find(name), Qt::LeftButton); }
    void search(const QString &query) {
        auto *field = find<QLineEdit>("search-values");
        // Emptied first so that the query replaces an earlier one instead of being appended to it.
        field->clear();
        QTest::keyClicks(field, query);
    }
    /// Toggles the shown value `label` with the space key, as a keyboard user does.
    void toggle(const QString &label) {
        auto *list = find<QListView>("filter-values");
        const QAbstractItemModel *model = list->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            const QModelIndex index = model->index(row, 0);
            if (index.data().toString() == label) {
                // The space key acts on the current item, so the row has to be made current before
                // the key is sent.
                list->setCurrentIndex(index);
                QTest::keyClick(list->viewport(), Qt::Key_Space);
                return;
            }
        }
        // Reached only when no row carries the label, so a misspelt or filtered-out value fails
        // here and not in a later expectation.
        ADD_FAILURE() << "no toggle " << label.toStdString();
    }
    // Reads the labels as displayed, which can differ from the texts behind them: the empty text
    // is listed as "Blanks" but appears as "" in selected().
    QStringList toggleLabels() {
        QStringList labels;
        const QAbstractItemModel *model = find<QListView>("filter-values")->model();
        for (int row = 0; row < model->rowCount(); ++row)
            labels << model->index(row, 0).data().toString();
        return labels;
    }
};

// The starting column is the focused one, moved to the nearest column of the range when it lies
// outside: focus 1 is left of B and gives 2, focus 9 is right of D and gives 4.
TEST(WorkbookFilter, ColumnPickerNamesColumnsAndClampsTheStart) {
    const struct {
        std::int64_t focus;
        std::int64_t column;
    } cases[] = {{1, 2}, {2, 2}, {3, 3}, {9, 4}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.focus);
        FilterProbe probe(c.focus);
        EXPECT_EQ(probe.panel->column(), c.column);
        auto *picker = probe.find<QComboBox>("filter-column");
        ASSERT_EQ(picker->count(), 3);
        EXPECT_EQ(picker->itemText(0), QStringLiteral("B — Fruit"));
        EXPECT_EQ(picker->itemText(1), QStringLiteral("C"));
        EXPECT_EQ(picker->itemText(2), QStringLiteral("D — Status"));
        // Picker entries count from zero at the range's first column, so sheet column 4 is index
        // 2.
        EXPECT_EQ(picker->currentIndex(), int(c.column - 2));
    }
}

TEST(WorkbookFilter, ListsTheColumnsValuesAllSelected) {
    FilterProbe fruit(2);
    // Texts are compared exactly: "apple" and "Apple" are two entries, and the leading space keeps
    // " pear" apart from "pear". The header "Fruit" is not among the values.
    EXPECT_EQ(fruit.panel->shownTexts(), (Texts{" pear", "apple", "Apple", "apricot", "pear"}));
    EXPECT_EQ(fruit.panel->selected().size(), 5u);
    FilterProbe numbers(3);
    // Rows 3 to 7 hold 10, 9, 100, an empty text and 9. The repeated 9 is listed once, the blank
    // comes first, and the rest go by number, since as text "10" and "100" would precede "9".
    EXPECT_EQ(numbers.toggleLabels(), (QStringList{"Blanks", "9", "10", "100"}));
    // A range of the header row alone leaves nothing to list. Nothing is then deselected either,
    // so applying reports no filter and not an empty selection.
    FilterProbe headerOnly(2, std::nullopt, {2, 2, 2, 4});
    EXPECT_TRUE(headerOnly.toggleLabels().isEmpty());
    headerOnly.click("apply-filter");
    ASSERT_EQ(headerOnly.applied.size(), 1u);
    EXPECT_EQ(headerOnly.applied[0].second, std::nullopt);
}

TEST(WorkbookFilter, ApplyReportsTheKeptTextsOrNoFilter) {
    {
        SCOPED_TRACE("keep only Apple");
        FilterProbe probe(2);
        // A fresh panel has everything selected, so clearing first makes the single toggle below
        // switch "Apple" on. Its neighbour "apple" must stay off.
        probe.click("deselect-all-values");
        probe.toggle(QStringLiteral("Apple"));
        probe.click("apply-filter");
        ASSERT_EQ(probe.applied.size(), 1u);
        EXPECT_EQ(probe.applied[0].first, 2);
        EXPECT_EQ(probe.applied[0].second, FilterSelection{"Apple"});
        EXPECT_FALSE(probe.panel->isVisible());
    }
    {
        SCOPED_TRACE("deselect all reports the empty set");
        FilterProbe probe(4);
        probe.click("deselect-all-values");
        probe.click("apply-filter");
        ASSERT_EQ(probe.applied.size(), 1u);
        // The comparison holds only for an optional that contains a set, so a nullopt here would
        // fail: keeping nothing is a real filter.
        EXPECT_EQ(probe.applied[0].second, FilterSelection{});
    }
    {
        SCOPED_TRACE("a toggle off and on again is everything");
        FilterProbe probe(4);
        probe.toggle(QStringLiteral("Open"));
        EXPECT_FALSE(probe.panel->selected().contains("Open"));
        probe.toggle(QStringLiteral("Open"));
        probe.click("apply-filter");
        ASSERT_EQ(probe.applied.size(), 1u);
        // What counts is the final selection, not whether it was touched: with all values selected
        // again the column is reported as unfiltered.
        EXPECT_EQ(probe.applied[0].second, std::nullopt);
    }
}

TEST(WorkbookFilter, SearchNarrowsTheListButNotSelectAll) {
    FilterProbe probe(2, tavelle::FilterColumns{{2, {"pear"}}});
    // Matching ignores case and looks inside the text: "AP" finds "apple", "Apple" and "apricot",
    // while "pear" has no "ap" in it.
    probe.search(QStringLiteral("AP"));
    EXPECT_EQ(probe.panel->shownTexts(), (Texts{"apple", "Apple", "apricot"}));
    // Only three values are listed now, yet both buttons act on all five, including the two pears
    // the search has hidden.
    probe.click("select-all-values");
    EXPECT_EQ(probe.panel->selected(),
              (FilterSelection{" pear", "apple", "Apple", "apricot", "pear"}));
    probe.click("deselect-all-values");
    EXPECT_TRUE(probe.panel->selected().empty());
    // The blank entry never matches a search.
    FilterProbe numbers(3);
    numbers.search(QStringLiteral("1"));
    EXPECT_EQ(numbers.panel->shownTexts(), (Texts{"10", "100"}));
}

TEST(WorkbookFilter, ReopeningAndSwitchingLoadTheStoredSelection) {
    // "gone" occurs in no cell of column B. It still has to survive loading, so a stored text is
    // not dropped merely because its value is absent from the sheet.
    const tavelle::FilterColumns stored = {{2, {"apple", "gone"}}};
    FilterProbe probe(2, stored);
    EXPECT_EQ(probe.panel->selected(), (FilterSelection{"apple", "gone"}));
    // This toggle and the search are never applied. They exist to be thrown away by the column
    // switch that follows.
    probe.toggle(QStringLiteral("pear"));
    probe.search(QStringLiteral("p"));
    // Another column of the filtered sheet: everything, the search and the toggle gone.
    probe.find<QComboBox>("filter-column")->setCurrentIndex(2);
    EXPECT_EQ(probe.panel->column(), 4);
    EXPECT_EQ(probe.find<QLineEdit>("search-values")->text(), QString());
    EXPECT_EQ(probe.panel->selected(), (FilterSelection{"", "Closed", "Open"}));
    // Coming back reloads the stored set, so "pear" is off again, and all five values are listed
    // because the search did not return.
    probe.panel->chooseColumn(2);
    EXPECT_EQ(probe.panel->selected(), (FilterSelection{"apple", "gone"}));
    EXPECT_EQ(probe.panel->shownTexts().size(), 5u);
}

TEST(WorkbookFilter, ClearAndCancelCloseReportingOnceOrNothing) {
    FilterProbe cleared(2, tavelle::FilterColumns{{2, {"apple"}}});
    cleared.click("clear-filters");
    EXPECT_EQ(cleared.cleared, 1);
    EXPECT_TRUE(cleared.applied.empty());
    EXPECT_FALSE(cleared.panel->isVisible());

    FilterProbe cancelled(2);
    // Leaves a pending change, so that the checks below show cancelling discards it without
    // reporting.
    cancelled.click("deselect-all-values");
    cancelled.click("cancel");
    EXPECT_EQ(cancelled.cleared, 0);
    EXPECT_TRUE(cancelled.applied.empty());
    EXPECT_FALSE(cancelled.panel->isVisible());
}

/// A window's file and editor state over a sheet whose block A1:C5 has a header row: Answer
/// (B) and Status (C) for four items.
struct FilterWindow {
    tavelle::WorkbookFile file{
        excelengine::ExcelDocument::initFromWorkbook(zedaridev::Workbook({filterWindowSheet()})),
        std::nullopt, false};
    int writes = 0;
    // The setter counts each write to the file, which lets a test prove that filtering made none.
    tavelle::WorkbookBinding binding{[this] { return file; },
                                     [this](tavelle::WorkbookFile value) {
                                         file = std::move(value);
                                         ++writes;
                                     }};
    tavelle::EditorState state;

    // Static because it runs while `file` is being initialized, before the other members exist.
    static zedaridev::Sheet filterWindowSheet() {
        zedaridev::Sheet sheet("Tasks");
        const char *rows[][3] = {{"Item", "Answer", "Status"},
                                 {"one", "Yes", "Open"},
                                 {"two", "No", "Open"},
                                 {"three", "Yes", "Closed"},
                                 {"four", "Yes", "Open"}};
        // The array counts from zero and the sheet from one, so rows[1][1], "Yes", lands in B2.
        for (std::int64_t row = 0; row < 5; ++row)
            for (std::int64_t column = 0; column < 3; ++column)
                sheet.setValue(zedaridev::CellValue::text(rows[row][column]), row + 1, column + 1);
        return sheet;
    }

    /// Opens the panel on `column`, keeps only `kept` (Select All when empty) and applies.
    void filter(std::int64_t column, const std::vector<QString> &kept) {
        // The panel takes its starting column from the focus, so the focus must be set before the
        // panel is built.
        state.sheetSelection().setFocus(zedaridev::CellRef(1, column));
        const auto panel = tavelle::windowWorkbookFilter(state, binding);
        ASSERT_NE(panel, nullptr);
        panel->show();
        EXPECT_EQ(panel->column(), column);
        auto *list = panel->findChild<QListView *>(QStringLiteral("filter-values"));
        if (kept.empty()) {
            panel->findChild<QPushButton *>(QStringLiteral("select-all-values"))->click();
        } else {
            panel->findChild<QPushButton *>(QStringLiteral("deselect-all-values"))->click();
            for (const QString &label : kept)
                for (int row = 0; row < list->model()->rowCount(); ++row)
                    if (list->model()->index(row, 0).data().toString() == label)
                        list->model()->setData(list->model()->index(row, 0), Qt::Checked,
                                               Qt::CheckStateRole);
        }
        panel->findChild<QPushButton *>(QStringLiteral("apply-filter"))->click();
    }
    // Rows hidden by the filter on "Tasks", sorted so that tests can compare them with a plain
    // list. Empty when the sheet has no filter.
    std::vector<std::int64_t> hiddenRows() const {
        const auto &filters = state.display().temporaryFilters().peek();
        const auto found = filters.find("Tasks");
        if (found == filters.end())
            return {};
        std::vector<std::int64_t> rows(found->second.hiddenRows.begin(),
                                       found->second.hiddenRows.end());
        std::sort(rows.begin(), rows.end());
        return rows;
    }
};

TEST(WindowWorkbookFilter, AppliesColumnsTogetherAndClearsWithoutEditing) {
    FilterWindow window;
    window.filter(2, {QStringLiteral("Yes")});
    ASSERT_EQ(window.state.display().temporaryFilters().peek().count("Tasks"), 1u);
    EXPECT_EQ(window.state.display().temporaryFilters().peek().at("Tasks").range.description(),
              "A1:C5");
    // Only row 3, item "two", answers No.
    EXPECT_EQ(window.hiddenRows(), (std::vector<std::int64_t>{3}));
    // A second column: rows pass both.
    window.filter(3, {QStringLiteral("Open")});
    // Row 4, item "three", is Closed and joins row 3, which column B still hides.
    EXPECT_EQ(window.hiddenRows(), (std::vector<std::int64_t>{3, 4}));
    // Reopened on a filtered column, the stored texts are selected.
    window.state.sheetSelection().setFocus(zedaridev::CellRef(1, 2));
    EXPECT_EQ(tavelle::windowWorkbookFilter(window.state, window.binding)->selected(),
              FilterSelection{"Yes"});
    // Everything kept on column B leaves column C's filter alone.
    window.filter(2, {});
    EXPECT_EQ(window.hiddenRows(), (std::vector<std::int64_t>{4}));
    // ... and on column C too removes the sheet's filter.
    window.filter(3, {});
    EXPECT_EQ(window.state.display().temporaryFilters().peek().count("Tasks"), 0u);

    window.filter(3, {QStringLiteral("Closed")});
    // Taken after the filter is in place, so the later increase can come only from clearing.
    const std::int64_t before = window.state.display().displayRevision().peek();
    const auto panel = tavelle::windowWorkbookFilter(window.state, window.binding);
    panel->show();
    panel->findChild<QPushButton *>(QStringLiteral("clear-filters"))->click();
    EXPECT_EQ(window.state.display().temporaryFilters().peek().count("Tasks"), 0u);
    EXPECT_GT(window.state.display().displayRevision().peek(), before);
    EXPECT_EQ(window.writes, 0) << "the document is never written";
}

TEST(WorkbookFilter, MatchesItsGoldens) {
    const tavelle::paneltest::GoldenFontScope fonts;
    for (const bool dark : {false, true}) {
        // Keeping two of the five values puts both checked and unchecked entries in the picture.
        FilterProbe probe(2, tavelle::FilterColumns{{2, {"apple", "pear"}}});
        tavelle::paneltest::useAppearance(*probe.panel, dark);
        tavelle::paneltest::showForGolden(*probe.panel, 340, 520);
        tavelle::paneltest::expectPanelGolden(*probe.panel,
                                              dark ? "workbook-filter-dark" : "workbook-filter");
    }
}

} // namespace
