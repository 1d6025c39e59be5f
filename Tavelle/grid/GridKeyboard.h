#pragma once

#include "Tavelle/commands/CommandTable.h"
#include "Tavelle/commands/KeyTable.h"
#include "Tavelle/state/EditorState.h"
#include "Tavelle/state/WorkbookViewState.h"
#include "ZedarIdev/support/PlaneGeometry.h"
#include "ZedarIdev/workbook/Workbook.h"

#include <cstdint>
#include <vector>

namespace tavelle {

class CommandHost;

/// The indexes of the sheets shown as tabs, which Alt+Page Up and Alt+Page Down step through:
/// the visible sheets in order, only the flagged ones under flag focus with flagged sheets.
std::vector<std::int64_t> tabSheetIndices(const DisplayState &display,
                                          const zedaridev::Workbook &workbook);

/// The region laid out around the viewport (`ViewportState::drawnRegion`, in view points) in sheet
/// points at the viewport's scale.
zedaridev::Rect drawnSheetRect(const ViewportState &viewport);

/// Whether a key press types a character into the grid: neither Ctrl nor Meta is held, and its
/// text is not empty and holds no control character and no function-key character
/// (`containsFunctionKeyCharacter`).
bool typesCharacter(const GridKeyPress &press);

/// The grid's keyboard: turns key presses at the grid into the window's commands. It holds the
/// window's state and commands, which must outlive it; it keeps nothing between keys, so a
/// window may make one per key. Main thread only.
class GridKeyboard {
public:
    /// What became of a key press, for the widget that took it.
    enum class Outcome {
        /// Not the grid's: the key goes on to the window (its menus, say).
        declined,
        /// Done.
        handled,
        /// A cell is being edited: the key belongs to the cell editor, which is to get it (a
        /// copy, queued until the editor has the keys).
        queue,
        /// Edit the focus cell from its content, in the cell.
        editCell,
        /// An edit replacing the cell's content was asked for (it starts only in editing
        /// mode): the key is to be the editor's first, and only, queued key.
        typed,
    };

    GridKeyboard(WorkbookViewState &view, CommandHost &host);

    /// Runs the command of the grid's key table for `key` with exactly `modifiers` on the
    /// host (the grid's own moves for Home, End and the page keys); false when the table
    /// declines the key.
    bool handleKey(GridKey key, std::uint8_t modifiers);

    /// The path of a key at the grid: queued while a cell is edited; then the command table;
    /// then Return, Enter and F2 edit the cell, Tab and Shift+Tab move across without extending,
    /// Delete and Backspace clear the selection, Escape collapses it to the focus cell, the
    /// arrows move the focus (Shift extending, Ctrl to the edge of the data); then a typed
    /// character replaces the cell's content. Anything else is declined.
    Outcome dispatchGridKey(const GridKeyPress &press);

private:
    /// Page Up or Page Down: the rows of the viewport's height below the headers, in the focus
    /// cell's height at the zoom, at least one.
    void movePage(bool down, bool extend);
    /// The previous or next tab's sheet; nothing past either end or from a sheet without a tab.
    void switchSheet(bool next);

    WorkbookViewState &m_view;
    CommandHost &m_host;
};

} // namespace tavelle
