/*
 * Exercises a toolbar group for borders, fill and text colour through its menu and palettes, as a
 * user would. The group does not edit a style itself: it hands a function to its callback, which
 * the probe records and the tests run on a style of their choosing to see the effect. Results
 * therefore do not build up from one command to the next, but the chosen border colour does stay
 * in the group and affects later commands. The last test compares the group's look with stored
 * images in light and dark.
 */
#include "Tavelle/app/QuickFormatControls.h"

#include "Tavelle/app/ExcelColorPicker.h"
#include "Tavelle/app/tests/support/Appearance.h"
#include "Tavelle/app/tests/support/PanelGolden.h"
#include "ZedarIdev/styles/Border.h"
#include "ZedarIdev/styles/Fill.h"

#include <QAbstractButton>
#include <QAction>
#include <QFrame>
#include <QMenu>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

using tavelle::QuickFormatControls;
using zedaridev::Border;
using zedaridev::CellStyle;
using zedaridev::Color;
using zedaridev::Fill;
using zedaridev::Side;

// The eight digits are alpha, red, green and blue, so FF0000FF is opaque blue.
const Color quickRed = Color::rgb("FFFF0000");
const Color quickBlue = Color::rgb("FF0000FF");

/// The group in view, with the style changes it hands over recorded.
struct QuickProbe {
    // Declared before the controls so that it exists before their callback can run and is
    // destroyed after them. The callback captures this, so a probe has to stay where it was built.
    std::vector<tavelle::StyleChange> changes;
    QuickFormatControls controls;

    explicit QuickProbe(CellStyle style)
        : controls(std::move(style), zedaridev::Theme::defaultTheme(),
                   [this](tavelle::StyleChange change) { changes.push_back(std::move(change)); }) {
        // Showing the group matters beyond visibility: the border colour is taken up afresh when
        // it comes back into view.
        controls.show();
    }

    /// Runs the last recorded change on `style`.
    CellStyle changed(CellStyle style) const {
        // With nothing recorded the style comes back unchanged. Earlier changes are not replayed,
        // so an expectation describes the last command alone.
        if (!changes.empty())
            changes.back()(style);
        return style;
    }
    void command(const QString &title) {
        // An unknown title triggers nothing and reports nothing. changed() would then run the
        // previous change again, which is why the tests also check the number of changes.
        for (QAction *action : controls.bordersMenu().actions())
            if (action->text() == title)
                action->trigger();
    }
    // Opens the picker's palette with a click, then clicks the entry whose tooltip or object name
    // matches. Colours are found by tooltip and the automatic entries by object name. A failed
    // assertion here leaves pick but not the test that called it.
    void pick(tavelle::ExcelColorPicker &picker, const QString &entry) {
        QTest::mouseClick(&picker, Qt::LeftButton);
        QFrame *palette = picker.palettePopover();
        ASSERT_NE(palette, nullptr);
        for (QAbstractButton *button : palette->findChildren<QAbstractButton *>())
            if (button->toolTip() == entry || button->objectName() == entry) {
                QTest::mouseClick(button, Qt::LeftButton);
                // Stops at the first match, so one pick gives one click and the loop touches no
                // button after the palette has reacted.
                return;
            }
        ADD_FAILURE() << "no palette entry " << entry.toStdString();
    }
};

TEST(QuickFormatControls, BorderColourStartsFromTheFocusedCell) {
    CellStyle both;
    both.border.bottom.color = quickRed;
    both.border.left.color = quickBlue;
    CellStyle leftOnly;
    leftOnly.border.left.color = quickBlue;
    struct Case {
        const char *name;
        CellStyle style;
        QColor bar;
    };
    // The bottom side's colour wins over the left's, and the left's is used when the bottom has
    // none. With neither, the bar shows black.
    const Case cases[] = {
        {"bottom and left", both, Qt::red},
        {"left only", leftOnly, Qt::blue},
        {"neither", CellStyle(), Qt::black},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QuickProbe probe(c.style);
        EXPECT_EQ(probe.controls.borderPicker().barColor(), c.bar);
    }
}

