/*
 * Drives a window's view state without a real window: a document, settings in a temporary folder,
 * a text engine with round figures and a scroller that only records. The tests change the editor
 * state or call the free functions beside it, let handleChanges react where the reaction matters,
 * and read back geometry, sizes, scrolls and requests for the keyboard. Sizes shown by the view
 * and sizes stored in the document are read separately, because viewing mode lets them differ.
 * Many expected numbers follow from a character of 10 points, a line of 13.75 and 0.75 points a
 * pixel.
 */
#include "Tavelle/state/WorkbookViewState.h"

#include "Tavelle/state/EditorEditing.h"
#include "Tavelle/state/EditorHistory.h"
#include "Tavelle/state/SheetSizes.h"
#include "Tavelle/state/ShownSheet.h"
#include "Tavelle/state/WindowNavigation.h"
#include "ZedarIdev/cells/CellValue.h"
#include "ZedarIdev/styles/NamedStyle.h"
#include "ZedarIdev/styles/Theme.h"
#include "ZedarIdev/support/Unicode.h"
#include "ZedarIdev/workbook/Workbook.h"

#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using excelengine::ExcelDocument;
using tavelle::EditorState;
using tavelle::Preferences;
using tavelle::WorkbookBinding;
using tavelle::WorkbookFile;
using tavelle::WorkbookViewState;
using zedaridev::CellRef;
using zedaridev::CellStyle;

/// A text engine with round figures: a character is size × 10 / 11 points wide (10 at 11
/// points), a CJK one twice that, a line size × 1.25 high; wrapped lines hold as many whole
/// characters as fit, at least one. Records what it was asked.
struct RoundTextEngine {
    // In order of asking, with fonts in step: a call adds one entry to both, even for an empty
    // text. Tests read back() for the latest request and size() for how much auto-fit measured.
    std::vector<std::string> texts;
    std::vector<excelmodel::ExcelFont> fonts;

    // At 11 points with a wrap width of 40, twelve letters have an advance of 10 each, so floor(40
    // / 10) = 4 fit a line, ceil(12 / 4) = 3 lines result, and the size is 40 × 41.25. An empty
    // text returns a zero size and not the height of a line.
    zedaridev::Size measure(std::string_view text, const excelmodel::ExcelFont &font,
                            std::optional<double> wrapWidth) {
        texts.emplace_back(text);
        fonts.push_back(font);
        if (text.empty())
            return {0, 0};
        const double advance = font.size * 10 / 11;
        double widest = 0;
        double lines = 0;
        std::size_t start = 0;
        // The bound is inclusive so that a text ending in a line break gets its last, empty line:
        // for an "a" and a line break the second pass starts at 2, the length, and adds a line.
        // After the last segment start is one past the length, which ends the loop.
        while (start <= text.size()) {
            const std::size_t end = std::min(text.find('\n', start), text.size());
            double count = 0;
            for (const char32_t c : zedaridev::decodeUTF8(text.substr(start, end - start)))
                count += c >= 0x2E80 ? 2 : 1;
            // Both lower limits of 1 keep the division below from dividing by zero: a wrap width
            // under one character would give 0 a line, and so would an empty line without
            // wrapping. Without a wrap width a line holds its own count, so it does not break.
            const double perLine =
                wrapWidth ? std::max(std::floor(*wrapWidth / advance), 1.0) : std::max(count, 1.0);
            lines += std::max(std::ceil(count / perLine), 1.0);
            widest = std::max(widest, std::min(count, perLine) * advance);
            start = end + 1;
        }
        return {widest, lines * font.size * 1.25};
    }
};

std::unique_ptr<QSettings> settingsAt(const QString &path) {
    return std::make_unique<QSettings>(path, QSettings::IniFormat);
}

/// One window over its own document and settings, with the round text engine and a scroller
/// that records where it was asked to go.
struct ViewWindow {
    // Member order matters here: the folder has to exist before the preferences name a file in it,
    // and the view, built last from preferences and file, is the first to be destroyed.
    QTemporaryDir folder;
    Preferences preferences{settingsAt(folder.filePath(QStringLiteral("Ombrel.conf")))};
    WorkbookFile file;
    RoundTextEngine engine;
    std::vector<zedaridev::Point> scrolls;
    // Created in the constructor body; its callbacks capture this and reach engine and scrolls, so
    // the window has to stay where it was built.
    std::unique_ptr<WorkbookViewState> view;

    /// With `bounded`, auto-fit learns how wide a character of a font can be.
    explicit ViewWindow(zedaridev::Workbook book, bool readFromFile = false, bool bounded = false)
        : file{ExcelDocument::initFromWorkbook(std::move(book)), std::nullopt, readFromFile} {
        // Stays unset unless asked for. The bound equals the engine's advance for a character
        // below U+2E80; the auto-fit case with a foreign text checks that characters twice as wide
        // still decide the width.
        WorkbookViewState::CharacterBound bound;
        if (bounded)
            bound = [](const excelmodel::ExcelFont &font) { return font.size * 10 / 11; };
        view = std::make_unique<WorkbookViewState>(
            WorkbookBinding::to(file), !readFromFile, "Book", preferences,
            [this](std::string_view text, const excelmodel::ExcelFont &font,
                   std::optional<double> wrap) { return engine.measure(text, font, wrap); },
            bound);
        view->gridFocus().setScroller(
            {[this](zedaridev::Point origin) { scrolls.push_back(origin); }});
    }
    ViewWindow()
        : ViewWindow(zedaridev::Workbook({zedaridev::Sheet("Sheet1")})) {}

    EditorState &state() { return view->state(); }
    // Reads the document itself, past any size that only the display has; view->sheet() gives the
    // sheet as shown. The index has to be within the workbook, since nothing checks it here.
    const zedaridev::Sheet &stored(std::size_t index = 0) const {
        return file.document.workbook().sheets[index];
    }
    // Puts the text into the selected sheet as input, so a leading equals sign makes a formula.
    // The tests are in editing mode by the time they call it, through enterEditMode or through the
    // first appearance of a new document.
    void enter(CellRef cell, std::string text) {
        performSetCellInputs(state(), view->file(), state().sheetSelection().sheetIndex().get(),
                             {{cell, std::move(text)}});
    }
    // A column without a width of its own gives −1, which no case expects, so a missing width
    // fails the comparison.
    double columnWidth(std::int64_t column) const {
        return view->sheet().columnDimension(column).width.value_or(-1);
    }
};

