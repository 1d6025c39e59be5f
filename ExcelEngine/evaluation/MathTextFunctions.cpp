#include "ExcelEngine/evaluation/FormulaEvaluatorContext.h"
#include "ExcelEngine/evaluation/detail/ErrorValues.h"
#include "ExcelEngine/evaluation/detail/SignificantDigits.h"
#include "ExcelEngine/evaluation/detail/TextValues.h"
#include "ExcelEngine/numberformat/ExcelFormulaTextFormatter.h"
#include "ExcelEngine/numberformat/detail/CodeText.h"
#include "ZedarIdev/support/Unicode.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>

namespace excelengine {

using detail::ErrorValues;
using zedaridev::CellValue;
using zedaridev::Decimal;
using zedaridev::FormulaExpr;
using Kind = FormulaExpr::Kind;
using Value = FormulaEvaluator::Value;
using VKind = CellValue::Kind;
using F = FunctionId;
using Rounding = Decimal::Rounding;

namespace {

// TEXT with General writes exponents with two digits at least (3.33333333333333E+19), where
// "&" and the text functions write three.
constexpr int generalExponentDigits = 2;

FormulaArray valueError() {
    return FormulaArray::single(ErrorValues::value());
}

// The texts a calculation makes take their boxes from the small-block pools, as do the other
// text results below and the joins of "&": a session's results are all dropped together when it
// ends, and from the general heap the next session's boxes would then go through its slow paths.
FormulaArray textResult(std::string text) {
    return FormulaArray::single(CellValue::textFromPool(std::move(text)));
}

FormulaArray decimalResult(const std::optional<Decimal> &number) {
    if (!number)
        return FormulaArray::single(ErrorValues::num());
    return FormulaArray::single(CellValue::number(*number));
}

// Byte offsets of the character (grapheme cluster) boundaries of `text`: 0, the end of each
// character, so character i spans [offsets[i], offsets[i + 1]).
std::vector<std::size_t> characterOffsets(std::string_view text) {
    std::vector<std::size_t> offsets{0};
    zedaridev::GraphemeIterator characters(text);
    std::size_t end = 0;
    while (const auto character = characters.next()) {
        end += character->size();
        offsets.push_back(end);
    }
    return offsets;
}

// The first `count` characters of `text`.
std::string_view leadingCharacters(std::string_view text, std::int64_t count) {
    if (count <= 0)
        return text.substr(0, 0);
    return text.substr(0, zedaridev::leadingGraphemeBytes(text, static_cast<std::size_t>(count)));
}

// `text` without its first `skip` characters.
std::string_view afterCharacters(std::string_view text, std::int64_t skip) {
    return text.substr(leadingCharacters(text, skip).size());
}

// The leftmost occurrence of `find` in `within` from byte `from` that starts and ends on
// character boundaries; none when there is none.
std::optional<std::size_t> findWhole(std::string_view within, std::string_view find,
                                     const std::vector<std::size_t> &offsets, std::size_t from) {
    for (std::size_t at = within.find(find, from); at != std::string_view::npos;
         at = within.find(find, at + 1))
        if (std::binary_search(offsets.begin(), offsets.end(), at)
            && std::binary_search(offsets.begin(), offsets.end(), at + find.size()))
            return at;
    return std::nullopt;
}

// A SEARCH pattern element: a literal character (case-folded), any one character ("?"), or any
// run of characters ("*").
struct PatternElement {
    enum class Type : std::uint8_t { literal, one, any } type;
    std::string folded;
};

std::vector<PatternElement> searchPattern(std::string_view pattern) {
    std::vector<PatternElement> elements;
    zedaridev::GraphemeIterator characters(pattern);
    while (auto character = characters.next()) {
        if (*character == "~") {
            // "~" makes the next character literal; at the end it is itself.
            if (const auto next = characters.next())
                character = next;
        } else if (*character == "*") {
            elements.push_back({PatternElement::Type::any, {}});
            continue;
        } else if (*character == "?") {
            elements.push_back({PatternElement::Type::one, {}});
            continue;
        }
        elements.push_back({PatternElement::Type::literal, zedaridev::caseFolded(*character)});
    }
    return elements;
}

// Whether the run of elements without "*" matches the characters from `at`.
bool segmentMatchesAt(std::span<const PatternElement> segment,
                      const std::vector<std::string> &characters, std::size_t at) {
    if (segment.size() > characters.size() - at)
        return false;
    for (std::size_t k = 0; k < segment.size(); ++k)
        if (segment[k].type == PatternElement::Type::literal
            && segment[k].folded != characters[at + k])
            return false;
    return true;
}

// The first character position from `from` where the segment matches, if any.
std::optional<std::size_t> findSegment(std::span<const PatternElement> segment,
                                       const std::vector<std::string> &characters,
                                       std::size_t from) {
    for (std::size_t at = from; at + segment.size() <= characters.size(); ++at)
        if (segmentMatchesAt(segment, characters, at))
            return at;
    return std::nullopt;
}

// Where the pattern first matches in the characters (case-folded), as a character index. A
// match is the pattern's first "*"-free segment at some position followed by each later segment
// somewhere after the one before. Finding the later segments as early as possible can only help,
// so the leftmost position of the first segment decides: if the rest does not fit after it, it
// fits after no later one either. Time is bounded by characters x pattern length.
std::optional<std::size_t> searchPosition(const std::vector<PatternElement> &pattern,
                                          const std::vector<std::string> &characters) {
    std::vector<std::span<const PatternElement>> segments;
    std::size_t start = 0;
    for (std::size_t k = 0; k <= pattern.size(); ++k)
        if (k == pattern.size() || pattern[k].type == PatternElement::Type::any) {
            segments.emplace_back(pattern.data() + start, k - start);
            start = k + 1;
        }
    const auto first = findSegment(segments.front(), characters, 0);
    if (!first)
        return std::nullopt;
    std::size_t next = *first + segments.front().size();
    for (std::size_t s = 1; s < segments.size(); ++s) {
        const auto at = findSegment(segments[s], characters, next);
        if (!at)
            return std::nullopt;
        next = *at + segments[s].size();
    }
    return first;
}

// The text result of a function of one text: the argument itself when the result is the same
// text (its box is shared, not copied), else a new text.
Value sameTextOr(const Value &argument, std::string result) {
    if (argument && argument->kind() == VKind::text && argument->textView() == result)
        return argument;
    return CellValue::textFromPool(std::move(result));
}

std::string trimmedSpaces(std::string_view text) {
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        const std::size_t end = std::min(text.find(' ', i), text.size());
        if (!out.empty())
            out += ' ';
        out.append(text.substr(i, end - i));
        i = end;
    }
    return out;
}

std::string withoutControls(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text)
        if (static_cast<unsigned char>(c) > 31)
            out += c;
    return out;
}

} // namespace

