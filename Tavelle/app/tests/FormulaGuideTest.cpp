/*
 * Tests the searchable function list first on its own and then connected to an editor. GuideProbe
 * gives the guide a callback that merely records chosen names, which shows what the widget does by
 * itself: it filters, reports a name and stays open. GuideWindow uses windowFormulaGuide instead,
 * where a choice goes into the cell draft, the panel switch is turned off and the guide closes.
 * The last test compares the guide's picture with stored ones.
 */
#include "Tavelle/app/FormulaGuide.h"

#include "ExcelEngine/document/ExcelDocument.h"
#include "Tavelle/app/tests/support/PanelGolden.h"
#include "Tavelle/panels/FormulaGuideFunctions.h"
#include "Tavelle/state/EditorEditing.h"
#include "Tavelle/state/EditorState.h"
#include "ZedarIdev/sheet/Sheet.h"
#include "ZedarIdev/workbook/Workbook.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Names = std::vector<std::string>;

/// A guide that records what it reports.
struct GuideProbe {
    // Declared before the guide because the guide's callback writes to it; it is therefore built
    // earlier and destroyed later.
    Names inserted;
    tavelle::FormulaGuide guide{[this](const std::string &name) { inserted.push_back(name); },
                                tavelle::formulaGuideExamples()};

    // Clears the field and then types the query key by key, as a user would. An empty query types
    // nothing and leaves the field clear, which lists all names again. The ASSERT leaves this
    // helper alone and not the calling test.
    void search(const QString &query) {
        auto *field = guide.findChild<QLineEdit *>(QStringLiteral("search-functions"));
        ASSERT_NE(field, nullptr);
        field->clear();
        QTest::keyClicks(field, query);
    }
    // Rows are found by object name, "function-SUM" for SUM. The result is null if there is no
    // such row.
    QAbstractButton *row(const std::string &name) {
        return guide.findChild<QAbstractButton *>(QString::fromStdString("function-" + name));
    }
};

TEST(FormulaGuide, TypedQueriesListTheMatchingNames) {
    GuideProbe probe;
    const Names all = probe.guide.listedNames();
    ASSERT_EQ(all.size(), 144u);
    EXPECT_EQ(all.front(), "ABS");
    EXPECT_EQ(all.back(), "YEAR");

    // A query matches anywhere in a name and ignores case, so "look" finds HLOOKUP. The dot stands
    // for itself and is no wildcard. Spaces are not trimmed: "Sum " with its trailing space finds
    // nothing.
    const struct {
        const char *query;
        Names expected;
    } cases[] = {
        {"sum", {"SUM", "SUMIF", "SUMIFS", "SUMPRODUCT"}},
        {"look", {"HLOOKUP", "VLOOKUP", "XLOOKUP"}},
        {"days", {"DAYS", "NETWORKDAYS", "NETWORKDAYS.INTL"}},
        {".",
         {"CEILING.MATH", "FLOOR.MATH", "NETWORKDAYS.INTL", "RANK.EQ", "STDEV.P", "STDEV.S",
          "VAR.P", "VAR.S", "WORKDAY.INTL"}},
        {"Sum ", {}},
        {"", all},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.query);
        probe.search(QString::fromUtf8(c.query));
        EXPECT_EQ(probe.guide.listedNames(), c.expected);
    }
}

TEST(FormulaGuide, RowsShowExamplesOnlyWhereGiven) {
    GuideProbe probe;
    ASSERT_NE(probe.row("ABS"), nullptr);
    ASSERT_NE(probe.row("SUM"), nullptr);
    // ABS has no example, so its description is empty, while SUM carries its sample call.
    EXPECT_EQ(probe.row("ABS")->accessibleDescription(), QString());
    EXPECT_EQ(probe.row("SUM")->accessibleDescription(), QStringLiteral("SUM(B2:B20)"));
}

TEST(FormulaGuide, ChoosingARowReportsTheBareNameOnce) {
    GuideProbe probe;
    probe.guide.show();
    // This leaves SUMIF and SUMIFS in the list; choosing the longer one shows that the row's name
    // is reported and not the typed query.
    probe.search(QStringLiteral("sumif"));
    auto *row = probe.row("SUMIFS");
    ASSERT_NE(row, nullptr);
    ASSERT_TRUE(row->isVisible());
    // Away from the text: the whole row takes the click.
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() - 40, row->height() / 2));
    // Comparing the whole list checks two things at once: the name comes without a parenthesis,
    // and it comes a single time.
    EXPECT_EQ(probe.inserted, Names{"SUMIFS"});
    EXPECT_TRUE(probe.guide.isVisible()) << "the caller closes the guide";
}

