/*
 * Checks how function names are translated between the xlsx and ods spellings. Hand-written tables
 * run names through canonicalName, which turns a name read from a format into the held spelling,
 * and dialectName, which turns a held name into the spelling for a target format. Two later tests
 * compare the same functions with tab-separated data files, so the code and that data have to
 * change together.
 */
#include "ZedarIdev/formula/FormulaFunctionNames.h"

#include "ZedarIdev/tests/support/TestData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

namespace zedaridev {
namespace {

constexpr SheetFormat xlsx = SheetFormat::xlsx;
constexpr SheetFormat ods = SheetFormat::ods;

// The dialect is the format being read in the canonicalName test and the format being written in
// the dialectName test.
struct NameCase {
    const char *name;
    SheetFormat dialect;
    const char *expected;
};

TEST(FormulaFunctionNames, CanonicalNameFollowsTheReadDialect) {
    // Some names keep their leading part as typed: Forecast.Linear becomes Forecast.LINEAR, so
    // only the letters after the dot are upper-cased.
    const NameCase cases[] = {
        {"sum", xlsx, "SUM"},
        {"acot", xlsx, "ACOT"}, // no prefix is added when reading XLSX
        {"_xlfn.acot", xlsx, "_xlfn.ACOT"},
        {"filter", xlsx, "_xlfn._xlws.FILTER"},
        {"_xlfn._xlws.filter", xlsx, "_xlfn._xlws.FILTER"},
        {"anchorarray", xlsx, "_xlfn.ANCHORARRAY"},
        {"jis", xlsx, "DBCS"},
        {"Forecast.Linear", xlsx, "Forecast.LINEAR"},
        {"legacy.chidist", xlsx, "legacy.CHIDIST"},
        {"_xlfn.concat", xlsx, "_xlfn.CONCAT"},
        {"ACOT", ods, "_xlfn.ACOT"},
        {"LEGACY.CHIDIST", ods, "CHIDIST"},
        {"FORMULA", ods, "_xlfn.FORMULATEXT"},
        {"SKEWP", ods, "_xlfn.SKEW.P"},
        {"JIS", ods, "DBCS"},
        {"SUM", ods, "SUM"},
        {"xlookup", ods, "_xlfn.XLOOKUP"},
        {"straße", xlsx, "STRASSE"}, // full Unicode upper-casing
    };
    for (const NameCase &c : cases)
        EXPECT_EQ(FormulaFunctionNames::canonicalName(c.name, c.dialect), c.expected)
            << c.name << " in " << toString(c.dialect);
}

TEST(FormulaFunctionNames, DialectNameSpellsAHeldName) {
    // MyFunc comes back untouched in both formats, case included, whereas lower-case filter is
    // recognised and gets its full prefix in both.
    const NameCase cases[] = {
        {"_xlfn.ACOT", ods, "ACOT"},
        {"_xlfn.ACOT", xlsx, "_xlfn.ACOT"},
        {"ACOT", xlsx, "_xlfn.ACOT"}, // found through the OpenDocument side
        {"CHIDIST", ods, "LEGACY.CHIDIST"},
        {"CHIDIST", xlsx, "CHIDIST"},
        {"_xlfn.SKEW.P", ods, "SKEWP"},
        {"DBCS", ods, "JIS"},
        {"_xlfn._xlws.FILTER", ods, "_xlfn._xlws.FILTER"},
        {"_xlfn._xlws.FILTER", xlsx, "_xlfn._xlws.FILTER"},
        {"filter", ods, "_xlfn._xlws.FILTER"},
        {"filter", xlsx, "_xlfn._xlws.FILTER"},
        {"MyFunc", xlsx, "MyFunc"},
        {"MyFunc", ods, "MyFunc"},
    };
    for (const NameCase &c : cases)
        EXPECT_EQ(FormulaFunctionNames::dialectName(c.name, c.dialect), c.expected)
            << c.name << " in " << toString(c.dialect);
}

TEST(FormulaFunctionNames, IsXlsxOnlyWhenThereIsNoOpenDocumentName) {
    const std::pair<const char *, bool> cases[] = {
        {"_xlfn.TAKE", true},         {"_xlfn.ACOT", false},        {"FILTER", true},
        {"_xlfn.CONCAT", false},      {"_xlfn._xlws.filter", true}, {"SUM", false},
        {"_xlfn.formulatext", false}, {"_XLFN.SKEW.P", false},      {"xlookup", true},
    };
    for (const auto &[name, expected] : cases)
        EXPECT_EQ(FormulaFunctionNames::isXlsxOnly(name), expected) << name;
}

TEST(FormulaFunctionNames, DynamicArrayNamesMapBothSpellings) {
    EXPECT_EQ(FormulaFunctionNames::dynamicArrayName("SORT"), "_xlfn._xlws.SORT");
    EXPECT_EQ(FormulaFunctionNames::dynamicArrayName("_XLFN.UNIQUE"), "_xlfn.UNIQUE");
    // An ordinary function gives no value instead of its own name, so the result also works as a
    // yes/no test, as in the OpenDocument table test below.
    EXPECT_EQ(FormulaFunctionNames::dynamicArrayName("SUM"), std::nullopt);
    EXPECT_EQ(FormulaFunctionNames::plainDynamicArrayName("_xlfn._xlws.sort"), "SORT");
    // Here a name that is not a dynamic-array function still gives a string, its upper-cased self.
    EXPECT_EQ(FormulaFunctionNames::plainDynamicArrayName("Sum"), "SUM");
    const auto mapping = FormulaFunctionNames::odsMapping("LEGACY.TDIST");
    ASSERT_TRUE(mapping.has_value());
    EXPECT_EQ(*mapping, (FormulaFunctionNames::Mapping{"TDIST", "LEGACY.TDIST"}));
}

} // namespace
} // namespace zedaridev

