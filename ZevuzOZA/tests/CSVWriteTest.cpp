/*
 * Checks the whole-sheet CSV writer from single fields up to complete workbooks. Cell values are
 * first rendered to text and quoted where a reader would misread them, then a sheet is laid out
 * from A1 and encoded, and the resulting bytes are compared exactly. Alongside the bytes, the
 * tests check the warnings for content that delimited text cannot hold and the errors for input
 * that cannot be written. A random round trip sends written bytes back through the reader, and the
 * last test checks the row count that inspection gives without a full read.
 */
#include "ZedarIdev/codec/CodecSet.h"
#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/drawing/SheetImage.h"
#include "ZedarIdev/formula/FormulaExpr.h"
#include "ZedarIdev/sheet/Sheet.h"
#include "ZedarIdev/tests/support/ErrorSentence.h"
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
using zedaridev::CivilDate;
using zedaridev::CivilDateTime;
using zedaridev::ConversionWarning;
using zedaridev::Sheet;
using zedaridev::Workbook;
using zedaridev::WriteOptions;
using zedaridev::testsupport::sheetErrorSentence;

Workbook workbookOf(std::vector<Sheet> sheets) {
    return Workbook(std::move(sheets));
}

// The sheet is moved into the vector because a braced initializer list would copy it. Its name,
// Data, is what shows up in expected locations such as "Data!B2".
Workbook oneSheet(const std::function<void(Sheet &)> &fill) {
    Sheet sheet("Data");
    fill(sheet);
    std::vector<Sheet> sheets;
    sheets.push_back(std::move(sheet));
    return workbookOf(std::move(sheets));
}

// The size is passed explicitly since UTF-16 output is full of NUL bytes, at which a plain C
// string would end.
std::string textOf(const ByteBuffer &bytes) {
    return std::string(reinterpret_cast<const char *>(bytes.data()), bytes.size());
}

// Each line joins place and message, and the order is kept, so comparing the lists also checks the
// order in which warnings are raised.
std::vector<std::string> messages(const std::vector<ConversionWarning> &warnings) {
    std::vector<std::string> lines;
    for (const ConversionWarning &warning : warnings)
        lines.push_back(warning.description());
    return lines;
}

// Leaving out the cached value matters: such a formula is written as its source text and brings a
// warning, while one with a cached value is written as that value.
CellValue formula(std::string_view text, std::optional<CellValue> cached = std::nullopt) {
    return CellValue::formula(text, zedaridev::SheetFormat::xlsx, std::move(cached));
}

