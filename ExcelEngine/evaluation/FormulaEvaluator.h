#pragma once

#include "ExcelEngine/evaluation/FunctionTable.h"
#include "ZedarIdev/cells/CellValue.h"
#include "ZedarIdev/cells/DateEpoch.h"
#include "ZedarIdev/formula/FormulaExpr.h"
#include "ZedarIdev/support/Decimal.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zedaridev {
class Workbook;
}

namespace excelengine {

/// The result of evaluating an expression as an array: `rows` x `columns` values, row by row,
/// an absent value being a blank. A single value is a 1 x 1 array, an error result a 1 x 1
/// array holding the error. An array may have no rows (an empty result); the evaluator's own
/// arrays always have at least one column.
struct FormulaArray {
    std::int64_t rows = 0;
    std::int64_t columns = 1;
    std::vector<std::optional<zedaridev::CellValue>> values;

    /// A 1 x 1 array.
    static FormulaArray single(std::optional<zedaridev::CellValue> value);
    /// The first value, blank when there is none.
    std::optional<zedaridev::CellValue> first() const {
        return values.empty() ? std::nullopt : values.front();
    }
    std::size_t count() const noexcept { return values.size(); }

    friend bool operator==(const FormulaArray &, const FormulaArray &) = default;
};

/// The formula calculator. A `Session` answers value queries over one workbook snapshot; a
/// `Context` is the state of one calculation and the interpreter of formula trees. The static
/// members below need no calculation state.
///
/// Evaluation never throws and never changes the workbook: every failure is an error value
/// ("#NUM!", "#REF!", "#CIRC!", "#NAME?", "#VALUE!", "#DIV/0!", "#N/A", "#SPILL!", "#CALC!").
/// Each query is bounded: `maxOperations` evaluation steps (renewed each time a query puts off
/// or settles a cell of a long chain, each cell at most once), `maxNameDepth` nested defined
/// names, `maxArrayElements` values in one array or range, and a stop of its task, read every
/// `cancellationInterval` steps. Chains of cells that refer to one another have no depth limit.
class FormulaEvaluator {
public:
    class Context;
    class Session;

    using Value = std::optional<zedaridev::CellValue>;

    static constexpr std::int64_t maxOperations = 100'000;
    static constexpr std::size_t maxNameDepth = 128;
    static constexpr std::int64_t maxArrayElements = 100'000;
    static constexpr std::int64_t cancellationInterval = 1'024;
    /// Values a session's spills may hold together; later anchors show their cached value.
    static constexpr std::int64_t maxSpilledValues = 4'194'304;
    /// Longest text "&" builds, in UTF-16 code units.
    static constexpr std::size_t maxTextLength = 32'767;

    /// Whether evaluating the expression can give more than one value: defined names, ranges
    /// and array literals can; operators pass the question to their operands; IF, IFERROR,
    /// IFNA, CHOOSE, IFS, SWITCH, ROW and COLUMN to their arguments, the element-wise functions
    /// to their arguments that take one value (`appliesElementwise`); the array-result functions
    /// always can. Walks the tree without recursion.
    static bool mayReturnArray(const zedaridev::FormulaExpr &expression);

    /// Whether the expression reads several values where one is expected: a range, a defined
    /// name, an array or a call that may give several values, standing as the formula's value,
    /// as an operand or as an argument that some program calculating one value per cell does
    /// not read whole (`portableArgumentKind`), also inside INDEX, OFFSET, INDIRECT and CHOOSE
    /// where those give a reference that is read whole (SUM(INDEX(B1:B9*2,0,1))). A formula of
    /// one value per cell intersects there (a range stands for its cell in the formula's row or
    /// column) where an array formula evaluates arrays, so such a formula entered here is
    /// stored as an array formula. Accepts every expression `mayReturnArray` accepts but a range
    /// from a cell to itself, which both read alike. Walks the tree without recursion.
    static bool needsArrayEvaluation(const zedaridev::FormulaExpr &expression);

