/*
 * Drives the colour button and its palette with simulated clicks, and checks what is shown, where
 * the palette lands and which colours come back. A probe owns one picker and collects its choices
 * in a vector, so a test opens the palette, clicks an entry and compares the vector. The tests of
 * the "more" entry go on to the colour panel. That panel comes from shared(), so its target and
 * its dialog outlive a test; these tests first make a picker of their own the target and hide the
 * dialog at the end. The last test compares the palette with its goldens in light and dark.
 */
#include "Tavelle/app/ExcelColorPicker.h"

#include "Tavelle/app/SystemColorPanel.h"
#include "Tavelle/app/tests/support/Appearance.h"
#include "Tavelle/app/tests/support/PanelGolden.h"

#include <QAbstractButton>
#include <QColorDialog>
#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using tavelle::ExcelColorPicker;
using zedaridev::Color;
using Kind = ExcelColorPicker::Kind;
using Choices = std::vector<std::optional<Color>>;

/// A picker whose choices are recorded.
struct PickerProbe {
    // Declared before the picker, so it is built first and destroyed last: the picker's closure
    // writes into it.
    Choices chosen;
    ExcelColorPicker picker;

    // The closure holds the address of this probe, so a probe has to stay where it was built and
    // must not be copied or moved.
    PickerProbe(Kind kind, std::optional<Color> color)
        : picker(kind, std::move(color), zedaridev::Theme::defaultTheme(),
                 [this](std::optional<Color> choice) { chosen.push_back(std::move(choice)); }) {}

    // Clicks the picker as a user would. The click toggles, so call this only while the palette is
    // closed. The result can be null, which is why the tests assert on it before they go on.
    QFrame *open() {
        QTest::mouseClick(&picker, Qt::LeftButton);
        return picker.palettePopover();
    }
    /// The swatches of the open palette by tooltip, and the checked (current) ones.
    std::vector<QAbstractButton *> swatches() {
        // A swatch is told from the palette's other buttons by being checkable. With no palette
        // open the list is empty.
        std::vector<QAbstractButton *> found;
        if (QFrame *palette = picker.palettePopover())
            for (QAbstractButton *button : palette->findChildren<QAbstractButton *>())
                if (button->isCheckable())
                    found.push_back(button);
        return found;
    }
    // Matches the whole tooltip and takes the first hit. Null means no such swatch, or no open
    // palette.
    QAbstractButton *swatch(const QString &title) {
        for (QAbstractButton *button : swatches())
            if (button->toolTip() == title)
                return button;
        return nullptr;
    }
    // Gives a list rather than a single title, so that no mark at all, or two marks at once, shows
    // up in a comparison.
    std::vector<QString> currentTitles() {
        std::vector<QString> titles;
        for (QAbstractButton *button : swatches())
            if (button->isChecked())
                titles.push_back(button->toolTip());
        return titles;
    }
};

TEST(ExcelColorPicker, PaletteReportsEachEntryAfterClosing) {
    // Theme index 4 with a tint of -0.25 is the swatch expected below as "Accent 1, Darker 25%".
    PickerProbe probe(Kind::fill, Color::theme(4, -0.25));
    EXPECT_EQ(probe.picker.objectName(), QStringLiteral("quick-fill-color"));
    EXPECT_EQ(probe.picker.toolTip(), QStringLiteral("Fill Color"));
    EXPECT_EQ(probe.picker.size(), QSize(22, 22));

    ASSERT_NE(probe.open(), nullptr);
    EXPECT_EQ(probe.swatches().size(), 70u);
    EXPECT_EQ(probe.currentTitles(), std::vector<QString>{QStringLiteral("Accent 1, Darker 25%")});

    // An entry is either the tooltip of a swatch or the object name of a plain button. An empty
    // chosen stands for the automatic colour.
    struct Case {
        const char *entry;
        std::optional<Color> chosen;
    };
    const Case cases[] = {
        {"Accent 1, Lighter 80%", Color::theme(4, 0.8)},
        {"Dark Red", Color::rgb("FFC00000")},
        {"Background 1, Darker 5%", Color::theme(0, -0.05)},
        // The current colour is reported again.
        {"Accent 1, Darker 25%", Color::theme(4, -0.25)},
        {"quick-fill-color-automatic", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.entry);
        // A choice closes the palette, so each round after the first has to open it again. The
        // first round finds it open from above, where another open() would toggle it shut.
        QFrame *palette =
            probe.picker.palettePopover() ? probe.picker.palettePopover() : probe.open();
        ASSERT_NE(palette, nullptr);
        // Tries the tooltips first and then the object names; the automatic entry is found by the
        // second lookup.
        QAbstractButton *entry = probe.swatch(QString::fromUtf8(c.entry));
        if (!entry)
            entry = palette->findChild<QAbstractButton *>(QString::fromUtf8(c.entry));
        ASSERT_NE(entry, nullptr);
        // Cleared for each entry, so the comparison below sees the reports of this one click.
        probe.chosen.clear();
        QTest::mouseClick(entry, Qt::LeftButton);
        EXPECT_FALSE(probe.picker.showsPalette());
        // Expects exactly one report. For the automatic entry that is a list holding one empty
        // optional, which differs from an empty list: the choice has to be reported even though it
        // carries no colour.
        EXPECT_EQ(probe.chosen, Choices{c.chosen});
    }
}

