#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

namespace zedaridev {

/// The cell limit of one read, shared by the sheet readers that run in parallel. Each reader
/// draws an allowance with `take()`, stores at most that many cells before it draws again, and
/// gives back with `refund()` what it has left when its sheet ends, so later sheets can use it.
///
/// The lock is taken once per draw of up to `chunk()` cells and once per refund, never per
/// cell. `limit()` and `chunk()` never change and are read without it. As long as readers give
/// back no more than they drew, 0 <= remaining() <= limit() holds and the cells stored across
/// all readers never exceed the limit.
class CellBudget {
public:
    /// No budget (null) for the limit that means "no limit", `ReadOptions::unlimitedCells`:
    /// the reader then stores every cell without asking. Otherwise a budget of `limit` cells,
    /// raised to 0 when negative.
    [[nodiscard]] static std::shared_ptr<CellBudget> create(std::int64_t limit);

    /// The chunk of every limit up to 1,023 cells.
    static constexpr std::int64_t smallChunk = 16;
    /// The most one draw ever hands out, reached from a limit of 262,144 cells.
    static constexpr std::int64_t largestChunk = 4096;

    explicit CellBudget(std::int64_t limit);
    CellBudget(const CellBudget &) = delete;
    CellBudget &operator=(const CellBudget &) = delete;

    std::int64_t limit() const noexcept { return m_limit; }
    std::int64_t chunk() const noexcept { return m_chunk; }
    /// Cells not yet handed out.
    std::int64_t remaining() const;

    /// Hands out min(chunk, remaining) cells; 0 means the budget is exhausted.
    [[nodiscard]] std::int64_t take();
    /// Gives `count` cells back; a count of 0 or below does nothing.
    void refund(std::int64_t count);

private:
    const std::int64_t m_limit;
    const std::int64_t m_chunk;
    mutable std::mutex m_lock;
    std::int64_t m_remaining;
};

} // namespace zedaridev
