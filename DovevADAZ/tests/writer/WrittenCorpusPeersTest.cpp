// Every package of the corpus that the reader opens, written again and read by other programs:
// openpyxl must see the model's values, number formats, merges, panes, filters, validations,
// rules, tables, names and properties; Gnumeric's ssconvert must convert each to CSV with the
// model's values and no warning of its own; LibreOffice's conversion, made by hand, is
// committed as a table that the model is held to. The packages and a dump of the model are
// written once, and one script run per reader holds them all (scripts/
// interop-corpus-read-back.py); the tests hold its differences to the named exceptions below.
#include "DovevADAZ/XLSXCodec.h"
#include "DovevADAZ/tests/writer/PeerLines.h"
#include "DovevADAZ/tests/writer/ReadableCorpusPackages.h"
#include "DovevADAZ/writer/WorkbookWriter.h"
#include "ZedarIdev/tests/support/TestData.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <fnmatch.h>
#include <unistd.h>

namespace dovevadaz {
namespace {

namespace fs = std::filesystem;

/// A difference a reader shows that is not the writer's: the reader, the package ("*" for
/// every package), the kind of difference, a text its detail contains ("" for any) and why.
struct PeerException {
    // Compared exactly with the names the test loops over: "openpyxl", "ssconvert" and
    // "soffice-table". A row with another spelling would match no difference and would not be
    // reported as unneeded either. The fields are views, so they have to point at literals or
    // constants that outlive the table, not at temporary strings.
    std::string_view reader;
    std::string_view package;
    // Compared exactly with the second column of the output. "skipped" has a second use: it also
    // becomes a --skip argument on the openpyxl command line.
    std::string_view what;
    // An fnmatch pattern that has to cover the whole detail, so a text in the middle needs "*" on
    // both sides. A "?" stands for one character, as in "read ? *", where it takes the place of a
    // single type letter.
    std::string_view detail;
    std::string_view reason;
};

// Reasons shared by several packages.
constexpr std::string_view volatileFunctions =
    "its formulas call TODAY, NOW, RAND or RANDBETWEEN, which Gnumeric calculates again on "
    "loading";
// Shared by rows for "*", as the warnings depend on pivot parts and not on one package. Each such
// row still has to match at least one line somewhere in the corpus.
constexpr std::string_view pivotCachePerTable =
    "each pivot table is written from the model with a cache of its own and every cache is "
    "listed in the workbook, so Gnumeric's warnings about the pivot elements it does not model "
    "come once per cache, more often than for the original";
// Its rows name their packages one by one, so the same theme warning from another package is still
// a failure.
constexpr std::string_view strictTheme =
    "the kept theme part is Strict DrawingML, copied as stored into a Transitional package, "
    "and Gnumeric reads no theme there (the Strict original, which it reads whole, or not at "
    "all, gives no such warning)";
// Most of its rows limit the pattern to one subject, such as DrawingML or an extension, so a new
// kind of warning from the same package is not covered by them.
constexpr std::string_view strictOriginal =
    "the original is Strict, which openpyxl does not read, so its warnings cannot be told "
    "apart; the warning is about what the package keeps of the original";
// The patterns used with this reason start with "*" and have no "*" at the end: the quoted formula
// may vary, the closing words of the warning may not.
constexpr std::string_view formulaSpelling =
    "Gnumeric refuses these structured references in the original too, but its warning quotes "
    "the formula, which the writer spells from the parsed formula (no spaces after commas, no "
    "redundant parentheses, function names in upper case)";
// The rows with this reason accept any warning from their package, since there is no list for the
// original to compare with; values and formulas are still checked.
constexpr std::string_view unreadableOriginal =
    "Gnumeric cannot open the original (a Strict or misplaced package), so its warnings cannot "
    "be told apart; they are about the kept VML drawing";

/// `(reader, package, what, detail pattern (fnmatch), reason)`. "skipped" rows are not read.
const std::vector<PeerException> &peerExceptions() {
    // Built once and never changed, so the address of an entry can serve as its identity while
    // matches are recorded. Order counts: when several rows match a line, the last one is
    // credited, so a broad row placed after a narrow one can leave the narrow one looking
    // unneeded.
    static const std::vector<PeerException> table = {
        {"openpyxl", "ClosedXML/DrawingSizeInPx.xlsx", "skipped", "*",
         "openpyxl takes quadratic time over the 16384 one-column col elements of each of its "
         "15 sheets (the writer never joins columns): 115 s, where the other 290 packages take "
         "40 s together"},
        {"openpyxl", "*", "feature", "- property\t*\t",
         "openpyxl reads an empty property as absent"},
        {"openpyxl", "*", "feature", "+ property\t*\t-",
         "openpyxl reads an empty property as absent"},
        {"openpyxl", "poi/simple-monthly-budget.xlsx", "feature", "- rule\t*\tE4\tdataBar\t*",
         "openpyxl refuses a data bar whose threshold of type num names a defined name "
         "(TotalMonthlyIncome), as the original writes it, and drops the rule"},
        {"openpyxl", "PhpSpreadsheet/issue.3720.xlsx", "formula", "* S  read s http*",
         "openpyxl gives a hyperlinked cell whose cached result is an empty text its link's "
         "target"},
        {"openpyxl", "Open-XML-SDK/filter_type.xlsx", "failed", "TypeError: expected <class 'str'>",
         "openpyxl (3.0.9) declares every optional attribute of an OLAP cache's KPI as required "
         "text, and the kept KPIs of this cache have no \"time\"; the original is Strict, so "
         "openpyxl reads none of its sheets and never reaches the cache"},
        {"openpyxl", "PhpSpreadsheet/32readwriteScatterChartTrendlines1.xlsx", "failed",
         "TypeError: *",
         "openpyxl cannot read the kept chart part; the original fails the same way"},
        {"openpyxl", "ClosedXML/tdf111974.xlsm", "warning", "*header or footer*",
         "openpyxl cannot read the original (a name scoped to a sheet it lacks); the header it "
         "cannot parse is the source's, kept in a custom sheet view"},
        {"openpyxl", "ClosedXML/universal-content-strict.xlsx", "warning", "*DrawingML*",
         strictOriginal},
        {"openpyxl", "Open-XML-SDK/xl8galry.xlsx", "warning", "*", strictOriginal},
        {"openpyxl", "Open-XML-SDK/3D_Bar-O12-XL-Charts.xlsx", "warning", "*DrawingML*",
         strictOriginal},
        {"openpyxl", "Open-XML-SDK/Photo_Formats-CGM-O12-XL-Pictures.xlsx", "warning",
         "*DrawingML*", strictOriginal},
        {"openpyxl", "ExcelDataReader/strict_roo_1904_base.xlsx", "warning", "*extension*",
         strictOriginal},
        {"openpyxl", "ExcelDataReader/strict_Test_LotsOfSheets.xlsx", "warning", "*extension*",
         strictOriginal},

        {"ssconvert", "PhpSpreadsheet/issue.4037.xlsx", "warning", "Sheet1!D1 : *",
         "Gnumeric names the last cell it read in its drawing warnings; the written sheet stores "
         "the note's cell D1 as an empty cell, the original ends at B1"},
        {"ssconvert", "*", "formula", "* S  read *",
         "Gnumeric calculates a formula whose cached result is an empty text"},
        {"ssconvert", "sheetjs-test_files/formula_stress_test.xlsx", "formula", "*",
         volatileFunctions},
        {"ssconvert", "sheetjs-test_files/threaded_comments_none.xlsx", "formula", "*",
         volatileFunctions},
        {"ssconvert", "PhpSpreadsheet/32readwriteAreaChart3D1.xlsx", "formula", "*",
         volatileFunctions},
        {"ssconvert", "PhpSpreadsheet/32readwriteBarChart3D1.xlsx", "formula", "*",
         volatileFunctions},
        {"ssconvert", "PhpSpreadsheet/32readwriteBubbleChart1.xlsx", "formula", "*",
         volatileFunctions},
        {"ssconvert", "PhpSpreadsheet/32readwritePieChart3D1.xlsx", "formula", "*",
         volatileFunctions},
        {"ssconvert", "PhpSpreadsheet/32readwriteStockChart5.xlsx", "formula", "*",
         volatileFunctions},
        {"ssconvert", "PhpSpreadsheet/32readwriteSurfaceChart1.xlsx", "formula", "*",
         volatileFunctions},
        {"ssconvert", "PhpSpreadsheet/issue.4248.xlsx", "formula", "*", volatileFunctions},
        {"ssconvert", "poi/stress002.xlsx", "formula", "*", volatileFunctions},
        {"ssconvert", "poi/stress024.xlsx", "formula", "*", volatileFunctions},
        {"ssconvert", "Open-XML-SDK/PerformanceArabic.xlsx", "formula", "*", volatileFunctions},
        {"ssconvert", "sheetjs-test_files/wtf_path.xlsx", "extra", "*",
         "the source left its formulas without results (D1 and E1 are array formulas), and "
         "Gnumeric calculates them"},
        {"ssconvert", "sheetjs-test_files/wtf_path.xlsx", "warning", "*",
         "Gnumeric cannot open the original (its parts lie under wtf/), so its warnings cannot "
         "be told apart; they are about the source's ignoredErrors and kept notes drawing"},
        {"ssconvert", "PhpSpreadsheet/issue.3720.xlsx", "warning", "*same namespace*",
         "the kept drawing element is the source's text, with its own prefix for the "
         "relationships namespace that the worksheet root declares as r; Gnumeric cannot open "
         "the original (its relationships parts use prefixed elements) to tell its warnings "
         "apart"},
        {"ssconvert", "PhpSpreadsheet/issue.3720.xlsx", "warning", "*Unknown type of hyperlink",
         "the source's hyperlink (an https address, written back as it came) is of a kind "
         "Gnumeric does not know; Gnumeric cannot open the original to tell its warnings apart"},
        {"ssconvert", "*", "warning", "*ID 'PIVOT_AREA' is declared 2nd*", pivotCachePerTable},
        {"ssconvert", "*", "warning", "*'GnmSheetSlicer' has no property named*",
         pivotCachePerTable},
        // Each such line is followed by the element's path, which only pivot parts name here.
        {"ssconvert", "*", "warning", "Unexpected element '*' in state : ", pivotCachePerTable},
        {"ssconvert", "*", "warning", "\\tpivotCacheDefinition -> *", pivotCachePerTable},
        {"ssconvert", "*", "warning", "\\tpivotTableDefinition -> *", pivotCachePerTable},
        {"ssconvert", "PhpSpreadsheet/namespacepurl.xlsx", "warning", "Unknown theme color*",
         strictTheme},
        {"ssconvert", "ExcelDataReader/strict_roo_1904_base.xlsx", "warning",
         "Unknown theme color*", strictTheme},
        {"ssconvert", "poi/sample.strict.xlsx", "warning", "Unknown theme color*", strictTheme},
        {"ssconvert", "poi/SampleSS.strict.xlsx", "warning", "Unknown theme color*", strictTheme},
        {"ssconvert", "Open-XML-SDK/xl8galry.xlsx", "warning", "Unknown theme color*", strictTheme},
        {"ssconvert", "Open-XML-SDK/Hyperlinks_on_OArt_Objects-O12-XL-Hyperlinks.xlsx", "warning",
         "Unknown theme color*", strictTheme},
        {"ssconvert", "ExcelDataReader/strict_Test_BigFormatted.xlsx", "warning", "*",
         "Gnumeric reads no table parts and says so in a Transitional sheet; in the Strict "
         "original it passes over them without a word"},
        {"ssconvert", "calamine/minimal_package.xlsx", "warning", "Invalid color*",
         "the source's fonts and fills carry six-digit colours, kept as written; Gnumeric never "
         "reaches the original's styles part (it lies at the package root)"},
        {"ssconvert", "Open-XML-SDK/OLE-O12-XL-OLE.xlsx", "warning", "*", unreadableOriginal},
        {"ssconvert", "Open-XML-SDK/ActiveXControls-O12-XL-Controls.xlsx", "warning", "*",
         unreadableOriginal},
        {"ssconvert", "ClosedXML/TemplateWithTableSourcePivotTables.xlsx", "warning",
         "*Improperly formatted error token", formulaSpelling},
        {"ssconvert", "poi/StructuredRefs-lots-with-lookups.xlsx", "warning",
         "*Improperly formatted error token", formulaSpelling},
        {"ssconvert", "poi/ConditionalFormattingSamples.xlsx", "warning", "*Invalid expression",
         formulaSpelling},

        {"soffice-table", "*", "formula", "*",
         "LibreOffice calculates every formula again on loading (the package asks for a full "
         "calculation), so a formula it calculates otherwise than the source cached (volatile "
         "functions, functions it lacks or evaluates otherwise, results the source left empty) "
         "reads otherwise"},
        {"soffice-table", "calamine/pivots.xlsx", "value", "* b * read ? *1899",
         "LibreOffice keeps a Boolean as a number, shown in the cell's date format"},
        {"soffice-table", "calamine/pivots.xlsx", "value", "and * more",
         "LibreOffice keeps a Boolean as a number, shown in the cell's date format"},
        {"soffice-table", "poi/stress002.xlsx", "value", "* b FALSE read ? 0",
         "LibreOffice keeps a Boolean as a number, shown in the cell's number format"},
        {"soffice-table", "XlsxWriter/shared_strings01.xlsx", "value", "* s _x00??_ read ? *",
         "the model keeps the _xHHHH_ escape of a character XML cannot hold as text; LibreOffice "
         "decodes it"},
        {"soffice-table", "XlsxWriter/shared_strings01.xlsx", "value", "and * more",
         "the model keeps the _xHHHH_ escape of a character XML cannot hold as text; LibreOffice "
         "decodes it"},
        {"soffice-table", "poi/60289.xlsx", "value", "* s Rich Text_x000d_\\nTest read ?*",
         "the source spells a carriage return _x000d_, in lower case; the read keeps that as "
         "text, LibreOffice decodes it"},
        {"soffice-table", "sheetjs-test_files/metadata_2019.xlsx", "value",
         "* e #VALUE! read ? #NAME?",
         "the cell carries value metadata (vm, a rich value), which LibreOffice reads as #NAME?"},
        {"soffice-table", "sheetjs-test_files/wtf_path.xlsx", "extra", "*",
         "the source left its formulas without results (D1 and E1 are array formulas), and "
         "LibreOffice calculates them"},
    };
    return table;
}

/// Writes every readable corpus package again into `directory`, by relative path, with
/// "model.tsv" beside them; returns how many, or -1 without a corpus.
int writeCorpusPackages(const fs::path &directory) {
    std::ofstream model;
    int written = 0;
    const bool found = testsupport::forEachReadableCorpusPackage(
        [&](const std::string &name, const zedaridev::ByteBuffer &, zedaridev::ReadResult &read) {
            const zedaridev::Workbook &workbook = read.workbook;
            // A macro-enabled source has to be written as a macro-enabled package again; a
            // workbook without source information is written as an ordinary one.
            const bool macroEnabled =
                workbook.sourceInfo && workbook.sourceInfo->format == zedaridev::SheetFormat::xlsm;
            // The corpus path is kept below the directory, which lets the script's output, the
            // model dump and the exception rows use the same package names.
            testsupport::writeFile(
                directory / name,
                WorkbookWriter::write(workbook, zedaridev::WriteOptions(), macroEnabled).data);
            // Opened on the first package and not before: a file stream cannot create a missing
            // folder, so the dump waits until writeFile has put something below it. All packages
            // then share this one stream.
            if (!model.is_open())
                model.open(directory / "model.tsv", std::ios::binary);
            model << testsupport::modelDump(name, workbook);
            ++written;
        });
    // Keeps two cases apart for the caller: -1 means there is no corpus and skips the test, while
    // 0 means a corpus was found but nothing in it was written, which fails it.
    return found ? written : -1;
}

/// Holds what scripts/interop-corpus-read-back.py printed for `reader` to the named exceptions:
/// every difference has one, and every exception of the reader is still needed.
void expectOnlyNamedDifferences(const std::string &reader, const std::string &output,
                                int packages) {
    SCOPED_TRACE(reader);
    // The summary line proves that the script got to its end and saw every package, skipped ones
    // included. The leading newline ties the number to the start of a line, so "1290 packages, "
    // does not pass for 290.
    EXPECT_NE(output.find("\n" + std::to_string(packages) + " packages, "), std::string::npos)
        << output;
    // Holds addresses of table entries, so two rows with equal text would still be tracked apart.
    std::set<const PeerException *> used;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        // For "calamine/pivots.xlsx\tvalue\tand 3 more" the first tab is at 20 and the second at
        // 26, which gives the package, the kind "value" and the detail "and 3 more", matched by
        // the pattern "and * more".
        const std::size_t tab = line.find('\t');
        const std::size_t second = line.find('\t', tab + 1);
        // Lines with fewer than two tabs, such as the summary, are no differences. Without a first
        // tab, npos + 1 wraps to 0 and the second search finds nothing either.
        if (tab == std::string::npos || second == std::string::npos)
            continue;
        const std::string package = line.substr(0, tab);
        const std::string what = line.substr(tab + 1, second - tab - 1);
        // Further tabs stay in the detail; patterns such as "- property\t*\t" count on them.
        const std::string detail = line.substr(second + 1);
        const PeerException *named = nullptr;
        // The loop does not stop at the first match. An "Unexpected element" warning from
        // wtf_path.xlsx matches that package's own row and then the later row for every package,
        // and only the later one is marked as used. FNM_NOESCAPE makes a backslash an ordinary
        // character, so patterns with a written-out \t or \n match those two characters in the
        // output.
        for (const PeerException &exception : peerExceptions())
            if (exception.reader == reader
                && (exception.package == "*" || exception.package == package)
                && exception.what == what
                && ::fnmatch(std::string(exception.detail).c_str(), detail.c_str(), FNM_NOESCAPE) == 0)
                named = &exception;
        // One line can use up one exception, but one exception may cover many lines; a line
        // without any is reported in full.
        if (named)
            used.insert(named);
        else
            ADD_FAILURE() << line;
    }
    // Rows of other readers pass at once. A row of this reader that matched nothing fails, so a
    // difference that disappears has to be taken out of the table. This includes "skipped" rows:
    // the script has to print a line for the package it left out.
    for (const PeerException &exception : peerExceptions())
        EXPECT_TRUE(exception.reader != reader || used.contains(&exception))
            << "no longer needed: " << exception.package << " " << exception.what << " "
            << exception.detail;
}

// The packages are written once; openpyxl and ssconvert read them at the same time, and the
// model is held to LibreOffice's committed conversion. Set CORVANE_WRITTEN_CORPUS to a folder
// to keep the packages and the model there. LibreOffice is not installed where CI runs; its
// conversion was made by hand (with LibreOffice 25.2.3) and committed:
//   CORVANE_WRITTEN_CORPUS=/tmp/written-corpus
//   build/ci/DovevADAZ/DovevADAZTests --gtest_filter='WrittenCorpusPeers.*'
//   /usr/bin/python3 scripts/interop-corpus-read-back.py soffice /tmp/written-corpus
//   > DovevADAZ/tests/testdata/writer/written-corpus-soffice.tsv
// Gnumeric's warnings for the originals that the written packages give too, the same way:
//   /usr/bin/python3 scripts/interop-corpus-read-back.py ssconvert-originals /tmp/written-corpus
//   --originals=../shared/corpus > DovevADAZ/tests/testdata/writer/corpus-ssconvert-warnings.tsv
TEST(WrittenCorpusPeers, ReadTheModel) {
    // Asked before anything is written, because writing the whole corpus would be wasted without
    // an interpreter.
    if (::access("/usr/bin/python3", X_OK) != 0)
        GTEST_SKIP() << "no /usr/bin/python3";
    const char *kept = std::getenv("CORVANE_WRITTEN_CORPUS");
    // The process ID keeps test processes that run at the same time out of each other's folders.
    const fs::path directory =
        kept ? fs::path(kept)
             : fs::temp_directory_path() / ("written-corpus-" + std::to_string(::getpid()));
    const int packages = writeCorpusPackages(directory);
    if (packages < 0)
        GTEST_SKIP() << "no corpus";
    ASSERT_GT(packages, 0);

    // Ends in a space so that the reader's name can follow directly. The paths are put in single
    // quotes, which keeps spaces in a folder name from splitting an argument.
    const std::string script =
        "/usr/bin/python3 '"
        + (zedaridev::testsupport::sourceDir() / "scripts/interop-corpus-read-back.py").string()
        + "' ";
    const std::string folder = " '" + directory.string() + "'";
    // Passed to openpyxl alone, which compares with the original packages in the same run;
    // ssconvert gets the committed table of warnings instead.
    const std::string originals = " --originals='" + zedaridev::testsupport::corpusPath().string()
                                  + "'";
    std::string skipped;
    // Chosen by kind alone, without a look at the reader, and the resulting text is handed to the
    // openpyxl command only. With the present table it is "
    // --skip='ClosedXML/DrawingSizeInPx.xlsx'".
    for (const PeerException &exception : peerExceptions())
        if (exception.what == "skipped")
            skipped += " --skip='" + std::string(exception.package) + "'";
    // Each reader's lines go to a file of its own, its exit status to another.
    const auto command = [&](const std::string &reader, const std::string &arguments) {
        const std::string out = (directory / (reader + ".out")).string();
        // The parentheses make each reader a unit of its own, so that "&" sends the whole of it to
        // the background and the status is written only after its script has ended. For openpyxl
        // the files are openpyxl.out and openpyxl.out.status.
        return "(" + script + reader + folder + arguments + " > '" + out + "'; echo $? > '" + out
               + ".status')";
    };
    const fs::path table =
        zedaridev::testsupport::testdataPath("writer/written-corpus-soffice.tsv");
    // Both committed tables are checked before any script starts, so a missing one is named here
    // and not buried in a reader's output.
    ASSERT_TRUE(fs::exists(table)) << "the committed LibreOffice table is missing";
    // Gnumeric's warnings for the originals were taken once, like LibreOffice's conversion:
    // converting the originals again would cost as much as converting the written packages.
    const fs::path originalWarnings =
        zedaridev::testsupport::testdataPath("writer/corpus-ssconvert-warnings.tsv");
    ASSERT_TRUE(fs::exists(originalWarnings));
    // The first two readers run in the background, the table comparison in the foreground, and
    // wait holds the shell until all are done; without it the files below could be read half
    // written. The result says only that the shell got through: a reader's own failure is in its
    // status file and output.
    ASSERT_EQ(std::system((command("openpyxl", originals + skipped) + " & "
                           + command("ssconvert", " --original-warnings='"
                                                      + originalWarnings.string() + "' --jobs=3")
                           + " & "
                           + command("soffice-table", " '" + table.string() + "'") + "; wait")
                              .c_str()),
              0);
    for (const std::string reader : {"openpyxl", "ssconvert", "soffice-table"}) {
        const std::string status = zedaridev::testsupport::readFileBytes(
            directory / (reader + ".out.status"));
        // The newline comes from echo. 77 is the script's way to say that the reader is missing;
        // the reader's exceptions are then not checked for being needed. Any other status goes on
        // to the comparison, where a script that died before its summary fails on the package
        // count.
        if (status == "77\n") {
            std::cout << "[ SKIPPED  ] " << reader << " is not installed\n";
            continue;
        }
        expectOnlyNamedDifferences(
            reader, zedaridev::testsupport::readFileBytes(directory / (reader + ".out")),
            packages);
    }
    // A folder named by the caller is left in place with its packages, model.tsv and reader
    // output. The temporary one goes even when expectations failed, so looking into a failure
    // calls for a run with the variable set.
    if (!kept)
        fs::remove_all(directory);
}

} // namespace
} // namespace dovevadaz
