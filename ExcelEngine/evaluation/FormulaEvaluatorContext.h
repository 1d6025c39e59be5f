#pragma once

#include "ExcelEngine/evaluation/FormulaEvaluator.h"
#include "ExcelEngine/evaluation/FunctionTable.h"
#include "ExcelEngine/evaluation/detail/ArgumentStack.h"
#include "ExcelEngine/evaluation/detail/CellMemo.h"
#include "ExcelEngine/evaluation/detail/CountIndex.h"
#include "ExcelEngine/evaluation/detail/FormulaNotes.h"
#include "ExcelEngine/evaluation/detail/LookupIndex.h"
#include "ExcelEngine/evaluation/detail/NumericText.h"
#include "ExcelEngine/evaluation/detail/RangeValueCache.h"
#include "ExcelEngine/evaluation/detail/StructuredReference.h"
#include "ExcelEngine/evaluation/detail/WorkdayCalendar.h"
#include "ZedarIdev/cells/AbsoluteTime.h"
#include "ZedarIdev/cells/CellRange.h"
#include "ZedarIdev/cells/CellRef.h"
#include "ZedarIdev/cells/Table.h"
#include "ZedarIdev/cells/TimeZone.h"
#include "ZedarIdev/support/Decimal.h"
#include "ZedarIdev/workbook/Workbook.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace zedaridev {
class Sheet;
} // namespace zedaridev

namespace excelengine {

class CompiledCriterion;

/// The state of one calculation over one workbook snapshot, and the interpreter of formula
/// trees: cell values are computed on demand and remembered for the life of the context, with
/// the dynamic-array spills placed so far.
///
/// Sheets are addressed by their 0-based position, rows and columns from 1. The `query…`
/// entries are the bounded top-level calls: each resets the step counter, never throws (an
/// allocation failure ends the query like a tripped limit) and leaves no trace of a query that
/// ended on a limit or a stop: only cells finished before it are remembered, and the asked cell
/// shows its cached value ("#NUM!" without one). The `evaluate…` steps are for the function
/// library, inside a query; they may throw `std::bad_alloc` to the query that runs them.
///
/// Cell chains have no depth limit: past a fixed native depth a cell's evaluation is put off,
/// the query unwinds, evaluates the needed cell first from a work stack and tries again, so a
/// chain of any length costs at most twice its steps and little stack. The step budget bounds
/// the work between two turns of the work stack (a cell put off or settled), so a long chain is
/// evaluated once, in time linear in its cells, while a cycle or one runaway formula still
/// trips it. The interpreter keeps its frames small and walks long operator chains without
/// recursion, so the parser's tallest trees evaluate on a 1 MiB stack.
///
/// Not thread-safe: one caller at a time. Reading the task's stop token is the only contact
/// with other threads.
class FormulaEvaluator::Context {
public:
    /// A resolved reference: a sheet position and a bounded rectangle (1 <= minRow <= maxRow
    /// <= 1,048,576, 1 <= minColumn <= maxColumn <= 16,384, no sheet name).
    struct ReferenceArea {
        std::int64_t sheet = 0;
        zedaridev::CellRange range;

        std::int64_t rowCount() const noexcept { return range.maxRow - range.minRow + 1; }
        std::int64_t columnCount() const noexcept { return range.maxColumn - range.minColumn + 1; }
        friend bool operator==(const ReferenceArea &, const ReferenceArea &) = default;
    };

    /// The outcome of placing a dynamic-array anchor: its result and, when it spilled, the
    /// rectangle it covers.
    struct Placement {
        FormulaArray array;
        std::optional<zedaridev::CellRange> range;
    };

    /// A defined name's parsed expression and the sheet to evaluate it on.
    struct NameResolution {
        zedaridev::FormulaExpr expression;
        std::int64_t sheet = 0;
    };

    Context(zedaridev::Workbook workbook, zedaridev::AbsoluteTime calculationDate,
            zedaridev::TimeZone timeZone);
    /// A context that reads `workbook` where it is instead of keeping a copy of its own, for
    /// short-lived contexts over a workbook the caller holds (one per formula of a document,
    /// say). The workbook must outlive the context and every copy of it, unchanged.
    static Context sharing(const zedaridev::Workbook &workbook,
                           zedaridev::AbsoluteTime calculationDate, zedaridev::TimeZone timeZone);

    const zedaridev::Workbook &workbook() const noexcept { return m_workbook.get(); }
    zedaridev::AbsoluteTime calculationDate() const noexcept { return m_calculationDate; }
    const zedaridev::TimeZone &timeZone() const noexcept { return m_timeZone; }
    /// The working-day calendars this calculation has built.
    detail::WorkdayCalendarCache &workdayCalendars() noexcept { return m_workdayCalendars; }
    /// Kept from construction: every node evaluated checks its sheet against it, and a
    /// context's workbook never changes.
    std::int64_t sheetCount() const noexcept { return m_sheetCount; }
    /// Cell evaluations since the context was made (a cell put off and retried counts twice).
    std::int64_t evaluatedCells() const noexcept { return m_evaluatedCells; }
    /// Steps of the current or last query.
    std::int64_t operations() const noexcept { return m_operations; }
    /// The cells whose formulas are being evaluated; the last is the current cell.
    const std::vector<zedaridev::CellRef> &positions() const noexcept { return m_positions; }
    /// Bytes held by the context's memory of cells, spills and names; for measurements.
    std::size_t memoryBytes() const noexcept;
    /// Caps the bytes of the count tables that equality criteria over one area share (64 MiB
    /// by default); past it such criteria scan. For tests and measurements.
    void setCountIndexBudget(std::size_t bytes) noexcept { m_countIndex.setBudget(bytes); }

    // ---- Queries ----

    Value queryCell(std::int64_t row, std::int64_t column, std::int64_t sheet) noexcept;
    /// The expression's one value. With a `position` it is calculated as a legacy formula in
    /// that cell (the current cell of ROW() and COLUMN(), ranges intersected at it); without,
    /// free-standing (ROW() and COLUMN() give "#VALUE!", nothing is intersected).
    Value queryScalar(const zedaridev::FormulaExpr &expression, std::int64_t sheet,
                      std::optional<zedaridev::CellRef> position = std::nullopt) noexcept;
    /// The expression as an array with `position` as the current cell (none for a free-standing
    /// expression); on a tripped limit, `fallback` as a 1 x 1 array.
    FormulaArray queryMatrix(const zedaridev::FormulaExpr &expression, std::int64_t sheet,
                             std::optional<zedaridev::CellRef> position,
                             const Value &fallback) noexcept;
    Placement queryPlacement(std::int64_t row, std::int64_t column, std::int64_t sheet) noexcept;
    /// True when the last query ended on a limit, a stop or an allocation failure.
    bool lastQueryTripped() const noexcept { return m_lastTripped; }

