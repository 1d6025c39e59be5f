#pragma once

#include "ZedarIdev/cells/CellRef.h"
#include "ZedarIdev/codec/SheetFormat.h"
#include "ZedarIdev/support/Decimal.h"
#include "ZedarIdev/support/RcPtr.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

namespace zedaridev {

/// The operators of the formula language, in a fixed order (hashing feeds the position).
/// `union_` carries a trailing underscore because `union` is a keyword.
enum class FormulaOp : std::uint8_t {
    add,
    subtract,
    multiply,
    divide,
    power,
    concat,
    equal,
    notEqual,
    less,
    lessOrEqual,
    greater,
    greaterOrEqual,
    negate,
    plus,
    percent,
    intersect,
    union_,
};

inline constexpr std::array<FormulaOp, 17> allFormulaOps = {
    FormulaOp::add,    FormulaOp::subtract,    FormulaOp::multiply, FormulaOp::divide,
    FormulaOp::power,  FormulaOp::concat,      FormulaOp::equal,    FormulaOp::notEqual,
    FormulaOp::less,   FormulaOp::lessOrEqual, FormulaOp::greater,  FormulaOp::greaterOrEqual,
    FormulaOp::negate, FormulaOp::plus,        FormulaOp::percent,  FormulaOp::intersect,
    FormulaOp::union_};

/// The operator's XLSX spelling: "+", "<>", " " for intersect, "," for union; negate and subtract
/// are both "-".
std::string_view symbol(FormulaOp op) noexcept;

class CellValue;

namespace detail {

struct CellPayload;

/// What every node behind a `FormulaExpr` holds; the cases' payloads live in derived layouts
/// (FormulaNode.h). There is no virtual table: `kind` (a `FormulaExpr::Kind`) tells the layout.
struct FormulaNode : RefCounted {
    explicit FormulaNode(std::uint8_t kind) noexcept
        : kind(kind) {}

    std::uint8_t kind;
    FormulaOp op = FormulaOp::add; // unary, binary
    bool flagA = false;            // absRow of a ref, abs of a column or row, boolean value
    bool flagB = false;            // absCol of a ref
    SheetFormat dialect = SheetFormat::xlsx; // unparsed
    bool mayGiveSeveral = false;             // see FormulaExpr::mayStandForSeveralValues
    bool hasSheet = false;                   // a reference or name node with a sheet field
    mutable std::atomic<std::uint16_t> notes{0}; // see FormulaExpr::notes; fills padding
    std::uint32_t height = 1;                // nodes on the longest path down to a leaf
};

/// Destroys a node and, without recursion, every node below it that nobody else holds.
void rcDestroy(const FormulaNode *node);

} // namespace detail

/// The syntax tree of one formula: an immutable value with fifteen cases.
///
/// A `FormulaExpr` is an 8-byte handle to a shared, immutable node; copies share the node and every
/// rewrite returns a new tree that shares the unchanged sub-trees with the old one. Equality and
/// hashing are structural (numbers by value, texts byte for byte). No operation on a tree
/// recurses: every walk (equality, hashing, rewriting, shifting, the reference walkers, the
/// printer) and the destruction keep their own stack, so a tree of any height is safe on any
/// thread. The parser still refuses trees taller than `maxParsedHeight`.
///
/// Row and column numbers are 1-based and not checked against the sheet limits: a shifted tree can
/// hold numbers beyond them. A formula the grammar cannot read is an `unparsed` node that keeps its
/// text verbatim; no walker or rewriter looks inside it.
class FormulaExpr {
public:
    enum class Kind : std::uint8_t {
        number,
        string,
        boolean,
        error,
        ref,
        column,
        row,
        name,
        range,
        unary,
        binary,
        call,
        array,
        missing,
        unparsed,
    };

    /// Direction of a reference shift.
    enum class Axis : std::uint8_t { rows, columns };

