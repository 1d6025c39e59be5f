#include "ZedarIdev/cells/Table.h"

#include "ZedarIdev/cells/RangeView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <thread>
#include <vector>

using namespace zedaridev;

namespace {

CellValue tableInteger(std::int64_t value) {
    return CellValue::integer(value);
}

void makeBold(CellStyle &style) {
    style.font.bold = true;
}

CellRange tableRange(std::string_view text) {
    return *CellRange::parse(text);
}

std::vector<std::pair<CellRef, Cell>> storedCells(const Table &table) {
    std::vector<std::pair<CellRef, Cell>> cells;
    table.forEachStoredCell([&](std::int64_t row, std::int64_t column, const Cell &cell) {
        cells.emplace_back(CellRef(row, column), cell);
    });
    return cells;
}

} // namespace

// The cell storage against a plain ordered map, with copies taken along the way that must never
// change: this exercises splits, in-place writes, copy-on-write paths and removals.
TEST(TableStorage, MatchesAReferenceMapAndKeepsEveryCopy) {
    std::mt19937_64 random(5);
    Table table;
    std::map<CellRef, std::int64_t> model;
    std::vector<std::pair<Table, std::map<CellRef, std::int64_t>>> snapshots;
    for (int step = 0; step < 40'000; ++step) {
        const CellRef at(1 + static_cast<std::int64_t>(random() % 700),
                         1 + static_cast<std::int64_t>(random() % 30));
        if (random() % 4 == 0) {
            table.removeCell(at.row, at.column);
            model.erase(at);
        } else {
            table.setValue(tableInteger(step), at.row, at.column);
            model[at] = step;
        }
        if (step % 4000 == 0)
            snapshots.emplace_back(table, model);
    }
    const auto check = [](const Table &t, const std::map<CellRef, std::int64_t> &m) {
        ASSERT_EQ(t.storedCellCount(), m.size());
        auto expected = m.begin();
        bool inOrder = true;
        t.forEachStoredCell([&](std::int64_t row, std::int64_t column, const Cell &cell) {
            inOrder = inOrder && expected != m.end() && expected->first == CellRef(row, column)
                      && *cell.value() == CellValue::integer(expected->second);
            ++expected;
        });
        EXPECT_TRUE(inOrder);
        for (const auto &[ref, value] : m)
            ASSERT_EQ(t.value(ref.row, ref.column), CellValue::integer(value));
        if (!m.empty()) {
            std::int64_t minColumn = INT64_MAX, maxColumn = 0;
            for (const auto &entry : m) {
                minColumn = std::min(minColumn, entry.first.column);
                maxColumn = std::max(maxColumn, entry.first.column);
            }
            EXPECT_EQ(t.usedRange(),
                      CellRange(m.begin()->first.row, minColumn, m.rbegin()->first.row, maxColumn));
        }
    };
    check(table, model);
    for (const auto &[copy, copyModel] : snapshots)
        check(copy, copyModel);
    // Removing everything leaves an empty table.
    for (const auto &entry : model)
        table.removeCell(entry.first.row, entry.first.column);
    EXPECT_EQ(table.storedCellCount(), 0u);
    EXPECT_FALSE(table.usedRange().has_value());
}

// A window's walk skips the columns beside it row by row, within a leaf or across leaves: it
// must give exactly the model's cells of the window, in row-major order. Walks from a finger kept
// across windows, which mostly slide down a row as a copied formula's range does and sometimes
// jump, must give the same.
TEST(TableStorage, WindowWalksGiveTheWindowsCells) {
    std::mt19937_64 random(23);
    Table table;
    std::map<CellRef, std::int64_t> model;
    for (int step = 0; step < 12'000; ++step) {
        const CellRef at(1 + static_cast<std::int64_t>(random() % 900),
                         1 + static_cast<std::int64_t>(random() % 12));
        table.setValue(tableInteger(step), at.row, at.column);
        model[at] = step;
    }
    Table::CellFinger finger;
    CellRange range(1, 1, 1, 1);
    for (int window = 0; window < 800; ++window) {
        const auto pick = [&](std::int64_t limit) {
            return 1 + static_cast<std::int64_t>(random() % static_cast<std::uint64_t>(limit));
        };
        if (window % 2 == 1 && random() % 8 != 0) {
            range = CellRange(range.minRow + 1, range.minColumn, range.maxRow + 1, range.maxColumn);
        } else {
            const std::int64_t top = pick(900), left = pick(14);
            range = CellRange(top, left, top + pick(40) - 1, left + pick(4) - 1);
        }
        std::vector<std::pair<CellRef, std::int64_t>> expected, walked, fromFinger;
        for (const auto &[ref, value] : model)
            if (range.contains(ref.row, ref.column))
                expected.emplace_back(ref, value);
        table.forEachStoredCell(
            range, [&](std::int64_t row, std::int64_t column, const Cell &cell) {
                walked.emplace_back(CellRef(row, column), *cell.value()->integerValue());
            });
        ASSERT_EQ(walked, expected) << range.description();
        table.forEachStoredCell(
            range, finger, [&](std::int64_t row, std::int64_t column, const Cell &cell) {
                fromFinger.emplace_back(CellRef(row, column), *cell.value()->integerValue());
            });
        ASSERT_EQ(fromFinger, expected) << range.description();
    }
}

