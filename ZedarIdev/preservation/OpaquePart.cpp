#include "ZedarIdev/preservation/OpaquePart.h"

#include "ZedarIdev/io/Deflate.h"

#include <exception>

namespace zedaridev {

ByteBuffer OpaquePart::checkedContents() const {
    const auto *entry = compressedEntry();
    if (!entry)
        return std::get<ByteBuffer>(m_payload);
    if (entry->method == 0)
        return entry->payload;
    return Deflate::inflate(entry->payload, entry->uncompressedSize);
}

ByteBuffer OpaquePart::contents() const noexcept {
    try {
        return checkedContents();
    } catch (const std::exception &) {
        // A damaged entry and a failed allocation alike read as no content here.
        return {};
    }
}

bool OpaquePart::isDamaged() const noexcept {
    if (!isCompressed())
        return false;
    try {
        (void)checkedContents();
        return false;
    } catch (const std::exception &) {
        // Whatever stopped the inflate, the stored bytes are the only faithful copy left.
        return true;
    }
}

std::int64_t OpaquePart::byteCount() const noexcept {
    if (const auto *entry = compressedEntry())
        return entry->uncompressedSize;
    return static_cast<std::int64_t>(std::get<ByteBuffer>(m_payload).size());
}

void OpaquePart::hashInto(Hasher &hasher) const {
    hasher.add(m_payload.index());
    if (const auto *entry = compressedEntry())
        hasher.add(entry->payload.size())
            .add(entry->method)
            .add(entry->crc32)
            .add(entry->uncompressedSize);
    else
        hasher.add(std::get<ByteBuffer>(m_payload));
}

} // namespace zedaridev
