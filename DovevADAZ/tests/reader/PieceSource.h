#pragma once

#include "ZedarIdev/support/ByteBuffer.h"
#include "ZedarIdev/xml/SAXDriver.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace dovevadaz::testsupport {

/// A piece source that hands out `text` in pieces of `size` bytes, as an inflating entry would.
inline zedaridev::SAXDriver::PieceSource piecesOf(std::string_view text, std::size_t size) {
    auto remaining = std::make_shared<std::string>(text);
    auto offset = std::make_shared<std::size_t>(0);
    return [remaining, offset, size]() -> std::optional<zedaridev::ByteBuffer> {
        if (*offset >= remaining->size())
            return std::nullopt;
        const std::size_t count = std::min(size, remaining->size() - *offset);
        const std::string_view piece = std::string_view(*remaining).substr(*offset, count);
        *offset += count;
        return zedaridev::ByteBuffer::copyOf(piece);
    };
}

} // namespace dovevadaz::testsupport
