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
/// panel asked about (or a file was made where there was none, or where another kind of entry
/// stood): nothing is written over it.
struct ChangedSinceChosen {};
/// Thrown by the export's last check with the sentence of a refusal.
struct ExportRefusal {
    std::string sentence;
};

/// Writes `workbook` to `chosen`, as a save to a chosen name is written: in the folder opened
/// for the panel's question, under the name's lock, over nothing but what stood at the name as
/// the user's answer covered it.
ExportResult exportWorkbook(const WorkbookFile &workbook, const ExportDestination &chosen) {
    const std::filesystem::path &location = chosen.location;
    try {
        const zedaridev::FolderHandle &folder = *chosen.folder;
        zedaridev::storeAtomically(
            folder, location, workbook.write(WorkbookContentType::xlsx),
            [&](const zedaridev::FolderHandle &in, const std::string &at) {
                const FileStamp::Check seen = chosen.found.check(in, at);
                if (seen.kind == FileStamp::Check::changed)
                    throw ChangedSinceChosen{};
                if (seen.kind == FileStamp::Check::unreachable)
                    throw ExportRefusal{unreachableFolderSentence(
                        location, seen.error, {chosen.found.replacedFile().has_value(), false})};
            },
            chosen.found.replacedFile());
        return location;
    } catch (const ChangedSinceChosen &) {
        return exportChangedSentence(location);
    } catch (const ExportRefusal &refusal) {
        return refusal.sentence;
    } catch (const std::exception &failure) {
        return localizedErrorSentence(failure);
    }
}

} // namespace

std::string exportStem(const std::string &proposedName) {
    return std::string(withoutExtension(proposedName, WorkbookContentType::xlsx));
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
        std::optional<ExportDestination> chosen =
            savePanel ? savePanel(m_parent, content.proposedFileName) : std::nullopt;
        if (!chosen) {
            hidePresentation(m_view, *due);
        } else {
            ExportResult result = exportWorkbook(*m_view.dialogs().exportedWorkbook(), *chosen);
            // Gone before the window that opens the workbook takes its own.
            if (chosen->lock)
                chosen->lock->reset();
            finishWorkbookExport(m_view, result);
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
