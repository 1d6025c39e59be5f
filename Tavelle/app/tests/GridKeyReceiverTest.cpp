#include "Tavelle/app/GridKeyReceiver.h"

#include "Tavelle/state/Scheduler.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using tavelle::GridKeyReceiver;

/// A window holding a receiver and a text field, which records the keys that reach it.
class Window : public QWidget {
public:
    Window() {
        resize(200, 100);
        field = new QLineEdit(this);
        receiver = new GridKeyReceiver::Receiver(this);
        show();
        (void)QTest::qWaitForWindowExposed(this);
    }
    QLineEdit *field;
    GridKeyReceiver::Receiver *receiver;
    std::vector<int> reachedWindow;

protected:
    void keyPressEvent(QKeyEvent *event) override { reachedWindow.push_back(event->key()); }
};

TEST(GridKeyReceiver, TakesTheFocusOncePerRequestWhileActive) {
    tavelle::ManualScheduler scheduler;
    Window window;
    window.field->setFocus();
    const auto update = [&](std::int64_t request, bool active) {
        GridKeyReceiver{request, active, nullptr}.updateView(*window.receiver, scheduler);
    };
    const auto takes = [&] {
        window.field->setFocus();
        scheduler.runPending();
        return window.focusWidget() == window.receiver;
    };
    // The first update takes the focus whatever the counter, on the next turn only.
    update(7, true);
    EXPECT_NE(window.focusWidget(), window.receiver);
    scheduler.runPending();
    EXPECT_EQ(window.focusWidget(), window.receiver);
    EXPECT_EQ(window.receiver->lastRequest(), 7);

    update(7, true);
    EXPECT_FALSE(takes());
    // A request raised while inactive waits for the first active update.
    update(8, false);
    EXPECT_FALSE(takes());
    update(8, false);
    EXPECT_FALSE(takes());
    update(8, true);
    EXPECT_TRUE(takes());
    update(8, true);
    EXPECT_FALSE(takes());
}

TEST(GridKeyReceiver, ARemovedOrReleasedReceiverTakesNothing) {
    tavelle::ManualScheduler scheduler;
    Window window;
    window.field->setFocus();
    GridKeyReceiver{1, true, nullptr}.updateView(*window.receiver, scheduler);
    window.receiver->setParent(nullptr);
    std::unique_ptr<GridKeyReceiver::Receiver> removed(window.receiver);
    scheduler.runPending();
    EXPECT_EQ(window.focusWidget(), window.field);
    EXPECT_FALSE(removed->hasFocus());

    GridKeyReceiver{2, true, nullptr}.updateView(*removed, scheduler);
    removed.reset();
    EXPECT_EQ(scheduler.runPending(), 1u);
    EXPECT_EQ(window.focusWidget(), window.field);
}

TEST(GridKeyReceiver, OffersKeysToTheHandlerAndPassesOnTheRest) {
    tavelle::ManualScheduler scheduler;
    Window window;
    window.receiver->setFocus();
    // No handler yet: the key goes on to the window.
    QTest::keyClick(window.receiver, Qt::Key_Down);
    EXPECT_EQ(window.reachedWindow, std::vector<int>{Qt::Key_Down});

    std::vector<int> handled;
    const auto handle = [&](QKeyEvent *event) {
        if (event->key() == Qt::Key_Escape)
            return false;
        handled.push_back(event->key());
        return true;
    };
    GridKeyReceiver{0, true, handle}.updateView(*window.receiver, scheduler);
    QTest::keyClick(window.receiver, Qt::Key_Right);
    QTest::keyClick(window.receiver, Qt::Key_Tab);
    QTest::keyClick(window.receiver, Qt::Key_Escape);
    EXPECT_EQ(handled, (std::vector<int>{Qt::Key_Right, Qt::Key_Tab}));
    EXPECT_EQ(window.reachedWindow, (std::vector<int>{Qt::Key_Down, Qt::Key_Escape}));
    // A handled Tab keeps the focus where it was.
    EXPECT_EQ(window.focusWidget(), window.receiver);

    // Each update replaces the handler; a later one without one passes everything on.
    GridKeyReceiver{0, false, nullptr}.updateView(*window.receiver, scheduler);
    QTest::keyClick(window.receiver, Qt::Key_Left);
    EXPECT_EQ(handled.size(), 2u);
    EXPECT_EQ(window.reachedWindow.back(), Qt::Key_Left);
}

} // namespace