zedaridev::Workbook oneSheet(const std::function<void(zedaridev::Sheet &)> &build) {
    zedaridev::Sheet sheet("Sheet1");
    build(sheet);
    return zedaridev::Workbook({std::move(sheet)});
}

void styleCell(zedaridev::Sheet &sheet, CellRef cell, const std::function<void(CellStyle &)> &f) {
    sheet.setStyle(cell.row, cell.column, f);
}

TEST(WorkbookViewStateUnits, ConvertsCharactersAndPoints) {
    const struct {
        double characters;
        double points;
        // Differs from the input when whole pixels come between: 8.43 characters are 8.43 × 7 + 5
        // = 64.01, so 64 pixels or 48 points, and back (64 − 5) / 7 = 59 / 7, about 8.429.
        double charactersBack;
    } cases[] = {
        {0.5, 4.5, 0.5}, // 6 pixels: below one character, 12 pixels a character
        {1, 9, 1},       // 12 pixels: 7 a character and 5 of padding
        {8.43, 48, 59.0 / 7},
        {0, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.characters);
        EXPECT_DOUBLE_EQ(tavelle::pointsForCharacters(c.characters), c.points);
        EXPECT_DOUBLE_EQ(tavelle::charactersForPoints(c.points), c.charactersBack);
    }
}

TEST(WorkbookViewStateKeys, TellsFunctionKeyCharacters) {
    // The range runs from U+F700 to U+F8FF with both ends included, as its outer neighbours U+F6FF
    // and U+F900 give false. The character need not come first in the text.
    const struct {
        std::string text;
        bool expected;
    } cases[] = {
        {"", false},       {"a", false},      {"\uF700", true},      {"x\uF8FF", true},
        {"\uF900", false}, {"\uF6FF", false}, {"a\xFF\uF704", true}, // a repaired byte before the
                                                                     // key is passed over
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(tavelle::containsFunctionKeyCharacter(c.text), c.expected);
    }
}

TEST(WorkbookViewStateSettings, WindowsShareSettingsNowAndAfterRestart) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Ombrel.conf"));
    auto preferences = std::make_unique<Preferences>(settingsAt(path));
    WorkbookFile file{ExcelDocument::initFromWorkbook(zedaridev::Workbook({zedaridev::Sheet("A")})),
                      std::nullopt, true};
    const auto measure = [](std::string_view, const excelmodel::ExcelFont &,
                            std::optional<double>) { return zedaridev::Size{}; };
    WorkbookViewState first(WorkbookBinding::to(file), false, "A", *preferences, measure);
    // Built on the same Preferences object as first, so a value set through one window has to be
    // seen in the other at once, with no reload between.
    WorkbookViewState second(WorkbookBinding::to(file), false, "A", *preferences, measure);
    first.preferences().swapsCutAndMove.set(true);
    first.preferences().appearance.set(tavelle::WorkbookAppearance::dark);
    EXPECT_TRUE(second.preferences().swapsCutAndMove());
    EXPECT_EQ(second.preferences().appearance(), tavelle::WorkbookAppearance::dark);

    // The new object is made from the same path before the assignment destroys the old one, so
    // from here on only the restarted window may be used.
    preferences = std::make_unique<Preferences>(settingsAt(path));
    WorkbookViewState restarted(WorkbookBinding::to(file), false, "A", *preferences, measure);
    EXPECT_TRUE(restarted.preferences().swapsCutAndMove());
    EXPECT_EQ(restarted.preferences().appearance(), tavelle::WorkbookAppearance::dark);
    EXPECT_FALSE(restarted.preferences().opensForEditing());
}

