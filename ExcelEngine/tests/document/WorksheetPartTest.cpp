/*
 * Checks the writing and reading of rows, cells, columns and style indexes in a worksheet's XML,
 * with results compared as exact text. Random and large sheets are parsed into separate trees,
 * edited once by the searching functions and once by a plainer way, and must come out byte for
 * byte alike. The plainer way is the set of walks in namespace literal for cell writes, the
 * general row writer for style indexes, and the row scan for style reads. Batches run one after
 * another on the same trees, so a later batch also meets rows that an earlier one made. Fixed
 * cases then pin down single behaviours: repeated, unnumbered or oddly written rows, writer
 * errors, dimension refs, column splits and the keys that the searches rely on.
 */
#include "ExcelEngine/document/WorksheetPart.h"

#include "ExcelEngine/document/ExcelDocument.h"
#include "ExcelEngine/document/StyleBookkeeping.h"
#include "ExcelEngine/document/detail/StartTags.h"
#include "ZedarIdev/cells/CellRange.h"
#include "ZedarIdev/support/NumberText.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "DocumentFixture.h"

namespace excelengine {
namespace {

using zedaridev::ByteBuffer;
using zedaridev::CellRange;
using zedaridev::CellRef;

// Parsing with worksheetKeying is what gives rows and cells the numbers they are searched by. A
// tree parsed without it has no keyed children, as BelongToTheTreeParsedWithThem shows, so the
// searching paths would not be exercised on it.
PreservingXML parsedSheet(std::string_view xml) {
    return PreservingXML(ByteBuffer::copyOf(xml), worksheetKeying());
}

// Gives the whole tree as written text, so a comparison also catches changes in untouched parts:
// blank text, comments, quotes and the order of attributes.
std::string text(const PreservingXML &tree) {
    return std::string(tree.data().view());
}

// Gives each written cell s="<row*100+column>", so misplaced writes show in the text.
void markCell(XMLPiece &cell, std::int64_t row, std::int64_t column) {
    // The columns marked in these tests stay below 100, so two cells cannot get the same mark: B7
    // gets 702 and A12 gets 1201.
    cell.setAttribute("s", std::to_string(row * 100 + column));
}

// Runs one batch on a fresh tree and returns the result. The root stands above the document's
// outermost element, so a bare sheetData, without a worksheet around it, is found by editFirst as
// well.
std::string afterBatch(std::string_view xml, const RowGrouping &grouping) {
    PreservingXML tree = parsedSheet(xml);
    tree.root.editFirst(
        "sheetData", [&](XMLPiece &data) { writeEditedCellsIntoRows(data, markCell, grouping); });
    return text(tree);
}

// The cells pass through a set, so one listed twice counts once and the order in which a case
// lists them carries no meaning.
RowGrouping groupingOf(std::initializer_list<CellRef> cells) {
    return groupCellRefsByRow(std::unordered_set<CellRef>(cells));
}

// ---- The walks written out child by child, as the oracle of the searching versions ----

namespace literal {

// Gives nothing both for a missing attribute and for one that is no number. A row without "r" and
// a row with r="x" are therefore treated alike by the walks: neither matches a number, and neither
// decides where a new row goes.
std::optional<long long> integerAttribute(const XMLPiece &piece, std::string_view name) {
    const std::optional<std::string> value = piece.attribute(name);
    return value ? zedaridev::parseInteger(*value) : std::nullopt;
}

// As with row numbers, a missing "r" and an unreadable one both give nothing; such a cell is kept
// where it stands and new cells are not placed by it.
std::optional<CellRef> reference(const XMLPiece &cell) {
    const std::optional<std::string> value = cell.attribute("r");
    return value ? CellRef::parse(*value) : std::nullopt;
}

// Writes the cells of one row in three steps: the cells the row already holds, in the order they
// stand; then the missing ones, made in the order of the set; then a merge of the two lists. The
// order of the writer's calls is part of the result, because WriteLog compares it with the calls
// of the searching version.
void writeCellsIntoRow(XMLPiece &row, const std::vector<CellRef> &cells, const CellWriter &writer,
                       const std::string &prefix) {
    // A self-closing row has to be opened before it can hold cells, and it stays open afterwards:
    // row 4 with ht="20" ends up with a separate end tag around its new cell A4.
    row.expandSelfClosing();
    // Holds what is still to be written. A cell leaves the set when it is found, so what remains
    // after the first loop is exactly what has to be made.
    std::set<CellRef> pending(cells.begin(), cells.end());
    std::vector<XMLPiece> children = row.children();
    for (XMLPiece &child : children) {
        if (child.localName() != "c")
            continue;
        const std::optional<CellRef> cell = reference(child);
        // The erase succeeds once per address. When a row repeats an address, the first of the two
        // cells is written and the second is left as it was, since the set no longer holds the
        // address.
        if (cell && pending.erase(*cell) == 1)
            writer(child, cell->row, cell->column);
    }
    // New cells are written by the writer before they are placed, so their calls come after those
    // for existing cells even where they end up further left in the row.
    std::vector<std::pair<CellRef, XMLPiece>> created;
    for (const CellRef &cell : pending) {
        XMLPiece piece(prefix + "c", {{"r", cell.description()}}, {});
        writer(piece, cell.row, cell.column);
        created.emplace_back(cell, piece);
    }
    // The merge keeps the existing children in their order and slips new cells in between. With
    // B1, an extLst and E1 in the row and C1 and F1 new, B1 and the extLst are copied first; at E1
    // the new C1 goes ahead because 3 is less than 5; F1 waits, because 6 is not, and is appended
    // after the loop.
    std::vector<XMLPiece> merged;
    for (XMLPiece &child : children) {
        const std::optional<CellRef> cell =
            child.localName() == "c" ? reference(child) : std::nullopt;
        // Children without a readable reference do not pull new cells in front of them, which is
        // why a new C1 lands after an extLst and not before it.
        if (cell)
            for (auto it = created.begin(); it != created.end();) {
                // The columns alone are compared. A cell whose "r" names another row still counts
                // as a place marker by its column.
                if (it->first.column < cell->column) {
                    merged.push_back(it->second);
                    // Erasing from a vector invalidates the iterator, so the walk goes on from the
                    // one erase returns. Each new cell is placed once, in front of the first
                    // existing cell with a greater column.
                    it = created.erase(it);
                } else {
                    ++it;
                }
            }
        merged.push_back(child);
    }
    // What is left has no existing cell to its right, so it goes after the last child, whatever
    // that child is.
    for (auto &entry : created)
        merged.push_back(entry.second);
    row.setChildren(merged);
}

// Does for rows what writeCellsIntoRow does for cells: existing rows first, then new ones, then
// the merge. The grouping is taken by value because rows are struck from it as they are found,
// while the caller passes the same grouping to the searching version too.
void writeEditedCellsIntoRows(XMLPiece &sheetData, const CellWriter &writer, RowGrouping grouping) {
    sheetData.expandSelfClosing();
    // Takes the namespace prefix with its colon from the sheetData tag, so that new rows and cells
    // carry the same one: "x:sheetData" gives "x:", and a tag without a colon gives an empty
    // prefix.
    const std::size_t colon = sheetData.tag().find(':');
    const std::string prefix(colon == std::string_view::npos
                                 ? std::string_view()
                                 : sheetData.tag().substr(0, colon + 1));
    std::vector<XMLPiece> children = sheetData.children();
    for (XMLPiece &child : children) {
        if (child.localName() != "row")
            continue;
        // Rows are matched here by the number they read as, so r="05" takes the cells of row 5.
        // The single-row walk below matches the text of "r" instead and would make a new row 5.
        const std::optional<long long> number = integerAttribute(child, "r");
        if (!number)
            continue;
        const auto found = grouping.find(*number);
        if (found == grouping.end())
            continue;
        writeCellsIntoRow(child, found->second, writer, prefix);
        // Struck off after its first match, so a second row of the same number finds nothing and
        // stays unchanged. The numbers left in the grouping after the loop are the rows to be
        // made.
        grouping.erase(found);
    }
    // New rows are made after the existing ones have been written. For a batch of rows 1 and 2 on
    // a sheet that holds just row 2, the writer is called for row 2 first, though row 1 ends up
    // above it.
    std::vector<std::pair<std::int64_t, XMLPiece>> created;
    for (const auto &[number, cells] : grouping) {
        XMLPiece row(prefix + "row", {{"r", std::to_string(number)}}, {});
        writeCellsIntoRow(row, cells, writer, prefix);
        created.emplace_back(number, row);
    }
    // Merges with a single index into the new rows, which counts on the grouping giving its
    // numbers in ascending order. With rows 2, 5 and 9 in place and 3, 7 and 12 new, row 3 goes in
    // at 5, row 7 at 9, and row 12 is appended by the loop at the end. In a shuffled sheet a new
    // row goes before the first row with a greater number, even when smaller ones follow it.
    std::vector<XMLPiece> merged;
    std::size_t next = 0;
    for (XMLPiece &child : children) {
        const std::optional<long long> number =
            child.localName() == "row" ? integerAttribute(child, "r") : std::nullopt;
        // Rows without a number are copied through and leave the new rows waiting for the next
        // numbered one.
        if (number)
            while (next < created.size() && created[next].first < *number)
                merged.push_back(created[next++].second);
        merged.push_back(child);
    }
    while (next < created.size())
        merged.push_back(created[next++].second);
    sheetData.setChildren(merged);
}

// Finds one row or makes it, then runs the edit on it. The first child whose "r" is exactly the
// decimal text of the number is edited in place, and the walk ends there, so later rows with the
// same text are not touched.
void ensureRowElement(XMLPiece &sheetData, std::int64_t row, const XMLPiece::Edit &edit) {
    sheetData.expandSelfClosing();
    const std::string number = std::to_string(row);
    for (std::size_t i = 0; i < sheetData.childCount(); ++i) {
        XMLPiece child = sheetData.child(i);
        if (child.localName() == "row" && child.attribute("r") == number) {
            edit(child);
            sheetData.setChild(i, child);
            return;
        }
    }
    // The new row is edited before it is inserted, so an edit that throws leaves sheetData without
    // an empty row.
    XMLPiece created(qualifiedTagName("row", sheetData), {{"r", number}}, {});
    edit(created);
    // Starts at the end and moves forward when a row with a greater number is found; without one,
    // the new row is appended.
    std::size_t at = sheetData.childCount();
    for (std::size_t i = 0; i < sheetData.childCount(); ++i) {
        const XMLPiece child = sheetData.child(i);
        const std::optional<long long> value =
            child.localName() == "row" ? integerAttribute(child, "r") : std::nullopt;
        // Placing reads the number while matching reads the text. For row 5 in a sheet with "05"
        // and "7", the "05" does not match and is not greater than 5 either, so the new row lands
        // between the two.
        if (value && *value > row) {
            at = i;
            break;
        }
    }
    sheetData.insertChild(at, created);
}

// The counterpart of ensureRowElement for one cell of a row. The address has to match as text, so
// "b2" and "$B$2" are other cells than "B2", and a new B2 is made beside them.
void ensureCellElement(XMLPiece &row, std::int64_t rowNumber, std::int64_t column,
                       const XMLPiece::Edit &edit) {
    row.expandSelfClosing();
    const std::string address = CellRef(rowNumber, column).description();
    for (std::size_t i = 0; i < row.childCount(); ++i) {
        XMLPiece child = row.child(i);
        if (child.localName() == "c" && child.attribute("r") == address) {
            edit(child);
            row.setChild(i, child);
            return;
        }
    }
    XMLPiece created(qualifiedTagName("c", row), {{"r", address}}, {});
    edit(created);
    std::size_t at = row.childCount();
    for (std::size_t i = 0; i < row.childCount(); ++i) {
        const XMLPiece child = row.child(i);
        const std::optional<CellRef> cell =
            child.localName() == "c" ? reference(child) : std::nullopt;
        // Columns are compared strictly, so a new B2 goes after a "$B$2" that reads as the same
        // column and before D2.
        if (cell && cell->column > column) {
            at = i;
            break;
        }
    }
    row.insertChild(at, created);
}

} // namespace literal

// ---- Random sheetData trees ----

class TreeMaker {
public:
    // A fixed seed gives the same trees on each run with one standard library. The engine's
    // sequence is laid down by the C++ standard, but the distribution and the shuffle are not, so
    // another library may produce other trees; the traced XML is what identifies a failing one.
    explicit TreeMaker(std::uint32_t seed)
        : m_random(seed) {}

