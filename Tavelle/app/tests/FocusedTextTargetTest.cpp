/*
 * Checks that edit commands reach the text field holding the keyboard focus in a given window, and
 * that a focused button gets none. The result of runIfFocused tells whether a text widget took the
 * command. The later steps build on each other, each working on the text and clipboard left by the
 * one before.
 */
#include "Tavelle/app/FocusedTextTarget.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

using tavelle::FocusedTextTarget;

TEST(FocusedTextTarget, CommandsReachOnlyAFocusedTextWidgetOfTheWindow) {
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *line = new QLineEdit(QStringLiteral("hello"), &window);
    auto *button = new QPushButton(QStringLiteral("OK"), &window);
    layout->addWidget(line);
    layout->addWidget(button);
    window.show();
    window.activateWindow();
    // The focus checks need an active window, so wait for it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    button->setFocus();
    EXPECT_EQ(FocusedTextTarget::focusedTextWidget(&window), nullptr);
    EXPECT_FALSE(FocusedTextTarget::runIfFocused(&window, &FocusedTextTarget::selectAll));

    line->setFocus();
    EXPECT_EQ(FocusedTextTarget::focusedTextWidget(&window), line);
    QWidget other;
    EXPECT_EQ(FocusedTextTarget::focusedTextWidget(&other), nullptr);

    // Emptied first, so the "hello" found later must come from the cut.
    QApplication::clipboard()->clear();
    EXPECT_TRUE(FocusedTextTarget::runIfFocused(&window, &FocusedTextTarget::selectAll));
    EXPECT_TRUE(FocusedTextTarget::runIfFocused(&window, &FocusedTextTarget::cut));
    EXPECT_EQ(line->text(), QString());
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("hello"));
    FocusedTextTarget::runIfFocused(&window, &FocusedTextTarget::paste);
    FocusedTextTarget::runIfFocused(&window, &FocusedTextTarget::paste);
    EXPECT_EQ(line->text(), QStringLiteral("hellohello"));
    // Each paste is an undo step of its own: one undo leaves the first "hello".
    FocusedTextTarget::runIfFocused(&window, &FocusedTextTarget::undo);
    EXPECT_EQ(line->text(), QStringLiteral("hello"));
    FocusedTextTarget::runIfFocused(&window, &FocusedTextTarget::redo);
    EXPECT_EQ(line->text(), QStringLiteral("hellohello"));
}

} // namespace
