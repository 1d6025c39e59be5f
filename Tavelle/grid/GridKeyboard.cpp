/*
 * Turns key presses at the grid into focus moves, sheet switches, commands and cell edits. A press
 * enters at dispatchGridKey, which gives way to an open cell edit, then offers the key to the
 * command table through handleKey, then tries the fixed keys and last the typed text. The returned
 * outcome tells the caller what is left for it to do. Focus moves call focusMovesByKeys on the
 * view before they change the editor state.
 */
#include "Tavelle/grid/GridKeyboard.h"

#include "Tavelle/commands/CommandHost.h"
#include "Tavelle/commands/PictureCommands.h"
#include "Tavelle/state/EditorEditing.h"
#include "Tavelle/state/EditorNavigation.h"
#include "ZedarIdev/support/Unicode.h"

#include <algorithm>
#include <string>

namespace tavelle {

// The results are zero-based positions in workbook.sheets, ascending, not tab positions: with the
// second of four sheets unlisted they are 0, 2 and 3. switchSheet relies on this to get from a
// tab's place to its sheet.
std::vector<std::int64_t> tabSheetIndices(const DisplayState &display,
                                          const zedaridev::Workbook &workbook) {
    std::vector<std::int64_t> indices;
    for (std::size_t index = 0; index < workbook.sheets.size(); ++index)
        if (display.isSheetListed(workbook.sheets[index]))
            indices.push_back(static_cast<std::int64_t>(index));
    return indices;
}

zedaridev::Rect drawnSheetRect(const ViewportState &viewport) {
    const zedaridev::Rect drawn = viewport.drawnRegion().peek();
    const double zoom = viewport.gridScalePeek();
    return {drawn.x / zoom, drawn.y / zoom, drawn.width / zoom, drawn.height / zoom};
}

bool typesCharacter(const GridKeyPress &press) {
    if (press.modifiers & (KeyModifier::ctrl | KeyModifier::meta) || press.text.empty()
        || containsFunctionKeyCharacter(press.text))
        return false;
    std::string_view rest = press.text;
    while (!rest.empty()) {
        const zedaridev::DecodedScalar decoded = zedaridev::decodeUTF8Scalar(rest);
        const char32_t c = decoded.scalar;
        if (c < 0x20 || (c >= 0x7F && c < 0xA0))
            return false;
        // Advancing by at least one byte lets the loop end even if a decode reports a length of
        // zero.
        rest.remove_prefix(std::max<std::size_t>(decoded.length, 1));
    }
    return true;
}

GridKeyboard::GridKeyboard(WorkbookViewState &view, CommandHost &host)
    : m_view(view)
    , m_host(host) {}

bool GridKeyboard::handleKey(GridKey key, std::uint8_t modifiers) {
    const std::optional<CommandId> id =
        gridKeyCommand(key, modifiers, m_view.preferences().swapsCutAndMove());
    if (!id)
        return false;
    const bool shift = modifiers & KeyModifier::shift;
    // Each id with a case of its own covers a pair of keys, so the direction is read from the key,
    // not from the id.
    switch (*id) {
    case CommandId::rowStartEnd:
    case CommandId::sheetStartEnd: {
        EditorState &state = m_view.state();
        const zedaridev::CellRef before = state.sheetSelection().focus().peek();
        m_view.focusMovesByKeys();
        moveFocusWithinFlags(state, key == GridKey::end, modifiers & KeyModifier::ctrl, shift,
                             m_view.workbook());
        // A new focus scrolls itself into view; one that stays where it was, scrolled away,
        // is brought back too.
        if (state.sheetSelection().focus().peek() == before)
            m_view.scrollFocusIntoView();
        break;
    }
    case CommandId::pageUpDown:
        movePage(key == GridKey::pageDown, shift);
        break;
    case CommandId::previousNextSheet:
        switchSheet(key == GridKey::pageDown);
        break;
    default:
        runCommand(*id, m_host);
        break;
    }
    return true;
}

// Viewport and header heights are in view points, so the cell height is multiplied by the zoom
// before dividing: 620 high with 20 of headers leaves 600, and cells 20 high at zoom 1.5 take 30,
// giving 20 rows. Part rows are dropped. The divisor is at least 1, so a focus cell of no height
// cannot cause a division by zero.
void GridKeyboard::movePage(bool down, bool extend) {
    EditorState &state = m_view.state();
    const double cellHeight =
        m_view.geometry().cellRect(state.sheetSelection().focus().peek()).height;
    const double zoom = state.viewportState().gridScalePeek();
    const double shown =
        state.viewportState().viewport().height - state.viewportState().chromePeek().headerHeight();
    // At least one row, even when the viewport is shorter than the cell or has no height.
    const auto rows = std::max<std::int64_t>(
        1, static_cast<std::int64_t>(shown / std::max(cellHeight * zoom, 1.0)));
    m_view.focusMovesByKeys();
    moveFocus(state, down ? rows : -rows, 0, extend, /*toDataEdge=*/false, m_view.workbook());
}

void GridKeyboard::switchSheet(bool next) {
    EditorState &state = m_view.state();
    const zedaridev::Workbook &workbook = m_view.workbook();
    const std::vector<std::int64_t> tabs = tabSheetIndices(state.display(), workbook);
    const auto shown =
        std::find(tabs.begin(), tabs.end(), state.sheetSelection().sheetIndex().peek());
    if (shown == tabs.end())
        return;
    const auto position = shown - tabs.begin();
    // The position is signed, so stepping back from the first tab gives -1 and is caught below.
    // With tabs 0, 2 and 3 and sheet 2 shown, position 1 steps on to sheet 3.
    const auto target = next ? position + 1 : position - 1;
    if (target < 0 || target >= static_cast<std::ptrdiff_t>(tabs.size()))
        return;
    selectSheet(state, tabs[static_cast<std::size_t>(target)], workbook);
}

GridKeyboard::Outcome GridKeyboard::dispatchGridKey(const GridKeyPress &press) {
    EditorState &state = m_view.state();
    if (state.cellDraft().editing().peek())
        return Outcome::queue;
    // The command table goes first, so a combination it claims never reaches the fixed keys below.
    if (handleKey(press.key, press.modifiers))
        return Outcome::handled;
    const bool shift = press.modifiers & KeyModifier::shift;
    const bool jump = press.modifiers & KeyModifier::ctrl;
    const auto move = [&](std::int64_t rows, std::int64_t columns) {
        m_view.focusMovesByKeys();
        moveFocus(state, rows, columns, shift, jump, m_view.workbook());
        return Outcome::handled;
    };
    switch (press.key) {
    case GridKey::returnKey:
    case GridKey::f2:
        return Outcome::editCell;
    case GridKey::tab:
        m_view.focusMovesByKeys();
        // Shift already reverses the direction here, so it is not passed on as extending the
        // selection.
        moveFocus(state, 0, shift ? -1 : 1, /*extend=*/false, /*toDataEdge=*/false,
                  m_view.workbook());
        return Outcome::handled;
    case GridKey::deleteKey:
        // A selected picture or shape takes the key; the cells of the last selection stay.
        if (state.pictureSelection().selectedPicture().peek())
            PictureCommands::deleteSelectedPicture(m_view);
        else
            runCommand(CommandId::clearValues, m_host);
        return Outcome::handled;
    case GridKey::escape:
        select(state, state.sheetSelection().focus().peek(), /*extend=*/false);
        return Outcome::handled;
    case GridKey::left:
        return move(0, -1);
    case GridKey::right:
        return move(0, 1);
    case GridKey::down:
        return move(1, 0);
    case GridKey::up:
        return move(-1, 0);
    default:
        break;
    }
    if (!typesCharacter(press))
        return Outcome::declined;
    // Typing replaces the cell's content; in viewing mode the key is taken and nothing starts.
    m_view.gridFocus().setEditsInFormulaBar(false);
    // The draft starts empty, not with the pressed text: the typed outcome has the caller queue
    // the key for the editor, and passing the text here as well would enter it twice.
    beginEditing(state, m_view.workbook(), std::string());
    return Outcome::typed;
}

} // namespace tavelle
