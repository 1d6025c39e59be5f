/*
 * Opens and closes the window's modal sheets and carries out what the palette, Find, Go to Cell,
 * the details list and the function list ask for. A sheet's open flag lives either in the window's
 * dialogs or in the editor's panel state, and isSheetShown and setSheetShown hide that split from
 * openPanel. The draft being typed decides the order of steps: actions that leave the cell commit
 * it first, then read the editing flag, which still stands after a refusal, and stop there.
 * Refused searches and jumps are reported through the history's error.
 */
#include "Tavelle/panels/WindowPanels.h"

#include "Tavelle/commands/CommandTable.h"
#include "Tavelle/document/LocalizedDiagnostic.h"
#include "Tavelle/document/WorkbookFind.h"
#include "Tavelle/state/EditorCaches.h"
#include "Tavelle/state/EditorEditing.h"
#include "Tavelle/state/EditorNavigation.h"
#include "ZedarIdev/support/Unicode.h"

#include <algorithm>
#include <exception>

namespace tavelle {

namespace {

std::string panelText(std::string_view text) {
    return LocalizationBundle::main().lookup(text);
}

} // namespace

const std::array<ModalSheetFrame, 11> &modalSheetFrames() {
    // Built once on first use, so the returned reference stays valid. A row's flag is true exactly
    // where its two numbers are nonzero. A new sheet needs a row and a larger array size in both
    // declarations; raising the size alone would leave a zeroed row without a compile error.
    static const std::array<ModalSheetFrame, 11> frames = {{
        {ModalSheet::settings, true, 320, 360},
        {ModalSheet::filter, false, 0, 0},
        {ModalSheet::find, true, 300, 180},
        {ModalSheet::goTo, true, 300, 180},
        {ModalSheet::palette, true, 320, 440},
        {ModalSheet::help, false, 0, 0},
        {ModalSheet::details, true, 320, 400},
        {ModalSheet::sheets, false, 0, 0},
        {ModalSheet::dataMap, false, 0, 0},
        {ModalSheet::functions, false, 0, 0},
        {ModalSheet::rowEditor, false, 0, 0},
    }};
    return frames;
}

// Settings, filter and details keep their flags in the window's dialogs, the other eight in the
// panel state.
bool isSheetShown(const WorkbookViewState &view, ModalSheet sheet) {
    const EditorState &state = view.state();
    switch (sheet) {
    case ModalSheet::settings:
        return view.dialogs().showSettings();
    case ModalSheet::filter:
        return view.dialogs().showFilter();
    case ModalSheet::find:
        return state.panels().showFind().peek();
    case ModalSheet::goTo:
        return state.panels().showGoTo().peek();
    case ModalSheet::palette:
        return state.panels().showPalette().peek();
    case ModalSheet::help:
        return state.panels().showHelp().peek();
    case ModalSheet::details:
        return view.dialogs().showDetails();
    case ModalSheet::sheets:
        return state.panels().showSheets().peek();
    case ModalSheet::dataMap:
        return state.panels().showDataMap().peek();
    case ModalSheet::functions:
        return state.panels().showFunctions().peek();
    case ModalSheet::rowEditor:
        return state.panels().showRowEditor().peek();
    }
    // Reached only by a value outside the enumerators. Having no default case lets compilers warn
    // when a new sheet is not handled.
    return false;
}

// Must pair each sheet with the same flag as isSheetShown; otherwise openPanel would test one flag
// and set another.
void setSheetShown(WorkbookViewState &view, ModalSheet sheet, bool shown) {
    EditorState &state = view.state();
    PanelState &panels = state.panels();
    switch (sheet) {
    case ModalSheet::settings:
        view.dialogs().setShowSettings(shown);
        break;
    case ModalSheet::filter:
        view.dialogs().setShowFilter(shown);
        break;
    case ModalSheet::find:
        panels.setShowFind(shown);
        break;
    case ModalSheet::goTo:
        panels.setShowGoTo(shown);
        break;
    case ModalSheet::palette:
        panels.setShowPalette(shown);
        break;
    case ModalSheet::help:
        panels.setShowHelp(shown);
        break;
    case ModalSheet::details:
        view.dialogs().setShowDetails(shown);
        break;
    case ModalSheet::sheets:
        panels.setShowSheets(shown);
        break;
    case ModalSheet::dataMap:
        panels.setShowDataMap(shown);
        break;
    case ModalSheet::functions:
        panels.setShowFunctions(shown);
        break;
    case ModalSheet::rowEditor:
        panels.setShowRowEditor(shown);
        break;
    }
}

bool commitsDraftOnOpen(ModalSheet sheet) {
    // The function list is left out because insertFunction continues an open formula draft, and
    // Find and Go to Cell commit on submitting instead.
    return sheet == ModalSheet::dataMap || sheet == ModalSheet::rowEditor
           || sheet == ModalSheet::filter;
}

void openPanel(WorkbookViewState &view, ModalSheet sheet) {
    EditorState &state = view.state();
    // Tested before the commit, so a request for the row editor in viewing mode leaves the draft
    // untouched.
    if (sheet == ModalSheet::rowEditor && !state.display().isEditMode().peek())
        return;
    if (commitsDraftOnOpen(sheet)) {
        commitDraft(state, view.file());
        // Still editing after the commit means the draft was refused; the panel stays shut and the
        // cell keeps its text.
        if (state.cellDraft().editing().peek())
            return;
    }
    if (!isSheetShown(view, sheet))
        setSheetShown(view, sheet, true);
}

std::vector<PaletteCommand> paletteCommands(const CommandSnapshot &snapshot, CommandHost &host) {
    using C = CommandId;
    // The palette lists its commands in this order, whatever the order of the enumeration.
    static constexpr CommandId order[] = {
        C::editCell,
        C::insertRowsAbove,
        C::insertColumnsBefore,
        C::deleteRows,
        C::deleteColumns,
        C::fillDown,
        C::fillRight,
        C::autofitColumnWidth,
        C::autofitRowHeight,
        C::formatInspector,
        C::find,
        C::goToCell,
    };
    std::vector<PaletteCommand> commands;
    for (const CommandId id : order) {
        // Viewing mode leaves the commands that exist in both modes, Find and Go to Cell; the
        // palette lists no command that cannot be chosen there.
        const CommandAvailability availability =
            commandAvailability(id, snapshot, CommandPlace::palette);
        if (!availability.shown || !availability.enabled)
            continue;
        // The title is fixed from the snapshot now, while the action runs later through `host`,
        // held by reference: the host has to outlive the returned list.
        commands.push_back(
            {panelText(commandTitle(id, snapshot)), [&host, id] { runCommand(id, host); }, id});
    }
    return commands;
}

std::vector<std::size_t> listedPaletteCommands(const std::vector<PaletteCommand> &commands,
                                               std::string_view query) {
    // The query is prepared once for all titles. The result holds positions in `commands`, not
    // copies, so it is valid only for that same list: if just the second title matches, it is {1}.
    const FindQuery folded(query);
    std::vector<std::size_t> listed;
    for (std::size_t index = 0; index < commands.size(); ++index)
        if (folded.empty() || folded.occursIn(commands[index].title))
            listed.push_back(index);
    return listed;
}

void runPaletteCommand(PanelState &panels, const PaletteCommand &command) {
    // The palette closes and its query empties before the action runs, so a sheet the action opens
    // does not meet an open palette, and the next opening starts with no query.
    panels.setShowPalette(false);
    panels.setCommandQuery(std::string());
    if (command.action)
        command.action();
}

void findNext(WorkbookViewState &view) {
    EditorState &state = view.state();
    // The draft belongs to the cell it was typed in: it is stored there before the match is
    // selected, and a refused draft keeps the selection and the Find sheet where they are.
    commitDraft(state, view.file());
    if (state.cellDraft().editing().peek())
        return;
    const zedaridev::Workbook &workbook = view.workbook();
    const std::int64_t sheetIndex = state.sheetSelection().sheetIndex().peek();
    std::optional<zedaridev::CellRef> match;
    // The sign is tested before the cast, since a negative index would turn into a huge unsigned
    // one. An index out of range leaves `match` empty and ends in the same message as a fruitless
    // search.
    if (sheetIndex >= 0 && static_cast<std::size_t>(sheetIndex) < workbook.sheets.size()) {
        auto &session = calculationSession(state, workbook);
        // Hands the search calculated values from the session for the shown sheet. The session is
        // captured by reference, which suffices because the callback is used during this call.
        const CalculatedValue calculated = [&session, sheetIndex](zedaridev::CellRef cell) {
            return session.value(cell.row, cell.column, sheetIndex);
        };
        match = findNextMatch(workbook.sheets[static_cast<std::size_t>(sheetIndex)],
                              state.sheetSelection().focus().peek(),
                              FindQuery(state.panels().findText().peek()), calculated);
    }
    if (!match) {
        // The Find sheet stays open here, so the search text can be changed and tried again.
        state.history().setError(panelText("No matching cells."));
        return;
    }
    select(state, *match, /*extend=*/false);
    state.panels().setShowFind(false);
}

void submitGoTo(WorkbookViewState &view) {
    EditorState &state = view.state();
    commitDraft(state, view.file());
    if (state.cellDraft().editing().peek())
        return;
    try {
        view.focusMovesByKeys();
        goToCell(state, state.panels().goToText().peek(), view.workbook());
    } catch (const std::exception &refusal) {
        // Text that goToCell refuses is reported under the command's own title in place of the
        // alert's general one. The return keeps the sheet open with what was typed.
        state.history().setError(localizedErrorSentence(refusal),
                                 panelText(commandTitle(CommandId::goToCell)));
        return;
    }
    // The sheet closes first, then the grid asks for the keys.
    state.panels().setShowGoTo(false);
    view.gridFocus().requestGridFocus();
}

std::vector<DetailsSection> workbookDetails(const std::vector<std::string> &diagnostics,
                                            const std::vector<std::string> &displayNotes) {
    const auto section = [](std::string_view header, const std::vector<std::string> &texts,
                            std::string_view none) {
        DetailsSection shown{panelText(header), {}};
        for (const std::string &text : texts)
            shown.rows.push_back(localizedDiagnostic(text));
        // An empty list still gets one row, so a section is never blank: two diagnostics and no
        // display notes give two rows under "Workbook" and "No display warnings." under "Display".
        if (shown.rows.empty())
            shown.rows.push_back(panelText(none));
        return shown;
    };
    return {section("Workbook", diagnostics, "No workbook warnings."),
            section("Display", displayNotes, "No display warnings.")};
}

std::int64_t filterStartColumn(const zedaridev::CellRange &range, std::int64_t focusColumn) {
    // Clamps the focus into the range, both ends included: for columns 2 to 5, focus 1 gives 2,
    // focus 4 stays 4 and focus 9 gives 5.
    return std::min(std::max(focusColumn, range.minColumn), range.maxColumn);
}

void insertFunction(EditorState &state, const WorkbookBinding &file, const std::string &name) {
    if (state.panels().showFunctions().peek())
        state.panels().setShowFunctions(false);
    const std::string &draft = state.cellDraft().draft().peek();
    // Only an open draft starting with "=" is extended in place; typed text such as "12" takes the
    // commit path below.
    if (state.cellDraft().editing().peek() && draft.starts_with('=')) {
        // Positions count UTF-16 units, so the end is measured with utf16Length; the byte size of
        // the UTF-8 string would overshoot, as "=é" has 3 bytes but 2 units. Moving to the end
        // also drops the selection's length, so selecting the whole formula does not overwrite it.
        TextRange range = state.cellDraft().textSelection().peek();
        // Before the "=" nothing can be inserted: the name goes to the end of the formula.
        if (range.location < 1)
            range = TextRange{static_cast<std::int64_t>(zedaridev::utf16Length(draft)), 0};
        // Replaces the selected text, or inserts at the caret when the length is 0: "=A1+" with
        // the caret at 4 becomes "=A1+SUM(". The parenthesis is left open for the arguments.
        replaceDraftText(state, range.location, range.length, name + "(");
        return;
    }
    // Any other draft is kept: committed to its own cell first, as one edit; a refused one
    // stays open, and no formula replaces it.
    commitDraft(state, file);
    if (state.cellDraft().editing().peek())
        return;
    // The new draft replaces the cell's content as the starting text, for example "=SUM(", ready
    // for arguments.
    beginEditing(state, file.get().document.workbook(), "=" + name + "(");
}

} // namespace tavelle
