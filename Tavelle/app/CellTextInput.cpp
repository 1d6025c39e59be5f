/*
 * Runs the text editor used over a cell and in the formula bar. The latest input is kept as a
 * member: updates pull text, style and caret from it, and the user's changes go back through its
 * callbacks. A flag silences the change handlers while the code itself edits the document, so
 * those edits are not reported as typing. The keyboard is taken later from a timer, and queued
 * keys then pass through the same rules as live ones. A commit or cancel may delete the editor, so
 * nothing may touch it afterwards.
 */
#include "Tavelle/app/CellTextInput.h"

#include "Tavelle/app/RichCellText.h"

#include <QApplication>
#include <QFontDatabase>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace tavelle {

namespace {

/// Focus attempts after the first while the editor has no window, and the time between them.
constexpr int focusRetries = 8;
constexpr int focusRetryMilliseconds = 20;

bool isReturn(int key) {
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

QColor editorColor(const excelmodel::ExcelColor &color) {
    return QColor::fromRgbF(static_cast<float>(color.red), static_cast<float>(color.green),
                            static_cast<float>(color.blue), static_cast<float>(color.alpha));
}

} // namespace

// Shows plain text and style only; the runs come with the first update, because the applied
// revision still stands at -1. The signals are connected last, so this first filling reports
// nothing.
CellTextEditor::CellTextEditor(const CellTextInput &input, QWidget *parent)
    : QTextEdit(parent)
    , m_parent(input) {
    setAcceptRichText(false);
    setUndoRedoEnabled(true);
    setAttribute(Qt::WA_InputMethodEnabled);
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(13);
    setFont(font);
    // With no document margin, the viewport margins below are the whole space around the text.
    document()->setDocumentMargin(0);
    if (input.style)
        setViewportMargins(3, 1, 3, 1);
    else
        setViewportMargins(6, 6, 6, 6);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFrameShape(QFrame::NoFrame);
    setObjectName(input.style ? QStringLiteral("cell-input") : QStringLiteral("formula-input"));
    m_updatingRichText = true;
    assignText(QString::fromStdString(input.text ? input.text() : std::string()));
    m_updatingRichText = false;
    applyEditorStyle(input.style, *this);
    QObject::connect(this, &QTextEdit::textChanged, this, [this] { textDidChange(); });
    QObject::connect(this, &QTextEdit::cursorPositionChanged, this,
                     [this] { selectionDidChange(); });
    QObject::connect(this, &QTextEdit::selectionChanged, this, [this] { selectionDidChange(); });
}

CellTextEditor::~CellTextEditor() = default;

void CellTextEditor::applyEditorStyle(const std::optional<excelmodel::ExcelCellStyle> &style,
                                      QTextEdit &editor) {
    if (!style)
        return;
    const excelmodel::ExcelFont &font = style->font;
    editor.setLineWrapMode(style->wrapsText ? QTextEdit::WidgetWidth : QTextEdit::NoWrap);
    QTextOption option = editor.document()->defaultTextOption();
    option.setWrapMode(style->wrapsText ? QTextOption::WordWrap : QTextOption::NoWrap);
    switch (style->horizontal) {
    case excelmodel::ExcelHorizontalAlignment::center:
        option.setAlignment(Qt::AlignHCenter);
        break;
    case excelmodel::ExcelHorizontalAlignment::right:
        option.setAlignment(Qt::AlignRight);
        break;
    // Qt has no distributed or fill alignment, so the first is edited as justified and the second
    // as left.
    case excelmodel::ExcelHorizontalAlignment::justified:
    case excelmodel::ExcelHorizontalAlignment::distributed:
        option.setAlignment(Qt::AlignJustify);
        break;
    case excelmodel::ExcelHorizontalAlignment::left:
    case excelmodel::ExcelHorizontalAlignment::fill:
        option.setAlignment(Qt::AlignLeft);
        break;
    }
    editor.document()->setDefaultTextOption(option);

    QFont qfont(QString::fromStdString(font.name));
    // Qt rejects point sizes of zero or less, so such a size becomes 11.
    qfont.setPointSizeF(font.size > 0 ? font.size : 11);
    qfont.setBold(font.bold);
    qfont.setItalic(font.italic);
    editor.setFont(qfont);

    // Automatic black follows the light or dark palette; the typing format then names no
    // colour, so text typed into it reads back without one.
    const QPalette application = QApplication::palette(&editor);
    // Any text edit can be styled here, but only this class carries window colours of its own;
    // others take the application's palette.
    const auto *cellEditor = dynamic_cast<const CellTextEditor *>(&editor);
    const auto systemColors =
        cellEditor && cellEditor->m_systemColors
            ? *cellEditor->m_systemColors
            : std::pair(application.color(QPalette::Text), application.color(QPalette::Base));
    // Only fully opaque black counts as automatic; black at half opacity is kept as a colour of
    // its own.
    const bool black = font.color.red == 0 && font.color.green == 0 && font.color.blue == 0
                       && font.color.alpha == 1;
    QPalette palette = editor.palette();
    palette.setColor(QPalette::Text, black ? systemColors.first : editorColor(font.color));
    const auto *solid = style->fill.asSolid();
    palette.setColor(QPalette::Base, solid ? editorColor(solid->color) : systemColors.second);
    editor.setPalette(palette);
    editor.viewport()->setAutoFillBackground(true);

    QTextCharFormat typing;
    typing.setFontFamilies({qfont.family()});
    typing.setFontPointSize(qfont.pointSizeF());
    typing.setFontWeight(font.bold ? QFont::Bold : QFont::Normal);
    typing.setFontItalic(font.italic);
    if (!black)
        typing.setForeground(editorColor(font.color));
    typing.setFontUnderline(font.underline);
    typing.setFontStrikeOut(font.strikethrough);
    // The cell's format holds for its whole plain text and for text typed into an empty edit.
    QTextCursor all(editor.document());
    all.select(QTextCursor::Document);
    all.setCharFormat(typing);
    // An empty line has no characters to hold a format, so its block carries one.
    all.setBlockCharFormat(typing);
    editor.setCurrentCharFormat(typing);
}

void CellTextEditor::update(const CellTextInput &input) {
    // Replaced first, and even during a composition, so that a later focus attempt or key uses the
    // current callbacks.
    m_parent = input;
    const QString text = QString::fromStdString(input.text ? input.text() : std::string());

    if (!m_composing && m_appliedRichRevision != input.richRevision) {
        m_updatingRichText = true;
        // Filling the document moves the cursor, so the selection is noted first and fitted to the
        // new text below.
        const TextRange old = selectedRange();
        applyEditorStyle(input.style, *this);
        if (input.style && !input.runs.empty()) {
            const QTextCharFormat typing = currentCharFormat();
            makeAttributedText(*document(), input.runs, typing);
            setCurrentCharFormat(typing);
        }
        // Qt counts a closing paragraph mark as a character, so the text is one shorter. With 5
        // characters left, an old selection of 3 from position 4 shrinks to 1.
        const std::int64_t length = document()->characterCount() - 1;
        selectClamped({std::min(old.location, length),
                       std::min(old.length, std::max<std::int64_t>(0, length - old.location))});
        m_appliedRichRevision = input.richRevision;
        m_updatingRichText = false;
    }

    // Before the editor has taken the keyboard, the request is left for the focus step, which
    // applies it there.
    if (input.caret && input.caret->id != m_appliedCaret && m_focused && !m_composing) {
        m_appliedCaret = input.caret->id;
        m_updatingRichText = true;
        // The text must change before the range is applied. If "=SUM(" becomes "=SUM(A1" with a
        // range of 2 from position 5, the old text would cut that range to nothing.
        if (toPlainText() != text) {
            // One undoable step, as typing it would be.
            QTextCursor cursor(document());
            cursor.select(QTextCursor::Document);
            cursor.insertText(text, currentCharFormat());
        }
        if (!hasFocus())
            setFocus(Qt::OtherFocusReason);
        selectClamped(input.caret->range);
        m_updatingRichText = false;
    }

    // After ordinary typing the owner already holds the same text, so this runs only for a change
    // from elsewhere and leaves the user's undo steps alone otherwise.
    if (!m_composing && toPlainText() != text) {
        m_updatingRichText = true;
        assignText(text);
        m_updatingRichText = false;
    }

    // The first flag is never lowered, so the keyboard is taken this way once at most and later
    // focus changes are left alone. The pending flag keeps repeated updates from starting several
    // timers.
    if (!m_focused && !m_focusPending) {
        m_focusPending = true;
        QTimer::singleShot(0, this, [this] { focusEditor(0); });
    }
}

void CellTextEditor::setSystemColors(const QColor &text, const QColor &background) {
    const std::pair colors(text, background);
    if (m_systemColors == colors)
        return;
    m_systemColors = colors;
    // Makes the next update see a different revision, so the colours are applied even if the style
    // itself has not changed.
    m_appliedRichRevision = -1;
}

void CellTextEditor::assignText(const QString &text) {
    const QTextCharFormat typing = currentCharFormat();
    const TextRange kept = selectedRange();
    const bool undo = isUndoRedoEnabled();
    // Switching undo off also clears Qt's undo history, so earlier typing cannot be undone past
    // this point.
    document()->setUndoRedoEnabled(false);
    QTextCursor cursor(document());
    cursor.select(QTextCursor::Document);
    cursor.insertText(text, typing);
    document()->setUndoRedoEnabled(undo);
    // The caret stays where the user left it, as far as the new text reaches.
    selectClamped(kept);
    // Moving the caret makes Qt pick up the format at its new place, so the typing format is set
    // again last.
    setCurrentCharFormat(typing);
}

void CellTextEditor::focusEditor(int attempt) {
    // Attempts 0 to 8 wait about 160 ms in all. Giving up clears the pending flag, so the next
    // update can begin a new round.
    if (!isVisible()) {
        if (attempt < focusRetries)
            QTimer::singleShot(focusRetryMilliseconds, this,
                               [this, attempt] { focusEditor(attempt + 1); });
        else
            m_focusPending = false;
        return;
    }
    // Both flags are settled before any callback runs, so an update set off by a replayed key
    // starts no second attempt.
    m_focused = true;
    m_focusPending = false;
    setFocus(Qt::OtherFocusReason);
    const QueuedKeys events = m_parent.initialEvents ? m_parent.initialEvents() : QueuedKeys();
    // A caret request takes precedence over both the replay and selecting everything.
    if (m_parent.caret) {
        m_appliedCaret = m_parent.caret->id;
        selectClamped(m_parent.caret->range);
        return;
    }
    if (events.empty()) {
        selectAll();
        return;
    }
    // Replayed keys continue the draft from its end instead of replacing it.
    moveCursor(QTextCursor::End);
    // The queue is emptied before the replay, since a replayed key may delete this editor and the
    // same keys must not be replayed again.
    if (m_parent.setInitialEvents)
        m_parent.setInitialEvents({});
    const QPointer<CellTextEditor> alive(this);
    // A queued Return or Escape may close the editor; the keys after it then have nowhere to
    // go.
    for (const auto &queued : events) {
        if (!alive)
            return;
        // A copy of its own: the rules accept or ignore the event they are given.
        const std::unique_ptr<QKeyEvent> event(queued->clone());
        handleKey(event.get());
    }
}

// Gives the start and length only; which end the caret was on is lost.
TextRange CellTextEditor::selectedRange() const {
    const QTextCursor cursor = textCursor();
    return {cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart()};
}

// Fits any range to the text: with 5 characters, a length of 9 from position 3 becomes 2, and a
// negative start becomes 0. The caret lands at the end of the selection.
void CellTextEditor::selectClamped(TextRange range) {
    const std::int64_t length = document()->characterCount() - 1;
    const std::int64_t location = std::min(std::max<std::int64_t>(range.location, 0), length);
    const std::int64_t selected =
        std::min(std::max<std::int64_t>(range.length, 0), length - location);
    QTextCursor cursor(document());
    cursor.setPosition(static_cast<int>(location));
    cursor.setPosition(static_cast<int>(location + selected), QTextCursor::KeepAnchor);
    setTextCursor(cursor);
}

void CellTextEditor::textDidChange() {
    if (m_updatingRichText)
        return;
    if (m_parent.setText)
        m_parent.setText(toPlainText().toStdString());
    // The runs follow the text because the cell's handler syncs the pending edit, and the new
    // draft must already be stored by then.
    if (m_parent.style && m_parent.onRuns)
        m_parent.onRuns(documentTextRuns(*document()));
}

void CellTextEditor::selectionDidChange() {
    if (m_updatingRichText)
        return;
    const TextRange range = selectedRange();
    // Qt may send both connected signals for one movement; the second finds the same range and
    // stops here.
    if (range == m_reportedSelection)
        return;
    m_reportedSelection = range;
    if (m_parent.onTextSelection)
        m_parent.onTextSelection(range);
}

bool CellTextEditor::event(QEvent *event) {
    // Tab and Shift+Tab commit rather than move the focus between controls.
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Qt normally reports Shift+Tab as a key of its own, Backtab, so both codes are caught.
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            keyPressEvent(key);
            return true;
        }
    }
    return QTextEdit::event(event);
}

