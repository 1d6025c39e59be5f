#include "ExcelEngine/evaluation/FormulaEvaluatorContext.h"

#include "ExcelEngine/evaluation/detail/ArrayShape.h"
#include "ExcelEngine/evaluation/detail/ErrorValues.h"
#include "ExcelEngine/evaluation/detail/FormulaNotes.h"
#include "ExcelEngine/evaluation/detail/NodeStack.h"
#include "ExcelEngine/evaluation/detail/StructuredReference.h"
#include "ExcelEngine/evaluation/detail/TextValues.h"
#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/formula/FormulaParser.h"
#include "ZedarIdev/sheet/Sheet.h"
#include "ZedarIdev/support/OperationCancellation.h"
#include "ZedarIdev/support/Unicode.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <utility>

namespace excelengine {

using detail::CellMemo;
using detail::ErrorValues;
using zedaridev::CellRange;
using zedaridev::CellRef;
using zedaridev::CellValue;
using zedaridev::Decimal;
using zedaridev::FormulaExpr;
using zedaridev::FormulaOp;
using Kind = FormulaExpr::Kind;
using Value = FormulaEvaluator::Value;

namespace {

// Past these native depths a cell's evaluation is put off to the work stack; each cell costs a
// few frames per level of its own formula, so both together keep the stack shallow.
constexpr int putOffCellDepth = 48;
constexpr int putOffNativeDepth = 400;

// An operator chain's use of the context's spine stack: the entries it lists above `base` are
// dropped when the fold ends, however it ends.
class SpineFrame {
public:
    explicit SpineFrame(std::vector<const FormulaExpr *> &stack) noexcept
        : m_stack(stack)
        , m_base(stack.size()) {}
    ~SpineFrame() { m_stack.resize(m_base); }
    SpineFrame(const SpineFrame &) = delete;
    SpineFrame &operator=(const SpineFrame &) = delete;
    std::size_t base() const noexcept { return m_base; }

private:
    std::vector<const FormulaExpr *> &m_stack;
    std::size_t m_base;
};

bool inSheet(std::int64_t row, std::int64_t column) noexcept {
    return row >= 1 && row <= CellRef::rowLimit && column >= 1 && column <= CellRef::columnLimit;
}

void appendPosition(std::string &text, std::int64_t sheet) {
    // Most workbooks have fewer than ten sheets, and names are keyed by position on every use.
    if (sheet >= 0 && sheet < 10) {
        text += static_cast<char>('0' + sheet);
        return;
    }
    char digits[24];
    const auto end = std::to_chars(std::begin(digits), std::end(digits), sheet).ptr;
    text.append(digits, end);
}

std::string positionText(std::int64_t sheet) {
    std::string text;
    appendPosition(text, sheet);
    return text;
}

using detail::zeroNumber;

} // namespace

FormulaEvaluator::Context::Context(zedaridev::Workbook workbook,
                                   zedaridev::AbsoluteTime calculationDate,
                                   zedaridev::TimeZone timeZone)
    : Context(WorkbookSource(std::move(workbook)), calculationDate, std::move(timeZone)) {}

FormulaEvaluator::Context::Context(WorkbookSource workbook,
                                   zedaridev::AbsoluteTime calculationDate,
                                   zedaridev::TimeZone timeZone)
    : m_workbook(std::move(workbook))
    , m_calculationDate(calculationDate)
    , m_timeZone(std::move(timeZone)) {
    m_sheetCount = static_cast<std::int64_t>(this->workbook().sheets.size());
    m_usedRanges.resize(this->workbook().sheets.size());
    m_dynamicOrigins.resize(this->workbook().sheets.size());
    m_cellReaders.reserve(this->workbook().sheets.size());
    for (const zedaridev::Sheet &sheet : this->workbook().sheets)
        m_cellReaders.push_back({&sheet.primaryTable(), {}});
    m_areaFingers.resize(this->workbook().sheets.size());
}

FormulaEvaluator::Context FormulaEvaluator::Context::sharing(
    const zedaridev::Workbook &workbook, zedaridev::AbsoluteTime calculationDate,
    zedaridev::TimeZone timeZone) {
    return Context(WorkbookSource(&workbook), calculationDate, std::move(timeZone));
}

std::size_t FormulaEvaluator::Context::memoryBytes() const noexcept {
    std::size_t bytes = m_memo.memoryBytes();
    bytes += m_arrayMemo.size() * (sizeof(Placement) + 32);
    for (const auto &[key, placement] : m_arrayMemo)
        bytes += placement.array.values.capacity() * sizeof(Value);
    for (const auto &list : m_dynamicOrigins)
        if (list)
            bytes += list->capacity() * sizeof(CellRef);
    for (const auto &[sheet, ranges] : m_spillRanges)
        bytes += ranges.size() * (sizeof(CellRef) + sizeof(CellRange) + 48);
    bytes += m_nameCache.size() * 96;
    bytes += m_structuredTargets.size() * (sizeof(StructuredTarget) + 96)
             + m_structuredCells.size() * 96;
    bytes += m_countIndex.bytes();
    bytes += m_rangeValues.bytes();
    bytes += m_lookupIndexes.memoryBytes();
    bytes += m_workdayCalendars.bytes();
    return bytes;
}

// ---- Queries ---------------------------------------------------------------------------------

template <typename Body>
bool FormulaEvaluator::Context::runQuery(Body &&body) noexcept {
    m_operations = 0;
    m_stop = Stop::none;
    try {
        m_token = zedaridev::OperationCancellation::current().token;
        if (m_token.stop_requested())
            trip();
        while (m_stop == Stop::none) {
            if (m_pending.empty()) {
                body();
                if (m_stop == Stop::none)
                    break;
            } else {
                // The put-off cell is re-entered as if fresh; the cells it is waiting for stay
                // marked, so a chain that leads back to them is a cycle.
                const std::uint64_t key = m_pending.back();
                m_memo.find(key)->clear(CellMemo::visiting);
                evaluateCell(CellMemo::rowOf(key), CellMemo::columnOf(key), CellMemo::sheetOf(key));
                if (m_stop == Stop::none) {
                    m_pending.pop_back();
                    renewBudget();
                    continue;
                }
                m_memo.find(key)->set(CellMemo::visiting);
            }
            if (m_stop == Stop::tripped)
                break;
            m_stop = Stop::none;
            m_pending.push_back(m_needed);
            memoSlot(m_needed).set(CellMemo::visiting);
            renewBudget();
        }
    } catch (...) {
        // Only allocation failures reach here: the evaluator itself never throws.
        trip();
    }
    const bool tripped = m_stop == Stop::tripped;
    if (tripped)
        resetAfterFailure();
    m_stop = Stop::none;
    m_lastTripped = tripped;
    return !tripped;
}

void FormulaEvaluator::Context::renewBudget() noexcept {
    // Each push puts off a cell not yet on the work stack, and each pop settles one for good,
    // so a query takes at most twice as many of these turns as there are formula cells: the
    // step budget, renewed at each, still bounds the query while a running total down a
    // million rows costs its steps once. The stop token is read here too, as a turn can take
    // fewer steps than the interval at which `enterStep` reads it.
    m_operations = 0;
    if (m_token.stop_requested())
        trip();
}

void FormulaEvaluator::Context::resetAfterFailure() noexcept {
    for (const std::uint64_t key : m_visitStack)
        if (Slot *slot = m_memo.find(key))
            slot->clear(CellMemo::visiting);
    for (const std::uint64_t key : m_pending)
        if (Slot *slot = m_memo.find(key))
            slot->clear(CellMemo::visiting);
    m_visitStack.clear();
    m_pending.clear();
    m_nameKeys.clear();
    m_positions.clear();
    m_arguments.clear();
    m_spines.clear();
    m_nativeDepth = 0;
    m_cellDepth = 0;
}

void FormulaEvaluator::Context::prefetchFollowingFormulas(const zedaridev::Cell &cell,
                                                          std::int64_t sheet) const noexcept {
    // A caller that asks many formulas mostly asks them in the order the table keeps them, and
    // a formula read for the first time misses the cache at its box, then its root, one after
    // the other. Each query starts loading the box of the formula two places ahead and the root
    // of the next, whose box the query before asked for, so that by its own query a formula has
    // both in hand; the call at the root fetches its operands as it starts. (A third step for
    // the operands cost more instructions than it saved waiting.)
    const auto startLoading = [](std::size_t distance, const zedaridev::Cell &next) {
        const CellValue &formula = *next.value();
        if (distance == 2)
            formula.prefetchFormula();
        else
            formula.formulaExpression()->prefetch();
    };
    const CellReader &reader = m_cellReaders[static_cast<std::size_t>(sheet)];
    reader.table->forFormulasAfter(cell, reader.finger, 2, startLoading);
}

Value FormulaEvaluator::Context::queryCell(std::int64_t row, std::int64_t column,
                                           std::int64_t sheet) noexcept {
    Value result;
    if (!runQuery([&] { result = evaluateCell(row, column, sheet); }))
        result = fileValue(row, column, sheet);
    return result; // one value on every path, made in the caller's place
}

Value FormulaEvaluator::Context::fileValue(std::int64_t row, std::int64_t column,
                                           std::int64_t sheet) const {
    if (sheet >= 0 && sheet < sheetCount() && inSheet(row, column)) {
        if (const zedaridev::Cell *cell = sheetAt(sheet).primaryTable().storedCell(row, column)) {
            if (const CellValue *stored = cell->value()) {
                if (stored->kind() != CellValue::Kind::formula)
                    return *stored;
                if (const CellValue *cached = trustedResult(sheet, CellRef(row, column), *stored))
                    return *cached;
            }
        }
    }
    return ErrorValues::num();
}

void FormulaEvaluator::Context::setStaleResults(std::function<StaleResults()> provider) {
    m_stale = std::make_shared<StaleState>();
    m_stale->provider = std::move(provider);
}

const CellValue *FormulaEvaluator::Context::trustedResult(std::int64_t sheet, CellRef cell,
                                                          const CellValue &formula) const noexcept {
    const CellValue *cached = formula.cachedValue();
    if (!cached || !m_stale)
        return cached;
    StaleState &stale = *m_stale;
    if (!stale.cells && !stale.everything) {
        try {
            stale.cells = stale.provider();
        } catch (...) {
            stale.everything = true;
        }
    }
    if (stale.everything)
        return nullptr;
    const StaleResults &cells = *stale.cells;
    const auto index = static_cast<std::size_t>(sheet);
    return index < cells.size() && cells[index].contains(cell) ? nullptr : cached;
}

Value FormulaEvaluator::Context::queryScalar(const FormulaExpr &expression, std::int64_t sheet,
                                             std::optional<CellRef> position) noexcept {
    Value result;
    const bool finished = runQuery([&] {
        if (!position) {
            result = evaluateScalar(expression, sheet);
            return;
        }
        // At a cell the expression is a formula of one value there, as a legacy formula is.
        const IntersectionFrame frame(*this, /*intersecting=*/true);
        m_positions.push_back(*position);
        result = evaluateScalar(expression, sheet);
        m_positions.pop_back();
    });
    if (finished)
        return result;
    return ErrorValues::num();
}

FormulaArray FormulaEvaluator::Context::queryMatrix(const FormulaExpr &expression,
                                                    std::int64_t sheet,
                                                    std::optional<CellRef> position,
                                                    const Value &fallback) noexcept {
    FormulaArray result;
    const bool finished = runQuery([&] {
        if (position)
            m_positions.push_back(*position);
        result = evaluateMatrix(expression, sheet);
        if (position)
            m_positions.pop_back();
    });
    if (finished)
        return result;
    try {
        return FormulaArray::single(fallback);
    } catch (...) {
        return FormulaArray{};
    }
}

FormulaEvaluator::Context::Placement
FormulaEvaluator::Context::queryPlacement(std::int64_t row, std::int64_t column,
                                          std::int64_t sheet) noexcept {
    Placement result;
    if (runQuery([&] { result = spillPlacement(row, column, sheet); }))
        return result;
    try {
        Value fallback = ErrorValues::num();
        if (const zedaridev::Cell *cell = sheetAt(sheet).primaryTable().storedCell(row, column))
            if (const CellValue *stored = cell->value())
                if (const CellValue *cached = trustedResult(sheet, CellRef(row, column), *stored))
                    fallback = *cached;
        return Placement{FormulaArray::single(fallback), std::nullopt};
    } catch (...) {
        return Placement{};
    }
}

// ---- Limits ----------------------------------------------------------------------------------

bool FormulaEvaluator::Context::checkStep() noexcept {
    // A limit trips first; a step within them reads the token only every so many steps.
    if (m_operations > maxOperations || m_nativeDepth > maxNativeDepth
        || (m_operations % cancellationInterval == 0 && m_token.stop_requested())) {
        trip();
        return false;
    }
    return true;
}

bool FormulaEvaluator::Context::mustPutOff() const noexcept {
    return m_cellDepth >= putOffCellDepth || m_nativeDepth >= putOffNativeDepth;
}

void FormulaEvaluator::Context::putOff(std::uint64_t key) noexcept {
    m_stop = Stop::deferred;
    m_needed = key;
}

// ---- Sheets ----------------------------------------------------------------------------------

const zedaridev::Sheet &FormulaEvaluator::Context::sheetAt(std::int64_t sheet) const noexcept {
    return workbook().sheets[static_cast<std::size_t>(sheet)];
}

std::optional<std::int64_t>
FormulaEvaluator::Context::sheetPosition(const std::optional<std::string> &name,
                                         std::int64_t current) const noexcept {
    if (!name)
        return current;
    // Formulas that name a sheet mostly name the same one, such as a lookup table's.
    if (m_lastNamedSheet >= 0 && *name == sheetAt(m_lastNamedSheet).name)
        return m_lastNamedSheet;
    const auto index = workbook().sheets.indexOfSheet(*name);
    if (!index)
        return std::nullopt;
    m_lastNamedSheet = static_cast<std::int64_t>(*index);
    return m_lastNamedSheet;
}

const std::optional<CellRange> &FormulaEvaluator::Context::usedRange(std::int64_t sheet) {
    auto &slot = m_usedRanges[static_cast<std::size_t>(sheet)];
    if (!slot)
        slot = sheetAt(sheet).usedRange();
    return *slot;
}

FormulaEvaluator::Context::Slot &
FormulaEvaluator::Context::memoSlotOutsideArrays(std::uint64_t key) {
    const std::int64_t sheet = CellMemo::sheetOf(key);
    if (!m_memo.isPlaced(sheet)) {
        const MemoLayout layout = laidOutArea(sheet);
        m_memo.placeSheet(sheet, layout.area, layout.columns);
    }
    return m_memo.findOrInsert(key);
}

FormulaEvaluator::Context::MemoLayout FormulaEvaluator::Context::laidOutArea(std::int64_t sheet) {
    const auto &range = usedRange(sheet);
    if (!range)
        return {};
    // The memo's array has a slot for every cell of the rectangle, blank or not; where at least
    // half of them are stored, that costs about what a hash table's empty slots would.
    const std::int64_t maxRow = std::min(range->maxRow, CellRef::rowLimit);
    const std::int64_t maxColumn = std::min(range->maxColumn, CellRef::columnLimit);
    if (range->minRow > maxRow || range->minColumn > maxColumn)
        return {};
    const CellRange area(range->minRow, range->minColumn, maxRow, maxColumn);
    const zedaridev::Table &table = sheetAt(sheet).primaryTable();
    const std::uint64_t stored = table.storedCellCount();
    const auto rows = static_cast<std::uint64_t>(maxRow - range->minRow + 1);
    const auto width = static_cast<std::uint64_t>(maxColumn - range->minColumn + 1);
    if (rows * width <= 2 * stored)
        return {area, {}};
    // Columns of stored cells may still be full where blank columns lie between them; one pass
    // over the stored cells finds which columns hold any.
    if (rows > 2 * stored)
        return {};
    std::vector<bool> used(static_cast<std::size_t>(width), false);
    std::uint64_t usedCount = 0;
    table.forEachStoredCell([&](std::int64_t, std::int64_t column, const zedaridev::Cell &) {
        if (column < area.minColumn || column > area.maxColumn)
            return;
        const auto at = static_cast<std::size_t>(column - area.minColumn);
        if (!used[at]) {
            used[at] = true;
            ++usedCount;
        }
    });
    if (rows * usedCount > 2 * stored)
        return {};
    MemoLayout layout{area, {}};
    layout.columns.reserve(static_cast<std::size_t>(usedCount));
    for (std::size_t at = 0; at < used.size(); ++at)
        if (used[at])
            layout.columns.push_back(area.minColumn + static_cast<std::int64_t>(at));
    return layout;
}

// ---- Cells -----------------------------------------------------------------------------------

Value FormulaEvaluator::Context::evaluateCell(std::int64_t row, std::int64_t column,
                                              std::int64_t sheet) {
    if (m_stop != Stop::none)
        return std::nullopt;
    if (sheet < 0 || sheet >= sheetCount() || !inSheet(row, column))
        return ErrorValues::ref();
    const std::uint64_t key = CellMemo::key(sheet, row, column);
    // Nearly every cell is asked for the first time, so its slot is made at once: one lookup
    // where finding it missing and then making it took two.
    Slot *found = &memoSlot(key);
    // A covered cell always has its value.
    if (found->has(CellMemo::hasValue))
        return found->value();
    if (found->has(CellMemo::isBlank))
        return std::nullopt;
    const zedaridev::Cell *cell = storedCell(sheet, row, column);
    if (m_cellDepth == 0 && cell != nullptr)
        prefetchFollowingFormulas(*cell, sheet);
    const CellValue *stored = cell ? cell->value() : nullptr;
    if (mayHoldSpills(sheet)) {
        Value spilled = spilledValueOfUncovered(key, row, column, sheet, stored, found);
        if (m_stop != Stop::none)
            return std::nullopt;
        if (spilled)
            return spilled;
        // Listing the anchors and placing their spills may have moved a hashed slot; it is
        // found again, or made again should the placing have dropped it. A value a spill
        // left behind is now blank.
        found = &memoSlot(key);
        if (found->has(CellMemo::isBlank))
            return std::nullopt;
    }

    Slot &slot = *found;
    if (slot.has(CellMemo::visiting))
        return ErrorValues::circ();
    if (!stored) {
        ++m_evaluatedCells;
        slot.set(CellMemo::isBlank);
        return std::nullopt;
    }
    if (stored->kind() != CellValue::Kind::formula) {
        ++m_evaluatedCells;
        slot.borrow(*stored);
        return *stored;
    }
    if (mustPutOff()) {
        putOff(key);
        return std::nullopt;
    }
    return evaluateFormulaCell(slot, key, CellRef(row, column), sheet, *stored);
}

// The one value returned on every path is made in the caller's place (the same holds for the
// two functions below): each formula's result would otherwise be moved once more per step.
Value FormulaEvaluator::Context::evaluateFormulaCell(Slot &slot, std::uint64_t key, CellRef cell,
                                                     std::int64_t sheet, const CellValue &formula) {
    m_visitStack.push_back(key);
    m_positions.push_back(cell);
    // Nothing was inserted since `slot` was found, so it is still the cell's.
    slot.set(CellMemo::visiting);
    const bool mayMove = m_memo.isHashed(&slot);
    ++m_evaluatedCells;
    ++m_cellDepth;
    Value result = evaluateStoredFormula(key, formula, sheet, cell);
    --m_cellDepth;
    m_positions.pop_back();
    m_visitStack.pop_back();
    Slot &after = mayMove ? *m_memo.find(key) : slot;
    after.clear(CellMemo::visiting);
    if (m_stop != Stop::none) {
        result.reset();
        return result;
    }
    if (result)
        after.assign(*result);
    else
        after.set(CellMemo::isBlank);
    // A settled cell is settled for the session, so the budget bounds the steps between two
    // settled cells: a total over a long column of formulas finishes as the column would
    // cell by cell, while one runaway formula still trips it. The remainder keeps the stop
    // token read every so many steps however few each cell takes.
    m_operations %= cancellationInterval;
    return result;
}

Value FormulaEvaluator::Context::evaluateStoredFormula(std::uint64_t, const CellValue &formula,
                                                       std::int64_t sheet, CellRef cell) {
    const FormulaExpr &expression = *formula.formulaExpression();
    // What the evaluator cannot calculate shows the file's value, while it is current.
    if (!isSupported(expression, sheet)) {
        const CellValue *cached = trustedResult(sheet, cell, formula);
        return cached ? Value(*cached) : Value(ErrorValues::name());
    }
    // A formula read from a file without the array mark takes one value of each range where
    // one value is needed.
    const IntersectionFrame frame(*this, isLegacyFormula(sheet, cell, formula));
    return shownResult(evaluateScalar(expression, sheet), sheet, cell, formula);
}

Value FormulaEvaluator::Context::shownResult(Value result, std::int64_t sheet, CellRef cell,
                                             const CellValue &formula) const {
    if (m_stop != Stop::none)
        result.reset();
    else if (!result)
        result = zeroNumber();
    else if (result->kind() == CellValue::Kind::error && result->textView() == "#NAME?") {
        if (const CellValue *cached = trustedResult(sheet, cell, formula))
            result = *cached;
    } else {
        detail::keepInDoubleRange(result);
    }
    return result;
}

namespace {

// A cached value marks a formula built in memory as one the file stored.
bool isStoredByFile(const CellValue &formula) noexcept {
    return formula.formulaOrigin() == zedaridev::CellValue::FormulaOrigin::file
           || formula.cachedValue();
}

} // namespace

bool FormulaEvaluator::Context::isLegacyFormula(std::int64_t sheet, CellRef cell,
                                                const CellValue &formula) const {
    if (!isStoredByFile(formula))
        return false;
    const zedaridev::Table &table = sheetAt(sheet).primaryTable();
    return !table.dynamicArrayOrigins().contains(cell) && !table.arrayFormulas().contains(cell);
}

bool FormulaEvaluator::Context::isLegacyArrayFormula(std::int64_t sheet, CellRef cell,
                                                     const CellValue &formula) const {
    if (!isStoredByFile(formula))
        return false;
    const zedaridev::Table &table = sheetAt(sheet).primaryTable();
    if (!table.arrayFormulas().contains(cell) || table.dynamicArrayOrigins().contains(cell))
        return false;
    // An anchor with cell metadata is taken for a dynamic array, as a save takes it, even where
    // the metadata is not one the reader recognises.
    const auto &metadata = table.xlsxCellMetadata();
    const auto entry = metadata.find(cell);
    return entry == metadata.end() || !entry->second.cell;
}

template <class T, class Evaluate>
T FormulaEvaluator::Context::sharedValue(std::size_t index,
                                         std::optional<T> SharedArgument::*slot,
                                         Evaluate &&evaluate) {
    // Indexed anew after `evaluate`, which may add arguments of inner calls.
    if (!(m_sharedArguments[index].*slot)) {
        m_sharedArguments[index].evaluating = true;
        T value = evaluate();
        m_sharedArguments[index].evaluating = false;
        if (m_stop != Stop::none)
            return value;
        m_sharedArguments[index].*slot = std::move(value);
    }
    return *(m_sharedArguments[index].*slot);
}

// ---- Scalars ---------------------------------------------------------------------------------

Value FormulaEvaluator::Context::evaluateScalar(const FormulaExpr &expression, std::int64_t sheet) {
    if (const Refusal refusal = enterNode(sheet); refusal != Refusal::none)
        return refusal == Refusal::badSheet ? Value(ErrorValues::ref()) : std::nullopt;
    if (!m_sharedArguments.empty()) [[unlikely]]
        if (const auto shared = sharedArgument(expression, sheet))
            return sharedValue(*shared, &SharedArgument::scalar,
                               [&] { return evaluateScalar(expression, sheet); });
    const NativeFrame frame(m_nativeDepth);
    switch (expression.kind()) {
    case Kind::number:
        return expression.numberCellValue();
    case Kind::string:
        return expression.textCellValue(); // the literal's one text box, shared
    case Kind::boolean:
        return CellValue::boolean(expression.booleanValue());
    case Kind::error:
        return ErrorValues::of(expression.textValue());
    case Kind::ref: {
        const CellRef &cell = expression.cell();
        if (!expression.mayNameSheet())
            return evaluateCell(cell.row, cell.column, sheet);
        const auto position = sheetPosition(expression.sheet(), sheet);
        if (!position)
            return ErrorValues::ref();
        return evaluateCell(cell.row, cell.column, *position);
    }
    case Kind::range:
        return scalarOfRange(expression, sheet);
    case Kind::name:
        return evaluateName(expression, sheet);
    case Kind::unary:
        return evaluateUnary(expression, sheet);
    case Kind::binary:
        return evaluateBinary(expression, sheet);
    case Kind::call: {
        // A basic call, which most are, is handed its arguments from here without a frame of
        // `evaluateCall` between.
        const auto id = functionOfCall(expression);
        if (!id || !hasFunctionFlag(*id, FunctionFlag::extended))
            return callBasicFunction(id, expression.arguments(), sheet);
        return evaluateCall(expression, sheet);
    }
    case Kind::array: {
        const auto &rows = expression.rows();
        if (rows.empty() || rows.front().empty())
            return std::nullopt;
        return evaluateScalar(rows.front().front(), sheet);
    }
    case Kind::column:
    case Kind::row:
    case Kind::unparsed:
        return ErrorValues::name();
    case Kind::missing:
        return std::nullopt;
    }
    return std::nullopt;
}

std::string FormulaEvaluator::Context::nameKey(std::string_view kind, const FormulaExpr &node,
                                               std::int64_t sheet) const {
    std::string key(kind);
    if (node.sheet() && kind != scalarName)
        key += *node.sheet();
    else
        key += positionText(sheet);
    key += ':';
    key += zedaridev::caseFolded(node.textValue());
    return key;
}

bool FormulaEvaluator::Context::isConstant(const FormulaExpr &expression) noexcept {
    switch (expression.kind()) {
    case Kind::number:
    case Kind::string:
    case Kind::boolean:
    case Kind::error:
        return true;
    default:
        return false;
    }
}

bool FormulaEvaluator::Context::nameVisiting(std::string_view key) const noexcept {
    return std::find(m_nameKeys.begin(), m_nameKeys.end(), key) != m_nameKeys.end();
}

Value FormulaEvaluator::Context::evaluateName(const FormulaExpr &node, std::int64_t sheet) {
    const auto position = sheetPosition(node.sheet(), sheet);
    if (!position)
        return ErrorValues::ref();
    const bool outermost = m_nameKeys.empty();
    // A structured reference stands for cells and never leads to a name, so it needs no key:
    // a cycle through cells is the memo's to find.
    const bool structured = detail::isStructuredReference(node.textValue());
    const NameResolution *resolved =
        outermost || structured ? resolveName(node.textValue(), node.sheet(), sheet) : nullptr;
    if (resolved && (structured || isConstant(resolved->expression)))
        return evaluateScalar(resolved->expression, resolved->sheet);
    std::string key = nameKey(scalarName, node, *position);
    if (nameVisiting(key))
        return ErrorValues::circ();
    m_nameKeys.push_back(std::move(key));
    if (!outermost)
        resolved = resolveName(node.textValue(), node.sheet(), sheet);
    Value result = ErrorValues::name();
    if (resolved)
        result = evaluateScalar(resolved->expression, resolved->sheet);
    m_nameKeys.pop_back();
    return result;
}

Value FormulaEvaluator::Context::evaluateUnary(const FormulaExpr &node, std::int64_t sheet) {
    const Value operand = evaluateScalar(node.operand(), sheet);
    if (m_stop != Stop::none)
        return std::nullopt;
    return applyUnary(node.op(), operand);
}

Value FormulaEvaluator::Context::evaluateBinary(const FormulaExpr &node, std::int64_t sheet) {
    if (node.left().kind() != Kind::binary) {
        const Value left = evaluateScalar(node.left(), sheet);
        const Value right = evaluateScalar(node.right(), sheet);
        if (m_stop != Stop::none)
            return std::nullopt;
        return applyBinary(node.op(), left, right);
    }
    // A long operator chain (A1+A2+...+An) is a left spine: fold it from the bottom instead of
    // descending one frame per operator. The spine is listed on the context's stack, above the
    // spines of the chains folded around this one, so a chain allocates no list of its own.
    const SpineFrame frame(m_spines);
    const std::size_t base = frame.base();
    m_spines.push_back(&node);
    while (m_spines.back()->left().kind() == Kind::binary)
        m_spines.push_back(&m_spines.back()->left());
    Value accumulated = evaluateScalar(m_spines.back()->left(), sheet);
    // Folds inside the operands list above this spine and end first, so its entries stay put;
    // they are read by position because the stack may move when it grows.
    for (std::size_t i = m_spines.size(); i-- > base;) {
        if (i != base && !enterStep())
            return std::nullopt;
        const Value right = evaluateScalar(m_spines[i]->right(), sheet);
        if (m_stop != Stop::none)
            return std::nullopt;
        accumulated = applyBinary(m_spines[i]->op(), accumulated, right);
    }
    return accumulated;
}

Value FormulaEvaluator::Context::evaluateCall(const FormulaExpr &node, std::int64_t sheet) {
    const auto id = functionOfCall(node);
    if (!id || !hasFunctionFlag(*id, FunctionFlag::extended))
        return callBasicFunction(id, node.arguments(), sheet);
    // A cell shows the first value of the call's array; the conditionals, the working-day
    // functions, MOD and QUOTIENT give it without one.
    switch (*id) {
    case FunctionId::if_:
    case FunctionId::iferror:
    case FunctionId::ifna:
        return conditionalValue(*id, node.arguments(), sheet);
    case FunctionId::ifs:
    case FunctionId::switch_: {
        const Choice choice = *id == FunctionId::ifs ? chooseIfs(node.arguments(), sheet)
                                                     : chooseSwitch(node.arguments(), sheet);
        return unwinding() ? std::nullopt : valueOfChoice(choice, node.arguments(), sheet);
    }
    case FunctionId::networkdays:
    case FunctionId::networkdaysIntl:
    case FunctionId::workday:
    case FunctionId::workdayIntl:
        return callWorkingDayFunction(*id, node.arguments(), sheet);
    case FunctionId::mod:
    case FunctionId::quotient:
        return modOrQuotientCall(*id, node.arguments(), sheet);
    default:
        return callFunction(*id, node.arguments(), sheet).first();
    }
}

// ---- Names -----------------------------------------------------------------------------------

const FormulaEvaluator::Context::NameResolution *
FormulaEvaluator::Context::resolveName(std::string_view name,
                                       const std::optional<std::string> &sheetName,
                                       std::int64_t currentSheet, std::optional<CellRef> seenFrom) {
    if (detail::isStructuredReference(name)) {
        if (!seenFrom && !m_positions.empty())
            seenFrom = m_positions.back();
        return resolveStructuredReference(name, currentSheet, seenFrom);
    }
    const auto position = sheetPosition(sheetName, currentSheet);
    if (!position || *position < 0 || *position >= sheetCount())
        return nullptr;
    if (m_lastName.position == *position && m_lastName.text == name)
        return m_lastName.resolution;
    const auto remember = [&](const std::optional<NameResolution> &kept) {
        // Forgotten first, so that a copy of the text that fails leaves no mixed entry.
        m_lastName.position = -1;
        m_lastName.text.assign(name);
        m_lastName.position = *position;
        m_lastName.resolution = kept ? &*kept : nullptr;
        return m_lastName.resolution;
    };
    // The lookup key is built in a kept buffer, so a known name costs no allocation.
    m_nameCacheKey.clear();
    appendPosition(m_nameCacheKey, *position);
    m_nameCacheKey += '\x1f';
    m_nameCacheKey += name;
    if (const auto found = m_nameCache.find(m_nameCacheKey); found != m_nameCache.end())
        return remember(found->second);
    std::string cacheKey = m_nameCacheKey;

    // The sheet's names first: one of exactly the same text hides the workbook's.
    const std::string *text = nullptr;
    for (const auto *names : {&*sheetAt(*position).definedNames, &*workbook().definedNames}) {
        for (const auto &[candidate, formula] : *names) {
            if (zedaridev::compareCaseInsensitive(candidate, name) == 0) {
                text = &formula;
                break;
            }
        }
        if (text)
            break;
    }
    std::optional<NameResolution> resolution;
    if (text) {
        try {
            resolution = NameResolution{
                zedaridev::FormulaParser::parse(*text, zedaridev::SheetFormat::xlsx), *position};
        } catch (const zedaridev::SheetError &) {
            // A name whose text does not parse is an unknown name.
        }
    } else if (namesTable(name)) {
        // A table's own name stands for its data rows, as Table[#Data] does.
        std::string data(name);
        data += "[#Data]";
        if (const NameResolution *rows = resolveStructuredReference(data, *position, std::nullopt))
            resolution = *rows;
    }
    return remember(m_nameCache.emplace(std::move(cacheKey), std::move(resolution)).first->second);
}

bool FormulaEvaluator::Context::namesCellsWithoutEvaluation(const FormulaExpr &expression,
                                                            std::int64_t sheet) {
    const FormulaExpr *target = &expression;
    for (std::size_t depth = 0; target->kind() == Kind::name; ++depth) {
        const NameResolution *resolved =
            depth < maxNameDepth ? resolveName(target->textValue(), target->sheet(), sheet)
                                 : nullptr;
        if (!resolved)
            return false;
        target = &resolved->expression;
        sheet = resolved->sheet;
    }
    if (target->kind() == Kind::call)
        return mayGiveReference(*target);
    std::vector<std::string> names;
    return (target->kind() == Kind::range
            && (target->left().kind() == Kind::call || target->right().kind() == Kind::call))
           || resolveReferenceArea(*target, sheet, names);
}

bool FormulaEvaluator::Context::namesTable(std::string_view name) const {
    for (std::int64_t s = 0; s < sheetCount(); ++s)
        for (const zedaridev::StructuredTable &table : *sheetAt(s).structuredTables)
            if (zedaridev::compareCaseInsensitive(table.displayName, name) == 0)
                return true;
    return false;
}

// ---- Reference areas -------------------------------------------------------------------------

std::optional<FormulaEvaluator::Context::ReferenceArea>
FormulaEvaluator::Context::resolveReferenceArea(const FormulaExpr &expression, std::int64_t sheet,
                                                std::vector<std::string> &visited) {
    const auto finishAt = [&](std::optional<std::int64_t> position, std::int64_t minRow,
                              std::int64_t minColumn, std::int64_t maxRow,
                              std::int64_t maxColumn) -> std::optional<ReferenceArea> {
        if (!position || *position < 0 || *position >= sheetCount())
            return std::nullopt;
        if (minRow < 1 || minColumn < 1 || maxRow > CellRef::rowLimit
            || maxColumn > CellRef::columnLimit)
            return std::nullopt;
        return ReferenceArea{*position, CellRange(minRow, minColumn, maxRow, maxColumn)};
    };
    const auto finish = [&](const std::optional<std::string> &sheetName, std::int64_t minRow,
                            std::int64_t minColumn, std::int64_t maxRow, std::int64_t maxColumn) {
        return finishAt(sheetPosition(sheetName, sheet), minRow, minColumn, maxRow, maxColumn);
    };
    switch (expression.kind()) {
    case Kind::ref: {
        const CellRef &cell = expression.cell();
        if (!expression.mayNameSheet())
            return finishAt(sheet, cell.row, cell.column, cell.row, cell.column);
        return finish(expression.sheet(), cell.row, cell.column, cell.row, cell.column);
    }
    case Kind::range: {
        const FormulaExpr &start = expression.left();
        const FormulaExpr &end = expression.right();
        // Most ranges join two cells, which need none of the steps below for whole rows and
        // columns, nor a sheet's name when neither names one.
        if (start.kind() == Kind::ref && end.kind() == Kind::ref) {
            std::optional<std::int64_t> position = sheet;
            if (start.mayNameSheet() || end.mayNameSheet()) {
                const FormulaExpr::Sheet &name = start.sheet();
                if (name != end.sheet())
                    return std::nullopt;
                position = sheetPosition(name, sheet);
            }
            const CellRef &a = start.cell();
            const CellRef &b = end.cell();
            return finishAt(position, std::min(a.row, b.row), std::min(a.column, b.column),
                            std::max(a.row, b.row), std::max(a.column, b.column));
        }
        if (start.kind() == Kind::call || end.kind() == Kind::call)
            return areaBetweenReferences(start, end, sheet, visited);
        const auto isEnd = [](const FormulaExpr &e) {
            return e.kind() == Kind::ref || e.kind() == Kind::row || e.kind() == Kind::column;
        };
        if (!isEnd(start) || !isEnd(end) || start.sheet() != end.sheet())
            return std::nullopt;
        const auto rowOf = [](const FormulaExpr &e) -> std::optional<std::int64_t> {
            if (e.kind() == Kind::ref)
                return e.cell().row;
            if (e.kind() == Kind::row)
                return e.index();
            return std::nullopt;
        };
        const auto columnOf = [](const FormulaExpr &e) -> std::optional<std::int64_t> {
            if (e.kind() == Kind::ref)
                return e.cell().column;
            if (e.kind() == Kind::column)
                return e.index();
            return std::nullopt;
        };
        const auto r1 = rowOf(start), r2 = rowOf(end);
        const auto c1 = columnOf(start), c2 = columnOf(end);
        if (r1.has_value() != r2.has_value() || c1.has_value() != c2.has_value())
            return std::nullopt;
        const std::int64_t minRow = r1 ? std::min(*r1, *r2) : 1;
        const std::int64_t maxRow = r1 ? std::max(*r1, *r2) : CellRef::rowLimit;
        const std::int64_t minColumn = c1 ? std::min(*c1, *c2) : 1;
        const std::int64_t maxColumn = c1 ? std::max(*c1, *c2) : CellRef::columnLimit;
        return finish(start.sheet(), minRow, minColumn, maxRow, maxColumn);
    }
    case Kind::name: {
        std::string key = positionText(sheet) + ":" + expression.textValue();
        if (visited.size() > 127 || std::find(visited.begin(), visited.end(), key) != visited.end())
            return std::nullopt;
        const auto resolved = resolveName(expression.textValue(), expression.sheet(), sheet);
        if (!resolved)
            return std::nullopt;
        if (resolved->expression.kind() != Kind::call) {
            visited.push_back(std::move(key));
            auto area = resolveReferenceArea(resolved->expression, resolved->sheet, visited);
            visited.pop_back();
            return area;
        }
        if (!mayGiveReference(resolved->expression))
            return std::nullopt;
        // A name built on a call that gives a reference (Regs = OFFSET(Amts,0,1)) may meet
        // itself again through the call's arguments, which are resolved afresh: the names whose
        // cells are being found are kept with those being evaluated.
        std::string areaKey = nameKey(areaName, expression, sheet);
        if (m_nameKeys.size() >= maxNameDepth || nameVisiting(areaKey))
            return std::nullopt;
        m_nameKeys.push_back(std::move(areaKey));
        Value error;
        auto area = referenceOfCall(resolved->expression, resolved->sheet, error);
        m_nameKeys.pop_back();
        return area;
    }
    case Kind::call: {
        if (!mayGiveReference(expression))
            return std::nullopt;
        Value error;
        return referenceOfCall(expression, sheet, error);
    }
    default:
        return std::nullopt;
    }
}

std::optional<FormulaEvaluator::Context::ReferenceArea>
FormulaEvaluator::Context::areaBetweenReferences(const FormulaExpr &start, const FormulaExpr &end,
                                                 std::int64_t sheet,
                                                 std::vector<std::string> &visited, Value *error) {
    // A1:INDEX(A1:A9,n), the usual range of variable length: each end is the reference it
    // stands for, and the range spans both on their one sheet.
    const auto endArea = [&](const FormulaExpr &e) -> std::optional<ReferenceArea> {
        if (e.kind() == Kind::call) {
            Value failure;
            auto area = referenceOfCall(e, sheet, failure);
            if (error && failure)
                *error = std::move(failure);
            return area;
        }
        if (e.kind() == Kind::ref || e.kind() == Kind::name)
            return resolveReferenceArea(e, sheet, visited);
        return std::nullopt;
    };
    const auto a = endArea(start);
    if (!a || unwinding())
        return std::nullopt;
    const auto b = endArea(end);
    if (!b || unwinding() || a->sheet != b->sheet)
        return std::nullopt;
    return ReferenceArea{a->sheet, CellRange(std::min(a->range.minRow, b->range.minRow),
                                             std::min(a->range.minColumn, b->range.minColumn),
                                             std::max(a->range.maxRow, b->range.maxRow),
                                             std::max(a->range.maxColumn, b->range.maxColumn))};
}

// ---- Ranges ----------------------------------------------------------------------------------

namespace {

// The sheet and rectangle a range node covers, or the error it raises. Whole rows and columns
// are cut to the sheet's used range.
struct RangeBounds {
    Value error;
    std::int64_t sheet = 0;
    CellRange range;