TEST(CSVCodecWrite, WritesValuesAsFieldText) {
    const CivilDate march5 = CivilDate::fromFields(2024, 3, 5);
    struct Case {
        std::string_view name;
        CellValue value;
        std::string_view field;
        // The default lets most cases leave the pattern out, and the date is then written in ISO
        // form.
        std::optional<std::string> dateFormat = std::nullopt;
    };
    // A date at midnight is written without a time, and any other time of day follows a "T" unless
    // a pattern is set. 250,000,000 nanoseconds come out as ".250". The runs of a rich text are
    // joined, "ab" and "cd" giving "abcd", and their formatting is lost without a warning at this
    // level.
    const Case cases[] = {
        {"text", CellValue::text("x"), "x"},
        {"integer", CellValue::integer(-42), "-42"},
        {"decimal", CellValue::number(*zedaridev::Decimal::parse("3.14")), "3.14"},
        {"whole decimal", CellValue::number(*zedaridev::Decimal::parse("1000")), "1000"},
        {"negative decimal", CellValue::number(*zedaridev::Decimal::parse("-0.5")), "-0.5"},
        {"true", CellValue::boolean(true), "TRUE"},
        {"false", CellValue::boolean(false), "FALSE"},
        {"date at midnight", CellValue::date(march5), "2024-03-05"},
        {"date with a time", CellValue::date(CivilDateTime{march5, {14, 30, 0, 0}}),
         "2024-03-05T14:30:00"},
        {"date by pattern", CellValue::date(march5), "05.03.2024", "dd.MM.yyyy"},
        {"date and time by pattern", CellValue::date(CivilDateTime{march5, {14, 30, 0, 0}}),
         "2024-03-05 14:30", "yyyy-MM-dd HH:mm"},
        {"time with milliseconds", CellValue::time({9, 5, 7, 250'000'000}), "09:05:07.250"},
        {"error", CellValue::error("#DIV/0!"), "#DIV/0!"},
        {"rich text", CellValue::richText({{"ab", {}, {}}, {"cd", {}, {}}}), "abcd"},
        {"formula with a cached value", formula("1+2", CellValue::integer(3)), "3"},
        {"formula without one", formula("SUM(A1:A2)"), "=SUM(A1:A2)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        zedaridev::CSVWriteOptions options;
        options.dateFormat = c.dateFormat;
        // A new list for each case, so the count below belongs to this one value.
        std::vector<ConversionWarning> warnings;
        EXPECT_EQ(CSVCodec::FieldRenderer(options).render(c.value, 3, 2, "Data", warnings),
                  c.field);
        EXPECT_EQ(warnings.size(), c.name == "formula without one" ? 1u : 0u);
    }
}

TEST(CSVCodecQuoteField, QuotesWhatAReaderWouldSplitOrTrim) {
    struct Case {
        std::string_view name;
        std::string_view field;
        char32_t delimiter;
        std::string_view written;
    };
    // Quoting depends on the delimiter in use: a tab or comma inside a field is harmless unless it
    // is the delimiter. Spaces at either end are quoted because a reader may trim them. A comma
    // followed by a combining accent looks like one character but still splits the field, so the
    // search must not go by visible characters. The middle dot takes two bytes in UTF-8, so a
    // delimiter cannot be assumed to be a single byte.
    const Case cases[] = {
        {"plain", "abc", U',', "abc"},
        {"empty stays empty", "", U',', ""},
        {"comma", "a,b", U',', "\"a,b\""},
        {"quote doubled", "say \"hi\"", U',', "\"say \"\"hi\"\"\""},
        {"leading space", " a", U',', "\" a\""},
        {"trailing space", "a ", U',', "\"a \""},
        {"tab inside is not quoted", "a\tb", U',', "a\tb"},
        {"tab is quoted when it delimits", "a\tb", U'\t', "\"a\tb\""},
        {"CR", "a\rb", U',', "\"a\rb\""},
        {"LF", "a\nb", U',', "\"a\nb\""},
        {"comma under a combining mark", "a,\u0301b", U',', "\"a,\u0301b\""},
        {"non-ASCII delimiter", "a\u00B7b", U'\u00B7', "\"a\u00B7b\""},
        {"comma with a non-ASCII delimiter", "a,b", U'\u00B7', "a,b"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CSVCodec::quoteField(c.field, c.delimiter, U'"'), c.written);
    }
    // With « as the quote character, the result is an opening «, the field's own « doubled, then
    // a» and a closing «. The » is ordinary text here and is not doubled.
    EXPECT_EQ(CSVCodec::quoteField("«a»", U',', U'«'), "«««a»«");
}

TEST(CSVCodecWrite, WritesTheSheetFromA1) {
    struct Case {
        std::string_view name;
        std::function<void(Sheet &)> fill;
        std::function<void(zedaridev::CSVWriteOptions &)> configure;
        std::string_view bytes;
    };
    // Output starts at A1 and runs to the last used row and column, with each row padded to the
    // full width. A single value in B2 therefore gives an empty pair of fields first and then
    // ",x". An empty sheet gives no bytes at all, not even a line break.
    const Case cases[] = {
        {"B2 alone keeps the empty first row and column",
         [](Sheet &s) { s.setValue(CellValue::text("x"), 2, 2); },
         {},
         ",\r\n,x\r\n"},
        {"line feeds", [](Sheet &s) { s.setValue(CellValue::text("x"), 2, 2); },
         [](auto &o) { o.newline = zedaridev::CSVNewline::lf; }, ",\n,x\n"},
        {"empty sheet", [](Sheet &) {}, {}, ""},
        {"mark on an empty sheet", [](Sheet &) {}, [](auto &o) { o.includesBOM = true; },
         "\xEF\xBB\xBF"},
        {"mark and UTF-16 little-endian",
         [](Sheet &s) { s.setValue(CellValue::text("\u00E9"), 1, 1); },
         [](auto &o) {
             // The mark is requested here. The generic UTF-16 case below leaves includesBOM unset
             // and still starts with FE FF.
             o.includesBOM = true;
             o.encoding = zedaridev::TextEncoding::utf16LittleEndian();
         },
         std::string_view("\xFF\xFE\xE9\x00\r\x00\n\x00", 8)},
        {"generic UTF-16 is big-endian behind its own mark",
         [](Sheet &s) { s.setValue(CellValue::text("a"), 1, 1); },
         [](auto &o) { o.encoding = zedaridev::TextEncoding::utf16(); },
         std::string_view("\xFE\xFF\x00"
                          "a\x00\r\x00\n",
                          8)},
        {"semicolon dialect and a gap",
         [](Sheet &s) {
             // Column 3 and row 3 are the furthest used, so the area is three by three: the
             // untouched second row becomes ";;" and the last one is padded to "z;;".
             s.setValue(CellValue::text("a;b"), 1, 1);
             s.setValue(CellValue::integer(7), 1, 3);
             s.setValue(CellValue::text("z"), 3, 1);
         },
         [](auto &o) { o.dialect = zedaridev::CSVDialect::semicolon(); },
         "\"a;b\";;7\r\n;;\r\nz;;\r\n"},
        {"a lone sep= cell is quoted, so reading it back keeps it",
         [](Sheet &s) {
             // The sheet is one column wide, so the first line would consist of "sep=;" alone and
             // could be taken as a delimiter declaration.
             s.setValue(CellValue::text("sep=;"), 1, 1);
             s.setValue(CellValue::text("x"), 2, 1);
         },
         {},
         "\"sep=;\"\r\nx\r\n"},
        {"sep= beside another cell stays plain",
         [](Sheet &s) {
             // With a second field the line reads "sep=;,x", which is no such declaration, and no
             // quotes are needed.
             s.setValue(CellValue::text("sep=;"), 1, 1);
             s.setValue(CellValue::text("x"), 1, 2);
         },
         {},
         "sep=;,x\r\n"},
        {"sep= below row 1 stays plain",
         [](Sheet &s) { s.setValue(CellValue::text("sep=;"), 2, 1); },
         {},
         "\r\nsep=;\r\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WriteOptions options;
        if (c.configure)
            c.configure(options.csv);
        const zedaridev::WriteResult result = CSVCodec::write(oneSheet(c.fill), options);
        EXPECT_EQ(textOf(result.data), c.bytes);
        // These sheets hold plain values only, so nothing is lost and no warning is due.
        EXPECT_TRUE(result.warnings.empty());
    }
}

TEST(CSVCodecWrite, WarnsOfWhatDelimitedTextCannotHold) {
    // Three sheets, the second active, holding formulas with and without a cached value.
    std::vector<Sheet> sheets{Sheet("One"), Sheet("Two"), Sheet("Three")};
    sheets[1].setValue(formula("1+2", CellValue::integer(3)), 1, 1);
    // Row comes before column in setValue, so this is B3 and the written area is three rows by two
    // columns.
    sheets[1].setValue(formula("A1*2"), 3, 2);
    Workbook workbook = workbookOf(std::move(sheets));
    // No sheet is named in the options, so the active one is written: "Two" and not the first.
    workbook.setActiveIndex(1);
    const zedaridev::WriteResult result = CSVCodec::write(workbook, {});
    EXPECT_EQ(textOf(result.data), "3,\r\n,\r\n,=A1*2\r\n");
    // The order is fixed: what is lost with other sheets, then what is lost across this sheet,
    // then the single cells.
    EXPECT_EQ(messages(result.warnings),
              (std::vector<std::string>{
                  "2 other sheet(s) not written: CSV holds a single sheet",
                  "formatting and formula structure are not kept in CSV",
                  "Two!B3: formula without a cached value written as text",
              }));
    // Content left out altogether counts as dropped, while a formula that survives as text counts
    // as degraded.
    EXPECT_EQ(result.warnings[0].kind, ConversionWarning::Kind::dropped);
    EXPECT_EQ(result.warnings[0].subject, ConversionWarning::Subject::sheets);
    EXPECT_EQ(result.warnings[1].subject, ConversionWarning::Subject::formatting);
    EXPECT_EQ(result.warnings[2].kind, ConversionWarning::Kind::degraded);
    // Since content was lost, the result also proposes a format that could hold it. The check is
    // fatal because the next line dereferences the suggestion.
    ASSERT_TRUE(result.suggestion);
    EXPECT_EQ(result.suggestion->format, zedaridev::SheetFormat::xlsx);
}

TEST(CSVCodecWrite, FormattingTestSparesDatesUnderDateFormats) {
    struct Case {
        std::string_view name;
        std::function<void(Sheet &)> fill;
        bool warns;
    };
    // A date carries a date format from the start, and that alone must not warn, or any sheet with
    // dates would. Once it has a plain number format it counts as formatted, like a number does. A
    // formula warns even with a cached value, because its structure is lost although its result is
    // written.
    const Case cases[] = {
        {"plain values", [](Sheet &s) { s.setValue(CellValue::integer(1), 1, 1); }, false},
        {"a date with its own date format",
         [](Sheet &s) { s.setValue(CellValue::date(CivilDate::fromFields(2024, 3, 5)), 1, 1); },
         false},
        {"a number under a number format",
         [](Sheet &s) {
             s.setValue(CellValue::integer(1), 1, 1);
             s.modifyPrimaryTable([](zedaridev::Table &t) {
                 t.modifyCell(1, 1, [](zedaridev::Cell &c) { c.setNumberFormat("0.00"); });
             });
         },
         true},
        {"a date under a number format",
         [](Sheet &s) {
             s.setValue(CellValue::date(CivilDate::fromFields(2024, 3, 5)), 1, 1);
             s.modifyPrimaryTable([](zedaridev::Table &t) {
                 t.modifyCell(1, 1, [](zedaridev::Cell &c) { c.setNumberFormat("0.00"); });
             });
         },
         true},
        {"bold text",
         [](Sheet &s) {
             s.setValue(CellValue::text("b"), 1, 1);
             s.modifyPrimaryTable([](zedaridev::Table &t) {
                 t.modifyCell(1, 1, [](zedaridev::Cell &c) {
                     // The font is taken out, changed and set back, so its other attributes stay
                     // as they were and bold is the one difference.
                     zedaridev::Font font = c.font();
                     font.bold = true;
                     c.setFont(font);
                 });
             });
         },
         true},
        {"a formula", [](Sheet &s) { s.setValue(formula("1", CellValue::integer(1)), 1, 1); },
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto warnings = CSVCodec::write(oneSheet(c.fill), {}).warnings;
        // Only the presence of a warning is compared, so rewording a message does not affect this
        // table.
        EXPECT_EQ(!warnings.empty(), c.warns);
    }
}

TEST(CSVCodecWrite, RefusesAndReplacesWhatItCannotWrite) {
    const Workbook accented = oneSheet([](Sheet &s) {
        s.setValue(CellValue::text("ok"), 1, 1);
        s.setValue(CellValue::text("caf\u00E9"), 2, 2);
    });
    WriteOptions options;
    options.csv.encoding = zedaridev::TextEncoding::ascii();
    // The whole-sheet writer names the exact cell, B2, where the streaming writer names just the
    // row.
    EXPECT_EQ(sheetErrorSentence([&] { CSVCodec::write(accented, options); }),
              "unsupported: text at B2 cannot be represented in US-ASCII");
    options.csv.lossy = true;
    const zedaridev::WriteResult replaced = CSVCodec::write(accented, options);
    // Only the accented letter turns into the substitute byte 0x1A. The other letters and the
    // layout stay the same.
    EXPECT_EQ(textOf(replaced.data), "ok,\r\n,caf\x1A\r\n");
    EXPECT_EQ(messages(replaced.warnings),
              std::vector<std::string>{
                  "Data!B2: text cannot be represented in US-ASCII; unencodable characters "
                  "replaced"});

    // No cell is to blame when the delimiter itself has no form in the encoding.
    options.csv.lossy = false;
    // The middle dot does not exist in US-ASCII while both cell texts do, so the failure can come
    // from the delimiter alone. The error then shows a question mark in place of a cell.
    options.csv.dialect.delimiter = U'\u00B7';
    const Workbook plain = oneSheet([](Sheet &s) {
        s.setValue(CellValue::text("a"), 1, 1);
        s.setValue(CellValue::text("b"), 1, 2);
    });
    EXPECT_EQ(sheetErrorSentence([&] { CSVCodec::write(plain, options); }),
              "unsupported: text at ? cannot be represented in US-ASCII");

    // The same options object is reused, so it is reset here. Otherwise the ASCII encoding and the
    // middle dot would still be in force and could fail first.
    options = {};
    options.csv.sheet = "Missing";
    EXPECT_EQ(sheetErrorSentence([&] { CSVCodec::write(plain, options); }),
              "invalid workbook: no sheet named Missing");
    // A workbook without sheets can be built, and it is writing that refuses it.
    EXPECT_EQ(sheetErrorSentence([&] { CSVCodec::write(workbookOf({}), {}); }),
              "invalid workbook: workbook has no sheets");
}

// Naming a sheet overrides the active one, and the sheet left out is then "One". The messages
// about tables and images begin with the sheet's name since they concern its contents, while the
// one about other sheets has no such prefix. The table count leaves out the primary table, whose
// values are written, so the single table added here is reported as 1.
TEST(CSVCodecWrite, NamedSheetAndOtherTablesAndDrawings) {
    std::vector<Sheet> sheets{Sheet("One"), Sheet("Two")};
    sheets[1].setValue(CellValue::text("two"), 1, 1);
    sheets[1].tables.write().emplace_back();
    // A one-pixel GIF header is all a picture needs to know its size.
    sheets[1].images.write().emplace_back(
        ByteBuffer::copyOf(std::string_view("GIF89a\x01\x00\x01\x00", 10)));
    WriteOptions options;
    options.csv.sheet = "Two";
    const zedaridev::WriteResult result = CSVCodec::write(workbookOf(std::move(sheets)), options);
    EXPECT_EQ(textOf(result.data), "two\r\n");
    EXPECT_EQ(messages(result.warnings),
              (std::vector<std::string>{
                  "1 other sheet(s) not written: CSV holds a single sheet",
                  "Two: 1 other table(s) not written: CSV holds a single table (write .numbers to "
                  "keep them)",
                  "Two: 1 image(s) not written: CSV holds values only (write .xlsx to keep them)",
              }));
}

TEST(CSVCodecWrite, RandomFieldsReadBackUnchanged) {
    // Fields over the characters quoting must protect, written and read again in the same
    // dialect: every non-empty field comes back as the same text in the same place. (Without
    // a dialect the reader would detect ';' or tab from a first row that holds more of them.)
    std::mt19937 random(20240306);
    // The entries are strings because the accented letter takes two bytes. There are no digits,
    // and the letters cannot spell a boolean, so type inference on reading leaves the fields as
    // text.
    const std::string_view alphabet[] = {",", "\"", "\r", "\n", " ", "a", "\u00E9", ";", "\t"};
    std::uniform_int_distribution<std::size_t> pick(0, std::size(alphabet) - 1);
    std::uniform_int_distribution<int> length(0, 6);
    std::uniform_int_distribution<int> extent(1, 4);
    const zedaridev::CodecSet codecs{csvCodec()};
    for (int round = 0; round < 300; ++round) {
        const int rows = extent(random);
        const int columns = extent(random);
        Workbook workbook = oneSheet([&](Sheet &sheet) {
            for (int r = 1; r <= rows; ++r)
                for (int c = 1; c <= columns; ++c) {
                    std::string field;
                    // The length is drawn once, in the loop's initialiser, and counted down.
                    // Drawing it in the condition would give a new limit at each step.
                    for (int n = length(random); n > 0; --n)
                        field += alphabet[pick(random)];
                    // An empty text and a missing cell both become an empty field, so an empty
                    // text could not be told apart after reading. Such cells are never stored.
                    if (!field.empty())
                        sheet.setValue(CellValue::text(field), r, c);
                }
        });
        const zedaridev::WriteResult written =
            codecs.write(workbook, zedaridev::SheetFormat::csv, {});
        // PrintToString escapes control characters, so the CR, LF and tab bytes behind a failure
        // can be seen in the trace.
        SCOPED_TRACE(::testing::PrintToString(textOf(written.data)));
        zedaridev::ReadOptions readOptions;
        readOptions.csv.dialect = zedaridev::CSVDialect::comma();
        const zedaridev::ReadResult read =
            codecs.read(written.data, zedaridev::SheetFormat::csv, readOptions);
        std::vector<std::string> expected;
        std::vector<std::string> actual;
        // Each stored cell becomes a line such as "B2=text", so a field that moves to another cell
        // fails just like one whose text changes. The value is dereferenced, which relies on
        // stored cells having one.
        const auto collect = [](const Sheet &sheet, std::vector<std::string> &into) {
            sheet.primaryTable().forEachStoredCell(
                [&](std::int64_t r, std::int64_t c, const zedaridev::Cell &cell) {
                    into.push_back(zedaridev::CellRef(r, c).description() + "="
                                   + cell.value()->displayText());
                });
        };
        collect(workbook.sheets[0], expected);
        collect(read.workbook.sheets[0], actual);
        // Fatal, so the first failing round ends the test and its trace is not buried under
        // hundreds more.
        ASSERT_EQ(actual, expected);
    }
}

TEST(CSVCodecInspect, CountsLineFeeds) {
    struct Case {
        std::string_view name;
        std::string_view bytes;
        std::int64_t rows;
    };
    // The count is the number of line feeds, plus one if bytes follow the last of them: "a\nb" has
    // one and a rest, "a\nb\n" has two and no rest, and both give 2. Fields are not parsed, so a
    // line break inside quotes counts as well although a reader would see one row. A carriage
    // return alone does not count.
    const Case cases[] = {
        {"empty", "", 0},
        {"a LF b", "a\nb", 2},
        {"a LF b LF", "a\nb\n", 2},
        {"LF LF", "\n\n", 2},
        {"CRLF", "a\r\nb\r\n", 2},
        {"CR alone is one line", "a\rb\r", 1},
        {"quoted line break counts", "\"a\nb\"", 2},
    };
    const zedaridev::CodecSet codecs{csvCodec()};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const zedaridev::WorkbookSummary summary =
            codecs.inspect(ByteBuffer::copyOf(c.bytes), zedaridev::SheetFormat::csv, {});
        // The text itself carries no sheet name, so the summary is expected to use "Sheet1".
        zedaridev::SheetSummary sheet = zedaridev::SheetSummary::named("Sheet1");
        sheet.rowCount = c.rows;
        zedaridev::WorkbookSummary expected;
        expected.format = zedaridev::SheetFormat::csv;
        expected.sheets = {sheet};
        expected.expandedBytes = static_cast<std::int64_t>(c.bytes.size());
        expected.partCount = 1;
        // Whole summaries are compared, so members left at their defaults above must be untouched
        // by inspection too.
        EXPECT_EQ(summary, expected);
    }
}

} // namespace
} // namespace zevuzoza