void CellTextEditor::keyPressEvent(QKeyEvent *event) {
    handleKey(event);
}

void CellTextEditor::handleKey(QKeyEvent *event) {
    // Accepted at the start so that keys dealt with here, even an Escape without a handler, do not
    // travel on to the parent widget.
    event->accept();
    if (m_composing) {
        // Return confirms the composition and goes no further.
        if (isReturn(event->key())) {
            // The event commits the composed text and carries no new preedit, so handling it also
            // ends the composing state. The next Return then commits the cell.
            QInputMethodEvent confirm;
            confirm.setCommitString(m_preedit);
            inputMethodEvent(&confirm);
            return;
        }
        QTextEdit::keyPressEvent(event);
        return;
    }
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    const bool alt = event->modifiers() & Qt::AltModifier;
    if (event->key() == Qt::Key_Escape) {
        if (m_parent.onCancel) {
            // Called through a copy, because the callback may delete the editor or replace the
            // stored input, which would destroy the function while it runs.
            const auto cancel = m_parent.onCancel;
            cancel();
            return;
        }
        return;
    }
    // An empty step means the key does not commit, which keeps it apart from 0, the step for
    // Return.
    std::optional<std::int64_t> step;
    if (isReturn(event->key()) && !alt)
        step = 0;
    else if (event->key() == Qt::Key_Backtab || (event->key() == Qt::Key_Tab && shift))
        step = -1;
    else if (event->key() == Qt::Key_Tab)
        step = 1;
    if (step) {
        if (m_parent.onCommit) {
            // Copied for the same reason as the cancel callback.
            const auto commit = m_parent.onCommit;
            commit(*step);
            return;
        }
        return;
    }
    if (isReturn(event->key())) {
        // Only Alt+Return gets here. The new block replaces any selection and reads back as a
        // single newline in the draft.
        textCursor().insertBlock();
        return;
    }
    QTextEdit::keyPressEvent(event);
}

void CellTextEditor::inputMethodEvent(QInputMethodEvent *event) {
    // The state is settled before Qt handles the event, because inserting committed text reports a
    // change at once, and an update that follows must already see whether a composition is still
    // open.
    m_preedit = event->preeditString();
    m_composing = !m_preedit.isEmpty();
    QTextEdit::inputMethodEvent(event);
}

} // namespace tavelle