    /// Tallest tree (in nodes from root to leaf) the parser builds; deeper formulas are kept
    /// `unparsed`.
    static constexpr std::uint32_t maxParsedHeight = 4096;

    using Sheet = std::optional<std::string>;
    using Row = std::vector<FormulaExpr>;

    static FormulaExpr number(Decimal value);
    static FormulaExpr string(std::string text);
    static FormulaExpr boolean(bool value);
    /// An error literal; a sheet only for a deleted reference as files keep it (Data!#REF!).
    static FormulaExpr error(std::string code, Sheet sheet = std::nullopt);
    static FormulaExpr ref(CellRef cell, Sheet sheet = std::nullopt, bool absRow = false,
                           bool absCol = false);
    static FormulaExpr column(std::int64_t column, Sheet sheet = std::nullopt, bool abs = false);
    static FormulaExpr row(std::int64_t row, Sheet sheet = std::nullopt, bool abs = false);
    static FormulaExpr name(std::string text, Sheet sheet = std::nullopt);
    static FormulaExpr range(FormulaExpr left, FormulaExpr right);
    static FormulaExpr unary(FormulaOp op, FormulaExpr operand);
    static FormulaExpr binary(FormulaOp op, FormulaExpr left, FormulaExpr right);
    static FormulaExpr call(std::string name, std::vector<FormulaExpr> arguments);
    static FormulaExpr array(std::vector<Row> rows);
    static FormulaExpr missing();
    static FormulaExpr unparsed(std::string text, SheetFormat dialect);

    /// A default tree is `missing`; so is a tree that was moved from.
    FormulaExpr()
        : FormulaExpr(missing()) {}

    /// A moved-from handle holds no node; it reads as `missing`. Inline: every walk asks it.
    Kind kind() const noexcept { return m_node ? static_cast<Kind>(m_node->kind) : Kind::missing; }
    bool isUnparsed() const noexcept { return kind() == Kind::unparsed; }

    // Payload accessors; each asserts the case it belongs to.
    const Decimal &numberValue() const noexcept;
    /// `CellValue::number(numberValue())`, kept with the node since it was made.
    const CellValue &numberCellValue() const noexcept;
    /// The text of a `string`, `error`, `name` or `unparsed` node, or the name of a `call`.
    const std::string &textValue() const noexcept;
    /// The text of a `string` node as a text cell value. The first call makes the value and the
    /// node keeps it, so later calls (on any thread) share it: a copy costs a reference count.
    CellValue textCellValue() const;
    bool booleanValue() const noexcept;
    /// The cell of a `ref`.
    const CellRef &cell() const noexcept;
    /// The column number of a `column` node or the row number of a `row` node.
    std::int64_t index() const noexcept;
    /// The sheet of a `ref`, `column`, `row`, `name` or `error` node.
    const Sheet &sheet() const noexcept;
    /// False when `sheet()` is surely none: the node keeps no sheet at all. Inline, for the
    /// hot readers of references, nearly all of which name no sheet.
    bool mayNameSheet() const noexcept { return m_node && m_node->hasSheet; }
    bool absRow() const noexcept;
    bool absCol() const noexcept;
    /// The "$" flag of a `column` or `row` node.
    bool abs() const noexcept;
    /// The operator of a `unary` or `binary` node.
    FormulaOp op() const noexcept;
    /// The operand of a `unary` node, or the left end / operand of a `range` or `binary` node.
    const FormulaExpr &left() const noexcept;
    const FormulaExpr &operand() const noexcept { return left(); }
    const FormulaExpr &right() const noexcept;
    /// The arguments of a `call`, held with the node; the view lives as long as the node.
    std::span<const FormulaExpr> arguments() const noexcept;
    const std::vector<Row> &rows() const noexcept;
    SheetFormat dialect() const noexcept;

