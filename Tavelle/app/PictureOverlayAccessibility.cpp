/*
 * Presents the overlay to assistive technologies as a group whose children are the frame and its
 * handles or nodes, none of which is a widget. Qt reaches the group through the installed factory,
 * and the group asks the overlay for a child interface by index. A child stores only the overlay
 * and its index and looks up kind and area at each question. The overlay keeps the interfaces it
 * has handed out and, when new inputs change the number or kinds of elements, deletes them before
 * announcing the change.
 */
#include "Tavelle/app/PictureOverlay.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCoreApplication>

#include <algorithm>
#include <cstddef>

namespace tavelle {

namespace {

using Kind = PictureOverlay::AccessibleElement::Kind;

QString overlayText(const char *text) {
    return QCoreApplication::translate("PictureOverlay", text);
}

/// One element of the overlay, by its place in `PictureOverlay::accessibleElements`: its area is
/// read from the overlay when asked, so it follows previews without being rebuilt.
class PictureOverlayElement final : public QAccessibleInterface {
public:
    // `index` must not be negative, which `accessibleElement` checks before it makes one;
    // `isValid` tests only the upper end.
    PictureOverlayElement(PictureOverlay *overlay, int index)
        : m_overlay(overlay)
        , m_index(index) {}

    PictureOverlay *overlay() const { return m_overlay; }
    int index() const { return m_index; }

    bool isValid() const override {
        return static_cast<std::size_t>(m_index) < m_overlay->accessibleElements().size();
    }
    // An element has no QObject behind it, so it has to be registered with QAccessible by itself,
    // and its window comes from the parent.
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return parent()->window(); }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *parent() const override {
        return QAccessible::queryAccessibleInterface(m_overlay);
    }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }

    QString text(QAccessible::Text text) const override {
        // The index can lie past the end once the list has become shorter, so each lookup of the
        // element is guarded this way.
        if (!isValid())
            return {};
        const Kind kind = element().kind;
        if (text == QAccessible::UserText)
            return kind == Kind::picture ? QStringLiteral("selected-picture") : QString();
        if (text != QAccessible::Name)
            return {};
        switch (kind) {
        case Kind::picture: {
            const std::string &name = m_overlay->inputs().picture.name;
            return name.empty() ? overlayText("Picture") : QString::fromStdString(name);
        }
        case Kind::resizeHandle:
            return overlayText("Resize Picture");
        case Kind::anchorPoint:
            return overlayText("Anchor Point");
        case Kind::controlPoint:
            return overlayText("Control Point");
        }
        return {};
    }
    void setText(QAccessible::Text, const QString &) override {}

    QRect rect() const override {
        if (!isValid())
            return {};
        const QRectF area = element().area;
        // The position is mapped to the screen and the result rounded outwards to whole pixels, so
        // the reported area never cuts into the real one.
        return QRectF(m_overlay->mapToGlobal(area.topLeft()), area.size()).toAlignedRect();
    }
    /// The frame is a picture; handles and nodes are grips, which a drag moves.
    QAccessible::Role role() const override {
        return isValid() && element().kind == Kind::picture ? QAccessible::Graphic
                                                            : QAccessible::Grip;
    }
    QAccessible::State state() const override {
        QAccessible::State state;
        if (isValid() && element().kind == Kind::picture) {
            state.selectable = true;
            state.selected = true;
        }
        return state;
    }

private:
    // Call only after `isValid`: the index is not checked here.
    const PictureOverlay::AccessibleElement &element() const {
        return m_overlay->accessibleElements()[static_cast<std::size_t>(m_index)];
    }

    PictureOverlay *m_overlay;
    int m_index;
};

/// The overlay as a group of its elements; the widget has no child widgets of its own.
class PictureOverlayAccessible final : public QAccessibleWidget {
public:
    explicit PictureOverlayAccessible(PictureOverlay *overlay)
        : QAccessibleWidget(overlay, QAccessible::Grouping)
        , m_overlay(overlay) {}

