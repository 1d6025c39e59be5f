/*
 * Runs the inspector's binding functions against a real window fixture and checks what they read
 * from and write to its document. A test sets up formatting, a selection or an open draft, chooses
 * a scope on the window's dialogs, then calls the binding and reads the style, the draft or the
 * history back. The scope decides where a style comes from and what a change touches, so it has to
 * be set before the call. History revisions are compared with a value taken earlier in the same
 * test, which shows how many edits a call made. The last test follows the picture bar's inputs
 * through a preview, a stored size and closing.
 */
#include "Tavelle/app/InspectorBinding.h"

#include "ExcelEngine/document/StyleBookkeeping.h"
#include "Tavelle/app/PictureLayer.h"
#include "Tavelle/commands/PictureCommands.h"
#include "Tavelle/grid/PictureInsertion.h"
#include "Tavelle/state/EditorEditing.h"
#include "Tavelle/state/EditorHistory.h"
#include "Tavelle/tests/support/PictureWindow.h"
#include "ZedarIdev/styles/NamedStyle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

using tavelle::InspectorScope;
using tavelle::testsupport::PictureWindow;
using zedaridev::CellRange;
using zedaridev::CellRef;
using zedaridev::CellStyle;
using zedaridev::Font;
using zedaridev::TextRun;
namespace InspectorBinding = tavelle::InspectorBinding;

// A change alters one flag in place and leaves the rest of the style alone. Bold and italic are
// kept apart so that a test can tell which of two calls reached a style.
const tavelle::StyleChange makeBold = [](CellStyle &style) { style.font.bold = true; };
const tavelle::StyleChange makeItalic = [](CellStyle &style) { style.font.italic = true; };

/// Formats whole columns of the window's sheet through the document.
void formatColumns(PictureWindow &window, std::int64_t first, std::int64_t last,
                   const tavelle::StyleChange &change) {
    // Rows 1 to 1048576 are the full height of an Excel sheet, so the range covers complete
    // columns. The edit goes straight to the document, so the inspector's apply path plays no part
    // in the setup.
    performEdit(window.state(), window.view.file(), false, [&](excelengine::ExcelDocument &doc) {
        doc.updateAxisStyles(0, CellRange(1, first, 1048576, last),
                             excelengine::ExcelDocument::FormatScope::columns, change);
    });
}

// The focus is row 7, column 3, which is C7. Formatting column C must therefore show as bold,
// while formatting its neighbour D must not, and both scopes have to agree. A fresh window for
// each scope keeps one case's formatting out of the next.
TEST(InspectorBindingStyle, SheetAndColumnScopesShowTheFocusColumnsStyleElseNormal) {
    struct Case {
        const char *name;
        std::int64_t formattedColumn;
        bool expectedBold;
    };
    for (const Case &c : {Case{"column C formatted", 3, true}, Case{"only column D", 4, false}}) {
        SCOPED_TRACE(c.name);
        for (const InspectorScope scope : {InspectorScope::sheet, InspectorScope::columns}) {
            PictureWindow window;
            formatColumns(window, c.formattedColumn, c.formattedColumn, makeBold);
            select(window.state(), CellRef(7, 3), false);
            window.view.dialogs().setInspectorScope(scope);
            const CellStyle style = InspectorBinding::inspectedStyle(window.view);
            EXPECT_EQ(style.font.bold, c.expectedBold);
            // Comparing the complete style, not just the bold flag, shows that the fallback is the
            // workbook's Normal style.
            if (!c.expectedBold) {
                EXPECT_EQ(style, excelengine::normalStyle(window.view.workbook()));
            }
        }
    }
}

