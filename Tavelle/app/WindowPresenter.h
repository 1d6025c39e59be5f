#pragma once

#include "Tavelle/document/FileAccess.h"
#include "Tavelle/panels/WindowDialogs.h"
#include "Tavelle/state/Scheduler.h"
#include "Tavelle/state/WorkbookViewState.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QWidget;

namespace tavelle {

/// The proposed name of the export without ".xlsx", as the save panel takes it: the name typed
/// there gets the extension of the type written.
std::string exportStem(const std::string &proposedName);

/// Where the export panel's answer says to write the converted copy: the name chosen, in its
/// folder as it was opened for the question, over nothing but what the user was asked about.
struct ExportDestination {
    std::filesystem::path location;
    /// Shared, as the destination is copied.
    std::shared_ptr<zedaridev::FolderHandle> folder;
    /// What stood at the name as the user's answer covered it.
    FileStamp found;
    /// The name's lock, held while the copy is written and let go before the window that
    /// opens it takes its own; shared, as above.
    std::shared_ptr<std::optional<EditLock>> lock;
};

/// Presents a window's questions, notices and the export panel one at a time, in the order of
/// `WindowPresentation`, through the injectable dialogs (`askAlert` and the save panel), so a
/// test answers them without a modal loop. Each is shown from the next turn of the scheduler
/// after the update that made it due, never inside an update, and clears its state however it
/// closes. Belongs to the main thread; `view`, `parent` and `scheduler` outlive it.
class WindowPresenter {
public:
    /// The save panel for the converted copy: where to write it, proposing `proposedName`
    /// (with ".xlsx"), once the user has said to replace what stands there; none when
    /// cancelled or refused.
    using SavePanel = std::function<std::optional<ExportDestination>(
        QWidget *parent, const std::string &proposedName)>;

    /// `changed` runs after each presentation closed, so the window updates.
    WindowPresenter(WorkbookViewState &view, QWidget *parent, Scheduler &scheduler,
                    std::function<void()> changed);

    /// None until the window that shows the view sets it, with the questions it asks: without
    /// one, the export is cancelled.
    SavePanel savePanel;

    /// After every update: schedules the presentation that is due, unless one is shown.
    void sync();
    /// Shows the presentation due now, if any, and waits for its answer.
    void presentNow();

private:
    WorkbookViewState &m_view;
    QWidget *m_parent;
    Scheduler &m_scheduler;
    std::function<void()> m_changed;
    bool m_presenting = false;
    bool m_posted = false;
    /// Cleared when the presenter goes, so a posted turn does nothing then.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

} // namespace tavelle