    static RangeBounds failed(const CellValue &error) { return {error, 0, CellRange()}; }
};

} // namespace

struct ContextAccess {
    static RangeBounds rangeBounds(FormulaEvaluator::Context &context, const FormulaExpr &node,
                                   std::int64_t sheet) {
        const FormulaExpr &start = node.left();
        const FormulaExpr &end = node.right();
        if (start.kind() == Kind::call || end.kind() == Kind::call) {
            std::vector<std::string> visited;
            Value error;
            const auto area = context.areaBetweenReferences(start, end, sheet, visited, &error);
            if (!area)
                return RangeBounds::failed(error ? *error : ErrorValues::ref());
            if (area->rowCount() > FormulaEvaluator::maxArrayElements / area->columnCount())
                return RangeBounds::failed(ErrorValues::num());
            return {std::nullopt, area->sheet, area->range};
        }
        const auto isEnd = [](const FormulaExpr &e) {
            return e.kind() == Kind::ref || e.kind() == Kind::row || e.kind() == Kind::column;
        };
        if (!isEnd(start) || !isEnd(end))
            return RangeBounds::failed(ErrorValues::ref());
        const FormulaExpr::Sheet &startSheet = start.sheet();
        if (startSheet != end.sheet())
            return RangeBounds::failed(ErrorValues::ref());
        const auto position = context.sheetPosition(startSheet, sheet);
        if (!position || *position < 0 || *position >= context.sheetCount())
            return RangeBounds::failed(ErrorValues::ref());
        if (start.kind() == Kind::ref && end.kind() == Kind::ref) {
            // Two cells, the usual case: the corners alone give the rectangle.
            const CellRef &a = start.cell();
            const CellRef &b = end.cell();
            const std::int64_t minRow = std::min(a.row, b.row);
            const std::int64_t maxRow = std::max(a.row, b.row);
            const std::int64_t minColumn = std::min(a.column, b.column);
            const std::int64_t maxColumn = std::max(a.column, b.column);
            if (minRow < 1 || minColumn < 1 || maxRow > CellRef::rowLimit
                || maxColumn > CellRef::columnLimit
                || maxRow - minRow + 1
                       > FormulaEvaluator::maxArrayElements / (maxColumn - minColumn + 1))
                return RangeBounds::failed(ErrorValues::num());
            return {std::nullopt, *position, CellRange(minRow, minColumn, maxRow, maxColumn)};
        }
        const auto rowOf = [](const FormulaExpr &e) -> std::int64_t {
            return e.kind() == Kind::ref ? e.cell().row : e.kind() == Kind::row ? e.index() : 0;
        };
        const auto columnOf = [](const FormulaExpr &e) -> std::int64_t {
            return e.kind() == Kind::ref      ? e.cell().column
                   : e.kind() == Kind::column ? e.index()
                                              : 0;
        };
        const auto &used = context.usedRange(*position);
        std::int64_t minRow = 0, maxRow = 0, minColumn = 0, maxColumn = 0;
        if (start.kind() != Kind::column) {
            minRow = std::min(rowOf(start), rowOf(end));
            maxRow = std::max(rowOf(start), rowOf(end));
            if (start.kind() == Kind::ref) {
                minColumn = std::min(columnOf(start), columnOf(end));
                maxColumn = std::max(columnOf(start), columnOf(end));
            } else {
                minColumn = 1;
                maxColumn = used && used->maxColumn > 0 ? used->maxColumn : 1;
            }
        } else {
            minRow = 1;
            maxRow = used && used->maxRow > 0 ? used->maxRow : 1;
            minColumn = std::min(columnOf(start), columnOf(end));
            maxColumn = std::max(columnOf(start), columnOf(end));
        }
        if (minRow < 1 || minColumn < 1 || maxRow > CellRef::rowLimit
            || maxColumn > CellRef::columnLimit)
            return RangeBounds::failed(ErrorValues::num());
        const std::int64_t rows = maxRow - minRow + 1;
        const std::int64_t columns = maxColumn - minColumn + 1;
        if (rows > FormulaEvaluator::maxArrayElements / columns)
            return RangeBounds::failed(ErrorValues::num());
        return {std::nullopt, *position, CellRange(minRow, minColumn, maxRow, maxColumn)};
    }
};

Value FormulaEvaluator::Context::intersectedValue(const ReferenceArea &area) {
    if (m_positions.empty()) [[unlikely]]
        return evaluateCell(area.range.minRow, area.range.minColumn, area.sheet);
    const CellRef at = m_positions.back();
    const CellRange &range = area.range;
    std::int64_t row = range.minRow, column = range.minColumn;
    if (range.maxRow != range.minRow) {
        if (at.row < range.minRow || at.row > range.maxRow)
            return ErrorValues::value();
        row = at.row;
    }
    if (range.maxColumn != range.minColumn) {
        if (at.column < range.minColumn || at.column > range.maxColumn)
            return ErrorValues::value();
        column = at.column;
    }
    return evaluateCell(row, column, area.sheet);
}

Value FormulaEvaluator::Context::scalarOfRange(const FormulaExpr &node, std::int64_t sheet) {
    if (m_intersecting) {
        std::vector<std::string> visited;
        const auto area = resolveReferenceArea(node, sheet, visited);
        if (unwinding())
            return std::nullopt;
        if (!area)
            return ContextAccess::rangeBounds(*this, node, sheet)
                .error.value_or(ErrorValues::ref());
        return intersectedValue(*area);
    }
    // Elsewhere a range used where one value is needed gives its top-left cell; the other cells
    // are not needed for that, so they are not evaluated.
    const RangeBounds bounds = ContextAccess::rangeBounds(*this, node, sheet);
    if (bounds.error)
        return bounds.error;
    return evaluateCell(bounds.range.minRow, bounds.range.minColumn, bounds.sheet);
}

std::vector<Value> FormulaEvaluator::Context::rangeValues(const FormulaExpr &expression,
                                                          std::int64_t sheet) {
    switch (expression.kind()) {
    case Kind::array:
        return evaluateMatrix(expression, sheet).values;
    case Kind::call: {
        // An element-wise function over a range, LEN(A1:A3), gives one value per cell, as
        // an operator over it does.
        const auto id = functionOfCall(expression);
        if (id
            && (hasFunctionFlag(*id, FunctionFlag::arrayResult)
                || (hasFunctionFlag(*id, FunctionFlag::elementwise) && mayReturnArray(expression))))
            return evaluateMatrix(expression, sheet).values;
        return {evaluateScalar(expression, sheet)};
    }
    case Kind::unary:
    case Kind::binary:
        if (mayReturnArray(expression))
            return evaluateMatrix(expression, sheet).values;
        return {evaluateScalar(expression, sheet)};
    case Kind::name:
        return rangeValuesOfName(expression, sheet);
    case Kind::range:
        return rangeValuesOfRange(expression, sheet);
    default:
        return {evaluateScalar(expression, sheet)};
    }
}

std::vector<Value> FormulaEvaluator::Context::rangeValuesOfName(const FormulaExpr &node,
                                                                std::int64_t sheet) {
    if (detail::isStructuredReference(node.textValue())) {
        if (const auto resolved = resolveName(node.textValue(), node.sheet(), sheet))
            return rangeValues(resolved->expression, resolved->sheet);
        return {ErrorValues::name()};
    }
    std::string key = nameKey(rangeName, node, sheet);
    if (m_nameKeys.size() >= maxNameDepth || nameVisiting(key))
        return {ErrorValues::circ()};
    m_nameKeys.push_back(std::move(key));
    std::vector<Value> values;
    if (const auto resolved = resolveName(node.textValue(), node.sheet(), sheet))
        values = rangeValues(resolved->expression, resolved->sheet);
    else
        values = {ErrorValues::name()};
    m_nameKeys.pop_back();
    return values;
}

std::vector<Value> FormulaEvaluator::Context::rangeValuesOfRange(const FormulaExpr &node,
                                                                 std::int64_t sheet) {
    const RangeBounds bounds = ContextAccess::rangeBounds(*this, node, sheet);
    if (bounds.error)
        return {bounds.error};
    return areaValues(bounds.sheet, bounds.range);
}

const std::vector<Value> *FormulaEvaluator::Context::keptRangeValues(const FormulaExpr &node,
                                                                    std::int64_t sheet) {
    // Whole rows and columns are cut to the used range, whose array shape `evaluateMatrix`
    // works out on its own; they take the ordinary path.
    if (node.kind() != Kind::range || node.left().kind() != Kind::ref
        || node.right().kind() != Kind::ref)
        return nullptr;
    const FormulaExpr &start = node.left();
    const FormulaExpr &end = node.right();
    if (!start.sheet() && !end.sheet()) {
        // Corners on the current sheet, the usual holiday list or table: only ranges that
        // were read (and so passed `rangeBounds`) are kept, so corners inside the sheet find
        // the same values as the full check, without a sheet name to look up.
        static_assert(detail::RangeValueCache::maxCells <= FormulaEvaluator::maxArrayElements);
        const CellRef &a = start.cell();
        const CellRef &b = end.cell();
        const CellRange range(std::min(a.row, b.row), std::min(a.column, b.column),
                              std::max(a.row, b.row), std::max(a.column, b.column));
        if (range.minRow < 1 || range.minColumn < 1 || range.maxRow > CellRef::rowLimit
            || range.maxColumn > CellRef::columnLimit)
            return nullptr;
        return m_rangeValues.find(sheet, range);
    }
    const RangeBounds bounds = ContextAccess::rangeBounds(*this, node, sheet);
    if (bounds.error)
        return nullptr;
    return m_rangeValues.find(bounds.sheet, bounds.range);
}

std::vector<Value> FormulaEvaluator::Context::areaValues(std::int64_t sheet,
                                                         const CellRange &range) {
    const std::int64_t columns = range.maxColumn - range.minColumn + 1;
    const std::int64_t rows = range.maxRow - range.minRow + 1;
    const auto cells = static_cast<std::size_t>(rows * columns);
    const bool cacheable = detail::RangeValueCache::isCandidate(cells);
    if (cacheable)
        if (const std::vector<Value> *known = m_rangeValues.find(sheet, range))
            return *known;
    std::vector<Value> values(cells);

    // Spills first: a cell without content of its own may be covered by an anchor above-left.
    const auto &anchors = dynamicOrigins(sheet);
    for (const CellRef &anchor : anchors) {
        if (anchor.row > range.maxRow)
            break;
        if (anchor.column <= range.maxColumn)
            spillPlacement(anchor.row, anchor.column, sheet);
        if (m_stop != Stop::none)
            return {};
    }
    if (const auto placed = m_spillRanges.find(sheet); placed != m_spillRanges.end()) {
        for (const auto &[anchor, rectangle] : placed->second) {
            const std::int64_t top = std::max(rectangle.minRow, range.minRow);
            const std::int64_t bottom = std::min(rectangle.maxRow, range.maxRow);
            const std::int64_t left = std::max(rectangle.minColumn, range.minColumn);
            const std::int64_t right = std::min(rectangle.maxColumn, range.maxColumn);
            for (std::int64_t r = top; r <= bottom; ++r)
                for (std::int64_t c = left; c <= right; ++c)
                    values[static_cast<std::size_t>((r - range.minRow) * columns + c
                                                    - range.minColumn)] =
                        m_memo.find(CellMemo::key(sheet, r, c))->value();
        }
    }
    // Then every stored cell, row by row; cells without content stay blank.
    sheetAt(sheet).primaryTable().forEachStoredCell(
        range, [&](std::int64_t r, std::int64_t c, const zedaridev::Cell &) {
            if (m_stop != Stop::none)
                return;
            values[static_cast<std::size_t>((r - range.minRow) * columns + c - range.minColumn)] =
                evaluateCell(r, c, sheet);
        });
    if (m_stop != Stop::none)
        return {};
    // A cell of the range that is being evaluated right now read as a cycle, not as its value:
    // such a read is not kept.
    const auto inRange = [&](std::uint64_t key) {
        return CellMemo::sheetOf(key) == sheet
               && range.contains(CellMemo::rowOf(key), CellMemo::columnOf(key));
    };
    if (cacheable && std::none_of(m_visitStack.begin(), m_visitStack.end(), inRange)
        && std::none_of(m_pending.begin(), m_pending.end(), inRange))
        m_rangeValues.noteRead(sheet, range, values);
    return values;
}

// ---- Arrays ----------------------------------------------------------------------------------

FormulaArray FormulaArray::single(std::optional<CellValue> value) {
    FormulaArray array;
    array.rows = 1;
    array.columns = 1;
    array.values.push_back(std::move(value));
    return array;
}

FormulaArray FormulaEvaluator::Context::evaluateMatrix(const FormulaExpr &expression,
                                                       std::int64_t sheet) {
    if (!enterStep())
        return {};
    if (m_nameKeys.size() > maxNameDepth) {
        trip();
        return {};
    }
    if (!m_sharedArguments.empty()) [[unlikely]]
        if (const auto shared = sharedArgument(expression, sheet))
            return sharedValue(*shared, &SharedArgument::matrix,
                               [&] { return evaluateMatrix(expression, sheet); });
    const NativeFrame frame(m_nativeDepth);
    switch (expression.kind()) {
    case Kind::name:
        return matrixOfName(expression, sheet);
    case Kind::range:
        return matrixOfRange(expression, sheet);
    case Kind::unary:
        return matrixOfUnary(expression, sheet);
    case Kind::binary:
        return matrixOfBinary(expression, sheet);
    case Kind::call:
        return matrixOfCall(expression, sheet);
    case Kind::array:
        return matrixOfArray(expression, sheet);
    default:
        return FormulaArray::single(evaluateScalar(expression, sheet));
    }
}

namespace {

bool isArrayCall(const FormulaExpr &node) {
    if (node.kind() != Kind::call)
        return false;
    const auto id = functionOfCall(node);
    return id && hasFunctionFlag(*id, FunctionFlag::extended);
}

// Whether the operands that the expression's operators apply to, through any depth of
// operators, are all read as one value by `evaluateMatrix`: none of them is a call that works on
// argument arrays. Only for a tree where nothing can stand for several values.
bool operandsGiveOneValue(const FormulaExpr &expression) {
    if (expression.kind() != Kind::unary && expression.kind() != Kind::binary)
        return true;
    detail::NodeStack stack(&expression);
    while (!stack.empty()) {
        const FormulaExpr &node = stack.pop();
        if (node.kind() == Kind::unary) {
            stack.push(&node.operand());
        } else if (node.kind() == Kind::binary) {
            stack.push(&node.right());
            stack.push(&node.left());
        } else if (isArrayCall(node)) {
            return false;
        }
    }
    return true;
}

} // namespace

bool FormulaEvaluator::Context::isOneValueInMatrix(const FormulaExpr &expression) {
    return !expression.mayStandForSeveralValues() && !isArrayCall(expression)
           && operandsGiveOneValue(expression);
}

Value FormulaEvaluator::Context::firstOfMatrix(const FormulaExpr &expression, std::int64_t sheet) {
    // A call that works on argument arrays gives its first value here as in a cell.
    if (!expression.mayStandForSeveralValues() && operandsGiveOneValue(expression))
        return oneValueOfMatrix(expression, sheet);
    return evaluateMatrix(expression, sheet).first();
}

Value FormulaEvaluator::Context::oneValueOfMatrix(const FormulaExpr &expression,
                                                  std::int64_t sheet) {
    // Step for step what `evaluateMatrix` and its element loops do for 1 x 1 operands.
    if (!enterStep())
        return std::nullopt;
    if (m_nameKeys.size() > maxNameDepth) {
        trip();
        return std::nullopt;
    }
    const NativeFrame frame(m_nativeDepth);
    switch (expression.kind()) {
    case Kind::unary: {
        const Value operand = oneValueOfMatrix(expression.operand(), sheet);
        if (m_stop != Stop::none || !enterStep() || !enterStep())
            return std::nullopt;
        Value converted;
        return applyUnary(expression.op(), asLiteral(operand, converted));
    }
    case Kind::binary: {
        // The left spine, folded from the bottom as `matrixOfBinary` does.
        detail::NodeStack spine(&expression);
        const FormulaExpr *bottom = &expression;
        while (bottom->left().kind() == Kind::binary) {
            bottom = &bottom->left();
            spine.push(bottom);
        }
        Value accumulated = oneValueOfMatrix(bottom->left(), sheet);
        while (!spine.empty()) {
            const FormulaExpr &node = spine.pop();
            if (&node != &expression && !enterStep())
                return std::nullopt;
            const Value right = oneValueOfMatrix(node.right(), sheet);
            if (m_stop != Stop::none || !enterStep() || !enterStep() || !enterStep())
                return std::nullopt;
            Value convertedLeft, convertedRight;
            accumulated = applyBinary(node.op(), asLiteral(accumulated, convertedLeft),
                                      asLiteral(right, convertedRight));
        }
        return accumulated;
    }
    case Kind::call:
        if (isArrayCall(expression))
            return evaluateCall(expression, sheet);
        return evaluateScalar(expression, sheet);
    case Kind::number:
    case Kind::string:
    case Kind::ref: {
        // The usual leaves, literals and references on the current sheet, take the steps of
        // `evaluateScalar` here without its call: its step, its tests of the name depth and of
        // the sheet, and for a reference its frame around the cell's evaluation.
        if (expression.kind() == Kind::ref && expression.mayNameSheet())
            return evaluateScalar(expression, sheet);
        if (!enterStep())
            return std::nullopt;
        if (m_nameKeys.size() > maxNameDepth) {
            trip();
            return std::nullopt;
        }
        if (sheet < 0 || sheet >= sheetCount())
            return ErrorValues::ref();
        if (expression.kind() == Kind::number)
            return expression.numberCellValue();
        if (expression.kind() == Kind::string)
            return expression.textCellValue();
        const NativeFrame inner(m_nativeDepth);
        const CellRef &cell = expression.cell();
        return evaluateCell(cell.row, cell.column, sheet);
    }
    default:
        return evaluateScalar(expression, sheet);
    }
}

FormulaArray FormulaEvaluator::Context::matrixOfName(const FormulaExpr &node, std::int64_t sheet) {
    const bool outermost = m_nameKeys.empty();
    // A structured reference stands for cells and never leads to a name, so it needs no key:
    // a cycle through cells is the memo's to find.
    const bool structured = detail::isStructuredReference(node.textValue());
    const NameResolution *resolved =
        outermost || structured ? resolveName(node.textValue(), node.sheet(), sheet) : nullptr;
    if (resolved && (structured || isConstant(resolved->expression)))
        return evaluateMatrix(resolved->expression, resolved->sheet);
    std::string key = nameKey(matrixName, node, sheet);
    if (nameVisiting(key))
        return FormulaArray::single(ErrorValues::circ());
    m_nameKeys.push_back(std::move(key));
    if (!outermost)
        resolved = resolveName(node.textValue(), node.sheet(), sheet);
    FormulaArray result;
    if (resolved)
        result = evaluateMatrix(resolved->expression, resolved->sheet);
    else
        result = FormulaArray::single(ErrorValues::name());
    m_nameKeys.pop_back();
    return result;
}

FormulaArray FormulaEvaluator::Context::matrixOfRange(const FormulaExpr &node, std::int64_t sheet) {
    std::vector<std::string> visited;
    const auto area = resolveReferenceArea(node, sheet, visited);
    if (!area)
        return FormulaArray::single(ErrorValues::ref());
    if (m_intersecting)
        return FormulaArray::single(intersectedValue(*area));
    const auto &used = usedRange(area->sheet);
    std::int64_t rows = area->rowCount();
    std::int64_t columns = area->columnCount();
    if (node.left().kind() == Kind::row && node.right().kind() == Kind::row)
        columns = used ? std::max<std::int64_t>(used->maxColumn, 1) : 1;
    else if (node.left().kind() == Kind::column && node.right().kind() == Kind::column)
        rows = used ? std::max<std::int64_t>(used->maxRow, 1) : 1;
    if (rows > maxArrayElements / columns)
        return FormulaArray::single(ErrorValues::num());
    std::vector<Value> values = rangeValues(node, sheet);
    if (m_stop != Stop::none)
        return {};
    if (static_cast<std::int64_t>(values.size()) != rows * columns) {
        if (!values.empty() && detail::isErrorValue(values.front()))
            return FormulaArray::single(values.front());
        return FormulaArray::single(ErrorValues::ref());
    }
    return FormulaArray{rows, columns, std::move(values)};
}

FormulaArray FormulaEvaluator::Context::matrixOfUnary(const FormulaExpr &node, std::int64_t sheet) {
    FormulaArray array = evaluateMatrix(node.operand(), sheet);
    if (m_stop != Stop::none)
        return {};
    for (Value &element : array.values) {
        // Each element is a literal under the operator: two steps, as the tree would take.
        if (!enterStep() || !enterStep())
            return {};
        element = applyUnary(node.op(), literalValue(element));
    }
    return array;
}

FormulaArray FormulaEvaluator::Context::matrixOfBinary(const FormulaExpr &node,
                                                       std::int64_t sheet) {
    // The left spine, folded from the bottom. Only the operators above the bottom one are
    // listed, so a single operator allocates no list (and the frame stays small for deep trees).
    std::vector<const FormulaExpr *> above;
    const FormulaExpr *bottom = &node;
    while (bottom->left().kind() == Kind::binary) {
        above.push_back(bottom);
        bottom = &bottom->left();
    }
    FormulaArray accumulated = evaluateMatrix(bottom->left(), sheet);
    for (std::size_t i = above.size() + 1; i-- > 0;) {
        const FormulaExpr &operation = i == above.size() ? *bottom : *above[i];
        if (i != 0 && !enterStep())
            return {};
        FormulaArray right = evaluateMatrix(operation.right(), sheet);
        if (m_stop != Stop::none)
            return {};
        const FormulaArray &left = accumulated;
        const FormulaArray *const operands[] = {&left, &right};
        const auto shape = detail::broadcastShape(operands, maxArrayElements);
        if (!shape) {
            accumulated = FormulaArray::single(ErrorValues::value());
            continue;
        }
        const std::int64_t r = shape->rows, c = shape->columns;
        if (r == 1 && c == 1) {
            // Two single values: the result takes the left one's place, no new array.
            if (!enterStep() || !enterStep() || !enterStep())
                return {};
            Value element = applyBinary(operation.op(), literalValue(left.values.front()),
                                        literalValue(right.values.front()));
            accumulated.values.front() = std::move(element);
            continue;
        }
        FormulaArray result{r, c, {}};
        result.values.reserve(static_cast<std::size_t>(r * c));
        for (std::int64_t row = 0; row < r; ++row) {
            for (std::int64_t column = 0; column < c; ++column) {
                // binary(op, literal, literal): three steps per element.
                if (!enterStep() || !enterStep() || !enterStep())
                    return {};
                const auto at = [&](const FormulaArray &a) -> const Value & {
                    const std::int64_t i = a.rows == 1 ? 0 : row;
                    const std::int64_t j = a.columns == 1 ? 0 : column;
                    return a.values[static_cast<std::size_t>(i * a.columns + j)];
                };
                result.values.push_back(
                    applyBinary(operation.op(), literalValue(at(left)), literalValue(at(right))));
            }
        }
        accumulated = std::move(result);
    }
    return accumulated;
}

FormulaArray FormulaEvaluator::Context::matrixOfArray(const FormulaExpr &node, std::int64_t sheet) {
    const auto &rows = node.rows();
    if (rows.empty() || rows.front().empty())
        return FormulaArray::single(ErrorValues::value());
    const auto columns = static_cast<std::int64_t>(rows.front().size());
    const auto rowCount = static_cast<std::int64_t>(rows.size());
    for (const auto &row : rows)
        if (static_cast<std::int64_t>(row.size()) != columns)
            return FormulaArray::single(ErrorValues::value());
    if (rowCount > maxArrayElements / columns)
        return FormulaArray::single(ErrorValues::value());
    FormulaArray result{rowCount, columns, {}};
    result.values.reserve(static_cast<std::size_t>(rowCount * columns));
    for (const auto &row : rows)
        for (const FormulaExpr &element : row) {
            result.values.push_back(evaluateScalar(element, sheet));
            if (m_stop != Stop::none)
                return {};
        }
    return result;
}

FormulaArray FormulaEvaluator::Context::matrixOfCall(const FormulaExpr &node, std::int64_t sheet) {
    const auto id = functionOfCall(node);
    const auto &arguments = node.arguments();
    if (id && hasFunctionFlag(*id, FunctionFlag::elementwise)) {
        for (std::size_t i = 0; i < arguments.size(); ++i)
            if (appliesElementwise(*id, i, arguments.size()) && mayReturnArray(arguments[i]))
                return elementwiseMatrix(*id, node, sheet);
    }
    if (id && hasFunctionFlag(*id, FunctionFlag::extended))
        return callFunction(*id, arguments, sheet);
    return FormulaArray::single(evaluateScalar(node, sheet));
}

std::optional<std::size_t>
FormulaEvaluator::Context::sharedArgument(const FormulaExpr &expression,
                                          std::int64_t sheet) const noexcept {
    const CellRef position = currentPosition();
    for (std::size_t i = m_sharedArguments.size(); i-- > 0;) {
        const SharedArgument &shared = m_sharedArguments[i];
        if (shared.expression.isSameNode(expression) && shared.sheet == sheet
            && shared.position == position)
            return shared.evaluating ? std::nullopt : std::optional<std::size_t>(i);
    }
    return std::nullopt;
}

FormulaArray FormulaEvaluator::Context::elementwiseMatrix(FunctionId id, const FormulaExpr &node,
                                                          std::int64_t sheet) {
    // The arguments that take one value are evaluated as arrays, in order; the others stay as
    // they are written and are read by each element's call as the function reads them. Those
    // that calculate (calls, operators, array literals) are the same for every element and are
    // evaluated once, at their first reading; references are read where they are.
    const auto &arguments = node.arguments();
    const std::size_t sharedBefore = m_sharedArguments.size();
    struct SharedScope {
        std::vector<SharedArgument> &shared;
        std::size_t size;
        ~SharedScope() { shared.resize(size); }
    } scope{m_sharedArguments, sharedBefore};
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const Kind kind = arguments[i].kind();
        if (!appliesElementwise(id, i, arguments.size())
            && (kind == Kind::call || kind == Kind::binary || kind == Kind::unary
                || kind == Kind::array))
            m_sharedArguments.push_back(SharedArgument{arguments[i], sheet, currentPosition(),
                                                       std::nullopt, std::nullopt, false});
    }
    std::vector<std::optional<FormulaArray>> arrays(arguments.size());
    std::vector<const FormulaArray *> operands(arguments.size(), nullptr);
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (!appliesElementwise(id, i, arguments.size()))
            continue;
        operands[i] = &arrays[i].emplace(evaluateMatrix(arguments[i], sheet));
        if (m_stop != Stop::none)
            return {};
    }
    const auto shape = detail::broadcastShape(operands, maxArrayElements);
    if (!shape)
        return FormulaArray::single(ErrorValues::value());
    const std::int64_t rows = shape->rows, columns = shape->columns;
    FormulaArray result{rows, columns, {}};
    result.values.reserve(static_cast<std::size_t>(rows * columns));
    for (std::int64_t r = 0; r < rows; ++r) {
        for (std::int64_t c = 0; c < columns; ++c) {
            std::vector<FormulaExpr> elements;
            elements.reserve(arguments.size());
            for (std::size_t i = 0; i < arguments.size(); ++i) {
                if (!arrays[i]) {
                    elements.push_back(arguments[i]);
                    continue;
                }
                const FormulaArray &a = *arrays[i];
                const std::int64_t at =
                    (a.rows == 1 ? 0 : r) * a.columns + (a.columns == 1 ? 0 : c);
                const Value element = literalValue(a.values[static_cast<std::size_t>(at)]);
                if (!element)
                    elements.push_back(FormulaExpr::missing());
                else if (element->kind() == CellValue::Kind::error)
                    elements.push_back(FormulaExpr::error(std::string(element->textView())));
                else if (element->kind() == CellValue::Kind::boolean)
                    elements.push_back(FormulaExpr::boolean(*element->boolValue()));
                else if (const auto number = element->decimalValue())
                    elements.push_back(FormulaExpr::number(*number));
                else
                    elements.push_back(FormulaExpr::string(std::string(element->textView())));
            }
            result.values.push_back(
                evaluateScalar(FormulaExpr::call(node.textValue(), std::move(elements)), sheet));
            if (m_stop != Stop::none)
                return {};
        }
    }
    return result;
}

