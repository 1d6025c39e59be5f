/*
 * Tests the picture bar as a widget on its own, with closures in place of a window. A probe fills
 * the bar's inputs, finds controls by object name, clicks or types into them, and records what the
 * closures receive. State goes into the bar through setInputs and comes out through the closures;
 * the probe never feeds a reported change back by itself, so a test that wants the bar to show a
 * new state must set inputs again. The color tests also go through the shared color panel, which
 * outlives a single bar. The last tests check the accessibility tree and compare rendered bars
 * with golden images.
 */
#include "Tavelle/app/PictureBar.h"

#include "Tavelle/app/SystemColorPanel.h"
#include "Tavelle/app/tests/support/Appearance.h"
#include "Tavelle/app/tests/support/PanelGolden.h"
#include "ZedarIdev/support/ByteBuffer.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

using tavelle::PictureBar;
using Size = PictureBar::Size;

// Wraps the shapes in a root element with a 10 by 10 view box, so callers write just the body.
// Bodies need to be well-formed, with single or double quotes around attributes.
excelengine::SVGGraphic barTestSVG(std::string_view body) {
    return excelengine::SVGGraphic::parse(
        zedaridev::ByteBuffer::copyOf("<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 10 10'>"
                                      + std::string(body) + "</svg>"));
}

// Selects what the inputs carry. A bitmap leaves the SVG unset, and the unsupported kind has an
// SVG but no color keys.
enum class BarPicture { bitmap, svg, unsupportedSVG };

/// A bar over fake closures that records what they receive.
struct BarProbe {
    // The records are declared before the bar, so they are destroyed after it. A closure that runs
    // while the bar is being torn down still finds them alive.
    std::vector<Size> sizes;
    std::vector<std::pair<std::string, std::string>> colorChanges;
    std::vector<bool> aspectSwitches;
    int toggles = 0;
    int dones = 0;
    // Maps a color key to the color shown in its place. The displayedColor closure looks here at
    // the time it is called, but a test still sets the inputs again to have the wells redrawn.
    std::map<std::string, std::string> pending;
    PictureBar bar;

    explicit BarProbe(BarPicture kind, Size size = {200, 100}, bool keepsAspect = true) {
        // Counts as the first setInputs call, which matters for the size fields: they show whole
        // numbers at first and decimals after a change.
        bar.setInputs(inputs(kind, size, keepsAspect));
        bar.resize(900, 44);
        bar.show();
    }

    // Builds a complete set of inputs without giving them to the bar. The closures hold a pointer
    // to this probe, so the probe must stay where it is and outlive their use.
    PictureBar::Inputs inputs(BarPicture kind, Size size, bool keepsAspect,
                              bool pathEditing = false, bool hint = false) {
        PictureBar::Inputs in;
        if (kind == BarPicture::svg) {
            in.picture.svg = barTestSVG("<rect width='5' height='5' fill='#1F77B4'/>"
                                        "<rect x='5' width='5' height='5' fill='#FF7F0E'/>");
            // The first two keys match the fills above. The third is not a hex color and is there
            // to test how a well copes with a key it can't read.
            in.colors = {"1F77B4", "FF7F0E", "ZZZZZZ"};
        } else if (kind == BarPicture::unsupportedSVG) {
            // The text element makes the graphic one whose paths can't be edited. No colors are
            // set, so no wells are expected.
            in.picture.svg = barTestSVG("<rect width='5' height='5' fill='red'/><text>A</text>");
        }
        in.size = size;
        in.keepsAspect = keepsAspect;
        in.pathEditing = pathEditing;
        in.showsShapeHint = hint;
        in.setKeepsAspect = [this](bool on) { aspectSwitches.push_back(on); };
        in.displayedColor = [this](const std::string &key) {
            const auto found = pending.find(key);
            // A key without a pending color stands for itself.
            return found == pending.end() ? key : found->second;
        };
        in.setSize = [this](Size s) { sizes.push_back(s); };
        in.togglePathEditing = [this] { ++toggles; };
        in.changeColor = [this](const std::string &key, const std::string &color) {
            colorChanges.emplace_back(key, color);
        };
        in.done = [this] { ++dones; };
        return in;
    }

