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

/// Writes `workbook` to `chosen`, the name the export panel gave, as a save to a chosen name
/// is written: in its folder, opened once for the lock, the stamp and the write; under the
/// lock of the name, which another window or program editing it keeps (the export is then
/// refused); over nothing but what stood at the name when it was chosen.
ExportResult exportWorkbook(const WorkbookFile &workbook, const std::filesystem::path &chosen) {
    try {
        const zedaridev::FolderHandle folder = zedaridev::FolderHandle::open(chosen.parent_path());
        const std::string name = chosen.filename().string();
        // Held while the file is written, and gone before the window that opens it takes its
        // own.
        LockClaim claim;
        if (folder.valid())
            claim = EditLock::take(chosen, folder.descriptor());
        if (claim.holder)
            return exportHeldSentence(chosen, *claim.holder);
        // The panel's question covered what stood at the name when it was chosen.
        const FileStamp found = FileStamp::take(folder, name);
        zedaridev::storeAtomically(
            folder, chosen, workbook.write(WorkbookContentType::xlsx),
            [&](const zedaridev::FolderHandle &in, const std::string &at) {
                const FileStamp::Check seen = found.check(in, at);
                if (seen.kind == FileStamp::Check::changed)
                    throw ChangedSinceChosen{};
                if (seen.kind == FileStamp::Check::unreachable)
                    throw ExportRefusal{unreachableFolderSentence(chosen, seen.error)};
            },
            found.replacedFile());
        return chosen;
    } catch (const ChangedSinceChosen &) {
        return exportChangedSentence(chosen);
    } catch (const ExportRefusal &refusal) {
        return refusal.sentence;
    } catch (const std::exception &failure) {
        return localizedErrorSentence(failure);
    }
}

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
            finishWorkbookExport(m_view,
                                 exportWorkbook(*m_view.dialogs().exportedWorkbook(), *chosen));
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
