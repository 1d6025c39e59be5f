/*
 * Checks how the bytes of a workbook package become a workbook whose sheets carry their tables,
 * filters, names and warnings. The first three tests share one small package built in memory by
 * tablesPackage, so its part names, ranges and cell count are tied to their expectations. The two
 * corpus tests instead load a committed table of expected values, group its rows by package path
 * and compare each package with its own group; without the corpus manifest they are skipped. Every
 * read goes through readWorkbookPackage, with ReadOptions choosing the sheets, the concurrency or
 * the cell limit.
 */
#include "DovevADAZ/reader/WorkbookReadPipeline.h"
#include "DovevADAZ/tests/reader/PeerTable.h"
#include "DovevADAZ/tests/reader/TestPackage.h"
#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/tests/support/TestData.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace dovevadaz {
namespace {

using namespace dovevadaz::testsupport;
using zedaridev::ByteBuffer;
using zedaridev::CellRange;
using zedaridev::ConversionWarning;
using zedaridev::ReadOptions;

// The name is written as both name and displayName and the id is fixed at 1, so the tests tell
// tables apart by name and part path, not by id. The arguments go in as raw XML without escaping:
// children must be well-formed, and a quote or an ampersand in name or ref would break the part.
std::string tablePart(const std::string &name, const std::string &ref,
                      const std::string &children) {
    return "<table xmlns=\"" + mainNamespace + "\" id=\"1\" name=\"" + name + "\" displayName=\""
           + name + "\" ref=\"" + ref + "\">" + children + "</table>";
}

// Given to table Alpha alone. The totals-row function of column B is one that
// WarningsArriveInSheetOrder expects to be dropped with a warning, so a change here has to be
// matched in that test's message.
const std::string twoColumns =
    "<tableColumns count=\"2\"><tableColumn id=\"1\" name=\"A\"/>"
    "<tableColumn id=\"2\" name=\"B\" totalsRowFunction=\"Total\"/></tableColumns>";

/// Sheets: "One" with one filtered table (and a table part that is missing, and one without a
/// range), "Two" with two filtered tables, a chart sheet "Chart", and "Three" with one table
/// without a filter.
ByteBuffer tablesPackage() {
    // Three stored cells, A1, B1 and A2, shared by the three worksheets. The cell-limit test needs
    // more than one cell here, so that a limit of 1 stops the read inside the first row.
    const std::string cells = "<sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"B1\">"
                              "<v>2</v></c></row><row r=\"2\"><c r=\"A2\"><v>3</v></c></row>"
                              "</sheetData>";
    // Sheet One lists its missing table part first, so a reader that gave up at the first bad
    // table would lose Alpha. Alpha covers A1:B3 while its filter covers A1:B2, which lets the
    // tests tell the filter's range from the table's. Sheet Two reaches its tables through one
    // absolute and one relative target, so both forms have to resolve into xl/tables.
    return storedPackage({
        {"xl/workbook.xml", workbookXML("<sheet name=\"One\" r:id=\"w1\"/>"
                                        "<sheet name=\"Two\" r:id=\"w2\"/>"
                                        "<sheet name=\"Chart\" r:id=\"w4\"/>"
                                        "<sheet name=\"Three\" r:id=\"w5\"/>")},
        {"xl/_rels/workbook.xml.rels", relationshipsXML({{"w1", "worksheet", "worksheets/1.xml"},
                                                         {"w2", "worksheet", "worksheets/2.xml"},
                                                         {"w4", "chartsheet", "charts/4.xml"},
                                                         {"w5", "worksheet", "worksheets/5.xml"}})},
        {"xl/worksheets/1.xml", worksheetXML(cells)},
        {"xl/worksheets/_rels/1.xml.rels",
         relationshipsXML({{"t0", "table", "../tables/missing.xml"},
                           {"t1", "table", "../tables/t1.xml"},
                           {"t2", "table", "../tables/norange.xml"},
                           {"c1", "comments", "../comments1.xml"}})},
        {"xl/tables/t1.xml",
         tablePart("Alpha", "A1:B3",
                   "<autoFilter ref=\"A1:B2\"><filterColumn colId=\"0\"><filters><filter "
                   "val=\"1\"/></filters></filterColumn><sortState ref=\"A2:B2\"/></autoFilter>"
                       + twoColumns)},
        {"xl/tables/norange.xml", "<table xmlns=\"" + mainNamespace + "\" name=\"X\"/>"},
        {"xl/comments1.xml", "<comments/>"},
        {"xl/worksheets/2.xml", worksheetXML(cells)},
        {"xl/worksheets/_rels/2.xml.rels", relationshipsXML({{"a", "table", "/xl/tables/t2.xml"},
                                                             {"b", "table", "../tables/t3.xml"}})},
        {"xl/tables/t2.xml", tablePart("Beta", "A1:A2", "<autoFilter ref=\"A1:A2\"/>")},
        {"xl/tables/t3.xml", tablePart("Gamma", "C1:C2", "<autoFilter ref=\"C1:C2\"/>")},
        {"xl/charts/4.xml", "<chartsheet/>"},
        {"xl/worksheets/5.xml", worksheetXML(cells)},
        {"xl/worksheets/_rels/5.xml.rels", relationshipsXML({{"a", "table", "../tables/t5.xml"}})},
        {"xl/tables/t5.xml", tablePart("Epsilon", "A1:B2", "")},
    });
}

// Keeps the stored order, so comparing the result checks the order of the tables as well as their
// names. The chart sheet goes through here too and is expected to hold an empty list.
std::vector<std::string> tableNames(const zedaridev::Sheet &sheet) {
    std::vector<std::string> names;
    for (const zedaridev::StructuredTable &table : *sheet.structuredTables)
        names.push_back(table.name);
    return names;
}

// Checks the rule by which a table's filter moves up to its sheet. One has a single usable table,
// so the sheet takes over its filter range, its one filter column and its sort state. Two has two
// filtered tables, so neither filter is chosen. Three has a single table, but no filter to lend.
TEST(SheetAssembly, TablesAttachAndASingleTableLendsItsFilter) {
    ReadOptions options;
    const WorkbookReadOutcome read = readWorkbookPackage(tablesPackage(), options);
    const zedaridev::Sheets &sheets = read.workbook.sheets;
    // Fatal, because the loop below indexes sheets 0 to 3. The chart sheet counts as one of the
    // four and keeps its place between Two and Three.
    ASSERT_EQ(sheets.size(), 4u);

    // What one sheet should hold; the index of a row in the list is the position of its sheet in
    // the workbook.
    struct Row {
        std::vector<std::string> tables;
        std::optional<CellRange> filter;
        std::size_t filterColumns;
        bool sorted;
    };
    // CellRange takes first row, first column, last row, last column, so (1, 1, 2, 2) is the
    // filter's A1:B2 and not the table's A1:B3.
    const std::vector<Row> expected = {
        {{"Alpha"}, CellRange(1, 1, 2, 2), 1, true},
        {{"Beta", "Gamma"}, std::nullopt, 0, false},
        {{}, std::nullopt, 0, false},
        {{"Epsilon"}, std::nullopt, 0, false},
    };
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(sheets[i].name);
        EXPECT_EQ(tableNames(sheets[i]), expected[i].tables);
        EXPECT_EQ(sheets[i].autoFilter, expected[i].filter);
        EXPECT_EQ(sheets[i].filterColumns->size(), expected[i].filterColumns);
        EXPECT_EQ(sheets[i].sortState.has_value(), expected[i].sorted);
    }
    const zedaridev::StructuredTable &alpha = sheets[0].structuredTables->front();
    // The path is the resolved one, counted from the package root, although the relationship gives
    // a target relative to the worksheet's folder.
    EXPECT_EQ(alpha.partPath, "xl/tables/t1.xml");
    EXPECT_EQ(alpha.relationshipId, "t1");
    // This target was absolute, and its leading slash is gone from the stored path.
    EXPECT_EQ(sheets[1].structuredTables->front().partPath, "xl/tables/t2.xml");

