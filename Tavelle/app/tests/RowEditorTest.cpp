/*
 * Tests the form that edits one row of a sheet, with a text field per column and pages of 20. The
 * RowEditor tests drive it through RowEditorProbe, whose closures supply calculated values and
 * spill origins and record what a save reports, so no document is involved. The WindowRowEditor
 * tests build it with windowRowEditor over a real document and editor state, where a save becomes
 * an undoable edit or is refused. In both, typed text stays a draft keyed by column number until
 * Save collects the fields that differ from their stored text.
 */
#include "Tavelle/app/RowEditor.h"

#include "ExcelEngine/document/ExcelDocument.h"
#include "Tavelle/app/tests/support/PanelGolden.h"
#include "Tavelle/state/EditorEditing.h"
#include "Tavelle/state/EditorState.h"
#include "ZedarIdev/workbook/Workbook.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using tavelle::RowEditor;
using tavelle::RowEditorFields::Change;
using zedaridev::CellRange;
using zedaridev::CellRef;
using zedaridev::CellValue;
using zedaridev::Sheet;

/// Texts in A1:H1 ("Name", "Qty", ...), a number in B3, a formula in C3, and a value in `last`
/// row 20 so the used range runs to that column.
Sheet rowEditorTestSheet(std::int64_t lastColumn = 8) {
    // Row 3 is the row under test in many cases. B1 holds text and B2 is empty, so a real
    // calculation of C3 gives 12, the value of B3 alone.
    Sheet sheet("Data");
    const char *heads[] = {"Name", "Qty", "Total", "Note", "E", "F", "G", "H"};
    for (std::int64_t column = 1; column <= 8; ++column)
        sheet.setValue(CellValue::fromInputText(heads[column - 1]), 1, column);
    sheet.setValue(CellValue::fromInputText("Pear"), 3, 1);
    sheet.setValue(CellValue(12), 3, 2);
    sheet.setValue(CellValue::fromInputText("=SUM(B1:B3)"), 3, 3);
    // This cell alone decides how many columns the form spans beyond H: 8 gives one page, 45 gives
    // three.
    sheet.setValue(CellValue::fromInputText("end"), 20, lastColumn);
    return sheet;
}

/// A row editor over fake closures that records every `apply`. Values: C3 calculates to 6;
/// a dynamic array at D2 spills into D2:D4 with the values 1, 2 and 3.
struct RowEditorProbe {
    // One entry per call of `apply`, so the size counts saves and each entry holds the changes of
    // one save.
    std::vector<std::vector<Change>> applied;
    std::unique_ptr<RowEditor> editor;

    explicit RowEditorProbe(Sheet sheet, std::int64_t row, CellRange selection,
                            std::optional<std::set<std::int64_t>> focused = std::nullopt) {
        RowEditor::Inputs inputs;
        inputs.sheet = std::move(sheet);
        inputs.focusedColumns = std::move(focused);
        inputs.row = row;
        inputs.selection = selection;
        // 6 is not what the formula would really give (12), so a label showing 6 must have got it
        // from this closure.
        inputs.value = [](CellRef cell) -> std::optional<CellValue> {
            if (cell == CellRef(3, 3))
                return CellValue(6);
            // Row minus one gives 1, 2 and 3 for D2, D3 and D4.
            if (cell.column == 4 && cell.row >= 2 && cell.row <= 4)
                return CellValue(cell.row - 1);
            return std::nullopt;
        };
        // D2 names itself as its origin, so the form has to compare the origin with the cell to
        // tell the editable origin from the spilled results.
        inputs.spillOrigin = [](CellRef cell) -> std::optional<CellRef> {
            if (cell.column == 4 && cell.row >= 2 && cell.row <= 4)
                return CellRef(2, 4);
            return std::nullopt;
        };
        // Only records: nothing is written and the form is not closed, so it is still open after a
        // save with changes. The closure holds `this`, so the probe must stay where it was built.
        inputs.apply = [this](const std::vector<Change> &changes) { applied.push_back(changes); };
        editor = std::make_unique<RowEditor>(std::move(inputs));
        editor->show();
    }

