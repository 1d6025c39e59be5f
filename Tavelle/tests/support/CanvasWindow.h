#pragma once

#include "Tavelle/state/EditorEditing.h"
#include "Tavelle/state/EditorState.h"
#include "Tavelle/state/Preferences.h"
#include "Tavelle/state/WorkbookViewState.h"
#include "ZedarIdev/workbook/Workbook.h"

#include <QSettings>
#include <QTemporaryDir>

#include <memory>
#include <string>

namespace tavelle::tavelletest {

/// One window's state over its own workbook in editing mode, measuring text at 6 points a
/// character and 14 points a line, so that sizes are easy to work out.
struct CanvasWindow {
    QTemporaryDir folder;
    Preferences preferences{std::make_unique<QSettings>(
        folder.filePath(QStringLiteral("Ombrel.conf")), QSettings::IniFormat)};
    WorkbookFile file;
    std::unique_ptr<WorkbookViewState> view;

    explicit CanvasWindow(zedaridev::Workbook book)
        : file{excelengine::ExcelDocument::initFromWorkbook(std::move(book)), std::nullopt, false} {
        view = std::make_unique<WorkbookViewState>(
            WorkbookBinding::to(file), true, "Book", preferences,
            [](std::string_view text, const excelmodel::ExcelFont &, std::optional<double>) {
                return zedaridev::Size{6.0 * static_cast<double>(text.size()), 14};
            });
        view->state().display().setIsEditMode(true);
    }

    EditorState &state() { return view->state(); }
    excellayout::SheetGeometry geometry() { return view->geometry(); }

    /// Editing the focus cell with `draft`, the caret at its end.
    void type(const std::string &draft) {
        beginEditing(state(), view->workbook(), draft);
        state().cellDraft().setTextSelection(TextRange{static_cast<std::int64_t>(draft.size()), 0});
    }
};

} // namespace tavelle::tavelletest
