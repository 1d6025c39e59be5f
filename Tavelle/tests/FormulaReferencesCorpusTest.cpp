#include "Tavelle/grid/FormulaReferences.h"
#include "ZedarIdev/tests/support/TestData.h"

#include <QString>

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

using tavelle::FormulaReferences::TextRange;

/// The table's escapes undone: \\, \t, \n, \r.
std::string unescapedFormula(const std::string &text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out.push_back(text[i]);
            continue;
        }
        const char next = text[++i];
        out.push_back(next == 't' ? '\t' : next == 'n' ? '\n' : next == 'r' ? '\r' : next);
    }
    return out;
}

std::string rangesText(const std::vector<TextRange> &ranges) {
    std::string text;
    for (const TextRange &range : ranges) {
        if (!text.empty())
            text.push_back(' ');
        text += std::to_string(range.location) + "," + std::to_string(range.length);
    }
    return text;
}

// The formulas where the two readings part.
const std::set<std::string> &corpusDifferences() {
    // A reference into another workbook ([1] is its number): the other tokenizer takes the
    // whole operand for no reference; here the sheet and cell after the bracket are found, which
    // outlines a cell of the same name on the shown workbook's sheet while the formula is typed.
    static const std::set<std::string> differences = {
        "=[1]Sheet1!A1",
        "=[1]Sheet1!A2",
        "=[1]Sheet1!A3",
        "=[1]Sheet1!A4",
    };
    return differences;
}

// Every formula of the corpus, against the references openpyxl's formula tokenizer finds in it
// (scripts/formula_reference_table.py wrote the table once).
TEST(FormulaReferencesCorpusTest, AgreesWithAnotherTokenizerOnRealFormulas) {
    std::ifstream table(
        zedaridev::testsupport::testdataPath("formula-references/corpus-references.tsv"));
    ASSERT_TRUE(table) << "the table is missing";
    std::string line;
    std::size_t rows = 0;
    std::size_t differing = 0;
    while (std::getline(table, line)) {
        const std::size_t tab = line.rfind('\t');
        ASSERT_NE(tab, std::string::npos) << line;
        const std::string formula = unescapedFormula(line.substr(0, tab));
        const std::string expected = line.substr(tab + 1);
        std::vector<TextRange> found;
        for (const auto &token :
             tavelle::FormulaReferences::tokens(QString::fromStdString(formula)))
            found.push_back(token.range);
        ++rows;
        const std::string actual = rangesText(found);
        const auto known = corpusDifferences().find(formula);
        if (known != corpusDifferences().end()) {
            ++differing;
            EXPECT_NE(actual, expected) << "no longer differs: " << formula;
            continue;
        }
        EXPECT_EQ(actual, expected) << formula;
    }
    EXPECT_GT(rows, 8000u);
    EXPECT_EQ(differing, corpusDifferences().size());
}

} // namespace
