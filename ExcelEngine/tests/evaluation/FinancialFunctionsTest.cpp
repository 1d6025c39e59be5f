/*
 * Checks annuity, net present value and trigonometric functions, each formula being written into
 * Z1000 of a copy of a small workbook and calculated by a fresh session. Calculated numbers are
 * compared within a tolerance, while errors and simple results must match as text. Money paid out
 * is negative, so payments of -100 give a positive present value.
 */
#include "ExcelEngine/tests/evaluation/EvaluationFixture.h"
#include "ExcelEngine/tests/evaluation/FormulaAtCell.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace excelengine {
namespace {

using namespace excelengine::testing;

TEST(FinancialFunctions, ValuesWithinARelativeTolerance) {
    // A2 is text so that NPV(0.1,A1:A2,121) can show it is skipped: 110/1.1 + 121/1.21 = 200. Were
    // it to take a period, 121 would be divided by 1.331.
    const zedaridev::Workbook workbook = workbookOf({{"Sheet1", {{"A1", "110"}, {"A2", "x"}}}});
    struct Case {
        std::string_view formula;
        double expected;
    };
    // Closed forms: an annuity of 100 over 10 periods at 5% is 100 (1 - 1.05^-10) / 0.05.
    const Case cases[] = {
        {"PV(0,10,-100)", 1000},
        {"FV(0,10,-100)", 1000},
        {"PMT(0,10,1000)", -100},
        {"NPER(0,-100,1000)", 10},
        {"PV(0.05,10,-100)", 772.1734929184818},
        {"PV(0.05,10,-100,,1)", 810.7821675644059},
        {"PV(0.05,10,-100,0,1)", 810.7821675644059},
        {"FV(0.05,10,-100)", 1257.7892535548839},
        {"FV(0.05,10,-100,-1000,1)", 2949.57334301007},
        {"PMT(0.05,10,1000)", -129.50457496545667},
        {"PMT(0.05,10,1000,0,1)", -123.33769044329202},
        {"NPER(0.05,-100,1000)", 14.206699082890461},
        {"NPER(\"0.05\",-100,1000)", 14.206699082890461},
        {"NPV(0.1,110)", 100},
        {"NPV(0.1,A1:A2,121)", 200}, // text takes no period
        {"NPV(0.1,D1:D3)", 0},
        {"PI()", 3.141592653589793},
        {"DEGREES(PI())", 180},
        {"RADIANS(180)", 3.141592653589793},
        {"SIN(PI()/6)", 0.49999999999999994},
        {"COS(0)", 1},
        {"TAN(PI()/2)", 1.633123935319537e16}, // large but finite
        {"SIN(TRUE)", 0.8414709848078965},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.formula);
        const double actual = numberAt(workbook, c.formula);
        // The bound is relative above 1 and a plain 1e-12 below, so an expected 0 still has some
        // room. For 1000 it allows 1e-9. An error result arrives as NaN, which fails this
        // comparison.
        EXPECT_LE(std::fabs(actual - c.expected), 1e-12 * std::max(1.0, std::fabs(c.expected)))
            << actual;
    }
}

TEST(FinancialFunctions, Errors) {
    const zedaridev::Workbook workbook = workbookOf({{"Sheet1", {{"A1", "x"}}}});
    using Case = FormulaCase;
    // NPER(0.1,-100,1000) has no answer because the payment only covers the interest, 1000 * 0.1 =
    // 100. The payment timing must be 0 or 1, so 2 and 0.5 are refused.
    const Case cases[] = {
        {"PMT(0,0,1000)", "#DIV/0!"},
        {"NPER(0,0,1000)", "#DIV/0!"},
        {"NPER(0.1,-100,1000)", "#NUM!"},
        {"PV(0.05,10,-100,0,2)", "#VALUE!"},
        {"PV(0.05,10,-100,0,0.5)", "#VALUE!"},
        {"PV(-1,10,-100)", "#NUM!"}, // divided by (1 + rate)^nper, which is 0
        {"PV(0.05,10)", "#VALUE!"},
        {"PV(,10,-100)", "1000"}, // an argument left empty is 0
        {"PV(0.05,,-100)", "0"},
        {"PMT(,2,100)", "-50"},
        {"FV(0,2,,100)", "-100"},
        {"NPER(,-10,100)", "10"},
        {"PV(0.05,10,A1)", "#VALUE!"},
        {"FV(0.05,10,-100,\"x\")", "#VALUE!"},
        {"PMT(0.05,10,1000,0,1,1)", "#VALUE!"},
        {"FV(1e300,10,-100)", "#NUM!"},
        {"NPV(0.1)", "#NUM!"},
        {"NPV(-1,100)", "#NUM!"},
        {"NPV(,100,50)", "150"},
        {"NPV(\"x\",100)", "#NUM!"},
        {"NPV(0.1,1/0)", "#DIV/0!"},
        {"PI(1)", "#VALUE!"},
        {"PI(1/0)", "#DIV/0!"}, // the argument's error comes first
        {"SIN(\"x\")", "#VALUE!"},
        {"SIN()", "#VALUE!"},
        {"SIN(1,2)", "#VALUE!"},
        {"TAN(A1)", "#VALUE!"},
    };
    // Z1000 lies clear of A1, so writing the formula there leaves the cell that some cases read
    // untouched.
    expectResults(workbook, "Z1000", cases);
}

} // namespace
} // namespace excelengine