    /// The formula cells, by sheet position, whose stored results edits may have put out of
    /// date.
    using StaleResults = std::vector<std::unordered_set<zedaridev::CellRef>>;
    /// Has the calculation never show the stored result of a cell `provider` names where it
    /// would show a stored result in place of its own (a formula it cannot calculate, a query
    /// that trips a limit): such a cell shows what it would show without one. `provider` runs
    /// the first time that happens, at most once for the context and its copies; a provider
    /// that throws counts every stored result as out of date.
    void setStaleResults(std::function<StaleResults()> provider);
    /// The stored result of the formula at `cell` that the calculation may show in place of its
    /// own: none when it has none or it is out of date.
    const zedaridev::CellValue *trustedResult(std::int64_t sheet, zedaridev::CellRef cell,
                                              const zedaridev::CellValue &formula) const noexcept;

    // ---- Evaluation steps ----

    Value evaluateCell(std::int64_t row, std::int64_t column, std::int64_t sheet);
    Value evaluateScalar(const zedaridev::FormulaExpr &expression, std::int64_t sheet);
    FormulaArray evaluateMatrix(const zedaridev::FormulaExpr &expression, std::int64_t sheet);
    /// The values a reference, range, name or array-valued expression stands for, row by row
    /// (blanks as none); one value for anything else.
    std::vector<Value> rangeValues(const zedaridev::FormulaExpr &expression, std::int64_t sheet);
    /// A defined name seen from `currentSheet`: the sheet's own names hide the workbook's, and
    /// letter case is ignored. Null when the name is unknown or its text does not parse. The
    /// resolution is kept by the context and lives as long as it.
    ///
    /// A name that no defined name has but a table has stands for the table's data rows.
    ///
    /// A name with brackets is a structured reference, resolved by
    /// `resolveStructuredReference` as seen from `seenFrom`, or from the cell being evaluated
    /// when none is given.
    const NameResolution *resolveName(std::string_view name,
                                      const std::optional<std::string> &sheetName,
                                      std::int64_t currentSheet,
                                      std::optional<zedaridev::CellRef> seenFrom = std::nullopt);
    /// The cells a structured reference (Sales[Qty], Sales[[#This Row],[Qty]], [@Qty]) stands
    /// for in its table as the workbook holds it now, seen from cell `at` of `currentSheet`: a
    /// reference or range on the table's sheet, "#REF!" for a column or a row area the table
    /// does not have, "#VALUE!" for the current row of a cell outside the table's data rows.
    /// Table and column names ignore letter case. Null, as for an unknown name, when the text is
    /// no structured reference or names no table (a form without a table name takes the table
    /// that holds `at`). Kept by the context as `resolveName` keeps names.
    const NameResolution *resolveStructuredReference(std::string_view text,
                                                     std::int64_t currentSheet,
                                                     std::optional<zedaridev::CellRef> at);
    /// The rectangle a reference, range of references, defined name or call that gives a
    /// reference (`referenceOfCall`) stands for; none for anything else or anything past the
    /// sheet's edges. A call is evaluated to find it. `visited` holds the name keys being
    /// resolved (callers pass an empty list).
    std::optional<ReferenceArea> resolveReferenceArea(const zedaridev::FormulaExpr &expression,
                                                      std::int64_t sheet,
                                                      std::vector<std::string> &visited);
    /// The rectangle a range spans whose ends are references or calls that give one
    /// (INDEX, OFFSET, INDIRECT); none when an end gives none or the ends' sheets differ.
    /// `error` receives the error a call gave instead of a reference, when there was one.
    std::optional<ReferenceArea> areaBetweenReferences(const zedaridev::FormulaExpr &start,
                                                       const zedaridev::FormulaExpr &end,
                                                       std::int64_t sheet,
                                                       std::vector<std::string> &visited,
                                                       Value *error = nullptr);
    /// `FormulaEvaluator::needsArrayEvaluation` with the defined names resolved as seen from
    /// cell `at` of `sheet`: a name stands for several values only where its own expression
    /// would (a range, an array, a name that does), so `Rate*2` over a one-cell name needs no
    /// array. An unknown name gives one error either way; a chain of names past
    /// `maxNameDepth` counts as several values.
    bool needsArrayEvaluation(const zedaridev::FormulaExpr &expression, std::int64_t sheet,
                              zedaridev::CellRef at, std::size_t depth = 0);
    /// Whether the evaluator calculates the expression on that sheet. Changes nothing that
    /// later evaluation relies on. `visited` holds the name keys being checked.
    bool isSupported(const zedaridev::FormulaExpr &expression, std::int64_t sheet,
                     std::vector<std::string> &visited);
    bool isSupported(const zedaridev::FormulaExpr &expression, std::int64_t sheet) {
        // A tree whose shape was found supported, with no names or criteria to resolve, is
        // settled by its root's notes: every formula evaluated again asks this.
        using namespace detail::FormulaNotes;
        constexpr std::uint16_t settled = shapeChecked | shapeSupported | shapeNeedsResolution;
        if ((expression.notes() & settled) == (shapeChecked | shapeSupported))
            return true;
        std::vector<std::string> visited;
        return isSupported(expression, sheet, visited);
    }

    // ---- Function library ----

