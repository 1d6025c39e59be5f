/*
 * Tests that drive a GridAccessibleTableHost through update() and read the result back through
 * QAccessibleInterface, as assistive technology would. Each update passes rows with a height and
 * cell widths, a function for pressed cells and an inset, from which come table, row and button
 * elements with frames in screen coordinates. The first test checks roles, texts, frames and a
 * press on one cell. The second compares layoutChanges() and element pointers to tell updates that
 * rebuild the elements from those that keep them.
 */
#include "Tavelle/app/GridAccessibleTableHost.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

using tavelle::GridAccessibleCell;
using tavelle::GridAccessibleRow;
using tavelle::GridAccessibleTableHost;
using zedaridev::CellRef;

/// A row 20 high of B12 (64), C12 (64) and D12 (80), with a gap of 30 for an absent cell when
/// asked.
GridAccessibleRow row12(bool gap = false) {
    // The widths add up to 64 + 64 + 80 = 208, or 238 with the gap; the frame checks below rest on
    // these sums.
    GridAccessibleRow row{20, {{CellRef(12, 2), 64, "42"}, {CellRef(12, 3), 64, ""}}};
    if (gap)
        row.cells.push_back({std::nullopt, 30, ""});
    row.cells.push_back({CellRef(12, 4), 80, "x"});
    return row;
}

QRect relativeToHost(const QAccessibleInterface *element, const QWidget &host) {
    // Element rectangles are in screen coordinates, so taking away the host's screen origin leaves
    // numbers that hold wherever the window opens.
    return element->rect().translated(-host.mapToGlobal(QPoint(0, 0)));
}

TEST(GridAccessibleTableHost, ExposesRowsOfCellButtonsAtTheirFrames) {
    QWidget window;
    window.resize(600, 400);
    auto *host = new GridAccessibleTableHost();
    host->setParent(&window);
    host->setGeometry(0, 0, 600, 400);
    window.show();
    std::vector<CellRef> activated;
    host->update(
        {row12(), row12(/*gap=*/true)}, [&](CellRef cell) { activated.push_back(cell); },
        QSizeF(52, 32));

    QAccessibleInterface *table = QAccessible::queryAccessibleInterface(host);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->role(), QAccessible::Table);
    EXPECT_EQ(table->text(QAccessible::Name), QStringLiteral("Sheet"));
    EXPECT_EQ(table->text(QAccessible::UserText), QStringLiteral("accessible-workbook-table"));
    ASSERT_EQ(table->childCount(), 2);

    QAccessibleInterface *first = table->child(0);
    EXPECT_EQ(first->role(), QAccessible::Row);
    EXPECT_EQ(first->parent(), table);
    EXPECT_EQ(relativeToHost(first, *host), QRect(52, 32, 208, 20));
    ASSERT_EQ(first->childCount(), 3);
    // Each left edge is the inset plus the widths before it: 52, 52 + 64 = 116, 116 + 64 = 180.
    const int lefts[] = {52, 116, 180};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(relativeToHost(first->child(i), *host).left(), lefts[i]);
    QAccessibleInterface *b12 = first->child(0);
    EXPECT_EQ(b12->role(), QAccessible::Button);
    EXPECT_EQ(b12->text(QAccessible::Name), QStringLiteral("B12"));
    EXPECT_EQ(b12->text(QAccessible::UserText), QStringLiteral("cell-B12"));
    EXPECT_EQ(b12->text(QAccessible::Value), QStringLiteral("42"));
    EXPECT_EQ(relativeToHost(b12, *host), QRect(52, 32, 64, 20));

    // The absent cell leaves a gap of its width and no element.
    QAccessibleInterface *second = table->child(1);
    ASSERT_EQ(second->childCount(), 3);
    // The top is the inset plus the first row's height, 32 + 20 = 52, and the gap counts towards
    // the width of 238.
    EXPECT_EQ(relativeToHost(second, *host), QRect(52, 52, 238, 20));
    // Index 2 is D12, because the gap takes no index, yet its left edge includes it: 52 + 64 + 64
    // + 30 = 210.
    EXPECT_EQ(relativeToHost(second->child(2), *host), QRect(210, 52, 80, 20));

    second->child(2)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(activated, std::vector<CellRef>{CellRef(12, 4)});
}

TEST(GridAccessibleTableHost, RebuildsOnlyForChangedRowsInsetOrPlaceOnScreen) {
    QWidget window;
    window.resize(400, 300);
    window.move(10, 10);
    auto *host = new GridAccessibleTableHost();
    host->setParent(&window);
    host->setGeometry(0, 0, 400, 300);
    window.show();

    // A first update without rows still counts as a layout change, so the count starts at 1 here.
    host->update({}, nullptr, QSizeF(52, 32));
    EXPECT_EQ(host->layoutChanges(), 1);
    QAccessibleInterface *table = QAccessible::queryAccessibleInterface(host);
    EXPECT_EQ(table->childCount(), 0);

    int presses = 0;
    host->update(
        {row12()}, [&](CellRef) { ++presses; }, QSizeF(52, 32));
    const auto *built = table->child(0);
    host->update({row12()}, nullptr, QSizeF(52, 32));
    EXPECT_EQ(host->layoutChanges(), 2);
    // Equal rows keep the elements, which keep the function of their build.
    EXPECT_EQ(table->child(0), built);
    table->child(0)->child(0)->actionInterface()->doAction(
        QAccessibleActionInterface::pressAction());
    EXPECT_EQ(presses, 1);

    host->update({row12()}, nullptr, QSizeF(40, 32));
    EXPECT_EQ(host->layoutChanges(), 3);
    const QRect before = table->child(0)->rect();
    window.move(200, 150);
    QApplication::processEvents();
    const QPoint moved = host->mapToGlobal(QPoint(0, 0));
    // Guards the next check: had the window stayed where it was, a stale rectangle would pass as
    // well.
    ASSERT_NE(before.topLeft(), moved + QPoint(40, 32));
    EXPECT_EQ(table->child(0)->rect().topLeft(), moved + QPoint(40, 32));
    EXPECT_EQ(host->layoutChanges(), 3);
}

} // namespace