    // Table parts are taken over; the notes part nobody reads yet stays in the package.
    const auto &parts = read.workbook.preserved->parts;
    // The part without a range gave no table, yet it is taken out of the preserved parts like the
    // two that did.
    for (const char *part : {"xl/tables/t1.xml", "xl/tables/t2.xml", "xl/tables/norange.xml"})
        EXPECT_FALSE(parts.contains(part)) << part;
    EXPECT_TRUE(parts.contains("xl/comments1.xml"));
    // Only the relationships a writer cannot make itself stay with the sheet.
    std::vector<std::string> kept;
    for (const zedaridev::Relationship &relationship : sheets[0].preserved->relationships)
        kept.push_back(relationship.id);
    // t0, t1 and t2 are all table relationships, the one to the missing part included, so just the
    // comments relationship is left.
    EXPECT_EQ(kept, std::vector<std::string>{"c1"});
}

// Checks that warnings follow workbook order whatever their reason and however many sheets are
// read at once. One and Three are left out by the selection and Chart has no grid, yet the result
// is One, Chart, Three. Two is read and adds no warning.
TEST(SheetAssembly, WarningsArriveInSheetOrder) {
    ReadOptions options;
    // Chart is selected by name, so its warning has to give the chart-sheet reason and not the
    // left-out one.
    options.sheets = zedaridev::SheetSelection::named({"Two", "Chart"});
    options.concurrency = 4;
    const WorkbookReadOutcome read = readWorkbookPackage(tablesPackage(), options);
    std::vector<std::pair<std::string, std::string>> warnings;
    // A warning tied to no sheet would show up with an empty name and fail the comparison below.
    for (const ConversionWarning &warning : read.warnings)
        warnings.emplace_back(warning.sheet.value_or(""), warning.message);
    const std::string leftOut = "the sheet was not read (left out by ReadOptions.sheets); it has "
                                "no cells here and is written back to .xlsx exactly as it arrived";
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"One", leftOut},
        {"Chart", "a chart sheet has no grid the model can read; it has no cells here and is "
                  "written back to .xlsx exactly as it arrived"},
        {"Three", leftOut},
    };
    EXPECT_EQ(warnings, expected);

    // Read whole, the unknown totals-row function of the first sheet's table is reported.
    const WorkbookReadOutcome whole = readWorkbookPackage(tablesPackage(), ReadOptions{});
    // Stops the test before front(), which is undefined on an empty vector.
    ASSERT_FALSE(whole.warnings.empty());
    const ConversionWarning &first = whole.warnings.front();
    EXPECT_EQ(first.kind, ConversionWarning::Kind::dropped);
    EXPECT_EQ(first.subject, ConversionWarning::Subject::tables);
    EXPECT_EQ(first.sheet, "One");
    EXPECT_EQ(first.message, "table \"Alpha\": totals-row function \"Total\" of column \"B\" is "
                             "not one the schema names and was dropped");
}

