#include "Tavelle/app/WindowPresenter.h"

#include "Tavelle/app/WindowAlerts.h"
#include "Tavelle/document/FileAccess.h"
#include "Tavelle/document/WorkbookFile.h"
#include "ZedarIdev/codec/CodecSet.h"
#include "ZedarIdev/io/FolderHandle.h"

#include <exception>

namespace tavelle {

namespace {

/// Thrown by the export's last check when the file at the chosen name is no longer the one the
/// panel asked about (or a file was made where there was none): nothing is written over it.
struct ChangedSinceChosen {};

} // namespace

std::string exportStem(const std::string &proposedName) {
    return proposedName.ends_with(".xlsx") ? proposedName.substr(0, proposedName.size() - 5)
                                           : proposedName;
}

WindowPresenter::WindowPresenter(WorkbookViewState &view, QWidget *parent, Scheduler &scheduler,
                                 std::function<void()> changed)
    : m_view(view)
    , m_parent(parent)
    , m_scheduler(scheduler)
    , m_changed(std::move(changed)) {}

void WindowPresenter::sync() {
    if (m_presenting || m_posted || !activePresentation(m_view))
        return;
    m_posted = true;
    m_scheduler.post([this, alive = std::weak_ptr<int>(m_alive)] {
        if (!alive.lock())
            return;
        m_posted = false;
        presentNow();
    });
}

void WindowPresenter::presentNow() {
    const std::optional<WindowPresentation> due = activePresentation(m_view);
    if (m_presenting || !due)
        return;
    m_presenting = true;
    const PresentationContent content = presentationContent(m_view, *due);
    if (content.kind == PresentationContent::Kind::exporter) {
        const std::optional<std::filesystem::path> chosen =
            savePanel ? savePanel(m_parent, content.proposedFileName) : std::nullopt;
        if (!chosen) {
            hidePresentation(m_view, *due);
        } else {
            // The panel's question covered what stood at the name when it was chosen.
            const std::optional<FileStamp> found = FileStamp::take(*chosen);
            try {
                zedaridev::storeAtomically(
                    zedaridev::FolderHandle::open(chosen->parent_path()), *chosen,
                    m_view.dialogs().exportedWorkbook()->write(WorkbookContentType::xlsx),
                    [&found](const zedaridev::FolderHandle &in, const std::string &name) {
                        if (found && found->check(in, name).kind == FileStamp::Check::changed)
                            throw ChangedSinceChosen{};
                    });
                finishWorkbookExport(m_view, *chosen);
            } catch (const ChangedSinceChosen &) {
                finishWorkbookExport(m_view, exportChangedSentence(*chosen));
            } catch (const std::exception &failure) {
                finishWorkbookExport(m_view, localizedErrorSentence(failure));
            }
        }
    } else {
        const bool renaming = *due == WindowPresentation::renameSheet;
        const AlertAnswer answer = askAlert(
            m_parent, content, renaming ? m_view.dialogs().sheetNameDraft() : std::string());
        if (renaming)
            m_view.dialogs().setSheetNameDraft(answer.fieldText);
        if (answer.button)
            pressPresentationButton(m_view, *due, *answer.button);
        hidePresentation(m_view, *due);
    }
    m_presenting = false;
    if (m_changed)
        m_changed();
}

} // namespace tavelle