namespace zedaridev {
namespace {

// The prefixed-name table is the committed list future-functions.tsv, which records how it
// compares with an independent writer's list.
TEST(FormulaFunctionNames, PrefixedNamesMatchTheCommittedTable) {
    std::ifstream in(testsupport::testdataPath("formula/future-functions.tsv"));
    ASSERT_TRUE(in.good());
    std::vector<std::string> stored;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line.front() == '#')
            continue;
        const std::size_t tab = line.find('\t');
        const std::string name = line.substr(0, tab);
        // The second column runs from the first tab to the next one. If there is no second tab,
        // find returns npos and substr clamps the resulting huge length to the rest of the line.
        const std::string storedName = line.substr(tab + 1, line.find('\t', tab + 1) - tab - 1);
        SCOPED_TRACE(name);
        EXPECT_EQ(FormulaFunctionNames::prefixedName(name), storedName);
        // Whatever a file stores, the parser reads it back to the same stored spelling.
        EXPECT_EQ(FormulaFunctionNames::canonicalName(storedName, SheetFormat::xlsx), storedName);
        stored.push_back(storedName);
    }
    // Vectors compare element by element, so the file's rows may stand in any order, but
    // prefixedNames must be sorted and hold exactly the names stored in the file.
    std::sort(stored.begin(), stored.end());
    EXPECT_EQ(FormulaFunctionNames::prefixedNames(), stored);
    for (const char *plain : {"SUM", "STDEV", "RANK", "_XLFN.CONCAT", "MY_FUNC", ""})
        EXPECT_EQ(FormulaFunctionNames::prefixedName(plain), std::nullopt) << plain;
}

// opendocument-names.tsv holds the OpenDocument spelling LibreOffice gives each prefixed name
// (scripts/make-opendocument-names.py); both directions must agree with it. Dynamic-array
// functions are left out: they keep their stored spelling and are never written to OpenDocument.
TEST(FormulaFunctionNames, OpenDocumentSpellingsMatchTheCommittedTable) {
    const auto rows =
        testsupport::readTable(testsupport::testdataPath("formula/opendocument-names.tsv"));
    ASSERT_FALSE(rows.empty());
    int compared = 0;
    for (const auto &row : rows) {
        // Columns 0 to 2 are read below; a short row ends the test here instead of being indexed
        // past its end.
        ASSERT_GE(row.size(), 4u);
        const std::string &stored = row[1];
        const std::string &spelling = row[2];
        SCOPED_TRACE(stored);
        if (spelling == "-" || FormulaFunctionNames::dynamicArrayName(row[0]))
            continue;
        EXPECT_EQ(FormulaFunctionNames::dialectName(stored, ods), spelling);
        EXPECT_EQ(FormulaFunctionNames::canonicalName(spelling, ods), stored);
        EXPECT_FALSE(FormulaFunctionNames::isXlsxOnly(stored));
        ++compared;
    }
    // Without this, a table whose rows were nearly all skipped would pass with almost nothing
    // compared.
    EXPECT_GT(compared, 100);
}

} // namespace
} // namespace zedaridev
