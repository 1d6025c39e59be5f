/*
 * Places clickable areas and the editing overlay over a sheet's pictures, and gathers what they
 * and the picture bar need from the window. The two builder functions at the end read the state
 * and return values with closures; PictureLayer::setInputs stores them and fits its buttons and
 * overlay to them. A user action calls a closure, which changes the window's picture state and
 * then runs `changed`, so the caller can build fresh inputs. The closures hold the view by
 * reference, so it must outlive them.
 */
#include "Tavelle/app/PictureLayer.h"

#include "Tavelle/state/EditorCaches.h"
#include "Tavelle/state/WorkbookViewState.h"

#include <QAbstractButton>
#include <QMouseEvent>

#include <algorithm>
#include <utility>

namespace tavelle {

namespace {

using excelengine::SourcePicture;

/// A clear area over a picture that selects it.
class PictureHitButton : public QAbstractButton {
public:
    explicit PictureHitButton(QWidget *parent)
        : QAbstractButton(parent) {
        // Without a focus policy, a click on a picture leaves the keyboard focus where it was.
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    // QAbstractButton leaves paintEvent pure virtual, so an override is required; an empty one
    // lets the picture below show through.
    void paintEvent(QPaintEvent *) override {}
};

/// Runs `action`, then `changed`.
template <typename Action>
auto thenNotify(Action action, std::function<void()> changed) {
    // `changed` also runs when the action returned early without doing anything, and it may be
    // empty. The action's return value is dropped, so a closure that must answer something cannot
    // be wrapped with this.
    return [action = std::move(action), changed = std::move(changed)](auto &&...arguments) {
        action(std::forward<decltype(arguments)>(arguments)...);
        if (changed)
            changed();
    };
}

/// The selected picture with the draft applied, among the shown sheet's pictures.
std::optional<SourcePicture> draftedSelection(WorkbookViewState &view,
                                              const std::vector<SourcePicture> &drafted) {
    const auto &selected = view.state().pictureSelection().selectedPicture().peek();
    if (!selected)
        return std::nullopt;
    // A selected id that is not in the list gives none, just as no selection does; the callers
    // then offer no overlay and no bar.
    for (const SourcePicture &picture : drafted)
        if (picture.id == *selected)
            return picture;
    return std::nullopt;
}

/// The draft's bounds while a move or resize is previewed.
std::optional<zedaridev::Rect> draftBounds(WorkbookViewState &view) {
    const auto &draft = view.state().pictureSelection().pictureDraft().peek();
    // A draft can exist without bounds. Callers then fall back to the frame the sheet geometry
    // gives.
    if (draft && draft->bounds)
        return draft->bounds;
    return std::nullopt;
}

} // namespace

PictureLayer::PictureLayer(QWidget *parent)
    : QWidget(parent)
    , m_overlay(new PictureOverlay(this)) {
    setObjectName(QStringLiteral("picture-layer"));
    m_overlay->hide();
}

PictureLayer::~PictureLayer() = default;

std::vector<QAbstractButton *> PictureLayer::targetButtons() const {
    return m_buttons;
}

void PictureLayer::setInputs(Inputs inputs) {
    m_inputs = std::move(inputs);
    const std::size_t count = m_inputs.targets.size();
    // Buttons are reused from one update to the next and removed from the back, so those that
    // remain keep their index. Going from three targets to one deletes the buttons at 2 and 1, and
    // button 0 takes on the new target.
    while (m_buttons.size() > count) {
        delete m_buttons.back();
        m_buttons.pop_back();
    }
    while (m_buttons.size() < count) {
        auto *button = new PictureHitButton(this);
        // The button remembers its position, not its picture, so after an update it selects
        // whatever target now stands at that index. The check in the handler covers an index past
        // the end of the current targets.
        const std::size_t index = m_buttons.size();
        QObject::connect(button, &QAbstractButton::clicked, this, [this, index] {
            if (index < m_inputs.targets.size() && m_inputs.select)
                m_inputs.select(m_inputs.targets[index].id);
        });
        m_buttons.push_back(button);
    }
    const double zoom = m_inputs.zoom;
    // A picture far larger than the visible area gets a button only as large as that area.
    const QRectF bounds(-1, -1, width() + 2, height() + 2);
    for (std::size_t i = 0; i < count; ++i) {
        const PictureCommands::HitTarget &target = m_inputs.targets[i];
        QAbstractButton *button = m_buttons[i];
        // Target rectangles are already relative to the layer, so they are scaled but not shifted
        // by the origin.
        const QRectF area(target.rect.x * zoom, target.rect.y * zoom, target.rect.width * zoom,
                          target.rect.height * zoom);
        // Rounds outwards to whole pixels: x 10.3 and width 20 at zoom 1.5 span 15.45 to 45.45 and
        // become 15 to 46. A target wholly outside the bounds gets an empty rectangle and takes no
        // clicks.
        button->setGeometry(area.intersected(bounds).toAlignedRect());
        button->setObjectName(QString::fromStdString(target.identifier));
        button->setAccessibleName(QString::fromStdString(target.label));
        button->setToolTip(QString::fromStdString(target.label));
        button->show();
    }
    if (m_inputs.overlay) {
        m_overlay->setGeometry(rect());
        m_overlay->setInputs(*m_inputs.overlay);
        m_overlay->show();
    } else {
        m_overlay->hide();
    }
    // The overlay covers the whole layer and passes the presses it does not take to the layer,
    // never to a sibling: the other pictures' buttons lie above it.
    for (QAbstractButton *button : m_buttons)
        button->raise();
}

void PictureLayer::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // Keeps the overlay as large as the layer. The buttons get their geometry in setInputs, from
    // the layer's size at that time.
    m_overlay->setGeometry(rect());
}

void PictureLayer::mousePressEvent(QMouseEvent *event) {
    const auto &overlay = m_inputs.overlay;
    // Handles a left press while the paths of an SVG picture are being edited; any other press is
    // ignored, so Qt offers it to the parent widget. The zoom test also protects the divisions
    // below.
    if (event->button() != Qt::LeftButton || !overlay || !overlay->pathEditing
        || !overlay->picture.svg || overlay->zoom <= 0) {
        event->ignore();
        return;
    }
    const QPointF position = event->position();
    // Turns layer pixels into the coordinates of the overlay's frame: a press at x 150 with zoom
    // 1.5 and origin x 20 gives 150 / 1.5 - 20 = 80.
    const PictureEditing::Point point{position.x() / overlay->zoom - overlay->origin.x,
                                      position.y() / overlay->zoom - overlay->origin.y};
    const auto &frame = overlay->rect;
    // Points on the edge count as inside. A press beyond the frame goes to the parent and leaves
    // the selected shape as it is.
    if (point.x < frame.minX() || point.x > frame.maxX() || point.y < frame.minY()
        || point.y > frame.maxY()) {
        event->ignore();
        return;
    }
    // Twelve screen points of slack: a click up to six points from a thin outline hits it.
    const auto element =
        PictureEditing::svgElementAtPoint(*overlay->picture.svg, point, frame, 12 / overlay->zoom);
    // A press inside the frame that meets no shape passes nullopt, which clears the selected
    // shape, and is still accepted.
    if (overlay->selectElement)
        overlay->selectElement(element ? std::optional<int>(*element) : std::nullopt);
    event->accept();
}

PictureLayer::Inputs pictureLayerInputs(WorkbookViewState &view,
                                        const excellayout::SheetGeometry &geometry,
                                        const zedaridev::Rect &visible, zedaridev::Point origin,
                                        double zoom, std::function<void()> changed) {
    EditorState &state = view.state();
    // The draft is applied first, so the click areas follow a picture that is being moved or
    // resized.
    const auto drafted = selectableDrawings(state, view.file().get().document, /*withDraft=*/true);
    const auto &selected = state.pictureSelection().selectedPicture().peek();

    const auto &sheets = view.workbook().sheets;
    // The index is tested at both ends while still signed, before the cast. An index outside the
    // list means no frozen panes instead of a read past the vector.
    const std::int64_t shown = state.sheetSelection().sheetIndex().peek();
    const std::optional<zedaridev::CellRef> freezePanes =
        shown >= 0 && shown < static_cast<std::int64_t>(sheets.size())
            ? sheets[static_cast<std::size_t>(shown)].freezePanes()
            : std::nullopt;

    PictureLayer::Inputs inputs;
    inputs.zoom = zoom;
    inputs.targets = PictureCommands::pictureHitTargets(
        drafted, geometry, visible, origin, selected,
        frozenSplit(geometry, freezePanes, state.display().focusFlags().peek()));
    inputs.select = thenNotify(
        [&view](const SourcePicture::ID &id) { PictureCommands::selectPicture(view, id); },
        changed);
    // Without a selection the inputs go back with their targets but no overlay, so the other
    // pictures stay clickable and the layer hides its overlay.
    const auto picture = draftedSelection(view, drafted);
    if (!picture)
        return inputs;
    PictureOverlay::Inputs overlay;
    overlay.picture = *picture;
    // Previewed bounds win over the frame from the geometry, so the overlay's frame follows the
    // draft.
    overlay.rect = draftBounds(view).value_or(geometry.pictureFrame(*picture));
    overlay.origin = {origin.x, origin.y};
    overlay.zoom = zoom;
    overlay.pointScale = state.viewportState().pointScale().peek();
    overlay.keepsAspect = view.pictures().keepsPictureAspect();
    overlay.pathEditing = state.pictureSelection().pathEditing().peek();
    // The state keeps the element as a 64-bit number and the overlay as an int; selectElement
    // below converts the other way, and none stays none in both directions.
    if (const auto element = state.pictureSelection().selectedPathElement().peek())
        overlay.selectedElement = static_cast<int>(*element);
    overlay.preview = thenNotify(
        [&view](PictureOverlay::Rect frame) { PictureCommands::previewFrame(view, frame); },
        changed);
    overlay.commit = thenNotify(
        [&view](PictureOverlay::Rect frame) { PictureCommands::commitFrame(view, frame); },
        changed);
    overlay.selectElement = thenNotify(
        [&view](std::optional<int> element) {
            view.state().pictureSelection().setSelectedPathElement(
                element ? std::optional<std::int64_t>(*element) : std::nullopt);
        },
        changed);
    overlay.previewSegments = thenNotify(
        [&view](std::vector<PictureOverlay::Segment> segments, int element) {
            PictureCommands::previewSegments(view, segments, element);
        },
        changed);
    overlay.commitSegments = thenNotify(
        [&view](std::vector<PictureOverlay::Segment> segments, int element) {
            PictureCommands::commitSegments(view, segments, element);
        },
        changed);
    // The layer shows its overlay when this value is present, so it is filled in just for a
    // selected picture.
    inputs.overlay = std::move(overlay);
    return inputs;
}

std::optional<PictureBar::Inputs> pictureBarInputs(WorkbookViewState &view,
                                                   std::weak_ptr<const void> window,
                                                   std::function<void()> changed) {
    EditorState &state = view.state();
    const auto drafted = draftedSelection(
        view, selectableDrawings(state, view.file().get().document, /*withDraft=*/true));
    // No value tells the caller that no picture is selected on the shown sheet, so there is
    // nothing for a bar to describe.
    if (!drafted)
        return std::nullopt;
    const auto stored = PictureCommands::selectedPicture(view);
    const excellayout::SheetGeometry geometry = view.geometry();

    PictureBar::Inputs inputs;
    // The kind and SVG come from the stored picture where there is one, while the size below comes
    // from the drafted one, so the fields follow a preview.
    inputs.picture = stored.value_or(*drafted);
    const zedaridev::Rect frame = draftBounds(view).value_or(geometry.pictureFrame(*drafted));
    inputs.size = {frame.width, frame.height};
    inputs.keepsAspect = view.pictures().keepsPictureAspect();
    inputs.setKeepsAspect =
        thenNotify([&view](bool keeps) { view.pictures().setKeepsPictureAspect(keeps); }, changed);
    inputs.pathEditing = state.pictureSelection().pathEditing().peek();
    // These must be the stored colours, because they serve as keys: displayedColor looks up the
    // pending colour for a key, and changeColor names the colour to replace.
    if (stored && stored->svg)
        inputs.colors = stored->svg->colors;
    inputs.showsShapeHint =
        inputs.pathEditing && !state.pictureSelection().selectedPathElement().peek();
    // Not wrapped in thenNotify: it answers a question, and the wrapper would drop the answer and
    // run `changed` each time a well is drawn.
    inputs.displayedColor = [&view](const std::string &color) {
        return PictureCommands::displayedColor(view.pictures(), color);
    };
    inputs.setSize = thenNotify(
        [&view](PictureBar::Size size) {
            // The picture and its frame are looked up when the request arrives, not when the
            // inputs were built, so the position is the present one. If the picture is gone,
            // nothing is committed.
            const auto picture = PictureCommands::selectedPicture(view);
            if (!picture)
                return;
            const zedaridev::Rect current =
                draftBounds(view).value_or(view.geometry().pictureFrame(*picture));
            // The top left corner stays and the size is replaced: a frame at (40, 30) of 100 by
            // 50, given 200 by 100, becomes (40, 30, 200, 100).
            PictureCommands::commitFrame(view, {current.x, current.y, size.width, size.height});
        },
        changed);
    inputs.togglePathEditing =
        thenNotify([&view] { PictureCommands::togglePathEditing(view); }, changed);
    // The window is captured as a weak pointer, so a closure kept in the bar does not keep the
    // window alive.
    inputs.changeColor = thenNotify(
        [&view, window](const std::string &oldColor, const std::string &newColor) {
            PictureCommands::changeColor(view, window, oldColor, newColor);
        },
        changed);
    inputs.done = thenNotify([&view] { PictureCommands::endPictureEditing(view); }, changed);
    return inputs;
}

} // namespace tavelle
