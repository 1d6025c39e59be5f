#include "Tavelle/GridActionsMenu.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using tavelle::GridMenuContext;
using tavelle::GridMenuItem;
using OutlineAction = excelengine::ExcelDocument::OutlineAction;

/// A context whose every command writes one line into `log`.
GridMenuContext recordingContext(std::vector<std::string> &log) {
    GridMenuContext context;
    auto &a = context.actions;
    const auto say = [&log](std::string line) { return [&log, line] { log.push_back(line); }; };
    a.isEditMode = true;
    a.copy = say("copy");
    a.cut = say("cut");
    a.move = say("move");
    a.paste = say("paste");
    a.pasteSpecial = [&log](bool values, bool insert) {
        log.push_back("pasteSpecial " + std::to_string(values) + std::to_string(insert));
    };
    a.structure = [&log](tavelle::GridStructureCommand command) {
        log.push_back("structure " + std::string(tavelle::menuTitle(command)));
    };
    a.moveAxis = [&log](bool column, std::int64_t delta) {
        log.push_back("moveAxis " + std::to_string(column) + " " + std::to_string(delta));
    };
    a.insertCells = [&log](bool down) { log.push_back("insertCells " + std::to_string(down)); };
    a.insertShape = say("insertShape");
    a.insertImage = say("insertImage");
    context.focus = {7, 3};
    context.toggleAxisFlag = [&log](std::int64_t index, bool columns) {
        log.push_back("flag " + std::to_string(index) + " " + std::to_string(columns));
    };
    context.clearValues = say("clearValues");
    context.fill = [&log](tavelle::FillDirection direction) {
        log.push_back(direction == tavelle::FillDirection::down ? "fill down" : "fill right");
    };
    context.outline = [&log](OutlineAction action, bool columns) {
        log.push_back(std::string(action == OutlineAction::group ? "group " : "ungroup ")
                      + (columns ? "columns" : "rows"));
    };
    context.autofitColumn = say("autofitColumn");
    context.autofitRow = say("autofitRow");
    context.selectDataRegion = say("selectDataRegion");
    context.extendSelection = say("extendSelection");
    return context;
}

/// Every shown entry as "path|image|flags", separators as "-"; flags: d disabled, x destructive,
/// f flag item.
void describe(const std::vector<GridMenuItem> &items, const std::string &prefix,
              std::vector<std::string> &lines) {
    for (const GridMenuItem &item : items) {
        if (!item.shown)
            continue;
        if (item.isSeparator()) {
            lines.push_back(prefix + "-");
            continue;
        }
        std::string flags;
        flags += item.enabled ? "" : "d";
        flags += item.role == GridMenuItem::Role::destructive ? "x" : "";
        flags += item.flag ? "f" : "";
        lines.push_back(prefix + item.title + "|" + item.image + "|" + flags);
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
        if (item.isSeparator())
            continue;
        if (item.isSubmenu())
            leaves(item.submenu, prefix + item.title + "/", found);
        else
            found[prefix + item.title] = item;
    }
}

TEST(GridActionsMenu, EditModeShowsEverySection) {
    std::vector<std::string> log;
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
    EXPECT_EQ(describe(tavelle::gridActionsMenu(recordingContext(log))), expected);
}