    /// Whether `value` meets `criterion` (see `CompiledCriterion`, which callers that test many
    /// values compile once).
    bool matchesCriterion(const Value &value, const Value &criterion) const;
    /// An integer argument: the number of the argument's first value, finite and below 2^63 in
    /// magnitude, truncated toward zero; `fallback` when the argument is absent or left empty
    /// and not `required`; none on any failure.
    std::optional<std::int64_t>
    integerArgument(std::size_t index, std::int64_t fallback, bool required,
                    const std::vector<FormulaArray> &arrays,
                    std::span<const zedaridev::FormulaExpr> arguments) const;
    /// The integer of a given argument's first value, as `integerArgument` reads it.
    std::optional<std::int64_t> integerOfValue(const Value &value) const;
    /// INDEX, CHOOSE, SEQUENCE, TRANSPOSE, FILTER, UNIQUE, SORT, SORTBY, TAKE, DROP, HSTACK and
    /// VSTACK over their evaluated arguments; "#NAME?" for any other function. Errors inside
    /// array arguments are data; an error as a count, index, order or flag is the result.
    FormulaArray callArrayFunction(FunctionId id,
                                   std::span<const zedaridev::FormulaExpr> arguments,
                                   const std::vector<FormulaArray> &arrays) const;
    /// CHOOSE with several indexes: element by element, the value of the argument each index
    /// names, the indexes and the arguments they name broadcast together; an index's error, or
    /// "#VALUE!" for one out of range, at its own elements. Shapes that do not broadcast give
    /// "#VALUE!".
    FormulaArray chooseByIndexes(const std::vector<FormulaArray> &arrays) const;
    /// INDEX over the cells of a reference: only the selected cells are evaluated, a blank one
    /// giving 0. None when the call does not have two or three arguments or the first is not a
    /// reference (the array form applies then).
    std::optional<FormulaArray> indexOfReference(std::span<const zedaridev::FormulaExpr> arguments,
                                                 std::int64_t sheet);
    /// The cells INDEX over a reference selects, or the error it gives instead (neither while
    /// unwinding). None as for `indexOfReference`.
    struct IndexedArea {
        std::optional<ReferenceArea> area;
        Value error;
    };
    std::optional<IndexedArea> indexArea(std::span<const zedaridev::FormulaExpr> arguments,
                                         std::int64_t sheet);
    /// The reference a call gives: INDEX, OFFSET, INDIRECT, and the choosing functions that
    /// hand one on (`chosenReference`, `lookupReference`). None for any other call, or when
    /// the call gives no reference (then in `error` the error it gave, when there was one).
    std::optional<ReferenceArea> referenceOfCall(const zedaridev::FormulaExpr &call,
                                                 std::int64_t sheet, Value &error);
    /// The reference CHOOSE, IF, IFERROR, IFNA, IFS or SWITCH hands on: the cells of the
    /// argument chosen when one condition (one index, one subject) chooses one that is a
    /// reference. IFERROR and IFNA give their first argument's cells when none of them holds
    /// the error they catch. None otherwise, with the error the choice gave in `error`.
    std::optional<ReferenceArea> chosenReference(FunctionId id,
                                                 std::span<const zedaridev::FormulaExpr> arguments,
                                                 std::int64_t sheet, Value &error);
    /// The cells XLOOKUP finds when its returned vector is a reference: the row or column of
    /// that reference at the position found. None otherwise (not found, an array returned),
    /// with the error the lookup gave in `error`.
    std::optional<ReferenceArea> lookupReference(std::span<const zedaridev::FormulaExpr> arguments,
                                                 std::int64_t sheet, Value &error);
    /// The argument arrays of a function of `callSecondaryFunction`, or the call's result
    /// when one of them holds an error (an empty array while unwinding).
    std::optional<FormulaArray>
    secondaryArguments(FunctionId id, std::span<const zedaridev::FormulaExpr> arguments,
                       std::int64_t sheet, std::vector<FormulaArray> &arrays);
    /// UNIQUE's key of a value: numbers (serials too) and blank as "n:<decimal>", "b:true" or
    /// "b:false", "e:<code>", and "t:" with the case-folded text of anything else.
    std::string uniquenessKey(const Value &value) const;
    /// The text of an argument's first value ("" when absent).
    std::string textArgument(std::size_t index, const std::vector<FormulaArray> &arrays) const;
    /// The reference, calendar-text, week, working-day, money and angle functions: evaluates
    /// their arguments itself (OFFSET's base and SUBTOTAL's areas stay references) and gives
    /// the first error among the argument values before anything else.
    FormulaArray callSecondaryFunction(FunctionId id,
                                       std::span<const zedaridev::FormulaExpr> arguments,
                                       std::int64_t sheet);
    /// NETWORKDAYS, WORKDAY and their .INTL forms as the one value they give, with the
    /// arguments read and their errors ordered as `callSecondaryFunction` does.
    Value callWorkingDayFunction(FunctionId id,
                                 std::span<const zedaridev::FormulaExpr> arguments,
                                 std::int64_t sheet);
    /// TODAY, NOW, DATE, TIME, YEAR, MONTH, DAY, HOUR, MINUTE, SECOND, DAYS, EDATE, EOMONTH
    /// and WEEKDAY over their evaluated arguments, which hold no error; "#NAME?" for any
    /// other function.
    FormulaArray callDateFunction(FunctionId id,
                                  std::span<const zedaridev::FormulaExpr> arguments,
                                  const std::vector<FormulaArray> &arrays) const;
    /// How a lookup compares its value with a vector's values.
    using LookupMode = detail::LookupMode;
    /// The 0-based position of `lookup` in `values`, searched from the first position or from
    /// the last; none when nothing fits. Exact modes take the first value in search order
    /// that equals `lookup` in the order of values; `wildcard` lets a text lookup value be a
    /// pattern ("*", "?", "~") and reads no comparison operator in it. When nothing is equal,
    /// the approximate modes take the greatest value below (or least above) `lookup` among
    /// values of its kind (numbers and dates, texts, Booleans or error values), the first met
    /// of equal ones. Blanks are never found; a blank `lookup` finds nothing.
    std::optional<std::int64_t> lookupPosition(const Value &lookup, std::span<const Value> values,
                                               LookupMode mode, bool fromLast) const;
    /// The parsed tree of a reference text (an `unparsed` node when it does not parse), each
    /// short text parsed once per context.
    zedaridev::FormulaExpr parsedReferenceText(const std::string &text);

    // ---- Dynamic arrays ----