    // Gives a number from 0 to n - 1. The caller must pass at least 1, since n is unsigned and 0 -
    // 1 would wrap round to the largest value.
    std::size_t below(std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(m_random);
    }
    // chance(20) holds when the draw is one of 0 to 19 out of 0 to 99; 0 percent can't happen and
    // 100 percent can't fail.
    bool chance(int percent) { return below(100) < static_cast<std::size_t>(percent); }

    // A worksheet whose sheetData holds rows of every kind the walks must pass over or match:
    // ascending, shuffled, repeated, unnumbered, with signs, leading zeros or entities, and
    // cells likewise. About half are plain and ascending, which the key search takes.
    std::string worksheet() {
        // Decides once for the whole sheet whether odd spellings may occur, for rows here and for
        // cells through the argument passed on. Mixing them into each sheet would leave too few
        // regular ones for the key search.
        const bool plain = chance(50);
        const std::string prefix = chance(20) ? "x:" : "";
        // Three sheets in ten have 20 to 99 rows; the others have 0 to 11, which makes empty and
        // nearly empty sheets common.
        const std::size_t rowCount = chance(30) ? 20 + below(80) : below(12);
        std::vector<std::int64_t> numbers;
        std::int64_t next = 1;
        for (std::size_t i = 0; i < rowCount; ++i) {
            // Skips 0 to 2 numbers before each row, so the numbers rise strictly and leave gaps
            // for new rows. Draws of 1, 0 and 2 give rows 2, 3 and 6.
            next += static_cast<std::int64_t>(below(3));
            numbers.push_back(next++);
        }
        // Plain sheets are shuffled one time in ten. For the others the two draws together make 55
        // in a hundred: 50, and a tenth of the remaining 50.
        if ((!plain && chance(50)) || chance(10))
            std::shuffle(numbers.begin(), numbers.end(), m_random);
        std::string rows;
        for (std::int64_t number : numbers) {
            // Puts text or a comment in front of some rows. The comment contains r="3", so a
            // search that took raw text for a row's attribute would show up as a difference.
            if (chance(15))
                rows += chance(50) ? "\n  " : "<!-- r=\"3\" -->";
            std::string r = "r=\"" + std::to_string(number) + "\"";
            if (!plain) {
                // Six of the twelve kinds alter something and the other six leave the row as it
                // is. Kind 3 writes just the last digit, as a character reference: row 17 becomes
                // the reference 55, which reads as 7. Kind 4 halves the number and adds one, so 10
                // becomes 6 and may repeat an earlier row. The cells below still get addresses of
                // the undisturbed number, so in such rows they name another row than their own.
                const std::size_t kind = below(12);
                if (kind == 0)
                    r = "";
                else if (kind == 1)
                    r = "r=\"0" + std::to_string(number) + "\"";
                else if (kind == 2)
                    r = "r=\"+" + std::to_string(number) + "\"";
                else if (kind == 3)
                    r = "r=\"&#" + std::to_string('0' + number % 10) + ";\"";
                else if (kind == 4)
                    r = "r=\"" + std::to_string(number / 2 + 1) + "\"";
                else if (kind == 5)
                    rows += "<" + prefix + "extLst/>";
            }
            rows += "<" + prefix + "row " + r + " spans=\"1:9\"";
            // A row gets 0 to 5 cells. Those without cells are written self-closing about half the
            // time and with a separate end tag otherwise, since the two forms need different
            // handling when a cell is added.
            const std::size_t cellCount = below(6);
            if (cellCount == 0 && chance(50)) {
                rows += "/>";
                continue;
            }
            rows += ">" + cells(number, cellCount, plain, prefix) + "</" + prefix + "row>";
        }
        const std::string data = rows.empty() && chance(50) ? "<" + prefix + "sheetData/>"
                                                            : "<" + prefix + "sheetData>" + rows
                                                                  + "</" + prefix + "sheetData>";
        // The dimension is there for the single-cell test, which widens it; its B2:C3 is small
        // enough that cells on each side of it are drawn.
        return "<" + prefix + "worksheet xmlns" + (prefix.empty() ? "" : ":x") + "=\"u\"><" + prefix
               + "dimension ref=\"B2:C3\"/>" + data + "</" + prefix + "worksheet>";
    }

    // Cells for a random batch: rows near the existing ones, columns A to H.
    RowGrouping batch() {
        // A set, so drawing a cell twice yields it once and a batch can have fewer cells than the
        // count drawn. One row in five is drawn from 1 to 150 instead of 1 to 14, which makes rows
        // well past the end of a short sheet.
        std::unordered_set<CellRef> cells;
        const std::size_t count = 1 + below(12);
        for (std::size_t i = 0; i < count; ++i)
            cells.insert(CellRef(static_cast<std::int64_t>(1 + below(chance(20) ? 150 : 14)),
                                 static_cast<std::int64_t>(1 + below(8))));
        return groupCellRefsByRow(cells);
    }

private:
    std::string cells(std::int64_t row, std::size_t count, bool plain, const std::string &prefix) {
        std::vector<std::int64_t> columns;
        std::int64_t next = 1;
        for (std::size_t i = 0; i < count; ++i) {
            // Skips at most one column before each cell, so five cells reach column 10 at the
            // furthest: 2, 4, 6, 8, 10. Addresses thus start with a single letter from A to J, and
            // the kinds below that alter address[0] alter the whole column.
            next += static_cast<std::int64_t>(below(2));
            columns.push_back(next++);
        }
        if ((!plain && chance(40)) || chance(10))
            std::shuffle(columns.begin(), columns.end(), m_random);
        std::string text;
        for (std::int64_t column : columns) {
            std::string address = CellRef(row, column).description();
            if (!plain) {
                // Half of the fourteen kinds change nothing. The others give an absolute column, a
                // lower-case letter, an address in the next row, a zero before the row number, a
                // foreign element or a space before the cell, and a first letter written as a
                // character reference.
                const std::size_t kind = below(14);
                if (kind == 0)
                    address = "$" + address;
                else if (kind == 1)
                    address[0] = static_cast<char>(address[0] - 'A' + 'a');
                else if (kind == 2)
                    address = CellRef(row + 1, column).description();
                else if (kind == 3)
                    address = CellRef::columnLetters(column) + "0" + std::to_string(row);
                else if (kind == 4)
                    text += "<" + prefix + "extLst/>";
                else if (kind == 5)
                    text += " ";
                else if (kind == 6)
                    address = "&#" + std::to_string(int(address[0])) + ";" + address.substr(1);
            }
            // Drawn apart from the kinds above, so a cell may lose an address that had just been
            // altered.
            const bool unnumbered = !plain && chance(5);
            // Neither the rows nor the cells made here have an "s", so one found in the text later
            // was put there by a write. About half of the cells have a value inside and the rest
            // are self-closing.
            text +=
                "<" + prefix + "c" + (unnumbered ? "" : " r=\"" + address + "\"")
                + (chance(50) ? "><" + prefix + "v>1</" + prefix + "v></" + prefix + "c>" : "/>");
        }
        return text;
    }