    QPlainTextEdit *field(const char *address) const {
        return editor->findChild<QPlainTextEdit *>(QStringLiteral("row-field-") + address);
    }
    QStringList fieldNames() const {
        QStringList names;
        for (auto *field : editor->findChildren<QPlainTextEdit *>())
            names.append(field->objectName());
        return names;
    }
    // A missing label reads as "(none)", which keeps it apart from a label with empty text and
    // lets a test compare without a null check.
    QString label(const QString &name) const {
        auto *found = editor->findChild<QLabel *>(name);
        return found ? found->text() : QStringLiteral("(none)");
    }
    bool hasLabel(const QString &text) const {
        for (auto *label : editor->findChildren<QLabel *>())
            if (label->text() == text)
                return true;
        return false;
    }
    QPushButton *button(const char *name) const {
        return editor->findChild<QPushButton *>(QString::fromLatin1(name));
    }
    // Types at the end of the text already there, so "s" typed into "Pear" makes "Pears". The key
    // events take the same path as a user's typing. A failed assertion leaves only this helper,
    // not the calling test.
    void type(const char *address, const QString &text) {
        auto *edit = field(address);
        ASSERT_NE(edit, nullptr) << address;
        edit->setFocus();
        edit->moveCursor(QTextCursor::End);
        QTest::keyClicks(edit, text);
    }
    void clear(const char *address) {
        auto *edit = field(address);
        ASSERT_NE(edit, nullptr) << address;
        // Selecting the text first lets a single Backspace empty the field, whatever its length.
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
    }
    void click(const char *name) {
        auto *found = button(name);
        ASSERT_NE(found, nullptr) << name;
        QTest::mouseClick(found, Qt::LeftButton);
    }
};

TEST(RowEditor, ListsTheSpanWithTitlesAndStoredTexts) {
    // The range arguments are row, column, row, column, so this is C3:E3. The form still spans A
    // to H: the selection does not narrow it when the sheet has data.
    RowEditorProbe probe(rowEditorTestSheet(), 3, CellRange(3, 3, 3, 5));
    EXPECT_EQ(probe.editor->windowTitle(), QStringLiteral("Row 3"));
    EXPECT_EQ(probe.button("next-fields"), nullptr) << "8 fields need no paging";
    EXPECT_EQ(probe.fieldNames(),
              (QStringList{"row-field-A3", "row-field-B3", "row-field-C3", "row-field-E3",
                           "row-field-F3", "row-field-G3", "row-field-H3"}))
        << "D3 is a spill result and has no field";
    EXPECT_EQ(probe.field("A3")->toPlainText(), QStringLiteral("Pear"));
    EXPECT_EQ(probe.field("B3")->toPlainText(), QStringLiteral("12"));
    EXPECT_EQ(probe.field("C3")->toPlainText(), QStringLiteral("=SUM(B1:B3)"));
    // The field keeps the formula as stored while this label beside it shows the calculated value.
    EXPECT_EQ(probe.label(QStringLiteral("row-result-C3")), QStringLiteral("6"));
    // D3 is the second cell of the array at D2, so its value is 3 - 1 = 2.
    EXPECT_EQ(probe.label(QStringLiteral("row-spill-D3")), QStringLiteral("2"));
    EXPECT_TRUE(probe.hasLabel(QStringLiteral("Spill result from D2")));
    EXPECT_TRUE(probe.hasLabel(QStringLiteral("Total")));
    EXPECT_TRUE(probe.hasLabel(QStringLiteral("C3")));
}