    template <typename T>
    T *child(const char *name) {
        // Gives null when no child has that name and type. The helper field() dereferences the
        // result directly, so it must be given the name of an existing line edit.
        return bar.findChild<T *>(QString::fromLatin1(name));
    }
    QLineEdit &field(const char *name) { return *child<QLineEdit>(name); }

    void typeAndReturn(const char *name, const QString &text) {
        // Replaces the content in one go; the Return key is what asks the bar to apply it.
        field(name).setText(text);
        QTest::keyClick(&field(name), Qt::Key_Return);
    }

    bool shows(const char *name) {
        QWidget *widget = child<QWidget>(name);
        // Tests the widget's own hidden flag, so the answer doesn't depend on whether the window
        // system has really put the bar on screen. A missing widget counts as not shown.
        return widget != nullptr && !widget->isHidden();
    }

    std::vector<QToolButton *> wells() {
        std::vector<QToolButton *> found;
        // Wells are recognized by their name prefix, followed by the color key. This finds them
        // without knowing the keys in advance.
        for (QToolButton *button : bar.findChildren<QToolButton *>())
            if (button->objectName().startsWith(QStringLiteral("picture-color-")))
                found.push_back(button);
        return found;
    }

    QColor wellColor(const char *key) {
        const std::string name = std::string("picture-color-") + key;
        // Renders the icon at 28 by 16 and samples the pixel at its centre, away from any border.
        const QImage image =
            child<QToolButton>(name.c_str())->icon().pixmap(QSize(28, 16)).toImage();
        return image.pixelColor(14, 8);
    }
};

