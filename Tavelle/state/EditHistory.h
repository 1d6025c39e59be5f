#pragma once

#include "ExcelEngine/document/ExcelDocument.h"
#include "Tavelle/state/Observation.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tavelle {

/// The history of one window's document: its revision, the undo and redo stacks of whole
/// documents, and what a refused edit leaves: its sentence and a CSV conversion waiting for a
/// file. Changed by the editor state's edits; the window clears the sentence and the
/// conversion once it has shown them.
class EditHistory {
public:
    EditHistory() = default;
    EditHistory(const EditHistory &) = delete;
    EditHistory &operator=(const EditHistory &) = delete;

    /// Raised by one by every applied edit, undo and redo.
    const Tracked<std::int64_t> &revision() const { return m_revision; }
    void setRevision(std::int64_t value) { m_revision.set(std::move(value)); }
    template <typename Change>
    void modifyRevision(Change &&change) {
        m_revision.modify(std::forward<Change>(change));
    }
    /// The documents before each edit, the latest last.
    const Tracked<std::vector<excelengine::ExcelDocument>, TrackedEquality::none> &
    undoStack() const {
        return m_undoStack;
    }
    void setUndoStack(std::vector<excelengine::ExcelDocument> value) {
        m_undoStack.set(std::move(value));
    }
    template <typename Change>
    void modifyUndoStack(Change &&change) {
        m_undoStack.modify(std::forward<Change>(change));
    }
    /// The documents undone, the latest last.
    const Tracked<std::vector<excelengine::ExcelDocument>, TrackedEquality::none> &
    redoStack() const {
        return m_redoStack;
    }
    void setRedoStack(std::vector<excelengine::ExcelDocument> value) {
        m_redoStack.set(std::move(value));
    }
    template <typename Change>
    void modifyRedoStack(Change &&change) {
        m_redoStack.modify(std::forward<Change>(change));
    }
    /// Whether the document is the one last read or saved (`markSaved`), reached back by undo
    /// or redo: as many edits stand on the undo stack as then, and none was made since that
    /// an undo of it and a new edit put in its place. Kept by the edits, undos and redos.
    bool atSavedDocument() const noexcept { return m_savedDepth == m_undoStack.peek().size(); }
    /// A save of the document now begins. The edits, undos and redos made while it runs keep
    /// track of where that document goes, as they do of the saved one.
    void beginSave() { m_writingDepth = m_undoStack.peek().size(); }
    /// The save begun last has written its document: that one is the saved document now,
    /// wherever the history has put it since. When an edit made meanwhile took the place of
    /// that document, or dropped it as the oldest, no document of the history is the saved
    /// one until the next save.
    void markSaved() { m_savedDepth = m_writingDepth; }
    /// Puts `previous`, the document before an applied edit, on the undo stack, dropping the
    /// oldest entry past `limit`, and empties the redo stack. A document that stood on the
    /// redo stack, or was the one dropped, can be reached no more.
    void recordEdit(excelengine::ExcelDocument previous, std::size_t limit) {
        const std::size_t depth = m_undoStack.peek().size();
        const bool dropsOldest = depth + 1 > limit;
        for (std::optional<std::size_t> *place : {&m_savedDepth, &m_writingDepth}) {
            if (*place && (**place > depth || (dropsOldest && **place == 0)))
                place->reset();
            else if (*place && dropsOldest)
                --**place;
        }
        m_undoStack.modify([&](std::vector<excelengine::ExcelDocument> &stack) {
            stack.push_back(std::move(previous));
            if (dropsOldest)
                stack.erase(stack.begin());
        });
        m_redoStack.modify([](std::vector<excelengine::ExcelDocument> &stack) { stack.clear(); });
    }

    /// The sentence of the last refused operation, until the window shows it.
    const Tracked<std::optional<std::string>> &error() const { return m_error; }
    /// Sets the sentence with the title of its alert: none for "Unable to Complete the Edit",
    /// or the name of the panel that was refused. Clearing the sentence clears the title.
    /// `details`, when given, is the technical detail shown only in the alert's details section.
    void setError(std::optional<std::string> value, std::optional<std::string> title = std::nullopt,
                  std::optional<std::string> details = std::nullopt) {
        // The title and details first: whoever watches the sentence finds them in place.
        m_errorTitle.set(value ? std::move(title) : std::nullopt);
        m_errorDetails.set(value ? std::move(details) : std::nullopt);
        m_error.set(std::move(value));
    }
    const Tracked<std::optional<std::string>> &errorTitle() const { return m_errorTitle; }
    const Tracked<std::optional<std::string>> &errorDetails() const { return m_errorDetails; }
    /// A CSV document whose edit no longer fits CSV, waiting to be saved as a workbook.
    const Tracked<std::optional<excelengine::ExcelDocument>, TrackedEquality::none> &
    csvConversion() const {
        return m_csvConversion;
    }
    void setCsvConversion(std::optional<excelengine::ExcelDocument> value) {
        m_csvConversion.set(std::move(value));
    }

private:
    Tracked<std::int64_t> m_revision{0};
    Tracked<std::vector<excelengine::ExcelDocument>, TrackedEquality::none> m_undoStack;
    Tracked<std::vector<excelengine::ExcelDocument>, TrackedEquality::none> m_redoStack;
    Tracked<std::optional<std::string>> m_error;
    Tracked<std::optional<std::string>> m_errorTitle;
    Tracked<std::optional<std::string>> m_errorDetails;
    Tracked<std::optional<excelengine::ExcelDocument>, TrackedEquality::none> m_csvConversion;
    /// Where the saved document and the one the running save writes stand: the number of
    /// entries the undo stack holds while it is the document (more than it holds now when it
    /// lies on the redo stack); none once no undo or redo leads back to it.
    std::optional<std::size_t> m_savedDepth = 0;
    std::optional<std::size_t> m_writingDepth = 0;
};

} // namespace tavelle