// ---- Functions of collected values -----------------------------------------------------------

namespace {

using Context = FormulaEvaluator::Context;
constexpr std::size_t maxTextLength = FormulaEvaluator::maxTextLength;

// Appends the text of each piece to `text`, whose UTF-16 units are `units`; false, with the
// text cut short at the piece that would cross the length limit, when the result passes it.
bool appendedPieces(const Context &context, std::span<const Value> pieces, std::string &text,
                    std::size_t units) {
    std::string written;
    char digits[24];
    for (const Value &value : pieces) {
        std::string_view piece;
        if (value && value->kind() == VKind::integer) {
            // A whole number (LEN's result, say) is written as its digits, which are ASCII: one
            // unit each.
            const char *const digitsEnd =
                std::to_chars(std::begin(digits), std::end(digits), *value->exactInteger()).ptr;
            piece = std::string_view(digits, static_cast<std::size_t>(digitsEnd - digits));
            units += piece.size();
        } else {
            piece = context.textView(value, written);
            units += zedaridev::utf16Length(piece);
        }
        if (units > maxTextLength)
            return false;
        text += piece;
    }
    return true;
}

// Each function below is kept out of line: the dispatch then needs no frame of its own and each
// function saves only the registers it uses, where one body for all of them saved them all on
// every call.

[[gnu::noinline]] Value roundFunction(const Context &context, std::span<Value> values) {
    if (values.size() != 2)
        return ErrorValues::value();
    const auto number = context.numberValue(values[0]);
    const auto digits = context.numberValue(values[1]);
    if (!number || !digits)
        return ErrorValues::value();
    if (digits->abs() > Decimal(308))
        return ErrorValues::value();
    const auto places = digits->rounded(0, Rounding::towardZero)->toInteger();
    if (*places >= 39)
        return CellValue::number(*number);
    if (*places <= -39)
        return CellValue::number(Decimal());
    const auto rounded = number->rounded(static_cast<int>(*places));
    if (!rounded)
        return ErrorValues::num();
    return CellValue::number(*rounded);
}

[[gnu::noinline]] Value absFunction(const Context &context, std::span<Value> values) {
    if (values.size() != 1)
        return ErrorValues::value();
    const auto number = context.numberValue(values[0]);
    if (!number)
        return ErrorValues::value();
    return CellValue::number(number->abs());
}

[[gnu::noinline]] Value concatenateFunction(const Context &context, std::span<Value> values) {
    // Each piece's text is made once: text pieces are read in place, others written out. A first
    // piece that nothing else holds (an inner function's result) takes the others in its own
    // box, and a result that is one text value alone is that value. A result past the length
    // limit stops growing at the piece that crosses it.
    std::string storage;
    Value *first = values.data(), *const end = values.data() + values.size();
    std::string_view firstPiece;
    for (; first != end; ++first) {
        firstPiece = context.textView(*first, storage);
        if (!firstPiece.empty())
            break;
    }
    if (first == end)
        return CellValue::text({});
    std::size_t units = zedaridev::utf16Length(firstPiece);
    if (units > maxTextLength)
        return ErrorValues::value();
    const std::span<const Value> rest(first + 1, end);
    bool fits = true;
    if ((*first)->modifyUnsharedText(
            [&](std::string &text) { fits = appendedPieces(context, rest, text, units); }))
        return fits ? std::move(*first) : ErrorValues::value();
    const bool alone = std::all_of(rest.begin(), rest.end(), [](const Value &value) {
        return !value || (value->kind() == VKind::text && value->textView().empty());
    });
    if (alone && (*first)->kind() == VKind::text)
        return std::move(*first);
    std::string text(firstPiece);
    if (!appendedPieces(context, rest, text, units))
        return ErrorValues::value();
    return CellValue::textFromPool(std::move(text));
}

[[gnu::noinline]] Value lenFunction(const Context &context, std::span<Value> values) {
    if (values.size() != 1)
        return ErrorValues::value();
    std::string storage;
    const std::string_view text = context.textView(values[0], storage);
    return CellValue::integer(static_cast<std::int64_t>(zedaridev::utf16Length(text)));
}

// UPPER, LOWER and TRIM.
[[gnu::noinline]] Value mappedTextFunction(FunctionId id, const Context &context,
                                           std::span<Value> values) {
    if (values.size() != 1)
        return ErrorValues::value();
    // A text that nothing else holds is mapped in its own box.
    if (values[0] && values[0]->modifyUnsharedText([id](std::string &own) {
            if (id == F::upper)
                zedaridev::upperCaseInPlace(own);
            else if (id == F::lower)
                zedaridev::lowerCaseInPlace(own);
            else
                own = trimmedSpaces(own);
        }))
        return std::move(values[0]);
    std::string storage;
    const std::string_view text = context.textView(values[0], storage);
    return sameTextOr(values[0], id == F::trim    ? trimmedSpaces(text)
                                 : id == F::upper ? zedaridev::upperCased(text)
                                                  : zedaridev::lowerCased(text));
}

// LEFT and RIGHT.
[[gnu::noinline]] Value cutTextFunction(FunctionId id, const Context &context,
                                        std::span<Value> values) {
    if (values.empty() || values.size() > 2)
        return ErrorValues::value();
    std::int64_t count = 1;
    // A whole number, as a count mostly is, is read without making a decimal.
    const auto whole = values.size() == 2 && values[1] ? values[1]->exactInteger() : std::nullopt;
    if (whole) {
        if (*whole < 0)
            return ErrorValues::value();
        count = *whole;
    } else if (values.size() == 2) {
        const auto number = context.numberValue(values[1]);
        if (!number || number->isNegative())
            return ErrorValues::value();
        // Counts past the longest text all mean the whole text.
        count = number->rounded(0, Rounding::towardZero)->toInteger().value_or(maxTextLength);
    }
    std::string storage;
    const std::string_view text = context.textView(values[0], storage);
    std::size_t from = 0, length = text.size();
    if (id == F::left) {
        length = leadingCharacters(text, count).size();
    } else {
        const std::vector<std::size_t> offsets = characterOffsets(text);
        const auto characters = static_cast<std::int64_t>(offsets.size() - 1);
        from = offsets[static_cast<std::size_t>(std::max<std::int64_t>(0, characters - count))];
        length -= from;
    }
    if (values[0] && values[0]->modifyUnsharedText([&](std::string &own) {
            own.erase(from + length);
            own.erase(0, from);
        }))
        return std::move(values[0]);
    // A cut that keeps all of a text is that text, its box shared; any other cut is shorter, so
    // a new text.
    if (from == 0 && length == text.size() && values[0] && values[0]->kind() == VKind::text)
        return std::move(values[0]);
    return CellValue::textFromPool(std::string_view(text.data() + from, length));
}

} // namespace