// A reader's finger moves from leaf to leaf as it asks: lookups beside the last one, far away,
// in the gaps between stored cells and past the stored block find what a lookup from the top
// finds, also after a walk over a window has moved the finger to another leaf.
TEST(TableStorage, LookupsFromAFingerFindWhatLookupsFromTheTopFind) {
    std::mt19937_64 random(11);
    Table table;
    for (std::int64_t row = 1; row <= 600; ++row)
        for (std::int64_t column = 1; column <= 8; ++column)
            if ((row * 8 + column) % 3 != 0)
                table.setValue(tableInteger(row * 100 + column), row, column);
    Table::CellFinger finger;
    std::int64_t row = 1, column = 1;
    for (int step = 0; step < 20'000; ++step) {
        if (random() % 8 == 0) {
            row = 1 + static_cast<std::int64_t>(random() % 700);
            column = 1 + static_cast<std::int64_t>(random() % 10);
        } else {
            row = std::max<std::int64_t>(1, row + static_cast<std::int64_t>(random() % 5) - 2);
            column =
                std::max<std::int64_t>(1, column + static_cast<std::int64_t>(random() % 5) - 2);
        }
        if (random() % 64 == 0) {
            const auto top = 1 + static_cast<std::int64_t>(random() % 600);
            table.forEachStoredCell(CellRange(top, 2, top + 3, 5), finger,
                                    [](std::int64_t, std::int64_t, const Cell &) {});
        }
        ASSERT_EQ(table.storedCell(row, column, finger), table.storedCell(row, column))
            << CellRef(row, column).description();
    }
}

// A reader that starts loading the formulas after the cell it found is handed the next ones in
// key order, nearest first, as far as its finger's leaf goes: across the leaf's two words of
// formula bits, never past the count, and nothing for a cell outside the finger's leaf.
TEST(TableStorage, FormulasAfterACellAreTheNextOnesInTheFingersLeaf) {
    std::mt19937_64 random(7);
    Table table;
    std::vector<CellRef> formulas;
    for (std::int64_t row = 1; row <= 500; ++row)
        for (std::int64_t column = 1; column <= 9; ++column) {
            const std::uint64_t pick = random() % 6;
            if (pick == 0)
                continue;
            if (pick <= 2) {
                table.setValue(CellValue::fromInputText("=A1+1"), row, column);
                formulas.emplace_back(row, column);
            } else {
                table.setValue(tableInteger(row), row, column);
            }
        }
    const auto visited = [&](const Cell &cell, const Table::CellFinger &finger, std::size_t count) {
        std::vector<std::pair<std::size_t, const Cell *>> cells;
        table.forFormulasAfter(cell, finger, count, [&](std::size_t distance, const Cell &c) {
            cells.emplace_back(distance, &c);
        });
        return cells;
    };
    Table::CellFinger far;
    const Cell *first = table.storedCell(formulas.front().row, formulas.front().column, far);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(visited(*first, Table::CellFinger(), 3).empty());
    (void)table.storedCell(500, 9, far);
    EXPECT_TRUE(visited(*first, far, 3).empty());

    Table::CellFinger finger;
    std::size_t asked = 0, full = 0;
    for (int step = 0; step < 4'000; ++step) {
        const std::int64_t row = 1 + static_cast<std::int64_t>(random() % 500);
        const std::int64_t column = 1 + static_cast<std::int64_t>(random() % 9);
        const std::size_t count = 1 + static_cast<std::size_t>(random() % 5);
        const Cell *cell = table.storedCell(row, column, finger);
        if (cell == nullptr)
            continue;
        ++asked;
        const auto cells = visited(*cell, finger, count);
        ASSERT_LE(cells.size(), count);
        auto next = std::upper_bound(formulas.begin(), formulas.end(), CellRef(row, column));
        for (std::size_t i = 0; i < cells.size(); ++i, ++next) {
            ASSERT_NE(next, formulas.end());
            EXPECT_EQ(cells[i].first, i + 1);
            EXPECT_EQ(cells[i].second, table.storedCell(next->row, next->column))
                << CellRef(row, column).description() << " " << i;
        }
        full += cells.size() == count ? 1 : 0;
    }
    // Leaves hold about fourteen rows here, so most cells have `count` formulas after them in
    // their own leaf.
    EXPECT_GT(full, asked * 3 / 4);
}

