#pragma once

#include "ZedarIdev/support/ByteBuffer.h"
#include "ZedarIdev/support/Hash.h"

#include <cstdint>
#include <functional>
#include <variant>

namespace zedaridev {

/// A package part kept for a faithful rewrite: either its complete content, or its ZIP entry
/// exactly as stored (compressed bytes, method, CRC-32 and uncompressed size) so that a writer
/// can copy it into a new package without inflating or deflating it.
///
/// A kept entry's payload is a slice of the package buffer it was read from, never a copy;
/// copying a part shares it. A `bytes` part never equals a `compressed` one, even with the
/// same content.
class OpaquePart {
public:
    struct Compressed {
        ByteBuffer payload;
        /// 0 stored, 8 deflate; any other method is inflated as raw DEFLATE.
        std::uint16_t method = 0;
        std::uint32_t crc32 = 0;
        std::int64_t uncompressedSize = 0;

        friend bool operator==(const Compressed &, const Compressed &) = default;
    };
    using Payload = std::variant<ByteBuffer, Compressed>;

    /// An empty `bytes` part.
    OpaquePart() = default;
    static OpaquePart bytes(ByteBuffer content) { return OpaquePart(std::move(content)); }
    static OpaquePart compressed(ByteBuffer payload, std::uint16_t method, std::uint32_t crc32,
                                 std::int64_t uncompressedSize) {
        return OpaquePart(Compressed{std::move(payload), method, crc32, uncompressedSize});
    }

    const Payload &payload() const noexcept { return m_payload; }
    bool isCompressed() const noexcept { return std::holds_alternative<Compressed>(m_payload); }
    /// The stored entry, or null for a `bytes` part.
    const Compressed *compressedEntry() const noexcept {
        return std::get_if<Compressed>(&m_payload);
    }

    /// The complete content: a `bytes` part's buffer, a stored entry's payload as it is (its
    /// length is not compared with the claimed size), or the inflated payload.
    ///
    /// Throws `SheetError::corruptedContainer` when the payload does not inflate to exactly the
    /// claimed size. Code that copies or rewrites parts uses this form, so that a damaged part
    /// is never mistaken for an empty one.
    ByteBuffer checkedContents() const;

    /// The content as `checkedContents` gives it, but empty when the payload cannot be
    /// inflated; the error is dropped. Only for callers that show a part and can live with an
    /// empty one: never write back what this returns for a compressed part.
    ByteBuffer contents() const noexcept;

    /// True for a compressed part whose payload does not inflate to its claimed size.
    bool isDamaged() const noexcept;

    /// The content's length without inflating: the claimed size of a compressed part.
    std::int64_t byteCount() const noexcept;

    /// Feeds the case and its values. A compressed payload is represented by its length and
    /// CRC-32 rather than read, so hashing a store does not walk megabytes of kept parts.
    void hashInto(Hasher &hasher) const;

    friend bool operator==(const OpaquePart &, const OpaquePart &) = default;

private:
    explicit OpaquePart(Payload payload)
        : m_payload(std::move(payload)) {}

    Payload m_payload;
};

} // namespace zedaridev

template <>
struct std::hash<zedaridev::OpaquePart> {
    std::size_t operator()(const zedaridev::OpaquePart &part) const noexcept {
        zedaridev::Hasher hasher;
        part.hashInto(hasher);
        return hasher.value();
    }
};
