/*
 * Builds the function guide's list by filtering the evaluator's own function table, so a function
 * added there is listed without a change here, and supplies a separate fixed table of usage
 * examples keyed by function name.
 */
#include "Tavelle/panels/FormulaGuideFunctions.h"

#include "ExcelEngine/evaluation/FormulaEvaluator.h"

#include <QString>

#include <algorithm>

namespace tavelle {

std::vector<std::string> formulaGuideFunctions(QStringView query) {
    std::vector<std::string> names;
    for (const auto &entry : excelengine::FormulaEvaluator::supportedFunctions()) {
        const std::string name(entry.name);
        // The match may lie anywhere in the name, so "if" finds IFERROR as well as SUMIFS when the
        // evaluator supports both.
        if (query.isEmpty() || QString::fromStdString(name).contains(query, Qt::CaseInsensitive))
            names.push_back(name);
    }
    // Byte order of UTF-8 is the order of Unicode scalar values.
    std::sort(names.begin(), names.end());
    return names;
}

const std::map<std::string, std::string> &formulaGuideExamples() {
    // Built on the first call and kept until the program ends, so callers may hold the returned
    // reference. Keys are matched case-sensitively, and a listed function may have no entry.
    static const std::map<std::string, std::string> examples = {
        {"SUM", "SUM(B2:B20)"},
        {"AVERAGE", "AVERAGE(B2:B20)"},
        {"XLOOKUP", "XLOOKUP(\"Apple\",A2:A20,B2:B20,\"Missing\")"},
        {"VLOOKUP", "VLOOKUP(\"Apple\",A2:C20,3,FALSE)"},
        {"INDEX", "INDEX(B2:B20,MATCH(\"Apple\",A2:A20,0))"},
        {"MATCH", "MATCH(\"Apple\",A2:A20,0)"},
        {"SUMIFS", "SUMIFS(C2:C20,A2:A20,\"Sales\",B2:B20,\">100\")"},
        {"COUNTIFS", "COUNTIFS(A2:A20,\"Sales\",B2:B20,\">100\")"},
        {"FILTER", "FILTER(A2:C20,B2:B20>100,\"No matches\")"},
        {"SORT", "SORT(A2:C20,2,-1)"},
        {"UNIQUE", "UNIQUE(A2:A20)"},
        {"SEQUENCE", "SEQUENCE(10,2,1,1)"},
        {"IF", "IF(B2>100,\"High\",\"Low\")"},
        {"IFERROR", "IFERROR(A2/B2,\"Check input\")"},
        {"TEXTJOIN", "TEXTJOIN(\", \",TRUE,A2:A20)"},
        {"TEXT", "TEXT(B2,\"#,##0.00\")"},
        {"ROUND", "ROUND(B2,2)"},
        {"DATE", "DATE(2026,10,15)"},
        {"NETWORKDAYS", "NETWORKDAYS(A2,B2,D2:D10)"},
        {"PMT", "PMT(0.03/12,60,-1000000)"},
    };
    return examples;
}

} // namespace tavelle
