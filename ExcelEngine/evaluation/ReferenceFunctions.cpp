/*
 * Evaluates the functions that work on references, SUBTOTAL, INDIRECT and OFFSET, and routes date,
 * financial, angle and working day calls to their helpers. For a value, callSecondaryFunction has
 * secondaryArguments turn the arguments into arrays, packs them into a SecondaryCall and switches
 * on the function; the working day functions read their own arguments instead. For a caller that
 * needs the cells rather than their values, referenceOfCall returns the area a call stands for.
 * Both paths share offsetArea and indirectReference, so they agree on which cells are meant.
 * Evaluating an argument or a cell can start an unwind, so unwinding() is checked before such a
 * result is used.
 */
#include "ExcelEngine/evaluation/detail/AreaValues.h"
#include "ExcelEngine/evaluation/detail/ErrorValues.h"
#include "ExcelEngine/evaluation/detail/NodeStack.h"
#include "ExcelEngine/evaluation/detail/SecondaryFunctions.h"
#include "ExcelEngine/evaluation/detail/SignificantDigits.h"
#include "ZedarIdev/formula/FormulaParser.h"
#include "ZedarIdev/sheet/Sheet.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace excelengine {

using detail::ErrorValues;
using detail::SecondaryCall;
using zedaridev::CellRange;
using zedaridev::CellRef;
using zedaridev::CellValue;
using zedaridev::FormulaExpr;
using Kind = FormulaExpr::Kind;
using Value = FormulaEvaluator::Value;
using F = FunctionId;

namespace {

// Texts longer than this are parsed on every use instead of being remembered: no reference
// is that long, and hostile texts should not fill the session's memory.
constexpr std::size_t maxRememberedTextLength = 256;
// Together with the length limit this bounds the remembered keys to 16,384 * 256 = 4,194,304
// characters.
constexpr std::size_t maxRememberedTexts = 16'384;

// Matches R(\[-?[0-9]+\]|[0-9]*)C(\[-?[0-9]+\]|[0-9]*) against the whole text, in any letter
// case, and gives the two groups.
bool matchR1C1(std::string_view text, std::string_view &rowGroup, std::string_view &columnGroup) {
    // A single position moves forward through the text and is never set back. "R[-2]C5" gives the
    // groups "[-2]" and "5"; "RC" gives two empty groups. The groups are views into the caller's
    // text, so they must not outlive it, and they mean something only when the result is true.
    std::size_t at = 0;
    const auto isDigit = [&](std::size_t i) {
        return i < text.size() && text[i] >= '0' && text[i] <= '9';
    };
    const auto group = [&](std::string_view &captured) {
        const std::size_t begin = at;
        if (at < text.size() && text[at] == '[') {
            ++at;
            if (at < text.size() && text[at] == '-')
                ++at;
            // Brackets need at least one digit, so "R[]C" and "R[-]C" do not match, while a group
            // without brackets may be empty.
            if (!isDigit(at))
                return false;
            while (isDigit(at))
                ++at;
            if (at >= text.size() || text[at] != ']')
                return false;
            ++at;
        } else {
            while (isDigit(at))
                ++at;
        }
        captured = text.substr(begin, at - begin);
        return true;
    };
    const auto letter = [&](char upper) {
        if (at < text.size() && (text[at] == upper || text[at] == upper + ('a' - 'A'))) {
            ++at;
            return true;
        }
        return false;
    };
    // The order of the && operands is the order of the parse, since each one consumes text for the
    // next. The last test refuses trailing characters, so "R1C1X" is no match.
    return letter('R') && group(rowGroup) && letter('C') && group(columnGroup) && at == text.size();
}

// Rows whose hiding comes from a filter with criteria: the sheet's auto filter range (also
// when the sheet says it is filtered) and the ranges of filtered tables.
std::vector<CellRange> filteredRanges(const zedaridev::Sheet &sheet) {
    // A filter column without criteria hides nothing, so its range must not make hidden rows count
    // as filtered.
    const auto hasCriteria = [](const std::vector<zedaridev::FilterColumn> &columns) {
        return std::any_of(columns.begin(), columns.end(),
                           [](const zedaridev::FilterColumn &c) { return c.criterionCount() > 0; });
    };
    std::vector<CellRange> ranges;
    if (sheet.autoFilter
        && (hasCriteria(sheet.filterColumns.read()) || sheet.properties.filterMode == true))
        ranges.push_back(*sheet.autoFilter);
    // A table without an auto filter range of its own contributes its whole ref.
    for (const zedaridev::StructuredTable &table : sheet.structuredTables.read())
        if (hasCriteria(table.filterColumns))
            ranges.push_back(table.autoFilter ? *table.autoFilter : table.ref);
    return ranges;
}

} // namespace

