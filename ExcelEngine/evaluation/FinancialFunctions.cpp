#include "ExcelEngine/evaluation/detail/ErrorValues.h"
#include "ExcelEngine/evaluation/detail/SecondaryFunctions.h"
#include "ExcelEngine/evaluation/detail/SignificantDigits.h"

#include <cmath>

namespace excelengine::detail {

using F = FunctionId;

namespace {

// The double nearest to pi.
constexpr double pi = 3.141592653589793;

} // namespace

FormulaArray callFinancialFunction(const SecondaryCall &call) {
    if (call.id == F::npv) {
        // A rate, periods or payment left empty is 0, as a blank is.
        if (call.count() < 2)
            return FormulaArray::single(ErrorValues::num());
        // Every rate is taken, -1 and below included: only a flow divided by zero fails.
        const auto rate = call.number(0);
        if (!rate)
            return FormulaArray::single(ErrorValues::num());
        // Values without a cash flow (text, Booleans, blanks) take no period.
        DoubleSum total;
        double period = 0;
        for (std::size_t i = 1; i < call.count(); ++i)
            for (const FormulaEvaluator::Value &value : call.arrays[i].values)
                if (const auto flow = call.context.decimalValue(value))
                    total.add(flow->toDouble() / std::pow(1 + *rate, ++period));
        return FormulaEvaluator::numberResult(total.cancelled());
    }

    const auto value = [] { return FormulaArray::single(ErrorValues::value()); };
    if (call.count() < 3 || call.count() > 5)
        return value();
    const auto rate = call.number(0), a = call.number(1), b = call.number(2);
    if (!rate || !a || !b)
        return value();
    double c = 0;
    if (call.count() > 3 && !call.omitted(3)) {
        const auto fourth = call.number(3);
        if (!fourth)
            return value();
        c = *fourth;
    }
    double type = 0;
    if (call.count() > 4 && !call.omitted(4)) {
        const auto fifth = call.number(4);
        if (!fifth || (*fifth != 0 && *fifth != 1))
            return value();
        type = *fifth;
    }
    const double f = 1 + *rate * type;

    // PV, FV and PMT take every rate their closed forms define, -1 and below included; NPER's
    // logarithm of 1 + rate does not exist there.
    if (call.id == F::nper) {
        if (*rate <= -1)
            return value();
        const double pmt = *a, pv = *b, fv = c;
        if (*rate == 0) {
            if (pmt == 0)
                return FormulaArray::single(ErrorValues::div0());
            return FormulaEvaluator::numberResult(-(pv + fv) / pmt);
        }
        const double x = (pmt * f - *rate * fv) / (*rate * pv + pmt * f);
        if (!(x > 0))
            return FormulaArray::single(ErrorValues::num());
        return FormulaEvaluator::numberResult(std::log(x) / std::log(1 + *rate));
    }
    const double nper = *a;
    const double g = std::pow(1 + *rate, nper);
    const double annuity = *rate != 0 ? f * ((g - 1) / *rate) : nper;
    switch (call.id) {
    case F::pv: {
        const double pv = -(c + *b * annuity) / g;
        // Many periods at a positive rate leave (1 + rate)^nper past the double range where the
        // value stays finite: divided through by it, the closed form reads the same.
        if (!std::isfinite(pv) && std::fabs(g) > 1 && *rate != 0) {
            const double h = 1 / g;
            return FormulaEvaluator::numberResult(-(c * h + *b * f * (1 - h) / *rate));
        }
        return FormulaEvaluator::numberResult(pv);
    }
    case F::fv:
        return FormulaEvaluator::numberResult(-(c * g + *b * annuity));
    default:
        if (annuity == 0)
            return FormulaArray::single(ErrorValues::div0());
        return FormulaEvaluator::numberResult(-(c + *b * g) / annuity);
    }
}

FormulaArray callAngleFunction(const SecondaryCall &call) {
    if (call.id == F::pi) {
        if (call.count() != 0)
            return FormulaArray::single(ErrorValues::value());
        return FormulaEvaluator::numberResult(pi);
    }
    if (call.count() != 1 || call.omitted(0))
        return FormulaArray::single(ErrorValues::value());
    const auto x = call.number(0);
    if (!x)
        return FormulaArray::single(ErrorValues::value());
    switch (call.id) {
    case F::sin:
        return FormulaEvaluator::numberResult(std::sin(*x));
    case F::cos:
        return FormulaEvaluator::numberResult(std::cos(*x));
    case F::tan:
        return FormulaEvaluator::numberResult(std::tan(*x));
    case F::degrees:
        return FormulaEvaluator::numberResult((*x * 180) / pi);
    default:
        return FormulaEvaluator::numberResult((*x * pi) / 180);
    }
}

} // namespace excelengine::detail
