#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zedaridev {

/// An immutable run of bytes with shared ownership. Copies and slices share the underlying
/// storage without copying it, so package and picture bytes can be passed around freely.
///
/// The bytes never change after construction, so a buffer may be read from any thread.
class ByteBuffer {
public:
    ByteBuffer() = default;

    /// Takes ownership of the vector's bytes.
    explicit ByteBuffer(std::vector<std::uint8_t> bytes) {
        auto storage = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
        m_data = storage->data();
        m_size = storage->size();
        m_owner = std::move(storage);
    }
    /// Copies the bytes of a span.
    static ByteBuffer copyOf(std::span<const std::uint8_t> bytes) {
        return ByteBuffer(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    }
    /// Copies the bytes of a text.
    static ByteBuffer copyOf(std::string_view text) {
        const auto *begin = reinterpret_cast<const std::uint8_t *>(text.data());
        return ByteBuffer(std::vector<std::uint8_t>(begin, begin + text.size()));
    }
    /// Wraps bytes kept alive by `owner` (for example a mapped file) without copying them.
    ByteBuffer(std::shared_ptr<const void> owner, const std::uint8_t *data, std::size_t size)
        : m_owner(std::move(owner)), m_data(data), m_size(size) {}

    const std::uint8_t *data() const noexcept { return m_data; }
    std::size_t size() const noexcept { return m_size; }
    bool empty() const noexcept { return m_size == 0; }
    std::uint8_t operator[](std::size_t index) const noexcept {
        assert(index < m_size && "byte index past the end of the buffer");
        return m_data[index];
    }

    std::span<const std::uint8_t> span() const noexcept { return {m_data, m_size}; }
    std::string_view view() const noexcept {
        return {reinterpret_cast<const char *>(m_data), m_size};
    }
    std::string toString() const { return std::string(view()); }
    std::vector<std::uint8_t> toVector() const { return {m_data, m_data + m_size}; }

    /// The bytes [offset, offset + length) sharing this buffer's storage. The caller checks the
    /// range first; offsets read from a file must be validated before they get here.
    ByteBuffer slice(std::size_t offset, std::size_t length) const noexcept {
        assert(offset <= m_size && length <= m_size - offset && "slice past the end of the buffer");
        ByteBuffer result;
        result.m_owner = m_owner;
        result.m_data = m_data + offset;
        result.m_size = length;
        return result;
    }
    ByteBuffer slice(std::size_t offset) const noexcept { return slice(offset, m_size - offset); }
    /// Makes this buffer the slice [offset, offset + length) of `whole`, like `slice`, but in
    /// place: when it already shares `whole`'s storage nothing is counted, so a scanner can hand
    /// out one slice after another cheaply.
    void assignSlice(const ByteBuffer &whole, std::size_t offset, std::size_t length) noexcept {
        assert(offset <= whole.m_size && length <= whole.m_size - offset
               && "slice past the end of the buffer");
        // Re-pointing within the same storage, the usual case, skips the two atomic count
        // updates a shared_ptr assignment costs.
        if (m_owner != whole.m_owner)
            m_owner = whole.m_owner;
        m_data = whole.m_data + offset;
        m_size = length;
    }

    /// True when both share the same storage and range (a cheap test that they are unchanged).
    bool identity(const ByteBuffer &other) const noexcept {
        return m_data == other.m_data && m_size == other.m_size;
    }

    friend bool operator==(const ByteBuffer &a, const ByteBuffer &b) noexcept {
        return a.identity(b) || a.view() == b.view();
    }

private:
    std::shared_ptr<const void> m_owner;
    const std::uint8_t *m_data = nullptr;
    std::size_t m_size = 0;
};

} // namespace zedaridev

template <>
struct std::hash<zedaridev::ByteBuffer> {
    std::size_t operator()(const zedaridev::ByteBuffer &buffer) const noexcept {
        return std::hash<std::string_view>{}(buffer.view());
    }
};