Value FormulaEvaluator::Context::callBasicMathText(FunctionId id, std::span<Value> values) const {
    switch (id) {
    case F::round:
        return roundFunction(*this, values);
    case F::abs:
        return absFunction(*this, values);
    case F::concat:
    case F::concatenate:
        return concatenateFunction(*this, values);
    case F::len:
        return lenFunction(*this, values);
    case F::trim:
    case F::upper:
    case F::lower:
        return mappedTextFunction(id, *this, values);
    case F::left:
    case F::right:
        return cutTextFunction(id, *this, values);
    default:
        return ErrorValues::name();
    }
}

// ---- Functions of argument arrays ------------------------------------------------------------

Value FormulaEvaluator::Context::modOrQuotient(FunctionId id, const Value &dividend,
                                               const Value &divisor) const {
    // Whole numbers below 2^53 are exact: MOD is the remainder in integers, taking the
    // divisor's sign, and QUOTIENT the quotient cut toward zero. A column of keys and a literal
    // divisor, the usual case, is read so before anything else; a zero divisor is left to the
    // general steps for its error.
    const auto exact = [](std::int64_t n) {
        return n > -detail::exactWholeBound && n < detail::exactWholeBound;
    };
    if (dividend && divisor) {
        const auto x = dividend->exactInteger();
        const auto y = divisor->exactInteger();
        if (x && y && *y != 0 && exact(*x) && exact(*y)) {
            if (id == F::quotient)
                return CellValue::number(Decimal(static_cast<long long>(*x / *y)));
            std::int64_t remainder = *x % *y;
            if (remainder != 0 && (remainder < 0) != (*y < 0))
                remainder += *y;
            return CellValue::number(Decimal(static_cast<long long>(remainder)));
        }
    }
    const auto x = numberValue(dividend);
    const auto y = numberValue(divisor);
    if (!x || !y)
        return ErrorValues::value();
    if (y->isZero())
        return ErrorValues::div0();
    // The divisor and the quotient are cut at 15 digits, so MOD(100/3*3, 100) is 0 and
    // QUOTIENT(2/3*3, 2) is 1; a remainder within rounding of the dividend is 0, as in
    // MOD(1, 1/3). A dividend below 2^53, whose double holds its units, keeps every digit the
    // double holds (cut at 15, 12345678901234.56 would leave 0.6 and 100000000000000.5
    // nothing); a larger one is taken at 15 digits, so MOD(12345678901234567,10) is 0.
    double a = x->toDouble();
    if (!(std::fabs(a) < static_cast<double>(detail::exactWholeBound)))
        a = detail::fifteenDigits(*x).toDouble();
    const double b = detail::fifteenDigits(*y).toDouble();
    const double quotient = a / b;
    if (!std::isfinite(quotient))
        return ErrorValues::num();
    const double kept = detail::truncatedDigits(*Decimal::fromDouble(quotient)).toDouble();
    double result = std::trunc(kept);
    if (id == F::mod) {
        result = a - b * std::floor(kept);
        if (std::fabs(result) < std::fabs(a) * 0x1p-48)
            result = 0;
    }
    if (!std::isfinite(result))
        return ErrorValues::num();
    return CellValue::fromDouble(result);
}