// Unlike a chosen row, Done closes the guide by itself, and the callback is not called.
TEST(FormulaGuide, DoneClosesWithoutReporting) {
    GuideProbe probe;
    probe.guide.show();
    auto *done = probe.guide.findChild<QPushButton *>(QStringLiteral("done"));
    ASSERT_NE(done, nullptr);
    QTest::mouseClick(done, Qt::LeftButton);
    EXPECT_FALSE(probe.guide.isVisible());
    EXPECT_TRUE(probe.inserted.empty());
}

/// A window's file and editor state in editing mode, with the guide's switch on.
struct GuideWindow {
    tavelle::WorkbookFile file{excelengine::ExcelDocument::initFromWorkbook(
                                   zedaridev::Workbook({zedaridev::Sheet("First")})),
                               std::nullopt, false};
    // Made from the file member, which therefore has to be declared before it.
    tavelle::WorkbookBinding binding = tavelle::WorkbookBinding::to(file);
    tavelle::EditorState state;

    GuideWindow() {
        enterEditMode(state);
        state.panels().setShowFunctions(true);
    }
    // Opens a new guide on the window's state, chooses one row and expects the guide to be closed
    // afterwards. In GuideProbe the guide stays open, as its callback does not close it.
    void choose(const std::string &name) {
        auto guide = tavelle::windowFormulaGuide(state, binding);
        guide->show();
        auto *row = guide->findChild<QAbstractButton *>(QString::fromStdString("function-" + name));
        ASSERT_NE(row, nullptr);
        row->click();
        EXPECT_FALSE(guide->isVisible());
    }
};

TEST(WindowFormulaGuide, ChoiceStartsOrContinuesTheFormula) {
    {
        SCOPED_TRACE("no cell editing");
        GuideWindow window;
        // With no edit running, the choice starts one whose draft is the function with its opening
        // parenthesis, ready for the arguments.
        window.choose("SUM");
        EXPECT_FALSE(window.state.panels().showFunctions().peek());
        EXPECT_TRUE(window.state.cellDraft().editing().peek());
        EXPECT_EQ(window.state.cellDraft().draft().peek(), "=SUM(");
    }
    {
        SCOPED_TRACE("a formula being typed, its selection replaced");
        GuideWindow window;
        beginEditing(window.state, window.file.document.workbook(), "=1+AB");
        // Start 3 and length 2 select "AB" in "=1+AB". The choice replaces just these letters, so
        // "=1+" stays and the draft becomes "=1+ABS(".
        window.state.cellDraft().setTextSelection({3, 2});
        window.choose("ABS");
        EXPECT_FALSE(window.state.panels().showFunctions().peek());
        EXPECT_EQ(window.state.cellDraft().draft().peek(), "=1+ABS(");
    }
    {
        SCOPED_TRACE("a draft that is no formula starts a new one");
        GuideWindow window;
        // The draft has no leading equals sign, so it is not continued: "text" is dropped and not
        // joined with the function.
        beginEditing(window.state, window.file.document.workbook(), "text");
        window.choose("ROUND");
        EXPECT_EQ(window.state.cellDraft().draft().peek(), "=ROUND(");
    }
}

TEST(WindowFormulaGuide, DoneTurnsTheSwitchOff) {
    GuideWindow window;
    auto guide = tavelle::windowFormulaGuide(window.state, window.binding);
    guide->show();
    // Done must turn the switch off without starting an edit.
    guide->findChild<QPushButton *>(QStringLiteral("done"))->click();
    EXPECT_FALSE(window.state.panels().showFunctions().peek());
    EXPECT_FALSE(window.state.cellDraft().editing().peek());
}

TEST(FormulaGuideGolden, WithAndWithoutAQuery) {
    GuideProbe probe;
    // The size is fixed because the picture depends on it; another size would no longer match the
    // stored images.
    tavelle::paneltest::showForGolden(probe.guide, 360, 520);
    tavelle::paneltest::expectPanelGolden(probe.guide, "function-guide");
    probe.search(QStringLiteral("sum"));
    tavelle::paneltest::expectPanelGolden(probe.guide, "function-guide-sum");
}

} // namespace
