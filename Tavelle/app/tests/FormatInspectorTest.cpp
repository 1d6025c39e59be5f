/*
 * Plays the window around the formatting panel: feeds it inputs, works its controls by mouse, keys
 * and wheel, and checks what it asks for. A style edit comes out as a function through apply; the
 * probe stores it, and commit() runs it on the shown style and sends the result back with
 * setInputs. Sizes, scope and orientation go out through callbacks that the probe only records, so
 * tests can look at a control before any answer has come. Typed text waits in drafts(), and
 * several tests settle when it is kept and when it is dropped.
 */
#include "Tavelle/app/FormatInspector.h"

#include "Tavelle/app/ExcelColorPicker.h"
#include "Tavelle/app/tests/support/Appearance.h"
#include "Tavelle/app/tests/support/PanelGolden.h"
#include "ZedarIdev/styles/Border.h"
#include "ZedarIdev/styles/Fill.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using tavelle::FormatInspector;
using tavelle::InspectorScope;
using zedaridev::CellStyle;
using zedaridev::Color;
using zedaridev::Fill;
using zedaridev::Side;

/// An inspector whose requests are recorded, with the window's side played by the test.
struct InspectorProbe {
    // Each entry is a function to run on a style, not a finished style, so nothing is altered
    // until commit() runs it.
    std::vector<tavelle::StyleChange> changes;
    std::vector<InspectorScope> scopes;
    std::vector<double> widths, heights;
    std::vector<bool> orientations;
    // Counts column and row requests together.
    int autofits = 0;
    // Declared last, so the panel is destroyed before the vectors its callbacks write to.
    std::unique_ptr<FormatInspector> inspector;

    explicit InspectorProbe(CellStyle style, InspectorScope scope = InspectorScope::cells,
                            bool canEdit = true) {
        inspector = std::make_unique<FormatInspector>(inputs(std::move(style), scope, canEdit));
        inspector->resize(270, 900);
        inspector->show();
    }

    // Builds the starting inputs: cell B2, value 42, column width 8.43 and row height 15. The
    // callbacks capture this probe, so it must not move while the panel lives.
    FormatInspector::Inputs inputs(CellStyle style, InspectorScope scope, bool canEdit) {
        FormatInspector::Inputs in;
        in.scope = scope;
        in.setScope = [this](InspectorScope next) { scopes.push_back(next); };
        in.setLandscape = [this](bool on) { orientations.push_back(on); };
        in.canEdit = canEdit;
        in.style = std::move(style);
        in.value = "42";
        in.selection = "B2";
        in.columnWidth = 8.43;
        in.rowHeight = 15;
        in.apply = [this](tavelle::StyleChange change) { changes.push_back(std::move(change)); };
        in.resizeColumn = [this](double width) { widths.push_back(width); };
        in.resizeRow = [this](double height) { heights.push_back(height); };
        in.autofitColumn = [this] { ++autofits; };
        in.autofitRow = [this] { ++autofits; };
        return in;
    }

