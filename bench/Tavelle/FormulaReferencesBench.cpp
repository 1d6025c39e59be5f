// Measures FormulaReferences::tokens on a long formula: the grid outlines the references of the
// draft on every keystroke, and pointing asks for an insertion range, which tokenizes again.
//
// BM_FormulaReferenceTokens: an 8,192-unit formula holding 1,000 references of every written
// form (plain, absolute, ranges, whole rows and columns, plain and quoted sheet names), with
// function names, numbers and string literals between them and an emoji every few references.
// BM_FormulaReferenceTokensReused: the same into a list kept between calls.
// Target: at most 1 ms, so that a keystroke still leaves its 16 ms frame to layout and painting.
#include "Tavelle/grid/FormulaReferences.h"

#include <QString>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

namespace {

constexpr int formulaReferenceCount = 1000;
constexpr qsizetype formulaUnitCount = 8192;

QString benchmarkFormula() {
    static const char16_t *const pieces[] = {
        u"A1+",           u"SUM($B$2:C30)*",
        u"Sheet2!D4-",    u"'My Sheet'!$E5:F$6/",
        u"LOG10(G7)&",    u"A:C,",
        u"$3:5;",         u"\"H8\"&XFD1048576+",
        u"\U0001F600+J9", u"+1.5*K10^",
        u"'It''s'!L11,",  u"IF(M12>0,N13,\"x\")-",
        u"B2*",           u"C3-",
        u"D4,",           u"E5/",
        u"$F6+",          u"G$7&",
        u"AB12<",         u"H8>",
    };
    QString text = QStringLiteral("=");
    int references = 0;
    for (std::size_t index = 0; references < formulaReferenceCount; ++index) {
        const QString piece = QString::fromUtf16(pieces[index % std::size(pieces)]);
        references += static_cast<int>(tavelle::FormulaReferences::tokens(u'=' + piece).size());
        text += piece;
    }
    text += QStringLiteral("0");
    while (text.size() < formulaUnitCount)
        text += u' ';
    return text;
}

void BM_FormulaReferenceTokens(benchmark::State &state) {
    const QString formula = benchmarkFormula();
    std::size_t found = 0;
    for (auto _ : state) {
        const auto tokens = tavelle::FormulaReferences::tokens(formula);
        found = tokens.size();
        benchmark::DoNotOptimize(tokens.data());
    }
    if (found != formulaReferenceCount || formula.size() != formulaUnitCount)
        state.SkipWithError("the formula does not hold the references it was built with");
    state.counters["units"] = static_cast<double>(formula.size());
    state.counters["references"] = static_cast<double>(found);
}
BENCHMARK(BM_FormulaReferenceTokens)->Unit(benchmark::kMicrosecond);

// The same with one list kept across calls, as the grid keeps it between redraws: what is left
// is the scan, without a fresh 130 KiB list to fault in on each call.
void BM_FormulaReferenceTokensReused(benchmark::State &state) {
    const QString formula = benchmarkFormula();
    std::vector<tavelle::FormulaReferences::Token> found;
    for (auto _ : state) {
        tavelle::FormulaReferences::tokens(formula, found);
        benchmark::DoNotOptimize(found.data());
    }
    if (found.size() != formulaReferenceCount)
        state.SkipWithError("the formula does not hold the references it was built with");
}
BENCHMARK(BM_FormulaReferenceTokensReused)->Unit(benchmark::kMicrosecond);

} // namespace