TEST(ExcelColorPicker, NewInputsKeepThePaletteOpenAndMoveTheMark) {
    // The lower-case digits still mark the Dark Red swatch, which itself reports FFC00000.
    PickerProbe probe(Kind::text, Color::rgb("ffc00000"));
    ASSERT_NE(probe.open(), nullptr);
    EXPECT_EQ(probe.currentTitles(), std::vector<QString>{QStringLiteral("Dark Red")});
    // The inputs change under the open palette, so the mark has to be worked out again on the
    // swatches already there.
    probe.picker.setInputs(Color::rgb("C00000"), zedaridev::Theme::defaultTheme());
    EXPECT_TRUE(probe.picker.showsPalette());
    EXPECT_TRUE(probe.currentTitles().empty());
    // Six digits show the same red, though no swatch is marked.
    EXPECT_EQ(probe.picker.barColor(), QColor(0xC0, 0, 0));
    // The toggle closes it again without reporting.
    QTest::mouseClick(&probe.picker, Qt::LeftButton);
    EXPECT_FALSE(probe.picker.showsPalette());
    EXPECT_TRUE(probe.chosen.empty());
}

TEST(ExcelColorPicker, BarShowsTheFallbackOfItsKind) {
    // QColor compares alpha as well, so this does not equal the opaque black expected for text.
    const QColor transparent(0, 0, 0, 0);
    struct Case {
        const char *name;
        Kind kind;
        std::optional<Color> color;
        QColor bar;
    };
    // Text falls back to black and a fill to transparent, while indexed colour 4 resolves to blue.
    // A text colour that cannot be read, such as "xyz", ends at the same black as an absent one.
    const Case cases[] = {
        {"absent text", Kind::text, std::nullopt, Qt::black},
        {"automatic fill", Kind::fill, Color::automatic(), transparent},
        {"indexed border", Kind::border, Color::indexed(4), QColor(0, 0, 255)},
        {"unreadable text", Kind::text, Color::rgb("xyz"), Qt::black},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PickerProbe probe(c.kind, c.color);
        EXPECT_EQ(probe.picker.barColor(), c.bar);
    }
}

TEST(ExcelColorPicker, PaletteStaysOnTheScreenBesideItsEdges) {
    // A picker in the corners of the screen, as in the side inspector of a window that fills it:
    // the whole palette stays reachable, below the picker where there is room, else above it.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    struct Case {
        const char *name;
        QPoint corner;
        bool below;
    };
    // QRect::right() is the last column inside the screen, so a host 30 wide placed at right() -
    // 30 ends at right() - 1 and still lies on the screen. The same sum at the bottom leaves too
    // few rows under the picker for the palette, so it is expected above.
    const Case cases[] = {
        {"top left", screen.topLeft(), true},
        {"top right", QPoint(screen.right() - 30, screen.top()), true},
        {"bottom right", QPoint(screen.right() - 30, screen.bottom() - 30), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QWidget host;
        host.setGeometry(QRect(c.corner, QSize(30, 30)));
        // Declared after the host, so the picker is destroyed first and takes itself off its
        // parent. In the other order the host would delete a child that lives on the stack.
        ExcelColorPicker picker(
            Kind::fill, std::nullopt, zedaridev::Theme::defaultTheme(), [](std::optional<Color>) {},
            &host);
        host.show();
        // The frame margin and the global position read below are settled once the window is up.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
        QTest::mouseClick(&picker, Qt::LeftButton);
        QFrame *palette = picker.palettePopover();
        ASSERT_NE(palette, nullptr);
        // Where the palette was put: the offscreen platform moves every window's contents by a
        // frame margin of its own, the host's as much as the palette's.
        const QPoint margin = host.geometry().topLeft() - host.frameGeometry().topLeft();
        const QRect placed(palette->geometry().topLeft() - margin, palette->size());
        EXPECT_TRUE(screen.contains(placed))
            << placed.x() << "," << placed.y() << " " << placed.width() << "x" << placed.height();
        const QRect button(picker.mapToGlobal(QPoint(0, 0)), picker.size());
        // QRect::bottom() is top plus height minus one: a picker 22 high with its top at 100 has
        // its bottom at 121, and a palette right below it starts at 122. Comparing with the flag
        // also rules out the wrong side in each case.
        EXPECT_EQ(placed.top() == button.bottom() + 1, c.below);
        EXPECT_EQ(placed.bottom() == button.top() - 1, !c.below);
    }
}