    int childCount() const override {
        return static_cast<int>(m_overlay->accessibleElements().size());
    }
    QAccessibleInterface *child(int index) const override {
        return m_overlay->accessibleElement(index);
    }
    int indexOfChild(const QAccessibleInterface *child) const override {
        const auto *element = dynamic_cast<const PictureOverlayElement *>(child);
        // An interface of another type, of another overlay or with an outdated index is not a
        // child, and Qt expects -1 for that.
        return element && element->overlay() == m_overlay && element->isValid() ? element->index()
                                                                                : -1;
    }
    /// The topmost element at a screen point: later elements lie above earlier ones.
    QAccessibleInterface *childAt(int x, int y) const override {
        const QPointF at = m_overlay->mapFromGlobal(QPointF(x, y));
        const auto &elements = m_overlay->accessibleElements();
        // Counts down without the unsigned index wrapping: with five elements it visits 4 to 0.
        // The frame, at 0, comes last, so a handle lying over it is found first.
        for (std::size_t i = elements.size(); i-- > 0;)
            if (elements[i].area.contains(at))
                return m_overlay->accessibleElement(static_cast<int>(i));
        return nullptr;
    }

private:
    PictureOverlay *m_overlay;
};

} // namespace

QAccessibleInterface *PictureOverlay::makeInterface(const QString &, QObject *object) {
    // Qt offers the factory other objects as well; null says that this one is not ours.
    if (auto *overlay = dynamic_cast<PictureOverlay *>(object))
        return new PictureOverlayAccessible(overlay);
    return nullptr;
}

QAccessibleInterface *PictureOverlay::accessibleElement(int index) {
    const std::size_t count = accessibleElements().size();
    if (index < 0 || static_cast<std::size_t>(index) >= count)
        return nullptr;
    // The vector has to reach its full size before the reference below is taken, since growing it
    // could move the entries.
    m_accessibleInterfaces.resize(count, nullptr);
    QAccessibleInterface *&element = m_accessibleInterfaces[static_cast<std::size_t>(index)];
    if (!element) {
        element = new PictureOverlayElement(this, index);
        // Registration hands the interface to QAccessible, so it is released by
        // `deleteAccessibleInterface` and not by a plain delete.
        QAccessible::registerAccessibleInterface(element);
    }
    return element;
}

void PictureOverlay::refreshAccessibleElements() {
    const std::optional<std::vector<AccessibleElement>> previous = std::move(m_accessibleElements);
    // A moved-from optional still counts as holding a value, so without the reset the old cache
    // would pass for a current one.
    m_accessibleElements.reset();
    // Nobody holds an element: the next question works them out.
    if (m_accessibleInterfaces.empty())
        return;
    const std::vector<AccessibleElement> &now = accessibleElements();
    const bool sameKinds =
        previous && previous->size() == now.size()
        && std::equal(now.begin(), now.end(), previous->begin(),
                      [](const AccessibleElement &a, const AccessibleElement &b) {
                          return a.kind == b.kind;
                      });
    // Moving or resizing keeps one frame and four handles, so the interfaces stay and report their
    // new areas. Going to an outline with three nodes turns five elements into four, and they are
    // discarded.
    if (sameKinds)
        return;
    // Discarding comes before the event, so that a client asking in response gets interfaces for
    // the new elements.
    discardAccessibleElements();
    QAccessibleEvent changed(this, QAccessible::ObjectReorder);
    QAccessible::updateAccessibility(&changed);
}

void PictureOverlay::discardAccessibleElements() {
    for (QAccessibleInterface *element : m_accessibleInterfaces)
        if (element)
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(element));
    // Emptying the list also tells the next refresh that no interface is held, so it need not work
    // out the elements.
    m_accessibleInterfaces.clear();
}

} // namespace tavelle