    /// One-shot forms: a fresh context over the workbook at the current date and time zone,
    /// used for one evaluation and discarded. No sheet's spills are placed first.
    static Value evaluateCell(std::int64_t row, std::int64_t column, std::int64_t sheet,
                              const zedaridev::Workbook &workbook) noexcept;
    static Value evaluate(const zedaridev::FormulaExpr &expression, std::int64_t sheet,
                          const zedaridev::Workbook &workbook) noexcept;

    // ---- Supported formulas ----

    /// The functions the evaluator calculates, by upper-case name.
    static std::span<const FunctionEntry> supportedFunctions() noexcept;
    /// The shape test of a supported formula: no unparsed text, no intersection or union, no
    /// structured reference, no reference into another workbook ("[1]Sheet1!A1"), only
    /// supported functions. Walks without recursion.
    static bool isSupportedSyntax(const zedaridev::FormulaExpr &expression);
    /// The answer of the support test when the syntax alone gives it: false when the shape test
    /// fails, true when it passes and the tree holds no defined name and no COUNTIF or SUMIF;
    /// none when those must be resolved against a workbook (`Context::isSupported`). Lets a
    /// caller that checks many formulas make a context only for the few that need one.
    static std::optional<bool> supportFromSyntax(const zedaridev::FormulaExpr &expression);
    /// Whether a fresh context over the workbook would calculate the expression on that sheet
    /// (its defined names must resolve, COUNTIF and SUMIF need references).
    static bool isSupportedFormula(const zedaridev::FormulaExpr &expression, std::int64_t sheet,
                                   const zedaridev::Workbook &workbook);

    // ---- Future-function prefixes ----

    /// A call of a function that files store with a prefix gets it ("_xlfn.CONCAT",
    /// "_xlfn._xlws.FILTER", upper-cased), and the parameters of LET and LAMBDA, with their uses
    /// inside the call, get "_xlpm."; any other node, and a call whose name has an underscore
    /// already, comes back unchanged.
    static zedaridev::FormulaExpr prefixedCall(const zedaridev::FormulaExpr &node);
    /// A copy of the workbook whose formulas carry those prefixes (cached values, styles and
    /// extras kept); cells whose formula needs none are not touched.
    static zedaridev::Workbook prefixingFutureFunctions(const zedaridev::Workbook &workbook);

    // ---- Argument helpers of the function library ----

    /// The first value of argument `index`; blank when there is no such argument or its array
    /// is empty.
    static Value argumentValue(std::size_t index, const std::vector<FormulaArray> &arrays);
    /// A 1 x 1 array of the number, or of "#NUM!" when it is infinite or NaN.
    static FormulaArray numberResult(double x);
    /// The positions of a dimension of `length` that TAKE (`function` take) or DROP keeps for
    /// `count`, in order: the first `count` or, when negative, the last; DROP keeps the rest.
    /// No count keeps every position.
    static std::vector<std::int64_t> takeDropIndexes(std::optional<std::int64_t> count,
                                                     std::int64_t length, FunctionId function);

    // ---- Value-list helpers of the function library ----

    /// Every value of the arrays, array after array, each row by row.
    static std::vector<Value> flattenedValues(std::span<const FormulaArray> arrays);
    /// The codes of the error values, in order.
    static std::vector<std::string> errorTexts(std::span<const Value> values);
    /// The number of every value that has one (numbers, integers, and dates, times and
    /// durations as serials in `epoch`), in order; the others are skipped.
    static std::vector<double> doubleValues(std::span<const Value> values,
                                            const zedaridev::DateEpoch &epoch);
    /// `start` multiplied by the number of the value at `index` of every array; a blank, a
    /// missing position or a value without a number counts as 0.
    static double productAt(double start, std::span<const FormulaArray> arrays, std::size_t index,
                            const zedaridev::DateEpoch &epoch);
    /// The smallest of the decimals (MINIFS), none for an empty list.
    static std::optional<zedaridev::Decimal>
    decimalMinimum(std::span<const zedaridev::Decimal> values);
    /// The largest of the decimals (MAXIFS), none for an empty list.
    static std::optional<zedaridev::Decimal>
    decimalMaximum(std::span<const zedaridev::Decimal> values);
    /// The number of one value as `doubleValues` reads it.
    static std::optional<double> doubleValue(const Value &value,
                                             const zedaridev::DateEpoch &epoch) noexcept;
};

} // namespace excelengine
