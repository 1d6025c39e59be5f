/*
 * Checks reading of delimited text, first the text steps by themselves (records, the separator
 * line, delimiter detection), then workbook reads that join them. Most tests walk a table of named
 * inputs and compare cells, the next append row and warnings, so a row that holds no cells still
 * shows in the result. The parallel test takes the single-threaded read as its reference and
 * varies only the plan. The tests share no state beyond the codec object that csvCodec() hands
 * out.
 */
#include "ZedarIdev/codec/CodecSet.h"
#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/sheet/Sheet.h"
#include "ZevuzOZA/CSVCodec.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace zevuzoza {
namespace {

using zedaridev::ByteBuffer;
using zedaridev::CellValue;
using zedaridev::CSVDialect;
using zedaridev::ReadOptions;
using zedaridev::SheetError;
using Records = std::vector<std::vector<std::string>>;

// The sheet's cells as "A1=text" lines in row order, values by their display text.
std::vector<std::string> cellLines(const zedaridev::Sheet &sheet) {
    std::vector<std::string> lines;
    // Only stored cells are visited, so a field that made no cell is simply absent from the lines
    // and does not appear as "B1=".
    sheet.primaryTable().forEachStoredCell(
        [&](std::int64_t row, std::int64_t column, const zedaridev::Cell &cell) {
            lines.push_back(zedaridev::CellRef(row, column).description() + "="
                            + cell.value()->displayText());
        });
    return lines;
}

// The default plan {1, 0} is the sequential read; the tests that split the text pass a thread
// count and a chunk size in bytes. The text is viewed, not copied, so it has to stay alive for the
// whole call.
CSVCodec::WorkbookAndWarnings readText(std::string_view text, ReadOptions options = {},
                                       CSVReadPlan plan = {1, 0}) {
    const auto *bytes = reinterpret_cast<const std::uint8_t *>(text.data());
    return CSVCodec::readWorkbook({bytes, text.size()}, options, plan);
}

TEST(CSVCodecParseRecords, FollowsTheRecordRules) {
    struct Case {
        std::string_view name;
        std::string_view text;
        Records records;
    };
    // A record without fields, {}, differs from a record with one empty field, {""}: an empty line
    // gives the first and a pair of quotes the second. A line break ends a record and does not
    // begin another, so "c,d\r\n" leaves no third one. In "a\r\r\nb" the first CR ends "a", and
    // the second CR joins the LF as one break that ends an empty record.
    const Case cases[] = {
        {"empty text", "", {}},
        {"two CRLF records, no third", "a,b\r\nc,d\r\n", {{"a", "b"}, {"c", "d"}}},
        {"empty line has no fields", "a\n\nb", {{"a"}, {}, {"b"}}},
        {"doubled quotes and comma", "\"x,\"\"y\"\"\",z", {{"x,\"y\"", "z"}}},
        {"text after closing quote joins", "\"ab\"cd,e", {{"abcd", "e"}}},
        {"only two quotes is one empty field", "\"\"\n", {{""}}},
        {"trailing delimiter", "a,", {{"a", ""}}},
        {"lone delimiter line", ",\n", {{"", ""}}},
        {"unterminated quote runs to the end", "\"a\nb,c", {{"a\nb,c"}}},
        {"quote inside a field is text", "a\"b,c", {{"a\"b", "c"}}},
        {"CR alone ends a record", "a\rb", {{"a"}, {"b"}}},
        {"CR CR LF", "a\r\r\nb", {{"a"}, {}, {"b"}}},
        {"quoted line breaks", "\"p\r\nq\",r\n", {{"p\r\nq", "r"}}},
        {"quote closing at the very end", "\"a\"", {{"a"}}},
        {"quote after closing quote is text", "\"a\"b\"c\",d", {{"ab\"c\"", "d"}}},
        {"non-ASCII text", "é,ü\n", {{"é", "ü"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CSVCodec::parseRecords(c.text, U',', U'"'), c.records);
    }
}

TEST(CSVCodecParseRecords, TakesNonASCIIDialectCharacters) {
    // Both characters take two bytes in UTF-8 and share the first one (C2 B7 and C2 AB), so a
    // parser that compared only single bytes would mix up delimiter and quote.
    EXPECT_EQ(CSVCodec::parseRecords("«a·b«·c\n", U'·', U'«'), (Records{{"a·b", "c"}}));
    // After the opening quote and "a", the next two quotes give one literal quote and the third
    // closes the field. The "b" and the quote behind it are then plain text up to the delimiter,
    // which makes "a«b«".
    EXPECT_EQ(CSVCodec::parseRecords("«a«««b«·c", U'·', U'«'), (Records{{"a«b«", "c"}}));
}

TEST(CSVCodecSeparatorLine, AcceptsOnlyFiveCharacterSepLines) {
    struct Case {
        std::string_view name;
        std::string_view text;
        std::optional<CSVCodec::SeparatorLine> line;
    };
    // The number is the length of the line in bytes with its break, which is what a reader has to
    // cut: "sep=|" and CR LF make 5 + 2 = 7, and "sep=·" and LF make 4 + 2 + 1 = 7. Without a
    // break it is just the 5 bytes of the line. An "e" with a combining accent is two scalars and
    // cannot be a delimiter.
    const Case cases[] = {
        {"semicolon then LF", "sep=;\na;b", CSVCodec::SeparatorLine{U';', 6}},
        {"CRLF break", "sep=|\r\nx", CSVCodec::SeparatorLine{U'|', 7}},
        {"alone", "sep=;", CSVCodec::SeparatorLine{U';', 5}},
        {"non-ASCII scalar", "sep=·\n", CSVCodec::SeparatorLine{U'·', 7}},
        {"upper case is data", "SEP=;\na", std::nullopt},
        {"too long", "sep=;;\n", std::nullopt},
        {"too short", "sep=\n", std::nullopt},
        {"fifth character with a mark", "sep=e\u0301\n", std::nullopt},
        // Found by fuzzing a CSV document: the quote as delimiter made a saved edit unreadable.
        {"the quote cannot part fields", "sep=\"\na", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CSVCodec::separatorLine(c.text), c.line);
    }
}

TEST(CSVCodecDetectDelimiter, CountsCandidatesInTheFirstRecord) {
    struct Case {
        std::string_view name;
        std::string_view text;
        std::optional<std::string> filename;
        char32_t delimiter;
    };
    // On equal counts comma goes before semicolon and semicolon before tab, and comma is also the
    // answer when none occurs. A .tsv name overrides the counts: "x\ty;z;w" has two semicolons and
    // one tab, yet gives tab. A .csv name does not, so two tabs beat one comma in "data.csv".
    // Quoted text neither counts nor ends the record, so the break in "\"p\nq\";r" does not hide
    // the semicolon.
    const Case cases[] = {
        {"semicolons of the first line only", "a;b;c\n1,2,3,4,5", std::nullopt, U';'},
        {"tsv extension in any case", "x\ty;z;w", "data.TSV", U'\t'},
        {"no candidate", "abc\ndef", std::nullopt, U','},
        {"tie goes to comma", "a,b;c", std::nullopt, U','},
        {"tie of semicolon and tab", "a;b\tc", std::nullopt, U';'},
        {"tabs win", "a\tb\tc,d", "data.csv", U'\t'},
        {"quoted line break does not stop", "\"p\nq\";r", std::nullopt, U';'},
        {"quoted commas do not count", "\"a,b,c\";d", std::nullopt, U';'},
        {"CRLF ends the walk", "a\r\n;;;", std::nullopt, U','},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CSVCodec::detectDelimiter(c.text, c.filename), c.delimiter);
    }
}

TEST(CSVCodecRead, FillsSheet1FromTheRecords) {
    struct Case {
        std::string_view name;
        std::string_view text;
        std::optional<std::string> filename;
        std::vector<std::string> cells;
        std::int64_t nextAppendRow;
    };
    // The next append row is the number of records plus one, whether or not they made cells:
    // "a\n\nb" has three records and gives 4, while a lone separator line has none and gives 1.
    // The delimiter found in the first record holds for later ones, so "1,2" stays whole in A2.
    // "SEP=;" is data, but its semicolon is still detected as the delimiter, which leaves "SEP="
    // in A1 and an empty field after it.
    const Case cases[] = {
        {"two rows", "a,b\r\nc,d\r\n", {}, {"A1=a", "B1=b", "A2=c", "B2=d"}, 3},
        {"empty line keeps its row", "a\n\nb", {}, {"A1=a", "A3=b"}, 4},
        {"empty fields make no cells", ",x,\n", {}, {"B1=x"}, 2},
        {"sep line cut", "sep=;\na;b", {}, {"A1=a", "B1=b"}, 2},
        {"sep line alone", "sep=;", {}, {}, 1},
        {"SEP is data", "SEP=;\n", {}, {"A1=SEP="}, 2},
        {"detected semicolon", "a;b;c\n1,2", {}, {"A1=a", "B1=b", "C1=c", "A2=1,2"}, 3},
        {"tsv name", "x\ty", "data.TSV", {"A1=x", "B1=y"}, 2},
        {"empty text", "", {}, {}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ReadOptions options;
        options.filename = c.filename;
        const auto [workbook, warnings] = readText(c.text, options);
        // A fatal check, because the next line indexes the first sheet.
        ASSERT_EQ(workbook.sheets.size(), 1u);
        const zedaridev::Sheet &sheet = workbook.sheets[0];
        EXPECT_EQ(sheet.name, "Sheet1");
        EXPECT_EQ(cellLines(sheet), c.cells);
        EXPECT_EQ(sheet.nextAppendRow(), c.nextAppendRow);
        EXPECT_TRUE(warnings.empty());
    }
}

TEST(CSVCodecRead, StopsAtTheCellLimit) {
    struct Case {
        std::string_view name;
        std::string_view text;
        std::int64_t limit;
        std::vector<std::string> cells;
        std::int64_t nextAppendRow;
        bool warned;
    };
    // Only fields that make a cell use up the limit. With limit 3, "a,b\nc,d" stops inside row 2,
    // and that partly read row still counts, so the next append row is 3. When the cells exactly
    // meet the limit nothing was refused: no warning is given, and the empty record after them
    // still moves the append row to 4. A negative limit acts like 0.
    const Case cases[] = {
        {"limit 0", "a,b", 0, {}, 1, true},
        {"limit 3 of 4", "a,b\nc,d", 3, {"A1=a", "B1=b", "A2=c"}, 3, true},
        {"limit equal to the cells", "a,b\nc,d\n\n", 4, {"A1=a", "B1=b", "A2=c", "B2=d"}, 4, false},
        {"empty fields cost nothing", ",a,,\n,,b", 2, {"B1=a", "C2=b"}, 3, false},
        {"negative limit", "a", -5, {}, 1, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ReadOptions options;
        options.cellLimit = c.limit;
        const auto [workbook, warnings] = readText(c.text, options);
        EXPECT_EQ(cellLines(workbook.sheets[0]), c.cells);
        EXPECT_EQ(workbook.sheets[0].nextAppendRow(), c.nextAppendRow);
        if (!c.warned) {
            EXPECT_TRUE(warnings.empty());
            continue;
        }
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_EQ(warnings[0].kind, zedaridev::ConversionWarning::Kind::truncated);
        EXPECT_EQ(warnings[0].subject, zedaridev::ConversionWarning::Subject::sheets);
        EXPECT_EQ(warnings[0].sheet, "Sheet1");
        // The message repeats the limit as the caller gave it, so the negative case must say -5
        // and not 0.
        EXPECT_EQ(warnings[0].message,
                  "reading stopped at ReadOptions.cellLimit (" + std::to_string(c.limit)
                      + " cells): the sheet holds the cells read before it, and the rest of "
                        "the text was not read");
    }
}

TEST(CSVCodecRead, DropsWhatLiesPastTheSheetWithAWarning) {
    // Fields past column XFD and records past row 1,048,576 were once read into cells no sheet
    // has, and written back into files other programs refuse.
    struct Case {
        std::string_view name;
        // Owned strings here, since the long texts are built at run time and a view of such a
        // temporary would dangle.
        std::string text;
        std::vector<std::string> cells;
        std::int64_t dropped;
        std::int64_t nextAppendRow;
    };
    // One break for each row but the last, so whatever follows these 1,048,575 bytes lands on row
    // 1,048,576.
    const std::string emptyRows(1'048'575, '\n');
    // In the first case 16,383 commas put "x" into field 16,384, which is column XFD, and "y" and
    // "z" are the two cells lost. In the second "a" fills the last row and the two fields of "b,c"
    // are lost. Only fields with text count as dropped, so 20,000 trailing commas lose nothing.
    const Case cases[] = {
        {"a record of 16,386 fields", std::string(16'383, ',') + "x,y,z",
         {"XFD1=x"}, 2, 2},
        {"the last row is kept, the one after it dropped", emptyRows + "a\nb,c\n",
         {"A1048576=a"}, 2, 1'048'577},
        {"empty fields past the sheet are no loss", "a" + std::string(20'000, ','), {"A1=a"}, 0, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The second plan cuts the long text into chunks of 65,536 bytes. That text is longer than
        // sixteen of them, so the limit on rows has to be kept across chunks and not within each
        // one.
        for (const CSVReadPlan plan : {CSVReadPlan{1, 0}, CSVReadPlan{4, 65'536}}) {
            const auto [workbook, warnings] = readText(c.text, {}, plan);
            EXPECT_EQ(cellLines(workbook.sheets[0]), c.cells);
            EXPECT_EQ(workbook.sheets[0].nextAppendRow(), c.nextAppendRow);
            if (c.dropped == 0) {
                EXPECT_TRUE(warnings.empty());
                continue;
            }
            ASSERT_EQ(warnings.size(), 1u);
            EXPECT_EQ(warnings[0], zedaridev::ConversionWarning::cellsOutsideGrid("Sheet1", c.dropped));
            // The sentence can name a fixed 2 because both cases that get this far drop two cells.
            EXPECT_EQ(warnings[0].description(),
                      "Sheet1: 2 cells lie past row 1,048,576 or column XFD, where a sheet ends, "
                      "and were dropped");
        }
    }
}

TEST(CSVCodecRead, ThroughTheRegistry) {
    const zedaridev::CodecSet codecs{csvCodec()};
    ReadOptions options;
    options.csv.inferTypes = true;
    const zedaridev::ReadResult result =
        codecs.read(ByteBuffer::copyOf(std::string_view("\xEF\xBB\xBFn,d\n42,2024-03-05\n")),
                    zedaridev::SheetFormat::csv, options);
    const zedaridev::Sheet &sheet = result.workbook.sheets[0];
    // Row comes before column here, so (2, 1) is A2 and (2, 2) is B2.
    EXPECT_EQ(sheet.value(2, 1), CellValue::integer(42));
    EXPECT_EQ(sheet.value(2, 2), CellValue::date(zedaridev::CivilDate::fromFields(2024, 3, 5)));
    // A date stored through the read shows as a date.
    EXPECT_TRUE(sheet.cell(2, 2).isDateOrTime());
    EXPECT_FALSE(sheet.cell(2, 2).numberFormat().empty());
    ASSERT_TRUE(result.workbook.sourceInfo);
    EXPECT_EQ(result.workbook.sourceInfo->format, zedaridev::SheetFormat::csv);
    EXPECT_EQ(result.workbook.preserved.read().sourceFormat, zedaridev::SheetFormat::csv);
    EXPECT_FALSE(csvCodec().recognizes == nullptr);
    // Each call must return the same object, so callers may keep a reference or compare addresses.
    EXPECT_EQ(&csvCodec(), &csvCodec());
}

TEST(CSVCodecRead, LossyWarningComesBeforeTheLimitWarning) {
    ReadOptions options;
    options.csv.lossy = true;
    options.cellLimit = 1;
    // The invalid byte is repaired while decoding, before any cell is made; the limit of one cell
    // is met only when "b" is reached. The warnings follow that order.
    const auto [workbook, warnings] = readText("a\xFF,b", options);
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_EQ(warnings[0].kind, zedaridev::ConversionWarning::Kind::degraded);
    EXPECT_EQ(warnings[1].kind, zedaridev::ConversionWarning::Kind::truncated);
    EXPECT_EQ(cellLines(workbook.sheets[0]), std::vector<std::string>{"A1=a\uFFFD"});
    // Without the lossy option the same bytes end the read with an error and give no workbook at
    // all.
    options.csv.lossy = false;
    EXPECT_THROW(readText("a\xFF,b", options), SheetError);
}

TEST(CSVCodecRead, GivenDialectSkipsSepLineAndDetection) {
    ReadOptions options;
    options.csv.dialect = CSVDialect{U';', U'\''};
    // With the dialect given, "sep=,\n" is an ordinary first record. It holds no semicolon, so it
    // is the single field in A1, and the apostrophes keep the semicolon of 'a;b' inside A2.
    const auto [workbook, warnings] = readText("sep=,\n'a;b';c", options);
    EXPECT_EQ(cellLines(workbook.sheets[0]),
              (std::vector<std::string>{"A1=sep=,", "A2=a;b", "B2=c"}));
}

TEST(CSVCodecParallelRead, MatchesTheSequentialReadForEveryChunkSize) {
    // Random texts over the characters the record rules care about, read on one thread and in
    // chunks of 1 to 64 bytes on several: cells, rows, limit and warnings must agree.
    std::mt19937 random(20240305);
    // The "é" takes two bytes, so small chunks also cut inside a character, besides cutting
    // between CR and LF and between two quotes.
    const std::string_view alphabet[] = {",", "\"", "\r", "\n", "a", "\u00E9", " ", "7", ";"};
    std::uniform_int_distribution<std::size_t> pick(0, std::size(alphabet) - 1);
    std::uniform_int_distribution<std::size_t> length(0, 120);
    std::uniform_int_distribution<std::int64_t> limit(0, 40);
    for (int round = 0; round < 60; ++round) {
        std::string text;
        for (std::size_t n = length(random); n > 0; --n)
            text += alphabet[pick(random)];
        ReadOptions options;
        // Type inference alternates by twos and the limit by threes, so six rounds in a row cover
        // each combination of the two.
        options.csv.inferTypes = round % 2 == 0;
        if (round % 3 == 0)
            options.cellLimit = limit(random);
        const auto sequential = readText(text, options);
        for (std::size_t chunk = 1; chunk <= 64; ++chunk) {
            SCOPED_TRACE(::testing::Message()
                         << "text " << ::testing::PrintToString(text) << ", chunk " << chunk);
            const auto parallel = readText(text, options, {4, chunk});
            // Fatal checks end the test at the first mismatch. As the sizes rise from 1, the trace
            // then names the smallest chunk that fails for that text.
            ASSERT_EQ(cellLines(parallel.workbook.sheets[0]),
                      cellLines(sequential.workbook.sheets[0]));
            ASSERT_EQ(parallel.workbook.sheets[0].nextAppendRow(),
                      sequential.workbook.sheets[0].nextAppendRow());
            ASSERT_EQ(parallel.warnings, sequential.warnings);
        }
    }
}

} // namespace
} // namespace zevuzoza
