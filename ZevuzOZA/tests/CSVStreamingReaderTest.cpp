/*
 * Checks the reader that decodes and parses CSV piece by piece, mainly by requiring that the place
 * where a piece ends does not change the records. Helpers build a reader over bytes in memory and
 * bring its output into the same form as that of the whole-text reader, which serves as the
 * reference for random texts. Other tests pin the state a parser carries between pieces, the row
 * view with its sheet limits, errors raised partway through a walk, encodings, and a reader opened
 * from a file. The dialect is the exception to the rule on pieces: it is settled from the first
 * piece, so tests that vary the piece size give it explicitly.
 */
#include "ZevuzOZA/CSVStreamingReader.h"

#include "ZedarIdev/codec/CodecSet.h"
#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/io/DataByteSource.h"
#include "ZedarIdev/sheet/Sheet.h"
#include "ZedarIdev/tests/support/ErrorSentence.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

namespace zevuzoza {
namespace {

using zedaridev::ByteBuffer;
using zedaridev::CellValue;
using zedaridev::CSVReadOptions;
using zedaridev::testsupport::sheetErrorSentence;
using Records = std::vector<std::vector<std::string>>;

CSVStreamingReader readerOf(std::string_view bytes, CSVReadOptions options, std::size_t pieceSize,
                            std::optional<std::string> filename = std::nullopt) {
    return CSVStreamingReader(
        std::make_shared<const zedaridev::DataByteSource>(ByteBuffer::copyOf(bytes)),
        std::move(options), std::move(filename), pieceSize);
}

// Each record as its fields' display texts, "" for an empty field.
Records streamedRecords(const CSVStreamingReader &reader) {
    Records records;
    reader.forEachRecord([&](const CSVStreamingReader::Values &values) {
        std::vector<std::string> fields;
        // An empty field arrives as a missing value and still holds its place, so "a,,b" gives
        // three fields. An empty line gives a record without any.
        for (const auto &value : values)
            fields.push_back(value ? value->displayText() : "");
        records.push_back(std::move(fields));
    });
    return records;
}

// What the whole-file reader makes of the same bytes, in the same form: one record per row up
// to the last record, empty fields where no cell is (trailing empty fields cannot show).
std::vector<std::string> wholeCells(std::string_view bytes, const zedaridev::ReadOptions &options,
                                    std::int64_t &records) {
    const auto outcome = CSVCodec::readWorkbook(
        {reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size()}, options, {1, 0});
    // The append row lies one past the last record, so this counts records that made no cells as
    // well.
    records = outcome.workbook.sheets[0].nextAppendRow() - 1;
    std::vector<std::string> cells;
    outcome.workbook.sheets[0].primaryTable().forEachStoredCell([&](std::int64_t r, std::int64_t c,
                                                                    const zedaridev::Cell &cell) {
        cells.push_back(zedaridev::CellRef(r, c).description() + "=" + cell.value()->displayText());
    });
    return cells;
}

// Numbers the records itself, as the walk hands over only values: the count is raised before the
// cells are named, so the first record is row 1, and field j goes to column j + 1. An empty record
// raises the count without adding a cell, which is why callers compare the count as well as the
// cells.
std::vector<std::string> streamedCells(const CSVStreamingReader &reader, std::int64_t &records) {
    std::vector<std::string> cells;
    records = 0;
    reader.forEachRecord([&](const CSVStreamingReader::Values &values) {
        ++records;
        for (std::size_t j = 0; j < values.size(); ++j)
            if (values[j])
                cells.push_back(
                    zedaridev::CellRef(records, static_cast<std::int64_t>(j + 1)).description()
                    + "=" + values[j]->displayText());
    });
    return cells;
}

// Writes each 16-bit unit as two bytes and adds no byte order mark. "é" is the unit 00E9, so it
// becomes 00 E9 in big-endian order and E9 00 in little-endian order. A character beyond U+FFFF
// gives two units, hence four bytes.
std::string utf16(std::string_view utf8, bool bigEndian) {
    std::string bytes;
    for (const char16_t unit : zedaridev::utf16FromUTF8(utf8)) {
        const char high = static_cast<char>(unit >> 8);
        const char low = static_cast<char>(unit & 0xFF);
        bytes += bigEndian ? high : low;
        bytes += bigEndian ? low : high;
    }
    return bytes;
}

// The parameter is the piece size in bytes.
class CSVStreamingReaderPieces : public ::testing::TestWithParam<int> {};

TEST_P(CSVStreamingReaderPieces, EqualTheWholeReader) {
    // Random texts with characters of one to four UTF-8 bytes (a surrogate pair in UTF-16),
    // CR LF and doubled quotes, in UTF-8 and both UTF-16 byte orders, read whole and in pieces
    // of this test's size, with the dialect given.
    const auto pieceSize = static_cast<std::size_t>(GetParam());
    // The size is part of the seed, so each piece size gets its own texts, and a failing one can
    // be run again by itself.
    std::mt19937 random(20240307 + GetParam());
    // Pairs such as CR LF and the doubled quote are entries of their own, so they occur more often
    // than single picks would make them. The separator text must come out as data, and the bytes
    // EF BB BF may stand at the start, as a mark, or anywhere later.
    const std::string_view alphabet[] = {",",      "\"",         "\"\"",  "\r",  "\n",
                                         "\r\n",   "a",          "7",     " ",   "\u00E9",
                                         "\u20AC", "\U0001F600", "sep=;", "2.5", "\xEF\xBB\xBF"};
    std::uniform_int_distribution<std::size_t> pick(0, std::size(alphabet) - 1);
    std::uniform_int_distribution<std::size_t> length(0, 40);
    for (int round = 0; round < 30; ++round) {
        std::string text;
        for (std::size_t n = length(random); n > 0; --n)
            text += alphabet[pick(random)];
        zedaridev::ReadOptions options;
        // A given dialect is needed for a fair comparison: detection sees only the first piece, so
        // for small pieces it could choose another delimiter than the whole-text reader.
        options.csv.dialect = zedaridev::CSVDialect::comma();
        options.csv.inferTypes = round % 2 == 0;
        std::string bytes = text;
        // One round in three stays UTF-8, one names little-endian UTF-16 in the options, and one
        // leaves the encoding unset so that the mark has to reveal it.
        switch (round % 3) {
        case 1:
            options.csv.encoding = zedaridev::TextEncoding::utf16LittleEndian();
            bytes = utf16(text, /*bigEndian=*/false);
            break;
        case 2:
            bytes = "\xFE\xFF" + utf16(text, /*bigEndian=*/true); // the mark names the order
            break;
        default:
            break;
        }
        SCOPED_TRACE(::testing::PrintToString(text));
        std::int64_t wholeRecords = 0;
        std::int64_t streamed = 0;
        const std::vector<std::string> expected = wholeCells(bytes, options, wholeRecords);
        EXPECT_EQ(streamedCells(readerOf(bytes, options.csv, pieceSize), streamed), expected);
        // Trailing empty records leave no cells, so only the counts can show that one was lost or
        // added.
        EXPECT_EQ(streamed, wholeRecords);
    }
}

// Range leaves out its end, so the sizes run from 1 to 64.
INSTANTIATE_TEST_SUITE_P(EveryPieceSize, CSVStreamingReaderPieces, ::testing::Range(1, 65));

TEST(CSVStreamingReader, PieceBoundariesNeverChangeRecords) {
    struct Case {
        std::string_view name;
        std::string_view bytes;
        std::size_t pieceSize;
        Records records;
    };
    // Each size puts the cut at the critical spot. Pieces of 2 split "é" into C3 and A9, and CR LF
    // into "a\r" and "\nb". Pieces of 3 split the doubled quote into "\"a\"" and "\"b\"", where
    // the first piece seems to end in a closing quote. With pieces of 1 the euro sign needs three
    // of them before any text can be decoded.
    const Case cases[] = {
        {"é split between pieces", "x\xC3\xA9y", 2, {{"x\u00E9y"}}},
        {"CR LF split is one line break", "a\r\nb", 2, {{"a"}, {"b"}}},
        {"CR at a piece end, then a plain character", "a\rb", 2, {{"a"}, {"b"}}},
        {"CR ending the text", "a\r", 2, {{"a"}}},
        {"doubled quote split", "\"a\"\"b\"", 3, {{"a\"b"}}},
        {"closing quote ends a piece, delimiter starts the next", "\"ab\",c", 4, {{"ab", "c"}}},
        {"closing quote ends the text", "\"ab\"", 4, {{"ab"}}},
        {"a,,b", "a,,b", 1, {{"a", "", "b"}}},
        {"a one-byte lead held back from a one-byte piece", "\xE2\x82\xAC,x", 1, {{"\u20AC", "x"}}},
    };
    CSVReadOptions options;
    options.dialect = zedaridev::CSVDialect::comma();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(streamedRecords(readerOf(c.bytes, options, c.pieceSize)), c.records);
    }
}

TEST(CSVStreamingReaderRecordParser, CarriesACRAndAQuoteOverPieces) {
    // The second argument of feed tells whether the text ends with this piece; until it is true, a
    // CR or a quote at the end of a piece stays undecided.
    CSVStreamingReader::RecordParser parser(U',', U'"');
    // No record comes out yet, because an LF at the start of the next piece would belong to the
    // same line break.
    EXPECT_EQ(parser.feed("a\r", false), Records{});
    EXPECT_TRUE(parser.pendingCR());
    EXPECT_EQ(parser.feed("", false), Records{}); // an empty piece settles nothing
    EXPECT_TRUE(parser.pendingCR());
    // The LF completes the break and releases the record "a". The last quote may close the field
    // or be the first half of a doubled quote, so it stays pending.
    EXPECT_EQ(parser.feed("\n\"x\"", false), (Records{{"a"}}));
    EXPECT_TRUE(parser.pendingQuote());
    // The piece begins with a quote, so the pending one was half of a pair and the field goes on
    // as x"y until its real closing quote.
    EXPECT_EQ(parser.feed("\"y\"\n", false), (Records{{"x\"y"}}));
    EXPECT_FALSE(parser.pendingQuote());
    // The last record was already ended by its LF, so finishing the text must not add an empty
    // one.
    EXPECT_EQ(parser.feed("", true), Records{});
}

TEST(CSVStreamingReader, DialectComesFromTheFirstPiece) {
    // With a piece of 4 bytes the "sep=" line is cut short and reads as data; with the
    // default piece it names the delimiter.
    const std::string_view text = "sep=;\na;b\n";
    // The first piece is just "sep=", which names no delimiter and holds no candidate, so the
    // comma applies and both lines stay single fields.
    EXPECT_EQ(streamedRecords(readerOf(text, {}, 4)), (Records{{"sep=;"}, {"a;b"}}));
    EXPECT_EQ(streamedRecords(readerOf(text, {}, CSVStreamingReader::defaultPieceSize)),
              (Records{{"a", "b"}}));
    EXPECT_EQ(streamedRecords(readerOf("x\ty\n", {}, 64, "data.TSV")), (Records{{"x", "y"}}));
    // Two semicolons in the first record settle the delimiter, so the comma of the second record
    // is plain text.
    EXPECT_EQ(streamedRecords(readerOf("a;b;c\n1,2\n", {}, 64)),
              (Records{{"a", "b", "c"}, {"1,2"}}));
}

TEST(CSVStreamingReader, RowsOfTheOneTable) {
    const auto reader = std::make_shared<CSVStreamingReader>(
        std::make_shared<const zedaridev::DataByteSource>(ByteBuffer::copyOf("a\n\nb,,c\n")),
        CSVReadOptions{}, std::nullopt, 3);
    // The pieces of 3 bytes are "a\n\n", "b,," and "c\n", so the last record spans two of them.
    const zedaridev::StreamingReader streaming(reader, zedaridev::SheetFormat::csv);
    EXPECT_EQ(streaming.sheetNames(), std::vector<std::string>{"Sheet1"});
    EXPECT_EQ(streaming.tableCount("Sheet1"), 1);
    // Writes a row as its index and its cells, each closed by a space or by "+style ". A cell
    // without a value shows only its reference, which sets an empty field ("B3 ") apart from a
    // missing one.
    const auto indexes = [&](bool emptyRows) {
        zedaridev::StreamingReadOptions options;
        options.includesEmptyRows = emptyRows;
        std::vector<std::string> rows;
        streaming.forEachRow("Sheet1", 0, options, [&](const zedaridev::StreamedRow &row) {
            std::string line = std::to_string(row.index) + ":";
            for (const auto &cell : row.cells)
                line += cell.ref.description() + (cell.value ? "=" + cell.value->displayText() : "")
                        + (cell.style ? "+style " : " ");
            rows.push_back(line);
        });
        return rows;
    };
    // Leaving out empty rows does not renumber the others: the third record keeps index 3 even
    // though row 2 is skipped.
    EXPECT_EQ(indexes(false), (std::vector<std::string>{"1:A1=a ", "3:A3=b B3 C3=c "}));
    EXPECT_EQ(indexes(true), (std::vector<std::string>{"1:A1=a ", "2:", "3:A3=b B3 C3=c "}));

    zedaridev::StreamingReadOptions styled;
    styled.includesStyles = true;
    zedaridev::StreamingRowSequence rows = streaming.rows("Sheet1", 0, styled);
    const std::optional<zedaridev::StreamedRow> first = rows.next();
    ASSERT_TRUE(first && first->cells.size() == 1);
    // Text has no formatting of its own, so when styles are asked for each cell carries the
    // default style. Without that option the style is absent, as the lines above show.
    EXPECT_EQ(first->cells[0].style, zedaridev::CellStyle::defaultStyle());

    // Opening the rows and taking the first one both happen inside the call, so the test holds the
    // wording of the error and not which of the two steps raises it.
    EXPECT_EQ(sheetErrorSentence([&] { (void)streaming.rows("Data", 0, {}).next(); }),
              "invalid workbook: no sheet named Data; a text file has one sheet, Sheet1");
    EXPECT_EQ(sheetErrorSentence([&] { (void)streaming.rows("Sheet1", 1, {}).next(); }),
              "invalid workbook: sheet Sheet1 has one table; table 1 does not exist");
}

TEST(CSVStreamingReader, RowsEndWhereTheSheetEnds) {
    // Records past row 1,048,576 and fields past column XFD were once streamed as cells no
    // sheet has; the whole-text reader drops them, and so do the rows.
    const std::string text = std::string(1'048'575, '\n') + std::string(16'383, ',') + "x,y\nz\n";
    const zedaridev::StreamingReader streaming(
        std::make_shared<CSVStreamingReader>(
            std::make_shared<const zedaridev::DataByteSource>(ByteBuffer::copyOf(text)),
            CSVReadOptions{}, std::nullopt),
        zedaridev::SheetFormat::csv);
    std::vector<std::string> rows;
    streaming.forEachRow("Sheet1", 0, {}, [&](const zedaridev::StreamedRow &row) {
        rows.push_back(std::to_string(row.index) + ":" + std::to_string(row.cells.size()) + ":"
                       + row.cells.back().ref.description() + "="
                       + row.cells.back().value->displayText());
    });
    // Just one row arrives, since empty rows are left out by default. It has 16,384 cells because
    // the empty fields before "x" are kept as cells without values.
    EXPECT_EQ(rows, std::vector<std::string>{"1048576:16384:XFD1048576=x"});
}

TEST(CSVStreamingReader, UndecodableTextFailsWhereItIsReached) {
    // Two good rows in the first piece of 8 bytes, then an invalid byte at offset 9.
    const std::string_view bytes = "a,b\nc,d\nx\xFFy\n";
    // The reader is a temporary that is gone after this statement, so the sequence has to keep
    // alive whatever it reads from.
    CSVStreamingReader::RecordSequence records = readerOf(bytes, {}, 8).records();
    ASSERT_TRUE(records.next());
    ASSERT_TRUE(records.next());
    // The offset counts from the start of the whole input, not of the piece: the invalid byte is
    // the second one of the second piece, 8 + 1 = 9.
    EXPECT_EQ(sheetErrorSentence([&] { (void)records.next(); }),
              "malformed part offset 9: invalid UTF-8 sequence");
    EXPECT_FALSE(records.next()); // the failed walk is over

    CSVReadOptions lossy;
    lossy.lossy = true;
    EXPECT_EQ(streamedRecords(readerOf(bytes, lossy, 8)),
              (Records{{"a", "b"}, {"c", "d"}, {"x\uFFFDy"}}));

    CSVReadOptions utf16;
    utf16.encoding = zedaridev::TextEncoding::utf16LittleEndian();
    // The length is given because the bytes contain zeros, which would end a plain literal early.
    // They form the units 0061 and DC00; the second is a low surrogate without its high half and
    // starts at offset 2.
    EXPECT_EQ(sheetErrorSentence(
                  [&] { streamedRecords(readerOf(std::string_view("a\0\x00\xDC", 4), utf16, 2)); }),
              "malformed part offset 2: undecodable UTF-16");
}

TEST(CSVStreamingReader, EncodingsAndCreationErrors) {
    CSVReadOptions latin1;
    latin1.encoding = zedaridev::TextEncoding::isoLatin1();
    // In this encoding E9 by itself is "é", so it must not be held back as the start of a longer
    // UTF-8 sequence.
    EXPECT_EQ(streamedRecords(readerOf("caf\xE9,x", latin1, 2)), (Records{{"caf\u00E9", "x"}}));

    // An encoding decoded whole fails when the walk starts: the sequence throws at its first
    // step and then ends.
    CSVReadOptions ascii;
    ascii.encoding = zedaridev::TextEncoding::ascii();
    // Creating the sequence must not throw, since this line stands outside the checks; the error
    // belongs to the first step.
    CSVStreamingReader::RecordSequence records = readerOf("a\xE9", ascii, 2).records();
    EXPECT_EQ(sheetErrorSentence([&] { (void)records.next(); }),
              "malformed part offset 1: bytes not valid in US-ASCII");
    EXPECT_FALSE(records.next());

    // A little-endian mark with the generic UTF-16 gives the byte order, as in the whole reader.
    CSVReadOptions generic;
    generic.encoding = zedaridev::TextEncoding::utf16();
    // After the mark each unit takes two bytes, so pieces of 3 cut inside a unit and the odd byte
    // has to be carried over.
    EXPECT_EQ(streamedRecords(readerOf("\xFF\xFE" + utf16("\u00E9,b", false), generic, 3)),
              (Records{{"\u00E9", "b"}}));
    // The mark itself is spread over three pieces here, and it still must not become part of the
    // first field.
    EXPECT_EQ(streamedRecords(readerOf("\xEF\xBB\xBF\xC3\xA9", {}, 1)), (Records{{"\u00E9"}}));
}

TEST(CSVStreamingReader, ThroughTheRegistryFromAFile) {
    // mkdtemp replaces the six X characters in place, so the path has to be a writable string, and
    // afterwards it holds the name of the new directory.
    std::string pattern =
        (std::filesystem::temp_directory_path() / "corvane-csv-stream-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::filesystem::path directory = pattern;
    const std::filesystem::path file = directory / "values.tsv";
    // The stream is a temporary, closed at the end of this statement, so the content is on file
    // before the reader opens it.
    std::ofstream(file, std::ios::binary) << "n\td\n42\t2024-03-05\n";
    const zedaridev::CodecSet codecs{csvCodec()};
    CSVReadOptions options;
    options.inferTypes = true;
    const zedaridev::StreamingReader reader =
        codecs.streamingReader(file, zedaridev::SheetFormat::csv, {}, options);
    std::vector<CSVStreamingReader::Values> rows;
    reader.forEachRowValues(
        "Sheet1", 0, {}, std::nullopt,
        [&](const CSVStreamingReader::Values &values) { rows.push_back(values); });
    ASSERT_EQ(rows.size(), 2u);
    // The first record is the header line, so the typed values stand at index 1.
    EXPECT_EQ(rows[1][0], CellValue::integer(42));
    EXPECT_EQ(rows[1][1], CellValue::date(zedaridev::CivilDate::fromFields(2024, 3, 5)));
    std::filesystem::remove_all(directory);
    // With the file gone, creating the reader must already throw, before any row is asked for.
    EXPECT_THROW(codecs.streamingReader(file, zedaridev::SheetFormat::csv, {}, options),
                 zedaridev::SheetError);
}

} // namespace
} // namespace zevuzoza
