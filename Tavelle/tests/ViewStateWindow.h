/*
 * Gives tests a complete view state over an in-memory document with its own temporary preferences.
 * Construction binds the file, installs a recorder for opened documents and then makes the view
 * appear, so a test starts with a window already shown. Edits made through the view can be read
 * back from the file.
 */
#pragma once

#include "Tavelle/state/WorkbookViewState.h"
#include "ZedarIdev/workbook/Workbook.h"

#include <QSettings>
#include <QTemporaryDir>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavelle::testing {

/// One window's record over its own document and preferences, measuring text at a fixed 7
/// points a character; the documents it opens are recorded (and open unless `opens` is false).
struct ViewStateWindow {
    QTemporaryDir folder;
    // The settings go to a file in the temporary folder, so tests neither read nor change the
    // user's own. The folder is declared first and therefore outlives them.
    Preferences preferences{std::make_unique<QSettings>(
        folder.filePath(QStringLiteral("Ombrel.conf")), QSettings::IniFormat)};
    WorkbookFile file;
    std::vector<std::string> opened;
    bool opens = true;
    // Declared last, so it is destroyed first, while the file and preferences it was built over
    // still exist.
    std::unique_ptr<WorkbookViewState> view;

    explicit ViewStateWindow(WorkbookFile initial, std::optional<std::string> fileName = "Book",
                             bool editing = true)
        : file(std::move(initial)) {
        view = std::make_unique<WorkbookViewState>(
            WorkbookBinding::to(file), editing, std::move(fileName), preferences,
            [](std::string_view text, const excelmodel::ExcelFont &, std::optional<double>) {
                // Counts bytes: "Data" measures 28 by 15 whatever the font, and an accented letter
                // counts as more than one character.
                return zedaridev::Size{7.0 * static_cast<double>(text.size()), 15};
            });
        // Installed before the view appears. The callback captures this object, so the window must
        // stay where it was built.
        view->dialogs().setOpenDocument([this](const std::string &path) {
            opened.push_back(path);
            return opens;
        });
        view->appear();
    }
    explicit ViewStateWindow(zedaridev::Workbook book, std::optional<std::string> fileName = "Book",
                             bool editing = true)
        : ViewStateWindow(
            WorkbookFile{excelengine::ExcelDocument::initFromWorkbook(std::move(book)),
                         std::nullopt, false},
            std::move(fileName), editing) {}

    EditorState &state() { return view->state(); }
    const zedaridev::Workbook &workbook() const { return file.document.workbook(); }
    std::vector<std::string> sheetNames() const {
        std::vector<std::string> names;
        for (const zedaridev::Sheet &sheet : workbook().sheets)
            names.push_back(sheet.name);
        return names;
    }
};

} // namespace tavelle::testing
