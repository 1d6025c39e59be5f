/*
 * Exercises the reading side that back ends share: table checks, row iteration, dense value rows,
 * the pull-style sequence and the read options. An in-memory source takes the place of a file
 * format; the reader asks it for a walk over one table, and the walk yields rows until it answers
 * none. The source itself drops rows without values when the options say so, while the reader
 * spreads sparse cells into dense rows. Through a sequence, a wrong table shows up at the first
 * request for a row.
 */
#include "ZedarIdev/streaming/StreamingReader.h"

#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/tests/support/ErrorSentence.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <vector>

using namespace zedaridev;

namespace {

class VectorWalk final : public StreamingRowWalk {
public:
    explicit VectorWalk(std::vector<StreamedRow> rows)
        : m_rows(std::move(rows)) {}
    // Returns a copy and moves on. At the end the position stays put, so later calls keep
    // answering none.
    std::optional<StreamedRow> next() override {
        if (m_next >= m_rows.size())
            return std::nullopt;
        return m_rows[m_next++];
    }

private:
    std::vector<StreamedRow> m_rows;
    std::size_t m_next = 0;
};

/// A back end over rows held in memory: each sheet has `tables` tables holding the same rows.
class MemorySource final : public StreamingRowSource {
public:
    // The std::less<> comparator lets find() take a string_view without building a string. The map
    // keeps its keys sorted, which gives sheetNames() its order: Data before Empty.
    std::map<std::string, std::vector<StreamedRow>, std::less<>> sheets;
    std::int64_t tables = 1;

    std::vector<std::string> sheetNames() const override {
        std::vector<std::string> names;
        for (const auto &[name, rows] : sheets)
            names.push_back(name);
        return names;
    }
    std::int64_t tableCount(std::string_view) override { return tables; }
    std::unique_ptr<StreamingRowWalk> rowWalk(std::string_view sheet, std::int64_t table,
                                              const StreamingReadOptions &options) override {
        // Comes first, so a bad table index throws before any rows are gathered. The index picks
        // nothing further, and the sheet has to be a key of the map, because the result of find()
        // is used directly.
        requireTable(table, sheet);
        std::vector<StreamedRow> rows;
        // Of the options, only includesEmptyRows has an effect here. Row 2 of the sample, with one
        // cell that has no value, is dropped just like row 3, which has no cells.
        for (const StreamedRow &row : sheets.find(sheet)->second)
            if (options.includesEmptyRows || !row.hasNoValues())
                rows.push_back(row);
        return std::make_unique<VectorWalk>(std::move(rows));
    }
};

StreamedCell cell(std::int64_t row, std::int64_t column, std::optional<CellValue> value) {
    return {CellRef(row, column), std::move(value), std::nullopt};
}

std::shared_ptr<MemorySource> sampleSource() {
    auto source = std::make_shared<MemorySource>();
    // Four shapes of row: values with a gap between columns 2 and 5, a cell without a value, no
    // cells at all, and a single value in column 1.
    source->sheets["Data"] = {
        {1, {cell(1, 2, CellValue::integer(2)), cell(1, 5, CellValue::text("five"))}},
        {2, {cell(2, 1, std::nullopt)}},
        {3, {}},
        {4, {cell(4, 1, CellValue::integer(1))}},
    };
    source->sheets["Empty"] = {};
    return source;
}

} // namespace

