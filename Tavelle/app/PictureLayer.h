#pragma once

#include "ExcelLayout/SheetGeometry.h"
#include "Tavelle/app/PictureBar.h"
#include "Tavelle/app/PictureOverlay.h"
#include "Tavelle/commands/PictureCommands.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAbstractButton;

namespace tavelle {

class WorkbookViewState;

/// The pictures of the shown sheet over the grid in editing mode, and the shapes standing in
/// their own anchors (`selectableDrawings`): one clear button per picture or shape (named after
/// it, "picture-" and its index as object name) that selects it when clicked, and
/// the `PictureOverlay` of the selected one beneath them. A press on neither, and a press inside
/// the selected picture outside path editing that the overlay leaves, go on to the grid beneath;
/// inside a path-edited SVG picture it picks the element under the pointer.
///
/// The layer is laid out like the overlay: a sheet point p lies at (p + origin) · zoom, so the
/// window gives it the visible area's origin, which moves as the grid scrolls. Main thread only.
class PictureLayer : public QWidget {
public:
    struct Inputs {
        std::vector<PictureCommands::HitTarget> targets;
        double zoom = 1;
        std::function<void(const excelengine::SourcePicture::ID &)> select;
        /// Present while a picture is selected.
        std::optional<PictureOverlay::Inputs> overlay;
    };

    explicit PictureLayer(QWidget *parent = nullptr);
    ~PictureLayer() override;

    void setInputs(Inputs inputs);
    const Inputs &inputs() const { return m_inputs; }
    PictureOverlay &overlay() const { return *m_overlay; }
    /// The buttons of the hit targets, in the order of `Inputs::targets`.
    std::vector<QAbstractButton *> targetButtons() const;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    Inputs m_inputs;
    PictureOverlay *m_overlay = nullptr;
    std::vector<QAbstractButton *> m_buttons;
};

/// The layer's inputs for the window now: the shown sheet's pictures with the draft applied,
/// `visible` the visible area in sheet points and `origin` where the sheet's top-left corner
/// lies in the layer, in sheet points. `window` keeps a delayed recolour from outliving the
/// window; `changed` runs after every request, so the window can update.
PictureLayer::Inputs pictureLayerInputs(WorkbookViewState &view,
                                        const excellayout::SheetGeometry &geometry,
                                        const zedaridev::Rect &visible, zedaridev::Point origin,
                                        double zoom, std::function<void()> changed);

/// The picture bar's inputs for the selected picture; none without one.
std::optional<PictureBar::Inputs> pictureBarInputs(WorkbookViewState &view,
                                                   std::weak_ptr<const void> window,
                                                   std::function<void()> changed);

} // namespace tavelle