    // The one source of all draws. A draw added or removed anywhere shifts those after it, and
    // with them all later trees of a test.
    std::mt19937 m_random;
};

// The writes in order, so that the order of the writer's calls is compared too.
struct WriteLog {
    std::vector<CellRef> calls;
    // The returned function holds a pointer to this log, so the log has to outlive it and must not
    // be moved while it is in use.
    CellWriter writer() {
        return [this](XMLPiece &cell, std::int64_t row, std::int64_t column) {
            calls.emplace_back(row, column);
            markCell(cell, row, column);
        };
    }
};

// Both trees start from the same text and take the same batches, so a difference shows up at the
// batch that caused it; the trace prints the sheet it started from.
TEST(WorksheetCellsRandom, BatchMatchesTheChildByChildWalk) {
    TreeMaker maker(20261212);
    for (int round = 0; round < 1500; ++round) {
        const std::string xml = maker.worksheet();
        SCOPED_TRACE(xml);
        PreservingXML searched = parsedSheet(xml);
        PreservingXML walked = parsedSheet(xml);
        // Several batches on one tree, so that rows the first one made are searched later.
        for (int batch = 0; batch < 3; ++batch) {
            const RowGrouping grouping = maker.batch();
            WriteLog searchedLog, walkedLog;
            const bool found = searched.root.editFirst("sheetData", [&](XMLPiece &data) {
                writeEditedCellsIntoRows(data, searchedLog.writer(), grouping);
            });
            walked.root.editFirst("sheetData", [&](XMLPiece &data) {
                literal::writeEditedCellsIntoRows(data, walkedLog.writer(), grouping);
            });
            ASSERT_TRUE(found);
            // An assertion that ends the test, because later batches on trees that already differ
            // would only report the same difference again.
            ASSERT_EQ(text(searched), text(walked)) << "batch " << batch;
            ASSERT_EQ(searchedLog.calls, walkedLog.calls);
        }
    }
}

// The searching call does the whole job from the root, dimension included, while the walked side
// is put together from the row, the cell and the widening. Six edits in a row let later ones meet
// rows and cells made by earlier ones.
TEST(WorksheetCellsRandom, SingleElementsMatchTheChildByChildWalk) {
    TreeMaker maker(7);
    for (int round = 0; round < 1500; ++round) {
        const std::string xml = maker.worksheet();
        SCOPED_TRACE(xml);
        PreservingXML searched = parsedSheet(xml);
        PreservingXML walked = parsedSheet(xml);
        for (int edit = 0; edit < 6; ++edit) {
            const auto row =
                static_cast<std::int64_t>(1 + maker.below(maker.chance(10) ? 150 : 14));
            const auto column = static_cast<std::int64_t>(1 + maker.below(8));
            const auto mark = [&](XMLPiece &cell) { markCell(cell, row, column); };
            editOneCellElement(searched.root, row, column, mark);
            walked.root.editFirst("sheetData", [&](XMLPiece &data) {
                literal::ensureRowElement(data, row, [&](XMLPiece &rowPiece) {
                    literal::ensureCellElement(rowPiece, row, column, mark);
                });
            });
            // editOneCellElement widens the dimension itself, so the walked tree needs this
            // separate step to match. A write to A1 turns the B2:C3 of a generated sheet into
            // A1:C3.
            walked.root.editFirst("dimension", [&](XMLPiece &dimension) {
                widenDimensionRef(dimension, row, column);
            });
            ASSERT_EQ(text(searched), text(walked))
                << "cell " << CellRef(row, column).description();
        }
    }
}

// Writes the style indexes of `range` into `rewritten` as formatting does, into `placed` the
// same way at the places a scan of the range noted first, and into `general` the general way
// alone, cell by cell through the row writer. The scan that notes the places must read the
// indexes the plain scan reads.
void writeStyleIndexesThreeWays(PreservingXML &rewritten, PreservingXML &placed,
                                PreservingXML &general, const zedaridev::CellRange &range,
                                const CellStyleIndexes &styleIndex) {
    // Gathers just the cells with an index of 0 or more for the general write; a negative index
    // means the cell is left alone. Without this filter the row writer would create cells that the
    // other two ways do not touch.
    RowGrouping grouping;
    for (std::int64_t row = range.minRow; row <= range.maxRow; ++row)
        for (std::int64_t column = range.minColumn; column <= range.maxColumn; ++column)
            if (styleIndex(row, column) >= 0)
                grouping[row].emplace_back(row, column);
    CellStylePlaces places(range);
    // Both scans have to run before the writes below, since the places describe the text as it
    // stands at this moment and are handed to the write of the same tree.
    const RangeStyleIndexes noting = RangeStyleIndexes::scan(placed.root, range, &places);
    const RangeStyleIndexes plain = RangeStyleIndexes::scan(placed.root, range);
    for (std::int64_t row = range.minRow; row <= range.maxRow; ++row)
        for (std::int64_t column = range.minColumn; column <= range.maxColumn; ++column) {
            // These assertions return from this helper alone; the calling test goes on and
            // compares the texts anyway. They are also the reason that the helper returns void,
            // which GoogleTest requires of a function using them.
            ASSERT_EQ(noting.cellStyle(row, column), plain.cellStyle(row, column));
            ASSERT_EQ(noting.baseIndex(row, column), plain.baseIndex(row, column));
        }
    ASSERT_TRUE(placed.root.editFirst("sheetData", [&](XMLPiece &data) {
        writeCellStyleIndexes(data, range, styleIndex, &places);
    }));
    ASSERT_TRUE(rewritten.root.editFirst(
        "sheetData", [&](XMLPiece &data) { writeCellStyleIndexes(data, range, styleIndex); }));
    ASSERT_TRUE(general.root.editFirst("sheetData", [&](XMLPiece &data) {
        writeEditedCellsIntoRows(
            data,
            [&](XMLPiece &cell, std::int64_t row, std::int64_t column) {
                writeCellStyleIndex(cell, styleIndex(row, column));
            },
            grouping);
    }));
}

// Formatting writes "s" into the rows it can rewrite as text and sends the rest the general
// way; both must give the text the general way gives alone, and the style indexes must read
// back the same from rows left as text and rows made of pieces.
TEST(WorksheetCellsRandom, StyleIndexesMatchTheGeneralWrite) {
    TreeMaker maker(20261213);
    for (int round = 0; round < 1500; ++round) {
        const std::string xml = maker.worksheet();
        SCOPED_TRACE(xml);
        PreservingXML rewritten = parsedSheet(xml);
        PreservingXML placed = parsedSheet(xml);
        PreservingXML general = parsedSheet(xml);
        // The trees carry over from batch to batch, so from the second one on, cells may already
        // have an "s" to be replaced instead of added.
        for (int batch = 0; batch < 4; ++batch) {
            const auto top = static_cast<std::int64_t>(1 + maker.below(14));
            const auto left = static_cast<std::int64_t>(1 + maker.below(8));
            // Up to six rows by three columns, starting at row 14 and column 8 at the latest, so a
            // range ends no further than row 19 and column 10.
            const zedaridev::CellRange range(top, left,
                                             top + static_cast<std::int64_t>(maker.below(6)),
                                             left + static_cast<std::int64_t>(maker.below(3)));
            const std::uint32_t salt = static_cast<std::uint32_t>(maker.below(1000));
            // Some cells are left alone, as merged areas leave them; the last batch writes the
            // indexes the one before wrote, which changes no byte of a cell written then.
            const CellStyleIndexes styleIndex = [&](std::int64_t row, std::int64_t column) {
                // C4 gets 403, 404, 405 and 405 in the four batches: the step stops at 2, which
                // makes the last batch repeat the indexes of the one before wherever their ranges
                // meet.
                const std::int64_t index = row * 100 + column + std::min(batch, 2);
                // With a salt of 2, C1 gives 7 + 9 + 2 = 18 and is left alone. The sum can be a
                // multiple of 9 just in rows where row * 7 + salt is a multiple of 3, so two rows
                // in three are written in full and the third one skips every third column.
                return (row * 7 + column * 3 + salt) % 9 == 0 ? -1 : index;
            };
            writeStyleIndexesThreeWays(rewritten, placed, general, range, styleIndex);
            ASSERT_EQ(text(rewritten), text(general)) << "batch " << batch;
            ASSERT_EQ(text(placed), text(general)) << "batch " << batch;

            // Covers each cell that a batch can have written, plus a row beyond them.
            const zedaridev::CellRange scanned(1, 1, 20, 10);
            const RangeStyleIndexes fromText = RangeStyleIndexes::scan(rewritten.root, scanned);
            const RangeStyleIndexes fromPieces = RangeStyleIndexes::scan(general.root, scanned);
            for (std::int64_t row = 1; row <= 20; ++row)
                for (std::int64_t column = 1; column <= 10; ++column)
                    ASSERT_EQ(fromText.baseIndex(row, column), fromPieces.baseIndex(row, column))
                        << CellRef(row, column).description();
        }
    }
}

// A range of more rows than the rewriting stores at once: rows missing from the part, rows
// lacking a cell of the range and a repeated row take the general way in between.
TEST(WorksheetCellsRandom, StyleIndexesOverManyRowsMatchTheGeneralWrite) {
    std::string xml = "<worksheet><sheetData>";
    for (int row = 1; row <= 1300; ++row) {
        // Leaves out 97, 194 and so on up to 1261, thirteen rows that the write has to create
        // inside the range.
        if (row % 97 == 0)
            continue;
        const std::string r = std::to_string(row);
        // Rows divisible by 13 have no cell B, so a new one has to go between A and C there; the
        // others have a B with s="4" to replace.
        const std::string element = "<row r=\"" + r + "\"><c r=\"A" + r + "\"><v>1</v></c>"
                                    + (row % 13 == 0 ? "" : "<c r=\"B" + r + "\" s=\"4\"/>")
                                    + "<c r=\"C" + r + "\"/></row>";
        xml += element;
        // Row 600 stands twice; just the first of the two may change, as in the general way.
        if (row == 600)
            xml += element;
    }
    xml += "</sheetData></worksheet>";
    const zedaridev::CellRange range(3, 1, 1290, 2);
    // Cell B is left alone in every eleventh row, while A is written in each row of the range, so
    // no row is skipped altogether.
    const CellStyleIndexes styleIndex = [](std::int64_t row, std::int64_t column) {
        return row % 11 == 0 && column == 2 ? -1 : row * 10 + column;
    };
    PreservingXML rewritten = parsedSheet(xml);
    PreservingXML placed = parsedSheet(xml);
    PreservingXML general = parsedSheet(xml);
    writeStyleIndexesThreeWays(rewritten, placed, general, range, styleIndex);
    EXPECT_EQ(text(rewritten), text(general));
    EXPECT_EQ(text(placed), text(general));
    // A look at one known cell near the end of the range, so that three equally wrong texts would
    // not pass: 1289 * 10 + 2 = 12892, in place of the "4" the cell had.
    EXPECT_NE(text(rewritten).find(R"(<c r="B1289" s="12892"/>)"), std::string::npos);
}

// Places noted for a row whose text changed before the write are not used: the row is read
// again, so its "s" goes where its new text has the cell.
TEST(CellStylePlaces, RowChangedSinceNotedIsReadAgain) {
    const std::string xml = R"(<worksheet><sheetData><row r="1"><c r="A1"><v>1</v></c></row>)"
                            R"(<row r="2"><c r="A2"><v>2</v></c></row></sheetData></worksheet>)";
    const zedaridev::CellRange range(1, 1, 2, 1);
    const CellStyleIndexes styleIndex = [](std::int64_t row, std::int64_t) { return row + 6; };
    PreservingXML tree = parsedSheet(xml);
    // The places are noted while neither cell has an "s", so for both they say where a new
    // attribute would be inserted.
    CellStylePlaces places(range);
    (void)RangeStyleIndexes::scan(tree.root, range, &places);
    // Row 2 rewritten from its text, which stays text: its cell has an "s" now, where the
    // place noted was for a new one.
    ASSERT_TRUE(tree.root.editFirst("sheetData", [&](XMLPiece &data) {
        writeCellStyleIndexes(data, zedaridev::CellRange(2, 1, 2, 1), styleIndex);
    }));
    ASSERT_TRUE(tree.root.editFirst("sheetData", [&](XMLPiece &data) {
        // Row 1 is unchanged since the scan and gets 11. Row 2 has s="8" by now; inserting at the
        // noted place would give the tag a second "s" instead of turning the 8 into 12.
        writeCellStyleIndexes(
            data, range, [](std::int64_t row, std::int64_t) { return row + 10; }, &places);
    }));
    EXPECT_EQ(text(tree), R"(<worksheet><sheetData><row r="1"><c r="A1" s="11"><v>1</v></c></row>)"
                          R"(<row r="2"><c r="A2" s="12"><v>2</v></c></row></sheetData>)"
                          "</worksheet>");
}

// More rows than are stored at once, with stretches long enough to be jumped by a search:
// rows missing from the part, a repeated row, rows past the last one and blank text between.
TEST(WorksheetCellsRandom, BatchOverManyRowsMatchesTheChildByChildWalk) {
    std::string xml = "<worksheet><sheetData>";
    for (int row = 1; row <= 1500; ++row) {
        // Rows 89, 178 and so on are absent; the even ones up to 1068 are asked for by the batch
        // and must be made.
        if (row % 89 == 0)
            continue;
        const std::string r = std::to_string(row);
        const std::string element =
            "<row r=\"" + r + "\"><c r=\"A" + r + "\"><v>1</v></c><c r=\"C" + r + "\"/></row>";
        xml += element + (row % 5 == 0 ? "\n" : "");
        if (row == 700)
            xml += element;
    }
    xml += "</sheetData></worksheet>";
    RowGrouping grouping;
    // Takes the even rows up to 1100, then 1250 and 1400, so dense work is followed by long
    // stretches to jump. The first cell is B, D or F, depending on row % 3, and is new; C is
    // already there. For D and F the list names the greater column first, so the cells do not
    // arrive in column order.
    for (std::int64_t row = 2; row <= 1400; row += row < 1100 ? 2 : 150)
        grouping[row] = {CellRef(row, 2 + row % 3 * 2), CellRef(row, 3)};
    grouping[1499] = {CellRef(1499, 2)};
    // The sheet ends at row 1500, so this row is made after the last one; its mark is 1502 * 100 +
    // 1 = 150201.
    grouping[1502] = {CellRef(1502, 1)};
    PreservingXML searched = parsedSheet(xml);
    PreservingXML walked = parsedSheet(xml);
    WriteLog searchedLog, walkedLog;
    searched.root.editFirst("sheetData", [&](XMLPiece &data) {
        writeEditedCellsIntoRows(data, searchedLog.writer(), grouping);
    });
    walked.root.editFirst("sheetData", [&](XMLPiece &data) {
        literal::writeEditedCellsIntoRows(data, walkedLog.writer(), grouping);
    });
    EXPECT_EQ(text(searched), text(walked));
    EXPECT_EQ(searchedLog.calls, walkedLog.calls);
    EXPECT_NE(text(searched).find(R"(<row r="1502"><c r="A1502" s="150201"></c></row>)"),
              std::string::npos);

    // An error partway keeps every cell written before it, in rows stored before and after
    // the last full batch, and the failing one, a cell the row held, with what the writer
    // changed (each row's cell C is written before the new cell beside it).
    PreservingXML failed = parsedSheet(xml);
    // Two calls a row make 1048 after 524 whole rows, so the 1049th is the first call of the next
    // row and falls on the cell C it already held, C1060. The mark is set before the throw, which
    // is why the failing cell counts among those kept.
    int calls = 0;
    EXPECT_THROW(
        failed.root.editFirst("sheetData",
                              [&](XMLPiece &data) {
                                  writeEditedCellsIntoRows(
                                      data,
                                      [&](XMLPiece &cell, std::int64_t row, std::int64_t column) {
                                          markCell(cell, row, column);
                                          if (++calls == 1049)
                                              throw ExcelError::invalidInput("No.");
                                      },
                                      grouping);
                              }),
        ExcelError);
    const std::string kept = text(failed);
    // The source text has no "s" attribute, so counting them counts the cells written. The space
    // in the pattern keeps it from matching the end of a longer attribute name.
    std::size_t marks = 0;
    for (std::size_t at = kept.find(" s=\""); at != std::string::npos;
         at = kept.find(" s=\"", at + 1))
        ++marks;
    EXPECT_EQ(marks, 1049u);
    // The length kept by the tree must agree with the text even after an edit that was broken off.
    EXPECT_EQ(kept.size(), failed.length());
}

// ---- Cases ----

TEST(WriteEditedCellsIntoRows, PlacesRowsAndCells) {
    struct Case {
        std::string_view name;
        std::string_view sheetData;
        RowGrouping grouping;
        std::string_view expected;
    };
    // New elements are expected with a separate end tag, while an existing self-closing cell stays
    // self-closing when it gains its "s". That difference tells in the expected texts which cells
    // were made and which were edited.
    const Case cases[] = {
        {"new rows between and after existing ones",
         R"(<sheetData><row r="2"/><row r="5"><c r="A5"/></row><row r="9"/></sheetData>)",
         groupingOf({{3, 1}, {7, 2}, {12, 1}}),
         R"(<sheetData><row r="2"/><row r="3"><c r="A3" s="301"></c></row><row r="5"><c r="A5"/>)"
         R"(</row><row r="7"><c r="B7" s="702"></c></row><row r="9"/><row r="12"><c r="A12" )"
         R"(s="1201"></c></row></sheetData>)"},
        {"self-closing sheetData and row, prefixed", R"(<x:sheetData/>)", groupingOf({{4, 3}}),
         R"(<x:sheetData><x:row r="4"><x:c r="C4" s="403"></x:c></x:row></x:sheetData>)"},
        {"self-closing row gains an end tag", R"(<sheetData><row r="4" ht="20"/></sheetData>)",
         groupingOf({{4, 1}}),
         R"(<sheetData><row r="4" ht="20"><c r="A4" s="401"></c></row></sheetData>)"},
        {"cell between B and E, extLst in place",
         R"(<sheetData><row r="1"><c r="B1"/><extLst/><c r="E1"/></row></sheetData>)",
         groupingOf({{1, 3}, {1, 5}, {1, 6}}),
         R"(<sheetData><row r="1"><c r="B1"/><extLst/><c r="C1" s="103"></c><c r="E1" s="105"/>)"
         R"(<c r="F1" s="106"></c></row></sheetData>)"},
        {"a leading zero still names the row",
         R"(<sheetData><row r="05"><c r="A5"/></row></sheetData>)", groupingOf({{5, 1}}),
         R"(<sheetData><row r="05"><c r="A5" s="501"/></row></sheetData>)"},
        {"only the first of two rows 5 is written",
         R"(<sheetData><row r="5"/><row r="5"/></sheetData>)", groupingOf({{5, 2}}),
         R"(<sheetData><row r="5"><c r="B5" s="502"></c></row><row r="5"/></sheetData>)"},
        {"an unnumbered row is passed over",
         R"(<sheetData><row/><row r="x"/><row r="8"/></sheetData>)", groupingOf({{3, 1}}),
         R"(<sheetData><row/><row r="x"/><row r="3"><c r="A3" s="301"></c></row><row r="8"/>)"
         R"(</sheetData>)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(afterBatch(c.sheetData, c.grouping), c.expected);
    }
}

// The error must reach the caller through editFirst, and the new row 3 must not be tried after the
// failure in row 2: one call in total.
TEST(WriteEditedCellsIntoRows, WriterErrorStopsTheBatch) {
    PreservingXML tree = parsedSheet(R"(<sheetData><row r="2"/></sheetData>)");
    int calls = 0;
    EXPECT_THROW(tree.root.editFirst("sheetData",
                                     [&](XMLPiece &data) {
                                         writeEditedCellsIntoRows(
                                             data,
                                             [&](XMLPiece &, std::int64_t, std::int64_t) {
                                                 ++calls;
                                                 throw ExcelError::invalidInput("No.");
                                             },
                                             groupingOf({{2, 1}, {3, 1}}));
                                     }),
                 ExcelError);
    EXPECT_EQ(calls, 1);
}

// A cell the writer leaves not well-formed alone cannot be written into its row's text; the
// row is then changed child by child, as the walk changes it.
TEST(WriteEditedCellsIntoRows, CellNotWellFormedAloneChangesTheRowChildByChild) {
    // The bad cell turns up in three settings: C1 exists, C2 is new beside an existing B2, and C4
    // is new in an empty row. Row 3 is new and gets a sound cell, so it shows that a bad row does
    // not disturb its neighbour.
    const std::string xml = R"(<sheetData><row r="1"><c r="A1"/><c r="C1"><v>1</v></c></row>)"
                            R"(<row r="2"><c r="B2"/></row><row r="4"/></sheetData>)";
    const auto writer = [](XMLPiece &cell, std::int64_t row, std::int64_t column) {
        markCell(cell, row, column);
        if (column == 3) {
            // New and self-closing cells are opened first so that the raw character goes between
            // their tags.
            cell.expandSelfClosing();
            cell.appendChild(XMLPiece::raw("<"));
        }
    };
    const RowGrouping grouping = groupingOf({{1, 3}, {1, 2}, {2, 2}, {2, 3}, {3, 1}, {4, 3}});
    PreservingXML searched = parsedSheet(xml);
    PreservingXML walked = parsedSheet(xml);
    searched.root.editFirst(
        "sheetData", [&](XMLPiece &data) { writeEditedCellsIntoRows(data, writer, grouping); });
    walked.root.editFirst("sheetData", [&](XMLPiece &data) {
        literal::writeEditedCellsIntoRows(data, writer, grouping);
    });
    EXPECT_EQ(text(searched), text(walked));
    EXPECT_NE(text(searched).find(R"(<c r="C1" s="103"><v>1</v><</c>)"), std::string::npos);
    EXPECT_EQ(text(searched).size(), searched.length());
    // The row holds the pieces the writer left, not a text that no parse would read.
    const auto cellsOfFirstRow = [](const PreservingXML &tree) {
        // Equal text does not prove equal structure, since a lone bracket could have been absorbed
        // into a neighbour. Comparing the first row child by child shows that the searched tree
        // has the same pieces as the walked one.
        const XMLPiece row = tree.root.firstElement("row").value();
        std::vector<std::string> cells;
        for (std::size_t i = 0; i < row.childCount(); ++i)
            cells.push_back(row.child(i).written());
        return cells;
    };
    EXPECT_EQ(cellsOfFirstRow(searched), cellsOfFirstRow(walked));
}

TEST(EnsureElements, MatchExactTextAndPlaceNewOnes) {
    struct Case {
        std::string_view name;
        std::string_view sheetData;
        std::int64_t row;
        std::int64_t column;
        std::string_view expected;
    };
    // Matching goes by the exact text of "r" and placing by the number read from it. In the first
    // case "05" is not the row asked for, yet the new row 5 goes after it and before 7.
    const Case cases[] = {
        {"leading zero is another row",
         R"(<sheetData><row r="05"><c r="A5"/></row><row r="7"/></sheetData>)", 5, 1,
         R"(<sheetData><row r="05"><c r="A5"/></row><row r="5"><c r="A5" s="501"></c></row>)"
         R"(<row r="7"/></sheetData>)"},
        {"lower case and $ are other cells",
         R"(<sheetData><row r="2"><c r="b2"/><c r="$B$2"/><c r="D2"/></row></sheetData>)", 2, 2,
         R"(<sheetData><row r="2"><c r="b2"/><c r="$B$2"/><c r="B2" s="202"></c><c r="D2"/>)"
         R"(</row></sheetData>)"},
        {"existing cell edited in place",
         R"(<sheetData><row r="2"><c r="B2" t="n"><v>1</v></c></row></sheetData>)", 2, 2,
         R"(<sheetData><row r="2"><c r="B2" t="n" s="202"><v>1</v></c></row></sheetData>)"},
        {"prefixed and self-closing", R"(<x:sheetData/>)", 3, 1,
         R"(<x:sheetData><x:row r="3"><x:c r="A3" s="301"></x:c></x:row></x:sheetData>)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PreservingXML tree = parsedSheet(c.sheetData);
        tree.root.editFirst("sheetData", [&](XMLPiece &data) {
            ensureRowElement(data, c.row, [&](XMLPiece &row) {
                ensureCellElement(row, c.row, c.column,
                                  [&](XMLPiece &cell) { markCell(cell, c.row, c.column); });
            });
        });
        EXPECT_EQ(text(tree), c.expected);
    }
}

// The error is caught inside the edit, so editFirst finishes normally and stores what
// ensureRowElement left behind; a row 4 inserted before the edit ran would show in the text.
TEST(EnsureElements, FailedEditInsertsNothing) {
    PreservingXML tree = parsedSheet(R"(<sheetData><row r="1"/></sheetData>)");
    tree.root.editFirst("sheetData", [&](XMLPiece &data) {
        EXPECT_THROW(
            ensureRowElement(data, 4, [](XMLPiece &) { throw ExcelError::invalidInput("No."); }),
            ExcelError);
    });
    EXPECT_EQ(text(tree), R"(<sheetData><row r="1"/></sheetData>)");
}

TEST(EditOneCellElement, RefusesPartWithoutSheetDataAndWidensDimension) {
    // A part without sheetData has no place for a cell, and the call reports an invalid package
    // instead of adding the element.
    PreservingXML bare = parsedSheet(R"(<worksheet><dimension ref="A1"/></worksheet>)");
    EXPECT_EQ(testsupport::excelErrorSentence(
                  [&] { editOneCellElement(bare.root, 1, 1, [](XMLPiece &) {}); },
                  ExcelError::Kind::invalidPackage),
              "The worksheet has no sheetData element.");
    // Without a dimension in the part, the write adds none: the expected text has just the new row
    // and cell.
    PreservingXML tree = parsedSheet(R"(<worksheet><sheetData/></worksheet>)");
    editOneCellElement(tree.root, 1, 2, [](XMLPiece &) {});
    EXPECT_EQ(text(tree), R"(<worksheet><sheetData><row r="1"><c r="B1"></c></row></sheetData>)"
                          R"(</worksheet>)");
}

TEST(EditOneCellElement, WritesTheDimensionAsWideningDoes) {
    // A cell inside the dimension leaves a ref written as the widening writes it untouched and
    // rewrites any other writing of it.
    const std::string_view dimensions[] = {
        R"(<dimension ref="A1:C3"/>)",
        R"(<dimension ref='A1:C3'/>)",
        "<dimension\tref=\"A1:C3\"/>",
        R"(<dimension ref = "A1:C3"/>)",
        R"(<dimension ref="a1:c3"/>)",
        R"(<dimension ref="A1:A1"/>)",
        R"(<dimension r="1" ref="A1:C3" ref="A1"/>)",
        R"(<dimension ref="A01:C3"/>)",
        R"(<dimension ref="A1:C03"/>)",
        R"(<dimension ref="C3:A1"/>)",
        R"(<dimension ref="$A$1:C3"/>)",
        R"(<dimension ref="A1:C3 "/>)",
        R"(<dimension ref="A1:&#67;3"/>)",
        R"(<dimension ref="A1:XFD1048576"/>)",
        R"(<dimension ref="A1:XFE3"/>)",
        R"(<dimension ref="A1:C1048577"/>)",
        R"(<dimension ref="B2:B3"/>)",
    };
    // Inside, on the edges of and outside the usual dimension.
    const CellRef cells[] = {CellRef(2, 2), CellRef(1, 1), CellRef(3, 3), CellRef(4, 2),
                             CellRef(2, 4)};
    // Pairs 17 spellings of the dimension with five cells. The edit of the cell does nothing, so
    // besides the new row and cell, the two trees can differ just in how the ref was rewritten or
    // left.
    for (const std::string_view dimension : dimensions) {
        for (const CellRef &cell : cells) {
            SCOPED_TRACE(std::string(dimension) + " " + cell.description());
            const std::string xml =
                "<worksheet>" + std::string(dimension) + "<sheetData/></worksheet>";
            PreservingXML searched = parsedSheet(xml);
            PreservingXML walked = parsedSheet(xml);
            editOneCellElement(searched.root, cell.row, cell.column, [](XMLPiece &) {});
            // The same work done in separate steps, the dimension always going through
            // widenDimensionRef; the single call must give the same bytes although it may leave a
            // ref alone.
            walked.root.editFirst("sheetData", [&](XMLPiece &data) {
                ensureRowElement(data, cell.row, [&](XMLPiece &row) {
                    ensureCellElement(row, cell.row, cell.column, [](XMLPiece &) {});
                });
            });
            walked.root.editFirst(
                "dimension", [&](XMLPiece &d) { widenDimensionRef(d, cell.row, cell.column); });
            EXPECT_EQ(text(searched), text(walked));
        }
    }
}

TEST(Dimension, WidenAndUpdate) {
    struct Case {
        std::string_view dimension;
        std::string_view expected;
    };
    const Case widened[] = {
        {R"(<dimension ref="B2:C3"/>)", R"(<dimension ref="B2:D9"/>)"},
        {R"(<dimension ref="E10:F12"/>)", R"(<dimension ref="D9:F12"/>)"},
        {R"(<dimension/>)", R"(<dimension ref="D9"/>)"},
        {R"(<dimension ref="x"/>)", R"(<dimension ref="D9"/>)"},
    };
    for (const Case &c : widened) {
        SCOPED_TRACE(c.dimension);
        PreservingXML tree = parsedSheet(c.dimension);
        // Row 9, column 4 is D9. B2:C3 stretches at its far corner to B2:D9, and E10:F12 at its
        // near corner to D9:F12. A missing or unreadable ref becomes the cell alone.
        tree.root.editFirst("dimension", [](XMLPiece &d) { widenDimensionRef(d, 9, 4); });
        EXPECT_EQ(text(tree), c.expected);
    }

    // A sheet whose one value is in B2, so the updated ref can be told from the A1:Z99 written in
    // the part.
    zedaridev::Sheet sheet("Sheet1");
    sheet.modifyPrimaryTable(
        [](zedaridev::Table &table) { table.setValue(zedaridev::CellValue(1.0), 2, 2); });
    ExcelDocument document = ExcelDocument::initFromWorkbook(zedaridev::Workbook({sheet}));
    const auto updated = [&](std::string_view xml) {
        PreservingXML tree = parsedSheet(xml);
        tree.root.editFirst("dimension", [&](XMLPiece &d) { updateDimensionRef(d, document, 0); });
        return text(tree);
    };
    // Unlike widening, the update can shrink a ref: it is taken from the cells the document holds.
    EXPECT_EQ(updated(R"(<dimension ref="A1:Z99"/>)"), R"(<dimension ref="B2"/>)");
    // With its one value removed, the sheet has no extent to write, and the old ref is kept.
    testsupport::Fields::workbook(document).sheets.modify(0, [](zedaridev::Sheet &edited) {
        edited.modifyPrimaryTable(
            [](zedaridev::Table &table) { table.setValue(std::nullopt, 2, 2); });
    });
    EXPECT_EQ(updated(R"(<dimension ref="A1:Z99"/>)"), R"(<dimension ref="A1:Z99"/>)");
}

TEST(ColumnElements, SplitAppendAndSort) {
    struct Case {
        std::string_view name;
        std::string_view cols;
        std::int64_t column;
        std::string_view expected;
    };
    // In the first case column 5 cuts 2 to 8 into 2 to 4, 5 and 6 to 8; the three keep the width,
    // and just the middle one gets the style. A column that no element covers is added and the
    // list is put in order of "min", so 30, 1 and a new 20 come out as 1, 20, 30.
    const Case cases[] = {
        {"split in three", R"(<cols><col min="2" max="8" width="9"/></cols>)", 5,
         R"(<cols><col min="2" max="4" width="9"/><col min="5" max="5" width="9" style="3"/>)"
         R"(<col min="6" max="8" width="9"/></cols>)"},
        {"single column only gains attributes", R"(<cols><col min="2" max="2" style="1"/></cols>)",
         2, R"(<cols><col min="2" max="2" style="3"/></cols>)"},
        {"appended and sorted after the others",
         R"(<cols><col min="30" max="31"/><col min="1" max="3"/></cols>)", 20,
         R"(<cols><col min="1" max="3"/><col max="20" min="20" style="3"></col>)"
         R"(<col min="30" max="31"/></cols>)"},
        {"two covering cols are both split; text sorts first",
         "<cols><col min=\"1\" max=\"2\"/>\n<col min=\"2\" max=\"3\"/></cols>", 2,
         "<cols>\n<col min=\"1\" max=\"1\"/><col min=\"2\" max=\"2\" style=\"3\"/>"
         "<col min=\"2\" max=\"2\" style=\"3\"/><col min=\"3\" max=\"3\"/></cols>"},
        {"reversed bounds cover nothing", R"(<cols><col min="5" max="4"/></cols>)", 4,
         R"(<cols><col max="4" min="4" style="3"></col><col min="5" max="4"/></cols>)"},
        {"self-closing cols", R"(<cols/>)", 1,
         R"(<cols><col max="1" min="1" style="3"></col></cols>)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PreservingXML tree = parsedSheet(c.cols);
        tree.root.editFirst("cols", [&](XMLPiece &cols) {
            writeColumnElements(cols, c.column, {{"style", "3"}});
        });
        EXPECT_EQ(text(tree), c.expected);
    }
}

TEST(ColumnElements, NewColsGoBeforeSheetData) {
    // The cols element has to stand before sheetData, so the new one goes between sheetFormatPr
    // and sheetData and takes over the prefix of the worksheet.
    PreservingXML tree =
        parsedSheet(R"(<x:worksheet><x:sheetFormatPr/><x:sheetData/><x:extLst/></x:worksheet>)");
    bool found = false;
    tree.root.editFirst("worksheet", [&](XMLPiece &worksheet) {
        found = ensureColsAndWriteColumn(worksheet, 2, {{"width", "12"}, {"customWidth", "1"}});
    });
    EXPECT_TRUE(found);
    EXPECT_EQ(text(tree), R"(<x:worksheet><x:sheetFormatPr/><x:cols><x:col customWidth="1" )"
                          R"(max="2" min="2" width="12"></x:col></x:cols><x:sheetData/>)"
                          R"(<x:extLst/></x:worksheet>)");
    // Existing attributes keep their position and take the new value, and new ones go to the end,
    // whatever the order they are given in: "min" changes in place and "hidden" follows "max".
    PreservingXML element = parsedSheet(R"(<col min="1" max="1"/>)");
    element.root.editFirst("col", [](XMLPiece &col) {
        setElementAttributes(col, {{"hidden", "1"}, {"min", "3"}});
    });
    EXPECT_EQ(text(element), R"(<col min="3" max="1" hidden="1"/>)");
}

TEST(WorksheetPartKeys, ReadRowNumbersAndCellColumnsFromR) {
    // Expected keys are the row number for a row and the column number for a cell: AA is 26 + 1 =
    // 27 and XFD is 16384. The inexact flag marks an "r" that the key doesn't fully stand for; the
    // key may still hold the column, as 2 for "B0". Without an "r" there is just the missing flag,
    // and other elements get neither key nor flag.
    const struct {
        std::string_view tag;
        std::string_view opening;
        std::uint32_t key;
        std::uint8_t flags;
    } cases[] = {
        {"row", R"(<row r="17" spans="1:3">)", 17, firstKind},
        {"row", R"(<row r="05">)", 5, firstKind},
        {"row", R"(<row r="0">)", 0, firstKind | inexactKey},
        {"row", R"(<row r="-1">)", 0, firstKind | inexactKey},
        {"row", R"(<row r="1234567890">)", 0, firstKind | inexactKey},
        {"row", R"(<row spans="1:3">)", 0, missingKey},
        {"c", R"(<c r="B2" s="1">)", 2, secondKind},
        {"c", R"(<c s="1" r="b2">)", 2, secondKind},
        {"c", R"(<c r='XFD1048576'>)", 16'384, secondKind},
        {"x:c", R"(<x:c r="AA10">)", 27, secondKind},
        {"c", R"(<c r="$B$2">)", 0, secondKind | inexactKey},
        {"c", R"(<c r="ABCD1">)", 0, secondKind | inexactKey},
        {"c", R"(<c r="B0">)", 2, secondKind | inexactKey},
        {"c", R"(<c r="B1048577">)", 2, secondKind | inexactKey},
        {"c", R"(<c r="B2x">)", 2, secondKind | inexactKey},
        {"c", R"(<c r="&#66;2">)", 0, secondKind | inexactKey},
        {"c", R"(<c t="s">)", 0, missingKey},
        {"v", R"(<v r="3">)", 0, 0},
        {"cols", R"(<cols>)", 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.opening);
        const ChildKey key = worksheetKeying().key(c.tag, c.opening);
        EXPECT_EQ(key.key, c.key);
        EXPECT_EQ(key.flags, c.flags);
        // With another attribute first, "r" is read the general way, with the same key as
        // the one-pass reading of a tag written the usual way.
        std::string general(c.opening);
        // Inserts right after the bracket and the tag name, so "r" is no longer the first
        // attribute.
        general.insert(1 + c.tag.size(), R"( x="1")");
        const ChildKey again = worksheetKeying().key(c.tag, general);
        EXPECT_EQ(again.key, c.key);
        EXPECT_EQ(again.flags, c.flags);
    }
}

// The keying belongs to the tree parsed with it: a tree parsed without it keys nothing, and a
// row built apart and stored into a keyed sheetData has its cells keyed there, while the copy
// kept apart stays as it was.
TEST(WorksheetPartKeys, BelongToTheTreeParsedWithThem) {
    const std::string xml = R"(<sheetData><row r="2"><c r="B2"/></row></sheetData>)";
    const PreservingXML plain(ByteBuffer::copyOf(xml));
    // Without a keying, a lookup finds nothing even though row 2 and cell B2 are there, so callers
    // have to be ready to walk the children instead.
    EXPECT_EQ(plain.root.childKeying(), nullptr);
    EXPECT_EQ(plain.root.child(0).indexOfKeyedChild(2), std::nullopt);
    EXPECT_EQ(plain.root.child(0).child(0).indexOfKeyedChild(2), std::nullopt);

    PreservingXML keyed = parsedSheet(xml);
    EXPECT_EQ(keyed.root.childKeying(), &worksheetKeying());
    EXPECT_EQ(keyed.root.child(0).indexOfKeyedChild(2), 0u);
    EXPECT_EQ(keyed.root.child(0).child(0).indexOfKeyedChild(2), 0u);

    // The number 5 serves at both levels: it is the key of the row inside sheetData and the key of
    // E5, column 5, inside the row.
    const XMLPiece row("row", {{"r", "5"}},
                       {XMLPiece("c", {{"r", "C5"}}, {}), XMLPiece("c", {{"r", "E5"}}, {})});
    EXPECT_EQ(row.indexOfKeyedChild(5), std::nullopt);
    ASSERT_TRUE(keyed.root.editFirst("sheetData", [&](XMLPiece &data) { data.appendChild(row); }));
    const XMLPiece sheetData = keyed.root.child(0);
    EXPECT_EQ(sheetData.indexOfKeyedChild(5), 1u);
    EXPECT_EQ(sheetData.child(1).indexOfKeyedChild(5), 1u);
    EXPECT_EQ(sheetData.child(1).childKeying(), &worksheetKeying());
    // Storing the row keyed the copy inside the tree; the piece built here still has no keying of
    // its own.
    EXPECT_EQ(row.indexOfKeyedChild(5), std::nullopt);
    EXPECT_EQ(row.childKeying(), nullptr);
}

// A worksheet of `rows` rows of `columns` cells, as text.
std::string keyedSheetText(int rows, int columns) {
    std::string xml = "<worksheet><sheetData>";
    for (int r = 1; r <= rows; ++r) {
        xml += "<row r=\"" + std::to_string(r) + "\">";
        // A cell's value is its column number, so E cells hold 5, which the text replaced in
        // FindRowsAndCellsByNumber counts on.
        for (int c = 1; c <= columns; ++c)
            xml += "<c r=\"" + zedaridev::CellRef(r, c).description() + "\"><v>" + std::to_string(c)
                   + "</v></c>";
        xml += "</row>";
    }
    return xml + "</sheetData></worksheet>";
}

TEST(WorksheetPartKeys, FindRowsAndCellsByNumber) {
    const std::string text = keyedSheetText(3000, 8);
    PreservingXML tree(ByteBuffer::copyOf(text), worksheetKeying());
    // A copy taken before the edit; the last check shows that changing the tree does not reach it.
    const PreservingXML before = tree;
    XMLPiece sheetData = *tree.root.firstElement("sheetData");
    ASSERT_EQ(sheetData.childCount(), 3000u);
    // Sums up what kinds of children the list has. Rows in ascending order, with none irregular or
    // unnumbered, are the case in which a search by number can stand in for a walk.
    const WorksheetKeys keys(sheetData);
    EXPECT_TRUE(keys.rows() && keys.ascending());
    EXPECT_FALSE(keys.cells() || keys.irregular() || keys.unnumbered());
    // Rows start at 1 and have no gaps, so row n is child n - 1. A number past the end isn't
    // found, and its insertion index is the child count; for a number that is present, the index
    // is that of the row itself.
    EXPECT_EQ(sheetData.indexOfKeyedChild(2345), 2344u);
    EXPECT_EQ(sheetData.indexOfKeyedChild(3001), std::nullopt);
    EXPECT_EQ(sheetData.keyedInsertionIndex(3001), 3000u);
    EXPECT_EQ(sheetData.keyedInsertionIndex(1), 0u);
    // Replace cell E2345 through the keyed lookups and compare with the same change made to
    // the text.
    ASSERT_TRUE(tree.root.editFirst("sheetData", [](XMLPiece &data) {
        data.editChild(*data.indexOfKeyedChild(2345), [](XMLPiece &row) {
            const std::size_t cell = *row.indexOfKeyedChild(5);
            EXPECT_EQ(row.child(cell).attribute("r"), "E2345");
            row.setChild(cell, XMLPiece("c", {{"r", "E2345"}, {"t", "b"}}, {}));
        });
    }));
    std::string expected = text;
    const std::string old = "<c r=\"E2345\"><v>5</v></c>";
    // The address occurs once in the text, so replacing the first match changes the same cell as
    // the keyed edit. The new cell was made without children and is written with an end tag.
    expected.replace(expected.find(old), old.size(), "<c r=\"E2345\" t=\"b\"></c>");
    EXPECT_EQ(tree.data().view(), expected);
    EXPECT_EQ(tree.length(), expected.size());
    EXPECT_EQ(before.data().view(), text);
}

// Rows of one number are all visited, in order, with text between them passed over; a visit
// that returns false ends the walk.
TEST(WorksheetPartKeys, VisitEveryChildOfAKey) {
    const PreservingXML tree(
        ByteBuffer::copyOf(
            R"(<sheetData><row r="1"/><row r="2" s="1"/> <row r="2" s="2"/><row r="4"/></sheetData>)"),
        worksheetKeying());
    // The blank between the two rows numbered 2 is a child too, so they stand at 1 and 3 and row 4
    // stands at 4.
    const XMLPiece sheetData = tree.root.child(0);
    // Stops the walk once `most` indexes have been gathered: with 1, the first visit already
    // returns false and the second row 2 isn't visited.
    const auto visited = [&](std::uint32_t key, std::size_t most) {
        std::vector<std::size_t> indexes;
        forEachChildKeyed(sheetData, key, [&](std::size_t index) {
            indexes.push_back(index);
            return indexes.size() < most;
        });
        return indexes;
    };
    EXPECT_EQ(visited(2, 9), (std::vector<std::size_t>{1, 3}));
    EXPECT_EQ(visited(2, 1), (std::vector<std::size_t>{1}));
    EXPECT_EQ(visited(4, 9), (std::vector<std::size_t>{4}));
    EXPECT_TRUE(visited(3, 9).empty());
}

TEST(CollectColumnStyles, SkipsUnusableColsAndLaterWins) {
    // Passed over are a "min" of 0, reversed bounds, a "max" beyond column 16384, a missing style,
    // a style that is no number and an element of another name. The range 2 to 4 gives 7 to three
    // columns, and the later col for column 3 replaces its 7 with 9; its bound written as a
    // character reference and its plus sign are both read.
    const PreservingXML tree = parsedSheet(
        R"(<cols><col min="0" max="1" style="1"/><col min="5" max="4" style="1"/>)"
        R"(<col min="16384" max="16385" style="1"/><col min="6" max="6"/>)"
        R"(<col min="7" max="7" style="x"/><col min="2" max="4" style="7"/>)"
        R"(<x:col min="3" max="&#51;" style="+9"/><other min="8" max="8" style="1"/></cols>)");
    ColumnStyleMap styles;
    collectColumnStyles(tree.root.child(0).children(), styles);
    EXPECT_EQ(styles, (ColumnStyleMap{{2, 7}, {3, 9}, {4, 7}}));
}

TEST(StyleIndexes, ScanAndPrecedence) {
    const std::string xml =
        R"(<worksheet><cols><col min="3" max="4" style="5"/></cols><sheetData>)"
        R"(<row r="1" s="2"><c r="A1" s="1"/><c r="B1"/></row>)"
        R"(<row r="2"><c r="C2"/><c r="D2" s="8"/></row>)"
        R"(<row r="3" s="4"/><row r="3" s="6"><c r="A3"/></row><row r="3"/></sheetData></worksheet>)";
    const PreservingXML tree = parsedSheet(xml);
    // Without a set of rows, the whole part is scanned. Row 3 occurs three times, with 4, with 6
    // and without an "s": the last one that has an "s" wins. Of the cells, just A1 and D2 have
    // one.
    const StyleIndexScan whole = scanStyleIndexes(tree.root, std::nullopt);
    EXPECT_EQ(whole.rowStyles, (std::map<std::int64_t, std::int64_t>{{1, 2}, {3, 6}}));
    EXPECT_EQ(whole.cellStyles.size(), 2u);

    // The same part with an unnumbered row is walked child by child; both must agree.
    const std::string unnumbered =
        std::string(xml).insert(xml.find("</sheetData>"), R"(<row><c r="E9" s="3"/></row>)");
    for (const std::string &part : {xml, unnumbered}) {
        SCOPED_TRACE(part);
        const PreservingXML partTree = parsedSheet(part);
        const StyleIndexScan scan =
            scanStyleIndexes(partTree.root, std::unordered_set<std::int64_t>{1, 2});
        EXPECT_EQ(scan.cellStyles.count(CellRef(1, 1)), 1u);
        EXPECT_EQ(scan.cellStyles.count(CellRef(3, 1)), 0u);
        EXPECT_EQ(scan.rowStyle(3), 6);
        EXPECT_EQ(scan.rowStyle(2), std::nullopt);
        // The set of rows can't exclude a row that has no number, so its cell E9 is recorded
        // although row 9 wasn't asked for.
        EXPECT_EQ(scan.cellStyles.count(CellRef(9, 5)), part == xml ? 0u : 1u);
        EXPECT_EQ(baseStyleIndex(1, 1, scan), 1); // own s
        EXPECT_EQ(baseStyleIndex(1, 3, scan), 2); // row before column
        EXPECT_EQ(baseStyleIndex(2, 4, scan), 8); // own s before column
        EXPECT_EQ(baseStyleIndex(2, 3, scan), 5); // column
        EXPECT_EQ(baseStyleIndex(2, 1, scan), 0); // nothing
        EXPECT_EQ(baseStyleIndex(3, 9, scan), 6); // a row outside the set, read when asked
    }
}

TEST(StyleIndexes, RangeScanAgreesWithTheRowScanInsideTheRange) {
    // Rows in order (searched by key) and out of order (walked); cells with entity-written and
    // lower-case "r", an "s" past the range's columns, a cell whose "r" names another row.
    const std::string sorted =
        R"(<worksheet><cols><col min="3" max="4" style="5"/></cols><sheetData>)"
        R"(<row r="1" s="2"><c r="A1" s="1"/><c r="B1"/><c r="E1" s="9"/></row>)"
        R"(<row r="2"><c r="&#67;2" s="7"/><c r="d2" s="8"/><c r="B7" s="4"/></row>)"
        R"(<row r="3" s="4"/><row r="4" s="6"><c r="A4" s="3"/></row></sheetData></worksheet>)";
    std::string unsorted = sorted;
    // Moving row 4 to the front breaks the ascending order while keeping the same rows, so the
    // results must not change.
    const std::string lastRow = R"(<row r="4" s="6"><c r="A4" s="3"/></row>)";
    unsorted.erase(unsorted.find(lastRow), lastRow.size());
    unsorted.insert(unsorted.find("<row r=\"1\""), lastRow);
    // Rows 1 to 3 and columns 2 to 4, that is B1:D3.
    const CellRange range(1, 2, 3, 4);
    for (const std::string &part : {sorted, unsorted}) {
        SCOPED_TRACE(part);
        const PreservingXML tree = parsedSheet(part);
        const StyleIndexScan scan = scanStyleIndexesForRange(tree.root, range);
        // A1 and E1 fall outside the range's columns and A4 outside its rows. B7 is kept because
        // it stands in row 2, which is scanned, and its column is inside; it is filed under the
        // address it names.
        EXPECT_EQ(scan.cellStyles,
                  (std::unordered_map<CellRef, std::int64_t>{
                      {CellRef(2, 3), 7}, {CellRef(2, 4), 8}, {CellRef(7, 2), 4}}));
        const StyleIndexScan rows =
            scanStyleIndexes(tree.root, std::unordered_set<std::int64_t>{1, 2, 3});
        // Goes on to rows 4 and 5, outside the range, because row styles must still be given for
        // them when asked.
        for (std::int64_t row = 1; row <= 5; ++row) {
            EXPECT_EQ(scan.rowStyle(row), rows.rowStyle(row)) << row;
            for (std::int64_t column = range.minColumn; column <= range.maxColumn; ++column)
                EXPECT_EQ(baseStyleIndex(row, column, scan), baseStyleIndex(row, column, rows))
                    << row << "," << column;
        }
        EXPECT_EQ(scan.columnStyles, rows.columnStyles);
    }
}

TEST(StyleIndexes, CellTagReadInOnePassAgreesWithTheGeneralReadings) {
    struct Case {
        std::string_view opening;
        bool usual; // read in the one pass, rather than left to attributePlace
    };
    const Case cases[] = {
        {R"(<c r="A5" s="2">)", true},
        {R"(<c r="B7" t="s" s="12"/>)", true},
        {R"(<c r="AB70" ss="3" s="4">)", true},
        {R"(<c r="C3">)", true},
        {R"(<c r="C3"/>)", true},
        {R"(<c r="D4" t="s">)", true},
        {R"(<c r="E1" t=">" s="5">)", true},
        {R"(<c r="E1" s="5")", false},
        {R"(<c r="E2" s="5" t='s'>)", false},
        {R"(<c r="E1")", false},
        {R"(<c r="F1" t="s")", false},
        {R"(<c r="A1"  s="4">)", false},
        {R"(<c r="A1" s = "4">)", false},
        {R"(<c r="A1" s='4'>)", false},
        {R"(<c r="A1" t='s' s="4">)", false},
        {R"(<c r="a1" s="4">)", false},
        {R"(<c r="A01" s="4">)", false},
        {R"(<x:c r="A1" s="4">)", false},
        {R"(<c s="4" r="A1">)", false},
        {R"(<cell r="A1" s="4">)", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.opening);
        const detail::StyledCellOpening read = detail::styledCellOfOpening(c.opening);
        EXPECT_EQ(read.address, detail::cellOfCellOpening(c.opening));
        // The style part is set whenever the tag could be read in one pass, even if the tag has no
        // "s", as with the plain C3. It is left unset for tags that need the general reading.
        ASSERT_EQ(read.style.has_value(), c.usual);
        if (read.style) {
            const XMLPiece::AttributePlace general = XMLPiece::attributePlace(c.opening, "s");
            EXPECT_EQ(read.style->value, general.value);
            EXPECT_EQ(read.style->replaced, general.replaced);
            // Read at the start of a row's content, the tag ends where its markup does.
            const std::optional<detail::UsualCellTag> first =
                detail::usualCellTag(std::string(c.opening) + "<v>1</v></c><c r=\"Z9\"/>");
            ASSERT_TRUE(first.has_value());
            EXPECT_EQ(first->length, c.opening.size());
        }
    }
}

TEST(StyleIndexes, DenseRangeScanAgreesWithTheRowScan) {
    // Enough rows for the sheetData list to span several chunks, so that the walk over the
    // range's rows starts inside the list; every third row has an "s", every row one styled
    // cell, row 40 a second element and row 41 a cell naming row 45.
    std::string sheet = R"(<worksheet><cols><col min="2" max="2" style="5"/></cols><sheetData>)";
    for (int row = 1; row <= 300; ++row) {
        const std::string r = std::to_string(row);
        // Odd rows have their styled cell in C and even rows in D, with the row number as index,
        // so an index read from the wrong row is noticed. The D45 inside row 41 gives row 45,
        // which has nothing in D itself, an index of 7.
        sheet += "<row r=\"" + r + "\"" + (row % 3 == 0 ? " s=\"2\"" : "") + "><c r=\"A" + r
                 + "\"/><c r=\"" + (row % 2 ? "C" : "D") + r + "\" s=\"" + std::to_string(row)
                 + "\"/>" + (row == 41 ? "<c r=\"D45\" s=\"7\"/>" : "") + "</row>";
        if (row == 40)
            sheet += R"(<row r="40" s="9"><c r="B40" s="8"/></row>)";
    }
    sheet += "</sheetData></worksheet>";
    const PreservingXML tree = parsedSheet(sheet);
    // The whole sheet, a stretch from its middle, its last two rows, and two rows past the end,
    // where there is nothing but column styles to find.
    for (const CellRange &range : {CellRange(1, 1, 300, 4), CellRange(38, 2, 170, 3),
                                   CellRange(299, 3, 300, 3), CellRange(301, 1, 302, 2)}) {
        SCOPED_TRACE(range.description());
        const RangeStyleIndexes dense = RangeStyleIndexes::scan(tree.root, range);
        std::unordered_set<std::int64_t> rowSet;
        for (std::int64_t row = range.minRow; row <= range.maxRow; ++row)
            rowSet.insert(row);
        const StyleIndexScan rows = scanStyleIndexes(tree.root, rowSet);
        for (std::int64_t row = range.minRow; row <= range.maxRow; ++row)
            for (std::int64_t column = range.minColumn; column <= range.maxColumn; ++column) {
                const auto own = rows.cellStyles.find(CellRef(row, column));
                EXPECT_EQ(dense.cellStyle(row, column),
                          own == rows.cellStyles.end() ? std::nullopt : std::optional(own->second))
                    << row << "," << column;
                // The base index also falls back on the row and then the column: B3 has no cell of
                // its own and gets 2 from its row, while B4, in a row without an "s", gets the 5
                // of column 2.
                EXPECT_EQ(dense.baseIndex(row, column), baseStyleIndex(row, column, rows))
                    << row << "," << column;
            }
    }
}

TEST(StyleIndexes, RangeScanStopsInARowOnlyWhereItsCellsComeInColumnOrder) {
    // Each row has a later cell that must win: a repeated address in order, and the same
    // address after a later column, written plainly, absolutely and with an entity. The "s"
    // of row 2's winner is written with an entity too, which the readers decode. Row 6 holds
    // a cell of row 5 after its own in the same column, which gives row 5 its index there.
    const std::string sheet =
        R"(<worksheet><sheetData>)"
        R"(<row r="1"><c r="A1" s="1"/><c r="A1" s="2"/><c r="B1" s="3"/><c r="C1" s="4"/></row>)"
        R"(<row r="2"><c r="A2" s="1"/><c r="B2" s="3"/><c r="A2" s="&#53;"/></row>)"
        R"(<row r="3"><c r="A3" s="1"/><c r="C3"/><c r="$A$3" s="6"/></row>)"
        R"(<row r="4"><c r="A4" s="1"/><c r="B4"/><c r="&#65;4" s="7"/></row>)"
        R"(<row r="5"><c r="B5" s="1"/><c r="b5" s="8"/><c r="C5" s="9"/></row>)"
        R"(<row r="6"><c r="A6" s="1"/><c r="A5" s="10"/><c r="B6"/></row>)"
        R"(</sheetData></worksheet>)";
    const PreservingXML tree = parsedSheet(sheet);
    const StyleIndexScan rows =
        scanStyleIndexes(tree.root, std::unordered_set<std::int64_t>{1, 2, 3, 4, 5, 6});
    // With column A alone, a reader that left row 2 at B2, the first cell past the range, would
    // miss the second A2 and report 1 instead of 5. The wider range moves that point further
    // right, and both are read with and without noting places.
    for (const CellRange &range : {CellRange(1, 1, 6, 1), CellRange(1, 1, 6, 2)})
        for (const bool placed : {false, true}) {
            SCOPED_TRACE(range.description() + (placed ? " with places" : ""));
            // Noting the places for the write reads the rows its own way.
            CellStylePlaces places(range);
            const RangeStyleIndexes scan =
                RangeStyleIndexes::scan(tree.root, range, placed ? &places : nullptr);
            for (std::int64_t row = 1; row <= 6; ++row)
                for (std::int64_t column = range.minColumn; column <= range.maxColumn; ++column) {
                    const auto own = rows.cellStyles.find(CellRef(row, column));
                    EXPECT_EQ(scan.cellStyle(row, column), own == rows.cellStyles.end()
                                                               ? std::nullopt
                                                               : std::optional(own->second))
                        << row << "," << column;
                }
            // Checks the winners by value too, since two scans that share a mistake would still
            // agree. The last one, 10, comes from the cell in row 6 that names A5.
            EXPECT_EQ(scan.cellStyle(1, 1), 2);
            EXPECT_EQ(scan.cellStyle(2, 1), 5);
            EXPECT_EQ(scan.cellStyle(3, 1), 6);
            EXPECT_EQ(scan.cellStyle(4, 1), 7);
            EXPECT_EQ(scan.cellStyle(5, 1), 10);
        }
    // A range of a single cell: "b5" follows B5 in the same column and wins with 8, before C5 ends
    // the part of the row that matters.
    EXPECT_EQ(RangeStyleIndexes::scan(tree.root, CellRange(5, 2, 5, 2)).cellStyle(5, 2), 8);
}

} // namespace
} // namespace excelengine