namespace detail {

// True both for an argument past the end and for one left empty between commas: in
// OFFSET(A1,1,1,,3) index 3 is omitted although the call has five arguments.
bool SecondaryCall::omitted(std::size_t index) const noexcept {
    return index >= arguments.size() || arguments[index].kind() == Kind::missing;
}

// Bit i of oneArguments says that ones[i] was filled. The bit is needed because an empty value in
// ones can be a real blank result and cannot itself mark a slot as unused.
FormulaEvaluator::Value SecondaryCall::value(std::size_t index) const {
    if (index < ones.size() && (oneArguments >> index & 1u) != 0)
        return ones[index];
    return FormulaEvaluator::argumentValue(index, arrays);
}

std::optional<double> SecondaryCall::number(std::size_t index) const {
    // A number read as one value (a literal or a cell, the usual case) becomes a double
    // without a copy of the value or a decimal in between.
    if (index < ones.size() && (oneArguments >> index & 1u) != 0) {
        const FormulaEvaluator::Value &one = ones[index];
        if (one && one->isNumeric())
            return one->doubleValue();
    }
    // Everything else, such as text, a blank or an array argument, goes through the context's own
    // conversion; nothing comes back when that finds no number.
    const auto decimal = context.numberValue(value(index));
    if (!decimal)
        return std::nullopt;
    return decimal->toDouble();
}

bool formulaContainsSubtotal(const FormulaExpr &expression) {
    // Walks the tree with an explicit stack, so a deeply nested formula does not use up the native
    // stack, and stops at the first SUBTOTAL.
    NodeStack stack(&expression);
    while (!stack.empty()) {
        const FormulaExpr &node = stack.pop();
        if (node.kind() == Kind::call) {
            if (functionNamed(node.textValue()) == F::subtotal)
                return true;
            for (const FormulaExpr &argument : node.arguments())
                stack.push(&argument);
        } else if (node.kind() == Kind::binary) {
            // The right side is pushed first so that the left side is popped and searched first.
            stack.push(&node.right());
            stack.push(&node.left());
        }
    }
    return false;
}

// Expects a group that matchR1C1 accepted, so an opening bracket is known to have its closing one.
// With a base of 5, an empty group gives 5, "[-2]" gives 3 and "7" gives 7. The result is not held
// to the sheet's limits; the caller checks that.
std::optional<std::int64_t> resolveR1C1Component(std::string_view text,
                                                 std::int64_t base) noexcept {
    if (text.empty())
        return base;
    const bool relative = text.front() == '[';
    if (relative)
        text = text.substr(1, text.size() - 2);
    std::int64_t n = 0;
    // A number too large for 64 bits sets the error code, and the end test makes sure the whole
    // group was read as the number.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    if (!relative)
        return n;
    std::int64_t sum = 0;
    if (__builtin_add_overflow(base, n, &sum))
        return std::nullopt;
    return sum;
}

// Works in three passes: resolve every area, collect the numbers and the count of nonblank cells,
// then compute the chosen aggregate. Areas are not merged, so a cell that lies in two of them
// counts twice.
FormulaArray callSubtotal(const SecondaryCall &call) {
    FormulaEvaluator::Context &context = call.context;
    if (call.count() < 2 || call.omitted(0))
        return FormulaArray::single(ErrorValues::value());
    const auto x = call.number(0);
    // The range is tested before the cast because converting a NaN or an oversized double to int
    // is undefined. The fraction is then cut off, so 9.7 selects function 9.
    if (!x || !std::isfinite(*x) || *x < 1 || *x > 111)
        return FormulaArray::single(ErrorValues::value());
    const auto n = static_cast<int>(*x);
    if (!((n >= 1 && n <= 11) || (n >= 101 && n <= 111)))
        return FormulaArray::single(ErrorValues::value());
    // Codes 101 to 111 select the same functions as 1 to 11 but leave out every hidden row: 109
    // gives k = 9 with skipHidden set.
    const int k = n < 100 ? n : n - 100;
    const bool skipHidden = *x >= 100;

    std::vector<FormulaEvaluator::Context::ReferenceArea> areas;
    for (std::size_t i = 1; i < call.count(); ++i) {
        std::vector<std::string> visited;
        const auto area = context.resolveReferenceArea(call.arguments[i], call.sheet, visited);
        // An argument that is not a reference, such as a literal number, fails the whole call.
        if (!area)
            return FormulaArray::single(ErrorValues::value());
        areas.push_back(*area);
    }

    std::vector<double> numbers;
    std::int64_t nonBlank = 0;
    std::vector<CellRef> visit;
    for (const auto &area : areas) {
        const zedaridev::Sheet &sheet =
            context.workbook().sheets[static_cast<std::size_t>(area.sheet)];
        const auto &rows = sheet.rowDimensions();
        // When all hidden rows are skipped it does not matter what hid them, so the filter ranges
        // are not collected.
        const std::vector<CellRange> filtered =
            skipHidden ? std::vector<CellRange>{} : filteredRanges(sheet);
        const auto skipsRow = [&](std::int64_t row) {
            // Rows without a stored dimension entry cannot be hidden, which settles most rows of a
            // sheet with few entries by one lookup.
            const auto found = rows.find(row);
            if (found == rows.end() || !found->second.hidden)
                return false;
            if (skipHidden)
                return true;
            // Only rows a filter hid; rows hidden by hand still count.
            return std::any_of(filtered.begin(), filtered.end(), [&](const CellRange &r) {
                return row >= r.minRow && row <= r.maxRow;
            });
        };
        // The cells to visit are listed first: evaluating them may not run inside the walk
        // of the cell storage.
        visit.clear();
        sheet.primaryTable().forEachStoredCell(
            area.range, [&](std::int64_t row, std::int64_t column, const zedaridev::Cell &cell) {
                if (skipsRow(row))
                    return;
                const CellValue *stored = cell.value();
                // A cell whose formula contains a SUBTOTAL is left out, so a grand total over a
                // column with subtotals does not count the same amounts twice. The formula is
                // inspected here, before evaluation, so such cells are not evaluated by this loop.
                if (stored && stored->kind() == CellValue::Kind::formula) {
                    const FormulaExpr *expression = stored->formulaExpression();
                    if (expression && formulaContainsSubtotal(*expression))
                        return;
                }
                visit.emplace_back(row, column);
            });
        for (const CellRef &cell : visit) {
            const Value value = context.evaluateCell(cell.row, cell.column, area.sheet);
            // The empty array is only a placeholder while the evaluation unwinds, not a result.
            if (context.unwinding())
                return {};
            if (!value)
                continue;
            // Counted before the error and number tests, so function 3 includes texts and errors
            // and leaves out only blanks.
            ++nonBlank;
            if (value->kind() == CellValue::Kind::error) {
                // The two counting functions tolerate errors: 2 passes over them and 3 has already
                // counted them. For the others the first error met becomes the result.
                if (k != 2 && k != 3)
                    return FormulaArray::single(value);
                continue;
            }
            if (const auto decimal = context.decimalValue(value))
                numbers.push_back(decimal->toDouble());
        }
    }

    const auto count = static_cast<double>(numbers.size());
    detail::DoubleSum added;
    for (const double v : numbers)
        added.add(v);
    const double sum = added.sum();
    // Divides by count, so it may only run when there is at least one number; the cases below test
    // that first. For 2, 4 and 6 the mean is 4 and the total is 4 + 0 + 4 = 8.
    const auto squaredDeviations = [&] {
        const double mean = sum / count;
        double total = 0;
        for (const double v : numbers)
            total += (v - mean) * (v - mean);
        return total;
    };
    const auto div0 = [] { return FormulaArray::single(ErrorValues::div0()); };
    switch (k) {
    case 1:
        return numbers.empty() ? div0() : FormulaEvaluator::numberResult(added.cancelled() / count);
    case 2:
        return FormulaArray::single(CellValue::integer(static_cast<std::int64_t>(numbers.size())));
    case 3:
        return FormulaArray::single(CellValue::integer(nonBlank));
    case 4:
        return FormulaEvaluator::numberResult(
            numbers.empty() ? 0 : *std::max_element(numbers.begin(), numbers.end()));
    // Smallest, largest and product of no numbers are 0, whereas the averages and deviations give
    // a division by zero error.
    case 5:
        return FormulaEvaluator::numberResult(
            numbers.empty() ? 0 : *std::min_element(numbers.begin(), numbers.end()));
    case 6: {
        double product = 1;
        for (const double v : numbers)
            product *= v;
        return FormulaEvaluator::numberResult(numbers.empty() ? 0 : product);
    }
    // The sample forms divide by count - 1 and so need two numbers; the population forms in cases
    // 8 and 11 need only one. With 2, 4 and 6 this is sqrt(8 / 2) = 2.
    case 7:
        return numbers.size() < 2
                   ? div0()
                   : FormulaEvaluator::numberResult(std::sqrt(squaredDeviations() / (count - 1)));
    case 8:
        return numbers.empty()
                   ? div0()
                   : FormulaEvaluator::numberResult(std::sqrt(squaredDeviations() / count));
    case 9:
        return FormulaEvaluator::numberResult(added.cancelled());
    case 10:
        return numbers.size() < 2
                   ? div0()
                   : FormulaEvaluator::numberResult(squaredDeviations() / (count - 1));
    // The checks above leave k between 1 and 11, so only 11, the population variance, arrives
    // here.
    default:
        return numbers.empty() ? div0()
                               : FormulaEvaluator::numberResult(squaredDeviations() / count);
    }
}

// Turns the text argument into a reference expression, or nothing when the text does not name
// cells. R1C1 text is first rewritten as an ordinary cell name, so both notations go through the
// same parser and the same final check.
std::optional<FormulaExpr> indirectReference(const SecondaryCall &call) {
    FormulaEvaluator::Context &context = call.context;
    if (call.count() < 1 || call.count() > 2)
        return std::nullopt;
    std::string text = context.textValue(call.value(0));
    // A second argument that cannot be read as a boolean counts as true, which selects A1
    // notation.
    const bool a1 = call.count() == 1 || context.booleanValue(call.value(1)).value_or(true);
    if (!a1) {
        // The sheet part is kept with its exclamation mark and put back unchanged after the
        // rewrite.
        const std::size_t bang = text.find('!');
        const std::string prefix = bang == std::string::npos ? "" : text.substr(0, bang + 1);
        const std::string_view reference = bang == std::string::npos
                                               ? std::string_view(text)
                                               : std::string_view(text).substr(bang + 1);
        std::string_view rowGroup, columnGroup;
        // Relative parts need a cell to count from, the innermost one being evaluated. Without a
        // current position no R1C1 text is accepted, not even an absolute one.
        if (!matchR1C1(reference, rowGroup, columnGroup) || context.positions().empty())
            return std::nullopt;
        const CellRef current = context.positions().back();
        const auto row = resolveR1C1Component(rowGroup, current.row);
        const auto column = resolveR1C1Component(columnGroup, current.column);
        // Limits are tested before the CellRef is built. From row 5, "Data!R[-1]C3" becomes row 4,
        // column 3 on Data, while R[-5] would give row 0 and is refused.
        if (!row || !column || *row < 1 || *row > CellRef::rowLimit || *column < 1
            || *column > CellRef::columnLimit)
            return std::nullopt;
        text = prefix + CellRef(*row, *column).description();
    }
    FormulaExpr parsed = context.parsedReferenceText(text);
    std::vector<std::string> visited;
    // Text can parse as a formula without being a reference, so the expression must also resolve
    // to an area before it is returned.
    if (parsed.isUnparsed() || !context.resolveReferenceArea(parsed, call.sheet, visited))
        return std::nullopt;
    return parsed;
}

FormulaArray callIndirect(const SecondaryCall &call) {
    // The count is tested here as well because indirectReference reports every failure alike: a
    // wrong count is a value error, a text that names no cells a reference error.
    if (call.count() < 1 || call.count() > 2)
        return FormulaArray::single(ErrorValues::value());
    const auto parsed = indirectReference(call);
    if (!parsed)
        return FormulaArray::single(ErrorValues::ref());
    return call.context.evaluateMatrix(*parsed, call.sheet);
}

// Rows and columns left empty move by 0; a height or width left empty keeps the base's.
std::optional<FormulaEvaluator::Context::ReferenceArea> offsetArea(const SecondaryCall &call) {
    // Computes the moved area without evaluating its cells. For the base B2:C3, a move of 1 row
    // and 2 columns with no size given goes from row 2, column 2 to row 3, column 4 and keeps two
    // by two cells, giving D3:E4.
    FormulaEvaluator::Context &context = call.context;
    if (call.count() < 3 || call.count() > 5)
        return std::nullopt;
    std::vector<std::string> visited;
    const auto base = context.resolveReferenceArea(call.arguments[0], call.sheet, visited);
    if (!base)
        return std::nullopt;
    const auto rows = call.number(1), columns = call.number(2);
    if (!rows || !columns)
        return std::nullopt;
    std::optional<double> height = static_cast<double>(base->rowCount());
    std::optional<double> width = static_cast<double>(base->columnCount());
    if (call.count() >= 4 && !call.omitted(3))
        height = call.number(3);
    if (call.count() == 5 && !call.omitted(4))
        width = call.number(4);
    if (!height || !width)
        return std::nullopt;
    constexpr auto rowLimit = static_cast<double>(CellRef::rowLimit);
    constexpr auto columnLimit = static_cast<double>(CellRef::columnLimit);
    // Written as a negated conjunction so that NaN, which fails every comparison, is refused too.
    // The bounds also make the casts below defined and keep the 64-bit sums from overflowing.
    if (!(std::fabs(*rows) <= rowLimit && std::fabs(*columns) <= columnLimit && *height > 0
          && *width > 0 && *height <= rowLimit && *width <= columnLimit))
        return std::nullopt;
    // The casts drop the fraction towards zero: a move of -1.5 rows is -1, and a height of 0.5
    // passes the test above but becomes 0.
    const auto h = static_cast<std::int64_t>(*height), w = static_cast<std::int64_t>(*width);
    // A height or width below one is no range at all, not an inverted one.
    if (h == 0 || w == 0)
        return std::nullopt;
    const std::int64_t top = base->range.minRow + static_cast<std::int64_t>(*rows);
    const std::int64_t left = base->range.minColumn + static_cast<std::int64_t>(*columns);
    // The size includes the first cell, hence the - 1: top 3 with height 2 ends at row 4.
    const std::int64_t bottom = top + h - 1, right = left + w - 1;
    if (top < 1 || left < 1 || bottom > CellRef::rowLimit || right > CellRef::columnLimit)
        return std::nullopt;
    return FormulaEvaluator::Context::ReferenceArea{base->sheet,
                                                    CellRange(top, left, bottom, right)};
}

FormulaArray callOffset(const SecondaryCall &call) {
    // A base left empty is a value error; every other failure, a wrong count included, is a
    // reference error.
    if (call.count() >= 3 && call.omitted(0))
        return FormulaArray::single(ErrorValues::value());
    const auto area = offsetArea(call);
    if (!area)
        return FormulaArray::single(ErrorValues::ref());
    FormulaEvaluator::Context &context = call.context;
    const std::string &sheetName =
        context.workbook().sheets[static_cast<std::size_t>(area->sheet)].name;
    // The area is written back as a range expression so that the usual evaluation reads it. Both
    // corners carry the sheet's name because the base may lie on another sheet than the formula.
    const FormulaExpr range = FormulaExpr::range(
        FormulaExpr::ref(CellRef(area->range.minRow, area->range.minColumn), sheetName),
        FormulaExpr::ref(CellRef(area->range.maxRow, area->range.maxColumn), sheetName));
    return context.evaluateMatrix(range, call.sheet);
}

} // namespace detail