TEST(SystemColorPanel, LaterChoicesReachTheLastPickerOnly) {
    // Both pickers send themselves to the same panel, text first and fill second, so fill is the
    // one that must get the colours.
    PickerProbe text(Kind::text, std::nullopt);
    PickerProbe fill(Kind::fill, std::nullopt);
    tavelle::SystemColorPanel &panel = tavelle::SystemColorPanel::shared();

    ASSERT_NE(text.open(), nullptr);
    QTest::mouseClick(text.picker.palettePopover()->findChild<QPushButton *>(
                          QStringLiteral("quick-text-color-more")),
                      Qt::LeftButton);
    EXPECT_FALSE(text.picker.showsPalette());
    EXPECT_TRUE(panel.dialog().isVisible());
    // With no alpha channel on offer, the colours come back opaque, with FF as their first pair.
    EXPECT_FALSE(panel.dialog().testOption(QColorDialog::ShowAlphaChannel));

    ASSERT_NE(fill.open(), nullptr);
    QTest::mouseClick(fill.picker.palettePopover()->findChild<QPushButton *>(
                          QStringLiteral("quick-fill-color-more")),
                      Qt::LeftButton);
    // Of 255, the parts 0.5, 0.25 and 1.0 round to 80, 40 and FF in hex, hence FF8040FF below. The
    // next colour is given as HSV to show that it arrives as plain red, FFFF0000.
    panel.changed(QColor::fromRgbF(0.5f, 0.25f, 1.0f));
    panel.changed(QColor::fromHsvF(0.0f, 1.0f, 1.0f));
    // What the dialog reports when the user accepts a colour goes the same way.
    panel.dialog().setCurrentColor(QColor(0x12, 0x34, 0x56));
    panel.dialog().accept();
    EXPECT_TRUE(text.chosen.empty());
    // Three entries for three choices: setting the dialog's colour and accepting it count as one
    // report together.
    EXPECT_EQ(fill.chosen,
              (Choices{Color::rgb("FF8040FF"), Color::rgb("FFFF0000"), Color::rgb("FF123456")}));
    panel.dialog().hide();
}

TEST(SystemColorPanel, DropsAChoiceForAPickerThatIsGone) {
    // The picker can go in two ways, deleted on its own or along with its window, and the panel
    // has to forget it in both.
    for (const bool closeWindow : {false, true}) {
        SCOPED_TRACE(closeWindow ? "window closed" : "picker destroyed");
        // Lives outside the picker, so it can still be read once the picker is gone.
        Choices chosen;
        auto window = std::make_unique<QWidget>();
        // With this attribute the window deletes itself on close, so the unique_ptr has to let go
        // of it before close() is called.
        window->setAttribute(Qt::WA_DeleteOnClose);
        QPointer<QWidget> windowGuard(window.get());
        // Owned by the window through its parent link. Deleting it directly is fine too, since a
        // QObject removes itself from its parent.
        auto *picker = new ExcelColorPicker(
            Kind::border, std::nullopt, zedaridev::Theme::defaultTheme(),
            [&chosen](std::optional<Color> choice) { chosen.push_back(std::move(choice)); },
            window.get());
        window->show();
        QTest::mouseClick(picker, Qt::LeftButton);
        ASSERT_NE(picker->palettePopover(), nullptr);
        QTest::mouseClick(picker->palettePopover()->findChild<QPushButton *>(
                              QStringLiteral("quick-border-color-more")),
                          Qt::LeftButton);
        tavelle::SystemColorPanel &panel = tavelle::SystemColorPanel::shared();
        EXPECT_TRUE(panel.hasTarget());
        // Before the guard, the handler called into the destroyed picker's closure.
        if (closeWindow) {
            window.release()->close();
            // A close with WA_DeleteOnClose only posts the deletion. No event loop runs here, so
            // the posted event is delivered by hand; without this the window and its picker would
            // still exist at the checks.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            EXPECT_TRUE(windowGuard.isNull());
        } else {
            delete picker;
        }
        EXPECT_FALSE(panel.hasTarget());
        // A colour that arrives without a target has to be dropped, neither crashing nor reaching
        // the closure.
        panel.changed(QColor(Qt::red));
        EXPECT_TRUE(chosen.empty());
        panel.dialog().hide();
    }
}

TEST(ExcelColorPickerGolden, PaletteInBothAppearances) {
    // Held until the end of the test, so it covers both rounds.
    const tavelle::paneltest::GoldenFontScope font;
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark);
        PickerProbe probe(Kind::fill, Color::theme(4, -0.25));
        // Set on the picker before the palette opens, so the appearance is in place by the time
        // the palette comes up.
        tavelle::paneltest::useAppearance(probe.picker, dark);
        QFrame *palette = probe.open();
        ASSERT_NE(palette, nullptr);
        tavelle::paneltest::expectPanelGolden(*palette,
                                              dark ? "color-palette-dark" : "color-palette");
    }
}

} // namespace
