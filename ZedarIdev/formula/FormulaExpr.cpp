/*
 * Builds formula trees out of reference-counted nodes and reads, compares, hashes, rewrites and
 * searches them. The factories work out a node's height and its several-values flag from the
 * operands, then move the operand handles into the new node, so sub-trees can be shared between
 * formulas. Accessors cast the node according to its kind and assert on a wrong one, so callers
 * look at kind() first. Destruction, comparison and rewriting keep explicit work lists instead of
 * recursing, which lets them handle very deep trees. Call names and the cell values of string
 * nodes are cached on first use and shared from then on.
 */
#include "ZedarIdev/formula/FormulaExpr.h"

#include "ZedarIdev/cells/CellValue.h"
#include "ZedarIdev/cells/detail/CellPayload.h"
#include "ZedarIdev/formula/FormulaFunctionNames.h"
#include "ZedarIdev/formula/detail/FormulaNode.h"
#include "ZedarIdev/formula/detail/FormulaWalk.h"
#include "ZedarIdev/support/Hash.h"
#include "ZedarIdev/support/Unicode.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <functional>
#include <memory_resource>
#include <new>
#include <stdexcept>
#include <string_view>

namespace zedaridev {

using detail::ArrayNode;
using detail::CallNode;
using detail::FormulaNode;
using detail::NameNode;
using detail::NumberNode;
using detail::OperatorNode;
using detail::ReferenceNode;
using detail::SheetErrorNode;
using detail::SheetReferenceNode;
using detail::TextNode;

// Binary and prefix operators can share a spelling: add and plus both give "+", subtract and
// negate both "-". The symbol alone therefore does not identify the operator.
std::string_view symbol(FormulaOp op) noexcept {
    switch (op) {
    case FormulaOp::add:
    case FormulaOp::plus:
        return "+";
    case FormulaOp::subtract:
    case FormulaOp::negate:
        return "-";
    case FormulaOp::multiply:
        return "*";
    case FormulaOp::divide:
        return "/";
    case FormulaOp::power:
        return "^";
    case FormulaOp::concat:
        return "&";
    case FormulaOp::equal:
        return "=";
    case FormulaOp::notEqual:
        return "<>";
    case FormulaOp::less:
        return "<";
    case FormulaOp::lessOrEqual:
        return "<=";
    case FormulaOp::greater:
        return ">";
    case FormulaOp::greaterOrEqual:
        return ">=";
    case FormulaOp::percent:
        return "%";
    case FormulaOp::intersect:
        return " ";
    case FormulaOp::union_:
        return ",";
    }
    // Reached for a value outside the enumeration. As the switch has no default label, a compiler
    // can warn when a new operator is left out.
    return "";
}

namespace detail {

// Gives back the reference that textCellValue() left in the node. Adopting the raw pointer takes
// over that count without adding one, so the reset releases it exactly once. A node whose value
// was never asked for holds null here.
TextNode::~TextNode() {
    if (const CellPayload *box = cellText.load(std::memory_order_acquire))
        RcPtr<const CellPayload>::adopt(box).reset();
}

RcPtr<const CallName> sharedCallName(std::string &&text) {
    // Two slots per hash of the text in a small table, the name met last in the first: two
    // names that share a hash (LEFT and UPPER do) both stay, where one slot would have them
    // take it over in turn, and every call a new name. Each thread has its own table, so
    // nothing here needs a lock.
    constexpr std::size_t pairBits = 6;
    // 2 << 6 makes 128 slots, which is 64 pairs.
    thread_local std::array<RcPtr<const CallName>, std::size_t{2} << pairBits> recent;
    const std::size_t hash = std::hash<std::string_view>{}(text);
    // The top six bits of the product choose a pair from 0 to 63, and doubling turns that into an
    // even index from 0 to 126. The second slot at `pair + 1` is thus at most 127, within the
    // table.
    const std::size_t pair = 2 * ((hash * 0x9E3779B97F4A7C15ull) >> (64 - pairBits));
    RcPtr<const CallName> &first = recent[pair];
    if (first && first->text == text)
        return first;
    RcPtr<const CallName> &second = recent[pair + 1];
    if (second && second->text == text) {
        // A hit in the second slot moves to the front, so the next miss pushes out the other name
        // rather than this one.
        std::swap(first, second);
        return first;
    }
    // The text is moved only after both comparisons have failed, since they still need it.
    RcPtr<const CallName> made(new CallName(std::move(text)));
    // The name in the second slot is dropped from the table; calls that use it keep it alive
    // through their own handles. With LEFT and then UPPER in a pair, the slots hold UPPER, LEFT; a
    // third name of that pair leaves the third name, UPPER.
    second = std::move(first);
    first = made;
    return made;
}

// Places the node and its argument handles in one block, the handles directly behind the node.
// With handles of 8 bytes, a call of three arguments takes sizeof(CallNode) + 24 bytes. Such a
// block must be freed through destroy(), not with a delete expression.
CallNode *CallNode::make(RcPtr<const CallName> name, std::vector<FormulaExpr> &&arguments) {
    // The count is stored in 32 bits, so a larger one would be cut off.
    if (arguments.size() > UINT32_MAX)
        throw std::length_error("A formula call has too many arguments.");
    void *memory = ::operator new(sizeof(CallNode) + arguments.size() * sizeof(FormulaExpr));
    auto *node = new (memory) CallNode(std::move(name));
    // Moving a handle cannot throw, so the node is whole once the loop ends.
    auto *slot = reinterpret_cast<FormulaExpr *>(node + 1);
    for (FormulaExpr &argument : arguments)
        new (slot++) FormulaExpr(std::move(argument));
    node->argumentCount = static_cast<std::uint32_t>(arguments.size());
    return node;
}

// Undoes make() in reverse: the arguments go first, because finding them needs the node, then the
// node itself, then the raw block. The handles need explicit destructor calls, as the node's
// destructor does not know of them as members.
void CallNode::destroy(CallNode *node) noexcept {
    for (FormulaExpr &argument : node->arguments())
        argument.~FormulaExpr();
    node->~CallNode();
    ::operator delete(static_cast<void *>(node));
}

namespace {

// Deletes a node through its concrete type, which is read from `kind` and, for errors and
// references, from `hasSheet`. A new node type, or a kind that gains a second layout, needs its
// case here. Child handles still in the node are released by its destructor, so rcDestroy() first
// takes out those that would set off a deep chain.
void deleteNode(FormulaNode *node) {
    switch (static_cast<FormulaExpr::Kind>(node->kind)) {
    case FormulaExpr::Kind::number:
        delete static_cast<NumberNode *>(node);
        break;
    case FormulaExpr::Kind::error:
        if (node->hasSheet)
            delete static_cast<SheetErrorNode *>(node);
        else
            delete static_cast<TextNode *>(node);
        break;
    case FormulaExpr::Kind::string:
    case FormulaExpr::Kind::unparsed:
        delete static_cast<TextNode *>(node);
        break;
    case FormulaExpr::Kind::ref:
    case FormulaExpr::Kind::column:
    case FormulaExpr::Kind::row:
        if (node->hasSheet)
            delete static_cast<SheetReferenceNode *>(node);
        else
            delete static_cast<ReferenceNode *>(node);
        break;
    case FormulaExpr::Kind::name:
        delete static_cast<NameNode *>(node);
        break;
    case FormulaExpr::Kind::range:
    case FormulaExpr::Kind::unary:
    case FormulaExpr::Kind::binary:
        delete static_cast<OperatorNode *>(node);
        break;
    case FormulaExpr::Kind::call:
        CallNode::destroy(static_cast<CallNode *>(node));
        break;
    case FormulaExpr::Kind::array:
        delete static_cast<ArrayNode *>(node);
        break;
    case FormulaExpr::Kind::boolean:
    case FormulaExpr::Kind::missing:
        delete node;
        break;
    }
}

} // namespace

// Deep trees must not be destroyed by recursion: the children of a dying node that nobody else
// holds are detached onto a work list and deleted by this loop. A child that others still hold is
// released normally (its count cannot reach zero here).
void rcDestroy(const FormulaNode *root) {
    // Height 1 means there are no operands, which also covers a call without arguments and an
    // array without elements. Such nodes skip the work list.
    if (root->height == 1) {
        deleteNode(const_cast<FormulaNode *>(root)); // a node without children
        return;
    }
    // A work list that lives on the stack for ordinary trees and spills to the heap for big ones.
    std::array<FormulaNode *, 64> local;
    std::size_t localCount = 0;
    std::vector<FormulaNode *> spilled;
    // The first 64 waiting nodes stay in the local array; further ones go to the vector, which
    // allocates only then.
    const auto pushPending = [&](FormulaNode *node) {
        if (localCount < local.size())
            local[localCount++] = node;
        else
            spilled.push_back(node);
    };
    // Takes over a child if this handle is its last owner. The test for null matters for unary
    // nodes, whose second handle is empty.
    const auto takeChild = [&pushPending](FormulaExpr &child) {
        if (!child.m_node || !child.m_node.isUnique())
            return;
        // Detaching empties the handle without lowering the count, so the parent's destructor will
        // not release the child a second time.
        auto *node = const_cast<FormulaNode *>(child.m_node.detach());
        if (node->height == 1)
            deleteNode(node); // a leaf: nothing below it
        else
            pushPending(node);
    };
    pushPending(const_cast<FormulaNode *>(root));
    while (localCount > 0 || !spilled.empty()) {
        FormulaNode *node;
        // Spilled nodes are taken first, which frees no local slots but keeps the order last in,
        // first out: anything in the vector was pushed after the array had filled up.
        if (!spilled.empty()) {
            node = spilled.back();
            spilled.pop_back();
        } else {
            node = local[--localCount];
        }
        switch (static_cast<FormulaExpr::Kind>(node->kind)) {
        case FormulaExpr::Kind::range:
        case FormulaExpr::Kind::unary:
        case FormulaExpr::Kind::binary: {
            auto *op = static_cast<OperatorNode *>(node);
            takeChild(op->first);
            takeChild(op->second);
            break;
        }
        case FormulaExpr::Kind::call:
            for (FormulaExpr &argument : static_cast<CallNode *>(node)->arguments())
                takeChild(argument);
            break;
        case FormulaExpr::Kind::array:
            for (FormulaExpr::Row &row : static_cast<ArrayNode *>(node)->rows)
                for (FormulaExpr &element : row)
                    takeChild(element);
            break;
        default:
            break;
        }
        // The node goes only after its children have been taken out, so its destructor finds
        // handles that are empty or whose nodes have other owners.
        deleteNode(node);
    }
}

} // namespace detail

namespace {

// An unchecked cast: the caller must have made sure that the node's kind, and `hasSheet` where it
// matters, fit `Node`.
template <typename Node>
const Node &as(const RcPtr<const FormulaNode> &node) {
    return static_cast<const Node &>(*node);
}

// The height of a node over two operands of heights `a` and `b`. It stays at UINT32_MAX instead of
// wrapping to 0, because small heights mark leaves for rcDestroy() and rewrittenBottomUp().
std::uint32_t taller(std::uint32_t a, std::uint32_t b) {
    const std::uint32_t h = std::max(a, b);
    return h == UINT32_MAX ? h : h + 1;
}

} // namespace

static_assert(sizeof(FormulaExpr) == 8, "a formula is one shared pointer");

FormulaExpr FormulaExpr::number(Decimal value) {
    return FormulaExpr(RcPtr<const FormulaNode>(new NumberNode(value)));
}

FormulaExpr FormulaExpr::string(std::string text) {
    return FormulaExpr(RcPtr<const FormulaNode>(new TextNode(Kind::string, std::move(text))));
}

FormulaExpr FormulaExpr::boolean(bool value) {
    auto *node = new FormulaNode(detail::kindCode(Kind::boolean));
    // `flagA` has a meaning per kind: the value of a boolean here, the absolute row of a cell
    // reference, and the absolute mark of a whole column or row.
    node->flagA = value;
    return FormulaExpr(RcPtr<const FormulaNode>(node));
}

FormulaExpr FormulaExpr::error(std::string code, Sheet sheet) {
    // The sheet needs a larger node type. deleteNode() and sheet() later tell the two error
    // layouts apart by `hasSheet`.
    if (sheet)
        return FormulaExpr(
            RcPtr<const FormulaNode>(new SheetErrorNode(std::move(code), std::move(*sheet))));
    return FormulaExpr(RcPtr<const FormulaNode>(new TextNode(Kind::error, std::move(code))));
}

namespace {

// References without a sheet get the smaller node. Both types are returned as ReferenceNode, so
// `hasSheet` must be consulted before the sheet is read or the node deleted.
ReferenceNode *newReferenceNode(FormulaExpr::Kind kind, CellRef cell, FormulaExpr::Sheet sheet) {
    if (sheet)
        return new SheetReferenceNode(kind, cell, std::move(sheet));
    return new ReferenceNode(kind, cell);
}

} // namespace

// Unlike column() and row(), this does not set `mayGiveSeveral`, since the reference names a
// single cell.
FormulaExpr FormulaExpr::ref(CellRef cell, Sheet sheet, bool absRow, bool absCol) {
    auto *node = newReferenceNode(Kind::ref, cell, std::move(sheet));
    node->flagA = absRow;
    node->flagB = absCol;
    return FormulaExpr(RcPtr<const FormulaNode>(node));
}

FormulaExpr FormulaExpr::column(std::int64_t column, Sheet sheet, bool abs) {
    // A whole column is kept as a cell with row 0, and row() does the converse. The zero is a
    // filler; index() reads the coordinate that counts.
    auto *node = newReferenceNode(Kind::column, CellRef(0, column), std::move(sheet));
    node->flagA = abs;
    node->mayGiveSeveral = true;
    return FormulaExpr(RcPtr<const FormulaNode>(node));
}

FormulaExpr FormulaExpr::row(std::int64_t row, Sheet sheet, bool abs) {
    auto *node = newReferenceNode(Kind::row, CellRef(row, 0), std::move(sheet));
    node->flagA = abs;
    node->mayGiveSeveral = true;
    return FormulaExpr(RcPtr<const FormulaNode>(node));
}

FormulaExpr FormulaExpr::name(std::string text, Sheet sheet) {
    // A defined name may stand for a range.
    auto *node = new NameNode(std::move(text), std::move(sheet));
    node->mayGiveSeveral = true;
    return FormulaExpr(RcPtr<const FormulaNode>(node));
}

FormulaExpr FormulaExpr::range(FormulaExpr left, FormulaExpr right) {
    // Heights are read before the handles are moved, since a moved-from handle no longer leads to
    // its node.
    const std::uint32_t h = taller(left.height(), right.height());
    auto *node = new OperatorNode(Kind::range, std::move(left), std::move(right));
    node->height = h;
    node->mayGiveSeveral = true;
    return FormulaExpr(RcPtr<const FormulaNode>(node));
}

FormulaExpr FormulaExpr::unary(FormulaOp op, FormulaExpr operand) {
    const std::uint32_t h = taller(operand.height(), 0);
    // An operator passes the quality on: negating a range may give several values, negating a
    // number does not.
    const bool several = operand.mayStandForSeveralValues();
    // Unary and binary nodes share one layout, so the second handle stays empty. Code that goes
    // through operands must not follow it; height() answers 0 for it.
    auto *node = new OperatorNode(Kind::unary, std::move(operand),
                                  FormulaExpr(RcPtr<const FormulaNode>(nullptr)));
    node->op = op;
    node->height = h;
    node->mayGiveSeveral = several;
    return FormulaExpr(RcPtr<const FormulaNode>(node));
}

FormulaExpr FormulaExpr::binary(FormulaOp op, FormulaExpr left, FormulaExpr right) {
    const std::uint32_t h = taller(left.height(), right.height());
    // One such operand is enough: A1:A3*2 may give three values. This has to be read before the
    // operands are moved below.
    const bool several = left.mayStandForSeveralValues() || right.mayStandForSeveralValues();
    auto *node = new OperatorNode(Kind::binary, std::move(left), std::move(right));
    node->op = op;
    node->height = h;
    node->mayGiveSeveral = several;
    return FormulaExpr(RcPtr<const FormulaNode>(node));
}

namespace {

// Works out height and several-values flag in one pass over the arguments, then builds the node.
// Both call() and withOperands() come through here, so a rebuilt call gets its flags afresh from
// its new arguments.
CallNode *newCallNode(RcPtr<const detail::CallName> name, std::vector<FormulaExpr> &&arguments) {
    std::uint32_t h = 0;
    // A range at an argument the function reads whole gives it one value all the same.
    const auto whole = FormulaFunctionNames::wholeArgumentMask(name->text);
    // Without a mask for the function the answer is already true, whatever the arguments are.
    bool several = !whole;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const FormulaExpr &argument = arguments[i];
        h = std::max(h, argument.height());
        // Bit i of the mask stands for argument i, and those from index 31 on share bit 31. With
        // the mask 0b10, a range as argument 1 is read whole and leaves the flag alone, while a
        // range as argument 0 sets it. The cap also keeps the shift within the width of the mask.
        const bool readWhole = whole && ((*whole >> std::min<std::size_t>(i, 31)) & 1u) != 0;
        several = several || (!readWhole && argument.mayStandForSeveralValues());
    }
    // The name is given away here, so the mask lookup by its text has to come earlier.
    auto *node = CallNode::make(std::move(name), std::move(arguments));
    // `h` is the tallest argument, or 0 without arguments, which makes the height 1 and the call a
    // leaf.
    node->height = taller(h, 0);
    node->mayGiveSeveral = several;
    return node;
}

} // namespace