// A limit of 1 ends the first sheet's cells after A1. Tables and the filter they lend come from
// parts of their own, so attaching them must not depend on the grid having been read to its end.
// Epsilon on the last sheet shows that later sheets get their tables as well.
TEST(SheetAssembly, SheetStoppedByTheCellLimitStillGetsItsTables) {
    ReadOptions options;
    options.cellLimit = 1;
    const WorkbookReadOutcome read = readWorkbookPackage(tablesPackage(), options);
    EXPECT_EQ(read.workbook.sheets[0].primaryTable().storedCellCount(), 1u);
    EXPECT_EQ(tableNames(read.workbook.sheets[0]), std::vector<std::string>{"Alpha"});
    EXPECT_EQ(read.workbook.sheets[0].autoFilter, CellRange(1, 1, 2, 2));
    EXPECT_EQ(tableNames(read.workbook.sheets[3]), std::vector<std::string>{"Epsilon"});
}

// Compares the reader with a committed table of what openpyxl finds: sheet names and states,
// defined names, and table ranges with their columns. Rows are grouped by path first, so each
// package is read once.
TEST(SheetAssemblyCorpus, SheetsNamesAndTablesEqualOpenpyxl) {
    namespace ts = zedaridev::testsupport;
    // The manifest stands for the whole corpus; where it is absent the test counts as skipped and
    // not as failed.
    if (!std::filesystem::exists(ts::corpusPath() / "MANIFEST.tsv"))
        GTEST_SKIP() << "The shared corpus is not present at " << ts::corpusPath();
    std::map<std::string, std::vector<std::vector<std::string>>> byPackage;
    for (auto &row : ts::readTable(ts::testdataPath("reader/corpus-workbook-openpyxl.tsv"))) {
        // A usable row has its kind in the first field and the package path in the second; the
        // others carry nothing to compare.
        if (row[0] == "skipped" || row.size() < 2)
            continue;
        // Unescaping works on fields that are already split, so text it restores cannot shift the
        // columns.
        for (std::string &field : row)
            field = unescaped(field);
        byPackage[row[1]].push_back(row);
    }
    // An empty or shortened table would leave the loop below with little to check and let the test
    // pass for the wrong reason.
    ASSERT_GT(byPackage.size(), 200u);
    for (const auto &[path, rows] : byPackage) {
        SCOPED_TRACE(path);
        const ByteBuffer bytes =
            ByteBuffer::copyOf(std::string_view(ts::readFileBytes(ts::corpusPath() / path)));
        // Declared outside the try so that the outcome outlives it; it stays empty when the read
        // throws.
        std::optional<WorkbookReadOutcome> read;
        try {
            read.emplace(readWorkbookPackage(bytes, ReadOptions{}));
        } catch (const std::exception &error) {
            // This package has a row numbered 0, which the worksheet reader refuses and
            // openpyxl accepts.
            if (path != "poi/poc-shared-strings.xlsx")
                ADD_FAILURE() << "openpyxl opens it, the reader does not: " << error.what();
            // There is no workbook to compare. Any failure is already recorded, and the remaining
            // packages still run.
            continue;
        }
        const zedaridev::Workbook &workbook = read->workbook;
        std::size_t sheetRows = 0;
        std::map<std::string, std::string> globalNames;
        std::map<std::string, std::string> expectedGlobal;
        // Names with this prefix are built-in ones, such as print areas. They are left out here
        // and again where the expected map is filled, so that the two maps stay comparable.
        for (const auto &[name, formula] : *workbook.definedNames)
            if (!name.starts_with("_xlnm."))
                globalNames.emplace(name, formula);
        for (const auto &row : rows) {
            if (row[0] == "sheet") {
                // A sheet row holds the kind, the path, the position counted from 0, the name and
                // the state.
                const std::size_t position = std::stoul(row[2]);
                // Ends the whole test and not just this package, since the next lines index the
                // sheets.
                ASSERT_LT(position, workbook.sheets.size());
                EXPECT_EQ(workbook.sheets[position].name, row[3]);
                EXPECT_EQ(zedaridev::toString(workbook.sheets[position].state), row[4]);
                ++sheetRows;
            } else if (row[0] == "name" && row[2] == "-") {
                // A dash in the third field marks a workbook-wide name; otherwise that field is
                // the position of the sheet the name belongs to.
                if (!row[3].starts_with("_xlnm."))
                    expectedGlobal.emplace(row[3], row[4]);
            } else if (row[0] == "name") {
                const std::size_t position = std::stoul(row[2]);
                // A name may point past the sheets that were read; it then has no sheet to be
                // compared with.
                if (position >= workbook.sheets.size())
                    continue;
                const auto &local = *workbook.sheets[position].definedNames;
                // Just the listed names are looked up, so a further local name in the sheet does
                // not fail here. Global names are stricter, as they are compared as whole maps.
                const auto found = local.find(row[3]);
                ASSERT_NE(found, local.end()) << row[3];
                EXPECT_EQ(found->second, row[4]) << row[3];
            } else if (row[0] == "table") {
                // Tables are found by name, so their order within the sheet is not checked.
                const auto &tables = *workbook.sheets[std::stoul(row[2])].structuredTables;
                const auto table = std::find_if(tables.begin(), tables.end(),
                                                [&](const auto &t) { return t.name == row[3]; });
                ASSERT_NE(table, tables.end()) << row[3];
                EXPECT_EQ(table->ref.description(), row[4]) << row[3];
                std::string columns;
                // Joins the names the way the table stores them: columns A and B become "A|B".
                for (const zedaridev::StructuredTableColumn &column : table->columns)
                    columns += (columns.empty() ? "" : "|") + column.name;
                // A row without a sixth field means that no column names are expected.
                EXPECT_EQ(columns, row.size() > 5 ? row[5] : "") << row[3];
            }
        }
        // openpyxl lists no sheet of a strict-namespace package; those are not compared.
        if (sheetRows > 0) {
            EXPECT_EQ(sheetRows, workbook.sheets.size());
        }
        // Runs for packages without sheet rows too, so their global names still have to match.
        EXPECT_EQ(globalNames, expectedGlobal);
    }
}

