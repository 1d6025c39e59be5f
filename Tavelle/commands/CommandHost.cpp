/*
 * Carries out commands on the window in front and quietly does nothing where a step needs a window
 * that the host lacks. `run` looks up the command's row and calls its body, which comes back to
 * the host for undo, copy, editing and panels; those virtual methods forward to the window's state
 * or commands.
 */
#include "Tavelle/commands/CommandHost.h"

#include "Tavelle/commands/WindowCommands.h"
#include "Tavelle/panels/WindowPanels.h"
#include "Tavelle/state/EditorEditing.h"
#include "Tavelle/state/EditorHistory.h"

#include <utility>

namespace tavelle {

CommandHost::CommandHost(StandardActions standard)
    : m_standard(std::move(standard)) {}

CommandHost::CommandHost(WorkbookViewState &view, WindowCommands &commands,
                         StandardActions standard)
    : m_view(&view)
    , m_commands(&commands)
    , m_standard(std::move(standard)) {}

std::optional<CommandSnapshot> CommandHost::snapshot() const {
    if (!m_view)
        return std::nullopt;
    return CommandSnapshot::of(m_view->state());
}

void CommandHost::run(CommandId id, const CommandTarget &target) {
    // Rows that only describe keys have no body and are skipped.
    if (const auto body = command(id).run)
        body(*this, target);
}

void CommandHost::undo() {
    if (m_view)
        tavelle::undo(m_view->state(), m_view->file());
}

void CommandHost::redo() {
    if (m_view)
        tavelle::redo(m_view->state(), m_view->file());
}

void CommandHost::copy() {
    if (m_commands)
        m_commands->copy();
}

void CommandHost::beginEditing() {
    if (!m_view)
        return;
    // Set first, so that the editing begun next takes place in the cell.
    m_view->gridFocus().setEditsInFormulaBar(false);
    tavelle::beginEditing(m_view->state(), m_view->workbook());
}

bool CommandHost::prepareSave() {
    // Without a window there is no draft to commit, so the answer is true.
    return !m_commands || m_commands->prepareSave();
}

void CommandHost::openPanel(ModalSheet sheet) {
    if (m_view)
        tavelle::openPanel(*m_view, sheet);
}

void CommandHost::presentInsertion() {}

} // namespace tavelle
