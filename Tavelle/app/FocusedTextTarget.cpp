/*
 * Routes an editing command to the text widget that has keyboard focus, if there is one in the
 * given window. runIfFocused asks focusedTextWidget for it, wraps it in a short-lived target and
 * calls the command through a member pointer; the command then goes through apply, which finds the
 * widget's kind. A false result tells the caller that the command is still unhandled.
 */
#include "Tavelle/app/FocusedTextTarget.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace tavelle {

namespace {

bool isTextWidget(const QWidget *widget) {
    return qobject_cast<const QLineEdit *>(widget) || qobject_cast<const QTextEdit *>(widget)
           || qobject_cast<const QPlainTextEdit *>(widget);
}

} // namespace

QWidget *FocusedTextTarget::focusedTextWidget(const QWidget *window) {
    QWidget *focused = QApplication::focusWidget();
    if (!focused || !isTextWidget(focused))
        return nullptr;
    // isAncestorOf stops at window borders, so a field in a separate dialog does not count, even
    // when `window` is the dialog's parent.
    if (window && focused != window && !window->isAncestorOf(focused))
        return nullptr;
    return focused;
}

bool FocusedTextTarget::runIfFocused(const QWidget *window, Command command) {
    QWidget *widget = focusedTextWidget(window);
    if (!widget)
        return false;
    FocusedTextTarget target(widget);
    (target.*command)();
    return true;
}

// The three kinds name their commands alike, so one generic call serves each.
template <typename Action>
void FocusedTextTarget::apply(Action &&action) {
    // At most one branch runs, as none of the three classes derives from another; a widget of
    // another kind falls through.
    if (auto *line = qobject_cast<QLineEdit *>(m_widget))
        action(*line);
    else if (auto *text = qobject_cast<QTextEdit *>(m_widget))
        action(*text);
    else if (auto *plain = qobject_cast<QPlainTextEdit *>(m_widget))
        action(*plain);
}

void FocusedTextTarget::undo() {
    apply([](auto &widget) { widget.undo(); });
}

void FocusedTextTarget::redo() {
    apply([](auto &widget) { widget.redo(); });
}

void FocusedTextTarget::copy() {
    apply([](auto &widget) { widget.copy(); });
}

void FocusedTextTarget::cut() {
    apply([](auto &widget) { widget.cut(); });
}

void FocusedTextTarget::paste() {
    if (auto *text = qobject_cast<QTextEdit *>(m_widget)) {
        // A rich text edit would take the clipboard's formatting too.
        text->insertPlainText(QApplication::clipboard()->text());
        return;
    }
    apply([](auto &widget) { widget.paste(); });
}

void FocusedTextTarget::selectAll() {
    apply([](auto &widget) { widget.selectAll(); });
}

} // namespace tavelle
