#include "ExcelEngine/document/CellContentEdits.h"

#include "ExcelEngine/document/ExcelDocument.h"
#include "ExcelEngine/document/GeneratedStyles.h"
#include "ExcelEngine/document/PackageEdit.h"
#include "ExcelEngine/document/SharedFormulaExpansion.h"
#include "ExcelEngine/document/StyleBookkeeping.h"
#include "ExcelEngine/document/TableHeaderEdit.h"
#include "ExcelEngine/document/WorksheetPart.h"
#include "ExcelEngine/document/detail/DocumentInternals.h"
#include "ExcelEngine/document/detail/StartTags.h"
#include "ExcelEngine/evaluation/FormulaEvaluator.h"
#include "ExcelEngine/evaluation/FormulaEvaluatorSession.h"
#include "ExcelEngine/evaluation/TableReferenceText.h"
#include "ExcelEngine/xml/PreservingXML.h"
#include "ZedarIdev/cells/SharedStyle.h"
#include "ZedarIdev/cells/Table.h"
#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/formula/FormulaParser.h"
#include "ZedarIdev/sheet/Sheet.h"
#include "ZedarIdev/support/Decimal.h"
#include "ZedarIdev/support/LineBreaks.h"
#include "ZedarIdev/support/NumberText.h"
#include "ZedarIdev/support/Unicode.h"

#include <algorithm>
#include <cassert>
#include <cctype>
#include <charconv>
#include <cmath>
#include <iterator>
#include <limits>
#include <stdexcept>