FormulaExpr FormulaExpr::call(std::string name, std::vector<FormulaExpr> arguments) {
    return FormulaExpr(RcPtr<const FormulaNode>(
        newCallNode(detail::sharedCallName(std::move(name)), std::move(arguments))));
}

FormulaExpr FormulaExpr::array(std::vector<Row> rows) {
    // Starts at 0, so an array without elements ends up with height 1 like any other leaf.
    std::uint32_t h = 0;
    for (const Row &row : rows)
        for (const FormulaExpr &element : row)
            h = std::max(h, element.height());
    auto *node = new ArrayNode(std::move(rows));
    node->height = taller(h, 0);
    node->mayGiveSeveral = true;
    return FormulaExpr(RcPtr<const FormulaNode>(node));
}

FormulaExpr FormulaExpr::missing() {
    // One shared node for every omitted argument; it is never destroyed.
    static const FormulaExpr shared(
        RcPtr<const FormulaNode>(new FormulaNode(detail::kindCode(Kind::missing))));
    return shared;
}

FormulaExpr FormulaExpr::unparsed(std::string text, SheetFormat dialect) {
    auto *node = new TextNode(Kind::unparsed, std::move(text));
    node->dialect = dialect;
    return FormulaExpr(RcPtr<const FormulaNode>(node));
}

