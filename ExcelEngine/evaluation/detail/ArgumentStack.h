#pragma once

#include "ZedarIdev/cells/CellValue.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <utility>

namespace excelengine::detail {

/// The argument values that the function calls under way have collected, each call's above those
/// of the calls around it. Every call of a formula pushes and pops its values here, so both are
/// inline moves of one value; only growing the storage is out of line. The slots above the top
/// are always empty, so a push constructs into an empty slot and a pop leaves one behind.
class ArgumentStack {
public:
    using Value = std::optional<zedaridev::CellValue>;

    ArgumentStack() = default;
    ArgumentStack(const ArgumentStack &) = delete;
    ArgumentStack &operator=(const ArgumentStack &) = delete;

    std::size_t size() const noexcept { return m_size; }

    void push(Value &&value) {
        if (m_size == m_capacity) [[unlikely]]
            grow();
        // The slot is empty: an empty value leaves it so, any other is moved in.
        Value &slot = m_values[m_size++];
        if (value)
            slot.emplace(std::move(*value));
    }
    /// Drops the values above `size`.
    void popTo(std::size_t size) noexcept {
        while (m_size > size)
            m_values[--m_size].reset();
    }
    void clear() noexcept { popTo(0); }
    /// The values from `from` to the top; the view lasts until the next push.
    std::span<Value> valuesFrom(std::size_t from) const noexcept {
        return std::span<Value>(m_values.get() + from, m_size - from);
    }

private:
    // Doubles the storage, moving the values over. Kept out of `push`, which stays small enough
    // to be inlined where the calls collect their arguments.
    [[gnu::noinline]] void grow() {
        const std::size_t capacity = m_capacity == 0 ? 16 : 2 * m_capacity;
        auto values = std::make_unique<Value[]>(capacity);
        for (std::size_t i = 0; i < m_size; ++i)
            values[i] = std::move(m_values[i]);
        m_values = std::move(values);
        m_capacity = capacity;
    }

    std::unique_ptr<Value[]> m_values;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
};

} // namespace excelengine::detail
