#include "ExcelEngine/evaluation/Criterion.h"

#include "ExcelEngine/evaluation/detail/SignificantDigits.h"
#include "ExcelEngine/evaluation/detail/TextValues.h"
#include "ZedarIdev/support/Unicode.h"

namespace excelengine {

using zedaridev::CellValue;
using zedaridev::Decimal;
using Value = FormulaEvaluator::Value;
using VKind = CellValue::Kind;

namespace {

using detail::isTextValue;
using detail::textOf;

} // namespace

std::u32string foldedScalars(std::string_view text) {
    bool ascii = true;
    for (const char c : text)
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii) {
        std::u32string out(text.size(), U'\0');
        for (std::size_t i = 0; i < text.size(); ++i) {
            const char c = text[i];
            out[i] = static_cast<char32_t>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        }
        return out;
    }
    return zedaridev::decodeUTF8(zedaridev::caseFolded(zedaridev::nfcNormalized(text)));
}

CompiledCriterion::CompiledCriterion(const FormulaEvaluator::Context &context,
                                     const Value &criterion)
    : m_context(context) {
    if (!isTextValue(criterion)) {
        m_form = Form::value;
        m_value = criterion;
        return;
    }
    // A plain text is read in place; rich text is joined first.
    std::string joined;
    const std::string_view text = criterion->kind() == VKind::text
                                      ? criterion->textView()
                                      : std::string_view(joined = *criterion->plainText());
    std::string_view operand = text;
    static constexpr std::pair<std::string_view, Op> operators[] = {
        {">=", Op::greaterOrEqual}, {"<=", Op::lessOrEqual}, {"<>", Op::notEqual},
        {">", Op::greater},         {"<", Op::less},         {"=", Op::equal},
    };
    for (const auto &[symbol, op] : operators) {
        if (operand.starts_with(symbol)) {
            m_op = op;
            operand.remove_prefix(symbol.size());
            break;
        }
    }
    if (operand.find_first_of("*?~") == std::string_view::npos) {
        // TRUE and FALSE in any letter case are the truth values, which only truth values equal.
        if (const auto truth = detail::truthOfText(operand)) {
            m_form = Form::boolean;
            m_value = CellValue::boolean(*truth);
            return;
        }
        // The operand reads as a number as arithmetic reads text ("10%", "1,000", "$5", a date
        // or a date and time, "1/31/2024 10:00").
        const std::string_view trimmed = zedaridev::trimmedWhiteSpace(operand);
        const std::optional<Decimal> number = context.numberOfText(trimmed);
        if (number) {
            m_form = Form::number;
            m_number = *number;
            m_value = CellValue::number(*number);
            // Read as a formatted number ("10%", "$5"), the operand still equals its own text.
            if (!Decimal::parse(trimmed))
                m_text = std::string(operand);
        } else {
            m_form = Form::text;
            m_text = std::string(operand);
            // A text criterion without an operator is its own operand: share it.
            m_value = operand.size() == text.size() && criterion->kind() == VKind::text
                          ? criterion
                          : CellValue::text(m_text);
        }
        return;
    }
    m_form = Form::pattern;
    const std::u32string scalars = foldedScalars(operand);
    for (std::size_t i = 0; i < scalars.size(); ++i) {
        const char32_t c = scalars[i];
        if (c == U'~' && i + 1 < scalars.size()) {
            m_pattern.push_back({Token::Kind::literal, scalars[++i]});
        } else if (c == U'*') {
            // A run of stars matches what one star matches.
            if (m_pattern.empty() || m_pattern.back().kind != Token::Kind::run)
                m_pattern.push_back({Token::Kind::run, 0});
        } else if (c == U'?') {
            m_pattern.push_back({Token::Kind::any, 0});
        } else {
            m_pattern.push_back({Token::Kind::literal, c});
        }
    }
}