const Decimal &FormulaExpr::numberValue() const noexcept {
    assert(kind() == Kind::number && "not a number node");
    return as<NumberNode>(m_node).value;
}

const CellValue &FormulaExpr::numberCellValue() const noexcept {
    assert(kind() == Kind::number && "not a number node");
    return as<NumberNode>(m_node).cellValue;
}

// Makes the cell value of a string node once and hands out the same box afterwards, so repeated
// reads do not copy the text. Several threads may call this on one node: each may build a box, but
// the first to publish wins and the others switch to it.
CellValue FormulaExpr::textCellValue() const {
    using detail::CellPayload;
    using detail::CellValueAccess;
    assert(kind() == Kind::string && "not a string node");
    const TextNode &node = as<TextNode>(m_node);
    if (node.text.empty())
        return CellValue::text(std::string()); // the empty text has no box
    const CellPayload *box = node.cellText.load(std::memory_order_acquire);
    if (box == nullptr) {
        CellValue made = CellValue::text(node.text);
        // The box now has two owners, `made` for the caller and `kept` for the node.
        RcPtr<const CellPayload> kept(CellValueAccess::box(made)); // the node's reference
        const CellPayload *expected = nullptr;
        // Publishing succeeds only while the slot is still null. On failure `expected` receives
        // the box found there, and `kept` and `made` free the unused one as they go out of scope.
        // Release on success and acquire on the reads let other threads see the finished box.
        if (node.cellText.compare_exchange_strong(expected, kept.get(), std::memory_order_acq_rel,
                                                  std::memory_order_acquire)) {
            (void)kept.detach();
            // The detach above left one count with the node, to be given back in ~TextNode();
            // `made` carries the caller's own.
            return made;
        }
        // Another thread published its box first: share that one.
        box = expected;
    }
    // Wrapping the raw pointer adds a reference and detaching passes it to the new value, so the
    // node's own reference stays untouched.
    return CellValueAccess::makeBoxed(CellValue::Kind::text, RcPtr<const CellPayload>(box).detach());
}

