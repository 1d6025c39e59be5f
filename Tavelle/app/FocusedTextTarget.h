#pragma once

class QWidget;

namespace tavelle {

/// The text commands of a text widget with keyboard focus: a line edit, a text edit or a plain
/// text edit. The window's Undo, Redo, Copy, Cut, Paste and Select All go to it before they
/// reach the document.
class FocusedTextTarget {
public:
    using Command = void (FocusedTextTarget::*)();

    /// The application's focused widget when it is a text widget inside `window` (anywhere when
    /// `window` is null); null otherwise.
    static QWidget *focusedTextWidget(const QWidget *window = nullptr);
    /// Runs `command` on the focused text widget inside `window`; false when there is none.
    static bool runIfFocused(const QWidget *window, Command command);

    /// Over `widget`, a text widget of one of the three kinds; other widgets ignore every
    /// command.
    explicit FocusedTextTarget(QWidget *widget)
        : m_widget(widget) {}

    void undo();
    void redo();
    void copy();
    void cut();
    /// Pastes the clipboard's text as plain text.
    void paste();
    void selectAll();

private:
    template <typename Action>
    void apply(Action &&action);

    QWidget *m_widget;
};

} // namespace tavelle
