/*
 * Follows CSV text through opening, editing and saving. A scan records the text's layout and the
 * raw text of its records, the document keeps that layout beside a one-sheet model, and a save
 * looks up each row's values in it so that untouched records come out byte for byte. Tests that
 * write into the model directly also set the changed flag, so that the save goes through the
 * layout. Hand-written tables cover known edge cases; random texts and a folder of CSV files check
 * the same promises on a wider range of input.
 */
#include "ExcelEngine/document/CSVLayout.h"
#include "ExcelEngine/document/ExcelDocument.h"
#include "ExcelEngine/document/PackageEdit.h"
#include "ExcelEngine/document/detail/DocumentInternals.h"
#include "ExcelEngine/tests/document/DocumentFields.h"
#include "ZedarIdev/cells/CivilDate.h"
#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/support/Decimal.h"
#include "ZedarIdev/tests/support/TestData.h"
#include "ZevuzOZA/CSVCodec.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace excelengine {
namespace {

using zedaridev::ByteBuffer;
using zedaridev::Cell;
using zedaridev::CellValue;
using zedaridev::Sheet;

// The refusals below share one error kind, so the tests tell them apart by these exact sentences.
const std::string notUTF8 = "CSV files open as UTF-8 text, and this file is not valid UTF-8.";
const std::string notUTF16 = "This UTF-16 file holds bytes that are not valid UTF-16.";
const std::string tooLarge = "This CSV file has more rows or columns than a worksheet can hold.";
const std::string badField =
    "A CSV field is longer than 32,767 characters or contains characters a cell cannot hold.";

// The length comes from the view, and a view made from a plain literal ends at the first NUL.
// Texts that hold NUL bytes are therefore built as std::string with an explicit length.
ByteBuffer bytesOf(std::string_view text) {
    return ByteBuffer::copyOf(text);
}
// Uses the buffer's size and looks for no terminator, so the zero bytes of UTF-16 output take part
// in comparisons.
std::string textOf(const ByteBuffer &bytes) {
    return std::string(reinterpret_cast<const char *>(bytes.data()), bytes.size());
}

// The sentence of the `invalidInput` error the action throws, or "(no error)".
std::string refusal(const std::function<void()> &action) {
    // Catches ExcelError alone. An exception of another type passes through and fails the test
    // that called.
    try {
        action();
    } catch (const ExcelError &error) {
        // The prefix makes an error of the wrong kind differ from every expected sentence, even
        // when its own text matches.
        if (error.kind() != ExcelError::Kind::invalidInput)
            return "(not invalidInput) " + error.description();
        return error.description();
    }
    // The tables use this text as the expected value for input that must be accepted.
    return "(no error)";
}

// The two default sizes are there to be found again: the opening test checks that the document's
// sheet takes them from this template.
Sheet sheetTemplate(std::string name = "Data") {
    Sheet sheet(std::move(name));
    sheet.sheetFormat.defaultColumnWidth = 16.0;
    sheet.sheetFormat.defaultRowHeight = 28.0;
    return sheet;
}

// Passes no file name, so no extension can influence which delimiter is chosen.
ExcelDocument openCSV(std::string_view text) {
    return ExcelDocument::initFromCSV(bytesOf(text), sheetTemplate());
}

// The cells of the first sheet as (row, column) -> shown text.
std::map<std::pair<std::int64_t, std::int64_t>, std::string> cellTexts(const ExcelDocument &doc) {
    // Keyed by row and column, so two documents can be compared with one equality check. Stored
    // cells without a value are left out, and the shown text hides the value's type: the number 9
    // and the text "9" count as equal.
    std::map<std::pair<std::int64_t, std::int64_t>, std::string> cells;
    doc.workbook().sheets[0].primaryTable().forEachStoredCell(
        [&](std::int64_t row, std::int64_t column, const Cell &cell) {
            if (cell.value())
                cells[{row, column}] = cell.value()->displayText();
        });
    return cells;
}

// ---- Scanning ----

TEST(CSVLayoutScan, RecordsTheLayoutOfTheText) {
    // One row per text, with the expected value of each layout property. The raw list may name
    // just some of the records.
    struct Case {
        std::string_view name;
        std::string text;
        bool mark;
        std::string newline;
        bool endsWithNewline;
        std::int64_t width;
        std::int64_t rows;
        std::vector<std::string> trailer;
        // Keys and the raw text stored for them.
        std::vector<std::pair<std::vector<std::string_view>, std::string>> raw;
    };
    // The width is the most frequent field count: counts of 3, 2, 2 and 3 tie, and the larger, 3,
    // wins. The trailer is what follows the last record with text. In "a\n\n,,\nb\n\n,\n\n" that
    // is record 4 of 7, so records 5 to 7 are kept as "", "," and "". The blank record 2 is not
    // part of it, but its raw text is what the empty key finds. The empty file shows the defaults:
    // CR LF, a final line ending and width 1.
    const std::vector<Case> cases = {
        {"mark, CRLF and a final terminator", "\xEF\xBB\xBF" "a,b\r\nc,d\r\n", true, "\r\n", true,
         2, 2, {}, {{{"a", "b"}, "a,b"}, {{"c", "d"}, "c,d"}}},
        {"empty file", "", false, "\r\n", true, 1, 0, {}, {}},
        {"mixed endings: the first decides, CR LF is one, a lone CR is one", "a\nb\r\nc\rd",
         false, "\n", false, 1, 4, {}, {{{"d"}, "d"}}},
        {"CR alone", "a\rb\r", false, "\r", true, 1, 2, {}, {}},
        {"a quoted line break stays in one record, raw", "\"x\ny\",z\n", false, "\n", true, 2, 1,
         {}, {{{"x\ny", "z"}, "\"x\ny\",z"}}},
        {"quotes inside unquoted fields and text after a closing quote",
         "a\"b, \"c\",\"d\"e\n", false, "\n", true, 3, 1, {},
         {{{"a\"b", " \"c\"", "de"}, "a\"b, \"c\",\"d\"e"}}},
        {"one key with two spellings keeps the first", "\"a\",b,\na,\"b\"\n", false, "\n", true,
         3, 2, {}, {{{"a", "b"}, "\"a\",b,"}}},
        {"trailer against inner blank lines", "a\n\n,,\nb\n\n,\n\n", false, "\n", true, 1, 7,
         {"", ",", ""}, {{{}, ""}}},
        {"width: most frequent count, the larger on a tie", "a,b,c\nd,e\nf,g\nh,,\n", false, "\n",
         true, 3, 4, {}, {{{"h"}, "h,,"}}},
        {"an unclosed quote runs to the end; its line break is no terminator", "x\na,\"b\nc",
         false, "\n", false, 2, 2, {}, {{{"x"}, "x"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const CSVLayout layout = CSVLayout::scan(bytesOf(c.text));
        EXPECT_EQ(layout.hasByteOrderMark, c.mark);
        EXPECT_EQ(layout.newline, c.newline);
        EXPECT_EQ(layout.endsWithNewline, c.endsWithNewline);
        EXPECT_EQ(layout.width, c.width);
        EXPECT_EQ(layout.sourceRowCount, c.rows);
        EXPECT_EQ(layout.trailer, c.trailer);
        for (const auto &[key, raw] : c.raw) {
            const std::optional<std::string_view> found = layout.records.find(key);
            // Ends the test here when the key is missing, because the next check dereferences the
            // result.
            ASSERT_TRUE(found.has_value());
            EXPECT_EQ(*found, raw);
        }
    }
}

// Four records are scanned. A key is the list of parsed field values without the empty ones at its
// end, so "a,b,," is found both as a, b and as a, b and two empty fields.
TEST(CSVLayoutScan, LooksUpKeysIgnoringTrailingEmptyFieldsAndOnlyExactValues) {
    const CSVLayout layout = CSVLayout::scan(bytesOf("a,b,,\n\"a\",\"b,\"\nab\n\"open"));
    EXPECT_FALSE(layout.records.find(std::vector<std::string_view>{"open"}).has_value());
    // The fourth record has a quote that does not close. Written again, its raw text would swallow
    // whatever follows, so it is not stored and three records remain.
    EXPECT_EQ(layout.records.size(), 3u);
    const std::vector<std::string_view> withEmpty = {"a", "b", "", ""};
    EXPECT_EQ(layout.records.find(withEmpty), "a,b,,");
    EXPECT_EQ(layout.records.find(std::vector<std::string_view>{"a", "b,"}), "\"a\",\"b,\"");
    EXPECT_FALSE(layout.records.find(std::vector<std::string_view>{"a"}).has_value());
    EXPECT_FALSE(layout.records.find(std::vector<std::string_view>{"a", "b", "c"}).has_value());
    // Joining the fields without a boundary would make this key look like the record "ab", and
    // like a, b as well. The lookup has to compare field by field.
    EXPECT_FALSE(layout.records.find(std::vector<std::string_view>{"", "ab"}).has_value());
}

TEST(CSVLayoutScan, RefusesWhatAWorksheetCannotHold) {
    const std::string unit2 = "\xC3\xA9"; // é: two bytes, one UTF-16 unit
    // 32,767 times two bytes makes 65,534 bytes but 32,767 UTF-16 units. The case that uses this
    // text fails if the limit is measured in bytes.
    std::string longestInUnits;
    for (int i = 0; i < 32'767; ++i)
        longestInUnits += unit2;
    struct Case {
        std::string_view name;
        std::string text;
        std::string sentence;
    };
    // Limits are tried at the last accepted value and one past it: 16,383 commas separate 16,384
    // fields, and 1,048,576 line feeds end as many records. Two cases hold two errors at once and
    // fix which is reported: bad encoding comes before a bad character, and too many records
    // before a bad field. Some literals are split after a hex escape because the next letter is a
    // hex digit; "\x05b" would be read as one escape.
    const std::vector<Case> cases = {
        {"overlong UTF-8", "a,\xC0\xAF\n", notUTF8},
        {"a surrogate in UTF-8", "\xED\xA0\x80", notUTF8},
        {"a truncated sequence", "ab\xE2\x82", notUTF8},
        {"UTF-16 with its mark",
         std::string("\xFF\xFE"
                     "a\0,\0b\0",
                     8),
         "(no error)"},
        {"UTF-16 with a lone surrogate",
         std::string("\xFF\xFE"
                     "a\0\x00\xD8",
                     6),
         notUTF16},
        {"UTF-16 cut in a unit", std::string("\xFE\xFF\0a\0", 5), notUTF16},
        {"invalid UTF-8 is reported before a control character", "\x01\xFF", notUTF8},
        {"U+0001", "a,b\x01\n", badField},
        {"U+FFFF", "a,\xEF\xBF\xBF\n", badField},
        {"U+FFFE", "\xEF\xBF\xBE", badField},
        {"NUL", std::string("a\0b", 3), badField},
        // A "sep=" line may name a character no cell holds: it is refused only inside a field.
        {"a control character as the delimiter",
         "sep=\x05\na\x05"
         "b\n",
         "(no error)"},
        {"the delimiter U+FFFF", "sep=\xEF\xBF\xBF\na\xEF\xBF\xBF\n", "(no error)"},
        {"a control-character delimiter quoted in a field", "sep=\x05\n\"a\x05\"\n", badField},
        {"a tab is accepted", "a\tb,c\n", "(no error)"},
        {"32,767 units in 65,534 bytes open", longestInUnits, "(no error)"},
        {"32,767 units open", std::string(32'767, 'x'), "(no error)"},
        {"32,768 units fail", std::string(32'768, 'x'), badField},
        {"16,384 fields open", std::string(16'383, ','), "(no error)"},
        {"16,385 fields fail", std::string(16'384, ','), tooLarge},
        {"1,048,576 records open", std::string(1'048'576, '\n'), "(no error)"},
        {"1,048,577 records fail", std::string(1'048'577, '\n'), tooLarge},
        {"too many records is reported before a bad field", "\x01" + std::string(1'048'577, '\n'),
         tooLarge},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(refusal([&] { (void)CSVLayout::scan(bytesOf(c.text)); }), c.sentence);
    }
}

// The layout keys rows by the codec's cells, so the scan and the codec's record parser must
// split every text alike.
TEST(CSVLayoutScan, SplitsRandomTextsAsTheCodecParsesThem) {
    // The fixed seed gives the same texts in every run, so a failing round can be repeated.
    std::mt19937 random(20261212);
    // The alphabet is small and full of special characters, with the comma listed twice to make it
    // more likely. Quotes, lone CRs and line feeds thus meet in many odd orders within at most 23
    // pieces.
    const std::vector<std::string> pieces = {"a", "b", ",", ",", "\"", "\"\"", "\r", "\n",
                                             "\r\n", " ", "\xC3\xA9", "\t"};
    for (int round = 0; round < 10'000; ++round) {
        std::string text;
        const int length = static_cast<int>(random() % 24);
        for (int i = 0; i < length; ++i)
            text += pieces[random() % pieces.size()];
        SCOPED_TRACE(text);
        std::vector<CSVLayout::Record> scanned;
        // The second argument receives the records as the scan split them, which is what gets
        // compared with the codec's own parser.
        const char32_t delimiter = CSVLayout::scan(bytesOf(text), &scanned).delimiter;
        // Checked before the records, since the parser below is given this delimiter and both
        // sides would otherwise agree on a wrong one.
        ASSERT_EQ(delimiter, zevuzoza::CSVCodec::detectDelimiter(text, std::nullopt));
        ASSERT_EQ(scanned, zevuzoza::CSVCodec::parseRecords(text, delimiter, U'"'));
    }
}

// ---- Opening ----

TEST(CSVDocumentOpen, ReadsEveryFieldAsTextIntoOneNamedSheet) {
    // Each of these fields looks like another type: a number with leading zeros, a date, a boolean
    // and a formula. All must stay text, because a conversion would lose the spelling that a later
    // save has to give back.
    const ExcelDocument doc = ExcelDocument::initFromCSV(
        bytesOf("\xEF\xBB\xBF" "007,2024-01-02,TRUE,\"x,y\"\r\n,,=1+2\r\n"), sheetTemplate("a/b"));
    ASSERT_EQ(doc.workbook().sheets.size(), 1u);
    const Sheet &sheet = doc.workbook().sheets[0];
    // A slash is not allowed in a sheet name, so the template's name is cleaned on the way in.
    EXPECT_EQ(sheet.name, "a_b");
    EXPECT_EQ(sheet.sheetFormat.defaultColumnWidth, 16.0);
    EXPECT_EQ(sheet.sheetFormat.defaultRowHeight, 28.0);
    std::vector<std::string> texts;
    sheet.primaryTable().forEachStoredCell([&](std::int64_t, std::int64_t, const Cell &cell) {
        EXPECT_EQ(cell.value()->kind(), CellValue::Kind::text);
        texts.emplace_back(cell.value()->textView());
    });
    // The two records have seven fields but the list has five texts: the two empty fields at the
    // start of the second record store no cell. The quotes around "x,y" belong to the spelling and
    // are not part of the value.
    EXPECT_EQ(texts, (std::vector<std::string>{"007", "2024-01-02", "TRUE", "x,y", "=1+2"}));
    EXPECT_EQ(doc.format(), zedaridev::SheetFormat::csv);
    EXPECT_EQ(detail::DocumentInternals::originalFormat(doc), zedaridev::SheetFormat::csv);
    EXPECT_FALSE(doc.isChanged());
    // A CSV document starts without an Excel package. One of the save cases below gives it one and
    // checks that the text still comes from the layout.
    EXPECT_FALSE(detail::DocumentInternals::package(doc).has_value());
    ASSERT_TRUE(detail::DocumentInternals::csvLayout(doc));
    EXPECT_TRUE(detail::DocumentInternals::csvLayout(doc)->hasByteOrderMark);
    EXPECT_TRUE(doc.fitsCSV());
}

TEST(CSVDocumentOpen, AnEmptyFileGivesOneEmptySheetAndRefusalsPassThrough) {
    const ExcelDocument empty = openCSV("");
    // Even without any record there must be a sheet to show and edit.
    ASSERT_EQ(empty.workbook().sheets.size(), 1u);
    EXPECT_EQ(empty.workbook().sheets[0].name, "Data");
    EXPECT_TRUE(cellTexts(empty).empty());
    EXPECT_EQ(textOf(empty.save()), "");
    EXPECT_EQ(refusal([] { (void)openCSV("a\x02"); }), badField);
    EXPECT_EQ(refusal([] { (void)openCSV("\xFF"); }), notUTF8);
    // After the big-endian mark, D8 00 is a high surrogate with no low one behind it. The explicit
    // length keeps the final zero byte.
    EXPECT_EQ(refusal([] { (void)openCSV(std::string("\xFE\xFF\xD8\x00", 4)); }), notUTF16);
}

// The result must be usable as a sheet name whatever the file was called, so forbidden characters
// become underscores and an empty result becomes "Sheet1".
TEST(CSVSheetName, MakesASheetNameFromAFileName) {
    struct Case {
        std::string_view name;
        std::string fileName;
        std::string sheetName;
    };
    // The cut comes before the trim: 30 letters, a space and more are cut to 31 characters, and
    // the space now at the end goes too, leaving 30. Length is counted in visible characters, so
    // 30 letters and an e with a combining accent make 31 and fill 33 bytes. Apostrophes are
    // trimmed at the ends but stay inside. The last case uses octal escapes because a hex escape
    // would take in the letter b after it.
    const std::vector<Case> cases = {
        {"slashes and brackets", "a/b\\c[d]:e*f?g", "a_b_c_d__e_f_g"},
        {"40 characters cut to 31, then trimmed", std::string(30, 'x') + " " + std::string(9, 'y'),
         std::string(30, 'x')},
        {"cut by user-perceived character", std::string(30, 'x') + "e\xCC\x81" "z",
         std::string(30, 'x') + "e\xCC\x81"},
        {"apostrophes and white space trimmed", " 'it''s'\n", "it''s"},
        {"only spaces and apostrophes", " ' '' ", "Sheet1"},
        {"empty", "", "Sheet1"},
        // Before, the bytes went into the sheet's name as they were.
        {"bytes that are not UTF-8", "a\377\376b", "a\uFFFD\uFFFDb"}, // FF FE
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(csvSheetName(c.fileName), c.sheetName);
    }
}

// ---- Saving ----

// A file with a mark, CRLF, quoted fields, spaces inside quotes, trailing commas, an inner blank
// line and two blank lines after the data.
const std::string fixture = "\xEF\xBB\xBF"
                            "id,name,note,x\r\n"              // row 1
                            "1,\"Smith, J\",\"  spaced  \",\r\n" // row 2
                            "2,plain,,\r\n"                   // row 3
                            "3,\"quo\"\"te\",x,y\r\n"         // row 4
                            "\r\n"                            // row 5
                            "5,e,f,g\r\n"                     // row 6
                            "6,a,b,c\r\n"                     // row 7
                            "7,h,i,j\r\n"                     // row 8
                            "\r\n"                            // row 9
                            "\r\n";                           // row 10

// Puts entry i into column i + 1 of the row. An empty optional clears its cell, and columns past
// the end of the list keep what they hold: setting two texts in row 7 leaves its b and c alone.
// Values go in as text without being classified, so "6" stays text and still matches the source
// record.
void setTexts(ExcelDocument &doc, std::int64_t row,
              const std::vector<std::optional<std::string>> &texts) {
    testsupport::Fields::workbook(doc).sheets.modify(0, [&](Sheet &sheet) {
        for (std::size_t i = 0; i < texts.size(); ++i)
            sheet.setValue(texts[i] ? std::optional(CellValue::text(*texts[i])) : std::nullopt,
                           row, static_cast<std::int64_t>(i) + 1);
    });
    // Marks the document as edited, as an edit call does, so that the save writes from the model.
    testsupport::Fields::changed(doc) = true;
}

// Replaces the first occurrence, so the searched text has to be unique or the earliest one.
std::string replaced(std::string text, std::string_view from, std::string_view to) {
    const std::size_t at = text.find(from);
    // Reports a search text that is missing from the source. Without this, the replacement below
    // would just throw an out-of-range error.
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
}

TEST(CSVDocumentSave, WritesUnchangedRowsAsReadAndChangedRowsCanonically) {
    struct Case {
        std::string_view name;
        std::function<void(ExcelDocument &)> edit;
        std::string expected;
    };
    // A row whose values equal those of a source record is written with that record's raw text.
    // Any other row is written anew, quoted where a comma, quote or line break demands it, and
    // padded to the width of 4: p, nothing and q become "p,,q,". The search key ignores the row's
    // position, so a row can also take the spelling of a different row.
    const std::vector<Case> cases = {
        {"unchanged, written through the layout",
         [](ExcelDocument &doc) { testsupport::Fields::changed(doc) = true; }, fixture},
        {"row 7 changed",
         [](ExcelDocument &doc) {
             setTexts(doc, 7, {"6", "changed, too"});
         },
         replaced(fixture, "6,a,b,c\r\n", "6,\"changed, too\",b,c\r\n")},
        {"a row equal to another takes that row's spelling",
         [](ExcelDocument &doc) {
             // Clearing column 4 makes the values equal to row 2. The quotes around the spaced
             // text show the reuse, since a newly written field with outer spaces gets none.
             setTexts(doc, 8, {"1", "Smith, J", "  spaced  ", std::nullopt});
         },
         replaced(fixture, "7,h,i,j\r\n", "1,\"Smith, J\",\"  spaced  \",\r\n")},
        {"new row 5 padded to the width",
         [](ExcelDocument &doc) {
             setTexts(doc, 5, {"p", std::nullopt, "q"});
         },
         replaced(fixture, "3,\"quo\"\"te\",x,y\r\n\r\n", "3,\"quo\"\"te\",x,y\r\np,,q,\r\n")},
        {"quoting: comma, quote and line break; outer spaces stay unquoted",
         [](ExcelDocument &doc) {
             setTexts(doc, 4, {"a,b", "say \"hi\"", "x\ny", " pad "});
         },
         replaced(fixture, "3,\"quo\"\"te\",x,y", "\"a,b\",\"say \"\"hi\"\"\",\"x\ny\", pad ")},
        {"last data row cleared: the trailer follows, one line fewer",
         [](ExcelDocument &doc) {
             // All four columns have to be cleared; one remaining text would keep row 8 inside the
             // data. Row 7 is the last data row afterwards, and the two blank records follow it
             // directly.
             setTexts(doc, 8, {std::nullopt, std::nullopt, std::nullopt, std::nullopt});
         },
         replaced(fixture, "7,h,i,j\r\n", "")},
        {"after the first edit gave it a package",
         [](ExcelDocument &doc) {
             // The commit gives the document a package. The expected text shows that this does not
             // move the save away from the CSV layout.
             PackageEdit(doc).commit(PackageEdit::Model::patched);
             setTexts(doc, 3, {"2", "plain", "more"});
         },
         replaced(fixture, "2,plain,,\r\n", "2,plain,more,\r\n")},
        {"a blank row inside the data takes the first blank record",
         [](ExcelDocument &doc) {
             // Row 6 lies between rows with text, so it keeps its line. It is written like blank
             // row 5 and not as three padded commas.
             setTexts(doc, 6, {std::nullopt, std::nullopt, std::nullopt, std::nullopt});
         },
         replaced(fixture, "5,e,f,g\r\n", "\r\n")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ExcelDocument doc = ExcelDocument::initFromCSV(bytesOf(fixture), sheetTemplate());
        c.edit(doc);
        // Saving a document that does not fit CSV throws, so the case stops here with a clearer
        // message.
        ASSERT_TRUE(doc.fitsCSV());
        EXPECT_EQ(textOf(doc.save()), c.expected);
    }
}

// A table large enough to be written in slices on several threads: runs of blank rows fall
// inside slices, across their edges and before the first text, and whole slices hold no text;
// the result must be what writing row by row gives.
TEST(CSVDocumentSave, WritesALargeTableInSlicesAsRowByRow) {
    // Holds the expected lines, one per row, and is edited along with the sheet further down. Line
    // n - 1 belongs to row n.
    std::vector<std::string> lines;
    for (int row = 1; row <= 30'000; ++row) {
        const std::string n = std::to_string(row);
        // Blank rows are 1 to 39, then 40 rows from each multiple of 997 on, such as 997 to 1,036,
        // and the 2,500 rows from 9,001 to 11,500. Every fifth of the other rows ends in an empty
        // quoted field, a spelling that survives only when the raw text is reused.
        if (row <= 3 || row % 997 < 40 || (row > 9'000 && row <= 11'500))
            lines.emplace_back(",,");
        else
            lines.push_back(row % 5 == 0 ? n + ",\"x, " + n + "\",y,\"\"" : n + ",a" + n + ",,z");
    }
    lines.emplace_back(""); // a blank line after the data
    // Captures the lines by reference, so calling it again after the edits gives the new expected
    // text.
    const auto joined = [&] {
        std::string text;
        for (const std::string &line : lines)
            text += line + "\r\n";
        return text;
    };
    const std::string source = joined();
    ExcelDocument doc = openCSV(source);
    // Guards the premise: a table with too few cells might not be written in slices, and the test
    // would then prove nothing about them.
    ASSERT_GT(doc.workbook().sheets[0].primaryTable().storedCellCount(), 65'536u);
    testsupport::Fields::changed(doc) = true;
    // Compares with == inside EXPECT_TRUE, because EXPECT_EQ would print both of these very long
    // texts on a mismatch.
    EXPECT_TRUE(textOf(doc.save()) == source) << "written through the layout, unchanged";

    // Row 12,101 gets a text to quote and a number; rows 12,102 to 12,900 lose their texts and
    // become blank lines (the first blank record).
    testsupport::Fields::workbook(doc).sheets.modify(0, [](Sheet &sheet) {
        // Row 12,101 reads "12101,a12101,,z" before this. Columns 1 and 4 are left alone, so the
        // new line has to combine old and new values.
        sheet.setValue(CellValue::text("1,5"), 12'101, 2);
        sheet.setValue(CellValue::integer(-7), 12'101, 3);
        for (std::int64_t row = 12'102; row <= 12'900; ++row)
            for (std::int64_t column = 1; column <= 4; ++column)
                sheet.setValue(std::nullopt, row, column);
    });
    lines[12'100] = "12101,\"1,5\",-7,z";
    // Emptied rows take the spelling of the first blank record. That is row 1 with its two commas,
    // so the result is neither an empty line nor three commas.
    for (std::size_t row = 12'102; row <= 12'900; ++row)
        lines[row - 1] = ",,";
    EXPECT_TRUE(textOf(doc.save()) == joined()) << "after the edits";
}

TEST(CSVDocumentSave, KeepsLineEndingsAndFinalTerminators) {
    using Edits = std::map<std::int64_t, std::vector<std::optional<std::string>>>;
    // Edits map a row number to the texts set from column 1 on; one case may change several rows.
    struct Case {
        std::string_view name;
        std::string source;
        Edits edits;
        std::string expected;
    };
    // A row past the end gets blank lines before it: setting row 3 of a one-record file gives
    // "a\n\nc\n". A blank row after a lone CR must end in CR as well, since CR followed by LF
    // would read back as one line break and move later rows up. In the unclosed-quote case the
    // source's line feed lies inside the quote and is no line ending, so the added one is the
    // default CR LF. Deleting everything leaves at most the byte-order mark.
    const std::vector<Case> cases = {
        {"no final line ending stays without", "a\nb", {{2, {"z"}}}, "a\nz"},
        {"CR only", "a\rb\r", {{3, {"new"}}}, "a\rb\rnew\r"},
        {"CRLF for a new row", "a,b\r\n", {{2, {"c"}}}, "a,b\r\nc,\r\n"},
        {"first row edited, blank lines after the data kept", "a\nb\n\n\n", {{1, {"z"}}},
         "z\nb\n\n\n"},
        {"everything deleted: empty, no line ending", "a,b\r\nc\r\n",
         {{1, {std::nullopt, std::nullopt}}, {2, {std::nullopt}}}, ""},
        {"everything deleted with a mark: the mark alone", "\xEF\xBB\xBF" "a\r\n",
         {{1, {std::nullopt}}}, "\xEF\xBB\xBF"},
        {"a row beyond the source", "a\n", {{3, {"c"}}}, "a\n\nc\n"},
        // Before, the first line began with U+FEFF unquoted and read back as a byte-order mark.
        {"a first field beginning with U+FEFF is quoted in a file without a mark", "a\n",
         {{1, {"\xEF\xBB\xBF" "b"}}}, "\"\xEF\xBB\xBF" "b\"\n"},
        // Before, the record's raw text was reused and its open quote took in the new row.
        {"a last record in an unclosed quote is closed when a row follows", "a,\"b\nc",
         {{2, {"d"}}}, "a,\"b\nc\"\r\nd,"},
        // Found by fuzzing: a lone CR, a blank line and an LF read back as one CR LF, and every
        // row after moved up.
        {"a lone CR before a blank row beyond the source stays apart", "a\nc\r", {{4, {"d"}}},
         "a\nc\r\rd\n"},
        {"a lone CR before a row emptied by the edit stays apart", "a\rb\nc\n",
         {{2, {std::nullopt}}}, "a\r\rc\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ExcelDocument doc = openCSV(c.source);
        for (const auto &[row, texts] : c.edits)
            setTexts(doc, row, texts);
        EXPECT_EQ(textOf(doc.save()), c.expected);
    }
}

// CSV has no cell types, so a value is saved as the text a reader would see. Each type here
// replaces one of the four source fields.
TEST(CSVDocumentSave, WritesValuesOtherThanTextAsTheyShowUnderGeneral) {
    ExcelDocument doc = openCSV("a,b,c,d\n");
    testsupport::Fields::workbook(doc).sheets.modify(0, [](Sheet &sheet) {
        sheet.setValue(CellValue::integer(7), 1, 1); // "007" entered as a number
        // General shows this number with six significant digits, and the file gets that shortened
        // form, not the full value.
        sheet.setValue(CellValue::number(*zedaridev::Decimal::parse("1234567890123")), 1, 2);
        sheet.setValue(CellValue::boolean(true), 1, 3);
        sheet.setValue(CellValue::error("#N/A"), 1, 4);
    });
    testsupport::Fields::changed(doc) = true;
    EXPECT_EQ(textOf(doc.save()), "7,1.23457E+12,TRUE,#N/A\n");
}

// Through the cell edit: typed input is classified, then saved as it shows under "General".
TEST(CSVDocumentSave, SavesCellEditsThroughTheLayout) {
    ExcelDocument doc = ExcelDocument::initFromCSV(bytesOf(fixture), sheetTemplate());
    // The typed text is classified as the number 7, so its leading zeros are gone in the saved
    // record. Text read from the file is not treated this way.
    doc.editCell(0, zedaridev::CellRef(7, 2), "007");
    EXPECT_TRUE(doc.isChanged());
    ASSERT_TRUE(doc.fitsCSV());
    EXPECT_EQ(textOf(doc.save()), replaced(fixture, "6,a,b,c\r\n", "6,7,b,c\r\n"));
    // With the old value back, row 7 matches its source record again, and the whole file returns
    // to its first bytes, although the cell was edited twice.
    doc.editCell(0, zedaridev::CellRef(7, 2), "a");
    EXPECT_EQ(textOf(doc.save()), fixture);

    // A typed date takes a date format, which CSV cannot keep.
    ExcelDocument dated = ExcelDocument::initFromCSV(bytesOf(fixture), sheetTemplate());
    dated.editCell(0, zedaridev::CellRef(3, 3), "2024-01-02");
    EXPECT_FALSE(dated.fitsCSV());
}

// UTF-16 bytes of ASCII text behind the byte-order mark of the given order.
std::string utf16Text(std::string_view ascii, bool littleEndian) {
    std::string bytes = littleEndian ? "\xFF\xFE" : "\xFE\xFF";
    // The high byte of an ASCII character is zero, so "a" becomes 61 00 in little-endian and 00 61
    // in big-endian order.
    for (const char c : ascii) {
        bytes.push_back(littleEndian ? c : '\0');
        bytes.push_back(littleEndian ? '\0' : c);
    }
    return bytes;
}

// One cell edit (B2 unless said otherwise) through the document, the saved bytes compared
// whole. Before the fix a CR-ended record between CR LF ones was saved with CR LF, the records
// ",," and "," became the first blank record's empty line, a semicolon or tab file opened as
// one column (and "1,5" split), and UTF-16 with its mark was refused.
TEST(CSVDocumentSave, EditKeepsEveryOtherRecordAndTheFileDialect) {
    // The defaults put an x into B2; cases that need another cell or text override them. The file
    // name is part of the input because a .tsv extension influences the delimiter.
    struct Case {
        std::string name;
        std::string fileName;
        std::string source;
        std::string expected;
        std::int64_t row = 2;
        std::int64_t column = 2;
        std::string typed = "x";
    };
    // A "sep=" line is not a row: after "sep=;" the record "a;b" is row 1, and an x typed into A2
    // adds "x;". When "sep=;" is the whole text, an edit in B2 also needs row 1, which is written
    // as a lone semicolon to fill the width of 2. The first record matters most for the delimiter,
    // so "1,5,6" is quoted there even though the semicolon alone would not require it. A decimal
    // comma in an untouched record, as in "1,5;2", stays unquoted.
    const std::vector<Case> cases = {
        {"mixed line endings", "mixed.csv", "a,b\r\nc,d\re,f\ng,h\r\n", "a,b\r\nc,x\re,f\ng,h\r\n"},
        {"ragged blank records", "ragged.csv", "a,b,c\n\n1,2,3\n,,\n,\ny,z\n",
         "a,b,c\n\n1,9,3\n,,\n,\ny,z\n", 3, 2, "9"},
        {"semicolons with a decimal comma", "semi.csv", "a;b\r\n1,5;2\r\n3;4\r\n",
         "a;b\r\n1,5;x\r\n3;4\r\n"},
        {"a new field that holds the delimiter is quoted", "semi.csv", "a;b\r\n1,5;2\r\n",
         "a;b\r\n1,5;\"x;y\"\r\n", 2, 2, "x;y"},
        // Before, the unquoted commas of the first record made the saved file read as a comma
        // file.
        {"a first record never reads as another dialect", "semi.csv", "x;y\n1;2\n",
         "\"1,5,6\";y\n1;2\n", 1, 1, "1,5,6"},
        // Found by fuzzing: the stray quote of the first record made the count of the saved
        // text read into the edited row and give the comma.
        {"a count that would change is kept by a sep= line", "any.csv", "a;e5,\";2\r\n05,\";22\r\n",
         "sep=;\r\na;e5,\";2\r\n\"x,\"\"y\"\"\";22;\r\n", 2, 1, "x,\"y\""},
        {"sep= line", "any.csv", "sep=;\r\na;b\r\n", "sep=;\r\na;b\r\nx;\r\n", 2, 1},
        // Found by fuzzing: a "sep=" line that was the whole text took the first new row into
        // itself.
        {"a sep= line without a line break", "any.csv", "sep=;", "sep=;\r\n;\r\n;x\r\n", 2, 2},
        // Found by fuzzing: the saved text, whose new rows hold the control character a "sep="
        // line names, was refused when opened again.
        {"a control-character delimiter", "any.csv",
         "sep=\x05\r\na\x05"
         "b\r\n",
         "sep=\x05\r\na\x05"
         "b\r\n\x05x\r\n",
         2, 2},
        // Found by fuzzing: the first row, written with the tab kept after its lone field,
        // read back as a "sep=" line.
        {"a first field sep= in a tab file", "data.tsv", "\"sep=", "\"sep=\"\t\r\n\tx"},
        {"tab by the .tsv name", "data.tsv", "a,b\tc\n1\t2\n", "a,b\tc\n1\tx\n"},
        {"UTF-16 little-endian", "wide.csv", utf16Text("a,b\r\nc,d\r\n", true),
         utf16Text("a,b\r\nc,x\r\n", true)},
        {"UTF-16 big-endian", "wide.csv", utf16Text("a;b\nc;d\n", false),
         utf16Text("a;b\nc;x\n", false)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ExcelDocument doc =
            ExcelDocument::initFromCSV(bytesOf(c.source), sheetTemplate(), c.fileName);
        // Opening and saving without an edit must give back the source, whatever its encoding,
        // mark or line endings.
        EXPECT_EQ(textOf(doc.save()), c.source);
        doc.editCell(0, zedaridev::CellRef(c.row, c.column), c.typed);
        ASSERT_TRUE(doc.fitsCSV());
        EXPECT_EQ(textOf(doc.save()), c.expected);
        // Opened under the same file name, because the extension takes part in choosing the
        // delimiter.
        const ExcelDocument reopened =
            ExcelDocument::initFromCSV(doc.save(), sheetTemplate(), c.fileName);
        // Compares shown texts, since an edit may have stored a number where reading the file
        // gives text.
        EXPECT_EQ(cellTexts(reopened), cellTexts(doc));
    }
    // The cells follow the dialect: "1,5" is one field of a semicolon file.
    const ExcelDocument semicolons =
        ExcelDocument::initFromCSV(bytesOf("a;b\r\n1,5;2\r\n"), sheetTemplate(), "semi.csv");
    EXPECT_EQ(cellTexts(semicolons).at({2, 1}), "1,5");
    // A legacy 8-bit text stays refused.
    EXPECT_EQ(refusal([] {
                  (void)ExcelDocument::initFromCSV(bytesOf("caf\xE9,b\n"), sheetTemplate(),
                                                   "latin.csv");
              }),
              notUTF8);
}

// A document fits when its one sheet holds plain values and its format is still CSV. Each case
// starts from a fresh two-cell file and adds a single thing.
TEST(CSVDocumentFit, FitsOnlyWhatCSVCanKeep) {
    struct Case {
        std::string_view name;
        std::function<void(ExcelDocument &)> edit;
        bool fits;
    };
    // Turns a change to a sheet into an edit of the document's first sheet. The change is captured
    // by value because the returned function outlives this call.
    const auto onSheet = [](std::function<void(Sheet &)> change) {
        return [change](ExcelDocument &doc) {
            testsupport::Fields::workbook(doc).sheets.modify(0, change);
        };
    };
    // Row heights and column widths are accepted although CSV text has no place for them; resizing
    // a column to read it should not block a save. The other cases would lose content or
    // formatting.
    const std::vector<Case> cases = {
        {"row heights and column widths", onSheet([](Sheet &sheet) {
             sheet.setRowHeight(30.0, 1);
             sheet.setColumnWidth(40.0, 2);
         }),
         true},
        {"a bold cell", onSheet([](Sheet &sheet) {
             Cell cell = Cell::withValue(CellValue::text("a"));
             zedaridev::CellStyle style;
             style.font.bold = true;
             cell.setStyle(style);
             sheet.setCell(cell, 1, 1);
         }),
         false},
        {"a comment thread", onSheet([](Sheet &sheet) {
             Cell cell = Cell::withValue(CellValue::text("a"));
             cell.setThread(zedaridev::CommentThread("note", "me", std::nullopt));
             sheet.setCell(cell, 1, 1);
         }),
         false},
        {"a formula", onSheet([](Sheet &sheet) {
             sheet.setValue(CellValue::formula("1+2", zedaridev::SheetFormat::xlsx), 1, 1);
         }),
         false},
        {"a second sheet",
         [](ExcelDocument &doc) {
             testsupport::Fields::workbook(doc).sheets.append(Sheet("More"));
         },
         false},
        {"merged cells",
         onSheet([](Sheet &sheet) { sheet.merge(zedaridev::CellRange(1, 1, 1, 2)); }), false},
        {"workbook formatting",
         [](ExcelDocument &doc) { testsupport::Fields::usesWorkbookFormatting(doc) = true; },
         false},
        {"saved as XLSX",
         [](ExcelDocument &doc) {
             detail::DocumentInternals::setFormat(doc, zedaridev::SheetFormat::xlsx);
         },
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ExcelDocument doc = openCSV("a,b\n");
        c.edit(doc);
        EXPECT_EQ(doc.fitsCSV(), c.fits);
    }
    ExcelDocument bold = openCSV("a,b\n");
    // Reuses the bold-cell case by its position, so a case inserted above it in the table would
    // change what is tested here.
    cases[1].edit(bold);
    // The case changed the model directly, so the flag is set by hand to have the save look at it.
    testsupport::Fields::changed(bold) = true;
    try {
        (void)bold.save();
        // Reached only when the save did not throw.
        ADD_FAILURE() << "a bold cell saved as CSV";
    } catch (const ExcelError &error) {
        // The kind differs from the invalidInput of the opening refusals: the input was fine, but
        // writing it would drop content.
        EXPECT_EQ(error.kind(), ExcelError::Kind::unsafeEdit);
        EXPECT_EQ(error.description(),
                  "This workbook holds content CSV cannot keep, such as formatting, formulas, "
                  "pictures or additional sheets. Save it as an Excel workbook.");
    }
}

// Written and read again, random texts give the cells they were read as.
TEST(CSVDocumentSave, RandomTextsWrittenThroughTheLayoutReadBackAlike) {
    // No cell is edited here, so a difference can come only from writing or reading. The cells are
    // compared and not the bytes.
    std::mt19937 random(1212);
    const std::vector<std::string> pieces = {"a", "b", ",", ",", "\"", "\r", "\n", "\r\n", " "};
    for (int round = 0; round < 2'000; ++round) {
        std::string text;
        const int length = static_cast<int>(random() % 20);
        for (int i = 0; i < length; ++i)
            text += pieces[random() % pieces.size()];
        SCOPED_TRACE(text);
        ExcelDocument doc = openCSV(text);
        // Calls the writer directly with the stored layout, which avoids the changed flag and the
        // path for unchanged documents.
        const ByteBuffer written = CSVLayout::serialize(doc.workbook().sheets[0],
                                                        *detail::DocumentInternals::csvLayout(doc));
        ASSERT_EQ(cellTexts(ExcelDocument::initFromCSV(written, sheetTemplate())),
                  cellTexts(doc));
    }
}

// ---- The corpus ----

// Every CSV file of the shared corpus opens or is refused with its sentence; an opened one
// saves unchanged to its bytes, writes the same bytes through its layout, and after one cell
// edit differs in the edited record only.
TEST(CSVDocumentCorpus, OpensOrRefusesAndSavesUnchangedAndEditedRowsAlone) {
    namespace fs = std::filesystem;
    const fs::path corpus = zedaridev::testsupport::corpusPath();
    // The corpus may be absent on a machine, and that counts as skipped, not as failed.
    if (!fs::is_directory(corpus))
        GTEST_SKIP() << "no corpus at " << corpus;
    // Manifest tags of files that are not UTF-8 text a cell can hold.
    const std::set<std::string> refusedTags = {"nul-bytes", "legacy-8bit", "utf16-no-bom",
                                               "utf32-no-bom"};
    // Files whose fields hold control characters a cell cannot hold.
    const std::set<std::string> controlCharacters = {
        "commons-csv/psql.csv",           // a backspace in a quoted field
        "csvkit/test_header_newline.csv", // vertical tab and form feed in a quoted header
    };
    // Tags of each file, keyed by its path relative to the corpus. Manifest rows with fewer than
    // six columns contribute none.
    std::map<std::string, std::set<std::string>> tags;
    for (const std::vector<std::string> &row :
         zedaridev::testsupport::readTable(corpus / "MANIFEST.tsv"))
        if (row.size() >= 6) {
            std::string list = row[5];
            // Splits the list at its commas. Past the last comma the search result is clamped to
            // the list's size, so the final tag is still taken and the next start lies beyond the
            // end. For "a,b" the starts are 0 and 2, then 4 ends the loop. An empty list gives one
            // empty tag.
            for (std::size_t start = 0; start <= list.size();) {
                const std::size_t comma = std::min(list.find(',', start), list.size());
                tags[row[0]].insert(list.substr(start, comma - start));
                start = comma + 1;
            }
        }
    int opened = 0;
    int refused = 0;
    for (const fs::directory_entry &entry : fs::recursive_directory_iterator(corpus)) {
        if (!entry.is_regular_file() || entry.path().extension() != ".csv")
            continue;
        // The generic form uses forward slashes on every platform, as the names in the set above
        // do.
        const std::string name = fs::relative(entry.path(), corpus).generic_string();
        SCOPED_TRACE(name);
        const std::string source = zedaridev::testsupport::readFileBytes(entry.path());
        bool expectRefusal = false;
        // A file missing from the manifest gets an empty set here and is expected to open.
        for (const std::string &tag : tags[name])
            expectRefusal = expectRefusal || refusedTags.contains(tag);
        std::optional<ExcelDocument> doc;
        // If opening throws, the optional stays empty, and the checks below take that as the
        // refusal.
        const std::string sentence = refusal([&] {
            doc = ExcelDocument::initFromCSV(bytesOf(source), sheetTemplate(),
                                             entry.path().filename().string());
        });
        // These files are decided by name before the tags are looked at, and they must fail for
        // their field content.
        if (controlCharacters.contains(name)) {
            EXPECT_EQ(sentence, badField);
            ++refused;
            continue;
        }
        if (!doc) {
            ++refused;
            EXPECT_TRUE(expectRefusal) << sentence;
            // Both sentences are possible: NUL bytes are valid UTF-8 and fail as field content,
            // while legacy 8-bit text fails as encoding.
            EXPECT_TRUE(sentence == notUTF8 || sentence == badField) << sentence;
            continue;
        }
        ++opened;
        EXPECT_FALSE(expectRefusal);
        EXPECT_EQ(textOf(doc->save()), source);
        ExcelDocument edited = *doc;
        // With the flag set and no cell changed, the save writes through the layout and must still
        // reproduce the source.
        testsupport::Fields::changed(edited) = true;
        EXPECT_EQ(textOf(edited.save()), source);

        // Edit the first cell of the middle record: every other record keeps its bytes.
        const CSVLayout before =
            CSVLayout::scan(bytesOf(source), nullptr, entry.path().filename().string());
        // A file without records has no middle record to edit.
        if (before.sourceRecords.empty())
            continue;
        // Record indexes count from 0 and rows from 1: of five records the middle one is index 2,
        // which is row 3.
        const std::size_t middle = before.sourceRecords.size() / 2;
        edited.editCell(0, zedaridev::CellRef(static_cast<std::int64_t>(middle) + 1, 1), "edited");
        std::vector<CSVLayout::Record> fields;
        const CSVLayout after =
            CSVLayout::scan(edited.save(), &fields, entry.path().filename().string());
        // Stops on a different count, because the loop below compares records by the same index in
        // both scans.
        ASSERT_EQ(after.sourceRecords.size(), before.sourceRecords.size());
        EXPECT_EQ(after.delimiter, before.delimiter);
        EXPECT_EQ(after.encoding, before.encoding);
        // The edited record is checked by its first field, as its other fields may be spelled
        // anew. Records not marked reusable are left out of the byte comparison; an unclosed
        // quote, for one, may have to be closed.
        for (std::size_t r = 0; r < before.sourceRecords.size(); ++r) {
            if (r == middle) {
                ASSERT_FALSE(fields[r].empty());
                EXPECT_EQ(fields[r][0], "edited");
            } else if (before.sourceRecords[r].reusable) {
                EXPECT_EQ(after.sourceRecordText(r), before.sourceRecordText(r))
                    << "record " << r + 1;
            }
        }
    }
    // Both counts must be above zero, so a corpus folder without CSV files, or with one outcome
    // only, does not pass unnoticed.
    EXPECT_GT(opened, 0);
    EXPECT_GT(refused, 0);
}

} // namespace
} // namespace excelengine