const std::string &FormulaExpr::textValue() const noexcept {
    switch (kind()) {
    case Kind::string:
    case Kind::error:
    case Kind::unparsed:
        return as<TextNode>(m_node).text;
    case Kind::name:
        return as<NameNode>(m_node).text;
    case Kind::call:
        return as<CallNode>(m_node).name->text;
    default:
        break;
    }
    assert(false && "node has no text");
    // The function returns a reference, so where asserts are switched off a wrong kind still needs
    // a string that outlives the call.
    static const std::string empty;
    return empty;
}

// The notes belong to the CallName, not to the call node, so calls that share the name see the
// same bits. Zero means either no notes yet or not a call.
std::uint16_t FormulaExpr::callNameNotes() const noexcept {
    if (kind() != Kind::call)
        return 0;
    return as<CallNode>(m_node).name->notes.load(std::memory_order_relaxed);
}

// Usable on a const formula because it changes the shared name's atomic, not the tree. fetch_or
// keeps bits that other threads add at the same time. The relaxed order publishes nothing besides
// the bits, so no other data may rely on them for visibility.
void FormulaExpr::addCallNameNotes(std::uint16_t bits) const noexcept {
    if (kind() == Kind::call)
        as<CallNode>(m_node).name->notes.fetch_or(bits, std::memory_order_relaxed);
}

