#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

namespace dovevadaz {

/// Gathers the bytes of one streamed part and hands them to its sink in pieces of at least
/// `threshold` bytes (only the last piece, at the final `flush`, may be shorter), so a
/// worksheet of any size never exists as one buffer.
///
/// The owner ends every successful use with `flush`; bytes still pending when the buffer is
/// dropped are lost. A failing sink makes `write` or `flush` throw its exception, and the
/// pending bytes stay. One buffer belongs to one write on one thread.
class PieceBuffer {
public:
    using Sink = std::function<void(std::span<const std::uint8_t>)>;

    /// Pending bytes are handed over once this many have gathered.
    static constexpr std::size_t threshold = 65'536;

    explicit PieceBuffer(Sink sink);

    /// Appends the UTF-8 text, then flushes when `threshold` bytes or more are pending.
    void write(std::string_view text);
    /// Hands every pending byte to the sink in one call; does nothing when none is pending.
    void flush();

    std::size_t pendingSize() const noexcept { return m_pending.size(); }

private:
    std::vector<std::uint8_t> m_pending;
    Sink m_sink;
};

} // namespace dovevadaz
