/*
 * Compares the CSV codec with recorded results in table files, whose texts are mostly stored as
 * hex so that tabs, breaks and invalid bytes survive in a line of the table. Two helpers turn the
 * hex and the encoded records back into bytes and fields, and the tests check parsing, UTF-8
 * repair, writing followed by reading back, and a directory of real files. The row counts of the
 * generated tables are fixed in the tests, so a shortened table fails instead of passing with
 * fewer checks.
 */
#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/codec/TextEncodingSniffer.h"
#include "ZedarIdev/sheet/Sheet.h"
#include "ZedarIdev/tests/support/TestData.h"
#include "ZevuzOZA/CSVCodec.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// The reader against tables that Python's csv module and UTF-8 decoder made
// (scripts/make-csv-tables.py), and against every delimited file of the shared corpus; the
// writer against Python's csv module reading its output (scripts/make-csv-write-table.py).

namespace zevuzoza {
namespace {

namespace testsupport = zedaridev::testsupport;

// Takes two digits at a time, so "C3A9" becomes the bytes C3 and A9, and an odd digit at the end
// is ignored. The bound is written as i + 1 < size because size - 1 would wrap around for an empty
// text.
std::string fromHex(std::string_view hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    return bytes;
}

// "R2:61,62R0:" back into records.
std::vector<CSVCodec::Record> recordsFromTable(std::string_view encoded) {
    std::vector<CSVCodec::Record> records;
    // For "R2:61,62R0:" the first pass reads the count 2, takes "61,62" as the fields and leaves
    // "R0:" for the next pass. The letter R is no hex digit, so the next R surely starts a record.
    while (!encoded.empty()) {
        const std::size_t colon = encoded.find(':');
        const std::size_t count = std::stoul(std::string(encoded.substr(1, colon - 1)));
        encoded.remove_prefix(colon + 1);
        const std::size_t next = encoded.find('R');
        std::string_view fields = encoded.substr(0, next);
        // The missing R needs its own branch, since substr throws when it is given npos as a
        // start.
        encoded = next == std::string_view::npos ? std::string_view() : encoded.substr(next);
        CSVCodec::Record record;
        // The count drives the loop because the commas cannot tell "R0:" from "R1:": both have no
        // field text, but the first is a record without fields and the second has one empty field.
        for (std::size_t k = 0; k < count; ++k) {
            const std::size_t comma = fields.find(',');
            record.push_back(fromHex(fields.substr(0, comma)));
            // After the last comma the rest must become empty. Without the branch npos + 1 would
            // wrap to 0 and the same field would be read again.
            fields =
                comma == std::string_view::npos ? std::string_view() : fields.substr(comma + 1);
        }
        records.push_back(std::move(record));
    }
    return records;
}

TEST(CSVCodecPythonTables, RecordsEqualPythonsCsvReader) {
    const auto rows = testsupport::readTable(testsupport::testdataPath("records-python.tsv"));
    ASSERT_EQ(rows.size(), 10000u);
    for (const auto &row : rows) {
        const std::string text = fromHex(row[0]);
        SCOPED_TRACE(::testing::PrintToString(text));
        // A row of the table may lack its second column; that stands for a text without records.
        EXPECT_EQ(CSVCodec::parseRecords(text, U',', U'"'),
                  recordsFromTable(row.size() > 1 ? row[1] : ""));
    }
}

TEST(CSVCodecPythonTables, UTF8RepairAndOffsetEqualPython) {
    const auto rows = testsupport::readTable(testsupport::testdataPath("utf8-python.tsv"));
    ASSERT_EQ(rows.size(), 5000u);
    for (const auto &row : rows) {
        ASSERT_EQ(row.size(), 3u);
        const std::string bytes = fromHex(row[0]);
        SCOPED_TRACE(row[0]);
        const std::span<const std::uint8_t> span(
            reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size());
        // The columns are the bytes, the text after repair, and the offset of the first invalid
        // byte, with -1 for valid input. Repair and offset are checked by separate calls on the
        // same bytes.
        zedaridev::CSVReadOptions lossy;
        lossy.lossy = true;
        lossy.encoding = zedaridev::TextEncoding::utf8();
        EXPECT_EQ(CSVCodec::decodeText(span, lossy).text, fromHex(row[1]));
        const long offset = std::stol(row[2]);
        const std::optional<std::size_t> invalid =
            zedaridev::TextEncodingSniffer::firstInvalidUTF8Offset(span);
        EXPECT_EQ(invalid ? static_cast<long>(*invalid) : -1L, offset);
    }
}

// Keeps empty parts, so n separators always give n + 1 parts, and an empty text gives one empty
// part. The grids rely on this, as an empty field is stored as no digits at all. When no separator
// is left, next - at is far larger than the text and substr cuts it to the end.
std::vector<std::string> splitOn(std::string_view text, char separator) {
    std::vector<std::string> parts;
    for (std::size_t at = 0;;) {
        const std::size_t next = text.find(separator, at);
        parts.emplace_back(text.substr(at, next - at));
        if (next == std::string_view::npos)
            return parts;
        at = next + 1;
    }
}

TEST(CSVCodecPythonTables, WrittenFieldsReadBackThroughPythonAndTheReader) {
    // Grids of texts with delimiters, quotes, CR, LF, CR LF, tabs and outer spaces (and a first
    // row of one "sep=" field): the writer must still write the bytes Python read, Python's
    // csv.reader must have found the grid in them, and so must the library's reader.
    const auto rows = testsupport::readTable(testsupport::testdataPath("write-python.tsv"));
    ASSERT_EQ(rows.size(), 2000u);
    for (const auto &row : rows) {
        ASSERT_EQ(row.size(), 4u);
        SCOPED_TRACE(row[1]);
        std::vector<CSVCodec::Record> grid;
        zedaridev::Sheet sheet("Data");
        std::vector<std::string> expectedCells;
        // The columns are the line break kind, the grid, the written bytes and the records Python
        // found in them. In the grid a slash parts the rows and a comma the fields, so "61,/,62"
        // means "a" and empty, then empty and "b".
        for (const std::string &line : splitOn(row[1], '/')) {
            CSVCodec::Record &record = grid.emplace_back();
            for (const std::string &hex : splitOn(line, ',')) {
                record.push_back(fromHex(hex));
                // Empty fields stay in the grid but make no cell, because a reader makes none for
                // them either.
                if (record.back().empty())
                    continue;
                // The row and the field are already appended at this point, so the two sizes are
                // the positions counted from 1 that the sheet expects.
                const auto r = static_cast<std::int64_t>(grid.size());
                const auto c = static_cast<std::int64_t>(record.size());
                sheet.setValue(zedaridev::CellValue::text(record.back()), r, c);
                expectedCells.push_back(zedaridev::CellRef(r, c).description() + "="
                                        + record.back());
            }
        }
        std::vector<zedaridev::Sheet> sheets;
        sheets.push_back(std::move(sheet));
        zedaridev::WriteOptions options;
        options.csv.newline =
            row[0] == "lf" ? zedaridev::CSVNewline::lf : zedaridev::CSVNewline::crlf;
        const zedaridev::WriteResult written =
            CSVCodec::write(zedaridev::Workbook(std::move(sheets)), options);
        const std::string bytes(reinterpret_cast<const char *>(written.data.data()),
                                written.data.size());
        // Fatal, because the recorded Python records belong to exactly these bytes; if the output
        // differs, the comparisons below say nothing about it.
        ASSERT_EQ(bytes, fromHex(row[2]))
            << "the writer's output changed: run scripts/make-csv-write-table.py again";

        // csv.reader gives an empty line as a record without fields; the grid's row has empty
        // fields up to the written width.
        std::vector<CSVCodec::Record> python = recordsFromTable(row[3]);
        for (CSVCodec::Record &record : python)
            if (record.empty())
                record.resize(grid.front().size());
        EXPECT_EQ(python, grid);

        // The reader with the dialect given, and without one when no tab could outnumber the
        // commas of the first row (then the "sep=" row must not be taken for a separator line).
        zedaridev::ReadOptions given;
        given.csv.dialect = zedaridev::CSVDialect::comma();
        std::vector<zedaridev::ReadOptions> readOptions{given};
        if (bytes.find('\t') == std::string::npos)
            readOptions.emplace_back();
        for (const zedaridev::ReadOptions &reading : readOptions) {
            const zedaridev::ReadResult read = CSVCodec::read(written.data, reading);
            std::vector<std::string> cells;
            read.workbook.sheets[0].primaryTable().forEachStoredCell(
                [&](std::int64_t r, std::int64_t c, const zedaridev::Cell &cell) {
                    cells.push_back(zedaridev::CellRef(r, c).description() + "="
                                    + cell.value()->displayText());
                });
            EXPECT_EQ(cells, expectedCells);
            // The cells alone would not show a lost or added row of empty fields at the end; the
            // row count does.
            EXPECT_EQ(read.workbook.sheets[0].nextAppendRow() - 1,
                      static_cast<std::int64_t>(grid.size()));
        }
    }
}

TEST(CSVCodecCorpus, ReadsEveryDelimitedFile) {
    const std::filesystem::path corpus = testsupport::corpusPath();
    // Without the corpus directory the test is skipped, not failed, so it can run where those
    // files are absent.
    if (!std::filesystem::exists(corpus))
        GTEST_SKIP() << "no corpus at " << corpus;
    const auto rows = testsupport::readTable(testsupport::testdataPath("corpus-cells.tsv"));
    // An empty table would run no comparison below and still pass.
    ASSERT_FALSE(rows.empty());
    std::size_t checked = 0;
    for (const auto &row : rows) {
        SCOPED_TRACE(row[0]);
        const std::filesystem::path path = corpus / row[0];
        const std::string bytes = testsupport::readFileBytes(path);
        zedaridev::ReadOptions options;
        // Files with undecodable bytes are repaired and not refused, so their rows and cells can
        // still be counted. The file name is passed on because a .tsv ending decides the
        // delimiter.
        options.csv.lossy = true;
        options.filename = path.filename().string();
        const auto [workbook, warnings] = CSVCodec::readWorkbook(
            {reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size()}, options);
        const zedaridev::Sheet &sheet = workbook.sheets[0];
        // The second column holds the number of rows and the third the number of stored cells.
        EXPECT_EQ(sheet.nextAppendRow() - 1, std::stoll(row[1]));
        EXPECT_EQ(static_cast<long long>(sheet.primaryTable().storedCellCount()),
                  std::stoll(row[2]));
        ++checked;
    }
    EXPECT_EQ(checked, rows.size());
}

} // namespace
} // namespace zevuzoza