    /// Lists the sheet's dynamic-array anchors once: formulas that may return an array, that
    /// the evaluator supports, and that are not legacy formulas (`isLegacyFormula`), by row,
    /// then column.
    void prepareDynamicOrigins(std::int64_t sheet);
    const std::vector<zedaridev::CellRef> &dynamicOrigins(std::int64_t sheet);
    /// Places an anchor's result on the grid once: the array and the rectangle it covers, or
    /// a 1 x 1 "#SPILL!" when the rectangle leaves the sheet or meets a merged range, a table,
    /// another spill or a stored value outside the anchor's own recorded array range.
    Placement spillPlacement(std::int64_t row, std::int64_t column, std::int64_t sheet);
    /// The value a spill gives the cell, or none when no spill reaches it.
    Value spilledValue(std::int64_t row, std::int64_t column, std::int64_t sheet);
    /// The anchor whose placed rectangle covers the cell, if any.
    std::optional<zedaridev::CellRef> coveringAnchor(std::int64_t row, std::int64_t column,
                                                     std::int64_t sheet);
    /// The anchor placed with fewer than two values and a present first value, if the cell is
    /// such an anchor.
    bool isPlacedSingleValueAnchor(std::int64_t row, std::int64_t column, std::int64_t sheet);
    /// The rectangles placed on the sheet so far, by anchor.
    const std::map<zedaridev::CellRef, zedaridev::CellRange> &spillRanges(std::int64_t sheet) const;
    /// A formula read from a file (`CellValue::FormulaOrigin::file`) or given a cached value,
    /// that the file marks neither dynamic nor array. It is calculated one value per cell: a
    /// range where one value is read stands for its cell in the formula's row or column (see
    /// `readsWhole`), and its result never spills.
    bool isLegacyFormula(std::int64_t sheet, zedaridev::CellRef cell,
                         const zedaridev::CellValue &formula) const;
    /// An array formula the file records without the dynamic-array mark or any cell metadata, as
    /// older programs and XlsxWriter's legacy arrays store them (a file's formula, or one given a
    /// cached value). Its
    /// result is laid over the range the file records, never spilled: one value in a one-cell
    /// range (the result's first), a one-row or one-column result repeated across or down a
    /// larger range, "#N/A" where the result is smaller than the range.
    bool isLegacyArrayFormula(std::int64_t sheet, zedaridev::CellRef cell,
                              const zedaridev::CellValue &formula) const;

    // ---- Conversions and order ----

    /// Numbers, integers, and dates, times and durations as serials; none otherwise.
    std::optional<zedaridev::Decimal> decimalValue(const Value &value) const;
    /// For arithmetic: blank 0, Booleans 1 and 0, serials, text read as a number after
    /// trimming white space; none otherwise.
    std::optional<zedaridev::Decimal> numberValue(const Value &value) const;
    /// A trimmed text as a number: a plain decimal, else a percentage, comma-grouped digits,
    /// a time of day, a date or a date and time (as a serial, `dateTimeOfText`); none for
    /// other texts.
    std::optional<zedaridev::Decimal> numberOfText(std::string_view text) const;
    /// The date, time of day or both a text names, as arithmetic, VALUE, DATEVALUE, TIMEVALUE
    /// and the criteria read it (`detail::readDateTimeText`: "2024-03-05", "3/5/2024 10:30",
    /// "3/5", "Jan 5, 2024", "12:5"), a date without its year falling in the year of the
    /// calculation. None for other texts and impossible dates.
    std::optional<detail::DateTimeOfText> dateTimeOfText(std::string_view text) const;
    /// Blank "", numbers as plain decimal text, "TRUE"/"FALSE", text itself, display text for
    /// the rest.
    std::string textValue(const Value &value) const;
    /// `textValue` without a copy where the value holds text already (text and error codes);
    /// other values are written to `storage`, which the view then shows.
    std::string_view textView(const Value &value, std::string &storage) const {
        // Inline for text, which most arguments of the text functions are.
        if (value && value->kind() == zedaridev::CellValue::Kind::text)
            return value->textView();
        return writtenTextView(value, storage);
    }
    std::string_view writtenTextView(const Value &value, std::string &storage) const;
    /// Blank FALSE, numbers and serials non-zero, Booleans themselves, "TRUE"/"FALSE" in any
    /// letter case; none otherwise.
    std::optional<bool> booleanValue(const Value &value) const;
    /// -1, 0 or 1: numbers (and serials) before text, text before Booleans; texts ignoring
    /// letter case (NFC, case folding, scalar order); a blank acts as "", FALSE or 0 after
    /// the other value's kind.
    int compareValues(const Value &a, const Value &b) const;

    /// True while a query unwinds after a limit, a stop or a put-off cell: every step then
    /// returns at once and nothing is remembered.
    bool unwinding() const noexcept { return m_stop != Stop::none; }

private:
    enum class Stop : std::uint8_t { none, deferred, tripped };
    using Slot = detail::CellMemo::Slot;

    // The workbook read: a copy of the context's own, or its creator's (see `sharing`). Copies
    // of a context read the same shared workbook, or copies of the owned one.
    class WorkbookSource {
    public:
        explicit WorkbookSource(zedaridev::Workbook owned) : m_owned(std::move(owned)) {}
        explicit WorkbookSource(const zedaridev::Workbook *shared) noexcept : m_shared(shared) {}
        const zedaridev::Workbook &get() const noexcept {
            return m_shared != nullptr ? *m_shared : *m_owned;
        }

    private:
        std::optional<zedaridev::Workbook> m_owned;
        const zedaridev::Workbook *m_shared = nullptr;
    };

    Context(WorkbookSource workbook, zedaridev::AbsoluteTime calculationDate,
            zedaridev::TimeZone timeZone);

    friend struct ContextAccess;

    // The query driver: runs `body` until it finishes without putting a cell off, evaluating
    // put-off cells from the work stack in between. Returns false when the query tripped.
    template <typename Body>
    bool runQuery(Body &&body) noexcept;
    void resetAfterFailure() noexcept;
    // Starts a new step budget at a turn of the work stack; trips on a stop of the task.
    void renewBudget() noexcept;
    // What a tripped query shows for a cell: what the file knows about it, "#NUM!" when nothing.
    Value fileValue(std::int64_t row, std::int64_t column, std::int64_t sheet) const;

    // Only trees built by hand (the parser nests far less) come near this; it ends the query.
    static constexpr int maxNativeDepth = 3'000;

