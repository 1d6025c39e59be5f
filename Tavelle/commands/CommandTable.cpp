/*
 * Holds the application's commands as one constant table and answers questions about it: which
 * commands a list offers, under which title and keys, whether one can be chosen now, and what a
 * key pressed in the grid means. `buildTable` writes the rows, `commandTable` builds them once,
 * and the other functions read them from there. A command goes from `runCommand` to the host's
 * `run`, which calls the row's body; the body then acts on the window or on the application's own
 * actions. A row's position must equal the number of its id.
 */
#include "Tavelle/commands/CommandTable.h"

#include "Tavelle/commands/ClipboardCommands.h"
#include "Tavelle/commands/CommandHost.h"
#include "Tavelle/commands/MoreMenu.h"
#include "Tavelle/commands/WindowCommands.h"
#include "Tavelle/panels/WindowPanels.h"
#include "Tavelle/state/EditorState.h"
#include "Tavelle/state/SheetSizes.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <utility>

namespace tavelle {

namespace {

// Short names for the table's key lists. The modifiers are bits, so a combination is written with
// |, as in `ctrl | shift`, and 0 stands for a key pressed alone.
constexpr std::uint8_t ctrl = KeyModifier::ctrl;
constexpr std::uint8_t alt = KeyModifier::alt;
constexpr std::uint8_t shift = KeyModifier::shift;
constexpr std::uint8_t meta = KeyModifier::meta;

// Also bits: a row joins the places it appears in, and `commandsIn` tests them with &. A place
// left out of a row keeps the command out of that list even if it has a rule for it.
constexpr std::uint16_t menuBar = CommandPlace::menuBar;
constexpr std::uint16_t gridMenu = CommandPlace::gridMenu;
constexpr std::uint16_t headerMenu = CommandPlace::headerMenu;
constexpr std::uint16_t moreMenu = CommandPlace::moreMenu;
constexpr std::uint16_t palette = CommandPlace::palette;
constexpr std::uint16_t help = CommandPlace::shortcutHelp;
constexpr std::uint16_t gridKeys = CommandPlace::gridKeys;

// Rows with this mode are not shown unless the window is in editing mode; `commandAvailability`
// decides that apart from whether they are enabled.
constexpr CommandMode editMode = CommandMode::editMode;

using Host = CommandHost;
using Target = CommandTarget;
using OutlineAction = excelengine::ExcelDocument::OutlineAction;

/// Runs a command of the window's `WindowCommands` with fixed arguments.
template <auto member, auto... arguments>
void on(Host &host, const Target &) {
    // The method and its arguments are template arguments, so each use in the table is an ordinary
    // function that carries no state and fits a row's `run`. A host without a window has no
    // commands, and the call is dropped.
    if (WindowCommands *commands = host.commands())
        (commands->*member)(arguments...);
}

template <auto member>
void standard(Host &host, const Target &) {
    // The member pointer picks one of the application's actions. An action that was never set is
    // an empty `std::function`, and calling that would throw, so it is tested first.
    if (const std::function<void()> &action = host.standard().*member)
        action();
}

/// Save, Save Copy and Close: the window commits its draft first, and a draft it could not
/// apply stops the application's action.
template <auto member>
void saving(Host &host, const Target &target) {
    // `prepareSave` answers true on a host without a window, so the view is tested too; otherwise
    // the application's action would run with no window in front. The order matters as well: the
    // action must see the document with the draft already committed.
    if (host.view() && host.prepareSave())
        standard<member>(host, target);
}

/// Close: as Save, except that a draft a CSV cannot keep does not stop it, since the window's
/// close then asks whether to save it in a workbook copy or to discard it.
template <auto member>
void closing(Host &host, const Target &target) {
    WorkbookViewState *view = host.view();
    // The sides of || run from left to right, so the CSV state is read after `prepareSave` has
    // tried to commit and reflects that attempt.
    if (view && (host.prepareSave() || view->state().history().csvConversion().peek()))
        standard<member>(host, target);
}

template <ModalSheet sheet>
void panel(Host &host, const Target &) {
    // Goes through the host's virtual method, so a window's widget can present the panel in its
    // own way while the base host opens it on the state.
    host.openPanel(sheet);
}

template <auto member>
void presenting(Host &host, const Target &target) {
    // The window command comes first because it asks for the dialog that `presentInsertion` then
    // brings up. The base host's `presentInsertion` does nothing, so there the request just stays
    // in the state.
    on<member>(host, target);
    host.presentInsertion();
}

/// On the selection's rows or columns.
template <OutlineAction action, bool columns>
void outline(Host &host, const Target &target) {
    // The two zeros merely fill the line arguments; with `useSelection` true the rows or columns
    // come from the selection.
    on<&WindowCommands::toggleAxisGroup, action, columns, std::int64_t{0}, std::int64_t{0},
       /*useSelection=*/true>(host, target);
}

/// The format inspector, on the header's rows or columns from a header's menu.
void showInspector(Host &host, const Target &target) {
    WorkbookViewState *view = host.view();
    if (!view)
        return;
    // From a header's menu the scope is set to that header's axis before the inspector is shown.
    // From the other lists the inspector keeps its scope, and one that is already open is left as
    // it is.
    if (target.header)
        ClipboardCommands::formatFromHeader(*view, target.header->columns);
    else if (!view->state().panels().showInspector().peek())
        view->state().panels().setShowInspector(true);
}

/// The format inspector's change of the selection's cells, as one undoable edit.
template <StyleChange (*change)()>
void restyle(Host &host, const Target &) {
    // `change` is a function that makes the style change, and it is called when the command runs,
    // so each run applies a newly made change.
    if (WorkbookViewState *view = host.view())
        ClipboardCommands::applyStyle(*view, InspectorScope::cells, change());
}

/// Freezes the rows above the header's next row, or the columns left of its next column.
void freezeThroughHeader(Host &host, const Target &target) {
    WorkbookViewState *view = host.view();
    if (!view || !target.header)
        return;
    // `freezePanes` is given the first row and column that still scroll, and 1 means that nothing
    // is frozen on that axis. The header of row 3 gives row 4 and column 1, which freezes rows 1
    // to 3; the header of column 2 gives row 1 and column 3.
    const auto [index, columns] = *target.header;
    // The header of the last row or column has no next line, so the index is held at the limit
    // instead of pointing outside the sheet.
    const std::int64_t row = columns ? 1 : std::min(index + 1, zedaridev::CellRef::rowLimit);
    const std::int64_t column = columns ? std::min(index + 1, zedaridev::CellRef::columnLimit) : 1;
    freezePanes(*view, row, column, /*unfreeze=*/false);
}

/// The focus cell's whole row, or its column.
template <bool columns>
void selectFocusAxis(Host &host, const Target &) {
    if (!host.view() || !host.commands())
        return;
    // Taken from the focus cell alone, so with a range selected the line chosen is the one that
    // holds the focus, not the range's first.
    const zedaridev::CellRef focus = host.view()->state().sheetSelection().focus().peek();
    host.commands()->selectWholeAxis(columns ? focus.column : focus.row, columns);
}

// The command key becomes Ctrl, option Alt and control Meta. Where that lands on a combination a
// common Linux desktop keeps for itself, the command also answers the nearest free one, listed
// second so the menu shows the first:
// - the row and column moves, Meta+Ctrl+arrows, which window managers may take for tiling or
//   workspaces, also answer Alt+Shift+arrows;
// - Delete Columns, Ctrl+Alt+Backspace, which X servers may keep to end the session, also
//   answers Ctrl+Shift+Backspace;
// - Select Column is Ctrl+Space: Meta+Space switches input sources on common desktops.
// Redo, Fill Down, Bold, Italic, Underline and Previous / Next Sheet also answer the keys Linux
// spreadsheets give them (Ctrl+Y, Ctrl+D, Ctrl+B, Ctrl+I, Ctrl+U, Ctrl+Page Up and Down).
// "Arrow" stands for any of the four arrow keys in the grid's own rows.
//
// The lists differ in when a command can be chosen. The menu bar greys the structure commands
// while a cell is being edited; the grid's menu, a header's menu and the palette offer them,
// and the command commits the draft before it acts. Under flag focus a header's menu and the
// grid's Rows, Columns, Insert and Grouping are off, while the grid's Move Cells and the
// palette stay on and the command refuses with its own sentence. The More menu's Redo follows
// the document's redo stack alone, where the menu bar's also redoes a cell's typing.
std::vector<Command> buildTable() {
    using R = CommandRule;
    // Two rows share this title, one placed in the menu bar alone and one in the More menu alone,
    // so no list shows it twice.
    constexpr std::string_view settingsTitle = "Settings";
    // Rows stand in the order of `CommandId`, because `command` uses the id as an index: a new
    // command needs its row at the same position as its id. A rule for one list, such as
    // `.gridMenuRule`, replaces `.rule` in that list. A row without `.run` describes keys for the
    // shortcut help and does nothing when run. A key of a row placed in `gridKeys` must have a
    // name that `gridKeyNamed` knows.
    return {
        {.id = CommandId::newDocument,
         .title = "New",
         .keys = {{ctrl, "N"}},
         .places = menuBar,
         .rule = R::always,
         .run = standard<&StandardActions::newDocument>},
        {.id = CommandId::openDocument,
         .title = "Open…",
         .keys = {{ctrl, "O"}},
         .places = menuBar,
         .rule = R::always,
         .run = standard<&StandardActions::openDocument>},
        {.id = CommandId::save,
         .title = "Save",
         .keys = {{ctrl, "S"}},
         .places = menuBar | help,
         .run = saving<&StandardActions::saveDocument>},
        // Not Ctrl+Shift+S: a copy is not a Save As, and the window keeps its file.
        {.id = CommandId::saveCopy,
         .title = "Save Copy",
         .keys = {{ctrl | alt | shift, "S"}},
         .places = menuBar,
         .run = saving<&StandardActions::saveDocumentTo>},
        {.id = CommandId::close,
         .title = "Close",
         .keys = {{ctrl, "W"}},
         .places = menuBar,
         .run = closing<&StandardActions::performClose>},
        {.id = CommandId::quit,
         .title = "Quit",
         .keys = {{ctrl, "Q"}},
         .places = menuBar,
         .rule = R::always,
         .run = standard<&StandardActions::quit>},
        {.id = CommandId::undo,
         .title = "Undo",
         .keys = {{ctrl, "Z"}},
         .places = menuBar | help,
         .mode = editMode,
         .rule = R::undo,
         .run = [](Host &host, const Target &) { host.undo(); }},
        {.id = CommandId::redo,
         .title = "Redo",
         .image = "arrow.uturn.forward",
         .keys = {{ctrl | shift, "Z"}, {ctrl, "Y"}},
         .places = menuBar | moreMenu | help,
         .mode = editMode,
         .rule = R::redo,
         .moreMenuRule = R::redoStack,
         .run = [](Host &host, const Target &) { host.redo(); }},
        {.id = CommandId::cut,
         .title = "Cut",
         .image = "scissors",
         .keys = {{ctrl, "X"}},
         .places = menuBar | gridMenu | headerMenu | help | gridKeys,
         .mode = editMode,
         .headerMenuRule = R::outsideFlagFocus,
         .run = on<&WindowCommands::cut>},
        {.id = CommandId::moveCells,
         .title = "Move Cells",
         .image = "arrow.up.and.down.and.arrow.left.and.right",
         .keys = {{ctrl | alt, "X"}},
         .places = menuBar | gridMenu | headerMenu | help | gridKeys,
         .mode = editMode,
         .rule = R::structure,
         .gridMenuRule = R::window,
         .headerMenuRule = R::outsideFlagFocus,
         .run = on<&WindowCommands::moveCells>},
        {.id = CommandId::paste,
         .title = "Paste",
         .image = "doc.on.clipboard",
         .keys = {{ctrl, "V"}},
         .places = menuBar | gridMenu | headerMenu | help,
         .mode = editMode,
         .run = on<&WindowCommands::paste>},
        {.id = CommandId::pasteValuesOnly,
         .title = "Paste Values Only",
         .image = "clipboard",
         .keys = {{ctrl | alt, "V"}},
         .places = menuBar | gridMenu | headerMenu | help,
         .mode = editMode,
         .run = on<&WindowCommands::pasteSpecial, true, false>},
        {.id = CommandId::insertCopiedRowsOrColumns,
         .title = "Insert Copied Rows or Columns",
         .pendingMoveTitle = "Insert Moved Rows or Columns",
         .image = "plus.rectangle.on.rectangle",
         .keys = {{ctrl | shift, "V"}},
         .places = menuBar | gridMenu | headerMenu | help,
         .mode = editMode,
         .headerMenuRule = R::outsideFlagFocus,
         .run = on<&WindowCommands::pasteSpecial, false, true>},
        {.id = CommandId::insertCopiedValuesOnly,
         .title = "Insert Copied Values Only",
         .keys = {{ctrl | alt | shift, "V"}},
         .places = menuBar | gridMenu | help,
         .mode = editMode,
         .run = on<&WindowCommands::pasteSpecial, true, true>},
        {.id = CommandId::copy,
         .title = "Copy",
         .image = "doc.on.doc",
         .keys = {{ctrl, "C"}},
         .places = menuBar | gridMenu | headerMenu | moreMenu | help,
         .run = [](Host &host, const Target &) { host.copy(); }},
        {.id = CommandId::selectAll,
         .title = "Select All",
         .keys = {{ctrl, "A"}},
         .places = menuBar | help,
         .run = on<&WindowCommands::selectAll>},
        {.id = CommandId::find,
         .title = "Find",
         .image = "magnifyingglass",
         .keys = {{ctrl, "F"}},
         .places = menuBar | moreMenu | palette | help,
         .rule = R::always,
         .run = panel<ModalSheet::find>},
        {.id = CommandId::goToCell,
         .title = "Go to Cell",
         .image = "arrow.up.left.and.arrow.down.right",
         .keys = {{ctrl, "G"}},
         .places = menuBar | moreMenu | palette | help,
         .rule = R::always,
         .run = panel<ModalSheet::goTo>},
        {.id = CommandId::commandPalette,
         .title = "Command Palette",
         .image = "command",
         .keys = {{ctrl | shift, "K"}},
         .places = menuBar | moreMenu | help,
         .rule = R::always,
         .run = panel<ModalSheet::palette>},
        // The application's settings window from the menu bar; the window's own settings
        // sheet from its More menu.
        {.id = CommandId::settings,
         .title = settingsTitle,
         .keys = {{ctrl, ","}},
         .places = menuBar,
         .rule = R::always,
         .asksForMore = true,
         .run = standard<&StandardActions::showSettings>},
        {.id = CommandId::windowSettings,
         .title = settingsTitle,
         .image = "gearshape",
         .places = moreMenu,
         .rule = R::always,
         .identifier = "workbook-settings",
         .run = panel<ModalSheet::settings>},
        {.id = CommandId::insertRowsAbove,
         .title = "Insert Rows Above",
         .image = "plus",
         .keys = {{alt, "Up"}},
         .places = menuBar | gridMenu | headerMenu | palette | help | gridKeys,
         .mode = editMode,
         .rule = R::structure,
         .gridMenuRule = R::outsideFlagFocus,
         .headerMenuRule = R::outsideFlagFocus,
         .paletteRule = R::window,
         .run = on<&WindowCommands::changeStructure, GridStructureCommand::insertRows>},
        {.id = CommandId::insertRowsBelow,
         .title = "Insert Rows Below",
         .image = "plus",
         .keys = {{alt, "Down"}},
         .places = menuBar | gridMenu | help | gridKeys,
         .mode = editMode,
         .rule = R::structure,
         .gridMenuRule = R::outsideFlagFocus,
         .run = on<&WindowCommands::changeStructure, GridStructureCommand::insertRowsBelow>},
        {.id = CommandId::insertColumnsBefore,
         .title = "Insert Columns Before",
         .image = "plus",
         .keys = {{alt, "Left"}},
         .places = menuBar | gridMenu | headerMenu | palette | help | gridKeys,
         .mode = editMode,
         .rule = R::structure,
         .gridMenuRule = R::outsideFlagFocus,
         .headerMenuRule = R::outsideFlagFocus,
         .paletteRule = R::window,
         .run = on<&WindowCommands::changeStructure, GridStructureCommand::insertColumns>},
        {.id = CommandId::insertColumnsAfter,
         .title = "Insert Columns After",
         .image = "plus",
         .keys = {{alt, "Right"}},
         .places = menuBar | gridMenu | help | gridKeys,
         .mode = editMode,
         .rule = R::structure,
         .gridMenuRule = R::outsideFlagFocus,
         .run = on<&WindowCommands::changeStructure, GridStructureCommand::insertColumnsAfter>},
        {.id = CommandId::insertCellsDown,
         .title = "Insert Cells Down",
         .places = menuBar | gridMenu,
         .mode = editMode,
         .rule = R::structure,
         .gridMenuRule = R::outsideFlagFocus,
         .run = on<&WindowCommands::insertCells, true>},
        {.id = CommandId::insertCellsRight,
         .title = "Insert Cells Right",
         .places = menuBar | gridMenu,
         .mode = editMode,
         .rule = R::structure,
         .gridMenuRule = R::outsideFlagFocus,
         .run = on<&WindowCommands::insertCells, false>},
        {.id = CommandId::insertShape,
         .title = "Insert Shape",
         .image = "square.on.circle",
         .places = menuBar | gridMenu,
         .mode = editMode,
         .rule = R::structure,
         .gridMenuRule = R::outsideFlagFocus,
         .run = presenting<&WindowCommands::presentShapePicker>},
        {.id = CommandId::insertImage,
         .title = "Insert Image",
         .image = "photo",
         .places = menuBar | gridMenu,
         .mode = editMode,
         .rule = R::structure,
         .gridMenuRule = R::outsideFlagFocus,
         .run = presenting<&WindowCommands::presentImageImporter>},
        {.id = CommandId::moveRowUp,
         .title = "Move Row Up",
         .image = "arrow.up",
         .keys = {{meta | ctrl, "Up"}, {alt | shift, "Up"}},
         .places = menuBar | gridMenu | help | gridKeys,
         .mode = editMode,
         .rule = R::structure,
         .gridMenuRule = R::outsideFlagFocus,
         .run = on<&WindowCommands::moveAxis, false, std::int64_t{-1}>},
        {.id = CommandId::moveRowDown,
         .title = "Move Row Down",
         .image = "arrow.down",
         .keys = {{meta | ctrl, "Down"}, {alt | shift, "Down"}},
         .places = menuBar | gridMenu | help | gridKeys,
         .mode = editMode,
         .rule = R::structure,
         .gridMenuRule = R::outsideFlagFocus,
         .run = on<&WindowCommands::moveAxis, false, std::int64_t{1}>},
        {.id = CommandId::moveColumnLeft,
         .title = "Move Column Left",
         .image = "arrow.left",
         .keys = {{meta | ctrl, "Left"}, {alt | shift, "Left"}},
         .places = menuBar | gridMenu | help | gridKeys,
         .mode = editMode,
         .rule = R::structure,
         .gridMenuRule = R::outsideFlagFocus,
         .run = on<&WindowCommands::moveAxis, true, std::int64_t{-1}>},
        {.id = CommandId::moveColumnRight,
         .title = "Move Column Right",
         .image = "arrow.right",
         .keys = {{meta | ctrl, "Right"}, {alt | shift, "Right"}},
         .places = menuBar | gridMenu | help | gridKeys,
         .mode = editMode,
         .rule = R::structure,
         .gridMenuRule = R::outsideFlagFocus,
         .run = on<&WindowCommands::moveAxis, true, std::int64_t{1}>},
        {.id = CommandId::deleteRows,
         .title = "Delete Rows",
         .image = "trash",
         .keys = {{ctrl, "Backspace"}},
         .places = menuBar | gridMenu | headerMenu | palette | help | gridKeys,
         .mode = editMode,
         .rule = R::structure,
         .gridMenuRule = R::outsideFlagFocus,
         .headerMenuRule = R::outsideFlagFocus,
         .paletteRule = R::window,
         .destructive = true,
         .run = on<&WindowCommands::changeStructure, GridStructureCommand::deleteRows>},
        {.id = CommandId::deleteColumns,
         .title = "Delete Columns",
         .image = "trash",
         .keys = {{ctrl | alt, "Backspace"}, {ctrl | shift, "Backspace"}},
         .places = menuBar | gridMenu | headerMenu | palette | help | gridKeys,
         .mode = editMode,
         .rule = R::structure,
         .gridMenuRule = R::outsideFlagFocus,
         .headerMenuRule = R::outsideFlagFocus,
         .paletteRule = R::window,
         .destructive = true,
         .run = on<&WindowCommands::changeStructure, GridStructureCommand::deleteColumns>},
        {.id = CommandId::allSheets,
         .title = "All Sheets",
         .image = "square.grid.2x2",
         .places = menuBar | moreMenu,
         .run = panel<ModalSheet::sheets>},
        {.id = CommandId::filter,
         .title = "Filter",
         .places = menuBar,
         .run = panel<ModalSheet::filter>},
        {.id = CommandId::dataMap,
         .title = "Data Map",
         .image = "map",
         .places = menuBar | moreMenu,
         .run = panel<ModalSheet::dataMap>},
        {.id = CommandId::functions,
         .title = "Functions",
         .image = "function",
         .places = menuBar | moreMenu,
         .run = panel<ModalSheet::functions>},
        {.id = CommandId::editRow,
         .title = "Edit This Row",
         .image = "rectangle.and.pencil.and.ellipsis",
         .places = menuBar | moreMenu,
         .mode = editMode,
         .identifier = "edit-row",
         .run = panel<ModalSheet::rowEditor>},
        {.id = CommandId::formatInspector,
         .title = "Format",
         .image = "paintbrush",
         .places = menuBar | headerMenu | moreMenu | palette,
         .mode = editMode,
         .run = showInspector},
        {.id = CommandId::details,
         .title = "Details",
         .image = "info.circle",
         .places = menuBar | moreMenu,
         .run = panel<ModalSheet::details>},
        {.id = CommandId::keyboardShortcuts,
         .title = "Keyboard Shortcuts",
         .image = "keyboard",
         .places = menuBar | moreMenu,
         .rule = R::always,
         .run = panel<ModalSheet::help>},
        {.id = CommandId::about,
         .title = "About Ombrel",
         .places = menuBar,
         .rule = R::always,
         .run = standard<&StandardActions::showAbout>},
        {.id = CommandId::editCell,
         .title = "Edit Cell",
         .keys = {{0, "Return"}, {0, "F2"}},
         .places = palette | help,
         .mode = editMode,
         .run = [](Host &host, const Target &) { host.beginEditing(); }},
        {.id = CommandId::clearValues,
         .title = "Clear Values",
         .image = "eraser",
         .places = gridMenu,
         .mode = editMode,
         .run = on<&WindowCommands::clearValues>},
        {.id = CommandId::fillDown,
         .title = "Fill Down",
         .keys = {{ctrl, "D"}},
         .places = gridMenu | palette | help | gridKeys,
         .mode = editMode,
         .run = on<&WindowCommands::fillSelection, FillDirection::down>},
        {.id = CommandId::fillRight,
         .title = "Fill Right",
         .places = gridMenu | palette,
         .mode = editMode,
         .run = on<&WindowCommands::fillSelection, FillDirection::right>},
        {.id = CommandId::bold,
         .title = "Bold",
         .keys = {{ctrl, "B"}},
         .places = help | gridKeys,
         .mode = editMode,
         .run = restyle<FormatChanges::toggleBold>},
        {.id = CommandId::italic,
         .title = "Italic",
         .keys = {{ctrl, "I"}},
         .places = help | gridKeys,
         .mode = editMode,
         .run = restyle<FormatChanges::toggleItalic>},
        {.id = CommandId::underline,
         .title = "Underline",
         .keys = {{ctrl, "U"}},
         .places = help | gridKeys,
         .mode = editMode,
         .run = restyle<FormatChanges::toggleUnderline>},
        {.id = CommandId::autofitColumnWidth,
         .title = "Auto-fit Column Width",
         .places = gridMenu | palette,
         .mode = editMode,
         .run =
             [](Host &host, const Target &) {
                 // Written as a lambda because `autofitColumn` takes the view and is not a method
                 // of `WindowCommands`, which is what `on` calls.
                 if (auto *view = host.view())
                     autofitColumn(*view);
             }},
        {.id = CommandId::autofitRowHeight,
         .title = "Auto-fit Row Height",
         .places = gridMenu | palette,
         .mode = editMode,
         .run =
             [](Host &host, const Target &) {
                 // As with the column width, a host without a window has no view and the command
                 // does nothing.
                 if (auto *view = host.view())
                     autofitRow(*view);
             }},
        {.id = CommandId::groupRows,
         .title = "Group Rows",
         .image = "rectangle.3.group",
         .places = gridMenu | headerMenu,
         .mode = editMode,
         .rule = R::outsideFlagFocus,
         .run = outline<OutlineAction::group, false>},
        {.id = CommandId::groupColumns,
         .title = "Group Columns",
         .image = "rectangle.3.group",
         .places = gridMenu | headerMenu,
         .mode = editMode,
         .rule = R::outsideFlagFocus,
         .run = outline<OutlineAction::group, true>},
        {.id = CommandId::ungroupRows,
         .title = "Ungroup Rows",
         .places = gridMenu,
         .mode = editMode,
         .rule = R::outsideFlagFocus,
         .run = outline<OutlineAction::ungroup, false>},
        {.id = CommandId::ungroupColumns,
         .title = "Ungroup Columns",
         .places = gridMenu,
         .mode = editMode,
         .rule = R::outsideFlagFocus,
         .run = outline<OutlineAction::ungroup, true>},
        {.id = CommandId::selectDataRegion,
         .title = "Select Data Region",
         .image = "selection.pin.in.out",
         .places = gridMenu,
         .run = on<&WindowCommands::selectDataRegion>},
        {.id = CommandId::extendSelection,
         .title = "Extend Selection",
         .image = "arrow.up.left.and.arrow.down.right",
         .keys = {{shift, "Arrow"}},
         .places = gridMenu | help,
         .run = on<&WindowCommands::extendSelection>},
        {.id = CommandId::freezeThroughHere,
         .title = "Freeze Through Here",
         .image = "pin",
         .places = headerMenu,
         .mode = editMode,
         .rule = R::outsideFlagFocus,
         .run = freezeThroughHeader},
        {.id = CommandId::moveFocus,
         .title = "Move",
         .keys = {{0, "Left"}, {0, "Up"}, {0, "Down"}, {0, "Right"}},
         .places = help},
        {.id = CommandId::jumpToDataEdge,
         .title = "Jump to Data Edge",
         .keys = {{ctrl, "Arrow"}},
         .places = help},
        {.id = CommandId::rowStartEnd,
         .title = "Row Start / End",
         .keys = {{0, "Home"}, {0, "End"}},
         .places = help},
        {.id = CommandId::sheetStartEnd,
         .title = "Sheet Start / End",
         .keys = {{ctrl, "Home"}, {ctrl, "End"}},
         .places = help},
        {.id = CommandId::pageUpDown,
         .title = "Page Up / Down",
         .keys = {{0, "PgUp"}, {0, "PgDown"}},
         .places = help},
        {.id = CommandId::previousNextSheet,
         .title = "Previous / Next Sheet",
         .keys = {{alt, "PgUp"}, {alt, "PgDown"}, {ctrl, "PgUp"}, {ctrl, "PgDown"}},
         .places = help | gridKeys},
        {.id = CommandId::selectRow,
         .title = "Select Row",
         .keys = {{shift, "Space"}},
         .places = help | gridKeys,
         .run = selectFocusAxis<false>},
        {.id = CommandId::selectColumn,
         .title = "Select Column",
         .keys = {{ctrl, "Space"}},
         .places = help | gridKeys,
         .run = selectFocusAxis<true>},
        {.id = CommandId::nextCell,
         .title = "Next Cell",
         .keys = {{0, "Tab"}, {shift, "Tab"}},
         .places = help},
        {.id = CommandId::newLineInCell,
         .title = "New Line in Cell",
         .keys = {{alt, "Return"}},
         .places = help},
        {.id = CommandId::cancelEdit, .title = "Cancel Edit", .keys = {{0, "Esc"}}, .places = help},
    };
}

/// The grid key a key name of the table names; none for a key the grid's table does not take.
std::optional<GridKey> gridKeyNamed(std::string_view name) {
    // Links the key names written in the table with the grid's key codes. The spelling must match
    // exactly: a name missing here turns into nullopt, which equals no key, so a shortcut using it
    // would silently never match in the grid.
    constexpr std::pair<std::string_view, GridKey> names[] = {
        {"X", GridKey::x},
        {"B", GridKey::b},
        {"D", GridKey::d},
        {"I", GridKey::i},
        {"U", GridKey::u},
        {"Up", GridKey::up},
        {"Down", GridKey::down},
        {"Left", GridKey::left},
        {"Right", GridKey::right},
        {"Backspace", GridKey::deleteKey},
        {"Space", GridKey::space},
        {"PgUp", GridKey::pageUp},
        {"PgDown", GridKey::pageDown},
    };
    for (const auto &[text, key] : names)
        if (text == name)
            return key;
    // Home and End end up here on purpose, as `gridKeyCommand` handles them after the table.
    // "Arrow" does too; it appears just in rows that are not placed in `gridKeys`.
    return std::nullopt;
}

} // namespace

// Reads with `get()`, where the command bodies above use `peek()`, so that whoever computes
// availability from the snapshot also observes these values. `pendingAxisMove` is true for a
// pending move of whole rows or columns; a pending block of cells leaves it false.
CommandSnapshot CommandSnapshot::of(const EditorState &state) {
    const auto &pending = state.sheetSelection().pendingMove().get();
    return {.window = true,
            .editMode = state.display().isEditMode().get(),
            .editing = state.cellDraft().editing().get(),
            .focusFlags = state.display().focusFlags().get(),
            .undoStack = !state.history().undoStack().get().empty(),
            .redoStack = !state.history().redoStack().get().empty(),
            .pendingAxisMove = pending && pending->axis};
}

std::span<const Command> commandTable() {
    // Built at the first call and never changed afterwards, so the span returned here and the
    // references from `command` stay valid until the program ends.
    static const std::vector<Command> table = [] {
        std::vector<Command> rows = buildTable();
        // Index 2, for example, must hold the row of Save. The check is an assert, so it speaks up
        // in debug builds; with NDEBUG the loop checks nothing, and a row out of place would make
        // `command` return another command's row.
        for (std::size_t index = 0; index < rows.size(); ++index)
            assert(static_cast<std::size_t>(rows[index].id) == index
                   && "rows are in the order of CommandId");
        return rows;
    }();
    return table;
}

// A plain index without a bounds check; it relies on every id having its row at the matching
// position.
const Command &command(CommandId id) {
    return commandTable()[static_cast<std::size_t>(id)];
}

// Just Insert Copied Rows or Columns has a second title in the table. While whole rows or columns
// wait to be moved it reads "Insert Moved Rows or Columns", and the other commands keep their
// titles.
std::string_view commandTitle(CommandId id, const CommandSnapshot &snapshot) {
    const Command &row = command(id);
    return snapshot.pendingAxisMove && !row.pendingMoveTitle.empty() ? row.pendingMoveTitle
                                                                     : row.title;
}

// With the swap on, Cut and Move Cells trade their whole key lists: Cut answers Ctrl+Alt+X and
// Move Cells Ctrl+X. The key text and the grid's key lookup both read the keys through here, so
// what is shown and what is pressed agree.
std::vector<KeyShortcut> commandKeys(CommandId id, bool swapsCutAndMove) {
    if (swapsCutAndMove && id == CommandId::cut)
        return command(CommandId::moveCells).keys;
    if (swapsCutAndMove && id == CommandId::moveCells)
        return command(CommandId::cut).keys;
    return command(id).keys;
}

// Joins the shortcuts in table order. Redo has two, so its text is both with one " / " between
// them; Filter has none and gives an empty string.
std::string commandKeyText(CommandId id, bool swapsCutAndMove) {
    std::string text;
    for (const KeyShortcut &shortcut : commandKeys(id, swapsCutAndMove)) {
        if (!text.empty())
            text += " / ";
        text += shortcut.text();
    }
    return text;
}

// Fills in two separate answers: `shown` follows the row's mode, `enabled` its rule. A row can be
// enabled and still not shown, as Group Rows is outside editing mode when there is no flag focus,
// so a caller has to look at both.
CommandAvailability commandAvailability(CommandId id, const CommandSnapshot &snapshot,
                                        std::uint16_t place) {
    const Command &row = command(id);
    // Two meanings lie close together here: this `editing` says that the window is in editing
    // mode, while `snapshot.editing` says that a cell is being typed in.
    const bool editing = snapshot.window && snapshot.editMode;
    CommandAvailability availability;
    availability.shown = row.mode == CommandMode::anyMode || editing;
    // A list's own rule takes the place of the row's rule and is not added to it. While a cell is
    // being edited, Move Cells is off in the menu bar by `structure` but on in the grid's menu by
    // `window`.
    std::optional<CommandRule> ownRule;
    switch (place) {
    case CommandPlace::gridMenu:
        ownRule = row.gridMenuRule;
        break;
    case CommandPlace::headerMenu:
        ownRule = row.headerMenuRule;
        break;
    case CommandPlace::moreMenu:
        ownRule = row.moreMenuRule;
        break;
    case CommandPlace::palette:
        ownRule = row.paletteRule;
        break;
    default:
        // The menu bar, the shortcut help and the grid's keys have no rule of their own and use
        // the row's. The answer depends on the list, so joined places such as `menuBar | help` are
        // not accepted.
        assert(std::has_single_bit(place) && "availability is asked of one list");
        break;
    }
    // Each rule below sets `enabled` itself, so a new rule needs its own case here.
    switch (ownRule.value_or(row.rule)) {
    case CommandRule::always:
        availability.enabled = true;
        break;
    case CommandRule::window:
        // Looks neither at editing mode nor at an open draft; commands with this rule have to deal
        // with those when they run.
        availability.enabled = snapshot.window;
        break;
    // A cell being edited has its own undo and redo.
    case CommandRule::undo:
        // With a cell being typed in, Undo is on even when the document's undo stack is empty.
        // Otherwise it takes both editing mode and something on the stack.
        availability.enabled =
            snapshot.window && (snapshot.editing || (editing && snapshot.undoStack));
        break;
    case CommandRule::redo:
        // The same for Redo: an open cell editor is enough, else the document's redo stack must
        // hold something.
        availability.enabled =
            snapshot.window && (snapshot.editing || (editing && snapshot.redoStack));
        break;
    case CommandRule::redoStack:
        // Leaves out the cell's own typing: with a draft open and an empty redo stack, the More
        // menu's Redo is off while the menu bar's is on.
        availability.enabled = editing && snapshot.redoStack;
        break;
    case CommandRule::structure:
        // The strictest rule: editing mode, no cell being typed in and no flag focus, all at once.
        availability.enabled = editing && !snapshot.editing && !snapshot.focusFlags;
        break;
    case CommandRule::outsideFlagFocus:
        // An open draft does not turn these off, unlike `structure`. Editing mode is not tested
        // here either, since `shown` already hides rows that need it.
        availability.enabled = snapshot.window && !snapshot.focusFlags;
        break;
    }
    return availability;
}

// Does not ask `commandAvailability` first, so a caller that must respect a greyed command checks
// that before coming here.
void runCommand(CommandId id, CommandHost &host, const CommandTarget &target) {
    host.run(id, target);
}

// Unlike `commandAvailability`, this accepts several places joined with |; a row found in more
// than one of them is still listed once. The ids come in table order, which follows `CommandId`.
std::vector<CommandId> commandsIn(std::uint16_t place) {
    std::vector<CommandId> ids;
    for (const Command &row : commandTable())
        if (row.places & place)
            ids.push_back(row.id);
    return ids;
}

// Looks in three steps whose order matters: the exact shortcuts of the table, then the modifiers
// kept for moving and inserting lines, and last the looser reading of Home, End and the page keys.
// Alt+Page Up is found in the table as Previous / Next Sheet; in the second step, where Alt is
// reserved, it would be declined.
std::optional<CommandId> gridKeyCommand(GridKey key, std::uint8_t modifiers, bool swapsCutAndMove) {
    for (const Command &row : commandTable()) {
        // Skips the keys that the table merely describes, among them the "Arrow" rows, which name
        // no single key.
        if (!(row.places & CommandPlace::gridKeys))
            continue;
        // The modifiers must match exactly, so Ctrl+Backspace deletes rows while
        // Ctrl+Shift+Backspace goes on to the second key of Delete Columns. If two rows had the
        // same shortcut, the earlier one would win.
        for (const KeyShortcut &shortcut : commandKeys(row.id, swapsCutAndMove))
            if (shortcut.modifiers == modifiers && gridKeyNamed(shortcut.key) == key)
                return row.id;
    }
    const bool page = key == GridKey::pageUp || key == GridKey::pageDown;
    // The modifiers of the row and column moves and of the insertions take no other key:
    // Alt+Home or Alt+Shift+Page Up are declined rather than read as Home or a page.
    for (const CommandId reserved : {CommandId::moveRowUp, CommandId::insertRowsAbove})
        for (const KeyShortcut &shortcut : commandKeys(reserved, swapsCutAndMove))
            if (shortcut.modifiers == modifiers)
                return std::nullopt;
    // Only Ctrl is looked at, and other modifiers may come with it: Shift+Home is still Row Start
    // / End, and Ctrl+Shift+Home is Sheet Start / End.
    if (key == GridKey::home || key == GridKey::end)
        return modifiers & KeyModifier::ctrl ? CommandId::sheetStartEnd : CommandId::rowStartEnd;
    // Plain and Ctrl page keys with no further modifier differ already: Ctrl+Page Up was matched
    // in the table. What arrives here turns the page, as Shift+Page Up does, unless Alt is among
    // its modifiers, as in Ctrl+Alt+Page Up, which changes the sheet.
    if (page)
        return modifiers & KeyModifier::alt ? CommandId::previousNextSheet : CommandId::pageUpDown;
    // Other keys, a plain arrow for instance, stand for no command of the table, and the caller
    // gets nullopt.
    return std::nullopt;
}

} // namespace tavelle