bool FormulaExpr::booleanValue() const noexcept {
    assert(kind() == Kind::boolean && "not a boolean node");
    return m_node->flagA;
}

const CellRef &FormulaExpr::cell() const noexcept {
    assert(kind() == Kind::ref && "not a ref node");
    return as<ReferenceNode>(m_node).cell;
}

std::int64_t FormulaExpr::index() const noexcept {
    assert((kind() == Kind::column || kind() == Kind::row) && "not a column or row node");
    const CellRef &cell = as<ReferenceNode>(m_node).cell;
    // The other coordinate is the filler 0 set by column() or row().
    return kind() == Kind::column ? cell.column : cell.row;
}

const FormulaExpr::Sheet &FormulaExpr::sheet() const noexcept {
    assert((kind() == Kind::ref || kind() == Kind::column || kind() == Kind::row
            || kind() == Kind::name || kind() == Kind::error)
           && "node has no sheet");
    // A lasting empty value, needed because a reference is returned and nodes without a sheet have
    // no such member to refer to.
    static const Sheet noSheet;
    if (!m_node->hasSheet)
        return noSheet;
    return kind() == Kind::error ? as<SheetErrorNode>(m_node).sheet
                                 : as<SheetReferenceNode>(m_node).sheet;
}

bool FormulaExpr::absRow() const noexcept {
    assert(kind() == Kind::ref && "not a ref node");
    return m_node->flagA;
}

bool FormulaExpr::absCol() const noexcept {
    assert(kind() == Kind::ref && "not a ref node");
    return m_node->flagB;
}

bool FormulaExpr::abs() const noexcept {
    assert((kind() == Kind::column || kind() == Kind::row) && "not a column or row node");
    return m_node->flagA;
}

FormulaOp FormulaExpr::op() const noexcept {
    assert((kind() == Kind::unary || kind() == Kind::binary) && "node has no operator");
    return m_node->op;
}

const FormulaExpr &FormulaExpr::left() const noexcept {
    assert((kind() == Kind::range || kind() == Kind::unary || kind() == Kind::binary)
           && "node has no operands");
    return as<OperatorNode>(m_node).first;
}

const FormulaExpr &FormulaExpr::right() const noexcept {
    assert((kind() == Kind::range || kind() == Kind::binary) && "node has no right operand");
    return as<OperatorNode>(m_node).second;
}

// A hint with no effect on results: it starts loading the memory that a following visit to the
// operands will read. Kinds without operands or a cached box do nothing.
void FormulaExpr::prefetchOperands() const noexcept {
    switch (kind()) {
    case Kind::call:
        // The arguments' own nodes: their handles sit in the call node itself.
        for (const FormulaExpr &argument : as<CallNode>(m_node).arguments())
            argument.prefetch();
        break;
    case Kind::string:
        // The pointer may still be null. That does no harm, as a prefetch does not fault on an
        // invalid address, and relaxed order suffices because nothing is read through it.
        __builtin_prefetch(as<TextNode>(m_node).cellText.load(std::memory_order_relaxed));
        break;
    case Kind::range:
    case Kind::unary:
    case Kind::binary: {
        const auto &node = as<OperatorNode>(m_node);
        node.first.prefetch();
        node.second.prefetch();
        break;
    }
    default:
        break;
    }
}

std::span<const FormulaExpr> FormulaExpr::arguments() const noexcept {
    assert(kind() == Kind::call && "not a call node");
    return as<CallNode>(m_node).arguments();
}

const std::vector<FormulaExpr::Row> &FormulaExpr::rows() const noexcept {
    assert(kind() == Kind::array && "not an array node");
    return as<ArrayNode>(m_node).rows;
}

SheetFormat FormulaExpr::dialect() const noexcept {
    assert(kind() == Kind::unparsed && "not an unparsed node");
    return m_node->dialect;
}