    // Counts one step; false when the query is unwinding or the step trips a limit. Inline
    // (forced: the compiler split off all but the first test as a call), as every node
    // evaluated takes a step: only a step that may trip is looked at further.
    [[gnu::always_inline]] bool enterStep() {
        if (m_stop != Stop::none)
            return false;
        ++m_operations;
        if (m_operations > maxOperations || m_nativeDepth > maxNativeDepth
            || m_operations % cancellationInterval == 0) [[unlikely]]
            return checkStep();
        return true;
    }
    // `enterStep` for a step past a limit or due to read the stop token.
    bool checkStep() noexcept;
    // Why `enterNode` stops a node before it is evaluated.
    enum class Refusal : std::uint8_t { none, unwinding, badSheet };
    // The checks every node's evaluation opens with: a step, the depth of names (past it the
    // query trips), the sheet. Anything but `none` ends the node: it gives nothing when the
    // query unwinds, "#REF!" for a sheet that does not exist.
    [[gnu::always_inline]] Refusal enterNode(std::int64_t sheet) {
        if (!enterStep())
            return Refusal::unwinding;
        if (m_nameKeys.size() > maxNameDepth) [[unlikely]] {
            trip();
            return Refusal::unwinding;
        }
        if (sheet < 0 || sheet >= sheetCount()) [[unlikely]]
            return Refusal::badSheet;
        return Refusal::none;
    }
    // Counts the native frames of the evaluation under way for as long as it lives.
    struct NativeFrame {
        explicit NativeFrame(int &depth) noexcept
            : depth(depth) {
            ++depth;
        }
        ~NativeFrame() { --depth; }
        NativeFrame(const NativeFrame &) = delete;
        NativeFrame &operator=(const NativeFrame &) = delete;
        int &depth;
    };
    // Whether ranges read where one value is expected stand for their cell in the current
    // cell's row or column, for as long as the frame lives: on in a legacy formula, off in an
    // array formula, a spill and a free-standing expression, and off for an argument a call
    // reads whole (`readsWhole`).
    class IntersectionFrame {
    public:
        IntersectionFrame(Context &context, bool intersecting) noexcept
            : m_intersecting(context.m_intersecting)
            , m_previous(context.m_intersecting) {
            m_intersecting = intersecting;
        }
        ~IntersectionFrame() { m_intersecting = m_previous; }
        IntersectionFrame(const IntersectionFrame &) = delete;
        IntersectionFrame &operator=(const IntersectionFrame &) = delete;

    private:
        bool &m_intersecting;
        bool m_previous;
    };
    // The frame for argument `index` of a call to `id`: intersecting stays on unless the call
    // reads the argument whole.
    IntersectionFrame argumentFrame(FunctionId id, std::size_t index,
                                    const zedaridev::FormulaExpr &argument) {
        return IntersectionFrame(*this, m_intersecting && !readsWhole(id, index, argument));
    }
    // The value of the area's cell in the current cell's row (an area of one column) or column
    // (of one row), or at both (an area of several rows and columns); "#VALUE!" when the area
    // has no such cell. A single cell is itself.
    Value intersectedValue(const ReferenceArea &area);
    // `evaluateScalar` of a call's argument: a literal number or text and a reference to a cell
    // of the current sheet, most arguments, are read without its call, and so is an argument
    // that calls `callee` for one value (FunctionDispatch.cpp).
    Value evaluateArgument(const zedaridev::FormulaExpr &argument, std::int64_t sheet);
    Value evaluateCallArgument(std::optional<FunctionId> callee,
                               const zedaridev::FormulaExpr &argument, std::int64_t sheet);
    void trip() noexcept { m_stop = Stop::tripped; }
    bool mustPutOff() const noexcept;
    void putOff(std::uint64_t key) noexcept;

    const zedaridev::Sheet &sheetAt(std::int64_t sheet) const noexcept;
    // The stored cell of a valid address, found from where the sheet's last lookup ended: a
    // calculation asks mostly for cells near the one before. Inline, with the sheet's table
    // kept beside its finger, as every cell evaluated asks.
    const zedaridev::Cell *storedCell(std::int64_t sheet, std::int64_t row, std::int64_t column) {
        CellReader &reader = m_cellReaders[static_cast<std::size_t>(sheet)];
        return reader.table->storedCell(row, column, reader.finger);
    }
    std::optional<std::int64_t> sheetPosition(const std::optional<std::string> &name,
                                              std::int64_t current) const noexcept;
    const std::optional<zedaridev::CellRange> &usedRange(std::int64_t sheet);
    // The slot of a cell, made when absent. A sheet's first slot chooses where its slots live.
    // Inline (forced: the evaluator's sources got it as a call) for the cells of a sheet's
    // array, which nearly every cell visited is.
    [[gnu::always_inline]] Slot &memoSlot(std::uint64_t key) {
        if (Slot *slot = m_memo.laidOutSlot(key))
            return *slot;
        return memoSlotOutsideArrays(key);
    }
    // `memoSlot` of a cell outside its sheet's array, or of a sheet not placed yet.
    Slot &memoSlotOutsideArrays(std::uint64_t key);
    // The slots the memo lays out like the sheet: the used range of a sheet whose stored cells
    // fill at least half of it, or the columns of that range that hold stored cells when those
    // are filled so; no area otherwise.
    struct MemoLayout {
        std::optional<zedaridev::CellRange> area;
        std::vector<std::int64_t> columns; // ascending; empty for every column of the area
    };
    MemoLayout laidOutArea(std::int64_t sheet);

    // `evaluateCell` of a formula that is not put off, its slot found.
    Value evaluateFormulaCell(Slot &slot, std::uint64_t key, zedaridev::CellRef cell,
                              std::int64_t sheet, const zedaridev::CellValue &formula);
    Value evaluateStoredFormula(std::uint64_t key, const zedaridev::CellValue &formula,
                                std::int64_t sheet, zedaridev::CellRef cell);
    // What a formula cell shows for its expression's result: 0 for a blank, the file's value
    // for "#NAME?" where the file has one, nothing when the query unwinds.
    Value shownResult(Value result, std::int64_t sheet, zedaridev::CellRef cell,
                      const zedaridev::CellValue &formula) const;
    Value evaluateName(const zedaridev::FormulaExpr &node, std::int64_t sheet);
    Value evaluateUnary(const zedaridev::FormulaExpr &node, std::int64_t sheet);
    Value evaluateBinary(const zedaridev::FormulaExpr &node, std::int64_t sheet);
    Value evaluateCall(const zedaridev::FormulaExpr &node, std::int64_t sheet);
    Value scalarOfRange(const zedaridev::FormulaExpr &node, std::int64_t sheet);
    FormulaArray matrixOfName(const zedaridev::FormulaExpr &node, std::int64_t sheet);
    FormulaArray matrixOfRange(const zedaridev::FormulaExpr &node, std::int64_t sheet);
    FormulaArray matrixOfUnary(const zedaridev::FormulaExpr &node, std::int64_t sheet);
    FormulaArray matrixOfBinary(const zedaridev::FormulaExpr &node, std::int64_t sheet);
    FormulaArray matrixOfCall(const zedaridev::FormulaExpr &node, std::int64_t sheet);
    // An element-wise function's call applied element by element over the arrays of its
    // arguments that take one value, broadcast together (a single row repeats down, a single
    // column across); its other arguments are read by each element's call as written, each
    // evaluated once for all of them (`m_sharedArguments`). Shapes that do not broadcast give
    // "#VALUE!".
    FormulaArray elementwiseMatrix(FunctionId id, const zedaridev::FormulaExpr &node,
                                   std::int64_t sheet);
    // The index in `m_sharedArguments` of the argument `expression` on `sheet` at the current
    // position, when it is one and is not being evaluated at this moment.
    std::optional<std::size_t> sharedArgument(const zedaridev::FormulaExpr &expression,
                                              std::int64_t sheet) const noexcept;
    FormulaArray matrixOfArray(const zedaridev::FormulaExpr &node, std::int64_t sheet);
    std::vector<Value> rangeValuesOfName(const zedaridev::FormulaExpr &node, std::int64_t sheet);
    std::vector<Value> rangeValuesOfRange(const zedaridev::FormulaExpr &node, std::int64_t sheet);