TEST(WorkbookViewStateLayout, CoversFocusSpillsAndLimits) {
    ViewWindow window;
    window.view->appear();
    // Without a spill the layout reaches 40 rows and 10 columns past the focus, but at least 200
    // by 30 and at most the sheet's limits: (300, 40) gives 340 by 50, while 1,048,550 + 40 and
    // 16,380 + 10 are cut to 1,048,576 and 16,384.
    const struct {
        const char *name;
        CellRef focus;
        bool preview;
        std::int64_t rows;
        std::int64_t columns;
    } cases[] = {
        {"new sheet", CellRef(1, 1), false, 200, 30},
        {"past the minimum", CellRef(300, 40), false, 340, 50},
        {"near the last row and column", CellRef(1'048'550, 16'380), false, 1'048'576, 16'384},
        // A preview asks for more than the sheet holds; the geometry keeps to the limits.
        {"preview near the last row", CellRef(1'048'570, 1), true, 1'048'576, 30},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        select(window.state(), c.focus, false);
        // The window is shared by the cases, so a preview left by an earlier one has to go first.
        // The preview case must stay last, as the width check after the loop reads its preview of
        // column 2 at 20 characters: 20 × 7 + 5 = 145 pixels, 108.75 points.
        window.view->layout().setResizePreview(std::nullopt);
        if (c.preview)
            window.view->layout().setResizePreview(
                tavelle::WindowLayoutState::ResizePreview{true, 2, 48, 20});
        const auto layout = c.preview ? window.view->geometry() : window.view->buildGeometry();
        EXPECT_EQ(layout.rowCount(), c.rows);
        EXPECT_EQ(layout.columnCount(), c.columns);
    }
    // The preview's width replaces the column's own.
    EXPECT_DOUBLE_EQ(window.view->geometry().plainCellRect(1, 2).width,
                     tavelle::pointsForCharacters(20));

    window.view->layout().setResizePreview(std::nullopt);
    select(window.state(), CellRef(10, 1), false);
    // The focus in row 10 alone would give 200 rows. The formula in C1 spills down to row 500, and
    // the layout ends exactly there, without the 40 rows added past a focus.
    window.enter(CellRef(1, 3), "=SEQUENCE(500)");
    EXPECT_EQ(window.view->buildGeometry().rowCount(), 500);
}

// The focus alone lays out 200 rows and 30 columns; a grid scrolled near that end must go on.
TEST(WorkbookViewStateLayout, ScrollingNearTheEndLaysOutMore) {
    ViewWindow window(zedaridev::Workbook({zedaridev::Sheet("One"), zedaridev::Sheet("Two")}));
    EditorState &state = window.state();
    window.view->appear();
    window.view->handleChanges();
    // Sets zoom and settled viewport, lets the view react once and returns the cached row and
    // column counts. The viewport is in zoomed coordinates, so a height of the layout must be
    // multiplied by the zoom before it is compared with y.
    const auto settle = [&](double x, double y, double zoom) {
        state.viewportState().setZoom(zoom);
        state.viewportState().setSettledViewport(zedaridev::Rect{x, y, 1100, 700});
        window.view->handleChanges();
        return std::pair(window.view->layout().cachedGeometry()->rowCount(),
                         window.view->layout().cachedGeometry()->columnCount());
    };
    // A window over a sheet just opened keeps its first layout; scrolled right, it grows.
    EXPECT_EQ(settle(0, 0, 1), std::pair(std::int64_t(200), std::int64_t(30)));
    // Thirty columns of 48 points make 1440, and a screen from 100 to 1200 leaves 240 of them,
    // less than a screen, so columns are added.
    EXPECT_GT(settle(100, 0, 1).second, 30);
    const double laidOut = window.view->layout().cachedGeometry()->size().height;
    // Two hundred rows of 15 points are 3000 high; at y = 1000 the screen ends at 1700 and 1300
    // points remain, so no rows are added. At 2400, in the step after this, the screen reaches
    // past the end and the rows grow, while the columns keep their count.
    EXPECT_EQ(settle(0, laidOut - 2000, 1).first, 200); // more than a screen left
    const std::int64_t wide = window.view->layout().cachedGeometry()->columnCount();
    const auto [grown, columns] = settle(0, laidOut - 600, 1);
    EXPECT_GT(grown, 200);
    EXPECT_EQ(columns, wide);
    EXPECT_GT(window.view->layout().cachedGeometry()->size().height, laidOut + 700);
    // Zoomed out, a screen holds four times the sheet.
    const double nowLaidOut = window.view->layout().cachedGeometry()->size().height;
    EXPECT_GT(settle(0, nowLaidOut * 0.25 - 700, 0.25).first, grown);
    // Near the sheet's own end it stops there.
    state.viewportState().setZoom(1);
    select(state, CellRef(1'048'570, 1), false);
    window.view->handleChanges();
    EXPECT_EQ(settle(0, window.view->layout().cachedGeometry()->size().height - 100, 1).first,
              1'048'576);
    // Another sheet starts from what its focus lays out.
    select(state, CellRef(1, 1), false);
    // Bringing the viewport back to the top before the switch keeps the old scroll position from
    // counting against the new sheet, whose first layout is checked for 200 rows.
    state.viewportState().setSettledViewport(zedaridev::Rect{0, 0, 1100, 700});
    state.sheetSelection().setSheetIndex(1);
    window.view->handleChanges();
    EXPECT_EQ(window.view->layout().cachedGeometry()->rowCount(), 200);
    // There, zoomed out unscrolled, the screen is wider than the 30 columns first laid out.
    EXPECT_EQ(window.view->layout().cachedGeometry()->columnCount(), 30);
    // The 1440 points of columns are 360 wide at this zoom, against a screen of 1100, so the
    // layout grows even without scrolling.
    EXPECT_GT(settle(0, 0, 0.25).second, 30);
}

TEST(WorkbookViewStateLayout, ShowsTheLastSheetPastTheEnd) {
    ViewWindow window(zedaridev::Workbook(
        {zedaridev::Sheet("One"), zedaridev::Sheet("Two"), zedaridev::Sheet("Three")}));
    // Index 7 is past the three sheets; the shown sheet is the last one instead of a read outside
    // the list.
    window.state().sheetSelection().setSheetIndex(7);
    EXPECT_EQ(window.view->sheet().name, "Three");
}

TEST(WorkbookViewStateLayout, FlaggedLinesOnlyUnderFlagFocus) {
    ViewWindow window;
    EditorState &state = window.state();
    const struct {
        const char *name;
        bool focusFlags;
        ByName<tavelle::FlagSet> rows;
        // An empty set gives nullopt like a missing one. Were it kept as a set, flag focus would
        // leave the sheet with no row to show.
        std::optional<tavelle::FlagSet> expected;
    } cases[] = {
        {"flag focus off", false, {{"Sheet1", {3, 5}}}, std::nullopt},
        {"no set for the sheet", true, {{"Other", {3}}}, std::nullopt},
        {"an empty set", true, {{"Sheet1", {}}}, std::nullopt},
        {"flagged rows", true, {{"Sheet1", {3, 5}}}, tavelle::FlagSet{3, 5}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        state.display().setFocusFlags(c.focusFlags);
        state.display().setRowFlags(c.rows);
        EXPECT_EQ(tavelle::flaggedRows(*window.view), c.expected);
        EXPECT_EQ(tavelle::flaggedColumns(*window.view), std::nullopt);
    }
    // The flagged rows alone have a height.
    const auto layout = window.view->buildGeometry();
    // This relies on the last case, which leaves flag focus on with rows 3 and 5: row 4 between
    // them collapses to nothing.
    EXPECT_EQ(layout.plainCellRect(4, 1).height, 0);
    EXPECT_GT(layout.plainCellRect(5, 1).height, 0);
}

TEST(WorkbookViewStateFocus, StyleOfTheFocusedCell) {
    const auto bold = [](CellStyle &style) { style.font.bold = true; };
    CellStyle rowStyle;
    rowStyle.numberFormat = "0.0";
    CellStyle columnStyle;
    columnStyle.numberFormat = "0.000";
    CellStyle body;
    body.numberFormat = "0%";
    // The cases go down the order of fallback: the cell's own style, the row's, the column's, the
    // named style with built-in number 0 whatever its name, and last the default style. A named
    // style with another number, such as 29, is not used.
    const struct {
        const char *name;
        std::function<void(zedaridev::Sheet &)> build;
        std::vector<zedaridev::NamedStyle> named;
        std::function<bool(const CellStyle &)> expected;
    } cases[] = {
        {"own style",
         [&](auto &s) { styleCell(s, CellRef(2, 2), bold); },
         {},
         [](const CellStyle &style) { return style.font.bold; }},
        {"row style over column style",
         [&](auto &s) {
             s.setValue(zedaridev::CellValue::integer(1), 2, 2);
             s.updateRowDimension(2, [&](auto &d) { d.style = rowStyle; });
             s.updateColumnDimension(2, [&](auto &d) { d.style = columnStyle; });
         },
         {},
         [](const CellStyle &style) { return style.numberFormat == "0.0"; }},
        {"column style",
         [&](auto &s) { s.updateColumnDimension(2, [&](auto &d) { d.style = columnStyle; }); },
         {},
         [](const CellStyle &style) { return style.numberFormat == "0.000"; }},
        {"built-in 0 named Body",
         [](auto &) {},
         {{"Accent", CellStyle(), 29, false}, {"Body", body, 0, false}},
         [](const CellStyle &style) { return style.numberFormat == "0%"; }},
        {"no normal style",
         [](auto &) {},
         {{"Accent", body, 29, false}},
         [](const CellStyle &style) { return style == CellStyle::defaultStyle(); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto book = oneSheet(c.build);
        book.namedStyles.write() = c.named;
        ViewWindow window(std::move(book));
        select(window.state(), CellRef(2, 2), false);
        EXPECT_TRUE(c.expected(tavelle::focusedCellStyle(*window.view)));
    }
}

TEST(WorkbookViewStateFocus, DisplayTextUsesTheEffectiveFormat) {
    ViewWindow window(oneSheet([](zedaridev::Sheet &sheet) {
        sheet.updateRowDimension(3, [](auto &d) {
            d.style = CellStyle();
            d.style->numberFormat = "0.00";
        });
    }));
    enterEditMode(window.state());
    // The formula gives 3.5; the second decimal comes from the row's format 0.00, set while the
    // sheet was built.
    window.enter(CellRef(3, 1), "=7/2");
    select(window.state(), CellRef(3, 1), false);
    EXPECT_EQ(tavelle::focusedDisplayText(*window.view), "3.50");
}

TEST(WorkbookViewStateMeasure, FontTextAndRotation) {
    zedaridev::Theme themed = zedaridev::Theme::defaultTheme();
    themed.setMinorFont("Caladea");
    // A copy made after the minor font was set, so it still has Caladea as minor font. The case
    // without a name expects Calibri, which shows that a missing major font is not replaced by the
    // minor one.
    zedaridev::Theme withoutMajor = themed;
    withoutMajor.setMajorFont(std::nullopt);
    // A scheme takes its font from the theme even if the cell names another; without a theme the
    // cell's own name stands. A missing size becomes 11, and with neither a name nor a theme font
    // the name becomes Calibri.
    const struct {
        const char *name;
        std::function<void(CellStyle &)> style;
        std::optional<zedaridev::Theme> theme;
        std::string fontName;
        double fontSize;
        bool bold;
        bool italic;
    } cases[] = {
        {"bold italic without size",
         [](CellStyle &s) {
             s.font.bold = s.font.italic = true;
             s.font.size.reset();
         },
         std::nullopt, "Calibri", 11, true, true},
        {"minor scheme through the theme",
         [](CellStyle &s) {
             s.font.name = "Liberation Sans";
             s.font.scheme = zedaridev::Font::Scheme::minor;
         },
         themed, "Caladea", 11, false, false},
        {"minor scheme without a theme",
         [](CellStyle &s) {
             s.font.name = "Liberation Sans";
             s.font.size = 20;
             s.font.scheme = zedaridev::Font::Scheme::minor;
         },
         std::nullopt, "Liberation Sans", 20, false, false},
        {"no name",
         [](CellStyle &s) {
             s.font.name.reset();
             s.font.scheme = zedaridev::Font::Scheme::major;
         },
         withoutMajor, "Calibri", 11, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto book = oneSheet([&](zedaridev::Sheet &sheet) {
            sheet.setValue(zedaridev::CellValue::text("abc"), 1, 1);
            styleCell(sheet, CellRef(1, 1), c.style);
        });
        book.theme = c.theme;
        ViewWindow window(std::move(book));
        (void)tavelle::cellTextSize(*window.view, 1, 1, *window.stored().storedCell(1, 1),
                                    std::nullopt);
        const excelmodel::ExcelFont &font = window.engine.fonts.back();
        EXPECT_EQ(font.name, c.fontName);
        EXPECT_EQ(font.size, c.fontSize);
        EXPECT_EQ(font.bold, c.bold);
        EXPECT_EQ(font.italic, c.italic);
    }

    // Rotations, over a text of 10 characters at 11 points: 100 × 13.75 points level.
    const struct {
        // Up to 90 the text turns upwards, and 91 to 180 stand for a downward turn by the value
        // less 90, so 180 is a quarter turn like 90 and swaps width and height alike.
        std::int64_t rotation;
        double width;
        double height;
    } turns[] = {
        {0, 100, 13.75},
        {90, 13.75, 100},
        {180, 13.75, 100},
        {255, 10, 13.75 * 10}, // stacked: one character a line
    };
    for (const auto &turn : turns) {
        SCOPED_TRACE(turn.rotation);
        ViewWindow window(oneSheet([&](zedaridev::Sheet &sheet) {
            sheet.setValue(zedaridev::CellValue::text("abcdefghij"), 1, 1);
            styleCell(sheet, CellRef(1, 1),
                      [&](CellStyle &s) { s.alignment.textRotation = turn.rotation; });
        }));
        const auto size = tavelle::cellTextSize(*window.view, 1, 1,
                                                *window.stored().storedCell(1, 1), std::nullopt);
        EXPECT_NEAR(size.width, turn.width, 1e-9);
        EXPECT_NEAR(size.height, turn.height, 1e-9);
    }
    const auto turned = [](std::int64_t rotation) {
        ViewWindow window(oneSheet([&](zedaridev::Sheet &sheet) {
            sheet.setValue(zedaridev::CellValue::text("abcdefghij"), 1, 1);
            styleCell(sheet, CellRef(1, 1),
                      [&](CellStyle &s) { s.alignment.textRotation = rotation; });
        }));
        return tavelle::cellTextSize(*window.view, 1, 1, *window.stored().storedCell(1, 1),
                                     std::nullopt);
    };
    // A rotation of 135 is a downward turn of 45, the mirror image of 45 upwards, so both need the
    // same box. Its width is 100 × cos 45° + 13.75 × sin 45°, about 80.43.
    EXPECT_NEAR(turned(45).width, turned(135).width, 1e-9);
    EXPECT_NEAR(turned(45).height, turned(135).height, 1e-9);
    EXPECT_NEAR(turned(45).width, (100 + 13.75) * std::sqrt(0.5), 1e-9);
}

TEST(WorkbookViewStateMeasure, DraftFormulasAndWrapping) {
    ViewWindow window;
    EditorState &state = window.state();
    enterEditMode(state);
    window.enter(CellRef(1, 1), "=1+2");
    window.enter(CellRef(2, 1), "stored");
    // Returns the text the engine was asked for last. A cell inside a spilled result may have
    // nothing stored, so an empty Cell stands in for it and the text has to come from the
    // calculation.
    const auto measuredText = [&](CellRef cell) {
        const zedaridev::Cell stored =
            window.stored().storedCell(cell.row, cell.column).value_or(zedaridev::Cell());
        (void)tavelle::cellTextSize(*window.view, cell.row, cell.column, stored, std::nullopt);
        return window.engine.texts.back();
    };
    // With A1 at 3, the array spills 3 into D1 and 6 into D2; only D1 was given the formula.
    window.enter(CellRef(1, 4), "=A1*{1;2}");
    EXPECT_EQ(measuredText(CellRef(1, 1)), "3");
    EXPECT_EQ(measuredText(CellRef(2, 4)), "6");
    state.panels().setShowFormulas(true);
    EXPECT_EQ(measuredText(CellRef(1, 1)), "=1+2");
    // A cell of a dynamic array's result measures the formula it shows, as the grid does.
    EXPECT_EQ(measuredText(CellRef(2, 4)), "=A1*{1;2}");
    state.panels().setShowFormulas(false);

    select(state, CellRef(2, 1), false);
    // The draft takes the place of the stored text only for the cell being edited, as the check on
    // A1 below shows. It is committed afterwards so that the next input does not meet an open
    // draft.
    beginEditing(state, window.file.document.workbook(), std::string("typed draft"));
    EXPECT_EQ(measuredText(CellRef(2, 1)), "typed draft");
    EXPECT_EQ(measuredText(CellRef(1, 1)), "3");
    commitDraft(state, window.view->file());

    // Twelve characters of 10 points in a width of 40 break into three lines.
    window.enter(CellRef(3, 1), "abcdefghijkl");
    const auto wrapped =
        tavelle::cellTextSize(*window.view, 3, 1, *window.stored().storedCell(3, 1), 40.0);
    EXPECT_DOUBLE_EQ(wrapped.height, 3 * 13.75);
}

TEST(WorkbookViewStateAutofit, ColumnWidths) {
    const auto text = [](std::size_t characters) {
        return zedaridev::CellValue::text(std::string(characters, 'x'));
    };
    const struct {
        const char *name;
        std::function<void(zedaridev::Sheet &)> build;
        // In characters: 59 / 7 is 64 pixels and 75 / 7 is 80, at 7 pixels a character and 5 of
        // padding. A column without cells takes the sheet's default width; a negative default and
        // a column of style-only cells both end at 4.
        double width;
    } cases[] = {
        {"no cells, no default width", [](auto &) {}, 59.0 / 7},
        {"no cells, a default of 20", [](auto &s) { s.sheetFormat.defaultColumnWidth = 20; }, 20},
        {"no cells, a negative default", [](auto &s) { s.sheetFormat.defaultColumnWidth = -3; }, 4},
        {"no cells, base 10", [](auto &s) { s.sheetFormat.baseColumnWidth = 10; }, 75.0 / 7},
        {"only empty cells",
         [](auto &s) { styleCell(s, CellRef(4, 2), [](CellStyle &st) { st.font.bold = true; }); },
         4},
        // 100 points of text + 8 = 144 pixels.
        {"one cell of 100 points", [&](auto &s) { s.setValue(text(10), 3, 2); }, 139.0 / 7},
        {"the widest cell wins",
         [&](auto &s) {
             s.setValue(text(3), 1, 2);
             s.setValue(text(10), 9, 2);
             s.setValue(text(40), 9, 3); // another column
         },
         139.0 / 7},
        // 2 × 11 × 0.75 = 16.5 points of indent: 124.5 points are 166 pixels.
        {"indent without a font size",
         [&](auto &s) {
             s.setValue(text(10), 3, 2);
             styleCell(s, CellRef(3, 2), [](CellStyle &st) {
                 st.alignment.indent = 2;
                 st.font.size.reset();
             });
         },
         161.0 / 7},
        {"capped at 255", [&](auto &s) { s.setValue(text(400), 3, 2); }, 255},
        {"a long column",
         [&](auto &s) {
             // Only row 321 has ten characters; the others have 0 to 8, so the widest text lies
             // deep in the column and cannot be found from its ends. The bounded run has to find
             // it while measuring fewer than 100 texts.
             for (std::int64_t row = 1; row <= 600; ++row)
                 s.setValue(text(row == 321 ? 10 : std::size_t(row % 9)), row, 2);
         },
         139.0 / 7},
        // Six wide characters, 120 points, beside a longer Latin text in a smaller font (102
        // points) and a turned one.
        {"a foreign text is the widest",
         [&](auto &s) {
             // Six characters are the shortest text here by count, against 14 and 30, so ranking
             // by length alone would miss the widest. The turned text is only as wide as a line is
             // high, 13.75 points. The result is 120 + 8 = 128 points.
             s.setValue(zedaridev::CellValue::text("日本語の文字"), 1, 2);
             s.setValue(text(14), 2, 2);
             styleCell(s, CellRef(2, 2), [](CellStyle &st) { st.font.size = 8; });
             s.setValue(text(30), 3, 2);
             styleCell(s, CellRef(3, 2), [](CellStyle &st) { st.alignment.textRotation = 90; });
         },
         (128 / 0.75 - 5) / 7},
    };
    // With a character bound auto-fit measures fewer texts, but ends at the same width.
    for (const bool bounded : {false, true}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(bounded);
            ViewWindow window(oneSheet(c.build), /*readFromFile=*/false, bounded);
            enterEditMode(window.state());
            tavelle::autofitColumn(*window.view, 2);
            EXPECT_NEAR(window.columnWidth(2), c.width, 1e-9);
            if (bounded && std::string_view(c.name) == "a long column") {
                EXPECT_LT(window.engine.texts.size(), 100u);
            }
        }
    }
}

TEST(WorkbookViewStateAutofit, RowHeights) {
    const struct {
        const char *name;
        std::function<void(zedaridev::Sheet &)> build;
        // In points, rounded up after 6 are added to the text: three lines give 3 × 13.75 + 6 =
        // 47.25, so 48, and two lines in the merge 33.5, so 34. The default is a lower limit and
        // 409 the upper.
        double height;
    } cases[] = {
        {"no cells", [](auto &) {}, 15},
        {"no cells, a default of 22", [](auto &s) { s.sheetFormat.defaultRowHeight = 22; }, 22},
        // 13.75 + 6 = 19.75, rounded up.
        {"one line", [](auto &s) { s.setValue(zedaridev::CellValue::text("a"), 2, 1); }, 20},
        {"never below the default",
         [](auto &s) {
             s.sheetFormat.defaultRowHeight = 30;
             s.setValue(zedaridev::CellValue::text("a"), 2, 1);
         },
         30},
        // The column is 64 pixels wide: 48 points, 40 to wrap in, four characters a line.
        {"wrapped to the cell",
         [](auto &s) {
             s.setValue(zedaridev::CellValue::text("abcdefghijkl"), 2, 1);
             styleCell(s, CellRef(2, 1), [](CellStyle &st) { st.alignment.wrapsText = true; });
         },
         48},
        // A merge two columns wide wraps in 88 points: eight characters a line.
        {"wrapped to the merge",
         [](auto &s) {
             s.setValue(zedaridev::CellValue::text("abcdefghijkl"), 2, 1);
             styleCell(s, CellRef(2, 1), [](CellStyle &st) { st.alignment.wrapsText = true; });
             s.merge(zedaridev::CellRange(2, 1, 2, 2));
         },
         34},
        {"capped at 409",
         [](auto &s) {
             s.setValue(zedaridev::CellValue::text(std::string(600, 'a')), 2, 1);
             styleCell(s, CellRef(2, 1), [](CellStyle &st) { st.alignment.wrapsText = true; });
         },
         409},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ViewWindow window(oneSheet(c.build));
        enterEditMode(window.state());
        tavelle::autofitRow(*window.view, 2);
        EXPECT_DOUBLE_EQ(window.view->sheet().rowDimension(2).height.value_or(-1), c.height);
    }
}

TEST(WorkbookViewStateAutofit, ViewingModeSizesTheDisplayOnly) {
    ViewWindow window(oneSheet([](zedaridev::Sheet &sheet) {
                          sheet.setValue(zedaridev::CellValue::text(std::string(10, 'x')), 1, 2);
                          sheet.setColumnWidth(12.0, 2);
                      }),
                      /*readFromFile=*/true);
    window.view->appear();
    ASSERT_FALSE(window.state().display().isEditMode().get());
    const auto displayRevision = window.state().display().displayRevision().get();
    tavelle::autofitColumn(*window.view, 2);
    tavelle::setRowHeight(*window.view, 5, 40);
    // The shown width fits the ten characters, while the document keeps 12 for the column and no
    // height for the row; the raised display revision is the sign that the display changed.
    EXPECT_NEAR(window.columnWidth(2), 139.0 / 7, 1e-9);
    EXPECT_DOUBLE_EQ(window.view->sheet().rowDimension(5).height.value_or(-1), 40);
    EXPECT_GT(window.state().display().displayRevision().get(), displayRevision);
    EXPECT_EQ(window.stored().columnDimension(2).width, 12.0);
    EXPECT_FALSE(window.stored().rowDimension(5).height);

    // Entering editing mode shows the stored width again, so the size set while viewing is given
    // up.
    enterEditMode(window.state());
    EXPECT_EQ(window.columnWidth(2), 12.0);
}

TEST(WorkbookViewStateAutofit, RefusedSizesAndDraftsChangeNothing) {
    ViewWindow window;
    EditorState &state = window.state();
    enterEditMode(state);
    // Widths end at 255, so 300 is refused: an error is set and the column keeps having no width.
    tavelle::setColumnWidth(*window.view, 1, 300);
    EXPECT_TRUE(state.history().error().get().has_value());
    EXPECT_FALSE(window.stored().columnDimension(1).width);

    // A draft that cannot be committed keeps the cell editing, and auto-fit stops there.
    state.history().setError(std::nullopt);
    beginEditing(state, window.file.document.workbook(), std::string("=SUM(("));
    tavelle::autofitColumn(*window.view, 1);
    tavelle::autofitRow(*window.view, 1);
    ASSERT_TRUE(state.cellDraft().editing().get());
    EXPECT_FALSE(window.stored().columnDimension(1).width);
    EXPECT_FALSE(window.stored().rowDimension(1).height);
}

TEST(WorkbookViewStateLifecycle, FirstAppearanceChoosesSheetAndMode) {
    const struct {
        const char *name;
        bool readFromFile;
        bool opensForEditing;
        bool editMode;
    } cases[] = {
        {"new document", false, false, true},
        {"read from a file", true, false, false},
        {"read from a file, setting on", true, true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        zedaridev::Sheet hidden("Hidden");
        // With a hidden sheet first, the first appearance must pass over index 0 and choose 1.
        hidden.state = zedaridev::SheetState::hidden;
        auto book = zedaridev::Workbook({std::move(hidden), zedaridev::Sheet("Shown")});
        ViewWindow window(std::move(book), c.readFromFile);
        // Set after the view was built but before it appears, so the mode is decided at the first
        // appearance and not in the constructor.
        window.preferences.opensForEditing.set(c.opensForEditing);
        window.view->appear();
        EXPECT_EQ(window.state().display().isEditMode().get(), c.editMode);
        EXPECT_EQ(window.state().sheetSelection().sheetIndex().get(), 1);
        EXPECT_TRUE(window.view->layout().cachedGeometry());
        EXPECT_EQ(window.view->gridFocus().focusRequest(), 1);
    }

    // A second appearance keeps sheet and mode, but lays out again and gives the grid the keys.
    ViewWindow window(zedaridev::Workbook({zedaridev::Sheet("A"), zedaridev::Sheet("B")}), true);
    window.view->appear();
    window.state().sheetSelection().setSheetIndex(1);
    select(window.state(), CellRef(500, 1), false);
    window.view->gridFocus().setGridFocused(false);
    window.view->appear();
    EXPECT_EQ(window.state().sheetSelection().sheetIndex().get(), 1);
    EXPECT_FALSE(window.state().display().isEditMode().get());
    EXPECT_EQ(window.view->layout().cachedGeometry()->rowCount(), 540);
    EXPECT_EQ(window.view->gridFocus().focusRequest(), 2);
    EXPECT_TRUE(window.view->gridFocus().gridFocused());
}

TEST(WorkbookViewStateLifecycle, FocusChangesRebuildAndScrollOnlyWhenNeeded) {
    ViewWindow window;
    EditorState &state = window.state();
    window.view->appear();
    window.view->handleChanges();
    window.scrolls.clear();
    // The address of the row offsets identifies a geometry: if it is unchanged after
    // handleChanges, the cached one was kept. A pointer is enough, as it is compared and never
    // read.
    const double *laidOut = window.view->layout().cachedGeometry()->rowOffsets().data();

    // Row 150 lies within the 200 rows laid out, so the grid only scrolls; row 230 does not, and
    // the layout grows to 270.
    select(state, CellRef(150, 1), false);
    window.view->handleChanges();
    EXPECT_EQ(window.view->layout().cachedGeometry()->rowOffsets().data(), laidOut); // not rebuilt
    EXPECT_EQ(window.scrolls.size(), 1u);
    EXPECT_EQ(window.view->gridFocus().focusRequest(), 2);

    select(state, CellRef(230, 1), false);
    window.view->handleChanges();
    EXPECT_EQ(window.view->layout().cachedGeometry()->rowCount(), 270);

    // Dragging a selection does not scroll; editing keeps the keys in the editor.
    state.sheetSelection().setSelectionDragging(true);
    select(state, CellRef(1, 1), false);
    window.view->handleChanges();
    // The two scrolls are those for rows 150 and 230; the drag adds none, although the focus jumps
    // back to the top.
    EXPECT_EQ(window.scrolls.size(), 2u);
    state.sheetSelection().setSelectionDragging(false);
    enterEditMode(state);
    window.view->handleChanges();
    const auto requests = window.view->gridFocus().focusRequest();
    beginEditing(state, window.file.document.workbook(), std::string("x"));
    select(state, CellRef(3, 3), false);
    window.view->handleChanges();
    EXPECT_EQ(window.view->gridFocus().focusRequest(), requests);
    // The draft reached the file's pending edit.
    EXPECT_TRUE(window.file.pendingEdit.has_value());
}

TEST(WorkbookViewStateLifecycle, ScrollsTheFocusIntoView) {
    // Columns of 64 pixels (48 points), rows of 20 pixels (15 points), zoom 1.
    const struct {
        const char *name;
        // Names the first cell that still scrolls: CellRef(1, 3) freezes columns 1 and 2 and no
        // rows.
        std::optional<CellRef> frozen;
        std::optional<std::int64_t> flaggedRow;
        zedaridev::Rect viewport;
        CellRef focus;
        std::optional<zedaridev::Point> scroll;
    } cases[] = {
        {"visible", std::nullopt, std::nullopt, {0, 0, 500, 300}, CellRef(2, 2), std::nullopt},
        // Right edge at 480: 480 − 500 + 52 + 8.
        {"beyond the right edge",
         std::nullopt,
         std::nullopt,
         {0, 0, 500, 300},
         CellRef(1, 10),
         zedaridev::Point{40, 0}},
        {"below the bottom edge",
         std::nullopt,
         std::nullopt,
         {0, 0, 500, 300},
         CellRef(30, 1),
         zedaridev::Point{0, 450 - 300 + 32 + 8}},
        // Column 4 starts at 144; two frozen columns are 96 wide.
        {"under the frozen columns",
         CellRef(1, 3),
         std::nullopt,
         {200, 0, 500, 300},
         CellRef(1, 4),
         zedaridev::Point{48, 0}},
        {"inside the frozen columns",
         CellRef(1, 3),
         std::nullopt,
         {200, 0, 500, 300},
         CellRef(1, 2),
         std::nullopt},
        // Flag focus ignores the panes: column 4 scrolls to its own edge.
        {"frozen columns under flag focus",
         CellRef(1, 3),
         1,
         {200, 0, 500, 300},
         CellRef(1, 4),
         zedaridev::Point{144, 0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ViewWindow window(
            oneSheet([&](zedaridev::Sheet &sheet) { sheet.setFreezePanes(c.frozen); }));
        EditorState &state = window.state();
        if (c.flaggedRow) {
            state.display().setFocusFlags(true);
            state.display().setRowFlags({{"Sheet1", {*c.flaggedRow}}});
        }
        window.view->appear();
        state.viewportState().setViewport(c.viewport);
        select(state, c.focus, false);
        window.view->scrollFocusIntoView();
        if (c.scroll) {
            ASSERT_EQ(window.scrolls.size(), 1u);
            EXPECT_EQ(window.scrolls[0], *c.scroll);
        } else {
            EXPECT_TRUE(window.scrolls.empty());
        }
    }

    // A window not laid out yet does not scroll when its size is reported.
    ViewWindow window;
    window.view->appear();
    window.view->handleChanges();
    window.scrolls.clear();
    // Position and size are both zero, the state of a window whose grid has no size yet; a focus
    // change handled now must leave the scroll alone.
    window.state().viewportState().setViewport(zedaridev::Rect{0, 0, 0, 0});
    window.state().viewportState().setViewportSize(zedaridev::Size{0, 0});
    select(window.state(), CellRef(1, 1), false);
    window.view->handleChanges();
    EXPECT_TRUE(window.scrolls.empty());
}

TEST(WorkbookViewStateLifecycle, AnyOrderOfReactionsEndsAlike) {
    struct Outcome {
        std::int64_t rows = 0;
        std::int64_t focusRequest = 0;
        std::vector<zedaridev::Point> scrolls;
        std::optional<std::string> pendingDraft;
        bool operator==(const Outcome &) const = default;
    };
    // One update in which every watched field changed: an edit, a display change, a new
    // viewport, a sheet switch, a focus far down and a draft begun.
    QTemporaryDir folder;
    Preferences preferences(settingsAt(folder.filePath(QStringLiteral("Ombrel.conf"))));
    const WorkbookFile original{ExcelDocument::initFromWorkbook(zedaridev::Workbook(
                                    {zedaridev::Sheet("A"), zedaridev::Sheet("B")})),
                                std::nullopt, false};
    const auto run = [&](std::span<const WorkbookViewState::WatchedField> order) {
        // A fresh copy for each run, since the draft is written to the file and would otherwise
        // carry over into the next order.
        WorkbookFile file = original;
        std::vector<zedaridev::Point> scrolls;
        WorkbookViewState view(WorkbookBinding::to(file), true, "Book", preferences,
                               [](std::string_view, const excelmodel::ExcelFont &,
                                  std::optional<double>) { return zedaridev::Size{}; });
        view.gridFocus().setScroller({[&](zedaridev::Point origin) { scrolls.push_back(origin); }});
        EditorState &state = view.state();
        enterEditMode(state);
        // Handles what the setup changed, so that the changes after it form a single update with a
        // known starting point.
        view.handleChanges();
        state.history().setRevision(state.history().revision().peek() + 1);
        selectSheet(state, 1, file.document.workbook());
        select(state, CellRef(400, 3), false);
        state.display().setDisplayRevision(state.display().displayRevision().peek() + 1);
        state.viewportState().setViewportSize(zedaridev::Size{640, 480});
        state.viewportState().setViewport(zedaridev::Rect{0, 0, 640, 480});
        beginEditing(state, file.document.workbook(), std::string("7"));
        view.handleChanges(order);
        return Outcome{view.layout().cachedGeometry()->rowCount(), view.gridFocus().focusRequest(),
                       scrolls,
                       file.pendingEdit ? std::optional(file.pendingEdit->input) : std::nullopt};
    };
    auto order = std::vector(WorkbookViewState::allWatchedFields.begin(),
                             WorkbookViewState::allWatchedFields.end());
    // next_permutation goes through the orders upwards and ends at the last, so it visits them all
    // only from the sorted one, which also gives the result to compare with.
    std::sort(order.begin(), order.end());
    const Outcome expected = run(order);
    EXPECT_EQ(expected.rows, 440);
    EXPECT_EQ(expected.pendingDraft, "7");
    EXPECT_FALSE(expected.scrolls.empty());
    int orders = 0;
    do {
        ASSERT_EQ(run(order), expected);
        ++orders;
    } while (std::next_permutation(order.begin(), order.end()));
    // Seven watched fields give 7! = 5040 orders. With an eighth it would be 40,320, so this
    // number and the running time change with the list.
    EXPECT_EQ(orders, 5040);
}

TEST(WorkbookViewStateNavigation, SelectingAndSwitching) {
    ViewWindow window(zedaridev::Workbook({zedaridev::Sheet("A"), zedaridev::Sheet("B")}));
    EditorState &state = window.state();
    window.view->appear();

    // A tap outside the flagged rows ends flag focus and selects the cell.
    state.display().setFocusFlags(true);
    state.display().setRowFlags({{"A", {2, 4}}});
    const auto displayRevision = state.display().displayRevision().get();
    // Row 2 is flagged, so flag focus stays; row 3 lies between the flagged rows and ends it,
    // which raises the display revision once.
    tavelle::selectCell(*window.view, CellRef(2, 5), false);
    EXPECT_TRUE(state.display().focusFlags().get());
    tavelle::selectCell(*window.view, CellRef(3, 1), false);
    EXPECT_FALSE(state.display().focusFlags().get());
    EXPECT_EQ(state.display().displayRevision().get(), displayRevision + 1);
    EXPECT_EQ(state.sheetSelection().focus().get(), CellRef(3, 1));
    // Passing true extends the selection from (3, 1) to (5, 2) and moves the focus to the far end;
    // the text kept below therefore lands in (5, 2).
    tavelle::selectCell(*window.view, CellRef(5, 2), true);
    EXPECT_EQ(state.sheetSelection().selection(), zedaridev::CellRange(3, 1, 5, 2));

    // A plain value being edited is committed before the switch.
    beginEditing(state, window.file.document.workbook(), std::string("kept"));
    EXPECT_TRUE(tavelle::switchSheet(*window.view, 1));
    EXPECT_EQ(state.sheetSelection().sheetIndex().get(), 1);
    EXPECT_EQ(window.stored(0).value(5, 2)->displayText(), "kept");

    // A refused commit keeps the sheet and the edit.
    beginEditing(state, window.file.document.workbook(), std::string("=SUM((1 2"));
    const auto requests = window.view->gridFocus().focusRequest();
    EXPECT_FALSE(tavelle::switchSheet(*window.view, 0));
    tavelle::selectCell(*window.view, CellRef(9, 9), false);
    EXPECT_EQ(state.sheetSelection().sheetIndex().get(), 1);
    EXPECT_TRUE(state.cellDraft().editing().get());
    EXPECT_NE(state.sheetSelection().focus().get(), CellRef(9, 9));
    EXPECT_EQ(window.view->gridFocus().focusRequest(), requests);

    // A formula whose caret takes a reference points into the other sheet and goes on in the
    // formula bar.
    replaceDraftText(state, 0, 1000, "=1+");
    EXPECT_TRUE(tavelle::switchSheet(*window.view, 0));
    EXPECT_EQ(state.sheetSelection().sheetIndex().get(), 0);
    EXPECT_TRUE(state.cellDraft().editing().get());
    EXPECT_EQ(state.cellDraft().editSheet().get(), 1);
    EXPECT_TRUE(window.view->gridFocus().editsInFormulaBar());
}

} // namespace