    /// The window's answer: the last change run on the shown style arrives as the new style.
    CellStyle commit() {
        // Starts from the inputs the panel holds now, so the callbacks, scope and sizes go back
        // unchanged and just the style differs.
        FormatInspector::Inputs next = inspector->inputs();
        // Calling back() on an empty vector is undefined, so a missing request is recorded as a
        // failure and the style is returned as it was.
        if (changes.empty()) {
            ADD_FAILURE() << "no style change was handed over";
            return next.style;
        }
        // The change stays in the list, so changes.size() counts the requests since the probe was
        // built. It also means that a second commit() with no new request runs the same change
        // again.
        changes.back()(next.style);
        inspector->setInputs(next);
        return next.style;
    }
    // The ASSERT macros need a function returning void, so a missing widget is recorded here by
    // its name and null is returned.
    template <typename T>
    T *find(const char *name) {
        T *found = inspector->findChild<T *>(QString::fromUtf8(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    // Asks whether the widget would be visible if the panel were, so being scrolled out of view
    // does not count as hidden.
    bool shown(const char *name) { return find<QWidget>(name)->isVisibleTo(inspector.get()); }
    // isEnabled() also takes in the parents, so a control inside a disabled section counts as
    // disabled.
    bool enabled(const char *name) { return find<QWidget>(name)->isEnabled(); }
    // Replaces the whole text and presses Return, which is what hands a field's value on.
    void submit(const char *field, const QString &text) {
        auto *edit = find<QLineEdit>(field);
        edit->selectAll();
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
    }
};

TEST(FormatInspector, SectionsFollowTheScope) {
    // Each list names just the widgets that matter to its case; a widget in none of them is not
    // checked.
    struct Case {
        const char *name;
        InspectorScope scope;
        bool hasSelectedText, canEdit;
        std::vector<const char *> shown, hidden, enabled, disabled;
    };
    // Text scope without selected characters keeps the font section in view but disabled. Viewing
    // disables the sections that edit the style, while the scope box, the selection and the
    // dimensions stay enabled.
    const Case cases[] = {
        {"text without selected characters",
         InspectorScope::text,
         false,
         true,
         {"selection-section", "font-section"},
         {"selected-text-note", "quick-fill-color", "clear-fill", "alignment-section",
          "number-format-section", "borders-section", "dimensions-section"},
         {"apply-to"},
         {"font-section"}},
        {"cells while characters are selected",
         InspectorScope::cells,
         true,
         true,
         {"selected-text-note", "quick-fill-color", "alignment-section", "dimensions-section"},
         {"scope-note", "page-setup-section"},
         {"font-section", "borders-section"},
         {}},
        {"page with selected characters",
         InspectorScope::page,
         true,
         true,
         {"selected-text-note", "page-setup-section"},
         {"selection-section", "font-section", "dimensions-section"},
         {"page-setup-section"},
         {}},
        {"workbook",
         InspectorScope::workbook,
         false,
         true,
         {"scope-note", "selection-section", "font-section"},
         {"quick-fill-color", "alignment-section", "dimensions-section"},
         {"font-section"},
         {}},
        {"viewing",
         InspectorScope::rows,
         false,
         false,
         {"dimensions-section", "borders-section"},
         {},
         {"apply-to", "selection-section", "dimensions-section"},
         {"font-section", "alignment-section", "number-format-section", "borders-section"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        InspectorProbe probe{CellStyle(), c.scope, c.canEdit};
        // The probe's constructor does not take hasSelectedText, so it goes in through a second
        // set of inputs. The sections therefore also have to follow an update, not just the first
        // build.
        FormatInspector::Inputs in = probe.inspector->inputs();
        in.hasSelectedText = c.hasSelectedText;
        probe.inspector->setInputs(in);
        for (const char *name : c.shown)
            EXPECT_TRUE(probe.shown(name)) << name;
        for (const char *name : c.hidden)
            EXPECT_FALSE(probe.shown(name)) << name;
        for (const char *name : c.enabled)
            EXPECT_TRUE(probe.enabled(name)) << name;
        for (const char *name : c.disabled)
            EXPECT_FALSE(probe.enabled(name)) << name;
    }
}

TEST(FormatInspector, ScopePickerWritesTheBindingAndReloadsDrafts) {
    CellStyle style;
    style.font.name = "Cambria";
    InspectorProbe probe(style);
    auto *name = probe.find<QLineEdit>("font-name");
    name->selectAll();
    QTest::keyClicks(name, QStringLiteral("Arial"));
    // The draft follows the typing before Return is pressed, so the change of scope has something
    // to throw away.
    EXPECT_EQ(probe.inspector->drafts().fontName, "Arial");
    auto *scope = probe.find<QComboBox>("apply-to");
    EXPECT_EQ(scope->currentText(), QStringLiteral("Cells"));
    EXPECT_EQ(scope->count(), 7);
    // Emits the signal of a user's pick directly, which does not move the box itself. Index 5
    // stands for the workbook scope.
    scope->activated(5);
    EXPECT_EQ(probe.scopes, std::vector<InspectorScope>{InspectorScope::workbook});
    EXPECT_EQ(name->text(), QStringLiteral("Cambria"));
    // The probe records the pick and sends no new inputs, yet the note that goes with the workbook
    // scope is already up.
    EXPECT_TRUE(probe.shown("scope-note"));
    EXPECT_TRUE(probe.changes.empty());
}

TEST(FormatInspector, FontControls) {
    CellStyle style;
    // With no size in the style the stepper shows 11, and one step up writes 12.
    style.font.size.reset();
    style.font.underline = zedaridev::Font::Underline::doubleLine;
    style.font.name = "Calibri";
    style.font.scheme = zedaridev::Font::Scheme::minor;
    InspectorProbe probe(style);

    auto *size = probe.find<QAbstractSpinBox>("font-size");
    EXPECT_EQ(size->text(), QStringLiteral("11"));
    QTest::keyClick(size, Qt::Key_Up);
    ASSERT_EQ(probe.changes.size(), 1u);
    EXPECT_EQ(probe.commit().font.size, 12.0);
    EXPECT_EQ(size->text(), QStringLiteral("12"));

    auto *underline = probe.find<QToolButton>("underline");
    // A double underline shows as on too, and a click clears the underline altogether instead of
    // turning it into a single one.
    EXPECT_TRUE(underline->property("on").toBool());
    EXPECT_EQ(underline->accessibleName(), QStringLiteral("Underline"));
    QTest::mouseClick(underline, Qt::LeftButton);
    EXPECT_EQ(probe.commit().font.underline, std::nullopt);
    EXPECT_FALSE(underline->property("on").toBool());

    // A typed name not yet submitted gives way to the style's name when Bold's style arrives.
    auto *name = probe.find<QLineEdit>("font-name");
    name->selectAll();
    QTest::keyClicks(name, QStringLiteral("Arial"));
    QTest::mouseClick(probe.find<QToolButton>("bold"), Qt::LeftButton);
    EXPECT_TRUE(probe.commit().font.bold);
    EXPECT_EQ(name->text(), QStringLiteral("Calibri"));
    EXPECT_TRUE(probe.find<QToolButton>("bold")->property("on").toBool());

    // An empty name clears the name and the scheme.
    name->selectAll();
    QTest::keyClick(name, Qt::Key_Backspace);
    EXPECT_EQ(name->text(), QString());
    EXPECT_EQ(probe.inspector->drafts().fontName, "");
    QTest::keyClick(name, Qt::Key_Return);
    const CellStyle cleared = probe.commit();
    EXPECT_EQ(cleared.font.name, std::nullopt);
    EXPECT_EQ(cleared.font.scheme, std::nullopt);
    // The four requests are size, underline, bold and the cleared name. The "Arial" that was typed
    // but not submitted made none.
    EXPECT_EQ(probe.changes.size(), 4u);
}

TEST(FormatInspector, ColourAndFillRows) {
    CellStyle style;
    style.fill = Fill::solid(Color::rgb("FF00FF00"));
    InspectorProbe probe(style);
    auto *fill = probe.find<tavelle::ExcelColorPicker>("quick-fill-color");
    QTest::mouseClick(fill, Qt::LeftButton);
    ASSERT_NE(fill->palettePopover(), nullptr);
    QTest::mouseClick(fill->palettePopover()->findChild<QAbstractButton *>(
                          QStringLiteral("quick-fill-color-automatic")),
                      Qt::LeftButton);
    // The picker reports an empty optional for its automatic entry, and the fill row has to turn
    // that into no fill.
    EXPECT_EQ(probe.commit().fill, Fill::none());
    QTest::mouseClick(probe.find<QAbstractButton>("clear-fill"), Qt::LeftButton);
    EXPECT_EQ(probe.commit().fill, Fill::none());
    // Clearing a fill that is already empty still hands over a change, so the count is two.
    EXPECT_EQ(probe.changes.size(), 2u);
}

TEST(FormatInspector, AlignmentControls) {
    CellStyle style;
    // Stored angles above 90 mean a downward tilt, shown as 90 minus the stored value: 90 - 135 =
    // -45.
    style.alignment.textRotation = 135;
    InspectorProbe probe(style);
    auto *horizontal = probe.find<QComboBox>("horizontal-alignment");
    auto *vertical = probe.find<QComboBox>("vertical-alignment");
    auto *rotation = probe.find<QAbstractSpinBox>("rotation");
    EXPECT_EQ(horizontal->currentText(), QStringLiteral("Automatic"));
    EXPECT_EQ(vertical->currentText(), QStringLiteral("Bottom"));
    EXPECT_EQ(rotation->text(), QStringLiteral("-45°"));

    // Index 0 is the entry shown as "Automatic", and it writes general. In the vertical box index
    // 1 writes center and is shown as "Middle".
    horizontal->activated(0);
    EXPECT_EQ(probe.commit().alignment.horizontal, zedaridev::Alignment::Horizontal::general);
    vertical->activated(1);
    EXPECT_EQ(probe.commit().alignment.vertical, zedaridev::Alignment::Vertical::center);
    EXPECT_EQ(vertical->currentText(), QStringLiteral("Middle"));

    // One step is 15 degrees: -45 becomes -60, stored as 90 + 60 = 150.
    QTest::keyClick(rotation, Qt::Key_Down);
    EXPECT_EQ(probe.commit().alignment.textRotation, 150);
    EXPECT_EQ(rotation->text(), QStringLiteral("-60°"));

    FormatInspector::Inputs stacked = probe.inspector->inputs();
    // 255 is no angle but the mark for stacked text, so the 90-minus rule must not be applied to
    // it.
    stacked.style.alignment.textRotation = 255;
    probe.inspector->setInputs(stacked);
    EXPECT_EQ(rotation->text(), QStringLiteral("Stacked Text"));
    // Stacked text has no angle to step from, so the step starts at 0 and gives -15, stored as 90
    // + 15 = 105.
    QTest::keyClick(rotation, Qt::Key_Down);
    EXPECT_EQ(probe.commit().alignment.textRotation, 105);

    // The toggle shows the style, not the click, until the new style arrives.
    auto *wrap = probe.find<QCheckBox>("wrap-text");
    wrap->click();
    EXPECT_FALSE(wrap->isChecked());
    EXPECT_TRUE(probe.commit().alignment.wrapsText);
    EXPECT_TRUE(wrap->isChecked());
}

// Before the fix the steppers were read-only: typed digits, Backspace and Return did nothing.
TEST(FormatInspector, SizeAndRotationTakeTypedValuesOnReturn) {
    InspectorProbe probe{CellStyle()};
    // Fixes how numbers are read and written, whatever the locale of the machine.
    probe.inspector->setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    // Types over the current value and leaves it unsubmitted, so that each caller picks the key
    // that ends the edit.
    const auto type = [&](const char *name, const QString &text) {
        auto *stepper = probe.find<QAbstractSpinBox>(name);
        // Selecting in the inner line edit takes in all that is shown, the degree sign included.
        stepper->findChild<QLineEdit *>()->selectAll();
        QTest::keyClicks(stepper, text);
        return stepper;
    };

    auto *size = type("font-size", QStringLiteral("14"));
    QTest::keyClick(size, Qt::Key_Return);
    ASSERT_EQ(probe.changes.size(), 1u);
    EXPECT_EQ(probe.commit().font.size, 14.0);
    EXPECT_EQ(size->text(), QStringLiteral("14"));
    // Backspace leaves 1, which is held at the smallest size.
    size->findChild<QLineEdit *>()->end(false);
    QTest::keyClick(size, Qt::Key_Backspace);
    EXPECT_EQ(size->text(), QStringLiteral("1"));
    // The limit applies at Return and not while typing: the field could still read 1 above, and
    // the style gets 6.
    QTest::keyClick(size, Qt::Key_Return);
    EXPECT_EQ(probe.commit().font.size, 6.0);

    // The window's redraw keeps what is being typed; Escape shows the style again.
    auto *rotation = type("rotation", QStringLiteral("-30"));
    probe.inspector->setInputs(probe.inspector->inputs());
    EXPECT_EQ(rotation->text(), QStringLiteral("-30"));
    QTest::keyClick(rotation, Qt::Key_Escape);
    EXPECT_EQ(rotation->text(), QStringLiteral("0\u00b0"));
    type("rotation", QStringLiteral("-30"));
    QTest::keyClick(rotation, Qt::Key_Return);
    // -30 is stored as 90 + 30 = 120.
    EXPECT_EQ(probe.commit().alignment.textRotation, 120);
    EXPECT_EQ(rotation->text(), QStringLiteral("-30\u00b0"));

    // Text that is no number changes nothing.
    type("rotation", QStringLiteral("up"));
    QTest::keyClick(rotation, Qt::Key_Return);
    // The three requests are 14, 6 and -30. Neither the edit ended by Escape nor the word "up"
    // added one, and the field falls back to the angle of the style.
    EXPECT_EQ(probe.changes.size(), 3u);
    EXPECT_EQ(rotation->text(), QStringLiteral("-30\u00b0"));
}

// Before the fix the wheel over a picker stepped it and applied each value it passed, while
// scrolling the panel past it.
TEST(FormatInspector, WheelOverAControlWithoutTheKeysScrollsThePanel) {
    InspectorProbe probe{CellStyle()};
    // Kept this short so that the content does not fit and there is something to scroll.
    probe.inspector->resize(270, 240);
    // Lets the pending layout work run, so that the scroll bar has its range before it is read.
    QApplication::processEvents();
    QScrollBar *bar = probe.inspector->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    // Sends one notch downwards, -120 in Qt's eighths of a degree, straight to the control. If the
    // control ignores the event, Qt passes it on to the parents, and that is how it gets to the
    // scrolling panel.
    const auto wheel = [](QWidget *target) {
        QWheelEvent event(QPointF(4, 4), QPointF(target->mapToGlobal(QPoint(4, 4))), QPoint(),
                          QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &event);
    };
    // The keys are in the font name field, a text field the wheel does not change.
    QApplication::setActiveWindow(probe.inspector.get());
    probe.find<QLineEdit>("font-name")->setFocus();
    for (const char *name :
         {"apply-to", "font-size", "horizontal-alignment", "vertical-alignment", "rotation"}) {
        SCOPED_TRACE(name);
        QWidget *control = probe.find<QWidget>(name);
        // Back to the top each time, so a move of the bar is due to the control under test.
        bar->setValue(0);
        wheel(control);
        EXPECT_GT(bar->value(), 0);
        EXPECT_TRUE(probe.changes.empty());
        EXPECT_TRUE(probe.scopes.empty());
    }
    // No request went out, and the box must not show another entry either.
    EXPECT_EQ(probe.find<QComboBox>("horizontal-alignment")->currentText(),
              QStringLiteral("Automatic"));

    // The control that has the keys still takes the wheel.
    auto *horizontal = probe.find<QComboBox>("horizontal-alignment");
    horizontal->setFocus();
    // Without the focus the wheel would scroll the panel, and the check below would fail for the
    // wrong reason.
    ASSERT_TRUE(horizontal->hasFocus());
    wheel(horizontal);
    ASSERT_EQ(probe.changes.size(), 1u);
    // One notch down goes from "Automatic" to the next entry, left.
    EXPECT_EQ(probe.commit().alignment.horizontal, zedaridev::Alignment::Horizontal::left);
}

TEST(FormatInspector, NumberFormatAndBorders) {
    CellStyle style;
    style.numberFormat = "0.0";
    // Starts with a thick red bottom and a diagonal. Both border buttons are checked against a
    // whole border, so they have to replace these lines and not just add to them.
    style.border.bottom = Side{Side::Style::thick, Color::rgb("FFFF0000")};
    style.border.diagonal = Side{Side::Style::thin, std::nullopt};
    style.border.diagonalUp = true;
    InspectorProbe probe(style);
    auto *code = probe.find<QLineEdit>("number-format-code");
    EXPECT_EQ(code->text(), QStringLiteral("0.0"));

    auto *presets = probe.find<QToolButton>("number-format-presets");
    QAction *date = nullptr;
    // Finds the preset by its text and triggers it without opening the menu, since a menu on
    // screen would run an event loop of its own.
    for (QAction *action : presets->menu()->actions())
        if (action->text() == QStringLiteral("Date"))
            date = action;
    ASSERT_NE(date, nullptr);
    date->trigger();
    EXPECT_EQ(probe.commit().numberFormat, "yyyy-mm-dd");
    EXPECT_EQ(code->text(), QStringLiteral("yyyy-mm-dd"));

    // An empty code is not stored as empty: Return writes "General".
    code->selectAll();
    QTest::keyClick(code, Qt::Key_Backspace);
    QTest::keyClick(code, Qt::Key_Return);
    EXPECT_EQ(probe.commit().numberFormat, "General");
    code->selectAll();
    QTest::keyClicks(code, QStringLiteral("0.000"));
    // The button submits the typed code just as Return does.
    QTest::mouseClick(probe.find<QAbstractButton>("apply-number-format"), Qt::LeftButton);
    EXPECT_EQ(probe.commit().numberFormat, "0.000");

    QTest::mouseClick(probe.find<QAbstractButton>("all-borders"), Qt::LeftButton);
    EXPECT_EQ(probe.commit().border,
              zedaridev::Border::allSides(Side::Style::thin, Color::rgb("FF000000")));
    QTest::mouseClick(probe.find<QAbstractButton>("no-borders"), Qt::LeftButton);
    EXPECT_EQ(probe.commit().border, zedaridev::Border());
}

TEST(FormatInspector, SizeFieldsHandTypedNumbersOnUnchecked) {
    InspectorProbe probe{CellStyle()};
    probe.inspector->setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    // The inputs are sent once more after the change of locale, so that the fields are filled
    // under the new one.
    probe.inspector->setInputs(probe.inspector->inputs());
    probe.submit("column-width", QStringLiteral("20"));
    probe.submit("column-width", QStringLiteral("300"));
    probe.submit("column-width", QStringLiteral("0"));
    // Unreadable text leaves the draft, and Return hands the draft on again.
    probe.submit("column-width", QStringLiteral("xyz"));
    // The panel checks no range, so 20, 300 and 0 go out as typed. The second 0 comes from "xyz":
    // it could not be read, so the draft still held 0 when Return was pressed.
    EXPECT_EQ(probe.widths, (std::vector<double>{20, 300, 0, 0}));
    EXPECT_EQ(probe.find<QLineEdit>("column-width")->text(), QStringLiteral("0.0"));
    probe.submit("row-height", QStringLiteral("409.5"));
    EXPECT_EQ(probe.heights, std::vector<double>{409.5});

    // A refused size stays in the draft while the window's values stay the same.
    probe.inspector->setInputs(probe.inspector->inputs());
    EXPECT_EQ(probe.inspector->drafts().heightDraft, 409.5);

    QTest::mouseClick(probe.find<QAbstractButton>("autofit-column"), Qt::LeftButton);
    QTest::mouseClick(probe.find<QAbstractButton>("autofit-row"), Qt::LeftButton);
    EXPECT_EQ(probe.autofits, 2);
    EXPECT_TRUE(probe.changes.empty());
}

TEST(FormatInspector, SizesFollowTheLocaleAndDropOnMoving) {
    InspectorProbe probe{CellStyle()};
    // German writes a decimal comma, so 12.5 must show as "12,5" and a typed "13,5" must be read
    // as 13.5.
    probe.inspector->setLocale(QLocale(QLocale::German, QLocale::Germany));
    FormatInspector::Inputs in = probe.inspector->inputs();
    in.columnWidth = 12.5;
    probe.inspector->setInputs(in);
    auto *width = probe.find<QLineEdit>("column-width");
    EXPECT_EQ(width->text(), QStringLiteral("12,5"));
    probe.submit("column-width", QStringLiteral("13,5"));
    EXPECT_EQ(probe.widths, std::vector<double>{13.5});

    // Typed without Return, then a move to another cell of the same size.
    width->selectAll();
    QTest::keyClicks(width, QStringLiteral("30"));
    // The probe only recorded 13.5, so these inputs still say 12.5. The selection is the one thing
    // that differs from the last set, and it alone has to drop the typed 30.
    in.selection = "C3";
    probe.inspector->setInputs(in);
    EXPECT_EQ(width->text(), QStringLiteral("12,5"));
    EXPECT_EQ(probe.inspector->drafts().widthDraft, 12.5);
}

TEST(FormatInspector, LandscapeShowsTheSheetAndIsFixedWhileViewing) {
    InspectorProbe probe{CellStyle(), InspectorScope::page, false};
    FormatInspector::Inputs in = probe.inspector->inputs();
    in.landscape = true;
    probe.inspector->setInputs(in);
    auto *landscape = probe.find<QCheckBox>("landscape");
    EXPECT_TRUE(landscape->isChecked());
    EXPECT_FALSE(landscape->isEnabled());
    // A click on a disabled box does nothing, so no request may go out.
    landscape->click();
    EXPECT_TRUE(probe.orientations.empty());

    in.canEdit = true;
    probe.inspector->setInputs(in);
    landscape->click();
    // The sheet is in landscape, so a click asks for the opposite, false.
    EXPECT_EQ(probe.orientations, std::vector<bool>{false});
    // The window has not answered yet: the toggle still shows the sheet.
    EXPECT_TRUE(landscape->isChecked());
}

TEST(FormatInspectorGolden, EachScopeInBothAppearances) {
    const tavelle::paneltest::GoldenFontScope font;
    CellStyle style;
    style.font.name = "Calibri";
    style.font.bold = true;
    style.font.color = Color::theme(4);
    style.fill = Fill::solid(Color::rgb("FFFFC000"));
    style.alignment.textRotation = 45;
    style.numberFormat = "#,##0.00";
    for (const bool dark : {false, true})
        for (const InspectorScope scope : tavelle::allInspectorScopes) {
            // The golden's name comes from the scope's own name in lower case with hyphens for
            // spaces, plus "-dark" for the dark round. Renaming a scope therefore also changes
            // which golden is looked up.
            const std::string name = "format-inspector-"
                                     + QString::fromUtf8(tavelle::toString(scope).data())
                                           .toLower()
                                           .replace(QLatin1Char(' '), QLatin1Char('-'))
                                           .toStdString()
                                     + (dark ? "-dark" : "");
            SCOPED_TRACE(name);
            // A new probe for each golden, so no draft or scroll position carries over from the
            // one before.
            InspectorProbe probe(style, scope);
            probe.inspector->setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
            probe.inspector->setInputs(probe.inspector->inputs());
            tavelle::paneltest::useAppearance(*probe.inspector, dark);
            // The comparison is made at this size, not at the 270 by 900 the probe starts with.
            probe.inspector->resize(270, 980);
            tavelle::paneltest::expectPanelGolden(*probe.inspector, name);
        }
}

} // namespace
