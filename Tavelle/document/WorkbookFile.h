#pragma once

#include "ExcelEngine/document/ExcelDocument.h"
#include "Tavelle/state/SelectionSets.h"
#include "ZedarIdev/cells/CellRange.h"
#include "ZedarIdev/cells/CellRef.h"
#include "ZedarIdev/cells/TextRun.h"
#include "ZedarIdev/support/ByteBuffer.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tavelle {

struct SaveSituation;

/// The three kinds of file a window reads and writes. None conforms to another: an XLSM file
/// never passes for XLSX, nor the reverse.
enum class WorkbookContentType { xlsx, xlsm, csv };

/// Read and written alike, in this order.
inline constexpr std::array<WorkbookContentType, 3> workbookContentTypes = {
    WorkbookContentType::xlsx, WorkbookContentType::xlsm, WorkbookContentType::csv};

/// The type identifier: "org.openxmlformats.spreadsheetml.sheet",
/// "org.openxmlformats.spreadsheetml.sheet.macroenabled" or "public.comma-separated-values-text".
std::string_view typeIdentifier(WorkbookContentType type) noexcept;

/// The extension of `type`'s files, with its dot (".xlsx", ".xlsm", ".csv").
std::string_view fileExtension(WorkbookContentType type) noexcept;

/// The type of a file by its extension, ignoring case: .csv is CSV, .xlsm is XLSM, any other
/// name (none included) is XLSX, which the package reader refuses when the bytes are not one.
WorkbookContentType contentTypeForFileName(std::string_view fileName);

/// Whether `fileName` ends in `type`'s extension, ignoring case. Every test of a name's
/// extension in the program is this one.
bool hasExtension(std::string_view fileName, WorkbookContentType type);

/// `fileName` without `type`'s extension, however often it is repeated at its end and whatever
/// dots and spaces stand between the repetitions ("tri.xlsx.XLSX" and "tri.xlsx. .xlsx" are
/// "tri"); the name as it is when it does not end in one.
std::string_view withoutExtension(std::string_view fileName, WorkbookContentType type);

/// The name a file chosen in a save panel is written under, and its type.
struct SavedName {
    std::string fileName;
    WorkbookContentType type = WorkbookContentType::xlsx;
    friend bool operator==(const SavedName &, const SavedName &) = default;
};

/// The file a save panel's answer `typed` (a file name without folders, as the user typed it)
/// stands for when the panel chose `chosen` among `offered`, decided before anything is asked
/// about what stands there: trailing dots and spaces go, and the name ends in its type's
/// extension. A typed extension of an offered type chooses that type (a CSV window's copy
/// typed "book.xlsx" is a workbook); one of a type not offered is replaced by the written
/// type's (a macro workbook saved as "book.xlsx" is "book.xlsm"), since a file named for one
/// type and holding another misleads its readers and its title; a name without one gets it;
/// the type's own is kept as typed, and never repeated ("book.xlsx.xlsx.xlsx" is "book.xlsx").
/// Any other extension is part of the name ("2024.01" is "2024.01.xlsx"). None when no name is
/// left before the extension.
std::optional<SavedName> savedName(std::string_view typed, WorkbookContentType chosen,
                                   std::span<const WorkbookContentType> offered);

/// The name a save panel proposes for a file of `type` named `stem`: `stem` given `type`'s
/// extension by the rule of `savedName` ("data" and "data.xlsx" are "data.xlsx").
std::string proposedFileName(std::string_view stem, WorkbookContentType type);

/// Cell text still being typed, which a save writes into the saved copy.
struct WorkbookPendingEdit {
    /// 0-based index of the sheet of the edited cell.
    std::int64_t sheet = 0;
    zedaridev::CellRef ref;
    /// The draft as typed: a value, or a formula beginning with "=".
    std::string input;
    /// Present when the draft carries rich-text formatting.
    std::optional<std::vector<zedaridev::TextRun>> runs;
    /// Under flag focus, the only rows (columns) of `range` that receive the input.
    std::optional<FlagSet> rows;
    std::optional<FlagSet> columns;
    /// Present when the draft is entered into every cell of a larger selection.
    std::optional<zedaridev::CellRange> range;
    friend bool operator==(const WorkbookPendingEdit &, const WorkbookPendingEdit &) = default;
};

