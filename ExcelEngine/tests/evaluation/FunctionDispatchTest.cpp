/*
 * Checks the function layer of the formula evaluator through small workbooks built in memory.
 * Table-driven cases turn a formula string into an expression, evaluate it in a session and
 * compare the printed result, while other cases ask only whether a formula is supported or which
 * id a function name resolves to. Criterion matching is tested directly on the session's context,
 * both one call at a time and through a compiled criterion. The last tests cover the rewriting of
 * newer functions to their prefixed file names, first on single expressions and then on a whole
 * workbook. Each test builds its own data, so the tests share no state and can run in any order.
 */
#include "ExcelEngine/evaluation/Criterion.h"
#include "ExcelEngine/evaluation/FormulaEvaluatorSession.h"
#include "ExcelEngine/evaluation/FunctionTable.h"
#include "ExcelEngine/tests/evaluation/EvaluationFixture.h"
#include "ZedarIdev/cells/CivilDate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>

namespace excelengine {
namespace {

using namespace excelengine::testing;
using zedaridev::CellValue;
using zedaridev::Workbook;
using Session = FormulaEvaluator::Session;

// A1 "x", A2 blank, A3 "TRUE" (text), B1 1, B2 0, C1 a date, D1:D2 blank.
Workbook logicalWorkbook() {
    // The cached results are wrong on purpose: E1 sums 1 and 0 but carries 6, so a reader can tell
    // a recalculated 1 from the stored value. E2 calls a function the evaluator does not know and
    // carries 7, and E3 has no cached value at all. The defined name Self refers to itself, which
    // gives the supported-formula test a circular name.
    Workbook workbook = workbookOf({{"Sheet1",
                                     {{"A1", "x"},
                                      {"A3", "'TRUE"},
                                      {"B1", "1"},
                                      {"B2", "0"},
                                      {"E1", "=SUM(B1:B2)", CellValue::integer(6)},
                                      {"E2", "=_xludf.MYFUNC(1)", CellValue::integer(7)},
                                      {"E3", "=IFS(B1>0,\"pos\")"}}}},
                                   {{"Self", "Self+1"}});
    // These two cells are set as typed values, so their kinds do not depend on how the fixture
    // reads an input string. A3 has to be text and not a boolean, because the OR(A3) case relies
    // on it being skipped.
    workbook.modifySheet(std::size_t{0}, [](zedaridev::Sheet &sheet) {
        // Arguments after the value are row, then column, both from 1: 3, 1 is A3 and 1, 3 on the
        // next line is C1.
        sheet.setValue(CellValue::text("TRUE"), 3, 1);
        sheet.setValue(CellValue::date(zedaridev::CivilDate::fromFields(2020, 1, 1)), 1, 3);
    });
    return workbook;
}

TEST(FunctionDispatch, LogicalFunctionsAndRoutingOrder) {
    Session session(logicalWorkbook());
    struct Case {
        std::string_view formula;
        std::string_view expected;
    };
    // Expected values use the printed form, where text keeps its quotes. AND, OR and XOR treat a
    // direct argument and a reference differently: "true" typed as an argument converts and "x"
    // fails, while text and blanks inside a reference are skipped. If nothing is left after
    // skipping, the result is #VALUE!, so AND(A1:A2) fails but OR(B2,A1:A2) is FALSE from B2
    // alone. OR does not stop at the first TRUE, so OR(TRUE,1/0) still gives the error. XOR is
    // TRUE for an odd number of true values: three give TRUE, two give FALSE.
    const Case cases[] = {
        {"IFS(FALSE,1)", "#N/A"},
        {"IFS(TRUE,1,2)", "#VALUE!"},
        {"IFS(\"maybe\",1)", "#VALUE!"},
        {"IFS(1/0,1)", "#DIV/0!"},
        {"IFS(FALSE,1/0,TRUE,2)", "2"}, // the value of a pair not chosen is never evaluated
        {"IFS(B2,1,B1,\"one\")", "\"one\""},
        {"SWITCH(2,1,10,2,20)", "20"},
        {"SWITCH(3,1,10,99)", "99"},
        {"SWITCH(3,1,10)", "#N/A"},
        {"SWITCH(1,2)", "#VALUE!"},
        {"SWITCH(\"b\",\"A\",1,\"B\",2)", "2"},
        {"AND()", "#VALUE!"},
        {"OR()", "#VALUE!"},
        {"AND(A1:A2)", "#VALUE!"}, // only text and blanks in a reference
        {"AND(\"true\",1)", "TRUE"},
        {"OR(A3)", "#VALUE!"}, // the text "TRUE" in a cell is skipped
        {"AND(TRUE,\"x\")", "#VALUE!"},
        {"OR(TRUE,1/0)", "#DIV/0!"},
        {"AND(B1,C1)", "TRUE"}, // a date counts as its serial
        {"OR(B2,A1:A2)", "FALSE"},
        {"AND(TRUE,D1)", "TRUE"},
        {"NOT(0)", "TRUE"},
        {"NOT(\"FALSE\")", "TRUE"},
        {"NOT(\"x\")", "#VALUE!"},
        {"NOT(B1:B2)", "#VALUE!"},
        {"NOT(C1)", "FALSE"},
        {"XOR(TRUE,TRUE,TRUE)", "TRUE"},
        {"XOR(TRUE,TRUE)", "FALSE"},
        {"XOR(\"x\")", "#VALUE!"},
        {"XOR(D1:D2)", "#VALUE!"}, // blanks of a reference take no part
        {"XOR(A1:A3,B1)", "TRUE"},
        {"XOR(1/0,TRUE)", "#DIV/0!"},
        {"TRUE(1)", "#VALUE!"},
        {"NA(0)", "#VALUE!"},
        {"NA()", "#N/A"},
        {"FALSE()", "FALSE"},
        {"_xlfn.XOR(TRUE)", "TRUE"},
        // Routing: IS functions see errors as values, SQRT fails with its argument's error
        // first, an unknown name evaluates its arguments, and IF takes the extended route.
        {"ISERROR(1/0)", "TRUE"},
        {"SQRT(1/0)", "#DIV/0!"},
        {"FOO(1/0)", "#DIV/0!"},
        {"FOO(1)", "#NAME?"},
        {"IF(1/0,1,2)", "#DIV/0!"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.formula);
        // All cases run in one session against sheet index 0, so references such as B1 read the
        // first sheet.
        EXPECT_EQ(shown(session.evaluate(formula(c.formula), 0)), c.expected);
    }
    // A calculated formula ignores its cached value; an unknown function shows it.
    EXPECT_EQ(shown(session.value(1, 5, 0)), "1");
    EXPECT_EQ(shown(session.value(2, 5, 0)), "7");
    // E3 has no cached value, so the text can only come from evaluating IFS with B1 = 1.
    EXPECT_EQ(shown(session.value(3, 5, 0)), "\"pos\"");
}

TEST(FunctionDispatch, SupportedFormulas) {
    const Workbook workbook = logicalWorkbook();
    struct Case {
        std::string_view formula;
        bool supported;
    };
    // A function being known is not enough; the form of its arguments counts too. Intersections
    // written with a space, unions in parentheses and table references are refused. COUNTIF and
    // SUMIF need real ranges, so an inline array such as {1,2,3} in a range position makes the
    // formula unsupported. A name that is circular or undefined does the same, which is why the
    // check needs the workbook.
    const Case cases[] = {
        {"_xlfn._xlws.SORT(A1:A3)", true},
        {"_XLFN.STDEV.S(A1)", true},
        {"sum(a1)", true},
        {"_xludf.MYFUNC()", false},
        {"GETPIVOTDATA(\"x\",A1)", false},
        {"SUM(A1:B2 A2:B3)", false},
        {"SUM((A1,B2))", false},
        {"SUM(Table1[Amount])", false},
        {"COUNTIF({1,2,3},1)", false},
        {"COUNTIF(A1:A9,1)", true},
        {"SUMIF(A1:A9,\">0\",B1:B9)", true},
        {"SUMIF(A1:A9,\">0\",{1,2})", false},
        {"Self*2", false},
        {"Unknown*2", false},
        {"'[1]Sheet1'!A1*2", false}, // another workbook: only the file's cached value has it
        {"SUM('[2]Data'!A1:B2)", false},
        {"SUM('[2]Data'!A:A)", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.formula);
        EXPECT_EQ(FormulaEvaluator::isSupportedFormula(formula(c.formula), 0, workbook),
                  c.supported);
    }
    // This total is fixed on purpose: adding or removing a supported function means updating it
    // here.
    EXPECT_EQ(FormulaEvaluator::supportedFunctions().size(), 144u);
}

TEST(FunctionDispatch, NamesResolveWithoutCaseAndWithTheirFilePrefixes) {
    // The position of an entry in the table is its FunctionId. Reordering the table without the
    // enumeration, or the reverse, makes these lookups fail.
    for (std::size_t i = 0; i < functionEntries().size(); ++i) {
        const std::string name(functionEntries()[i].name);
        SCOPED_TRACE(name);
        std::string lower = name;
        // Only A to Z are changed, by plain arithmetic, so the result does not depend on the
        // locale.
        for (char &c : lower)
            c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        const auto id = static_cast<FunctionId>(i);
        EXPECT_EQ(functionNamed(name), id);
        EXPECT_EQ(functionNamed(lower), id);
        EXPECT_EQ(functionNamed("_xlfn." + lower), id);
        EXPECT_EQ(functionNamed("_XLFN._XLWS." + name), id);
        // One letter more or less is another name, found only if the table has it.
        for (const std::string &near : {name + "S", name.substr(0, name.size() - 1)}) {
            // The expected answer comes from an exact linear search of the table, independent of
            // the lookup under test. A neighbour may be a real function: IF plus "S" is IFS, and
            // IFS without its last letter is IF. Such a neighbour must resolve to its own id, and
            // any other to nothing.
            const auto entries = functionEntries();
            const auto it = std::find_if(entries.begin(), entries.end(),
                                         [&](const FunctionEntry &e) { return e.name == near; });
            EXPECT_EQ(functionNamed(near),
                      it == entries.end()
                          ? std::nullopt
                          : std::optional(static_cast<FunctionId>(it - entries.begin())))
                << near;
        }
    }
    // A prefix with no name after it finds nothing, and _xludf. is not stripped the way _xlfn. is,
    // so _xludf.SUM is not SUM.
    for (const std::string_view unknown : {"", "_xlfn.", "SUM_", "_xludf.SUM", "SÜM"})
        EXPECT_EQ(functionNamed(unknown), std::nullopt) << unknown;
}

TEST(FunctionCriteria, MatchesByOperatorKindAndPattern) {
    Session session(workbookOf({{"Sheet1", {}}}));
    // The context belongs to the session, which therefore has to stay alive for the whole test.
    const FormulaEvaluator::Context &context = session.context();
    // 3 January 1900 has serial number 3, so the date can be compared with the criteria "<5" and
    // 3.
    const CellValue date = CellValue::date(zedaridev::CivilDate::fromFields(1900, 1, 3));
    const auto text = [](std::string_view t) { return CellValue::text(std::string(t)); };
    const auto number = [](int n) { return CellValue::integer(n); };
    struct Case {
        std::string_view name;
        // An empty optional stands for a blank cell, or for a blank criterion.
        FormulaEvaluator::Value value;
        FormulaEvaluator::Value criterion;
        bool matches;
    };
    // Equality crosses kinds when the criterion is text that reads as a number: "10" matches both
    // 10 and the text "10", and "10%" matches the text "0.1". A criterion that is itself a number
    // does not match text. Blanks are not symmetric: a blank cell fails the criterion 0, but a
    // blank criterion matches 0, FALSE and empty text. Wildcards match text only, so 5 fails "a*"
    // and passes "<>a*". After an ordering operator a pattern does not match, so "b" fails ">a*".
    const Case cases[] = {
        {">=10 number", number(10), text(">=10"), true},
        {">=10 text 10", text("10"), text(">=10"), false}, // ordering matches its own kind only
        {"10 number", number(10), text("10"), true},
        {"10 text", text("10"), text("10"), true},
        {"abc ABC", text("ABC"), text("abc"), true},
        {"<5 blank", std::nullopt, text("<5"), false},
        {"0 blank", std::nullopt, text("0"), false},
        {"=0 blank", std::nullopt, text("=0"), false},
        {"<>0 blank", std::nullopt, text("<>0"), true},
        {"number 0 blank", std::nullopt, number(0), false},
        {"10% tenth", CellValue::number(*zedaridev::Decimal::parse("0.1")), text("10%"), true},
        {"1,000 thousand", number(1000), text("1,000"), true},
        {"10% text 10%", text("10%"), text("10%"), true},
        {"$5 text $5", text("$5"), text("<>$5"), false},
        {"Dec 2024 text", text("dec 2024"), text("Dec 2024"), true},
        {"10% text 10 %", text("0.1"), text("10%"), true},
        {"<5 number", number(3), text("<5"), true},
        {"<5 date serial 3", date, text("<5"), true},
        {">b text", text("C"), text(">b"), true},
        {">b number", number(5), text(">b"), false},
        {"empty blank", std::nullopt, text(""), true},
        {"empty empty text", text(""), text(""), true},
        {"empty zero", number(0), text(""), false},
        {"<> blank", std::nullopt, text("<>"), false},
        {"<> empty text", text(""), text("<>"), false},
        {"<> zero", number(0), text("<>"), true},
        {"a* Apple", text("Apple"), text("a*"), true},
        {"a* a", text("a"), text("a*"), true},
        {"?b ab", text("ab"), text("?b"), true},
        {"?b abb", text("abb"), text("?b"), false},
        {"~* star", text("*"), text("~*"), true},
        {"~* other", text("x"), text("~*"), false},
        {"a~ literal tilde", text("a~"), text("a~"), true},
        {"a* blank", std::nullopt, text("a*"), false},
        {"a* number", number(5), text("a*"), false},
        {"<>a* banana", text("banana"), text("<>a*"), true},
        {"<>a* number", number(5), text("<>a*"), true},
        {"<>a* blank", std::nullopt, text("<>a*"), true},
        {">a* anything", text("b"), text(">a*"), false},
        {"*SS* folds", text("Stra\u00dfe"), text("*ss*"), true},
        {"number 3", number(3), number(3), true},
        {"number 3 date", date, number(3), true},
        {"number 3 text", text("3"), number(3), false},
        {"TRUE TRUE", CellValue::boolean(true), CellValue::boolean(true), true},
        {"TRUE 1", number(1), CellValue::boolean(true), false},
        {"blank blank", std::nullopt, std::nullopt, true},
        {"blank zero", number(0), std::nullopt, true},
        {"blank FALSE", CellValue::boolean(false), std::nullopt, true},
        {"blank empty text", text(""), std::nullopt, true},
        {"blank x", text("x"), std::nullopt, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(context.matchesCriterion(c.value, c.criterion), c.matches);
    }
    // Over 1, 3, blank and 10, "<5" counts 2; over 10 and the text "10", ">=10" counts 1.
    const auto count = [&](const std::vector<FormulaEvaluator::Value> &values,
                           std::string_view criterion) {
        // The criterion is compiled once and then applied to every value, unlike matchesCriterion,
        // which receives it anew with each call.
        const CompiledCriterion compiled(context, text(criterion));
        return std::count_if(values.begin(), values.end(),
                             [&](const FormulaEvaluator::Value &v) { return compiled.matches(v); });
    };
    EXPECT_EQ(count({number(1), number(3), std::nullopt, number(10)}, "<5"), 2);
    EXPECT_EQ(count({number(10), text("10")}, ">=10"), 1);
}

TEST(FunctionCriteria, LongPatternsMatchInBoundedTime) {
    Session session(workbookOf({{"Sheet1", {}}}));
    // 32,767 characters is the most text an Excel cell can hold.
    const std::string longText(32'767, 'a');
    std::string stars(1'000, '*');
    std::string alternating;
    // Builds "*a" 500 times, a pattern of 1,000 characters that needs at least 500 letters a in
    // the text.
    for (int i = 0; i < 500; ++i)
        alternating += "*a";
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(
        session.context().matchesCriterion(CellValue::text(longText), CellValue::text(stars)));
    // The text holds no b, so this can never match. A matcher that retried every way of placing
    // the 500 letters would practically never finish.
    EXPECT_FALSE(session.context().matchesCriterion(CellValue::text(longText),
                                                    CellValue::text(alternating + "b")));
    EXPECT_TRUE(session.context().matchesCriterion(CellValue::text(longText),
                                                   CellValue::text(alternating + "*")));
    // The limit covers all three matches together and is generous, to allow for slow machines. It
    // is checked only after they return, so a matcher with runaway backtracking shows up as a
    // hang, not as a failed expectation here.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

TEST(FuturePrefixes, PrefixesNewerFunctionsOnce) {
    struct Case {
        std::string_view formula;
        std::string_view written;
    };
    // Only newer names gain a prefix: RANK stays as it is while RANK.EQ becomes _xlfn.RANK.EQ, and
    // FILTER takes the longer _xlfn._xlws. form. Names already prefixed are not prefixed twice,
    // and unknown ones such as MY_FUNC are left alone. Parameters are matched without regard to
    // case but keep their spelling, so X inside LET(x,3,X) becomes _xlpm.X. In LET(x,y,x) the y is
    // a value and not a parameter, so it stays bare.
    const Case cases[] = {
        {"xlookup(A1,B:B,C:C)", "_xlfn.XLOOKUP(A1,B:B,C:C)"},
        {"SUM(FILTER(A1:A9,B1:B9>0))", "SUM(_xlfn._xlws.FILTER(A1:A9,B1:B9>0))"},
        {"_xlfn.XLOOKUP(A1,B:B,C:C)", "_xlfn.XLOOKUP(A1,B:B,C:C)"},
        {"MY_FUNC(1)", "MY_FUNC(1)"},
        {"CONCAT(A1,B1)", "_xlfn.CONCAT(A1,B1)"},
        {"IFS(A1,1)+SWITCH(1,1,2)+MAXIFS(A1:A2,B1:B2,1)",
         "_xlfn.IFS(A1,1)+_xlfn.SWITCH(1,1,2)+_xlfn.MAXIFS(A1:A2,B1:B2,1)"},
        {"IFNA(A1,0)", "_xlfn.IFNA(A1,0)"},
        {"STDEV(A1:A5)+RANK(A1,A1:A5)", "STDEV(A1:A5)+RANK(A1,A1:A5)"},
        {"STDEV.S(A1:A5)+RANK.EQ(A1,A1:A5)", "_xlfn.STDEV.S(A1:A5)+_xlfn.RANK.EQ(A1,A1:A5)"},
        {"NETWORKDAYS.INTL(A1,A2)", "_xlfn.NETWORKDAYS.INTL(A1,A2)"},
        // Parameters of LET and LAMBDA carry "_xlpm." wherever they are used inside the call;
        // names outside it, names on a sheet and shadowing inner parameters are their own.
        {"LET(x,1,y,x+1,x*y+Rate)", "_xlfn.LET(_xlpm.x,1,_xlpm.y,_xlpm.x+1,_xlpm.x*_xlpm.y+Rate)"},
        {"LET(x,2,LET(x,3,X)+x)+x", "_xlfn.LET(_xlpm.x,2,_xlfn.LET(_xlpm.x,3,_xlpm.X)+_xlpm.x)+x"},
        {"LAMBDA(a,b,a+b+Sheet2!a)", "_xlfn.LAMBDA(_xlpm.a,_xlpm.b,_xlpm.a+_xlpm.b+Sheet2!a)"},
        {"LET(x,y,x)", "_xlfn.LET(_xlpm.x,y,_xlpm.x)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.formula);
        // prefixedCall handles one node; transform applies it across the expression, which is how
        // nested calls such as FILTER inside SUM are reached.
        const auto prefixed = formula(c.formula).transform([](const zedaridev::FormulaExpr &node) {
            return FormulaEvaluator::prefixedCall(node);
        });
        EXPECT_EQ(prefixed.text(zedaridev::SheetFormat::xlsx), c.written);
    }
    // A call already prefixed in another letter case stays as written.
    const auto mixed = zedaridev::FormulaExpr::call("_XLFN.xlookup", {});
    // Compares identity and not just equal content: a call that needs no change comes back as the
    // same node.
    EXPECT_TRUE(FormulaEvaluator::prefixedCall(mixed).isSameNode(mixed));
}

TEST(FuturePrefixes, WorkbookCopyKeepsCachesAndTheOriginal) {
    const Workbook plain = workbookOf({{"Sheet1", {{"A1", "1"}, {"A2", "=A1+1"}}}});
    // With no newer function in the workbook, the result equals the input.
    EXPECT_EQ(FormulaEvaluator::prefixingFutureFunctions(plain), plain);
    // The cached 1 differs from what CONCAT of 1 and 1 would give, so the check below can tell a
    // kept cache from a recalculated one. Sheet2 has nothing to prefix.
    const Workbook workbook =
        workbookOf({{"Sheet1", {{"A1", "1"}, {"B1", "=concat(A1,A1)", CellValue::integer(1)}}},
                    {"Sheet2", {{"A1", "=SUM(Sheet1!A1)"}}}});
    const Workbook copy = FormulaEvaluator::prefixingFutureFunctions(workbook);
    const auto written = copy.sheets[0].value(1, 2);
    // A fatal assertion, because the lines below dereference both the cell value and its formula.
    ASSERT_TRUE(written && written->formulaExpression());
    EXPECT_EQ(written->formulaExpression()->text(zedaridev::SheetFormat::xlsx),
              "_xlfn.CONCAT(A1,A1)");
    ASSERT_NE(written->cachedValue(), nullptr);
    EXPECT_EQ(*written->cachedValue(), CellValue::integer(1));
    // The original keeps its unprefixed call, so the rewriting worked on a copy.
    EXPECT_EQ(
        workbook.sheets[0].value(1, 2)->formulaExpression()->text(zedaridev::SheetFormat::xlsx),
        "CONCAT(A1,A1)");
    // A sheet without changes shares its cell storage with the original instead of duplicating it.
    EXPECT_TRUE(copy.sheets[1].primaryTable().sharesCellsWith(workbook.sheets[1].primaryTable()));
}

} // namespace
} // namespace excelengine