// Texts that do not parse are remembered as well, so they are not parsed again either. When the
// map is full it keeps its entries and new texts are simply parsed on each use. The caller gets
// its own copy, not a reference into the map.
FormulaExpr FormulaEvaluator::Context::parsedReferenceText(const std::string &text) {
    if (text.size() > maxRememberedTextLength)
        return zedaridev::FormulaParser::parseOrKeep(text, zedaridev::SheetFormat::xlsx);
    if (const auto found = m_referenceTexts.find(text); found != m_referenceTexts.end())
        return found->second;
    FormulaExpr parsed = zedaridev::FormulaParser::parseOrKeep(text, zedaridev::SheetFormat::xlsx);
    if (m_referenceTexts.size() < maxRememberedTexts)
        m_referenceTexts.emplace(text, parsed);
    return parsed;
}

std::optional<FormulaArray>
FormulaEvaluator::Context::secondaryArguments(FunctionId id, std::span<const FormulaExpr> arguments,
                                              std::int64_t sheet,
                                              std::vector<FormulaArray> &arrays) {
    // OFFSET's base and SUBTOTAL's areas are read as references, never as values.
    arrays.reserve(arguments.size());
    // An empty result means success, with arrays holding one entry per argument; otherwise the
    // returned array is what the call should give.
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if ((id == F::offset && i == 0) || (id == F::subtotal && i > 0)) {
            // The empty placeholder keeps arrays in step with arguments, so that an index means
            // the same in both.
            arrays.push_back(FormulaArray::single(std::nullopt));
            continue;
        }
        // Held in a named local so that it lasts until the argument has been evaluated on the next
        // line.
        const IntersectionFrame frame = argumentFrame(id, i, arguments[i]);
        arrays.push_back(evaluateMatrix(arguments[i], sheet));
        if (unwinding())
            return FormulaArray{};
    }
    // Errors are looked for only after every argument has been evaluated; the first one in
    // argument order wins.
    for (const FormulaArray &array : arrays)
        for (const Value &value : array.values)
            if (detail::isErrorValue(value))
                return FormulaArray::single(value);
    return std::nullopt;
}