    // The operator on two values (errors first, left before right).
    Value applyBinary(zedaridev::FormulaOp op, const Value &left, const Value &right) const;
    Value applyUnary(zedaridev::FormulaOp op, const Value &operand) const;
    // The value an array element becomes when it is turned back into a literal.
    Value literalValue(const Value &element) const;
    // `literalValue(element)` without a copy where that is the element itself, as it is for a
    // blank, an error, a Boolean, a number and a text: the operands of most operators. Any
    // other value is converted into `converted`, which the result then refers to.
    const Value &asLiteral(const Value &element, Value &converted) const {
        if (!element)
            return element;
        switch (element->kind()) {
        case zedaridev::CellValue::Kind::error:
        case zedaridev::CellValue::Kind::boolean:
        case zedaridev::CellValue::Kind::integer:
        case zedaridev::CellValue::Kind::number:
        case zedaridev::CellValue::Kind::text:
            return element;
        default:
            converted = literalValue(element);
            return converted;
        }
    }

    // `evaluateMatrix(expression).first()`, the value the expression shows in one cell; without
    // an array where nothing in the expression can stand for several values.
    Value firstOfMatrix(const zedaridev::FormulaExpr &expression, std::int64_t sheet);
    // `evaluateMatrix` of an expression whose array is known to hold one value (see
    // `isOneValueInMatrix`), as that value: the same steps and operand conversions, no array.
    Value oneValueOfMatrix(const zedaridev::FormulaExpr &expression, std::int64_t sheet);
    // Whether `evaluateMatrix` gives the expression as one value that `oneValueOfMatrix` works
    // out: nothing in it can stand for several values, and neither it nor its operators'
    // operands are calls that work on argument arrays (those may give several values all the
    // same).
    static bool isOneValueInMatrix(const zedaridev::FormulaExpr &expression);

    // Logical functions. IFS, SWITCH and the IF family settle on one argument whose value is
    // the result, or on a result of their own; the array and the one-cell forms then evaluate
    // that argument as they need it.
    struct Choice {
        static constexpr std::size_t noArgument = static_cast<std::size_t>(-1);
        std::size_t argument = noArgument;
        Value value;
    };
    FormulaArray matrixOfChoice(const Choice &choice,
                                std::span<const zedaridev::FormulaExpr> arguments,
                                std::int64_t sheet);
    Value valueOfChoice(const Choice &choice, std::span<const zedaridev::FormulaExpr> arguments,
                        std::int64_t sheet);
    // What a condition settles by itself: its error, "#VALUE!" when it is no truth value, the
    // argument `whenTrue` when it is true; nothing when it is false.
    std::optional<Choice> choiceOfTruth(const Value &condition, std::size_t whenTrue) const;
    Choice chooseIfs(std::span<const zedaridev::FormulaExpr> arguments, std::int64_t sheet);
    Choice chooseSwitch(std::span<const zedaridev::FormulaExpr> arguments, std::int64_t sheet);
    // CHOOSE's argument by its index, read as one value: "#VALUE!" for an index out of range.
    Choice chooseByIndex(std::span<const zedaridev::FormulaExpr> arguments, std::int64_t sheet);
    Value callAndOr(bool isAnd, std::span<const zedaridev::FormulaExpr> arguments,
                    std::int64_t sheet);
    // How AND, OR and XOR read a value that is no error: blanks and texts of a reference
    // argument take no part; elsewhere a blank is FALSE; a Boolean, a number, a date or time
    // and the texts "TRUE" and "FALSE" in any letter case give their truth; anything else is
    // invalid, which makes the function "#VALUE!".
    enum class Truth : std::uint8_t { skipped, no, yes, invalid };
    Truth logicalTruth(const Value &value, bool reference) const;
    Value callXor(const std::vector<FormulaArray> &arrays,
                  std::span<const zedaridev::FormulaExpr> arguments) const;

    // The arguments one basic call collects: the top of `m_arguments` from the frame's start,
    // dropped when the frame ends (a nested call's frame sits above and ends first).
    class ArgumentFrame {
    public:
        explicit ArgumentFrame(detail::ArgumentStack &stack) noexcept
            : m_stack(stack)
            , m_base(stack.size()) {}
        ~ArgumentFrame() { m_stack.popTo(m_base); }
        ArgumentFrame(const ArgumentFrame &) = delete;
        ArgumentFrame &operator=(const ArgumentFrame &) = delete;
        // The function may take the values apart: the frame owns them and drops them after.
        std::span<Value> values() const noexcept { return m_stack.valuesFrom(m_base); }

    private:
        detail::ArgumentStack &m_stack;
        std::size_t m_base;
    };

    // Function calls: the library's two entries.
    FormulaArray callFunction(FunctionId id, std::span<const zedaridev::FormulaExpr> arguments,
                              std::int64_t sheet);
    Value callBasicFunction(std::optional<FunctionId> id,
                            std::span<const zedaridev::FormulaExpr> arguments,
                            std::int64_t sheet);

