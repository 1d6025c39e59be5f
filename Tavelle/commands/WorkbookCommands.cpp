/*
 * Builds the menu bar as values from a fixed layout and the command table, and runs a chosen item
 * by building the same menus again. The layout fixes only order and separators; titles, keys and
 * availability are worked out from the snapshot on each call. Because the choice is checked
 * against freshly built menus, what runs follows the same rules as what is shown.
 */
#include "Tavelle/commands/WorkbookCommands.h"

#include "Tavelle/commands/CommandHost.h"

#include <utility>

namespace tavelle {

namespace {

/// One place of a menu: a command, or a separator shown in every mode or in editing mode only.
struct MenuEntry {
    std::optional<CommandId> command;
    // Read for separators only; whether a command is shown comes from its availability.
    bool editModeOnly = false;
};

constexpr MenuEntry menuSeparator{};
constexpr MenuEntry editSeparator{std::nullopt, true};

struct MenuLayout {
    const char *title;
    std::vector<MenuEntry> entries;
};

const std::vector<MenuLayout> &menuLayouts() {
    using C = CommandId;
    // Built on the first call and kept for the program's life, so the returned reference stays
    // valid.
    static const std::vector<MenuLayout> layouts = {
        {"File",
         {{C::newDocument},
          {C::openDocument},
          menuSeparator,
          {C::save},
          {C::saveCopy},
          {C::close},
          menuSeparator,
          {C::quit}}},
        {"Edit",
         {{C::undo},
          {C::redo},
          editSeparator,
          {C::cut},
          {C::moveCells},
          {C::paste},
          {C::pasteValuesOnly},
          {C::insertCopiedRowsOrColumns},
          {C::insertCopiedValuesOnly},
          {C::copy},
          {C::selectAll},
          menuSeparator,
          {C::find},
          {C::goToCell},
          {C::commandPalette},
          menuSeparator,
          {C::settings}}},
        {"Insert",
         {{C::insertRowsAbove},
          {C::insertRowsBelow},
          {C::insertColumnsBefore},
          {C::insertColumnsAfter},
          editSeparator,
          {C::insertCellsDown},
          {C::insertCellsRight},
          editSeparator,
          {C::insertShape},
          {C::insertImage}}},
        {"Cells",
         {{C::moveRowUp},
          {C::moveRowDown},
          {C::moveColumnLeft},
          {C::moveColumnRight},
          editSeparator,
          {C::deleteRows},
          {C::deleteColumns}}},
        {"Tools",
         {{C::allSheets},
          {C::filter},
          {C::dataMap},
          {C::functions},
          {C::editRow},
          {C::formatInspector},
          menuSeparator,
          {C::details}}},
        {"Help", {{C::keyboardShortcuts}, menuSeparator, {C::about}}},
    };
    return layouts;
}

} // namespace

std::vector<WorkbookMenu> WorkbookCommands::menus() const {
    // With no window in front, a default snapshot stands in, so the same path serves both cases.
    const CommandSnapshot state = snapshot.value_or(CommandSnapshot{});
    const bool editing = state.window && state.editMode;
    std::vector<WorkbookMenu> menus;
    for (const MenuLayout &layout : menuLayouts()) {
        WorkbookMenu menu{layout.title, {}};
        for (const MenuEntry &entry : layout.entries) {
            if (!entry.command) {
                WorkbookMenuItem gap;
                // A hidden separator is still added, so item positions do not shift with the mode.
                // Outside editing mode the one before Cut is hidden, while the one before Find
                // stays.
                gap.visible = !entry.editModeOnly || editing;
                menu.items.push_back(std::move(gap));
                continue;
            }
            const CommandId id = *entry.command;
            const CommandAvailability availability =
                commandAvailability(id, state, CommandPlace::menuBar);
            std::string title(commandTitle(id, state));
            if (command(id).asksForMore)
                title += "…";
            menu.items.push_back({id, std::move(title), commandKeys(id, swapsCutAndMove),
                                  availability.shown, availability.enabled});
        }
        menus.push_back(std::move(menu));
    }
    return menus;
}

// Searches for the item that carries the command. Separators hold no command and never match, and
// a command that no menu lists does nothing.
void WorkbookCommands::choose(CommandId id, CommandHost &host) const {
    for (const WorkbookMenu &menu : menus()) {
        for (const WorkbookMenuItem &item : menu.items) {
            if (item.command != id)
                continue;
            if (item.visible && item.enabled)
                runCommand(id, host);
            // The layout lists a command at most once, so the search ends here even when the item
            // was hidden or disabled.
            return;
        }
    }
}

} // namespace tavelle