// The custom properties of every corpus package that has them equal a plain read of the part
// (the committed table): names in order of first appearance, each with the last value given,
// typed by its value element.
TEST(SheetAssemblyCorpus, CustomPropertiesEqualAPlainReadOfThePart) {
    namespace ts = zedaridev::testsupport;
    using zedaridev::CustomDocumentProperty;
    if (!std::filesystem::exists(ts::corpusPath() / "MANIFEST.tsv"))
        GTEST_SKIP() << "The shared corpus is not present at " << ts::corpusPath();
    std::map<std::string, std::vector<CustomDocumentProperty>> byPackage;
    for (auto &row : ts::readTable(ts::testdataPath("reader/corpus-custom-properties.tsv"))) {
        for (std::string &field : row)
            field = unescaped(field);
        if (row[0] == "package") {
            // The lookup alone creates an empty entry, so a package listed without properties is
            // still read below and must give none.
            byPackage[row[1]];
            continue;
        }
        // After the path come the property's name, its value element and its text, in fields 2 to
        // 4.
        ASSERT_GE(row.size(), 4u);
        const std::string &kind = row[3];
        const std::string text = row.size() > 4 ? row[4] : ""; // an empty last field is dropped
        // Starts as text, which is the reading for lpwstr. The chain below replaces it for the
        // other kinds and fails on one it does not list, so a new value element in the table
        // cannot pass as text unnoticed.
        CustomDocumentProperty::Value value = CustomDocumentProperty::Text{text};
        if (kind == "link")
            value = CustomDocumentProperty::Link{text};
        else if (kind == "i4" || kind == "i8" || kind == "int")
            value = CustomDocumentProperty::Integer{std::stoll(text)};
        else if (kind == "r8" || kind == "r4")
            value = CustomDocumentProperty::Number{std::stod(text)};
        else if (kind == "bool")
            value = CustomDocumentProperty::Bool{text == "1" || text == "true" || text == "True"};
        else
            ASSERT_EQ(kind, "lpwstr") << "a value element the table's cases do not cover";
        byPackage[row[1]].push_back({row[2], value});
    }
    ASSERT_GT(byPackage.size(), 20u);
    // An empty index selection reads no sheet. Custom properties belong to the workbook, so this
    // is enough and spares the test the cost of the grids.
    ReadOptions noSheets;
    noSheets.sheets = zedaridev::SheetSelection::indices({});
    for (const auto &[path, properties] : byPackage) {
        SCOPED_TRACE(path);
        const ByteBuffer bytes =
            ByteBuffer::copyOf(std::string_view(ts::readFileBytes(ts::corpusPath() / path)));
        const WorkbookReadOutcome read = readWorkbookPackage(bytes, noSheets);
        EXPECT_EQ(read.workbook.customProperties,
                  zedaridev::CustomDocumentProperties(properties));
    }
}

} // namespace
} // namespace dovevadaz
