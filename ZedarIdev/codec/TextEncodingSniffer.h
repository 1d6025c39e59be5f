#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace zedaridev {

/// Byte-level facts about text input: its byte-order mark and whether it is well-formed UTF-8.
/// Pure functions of their input; safe from any thread.
class TextEncodingSniffer {
public:
    enum class Encoding { utf8, utf16BigEndian, utf16LittleEndian };

    struct ByteOrderMark {
        Encoding encoding;
        std::size_t length;
        friend bool operator==(const ByteOrderMark &, const ByteOrderMark &) = default;
    };

    /// The mark at the start of `bytes`: EF BB BF (UTF-8, 3 bytes), FE FF (UTF-16 big-endian) or
    /// FF FE (UTF-16 little-endian, 2 bytes). There is no UTF-32 detection, so FF FE 00 00 is
    /// UTF-16 little-endian. None for anything else, including a buffer shorter than the mark.
    [[nodiscard]] static std::optional<ByteOrderMark>
    byteOrderMark(std::span<const std::uint8_t> bytes) noexcept;

    /// The offset of the first byte at which no well-formed UTF-8 sequence starts, or none when
    /// every byte is part of one. Overlong forms, surrogates, values above U+10FFFF and a
    /// sequence cut off by the end of the buffer are all invalid (at their first byte).
    [[nodiscard]] static std::optional<std::size_t>
    firstInvalidUTF8Offset(std::span<const std::uint8_t> bytes) noexcept;

    /// The number of leading bytes the text test looks at.
    static constexpr std::size_t textSampleSize = 65536;

    /// Whether the bytes read as text: well-formed UTF-8 (or UTF-16 behind its byte-order mark)
    /// with no control characters other than tab, line feed and carriage return. `complete`
    /// says whether the bytes are the whole input; a sample that is not may end inside a
    /// multi-byte character or a surrogate pair. An empty buffer is text.
    [[nodiscard]] static bool looksLikeText(std::span<const std::uint8_t> bytes,
                                            bool complete) noexcept;
    /// The text test on the first `textSampleSize` bytes, complete when that is all of them.
    [[nodiscard]] static bool looksLikeText(std::span<const std::uint8_t> bytes) noexcept;

    /// Whether the bytes read as UTF-16 code units in the given byte order: surrogates paired,
    /// no control characters other than tab, line feed and carriage return. With `complete`
    /// the length must also be even and the last unit must not be a high surrogate.
    [[nodiscard]] static bool plausibleUTF16(std::span<const std::uint8_t> bytes,
                                             bool littleEndian, bool complete) noexcept;
};

} // namespace zedaridev