TEST(QuickFormatControls, BorderCommandsDrawInTheChosenColour) {
    CellStyle start;
    start.border.diagonal = Side{Side::Style::thick, quickBlue};
    start.border.diagonalDown = true;
    start.border.top = Side{Side::Style::dashed, quickBlue};
    QuickProbe probe(start);
    // The top and diagonal are blue here, yet no colour is taken up: those sides do not supply the
    // starting colour.
    ASSERT_EQ(probe.controls.borderColor(), std::nullopt);

    probe.command(QStringLiteral("Bottom Border"));
    ASSERT_EQ(probe.changes.size(), 1u);
    // With no colour chosen the line is drawn thin and colourless, and the dashed blue top stays
    // as it was.
    EXPECT_EQ(probe.changed(start).border.bottom, (Side{Side::Style::thin, std::nullopt}));
    EXPECT_EQ(probe.changed(start).border.top, start.border.top);

    probe.pick(probe.controls.borderPicker(), QStringLiteral("Red"));
    ASSERT_EQ(probe.changes.size(), 2u);
    EXPECT_EQ(probe.controls.borderColor(), quickRed);
    EXPECT_EQ(probe.controls.borderPicker().barColor(), QColor(Qt::red));
    // Picking a colour is a change in its own right. It colours even a side without a line, so the
    // right side gets red and still no style.
    EXPECT_EQ(probe.changed(start).border.right, (Side{std::nullopt, quickRed}));

    probe.command(QStringLiteral("All Borders"));
    // The whole border is compared, so the dashed blue top of the starting style must have given
    // way to a thin red one.
    EXPECT_EQ(probe.changed(start).border, Border::allSides(Side::Style::thin, quickRed));

    // Automatic clears the colour of all five sides and keeps their lines; later commands
    // draw without colour.
    probe.pick(probe.controls.borderPicker(), QStringLiteral("quick-border-color-automatic"));
    const Border cleared = probe.changed(start).border;
    EXPECT_EQ(cleared.top, (Side{Side::Style::dashed, std::nullopt}));
    EXPECT_EQ(cleared.diagonal, (Side{Side::Style::thick, std::nullopt}));
    EXPECT_TRUE(cleared.diagonalDown);
    probe.command(QStringLiteral("All Borders"));
    EXPECT_EQ(probe.changed(start).border, Border::allSides(Side::Style::thin, std::nullopt));

    probe.command(QStringLiteral("No Borders"));
    EXPECT_EQ(probe.changed(start).border, Border());
    // Three border commands before and after the second pick, plus the two picks and No Borders,
    // would be miscounted if a title or entry had matched nothing.
    EXPECT_EQ(probe.changes.size(), 6u);
}

TEST(QuickFormatControls, BorderColourIgnoresMovesUntilTheGroupReturns) {
    CellStyle redBottom;
    redBottom.border.bottom.color = quickRed;
    CellStyle blueLeft;
    blueLeft.border.left.color = quickBlue;
    QuickProbe probe(redBottom);
    // New inputs while the group is in view leave the chosen colour alone. Hiding and showing it
    // then reads the latest style, whose left side is blue.
    probe.controls.setInputs(blueLeft, zedaridev::Theme::defaultTheme());
    EXPECT_EQ(probe.controls.borderColor(), quickRed);
    probe.controls.hide();
    probe.controls.show();
    EXPECT_EQ(probe.controls.borderColor(), quickBlue);
}

TEST(QuickFormatControls, FillAndTextColours) {
    CellStyle gradient;
    gradient.fill = Fill(zedaridev::GradientFill::linear(quickBlue, quickRed, 0));
    QuickProbe probe(gradient);
    // The fill bar shows the gradient's first stop.
    EXPECT_EQ(probe.controls.fillPicker().barColor(), QColor(Qt::blue));

    probe.pick(probe.controls.fillPicker(), QStringLiteral("Accent 1"));
    EXPECT_EQ(probe.changed(gradient).fill, Fill::solid(Color::theme(4)));
    probe.pick(probe.controls.fillPicker(), QStringLiteral("quick-fill-color-automatic"));
    EXPECT_EQ(probe.changed(gradient).fill, Fill::none());
    // Gives the same fill as the automatic entry just before, so the count at the end is what
    // shows that this command ran.
    probe.command(QStringLiteral("Clear Fill"));
    EXPECT_EQ(probe.changed(gradient).fill, Fill::none());

    probe.pick(probe.controls.textPicker(), QStringLiteral("Green"));
    EXPECT_EQ(probe.changed(gradient).font.color, Color::rgb("FF00B050"));
    // Run on the original gradient style, the text change must touch the font colour and leave the
    // fill alone.
    EXPECT_EQ(probe.changed(gradient).fill, gradient.fill);
    EXPECT_EQ(probe.changes.size(), 4u);
}

TEST(QuickFormatControls, MenuCarriesItsLabelAndItems) {
    // Braces are needed: with parentheses this line would declare a function called probe.
    QuickProbe probe{CellStyle()};
    EXPECT_EQ(probe.controls.bordersButton().accessibleName(), QStringLiteral("Borders"));
    QStringList items;
    for (QAction *action : probe.controls.bordersMenu().actions())
        items << action->text();
    // The lists are compared in order, so moving a menu item fails the test as surely as renaming
    // one.
    EXPECT_EQ(items, (QStringList{QStringLiteral("All Borders"), QStringLiteral("Bottom Border"),
                                  QStringLiteral("No Borders"), QStringLiteral("Clear Fill")}));
}

TEST(QuickFormatControlsGolden, ToolbarGroupInBothAppearances) {
    const tavelle::paneltest::GoldenFontScope font;
    CellStyle style;
    style.font.color = quickRed;
    style.fill = Fill::solid(Color::theme(4, 0.6));
    style.border.bottom.color = quickBlue;
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark);
        QuickProbe probe(style);
        tavelle::paneltest::useAppearance(probe.controls, dark);
        // Sized after the appearance is set, so that the group takes its preferred size in that
        // appearance before it is compared.
        probe.controls.adjustSize();
        tavelle::paneltest::expectPanelGolden(probe.controls,
                                              dark ? "quick-format-dark" : "quick-format");
    }
}

} // namespace
