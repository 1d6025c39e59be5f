#pragma once

#include "ZedarIdev/cells/CellValue.h"
#include "ZedarIdev/cells/detail/CellPayload.h"
#include "ZedarIdev/support/RcPtr.h"

#include <cstddef>
#include <span>
#include <vector>

/// Copies of cell values that share their boxes with the values they copy, for readers that
/// hand out the same few values millions of times.

namespace zedaridev {

/// Copies of the values of a read-only list that many cells share (a workbook's shared
/// strings), for one reader on one thread.
///
/// Copying a boxed value takes a reference to its box: an atomic count that the readers of
/// several sheets, each copying the same strings, would all write. Here the first copy of a value
/// takes its reference as a plain copy does, and from the second on the references are taken
/// in batches (`RcReferenceBatch`), so a string used a thousand times costs about one atomic
/// operation. Each copy owns its reference as any copy does. The list must outlive this object,
/// which gives its spare references back when it is destroyed.
class SharedValueCopies {
public:
    SharedValueCopies() noexcept = default;
    explicit SharedValueCopies(std::span<const CellValue> values) noexcept
        : m_values(values) {}

    /// A copy of the value at `index`, which must be within the list.
    CellValue copy(std::size_t index);

private:
    std::span<const CellValue> m_values;
    std::vector<RcReferenceBatch<const detail::CellPayload>> m_references;
    std::vector<bool> m_copied;
};

/// A copy of `value` that holds no reference of its own to the box it shares: it is valid only
/// while `value` lives, and must be neither destroyed nor assigned to (construct a value over
/// its bytes instead). For a cache whose entries borrow values held elsewhere for the cache's
/// whole life, so that filling it touches no count.
[[nodiscard]] inline CellValue unownedCopy(const CellValue &value) noexcept {
    return detail::CellValueAccess::adoptingCopy(value);
}

} // namespace zedaridev
