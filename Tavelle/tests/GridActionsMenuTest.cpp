/*
 * Builds the grid's actions menu from a plain state value and compares it with literal
 * expectations. editingState gives the base state, menuOf turns a state into items, and two
 * recursive walks flatten the item tree: describe into ordered text lines for what the user sees,
 * leaves into a map by path for what the entries run. The menu tests check that an action is
 * present without calling it, which is why a host without a window is enough. The sheet flag item
 * is built on its own, and there the action is called.
 */
#include "Tavelle/commands/GridActionsMenu.h"

#include "Tavelle/commands/CommandHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using tavelle::CommandId;
using tavelle::GridMenuItem;
using tavelle::GridMenuState;

/// The menu's state in editing mode, with the focus on C7; no window runs its commands.
GridMenuState editingState() {
    GridMenuState state;
    // The initializer names just these two fields; the others keep their defaults, and the tests
    // below switch single ones on or off from here.
    state.snapshot = {.window = true, .editMode = true};
    // The row comes first: row 7, column 3 is C7.
    state.focus = {7, 3};
    return state;
}

std::vector<GridMenuItem> menuOf(const GridMenuState &state) {
    // Being static, the host outlives every menu returned from here, so an action that holds a
    // reference to it does not dangle once this function returns.
    static tavelle::CommandHost windowless;
    return tavelle::gridActionsMenu(state, windowless);
}

/// Every shown entry as "path|image|flags", separators as "-"; flags: d disabled, x destructive,
/// f flag item.
void describe(const std::vector<GridMenuItem> &items, const std::string &prefix,
              std::vector<std::string> &lines) {
    for (const GridMenuItem &item : items) {
        // The skip comes before the recursion, so a hidden submenu takes its children out of the
        // listing with it.
        if (!item.shown)
            continue;
        // A separator keeps the prefix of its level: one inside Rows would read "Rows/-", one at
        // the top is a bare "-".
        if (item.isSeparator()) {
            lines.push_back(prefix + "-");
            continue;
        }
        std::string flags;
        // The letters are appended in the fixed order d, x, f, so a disabled destructive item
        // reads "dx".
        flags += item.enabled ? "" : "d";
        flags += item.role == GridMenuItem::Role::destructive ? "x" : "";
        flags += item.flag ? "f" : "";
        // Both bars are written even when a part is empty: an enabled item without an image, such
        // as Fill Down, ends in "||".
        lines.push_back(prefix + item.title + "|" + item.image + "|" + flags);
        // The parent's line is added before its children's, which gives the reading order of the
        // menu. An empty submenu adds no lines and ends the recursion.
        describe(item.submenu, prefix + item.title + "/", lines);
    }
}

std::vector<std::string> describe(const std::vector<GridMenuItem> &items) {
    std::vector<std::string> lines;
    describe(items, "", lines);
    return lines;
}

/// The leaf items by path.
void leaves(const std::vector<GridMenuItem> &items, const std::string &prefix,
            std::map<std::string, GridMenuItem> &found) {
    for (const GridMenuItem &item : items) {
        // Unlike describe, this walk does not look at `shown`, so hidden leaves enter the map too.
        if (item.isSeparator())
            continue;
        // A submenu gives its title to the path but gets no entry itself. Two leaves with one path
        // would share an entry, which the size check in EachItemRunsItsCommand brings to light.
        if (item.isSubmenu())
            leaves(item.submenu, prefix + item.title + "/", found);
        else
            found[prefix + item.title] = item;
    }
}

TEST(GridActionsMenu, EditModeShowsEverySection) {
    // The comparison covers the whole menu in order, so a new, missing or moved entry fails. No
    // line carries a "d": with this state everything is enabled.
    const std::vector<std::string> expected = {
        "Flag Row|flag.fill|f",
        "Flag Column|flag.fill|f",
        "-",
        "Copy|doc.on.doc|",
        "Cut|scissors|",
        "Move Cells|arrow.up.and.down.and.arrow.left.and.right|",
        "Paste|doc.on.clipboard|",
        "Paste Special|clipboard|",
        "Paste Special/Paste Values Only||",
        "Paste Special/Insert Copied Rows or Columns||",
        "Paste Special/Insert Copied Values Only||",
        "Clear Values|eraser|",
        "-",
        "Rows|rectangle.split.1x2|",
        "Rows/Insert Rows Above|plus|",
        "Rows/Insert Rows Below|plus|",
        "Rows/Move Row Up|arrow.up|",
        "Rows/Move Row Down|arrow.down|",
        "Rows/Delete Rows|trash|x",
        "Columns|rectangle.split.2x1|",
        "Columns/Insert Columns Before|plus|",
        "Columns/Insert Columns After|plus|",
        "Columns/Move Column Left|arrow.left|",
        "Columns/Move Column Right|arrow.right|",
        "Columns/Delete Columns|trash|x",
        "Insert|plus.square|",
        "Insert/Insert Cells Down||",
        "Insert/Insert Cells Right||",
        "Insert/Insert Shape|square.on.circle|",
        "Insert/Insert Image|photo|",
        "Grouping|rectangle.3.group|",
        "Grouping/Group Rows||",
        "Grouping/Group Columns||",
        "Grouping/Ungroup Rows||",
        "Grouping/Ungroup Columns||",
        "Fill|arrow.down.to.line|",
        "Fill/Fill Down||",
        "Fill/Fill Right||",
        "Auto-fit|arrow.left.and.right|",
        "Auto-fit/Auto-fit Column Width||",
        "Auto-fit/Auto-fit Row Height||",
        "-",
        "Select Data Region|selection.pin.in.out|",
        "Extend Selection|arrow.up.left.and.arrow.down.right|",
    };
    EXPECT_EQ(describe(menuOf(editingState())), expected);
}

