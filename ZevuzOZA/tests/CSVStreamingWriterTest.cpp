/*
 * Drives the streaming CSV writer against a real file and compares the bytes on disk with exact
 * expected strings. Cells built by row() go in through appendRow, wait in a memory buffer until a
 * size threshold or finish(), and are then read back from the file. The tests follow the writer
 * through its states: open, finished, cancelled, and destroyed while still open. The last test
 * reaches the same codec through a CodecSet, where a generic StreamingWriter stands between the
 * caller and the file.
 */
#include "ZevuzOZA/CSVStreamingWriter.h"

#include "ZedarIdev/codec/CodecSet.h"
#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/tests/support/ErrorSentence.h"
#include "ZedarIdev/tests/support/TestData.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace zevuzoza {
namespace {

namespace fs = std::filesystem;
using zedaridev::Cell;
using zedaridev::CellValue;
using zedaridev::CSVWriteOptions;
using zedaridev::testsupport::readFileBytes;
using zedaridev::testsupport::sheetErrorSentence;

// The position in the vector is the column, so a gap has to be passed as std::nullopt and not left
// out: {a, nullopt, b c} is written as "a,,b c".
std::vector<Cell> row(std::vector<std::optional<CellValue>> values) {
    std::vector<Cell> cells(values.size());
    for (std::size_t i = 0; i < values.size(); ++i)
        cells[i].setValue(values[i]);
    return cells;
}

// GoogleTest builds a new fixture for each test, so each one works in a directory of its own and
// tests running side by side cannot overwrite each other's out.csv.
class CSVStreamingWriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the six X characters in place, so the template has to be a writable
        // string, and the finished name is taken from that same string afterwards.
        std::string pattern = (fs::temp_directory_path() / "corvane-csv-writer-XXXXXX").string();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs without
        // its directory.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_directory = pattern;
        // This is just a path. Nothing exists there until a writer opens it.
        file = m_directory / "out.csv";
    }
    // Writers are locals of the test bodies, so they are destroyed before this removes the
    // directory beneath them.
    void TearDown() override { fs::remove_all(m_directory); }

    fs::path m_directory;
    fs::path file;
};

// Rows keep their own width here: three fields, then one, then three, with no padding. The formula
// sits in the second column of the third row, hence B3 in the warning, and having no cached value
// it is written as its source behind an equals sign.
TEST_F(CSVStreamingWriterTest, WritesRowsAsTheWholeSheetWriterDoes) {
    CSVStreamingWriter writer(file, {});
    writer.appendRow(row({CellValue::text("a"), std::nullopt, CellValue::text("b c")}));
    writer.appendRow(row({CellValue::text("x,y")}));
    writer.appendRow(row({std::nullopt, CellValue::formula("A1*2", zedaridev::SheetFormat::xlsx),
                          CellValue::boolean(true)}));
    writer.finish();
    EXPECT_EQ(readFileBytes(file), "a,,b c\r\n\"x,y\"\r\n,=A1*2,TRUE\r\n");
    const std::vector<zedaridev::ConversionWarning> warnings = writer.warnings();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].description(),
              "Sheet1!B3: formula without a cached value written as text");
}