bool CompiledCriterion::holds(int order) const noexcept {
    switch (m_op) {
    case Op::equal:
        return order == 0;
    case Op::notEqual:
        return order != 0;
    case Op::less:
        return order < 0;
    case Op::lessOrEqual:
        return order <= 0;
    case Op::greater:
        return order > 0;
    case Op::greaterOrEqual:
        return order >= 0;
    }
    return false;
}

bool CompiledCriterion::matches(const Value &value) const {
    const bool ordering = m_op != Op::equal && m_op != Op::notEqual;
    switch (m_form) {
    case Form::value:
        // An empty cell is no number and no truth value: 0 and FALSE as the criterion count
        // none.
        if (!value && m_value && (m_value->isNumeric() || m_value->kind() == VKind::boolean))
            return false;
        return m_context.compareValues(value, m_value) == 0;
    case Form::boolean: {
        // Only truth values are equal or ordered; everything else, a blank too, is other.
        if (!value || value->kind() != VKind::boolean)
            return m_op == Op::notEqual;
        const bool truth = *value->boolValue(), wanted = *m_value->boolValue();
        return holds(truth == wanted ? 0 : truth ? 1 : -1);
    }
    case Form::number: {
        if (!value)
            return m_op == Op::notEqual;
        if (ordering) {
            // Only numbers, dates, times and durations are ordered against a number.
            const auto number = m_context.decimalValue(value);
            return number && holds(detail::compareNumbers(*number, m_number));
        }
        if (isTextValue(value)) {
            const auto text = textOf(*value);
            if (const auto number = Decimal::parse(zedaridev::trimmedWhiteSpace(text)))
                return holds(detail::compareNumbers(*number, m_number));
            if (!m_text.empty())
                return holds(zedaridev::compareCaseInsensitive(text, m_text));
        }
        return holds(m_context.compareValues(value, m_value));
    }
    case Form::text:
        if (ordering)
            return isTextValue(value)
                   && holds(zedaridev::compareCaseInsensitive(textOf(*value), m_text));
        return holds(m_context.compareValues(value, m_value));
    case Form::pattern:
        // An empty cell matches no pattern, so "<>" with one counts it.
        if (!value)
            return m_op == Op::notEqual;
        if (!isTextValue(value))
            return m_op == Op::notEqual;
        if (ordering)
            return false;
        return matchesPattern(textOf(*value)) == (m_op == Op::equal);
    }
    return false;
}

std::optional<CompiledCriterion::Equality> CompiledCriterion::equality() const {
    if (m_form == Form::value || (m_form == Form::boolean && m_op == Op::equal))
        return Equality{m_value, false, {}};
    if (m_op != Op::equal || m_form == Form::pattern || m_form == Form::boolean)
        return std::nullopt;
    return Equality{m_value, m_form == Form::number, m_form == Form::number ? m_text : ""};
}

bool CompiledCriterion::matchesPattern(std::string_view text) const {
    // Greedy matching that remembers the last run token: on a mismatch the run takes one more
    // character and matching resumes after it. Each restart moves the resume point right, so
    // the work is bounded by text length x pattern length.
    const std::u32string scalars = foldedScalars(text);
    const std::size_t n = scalars.size(), m = m_pattern.size();
    std::size_t i = 0, j = 0;
    std::optional<std::size_t> run;
    std::size_t resume = 0;
    while (i < n) {
        if (j < m && m_pattern[j].kind != Token::Kind::run
            && (m_pattern[j].kind == Token::Kind::any || m_pattern[j].scalar == scalars[i])) {
            ++i;
            ++j;
        } else if (j < m && m_pattern[j].kind == Token::Kind::run) {
            run = j++;
            resume = i;
        } else if (run) {
            j = *run + 1;
            i = ++resume;
        } else {
            return false;
        }
    }
    while (j < m && m_pattern[j].kind == Token::Kind::run)
        ++j;
    return j == m;
}

bool FormulaEvaluator::Context::matchesCriterion(const Value &value, const Value &criterion) const {
    return CompiledCriterion(*this, criterion).matches(value);
}

} // namespace excelengine
