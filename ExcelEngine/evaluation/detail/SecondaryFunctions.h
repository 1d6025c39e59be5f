#pragma once

#include "ExcelEngine/evaluation/FormulaEvaluatorContext.h"
#include "ExcelEngine/evaluation/detail/WorkdayCalendar.h"
#include "ZedarIdev/cells/CivilDate.h"
#include "ZedarIdev/cells/DateEpoch.h"
#include "ZedarIdev/formula/FormulaExpr.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace excelengine::detail {

/// One call of a secondary function (references, calendar texts and weeks, working days,
/// money and angles) after its arguments were evaluated and none held an error. Arguments
/// that are read as references hold a blank placeholder. Families read arguments through
/// `value` and `number`; only those whose arguments are always arrays read `arrays` itself.
struct SecondaryCall {
    FormulaEvaluator::Context &context;
    FunctionId id;
    std::span<const zedaridev::FormulaExpr> arguments;
    const std::vector<FormulaArray> &arrays;
    std::int64_t sheet;
    /// The working-day functions' holiday serials when the caller read them already (from a
    /// range the calculation keeps); the holiday argument then has no array.
    const std::vector<std::int64_t> *holidays = nullptr;
    /// Arguments the caller read as one value, without an array: argument i is `ones[i]` when
    /// bit i of `oneArguments` is set, and has no array then (`arrays` holds one entry per
    /// argument, or none at all when no argument needed one).
    std::span<const FormulaEvaluator::Value> ones = {};
    unsigned oneArguments = 0;

    std::size_t count() const noexcept { return arguments.size(); }
    /// True for an argument left empty in the formula text (and for one past the end).
    bool omitted(std::size_t index) const noexcept;
    /// The first value of the argument, blank when there is none.
    FormulaEvaluator::Value value(std::size_t index) const;
    /// The argument's first value as arithmetic reads it (blank 0, TRUE 1, numeric text),
    /// as a double; none when it has no number.
    std::optional<double> number(std::size_t index) const;
};

// The families, each for the names it knows; the caller picks the family.
FormulaArray callSubtotal(const SecondaryCall &call);
FormulaArray callIndirect(const SecondaryCall &call);
FormulaArray callOffset(const SecondaryCall &call);
/// The reference INDIRECT's text stands for, parsed; none when it stands for none.
std::optional<zedaridev::FormulaExpr> indirectReference(const SecondaryCall &call);
/// The rectangle OFFSET reaches; none when it reaches no cell of the sheet.
std::optional<FormulaEvaluator::Context::ReferenceArea> offsetArea(const SecondaryCall &call);
/// DATEVALUE and TIMEVALUE.
FormulaArray callCalendarText(const SecondaryCall &call);
/// WEEKNUM and ISOWEEKNUM.
FormulaArray callWeekNumber(const SecondaryCall &call);
/// NETWORKDAYS, WORKDAY and their .INTL forms, which give one value.
FormulaEvaluator::Value callWorkdayFunction(const SecondaryCall &call);
/// Appends the whole serials the working-day functions read from holiday values (numbers and
/// dates in [0, maxDateSerial], floored); other values are skipped.
void appendHolidaySerials(const FormulaEvaluator::Context &context,
                          std::span<const FormulaEvaluator::Value> values,
                          std::vector<std::int64_t> &serials);
/// PV, FV, PMT, NPER and NPV.
FormulaArray callFinancialFunction(const SecondaryCall &call);
/// PI, SIN, COS, TAN, DEGREES and RADIANS.
FormulaArray callAngleFunction(const SecondaryCall &call);

/// True when the formula calls SUBTOTAL directly or through the arguments of other calls and
/// the operands of binary operators; unary operators, ranges and array literals are not
/// searched. Walks without recursion.
bool formulaContainsSubtotal(const zedaridev::FormulaExpr &expression);

/// One component of an R1C1 reference: "" is `base`, "[n]" is `base` + n, "n" is n. None when
/// the number does not parse or the sum overflows.
std::optional<std::int64_t> resolveR1C1Component(std::string_view text, std::int64_t base) noexcept;

/// Serials of dates accepted by the calendar functions lie in [0, maxDateSerial].
inline constexpr std::int64_t maxDateSerial = 2'958'465;

/// The date of a whole serial: the origin plus `serial` days, and one day more for serials 1
/// to 59 of the 1900 system, whose serial 60 is a 29 February 1900 that never was (serials 59
/// and 60 are both 1900-02-28).
zedaridev::CivilDate civilDateOfSerial(std::int64_t serial, const zedaridev::DateEpoch &epoch);
/// The date of a serial with a time part: none when it is negative, not finite or past
/// `maxDateSerial`.
std::optional<zedaridev::CivilDate> dateOfSerial(double serial, const zedaridev::DateEpoch &epoch);

} // namespace excelengine::detail