// ---- Support ----

namespace {

// The shape test, without recursion (parsed trees can be thousands of levels tall). Says in
// `needsResolution` whether the tree has names or criteria calls, which the support test looks
// at next.
//
// This is usually the first walk over a formula read in a while, so each node it reaches misses
// the cache. Every node it pushes is fetched as it is pushed: siblings then arrive together, and
// only the way down from the root to the deepest node waits one fetch after another. A call's
// arguments are pushed before its name is looked at, so that their fetches overlap that read.
bool supportedShape(const FormulaExpr &expression, bool &needsResolution) {
    detail::NodeStack stack(&expression);
    const auto push = [&stack](const FormulaExpr &operand) {
        operand.prefetch();
        stack.push(&operand);
    };
    while (!stack.empty()) {
        const FormulaExpr &node = stack.pop();
        switch (node.kind()) {
        case Kind::unparsed:
            return false;
        case Kind::ref:
        case Kind::column:
        case Kind::row:
            // "[1]Sheet1!A1" reads another workbook, which only the file's link cache holds.
            if (!node.mayNameSheet())
                break;
            if (const auto &sheet = node.sheet(); sheet && sheet->starts_with('['))
                return false;
            break;
        case Kind::binary:
            if (node.op() == FormulaOp::intersect || node.op() == FormulaOp::union_)
                return false;
            push(node.right());
            push(node.left());
            break;
        case Kind::name:
            // Defined names and structured references (names with "[") must resolve.
            needsResolution = true;
            break;
        case Kind::call: {
            const auto arguments = node.arguments();
            for (auto it = arguments.rbegin(); it != arguments.rend(); ++it)
                push(*it);
            const auto id = functionOfCall(node);
            if (!id)
                return false;
            if (*id == FunctionId::countif || *id == FunctionId::sumif)
                needsResolution = true;
            break;
        }
        case Kind::range:
            push(node.right());
            push(node.left());
            break;
        case Kind::unary:
            push(node.operand());
            break;
        case Kind::array:
            for (const auto &row : node.rows())
                for (const FormulaExpr &element : row)
                    push(element);
            break;
        default:
            break;
        }
    }
    return true;
}

// The shape test's verdict, worked out once per tree and kept on its root.
bool knownShape(const FormulaExpr &expression, bool &needsResolution) {
    using namespace detail::FormulaNotes;
    std::uint16_t notes = expression.notes();
    if ((notes & shapeChecked) == 0) {
        bool needs = false;
        notes = shapeChecked;
        if (supportedShape(expression, needs))
            notes |= shapeSupported | (needs ? shapeNeedsResolution : 0);
        expression.addNotes(notes);
    }
    needsResolution = (notes & shapeNeedsResolution) != 0;
    return (notes & shapeSupported) != 0;
}

} // namespace

