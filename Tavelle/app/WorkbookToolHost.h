#pragma once

#include "ExcelLayout/SheetGeometry.h"

#include <QPointF>
#include <QPointer>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QWidget;

namespace tavelle {

class PictureBar;
class PictureLayer;
class WorkbookViewState;

/// What one workbook window shows around its grid for pictures: the picture layer over the
/// grid, the picture bar below it and the picture importer and Insert Shape dialog, presented
/// on the turn after their flags are raised. Main thread only.
class WorkbookToolHost {
public:
    /// The questions the host asks; tests put answers of their own in their place.
    struct Panels {
        /// The picture importer: one PNG, JPEG, GIF or SVG file; none when cancelled.
        std::function<std::optional<std::filesystem::path>(QWidget *parent)> choosePicture;
        /// Insert Shape: "rect", "ellipse" or "textBox"; none when cancelled.
        std::function<std::optional<std::string>(QWidget *parent)> chooseShape;
        /// The Qt dialogs.
        static Panels dialogs();
    };

    /// `layerParent` is the grid's scrolling canvas, `barParent` the window that lays out the
    /// bar; `changed` asks the window for an update.
    WorkbookToolHost(WorkbookViewState &view, QWidget &layerParent, QWidget &barParent,
                     std::function<void()> changed, Panels panels = Panels::dialogs());
    ~WorkbookToolHost();
    WorkbookToolHost(const WorkbookToolHost &) = delete;
    WorkbookToolHost &operator=(const WorkbookToolHost &) = delete;

    PictureLayer &pictureLayer() const { return *m_layer; }
    PictureBar &pictureBar() const { return *m_bar; }

    /// Follows the window after its update: `scroll` is the grid's scroll position in view
    /// points, `headers` the header strips' size.
    void refresh(const excellayout::SheetGeometry &geometry, double zoom, QPointF scroll,
                 QSizeF headers);
    /// Presents the importer or the shape dialog whose flag is raised, on the next turn.
    void presentRequested();

private:
    struct Parts;
    std::unique_ptr<Parts> d;
    PictureLayer *m_layer = nullptr;
    PictureBar *m_bar = nullptr;
};

} // namespace tavelle