std::optional<FormulaEvaluator::Context::ReferenceArea>
FormulaEvaluator::Context::referenceOfCall(const FormulaExpr &node, std::int64_t sheet,
                                           Value &error) {
    // Without an area the result has two meanings: if error was set, the call ended in that error;
    // if not, it does not stand for a reference here.
    const auto id = functionOfCall(node);
    if (!id)
        return std::nullopt;
    // Calls that hand on a reference nest within one another and within names; past the native
    // depth the query ends, as deep trees do elsewhere.
    if (m_nativeDepth > maxNativeDepth) {
        trip();
        return std::nullopt;
    }
    const NativeFrame native(m_nativeDepth);
    const auto arguments = node.arguments();
    switch (*id) {
    case F::choose:
    case F::if_:
    case F::iferror:
    case F::ifna:
    case F::ifs:
    case F::switch_:
        return chosenReference(*id, arguments, sheet, error);
    case F::xlookup:
        return lookupReference(arguments, sheet, error);
    default:
        break;
    }
    if (id == F::index) {
        const auto indexed = indexArea(arguments, sheet);
        if (!indexed)
            return std::nullopt;
        error = indexed->error;
        return indexed->area;
    }
    if (id != F::offset && id != F::indirect)
        return std::nullopt;
    std::vector<FormulaArray> arrays;
    // The failed array is empty during an unwind, so its first value may be read only after the
    // test.
    if (const auto failed = secondaryArguments(*id, arguments, sheet, arrays)) {
        if (!failed->values.empty())
            error = failed->values.front();
        return std::nullopt;
    }
    const SecondaryCall call{*this, *id, arguments, arrays, sheet};
    if (*id == F::offset)
        return detail::offsetArea(call);
    // indirectReference hands back an expression, not the area it found while checking, so the
    // expression is resolved again here, with a fresh visited list.
    const auto parsed = detail::indirectReference(call);
    std::vector<std::string> visited;
    return parsed ? resolveReferenceArea(*parsed, sheet, visited) : std::nullopt;
}