std::uint32_t FormulaExpr::height() const noexcept {
    // The empty second handle of a unary node has height 0, below the 1 of a real leaf.
    return m_node ? m_node->height : 0;
}

namespace detail {

// Pushes the operands last to first, so that popping the stack yields them in reading order. For
// A1+B1 it pushes B1 and then A1, and A1 comes off first. Arrays go row by row in the same sense.
// withOperands() relies on this order.
void pushOperandsReversed(const FormulaExpr &e, WalkStack<const FormulaExpr *> &pending) {
    using Kind = FormulaExpr::Kind;
    switch (e.kind()) {
    case Kind::range:
    case Kind::binary:
        pending.push(&e.right());
        pending.push(&e.left());
        break;
    case Kind::unary:
        // The empty second handle is left out, so walks never meet a null operand.
        pending.push(&e.operand());
        break;
    case Kind::call:
        for (auto it = e.arguments().rbegin(); it != e.arguments().rend(); ++it)
            pending.push(&*it);
        break;
    case Kind::array:
        for (auto row = e.rows().rbegin(); row != e.rows().rend(); ++row)
            for (auto it = row->rbegin(); it != row->rend(); ++it)
                pending.push(&*it);
        break;
    default:
        break;
    }
}

} // namespace detail

namespace {

// Whether two nodes agree in everything but their operands: case, payload, operator and the
// number (and array shape) of operands.
bool sameNodeFields(const FormulaExpr &a, const FormulaExpr &b) noexcept {
    using Kind = FormulaExpr::Kind;
    // The accessors below assert on their kind, so both nodes must have the same one before any
    // field is read.
    if (a.kind() != b.kind())
        return false;
    switch (a.kind()) {
    case Kind::number:
        return a.numberValue() == b.numberValue();
    case Kind::string:
        return a.textValue() == b.textValue();
    case Kind::error:
        return a.textValue() == b.textValue() && a.sheet() == b.sheet();
    case Kind::boolean:
        return a.booleanValue() == b.booleanValue();
    case Kind::ref:
        return a.cell() == b.cell() && a.sheet() == b.sheet() && a.absRow() == b.absRow()
               && a.absCol() == b.absCol();
    case Kind::column:
    case Kind::row:
        return a.index() == b.index() && a.sheet() == b.sheet() && a.abs() == b.abs();
    case Kind::name:
        return a.textValue() == b.textValue() && a.sheet() == b.sheet();
    // A range has no field besides its two operands.
    case Kind::range:
        return true;
    case Kind::unary:
    case Kind::binary:
        return a.op() == b.op();
    case Kind::call:
        // Names are compared exactly, so calls spelled with different case differ. The argument
        // counts must match because operator== pairs up operands one by one.
        return a.textValue() == b.textValue() && a.arguments().size() == b.arguments().size();
    case Kind::array:
        // Compares row lengths rather than elements. Without it, arrays of 2 by 3 and 3 by 2 with
        // the same six elements in a row would pass as equal.
        return std::equal(a.rows().begin(), a.rows().end(), b.rows().begin(), b.rows().end(),
                          [](const FormulaExpr::Row &x, const FormulaExpr::Row &y) {
                              return x.size() == y.size();
                          });
    case Kind::missing:
        return true;
    case Kind::unparsed:
        return a.textValue() == b.textValue() && a.dialect() == b.dialect();
    }
    return false;
}

} // namespace

bool operator==(const FormulaExpr &a, const FormulaExpr &b) noexcept {
    // Both trees are walked in step; shared sub-trees are equal without a look inside.
    struct Pair {
        const FormulaExpr *a;
        const FormulaExpr *b;
    };
    // `pending` holds the pairs still to compare; `left` and `right` only pass on the operands of
    // the current pair and are empty again before the next one.
    detail::WalkStack<Pair> pending;
    detail::WalkStack<const FormulaExpr *> left;
    detail::WalkStack<const FormulaExpr *> right;
    pending.push({&a, &b});
    while (!pending.empty()) {
        const auto [x, y] = pending.pop();
        // Also makes comparing a formula with an unchanged copy cheap, since both handles lead to
        // the same node.
        if (x->m_node == y->m_node)
            continue;
        if (!sameNodeFields(*x, *y))
            return false;
        // Same case and shape, so both push the same number of operands.
        detail::pushOperandsReversed(*x, left);
        detail::pushOperandsReversed(*y, right);
        while (!left.empty())
            pending.push({left.pop(), right.pop()});
    }
    return true;
}