    // Counting, statistics and reference shapes (AggregateFunctions.cpp).
    Value callAggregate(FunctionId id, std::span<const zedaridev::FormulaExpr> arguments,
                        std::int64_t sheet);
    FormulaArray callRowColumn(FunctionId id, std::span<const zedaridev::FormulaExpr> arguments,
                               std::int64_t sheet);
    FormulaArray callShapeOfValues(FunctionId id, const std::vector<FormulaArray> &arrays) const;
    std::optional<FormulaArray>
    callStatistics(FunctionId id, const std::vector<FormulaArray> &arrays,
                   std::span<const zedaridev::FormulaExpr> arguments, std::int64_t sheet);
    // The numbers of the statistics of `id`: cells and array elements give their numbers only;
    // one value typed or computed in the formula also a blank as 0, a Boolean and numeric
    // text. None when such a text reads as no number ("#VALUE!").
    std::optional<std::vector<double>>
    argumentNumbers(FunctionId id, const std::vector<FormulaArray> &arrays,
                    std::span<const zedaridev::FormulaExpr> arguments, std::int64_t sheet);
    // A reference, a range, or a defined name or call that gives cells (evaluated to find out).
    bool isCellArgument(const zedaridev::FormulaExpr &argument, std::int64_t sheet);
    // Whether an aggregate's argument that gives no cells is one value typed or computed in the
    // formula, which is read as a number (text parsed, a Boolean 1 or 0), rather than an array
    // whose elements give their numbers only: literals, operators and calls over values, and
    // the value a choosing function hands on, unless an array can reach them. `intersecting`:
    // the formula reads the argument at its own cell, so an operator over ranges gives one
    // value. Evaluates nothing.
    bool isTypedValue(const zedaridev::FormulaExpr &argument, std::int64_t sheet, bool intersecting,
                      std::size_t depth = 0);
    // Calls visit(row, column, value) for every non-blank cell of the area: stored cells in row
    // order, then the spilled values inside it, without the array-size bound. False when the
    // query is unwinding.
    template <typename Visit>
    bool visitAreaValues(const ReferenceArea &area, Visit &&visit);

    // SUMIF, COUNTIF, AVERAGEIF, their IFS forms, MINIFS and MAXIFS, over the positions where
    // some area holds a stored or spilled value; the others are settled by arithmetic
    // (ConditionalAggregates.cpp).
    FormulaArray callConditionalAggregate(FunctionId id,
                                          std::span<const zedaridev::FormulaExpr> arguments,
                                          std::int64_t sheet);
    // The cells of one area that meet the criterion, counted; none when the query unwinds.
    std::optional<std::int64_t> countMatching(const ReferenceArea &area,
                                              const CompiledCriterion &criterion);
    // Appends the positions (row-major offsets) of the area's cells that hold a stored value or
    // lie in a spill, ascending. False when the query unwinds.
    bool candidatePositions(const ReferenceArea &area, std::vector<std::int64_t> &positions);
    // VLOOKUP, HLOOKUP, MATCH, XMATCH and XLOOKUP (LookupFunctions.cpp): reads references as
    // cells, through the session's lookup indexes, and other arguments as arrays.
    struct LookupCall;
    FormulaArray callLookupFunction(FunctionId id,
                                    std::span<const zedaridev::FormulaExpr> arguments,
                                    std::int64_t sheet);
    // The values of a rectangle, row by row (blanks as none), spills placed first; without the
    // array-size bound, which callers check.
    std::vector<Value> areaValues(std::int64_t sheet, const zedaridev::CellRange &range);
    // The values the calculation keeps for a range of two cell references, the same that
    // `evaluateMatrix` gives for it, when a read of that range was kept; null otherwise.
    const std::vector<Value> *keptRangeValues(const zedaridev::FormulaExpr &node,
                                              std::int64_t sheet);

    // Math, text and information functions (MathTextFunctions.cpp). The basic ones own the
    // collected values: a text that nothing else shares is reworked in place into the result.
    Value callBasicMathText(FunctionId id, std::span<Value> values) const;
    std::optional<FormulaArray> callMathText(FunctionId id, const std::vector<FormulaArray> &arrays,
                                             std::span<const zedaridev::FormulaExpr> arguments)
        const;
    // MOD and QUOTIENT of two values that hold no error.
    Value modOrQuotient(FunctionId id, const Value &dividend, const Value &divisor) const;
    // MOD or QUOTIENT in a cell, without arrays when both arguments are given and give one value
    // each; the general path otherwise.
    Value modOrQuotientCall(FunctionId id, std::span<const zedaridev::FormulaExpr> arguments,
                            std::int64_t sheet);
    FormulaArray callInformation(FunctionId id, const std::vector<FormulaArray> &arrays,
                                 std::span<const zedaridev::FormulaExpr> arguments) const;

    // IF, IFERROR and IFNA, element by element over array conditions (ConditionalMatrix.cpp).
    FormulaArray evaluateConditionalMatrix(FunctionId id,
                                           std::span<const zedaridev::FormulaExpr> arguments,
                                           std::int64_t sheet);
    // Their value in one cell, `evaluateConditionalMatrix(...).first()`, without arrays when the
    // condition is one value.
    Value conditionalValue(FunctionId id, std::span<const zedaridev::FormulaExpr> arguments,
                           std::int64_t sheet);
    // What a condition of one value chooses.
    Choice chooseConditional(FunctionId id, const Value &condition,
                             std::size_t argumentCount) const;

    // Name keys for the visiting list, of the kinds below. A kind is one letter, so that the
    // key of a short name on an unnamed sheet fits a string's inline buffer.
    static constexpr std::string_view scalarName = "n";
    static constexpr std::string_view matrixName = "m";
    static constexpr std::string_view rangeName = "r";
    static constexpr std::string_view areaName = "a";
    std::string nameKey(std::string_view kind, const zedaridev::FormulaExpr &node,
                        std::int64_t sheet) const;
    bool nameVisiting(std::string_view key) const noexcept;
    // Whether a defined name or call may stand for cells, as far as can be told without
    // evaluating anything: a name is followed to its formula, and a call that may give a
    // reference (`mayGiveReference`) counts as one.
    bool namesCellsWithoutEvaluation(const zedaridev::FormulaExpr &expression, std::int64_t sheet);
    // Whether some sheet has a table of that name (letter case ignored).
    bool namesTable(std::string_view name) const;
    // A literal: a name that stands for one is evaluated without a key when no name is being
    // evaluated around it, since its evaluation reads no cell and no name that could lead back.
    static bool isConstant(const zedaridev::FormulaExpr &expression) noexcept;