std::optional<FormulaEvaluator::Context::ReferenceArea>
FormulaEvaluator::Context::chosenReference(FunctionId id, std::span<const FormulaExpr> arguments,
                                           std::int64_t sheet, Value &error) {
    std::vector<std::string> visited;
    // Turns a choice into an area. A choice without an argument carries a value instead: an error
    // is passed on, anything else means no reference. The visited list is shared with the first
    // lookup of IFERROR and IFNA, so it is cleared before each use.
    const auto chosenArea = [&](const Choice &choice) -> std::optional<ReferenceArea> {
        if (unwinding())
            return std::nullopt;
        if (choice.argument == Choice::noArgument) {
            if (detail::isErrorValue(choice.value))
                error = choice.value;
            return std::nullopt;
        }
        visited.clear();
        return resolveReferenceArea(arguments[choice.argument], sheet, visited);
    };
    switch (id) {
    case F::choose:
        // An index of several values chooses element by element: no reference.
        if (arguments.size() < 2 || !isOneValueInMatrix(arguments.front()))
            return std::nullopt;
        return chosenArea(chooseByIndex(arguments, sheet));
    case F::if_: {
        if (arguments.size() < 2 || arguments.size() > 3 || !isOneValueInMatrix(arguments.front()))
            return std::nullopt;
        // The condition is evaluated before the unwinding test, and only then is a branch chosen;
        // the branch not taken is never resolved here.
        const Value condition = oneValueOfMatrix(arguments.front(), sheet);
        if (unwinding())
            return std::nullopt;
        return chosenArea(chooseConditional(id, condition, arguments.size()));
    }
    case F::iferror:
    case F::ifna: {
        // The first argument's cells when none of them holds the error looked for; the second
        // argument's in place of one cell that does. Cells of which some hold it are read
        // element by element.
        if (arguments.size() != 2)
            return std::nullopt;
        auto area = resolveReferenceArea(arguments.front(), sheet, visited);
        if (!area || unwinding())
            return std::nullopt;
        // IFERROR catches every error, IFNA only #N/A.
        const auto caught = [&](const CellValue &value) {
            return value.kind() == CellValue::Kind::error
                   && (id == F::iferror || value.textView() == "#N/A");
        };
        bool anyCaught = false;
        if (!visitAreaValues(*area, [&](std::int64_t, std::int64_t, const CellValue &value) {
                anyCaught = anyCaught || caught(value);
            }))
            return std::nullopt;
        if (!anyCaught)
            return area;
        // If B2 holds #DIV/0!, IFERROR(B2,C2) stands for C2, while IFNA(B2,C2) stands for B2
        // itself.
        if (area->rowCount() != 1 || area->columnCount() != 1)
            return std::nullopt;
        return chosenArea(Choice{1, {}});
    }
    case F::ifs:
        return chosenArea(chooseIfs(arguments, sheet));
    case F::switch_:
        return chosenArea(chooseSwitch(arguments, sheet));
    default:
        return std::nullopt;
    }
}

