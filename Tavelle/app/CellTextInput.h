#pragma once

#include "ExcelModel/ExcelCellStyle.h"
#include "Tavelle/state/EditorState.h"
#include "Tavelle/state/WorkbookViewState.h"
#include "ZedarIdev/cells/TextRun.h"

#include <QTextEdit>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QKeyEvent;

namespace tavelle {

/// What the window hands its text editor on every update: the cell editor over the focus cell
/// (with the cell's display style) or the formula bar's (without one). A value, rebuilt each
/// time; `CellTextEditor::update` brings a live editor in step with it.
struct CellTextInput {
    /// The edited text, read from and written to its owner.
    std::function<std::string()> text;
    std::function<void(const std::string &)> setText;
    /// Copies of the keys pressed before the editor had the keyboard; the editor replays them
    /// once, in order, and empties the list.
    std::function<QueuedKeys()> initialEvents;
    std::function<void(QueuedKeys)> setInitialEvents;
    /// The display style of the edited cell; none for the formula bar, which is plain text.
    std::optional<excelmodel::ExcelCellStyle> style;
    /// The rich text runs to show.
    std::vector<zedaridev::TextRun> runs;
    /// Raised whenever `runs` or `style` change; the editor applies them once per value.
    std::int64_t richRevision = 0;
    /// Applied once per request id.
    std::optional<DraftCaret> caret;
    std::function<void(TextRange)> onTextSelection;
    /// Told the runs after every change of the text; only with a style.
    std::function<void(std::vector<zedaridev::TextRun>)> onRuns;
    /// 0 for Return or Enter, 1 for Tab, -1 for Shift+Tab.
    std::function<void(std::int64_t)> onCommit;
    std::function<void()> onCancel;
};

/// The rich text editor shown over a cell being edited and in the formula bar. Every text
/// position it reports or takes is in UTF-16 units. Return and Enter commit with 0, Tab with 1,
/// Shift+Tab with -1, Escape cancels, Alt+Return inserts a line break; while an input method
/// composes, keys go to the composition (Return confirms it). The editor takes the keyboard one
/// event-loop turn after it is made, retrying eight times 20 ms apart while it has no window,
/// and then replays the queued keys or selects the whole text.
///
/// Object name "cell-input" with a style, "formula-input" without. Main thread only.
class CellTextEditor : public QTextEdit {
public:
    explicit CellTextEditor(const CellTextInput &input, QWidget *parent = nullptr);
    ~CellTextEditor() override;

    /// Brings the editor in step with a new value: callbacks always; style and runs when the
    /// rich revision changed; a caret request not yet applied (once focused); the text when it
    /// differs; and a focus attempt when none is made or pending. Style, runs, caret and text
    /// wait while a composition is in progress.
    void update(const CellTextInput &input);

    /// The last rich revision and caret request applied, -1 before any.
    std::int64_t appliedRichRevision() const { return m_appliedRichRevision; }
    std::int64_t appliedCaret() const { return m_appliedCaret; }
    /// Whether the editor has taken the keyboard once.
    bool focused() const { return m_focused; }
    /// The space around the text: 3 by 1 points over a cell, 6 by 6 in the formula bar.
    QMargins insets() const { return viewportMargins(); }
    /// Whether an input method is composing.
    bool composing() const { return m_composing; }

    /// The text and background colours that stand for automatic black and for no fill: the
    /// window's appearance, which may differ from the application's palette. Applied with the
    /// next style.
    void setSystemColors(const QColor &text, const QColor &background);

    /// Applies a cell's display style to an editor (nothing without one): wrapping, font,
    /// colour (black as the system text colour), fill, alignment, underline and
    /// strikethrough of the typing format.
    static void applyEditorStyle(const std::optional<excelmodel::ExcelCellStyle> &style,
                                 QTextEdit &editor);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    bool event(QEvent *event) override;

private:
    void focusEditor(int attempt);
    void selectClamped(TextRange range);
    TextRange selectedRange() const;
    void textDidChange();
    void selectionDidChange();
    /// Sets the whole text without an undo step or a report, in the typing format.
    void assignText(const QString &text);
    /// Runs a key through the editor's rules. A commit or cancel may delete the editor.
    void handleKey(QKeyEvent *event);

    CellTextInput m_parent;
    std::int64_t m_appliedRichRevision = -1;
    std::int64_t m_appliedCaret = -1;
    bool m_updatingRichText = false;
    bool m_focused = false;
    bool m_focusPending = false;
    bool m_composing = false;
    QString m_preedit;
    TextRange m_reportedSelection{-1, -1};
    std::optional<std::pair<QColor, QColor>> m_systemColors;
};

} // namespace tavelle
