#pragma once

#include "ZedarIdev/cells/CellValue.h"
#include "ZedarIdev/support/BlockPool.h"
#include "ZedarIdev/support/RcPtr.h"

#include <utility>

namespace zedaridev::detail {

/// The immutable box behind a boxed `CellValue`. The value's kind says which derived type it is.
struct CellPayload : RefCounted {
    virtual ~CellPayload() = default;
};

template <typename T>
struct CellBox : CellPayload {
    explicit CellBox(T &&value)
        : value(std::move(value)) {}
    /// Makes the value in the box from `arguments`, without a value to move in first.
    template <typename... Arguments>
    explicit CellBox(std::in_place_t, Arguments &&...arguments)
        : value(std::forward<Arguments>(arguments)...) {}
    T value;
};

/// A text box from the small-block pools, for readers that make millions of texts on several
/// threads at once (see `CellValue::textFromPool`).
struct PooledTextBox final : CellBox<std::string> {
    using CellBox::CellBox;
    static void *operator new(std::size_t size) { return smallblocks::allocate(size); }
    static void operator delete(void *box, std::size_t size) noexcept {
        smallblocks::deallocate(box, size);
    }
};

// The box of a formula (its expression and cached result) is defined beside the formula
// language, so these take the base box of a value whose kind is `formula`.
bool formulaPayloadEquals(const CellPayload &a, const CellPayload &b) noexcept;
std::size_t formulaPayloadHash(const CellPayload &payload) noexcept;
const FormulaExpr &formulaPayloadExpression(const CellPayload &payload) noexcept;
const std::optional<CellValue> &formulaPayloadCached(const CellPayload &payload) noexcept;
/// "=" and the expression's text in the XLSX dialect.
std::string formulaPayloadDisplayText(const CellPayload &payload);
std::string formulaPayloadEditText(const CellPayload &payload);

/// Lets the stored cell and the table keep "no value" in a `CellValue`'s 16 bytes.
struct CellValueAccess {
    static CellValue absent() noexcept {
        CellValue value;
        value.m_kind = CellValue::absentKind;
        value.m_boxed = 0;
        return value;
    }
    static bool isAbsent(const CellValue &value) noexcept {
        return value.m_kind == CellValue::absentKind;
    }
    static CellValue makeBoxed(CellValue::Kind kind, const CellPayload *payload) noexcept {
        return CellValue::boxed(kind, payload);
    }
    static const CellPayload *box(const CellValue &value) noexcept { return value.m_box; }
    /// A copy of `value` that takes no reference of its own: the caller has already taken the
    /// one it adopts (from a `RcReferenceBatch` of the box, say).
    static CellValue adoptingCopy(const CellValue &value) noexcept {
        CellValue copy;
        copy.copyBytesOf(value);
        return copy;
    }
};

} // namespace zedaridev::detail