FormulaArray FormulaEvaluator::Context::callSecondaryFunction(
    FunctionId id, std::span<const FormulaExpr> arguments, std::int64_t sheet) {
    // These go first because they read their arguments in their own way; passing through
    // secondaryArguments would evaluate them a second time.
    if (id == F::networkdays || id == F::networkdaysIntl || id == F::workday
        || id == F::workdayIntl) {
        Value value = callWorkingDayFunction(id, arguments, sheet);
        if (unwinding())
            return {};
        return FormulaArray::single(std::move(value));
    }

    std::vector<FormulaArray> arrays;
    // Either an argument's error or, during an unwind, an empty array; both are handed on as they
    // are.
    if (auto failed = secondaryArguments(id, arguments, sheet, arrays))
        return std::move(*failed);
    const SecondaryCall call{*this, id, arguments, arrays, sheet};
    switch (id) {
    case F::subtotal:
        return detail::callSubtotal(call);
    case F::indirect:
        return detail::callIndirect(call);
    case F::offset:
        return detail::callOffset(call);
    case F::datevalue:
    case F::timevalue:
        return detail::callCalendarText(call);
    case F::weeknum:
    case F::isoweeknum:
        return detail::callWeekNumber(call);
    case F::pv:
    case F::fv:
    case F::pmt:
    case F::nper:
    case F::npv:
        return detail::callFinancialFunction(call);
    case F::pi:
    case F::sin:
    case F::cos:
    case F::tan:
    case F::degrees:
    case F::radians:
        return detail::callAngleFunction(call);
    default:
        return FormulaArray::single(ErrorValues::name());
    }
}

