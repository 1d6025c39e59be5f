/*
 * Lets a widget expose parts that are not widgets themselves to assistive technology as buttons.
 * AccessibleElementsWidget stands for the widget and answers each question about its children from
 * the list its callback returns, in place of the child widgets QAccessibleWidget would report.
 * AccessibleButtonElement is one such child: a leaf with fixed texts and frame that passes a press
 * on to a callback. Neither class deletes the interfaces it points to, so whoever builds the
 * elements has to manage their lifetime.
 */
#pragma once

#include <QAccessible>
#include <QAccessibleWidget>
#include <QRect>
#include <QString>

#include <algorithm>
#include <functional>
#include <vector>

namespace tavelle {

/// A button without a widget of its own, exposed as a child of another accessibility element:
/// a name, a value and an identifier (user text) fixed at creation, a frame on screen, and a
/// press that runs `press` (a press without one does nothing, and still counts as handled).
class AccessibleButtonElement final : public QAccessibleInterface,
                                      public QAccessibleActionInterface {
public:
    struct Texts {
        QString name;
        QString value;
        QString identifier;
    };

    // The parent must not be null and has to outlive the element, since window() calls it without
    // a check. The frame is a copy in screen coordinates, so an element has to be rebuilt when its
    // button moves.
    AccessibleButtonElement(Texts texts, std::function<void()> press, QAccessibleInterface *parent,
                            QRect frame)
        : m_texts(std::move(texts))
        , m_press(std::move(press))
        , m_parent(parent)
        , m_frame(frame) {}

    bool isValid() const override { return true; }
    // There is no QObject behind the element, which is why the window has to come from the parent.
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_parent->window(); }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *parent() const override { return m_parent; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QString text(QAccessible::Text kind) const override {
        switch (kind) {
        case QAccessible::Name:
            return m_texts.name;
        case QAccessible::Value:
            return m_texts.value;
        case QAccessible::UserText:
            return m_texts.identifier;
        default:
            return {};
        }
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override { return m_frame; }
    QAccessible::Role role() const override { return QAccessible::Button; }
    // A default state sets no flags, so the button is reported as neither disabled nor invisible,
    // and not as focusable either.
    QAccessible::State state() const override { return {}; }
    // The cast matters: with two base classes the action part lies at its own address, and Qt
    // turns the void pointer straight back into a QAccessibleActionInterface. Returning plain this
    // would hand over the wrong base.
    void *interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface
                   ? static_cast<QAccessibleActionInterface *>(this)
                   : nullptr;
    }

    QStringList actionNames() const override { return {pressAction()}; }
    // Press is the one action offered; other names are ignored.
    void doAction(const QString &name) override {
        if (name == pressAction() && m_press)
            m_press();
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    Texts m_texts;
    std::function<void()> m_press;
    QAccessibleInterface *m_parent;
    QRect m_frame;
};

/// A widget's accessibility interface whose children are elements the widget builds itself,
/// asked for through `elements` each time they are needed.
class AccessibleElementsWidget : public QAccessibleWidget {
public:
    using Elements = std::function<const std::vector<QAccessibleInterface *> &()>;

    // The callback must be set, because calling an empty std::function throws. It returns a
    // reference, so the list has to outlive the call that reads it.
    AccessibleElementsWidget(QWidget *widget, QAccessible::Role role, Elements elements)
        : QAccessibleWidget(widget, role)
        , m_elements(std::move(elements)) {}

    int childCount() const override { return static_cast<int>(m_elements().size()); }
    QAccessibleInterface *child(int index) const override {
        // Fetched once, so the range check and the access use the same list.
        const auto &elements = m_elements();
        return index >= 0 && index < static_cast<int>(elements.size())
                   ? elements[static_cast<std::size_t>(index)]
                   : nullptr;
    }
    // Compares pointers, so an element from an earlier build of the list gives -1.
    int indexOfChild(const QAccessibleInterface *child) const override {
        const auto &elements = m_elements();
        const auto found = std::find(elements.begin(), elements.end(), child);
        return found == elements.end() ? -1 : static_cast<int>(found - elements.begin());
    }
    // Takes screen coordinates, like the elements' frames. Where frames overlap the first in the
    // list wins, and a point outside all of them gives null even if it lies within the widget.
    QAccessibleInterface *childAt(int x, int y) const override {
        for (QAccessibleInterface *element : m_elements())
            if (element->rect().contains(x, y))
                return element;
        return nullptr;
    }

private:
    Elements m_elements;
};

} // namespace tavelle
