/*
 * Keeps the picture layer and the picture bar in step with the window's state, and runs the
 * dialogs that insert an image or a shape. `refresh` places and fills both widgets after a window
 * update or a scroll, then lets `presentRequested` look at the dialog flags. A raised flag posts
 * `present` to a later turn of the event loop, which asks the question, lowers the flag, inserts
 * the answer and calls `changed` for a new update. The flags live in the view state, the pending
 * mark in `Parts`.
 */
#include "Tavelle/app/WorkbookToolHost.h"

#include "Tavelle/app/PictureBar.h"
#include "Tavelle/app/PictureLayer.h"
#include "Tavelle/commands/PictureCommands.h"
#include "Tavelle/grid/PictureInsertion.h"
#include "Tavelle/state/WorkbookViewState.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <utility>

namespace tavelle {

namespace {

QString toolText(const char *text) {
    return QCoreApplication::translate("WorkbookToolHost", text);
}

} // namespace

// Holds the view and the bar's parent by reference, so both must outlive the host.
struct WorkbookToolHost::Parts {
    Parts(WorkbookViewState &view, QWidget &barParent, std::function<void()> changed, Panels panels)
        : view(view)
        , barParent(barParent)
        , changed(std::move(changed))
        , panels(std::move(panels)) {}

    WorkbookViewState &view;
    QWidget &barParent;
    std::function<void()> changed;
    Panels panels;
    /// Held weakly by a delayed recolour, which does nothing once the window is gone.
    std::shared_ptr<int> lifetime = std::make_shared<int>(0);
    // True from the posting of `present` until it starts, so several refreshes in one turn post it
    // once.
    bool presenting = false;

    void present() {
        presenting = false;
        // One call handles one flag. With both raised the importer goes first, and the shape flag
        // stays up for a later `present`.
        if (view.dialogs().showImageImporter()) {
            const auto file =
                panels.choosePicture ? panels.choosePicture(&barParent) : std::nullopt;
            // Lowered after a cancel too, or the next refresh would ask again.
            view.dialogs().setShowImageImporter(false);
            if (file)
                PictureInsertion::importPicture(view, *file);
        } else if (view.dialogs().showShapePicker()) {
            const auto shape = panels.chooseShape ? panels.chooseShape(&barParent) : std::nullopt;
            view.dialogs().setShowShapePicker(false);
            if (shape)
                PictureInsertion::insertShape(view, *shape);
        }
        if (changed)
            changed();
    }
};

WorkbookToolHost::Panels WorkbookToolHost::Panels::dialogs() {
    Panels panels;
    panels.choosePicture = [](QWidget *parent) -> std::optional<std::filesystem::path> {
        const QString chosen =
            QFileDialog::getOpenFileName(parent, toolText("Insert Image"), QString(),
                                         toolText("Images (*.png *.jpg *.jpeg *.gif *.svg)"));
        if (chosen.isEmpty())
            return std::nullopt;
        return std::filesystem::path(chosen.toStdString());
    };
    panels.chooseShape = [](QWidget *parent) -> std::optional<std::string> {
        QMessageBox box(parent);
        box.setObjectName(QStringLiteral("insert-shape"));
        box.setWindowTitle(toolText("Insert Shape"));
        box.setText(toolText("Insert Shape"));
        const std::pair<const char *, const char *> choices[] = {
            {"Rectangle", "rect"}, {"Ellipse", "ellipse"}, {"Text Box", "textBox"}};
        std::vector<std::pair<QAbstractButton *, std::string>> buttons;
        for (const auto &[title, geometry] : choices)
            buttons.emplace_back(box.addButton(toolText(title), QMessageBox::ActionRole), geometry);
        box.addButton(QMessageBox::Cancel);
        box.exec();
        // The buttons are told apart by pointer, as their titles are translated: a click on "Text
        // Box" gives "textBox" in any language. Cancel is not in the list and falls through to no
        // shape.
        for (const auto &[button, geometry] : buttons)
            if (box.clickedButton() == button)
                return geometry;
        return std::nullopt;
    };
    return panels;
}

// The layer and the bar belong to their Qt parents, which delete them; the host keeps plain
// pointers. Both stay hidden until a refresh decides otherwise.
WorkbookToolHost::WorkbookToolHost(WorkbookViewState &view, QWidget &layerParent,
                                   QWidget &barParent, std::function<void()> changed, Panels panels)
    : d(std::make_unique<Parts>(view, barParent, std::move(changed), std::move(panels)))
    , m_layer(new PictureLayer(&layerParent))
    , m_bar(new PictureBar(&barParent)) {
    m_layer->setGeometry(layerParent.rect());
    m_layer->hide();
    m_bar->setObjectName(QStringLiteral("picture-bar"));
    m_bar->hide();
}

WorkbookToolHost::~WorkbookToolHost() = default;

void WorkbookToolHost::refresh(const excellayout::SheetGeometry &geometry, double zoom,
                               QPointF scroll, QSizeF headers) {
    WorkbookViewState &view = d->view;
    EditorState &state = view.state();
    // What the pictures show: reading records it, so a change updates the window.
    (void)state.pictureSelection().selectedPicture().get();
    (void)state.pictureSelection().pathEditing().get();
    (void)state.pictureSelection().selectedPathElement().get();
    (void)state.pictureSelection().pictureDraft().get();
    PictureCommands::followSelection(view);

    QWidget *parent = m_layer->parentWidget();
    // The zoom test also guards the divisions by `zoom` below.
    const bool shown =
        state.display().isEditMode().peek() && !state.cellDraft().editing().peek() && zoom > 0;
    m_layer->setVisible(shown);
    if (shown) {
        m_layer->setGeometry(parent->rect());
        // Both values are in sheet points. With a header 40 wide, a scroll of 100, a zoom of 2 and
        // a parent 840 wide, `origin.x` is -30 and `visible` starts at 50 and is 400 wide. Sheet
        // point 50 then lands at 2 * (50 - 30) = 40, the header's edge. A parent smaller than the
        // headers gives a size of 0, not a negative one.
        const zedaridev::Point origin{(headers.width() - scroll.x()) / zoom,
                                      (headers.height() - scroll.y()) / zoom};
        const zedaridev::Rect visible{scroll.x() / zoom, scroll.y() / zoom,
                                      std::max(0.0, parent->width() - headers.width()) / zoom,
                                      std::max(0.0, parent->height() - headers.height()) / zoom};
        m_layer->setInputs(pictureLayerInputs(view, geometry, visible, origin, zoom, d->changed));
        m_layer->raise();
    }
    auto bar = state.display().isEditMode().peek() ? pictureBarInputs(view, d->lifetime, d->changed)
                                                   : std::nullopt;
    // Without inputs the bar is hidden and keeps its last ones.
    if (bar)
        m_bar->setInputs(std::move(*bar));
    m_bar->setVisible(bar.has_value());
    presentRequested();
}

void WorkbookToolHost::presentRequested() {
    if (d->presenting
        || !(d->view.dialogs().showImageImporter() || d->view.dialogs().showShapePicker()))
        return;
    // The layer is the timer's context, so deleting it before the next turn drops the pending
    // call.
    d->presenting = true;
    // The dialogs are modal and must not run inside the window's update.
    QTimer::singleShot(0, m_layer, [parts = d.get()] { parts->present(); });
}

} // namespace tavelle
