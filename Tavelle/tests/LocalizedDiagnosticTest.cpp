/*
 * Checks how the library's diagnostics become sentences for the user. A text is matched against a
 * table of templates, its parts are cut out, parts that are diagnostics themselves are worded in
 * turn, file names are set apart, and all of it is filled into a translation or the application's
 * own wording. Many tests provoke a real refusal and compare what localizedDiagnostic makes of its
 * sentence; file failures go through localizedErrorSentence, which works from the error's fields.
 * Where a test needs translations, it creates the translator just before the checks that use them,
 * after those of the untranslated wording.
 */
#include "Tavelle/document/LocalizedDiagnostic.h"

#include "ExcelEngine/ExcelError.h"
#include "ExcelEngine/document/CellContentEdits.h"
#include "ExcelEngine/document/ExcelDocument.h"
#include "ExcelEngine/document/PackageParts.h"
#include "ExcelEngine/document/SheetReferenceRewrite.h"
#include "ExcelEngine/package/PreservingZIP.h"
#include "ExcelEngine/tests/document/DocumentFixture.h"
#include "ExcelEngine/xml/PreservingXML.h"
#include "Tavelle/document/FileAccess.h"
#include "Tavelle/document/WorkbookFile.h"
#include "Tavelle/panels/RowEditorFields.h"
#include "Tavelle/tests/support/TestTranslator.h"
#include "ZedarIdev/codec/CodecSet.h"
#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/formula/FormulaParser.h"
#include "ZedarIdev/io/FileByteSource.h"
#include "ZedarIdev/styles/CellStyle.h"
#include "ZedarIdev/tests/support/ZipTestArchive.h"
#include "ZedarIdev/workbook/Workbook.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

