#pragma once

#include "ZedarIdev/cells/CellValue.h"
#include "ZedarIdev/formula/FormulaExpr.h"

#include <new>
#include <span>

namespace zedaridev::detail {

using FormulaNodeKind = FormulaExpr::Kind;

constexpr std::uint8_t kindCode(FormulaNodeKind kind) noexcept {
    return static_cast<std::uint8_t>(kind);
}

/// number, with its value as a cell value made once: every evaluation of the literal copies it.
struct NumberNode : FormulaNode {
    explicit NumberNode(Decimal value)
        : FormulaNode(kindCode(FormulaNodeKind::number))
        , value(value)
        , cellValue(CellValue::number(value)) {}
    Decimal value;
    CellValue cellValue;
};

/// string, error, unparsed
struct TextNode : FormulaNode {
    TextNode(FormulaNodeKind kind, std::string text)
        : FormulaNode(kindCode(kind))
        , text(std::move(text)) {}
    ~TextNode();
    TextNode(const TextNode &) = delete;
    TextNode &operator=(const TextNode &) = delete;

    std::string text;
    /// A string's text as a cell value's box, holding one reference: made on the first
    /// `textCellValue`, published once for all threads (see there).
    mutable std::atomic<const CellPayload *> cellText{nullptr};
};

/// An error that names a sheet (Data!#REF!, a deleted reference as files keep it); `hasSheet`
/// tells this layout from the one above.
struct SheetErrorNode : TextNode {
    SheetErrorNode(std::string text, std::string sheet)
        : TextNode(FormulaNodeKind::error, std::move(text))
        , sheet(std::move(sheet)) {
        hasSheet = true;
    }
    FormulaExpr::Sheet sheet;
};

/// ref, column, row without a sheet (a column node keeps its number in cell.column, a row node in
/// cell.row). References carry no text, and most name no sheet, so the many nodes a shared
/// formula or a shift creates stay small.
struct ReferenceNode : FormulaNode {
    ReferenceNode(FormulaNodeKind kind, CellRef cell) noexcept
        : FormulaNode(kindCode(kind))
        , cell(cell) {}
    CellRef cell;
};

/// ref, column, row that name a sheet, and the cell and sheet part of a name; `hasSheet` tells
/// this layout from the one above.
struct SheetReferenceNode : ReferenceNode {
    SheetReferenceNode(FormulaNodeKind kind, CellRef cell, FormulaExpr::Sheet sheet)
        : ReferenceNode(kind, cell)
        , sheet(std::move(sheet)) {
        hasSheet = true;
    }
    FormulaExpr::Sheet sheet;
};

/// name: a reference node with the name's text.
struct NameNode : SheetReferenceNode {
    NameNode(std::string text, FormulaExpr::Sheet sheet)
        : SheetReferenceNode(FormulaNodeKind::name, CellRef(), std::move(sheet))
        , text(std::move(text)) {}
    std::string text;
};

/// range, unary (second is empty), binary
struct OperatorNode : FormulaNode {
    OperatorNode(FormulaNodeKind kind, FormulaExpr first, FormulaExpr second)
        : FormulaNode(kindCode(kind))
        , first(std::move(first))
        , second(std::move(second)) {}
    FormulaExpr first;
    FormulaExpr second;
};

/// The name of a call, shared by calls that spell it the same way (see `sharedCallName`): a
/// sheet's formulas call a few functions many times, and a handle is a quarter of a string.
struct CallName : RefCounted {
    explicit CallName(std::string text) noexcept
        : text(std::move(text)) {}
    mutable std::atomic<std::uint16_t> notes{0}; // see FormulaExpr::callNameNotes; fills padding
    std::string text;
};

/// A name for a new call: the one made lately on this thread for the same text, or a new one.
RcPtr<const CallName> sharedCallName(std::string &&text);

/// call. The arguments live in the same allocation, right after the node, so that a walk from a
/// call to its arguments reads no separate list; `make` and `destroy` allocate and free it.
struct CallNode : FormulaNode {
    static CallNode *make(RcPtr<const CallName> name, std::vector<FormulaExpr> &&arguments);
    static void destroy(CallNode *node) noexcept;

    std::span<FormulaExpr> arguments() noexcept { return {firstArgument(), argumentCount}; }
    std::span<const FormulaExpr> arguments() const noexcept {
        return {const_cast<CallNode *>(this)->firstArgument(), argumentCount};
    }

    std::uint32_t argumentCount = 0;
    RcPtr<const CallName> name;

private:
    explicit CallNode(RcPtr<const CallName> name) noexcept
        : FormulaNode(kindCode(FormulaNodeKind::call))
        , name(std::move(name)) {}
    ~CallNode() = default;
    FormulaExpr *firstArgument() noexcept {
        return std::launder(reinterpret_cast<FormulaExpr *>(this + 1));
    }
};
static_assert(sizeof(CallNode) % alignof(FormulaExpr) == 0, "arguments follow the node aligned");

/// array
struct ArrayNode : FormulaNode {
    explicit ArrayNode(std::vector<FormulaExpr::Row> rows)
        : FormulaNode(kindCode(FormulaNodeKind::array))
        , rows(std::move(rows)) {}
    std::vector<FormulaExpr::Row> rows;
};

} // namespace zedaridev::detail