TEST(RowEditor, SpillOriginIsEditableAndAnEmptySheetSpansTheSelection) {
    RowEditorProbe origin(rowEditorTestSheet(), 2, CellRange(2, 1, 2, 1));
    // The origin holds the formula that fills the array, so it gets a field where the cells below
    // it get a label.
    EXPECT_NE(origin.field("D2"), nullptr);
    EXPECT_EQ(origin.label(QStringLiteral("row-spill-D2")), QStringLiteral("(none)"));

    // With no used range, the span runs from column A to the selection in B. Row 1 is empty too,
    // so the titles fall back to the column letters.
    RowEditorProbe empty(Sheet("Empty"), 2, CellRange(2, 2, 2, 2));
    EXPECT_EQ(empty.fieldNames(), (QStringList{"row-field-A2", "row-field-B2"}));
    EXPECT_EQ(empty.field("A2")->toPlainText(), QString());
    EXPECT_TRUE(empty.hasLabel(QStringLiteral("Column A")));
    EXPECT_TRUE(empty.hasLabel(QStringLiteral("Column B")));
}

TEST(RowEditor, KeysStartInTheSelectedColumnsField) {
    // Without a field for the selection's first column (D3 is a spill result), the page's first;
    // column 30 opens the second page.
    const struct {
        std::int64_t lastColumn;
        std::int64_t column;
        const char *field;
    } cases[] = {{8, 2, "B3"}, {8, 4, "A3"}, {45, 30, "AD3"}};
    for (const auto &start : cases) {
        SCOPED_TRACE(start.field);
        // Column 30 is AD, since 26 + 4 = 30. It lies among columns 21 to 40, so the form must
        // open on that page before its field can take the focus.
        RowEditorProbe probe(rowEditorTestSheet(start.lastColumn), 3,
                             CellRange(3, start.column, 3, start.column));
        // focusWidget names the child that last asked for focus, which holds even if the test
        // window is not the active one.
        EXPECT_EQ(probe.editor->focusWidget(), probe.field(start.field));
    }
}

TEST(RowEditor, PagesThroughFortyFiveColumns) {
    // Row 5 lies below the spilled cells D2:D4, so each column has a field and the pages hold 20,
    // 20 and 5.
    RowEditorProbe probe(rowEditorTestSheet(45), 5, CellRange(5, 1, 5, 1));
    const struct {
        const char *range;
        int fields;
        bool previous;
        bool next;
    } pages[] = {{"1–20", 20, false, true}, {"21–40", 20, true, true}, {"41–45", 5, true, false}};
    for (const auto &page : pages) {
        SCOPED_TRACE(page.range);
        // The expected ranges contain an en dash, so they have to be decoded as UTF-8.
        EXPECT_EQ(probe.label(QStringLiteral("page-range")), QString::fromUtf8(page.range));
        EXPECT_EQ(probe.fieldNames().size(), page.fields);
        EXPECT_EQ(probe.button("previous-fields")->isEnabled(), page.previous);
        EXPECT_EQ(probe.button("next-fields")->isEnabled(), page.next);
        // Moves on only while a next page is expected, so the loop ends on the last page and the
        // click on Previous after it lands on the middle one.
        if (page.next)
            probe.click("next-fields");
    }
    probe.click("previous-fields");
    // Pages count from 0, so 1 is the second page.
    EXPECT_EQ(probe.editor->page(), 1);

    RowEditorProbe second(rowEditorTestSheet(45), 5, CellRange(5, 30, 5, 31));
    // The selection's first column, 30, picks the page: columns 21 to 40.
    EXPECT_EQ(second.editor->page(), 1);
    EXPECT_EQ(second.label(QStringLiteral("page-range")), QStringLiteral("21–40"));
}

