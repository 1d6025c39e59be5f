/*
 * Turns formula trees and token lists into short strings that tests can compare with literals.
 * shape walks a tree recursively, so each node contains the descriptions of its children and the
 * grouping shows without precedence rules. describe goes over a flat token list once. Both use the
 * same helpers for sheets and cells, so a reference looks alike in either output, and neither
 * changes its argument.
 */
#include "FormulaTestShapes.h"

#include <string_view>

namespace zedaridev::testsupport {
namespace {

// The operator's numeric value is the index, so the names must stand in the order of the FormulaOp
// enumerators. A new operator needs its name at the matching place, or the lookup gives a wrong
// name or reads past the 17 entries.
std::string_view opName(FormulaOp op) {
    constexpr std::string_view names[] = {
        "add",    "subtract", "multiply", "divide",      "power",   "concat",
        "equal",  "notEqual", "less",     "lessOrEqual", "greater", "greaterOrEqual",
        "negate", "plus",     "percent",  "intersect",   "union"};
    return names[static_cast<int>(op)];
}

// No sheet gives an empty string, while a sheet with an empty name gives "[]", so the two stay
// distinguishable.
std::string sheetPart(const std::optional<std::string> &sheet) {
    return sheet ? "[" + *sheet + "]" : "";
}

// Each dollar sign stands before the part it fixes: row 3 and column 2 with absRow set give B$3.
std::string cellText(const CellRef &cell, bool absRow, bool absCol) {
    return (absCol ? "$" : "") + CellRef::columnLetters(cell.column) + (absRow ? "$" : "")
           + std::to_string(cell.row);
}

} // namespace

std::string shape(const FormulaExpr &e) {
    using Kind = FormulaExpr::Kind;
    switch (e.kind()) {
    case Kind::number:
        return e.numberValue().text();
    case Kind::string:
        // Quotes inside the text are not doubled, unlike in a printed formula.
        return "\"" + e.textValue() + "\"";
    case Kind::boolean:
        return e.booleanValue() ? "TRUE" : "FALSE";
    case Kind::error:
        // An error can carry a sheet, as in Data!#REF!, which becomes [Data]#REF!.
        return sheetPart(e.sheet()) + e.textValue();
    case Kind::ref:
        return sheetPart(e.sheet()) + cellText(e.cell(), e.absRow(), e.absCol());
    case Kind::column:
        // The wrapper tells a lone column from a name with the same letters; rows and names are
        // wrapped likewise.
        return "col(" + sheetPart(e.sheet()) + (e.abs() ? "$" : "")
               + CellRef::columnLetters(e.index()) + ")";
    case Kind::row:
        return "row(" + sheetPart(e.sheet()) + (e.abs() ? "$" : "") + std::to_string(e.index())
               + ")";
    case Kind::name:
        return "name(" + sheetPart(e.sheet()) + e.textValue() + ")";
    case Kind::range:
        // Ranges nest visibly, so A1:(B2:C3) gives range(A1,range(B2,C3)).
        return "range(" + shape(e.left()) + "," + shape(e.right()) + ")";
    case Kind::unary:
        return std::string(opName(e.op())) + "(" + shape(e.operand()) + ")";
    case Kind::binary:
        return std::string(opName(e.op())) + "(" + shape(e.left()) + "," + shape(e.right()) + ")";
    case Kind::call: {
        // Arguments are joined by commas whatever dialect the formula came from, and an empty list
        // gives just the two parentheses.
        std::string out = e.textValue() + "(";
        for (std::size_t i = 0; i < e.arguments().size(); ++i)
            out += (i ? "," : "") + shape(e.arguments()[i]);
        return out + ")";
    }
    case Kind::array: {
        std::string out = "{";
        for (std::size_t r = 0; r < e.rows().size(); ++r) {
            // Semicolons separate rows and commas separate the values within one, so two rows of
            // two values give {1,2;3,4}.
            out += r ? ";" : "";
            for (std::size_t c = 0; c < e.rows()[r].size(); ++c)
                out += (c ? "," : "") + shape(e.rows()[r][c]);
        }
        return out + "}";
    }
    case Kind::missing:
        return "_";
    case Kind::unparsed:
        return "unparsed(" + e.textValue() + ")";
    }
    // Reached just for a kind value that none of the cases names.
    return "?";
}

// An empty list gives an empty string.
std::string describe(const std::vector<FormulaParser::Token> &tokens) {
    using K = FormulaParser::Token::Kind;
    std::string out;
    for (const FormulaParser::Token &t : tokens) {
        // Adds the space before each token except the first, so there is none at the end to match
        // in expectations.
        if (!out.empty())
            out += ' ';
        switch (t.kind) {
        case K::number:
            out += "number(" + t.number.text() + ")";
            break;
        case K::string:
            out += "string(" + t.text + ")";
            break;
        case K::error:
            out += "error(" + sheetPart(t.sheet) + t.text + ")";
            break;
        case K::ref:
            out += "ref(" + sheetPart(t.sheet) + cellText(t.cell, t.absRow, t.absCol) + ")";
            break;
        case K::column:
            // A column token keeps its single dollar flag in absRow, as a row token does; absCol
            // is read for cell tokens alone.
            out += "column(" + sheetPart(t.sheet) + (t.absRow ? "$" : "")
                   + CellRef::columnLetters(t.cell.column) + ")";
            break;
        case K::row:
            out += "row(" + sheetPart(t.sheet) + (t.absRow ? "$" : "") + std::to_string(t.cell.row)
                   + ")";
            break;
        case K::name:
            out += "name(" + sheetPart(t.sheet) + t.text + ")";
            break;
        case K::function:
            // The opening parenthesis is a token of its own, so a call starts as "function(SUM)
            // (".
            out += "function(" + t.text + ")";
            break;
        case K::op:
            out += "op(" + t.text + ")";
            break;
        case K::lparen:
            out += "(";
            break;
        case K::rparen:
            out += ")";
            break;
        case K::lbrace:
            out += "{";
            break;
        case K::rbrace:
            out += "}";
            break;
        case K::colon:
            out += "colon";
            break;
        case K::separator:
            // The character itself is not shown, so a comma in XLSX and a semicolon in
            // OpenDocument give the same word.
            out += "separator";
            break;
        case K::rowSeparator:
            out += "rowSeparator";
            break;
        case K::spill:
            out += "spill";
            break;
        case K::end:
            out += "end";
            break;
        }
    }
    return out;
}

} // namespace zedaridev::testsupport