bool FormulaEvaluator::isSupportedSyntax(const FormulaExpr &expression) {
    bool needsResolution = false;
    return knownShape(expression, needsResolution);
}

std::optional<bool> FormulaEvaluator::supportFromSyntax(const FormulaExpr &expression) {
    bool needsResolution = false;
    if (!knownShape(expression, needsResolution))
        return false;
    if (needsResolution)
        return std::nullopt;
    return true;
}

bool FormulaEvaluator::Context::isSupported(const FormulaExpr &expression, std::int64_t sheet,
                                            std::vector<std::string> &visited) {
    bool needsResolution = false;
    if (!knownShape(expression, needsResolution))
        return false;
    // Then every defined name must resolve, without cycles, at most `maxNameDepth` deep, and
    // the criteria functions need references.
    if (!needsResolution)
        return true;
    detail::NodeStack stack(&expression);
    while (!stack.empty()) {
        const FormulaExpr &node = stack.pop();
        switch (node.kind()) {
        case Kind::name: {
            // A structured reference must name a table; it stands for cells, never for a name.
            // One without a table name takes the table of the cell being evaluated, so outside
            // an evaluation its table is not known yet.
            if (detail::isStructuredReference(node.textValue())) {
                if (!resolveName(node.textValue(), node.sheet(), sheet)
                    && !(m_positions.empty() && node.textValue().starts_with('[')))
                    return false;
                break;
            }
            if (visited.empty()) {
                // Outside any name, a name whose expression holds no names of its own needs no
                // key: nothing below it can lead back to it.
                const NameResolution *resolved =
                    resolveName(node.textValue(), node.sheet(), sheet);
                if (!resolved)
                    return false;
                bool resolvedNeedsResolution = false;
                if (!knownShape(resolved->expression, resolvedNeedsResolution))
                    return false;
                if (!resolvedNeedsResolution)
                    break;
            }
            std::string key = node.sheet() ? *node.sheet() : positionText(sheet);
            key += ':';
            key += zedaridev::caseFolded(node.textValue());
            if (visited.size() >= maxNameDepth
                || std::find(visited.begin(), visited.end(), key) != visited.end())
                return false;
            const auto resolved = resolveName(node.textValue(), node.sheet(), sheet);
            if (!resolved)
                return false;
            visited.push_back(std::move(key));
            const bool supported = isSupported(resolved->expression, resolved->sheet, visited);
            visited.pop_back();
            if (!supported)
                return false;
            break;
        }
        case Kind::range:
        case Kind::binary:
            stack.push(&node.right());
            stack.push(&node.left());
            break;
        case Kind::unary:
            stack.push(&node.operand());
            break;
        case Kind::call: {
            const auto id = functionOfCall(node);
            const auto &arguments = node.arguments();
            if ((id == FunctionId::countif || id == FunctionId::sumif) && !arguments.empty()) {
                // A call that may give a reference, and a range that a call ends, count as one
                // whatever the call gives; finding out which would evaluate it.
                const auto isReference = [&](const FormulaExpr &argument) {
                    if (argument.kind() == Kind::name || argument.kind() == Kind::call)
                        return namesCellsWithoutEvaluation(argument, sheet);
                    std::vector<std::string> names;
                    return (argument.kind() == Kind::range
                            && (argument.left().kind() == Kind::call
                                || argument.right().kind() == Kind::call))
                           || resolveReferenceArea(argument, sheet, names);
                };
                if (!isReference(arguments[0])
                    || (arguments.size() == 3 && !isReference(arguments[2])))
                    return false;
            }
            for (auto it = arguments.rbegin(); it != arguments.rend(); ++it)
                stack.push(&*it);
            break;
        }
        default:
            break;
        }
    }
    return true;
}

} // namespace excelengine