    /// Nodes on the longest path from this node to a leaf (1 for a leaf).
    std::uint32_t height() const noexcept;
    /// False when nothing in the tree can stand for more than one value: no name, range,
    /// whole column or row, or array literal, and calls only of functions that give one value
    /// for single-value arguments (`FormulaFunctionNames::isSingleValueFunction`), except as
    /// an argument that such a function reads whole (`wholeArgumentMask`: SUM(A1:A9) and
    /// VLOOKUP(A1,T!A:C,2,0) are single). True says only that the tree might. Worked out as the tree is built, so asking costs nothing.
    bool mayStandForSeveralValues() const noexcept { return m_node && m_node->mayGiveSeveral; }

    /// Sixteen bits a program that reads trees may set on a node to remember what it worked out
    /// about the tree below it, so that it need not work it out again: zero on a new node, they
    /// only ever gain bits. Nothing here reads them (equality, hashing and rewriting ignore
    /// them). What they record must follow from the tree alone, so every thread that sets them
    /// sets the same bits; apart from them a node is immutable. A handle without a node (moved
    /// from) has none and keeps none.
    std::uint16_t notes() const noexcept {
        return m_node ? m_node->notes.load(std::memory_order_relaxed) : 0;
    }
    void addNotes(std::uint16_t bits) const noexcept {
        if (m_node)
            m_node->notes.fetch_or(bits, std::memory_order_relaxed);
    }

    /// Sixteen bits of the same kind kept on a call's name, which the calls that spell it alike
    /// may share (a sheet's formulas call a few functions many times): what a program records
    /// there must follow from the name's text alone. Zero, and nothing kept, on any other node.
    std::uint16_t callNameNotes() const noexcept;
    void addCallNameNotes(std::uint16_t bits) const noexcept;

    /// Asks the processor to start loading the node, for a walk that will read several sibling
    /// trees in turn: a tree read for the first time misses the cache at every node, and
    /// fetches asked for together overlap. Changes nothing.
    void prefetch() const noexcept { __builtin_prefetch(m_node.get()); }
    /// The same for what the node holds apart from itself: a call's argument nodes, the
    /// operands of an operator or range, a string's cell value once made. Reads the node, so
    /// it is for a node asked for a while before.
    void prefetchOperands() const noexcept;

    /// True when both handles share one node (then the trees are equal without looking).
    bool isSameNode(const FormulaExpr &other) const noexcept { return m_node == other.m_node; }

    friend bool operator==(const FormulaExpr &a, const FormulaExpr &b) noexcept;
    std::size_t hash() const noexcept;

    /// The bottom-up rewriter: operands are rewritten first (left before right, arguments and
    /// array elements in order), the node is rebuilt around them only when one changed, and the
    /// closure is applied to every node exactly once, children before parents. A closure that
    /// returns its argument gives back the same nodes and allocates nothing.
    template <typename Closure>
    FormulaExpr transform(Closure &&closure) const {
        return transformWith(closure);
    }

    /// The `ref`, `column` and `row` nodes in left-to-right order, one entry per occurrence.
    std::vector<FormulaExpr> references() const;
    /// Every sheet name a `ref`, `column`, `row`, `name` or `error` node carries, each once.
    std::unordered_set<std::string> referencedSheetNames() const;
    /// The sheet a reference expression points into: that of a `ref`, `column` or `row`, or of the
    /// single argument of a call of "_xlfn.ANCHORARRAY"; none otherwise.
    std::optional<std::string> referenceSheet() const;
    /// The first call of a live-data function (STOCK, CURRENCY, ...) in pre-order, upper-cased.
    std::optional<std::string> firstLiveDataFunction() const;
    /// Whether the tree can be written in `dialect`: always for XLSX; for OpenDocument not when it
    /// calls a function that has no OpenDocument name, or intersects with a defined name.
    bool fitsDialect(SheetFormat dialect) const;