    // Starts loading the formulas stored after a query's own cell, just found through the
    // sheet's finger, for the queries to come.
    void prefetchFollowingFormulas(const zedaridev::Cell &cell, std::int64_t sheet) const noexcept;
    // False when the sheet's anchors are listed and there are none, so that no spill can reach
    // any of its cells; checked before each cell's spill test, which most sheets never need.
    bool mayHoldSpills(std::int64_t sheet) const noexcept {
        const auto &listed = m_dynamicOrigins[static_cast<std::size_t>(sheet)];
        return !listed || !listed->empty();
    }
    // `spilledValue` for a cell whose slot says it is not covered: `known` is that slot as
    // found just before (null when the cell has none), so it need not be looked up again.
    Value spilledValueOfUncovered(std::uint64_t key, std::int64_t row, std::int64_t column,
                                  std::int64_t sheet, const zedaridev::CellValue *stored,
                                  const Slot *known);
    // Spill placement helpers.
    bool rectangleIsFree(std::int64_t sheet, zedaridev::CellRef anchor,
                         const zedaridev::CellRange &rectangle);
    Placement storedPlacement(std::uint64_t key, const Slot *slot) const;
    // Places a legacy array formula's result over its recorded range (see `isLegacyArrayFormula`).
    Placement legacyArrayPlacement(std::uint64_t key, std::int64_t sheet, zedaridev::CellRef anchor,
                                   const zedaridev::CellRange &range, const FormulaArray &result);
    // Whether the cell holds a legacy array formula; false for any other cell.
    bool holdsLegacyArrayFormula(std::int64_t sheet, zedaridev::CellRef cell) const;

    WorkbookSource m_workbook;
    std::int64_t m_sheetCount = 0;
    zedaridev::AbsoluteTime m_calculationDate;
    zedaridev::TimeZone m_timeZone;

    detail::CellMemo m_memo;
    std::vector<std::uint64_t> m_visitStack; // cells marked `visiting`, innermost last
    std::vector<std::uint64_t> m_pending;    // the work stack of put-off cells
    std::vector<std::string> m_nameKeys;     // names being evaluated
    std::vector<zedaridev::CellRef> m_positions;
    // An argument of an element-wise call that is not taken element by element is the same for
    // every element: its value, as one value and as an array, is kept here while the call runs,
    // so that VLOOKUP(A1:A1000,SORT(B1:C5000),2) sorts once. Innermost call last.
    struct SharedArgument {
        zedaridev::FormulaExpr expression;
        std::int64_t sheet = 0;
        zedaridev::CellRef position; // row 0 outside any cell
        std::optional<Value> scalar;
        std::optional<FormulaArray> matrix;
        bool evaluating = false;
    };
    std::vector<SharedArgument> m_sharedArguments;
    // The value of the shared argument at `index` kept in `slot`, which `evaluate` gives the
    // first time; a value cut short by a stop is returned but not kept.
    template <class T, class Evaluate>
    T sharedValue(std::size_t index, std::optional<T> SharedArgument::*slot, Evaluate &&evaluate);
    zedaridev::CellRef currentPosition() const noexcept {
        return m_positions.empty() ? zedaridev::CellRef() : m_positions.back();
    }
    detail::ArgumentStack m_arguments; // collected arguments of the basic calls under way
    // The left spines of the operator chains being folded, innermost on top.
    std::vector<const zedaridev::FormulaExpr *> m_spines;
    std::int64_t m_operations = 0;
    std::int64_t m_evaluatedCells = 0;
    int m_nativeDepth = 0;
    int m_cellDepth = 0;
    Stop m_stop = Stop::none;
    bool m_lastTripped = false;
    struct StaleState {
        std::function<StaleResults()> provider;
        std::optional<StaleResults> cells;
        bool everything = false;
    };
    std::shared_ptr<StaleState> m_stale;
    bool m_intersecting = false;
    std::uint64_t m_needed = 0;
    std::stop_token m_token;

    std::unordered_map<std::uint64_t, Placement> m_arrayMemo; // multi-value and empty results
    std::unordered_map<std::uint64_t, zedaridev::CellRef> m_spillOwners;
    // By sheet position, once the sheet's anchors are listed; every evaluated cell asks.
    std::vector<std::optional<std::vector<zedaridev::CellRef>>> m_dynamicOrigins;
    std::unordered_map<std::int64_t, std::map<zedaridev::CellRef, zedaridev::CellRange>>
        m_spillRanges;
    std::int64_t m_spilledValues = 0;
    // Never erased from: a resolution's address is what `resolveName` hands out.
    std::unordered_map<std::string, std::optional<NameResolution>> m_nameCache;
    std::string m_nameCacheKey;
    // Structured references by the sheet position they are seen from and their text: what the
    // text names, worked out once. Those whose cells depend on the cell they are seen from
    // (the current row, the cell's own table) keep their resolutions per cell, by the
    // target's number, row and column.
    struct StructuredTarget {
        std::uint64_t number = 0;
        std::optional<detail::StructuredReference> reference; // none: no structured reference
        const zedaridev::StructuredTable *table = nullptr;    // the named table, when found
        std::int64_t sheet = 0;                               // the table's sheet
        std::optional<NameResolution> resolution;             // when the cell does not matter
    };
    std::unordered_map<std::string, StructuredTarget> m_structuredTargets;
    std::unordered_map<std::uint64_t, std::optional<NameResolution>> m_structuredCells;
    // The last lookup `resolveName` made, by the sheet position it was seen from and the name's
    // text, and what it found: a column of formulas names one name over and over. It points
    // into `m_nameCache`, whose entries stay where they are when the context is moved (a
    // context is never copied: its memo cannot be).
    struct LastName {
        std::int64_t position = -1;
        std::string text;
        const NameResolution *resolution = nullptr;
    };
    LastName m_lastName;
    std::vector<std::optional<std::optional<zedaridev::CellRange>>> m_usedRanges;
    // A sheet's primary table and where the last lookup of a single cell in it ended. The
    // tables are the workbook's, which no context changes, so the pointers stay valid.
    struct CellReader {
        const zedaridev::Table *table = nullptr;
        zedaridev::Table::CellFinger finger;
    };
    std::vector<CellReader> m_cellReaders; // by sheet position
    // Where the last walk over an area of each sheet started, apart from the single cells'
    // fingers: a range copied down a column starts each walk one row below the last.
    std::vector<zedaridev::Table::CellFinger> m_areaFingers;
    // The sheet that `sheetPosition` last found by name, -1 before the first.
    mutable std::int64_t m_lastNamedSheet = -1;
    std::unordered_map<std::string, zedaridev::FormulaExpr> m_referenceTexts;
    detail::CountIndex m_countIndex;
    detail::RangeValueCache m_rangeValues;
    detail::LookupIndexes m_lookupIndexes;
    detail::WorkdayCalendarCache m_workdayCalendars;
};

} // namespace excelengine