Value FormulaEvaluator::Context::callWorkingDayFunction(FunctionId id,
                                                        std::span<const FormulaExpr> arguments,
                                                        std::int64_t sheet) {
    // Each argument before the holidays is read as one value: one that cannot stand for
    // several values is evaluated as that value, without an array. A holiday range that the
    // calculation keeps (one list for a whole column of formulas is the usual case) is read
    // into serials once, not copied and converted on every call. It is always the last
    // argument, so its error still comes after the others'. The list of arrays is only made
    // for an argument that needs one, so the usual call allocates nothing for its arguments.
    const std::size_t holidayIndex = id == F::networkdaysIntl || id == F::workdayIntl ? 3 : 2;
    std::array<Value, 3> ones;
    unsigned oneArguments = 0;
    std::vector<FormulaArray> arrays;
    const std::vector<Value> *keptHolidays = nullptr;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const FormulaExpr &argument = arguments[i];
        if (i < holidayIndex
            && (argument.kind() == Kind::number || argument.kind() == Kind::string)) {
            // A literal (a serial, a day count, a weekend code or mask, the usual arguments)
            // is its own value: it counts as a step, as in `evaluateScalar`, and needs none of
            // the other checks there, which its call passed already.
            if (!enterStep())
                return std::nullopt;
            ones[i] = argument.kind() == Kind::number ? argument.numberCellValue()
                                                      : argument.textCellValue();
            // Marks the slot as filled; two literal dates leave the mask at binary 11.
            oneArguments |= 1u << i;
            continue;
        }
        if (i < holidayIndex && !FormulaEvaluator::mayReturnArray(argument)) {
            ones[i] = evaluateScalar(argument, sheet);
            if (unwinding())
                return std::nullopt;
            oneArguments |= 1u << i;
            continue;
        }
        // Only a holiday argument that is also the last one may use the kept values. If the range
        // is not kept, the pointer is null and the argument is evaluated as an array below.
        if (i == holidayIndex && i + 1 == arguments.size()) {
            keptHolidays = keptRangeValues(arguments[i], sheet);
            if (keptHolidays) {
                // Reading kept values skips the evaluation that would have counted a step, so the
                // step is counted here.
                if (!enterStep())
                    return std::nullopt;
                continue;
            }
        }
        // Sized for all arguments at once so that arrays[i] belongs to argument i; the slots of
        // single values stay empty and are passed over through the mask.
        if (arrays.empty())
            arrays.resize(arguments.size());
        const IntersectionFrame frame = argumentFrame(id, i, argument);
        arrays[i] = evaluateMatrix(arguments[i], sheet);
        if (unwinding())
            return std::nullopt;
    }
    // Runs after all arguments are read, so the leftmost error wins whichever way its argument was
    // read. Kept holidays have no slot here and are checked below.
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if ((oneArguments >> i & 1u) != 0) {
            if (detail::isErrorValue(ones[i]))
                return ones[i];
        } else if (i < arrays.size()) {
            for (const Value &value : arrays[i].values)
                if (detail::isErrorValue(value))
                    return value;
        }
    }
    const std::vector<std::int64_t> *holidays = nullptr;
    if (keptHolidays) {
        // The callback fills a list from the kept values. At an error it stops before any serials
        // are added, and the list then stands for that error.
        const auto &list = m_workdayCalendars.holidayList(
            *keptHolidays, [this](const std::vector<Value> &values,
                                  detail::WorkdayCalendarCache::HolidayList &read) {
                for (const Value &value : values) {
                    if (detail::isErrorValue(value)) {
                        // Points into the kept values rather than copying, so the list must not be
                        // used after those values are gone.
                        read.error = &*value;
                        return;
                    }
                }
                detail::appendHolidaySerials(*this, values, read.serials);
            });
        if (list.error)
            return *list.error;
        holidays = &list.serials;
    }
    // holidays stays null when the range was not kept; a holiday argument that was given is then
    // found in arrays.
    const SecondaryCall call{*this, id, arguments, arrays, sheet, holidays, ones, oneArguments};
    return detail::callWorkdayFunction(call);
}

} // namespace excelengine