TEST(GridActionsMenu, StateChangesTitlesAndAvailability) {
    struct Case {
        // For "viewing mode" `expected` is the complete menu; for the other cases it lists lines
        // that must occur somewhere in it.
        const char *name;
        std::function<void(GridMenuState &)> change;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"viewing mode",
         [](GridMenuState &c) { c.snapshot.editMode = false; },
         {"Flag Row|flag.fill|f", "Flag Column|flag.fill|f", "-", "Copy|doc.on.doc|", "-",
          "Select Data Region|selection.pin.in.out|",
          "Extend Selection|arrow.up.left.and.arrow.down.right|"}},
        // Flag focus turns the structure submenus off as a whole; Move Cells stays on and
        // refuses by itself.
        {"flag focus",
         [](GridMenuState &c) { c.snapshot.focusFlags = true; },
         {"Rows|rectangle.split.1x2|d", "Rows/Insert Rows Above|plus|d",
          "Columns|rectangle.split.2x1|d", "Insert|plus.square|d", "Grouping|rectangle.3.group|d",
          "Fill|arrow.down.to.line|", "Fill/Fill Down||", "Auto-fit|arrow.left.and.right|",
          "Move Cells|arrow.up.and.down.and.arrow.left.and.right|", "Cut|scissors|"}},
        {"pending move of whole rows",
         [](GridMenuState &c) { c.snapshot.pendingAxisMove = true; },
         {"Paste Special/Insert Moved Rows or Columns||"}},
        {"flagged row and column",
         [](GridMenuState &c) {
             c.rowFlagged = true;
             c.columnFlagged = true;
         },
         {"Unflag Row|flag.slash|f", "Unflag Column|flag.slash|f"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh state per case keeps one change from leaking into the next.
        GridMenuState state = editingState();
        c.change(state);
        const std::vector<std::string> lines = describe(menuOf(state));
        // The case's name picks the comparison. If the name is changed in the table, it has to
        // change here as well, or the case drops to the weaker search below.
        if (std::string(c.name) == "viewing mode") {
            EXPECT_EQ(lines, c.expected);
            continue;
        }
        for (const std::string &line : c.expected)
            EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
    }
}

TEST(GridActionsMenu, EachItemRunsItsCommand) {
    using C = CommandId;
    // No value means the item has no command id. The two flag items still need an action, which
    // the loop checks for them as well.
    const std::map<std::string, std::optional<CommandId>> expected = {
        {"Flag Row", std::nullopt},
        {"Flag Column", std::nullopt},
        {"Copy", C::copy},
        {"Cut", C::cut},
        {"Move Cells", C::moveCells},
        {"Paste", C::paste},
        {"Paste Special/Paste Values Only", C::pasteValuesOnly},
        {"Paste Special/Insert Copied Rows or Columns", C::insertCopiedRowsOrColumns},
        {"Paste Special/Insert Copied Values Only", C::insertCopiedValuesOnly},
        {"Clear Values", C::clearValues},
        {"Rows/Insert Rows Above", C::insertRowsAbove},
        {"Rows/Insert Rows Below", C::insertRowsBelow},
        {"Rows/Move Row Up", C::moveRowUp},
        {"Rows/Move Row Down", C::moveRowDown},
        {"Rows/Delete Rows", C::deleteRows},
        {"Columns/Insert Columns Before", C::insertColumnsBefore},
        {"Columns/Insert Columns After", C::insertColumnsAfter},
        {"Columns/Move Column Left", C::moveColumnLeft},
        {"Columns/Move Column Right", C::moveColumnRight},
        {"Columns/Delete Columns", C::deleteColumns},
        {"Insert/Insert Cells Down", C::insertCellsDown},
        {"Insert/Insert Cells Right", C::insertCellsRight},
        {"Insert/Insert Shape", C::insertShape},
        {"Insert/Insert Image", C::insertImage},
        {"Grouping/Group Rows", C::groupRows},
        {"Grouping/Group Columns", C::groupColumns},
        {"Grouping/Ungroup Rows", C::ungroupRows},
        {"Grouping/Ungroup Columns", C::ungroupColumns},
        {"Fill/Fill Down", C::fillDown},
        {"Fill/Fill Right", C::fillRight},
        {"Auto-fit/Auto-fit Column Width", C::autofitColumnWidth},
        {"Auto-fit/Auto-fit Row Height", C::autofitRowHeight},
        {"Select Data Region", C::selectDataRegion},
        {"Extend Selection", C::extendSelection},
    };
    std::map<std::string, GridMenuItem> found;
    leaves(menuOf(editingState()), "", found);
    // Equal sizes together with the lookup of each path prove that both sets are the same, so a
    // new leaf fails until it is listed above.
    ASSERT_EQ(found.size(), expected.size());
    for (const auto &[path, command] : expected) {
        SCOPED_TRACE(path);
        // This has to stop the test on a missing path, as at() below would throw.
        ASSERT_TRUE(found.contains(path));
        EXPECT_EQ(found.at(path).command, command);
        EXPECT_TRUE(found.at(path).action);
    }
}

TEST(GridActionsMenu, SheetFlagItemFollowsTheFlag) {
    int calls = 0;
    const GridMenuItem unflagged = tavelle::sheetFlagItem(false, [&] { ++calls; });
    const GridMenuItem flagged = tavelle::sheetFlagItem(true, [&] { ++calls; });
    EXPECT_EQ(unflagged.title + " " + unflagged.image, "Flag Sheet flag.fill");
    EXPECT_EQ(flagged.title + " " + flagged.image, "Unflag Sheet flag.slash");
    flagged.action();
    // Both items count into the same variable, so 1 also shows that building them ran nothing.
    EXPECT_EQ(calls, 1);
}

} // namespace