Value FormulaEvaluator::Context::modOrQuotientCall(FunctionId id,
                                                   std::span<const FormulaExpr> arguments,
                                                   std::int64_t sheet) {
    // Two given arguments of one value each (MOD(A1,1000), say) take the steps and give the
    // errors of the general path, value by value instead of through an array per argument.
    if (arguments.size() != 2 || arguments[0].kind() == Kind::missing
        || arguments[1].kind() == Kind::missing || !isOneValueInMatrix(arguments[0])
        || !isOneValueInMatrix(arguments[1]))
        return callFunction(id, arguments, sheet).first();
    const Value dividend = oneValueOfMatrix(arguments[0], sheet);
    if (unwinding())
        return std::nullopt;
    const Value divisor = oneValueOfMatrix(arguments[1], sheet);
    if (unwinding())
        return std::nullopt;
    if (detail::isErrorValue(dividend))
        return dividend;
    if (detail::isErrorValue(divisor))
        return divisor;
    return modOrQuotient(id, dividend, divisor);
}

std::optional<FormulaArray>
FormulaEvaluator::Context::callMathText(FunctionId id, const std::vector<FormulaArray> &arrays,
                                        std::span<const FormulaExpr> arguments) const {
    const std::size_t count = arguments.size();
    const auto present = [&](std::size_t index) {
        return index < count && arguments[index].kind() != Kind::missing;
    };
    // The number of argument 0, which must be given.
    const auto operand = [&]() -> std::optional<Decimal> {
        if (!present(0))
            return std::nullopt;
        return numberValue(argumentValue(0, arrays));
    };
    switch (id) {
    case F::roundup:
    case F::rounddown:
    case F::trunc: {
        if (id == F::trunc ? (count < 1 || count > 2) : count != 2)
            return valueError();
        const auto x = operand();
        const auto digits = integerArgument(1, 0, false, arrays, arguments);
        if (!x || !digits || *digits > 308 || *digits < -308)
            return valueError();
        return decimalResult(detail::truncatedDigits(*x).rounded(
            static_cast<int>(*digits),
            id == F::roundup ? Rounding::awayFromZero : Rounding::towardZero));
    }
    case F::int_: {
        const auto x = operand();
        if (count != 1 || !x)
            return valueError();
        return decimalResult(detail::truncatedDigits(*x).rounded(0, Rounding::down));
    }
    case F::mod:
    case F::quotient: {
        if (count != 2 || !present(0) || !present(1))
            return valueError();
        return FormulaArray::single(
            modOrQuotient(id, argumentValue(0, arrays), argumentValue(1, arrays)));
    }
    case F::sign:
    case F::sqrt:
    case F::exp:
    case F::ln:
    case F::log10: {
        const auto x = operand();
        if (count != 1 || !x)
            return valueError();
        const double a = x->toDouble();
        switch (id) {
        case F::sign:
            return numberResult(a > 0 ? 1 : (a < 0 ? -1 : 0));
        case F::sqrt:
            return numberResult(std::sqrt(a));
        case F::exp:
            return numberResult(std::exp(a));
        case F::ln:
            return numberResult(std::log(a));
        default:
            return numberResult(std::log10(a));
        }
    }
    case F::power:
    case F::log: {
        if (id == F::power ? count != 2 : (count < 1 || count > 2))
            return valueError();
        const auto x = operand();
        // An omitted exponent is 0; an omitted base is 10.
        std::optional<Decimal> y = Decimal(id == F::power ? 0 : 10);
        if (present(1))
            y = numberValue(argumentValue(1, arrays));
        if (!x || !y)
            return valueError();
        const double a = x->toDouble(), b = y->toDouble();
        return numberResult(id == F::power ? std::pow(a, b) : std::log(a) / std::log(b));
    }
    case F::ceilingMath:
    case F::floorMath: {
        if (count < 1 || count > 3)
            return valueError();
        const auto x = operand();
        const auto significance = present(1) ? numberValue(argumentValue(1, arrays)) : Decimal(1);
        const auto mode = present(2) ? numberValue(argumentValue(2, arrays)) : Decimal(0);
        if (!x || !significance || !mode)
            return valueError();
        const Decimal step = significance->abs();
        if (step.isZero())
            return decimalResult(Decimal());
        // Computed on the decimal, so FLOOR.MATH(0.3, 0.1) is 0.3, not 0.2, and cut at 15
        // digits, so CEILING.MATH(2/3*3) is 2.
        const auto quotient = Decimal::divide(detail::truncatedDigits(*x), step);
        if (!quotient)
            return decimalResult(std::nullopt);
        const bool negative = x->isNegative();
        const bool towardNegative =
            id == F::ceilingMath ? negative && !mode->isZero() : mode->isZero() || !negative;
        const auto whole = detail::truncatedDigits(*quotient).rounded(
            0, towardNegative ? Rounding::down : Rounding::up);
        return decimalResult(whole ? Decimal::multiply(step, *whole) : std::nullopt);
    }
    case F::mid:
    case F::replace: {
        if (count != (id == F::mid ? 3u : 4u))
            return valueError();
        // An omitted length is 0; a negative one, however small, is refused before it is
        // cut to a whole number (MID("abc",1,-0.5) is "#VALUE!").
        const auto start = integerArgument(1, 0, true, arrays, arguments);
        const auto length = integerArgument(2, 0, false, arrays, arguments);
        const auto lengthNumber = present(2) ? numberValue(argumentValue(2, arrays)) : Decimal();
        if (!start || !length || !lengthNumber || *start < 1 || lengthNumber->isNegative())
            return valueError();
        const std::string text = textArgument(0, arrays);
        const std::string_view tail = afterCharacters(text, *start - 1);
        if (id == F::mid)
            return textResult(std::string(leadingCharacters(tail, *length)));
        std::string result(text.substr(0, text.size() - tail.size()));
        result += textArgument(3, arrays);
        result.append(afterCharacters(tail, *length));
        return textResult(std::move(result));
    }
    case F::substitute: {
        if (count < 3 || count > 4)
            return valueError();
        const std::string text = textArgument(0, arrays);
        const std::string old = textArgument(1, arrays);
        const std::string replacement = textArgument(2, arrays);
        std::optional<std::int64_t> instance;
        if (count == 4) {
            instance = integerArgument(3, 0, true, arrays, arguments);
            if (!instance || *instance < 1)
                return valueError();
        }
        if (old.empty())
            return textResult(text);
        std::vector<std::size_t> found;
        for (std::size_t at = text.find(old); at != std::string::npos;
             at = text.find(old, at + old.size()))
            found.push_back(at);
        if (instance) {
            if (static_cast<std::int64_t>(found.size()) < *instance)
                return textResult(text);
            found = {found[static_cast<std::size_t>(*instance - 1)]};
        }
        // A short text with many occurrences can grow without bound: refuse results longer
        // than a cell holds before building them.
        const auto oldUnits = static_cast<std::int64_t>(zedaridev::utf16Length(old));
        const auto newUnits = static_cast<std::int64_t>(zedaridev::utf16Length(replacement));
        const std::int64_t units =
            static_cast<std::int64_t>(zedaridev::utf16Length(text))
            + static_cast<std::int64_t>(found.size()) * (newUnits - oldUnits);
        if (units > static_cast<std::int64_t>(maxTextLength))
            return valueError();
        std::string result;
        std::size_t from = 0;
        for (const std::size_t at : found) {
            result.append(text, from, at - from);
            result += replacement;
            from = at + old.size();
        }
        result.append(text, from);
        return textResult(std::move(result));
    }
    case F::find:
    case F::search: {
        if (count < 2 || count > 3)
            return valueError();
        const auto start = integerArgument(2, 1, false, arrays, arguments);
        if (!start || *start < 1)
            return valueError();
        const std::string find = textArgument(0, arrays);
        const std::string within = textArgument(1, arrays);
        const std::vector<std::size_t> offsets = characterOffsets(within);
        const auto characters = static_cast<std::int64_t>(offsets.size() - 1);
        if (*start > characters + 1)
            return valueError();
        // An empty find text is found where the search starts, when that is a character of
        // the text (SEARCH also matches it just past the end).
        if (find.empty()) {
            if (id == F::find && *start > characters)
                return valueError();
            return FormulaArray::single(CellValue::integer(*start));
        }
        std::optional<std::size_t> position;
        const auto from = static_cast<std::size_t>(*start - 1);
        if (id == F::find) {
            if (const auto at = findWhole(within, find, offsets, offsets[from]))
                position = static_cast<std::size_t>(
                    std::lower_bound(offsets.begin(), offsets.end(), *at) - offsets.begin());
        } else {
            std::vector<std::string> folded;
            folded.reserve(offsets.size() - 1 - from);
            for (std::size_t i = from; i + 1 < offsets.size(); ++i)
                folded.push_back(zedaridev::caseFolded(
                    std::string_view(within).substr(offsets[i], offsets[i + 1] - offsets[i])));
            if (const auto at = searchPosition(searchPattern(find), folded))
                position = *at + from;
        }
        if (!position)
            return valueError();
        return FormulaArray::single(CellValue::integer(static_cast<std::int64_t>(*position) + 1));
    }
    case F::exact:
        if (count != 2)
            return valueError();
        return FormulaArray::single(CellValue::boolean(
            zedaridev::canonicallyEqual(textArgument(0, arrays), textArgument(1, arrays))));
    case F::rept: {
        if (count != 2)
            return valueError();
        const auto times = integerArgument(1, 0, true, arrays, arguments);
        if (!times || *times < 0)
            return valueError();
        const std::string text = textArgument(0, arrays);
        const auto units =
            std::max<std::int64_t>(1, static_cast<std::int64_t>(zedaridev::utf16Length(text)));
        if (*times > static_cast<std::int64_t>(maxTextLength) / units)
            return valueError();
        std::string result;
        result.reserve(text.size() * static_cast<std::size_t>(*times));
        for (std::int64_t i = 0; i < *times; ++i)
            result += text;
        return textResult(std::move(result));
    }
    case F::proper:
    case F::clean:
        if (count != 1)
            return valueError();
        return textResult(id == F::proper ? zedaridev::titleCased(textArgument(0, arrays))
                                          : withoutControls(textArgument(0, arrays)));
    case F::textjoin: {
        if (count < 3)
            return valueError();
        const auto ignoreEmpty = booleanValue(argumentValue(1, arrays));
        if (!ignoreEmpty)
            return valueError();
        const std::string delimiter = textArgument(0, arrays);
        const std::size_t delimiterUnits = zedaridev::utf16Length(delimiter);
        std::string result;
        std::size_t units = 0;
        bool first = true;
        for (std::size_t i = 2; i < arrays.size(); ++i)
            for (const Value &value : arrays[i].values) {
                const std::string piece = textValue(value);
                if (*ignoreEmpty && piece.empty())
                    continue;
                units += (first ? 0 : delimiterUnits) + zedaridev::utf16Length(piece);
                if (units > maxTextLength)
                    return valueError();
                if (!first)
                    result += delimiter;
                result += piece;
                first = false;
            }
        return textResult(std::move(result));
    }
    case F::value: {
        const auto number = numberValue(argumentValue(0, arrays));
        if (count != 1 || !number)
            return valueError();
        return FormulaArray::single(CellValue::number(*number));
    }
    case F::text: {
        if (count != 2)
            return valueError();
        // A blank is formatted as 0: TEXT(Z99, "0.0E+00") gives 0.0E+00.
        // A date is formatted as the number it is, whatever the code, and so is a text that
        // reads as a number as arithmetic reads it ("1000", "1 1/2", "$5").
        const Value value = argumentValue(0, arrays);
        Value shown = value ? value : CellValue::number(Decimal());
        if (shown->isTemporal()) {
            if (const auto serial = decimalValue(shown))
                shown = CellValue::number(*serial);
        } else if (detail::isText(*shown)) {
            if (const auto number = numberValue(shown))
                shown = CellValue::number(*number);
        }
        const std::string code = textArgument(1, arrays);
        // General writes a number as text does everywhere in a formula, at 15 digits.
        if (shown->kind() == VKind::number || shown->kind() == VKind::integer)
            if (code.size() == 7 && detail::asciiLowered(code) == "general")
                return textResult(
                    detail::numberText(*shown->decimalValue(), generalExponentDigits));
        // A serial past the calendar has no date to show, nor one of 2^63 seconds or more an
        // elapsed time.
        if (ExcelFormulaTextFormatter::isPastRange(*shown, code, workbook().epoch))
            return valueError();
        return textResult(ExcelFormulaTextFormatter::displayText(shown, code, workbook().epoch));
    }
    default:
        return std::nullopt;
    }
}