TEST(RowEditor, FlagFocusListsFlaggedColumnsOfTheSpan) {
    RowEditorProbe probe(rowEditorTestSheet(26), 3, CellRange(3, 1, 3, 1),
                         std::set<std::int64_t>{2, 9, 40});
    // Columns 2 and 9 are B and I. Column 40 is flagged as well but lies beyond the 26 columns of
    // the span, so it gets no field.
    EXPECT_EQ(probe.fieldNames(), (QStringList{"row-field-B3", "row-field-I3"}));

    RowEditorProbe none(rowEditorTestSheet(26), 3, CellRange(3, 1, 3, 1),
                        std::set<std::int64_t>{40});
    EXPECT_TRUE(none.fieldNames().isEmpty());
    // A form without fields has nothing to save, so Save closes it and `apply` is not called.
    none.click("save-row");
    EXPECT_FALSE(none.editor->isVisible());
    EXPECT_TRUE(none.applied.empty());
}

TEST(RowEditor, SaveSendsChangedFieldsOnceInColumnOrder) {
    RowEditorProbe probe(rowEditorTestSheet(45), 3, CellRange(3, 1, 3, 1));
    probe.click("next-fields");
    // Y is column 25, on the second page. Its draft has to survive the page change that follows,
    // although its field is no longer listed.
    probe.type("Y3", QStringLiteral("late"));
    probe.click("previous-fields");
    probe.clear("B3");
    probe.type("A3", QStringLiteral("s"));
    probe.type("E3", QStringLiteral("x"));
    probe.clear("E3"); // back to its stored (empty) text
    // C3 is changed, emptied and typed again as it was. Changes are judged by comparing the final
    // text with the stored one, so C3 is not sent.
    probe.type("C3", QStringLiteral("+1"));
    probe.clear("C3");
    probe.type("C3", QStringLiteral("=SUM(B1:B3)")); // retyped as it was
    probe.click("save-row");
    // One call carries the changes of both pages. Y3 was typed first but comes last, because the
    // changes go out in column order; a cleared field is sent as empty text.
    ASSERT_EQ(probe.applied.size(), 1u);
    EXPECT_EQ(probe.applied[0],
              (std::vector<Change>{
                  {CellRef(3, 1), "Pears"}, {CellRef(3, 2), ""}, {CellRef(3, 25), "late"}}));
    EXPECT_TRUE(probe.editor->isVisible()) << "the caller closes the form once the edit took";
    // The draft stays after the save, so a refused edit would lose nothing.
    EXPECT_EQ(probe.editor->drafts().at(25), "late");
}

TEST(RowEditor, SaveWithoutChangesClosesWithoutReporting) {
    RowEditorProbe untouched(rowEditorTestSheet(), 3, CellRange(3, 1, 3, 1));
    untouched.click("save-row");
    EXPECT_FALSE(untouched.editor->isVisible());
    EXPECT_TRUE(untouched.applied.empty());

    RowEditorProbe cancelled(rowEditorTestSheet(), 3, CellRange(3, 1, 3, 1));
    cancelled.type("A3", QStringLiteral("!"));
    // Unlike Save, Cancel closes the form even with a changed field and drops the draft without
    // calling `apply`.
    cancelled.click("cancel");
    EXPECT_FALSE(cancelled.editor->isVisible());
    EXPECT_TRUE(cancelled.applied.empty());
}

/// A window in editing mode on one sheet, focused on row 3, with the row editor's switch on.
struct RowEditorWindow {
    // Declared before the binding made from it, so it is built first and destroyed last. Edits
    // made through the binding show up here, where text() reads them.
    tavelle::WorkbookFile file{
        excelengine::ExcelDocument::initFromWorkbook(zedaridev::Workbook({rowEditorTestSheet()})),
        std::nullopt, false};
    tavelle::WorkbookBinding binding = tavelle::WorkbookBinding::to(file);
    tavelle::EditorState state;

    RowEditorWindow() {
        enterEditMode(state);
        select(state, CellRef(3, 2), false);
        state.panels().setShowRowEditor(true);
    }
    // Reads row 3 straight from the document, so a check sees what was stored and not what the
    // form displays. A missing value reads as empty text.
    std::string text(std::int64_t column) const {
        const auto value = file.document.workbook().sheets[0].value(3, column);
        return value ? value->editText() : std::string();
    }
};

