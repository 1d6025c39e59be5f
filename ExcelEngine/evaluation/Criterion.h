#pragma once

#include "ExcelEngine/evaluation/FormulaEvaluatorContext.h"
#include "ZedarIdev/support/Decimal.h"

#include <optional>
#include <string>
#include <vector>

namespace excelengine {

/// A criterion of COUNTIF, SUMIF and the other conditional functions, read once per call and
/// then tested against any number of values.
///
/// A text criterion starts with an optional operator (">=", "<=", "<>", ">", "<", "=") and
/// compares with its operand: a truth value when the operand is TRUE or FALSE in any letter
/// case, which only truth values equal and order against (a blank and the number 1 are other
/// than TRUE); a number when the operand reads as one as typed text does ("10", "10%", "1,000",
/// a date) or as a date as DATEVALUE reads it ("1/31/2024", "1/31/24"); else a text, or a
/// wildcard pattern ("*" any run, "?" one character, "~" taking the next literally) when it
/// holds one of "*", "?", "~". "=", "<>" and no operator
/// follow the order of values (a text that reads as a number equals that number, and one that
/// is such an operand as written, "10%" or "$5", equals it too; a blank equals the empty text),
/// except that a blank is no number and matches no pattern: "0" and "a*" leave
/// it out, "<>0" and "<>a*" count it. The ordering operators only ever match values of
/// their operand's kind (numbers and dates for a number, texts for a text) and never a blank.
/// Any other criterion matches the values that compare equal to it, a blank neither a number
/// nor a truth value.
/// Letter case is ignored as the order of values ignores it. Patterns are matched without
/// recursion in at most text length x pattern length steps.
class CompiledCriterion {
public:
    CompiledCriterion(const FormulaEvaluator::Context &context,
                      const FormulaEvaluator::Value &criterion);

    bool matches(const FormulaEvaluator::Value &value) const;

    /// What a criterion of plain equality (no operator or "=", no wildcard) equals: the value,
    /// whether a text that reads as that number matches too, and the operand as written when it
    /// reads as a number only as typed input does ("10%"), which texts equal to it match as well.
    /// None for any other criterion.
    struct Equality {
        FormulaEvaluator::Value value;
        bool numericText = false;
        std::string text;
    };
    std::optional<Equality> equality() const;

private:
    enum class Op : std::uint8_t { equal, notEqual, less, lessOrEqual, greater, greaterOrEqual };
    enum class Form : std::uint8_t { value, boolean, number, text, pattern };
    struct Token {
        enum class Kind : std::uint8_t { literal, any, run } kind;
        char32_t scalar = 0;
    };

    bool matchesPattern(std::string_view text) const;
    bool holds(int order) const noexcept;

    const FormulaEvaluator::Context &m_context;
    Op m_op = Op::equal;
    Form m_form = Form::value;
    FormulaEvaluator::Value m_value; // the criterion (value form) or the operand as a value
    zedaridev::Decimal m_number;
    std::string m_text;
    std::vector<Token> m_pattern;
};

/// Folds a text for case-insensitive matching: NFC, full case folding, then scalars.
std::u32string foldedScalars(std::string_view text);

} // namespace excelengine
