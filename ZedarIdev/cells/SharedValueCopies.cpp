/*
 * Hands out copies of the listed values: plain copies for unboxed values and for the first copy of
 * a boxed one, and after that copies that adopt a reference taken from the batch kept for that
 * index.
 */
#include "ZedarIdev/cells/SharedValueCopies.h"

#include <algorithm>

namespace zedaridev {

CellValue SharedValueCopies::copy(std::size_t index) {
    const CellValue &value = m_values[index];
    const auto *box = static_cast<const detail::CellPayload *>(value.sharedIdentity());
    if (!box)
        return value;
    if (index >= m_copied.size()) {
        const std::size_t size =
            std::min(m_values.size(), std::max(index + 1, 2 * m_copied.size()));
        m_copied.resize(size);
        m_references.resize(size);
    }
    if (!m_copied[index]) {
        m_copied[index] = true;
        return value;
    }
    RcReferenceBatch<const detail::CellPayload> &references = m_references[index];
    if (!references)
        references = RcReferenceBatch(RcPtr<const detail::CellPayload>(box));
    (void)references.share().detach();
    // The detached reference now belongs to this copy, which gives it up when destroyed.
    return detail::CellValueAccess::adoptingCopy(value);
}

} // namespace zedaridev