namespace {

// The presence flag goes in first, so a missing sheet and a sheet with empty text feed the hasher
// differently.
void addSheet(Hasher &hasher, const FormulaExpr::Sheet &sheet) {
    hasher.add(sheet.has_value());
    if (sheet)
        hasher.add(std::string_view(*sheet));
}

// The node's own fields; its operands follow in the pre-order walk.
void hashNode(Hasher &hasher, const FormulaExpr &e) {
    using Kind = FormulaExpr::Kind;
    // From here on the fields must be those that sameNodeFields() compares, or fewer: a field
    // hashed here but ignored there would give equal formulas different hashes.
    hasher.add(static_cast<int>(e.kind()));
    switch (e.kind()) {
    case Kind::number:
        hasher.addHash(e.numberValue().hash());
        break;
    case Kind::string:
        hasher.add(std::string_view(e.textValue()));
        break;
    case Kind::error:
        hasher.add(std::string_view(e.textValue()));
        addSheet(hasher, e.sheet());
        break;
    case Kind::boolean:
        hasher.add(e.booleanValue());
        break;
    case Kind::ref:
        hasher.add(e.cell().row).add(e.cell().column);
        addSheet(hasher, e.sheet());
        hasher.add(e.absRow()).add(e.absCol());
        break;
    case Kind::column:
    case Kind::row:
        hasher.add(e.index());
        addSheet(hasher, e.sheet());
        hasher.add(e.abs());
        break;
    case Kind::name:
        hasher.add(std::string_view(e.textValue()));
        addSheet(hasher, e.sheet());
        break;
    case Kind::range:
        break;
    case Kind::unary:
    case Kind::binary:
        hasher.add(static_cast<int>(e.op()));
        break;
    case Kind::call:
        // The argument count keeps the nesting visible. F(G(1),2) and F(G(1,2)) visit the same
        // nodes in the same order, F, G, 1, 2, but feed the counts 2, 1 and 1, 2.
        hasher.add(std::string_view(e.textValue())).add(e.arguments().size());
        break;
    case Kind::array:
        hasher.add(e.rows().size());
        // Row lengths set apart arrays whose elements come in the same order but are split into
        // rows differently.
        for (const FormulaExpr::Row &row : e.rows())
            hasher.add(row.size());
        break;
    case Kind::missing:
        break;
    case Kind::unparsed:
        hasher.add(std::string_view(e.textValue())).add(toString(e.dialect()));
        break;
    }
}

} // namespace

// Node addresses play no part, so equal formulas built separately hash alike. The result is
// computed anew at each call and takes a walk over the whole tree.
std::size_t FormulaExpr::hash() const noexcept {
    Hasher hasher;
    detail::walkPreOrder(*this, [&hasher](const FormulaExpr &e) {
        hashNode(hasher, e);
        return true;
    });
    return hasher.value();
}

// Rebuilds this node over `operands`, which must hold as many handles as the node has operands, in
// the order pushOperandsReversed() yields them. If each is still the same node as before, the node
// itself is returned and sharing is kept; otherwise the handles are moved out of the array. The
// test is by identity, so an equal but newly built operand counts as a change.
FormulaExpr FormulaExpr::withOperands(FormulaExpr *operands) const {
    switch (kind()) {
    case Kind::range:
        if (operands[0].isSameNode(left()) && operands[1].isSameNode(right()))
            return *this;
        return range(std::move(operands[0]), std::move(operands[1]));
    case Kind::unary:
        if (operands[0].isSameNode(operand()))
            return *this;
        return unary(op(), std::move(operands[0]));
    case Kind::binary:
        if (operands[0].isSameNode(left()) && operands[1].isSameNode(right()))
            return *this;
        return binary(op(), std::move(operands[0]), std::move(operands[1]));
    case Kind::call: {
        const std::span<const FormulaExpr> old = arguments();
        bool changed = false;
        // Stops at the first difference; nothing is moved until the decision is made.
        for (std::size_t i = 0; i < old.size() && !changed; ++i)
            changed = !operands[i].isSameNode(old[i]);
        if (!changed)
            return *this;
        // The rebuilt call shares this one's name.
        return FormulaExpr(RcPtr<const FormulaNode>(newCallNode(
            as<CallNode>(m_node).name,
            std::vector<FormulaExpr>(std::make_move_iterator(operands),
                                     std::make_move_iterator(operands + old.size())))));
    }
    case Kind::array: {
        const std::vector<Row> &old = rows();
        bool changed = false;
        std::size_t k = 0;
        // Once a change is found, the short circuit stops `k` from advancing. That is harmless,
        // because `k` is set back to 0 before the elements are moved.
        for (const Row &row : old)
            for (const FormulaExpr &element : row)
                changed = changed || !operands[k++].isSameNode(element);
        if (!changed)
            return *this;
        std::vector<Row> fresh;
        fresh.reserve(old.size());
        k = 0;
        // Copies the old row lengths, including empty rows, and cuts the flat operand list
        // accordingly.
        for (const Row &row : old) {
            Row &copy = fresh.emplace_back();
            copy.reserve(row.size());
            for (std::size_t c = 0; c < row.size(); ++c)
                copy.push_back(std::move(operands[k++]));
        }
        return array(std::move(fresh));
    }
    default:
        return *this;
    }
}

