#include "ZedarIdev/formula/FormulaExpr.h"

#include "ZedarIdev/cells/CellValue.h"
#include "ZedarIdev/formula/FormulaFunctionNames.h"
#include "ZedarIdev/formula/FormulaParser.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace zedaridev {
namespace {

// Sheets are read in parallel, so the first uses of the name tables, the character segmentation
// and the parser may all come from several threads at once.
TEST(FormulaConcurrent, ParsingAndNameTablesFromEightThreads) {
    const std::vector<std::string> texts = {
        "_xlfn._xlws.filter(A1:A9,B1:B9)",        "LEGACY.CHIDIST(1;2)",      "acot(1)+jis(\"x\")",
        "'Übersicht ä'!A1+\"e\u0301\"&straße(1)", "SUM('Données'!$A:$C)*1e3", "[.A1]~[.B1]"};
    std::vector<std::string> expected;
    for (const std::string &text : texts)
        expected.push_back(
            FormulaParser::parseOrKeep(text, SheetFormat::ods).text(SheetFormat::xlsx)
            + FormulaFunctionNames::canonicalName(text.substr(0, 8), SheetFormat::ods));

    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&texts, &expected, &mismatches] {
            for (int round = 0; round < 200; ++round) {
                for (std::size_t i = 0; i < texts.size(); ++i) {
                    const std::string got = FormulaParser::parseOrKeep(texts[i], SheetFormat::ods)
                                                .text(SheetFormat::xlsx)
                                            + FormulaFunctionNames::canonicalName(
                                                texts[i].substr(0, 8), SheetFormat::ods);
                    if (got != expected[i])
                        ++mismatches;
                }
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(mismatches.load(), 0);
}

// Trees are shared between threads (a copied document shares its formulas); copies and drops on
// several threads must keep the counts right.
TEST(FormulaConcurrent, SharedTreesAreCopiedAndDroppedFromEightThreads) {
    const FormulaExpr shared =
        FormulaParser::parse("SUM(A1:B9)*IF(C1>0,D1,-E1)", SheetFormat::xlsx);
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&shared, &wrong, t] {
            for (int round = 0; round < 2000; ++round) {
                const FormulaExpr moved =
                    shared.shiftingAllReferences(t + 1, FormulaExpr::Axis::rows, 1);
                if (moved.left().arguments().front().left().cell().row != 1 + t + 1
                    || moved.right().arguments().front().left().cell().row != 1 + t + 1)
                    ++wrong;
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(shared.text(SheetFormat::xlsx), "SUM(A1:B9)*IF(C1>0,D1,-E1)");
}

// A string literal's cell value is made by the first reader and kept on the node: readers on
// several threads at once all get that one box, and so do later ones.
TEST(FormulaConcurrent, AStringsCellValueIsMadeOnceForEightThreads) {
    for (int round = 0; round < 50; ++round) {
        const std::string text = "literal " + std::to_string(round);
        const FormulaExpr literal = FormulaExpr::string(text);
        std::vector<CellValue> seen(8);
        std::vector<std::thread> threads;
        for (std::size_t t = 0; t < seen.size(); ++t)
            threads.emplace_back([&literal, &seen, t] { seen[t] = literal.textCellValue(); });
        for (std::thread &thread : threads)
            thread.join();
        const CellValue later = literal.textCellValue();
        ASSERT_EQ(later, CellValue::text(text));
        for (const CellValue &value : seen)
            ASSERT_EQ(value.sharedIdentity(), later.sharedIdentity());
    }
    EXPECT_EQ(FormulaExpr::string("").textCellValue(), CellValue::text(""));
}

} // namespace
} // namespace zedaridev