namespace excelengine {

using zedaridev::CellRange;
using zedaridev::CellRef;
using zedaridev::CellStyle;
using zedaridev::CellValue;

namespace {

// The most cells one content edit may change.
constexpr std::size_t largestEdit = 100'000;
constexpr std::size_t longestFormula = 8'192;

// Control characters below U+0020 other than tab, line feed and carriage return, and the two
// noncharacters U+FFFE and U+FFFF (UTF-8 EF BF BE and EF BF BF), none of which XML 1.0 holds.
bool holdsUnwritableCharacters(std::string_view text) {
    if (zedaridev::containsControlCharacters(text) || !zedaridev::isValidUTF8(text))
        return true;
    for (std::size_t at = text.find('\xEF'); at != std::string_view::npos;
         at = text.find('\xEF', at + 1)) {
        if (at + 2 < text.size() && text[at + 1] == '\xBF'
            && (text[at + 2] == '\xBE' || text[at + 2] == '\xBF'))
            return true;
    }
    return false;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// How many "(" the formula leaves open at its end; 0 when a ")" closes more than were opened.
// Text the tokenizer refuses has none to close.
std::size_t unclosedParentheses(std::string_view formula) {
    std::vector<zedaridev::FormulaParser::Token> tokens;
    try {
        tokens = zedaridev::FormulaParser::tokenize(
            zedaridev::FormulaParser::stripFormulaPrefix(formula, zedaridev::SheetFormat::xlsx),
            zedaridev::SheetFormat::xlsx);
    } catch (const zedaridev::SheetError &) {
        return 0;
    }
    using Kind = zedaridev::FormulaParser::Token::Kind;
    std::size_t open = 0;
    for (const auto &token : tokens) {
        if (token.kind == Kind::lparen) {
            ++open;
        } else if (token.kind == Kind::rparen) {
            if (open == 0)
                return 0;
            --open;
        }
    }
    return open;
}

// Whether a number of the expression lies beyond the finite double range, which no program
// reading the saved file can hold.
bool holdsNumberPastDoubles(const zedaridev::FormulaExpr &formula) {
    std::vector<const zedaridev::FormulaExpr *> stack{&formula};
    while (!stack.empty()) {
        const zedaridev::FormulaExpr &node = *stack.back();
        stack.pop_back();
        switch (node.kind()) {
        case zedaridev::FormulaExpr::Kind::number:
            if (!std::isfinite(node.numberValue().toDouble()))
                return true;
            break;
        case zedaridev::FormulaExpr::Kind::unary:
            stack.push_back(&node.operand());
            break;
        case zedaridev::FormulaExpr::Kind::binary:
        case zedaridev::FormulaExpr::Kind::range:
            stack.push_back(&node.left());
            stack.push_back(&node.right());
            break;
        case zedaridev::FormulaExpr::Kind::call:
            for (const zedaridev::FormulaExpr &argument : node.arguments())
                stack.push_back(&argument);
            break;
        case zedaridev::FormulaExpr::Kind::array:
            for (const zedaridev::FormulaExpr::Row &row : node.rows())
                for (const zedaridev::FormulaExpr &element : row)
                    stack.push_back(&element);
            break;
        default:
            break;
        }
    }
    return false;
}

// Refuses, as the parser refuses a number it cannot read, the first number literal of the
// entered text that lies beyond the finite double range.
void refuseNumbersPastDoubles(std::string_view text, const zedaridev::FormulaExpr &formula) {
    if (!holdsNumberPastDoubles(formula))
        return;
    char quote = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        if (quote == 0 && (c == '"' || c == '\''))
            quote = c;
        else if (c == quote)
            quote = 0;
        const bool quoted = quote != 0 || c == '"' || c == '\'';
        const char before = at == 0 ? ' ' : text[at - 1];
        const bool startsNumber =
            (isDigit(c) || (c == '.' && at + 1 < text.size() && isDigit(text[at + 1])))
            && !(std::isalnum(static_cast<unsigned char>(before)) || before == '_' || before == '$'
                 || before == '.');
        if (quoted || !startsNumber)
            continue;
        std::size_t end = at;
        while (end < text.size() && (isDigit(text[end]) || text[end] == '.'))
            ++end;
        if (end < text.size() && (text[end] == 'e' || text[end] == 'E')) {
            std::size_t exponent = end + 1;
            if (exponent < text.size() && (text[exponent] == '+' || text[exponent] == '-'))
                ++exponent;
            if (exponent < text.size() && isDigit(text[exponent])) {
                end = exponent;
                while (end < text.size() && isDigit(text[end]))
                    ++end;
            }
        }
        const std::string_view literal = text.substr(at, end - at);
        const std::optional<zedaridev::Decimal> value = zedaridev::Decimal::parse(literal);
        if (value && !std::isfinite(value->toDouble()))
            throw zedaridev::SheetError::formulaSyntax(static_cast<std::int64_t>(at),
                                                       "bad number " + std::string(literal));
        at = end - 1;
    }
    throw zedaridev::SheetError::formulaSyntax(0, "bad number " + std::string(text));
}

// The formula's tree. One that lacks only the ")" of brackets left open at its end is read with
// them closed, as Excel and LibreOffice close them: "=SUM(A1:A3" is =SUM(A1:A3). Any other
// fault is the parser's.
zedaridev::FormulaExpr parseFormulaClosingParentheses(std::string_view text) {
    try {
        return zedaridev::FormulaParser::parse(text, zedaridev::SheetFormat::xlsx);
    } catch (const zedaridev::SheetError &refusal) {
        const std::size_t open = unclosedParentheses(text);
        if (open == 0 || !refusal.detail().starts_with("expected )")
            || zedaridev::utf16Length(text) + open > longestFormula)
            throw;
        const zedaridev::SheetError kept = refusal;
        try {
            return zedaridev::FormulaParser::parse(std::string(text) + std::string(open, ')'),
                                                   zedaridev::SheetFormat::xlsx);
        } catch (const zedaridev::SheetError &) {
            throw kept;
        }
    }
}

// An entered formula's tree: parsed with its open brackets closed, and refused with a number
// past the largest double.
zedaridev::FormulaExpr parseEnteredFormula(std::string_view text) {
    zedaridev::FormulaExpr formula = parseFormulaClosingParentheses(text);
    refuseNumbersPastDoubles(text, formula);
    return formula;
}

// The whole text is [+-]? (digits [. digits?] | . digits) ([eE] [+-]? digits)?.
bool isPlainNumber(std::string_view text) {
    std::size_t at = 0;
    const auto digits = [&] {
        const std::size_t start = at;
        while (at < text.size() && isDigit(text[at]))
            ++at;
        return at - start;
    };
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
        ++at;
    const std::size_t whole = digits();
    std::size_t fraction = 0;
    if (at < text.size() && text[at] == '.') {
        ++at;
        fraction = digits();
    }
    if (whole == 0 && fraction == 0)
        return false;
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        if (at < text.size() && (text[at] == '+' || text[at] == '-'))
            ++at;
        if (digits() == 0)
            return false;
    }
    return at == text.size();
}

bool equalsUpperCaseIgnoringCase(std::string_view text, std::string_view upper) {
    return text.size() == upper.size()
           && std::equal(text.begin(), text.end(), upper.begin(), [](char a, char b) {
                  return (a >= 'a' && a <= 'z' ? static_cast<char>(a - 'a' + 'A') : a) == b;
              });
}

// The tag's namespace prefix with its colon, or nothing.
std::string_view tagPrefix(std::string_view tag) {
    const std::size_t colon = tag.find(':');
    return colon == std::string_view::npos ? std::string_view() : tag.substr(0, colon + 1);
}

bool mayGiveArray(const CellValue *value) {
    return value && value->kind() == CellValue::Kind::formula
           && FormulaEvaluator::mayReturnArray(*value->formulaExpression());
}

// The cells of the table whose formula may give an array, in cell order: only they can anchor
// a spill. The answer is remembered by the table's cell storage, which every copy of the
// document shares until an edit changes it, so consecutive edits read no formula again.
std::vector<CellRef> arrayFormulaCells(const ExcelDocument &document,
                                       const zedaridev::Table &table) {
    if (table.storedFormulaCount() == 0)
        return {};
    if (std::optional<std::vector<CellRef>> known =
            detail::DocumentInternals::parsedParts(document).lookupArrayFormulaCells(table))
        return std::move(*known);
    std::vector<CellRef> cells;
    table.forEachStoredFormula(
        [&](std::int64_t row, std::int64_t column, const zedaridev::Cell &cell) {
            if (mayGiveArray(cell.value()))
                cells.emplace_back(row, column);
        });
    detail::DocumentInternals::parsedParts(document).storeArrayFormulaCells(table, cells);
    return cells;
}

// The answer of `arrayFormulaCells` for the table after an edit that stored exactly the cells
// of `edits`, from the answer before it.
std::vector<CellRef> arrayFormulaCellsAfter(const std::vector<CellRef> &before,
                                            const CellEditList &edits) {
    std::vector<CellRef> after;
    after.reserve(before.size());
    auto edit = edits.begin();
    auto kept = before.begin();
    // Both run in cell order: a merge keeps the result in cell order too.
    while (kept != before.end() || edit != edits.end()) {
        if (edit == edits.end() || (kept != before.end() && *kept < edit->first)) {
            after.push_back(*kept++);
            continue;
        }
        if (kept != before.end() && *kept == edit->first)
            ++kept;
        if (mayGiveArray(edit->second ? &*edit->second : nullptr))
            after.push_back(edit->first);
        ++edit;
    }
    return after;
}

// The element a new value is written as, with the value's text as written (escaped where it
// needs it): `v` or `f` around it, or for text an inline string, `is` around a `t` that keeps
// its spaces.
struct ValueElement {
    enum class Kind { value, formula, inlineString };
    Kind kind = Kind::value;
    std::string text;
    /// The cell's "t" for the value, or none.
    std::optional<std::string_view> type;
    /// A formula's cached value as written in its `v`, or none.
    std::optional<std::string> cachedText;
};

// A formula's cached value as the cell's "t" and the text of its `v`; none for a value no `v`
// holds.
std::optional<std::pair<std::optional<std::string_view>, std::string>>
cachedValueText(const CellValue &value, const zedaridev::DateEpoch &epoch) {
    using Cached = std::pair<std::optional<std::string_view>, std::string>;
    switch (value.kind()) {
    case CellValue::Kind::text:
        return Cached{"str", PreservingXML::escapeText(value.textView())};
    case CellValue::Kind::integer:
        return Cached{std::nullopt, std::to_string(*value.integerValue())};
    case CellValue::Kind::number:
        return Cached{std::nullopt, zedaridev::storedNumberText(*value.decimalValue())};
    case CellValue::Kind::boolean:
        return Cached{"b", *value.boolValue() ? "1" : "0"};
    case CellValue::Kind::error:
        return Cached{"e", PreservingXML::escapeText(value.textView())};
    case CellValue::Kind::date:
        if (const std::optional<double> serial = value.serialNumber(epoch))
            return Cached{std::nullopt, zedaridev::shortestDoubleText(*serial)};
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

// The element a value is written as, a formula with its cached value when it has one; fails
// for a kind that cannot be written.
ValueElement valueElementOf(const CellValue &value, const zedaridev::DateEpoch &epoch,
                            const CellValue *cached = nullptr) {
    ValueElement element;
    switch (value.kind()) {
    case CellValue::Kind::text:
        element.type = "inlineStr";
        element.kind = ValueElement::Kind::inlineString;
        element.text = PreservingXML::escapeText(value.textView());
        break;
    case CellValue::Kind::integer:
        element.text = std::to_string(*value.integerValue());
        break;
    case CellValue::Kind::number:
        element.text = zedaridev::compactDecimalText(*value.decimalValue());
        break;
    case CellValue::Kind::boolean:
        element.type = "b";
        element.text = *value.boolValue() ? "1" : "0";
        break;
    case CellValue::Kind::date:
        element.text = zedaridev::shortestDoubleText(*value.serialNumber(epoch));
        break;
    case CellValue::Kind::error:
        element.type = "e";
        element.text = PreservingXML::escapeText(value.textView());
        break;
    case CellValue::Kind::formula: {
        const zedaridev::FormulaExpr stored =
            value.formulaExpression()->transform(&FormulaEvaluator::prefixedCall);
        element.kind = ValueElement::Kind::formula;
        element.text = PreservingXML::escapeText(stored.storedText(zedaridev::SheetFormat::xlsx));
        if (cached)
            if (auto text = cachedValueText(*cached, epoch)) {
                element.type = text->first;
                element.cachedText = std::move(text->second);
            }
        break;
    }
    default:
        throw ExcelError::invalidInput("This cell value cannot be written.");
    }
    return element;
}

void appendTag(std::string &out, std::string_view open, std::string_view prefix,
               std::string_view name, std::string_view rest) {
    out += open;
    out += prefix;
    out += name;
    out += rest;
}

// Appends the element's text, as the pieces of `valueElementPiece` write it.
void appendValueElement(std::string &out, std::string_view prefix, const ValueElement &element) {
    switch (element.kind) {
    case ValueElement::Kind::value:
    case ValueElement::Kind::formula: {
        const std::string_view name = element.kind == ValueElement::Kind::value ? "v" : "f";
        appendTag(out, "<", prefix, name, ">");
        out += element.text;
        appendTag(out, "</", prefix, name, ">");
        if (element.cachedText) {
            appendTag(out, "<", prefix, "v", ">");
            out += *element.cachedText;
            appendTag(out, "</", prefix, "v", ">");
        }
        break;
    }
    case ValueElement::Kind::inlineString:
        appendTag(out, "<", prefix, "is><", "");
        appendTag(out, "", prefix, "t", " xml:space=\"preserve\">");
        out += element.text;
        appendTag(out, "</", prefix, "t></", "");
        appendTag(out, "", prefix, "is", ">");
        break;
    }
}

// The elements as pieces, for a cell whose new text could not be written in one go.
std::vector<XMLPiece> valueElementPieces(std::string_view prefix, ValueElement element) {
    std::vector<XMLPiece> text{XMLPiece::raw(std::move(element.text))};
    switch (element.kind) {
    case ValueElement::Kind::value:
        return {XMLPiece(std::string(prefix) + "v", {}, std::move(text))};
    case ValueElement::Kind::formula: {
        std::vector<XMLPiece> pieces{XMLPiece(std::string(prefix) + "f", {}, std::move(text))};
        if (element.cachedText)
            pieces.emplace_back(
                std::string(prefix) + "v", std::map<std::string, std::string>{},
                std::vector<XMLPiece>{XMLPiece::raw(std::move(*element.cachedText))});
        return pieces;
    }
    case ValueElement::Kind::inlineString:
        break;
    }
    XMLPiece inner(std::string(prefix) + "t", {{"xml:space", "preserve"}}, std::move(text));
    return {XMLPiece(std::string(prefix) + "is", {}, {std::move(inner)})};
}

// The evaluator's value for the entered formula at the cell, when the state holds one.
const CellValue *formulaValueOf(const CellRef &cell, const CellContentState &state) {
    if (!state.formulaValues)
        return nullptr;
    const auto found = state.formulaValues->find(cell);
    return found == state.formulaValues->end() ? nullptr : &found->second;
}

} // namespace

CellEditList::CellEditList(std::vector<value_type> entries)
    : m_entries(std::move(entries)) {
    assert(std::adjacent_find(
               m_entries.begin(), m_entries.end(),
               [](const value_type &a, const value_type &b) { return !(a.first < b.first); })
               == m_entries.end()
           && "the entries are not in cell order, each cell once");
}

CellEditList::const_iterator CellEditList::find(const CellRef &cell) const {
    const auto found = std::lower_bound(
        m_entries.begin(), m_entries.end(), cell,
        [](const value_type &entry, const CellRef &key) { return entry.first < key; });
    return found != m_entries.end() && found->first == cell ? found : m_entries.end();
}

namespace {

void checkCellText(std::string_view text) {
    if (holdsUnwritableCharacters(text) || zedaridev::utf16Length(text) > longestCellText)
        throw ExcelError::invalidInput("Cell text contains invalid characters or exceeds Excel's "
                                       "32,767-character limit.");
}

} // namespace

std::optional<CellValue> classifyCellInput(std::string_view text, bool treatAsText) {
    checkCellText(text);
    if (text.empty())
        return std::nullopt;
    if (text.front() == '\'')
        return CellValue::text(std::string(text.substr(1)));
    if (treatAsText)
        return CellValue::text(std::string(text));
    if (text.front() == '=') {
        if (text.starts_with("==") || zedaridev::utf16Length(text) > longestFormula)
            throw ExcelError::invalidInput(
                "Enter one equals sign and a formula of at most 8,192 characters.");
        return CellValue::formula(parseEnteredFormula(text));
    }
    if (equalsUpperCaseIgnoringCase(text, "TRUE"))
        return CellValue::boolean(true);
    if (equalsUpperCaseIgnoringCase(text, "FALSE"))
        return CellValue::boolean(false);
    if (const auto dateTime = zedaridev::CivilDateTime::parseISO8601(text))
        return CellValue::date(*dateTime);
    if (const auto date = zedaridev::CivilDate::parseISO8601(text))
        return CellValue::date(*date);
    if (isPlainNumber(text)) {
        if (const std::optional<std::int64_t> integer = zedaridev::parseInteger(text))
            return CellValue::integer(*integer);
        if (const std::optional<zedaridev::Decimal> number = zedaridev::parseCellNumber(text))
            return CellValue::number(*number);
    }
    return CellValue::text(std::string(text));
}

void checkCellEditable(std::int64_t sheetIndex, std::int64_t row, std::int64_t column,
                       const CellStyle &startingStyle, bool isDynamicArrayCell,
                       const ExcelDocument &document) {
    const zedaridev::Sheet &sheet =
        document.workbook().sheets[static_cast<std::size_t>(sheetIndex)];
    const CellRef cell(row, column);
    if (sheet.protection.enabled && startingStyle.protection.locked)
        throw ExcelError::protectedSheet(cell.description() + " is locked on a protected sheet.");
    if (const std::optional<CellRange> merged = sheet.mergedRange(row, column);
        merged && (merged->minRow != row || merged->minColumn != column))
        throw ExcelError::unsafeEdit("Edit the top-left cell "
                                     + CellRef(merged->minRow, merged->minColumn).description()
                                     + " of the merged range.");
    if (isDynamicArrayCell)
        return;
    for (const auto &[anchor, range] : sheet.primaryTable().arrayFormulas()) {
        if (range.contains(row, column))
            throw ExcelError::unsafeEdit(
                cell.description()
                + " belongs to an array formula; edit the complete array in Excel.");
    }
}

std::optional<std::string> editedSharedFormulaIndex(const XMLPiece &cell,
                                                    const CellEditList &edits) {
    const std::optional<std::string> address = cell.attribute("r");
    const std::optional<CellRef> ref = address ? CellRef::parse(*address) : std::nullopt;
    if (!ref || !edits.contains(*ref))
        return std::nullopt;
    const std::optional<XMLPiece> formula = cell.firstElement("f");
    if (!formula || formula->attribute("t") != "shared")
        return std::nullopt;
    return formula->attribute("si");
}

namespace {

// The new value of an edited cell, found one step after the last one where it can be.
const std::optional<CellValue> &editedValue(const CellRef &ref, const CellContentState &state) {
    CellEditList::const_iterator found = state.edits.end();
    if (state.lastFound && *state.lastFound != state.edits.end())
        if (const auto next = std::next(*state.lastFound);
            next != state.edits.end() && next->first == ref)
            found = next;
    if (found == state.edits.end()) {
        found = state.edits.find(ref);
        if (found == state.edits.end())
            throw std::out_of_range("The cell is not one of the edit's cells.");
    }
    state.lastFound = found;
    return found->second;
}

} // namespace

void writeCellContent(XMLPiece &cell, std::int64_t row, std::int64_t column,
                      const CellContentState &state) {
    const CellRef ref(row, column);
    const std::optional<CellValue> &value = editedValue(ref, state);
    const bool dynamic = state.dynamicArrayCells.contains(ref);
    if (dynamic)
        cell.setAttribute("cm", std::nullopt);
    // One pass over the attributes finds the metadata that refuses the edit and tells whether
    // there is a type to take out.
    bool metadata = false;
    bool typed = false;
    cell.scanAttributes([&](std::string_view name, ByteRange, ByteRange) {
        metadata = metadata || name == "cm" || name == "vm";
        typed = typed || name == "t";
        return false;
    });
    if (metadata)
        throw ExcelError::unsafeEdit(ref.description()
                                     + " has Excel rich-value metadata; replacing its value "
                                       "cannot be done safely.");
    // A cell without children, as every new one is, has no formula to look for.
    if (!dynamic && cell.childCount() != 0) {
        if (const std::optional<XMLPiece> formula = cell.firstElement("f")) {
            const std::optional<std::string> type = formula->attribute("t");
            if (type == "array" || type == "dataTable")
                throw ExcelError::unsafeEdit(ref.description()
                                             + " is part of an array or data-table formula.");
        }
    }

    cell.expandSelfClosing();
    for (std::size_t i = cell.childCount(); i-- > 0;) {
        const std::string_view local = detail::localNameOfOpening(cell.childOpening(i));
        if (local == "f" || local == "v" || local == "is")
            cell.removeChild(i);
    }
    if (typed)
        cell.setAttribute("t", std::nullopt);
    if (const auto index = state.styleIndexes.find(ref); index != state.styleIndexes.end())
        cell.setAttribute("s", std::to_string(index->second));
    if (!value)
        return;

    ValueElement element = valueElementOf(*value, state.epoch, formulaValueOf(ref, state));
    if (element.type)
        cell.setAttribute("t", *element.type);
    // The new element goes before the children left, written as text into the cell's own
    // buffer; pieces are made only where that text would not read back as one element.
    const std::string_view prefix = tagPrefix(cell.tag());
    thread_local std::string written;
    written.clear();
    appendValueElement(written, prefix, element);
    if (!cell.insertWrittenContent(written)) {
        std::vector<XMLPiece> pieces = valueElementPieces(prefix, std::move(element));
        for (std::size_t i = 0; i < pieces.size(); ++i)
            cell.insertChild(i, std::move(pieces[i]));
    }
}

bool writeNewCellText(std::string &text, std::size_t &openingSize, std::int64_t row,
                      std::int64_t column, std::string_view prefix, const CellContentState &state) {
    const CellRef ref(row, column);
    const std::optional<CellValue> &value = editedValue(ref, state);
    std::optional<ValueElement> element;
    if (value)
        element = valueElementOf(*value, state.epoch, formulaValueOf(ref, state));
    // What writeCellContent leaves of <c r="A1"></c>: nothing to remove, the "s" and then the
    // "t" added last, the value's element as the content.
    text.clear();
    appendTag(text, "<", prefix, "c r=\"", ref.description());
    text += '"';
    if (const auto index = state.styleIndexes.find(ref); index != state.styleIndexes.end()) {
        text += " s=\"";
        text += std::to_string(index->second);
        text += '"';
    }
    if (element && element->type) {
        text += " t=\"";
        text += *element->type;
        text += '"';
    }
    text += '>';
    openingSize = text.size();
    if (element)
        appendValueElement(text, prefix, *element);
    appendTag(text, "</", prefix, "c", ">");
    return true;
}

bool touchesFormula(const CellEditList::value_type &entry, const ExcelDocument &before,
                    std::size_t sheetIndex) {
    if (entry.second && entry.second->kind() == CellValue::Kind::formula)
        return true;
    const zedaridev::Cell cell =
        before.workbook().sheets[sheetIndex].cell(entry.first.row, entry.first.column);
    const CellValue *value = cell.value();
    return value && value->kind() == CellValue::Kind::formula;
}

void ExcelDocument::editCell(std::int64_t sheetIndex, zedaridev::CellRef cell, std::string text) {
    editCells(sheetIndex, {{cell, std::move(text)}});
}

void ExcelDocument::editCells(std::int64_t sheetIndex, const std::vector<CellEntry> &batch) {
    std::vector<CellRef> cells;
    cells.reserve(batch.size());
    for (const auto &[cell, text] : batch)
        cells.push_back(cell);
    editCellBatch(sheetIndex, cells,
                  [&](std::size_t k, const CellStyle &starting, bool header) {
                      return classifyCellInput(batch[k].second,
                                               starting.numberFormat == "@" || header);
                  });
}

void ExcelDocument::editCellValues(std::int64_t sheetIndex,
                                   const std::vector<CellValueEntry> &batch) {
    std::vector<CellRef> cells;
    cells.reserve(batch.size());
    for (const auto &[cell, value] : batch) {
        assert((!value || value->kind() != CellValue::Kind::formula)
               && "values are written as they are; formulas are entered as text");
        if (value && value->kind() == CellValue::Kind::text)
            checkCellText(value->textView());
        cells.push_back(cell);
    }
    editCellBatch(sheetIndex, cells,
                  [&](std::size_t k, const CellStyle &, bool header) -> std::optional<CellValue> {
                      const std::optional<CellValue> &value = batch[k].second;
                      // A table's header cell holds its column's name, which is text.
                      if (header && value && value->kind() != CellValue::Kind::text)
                          return CellValue::text(value->displayText());
                      return value;
                  });
}

void ExcelDocument::editCellBatch(
    std::int64_t sheetIndex, const std::vector<CellRef> &batch,
    const std::function<std::optional<CellValue>(std::size_t, const CellStyle &, bool)> &valueAt) {
    if (batch.empty())
        return;
    if (batch.size() > largestEdit)
        throw ExcelError::invalidInput("Edit at most 100,000 cells in one operation.");
    for (const CellRef &cell : batch)
        validateCellTarget(sheetIndex, cell.row, cell.column);
    const auto index = static_cast<std::size_t>(sheetIndex);

    PackageEdit transaction(*this);
    ExcelDocument &copy = transaction.working();
    const WorkbookPartPaths paths = copy.locateWorkbookParts();
    const std::string &sheetPath = paths.sheetPath(index);
    PreservingXML tree = copy.parsedPart(sheetPath);

    std::unordered_set<std::int64_t> batchRows;
    for (const CellRef &cell : batch)
        batchRows.insert(cell.row);
    const StyleIndexScan scan = scanStyleIndexes(tree.root, batchRows);
    const std::unordered_set<CellRef> dynamicCells = copy.dynamicArrayCells(sheetIndex);

    // A sheet without a formula that may give an array has no spill to refuse, and needs no
    // calculation session.
    const std::vector<CellRef> arrayCells =
        arrayFormulaCells(copy, copy.m_workbook.sheets[index].primaryTable());
    if (!arrayCells.empty()) {
        FormulaEvaluator::Session session(copy.m_workbook);
        const auto &arrayFormulas = copy.m_workbook.sheets[index].primaryTable().arrayFormulas();
        for (const CellRef &cell : batch) {
            // A cell of an array formula the file does not mark dynamic is no spill cell: the
            // array formula's refusal below names it.
            if (std::any_of(arrayFormulas.begin(), arrayFormulas.end(), [&](const auto &entry) {
                    return entry.second.contains(cell.row, cell.column)
                           && !dynamicCells.contains(entry.first);
                }))
                continue;
            session.prepareSheet(sheetIndex);
            const std::optional<CellRef> owner =
                session.spillOwner(cell.row, cell.column, sheetIndex);
            if (owner && *owner != cell)
                throw ExcelError::unsafeEdit("Edit the dynamic array formula at "
                                             + owner->description() + ", not its spill cells.");
        }
    }

    const CellStyle unstyled = copy.unstyledCellStyle();
    const bool mayWrap = copy.m_format != zedaridev::SheetFormat::csv
                         && (!copy.m_workbook.sheets[index].protection.enabled
                             || copy.m_workbook.sheets[index].protection.allowsFormattingCells);
    // Each cell's (new style, starting style) pair, as an index into the distinct pairs: a
    // style is large, and the cells of a batch mostly share one pair.
    std::vector<std::pair<CellStyle, CellStyle>> stylePairs;
    // The edits in the order they are made, each with its pair; the cells of an array formula
    // cleared with its anchor have none. Put in cell order below, where the last edit of a
    // cell counts.
    struct Given {
        CellRef cell;
        std::optional<CellValue> value;
        std::size_t pair;
    };
    constexpr std::size_t noPair = std::numeric_limits<std::size_t>::max();
    std::vector<Given> given;
    given.reserve(batch.size());
    // True while the last pair's two styles are equal, so that a cell's pair is told from it
    // by one comparison.
    bool lastPairSame = false;
    // The style the last pair's starting style equals, where the sheet or `unstyled` holds it:
    // shared styles do not change, so a cell whose starting style is that same object needs
    // no comparison. None after the sheet changes.
    const CellStyle *lastStarting = nullptr;
    for (std::size_t k = 0; k < batch.size(); ++k) {
        const CellRef &cell = batch[k];
        const zedaridev::Sheet &sheet = copy.m_workbook.sheets[index];
        // The sheet's own style (or `unstyled`), copied only for a new pair or before the sheet
        // changes below.
        const CellStyle *starting =
            &startingStyle(cell.row, cell.column, sheet, unstyled, scan.cellStyles.contains(cell));
        std::optional<CellStyle> kept;
        const bool dynamic = dynamicCells.contains(cell);
        checkCellEditable(sheetIndex, cell.row, cell.column, *starting, dynamic, copy);
        if (dynamic) {
            const auto &arrays = sheet.primaryTable().arrayFormulas();
            if (const auto anchored = arrays.find(cell); anchored != arrays.end()) {
                kept = *starting;
                starting = &*kept;
                const CellRange range = anchored->second;
                for (std::int64_t row = range.minRow; row <= range.maxRow; ++row)
                    for (std::int64_t column = range.minColumn; column <= range.maxColumn; ++column)
                        if (CellRef(row, column) != cell)
                            given.push_back({CellRef(row, column), std::nullopt, noPair});
                const CellRef anchor = cell;
                copy.m_workbook.modifySheet(index, [&](zedaridev::Sheet &edited) {
                    edited.primaryTableForWriting().modifyArrayFormulas(
                        [&](std::map<CellRef, CellRange> &formulas) { formulas.erase(anchor); });
                });
            }
        }
        // A table's header cell holds the column's name, as text whatever is typed; a formula's
        // structured references are kept in the form files hold.
        const bool header = isTableHeaderCell(sheet, cell);
        std::optional<CellValue> value = valueAt(k, *starting, header);
        if (value && value->kind() == CellValue::Kind::formula) {
            // Stored as typed, a reference to the table of a cell that is in none would read as
            // an error everywhere, so it is not stored at all.
            if (const std::optional<std::string> reference = unnamedTableReferenceOutsideTables(
                    *value->formulaExpression(), copy.m_workbook.sheets[index], cell))
                throw ExcelError::invalidInput(
                    cell.description() + " is outside every table, so the reference " + *reference
                    + " has no table row to read; put the table's name before it or enter the "
                      "formula inside the table.");
            value = CellValue::formula(storedTableReferences(*value->formulaExpression(),
                                                             copy.m_workbook.sheets[index], cell));
        }
        // The new style is the starting one unless a line break turns wrapping on; it is only
        // copied for a pair that differs from the one before, which most cells share.
        const bool wraps = mayWrap && value && value->kind() == CellValue::Kind::text
                           && zedaridev::holdsLineBreak(value->textView())
                           && !starting->alignment.wrapsText;
        if (wraps) {
            CellStyle style = *starting;
            style.alignment.wrapsText = true;
            if (stylePairs.empty() || stylePairs.back().first != style
                || stylePairs.back().second != *starting) {
                stylePairs.emplace_back(std::move(style), *starting);
                lastPairSame = false;
            }
        } else if (stylePairs.empty() || !lastPairSame
                   || (starting != lastStarting && stylePairs.back().second != *starting)) {
            stylePairs.emplace_back(*starting, *starting);
            lastPairSame = true;
        }
        // The last pair's starting style now equals this cell's; a copy kept for an anchor
        // lives only for this cell, and the sheet changed with it.
        lastStarting = kept ? nullptr : starting;
        given.push_back({cell, std::move(value), stylePairs.size() - 1});
    }
    // A cell given twice takes its last value and the last pair it was given. A block comes in
    // cell order already, which a check finds at a fraction of the sort's cost.
    const auto byCell = [](const Given &a, const Given &b) { return a.cell < b.cell; };
    if (!std::is_sorted(given.begin(), given.end(), byCell))
        std::stable_sort(given.begin(), given.end(), byCell);
    std::vector<CellEditList::value_type> entries;
    entries.reserve(given.size());
    // The pair of each entry, or `noPair`.
    std::vector<std::size_t> pairOf;
    pairOf.reserve(given.size());
    for (std::size_t first = 0; first < given.size();) {
        std::size_t last = first;
        std::size_t pair = given[first].pair;
        while (last + 1 < given.size() && given[last + 1].cell == given[first].cell) {
            ++last;
            if (given[last].pair != noPair)
                pair = given[last].pair;
        }
        entries.emplace_back(given[first].cell, std::move(given[last].value));
        pairOf.push_back(pair);
        first = last + 1;
    }
    given = {};
    const std::vector<HeaderRename> renames =
        nameEditedHeaders(copy.m_workbook.sheets[index], index, entries);
    const CellEditList edits(std::move(entries));

    StylesPartEdit styles(transaction, paths.stylesPath);
    std::unordered_map<StyleKey, std::int64_t> formats;
    std::unordered_map<CellRef, std::int64_t> styleIndexes;
    copy.m_workbook.modifySheet(index, [&](zedaridev::Sheet &sheet) {
        zedaridev::Table &table = sheet.primaryTableForWriting();
        CellStyle computed;
        // One shared style object per pair, as a read gives one per cell format: new cells that
        // start from the unformatted style would otherwise each allocate their own.
        std::vector<zedaridev::RcPtr<const zedaridev::SharedStyle>> sharedNew(stylePairs.size());
        auto pair = pairOf.begin();
        for (const auto &[cell, value] : edits) {
            const CellStyle *newStyle = &computed;
            const CellStyle *starting = &computed;
            const std::size_t own = *pair++;
            if (own != noPair) {
                newStyle = &stylePairs[own].first;
                starting = &stylePairs[own].second;
            } else {
                computed = startingStyle(cell.row, cell.column, sheet, unstyled, scan.cellStyles);
            }
            zedaridev::Cell stored = table.cell(cell.row, cell.column);
            if (stored.style() != *newStyle) {
                if (own == noPair || *newStyle == CellStyle::defaultStyle()) {
                    stored.setStyle(*newStyle);
                } else {
                    if (!sharedNew[own])
                        sharedNew[own] = zedaridev::SharedStyle::make(*newStyle);
                    stored.setStyleRef(sharedNew[own]);
                }
            }
            stored.setValue(value);
            const std::int64_t base = baseStyleIndex(cell.row, cell.column, scan);
            if (stored.style() == *starting) {
                table.storeCell(stored.isEmpty() ? std::nullopt : std::optional(std::move(stored)),
                                cell.row, cell.column);
                // A value typed into an empty cell of a formatted row or column keeps the
                // row's or column's format when the file is opened again.
                if (base != 0 && !scan.cellStyles.contains(cell))
                    styleIndexes[cell] = base;
                continue;
            }
            const CellStyle storedStyle = stored.style();
            table.storeCell(stored.isEmpty() ? std::nullopt : std::optional(std::move(stored)),
                            cell.row, cell.column);
            const StyleKey key{storedStyle, base};
            auto found = formats.find(key);
            if (found == formats.end())
                found =
                    formats.emplace(key, styles.addCellFormat(storedStyle, base, *starting)).first;
            styleIndexes[cell] = found->second;
        }
    });
    copy.m_parsedParts.storeArrayFormulaCells(copy.m_workbook.sheets[index].primaryTable(),
                                              arrayFormulaCellsAfter(arrayCells, edits));

    // The edits run in cell order, so the rows come ascending, each cell of a row after the
    // other.
    std::vector<std::int64_t> editedRows;
    for (const auto &[cell, value] : edits)
        if (editedRows.empty() || editedRows.back() != cell.row)
            editedRows.push_back(cell.row);
    std::unordered_set<std::string> sharedIndexes;
    if (const std::optional<XMLPiece> sheetData = tree.root.firstElement("sheetData")) {
        const auto examineRow = [&](const XMLPiece &row) {
            for (std::size_t i = 0; i < row.childCount(); ++i) {
                if (XMLPiece::localNameOf(row.child(i).tag()) != "c")
                    continue;
                if (std::optional<std::string> shared =
                        editedSharedFormulaIndex(row.child(i), edits))
                    sharedIndexes.insert(std::move(*shared));
            }
        };
        const WorksheetKeys keyed(*sheetData);
        if (keyed.ascending() && !keyed.irregular() && !keyed.unnumbered()) {
            for (const std::int64_t row : editedRows)
                forEachChildKeyed(*sheetData, static_cast<std::uint32_t>(row), [&](std::size_t at) {
                    examineRow(sheetData->child(at));
                    return true;
                });
        } else {
            for (std::size_t i = 0; i < sheetData->childCount(); ++i) {
                const XMLPiece row = sheetData->child(i);
                if (row.localName() != "row")
                    continue;
                const std::optional<std::string> number = row.attribute("r");
                std::int64_t parsed = 0;
                const bool integer =
                    number
                    && std::from_chars(number->data(), number->data() + number->size(), parsed).ptr
                           == number->data() + number->size()
                    && !number->empty();
                if (!integer || std::binary_search(editedRows.begin(), editedRows.end(), parsed))
                    examineRow(row);
            }
        }
    }
    if (!sharedIndexes.empty()) {
        const SharedFormulaGroups groups = expandSharedFormulas(tree.root, sharedIndexes);
        std::map<CellRef, std::string> kept;
        for (const auto &[key, members] : groups)
            for (const auto &[cell, text] : members)
                if (!edits.contains(cell))
                    kept.insert_or_assign(cell, text);
        editAllExpandSharedFormulas(tree.root, kept);
    }

    // The entered formulas the evaluator calculates to one value get it as their cached value,
    // for readers that do not calculate; the full calculation on load is still asked for. A
    // formula with a cached value reads as one from a file, calculated one value per cell, so
    // one that may read or give arrays gets none: it keeps evaluating arrays, and is marked as
    // an array formula below where that matters.
    std::unordered_map<CellRef, CellValue> formulaValues;
    std::vector<CellRef> arrayCandidates;
    std::optional<FormulaEvaluator::Session> session;
    for (const auto &[cell, value] : edits) {
        if (!value || value->kind() != CellValue::Kind::formula)
            continue;
        const zedaridev::FormulaExpr &expression = *value->formulaExpression();
        if (FormulaEvaluator::mayReturnArray(expression)
            || FormulaEvaluator::needsArrayEvaluation(expression)) {
            arrayCandidates.push_back(cell);
            continue;
        }
        if (!FormulaEvaluator::isSupportedFormula(expression, sheetIndex, copy.m_workbook))
            continue;
        if (!session)
            session.emplace(copy.m_workbook, zedaridev::AbsoluteTime::now());
        if (std::optional<CellValue> computed = session->value(cell.row, cell.column, sheetIndex))
            formulaValues.emplace(cell, std::move(*computed));
    }
    // The model's formulas get the same cached values, as reading the written cells gives them:
    // a whole number is written without a fraction and read as an integer.
    session.reset();
    if (!formulaValues.empty())
        copy.m_workbook.modifySheet(index, [&](zedaridev::Sheet &sheet) {
            zedaridev::Table &table = sheet.primaryTableForWriting();
            for (const auto &[cell, computed] : formulaValues) {
                const std::optional<std::int64_t> whole = computed.exactInteger();
                zedaridev::Cell stored = table.cell(cell.row, cell.column);
                stored.setValueUnformatted(
                    CellValue::formula(*stored.value()->formulaExpression(),
                                       whole ? CellValue::integer(*whole) : computed,
                                       stored.value()->formulaOrigin()));
                table.storeCell(std::move(stored), cell.row, cell.column);
            }
        });
    const CellContentState state{edits, dynamicCells, styleIndexes, copy.m_workbook.epoch,
                                 &formulaValues};
    const CellWriter writer = [&](XMLPiece &cell, std::int64_t row, std::int64_t column) {
        writeCellContent(cell, row, column, state);
    };
    const NewCellText newCellText = [&](std::string &text, std::size_t &openingSize,
                                        std::int64_t row, std::int64_t column,
                                        std::string_view prefix) {
        return writeNewCellText(text, openingSize, row, column, prefix, state);
    };
    // The edits come in cell order, so each row's cells follow each other and every row is
    // added at the end of the grouping.
    RowGrouping grouping;
    std::vector<CellRef> *rowCells = nullptr;
    for (const auto &[cell, value] : edits) {
        if (!rowCells || rowCells->back().row != cell.row)
            rowCells = &grouping.try_emplace(grouping.end(), cell.row)->second;
        rowCells->push_back(cell);
    }
    if (!tree.root.editFirst("sheetData", [&](XMLPiece &sheetData) {
            prepareEditedRows(sheetData, grouping);
            writeEditedCellsIntoRows(sheetData, writer, grouping, &newCellText);
        }))
        throw ExcelError::invalidPackage("The worksheet has no sheetData element.");
    tree.root.editFirst("dimension",
                        [&](XMLPiece &dimension) { updateDimensionRef(dimension, copy, index); });

    styles.store();
    copy.storePart(sheetPath, tree);
    copy.markEnteredArrayFormulas(sheetIndex, arrayCandidates);
    copy.removeCalculationChain(paths.workbookPath);
    // A renamed column changes formulas and tables all over the package, which the model takes
    // from reading it back.
    if (!renames.empty()) {
        renameTableColumns(transaction, renames);
        transaction.commit(PackageEdit::Model::reloaded);
        return;
    }
    if (std::any_of(edits.begin(), edits.end(), [&](const CellEditList::value_type &entry) {
            return touchesFormula(entry, *this, index);
        }))
        copy.refreshFormulaDiagnostics();
    transaction.commit(PackageEdit::Model::patched);
}

} // namespace excelengine
