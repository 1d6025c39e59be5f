#pragma once

#include "ZedarIdev/codec/TextEncodingSniffer.h"
#include "ZedarIdev/support/Unicode.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace zedaridev::detail {

/// The bytes as text: a view of them when they are well-formed UTF-8, otherwise `scratch` filled
/// with their repaired form (U+FFFD for each ill-formed sequence). The view lives as long as the
/// bytes or `scratch`, whichever it points into.
inline std::string_view repairedUTF8View(const std::uint8_t *bytes, std::size_t size,
                                         std::string &scratch) {
    const std::string_view text(reinterpret_cast<const char *>(bytes), size);
    if (!TextEncodingSniffer::firstInvalidUTF8Offset(std::span(bytes, size)))
        return text;
    scratch = repairedUTF8(text);
    return scratch;
}

/// Appends the bytes to `out` as text, repaired like repairedUTF8View.
inline void appendRepairedUTF8(std::string &out, const std::uint8_t *bytes, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char *>(bytes), size);
    if (!TextEncodingSniffer::firstInvalidUTF8Offset(std::span(bytes, size)))
        out.append(text);
    else
        out += repairedUTF8(text);
}

} // namespace zedaridev::detail
