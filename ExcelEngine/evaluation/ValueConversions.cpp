#include "ExcelEngine/evaluation/FormulaEvaluatorContext.h"
#include "ExcelEngine/evaluation/detail/ErrorValues.h"
#include "ExcelEngine/evaluation/detail/NumericText.h"
#include "ExcelEngine/evaluation/detail/SignificantDigits.h"
#include "ExcelEngine/evaluation/detail/TextValues.h"
#include "ZedarIdev/cells/CivilDateTime.h"
#include "ZedarIdev/support/Unicode.h"

#include <charconv>
#include <cmath>
#include <iterator>

namespace excelengine {

using detail::ErrorValues;
using zedaridev::CellValue;
using zedaridev::Decimal;
using zedaridev::FormulaOp;
using Value = FormulaEvaluator::Value;
using VKind = CellValue::Kind;

namespace {

bool isTextKind(const CellValue &v) noexcept {
    return v.kind() == VKind::text || v.kind() == VKind::richText;
}

// A value's serial number in the workbook's date system, as the decimal of the Double's
// shortest text.
std::optional<Decimal> serialOf(const CellValue &v, const zedaridev::DateEpoch &epoch) {
    const auto serial = v.serialNumber(epoch);
    if (!serial)
        return std::nullopt;
    return Decimal::fromDouble(*serial);
}

// Whole numbers below 2^53 are written with all their digits, as a double holds them exactly;
// larger ones take the text of numbers at 15 digits.
using detail::exactWholeBound;

// Whole numbers below 2^53 add and subtract exactly, as a double holds them.
bool holdsExactly(std::int64_t x) noexcept {
    return x > -exactWholeBound && x < exactWholeBound;
}

// The exponent digits of a number written as text: 3.33333333333333E+019.
constexpr int textExponentDigits = 3;

} // namespace

std::optional<Decimal> FormulaEvaluator::Context::decimalValue(const Value &value) const {
    if (!value)
        return std::nullopt;
    switch (value->kind()) {
    case VKind::integer:
    case VKind::number:
        return value->decimalValue();
    case VKind::date:
    case VKind::time:
    case VKind::duration:
        return serialOf(*value, workbook().epoch);
    default:
        return std::nullopt;
    }
}

std::optional<Decimal> FormulaEvaluator::Context::numberValue(const Value &value) const {
    if (!value)
        return Decimal();
    switch (value->kind()) {
    case VKind::boolean:
        return Decimal(*value->boolValue() ? 1 : 0);
    case VKind::text:
        return numberOfText(zedaridev::trimmedWhiteSpace(value->textView()));
    case VKind::richText:
        return numberOfText(zedaridev::trimmedWhiteSpace(*value->plainText()));
    default:
        return decimalValue(value);
    }
}

std::optional<Decimal> FormulaEvaluator::Context::numberOfText(std::string_view text) const {
    if (auto number = Decimal::parse(text))
        return number;
    if (auto number = detail::readFormattedNumber(text))
        return number;
    const auto dateTime = dateTimeOfText(text);
    if (!dateTime)
        return std::nullopt;
    double serial = dateTime->dayFraction.value_or(0.0);
    if (dateTime->date) {
        const auto day = dateTime->date->serialNumber(workbook().epoch);
        if (!day || *day < 0)
            return std::nullopt;
        serial += static_cast<double>(*day);
    }
    return Decimal::fromDouble(serial);
}

std::optional<detail::DateTimeOfText>
FormulaEvaluator::Context::dateTimeOfText(std::string_view text) const {
    const auto read = detail::readDateTimeText(text);
    if (!read)
        return std::nullopt;
    detail::DateTimeOfText result{std::nullopt, read->dayFraction};
    if (read->date) {
        // A date without its year falls in the year of the calculation.
        std::int64_t year = 0;
        if (read->date->year) {
            year = *read->date->year;
        } else if (const auto now =
                       zedaridev::CivilDateTime::fromAbsoluteTime(m_calculationDate, m_timeZone)) {
            year = now->date.year();
        } else {
            return std::nullopt;
        }
        result.date = read->date->inYear(year);
        if (!result.date)
            return std::nullopt;
    }
    return result;
}

std::string FormulaEvaluator::Context::textValue(const Value &value) const {
    if (!value)
        return {};
    switch (value->kind()) {
    case VKind::integer: {
        // A whole number's text is its digits (LEN's result, say).
        const std::int64_t whole = *value->integerValue();
        if (whole <= -exactWholeBound || whole >= exactWholeBound)
            return detail::numberText(Decimal(whole), textExponentDigits);
        char digits[24];
        const auto end = std::to_chars(std::begin(digits), std::end(digits), whole).ptr;
        return std::string(digits, end);
    }
    case VKind::number:
        return detail::numberText(*value->decimalValue(), textExponentDigits);
    case VKind::boolean:
        return *value->boolValue() ? "TRUE" : "FALSE";
    case VKind::text:
    case VKind::error:
        return std::string(value->textView());
    case VKind::richText:
        return *value->plainText();
    case VKind::date:
    case VKind::time:
    case VKind::duration:
        // A date is a number shown as a date: joined or written as text, it is its serial.
        if (const auto serial = decimalValue(value))
            return detail::numberText(*serial, textExponentDigits);
        return value->displayText();
    default:
        return value->displayText();
    }
}

std::string_view FormulaEvaluator::Context::writtenTextView(const Value &value,
                                                           std::string &storage) const {
    if (value && (value->kind() == VKind::text || value->kind() == VKind::error))
        return value->textView();
    if (value && value->kind() == VKind::integer && *value->integerValue() > -exactWholeBound
        && *value->integerValue() < exactWholeBound) {
        // A whole number (LEN's result, say) is written into the storage without a string of
        // its own first.
        char digits[24];
        const auto end =
            std::to_chars(std::begin(digits), std::end(digits), *value->integerValue()).ptr;
        storage.assign(digits, end);
        return storage;
    }
    storage = textValue(value);
    return storage;
}

std::optional<bool> FormulaEvaluator::Context::booleanValue(const Value &value) const {
    if (!value)
        return false;
    switch (value->kind()) {
    case VKind::boolean:
        return value->boolValue();
    case VKind::integer:
    case VKind::number:
    case VKind::date:
    case VKind::time:
    case VKind::duration: {
        const auto number = decimalValue(value);
        if (!number)
            return std::nullopt;
        return !number->isZero();
    }
    case VKind::text:
    case VKind::richText: {
        std::string storage;
        const std::string_view text = textView(value, storage);
        return detail::truthOfText(text);
    }
    default:
        return std::nullopt;
    }
}

int FormulaEvaluator::Context::compareValues(const Value &a, const Value &b) const {
    if (!a && !b)
        return 0;
    // A blank takes the other side's kind: "" against text, FALSE against a Boolean, else 0.
    if (!a || !b) {
        const CellValue &other = a ? *a : *b;
        CellValue blank = isTextKind(other)                ? CellValue::text("")
                          : other.kind() == VKind::boolean ? CellValue::boolean(false)
                                                           : CellValue::number(Decimal());
        return a ? compareValues(a, blank) : compareValues(blank, b);
    }
    // Whole numbers, as most compared values are, need no decimals (see `compareNumbers`).
    if (const auto x = a->exactInteger())
        if (const auto y = b->exactInteger())
            if (holdsExactly(*x) && holdsExactly(*y))
                return *x < *y ? -1 : (*x == *y ? 0 : 1);
    const auto da = decimalValue(a);
    const auto db = da ? decimalValue(b) : std::nullopt;
    if (da && db)
        return detail::compareNumbers(*da, *db);
    const bool ba = a->kind() == VKind::boolean, bb = b->kind() == VKind::boolean;
    if (ba && bb)
        return *a->boolValue() == *b->boolValue() ? 0 : (*a->boolValue() ? 1 : -1);
    if (ba)
        return 1;
    if (bb)
        return -1;
    const bool ta = isTextKind(*a), tb = isTextKind(*b);
    if (ta && !tb)
        return 1;
    if (tb && !ta)
        return -1;
    std::string sa, sb;
    return zedaridev::compareCaseInsensitive(textView(a, sa), textView(b, sb));
}

Value FormulaEvaluator::Context::literalValue(const Value &element) const {
    if (!element)
        return std::nullopt;
    switch (element->kind()) {
    case VKind::error:
    case VKind::boolean:
    case VKind::integer:
    case VKind::number:
    case VKind::text:
        return element;
    default:
        if (const auto number = decimalValue(element))
            return CellValue::number(*number);
        return CellValue::text(element->kind() == VKind::richText ? *element->plainText()
                                                                  : element->displayText());
    }
}

Value FormulaEvaluator::Context::applyUnary(FormulaOp op, const Value &operand) const {
    if (detail::isErrorValue(operand))
        return operand;
    // The plus sign changes nothing: =+A1 shows A1's text or Boolean as it is.
    if (op == FormulaOp::plus && operand)
        return operand;
    const auto n = numberValue(operand);
    if (!n)
        return ErrorValues::value();
    switch (op) {
    case FormulaOp::negate:
        return CellValue::number(-*n);
    case FormulaOp::plus:
        return CellValue::number(*n);
    case FormulaOp::percent:
        if (const auto result = Decimal::divide(*n, Decimal(100)))
            return CellValue::number(*result);
        return ErrorValues::num();
    default:
        return ErrorValues::value();
    }
}

Value FormulaEvaluator::Context::applyBinary(FormulaOp op, const Value &left,
                                             const Value &right) const {
    if (detail::isErrorValue(left))
        return left;
    if (detail::isErrorValue(right))
        return right;
    switch (op) {
    case FormulaOp::concat: {
        std::string leftStorage, rightStorage;
        const std::string_view l = textView(left, leftStorage);
        const std::string_view r = textView(right, rightStorage);
        // A UTF-8 text never has more UTF-16 units than bytes, so short texts skip the count.
        if (l.size() + r.size() > maxTextLength
            && zedaridev::utf16Length(l) + zedaridev::utf16Length(r) > maxTextLength)
            return ErrorValues::value();
        std::string joined;
        joined.reserve(l.size() + r.size());
        joined.append(l).append(r);
        return CellValue::textFromPool(std::move(joined));
    }
    case FormulaOp::equal:
        return CellValue::boolean(compareValues(left, right) == 0);
    case FormulaOp::notEqual:
        return CellValue::boolean(compareValues(left, right) != 0);
    case FormulaOp::less:
        return CellValue::boolean(compareValues(left, right) < 0);
    case FormulaOp::lessOrEqual:
        return CellValue::boolean(compareValues(left, right) <= 0);
    case FormulaOp::greater:
        return CellValue::boolean(compareValues(left, right) > 0);
    case FormulaOp::greaterOrEqual:
        return CellValue::boolean(compareValues(left, right) >= 0);
    case FormulaOp::add:
    case FormulaOp::subtract:
    case FormulaOp::multiply:
        // Whole numbers that cells and literals hold inline, as in A1+1, give their exact
        // result in 64 bits without a decimal of each; one that does not fit takes the decimals,
        // and so does a sum or difference of a number beyond 2^53 (below).
        if (left && right)
            if (const auto x = left->exactInteger())
                if (const auto y = right->exactInteger();
                    y && (op == FormulaOp::multiply || (holdsExactly(*x) && holdsExactly(*y)))) {
                    std::int64_t result = 0;
                    const bool overflow =
                        op == FormulaOp::add        ? __builtin_add_overflow(*x, *y, &result)
                        : op == FormulaOp::subtract ? __builtin_sub_overflow(*x, *y, &result)
                                                    : __builtin_mul_overflow(*x, *y, &result);
                    if (!overflow)
                        return CellValue::number(Decimal(static_cast<long long>(result)));
                }
        break;
    default:
        break;
    }
    const auto a = numberValue(left);
    const auto b = numberValue(right);
    if (!a || !b)
        return ErrorValues::value();
    std::optional<Decimal> result;
    switch (op) {
    case FormulaOp::add:
    case FormulaOp::subtract: {
        // A difference that is what two numbers leave as they cancel at 15 digits is 0:
        // 10/3*3-10 is 0, not the -1E-37 the decimals leave, 2^53+1-2^53 is 0, as it is in
        // doubles, and so is 1E10-9999999999.99999, as SUM gives it. Whole numbers below 2^53
        // are exact: 1000000000000003-1E15 is 3.
        const Decimal subtrahend = op == FormulaOp::add ? -*b : *b;
        result = Decimal::subtract(*a, subtrahend);
        if (result)
            result = detail::cancelledDifference(*a, subtrahend, *result);
        break;
    }
    case FormulaOp::multiply:
        result = Decimal::multiply(*a, *b);
        break;
    case FormulaOp::divide:
        if (b->isZero())
            return ErrorValues::div0();
        result = Decimal::divide(*a, *b);
        break;
    case FormulaOp::power:
        return CellValue::fromDouble(std::pow(a->toDouble(), b->toDouble()));
    case FormulaOp::intersect:
    case FormulaOp::union_:
        // Outside the supported set: such formulas show their cached values.
        return ErrorValues::name();
    default:
        return ErrorValues::value();
    }
    return detail::numberOrNum(result);
}

// ---- Value-list helpers ----------------------------------------------------------------------

std::vector<Value> FormulaEvaluator::flattenedValues(std::span<const FormulaArray> arrays) {
    std::vector<Value> values;
    for (const FormulaArray &array : arrays)
        values.insert(values.end(), array.values.begin(), array.values.end());
    return values;
}

std::vector<std::string> FormulaEvaluator::errorTexts(std::span<const Value> values) {
    std::vector<std::string> texts;
    for (const Value &value : values)
        if (detail::isErrorValue(value))
            texts.emplace_back(value->textView());
    return texts;
}

std::optional<double> FormulaEvaluator::doubleValue(const Value &value,
                                                    const zedaridev::DateEpoch &epoch) noexcept {
    if (!value)
        return std::nullopt;
    if (value->isTemporal())
        return value->serialNumber(epoch);
    return value->doubleValue();
}

std::vector<double> FormulaEvaluator::doubleValues(std::span<const Value> values,
                                                   const zedaridev::DateEpoch &epoch) {
    std::vector<double> numbers;
    for (const Value &value : values)
        if (const auto number = doubleValue(value, epoch))
            numbers.push_back(*number);
    return numbers;
}

double FormulaEvaluator::productAt(double start, std::span<const FormulaArray> arrays,
                                   std::size_t index, const zedaridev::DateEpoch &epoch) {
    double product = start;
    for (const FormulaArray &array : arrays) {
        const Value *value = index < array.values.size() ? &array.values[index] : nullptr;
        product *= value ? doubleValue(*value, epoch).value_or(0.0) : 0.0;
    }
    return product;
}

} // namespace excelengine
