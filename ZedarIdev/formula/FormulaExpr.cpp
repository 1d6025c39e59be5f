#include "ZedarIdev/formula/FormulaExpr.h"

#include "ZedarIdev/formula/FormulaFunctionNames.h"
#include "ZedarIdev/formula/detail/FormulaNode.h"
#include "ZedarIdev/support/Hash.h"
#include "ZedarIdev/support/Unicode.h"

#include <algorithm>
#include <cassert>

namespace zedaridev {

using detail::ArrayNode;
using detail::CallNode;
using detail::FormulaNode;
using detail::NumberNode;
using detail::OperatorNode;
using detail::ReferenceNode;
using detail::TextNode;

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
    return "";
}

namespace detail {

namespace {

void deleteNode(FormulaNode *node) {
    switch (static_cast<FormulaExpr::Kind>(node->kind)) {
    case FormulaExpr::Kind::number:
        delete static_cast<NumberNode *>(node);
        break;
    case FormulaExpr::Kind::string:
    case FormulaExpr::Kind::error:
    case FormulaExpr::Kind::unparsed:
        delete static_cast<TextNode *>(node);
        break;
    case FormulaExpr::Kind::ref:
    case FormulaExpr::Kind::column:
    case FormulaExpr::Kind::row:
    case FormulaExpr::Kind::name:
        delete static_cast<ReferenceNode *>(node);
        break;
    case FormulaExpr::Kind::range:
    case FormulaExpr::Kind::unary:
    case FormulaExpr::Kind::binary:
        delete static_cast<OperatorNode *>(node);
        break;
    case FormulaExpr::Kind::call:
        delete static_cast<CallNode *>(node);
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
    if (root->height == 1) {
        deleteNode(const_cast<FormulaNode *>(root)); // a node without children
        return;
    }
    // A work list that lives on the stack for ordinary trees and spills to the heap for big ones.
    std::array<FormulaNode *, 64> local;
    std::size_t localCount = 0;
    std::vector<FormulaNode *> spilled;
    const auto pushPending = [&](FormulaNode *node) {
        if (localCount < local.size())
            local[localCount++] = node;
        else
            spilled.push_back(node);
    };
    const auto takeChild = [&pushPending](FormulaExpr &child) {
        if (!child.m_node || !child.m_node.isUnique())
            return;
        auto *node = const_cast<FormulaNode *>(child.m_node.detach());
        if (node->height == 1)
            deleteNode(node); // a leaf: nothing below it
        else
            pushPending(node);
    };
    pushPending(const_cast<FormulaNode *>(root));
    while (localCount > 0 || !spilled.empty()) {
        FormulaNode *node;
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
            for (FormulaExpr &argument : static_cast<CallNode *>(node)->arguments)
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
        deleteNode(node);
    }
}

} // namespace detail

namespace {

template <typename Node>
const Node &as(const RcPtr<const FormulaNode> &node) {
    return static_cast<const Node &>(*node);
}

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
    node->flagA = value;
    return FormulaExpr(RcPtr<const FormulaNode>(node));
}

FormulaExpr FormulaExpr::error(std::string code) {
    return FormulaExpr(RcPtr<const FormulaNode>(new TextNode(Kind::error, std::move(code))));
}

FormulaExpr FormulaExpr::ref(CellRef cell, Sheet sheet, bool absRow, bool absCol) {
    auto *node = new ReferenceNode(Kind::ref, cell, std::move(sheet));
    node->flagA = absRow;
    node->flagB = absCol;
    return FormulaExpr(RcPtr<const FormulaNode>(node));
}

FormulaExpr FormulaExpr::column(std::int64_t column, Sheet sheet, bool abs) {
    auto *node = new ReferenceNode(Kind::column, CellRef(0, column), std::move(sheet));
    node->flagA = abs;
    return FormulaExpr(RcPtr<const FormulaNode>(node));
}

FormulaExpr FormulaExpr::row(std::int64_t row, Sheet sheet, bool abs) {
    auto *node = new ReferenceNode(Kind::row, CellRef(row, 0), std::move(sheet));
    node->flagA = abs;
    return FormulaExpr(RcPtr<const FormulaNode>(node));
}

FormulaExpr FormulaExpr::name(std::string text, Sheet sheet) {
    auto *node = new ReferenceNode(Kind::name, CellRef(), std::move(sheet));
    node->text = std::move(text);
    return FormulaExpr(RcPtr<const FormulaNode>(node));
}

FormulaExpr FormulaExpr::range(FormulaExpr left, FormulaExpr right) {
    const std::uint32_t h = taller(left.height(), right.height());
    auto *node = new OperatorNode(Kind::range, std::move(left), std::move(right));
    node->height = h;
    return FormulaExpr(RcPtr<const FormulaNode>(node));
}

FormulaExpr FormulaExpr::unary(FormulaOp op, FormulaExpr operand) {
    const std::uint32_t h = taller(operand.height(), 0);
    auto *node = new OperatorNode(Kind::unary, std::move(operand),
                                  FormulaExpr(RcPtr<const FormulaNode>(nullptr)));
    node->op = op;
    node->height = h;
    return FormulaExpr(RcPtr<const FormulaNode>(node));
}

FormulaExpr FormulaExpr::binary(FormulaOp op, FormulaExpr left, FormulaExpr right) {
    const std::uint32_t h = taller(left.height(), right.height());
    auto *node = new OperatorNode(Kind::binary, std::move(left), std::move(right));
    node->op = op;
    node->height = h;
    return FormulaExpr(RcPtr<const FormulaNode>(node));
}

FormulaExpr FormulaExpr::call(std::string name, std::vector<FormulaExpr> arguments) {
    std::uint32_t h = 0;
    for (const FormulaExpr &argument : arguments)
        h = std::max(h, argument.height());
    auto *node = new CallNode(std::move(name), std::move(arguments));
    node->height = taller(h, 0);
    return FormulaExpr(RcPtr<const FormulaNode>(node));
}

FormulaExpr FormulaExpr::array(std::vector<Row> rows) {
    std::uint32_t h = 0;
    for (const Row &row : rows)
        for (const FormulaExpr &element : row)
            h = std::max(h, element.height());
    auto *node = new ArrayNode(std::move(rows));
    node->height = taller(h, 0);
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

FormulaExpr::Kind FormulaExpr::kind() const noexcept {
    // A moved-from handle holds no node; it reads as `missing`.
    return m_node ? static_cast<Kind>(m_node->kind) : Kind::missing;
}

const Decimal &FormulaExpr::numberValue() const noexcept {
    assert(kind() == Kind::number && "not a number node");
    return as<NumberNode>(m_node).value;
}

const std::string &FormulaExpr::textValue() const noexcept {
    switch (kind()) {
    case Kind::string:
    case Kind::error:
    case Kind::unparsed:
        return as<TextNode>(m_node).text;
    case Kind::name:
        return as<ReferenceNode>(m_node).text;
    case Kind::call:
        return as<CallNode>(m_node).name;
    default:
        break;
    }
    assert(false && "node has no text");
    static const std::string empty;
    return empty;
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
    return kind() == Kind::column ? cell.column : cell.row;
}

const FormulaExpr::Sheet &FormulaExpr::sheet() const noexcept {
    assert((kind() == Kind::ref || kind() == Kind::column || kind() == Kind::row
            || kind() == Kind::name)
           && "node has no sheet");
    return as<ReferenceNode>(m_node).sheet;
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

const std::vector<FormulaExpr> &FormulaExpr::arguments() const noexcept {
    assert(kind() == Kind::call && "not a call node");
    return as<CallNode>(m_node).arguments;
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
    return m_node ? m_node->height : 0;
}

bool operator==(const FormulaExpr &a, const FormulaExpr &b) noexcept {
    using Kind = FormulaExpr::Kind;
    if (a.m_node == b.m_node)
        return true;
    if (a.kind() != b.kind())
        return false;
    switch (a.kind()) {
    case Kind::number:
        return a.numberValue() == b.numberValue();
    case Kind::string:
    case Kind::error:
        return a.textValue() == b.textValue();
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
    case Kind::range:
        return a.left() == b.left() && a.right() == b.right();
    case Kind::unary:
        return a.op() == b.op() && a.operand() == b.operand();
    case Kind::binary:
        return a.op() == b.op() && a.left() == b.left() && a.right() == b.right();
    case Kind::call:
        return a.textValue() == b.textValue() && a.arguments() == b.arguments();
    case Kind::array:
        return a.rows() == b.rows();
    case Kind::missing:
        return true;
    case Kind::unparsed:
        return a.textValue() == b.textValue() && a.dialect() == b.dialect();
    }
    return false;
}

namespace {

void addSheet(Hasher &hasher, const FormulaExpr::Sheet &sheet) {
    hasher.add(sheet.has_value());
    if (sheet)
        hasher.add(std::string_view(*sheet));
}

void hashInto(Hasher &hasher, const FormulaExpr &e) {
    using Kind = FormulaExpr::Kind;
    hasher.add(static_cast<int>(e.kind()));
    switch (e.kind()) {
    case Kind::number:
        hasher.addHash(e.numberValue().hash());
        break;
    case Kind::string:
    case Kind::error:
        hasher.add(std::string_view(e.textValue()));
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
        hashInto(hasher, e.left());
        hashInto(hasher, e.right());
        break;
    case Kind::unary:
        hasher.add(static_cast<int>(e.op()));
        hashInto(hasher, e.operand());
        break;
    case Kind::binary:
        hasher.add(static_cast<int>(e.op()));
        hashInto(hasher, e.left());
        hashInto(hasher, e.right());
        break;
    case Kind::call:
        hasher.add(std::string_view(e.textValue())).add(e.arguments().size());
        for (const FormulaExpr &argument : e.arguments())
            hashInto(hasher, argument);
        break;
    case Kind::array:
        hasher.add(e.rows().size());
        for (const FormulaExpr::Row &row : e.rows()) {
            hasher.add(row.size());
            for (const FormulaExpr &element : row)
                hashInto(hasher, element);
        }
        break;
    case Kind::missing:
        break;
    case Kind::unparsed:
        hasher.add(std::string_view(e.textValue())).add(toString(e.dialect()));
        break;
    }
}

} // namespace

std::size_t FormulaExpr::hash() const noexcept {
    Hasher hasher;
    hashInto(hasher, *this);
    return hasher.value();
}

FormulaExpr FormulaExpr::rebuilt(ChildRewrite rewrite, void *context) const {
    switch (kind()) {
    case Kind::range: {
        FormulaExpr l = rewrite(context, left());
        FormulaExpr r = rewrite(context, right());
        if (l.isSameNode(left()) && r.isSameNode(right()))
            return *this;
        return range(std::move(l), std::move(r));
    }
    case Kind::unary: {
        FormulaExpr o = rewrite(context, operand());
        if (o.isSameNode(operand()))
            return *this;
        return unary(op(), std::move(o));
    }
    case Kind::binary: {
        FormulaExpr l = rewrite(context, left());
        FormulaExpr r = rewrite(context, right());
        if (l.isSameNode(left()) && r.isSameNode(right()))
            return *this;
        return binary(op(), std::move(l), std::move(r));
    }
    case Kind::call: {
        const std::vector<FormulaExpr> &old = arguments();
        std::vector<FormulaExpr> fresh;
        for (std::size_t i = 0; i < old.size(); ++i) {
            FormulaExpr a = rewrite(context, old[i]);
            if (fresh.empty() && !a.isSameNode(old[i])) {
                fresh.reserve(old.size());
                fresh.assign(old.begin(), old.begin() + static_cast<std::ptrdiff_t>(i));
            }
            if (!fresh.empty() || !a.isSameNode(old[i]))
                fresh.push_back(std::move(a));
        }
        if (fresh.empty())
            return *this;
        return call(textValue(), std::move(fresh));
    }
    case Kind::array: {
        const std::vector<Row> &old = rows();
        std::vector<Row> fresh;
        bool changed = false;
        for (std::size_t r = 0; r < old.size(); ++r) {
            for (std::size_t c = 0; c < old[r].size(); ++c) {
                FormulaExpr e = rewrite(context, old[r][c]);
                if (!changed && !e.isSameNode(old[r][c])) {
                    changed = true;
                    fresh = old;
                }
                if (changed)
                    fresh[r][c] = std::move(e);
            }
        }
        if (!changed)
            return *this;
        return array(std::move(fresh));
    }
    default:
        return *this;
    }
}

namespace {

void collectReferences(const FormulaExpr &e, std::vector<FormulaExpr> &out) {
    using Kind = FormulaExpr::Kind;
    switch (e.kind()) {
    case Kind::ref:
    case Kind::column:
    case Kind::row:
        out.push_back(e);
        break;
    case Kind::range:
    case Kind::binary:
        collectReferences(e.left(), out);
        collectReferences(e.right(), out);
        break;
    case Kind::unary:
        collectReferences(e.operand(), out);
        break;
    case Kind::call:
        for (const FormulaExpr &argument : e.arguments())
            collectReferences(argument, out);
        break;
    case Kind::array:
        for (const FormulaExpr::Row &row : e.rows())
            for (const FormulaExpr &element : row)
                collectReferences(element, out);
        break;
    default:
        break;
    }
}

constexpr std::array<std::string_view, 6> liveDataFunctions = {
    "STOCK", "STOCKH", "CURRENCY", "CURRENCYH", "CURRENCYCONVERT", "CURRENCYCODE"};

std::optional<std::string> findLiveDataFunction(const FormulaExpr &e) {
    using Kind = FormulaExpr::Kind;
    switch (e.kind()) {
    case Kind::call: {
        std::string upper = upperCased(e.textValue());
        if (std::find(liveDataFunctions.begin(), liveDataFunctions.end(), upper)
            != liveDataFunctions.end())
            return upper;
        for (const FormulaExpr &argument : e.arguments())
            if (auto hit = findLiveDataFunction(argument))
                return hit;
        return std::nullopt;
    }
    case Kind::range:
    case Kind::binary:
        if (auto hit = findLiveDataFunction(e.left()))
            return hit;
        return findLiveDataFunction(e.right());
    case Kind::unary:
        return findLiveDataFunction(e.operand());
    case Kind::array:
        for (const FormulaExpr::Row &row : e.rows())
            for (const FormulaExpr &element : row)
                if (auto hit = findLiveDataFunction(element))
                    return hit;
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

bool fitsOpenDocument(const FormulaExpr &e) {
    using Kind = FormulaExpr::Kind;
    switch (e.kind()) {
    case Kind::call:
        if (FormulaFunctionNames::isXlsxOnly(e.textValue()))
            return false;
        return std::all_of(e.arguments().begin(), e.arguments().end(), fitsOpenDocument);
    case Kind::binary:
        if (e.op() == FormulaOp::intersect
            && (e.left().kind() == Kind::name || e.right().kind() == Kind::name))
            return false;
        return fitsOpenDocument(e.left()) && fitsOpenDocument(e.right());
    case Kind::range:
        return fitsOpenDocument(e.left()) && fitsOpenDocument(e.right());
    case Kind::unary:
        return fitsOpenDocument(e.operand());
    case Kind::array:
        for (const FormulaExpr::Row &row : e.rows())
            if (!std::all_of(row.begin(), row.end(), fitsOpenDocument))
                return false;
        return true;
    default:
        return true;
    }
}

} // namespace

std::vector<FormulaExpr> FormulaExpr::references() const {
    std::vector<FormulaExpr> out;
    collectReferences(*this, out);
    return out;
}

std::unordered_set<std::string> FormulaExpr::referencedSheetNames() const {
    std::unordered_set<std::string> names;
    (void)transform([&names](const FormulaExpr &e) {
        const Kind k = e.kind();
        if ((k == Kind::ref || k == Kind::column || k == Kind::row || k == Kind::name) && e.sheet())
            names.insert(*e.sheet());
        return e;
    });
    return names;
}

std::optional<std::string> FormulaExpr::referenceSheet() const {
    switch (kind()) {
    case Kind::ref:
    case Kind::column:
    case Kind::row:
        return sheet();
    case Kind::call:
        if (textValue() == "_xlfn.ANCHORARRAY" && arguments().size() == 1)
            return arguments().front().referenceSheet();
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

std::optional<std::string> FormulaExpr::firstLiveDataFunction() const {
    return findLiveDataFunction(*this);
}

bool FormulaExpr::fitsDialect(SheetFormat dialect) const {
    return dialect != SheetFormat::ods || fitsOpenDocument(*this);
}

} // namespace zedaridev
