/*
 * Drives a real text editor widget with key presses, an input method event and repeated updates,
 * and compares what it shows with what it reports to its owner. The owner here is a plain record:
 * it hands the editor callbacks that read and write the record's own text and key queue, so typing
 * in the widget changes the record. New text, caret requests and revisions reach an open editor
 * through another update call. The last test takes the long way round, from a saved workbook
 * through the view state and an edit to a written package, which a Python script then inspects.
 */
#include "Tavelle/app/CellTextInput.h"

#include "ExcelRendering/ExcelCanvasRenderer.h"
#include "Tavelle/app/CellEditBinding.h"
#include "Tavelle/state/EditorEditing.h"
#include "Tavelle/state/WorkbookViewState.h"
#include "ZedarIdev/cells/CellValue.h"
#include "ZedarIdev/sheet/Sheet.h"
#include "ZedarIdev/tests/support/TestData.h"
#include "ZedarIdev/workbook/Workbook.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

namespace {

using tavelle::CellTextEditor;
using tavelle::CellTextInput;
using tavelle::DraftCaret;
using tavelle::TextRange;
using zedaridev::TextRun;

/// A key press as the grid queues it.
std::shared_ptr<const QKeyEvent>
queuedKey(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString &text = {}) {
    return std::make_shared<const QKeyEvent>(QEvent::KeyPress, key, modifiers, text);
}

/// The key presses that type `text`, one ASCII character each.
tavelle::QueuedKeys typedKeys(std::string_view text) {
    tavelle::QueuedKeys keys;
    // Qt numbers a letter key by its capital, so 'a' becomes code 0x41 with the text "a". Digits
    // and signs such as '=' have no other case and keep their own code.
    for (const char character : text)
        keys.push_back(queuedKey(QChar(character).toUpper().unicode(), Qt::NoModifier,
                                 QString(QChar(character))));
    return keys;
}

tavelle::QueuedKeys operator+(tavelle::QueuedKeys first, const tavelle::QueuedKeys &second) {
    // The keys of `second` go behind those of `first`, since the editor replays the queue from
    // front to back.
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

/// The owner of an edit: the draft, the queued keys and what the editor reported.
struct EditRecord {
    // Both the starting text and the result: the editor reads it through `text` and writes it back
    // through `setText`.
    std::string text;
    tavelle::QueuedKeys queued;
    // The step of each commit in order of arrival: 0 for Return, 1 for Tab, -1 for Shift+Tab.
    std::vector<std::int64_t> commits;
    int cancels = 0;
    std::vector<TextRange> selections;
    std::vector<std::vector<TextRun>> reportedRuns;

    // The callbacks capture this record by address, so it must stay in place and outlive the
    // editor. The tests declare the record first, which destroys it last. A style makes a cell's
    // editor, no style the formula bar's.
    CellTextInput
    input(std::optional<excelmodel::ExcelCellStyle> style = excelmodel::ExcelCellStyle()) {
        CellTextInput input;
        input.text = [this] { return text; };
        input.setText = [this](const std::string &value) { text = value; };
        input.initialEvents = [this] { return queued; };
        // The editor clears the queue through this callback, which lets a test see that the keys
        // were taken over.
        input.setInitialEvents = [this](tavelle::QueuedKeys events) { queued = std::move(events); };
        input.style = std::move(style);
        input.onTextSelection = [this](TextRange range) { selections.push_back(range); };
        input.onRuns = [this](std::vector<TextRun> runs) { reportedRuns.push_back(runs); };
        input.onCommit = [this](std::int64_t step) { commits.push_back(step); };
        input.onCancel = [this] { ++cancels; };
        return input;
    }
};

/// A shown editor that has taken the keyboard.
std::unique_ptr<CellTextEditor> openEditor(CellTextInput input) {
    auto editor = std::make_unique<CellTextEditor>(input);
    editor->resize(200, 40);
    editor->show();
    // The update comes after show so that the request for the keyboard meets a widget that has a
    // window. Processing events then delivers what both calls left pending, before the caller
    // looks at focus or text.
    editor->update(input);
    QApplication::processEvents();
    return editor;
}

TextRange selected(const CellTextEditor &editor) {
    // Start and length drop the direction of the selection. A bare caret after the third character
    // gives {3, 0}, all of "hello" gives {0, 5}.
    const QTextCursor cursor = editor.textCursor();
    return {cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart()};
}

// Queued keys must add to the existing text. With "x" in the cell, "=1+2" gives "x=1+2"; had the
// whole text been selected, as it is without queued keys, the "x" would be lost.
TEST(CellTextInput, ReplaysQueuedKeysInOrderAtTheEnd) {
    struct Case {
        const char *name;
        std::string start;
        tavelle::QueuedKeys queued;
        std::string text;
        std::vector<std::int64_t> commits;
        int cancels;
    };
    // A queue of one key without text, to be joined to typed characters with `+`. The editor can
    // go by its code and modifiers alone.
    const auto key = [](int code, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        return tavelle::QueuedKeys{queuedKey(code, modifiers)};
    };
    // The last row traced: "x" and "y" make "xy", Shift+Home selects both characters back to the
    // start, and "z" replaces them, leaving "z".
    const Case cases[] = {
        {"typed a into an empty edit", "", typedKeys("a"), "a", {}, 0},
        {"several keys in order", "x", typedKeys("=1+2"), "x=1+2", {}, 0},
        {"a queued Return commits", "", typedKeys("4") + key(Qt::Key_Return), "4", {0}, 0},
        {"a queued Escape cancels", "", typedKeys("4") + key(Qt::Key_Escape), "4", {}, 1},
        {"a queued Shift+Tab commits -1",
         "",
         typedKeys("b") + key(Qt::Key_Backtab, Qt::ShiftModifier),
         "b",
         {-1},
         0},
        {"Backspace deletes", "", typedKeys("ab") + key(Qt::Key_Backspace), "a", {}, 0},
        {"Alt+Return breaks the line",
         "",
         typedKeys("a") + key(Qt::Key_Return, Qt::AltModifier) + typedKeys("b"),
         "a\nb",
         {},
         0},
        // Keys without characters count too: the arrow moves the caret before the next one.
        {"an arrow between characters",
         "",
         typedKeys("ab") + key(Qt::Key_Left) + typedKeys("c"),
         "acb",
         {},
         0},
        {"Shift+Home selects what the next key replaces",
         "x",
         typedKeys("y") + key(Qt::Key_Home, Qt::ShiftModifier) + typedKeys("z"),
         "z",
         {},
         0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EditRecord record;
        record.text = c.start;
        record.queued = c.queued;
        const auto editor = openEditor(record.input());
        EXPECT_TRUE(editor->focused());
        EXPECT_EQ(record.text, c.text);
        // Keys left in the queue would be offered again the next time the editor reads it.
        EXPECT_TRUE(record.queued.empty());
        EXPECT_EQ(record.commits, c.commits);
        EXPECT_EQ(record.cancels, c.cancels);
    }
}

// With everything selected, the first character typed replaces the old content.
TEST(CellTextInput, WithoutQueuedKeysSelectsTheWholeText) {
    EditRecord record;
    record.text = "hello";
    const auto editor = openEditor(record.input());
    EXPECT_EQ(selected(*editor), (TextRange{0, 5}));
    // Stops here when nothing was reported, because `back` on an empty vector is undefined.
    ASSERT_FALSE(record.selections.empty());
    EXPECT_EQ(record.selections.back(), (TextRange{0, 5}));
}

// The location is brought into the text first, then the length is cut to what remains. In "abcde",
// {40, 3} becomes {5, 0} and {3, 10} becomes {3, 2}, while {-3, 2} becomes {0, 2}: a negative
// start moves to 0 without shortening the length.
TEST(CellTextInput, CaretRequestsAreClampedAndAppliedOncePerId) {
    struct Case {
        const char *name;
        TextRange requested;
        TextRange expected;
    };
    const Case cases[] = {
        {"inside", {1, 2}, {1, 2}},           {"past the end", {40, 3}, {5, 0}},
        {"negative length", {2, -4}, {2, 0}}, {"negative location", {-3, 2}, {0, 2}},
        {"too long", {3, 10}, {3, 2}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EditRecord record;
        record.text = "abcde";
        const auto editor = openEditor(record.input());
        // The editor opened without a caret request, so the selection checked below comes from
        // this second update and not from the opening, which selects all.
        CellTextInput input = record.input();
        input.caret = DraftCaret{7, c.requested};
        editor->update(input);
        EXPECT_EQ(selected(*editor), c.expected);
        EXPECT_EQ(editor->appliedCaret(), 7);
    }

    // The same id again changes the text but leaves the caret where the user put it.
    EditRecord record;
    record.text = "abcde";
    const auto editor = openEditor(record.input());
    CellTextInput input = record.input();
    input.caret = DraftCaret{3, {1, 0}};
    editor->update(input);
    editor->moveCursor(QTextCursor::End);
    record.text = "abcdef";
    editor->update(input);
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("abcdef"));
    // 5 is the end of the old text, where the user left the caret. A repeated request would have
    // put it back at 1, and following the new text would have put it at 6.
    EXPECT_EQ(selected(*editor), (TextRange{5, 0}));
}

TEST(CellTextInput, CaretRequestReplacesTheTextAsOneUndoStep) {
    EditRecord record;
    record.text = "=SUM(";
    const auto editor = openEditor(record.input());
    record.text = "=SUM(A1";
    CellTextInput input = record.input();
    // Position 7 exists in the new text but not in the old one of five characters. The text must
    // therefore be replaced before the caret is clamped, or the caret would stop at 5.
    input.caret = DraftCaret{1, {7, 0}};
    editor->update(input);
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("=SUM(A1"));
    EXPECT_EQ(selected(*editor), (TextRange{7, 0}));
    // A single undo has to bring back the old formula. Setting the document's plain text afresh
    // would have cleared the undo history.
    editor->undo();
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("=SUM("));
}

TEST(CellTextInput, KeysCommitCancelAndBreakLines) {
    struct Case {
        const char *name;
        int code;
        Qt::KeyboardModifiers modifiers;
        std::vector<std::int64_t> commits;
        int cancels;
        QString text;
    };
    // Qt reports Shift+Tab as the separate key Backtab. Alt changes the meaning of Return but not
    // that of Tab.
    const Case cases[] = {
        {"Return", Qt::Key_Return, Qt::NoModifier, {0}, 0, QStringLiteral("ab")},
        {"Enter", Qt::Key_Enter, Qt::KeypadModifier, {0}, 0, QStringLiteral("ab")},
        {"Tab", Qt::Key_Tab, Qt::NoModifier, {1}, 0, QStringLiteral("ab")},
        {"Shift+Tab", Qt::Key_Backtab, Qt::ShiftModifier, {-1}, 0, QStringLiteral("ab")},
        {"Alt+Tab still commits", Qt::Key_Tab, Qt::AltModifier, {1}, 0, QStringLiteral("ab")},
        {"Escape", Qt::Key_Escape, Qt::NoModifier, {}, 1, QStringLiteral("ab")},
        {"Alt+Return", Qt::Key_Return, Qt::AltModifier, {}, 0, QStringLiteral("ab\n")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EditRecord record;
        record.text = "ab";
        const auto editor = openEditor(record.input());
        // Opening selected the whole text, so without this move Alt+Return would replace "ab" with
        // the line break instead of adding to it.
        editor->moveCursor(QTextCursor::End);
        QTest::keyClick(editor.get(), static_cast<Qt::Key>(c.code), c.modifiers);
        EXPECT_EQ(record.commits, c.commits);
        EXPECT_EQ(record.cancels, c.cancels);
        EXPECT_EQ(editor->toPlainText(), c.text);
    }

    // Without callbacks the keys do nothing.
    EditRecord record;
    record.text = "ab";
    CellTextInput silent = record.input();
    silent.onCommit = nullptr;
    silent.onCancel = nullptr;
    const auto editor = openEditor(silent);
    // One editor takes all three keys in turn. The focus check afterwards matters for Tab, which
    // by Qt's default moves the focus to another widget, and the text check shows that neither a
    // tab nor a line break went in.
    for (const Qt::Key code : {Qt::Key_Return, Qt::Key_Tab, Qt::Key_Escape})
        QTest::keyClick(editor.get(), code);
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("ab"));
    EXPECT_TRUE(editor->hasFocus());
}

TEST(CellTextInput, ReturnDuringCompositionOnlyConfirmsIt) {
    EditRecord record;
    const auto editor = openEditor(record.input());
    // "ka" is preedit text, shown but not yet part of the document, and the event carries no
    // commit string.
    QInputMethodEvent compose(QStringLiteral("ka"), {});
    QApplication::sendEvent(editor.get(), &compose);
    EXPECT_TRUE(editor->composing());

    // Style, runs and text wait while the composition lasts.
    const std::int64_t applied = editor->appliedRichRevision();
    CellTextInput input = record.input();
    input.richRevision = applied + 5;
    editor->update(input);
    EXPECT_EQ(editor->appliedRichRevision(), applied);

    // Return ends the composition and its text goes into the draft, but the edit stays open: no
    // commit is recorded.
    QTest::keyClick(editor.get(), Qt::Key_Return);
    EXPECT_TRUE(record.commits.empty());
    EXPECT_FALSE(editor->composing());
    EXPECT_EQ(record.text, "ka");
    // The same input as before is now accepted, so an update held back by a composition takes
    // effect when it is passed again.
    editor->update(input);
    EXPECT_EQ(editor->appliedRichRevision(), applied + 5);
}

TEST(CellTextInput, ReportsTextRunsAndSelection) {
    EditRecord record;
    excelmodel::ExcelCellStyle style;
    style.font.name = "DejaVu Sans";
    style.font.size = 12;
    record.text = "ab";
    CellTextInput input = record.input(style);
    // One bold run in a theme colour covers the whole text. The "c" typed at its end takes over
    // that format, so the report must hold a single run "abc" and not a second run for the new
    // character.
    input.runs = {{"ab",
                   zedaridev::Font("DejaVu Sans", 12, true, false, std::nullopt, false,
                                   zedaridev::Color::theme(3)),
                   std::nullopt}};
    input.richRevision = 1;
    const auto editor = openEditor(input);
    editor->moveCursor(QTextCursor::End);
    QTest::keyClicks(editor.get(), QStringLiteral("c"));
    EXPECT_EQ(record.text, "abc");
    ASSERT_FALSE(record.reportedRuns.empty());
    const auto &runs = record.reportedRuns.back();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].text, "abc");
    // The colour must come back as the theme index it was given as, not as a fixed colour worked
    // out for display.
    EXPECT_EQ(runs[0].font->color, zedaridev::Color::theme(3));
    EXPECT_TRUE(runs[0].font->bold);
    EXPECT_EQ(record.selections.back(), (TextRange{3, 0}));

    // The bar's editor reports no runs.
    EditRecord plain;
    const auto bar = openEditor(plain.input(std::nullopt));
    QTest::keyClicks(bar.get(), QStringLiteral("=1"));
    EXPECT_EQ(plain.text, "=1");
    EXPECT_TRUE(plain.reportedRuns.empty());
}

