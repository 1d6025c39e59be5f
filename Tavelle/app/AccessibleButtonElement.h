#pragma once

#include <QAccessible>
#include <QRect>
#include <QString>

#include <functional>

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

    AccessibleButtonElement(Texts texts, std::function<void()> press, QAccessibleInterface *parent,
                            QRect frame)
        : m_texts(std::move(texts))
        , m_press(std::move(press))
        , m_parent(parent)
        , m_frame(frame) {}

    bool isValid() const override { return true; }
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
    QAccessible::State state() const override { return {}; }
    void *interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface
                   ? static_cast<QAccessibleActionInterface *>(this)
                   : nullptr;
    }

    QStringList actionNames() const override { return {pressAction()}; }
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

} // namespace tavelle
