#pragma once

#include "Tavelle/commands/CommandTable.h"
#include "Tavelle/commands/StandardActions.h"

#include <optional>
#include <utility>

namespace tavelle {

class WindowCommands;
class WorkbookViewState;
enum class ModalSheet;

/// What running a command of the table needs: the window in front (its state and commands)
/// and the application's own entries. Without a window in front only the application's
/// entries run. The window's widget derives from it for what only the platform does (a
/// focused text field's undo, redo and copy, the cell editor, presenting a dialog); the base
/// does the same on the state alone, which is what the tests drive. Main thread only; the
/// view, the commands and the actions must outlive the host.
class CommandHost {
public:
    /// A host without a window: only the application's own entries run.
    explicit CommandHost(StandardActions standard = {});
    CommandHost(WorkbookViewState &view, WindowCommands &commands, StandardActions standard = {});
    virtual ~CommandHost() = default;
    CommandHost(const CommandHost &) = delete;
    CommandHost &operator=(const CommandHost &) = delete;

    /// The window in front's state and commands; null without a window.
    WorkbookViewState *view() const noexcept { return m_view; }
    WindowCommands *commands() const noexcept { return m_commands; }
    const StandardActions &standard() const noexcept { return m_standard; }
    void setStandard(StandardActions standard) { m_standard = std::move(standard); }

    /// The window's state for the commands' availability, read (and observed) now; none
    /// without a window.
    virtual std::optional<CommandSnapshot> snapshot() const;

    /// Runs the command's row of the table on this host; `runCommand` comes here, so a host
    /// that stands in for a window may see what runs.
    virtual void run(CommandId id, const CommandTarget &target);

    /// The document's undo and redo.
    virtual void undo();
    virtual void redo();
    /// The selection to the clipboard; nothing while a cell is being edited.
    virtual void copy();
    /// Edits the focus cell in the cell, from its content.
    virtual void beginEditing();
    /// Commits the draft before a save or close; false while the cell is still being edited,
    /// and the save must then not go ahead.
    virtual bool prepareSave();
    /// Opens a panel of the window (`openPanel`).
    virtual void openPanel(ModalSheet sheet);
    /// After Insert Image or Insert Shape asked for its dialog.
    virtual void presentInsertion();

private:
    WorkbookViewState *m_view = nullptr;
    WindowCommands *m_commands = nullptr;
    StandardActions m_standard;
};

} // namespace tavelle