TEST(CellTextInput, StyleOfTheCellAndOfTheBar) {
    EditRecord record;
    const auto bar = openEditor(record.input(std::nullopt));
    EXPECT_EQ(bar->objectName(), QStringLiteral("formula-input"));
    EXPECT_EQ(bar->font().pointSizeF(), 13);
    // Accepts either the request for a fixed pitch or the font that Qt really picked, since the
    // two depend on the fonts installed.
    EXPECT_TRUE(bar->font().fixedPitch() || QFontInfo(bar->font()).fixedPitch());
    EXPECT_EQ(bar->insets(), QMargins(6, 6, 6, 6));

    excelmodel::ExcelCellStyle style;
    style.font.name = "DejaVu Serif";
    style.font.size = 12;
    style.font.bold = true;
    style.font.underline = true;
    style.fill = excelmodel::ExcelFill::solid(excelmodel::ExcelColor::fromHex("FFFF00"));
    style.horizontal = excelmodel::ExcelHorizontalAlignment::center;
    const auto cell = openEditor(record.input(style));
    EXPECT_EQ(cell->objectName(), QStringLiteral("cell-input"));
    EXPECT_EQ(cell->insets(), QMargins(3, 1, 3, 1));
    EXPECT_EQ(cell->font().family(), QStringLiteral("DejaVu Serif"));
    EXPECT_TRUE(cell->font().bold());
    EXPECT_TRUE(cell->currentCharFormat().fontUnderline());
    EXPECT_EQ(cell->palette().color(QPalette::Base), QColor(255, 255, 0));
    EXPECT_EQ(cell->document()->defaultTextOption().alignment(), Qt::AlignHCenter);
    // Black text follows the palette, any other colour is kept.
    EXPECT_EQ(cell->palette().color(QPalette::Text),
              QApplication::palette(cell.get()).color(QPalette::Text));
    // Without a foreground of its own the text is painted in the palette's text colour.
    EXPECT_FALSE(cell->currentCharFormat().hasProperty(QTextFormat::ForegroundBrush));
    style.font.color = excelmodel::ExcelColor::fromHex("C00000");
    CellTextEditor::applyEditorStyle(style, *cell);
    EXPECT_EQ(cell->currentCharFormat().foreground().color(), QColor(0xC0, 0, 0));

    // Without wrapping a long paragraph stays on one line; with it, it wraps.
    const QString longText(200, QLatin1Char('w'));
    // 200 letters cannot fit in an editor 200 pixels wide, so the single line counted below is due
    // to the wrap mode and not to a short text.
    cell->setPlainText(longText);
    EXPECT_EQ(cell->lineWrapMode(), QTextEdit::NoWrap);
    EXPECT_EQ(cell->document()->begin().layout()->lineCount(), 1);
    style.wrapsText = true;
    CellTextEditor::applyEditorStyle(style, *cell);
    // The space gives word wrapping a place to break between the two long words.
    cell->setPlainText(longText + QStringLiteral(" ") + longText);
    QApplication::processEvents();
    EXPECT_GT(cell->document()->begin().layout()->lineCount(), 1);
}