    /// The formula text without a leading "=" in the XLSX dialect, or in OpenDocument for
    /// `SheetFormat::ods`: parentheses only where precedence needs them, sheet names only where
    /// the context does not give them and quoted only where they cannot stand bare, numbers in
    /// plain decimal, function names as the dialect spells them. `unparsed` text comes back as
    /// stored.
    std::string text(SheetFormat dialect) const;
    /// What a file stores: "of:=" and the OpenDocument text for `ods`, otherwise the XLSX text.
    std::string storedText(SheetFormat dialect) const;
    /// What the user sees: "=" and the XLSX text.
    std::string displayText() const;
    /// What a person types for the formula: `displayText` without the prefixes a file stores
    /// for newer functions ("=CONCAT(A1)" for "_xlfn.CONCAT", "=FILTER(...)" for
    /// "_xlfn._xlws.FILTER") and with a spill reference as "A1#".
    std::string editText() const;

    /// Says whether a reference with the given optional sheet belongs to the sheet being edited.
    using SheetPredicate = std::function<bool(const Sheet &sheet)>;
    /// For formulas on the edited sheet: references without a sheet, and those naming `sheetName`
    /// (with no name, only references without a sheet). Sheet names match ignoring letter case,
    /// as spreadsheets resolve them.
    static SheetPredicate sameSheet(Sheet sheetName);
    /// For formulas on other sheets: only references that name `sheetName`, ignoring letter case.
    static SheetPredicate explicitlyNamedSheet(std::string sheetName);

    /// The tree after inserting `count` rows or columns before `at` (count > 0) or deleting
    /// -count of them from `at` on (count < 0), for the references `accepts` admits: later
    /// references move, references into deleted lines become the error "#REF!", ranges widen,
    /// shrink or are clipped. Flags, sheets and the other coordinate stay; nothing is clamped to
    /// the sheet limits. Defined names and `unparsed` text are not followed.
    FormulaExpr shiftingReferences(Axis axis, std::int64_t at, std::int64_t count,
                                   const SheetPredicate &accepts) const;
    /// The same shift for every reference, whatever its sheet.
    FormulaExpr shiftingAllReferences(std::int64_t count, Axis axis, std::int64_t at) const;
    /// The tree with every reference and name on sheet `oldName` (exact text) moved to `newName`.
    FormulaExpr renamingSheet(std::string_view oldName, const std::string &newName) const;

private:
    struct Shift;

    explicit FormulaExpr(RcPtr<const detail::FormulaNode> node) noexcept
        : m_node(std::move(node)) {}

    // The bottom-up rewrite behind `transform` and the shifts: every node, children first, is
    // rebuilt around its rewritten operands (sharing the node when none changed) and handed to
    // `rewrite` together with the original node. It walks with its own stack, not by recursion.
    using NodeRewrite = FormulaExpr (*)(void *context, const FormulaExpr &original,
                                        FormulaExpr rebuilt);
    FormulaExpr rewrittenBottomUp(NodeRewrite rewrite, void *context) const;
    // The node with its operands replaced by `operands` (in walk order), or this node when every
    // one of them is the same node as before.
    FormulaExpr withOperands(FormulaExpr *operands) const;

    template <typename Closure>
    FormulaExpr transformWith(Closure &closure) const {
        const NodeRewrite rewrite = [](void *context, const FormulaExpr &, FormulaExpr rebuilt) {
            return FormulaExpr((*static_cast<Closure *>(context))(std::as_const(rebuilt)));
        };
        return rewrittenBottomUp(rewrite, const_cast<void *>(static_cast<const void *>(&closure)));
    }

    friend void detail::rcDestroy(const detail::FormulaNode *node);

    RcPtr<const detail::FormulaNode> m_node;
};

} // namespace zedaridev

template <>
struct std::hash<zedaridev::FormulaExpr> {
    std::size_t operator()(const zedaridev::FormulaExpr &expr) const noexcept {
        return expr.hash();
    }
};