// The formula counts that let formula upkeep and a calculation's anchor listing skip tables,
// and the walk over formula cells alone, must follow every kind of write: formulas over values,
// values over formulas, formulas of one value over those of several and back, removals, leaf
// splits and merges, row shifts, and copies kept apart.
TEST(TableStorage, CountsFormulaCellsThroughEveryWrite) {
    const auto countedSeveral = [](const Table &t) {
        std::size_t several = 0;
        t.forEachStoredCell([&](std::int64_t, std::int64_t, const Cell &cell) {
            several += cell.value() && cell.value()->formulaMayStandForSeveralValues() ? 1 : 0;
        });
        return several;
    };
    const auto counted = [&](const Table &t) {
        std::vector<CellRef> formulas;
        t.forEachStoredCell([&](std::int64_t row, std::int64_t column, const Cell &cell) {
            if (cell.value() && cell.value()->formulaExpression())
                formulas.emplace_back(row, column);
        });
        EXPECT_EQ(t.storedSeveralValueFormulaCount(), countedSeveral(t));
        std::vector<CellRef> walked;
        t.forEachStoredFormula([&](std::int64_t row, std::int64_t column, const Cell &cell) {
            EXPECT_TRUE(cell.value() && cell.value()->formulaExpression());
            walked.emplace_back(row, column);
        });
        EXPECT_EQ(walked, formulas);
        return formulas.size();
    };
    std::mt19937_64 random(11);
    Table table;
    Table snapshot;
    for (int step = 0; step < 6'000; ++step) {
        const std::int64_t row = 1 + static_cast<std::int64_t>(random() % 60);
        const std::int64_t column = 1 + static_cast<std::int64_t>(random() % 8);
        switch (random() % 5) {
        case 0:
            table.removeCell(row, column);
            break;
        case 1:
            table.setValue(tableInteger(step), row, column);
            break;
        case 2:
            table.setValue(CellValue::fromInputText("=A1:A3*2"), row, column);
            break;
        default:
            table.setValue(CellValue::fromInputText("=A1+1"), row, column);
            break;
        }
        if (step == 3'000)
            snapshot = table;
    }
    ASSERT_GT(table.storedFormulaCount(), 0u);
    ASSERT_GT(table.storedSeveralValueFormulaCount(), 0u);
    ASSERT_LT(table.storedSeveralValueFormulaCount(), table.storedFormulaCount());
    EXPECT_EQ(table.storedFormulaCount(), counted(table));
    EXPECT_EQ(snapshot.storedFormulaCount(), counted(snapshot));
    table.deleteRows(10, 20, "Sheet1");
    table.insertRows(3, 5, "Sheet1");
    EXPECT_EQ(table.storedFormulaCount(), counted(table));
    table.setCells({});
    EXPECT_EQ(table.storedFormulaCount(), 0u);
    EXPECT_EQ(table.storedSeveralValueFormulaCount(), 0u);
}

// Writes stored together against the same writes stored one by one: runs in address order that
// replace stored cells across several leaves (changed in place after the first write to each),
// new cells and removals inside a run (splits and merges between in-place writes), formulas
// over values and back, and addresses outside the storage. A copy taken between two batches
// shares leaves with the table, and must keep what it saw.
TEST(TableStorage, BatchedWritesMatchWritesOneByOneAndKeepEveryCopy) {
    std::mt19937_64 random(31);
    Table batched;
    for (std::int64_t row = 1; row <= 400; ++row)
        for (std::int64_t column = 1; column <= 6; ++column)
            batched.setValue(tableInteger(row * 10 + column), row, column);
    Table single = batched;
    CellStyle bold;
    makeBold(bold);
    const auto cellFor = [&](int step) -> std::optional<Cell> {
        switch (random() % 8) {
        case 0:
            return std::nullopt;
        case 1:
            return Cell::withValue(CellValue::fromInputText("=A1+1"));
        case 2:
            return Cell::withValue(CellValue::fromInputText("=A1:A3*2"));
        case 3:
            return Cell(std::nullopt, bold);
        default:
            return Cell::withValue(tableInteger(step));
        }
    };
    for (int batch = 0; batch < 40; ++batch) {
        SCOPED_TRACE(batch);
        const Table before = batched;
        const std::vector<std::pair<CellRef, Cell>> cellsBefore = storedCells(before);
        std::vector<Table::CellWrite> writes;
        const bool inOrder = batch % 4 != 3;
        const std::int64_t top = 1 + static_cast<std::int64_t>(random() % 380);
        for (int i = 0; i < 300; ++i) {
            std::int64_t row = top + i / 8;
            std::int64_t column = 1 + i % 8;
            if (!inOrder) {
                row = 1 + static_cast<std::int64_t>(random() % 420);
                column = 1 + static_cast<std::int64_t>(random() % 8);
            }
            if (i == 150)
                column = std::int64_t{1} << 30; // past every key the storage holds
            writes.push_back({row, column, cellFor(batch * 1000 + i)});
        }
        for (const Table::CellWrite &write : writes)
            single.storeCell(write.cell, write.row, write.column);
        batched.storeCells(writes);
        ASSERT_TRUE(batched == single);
        EXPECT_EQ(batched.storedCellCount(), single.storedCellCount());
        EXPECT_EQ(batched.storedFormulaCount(), single.storedFormulaCount());
        EXPECT_EQ(batched.storedSeveralValueFormulaCount(),
                  single.storedSeveralValueFormulaCount());
        EXPECT_EQ(batched.usedRange(), single.usedRange());
        std::size_t walked = 0;
        batched.forEachStoredFormula([&](std::int64_t, std::int64_t, const Cell &) { ++walked; });
        EXPECT_EQ(walked, batched.storedFormulaCount());
        // The copy taken before the batch still holds what it held.
        ASSERT_TRUE(storedCells(before) == cellsBefore);
    }
}

// Cells restyled where they are stored, found from one finger: runs down a column whose cells
// lie at a regular stride and then at an irregular one (gaps in the stored cells), jumps back and
// far away, and addresses with no cell. Each lookup finds the cell a read finds, the copy taken
// first keeps every cell it held, and values and formula counts stay as they were.
TEST(TableStorage, RestylingInPlaceFindsWhatReadsFindAndKeepsEveryCopy) {
    std::mt19937_64 random(17);
    Table table;
    for (std::int64_t row = 1; row <= 500; ++row)
        for (std::int64_t column = 1; column <= 10; ++column)
            if (row < 250 || (row * 7 + column) % 4 != 0)
                table.setValue(column == 5 ? CellValue::fromInputText("=A1+1")
                                           : tableInteger(row * 100 + column),
                               row, column);
    const Table before = table;
    const std::vector<std::pair<CellRef, Cell>> cellsBefore = storedCells(before);
    CellStyle boldStyle;
    makeBold(boldStyle);
    const RcPtr<const SharedStyle> bold = SharedStyle::make(boldStyle);
    std::map<CellRef, bool> restyled;
    Table::CellWriteFinger finger;
    const auto restyle = [&](std::int64_t row, std::int64_t column) {
        Cell *cell = table.storedCellToRestyle(row, column, finger);
        ASSERT_EQ(cell, table.storedCell(row, column)) << CellRef(row, column).description();
        if (cell == nullptr)
            return;
        cell->setStyleRef(bold);
        restyled[CellRef(row, column)] = true;
    };
    for (std::int64_t row = 1; row <= 500; ++row)
        restyle(row, 3);
    for (int step = 0; step < 5'000; ++step) {
        if (random() % 16 == 0)
            restyle(1 + static_cast<std::int64_t>(random() % 520),
                    1 + static_cast<std::int64_t>(random() % 12));
        else
            restyle(1 + static_cast<std::int64_t>(step % 500), 1 + step / 500);
    }
    EXPECT_EQ(table.storedCellCount(), before.storedCellCount());
    EXPECT_EQ(table.storedFormulaCount(), before.storedFormulaCount());
    for (const auto &[at, cell] : cellsBefore) {
        const Cell *now = table.storedCell(at.row, at.column);
        ASSERT_NE(now, nullptr);
        EXPECT_TRUE(*now->value() == *cell.value());
        EXPECT_EQ(now->style().font.bold, restyled.contains(at)) << at.description();
    }
    EXPECT_TRUE(storedCells(before) == cellsBefore);
}

// Storage per cell whatever the order of writes: filling a column bottom-up between two stored
// cells, and erasing most of a table, must stay near what appending the same cells costs.
TEST(TableStorage, BytesPerCellStayNearThoseOfAppends) {
    const auto bytesPerCell = [](const Table &t) {
        return static_cast<double>(t.cellStorageMemory())
               / static_cast<double>(t.storedCellCount());
    };
    Table appended;
    for (std::int64_t row = 1; row <= 10'000; ++row)
        appended.setValue(tableInteger(row), row, 1);
    const double appendCost = bytesPerCell(appended);

    Table gap;
    for (std::int64_t row = 1; row <= 200; ++row)
        gap.setValue(tableInteger(row), row, 1);
    gap.setValue(tableInteger(0), 1'000'000, 1);
    for (std::int64_t row = 20'000; row > 10'200; --row)
        gap.setValue(tableInteger(row), row, 1);
    ASSERT_EQ(gap.storedCellCount(), 10'001u);
    EXPECT_LE(bytesPerCell(gap), 2 * appendCost);
    EXPECT_EQ(gap.value(10'201, 1), tableInteger(10'201));

    Table thinned = appended;
    for (std::int64_t row = 1; row <= 10'000; ++row)
        if (row % 8 != 0)
            thinned.removeCell(row, 1);
    ASSERT_EQ(thinned.storedCellCount(), 1'250u);
    EXPECT_LE(bytesPerCell(thinned), 2 * appendCost);
    EXPECT_EQ(thinned.value(8'000, 1), tableInteger(8'000));
    EXPECT_EQ(appended.storedCellCount(), 10'000u);
}

// Tables joined end to end (as the parallel readers build one from chunks) against one table
// filled in order: parts of one leaf, of one branch level and of two (a leaf holds 128 cells, a
// branch 64 children) in every order of heights, a copy of the first part that must not change,
// and edits after the join that walk the joined edges.
TEST(TableStorage, AppendedTablesEqualOneFilledInOrder) {
    const auto part = [](std::int64_t first, std::int64_t count) {
        Table t;
        for (std::int64_t i = first; i < first + count; ++i)
            t.insertCell(Cell::withValue(tableInteger(i)), 1 + i / 7, 1 + i % 7);
        return t;
    };
    const std::vector<std::vector<std::int64_t>> joins = {
        {9'000, 1}, {1, 9'000}, {300, 600'000}, {600'000, 300, 9'000}, {5, 0, 5}, {0, 40}};
    for (const std::vector<std::int64_t> &sizes : joins) {
        SCOPED_TRACE(::testing::PrintToString(sizes));
        Table joined = part(0, sizes[0]);
        const Table firstPart = joined;
        std::int64_t count = sizes[0];
        for (std::size_t k = 1; k < sizes.size(); ++k) {
            joined.appendCells(part(count, sizes[k]));
            count += sizes[k];
        }
        Table expected = part(0, count);
        EXPECT_EQ(joined, expected);
        EXPECT_EQ(joined.usedRange(), expected.usedRange());
        EXPECT_EQ(firstPart, part(0, sizes[0]));
        for (Table *t : {&joined, &expected}) {
            t->setValue(tableInteger(-1), 1 + sizes[0] / 7, 1 + sizes[0] % 7);
            t->removeCell(1 + (count - 1) / 7, 1 + (count - 1) % 7);
            t->setValue(tableInteger(-2), 2 + count / 7, 1);
        }
        EXPECT_EQ(joined, expected);
        EXPECT_EQ(joined.usedRange(), expected.usedRange());
    }
    // Cells that do not all follow the stored ones are inserted one by one.
    Table late = part(100, 10);
    late.appendCells(part(95, 10));
    Table both = part(95, 15);
    EXPECT_EQ(late, both);
    EXPECT_EQ(late.usedRange(), both.usedRange());
}

// A comparison of a table with an edited copy reports every address whose cell differs, added
// and removed ones included, and reads few of the cells the two still share.
TEST(TableStorage, UnsharedCellsOfACopyHoldItsEdits) {
    Table original;
    for (std::int64_t row = 1; row <= 20'000; ++row)
        original.insertCell(Cell::withValue(tableInteger(row)), row, 1);
    Table edited = original;
    edited.setValue(tableInteger(-1), 7'000, 1);
    edited.removeCell(15'000, 1);
    edited.setValue(tableInteger(-2), 15'000, 2);
    edited.setValue(tableInteger(-3), 20'001, 1);

    std::map<CellRef, std::pair<std::optional<CellValue>, std::optional<CellValue>>> differing;
    std::size_t visited = 0;
    edited.forEachUnsharedCell(original, [&](std::int64_t row, std::int64_t column,
                                             const Cell *mine, const Cell *theirs) {
        ++visited;
        const auto value = [](const Cell *cell) {
            return cell && cell->value() ? std::optional<CellValue>(*cell->value()) : std::nullopt;
        };
        if (value(mine) != value(theirs))
            differing[CellRef(row, column)] = {value(mine), value(theirs)};
    });
    const std::map<CellRef, std::pair<std::optional<CellValue>, std::optional<CellValue>>>
        expected = {{CellRef(7'000, 1), {tableInteger(-1), tableInteger(7'000)}},
                    {CellRef(15'000, 1), {std::nullopt, tableInteger(15'000)}},
                    {CellRef(15'000, 2), {tableInteger(-2), std::nullopt}},
                    {CellRef(20'001, 1), {tableInteger(-3), std::nullopt}}};
    EXPECT_EQ(differing, expected);
    EXPECT_LT(visited, 2'000u);

    std::size_t shared = 0;
    original.forEachUnsharedCell(Table(original), [&](auto...) { ++shared; });
    EXPECT_EQ(shared, 0u);
}

TEST(TableExtent, FollowsStoresAndRemovals) {
    Table table;
    EXPECT_FALSE(table.usedRange().has_value());
    EXPECT_EQ(table.maxRow(), 0);
    EXPECT_EQ(table.dimensionReference(), "A1:A1");
    EXPECT_EQ(table.nextAppendRow(), 1);

    table.storeCell(Cell::withValue(tableInteger(1)), 2, 2);
    EXPECT_EQ(table.dimensionReference(), "B2:B2");
    table.storeCell(Cell::withValue(tableInteger(1)), 5, 4);
    table.storeCell(Cell::withValue(tableInteger(1)), 3, 3);
    EXPECT_EQ(table.usedRange(), tableRange("B2:D5"));
    table.removeCell(3, 3);
    EXPECT_EQ(table.usedRange(), tableRange("B2:D5"));
    table.removeCell(2, 2);
    EXPECT_EQ(table.usedRange(), tableRange("D5"));
    EXPECT_EQ(table.dimensionReference(), "D5:D5");
    table.removeCell(5, 4);
    EXPECT_FALSE(table.usedRange().has_value());
    EXPECT_EQ(table.nextAppendRow(), 1); // raw stores never move it
}

TEST(TableSetValue, WritePathRules) {
    Table table;
    table.setValue(std::nullopt, 4, 1);
    EXPECT_EQ(table.storedCellCount(), 0u);
    EXPECT_EQ(table.nextAppendRow(), 1);

    table.setValue(tableInteger(3), 4, 1);
    table.setValue(std::nullopt, 4, 1);
    EXPECT_EQ(table.storedCellCount(), 0u);
    EXPECT_EQ(table.nextAppendRow(), 5);

    table.setStyle(2, 2, makeBold);
    table.setValue(tableInteger(1), 2, 2);
    table.setValue(std::nullopt, 2, 2);
    ASSERT_NE(table.storedCell(2, 2), nullptr);
    EXPECT_TRUE(table.style(2, 2).font.bold);
    EXPECT_TRUE(table.storedCell(2, 2)->hasNoValue());

    table.setValue(CellValue::date(*CivilDate::fromParts(2024, 3, 5)), 7, 1);
    EXPECT_EQ(table.style(7, 1).numberFormat, "yyyy-mm-dd");
    EXPECT_EQ(table.nextAppendRow(), 8);

    EXPECT_TRUE(table.setValueAtAddress(CellValue::text("x"), "C9"));
    EXPECT_EQ(table.valueAtAddress("c9"), CellValue::text("x"));
    EXPECT_FALSE(table.setValueAtAddress(CellValue::text("x"), "9C"));
    EXPECT_FALSE(table.valueAtAddress("9C").has_value());

    table.setCell(Cell(), 9, 3);
    EXPECT_FALSE(table.value(9, 3).has_value());
    EXPECT_EQ(table.storedCell(9, 3), nullptr);
}

TEST(TableStyles, CreateRemoveAndShare) {
    Table table;
    table.setStyle(3, 3, makeBold);
    ASSERT_NE(table.storedCell(3, 3), nullptr);
    EXPECT_TRUE(table.storedCell(3, 3)->hasNoValue());
    table.setStyle(3, 3, [](CellStyle &style) { style.font.bold = false; });
    EXPECT_EQ(table.storedCell(3, 3), nullptr);

    table.setValue(tableInteger(1), 1, 1);
    table.updateStyles(tableRange("A1:B2"), makeBold);
    const SharedStyle *shared = table.storedCell(1, 1)->styleRef().get();
    ASSERT_NE(shared, nullptr);
    for (auto [row, column] : {std::pair{1, 2}, {2, 1}, {2, 2}})
        EXPECT_EQ(table.storedCell(row, column)->styleRef().get(), shared);
    EXPECT_TRUE(table.updateStylesInRangeText("A1:B2", [](CellStyle &style) { style = {}; }));
    EXPECT_EQ(table.storedCellCount(), 1u); // only the value cell is left
}

TEST(TableAppend, WritesAtNextAppendRow) {
    Table table;
    table.appendRow({tableInteger(1), std::nullopt, CellValue::text("c")});
    EXPECT_EQ(table.value(1, 1), tableInteger(1));
    EXPECT_EQ(table.storedCell(1, 2), nullptr);
    EXPECT_EQ(table.value(1, 3), CellValue::text("c"));
    EXPECT_EQ(table.nextAppendRow(), 2);
    table.appendRow({tableInteger(2)});
    EXPECT_EQ(table.value(2, 1), tableInteger(2));
    table.appendRow({});
    EXPECT_EQ(table.nextAppendRow(), 4);

    table.appendRowByLetters(
        {{"B", tableInteger(5)}, {"1A", tableInteger(6)}, {"C", std::nullopt}});
    EXPECT_EQ(table.value(4, 2), tableInteger(5));
    EXPECT_EQ(table.storedCellCount(), 4u);
    table.appendRowByColumn({{3, CellValue::time({1, 0, 0, 0})}});
    EXPECT_EQ(table.style(5, 3).numberFormat, "h:mm:ss");
    EXPECT_EQ(table.nextAppendRow(), 6);
}

TEST(TableBulkReads, GridsAndAddresses) {
    Table table;
    for (int i = 1; i <= 3; ++i)
        table.setValue(tableInteger(i), i, i);
    EXPECT_EQ(table.occupiedAddresses(tableRange("A1:C3")),
              (std::vector<CellRef>{{1, 1}, {2, 2}, {3, 3}}));
    EXPECT_EQ(table.occupiedAddresses(*CellRange::parse("B1:C1048576")),
              (std::vector<CellRef>{{2, 2}, {3, 3}}));

    const auto rows = table.rowsOfValues();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0],
              (std::vector<std::optional<CellValue>>{tableInteger(1), std::nullopt, std::nullopt}));
    const auto columns = table.columnsOfValuesInRangeText("B1:C2");
    ASSERT_EQ(columns.size(), 2u);
    EXPECT_EQ(columns[0], (std::vector<std::optional<CellValue>>{std::nullopt, tableInteger(2)}));
    EXPECT_TRUE(table.rowsOfValuesInRangeText("nonsense").empty());
    EXPECT_EQ(table.columnValues("C"),
              (std::vector<std::optional<CellValue>>{std::nullopt, std::nullopt, tableInteger(3)}));
    EXPECT_TRUE(table.columnValues("C3").empty());
    EXPECT_EQ(table.rowValues(2),
              (std::vector<std::optional<CellValue>>{std::nullopt, tableInteger(2), std::nullopt}));
    const auto grid = table.cellGrid(tableRange("B2:C2"));
    EXPECT_EQ(grid[0][0], *table.storedCell(2, 2));
    EXPECT_TRUE(grid[0][1].isEmpty());
    EXPECT_TRUE(Table().rowsOfValues().empty());
}

TEST(TableArrayFormulas, ObserverClearsValuesSpilledOutsideTheNewRange) {
    const CellRef origin(1, 1);
    const auto spilled = [&] {
        Table table;
        for (int row = 1; row <= 5; ++row)
            table.setValue(tableInteger(row), row, 1);
        table.setStyle(5, 1, makeBold);
        table.setArrayFormulas({{origin, tableRange("A1:A5")}});
        table.setDynamicArrayOrigins({origin});
        return table;
    }();

    Table shrunk = spilled;
    shrunk.setArrayFormulas({{origin, tableRange("A1:A3")}});
    EXPECT_EQ(shrunk.value(3, 1), tableInteger(3));
    EXPECT_EQ(shrunk.storedCell(4, 1), nullptr);
    ASSERT_NE(shrunk.storedCell(5, 1), nullptr); // styled: kept without its value
    EXPECT_TRUE(shrunk.storedCell(5, 1)->hasNoValue());
    EXPECT_TRUE(shrunk.style(5, 1).font.bold);
    EXPECT_EQ(shrunk.dynamicArrayOrigins(), std::set<CellRef>{origin});

    Table removed = spilled;
    removed.setArrayFormulas({});
    EXPECT_EQ(removed.value(1, 1), tableInteger(1));
    for (int row = 2; row <= 4; ++row)
        EXPECT_EQ(removed.storedCell(row, 1), nullptr);
    EXPECT_TRUE(removed.dynamicArrayOrigins().empty());

    Table same = spilled;
    same.modifyArrayFormulas([](auto &formulas) { (void)formulas; });
    EXPECT_EQ(same, spilled);
    EXPECT_EQ(spilled.value(4, 1), tableInteger(4)); // the original kept its spill throughout
}

TEST(TableMerges, FirstMatchInListOrderAlsoWithManyMerges) {
    Table table;
    table.setMerges({tableRange("A1:B2"), tableRange("B2:C3")});
    EXPECT_EQ(table.mergedRange(2, 2), tableRange("A1:B2"));
    EXPECT_EQ(table.mergedRange(3, 3), tableRange("B2:C3"));
    EXPECT_FALSE(table.isMerged(4, 4));
    EXPECT_TRUE(table.isMergedAtAddress("c3"));

    // Thousands of merges go through the index; answers must match a plain scan, including a
    // tall merge that overlaps the small ones and comes later in the list.
    std::vector<CellRange> merges;
    for (int i = 0; i < 3000; ++i)
        merges.emplace_back(1 + 3 * i, 1 + i % 7, 2 + 3 * i, 2 + i % 7);
    merges.push_back(tableRange("A1:A100000"));
    merges.insert(merges.begin() + 10, tableRange("H1:H9000"));
    table.setMerges(merges);
    std::mt19937_64 random(3);
    for (int i = 0; i < 5000; ++i) {
        const std::int64_t row = 1 + static_cast<std::int64_t>(random() % 9100);
        const std::int64_t column = 1 + static_cast<std::int64_t>(random() % 9);
        std::optional<CellRange> expected;
        for (const auto &merge : merges)
            if (merge.contains(row, column)) {
                expected = merge;
                break;
            }
        ASSERT_EQ(table.mergedRange(row, column), expected) << row << "," << column;
    }
}

TEST(TableDimensions, StoreOnlyNonDefaultEntries) {
    Table table;
    table.setColumnWidth(12.5, 3);
    EXPECT_EQ(table.columnDimension(3).width, 12.5);
    EXPECT_EQ(table.columnDimensionForLetters("C").width, 12.5);
    table.setColumnWidth(std::nullopt, 3);
    EXPECT_TRUE(table.columnDimensions().empty());
    table.setRowHeight(20, 2);
    EXPECT_EQ(table.rowDimension(2).height, 20);
    EXPECT_FALSE(table.rowDimension(3).height.has_value());

    table.setColumnOutline(2, 4, 1, false);
    table.setColumnOutline(6, 6, 2, true);
    EXPECT_EQ(table.outlinedColumnRanges(), (std::vector<std::string>{"B:D", "F:F"}));
    EXPECT_TRUE(table.setColumnOutlineForLetters("D", "B", 1, false)); // reversed: no change
    EXPECT_EQ(table.columnDimensions().size(), 4u);
    table.setRowOutline(5, 3, 1, true);
    EXPECT_EQ(table.rowDimensions().size(), 1u);
}

TEST(TableValueSemantics, CopiesAreIndependent) {
    Table original;
    original.setValue(tableInteger(1), 1, 1);
    original.setColumnWidth(10, 1);
    original.setMerges({tableRange("A1:B1")});
    Table copy = original;
    EXPECT_TRUE(copy.sharesCellsWith(original));

    copy.setValue(tableInteger(2), 1, 1);
    copy.setValue(tableInteger(3), 40, 1);
    copy.setColumnWidth(20, 1);
    copy.setMerges({});
    EXPECT_EQ(original.value(1, 1), tableInteger(1));
    EXPECT_EQ(original.storedCellCount(), 1u);
    EXPECT_EQ(original.nextAppendRow(), 2);
    EXPECT_EQ(copy.nextAppendRow(), 41);
    EXPECT_EQ(original.columnDimension(1).width, 10);
    EXPECT_EQ(original.merges().size(), 1u);
    EXPECT_NE(copy, original);

    const RangeView view = original.view(tableRange("A1:B2"));
    original.setValue(tableInteger(9), 1, 1);
    EXPECT_EQ(view.value(1, 1), tableInteger(1));

    // Extent and metadata are not part of equality.
    Table a, b;
    a.setValue(tableInteger(1), 1, 1);
    a.setValue(tableInteger(1), 5, 5);
    a.removeCell(5, 5); // extent now unknown
    b.setValue(tableInteger(1), 1, 1);
    b.setNextAppendRow(6);
    b.xlsxCellMetadataForWriting()[CellRef(1, 1)] = {"1", std::nullopt};
    b.xlsxCellMetadataSourceID = MetadataSourceIdentity::fresh();
    b.detectiveForWriting()[CellRef(1, 1)].operations.push_back({});
    EXPECT_EQ(a, b);
}

TEST(RangeView, RowsValuesAndOccupiedCells) {
    Table table;
    table.setValue(tableInteger(1), 1, 1);
    table.setValue(tableInteger(22), 2, 2);
    table.setValue(tableInteger(33), 3, 3);
    table.setValue(tableInteger(23), 2, 3);
    const RangeView view = table.view(tableRange("B2:C3"));
    EXPECT_EQ(view.rowCount(), 2);
    std::vector<std::int64_t> rows;
    for (const RangeView::Row row : view) {
        rows.push_back(row.row());
        EXPECT_EQ(row.width(), 2);
        EXPECT_EQ(row.firstColumn(), 2);
    }
    EXPECT_EQ(rows, (std::vector<std::int64_t>{2, 3}));
    EXPECT_EQ(view.row(3)[0], std::nullopt);
    EXPECT_EQ(view.row(3)[1], tableInteger(33));
    EXPECT_EQ(view.row(2).cellRef(1), CellRef(2, 3));
    EXPECT_FALSE(view.value(1, 1).has_value());
    EXPECT_EQ(view.valueAtOffset(0, 0), tableInteger(22));
    EXPECT_FALSE(view.valueAtOffset(2, 0).has_value());
    EXPECT_FALSE(view.valueAtAddress("zz").has_value());
    EXPECT_EQ(view.values()[1],
              (std::vector<std::optional<CellValue>>{std::nullopt, tableInteger(33)}));
    const auto cells = view.occupiedCells();
    ASSERT_EQ(cells.size(), 3u);
    EXPECT_EQ(cells[0].first, CellRef(2, 2));
    EXPECT_EQ(cells[1].first, CellRef(2, 3));
    EXPECT_EQ(cells[2].first, CellRef(3, 3));
    EXPECT_FALSE(table.viewOfRangeText("A:A").has_value());
}

// Readers of one table on several threads: the merge index is built lazily by whichever comes
// first, and nothing else is written by a read.
TEST(TableConcurrentReads, ShareOneTableSafely) {
    Table table;
    std::vector<CellRange> merges;
    for (int i = 0; i < 200; ++i)
        merges.emplace_back(1 + 2 * i, 1, 1 + 2 * i, 3);
    table.setMerges(merges);
    for (int row = 1; row <= 400; ++row)
        table.setValue(tableInteger(row), row, 2);
    const Table shared = table;
    std::vector<std::thread> threads;
    std::atomic<int> mismatches{0};
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&, t] {
            for (int row = 1; row <= 400; ++row) {
                const bool merged = shared.isMerged(row, 2);
                if (merged != (row % 2 == 1) || shared.value(row, 2) != tableInteger(row))
                    ++mismatches;
                if (t == 0 && shared.usedRange() != tableRange("B1:B400"))
                    ++mismatches;
            }
        });
    for (auto &thread : threads)
        thread.join();
    EXPECT_EQ(mismatches.load(), 0);
}
