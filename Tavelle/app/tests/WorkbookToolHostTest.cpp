/*
 * Checks that the tool host turns a raised dialog flag into a dialog and then an inserted drawing,
 * and that its picture bar follows the window's state. The first test answers the real shape
 * dialog; the others use HostedWindow, whose panels return prepared answers. Presentation waits
 * for the event loop, so the tests raise a flag, ask the host to look at it, and process events
 * before reading the result.
 */
#include "Tavelle/app/WorkbookToolHost.h"

#include "Tavelle/app/FormatInspector.h"
#include "Tavelle/app/PictureBar.h"
#include "Tavelle/state/EditorCaches.h"
#include "Tavelle/state/EditorEditing.h"
#include "Tavelle/tests/support/PictureWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using tavelle::WorkbookToolHost;
using tavelle::testsupport::PictureWindow;
using zedaridev::CellRef;

/// Clicks the button titled `title` of the modal dialog once it is open.
void clickWhenShown(const QString &title) {
    // The zero timer fires from the event loop, which the modal dialog itself runs. If no message
    // box is up yet, the function queues itself again.
    QTimer::singleShot(0, [title] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return clickWhenShown(title);
        for (QAbstractButton *button : box->buttons())
            if (button->text() == title)
                button->click();
    });
}

TEST(WorkbookToolHostDialogs, InsertShapeButtonsGiveTheirGeometries) {
    struct Case {
        const char *button;
        std::optional<std::string> expected;
    };
    const auto chooseShape = WorkbookToolHost::Panels::dialogs().chooseShape;
    for (const Case &c : {Case{"Rectangle", "rect"}, Case{"Ellipse", "ellipse"},
                          Case{"Text Box", "textBox"}, Case{"Cancel", std::nullopt}}) {
        SCOPED_TRACE(c.button);
        // Queued before the dialog is opened, because chooseShape returns only once a button has
        // been pressed.
        clickWhenShown(QString::fromUtf8(c.button));
        EXPECT_EQ(chooseShape(nullptr), c.expected);
    }
}

/// A window's host over a canvas, with the importer and shape dialog answered by the test.
struct HostedWindow : PictureWindow {
    // The widgets are declared ahead of the host, which is given references to them, so they are
    // destroyed after it.
    QWidget canvas;
    QWidget bar;
    std::optional<std::filesystem::path> picture;
    int updates = 0;
    // The importer reads `picture` when it is called, so a test can change the answer between
    // requests. While it is nullopt, the importer behaves as cancelled.
    WorkbookToolHost host{
        view, canvas, bar, [this] { ++updates; },
        WorkbookToolHost::Panels{[this](QWidget *) { return picture; },
                                 [](QWidget *) { return std::optional<std::string>("ellipse"); }}};
    void refresh() { host.refresh(view.geometry(), 1, {0, 0}, {52, 32}); }
};

TEST(WorkbookToolHost, RaisedFlagsPresentTheirDialogsOnTheNextTurn) {
    HostedWindow window;
    window.canvas.resize(800, 600);
    window.view.dialogs().setShowShapePicker(true);
    window.refresh();
    // Refreshing only schedules the dialog: nothing is inserted until events are processed.
    EXPECT_TRUE(drawings(window.state(), window.file.document).empty());
    QCoreApplication::processEvents();
    EXPECT_FALSE(window.view.dialogs().showShapePicker());
    ASSERT_EQ(drawings(window.state(), window.file.document).size(), 1u);
    EXPECT_EQ(drawings(window.state(), window.file.document)[0].geometry, "ellipse");

    // A cancelled importer inserts nothing; a chosen file is inserted.
    window.view.dialogs().setShowImageImporter(true);
    window.host.presentRequested();
    QCoreApplication::processEvents();
    EXPECT_FALSE(window.view.dialogs().showImageImporter());
    EXPECT_TRUE(window.pictures().empty());
    window.picture = window.write("small.gif", tavelle::testsupport::gifHeader(100, 50));
    window.view.dialogs().setShowImageImporter(true);
    window.host.presentRequested();
    QCoreApplication::processEvents();
    EXPECT_EQ(window.pictures().size(), 1u);
    // Three requests have been presented by now: the shape, the cancelled import and the chosen
    // file.
    EXPECT_GE(window.updates, 3);
}

TEST(WorkbookToolHost, TheBarFollowsTheWindow) {
    HostedWindow window;
    window.canvas.resize(800, 600);
    window.refresh();
    EXPECT_TRUE(window.host.pictureBar().isHidden());

    select(window.state(), CellRef(2, 2), false);
    window.picture = window.write(
        "logo.svg", tavelle::testsupport::svgText(40, 20, "<rect width=\"9\" height=\"9\"/>"));
    window.view.dialogs().setShowImageImporter(true);
    window.refresh();
    QCoreApplication::processEvents();
    // The import happened while events were processed, after the first refresh, so the bar needs a
    // second one to pick up the new picture.
    window.refresh();
    EXPECT_FALSE(window.host.pictureBar().isHidden());
    // The SVG is 40 pixels wide, and at 96 pixels to 72 points that makes 40 * 3 / 4 = 30.
    EXPECT_DOUBLE_EQ(window.host.pictureBar().inputs().size.width, 30);

    // Viewing mode hides the bar.
    window.state().display().setIsEditMode(false);
    window.refresh();
    EXPECT_TRUE(window.host.pictureBar().isHidden());
}

} // namespace
