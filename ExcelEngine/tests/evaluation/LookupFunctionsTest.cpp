#include "ExcelEngine/evaluation/FormulaEvaluatorContext.h"
#include "ExcelEngine/evaluation/FormulaEvaluatorSession.h"
#include "ExcelEngine/evaluation/detail/LookupIndex.h"
#include "ExcelEngine/tests/evaluation/EvaluationFixture.h"
#include "ExcelEngine/tests/evaluation/FormulaAtCell.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace excelengine {
namespace {

using namespace excelengine::testing;
using zedaridev::CellValue;
using zedaridev::Workbook;
using Mode = detail::LookupMode;

// B1:C5 texts (B5 the text "1") and numbers; D1:D4 1, 3, 5, 5 with E1:E4 their names; F1:F4
// a blank, 0, "x" and FALSE; G1:I2 a horizontal table; K1:K3 1, 2, 3 beside L3 9; "Data" a
// second sheet.
Workbook lookupWorkbook() {
    return workbookOf(
        {{"Sheet1",
          {{"B1", "apple"}, {"C1", "1"},   {"B2", "Banana"},     {"C2", "2"},      {"B3", "bean"},
           {"C3", "3"},     {"B4", "<5"},  {"C4", "4"},          {"B5", "=\"1\""}, {"C5", "5"},
           {"D1", "1"},     {"E1", "one"}, {"D2", "3"},          {"E2", "three"},  {"D3", "5"},
           {"E3", "five"},  {"D4", "5"},   {"E4", "five again"}, {"F2", "0"},      {"F3", "x"},
           {"F4", "FALSE"}, {"G1", "10"},  {"H1", "20"},         {"I1", "30"},     {"G2", "a"},
           {"H2", "b"},     {"I2", "c"},   {"K1", "1"},          {"K2", "2"},      {"K3", "3"},
           {"L3", "9"}}},
         {"Data", {{"A1", "k1"}, {"A2", "k2"}, {"B1", "v1"}, {"B2", "v2"}}}});
}

TEST(LookupFunctions, ExactAndWildcardSearches) {
    const Workbook workbook = lookupWorkbook();
    const FormulaCase cases[] = {
        {"VLOOKUP(\"banana\",B1:C5,2,FALSE)", "2"}, // letter case ignored
        {"VLOOKUP(\"b*\",B1:C5,2,FALSE)", "2"},     // the first text beginning with b
        {"VLOOKUP(\"?ean\",B1:C5,2,FALSE)", "3"},
        {"VLOOKUP(\"b~*\",B1:C5,2,FALSE)", "#N/A"}, // "~*" is a literal star
        {"VLOOKUP(\"<5\",B1:C5,2,FALSE)", "4"},     // no operator is read
        {"VLOOKUP(\"<5\",{1;3;5},1,FALSE)", "#N/A"},
        {"VLOOKUP(1,B1:C5,2,FALSE)", "#N/A"}, // the text "1" is no number
        {"VLOOKUP(\"1\",B1:C5,2,FALSE)", "5"},
        {"MATCH(\"1\",{1},0)", "#N/A"},
        {"MATCH(\"1*\",{10,\"10\"},0)", "2"}, // patterns match texts only
        {"XMATCH(\"b*\",B1:B5)", "#N/A"},     // match mode 0 takes "*" literally
        {"XMATCH(\"b*\",B1:B5,2)", "2"},
        {"VLOOKUP(\"zzz\",B1:C5,2,FALSE)", "#N/A"},
        {"MATCH(5,D1:D4,0)", "3"},
        {"XMATCH(5,D1:D4,0,-1)", "4"},
        {"XLOOKUP(5,D1:D4,E1:E4,,0,-2)", "\"five again\""},
        {"HLOOKUP(20,G1:I2,2,FALSE)", "\"b\""},
        {"VLOOKUP(\"k2\",Data!A1:B2,2,FALSE)", "\"v2\""},
        // Sheets named in turn in one formula: each reference reads its own sheet, whichever
        // was named before it.
        {"VLOOKUP(\"k1\",Data!A1:B2,2,FALSE)&Sheet1!E1&Data!B2&SUM(Sheet1!D1:D2)", "\"v1onev24\""},
        {"XLOOKUP(3,K:K,L:L)", "9"},
        {"XLOOKUP(2,K:K,L:L)", "0"}, // a blank answer is 0
        {"XLOOKUP(7,K:K,L:L,\"none\")", "\"none\""},
        {"XLOOKUP(7,K:K,L:L)", "#N/A"},
        // Blanks are never found and a blank lookup value finds nothing; 0, "" and FALSE are
        // found only as themselves.
        {"MATCH(0,F1:F4,0)", "2"},
        {"MATCH(FALSE,F1:F4,0)", "4"},
        {"MATCH(\"\",F1:F4,0)", "#N/A"},
        {"MATCH(Z99,F1:F4,0)", "#N/A"},
        {"MATCH(Z99,D1:D4)", "#N/A"},
    };
    expectResults(workbook, "Z1", cases);
}

TEST(LookupFunctions, ApproximateSearches) {
    const Workbook workbook = lookupWorkbook();
    const FormulaCase cases[] = {
        {"MATCH(5,{1,3,5,5,7})", "4"}, // searched from the end: the last 5
        {"MATCH(6,{1,3,5,5,7})", "4"}, // the greatest below, last met first
        {"MATCH(5,{1,3,5,5,7},0)", "3"},
        {"MATCH(0,{1,3,5})", "#N/A"},
        {"MATCH(4,{1,5,3,2})", "3"}, // no sorted order is assumed
        {"MATCH(4,{9,7,5,3,1},-1)", "3"},
        {"XMATCH(4,{9,5,1,6},1)", "2"},
        {"XMATCH(4,{3,1,3,5},-1)", "1"},
        {"XMATCH(4,{3,1,3,5},-1,-1)", "3"},
        {"VLOOKUP(4,D1:E4,2)", "\"three\""},
        {"VLOOKUP(5,D1:E4,2,TRUE)", "\"five again\""},
        {"HLOOKUP(25,G1:I2,2)", "\"b\""},
        // Only values of the lookup value's kind are weighed.
        {"VLOOKUP(\"b\",{1;2;3},1,TRUE)", "#N/A"},
        {"MATCH(5,{\"a\",\"b\"})", "#N/A"},
        {"MATCH(4,{1,\"x\",3,\"y\"})", "3"},
        {"MATCH(\"bz\",B1:B3)", "3"}, // "apple" < "Banana" < "bean" < "bz"
        {"MATCH(TRUE,{FALSE,5,\"x\"})", "1"},
        {"XLOOKUP(25,G1:I1,G2:I2,,-1)", "\"b\""},
        {"XLOOKUP(25,G1:I1,G2:I2,,1)", "\"c\""},
    };
    expectResults(workbook, "Z1", cases);
}

TEST(LookupFunctions, ArgumentErrors) {
    const Workbook workbook = lookupWorkbook();
    const FormulaCase cases[] = {
        {"VLOOKUP(1,D1:E4,0,FALSE)", "#VALUE!"},
        {"VLOOKUP(1,D1:E4,3,FALSE)", "#REF!"},
        {"HLOOKUP(10,G1:I2,3,FALSE)", "#REF!"},
        {"VLOOKUP(1,D1:E4,1,\"x\")", "#VALUE!"},
        {"VLOOKUP(1,D1:E4)", "#VALUE!"},
        {"VLOOKUP(1,D1:E4,\"two\")", "#VALUE!"},
        {"MATCH(1,D1:E4,0)", "#VALUE!"}, // not a vector
        {"MATCH(1,D1:D4,2)", "#VALUE!"},
        {"MATCH(1)", "#VALUE!"},
        {"XMATCH(1,D1:D4,3)", "#VALUE!"},
        {"XMATCH(1,D1:D4,0,0)", "#VALUE!"},
        {"XLOOKUP(\"q\",D1:D4,E1:E4,\"none\",3)", "#VALUE!"},
        {"XLOOKUP(1,D1:D4,E1:E3)", "#VALUE!"},
        {"XLOOKUP(1,D1:D4)", "#VALUE!"},
        // An error in the vector is passed over; an error looked up is the answer.
        {"VLOOKUP(3,{#N/A,1;3,2},2,FALSE)", "2"},
        {"MATCH(#DIV/0!,{1,#N/A,#DIV/0!},0)", "#DIV/0!"},
        {"XLOOKUP(#VALUE!,{1,#VALUE!},{2,3})", "#VALUE!"},
        {"VLOOKUP(#N/A,{#N/A,1;3,2},2,FALSE)", "#N/A"},
    };
    expectResults(workbook, "Z1", cases);
}

TEST(LookupFunctions, XLookupReturnsWholeRowOrColumn) {
    FormulaEvaluator::Session session(lookupWorkbook(), zedaridev::AbsoluteTime{1.7e9},
                                      zedaridev::TimeZone::utc());
    const auto matrix = [&](std::string_view text) {
        return shown(session.context().queryMatrix(formula(text), 0, std::nullopt, std::nullopt));
    };
    EXPECT_EQ(matrix("XLOOKUP(3,D1:D4,D1:E4)"), "3,\"three\"");
    EXPECT_EQ(matrix("XLOOKUP(20,G1:I1,G1:I2)"), "20;\"b\"");
    EXPECT_EQ(matrix("XLOOKUP(2,{1;2},{\"a\",\"b\";\"c\",\"d\"})"), "\"c\",\"d\"");
    EXPECT_EQ(matrix("XLOOKUP(9,D1:D4,E1:E4,{1,2})"), "1,2");
}

// An index read while one of its cells is being evaluated holds "#CIRC!" for that cell only
// from that evaluation's point of view; keeping it would answer later lookups wrongly.
TEST(LookupFunctions, IndexReadInsideACycleIsNotKept) {
    const Workbook workbook = workbookOf(
        {{"Sheet1",
          {{"C1", "5"}, {"C2", "=MATCH(5,C1:C3,0)"}, {"C3", "7"}, {"D1", "=MATCH(1,C1:C3,0)"}}}});
    FormulaEvaluator::Session session(workbook, zedaridev::AbsoluteTime{1.7e9},
                                      zedaridev::TimeZone::utc());
    EXPECT_EQ(shown(session.value(2, 3, 0)), "1");
    EXPECT_EQ(shown(session.value(1, 4, 0)), "2");
}

// A vector's index is read from its stored and spilled values in place: a lookup evaluates
// the cells of its answer, not each plain value of the vector.
TEST(LookupFunctions, IndexReadsStoredAndSpilledValuesInPlace) {
    std::vector<std::string> names, contents;
    for (int row = 3; row <= 300; ++row) {
        names.push_back("A" + std::to_string(row));
        contents.push_back(std::to_string(row * 10));
        names.push_back("B" + std::to_string(row));
        contents.push_back("b" + std::to_string(row));
    }
    std::vector<CellSpec> cells{{"A1", "={10;20}"}, {"B1", "first"}, {"B2", "=A2+1"}};
    for (std::size_t k = 0; k < names.size(); ++k)
        cells.push_back({names[k], contents[k]});
    FormulaEvaluator::Session session(workbookOf({{"Sheet1", cells}}),
                                      zedaridev::AbsoluteTime{1.7e9}, zedaridev::TimeZone::utc());
    session.prepareSheet(0);
    const FormulaCase cases[] = {
        {"XMATCH(20,A1:A300)", "2"}, // a spilled value
        {"MATCH(3000,A:A,0)", "300"},
        {"XLOOKUP(1500,A1:A300,B1:B300)", "\"b150\""},
        {"XLOOKUP(20,A:A,B:B)", "21"},
        {"VLOOKUP(10,A1:B300,2,FALSE)", "\"first\""},
        {"XMATCH(15,A1:A300)", "#N/A"},
    };
    for (const FormulaCase &c : cases) {
        SCOPED_TRACE(c.formula);
        const std::int64_t before = session.evaluatedCells();
        EXPECT_EQ(shown(session.evaluate(formula(c.formula), 0)), c.expected);
        EXPECT_LE(session.evaluatedCells() - before, 3);
    }
}

// An area returned from often enough has its plain values read once; what a lookup returns
// from it stays what the evaluator gives for each cell, before and after: formulas, blanks
// (0), spilled values and values of every kind, from a one-column and a two-column area.
TEST(LookupFunctions, KeptReturnAreaGivesTheCellsValues) {
    const Workbook workbook =
        workbookOf({{"Sheet1", {{"A1", "1"},      {"A2", "2"},     {"A3", "3"},    {"A4", "4"},
                                {"A5", "5"},      {"A6", "6"},     {"A7", "7"},    {"A8", "8"},
                                {"A9", "9"},      {"A10", "10"},   {"A11", "11"},  {"A12", "12"},
                                {"B1", "10"},     {"B2", "ten"},   {"B3", "TRUE"}, {"B4", "=A4*2"},
                                {"B6", "={7;8}"}, {"B8", "=NA()"}, {"B9", "2.5"},  {"B10", "x"},
                                {"B12", "12"}}}});
    const std::string expected[] = {"10", "\"ten\"", "TRUE", "8",     "0", "7",
                                    "8",  "#N/A",    "2.5",  "\"x\"", "0", "12"};
    FormulaEvaluator::Session session(workbook, zedaridev::AbsoluteTime{1.7e9},
                                      zedaridev::TimeZone::utc());
    for (const std::string function : {"XLOOKUP({K},A1:A12,B1:B12)", "VLOOKUP({K},A1:B12,2,0)"}) {
        for (int round = 0; round < 3; ++round) {
            for (int k = 1; k <= 12; ++k) {
                std::string text = function;
                text.replace(text.find("{K}"), 3, std::to_string(k));
                SCOPED_TRACE(text + " round " + std::to_string(round));
                EXPECT_EQ(shown(session.evaluate(formula(text), 0)), expected[k - 1]);
            }
        }
    }
}

detail::LookupKey numberKey(std::int64_t n) {
    detail::LookupKey key;
    key.number = zedaridev::Decimal(n);
    return key;
}

TEST(LookupFunctions, IndexesStayWithinTheirBudget) {
    detail::LookupIndex index;
    for (std::int64_t k = 0; k < 1000; ++k)
        index.add(k, numberKey(k));
    const detail::LookupIndexes::VectorKey a{0, zedaridev::CellRange(1, 1, 1000, 1)};
    const detail::LookupIndexes::VectorKey b{0, zedaridev::CellRange(1, 2, 1000, 2)};
    detail::LookupIndexes indexes(index.memoryBytes() + index.memoryBytes() / 2);
    ASSERT_NE(indexes.keep(a, index), nullptr);
    EXPECT_EQ(indexes.keep(b, index), nullptr);
    EXPECT_TRUE(indexes.refused(b));
    EXPECT_FALSE(indexes.refused(a));
    EXPECT_EQ(indexes.find(a)->find(numberKey(7), Mode::exact, false), 7);
}

// The formula text of a value, and the value a vector cell holds.
struct Pooled {
    std::string_view literal; // as written in a formula
    std::string_view content; // as a fixture cell; "" for a blank
};

// Indexed searches of a cell vector give what a scan of its values gives, over random vectors
// of numbers, texts differing in case, Booleans, errors and blanks, in every mode and both
// directions.
TEST(LookupFunctions, IndexedSearchesEqualScans) {
    static constexpr Pooled pool[] = {
        {"1", "1"},
        {"2", "2"},
        {"2.5", "2.5"},
        {"-3", "-3"},
        {"0", "0"},
        {"\"a\"", "a"},
        {"\"A\"", "A"},
        {"\"b\"", "b"},
        {"\"ab\"", "ab"},
        {"\"Straße\"", "Straße"},
        {"\"STRASSE\"", "STRASSE"},
        {"TRUE", "TRUE"},
        {"FALSE", "FALSE"},
        {"#N/A", "=NA()"},
        {"#DIV/0!", "=1/0"},
        {"Z99", ""},
        {"\"a*\"", "a*"},
        {"\"?\"", "?"},
        {"\"\"", "=\"\""},
        {"1.5", "1.5"},
        {"\"c\"", "c"},
    };
    struct Search {
        std::string_view function; // formula with {L} for the lookup value
        Mode mode;
        bool fromLast;
    };
    static constexpr Search searches[] = {
        {"XMATCH({L},A1:A30,0,1)", Mode::exact, false},
        {"XMATCH({L},A1:A30,0,-1)", Mode::exact, true},
        {"XMATCH({L},A1:A30,-1,1)", Mode::exactOrNextSmaller, false},
        {"XMATCH({L},A1:A30,-1,-1)", Mode::exactOrNextSmaller, true},
        {"XMATCH({L},A1:A30,1,2)", Mode::exactOrNextLarger, false},
        {"XMATCH({L},A1:A30,1,-2)", Mode::exactOrNextLarger, true},
        {"XMATCH({L},A1:A30,2,1)", Mode::wildcard, false},
        {"XMATCH({L},A1:A30,2,-1)", Mode::wildcard, true},
        {"MATCH({L},A1:A30,1)", Mode::exactOrNextSmaller, true},
        {"MATCH({L},A1:A30,-1)", Mode::exactOrNextLarger, true},
        {"MATCH({L},A1:A30,0)", Mode::wildcard, false},
    };
    std::mt19937 random(20261212);
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        // Few distinct values, so that ties are common.
        std::vector<std::size_t> chosen;
        const std::size_t spread = 3 + random() % (std::size(pool) - 3);
        std::vector<CellSpec> cells;
        std::vector<std::string> names;
        names.reserve(30);
        for (int row = 1; row <= 30; ++row) {
            const std::size_t k = random() % spread;
            chosen.push_back(k);
            names.push_back("A" + std::to_string(row));
        }
        for (int row = 1; row <= 30; ++row)
            if (!pool[chosen[row - 1]].content.empty())
                cells.push_back({names[row - 1], pool[chosen[row - 1]].content});
        FormulaEvaluator::Session session(workbookOf({{"Sheet1", cells}}),
                                          zedaridev::AbsoluteTime{1.7e9},
                                          zedaridev::TimeZone::utc());
        FormulaEvaluator::Context &context = session.context();
        std::vector<FormulaEvaluator::Value> values;
        for (int row = 1; row <= 30; ++row)
            values.push_back(session.value(row, 1, 0));
        for (const Pooled &lookup : pool) {
            const FormulaEvaluator::Value lookupValue =
                session.evaluate(formula(lookup.literal), 0);
            for (const Search &search : searches) {
                std::string text(search.function);
                text.replace(text.find("{L}"), 3, lookup.literal);
                SCOPED_TRACE(text);
                // An error looked up is the answer itself, never searched for.
                const auto position =
                    context.lookupPosition(lookupValue, values, search.mode, search.fromLast);
                const std::string expected =
                    lookupValue && lookupValue->kind() == CellValue::Kind::error
                        ? std::string(lookupValue->textView())
                        : (position ? std::to_string(*position + 1) : "#N/A");
                EXPECT_EQ(shown(session.evaluate(formula(text), 0)), expected);
            }
        }
    }
}

} // namespace
} // namespace excelengine