TEST(StreamingRowSource, RequireTableSentences) {
    // Indices count from 0, so with two tables 1 is the last and 2 is refused. The wording depends
    // on the count: a single table is spelled out as "one table", while 0 and 2 are printed as
    // numbers.
    const struct Case {
        std::string_view name;
        std::int64_t tables;
        std::int64_t index;
        std::string_view error;
    } cases[] = {
        {"table 1 of one", 1, 1,
         "invalid workbook: sheet Data has one table; table 1 does not exist"},
        {"negative index", 1, -1,
         "invalid workbook: sheet Data has one table; table -1 does not exist"},
        {"table 2 of two", 2, 2,
         "invalid workbook: sheet Data has 2 tables; table 2 does not exist"},
        {"no tables", 0, 0, "invalid workbook: sheet Data has 0 tables; table 0 does not exist"},
        {"last table exists", 2, 1, "(no error)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto source = sampleSource();
        source->tables = c.tables;
        EXPECT_EQ(testsupport::sheetErrorSentence([&] { source->requireTable(c.index, "Data"); }),
                  c.error);
    }
}

TEST(StreamingReader, SharedDefaultsWalkTheRows) {
    const auto source = sampleSource();
    source->tables = 2;
    const StreamingReader reader(source, SheetFormat::xlsx);
    EXPECT_EQ(reader.sheetNames(), (std::vector<std::string>{"Data", "Empty"}));
    // MemorySource defines no table names, so the default answers one empty name per table, two
    // here.
    EXPECT_EQ(reader.tableNames("Data"),
              (std::vector<std::optional<std::string>>{std::nullopt, std::nullopt}));

    const struct Case {
        std::string_view name;
        bool includesEmptyRows;
        std::vector<std::int64_t> rows;
    } cases[] = {
        {"rows without values dropped", false, {1, 4}},
        {"rows without values kept when asked", true, {1, 2, 3, 4}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        StreamingReadOptions options;
        options.includesEmptyRows = c.includesEmptyRows;
        std::vector<std::int64_t> seen;
        reader.forEachRow("Data", 0, options,
                          [&](const StreamedRow &row) { seen.push_back(row.index); });
        EXPECT_EQ(seen, c.rows);
    }
    // An exception thrown by the body must reach the caller and not be swallowed by the iteration.
    EXPECT_THROW(reader.forEachRow("Data", 0, {},
                                   [](const StreamedRow &) { throw std::runtime_error("body"); }),
                 std::runtime_error);
}

TEST(StreamingReader, ForEachRowValuesIsDense) {
    const StreamingReader reader(sampleSource(), SheetFormat::xlsx);
    // Column c lands at index c - 1. With width 3 each row has three slots, so row 1 keeps column
    // 2 at index 1 and loses column 5. Without a width a row is as long as its last cell's column:
    // 5 for row 1, 1 for row 2 although its cell has no value, and 0 for row 3.
    const struct Case {
        std::string_view name;
        std::optional<std::int64_t> width;
        std::vector<std::size_t> lengths;
        std::vector<std::vector<std::size_t>> filled;
    } cases[] = {
        {"width 3 leaves out column 5", 3, {3, 3, 3, 3}, {{1}, {}, {}, {0}}},
        {"no width runs to the last cell", std::nullopt, {5, 1, 0, 1}, {{1, 4}, {}, {}, {0}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        StreamingReadOptions options;
        // Keeps rows 2 and 3 in the walk, so that the length given to rows without values can be
        // seen.
        options.includesEmptyRows = true;
        std::vector<std::size_t> lengths;
        std::vector<std::vector<std::size_t>> filled;
        reader.forEachRowValues("Data", 0, options, c.width,
                                [&](const std::vector<std::optional<CellValue>> &values) {
                                    lengths.push_back(values.size());
                                    // Opens a list for this row even if nothing gets added to it,
                                    // so that filled stays in step with lengths.
                                    filled.emplace_back();
                                    for (std::size_t i = 0; i < values.size(); ++i)
                                        if (values[i])
                                            filled.back().push_back(i);
                                });
        EXPECT_EQ(lengths, c.lengths);
        EXPECT_EQ(filled, c.filled);
    }
}

TEST(StreamingRowSequence, SetupErrorIsThrownOnceThenTheSequenceEnds) {
    // The factory throws, but make() sits outside the check below, so the error has to wait for
    // the first next().
    auto sequence = StreamingRowSequence::make(
        []() -> std::unique_ptr<StreamingRowWalk> { throw SheetError::invalidWorkbook("nope"); });
    EXPECT_EQ(testsupport::sheetErrorSentence([&] { (void)sequence.next(); }),
              "invalid workbook: nope");
    // Unlike PieceFedRowWalk, which repeats its failure, the sequence reports the setup error once
    // and then counts as ended.
    EXPECT_EQ(sequence.next(), std::nullopt);
    EXPECT_EQ(sequence.next(), std::nullopt);
}

TEST(StreamingRowSequence, ReaderRows) {
    const auto source = sampleSource();
    const StreamingReader reader(source, SheetFormat::xlsx);

    // The default options leave out rows without values, hence rows 1 and 4.
    auto rows = reader.rows("Data", 0, {});
    std::vector<std::int64_t> seen;
    while (const auto row = rows.next())
        seen.push_back(row->index);
    EXPECT_EQ(seen, (std::vector<std::int64_t>{1, 4}));
    EXPECT_EQ(rows.next(), std::nullopt);

    // A sheet without rows is a normal end, not an error.
    auto empty = reader.rows("Empty", 0, {});
    EXPECT_EQ(empty.next(), std::nullopt);

    // A table that does not exist fails at the first request, not when the sequence is made.
    auto missing = reader.rows("Data", 1, {});
    EXPECT_EQ(testsupport::sheetErrorSentence([&] { (void)missing.next(); }),
              "invalid workbook: sheet Data has one table; table 1 does not exist");
    EXPECT_EQ(missing.next(), std::nullopt);
}

TEST(StreamingReadOptions, EqualityAndHashCoverEveryField) {
    const StreamingReadOptions base;
    // Each variant changes one field of the base; a field left out of the comparison would make
    // its variant equal to the base.
    StreamingReadOptions styles = base;
    styles.includesStyles = true;
    StreamingReadOptions cached = base;
    cached.formulaCells = FormulaCellReading::cachedValues;
    StreamingReadOptions empty = base;
    empty.includesEmptyRows = true;
    // The base goes in twice. Equal options must hash alike for the second one to be recognised,
    // so five entries leave four.
    const std::unordered_set<StreamingReadOptions> set = {base, styles, cached, empty, base};
    EXPECT_EQ(set.size(), 4u);
    EXPECT_NE(base, styles);
    EXPECT_NE(base, cached);
    EXPECT_NE(base, empty);
}