TEST(CellTextInput, RetriesFocusWhileItHasNoWindow) {
    EditRecord record;
    record.queued = typedKeys("a");
    CellTextInput input = record.input();
    CellTextEditor editor(input);
    editor.update(input);
    QTest::qWait(60);
    EXPECT_FALSE(editor.focused());
    // No update is called after this, so it is a retry still pending from the earlier one that
    // finds the window, takes the focus and types the queued "a".
    editor.show();
    QTest::qWait(60);
    EXPECT_TRUE(editor.focused());
    EXPECT_EQ(record.text, "a");

    // After the ninth attempt it gives up until the next update.
    EditRecord late;
    CellTextInput lateInput = late.input();
    CellTextEditor hidden(lateInput);
    hidden.update(lateInput);
    // Long enough for the attempts to run out, so that showing the widget afterwards brings no
    // focus by itself.
    QTest::qWait(400);
    hidden.show();
    QTest::qWait(60);
    EXPECT_FALSE(hidden.focused());
    hidden.update(lateInput);
    QTest::qWait(60);
    EXPECT_TRUE(hidden.focused());
}

} // namespace

namespace {

// A rich text cell of three runs, one run made italic by selecting it in the editor, committed
// and saved: the written package holds the runs with only that change.
TEST(CellTextInputRoundTrip, ARunMadeItalicInTheEditorIsSavedAlone) {
    // The written package is judged by a Python script, so the test is skipped where the
    // interpreter cannot be run.
    if (::access("/usr/bin/python3", X_OK) != 0)
        GTEST_SKIP() << "no /usr/bin/python3";
    using zedaridev::Color;
    using zedaridev::Font;
    const auto calibri = [](double size, bool bold, std::optional<Color> color) {
        return Font("Calibri", size, bold, false, std::nullopt, false, std::move(color));
    };
    zedaridev::Sheet sheet("Sheet1");
    // The runs take positions 0 to 4, 5 to 8 and 9 to 11 of "Bold Red Big". The selection made
    // further down relies on these limits.
    sheet.setValue(zedaridev::CellValue::richText(
                       {{"Bold ", calibri(11, true, std::nullopt), std::nullopt},
                        {"Red ", calibri(11, false, Color::rgb("FFFF0000")), std::nullopt},
                        {"Big", calibri(16, false, std::nullopt), std::nullopt}}),
                   1, 1);
    // Saving and reading back makes the edit start from a real package, as an opened file does,
    // and not from the workbook built in memory.
    const auto fixture =
        excelengine::ExcelDocument::initFromWorkbook(zedaridev::Workbook({std::move(sheet)}))
            .save();
    tavelle::WorkbookFile file =
        tavelle::WorkbookFile::read(fixture, "runs.xlsx", tavelle::WorkbookContentType::xlsx);

    QTemporaryDir folder;
    // Settings in the temporary folder keep the user's own preferences out of the test and
    // unchanged by it.
    tavelle::Preferences preferences(std::make_unique<QSettings>(
        folder.filePath(QStringLiteral("preferences.ini")), QSettings::IniFormat));
    tavelle::WorkbookViewState view(tavelle::WorkbookBinding::to(file), false, "runs", preferences,
                                    &excelrendering::ExcelCanvasRenderer::textSize);
    view.appear();
    enterEditMode(view.state());
    tavelle::CellEditBinding::beginEditing(view, /*inBar=*/false);
    // Taken after the edit has begun, so that the editor is filled from the draft of the cell
    // being edited.
    const CellTextInput input =
        tavelle::CellEditBinding::cellInput(view, excelmodel::ExcelCellStyle());
    CellTextEditor editor(input);
    editor.resize(300, 40);
    editor.show();
    editor.update(input);
    QApplication::processEvents();
    ASSERT_EQ(editor.toPlainText(), QStringLiteral("Bold Red Big"));

    QTextCursor cursor = editor.textCursor();
    // 5 to 9 is exactly "Red " with its trailing space. One position more or less would split a
    // run and change the number of runs saved.
    cursor.setPosition(5);
    cursor.setPosition(9, QTextCursor::KeepAnchor);
    editor.setTextCursor(cursor);
    // Adds italic to the selection and leaves its other properties alone. No character changes, so
    // the draft has to notice a change of format by itself.
    editor.setFontItalic(true);
    EXPECT_TRUE(view.state().cellDraft().richTextChanged().get());
    tavelle::CellEditBinding::commitAndMove(view, 0);
    ASSERT_FALSE(view.state().cellDraft().editing().get());

    const QString path = folder.filePath(QStringLiteral("edited.xlsx"));
    {
        // The block closes the stream at its end, which flushes the bytes to disk before the
        // script opens the file.
        const auto bytes = file.write(tavelle::WorkbookContentType::xlsx);
        std::ofstream out(path.toStdString(), std::ios::binary);
        out.write(reinterpret_cast<const char *>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    }
    const std::string command =
        "/usr/bin/python3 "
        + (zedaridev::testsupport::sourceDir() / "Tavelle/app/tests/check-rich-text-runs.py")
              .string()
        + " " + path.toStdString() + " 2>&1";
    std::string output;
    FILE *pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char buffer[512];
    // Reads until the script closes its output, which includes its error messages because of 2>&1.
    // The collected text explains a failure when the exit status below is not 0.
    while (std::fgets(buffer, sizeof buffer, pipe))
        output += buffer;
    EXPECT_EQ(::pclose(pipe), 0) << output;
}

} // namespace