TEST_F(CSVStreamingWriterTest, OutputFromTheOptions) {
    struct Case {
        std::string_view name;
        std::function<void(CSVWriteOptions &)> configure;
        std::vector<std::vector<Cell>> rows;
        std::string bytes;
    };
    // Only the first row's "sep=;" is quoted, because a reader may take such an opening line as a
    // delimiter declaration; the same text in row 2 stays plain. The UTF-16 bytes contain NULs, so
    // their length is given: 2 for the mark plus 6 for each of two rows makes 14. The mark appears
    // once although the rows are appended separately.
    const Case cases[] = {
        {"a mark alone", [](CSVWriteOptions &o) { o.includesBOM = true; }, {}, "\xEF\xBB\xBF"},
        {"line feeds and a dialect",
         [](CSVWriteOptions &o) {
             o.newline = zedaridev::CSVNewline::lf;
             o.dialect = zedaridev::CSVDialect::semicolon();
         },
         {row({CellValue::text("a;b"), CellValue::integer(1)})},
         "\"a;b\";1\n"},
        {"a first row of one sep= field is quoted",
         {},
         {row({CellValue::text("sep=;")}), row({CellValue::text("sep=;")})},
         "\"sep=;\"\r\nsep=;\r\n"},
        {"generic UTF-16: one mark, then big-endian rows",
         [](CSVWriteOptions &o) { o.encoding = zedaridev::TextEncoding::utf16(); },
         {row({CellValue::text("a")}), row({CellValue::text("b")})},
         std::string("\xFE\xFF\0a\0\r\0\n\0b\0\r\0\n", 14)},
        {"dates by pattern",
         [](CSVWriteOptions &o) { o.dateFormat = "dd.MM.yyyy"; },
         {row({CellValue::date(zedaridev::CivilDate::fromFields(2024, 3, 5))})},
         "05.03.2024\r\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CSVWriteOptions options;
        // Cases with {} hold an empty std::function, which would throw if called; they run with
        // the default options.
        if (c.configure)
            c.configure(options);
        // All cases write to the same path, so the exact comparison also shows that opening a
        // writer discards what the previous case left there.
        CSVStreamingWriter writer(file, options);
        for (const std::vector<Cell> &cells : c.rows)
            writer.appendRow(cells);
        writer.finish();
        EXPECT_EQ(readFileBytes(file), c.bytes);
    }
}

// 65 rows make 65,065 bytes, 471 short of 65,536, so the file is still empty. The row that crosses
// the threshold leaves together with the rest of the buffer: the flush is not cut at 65,536, and
// nothing stays pending.
TEST_F(CSVStreamingWriterTest, FlushesAt65536BytesAndCancelKeepsWhatWasFlushed) {
    const std::string field(999, 'x'); // 1,001 bytes per row with CR LF
    CSVStreamingWriter writer(file, {});
    const std::vector<Cell> cells = row({CellValue::text(field)});
    for (int n = 0; n < 65; ++n)
        writer.appendRow(cells);
    EXPECT_EQ(writer.pendingBytes(), 65u * 1001u);
    EXPECT_EQ(fs::file_size(file), 0u);
    writer.appendRow(cells); // 66,066 bytes reach the threshold
    EXPECT_EQ(writer.pendingBytes(), 0u);
    EXPECT_EQ(fs::file_size(file), 66u * 1001u);
    // This 67th row is still in the buffer when cancel() comes, so it is dropped, while the 66
    // rows already on disk remain. Cancelling does not remove the file.
    writer.appendRow(cells);
    writer.cancel();
    EXPECT_EQ(fs::file_size(file), 66u * 1001u);
    writer.cancel(); // again: nothing
    writer.finish(); // after cancelling: nothing
    EXPECT_EQ(fs::file_size(file), 66u * 1001u);
    // A cancelled writer refuses rows with the same sentence as a finished one.
    EXPECT_EQ(sheetErrorSentence([&] { writer.appendRow(cells); }),
              "invalid workbook: this writer is finished; rows cannot be added to it");
}

// Closing calls may be repeated in either order without harm, but adding content to a closed
// writer is an error.
TEST_F(CSVStreamingWriterTest, StatesAfterFinishing) {
    CSVStreamingWriter writer(file, {});
    writer.appendRow(row({CellValue::text("a")}));
    writer.finish();
    writer.finish(); // a second finish does nothing
    writer.cancel(); // nor does cancelling a closed writer
    EXPECT_EQ(readFileBytes(file), "a\r\n");
    EXPECT_EQ(sheetErrorSentence([&] { writer.appendRow(row({CellValue::text("b")})); }),
              "invalid workbook: this writer is finished; rows cannot be added to it");
    // A second sheet is refused as unsupported, not as an invalid workbook, since the limit lies
    // in the format and not in the writer's state.
    EXPECT_EQ(sheetErrorSentence([&] { writer.beginSheet("Other"); }),
              "unsupported: delimited text holds one sheet; a second sheet (Other) has nowhere "
              "to go");
}

TEST_F(CSVStreamingWriterTest, UnrepresentableRowsFailOrAreReplaced) {
    CSVWriteOptions options;
    options.encoding = zedaridev::TextEncoding::ascii();
    {
        // The inner scope ends this writer before the second one opens the same path.
        CSVStreamingWriter writer(file, options);
        EXPECT_EQ(sheetErrorSentence([&] { writer.appendRow(row({CellValue::text("\u00E9")})); }),
                  "unsupported: text in row 1 cannot be represented in US-ASCII");
        // The writer stays open and the refused row takes no row number.
        writer.appendRow(row({CellValue::text("ok"), CellValue::formula("1+", {})}));
        writer.finish();
        EXPECT_EQ(readFileBytes(file), "ok,=1+\r\n");
        ASSERT_EQ(writer.warnings().size(), 1u);
        // The formula is in column 2 of the first accepted row. Had the refused row been counted,
        // the location would be row 2.
        EXPECT_EQ(writer.warnings()[0].location, zedaridev::CellRef(1, 2));
    }
    options.lossy = true;
    CSVStreamingWriter writer(file, options);
    writer.appendRow(row({CellValue::text("x"), CellValue::text("\u00E9")}));
    writer.finish();
    // In lossy mode a character that ASCII lacks becomes the substitute byte 0x1A.
    EXPECT_EQ(readFileBytes(file), "x,\x1A\r\n");
    ASSERT_EQ(writer.warnings().size(), 1u);
    // The accented letter is in B1, yet the warning names A1: the place given is the start of the
    // row, not the offending cell.
    EXPECT_EQ(writer.warnings()[0].description(),
              "Sheet1!A1: text cannot be represented in US-ASCII; unencodable characters "
              "replaced");
}

TEST_F(CSVStreamingWriterTest, OpeningAndReleasing) {
    // The constructor itself throws when the file cannot be opened, and the sentence gives the
    // file name without its directory.
    EXPECT_EQ(
        sheetErrorSentence([&] { CSVStreamingWriter(m_directory / "missing" / "x.csv", {}); }),
        "input/output failure: cannot open x.csv for writing");
    {
        // Released while open: the file is closed, the pending row never written.
        CSVStreamingWriter writer(file, {});
        writer.appendRow(row({CellValue::text("pending")}));
    }
    // The file exists because the constructor created it. It is empty because destruction does not
    // imply finish(), so callers that want their rows must finish explicitly.
    EXPECT_EQ(readFileBytes(file), "");

    // Through the registry: the generic writer finishes the sink and puts the file in place.
    const zedaridev::CodecSet codecs{csvCodec()};
    zedaridev::StreamingWriter writer =
        codecs.streamingWriter(file, std::nullopt, "Sheet1", {}, {});
    writer.appendValues(std::vector<std::optional<CellValue>>{CellValue::integer(1), std::nullopt,
                                                              CellValue::text("z")});
    writer.close();
    EXPECT_EQ(readFileBytes(file), "1,,z\r\n");
}

} // namespace
} // namespace zevuzoza