TEST(GridActionsMenu, StateChangesTitlesAndAvailability) {
    struct Case {
        const char *name;
        std::function<void(GridMenuContext &)> change;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"viewing mode",
         [](GridMenuContext &c) { c.actions.isEditMode = false; },
         {"Flag Row|flag.fill|f", "Flag Column|flag.fill|f", "-", "Copy|doc.on.doc|", "-",
          "Select Data Region|selection.pin.in.out|",
          "Extend Selection|arrow.up.left.and.arrow.down.right|"}},
        {"flag focus",
         [](GridMenuContext &c) { c.focusFlags = true; },
         {"Rows|rectangle.split.1x2|d", "Columns|rectangle.split.2x1|d", "Insert|plus.square|d",
          "Grouping|rectangle.3.group|d", "Fill|arrow.down.to.line|",
          "Auto-fit|arrow.left.and.right|"}},
        {"pending move of whole rows",
         [](GridMenuContext &c) { c.actions.hasPendingAxisMove = true; },
         {"Paste Special/Insert Moved Rows or Columns||"}},
        {"flagged row and column",
         [](GridMenuContext &c) {
             c.rowFlagged = true;
             c.columnFlagged = true;
         },
         {"Unflag Row|flag.slash|f", "Unflag Column|flag.slash|f"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> log;
        GridMenuContext context = recordingContext(log);
        c.change(context);
        const std::vector<std::string> lines = describe(tavelle::gridActionsMenu(context));
        if (std::string(c.name) == "viewing mode") {
            EXPECT_EQ(lines, c.expected);
            continue;
        }
        for (const std::string &line : c.expected)
            EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
    }
}

TEST(GridActionsMenu, EachItemCallsItsCommand) {
    const std::map<std::string, std::string> expected = {
        {"Flag Row", "flag 7 0"},
        {"Flag Column", "flag 3 1"},
        {"Copy", "copy"},
        {"Cut", "cut"},
        {"Move Cells", "move"},
        {"Paste", "paste"},
        {"Paste Special/Paste Values Only", "pasteSpecial 10"},
        {"Paste Special/Insert Copied Rows or Columns", "pasteSpecial 01"},
        {"Paste Special/Insert Copied Values Only", "pasteSpecial 11"},
        {"Clear Values", "clearValues"},
        {"Rows/Insert Rows Above", "structure Insert Rows Above"},
        {"Rows/Insert Rows Below", "structure Insert Rows Below"},
        {"Rows/Move Row Up", "moveAxis 0 -1"},
        {"Rows/Move Row Down", "moveAxis 0 1"},
        {"Rows/Delete Rows", "structure Delete Rows"},
        {"Columns/Insert Columns Before", "structure Insert Columns Before"},
        {"Columns/Insert Columns After", "structure Insert Columns After"},
        {"Columns/Move Column Left", "moveAxis 1 -1"},
        {"Columns/Move Column Right", "moveAxis 1 1"},
        {"Columns/Delete Columns", "structure Delete Columns"},
        {"Insert/Insert Cells Down", "insertCells 1"},
        {"Insert/Insert Cells Right", "insertCells 0"},
        {"Insert/Insert Shape", "insertShape"},
        {"Insert/Insert Image", "insertImage"},
        {"Grouping/Group Rows", "group rows"},
        {"Grouping/Group Columns", "group columns"},
        {"Grouping/Ungroup Rows", "ungroup rows"},
        {"Grouping/Ungroup Columns", "ungroup columns"},
        {"Fill/Fill Down", "fill down"},
        {"Fill/Fill Right", "fill right"},
        {"Auto-fit/Auto-fit Column Width", "autofitColumn"},
        {"Auto-fit/Auto-fit Row Height", "autofitRow"},
        {"Select Data Region", "selectDataRegion"},
        {"Extend Selection", "extendSelection"},
    };
    std::vector<std::string> log;
    std::map<std::string, GridMenuItem> found;
    leaves(tavelle::gridActionsMenu(recordingContext(log)), "", found);
    ASSERT_EQ(found.size(), expected.size());
    for (const auto &[path, line] : expected) {
        SCOPED_TRACE(path);
        ASSERT_TRUE(found.contains(path));
        log.clear();
        found.at(path).action();
        EXPECT_EQ(log, std::vector<std::string>{line});
    }
}

TEST(GridActionsMenu, SheetFlagItemFollowsTheFlag) {
    int calls = 0;
    const GridMenuItem unflagged = tavelle::sheetFlagItem(false, [&] { ++calls; });
    const GridMenuItem flagged = tavelle::sheetFlagItem(true, [&] { ++calls; });
    EXPECT_EQ(unflagged.title + " " + unflagged.image, "Flag Sheet flag.fill");
    EXPECT_EQ(flagged.title + " " + flagged.image, "Unflag Sheet flag.slash");
    flagged.action();
    EXPECT_EQ(calls, 1);
}

} // namespace