// The workbook holds a single named style that is neither called Normal nor has built-in number 0.
// That style is bold, so picking it up by mistake as the base would show in the result.
TEST(InspectorBindingStyle, WithoutANormalStyleTheBaseIsTheDefault) {
    zedaridev::Workbook workbook({zedaridev::Sheet("Sheet1")});
    zedaridev::NamedStyle custom;
    custom.name = "Custom";
    custom.builtinID = 5;
    custom.style.font.bold = true;
    workbook.namedStyles.write() = {custom};
    PictureWindow window(std::move(workbook));
    window.view.dialogs().setInspectorScope(InspectorScope::workbook);
    const auto &named = *window.view.workbook().namedStyles;
    // Guards the setup: if opening the window had added a Normal style, the check below would no
    // longer exercise the missing-style case.
    ASSERT_TRUE(std::none_of(named.begin(), named.end(), [](const zedaridev::NamedStyle &s) {
        return s.name == "Normal" || s.builtinID == 0;
    })) << "the document added a Normal style";
    EXPECT_EQ(InspectorBinding::inspectedStyle(window.view), CellStyle::defaultStyle());
}

// Positions count UTF-16 units from zero, and a run covers its start but not its end. "Hello "
// fills 0 to 5, so position 6 already belongs to "world". A run without a font, or a position
// after the last run, gives neither bold nor italic.
TEST(InspectorBindingStyle, TextScopeShowsTheFontOfTheRunWhereTheSelectionStarts) {
    Font bold;
    bold.bold = true;
    Font italic;
    italic.italic = true;
    struct Case {
        const char *name;
        std::vector<TextRun> runs;
        std::int64_t location;
        bool expectedBold, expectedItalic;
    };
    const Case cases[] = {
        {"in the italic run", {{"Hello ", bold, {}}, {"world", italic, {}}}, 6, false, true},
        {"in the bold run", {{"Hello ", bold, {}}, {"world", italic, {}}}, 2, true, false},
        // The emoji counts two units, so the bold run ends at 6: not at 5 (scalars) or 8
        // (bytes).
        {"before the emoji run's end",
         {{"\xF0\x9F\x98\x80"
           "abcd",
           bold,
           {}},
          {"world", italic, {}}},
         5,
         true,
         false},
        {"at the emoji run's end",
         {{"\xF0\x9F\x98\x80"
           "abcd",
           bold,
           {}},
          {"world", italic, {}}},
         6,
         false,
         true},
        {"a run without a font",
         {{"Hello ", std::nullopt, {}}, {"world", italic, {}}},
         1,
         false,
         false},
        {"past the last run", {{"Hello ", bold, {}}}, 9, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PictureWindow window;
        auto &state = window.state();
        // The draft has to be open before runs and a selection can be put on it. Each case then
        // replaces the runs, so the opening text is the same throughout.
        beginEditing(state, window.view.workbook(), std::string("Hello world"));
        state.cellDraft().setInputRuns(c.runs);
        // The selection is one unit long; its start is what picks the run.
        state.cellDraft().setTextSelection({c.location, 1});
        window.view.dialogs().setInspectorScope(InspectorScope::text);
        const CellStyle style = InspectorBinding::inspectedStyle(window.view);
        EXPECT_EQ(style.font.bold, c.expectedBold);
        EXPECT_EQ(style.font.italic, c.expectedItalic);
    }
}

// The same steps run on a text draft and on a formula draft. Characters of a formula can't carry
// their own fonts, so there the call must leave the draft's runs, revision and changed flag as
// they were.
TEST(InspectorBindingApply, TextScopeRestylesTheSelectedCharactersOfATextDraftOnly) {
    for (const bool formula : {false, true}) {
        SCOPED_TRACE(formula ? "formula" : "text");
        PictureWindow window;
        auto &state = window.state();
        const std::string draft = formula ? "=1+2" : "Hello";
        beginEditing(state, window.view.workbook(), draft);
        state.cellDraft().setInputRuns({TextRun{draft, std::nullopt, {}}});
        state.cellDraft().setTextSelection({1, 2});
        window.view.dialogs().setInspectorScope(InspectorScope::text);
        // Read after the setup calls, so that whatever they did to the revision doesn't count
        // toward the one step expected from the restyle.
        const std::int64_t richRevision = state.cellDraft().richRevision().peek();
        InspectorBinding::applyFormat(window.view, makeBold);
        if (formula) {
            EXPECT_EQ(state.cellDraft().inputRuns().peek().size(), 1u);
            EXPECT_EQ(state.cellDraft().richRevision().peek(), richRevision);
            EXPECT_FALSE(state.cellDraft().richTextChanged().peek());
            continue;
        }
        const auto &runs = state.cellDraft().inputRuns().peek();
        // Selecting two units from position 1 of "Hello" splits the single run into "H", "el" and
        // "lo", and the middle one gets the font. The size is asserted because the lines below
        // index into the list.
        ASSERT_EQ(runs.size(), 3u);
        EXPECT_EQ(runs[1].text, "el");
        ASSERT_TRUE(runs[1].font);
        EXPECT_TRUE(runs[1].font->bold);
        EXPECT_TRUE(state.cellDraft().richTextChanged().peek());
        EXPECT_EQ(state.cellDraft().richRevision().peek(), richRevision + 1);
        EXPECT_TRUE(window.file.pendingEdit);
    }
}

// One window goes through the scopes in turn, so the order of the steps matters: later checks
// build on the selection, history and formatting left by earlier ones.
TEST(InspectorBindingApply, OtherScopesCommitThenEditOnceOrRefuseTooManyCells) {
    PictureWindow window;
    auto &state = window.state();
    // Inside this test the name select means this lambda, which takes two corners and hides the
    // free function used by the other tests.
    const auto select = [&](CellRef from, CellRef to) { window.select(from, to); };
    // More than 100,000 cells at the cells scope: nothing is written.
    select(CellRef(1, 1), CellRef(1001, 100));
    // 1001 rows by 100 columns make 100,100 cells, just over the limit. This revision is also the
    // starting point for the count after the columns edit.
    const std::int64_t revision = state.history().revision().peek();
    InspectorBinding::applyFormat(window.view, makeBold);
    EXPECT_EQ(state.history().error().peek(),
              std::optional<std::string>("Select up to 100,000 cells for this operation."));
    EXPECT_EQ(state.history().revision().peek(), revision);

    // At the columns scope the draft is committed first, then the columns are formatted in
    // one edit.
    state.history().setError(std::nullopt);
    // Clearing the old refusal first keeps it out of the next step. The selection spans C1 to D5,
    // so at the columns scope it stands for columns 3 and 4.
    select(CellRef(1, 3), CellRef(5, 4));
    beginEditing(state, window.view.workbook(), std::string("7"));
    window.view.dialogs().setInspectorScope(InspectorScope::columns);
    InspectorBinding::applyFormat(window.view, makeItalic);
    EXPECT_FALSE(state.cellDraft().editing().peek());
    // One step is the commit of the draft "7" and the other is the formatting. Formatting the two
    // columns separately would give revision + 3.
    EXPECT_EQ(state.history().revision().peek(), revision + 2);
    const auto &sheet = window.file.document.workbook().sheets[0];
    ASSERT_TRUE(sheet.columnDimension(4).style);
    EXPECT_TRUE(sheet.columnDimension(4).style->font.italic);
    // Column 5 lies just outside the selection and must stay without a style.
    EXPECT_FALSE(sheet.columnDimension(5).style);

    // The workbook scope changes the default font.
    window.view.dialogs().setInspectorScope(InspectorScope::workbook);
    // Bold is used here because the columns were made italic and the earlier bold change was
    // refused, so a bold Normal style can come from this call alone.
    InspectorBinding::applyFormat(window.view, makeBold);
    EXPECT_TRUE(excelengine::normalStyle(window.file.document.workbook()).font.bold);

    // Viewing mode changes nothing.
    state.display().setIsEditMode(false);
    // Taken again because the edits above have moved the revision on.
    const std::int64_t before = state.history().revision().peek();
    InspectorBinding::applyFormat(window.view, makeItalic);
    EXPECT_EQ(state.history().revision().peek(), before);
}

// Inputs are a snapshot: values are read when they are built, so a change shows after building
// them again. The callback may be null when the caller doesn't need to hear of changes.
TEST(InspectorBindingInputs, SizesFallBackToTheSheetThenToTheDefaults) {
    PictureWindow window;
    select(window.state(), CellRef(4, 3), false);
    auto inputs = InspectorBinding::inspectorInputs(window.view, nullptr);
    // With nothing set on the column, the row or the sheet, the sizes are the usual Excel
    // defaults. The selection reads C4 because the cell is given as row 4, column 3.
    EXPECT_DOUBLE_EQ(inputs.columnWidth, 8.43);
    EXPECT_DOUBLE_EQ(inputs.rowHeight, 15);
    EXPECT_EQ(inputs.selection, "C4");
    EXPECT_FALSE(inputs.landscape);
    EXPECT_TRUE(inputs.canEdit);

    int changes = 0;
    inputs = InspectorBinding::inspectorInputs(window.view, [&] { ++changes; });
    inputs.setLandscape(true);
    inputs.resizeColumn(20);
    // The two setters notify once each, for the page orientation and for the width of the focused
    // column.
    EXPECT_EQ(changes, 2);
    inputs = InspectorBinding::inspectorInputs(window.view, nullptr);
    EXPECT_TRUE(inputs.landscape);
    EXPECT_DOUBLE_EQ(inputs.columnWidth, 20);
    // The scope lands on the window's dialogs, where the binding reads it the next time.
    inputs.setScope(InspectorScope::rows);
    EXPECT_EQ(window.view.dialogs().inspectorScope(), InspectorScope::rows);
}

// Size and position are followed through three states: as inserted, as a preview held in a draft,
// and as stored once a size is applied.
TEST(PictureBarInputs, SizeFollowsTheDraftThenTheStoredAnchor) {
    PictureWindow window;
    tavelle::PictureInsertion::insertSVGPicture(
        window.view, zedaridev::ByteBuffer::copyOf(tavelle::testsupport::svgText(
                         80, 40, "<rect width=\"10\" height=\"10\" fill=\"#ff0000\"/>")));
    auto bar = tavelle::pictureBarInputs(window.view, window.window, nullptr);
    ASSERT_TRUE(bar);
    // The SVG is 80 by 40 pixels and sizes are in points. At 96 pixels and 72 points to the inch
    // the factor is 0.75, which gives 60 by 30.
    EXPECT_DOUBLE_EQ(bar->size.width, 60);
    EXPECT_DOUBLE_EQ(bar->size.height, 30);
    EXPECT_EQ(bar->colors, std::vector<std::string>{"FF0000"});

    const zedaridev::Rect frame = window.frame();
    // The preview moves the picture right by 5 as well as resizing it, so that the position can be
    // checked after the size is applied.
    tavelle::PictureCommands::previewFrame(window.view, {frame.x + 5, frame.y, 100, 50});
    bar = tavelle::pictureBarInputs(window.view, window.window, nullptr);
    EXPECT_DOUBLE_EQ(bar->size.width, 100);
    EXPECT_DOUBLE_EQ(bar->size.height, 50);

    bar->setSize({120, 40});
    // Applying a size ends the draft. The stored frame keeps the draft's shift of 5, which shows
    // that the new size was applied on top of the preview, not on the old anchor.
    EXPECT_FALSE(window.state().pictureSelection().pictureDraft().peek());
    bar = tavelle::pictureBarInputs(window.view, window.window, nullptr);
    EXPECT_NEAR(bar->size.width, 120, 0.01);
    EXPECT_NEAR(bar->size.height, 40, 0.01);
    EXPECT_NEAR(window.frame().x, frame.x + 5, 0.01);

    bar->done();
    // Once done is called there is no bar to show, so the result is empty.
    EXPECT_FALSE(tavelle::pictureBarInputs(window.view, window.window, nullptr));
}

} // namespace
