#pragma once

#include "Tavelle/document/WorkbookFile.h"

#include <QString>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace tavelle {

/// Where a save goes and the type it is written as.
struct SaveDestination {
    std::filesystem::path location;
    WorkbookContentType type = WorkbookContentType::xlsx;
};

/// The answer to closing a window with unsaved changes.
enum class UnsavedChangesAnswer { save, discard, cancel };

/// The answer to saving over a file that changed on disk since the window read or saved it.
enum class ChangedFileAnswer { overwrite, saveAs, cancel };

/// The answer to opening a file that another window or process has open.
enum class FileInUseAnswer { openForViewing, edit, cancel };

/// The questions the document controller asks the user. Each defaults to a Qt dialog; tests put
/// answers of their own in their place, so no test waits on a modal dialog.
struct DocumentPanels {
    /// The typed open panel: XLSX, XLSM and CSV files; none when cancelled.
    std::function<std::optional<std::filesystem::path>(QWidget *parent)> chooseFileToOpen;
    /// The typed save panel offering `types` (the first chosen by default), proposing
    /// `suggestedName`: the name as typed, and the type chosen; none when cancelled. It asks
    /// nothing about what stands at the name: the name is not yet the one written
    /// (`savedName`), and the program asks about that one.
    std::function<std::optional<SaveDestination>(QWidget *parent, const std::string &suggestedName,
                                                 const std::vector<WorkbookContentType> &types)>
        chooseSaveDestination;
    /// Asked before a window with unsaved changes closes; `documentName` is its title.
    std::function<UnsavedChangesAnswer(QWidget *parent, const std::string &documentName)>
        askAboutUnsavedChanges;
    /// Asked before a save would overwrite a file changed on disk; `sentence` says which. Left
    /// empty, the save is cancelled.
    std::function<ChangedFileAnswer(QWidget *parent, const std::string &sentence)>
        askAboutChangedFile;
    /// Asked before a file open elsewhere opens; `sentence` says by whom. Left
    /// empty, the file opens for viewing.
    std::function<FileInUseAnswer(QWidget *parent, const std::string &sentence)> askAboutFileInUse;
    /// Asked before a save as a file another window or process has open; `sentence` says by
    /// whom. True saves over it; left empty, the save is cancelled.
    std::function<bool(QWidget *parent, const std::string &sentence)> askAboutSavingOverFileInUse;
    /// Asked before a save replaces a file at a name the user chose; `sentence` names it and
    /// what the user should know of it. True replaces it; left empty, the save is cancelled.
    std::function<bool(QWidget *parent, const std::string &sentence)> askAboutReplacing;

    /// The Qt dialogs.
    static DocumentPanels dialogs();
};

/// Where a save panel starts for `suggestedName` (a name without its extension, in the folder the
/// panel opens in, if any) written as `type`, as the panel is shown it, and the file its answer
/// names. The name is given the type's extension once. Qt knows file names only as text: a
/// folder whose name is not UTF-8 is shown to the panel through a descriptor of it, held for
/// this object's life, and the folder and the name proposed keep their bytes where the answer
/// leaves them as they were shown; a name typed there is taken as UTF-8.
class SavePanelStart {
public:
    SavePanelStart(const std::string &suggestedName, WorkbookContentType type);
    ~SavePanelStart();
    SavePanelStart(const SavePanelStart &) = delete;
    SavePanelStart &operator=(const SavePanelStart &) = delete;

    /// The path the panel is given.
    QString shown() const;
    /// The file the panel's answer `chosen` names.
    std::filesystem::path answer(const QString &chosen) const;
    /// The folder Qt is to remember for the next panel once this one ended in `shownFolder`:
    /// its own path, never the descriptor's name; empty when its name is not text Qt can keep.
    QString rememberedFolder(const QString &shownFolder) const;

private:
    /// The folder `shownFolder`, a folder as the panel showed it, names.
    std::filesystem::path folderOf(const QString &shownFolder) const;
    std::filesystem::path m_folder;
    std::filesystem::path m_name;
    QString m_shownFolder;
    int m_descriptor = -1;
};

} // namespace tavelle