// A supported SVG gets path editing and one well per key, three in all with the unreadable one.
// The other two kinds get neither, and the unsupported one shows a note instead. The size, aspect
// and done controls are there for all three.
TEST(PictureBarContents, EachKindOfPicture) {
    struct Case {
        std::string_view name;
        BarPicture kind;
        QString title;
        bool editing;
        bool unsupportedNote;
    };
    const Case cases[] = {
        {"bitmap", BarPicture::bitmap, QStringLiteral("Picture"), false, false},
        {"svg", BarPicture::svg, QStringLiteral("SVG Picture"), true, false},
        {"unsupported svg", BarPicture::unsupportedSVG, QStringLiteral("SVG Picture"), false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        BarProbe probe(c.kind);
        EXPECT_EQ(probe.child<QLabel>("picture-title")->text(), c.title);
        EXPECT_EQ(probe.shows("edit-paths"), c.editing);
        EXPECT_EQ(probe.wells().size(), c.editing ? 3U : 0U);
        EXPECT_EQ(probe.shows("picture-unsupported"), c.unsupportedNote);
        EXPECT_FALSE(probe.shows("picture-shape-hint"));
        EXPECT_TRUE(probe.shows("picture-width"));
        EXPECT_TRUE(probe.shows("picture-keep-aspect"));
        EXPECT_TRUE(probe.shows("picture-done"));
    }
}

TEST(PictureBarContents, HintOnlyWhileAskedFor) {
    BarProbe probe(BarPicture::svg);
    // Path editing stays on in both calls while the hint goes from on to off, so the hint is seen
    // to follow its own flag and not the mode.
    probe.bar.setInputs(probe.inputs(BarPicture::svg, {200, 100}, true, /*pathEditing=*/true,
                                     /*hint=*/true));
    EXPECT_TRUE(probe.shows("picture-shape-hint"));
    EXPECT_TRUE(probe.child<QToolButton>("edit-paths")->isChecked());
    probe.bar.setInputs(probe.inputs(BarPicture::svg, {200, 100}, true, /*pathEditing=*/true));
    EXPECT_FALSE(probe.shows("picture-shape-hint"));
}

// The constructor's 100.26 appears as 100. After the size changes, 120.26 appears as 120.3, while
// 60.04 rounds to 60.0 and drops the decimal. The expected text goes through the locale because
// the decimal separator depends on it.
TEST(PictureBarSize, ShownWholeFirstThenToOneDecimal) {
    BarProbe probe(BarPicture::bitmap, {100.26, 50});
    EXPECT_EQ(probe.field("picture-width").text(), QStringLiteral("100"));
    EXPECT_EQ(probe.field("picture-height").text(), QStringLiteral("50"));
    probe.bar.setInputs(probe.inputs(BarPicture::bitmap, {120.26, 60.04}, true));
    EXPECT_EQ(probe.field("picture-width").text(), QLocale().toString(120.3, 'f', 1));
    EXPECT_EQ(probe.field("picture-height").text(), QStringLiteral("60"));
    // The field's value is rounded too, not just its text.
    EXPECT_DOUBLE_EQ(probe.bar.widthValue(), 120.3);
}

TEST(PictureBarSize, ReturnAppliesOnlyItsOwnField) {
    {
        BarProbe probe(BarPicture::bitmap, {200, 100}, /*keepsAspect=*/true);
        probe.typeAndReturn("picture-width", QStringLiteral("300"));
        probe.typeAndReturn("picture-height", QStringLiteral("50"));
        // At a 2:1 ratio, width 300 gives height 150, and height 50 gives width 100.
        EXPECT_EQ(probe.sizes, (std::vector<Size>{{300, 150}, {100, 50}}));
    }
    {
        BarProbe probe(BarPicture::bitmap, {200, 100}, /*keepsAspect=*/false);
        probe.field("picture-height").setText(QStringLiteral("80"));
        probe.typeAndReturn("picture-width", QStringLiteral("300"));
        // The 80 typed into the height field has not been confirmed with Return, so the width is
        // reported with the old height of 100.
        EXPECT_EQ(probe.sizes, (std::vector<Size>{{300, 100}}));
        QTest::keyClick(&probe.field("picture-height"), Qt::Key_Return);
        // The typed 80 survived the other field's Return. It is paired with width 200, not 300,
        // because the probe has not given the bar a new size.
        EXPECT_EQ(probe.sizes.back(), (Size{200, 80}));
    }
}

TEST(PictureBarSize, RefusedAndUnreadableSizes) {
    BarProbe probe(BarPicture::bitmap, {200, 100}, /*keepsAspect=*/false);
    // Sizes of 0 and 0.5 are too small and 5000.5 is too large; 5000 itself is accepted below.
    // With the aspect switch off, a refusal depends on the typed number alone.
    for (const QString &text : {QStringLiteral("0"), QLocale().toString(0.5, 'f', 1),
                                QLocale().toString(5000.5, 'f', 1)}) {
        SCOPED_TRACE(text.toStdString());
        probe.typeAndReturn("picture-width", text);
        EXPECT_TRUE(probe.sizes.empty());
        // The refused number stays until the size changes.
        EXPECT_EQ(probe.field("picture-width").text(), text);
    }
    probe.typeAndReturn("picture-width", QStringLiteral("5000"));
    EXPECT_EQ(probe.sizes, (std::vector<Size>{{5000, 100}}));
    // Read to one decimal, as shown.
    probe.typeAndReturn("picture-width", QLocale().toString(120.26, 'f', 2));
    EXPECT_EQ(probe.sizes.back(), (Size{120.3, 100}));
    probe.typeAndReturn("picture-width", QStringLiteral("5000"));
    // Not a number: the field's value stays 5000.
    probe.typeAndReturn("picture-width", QStringLiteral("wide"));
    // Just the last report is compared, so this holds whether the unreadable entry reports 5000
    // again or reports nothing.
    EXPECT_EQ(probe.sizes.back(), (Size{5000, 100}));
    EXPECT_DOUBLE_EQ(probe.bar.widthValue(), 5000);
}

// A well is named after its key, and that name stays the same when a pending color changes what it
// shows. Picks are reported under the key as well, so the receiver knows which color of the
// picture is meant.
TEST(PictureBarColors, WellsShowPendingColorsAndReportPicks) {
    BarProbe probe(BarPicture::svg);
    ASSERT_NE(probe.child<QToolButton>("picture-color-1F77B4"), nullptr);
    EXPECT_EQ(probe.child<QToolButton>("picture-color-1F77B4")->accessibleName(),
              QStringLiteral("Color #1F77B4"));
    EXPECT_EQ(probe.wellColor("1F77B4"), QColor(0x1F, 0x77, 0xB4));
    // A key that can't be read as a color is drawn black.
    EXPECT_EQ(probe.wellColor("ZZZZZZ"), QColor(Qt::black));

    probe.pending["1F77B4"] = "FF0000";
    probe.bar.setInputs(probe.inputs(BarPicture::svg, {200, 100}, true));
    EXPECT_EQ(probe.wellColor("1F77B4"), QColor(Qt::red));

    // Clicking a well makes it the target of the shared panel, so this must come before the panel
    // announces a color.
    probe.child<QToolButton>("picture-color-FF7F0E")->click();
    tavelle::SystemColorPanel::shared().changed(QColor::fromRgbF(1, 0.5, 0));
    tavelle::SystemColorPanel::shared().dialog().hide();
    // The green part 0.5 becomes 128 of 255, hex 80. The color is reported in upper case without a
    // number sign, the same form as the keys.
    EXPECT_EQ(probe.colorChanges,
              (std::vector<std::pair<std::string, std::string>>{{"FF7F0E", "FF8000"}}));
}

TEST(PictureBarColors, PanelForgetsAWellThatIsGone) {
    auto probe = std::make_unique<BarProbe>(BarPicture::svg);
    // The panel now points at a well that the next inputs take away.
    probe->child<QToolButton>("picture-color-1F77B4")->click();
    // The stored SVG no longer has the key: the wells are rebuilt without it.
    PictureBar::Inputs next = probe->inputs(BarPicture::svg, {200, 100}, true);
    next.colors = {"FF7F0E"};
    probe->bar.setInputs(std::move(next));
    // Lets events posted during the rebuild run before the wells are counted.
    QApplication::processEvents();
    EXPECT_EQ(probe->wells().size(), 1U);
    // With no target left, a later change in the panel can't be sent to the removed well.
    EXPECT_FALSE(tavelle::SystemColorPanel::shared().hasTarget());
    // The panel is shared by the tests in this process, so its dialog is closed before the next
    // one starts.
    tavelle::SystemColorPanel::shared().dialog().hide();
}

// The closures are told about a click, but the bar does not take over the new state itself. The
// aspect switch started on, so the click asks for false.
TEST(PictureBarButtons, ReportThroughClosures) {
    BarProbe probe(BarPicture::svg);
    probe.child<QToolButton>("picture-keep-aspect")->click();
    EXPECT_EQ(probe.aspectSwitches, std::vector<bool>{false});
    // Until the window answers, both toggles keep showing its state.
    EXPECT_TRUE(probe.child<QToolButton>("picture-keep-aspect")->isChecked());
    probe.child<QToolButton>("edit-paths")->click();
    EXPECT_EQ(probe.toggles, 1);
    // Path editing was off in the inputs and stays off on the button, since the probe counts the
    // click without setting new inputs.
    EXPECT_FALSE(probe.child<QToolButton>("edit-paths")->isChecked());
    probe.child<QPushButton>("picture-done")->click();
    EXPECT_EQ(probe.dones, 1);
}

/// Every object the bar's accessibility tree reaches, hidden ones left out.
std::set<QObject *> reachedObjects(QAccessibleInterface *root) {
    // Walks the tree with an explicit stack, starting at the root. The order of visits doesn't
    // matter because the result is a set.
    std::set<QObject *> reached;
    std::vector<QAccessibleInterface *> pending{root};
    while (!pending.empty()) {
        QAccessibleInterface *next = pending.back();
        pending.pop_back();
        // Skipping happens before the children are pushed, so everything below an invisible
        // element is left out as well.
        if (next->state().invisible)
            continue;
        reached.insert(next->object());
        for (int i = 0; i < next->childCount(); ++i)
            pending.push_back(next->child(i));
    }
    return reached;
}

// The hint is switched on because a hidden label would not be reached by the walk. Both toggles
// must present themselves as check boxes, though they are tool buttons.
TEST(PictureBarAccessibility, ControlsAreReachedWithTheirNamesAndRoles) {
    BarProbe probe(BarPicture::svg, {200, 100}, /*keepsAspect=*/true);
    probe.bar.setInputs(probe.inputs(BarPicture::svg, {200, 100}, /*keepsAspect=*/true,
                                     /*pathEditing=*/false, /*hint=*/true));
    struct Control {
        const char *object;
        QAccessible::Role role;
        const char *name;
    };
    const Control controls[] = {
        {"picture-title", QAccessible::StaticText, "SVG Picture"},
        {"picture-width", QAccessible::EditableText, "Width"},
        {"picture-height", QAccessible::EditableText, "Height"},
        {"picture-keep-aspect", QAccessible::CheckBox, "Keep Aspect Ratio"},
        {"picture-color-1F77B4", QAccessible::Button, "Color #1F77B4"},
        {"picture-color-ZZZZZZ", QAccessible::Button, "Color #ZZZZZZ"},
        {"edit-paths", QAccessible::CheckBox, "Edit Paths"},
        {"picture-shape-hint", QAccessible::StaticText, "Tap a shape to show its points."},
        {"picture-done", QAccessible::Button, "Done"},
    };
    const std::set<QObject *> reached =
        reachedObjects(QAccessible::queryAccessibleInterface(&probe.bar));
    for (const Control &c : controls) {
        SCOPED_TRACE(c.object);
        QWidget *widget = probe.child<QWidget>(c.object);
        ASSERT_NE(widget, nullptr);
        EXPECT_TRUE(reached.contains(widget));
        QAccessibleInterface *element = QAccessible::queryAccessibleInterface(widget);
        EXPECT_EQ(element->role(), c.role);
        EXPECT_EQ(element->text(QAccessible::Name), QString::fromUtf8(c.name));
    }

    // The two toggles say whether they are on: the window's switch and mode.
    const auto checked = [&](const char *object) {
        const QAccessible::State state =
            QAccessible::queryAccessibleInterface(probe.child<QWidget>(object))->state();
        EXPECT_TRUE(state.checkable) << object;
        return bool(state.checked);
    };
    EXPECT_TRUE(checked("picture-keep-aspect"));
    EXPECT_FALSE(checked("edit-paths"));
    // Both flags are flipped, in opposite directions, so a state that was fixed or swapped between
    // the two toggles would fail one of the checks.
    probe.bar.setInputs(probe.inputs(BarPicture::svg, {200, 100}, /*keepsAspect=*/false,
                                     /*pathEditing=*/true));
    EXPECT_FALSE(checked("picture-keep-aspect"));
    EXPECT_TRUE(checked("edit-paths"));
}

TEST(PictureBarGolden, SVGAndUnsupported) {
    // Declared outside the loop so that the font is in place before either bar is built and stays
    // until both have been compared.
    tavelle::paneltest::GoldenFontScope font;
    for (const BarPicture kind : {BarPicture::svg, BarPicture::unsupportedSVG}) {
        const bool svg = kind == BarPicture::svg;
        SCOPED_TRACE(svg);
        BarProbe probe(kind, {100.26, 50});
        tavelle::paneltest::useAppearance(probe.bar, /*dark=*/false);
        // Set again after the appearance is chosen. Path editing and the hint are turned on for
        // the SVG only, so its image covers the checked button and the hint, while the other
        // covers the unsupported note.
        probe.bar.setInputs(probe.inputs(kind, {100.26, 50}, true, /*pathEditing=*/svg,
                                         /*hint=*/svg));
        tavelle::paneltest::showForGolden(probe.bar, 900, 44);
        tavelle::paneltest::expectPanelGolden(probe.bar,
                                              svg ? "picture-bar-svg" : "picture-bar-unsupported");
    }
}

} // namespace
