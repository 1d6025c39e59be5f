// Measures formula parsing, printing and reference shifting over a fixed mix of typical cell
// formulas (the kinds spreadsheet files are full of).
#include "ZedarIdev/formula/FormulaParser.h"

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

namespace {

using zedaridev::FormulaExpr;
using zedaridev::FormulaParser;
using zedaridev::SheetFormat;

// Typical formulas with their row numbers varied by a fixed seed.
std::vector<std::string> formulaMix(std::size_t count) {
    // {r} stands for a random row and {s} for the row 20 below it. With r = 7 the first pattern
    // becomes SUM(A7:A27)*B7.
    const char *patterns[] = {
        "SUM(A{r}:A{s})*B{r}",
        "IF(A{r}>0,\"y\",\"n\")",
        "VLOOKUP($A{r},Sheet2!$A:$C,3,FALSE)",
        "A{r}+B{r}-C{s}",
        "ROUND(D{r}*1.2,2)",
        "IFERROR(INDEX('Price List'!$B$2:$B$500,MATCH(C{r},'Price List'!$A$2:$A$500,0)),0)",
        "SUMIFS(Data!$D:$D,Data!$A:$A,$A{r},Data!$B:$B,\">=\"&$B$1)",
        "AVERAGE(E{r}:E{s})",
    };
    std::mt19937 random(7);
    // Row 2500, where BM_FormulaShift inserts, is the middle of this range; changing the range
    // changes the share of references that move.
    std::uniform_int_distribution<int> rows(1, 5000);
    std::vector<std::string> mix;
    mix.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        // Patterns are taken in turn, so each makes up an equal share of the mix when count is a
        // multiple of eight.
        std::string text = patterns[i % std::size(patterns)];
        const int r = rows(random);
        for (const auto &[key, value] : {std::pair{"{r}", r}, std::pair{"{s}", r + 20}}) {
            // The 3 is the length of the placeholder, so a new key must also have three
            // characters. The search ends because the digits put in never contain a key.
            for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key))
                text.replace(at, 3, std::to_string(value));
        }
        mix.push_back(std::move(text));
    }
    return mix;
}

void BM_FormulaParse(benchmark::State &state) {
    const std::vector<std::string> mix = formulaMix(1000);
    // Adds up over all passes, so a single failure in any of them is reported.
    std::size_t unparsed = 0;
    for (auto _ : state) {
        for (const std::string &text : mix) {
            FormulaExpr tree = FormulaParser::parseOrKeep(text, SheetFormat::xlsx);
            unparsed += tree.isUnparsed();
            benchmark::DoNotOptimize(tree);
        }
    }
    if (unparsed != 0)
        state.SkipWithError("a formula of the mix did not parse");
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(mix.size()));
}
BENCHMARK(BM_FormulaParse);

void BM_FormulaPrint(benchmark::State &state) {
    std::vector<FormulaExpr> trees;
    // Parsing is done before the loop, so only the printing is timed.
    for (const std::string &text : formulaMix(1000))
        trees.push_back(FormulaParser::parse(text, SheetFormat::xlsx));
    std::size_t length = 0;
    for (auto _ : state) {
        for (const FormulaExpr &tree : trees) {
            std::string text = tree.storedText(SheetFormat::xlsx);
            length += text.size();
            benchmark::DoNotOptimize(text);
        }
    }
    if (length == 0)
        state.SkipWithError("no text was printed");
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(trees.size()));
}
BENCHMARK(BM_FormulaPrint);

// Inserting 3 rows at row 2500 into a sheet of a million parsed formulas: about half of the
// references move.
void BM_FormulaShift(benchmark::State &state) {
    std::vector<FormulaExpr> trees;
    trees.reserve(1'000'000);
    {
        // The parsed originals live only in this block and are gone before timing starts; each of
        // the 10,000 appears 100 times in `trees`.
        std::vector<FormulaExpr> distinct;
        for (const std::string &text : formulaMix(10'000))
            distinct.push_back(FormulaParser::parse(text, SheetFormat::xlsx));
        for (std::size_t i = 0; i < 1'000'000; ++i)
            trees.push_back(distinct[i % distinct.size()]);
    }
    const FormulaExpr::SheetPredicate onSheet = FormulaExpr::sameSheet("Sheet1");
    std::size_t changed = 0;
    for (auto _ : state) {
        for (const FormulaExpr &tree : trees) {
            // With r = 2490, A2490+B2490-C2510 becomes A2490+B2490-C2513: only the row at or below
            // the insertion moves.
            FormulaExpr moved = tree.shiftingReferences(FormulaExpr::Axis::rows, 2500, 3, onSheet);
            // A result that is still the same node counts as unchanged, which needs no comparison
            // of whole trees.
            changed += !moved.isSameNode(tree);
            benchmark::DoNotOptimize(moved);
        }
    }
    // `changed` runs over all passes, so the upper limit is passes times trees. Reaching either
    // end means that nothing moved or that everything did.
    if (changed == 0 || changed == state.iterations() * trees.size())
        state.SkipWithError("the shift should move some formulas and leave others");
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(trees.size()));
}
BENCHMARK(BM_FormulaShift)->Unit(benchmark::kMillisecond);

} // namespace