// Calls `rewrite` on each node after its operands, passing the original node and the one rebuilt
// over the rewritten operands. For 1+2*3, `done` grows to 1, 2, 3; closing the product leaves 1
// and 2*3, and closing the sum leaves the final result. Sub-trees that `rewrite` returns unchanged
// stay shared with this formula.
FormulaExpr FormulaExpr::rewrittenBottomUp(NodeRewrite rewrite, void *context) const {
    if (height() <= 1)
        return rewrite(context, *this, *this);
    // A frame per node whose operands are being rewritten; the rewritten operands wait on
    // `done` until their parent is rebuilt.
    struct Frame {
        const FormulaExpr *node;
        std::size_t firstResult;
    };
    detail::WalkStack<Frame> frames;
    // The rewritten operands of an ordinary formula fit in a buffer on the stack, so a rewrite
    // allocates nothing but the nodes it rebuilds.
    std::array<std::byte, 64 * sizeof(FormulaExpr)> doneBuffer;
    // The buffer, this resource and the vector must be declared in this order, so that the vector
    // is destroyed before the memory it uses.
    std::pmr::monotonic_buffer_resource doneMemory(doneBuffer.data(), doneBuffer.size());
    std::pmr::vector<FormulaExpr> done(&doneMemory);
    // With 8-byte handles this takes 256 of the buffer's 512 bytes up front. A vector that
    // outgrows both gets its memory from the default resource.
    done.reserve(32);
    // Nodes to visit: a null entry closes the frame on top once its operands are done.
    detail::WalkStack<const FormulaExpr *> pending;
    pending.push(this);
    while (!pending.empty()) {
        const FormulaExpr *e = pending.pop();
        // The null entry lies beneath the node's operands on the stack, so when it surfaces their
        // results are the entries of `done` from `firstResult` on.
        if (!e) {
            const Frame frame = frames.pop();
            FormulaExpr rebuilt = frame.node->withOperands(done.data() + frame.firstResult);
            // Removes the operands' slots, moved from or not, so that the parent's single result
            // takes their place.
            done.resize(frame.firstResult);
            done.push_back(rewrite(context, *frame.node, std::move(rebuilt)));
            continue;
        }
        // Leaves need no frame: there are no operands to wait for, and the node serves as its own
        // rebuilt form.
        if (e->height() <= 1) {
            done.push_back(rewrite(context, *e, *e));
            continue;
        }
        // The present size of `done` marks where this node's operand results will begin; results
        // of earlier siblings lie below it.
        frames.push({e, done.size()});
        pending.push(nullptr);
        detail::pushOperandsReversed(*e, pending);
    }
    // Closing the outermost frame has left exactly one result.
    return std::move(done.back());
}

namespace {

// Upper case, because firstLiveDataFunction() looks up the upper-cased name of the call.
constexpr std::array<std::string_view, 6> liveDataFunctions = {
    "STOCK", "STOCKH", "CURRENCY", "CURRENCYH", "CURRENCYCONVERT", "CURRENCYCODE"};

} // namespace

// Lists cell, column and row references in pre-order, repeats included. A range contributes its
// two ends: A1:B2 gives A1 and then B2.
std::vector<FormulaExpr> FormulaExpr::references() const {
    std::vector<FormulaExpr> out;
    detail::walkPreOrder(*this, [&out](const FormulaExpr &e) {
        const Kind k = e.kind();
        if (k == Kind::ref || k == Kind::column || k == Kind::row)
            out.push_back(e);
        return true;
    });
    return out;
}

std::unordered_set<std::string> FormulaExpr::referencedSheetNames() const {
    std::unordered_set<std::string> names;
    detail::walkPreOrder(*this, [&names](const FormulaExpr &e) {
        const Kind k = e.kind();
        // sheet() asserts on other kinds, so the kind has to be tested before it is asked.
        if ((k == Kind::ref || k == Kind::column || k == Kind::row || k == Kind::name
             || k == Kind::error)
            && e.sheet())
            names.insert(*e.sheet());
        return true;
    });
    return names;
}

// The sheet named by a single reference. An empty result covers both a reference without a sheet
// and a formula that is no such reference; ranges and defined names fall into the second group.
std::optional<std::string> FormulaExpr::referenceSheet() const {
    switch (kind()) {
    case Kind::ref:
    case Kind::column:
    case Kind::row:
        return sheet();
    case Kind::call:
        // This call is looked through to its one argument. The name must match exactly, including
        // case and prefix.
        if (textValue() == "_xlfn.ANCHORARRAY" && arguments().size() == 1)
            return arguments().front().referenceSheet();
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

// Finds the first match in pre-order, so an outer call wins over one in its arguments. The name is
// returned in upper case, whatever its spelling in the formula.
std::optional<std::string> FormulaExpr::firstLiveDataFunction() const {
    std::optional<std::string> found;
    detail::walkPreOrder(*this, [&found](const FormulaExpr &e) {
        if (e.kind() != Kind::call)
            return true;
        std::string upper = upperCased(e.textValue());
        if (std::find(liveDataFunctions.begin(), liveDataFunctions.end(), upper)
            == liveDataFunctions.end())
            return true;
        found = std::move(upper);
        // Returning false ends the walk, so a later match cannot overwrite the first.
        return false;
    });
    return found;
}

// Checks are made for ods alone; for another dialect the formula passes without a walk. One node
// that does not fit makes the whole answer false.
bool FormulaExpr::fitsDialect(SheetFormat dialect) const {
    if (dialect != SheetFormat::ods)
        return true;
    // OpenDocument has no name for some functions, and no intersection with a defined name.
    return detail::walkPreOrder(*this, [](const FormulaExpr &e) {
        if (e.kind() == Kind::call)
            return !FormulaFunctionNames::isXlsxOnly(e.textValue());
        // Looks at the direct operands only: a name deeper inside an operand, such as in a call's
        // arguments, does not count against the intersection.
        if (e.kind() == Kind::binary && e.op() == FormulaOp::intersect)
            return e.left().kind() != Kind::name && e.right().kind() != Kind::name;
        return true;
    });
}

} // namespace zedaridev
