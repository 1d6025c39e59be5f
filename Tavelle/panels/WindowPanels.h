#pragma once

#include "Tavelle/commands/CommandTable.h"
#include "Tavelle/state/WorkbookViewState.h"
#include "ZedarIdev/cells/CellRange.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavelle {

class WindowCommands;

/// The modal sheets of a workbook window, in the order the window stacks them; each shows
/// while its flag is on, and closing it by any means turns the flag off.
enum class ModalSheet {
    settings,
    filter,
    find,
    goTo,
    palette,
    help,
    details,
    sheets,
    dataMap,
    functions,
    rowEditor,
};

/// How a modal sheet is presented: inside a titled container with a minimum size in points,
/// or as the panel itself (no size of its own).
struct ModalSheetFrame {
    ModalSheet sheet;
    bool titledContainer = false;
    int minimumWidth = 0;
    int minimumHeight = 0;
};

/// The eleven sheets in stacking order with their frames.
const std::array<ModalSheetFrame, 11> &modalSheetFrames();

/// Whether the flag of `sheet` is on, and turning it on or off.
bool isSheetShown(const WorkbookViewState &view, ModalSheet sheet);
void setSheetShown(WorkbookViewState &view, ModalSheet sheet, bool shown);

class CommandHost;

/// Whether opening `sheet` commits the draft first: the panels that select cells or hide
/// rows (the data map, the row editor and the filter), so that a draft never outlives the
/// selection it was typed for.
bool commitsDraftOnOpen(ModalSheet sheet);

/// Opens a panel of the window: sets its flag unless it is on already. The panels of
/// `commitsDraftOnOpen` commit the draft first and stay closed while the cell is still
/// edited; the row editor opens in editing mode only.
void openPanel(WorkbookViewState &view, ModalSheet sheet);

/// One command of the command palette: its title in the user's language and what it runs.
struct PaletteCommand {
    std::string title;
    std::function<void()> action;
    /// The command of the table it runs; none for a command made elsewhere.
    std::optional<CommandId> command = std::nullopt;
};

/// The palette's commands of the table, in the palette's order, those that can be chosen in the
/// palette: all twelve in editing mode, also while a cell is being edited or under flag focus
/// (the command then commits the draft first or refuses), and in viewing mode only Find and Go
/// to Cell. Each runs its command on `host`, which must outlive the list.
std::vector<PaletteCommand> paletteCommands(const CommandSnapshot &snapshot, CommandHost &host);

/// The commands whose title holds `query` ignoring letter case, in their order; every command
/// for the empty query.
std::vector<std::size_t> listedPaletteCommands(const std::vector<PaletteCommand> &commands,
                                               std::string_view query);

/// Runs a chosen command the way the palette does: the palette closes and its query empties
/// first, so a command that opens another sheet opens it after the palette is gone.
void runPaletteCommand(PanelState &panels, const PaletteCommand &command);

/// Find Next: selects the first cell after the focus (wrapping) of the shown sheet whose stored
/// or calculated value holds `findText`, and closes Find; with no such cell, "No matching
/// cells." goes to `error` and Find stays open.
void findNext(WorkbookViewState &view);

/// Go: commits the draft (nothing more while the cell is still edited), then goes to the cell
/// or range `goToText` names. A refusal's sentence goes to `error` and the sheet stays open; on
/// success the sheet closes and the grid takes the keys.
void submitGoTo(WorkbookViewState &view);

/// One section of Workbook Details: its header and its rows, each already in the user's
/// language.
struct DetailsSection {
    std::string header;
    std::vector<std::string> rows;
    friend bool operator==(const DetailsSection &, const DetailsSection &) = default;
};

/// "Workbook" with the document's warnings (or "No workbook warnings.") and "Display" with the
/// window's display notes (or "No display warnings."), each row translated.
std::vector<DetailsSection> workbookDetails(const std::vector<std::string> &diagnostics,
                                            const std::vector<std::string> &displayNotes);

/// The filter panel's first column: the focus column held within the range's columns.
std::int64_t filterStartColumn(const zedaridev::CellRange &range, std::int64_t focusColumn);

/// A function chosen in the function guide: closes the guide; while a formula is being typed
/// its name and "(" replace the draft's selection (at the end of the draft when the caret
/// stands before the "="); otherwise any other draft is committed to its cell first (nothing
/// more when that is refused) and editing of the focus cell starts with "=", the name and "(".
void insertFunction(EditorState &state, const WorkbookBinding &file, const std::string &name);

} // namespace tavelle