TEST(WindowRowEditor, SavedRowIsOneEditAndClosesTheForm) {
    RowEditorWindow window;
    auto editor = tavelle::windowRowEditor(window.state, window.binding);
    editor->show();
    auto *result = editor->findChild<QLabel *>(QStringLiteral("row-result-C3"));
    ASSERT_NE(result, nullptr);
    // The calculated sum shows as its cell does under General, not as the value's own text
    // ("12.0").
    EXPECT_EQ(result->text(), QStringLiteral("12"));

    auto *quantity = editor->findChild<QPlainTextEdit *>(QStringLiteral("row-field-B3"));
    // D3 has a field here: this workbook has no dynamic array, unlike the probe's closures.
    auto *note = editor->findChild<QPlainTextEdit *>(QStringLiteral("row-field-D3"));
    ASSERT_NE(quantity, nullptr);
    ASSERT_NE(note, nullptr);
    quantity->setPlainText(QStringLiteral("15"));
    note->setPlainText(QStringLiteral("checked"));
    QTest::mouseClick(editor->findChild<QPushButton *>(QStringLiteral("save-row")), Qt::LeftButton);
    EXPECT_EQ(window.text(2), "15");
    EXPECT_EQ(window.text(4), "checked");
    // Two cells changed, yet the revision rises by one and the undo stack gets one entry, so one
    // undo takes back the whole row.
    EXPECT_EQ(window.state.history().revision().peek(), 1);
    EXPECT_EQ(window.state.history().undoStack().peek().size(), 1u);
    EXPECT_FALSE(window.state.panels().showRowEditor().peek());
    EXPECT_FALSE(editor->isVisible());
}

TEST(WindowRowEditor, RefusedSaveKeepsEveryDraft) {
    RowEditorWindow window;
    auto editor = tavelle::windowRowEditor(window.state, window.binding);
    editor->show();
    // One character more than the 32,767 an Excel cell can hold, so the edit is refused.
    const QString tooLong(32768, QLatin1Char('x'));
    editor->findChild<QPlainTextEdit *>(QStringLiteral("row-field-A3"))
        ->setPlainText(QStringLiteral("kept"));
    editor->findChild<QPlainTextEdit *>(QStringLiteral("row-field-B3"))->setPlainText(tooLong);
    QTest::mouseClick(editor->findChild<QPushButton *>(QStringLiteral("save-row")), Qt::LeftButton);
    ASSERT_TRUE(window.state.history().error().peek().has_value());
    EXPECT_FALSE(window.state.history().error().peek()->empty());
    // The text for A3 was valid on its own but is not stored either: a row is saved whole or not
    // at all.
    EXPECT_EQ(window.text(1), "Pear");
    EXPECT_EQ(window.state.history().revision().peek(), 0);
    // The switch stays on and the form stays open with both drafts, so the user can correct the
    // long text and save again.
    EXPECT_TRUE(window.state.panels().showRowEditor().peek());
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->drafts().at(1), "kept");
    EXPECT_EQ(editor->drafts().at(2).size(), 32768u);
}

TEST(RowEditorGolden, WithAndWithoutPaging) {
    RowEditorProbe plain(rowEditorTestSheet(), 3, CellRange(3, 1, 3, 1));
    tavelle::paneltest::showForGolden(*plain.editor, 380, 640);
    tavelle::paneltest::expectPanelGolden(*plain.editor, "row-editor");

    // Column 30 opens the second page, so this picture shows the paging row with both directions
    // available.
    RowEditorProbe paged(rowEditorTestSheet(45), 3, CellRange(3, 30, 3, 30));
    tavelle::paneltest::showForGolden(*paged.editor, 380, 520);
    tavelle::paneltest::expectPanelGolden(*paged.editor, "row-editor-paged");
}

} // namespace