/// The document value of one window: its document, the edit still being typed, and whether it
/// came from a file. Reading and writing use only their arguments, never a window's editor
/// state, so they may run on any thread while the window goes on editing its own value.
struct WorkbookFile {
    excelengine::ExcelDocument document;
    std::optional<WorkbookPendingEdit> pendingEdit;
    /// Decides only whether the window starts in editing mode.
    bool wasReadFromFile = false;
    /// Why the window shows the document for viewing only, whatever the settings say: a
    /// sentence in the user's language that the window shows once when it opens; none when it
    /// may be edited. `read` sets it for a package every edit would refuse
    /// (`viewingOnlySentence`); another reason sets it the same way.
    std::optional<std::string> viewingOnly = std::nullopt;
    /// Every edit of the document would be refused (`viewingOnlySentence` gave the reason): the
    /// window offers no Edit and never shows a change. A file opened for viewing for another
    /// reason (a lock, a read-only file) may still be edited.
    bool editingRefused = false;

    /// A document read from a file's bytes: CSV as a one-sheet workbook whose sheet is named
    /// after the file (its name without the last extension; "Sheet1" with no name), columns
    /// 16.0 characters and rows 28.0 points by default; XLSX and XLSM as a package. Every
    /// failure is one `WorkbookIOError` with the document layer's sentence, translated.
    static WorkbookFile read(zedaridev::ByteBuffer bytes, std::string_view fileName,
                             WorkbookContentType type);

    /// The bytes to store when the file is written as `type`. Works on a copy: a CSV document
    /// written as XLSX is converted, the pending edit is entered, and the copy is saved; this
    /// value keeps its format and pending edit. A new or XLSX document saves only as XLSX, an
    /// XLSM one only as XLSM, a CSV one as CSV or XLSX. Every failure is one `WorkbookIOError`
    /// with the sentence translated; nothing is written then.
    zedaridev::ByteBuffer write(WorkbookContentType type) const;
};

/// The window's two-way access to its `WorkbookFile`: reading gives a copy, writing replaces it.
/// The editor's edits go through it and never keep the value.
class WorkbookBinding {
public:
    /// `writePending` replaces the pending edit alone; without it `setPendingEdit` writes the
    /// whole value with the new pending edit.
    WorkbookBinding(std::function<WorkbookFile()> read, std::function<void(WorkbookFile)> write,
                    std::function<void(std::optional<WorkbookPendingEdit>)> writePending = {})
        : m_read(std::move(read))
        , m_write(std::move(write))
        , m_writePending(std::move(writePending)) {}
    /// A binding to a value the caller keeps alive for as long as the binding is used.
    static WorkbookBinding to(WorkbookFile &file) {
        return WorkbookBinding([&file] { return file; },
                               [&file](WorkbookFile value) { file = std::move(value); });
    }
    WorkbookFile get() const { return m_read(); }
    void set(WorkbookFile value) const { m_write(std::move(value)); }
    /// Replaces the pending edit and nothing else: the document stays the one it was, so the
    /// window does not count this as a change of the document.
    void setPendingEdit(std::optional<WorkbookPendingEdit> pending) const {
        if (m_writePending) {
            m_writePending(std::move(pending));
            return;
        }
        WorkbookFile value = get();
        value.pendingEdit = std::move(pending);
        set(std::move(value));
    }

private:
    std::function<WorkbookFile()> m_read;
    std::function<void(WorkbookFile)> m_write;
    std::function<void(std::optional<WorkbookPendingEdit>)> m_writePending;
};

/// Why `document`, read from the package `bytes`, can only be viewed, in the user's language:
/// the refusal every edit of it would meet (`ExcelDocument::editingRefusal`) as the message
/// table words it, or a damaged part or ZIP structure in plain words; none when it may be
/// edited.
std::optional<std::string> viewingOnlySentence(const excelengine::ExcelDocument &document,
                                               const zedaridev::ByteBuffer &bytes);

/// The sentence of an error in the user's language: an `EditorError`'s own translation, any
/// other error's message through `localizedDiagnostic`.
std::string localizedErrorSentence(const std::exception &error);

/// The sentence of a save's failure, worded for `situation` (`fittedSaveSentence`): what stood
/// in the way named as it stood there, and the advice one that fits.
std::string localizedErrorSentence(const std::exception &error, const SaveSituation &situation);

/// The technical detail of an error for the details section of its alert, kept out of its
/// sentence: the package part a structural edit's refusal names; none for other errors.
std::optional<std::string> localizedErrorDetails(const std::exception &error);

} // namespace tavelle
