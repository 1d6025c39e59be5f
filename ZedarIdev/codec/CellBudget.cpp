#include "ZedarIdev/codec/CellBudget.h"

#include "ZedarIdev/codec/ReadOptions.h"

#include <algorithm>
#include <limits>

namespace zedaridev {

namespace {

// Small budgets hand out 16 cells at a time so that one sheet cannot sit on much of them;
// larger ones hand out a 64th of the limit, up to 4,096, so the lock is rarely taken.
std::int64_t chunkFor(std::int64_t limit) {
    if (limit <= 1023)
        return CellBudget::smallChunk;
    return std::min(limit / 64, CellBudget::largestChunk);
}

} // namespace

std::shared_ptr<CellBudget> CellBudget::create(std::int64_t limit) {
    if (limit == ReadOptions::unlimitedCells)
        return nullptr;
    return std::make_shared<CellBudget>(limit);
}

CellBudget::CellBudget(std::int64_t limit)
    : m_limit(std::max<std::int64_t>(limit, 0))
    , m_chunk(chunkFor(m_limit))
    , m_remaining(m_limit) {}

std::int64_t CellBudget::remaining() const {
    std::lock_guard guard(m_lock);
    return m_remaining;
}

std::int64_t CellBudget::take() {
    std::lock_guard guard(m_lock);
    const std::int64_t granted = std::min(m_chunk, m_remaining);
    m_remaining -= granted;
    return granted;
}

void CellBudget::refund(std::int64_t count) {
    if (count <= 0)
        return;
    std::lock_guard guard(m_lock);
    // A reader that gives back more than it drew is a programming error; saturate rather than
    // overflow so the counter stays meaningful.
    m_remaining = count > std::numeric_limits<std::int64_t>::max() - m_remaining
                      ? std::numeric_limits<std::int64_t>::max()
                      : m_remaining + count;
}

} // namespace zedaridev