namespace {

using tavelle::diagnosticTemplates;
using tavelle::localizedDiagnostic;
using tavelle::matchingDiagnosticTemplate;
using tavelle::tavelletest::TestTranslator;
using zedaridev::CellRange;
using zedaridev::CellRef;

// The sentence of the library's refusal of `operation`; "accepted" when it goes through.
template <class Operation>
std::string refusalSentence(Operation &&operation) {
    // Just ExcelError is turned into text. An error of an unrelated type passes through and fails
    // the calling test instead of looking like a worded refusal.
    try {
        operation();
    } catch (const excelengine::ExcelError &error) {
        return error.description();
    }
    // This equals no expected sentence, so an operation that stops refusing fails the comparison
    // in its test.
    return std::string("accepted");
}

// The sentence of the parser's refusal of `formula`; "parsed" when it reads.
std::string refusalOfParsing(const std::string &formula) {
    try {
        (void)zedaridev::FormulaParser::parse(formula, zedaridev::SheetFormat::xlsx);
    } catch (const zedaridev::SheetError &error) {
        return error.description();
    }
    return std::string("parsed");
}

TEST(LocalizedDiagnostic, TableHoldsEveryTemplateOnceInOrder) {
    const auto &table = diagnosticTemplates();
    // ASSERT rather than EXPECT, because the checks below index up to entry 47. Adding or removing
    // a template means changing this count and, when it stands before those entries, their indices
    // too.
    ASSERT_EQ(table.size(), 86u);
    EXPECT_EQ(table[43].format, "Chart '%@' is preserved but its chart type is not rendered.");
    EXPECT_EQ(table[44].format,
              "Chart '%@' refers to a sheet that is not in this workbook; its series are shown "
              "empty.");
    // format marks each part with %@ in order of appearance, while key numbers the parts from %1,
    // so that a translation can move them or leave one out.
    EXPECT_EQ(table[45].key, "Shape '%1' is displayed with an approximate outline; source "
                             "geometry is preserved.");
    EXPECT_EQ(table[47].format, "formula syntax error at %@: %@");
    // The format has two parts, the position and the fault. A key of %2 alone drops the position
    // and makes the fault the whole sentence.
    EXPECT_EQ(table[47].key, "%2");
    // detailArguments names the parts that are diagnostics themselves. The formats are collected
    // in table order, so marking another template as having details, or reordering these, fails
    // the comparison.
    std::vector<std::string> withDetails;
    for (const auto &entry : table)
        if (!entry.detailArguments.empty())
            withDetails.push_back(entry.format);
    EXPECT_EQ(withDetails,
              (std::vector<std::string>{
                  "The SVG image could not be read: %@",
                  "The pictures and shapes of this sheet cannot be shown: %@",
                  "formula syntax error at %@: %@", "corrupted container: %@",
                  "malformed part %@: %@", "unsupported protection: %@", "unsupported: %@",
                  "invalid workbook: %@", "input/output failure: %@",
                  "The formula in the field %@ cannot be saved until it is corrected. %@"}));
}

// Each template's own instance is recognised by that template (no earlier one takes it) and,
// with no translation, comes back as it stands, or in the template's wording when it has one.
TEST(LocalizedDiagnostic, EveryTemplateMatchesATextBuiltFromIt) {
    const auto &table = diagnosticTemplates();
    for (std::size_t index = 0; index < table.size(); ++index) {
        const std::string &format = table[index].format;
        SCOPED_TRACE(format);
        std::string text;
        std::vector<std::string> arguments;
        // A file name is shown escaped and set apart, so that a line break, a tab, a
        // right-to-left override or a zero-width space in it neither breaks, reorders nor hides
        // part of the sentence. Before the fix they went in raw.
        std::vector<std::string> shown;
        // Builds two things side by side: the text as the library would make it, with raw
        // arguments, and the arguments as the application is to show them. compare stops at the
        // end of the string, so the last character is no overrun.
        for (std::size_t at = 0; at < format.size(); ++at) {
            if (format.compare(at, 2, "%@") == 0) {
                const std::string number = std::to_string(arguments.size());
                // The number makes each argument different, so swapped parts would not compare
                // equal. The line break catches a pattern that stops at line ends.
                arguments.push_back("Part " + number + "\nline\t\u202Eb\u200Bc");
                // The argument has just been added, so its index is size() - 1. A part that is no
                // file name is expected raw; a file name has its control characters spelled out as
                // escapes and stands between the isolates U+2068 and U+2069.
                shown.push_back(table[index].nameArguments.contains(arguments.size() - 1)
                                    ? "\u2068Part " + number
                                          + "\\u000Aline\\u0009\\u202Eb\\u200Bc\u2069"
                                    : arguments.back());
                text += arguments.back();
                // Steps over the @; the loop's own increment passes the %.
                ++at;
            } else {
                text += format[at];
            }
        }
        // Compares addresses, so the match must be this very entry of the one shared table. An
        // earlier, broader template that also fits the text would give another address.
        EXPECT_EQ(matchingDiagnosticTemplate(text), &table[index]);
        const auto parts = table[index].pattern.match(text);
        ASSERT_TRUE(parts);
        EXPECT_EQ(std::vector<std::string>(parts->begin(), parts->end()), arguments);
        // The library's own words come back as they stand; a reworded message in its wording.
        EXPECT_EQ(localizedDiagnostic(text), tavelle::fillPlaceholders(table[index].key, shown));
        // Every part a wording quotes is a file's name.
        for (std::size_t part = 0; part < arguments.size(); ++part) {
            // Parts count from 0 and placeholders from 1, so part 0 is looked for as “%1”.
            const std::string quoted = "“%" + std::to_string(part + 1) + "”";
            EXPECT_TRUE(table[index].key.find(quoted) == std::string::npos
                        || table[index].nameArguments.contains(part))
                << part;
        }
    }
}

struct LocalizationCase {
    const char *name;
    std::string text;
    std::string expected;
};

TEST(LocalizedDiagnostic, TranslatesKeysTemplatesAndNestedDetails) {
    // The translator is not mentioned again: creating it is enough for localizedDiagnostic to find
    // these entries. Budget is a key and also turns up below as an argument, where it is
    // translated as a detail and left alone elsewhere. The entry for xl/a.xml is a whole sentence,
    // looked up as it stands, while its template has no entry, so the same sentence about xl/b.xml
    // stays as it is.
    const TestTranslator translator({
        {"Missing package part xl/a.xml.", "Paket ohne xl/a.xml."},
        {"malformed part %1: %2", "Teil %1 fehlerhaft: %2"},
        {"corrupted container: %1", "Beh\xC3\xA4lter besch\xC3\xA4"
                                    "digt: %1"},
        {"truncated directory", "Verzeichnis abgeschnitten"},
        {"unsupported: %1", "U(%1)"},
        {"no sheet named %1", "Kein Blatt %1"},
        {"Budget", "Haushalt"},
        {"The formula in the field %1 cannot be saved until it is corrected. %2",
         "Korrigieren Sie die Formel im Feld %1. %2"},
        {"The formula in cell %1 of the sheet '%2' cannot be read, so the sheet edit cannot "
         "update it. Correct or clear that formula, then try again.",
         "Blatt %2, Zelle %1 unlesbar"},
    });
    std::string nine = "x";
    std::string eight = "unsupported: x";
    // nine ends up with nine prefixes before its x, eight with eight translated wrappers around
    // one prefix left as it was. Nesting is followed for eight levels; anything deeper keeps the
    // library's words.
    for (int level = 0; level < 9; ++level)
        nine = "unsupported: " + nine;
    for (int level = 0; level < 8; ++level)
        eight = "U(" + eight + ")";
    // The literals break off after the last hex escape because such an escape takes in every hex
    // digit that follows, and the d of the next letters is one. The case with markers shows that a
    // %1 coming from the text itself is not filled in again.
    const std::vector<LocalizationCase> cases = {
        {"a key with a translation", "Missing package part xl/a.xml.", "Paket ohne xl/a.xml."},
        {"no key, no template", "Something else entirely.", "Something else entirely."},
        {"a template without translation", "Missing package part xl/b.xml.",
         "Missing package part xl/b.xml."},
        {"nested on three levels",
         "malformed part xl/a.xml: corrupted container: truncated directory",
         "Teil xl/a.xml fehlerhaft: Beh\xC3\xA4lter besch\xC3\xA4"
         "digt: Verzeichnis abgeschnitten"},
        {"a non-detail part stays even when it is a key", "malformed part Budget: Budget",
         "Teil Budget fehlerhaft: Haushalt"},
        {"nine levels, eight translated", nine, eight},
        {"a sheet name that is a key", "no sheet named Budget", "Kein Blatt Budget"},
        {"a multi-line part", "malformed part a\nb: line one\nline two",
         "Teil a\nb fehlerhaft: line one\nline two"},
        {"arguments with markers stay as typed", "no sheet named %1 %@", "Kein Blatt %1 %@"},
        {"a translation reorders the parts",
         "The formula in cell B4 of the sheet 'Data' cannot be read, so the sheet edit cannot "
         "update it. Correct or clear that formula, then try again.",
         "Blatt Data, Zelle B4 unlesbar"},
        {"a formula refusal shows its fault alone",
         "formula syntax error at 7: corrupted "
         "container: z",
         "Beh\xC3\xA4lter besch\xC3\xA4"
         "digt: z"},
        {"a row editor field names itself around the formula's own sentence",
         tavelle::RowEditorFields::formulaRefusal("Budget", "formula syntax error at 2: x"),
         "Korrigieren Sie die Formel im Feld Budget. x"},
    };
    for (const LocalizationCase &row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(localizedDiagnostic(row.text), row.expected);
    }
}

// The sentences the library and the document layer make today, built by their own code: a
// reworded sentence there fails here.
TEST(LocalizedDiagnostic, LibrarySentencesMatchTheirTemplates) {
    using zedaridev::SheetError;
    struct Made {
        std::string sentence;
        const char *format;
    };
    const auto formulaError = [](const char *formula) {
        try {
            (void)zedaridev::FormulaParser::parse(formula, zedaridev::SheetFormat::xlsx);
        } catch (const SheetError &error) {
            return error.description();
        }
        return std::string("parsed");
    };
    // An archive of no entries: an end record alone.
    const excelengine::PreservingZIP emptyPackage(zedaridev::ByteBuffer(std::vector<std::uint8_t>{
        0x50, 0x4B, 0x05, 0x06, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    // One sheet with everything a cell edit refuses: protection, a merge and an array formula.
    const excelengine::ExcelDocument guarded = [] {
        // The obstacles lie apart, so that each cell below meets one of them: the merge covers
        // rows and columns 5 to 6, the array formula rows 2 to 3 of column 2, and the cell at 1, 1
        // is in neither.
        zedaridev::Workbook workbook = zedaridev::Workbook::initDefault();
        workbook.modifySheet(std::size_t(0), [](zedaridev::Sheet &sheet) {
            sheet.protection.enabled = true;
            sheet.setMerges({CellRange(5, 5, 6, 6)});
            sheet.modifyPrimaryTable([](zedaridev::Table &table) {
                table.setArrayFormulas({{CellRef(2, 2), CellRange(2, 2, 3, 2)}});
            });
        });
        return excelengine::ExcelDocument::initFromWorkbook(std::move(workbook));
    }();
    // On this protected sheet a locked cell is refused as locked, so the merge and array cases
    // pass false to reach their own refusals. Row 6, column 6 is in the merge but not its top-left
    // cell; row 3, column 2 is the second cell of the array.
    const auto editRefusal = [&](std::int64_t row, std::int64_t column, bool locked) {
        zedaridev::CellStyle style;
        style.protection.locked = locked;
        return refusalSentence(
            [&] { excelengine::checkCellEditable(0, row, column, style, false, guarded); });
    };
    // Packages of one stored part, each damaged in one field.
    const auto damagedPackage = [&](auto &&damage) {
        zedaridev::testsupport::TestArchive archive;
        zedaridev::testsupport::TestEntry entry;
        entry.name = "xl/a.xml";
        entry.data = "abc";
        archive.entries.push_back(entry);
        // The damage goes to the entry inside the archive. push_back has already copied the local
        // one, so changing that would have no effect.
        damage(archive.entries.back());
        const std::string bytes = archive.build();
        // Opening and reading both run inside the operation, so the sentence is caught whichever
        // of them refuses.
        return refusalSentence([&] {
            const excelengine::PreservingZIP package(zedaridev::ByteBuffer::copyOf(bytes));
            (void)package.read("xl/a.xml");
        });
    };
    using zedaridev::testsupport::TestEntry;
    // The damaged part holds three bytes: a compressed size of 500 and an offset of 1000 reach
    // past the end of the small archive, a checksum of 1 does not fit the data, and method 99 is
    // one the reader does not unpack. Rows made with SheetError's own functions need no failing
    // operation, yet still fail when the library rewords them.
    const std::vector<Made> made = {
        {damagedPackage([](TestEntry &entry) { entry.compressedSize = 500; }),
         "Truncated ZIP part %@."},
        {damagedPackage([](TestEntry &entry) { entry.offset = 1000; }),
         "ZIP size or local entry limit exceeded in %@."},
        {damagedPackage([](TestEntry &entry) { entry.crc = 1; }), "CRC mismatch in %@."},
        {damagedPackage([](TestEntry &entry) { entry.method = 99; }),
         "Encrypted or unsupported ZIP compression in %@."},
        {editRefusal(1, 1, true), "%@ is locked on a protected sheet."},
        {editRefusal(6, 6, false), "Edit the top-left cell %@ of the merged range."},
        {editRefusal(3, 2, false),
         "%@ belongs to an array formula; edit the complete array in Excel."},
        {SheetError::corruptedContainer("no end record").description(), "corrupted container: %@"},
        {SheetError::malformedPart("xl/workbook.xml", "bad: tag").description(),
         "malformed part %@: %@"},
        {SheetError::unsupportedEncryption("agile").description(), "unsupported protection: %@"},
        {SheetError::unsupportedFeature("strict").description(), "unsupported: %@"},
        {SheetError::invalidWorkbook("no sheets").description(), "invalid workbook: %@"},
        {SheetError::sheetNotFound("Data").description(), "no sheet named %@"},
        {SheetError::ioFailure("disk full").description(), "input/output failure: %@"},
        {SheetError::formulaSyntax(3, "bad").description(), "formula syntax error at %@: %@"},
        {formulaError("SUM(1"), "formula syntax error at %@: %@"},
        {tavelle::RowEditorFields::formulaRefusal("Price", formulaError("SUM(1")),
         "The formula in the field %@ cannot be saved until it is corrected. %@"},
        {excelengine::ExcelDocument::formulaNote(3),
         "Formula evaluation: %@ formula(s) use unsupported functions or references, or read "
         "the result of one that does. Each shows the value stored in the file until an edit "
         "affects it, then an error; a save then stores no value for it, and Excel calculates "
         "it on opening."},
        {refusalSentence([] {
             excelengine::ExcelDocument document =
                 excelengine::ExcelDocument::initFromWorkbook(zedaridev::Workbook::initDefault());
             document.editCell(0, CellRef(2, 6), "=[@Qty]*2");
         }),
         "%@ is outside every table, so the reference %@ has no table row to read; put the "
         "table's name before it or enter the formula inside the table."},
        {refusalSentence([&] { (void)emptyPackage.read("xl/missing.xml"); }),
         "Missing package part %@."},
        {refusalSentence([&] {
             // emptyPackage is const and replace changes a package, so the attempt is made on a
             // copy.
             excelengine::PreservingZIP copy = emptyPackage;
             copy.replace("xl/missing.xml", zedaridev::ByteBuffer());
         }),
         "Cannot replace missing part %@."},
    };
    for (const Made &row : made) {
        SCOPED_TRACE(row.sentence);
        const auto *entry = matchingDiagnosticTemplate(row.sentence);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->format, row.format);
    }
    // The parser's detail is itself a template's instance.
    const std::string syntax = formulaError("SUM(1");
    // The match is dereferenced without a check of its own: the same sentence is a row of the list
    // above, and the test ends there when a row finds no template.
    const auto parts = matchingDiagnosticTemplate(syntax)->pattern.match(syntax);
    ASSERT_TRUE(parts);
    // Part 0 is the position and part 1 the fault. Because the fault matches a template of its
    // own, it can be worded and translated apart from the sentence around it.
    const auto *detail = matchingDiagnosticTemplate((*parts)[1]);
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->format, "expected ) in call to %@");
}

// Every refusal of a file that no window opens, as the library words it, reaches the opening
// alert through the table: each must come out as a complete sentence of the application that
// names no library, registry or file structure.
TEST(LocalizedDiagnostic, WordsEveryRefusalOfAFileOfAnotherKind) {
    using zedaridev::SheetError;
    // The library's own list of reasons is walked, so a reason added there is tested without a
    // change here and fails while the table has no wording for it.
    std::vector<SheetError> refusals;
    for (const zedaridev::UnopenableInput reason : zedaridev::allUnopenableInputs)
        refusals.push_back(SheetError::unopenable(reason));
    refusals.push_back(SheetError::noCodec(zedaridev::SheetFormat::ods));
    refusals.push_back(SheetError::noCodec(zedaridev::SheetFormat::numbers));
    refusals.push_back(SheetError::unrecognizedFormat());
    refusals.push_back(SheetError::corruptedContainer("the file is empty"));
    // These are searched as substrings and with their case, so container also catches containers.
    // The last entry is the em dash.
    const char *const unsaid[] = {"CodecSet", "codec",        "product", "DovevADAZ",
                                  "ZavurOZU", "RuzudOrevuvu", "Corvane", "OLE",
                                  "BIFF",     "container",    "\u2014"};
    for (const SheetError &refusal : refusals) {
        const std::string library = refusal.description();
        SCOPED_TRACE(library);
        const std::string shown = localizedDiagnostic(library);
        // A text without a template comes back as it went in, so equality would mean that the
        // table does not word this refusal.
        EXPECT_NE(shown, library);
        // rfind with a start of 0 can match at index 0 alone, which makes this a test of the
        // prefix.
        EXPECT_EQ(shown.rfind("This file ", 0), 0u) << shown;
        EXPECT_EQ(shown.back(), '.') << shown;
        for (const char *word : unsaid)
            EXPECT_EQ(shown.find(word), std::string::npos) << word << " in " << shown;
    }

    // The wording is the translation key.
    const TestTranslator translator(std::map<std::string, std::string>{
        {"This file is empty and cannot be opened.", "Diese Datei ist leer."}});
    // The library's sentence leads to the table's wording first, and that wording is then looked
    // up. A translator needs no entry for the library's own words.
    EXPECT_EQ(
        localizedDiagnostic(SheetError::corruptedContainer("the file is empty").description()),
        "Diese Datei ist leer.");
}

// The refusals of sheet edits, as the library words them: the edit gate's of a sheet without
// its relationship gets the application's wording, and a rename or delete stopped by a
// formula it cannot read is an instance of the table's template for where the formula stands,
// so a translation reaches it.
TEST(LocalizedDiagnostic, WordsTheRefusalsOfSheetEdits) {
    const std::string missing =
        refusalSentence([] { (void)excelengine::WorkbookPartPaths{}.sheetPath(0); });
    const std::string shown = localizedDiagnostic(missing);
    EXPECT_NE(shown, missing);
    // Just the advice is compared, so the rest of the sentence can be reworded without touching
    // this test.
    EXPECT_NE(shown.find("save it as a new .xlsx file and edit that copy."), std::string::npos)
        << shown;

    struct Case {
        std::string part;
        excelengine::RewrittenPart where;
        std::string format;
    };
    const excelengine::RewrittenPart worksheet{"xl/worksheets/sheet1.xml", "Report"};
    // One formula, Data!A1+ with its last operand missing, stands in four places, and the place
    // decides the template. A cell is named by its r attribute and its sheet, a rule by its sheet
    // alone, a defined name by its name attribute, and a chart formula by the path of its part.
    const std::vector<Case> cases = {
        {"<row r=\"4\"><c r=\"B4\"><f>Data!A1+</f></c></row>", worksheet,
         "The formula in cell %@ of the sheet '%@' cannot be read, so the sheet edit cannot "
         "update it. Correct or clear that formula, then try again."},
        {"<cfRule><formula>Data!A1+</formula></cfRule>", worksheet,
         "A conditional format or data validation formula on the sheet '%@' cannot be read, so "
         "the sheet edit cannot update it. Correct or remove that rule, then try again."},
        {"<definedName name=\"Total\">Data!A1+</definedName>",
         {"xl/workbook.xml", std::nullopt},
         "The defined name '%@' has a formula that cannot be read, so the sheet edit cannot "
         "update it. Correct or delete that name, then try again."},
        {"<c:f>Data!A1+</c:f>",
         {"xl/charts/chart1.xml", std::nullopt},
         "A formula in the part %@ cannot be read, so the sheet edit cannot update it. Open the "
         "workbook in Excel, save it again and try again on that copy."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.part);
        // The wrapper gives each fragment a single root element, and each case gets a fresh tree,
        // as the edit is handed the root itself.
        excelengine::PreservingXML tree(
            zedaridev::ByteBuffer::copyOf("<part>" + c.part + "</part>"));
        // The formulas refer to Data, one of the names handed to the edit, so the edit has to read
        // them and meets the missing operand.
        const std::string sentence = refusalSentence([&] {
            excelengine::editAllHyperlinkLocations(tree.root, {"Data", "Input"}, c.where);
        });
        const auto *entry = matchingDiagnosticTemplate(sentence);
        ASSERT_NE(entry, nullptr) << sentence;
        EXPECT_EQ(entry->format, c.format);
    }
}

// The failures to read or write a file come out as sentences that name the file and its folder
// whole, whatever words the names hold, say what to do and keep the system's reason; they are
// worded from the error's fields, never by taking its sentence apart. Before, "Budget in
// EUR.xlsx" gave the folder "EUR.xlsx in books" and "Budget: Q1.xlsx" the file "Budget".
/// Limits the size of the files this process writes, so that a longer write fails with
/// EFBIG (the signal that would end the process instead is ignored meanwhile).
class TooLargeForTheProcess {
public:
    // The limit and the signal's handling belong to the whole process, so an object should live no
    // longer than the one write under test.
    explicit TooLargeForTheProcess(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &m_limit);
        // Set before the limit is lowered, because the default action of SIGXFSZ ends the process
        // and a write in between could trigger it.
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        // Just the soft limit goes down. The hard limit is kept, since a process without
        // privileges could not raise it again in the destructor.
        const rlimit lower{bytes, m_limit.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &lower);
    }
    // The limit goes back up before the handler returns, so at no time is it lowered while the
    // signal can end the process.
    ~TooLargeForTheProcess() {
        ::setrlimit(RLIMIT_FSIZE, &m_limit);
        std::signal(SIGXFSZ, m_handler);
    }

private:
    rlimit m_limit{};
    void (*m_handler)(int) = nullptr;
};

TEST(LocalizedDiagnostic, WordsFileFailuresForTheUser) {
    using Fault = zedaridev::SheetError::FileFault;
    // Words the caught error object itself, not its text. The word succeeded equals no expected
    // sentence, so a save that goes through fails its case.
    const auto failure = [](auto &&operation) -> std::string {
        try {
            operation();
        } catch (const std::exception &error) {
            return tavelle::localizedErrorSentence(error);
        }
        return std::string("succeeded");
    };
    // Builds a failure that is hard to cause for real, such as a full disk, from its fields. The
    // text handed to ioFailure appears in no expected sentence, which shows that the wording comes
    // from the fields.
    const auto fault = [](Fault value) {
        return tavelle::localizedErrorSentence(
            zedaridev::SheetError::ioFailure("not read by the application", std::move(value)));
    };
    // Deletes the folder and what is in it when the test ends, also after a failed ASSERT.
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const std::filesystem::path folder = scratch.path().toStdString();
    // This folder is not created, so saves into it fail. Its name holds " in " and ": ", which
    // would mislead wording that split a sentence at such words.
    const std::filesystem::path nowhere = folder / "no-such-folder in books: here";
    // The target elsewhere.xlsx is not created either, so the link points to nothing; making a
    // link does not need its target.
    std::filesystem::create_symlink(folder / "elsewhere.xlsx", folder / "link.xlsx");
    // The temporary stream closes the file at the end of the statement, so the file exists before
    // the link to it is made.
    std::ofstream(folder / "there.xlsx") << "theirs";
    std::filesystem::create_symlink(folder / "there.xlsx", folder / "linked.xlsx");
    std::filesystem::path deep = folder;
    // 25 folder names of 200 characters, each with its separator, add 5,025 characters, past the
    // 4,096 Linux allows for a path. Each name stays within the usual 255, so it is the path that
    // is refused and not a name.
    for (int level = 0; level < 25; ++level)
        deep /= std::string(200, 'd');
    const std::string newline = "Budget\nQ1.xlsx";
    const std::string reversed = "Budget \u202Excod.xlsx";
    struct Case {
        const char *name;
        std::string shown;
        std::string expected;
    };
    // The failures happen while this list is built; the loop after it compares strings. A fault's
    // fields are the step, the file, the folder, the system's error number and, for keptAside, the
    // name the entry was left at. Step and number decide the wording together: on replace, EPERM
    // gets the general sentence, while EROFS and EISDIR have their own.
    const std::vector<Case> cases = {
        {"missing file", failure([] { zedaridev::FileByteSource source("Budget: Q1.xlsx"); }),
         "“\u2068Budget: Q1.xlsx\u2069” cannot be read (No such file or directory). Check that the "
         "file "
         "exists and that you may read it."},
        {"folder that cannot be written", failure([&] {
             zedaridev::storeAtomically(nowhere / "Budget in EUR.xlsx", zedaridev::ByteBuffer());
         }),
         "“\u2068Budget in EUR.xlsx\u2069” cannot be saved because the folder "
         "“\u2068no-such-folder in books: "
         "here\u2069” cannot be written to (No such file or directory). The file on disk is "
         "unchanged; choose File > Save Copy to save your changes in another folder."},
        {"path past the system's limit",
         failure([&] { zedaridev::storeAtomically(deep / "long.xlsx", zedaridev::ByteBuffer()); }),
         "“\u2068long.xlsx\u2069” cannot be saved because the path to it is longer than the system "
         "allows. "
         "The file on disk is unchanged; choose File > Save Copy and save it in a folder with a "
         "shorter path."},
        {"copy onto a link", failure([&] {
             zedaridev::storeAtomically(folder / "linked.xlsx", zedaridev::ByteBuffer());
         }),
         "“\u2068linked.xlsx\u2069” is a link to another file, so nothing was saved over it. The "
         "link and the "
         "file it points to are unchanged; choose another name or folder."},
        // Before, named a link to another file too.
        {"copy onto a link to nothing", failure([&] {
             zedaridev::storeAtomically(folder / "link.xlsx", zedaridev::ByteBuffer());
         }),
         "“\u2068link.xlsx\u2069” is a link that points to nothing, so nothing was saved over it. "
         "The link is unchanged; choose another name or folder, or remove the link and save "
         "again."},
        {"folder in place",
         failure([&] { zedaridev::storeAtomically(folder, zedaridev::ByteBuffer()); }),
         "“\u2068" + folder.filename().string()
             + "\u2069” was not saved because a folder of that name is now where the file was. The "
               "folder is unchanged; choose File > Save Copy to save your changes under another "
               "name or in another folder."},
        {"name too long", failure([&] {
             // 300 letters and the ending make 305 characters, over the 255 that common Linux file
             // systems allow. The folder exists, so the name alone is at fault.
             zedaridev::storeAtomically(folder / (std::string(300, 'n') + ".xlsx"),
                                        zedaridev::ByteBuffer());
         }),
         "“\u2068" + std::string(300, 'n')
             + ".xlsx\u2069” cannot be saved because its name is longer than the disk it is on "
               "allows. "
               "Choose File > Save Copy and give the file a shorter name."},
        {"replace refused", fault({Fault::Step::replace, "Budget: Q1.xlsx", {}, EPERM}),
         "“\u2068Budget: Q1.xlsx\u2069” could not be replaced by the saved version (Operation not "
         "permitted). The file on disk is unchanged; choose File > Save Copy to save your "
         "changes elsewhere."},
        {"disk full beside", fault({Fault::Step::writeBeside, newline, "books", ENOSPC}),
         "“\u2068Budget\\u000AQ1.xlsx\u2069” could not be saved (No space left on device). The "
         "file on disk is unchanged; free some disk space, or choose File > Save Copy to save "
         "your changes elsewhere."},
        // Each cause of a failed write has its own advice; before, all of them were told to
        // free some disk space.
        {"quota used up", fault({Fault::Step::write, reversed, {}, EDQUOT}),
         "“\u2068Budget \\u202Excod.xlsx\u2069” could not be saved because your disk quota is "
         "used up (Disk quota exceeded). The file on disk is unchanged; delete some of your "
         "files, or choose File > Save Copy to save your changes elsewhere."},
        // Past the limit this process was started with, which the sentence names, rather than
        // blaming the disk as it did before.
        {"past the process's size limit",
         [&] {
             // The enclosing lambda ends the limit with this one save. 8,192 bytes against 4,096
             // fail with EFBIG, and the sentence is worded while the limit still holds, which is
             // where its 4 KB comes from. The next case carries the same EFBIG after the earlier
             // limit is back, and blames the disk.
             const TooLargeForTheProcess limit(4096);
             return failure([&] {
                 zedaridev::storeAtomically(folder / "big.xlsx",
                                            zedaridev::ByteBuffer(std::vector<std::uint8_t>(8192)));
             });
         }(),
         "“\u2068big.xlsx\u2069” could not be saved because it would be larger than 4 KB, the "
         "limit on the size of the files this program may write, set where it was started "
         "(ulimit -f). The file on disk is unchanged and your changes are still in the window; "
         "raise the limit, for example with “prlimit --fsize=unlimited --pid "
             + std::to_string(::getpid()) + "”, and save again."},
        {"too large for the disk", fault({Fault::Step::write, "big.xlsx", {}, EFBIG}),
         "“\u2068big.xlsx\u2069” could not be saved because it is larger than the disk it is on "
         "allows for one file (File too large). The file on disk is unchanged; choose File > "
         "Save Copy to save your changes on another disk."},
        {"disk error", fault({Fault::Step::write, "a.xlsx", {}, EIO}),
         "“\u2068a.xlsx\u2069” could not be saved because the disk it is on reported an error "
         "(Input/output error). The file on disk is unchanged; check that the disk is still "
         "there, or choose File > Save Copy to save your changes elsewhere."},
        {"read-only disk", fault({Fault::Step::replace, "a.xlsx", {}, EROFS}),
         "“\u2068a.xlsx\u2069” could not be saved because the disk or folder it is on cannot be "
         "written to (Read-only file system). The file on disk is unchanged; choose File > Save "
         "Copy to save your changes elsewhere."},
        {"folder put in place during the save", fault({Fault::Step::replace, "a.xlsx", {}, EISDIR}),
         "“\u2068a.xlsx\u2069” was not saved because a folder of that name is now where the file "
         "was. The folder is unchanged; choose File > Save Copy to save your changes under "
         "another name or in another folder."},
        // The hidden name the entry was left at is the one thing the user needs to find it.
        {"entry left aside",
         fault({Fault::Step::keptAside,
                "Budget: Q1.xlsx",
                {},
                EACCES,
                ".Budget: Q1.xlsx.corvane-0C9F2E8A-4D1B-4B7E-9A53-2F6D8C1E7B40"}),
         "While “⁨Budget: Q1.xlsx⁩” was being saved, the file or folder found at its "
         "name was moved aside and could not be put back (Permission denied). It is now named "
         "“⁨.Budget: Q1.xlsx.corvane-0C9F2E8A-4D1B-4B7E-9A53-2F6D8C1E7B40⁩” in the "
         "same folder; rename it to keep it. Your changes are still in the window; save again "
         "once that is done."},
        {"cannot create", fault({Fault::Step::openForWriting, "a for writing.xlsx", {}, EACCES}),
         "“\u2068a for writing.xlsx\u2069” cannot be written. The file on disk is unchanged; check "
         "that you "
         "may write to it, or choose File > Save Copy to save your changes elsewhere."},
        {"kept changing", fault({Fault::Step::changing, "data.csv", {}, 0}),
         "“\u2068data.csv\u2069” kept changing while it was being read, so it was not opened. Wait "
         "until the "
         "program writing it has finished, then open it again."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.shown, c.expected);
    }
    // The sentences that reach the application as text alone still read with one name, whole.
    EXPECT_EQ(localizedDiagnostic(zedaridev::SheetError::ioFailure(
                                      "Budget: in.xlsx kept changing while it was read")
                                      .description()),
              "“\u2068Budget: in.xlsx\u2069” kept changing while it was being read, so it was not "
              "opened. "
              "Wait until the program writing it has finished, then open it again.");
    // %1 is the file and %3 the system's reason. %2 does not occur in this key and the numbers do
    // not close up, so a translation has to keep %3.
    const TestTranslator translator(std::map<std::string, std::string>{
        {"“%1” cannot be read (%3). Check that the file exists and that you may read it.",
         "„%1“ ist nicht lesbar (%3)."}});
    EXPECT_EQ(failure([] { zedaridev::FileByteSource source("Budget: Q1.xlsx"); }),
              "„\u2068Budget: Q1.xlsx\u2069“ ist nicht lesbar (No such file or directory).");
}

// A save whose temporary file was swapped or removed names the file whole, whatever its name
// holds (" in ", ": ", a line break, a bidirectional control), and says what was found.
TEST(LocalizedDiagnostic, WordsASaveWhoseTemporaryFileWasReplaced) {
    // The list holds character pointers, so each name becomes a string for its pass. The last name
    // contains words that also follow the name in the library's sentence; a match ending the name
    // at their first occurrence would cut it short.
    for (const std::string name : {"Budget in EUR.xlsx", "Budget: Q1.xlsx", "two\nlines.xlsx",
                                   "a \u202Ereversed\u202C name, which was left as it was.xlsx"}) {
        SCOPED_TRACE(name);
        const std::string library =
            zedaridev::SheetError::temporaryFileReplaced("/shared/books/" + name,
                                                         "was replaced by a symbolic link")
                .description();
        // The error is given a full path, but its sentence names the last component alone.
        EXPECT_EQ(library, "save abandoned: the temporary file was replaced by a symbolic link "
                           "before it could replace "
                               + name + ", which was left as it was");
        EXPECT_EQ(localizedDiagnostic(library),
                  "“" + tavelle::isolatedName(name)
                      + "” was not saved because the temporary file written beside it was "
                        "replaced by a symbolic link before it could take the file's place; "
                        "another program or user may be changing that folder. The file on disk "
                        "is unchanged; save again, or choose File > Save Copy to save your "
                        "changes in another folder.");
    }
    // The folder left out of the sentence is still in path(), so code that needs it must take it
    // from the error and not from the text.
    const zedaridev::SheetError error =
        zedaridev::SheetError::temporaryFileReplaced("/shared/books/Budget.xlsx", "was removed");
    EXPECT_EQ(error.kind(), zedaridev::SheetError::Kind::temporaryFileReplaced);
    EXPECT_EQ(error.path(), "/shared/books/Budget.xlsx");
    EXPECT_EQ(error.detail(), "was removed");
}

// A save to a name where no file stood says that nothing was made there, not that a file on
// disk is unchanged; one never saved is told to choose File > Save. Before, every refusal of a
// first save spoke of an unchanged file on disk.
TEST(LocalizedDiagnostic, FitsASaveRefusalToWhatStoodAtTheName) {
    using Fault = zedaridev::SheetError::FileFault;
    const auto refusal = [](Fault value, const tavelle::SaveSituation &situation) {
        return tavelle::localizedErrorSentence(
            zedaridev::SheetError::ioFailure("not read by the application", std::move(value)),
            situation);
    };
    struct Case {
        const char *name;
        Fault fault;
        // The first flag says that a file stood at the name, the second that the workbook has not
        // been saved before.
        tavelle::SaveSituation situation;
        std::string expected;
    };
    // The first two cases share one fault and differ in the first flag alone, which swaps the
    // unchanged file for no file made. The third sets the second flag, and its advice names File >
    // Save in place of File > Save Copy.
    const Case cases[] = {
        {"disk full over the own file", {Fault::Step::write, "a.xlsx", {}, ENOSPC}, {true, false},
         "“\u2068a.xlsx\u2069” could not be saved (No space left on device). The file on disk "
         "is unchanged; free some disk space, or choose File > Save Copy to save your changes "
         "elsewhere."},
        {"disk full at a new name", {Fault::Step::write, "a.xlsx", {}, ENOSPC}, {false, false},
         "“\u2068a.xlsx\u2069” could not be saved (No space left on device). No file was made "
         "there; free some disk space, or choose File > Save Copy to save your changes "
         "elsewhere."},
        {"first save into a folder it cannot write",
         {Fault::Step::writeBeside, "a.xlsx", "books", EACCES},
         {false, true},
         "“\u2068a.xlsx\u2069” cannot be saved because the folder “\u2068books\u2069” cannot "
         "be written to (Permission denied). No file was made there; choose File > Save to "
         "save your changes in another folder."},
        {"quota at a new name", {Fault::Step::write, "a.xlsx", {}, EDQUOT}, {false, false},
         "“\u2068a.xlsx\u2069” could not be saved because your disk quota is used up (Disk "
         "quota exceeded). No file was made there; delete some of your files, or choose File > "
         "Save Copy to save your changes elsewhere."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(refusal(c.fault, c.situation), c.expected);
    }
    // The whole sentence has an entry just in its unchanged-file form. It is translated in that
    // form, and then the translated phrase about the unchanged file is exchanged for the one about
    // no file. The translated sentence holds that phrase word for word, which the exchange needs.
    const TestTranslator translator(std::map<std::string, std::string>{
        {"The file on disk is unchanged", "Die Datei ist unverändert"},
        {"No file was made there", "Dort wurde keine Datei angelegt"},
        {"“%1” could not be saved (%3). The file on disk is unchanged; free some disk space, or "
         "choose File > Save Copy to save your changes elsewhere.",
         "„%1“ wurde nicht gespeichert (%3). Die Datei ist unverändert."}});
    EXPECT_EQ(refusal({Fault::Step::write, "a.xlsx", {}, ENOSPC}, {false, false}),
              "„\u2068a.xlsx\u2069“ wurde nicht gespeichert (No space left on device). Dort "
              "wurde keine Datei angelegt.");
}

// Every fault the formula parser finds in a typed formula reaches the user as the table's
// sentence of what is wrong and what to do: the function or the text at the fault where the
// parser names it, never its position, its terms or its own words.
TEST(LocalizedDiagnostic, WordsEveryRefusalOfATypedFormula) {
    struct Case {
        std::string typed;
        std::string sentence;
    };
    // 65 pairs of parentheses are one level more than the 64 allowed.
    const std::string tooDeep = "=" + std::string(65, '(') + "1" + std::string(65, ')');
    // A number at fault is quoted as the parser reads it: 2.5E308 comes without its minus sign,
    // which is an operator, and the "1e400" before it is a text and passes. Both 1e400 and 2.5E308
    // exceed the largest double, about 1.8E308. The 5,000 percent signs go past 4,096 chained
    // operations while the formula stays below the 8,192 characters typing allows.
    const std::vector<Case> cases = {
        {"=SUM(1 2)", "An argument of SUM is followed by something other than a comma or a "
                      "closing parenthesis. Separate the arguments of SUM with commas and close "
                      "them with \")\"."},
        {"=(1 2)", "Values inside parentheses in the formula have no operator between them, or "
                   "the parenthesis is not closed. Join the values with an operator and close "
                   "the parenthesis with \")\"."},
        {"=1+", "A value is missing from the formula, or an operator, comma or parenthesis "
                "stands where a value belongs. Add the missing value or remove the extra sign."},
        {"=1,2", "The formula goes on after it is complete, for example with an extra closing "
                 "parenthesis or two values with no operator between them. Remove the extra part "
                 "or add the missing operator."},
        {"=5[2", "The character \"[\" cannot be used in this formula. Remove it, or put text "
                 "between double quotes."},
        {"=\"abc", "A text in the formula has no closing double quote. End the text with \"."},
        {"=#FOO!", "The formula holds an error value that does not exist. Use one such as #N/A, "
                   "#VALUE! or #DIV/0!, or remove it."},
        {"=1e999", "The number 1e999 in the formula is too large or too small. Enter a number a "
                   "worksheet can hold."},
        // Past the largest double, as a saved file could not hold it.
        {"=1e400", "The number 1e400 in the formula is too large or too small. Enter a number a "
                   "worksheet can hold."},
        {"=SUM(A1,\"1e400\",-2.5E308)", "The number 2.5E308 in the formula is too large or too "
                                        "small. Enter a number a worksheet can hold."},
        {"='My Sheet'A1", "A sheet name in single quotes must be followed by \"!\" and a cell, "
                          "such as 'My Sheet'!A1."},
        {"=SUM(Jan:Mar!A1)", "A reference across several sheets, such as Jan:Mar!A1, cannot be "
                             "entered. Refer to each sheet on its own, such as "
                             "Jan!A1+Feb!A1+Mar!A1."},
        {"=Sheet1!", "A sheet name or \"$\" in the formula is not followed by a cell or a name. "
                     "Complete the reference, such as Sheet1!A1 or $A$1."},
        {"={1,2", "An array constant in the formula has no closing brace. End it with \"}\"."},
        {"={A1}", "An array constant in braces can hold only numbers, texts, TRUE, FALSE and "
                  "error values. Replace the references or calculations in it with values."},
        {tooDeep, "The formula nests parentheses, functions or operators more than 64 levels "
                  "deep. Simplify it, for example by working out part of it in another cell."},
        {"=1" + std::string(5000, '%'), "The formula chains more than 4096 operations. Split it "
                                        "into smaller formulas in several cells."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed.substr(0, 20));
        std::string refusal = "accepted";
        // The formula goes in the way typed input does, not through the parser alone. When nothing
        // is thrown, refusal stays accepted and the comparison fails.
        try {
            (void)excelengine::classifyCellInput(c.typed, false);
        } catch (const zedaridev::SheetError &error) {
            refusal = error.what();
        }
        const std::string shown = localizedDiagnostic(refusal);
        EXPECT_EQ(shown, c.sentence) << refusal;
        // Words of the parser's own vocabulary, which would show that part of its sentence got
        // through unworded.
        for (const char *word : {"syntax", "expected", "token", "unterminated", "literal"})
            EXPECT_EQ(shown.find(word), std::string::npos) << word;
    }

    // Two faults no typed formula can reach: more parts than the parser reads (typing stops at
    // 8,192 characters), and a function name without "(" (the tokenizer reads a name followed
    // by "(" as a function, and only then).
    std::string manyParts = "=1";
    // The first 1 and 50,000 pairs of + and 1 make 100,001 parts, one over the limit, not counting
    // the equals sign.
    for (int part = 0; part < 50'000; ++part)
        manyParts += "+1";
    // The long formula also chains far more than 4,096 operations, yet its sentence must speak of
    // the parts, so that limit has to be reported first. The second row builds its error directly,
    // and the position 4 is left out of the sentence.
    const std::vector<std::pair<std::string, std::string>> untyped = {
        {refusalOfParsing(manyParts), "The formula has more than 100000 parts. Split it into "
                                      "smaller formulas in several cells."},
        {zedaridev::SheetError::formulaSyntax(4, "expected ( after SUM").description(),
         "The function SUM must be followed by its arguments in parentheses, such as SUM(A1)."},
    };
    for (const auto &[refusal, sentence] : untyped)
        EXPECT_EQ(localizedDiagnostic(refusal), sentence) << refusal;
}

// The refusals an edit meets when the package cannot be rewritten safely, which also keep a
// workbook open for viewing only, as the library words them: each reaches the user in the
// application's words.
TEST(LocalizedDiagnostic, WordsTheRefusalsOfAPackageThatCannotBeEdited) {
    using namespace excelengine::testsupport;
    const auto parsed = [](const std::string &bytes) {
        return refusalSentence(
            [&] { excelengine::PreservingXML tree(zedaridev::ByteBuffer::copyOf(bytes)); });
    };
    // Each call starts from a fresh set of parts and changes it before the document is opened.
    // Opening and editing both run inside the operation; the edit is needed because a workbook
    // that can still be viewed may open and be refused just when it is changed.
    const auto editedWith = [](const std::function<void(Parts &)> &change) {
        Parts parts = workbookParts({""});
        change(parts);
        return refusalSentence([&] {
            excelengine::ExcelDocument document = openedDocument(parts);
            document.editCell(0, CellRef(1, 1), "1");
        });
    };
    std::string nested;
    for (int level = 0; level < 200; ++level)
        nested.insert(nested.size() / 2, "<a></a>");
    // Expected for a tag that breaks off, an element left open and one closed under another name:
    // the user is told the same for all three.
    const std::string damaged = "Part of the file is damaged and cannot be read. Save the file "
                                "again in the program that made it.";
    // The signature case needs no real signature, as a part stored under that path is enough for
    // the refusal.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {parsed(""), "Part of the file is empty where content was expected. Save the file again "
                     "in the program that made it."},
        {parsed("<a"), damaged},
        {parsed("<a>"), damaged},
        {parsed("<a></b>"), damaged},
        {parsed("<!DOCTYPE a [<!ENTITY x 'y'>]><a/>"),
         "Part of the file declares a document type, which is not read for safety. Save the "
         "file again in the program that made it."},
        {parsed(nested),
         "Part of the file nests its content too deeply to be read safely. Save the file again "
         "in the program that made it."},
        {parsed(std::string("\xFF\xFE<\0a\0/\0>\0", 8)),
         "Part of this workbook is stored as UTF-16 text, which cannot be edited. Save it again "
         "in Excel or LibreOffice and edit that copy."},
        {editedWith([](Parts &parts) { parts["_xmlsignatures/sig1.xml"] = "<x/>"; }),
         "This workbook has a digital signature that any change would break. Remove or renew "
         "the signature in Excel first."},
        {editedWith([](Parts &parts) {
             std::string &workbook = parts["xl/workbook.xml"];
             // The text searched for is 10 characters long, so the declaration goes in right
             // behind its space and brings a space of its own to stay apart from the next
             // attribute. The root tag must be written with exactly that name and space to be
             // found.
             workbook.insert(workbook.find("<workbook ") + 10,
                             "xmlns:s=\"http://purl.oclc.org/ooxml/spreadsheetml/main\" ");
         }),
         "This workbook is saved in the Strict Open XML format, which cannot be edited. Save it "
         "in Excel as an Excel Workbook (.xlsx) and edit that copy."},
    };
    for (const auto &[refusal, sentence] : cases) {
        SCOPED_TRACE(refusal);
        EXPECT_EQ(localizedDiagnostic(refusal), sentence);
    }
}

} // namespace
