#include "DovevADAZ/writer/PieceBuffer.h"

#include <utility>

namespace dovevadaz {

PieceBuffer::PieceBuffer(Sink sink)
    : m_sink(std::move(sink)) {}

void PieceBuffer::write(std::string_view text) {
    // Bytes of the pending element type, so the insertion is one block copy.
    const auto *bytes = reinterpret_cast<const std::uint8_t *>(text.data());
    m_pending.insert(m_pending.end(), bytes, bytes + text.size());
    if (m_pending.size() >= threshold)
        flush();
}

void PieceBuffer::flush() {
    if (m_pending.empty())
        return;
    m_sink(m_pending);
    // Keep the capacity: the next piece of the same part is about as large.
    m_pending.clear();
}

} // namespace dovevadaz