// ---- N and the IS functions ------------------------------------------------------------------

FormulaArray
FormulaEvaluator::Context::callInformation(FunctionId id, const std::vector<FormulaArray> &arrays,
                                           std::span<const FormulaExpr> arguments) const {
    const Value value = argumentValue(0, arrays);
    if (id == F::n) {
        if (detail::isErrorValue(value))
            return FormulaArray::single(value);
        if (const auto number = decimalValue(value))
            return FormulaArray::single(CellValue::number(*number));
        const bool isTrue = value && value->kind() == VKind::boolean && *value->boolValue();
        return FormulaArray::single(CellValue::number(Decimal(isTrue ? 1 : 0)));
    }
    if (arguments.size() != 1)
        return valueError();
    const bool isError = detail::isErrorValue(value);
    bool answer = false;
    switch (id) {
    case F::isblank:
        answer = !value;
        break;
    case F::isnumber:
        answer = decimalValue(value).has_value();
        break;
    case F::istext:
        answer = value && (value->kind() == VKind::text || value->kind() == VKind::richText);
        break;
    case F::islogical:
        answer = value && value->kind() == VKind::boolean;
        break;
    case F::isna:
        answer = isError && value->textView() == "#N/A";
        break;
    case F::iserr:
        answer = isError && value->textView() != "#N/A";
        break;
    default:
        answer = isError;
        break;
    }
    return FormulaArray::single(CellValue::boolean(answer));
}

} // namespace excelengine
