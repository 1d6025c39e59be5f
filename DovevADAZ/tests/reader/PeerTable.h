#pragma once

#include "ZedarIdev/tests/support/TestData.h"

#include <string>
#include <string_view>

/// Helpers for the tables the corpus tests compare against, made by scripts beside the tests.
namespace dovevadaz::testsupport {

using zedaridev::testsupport::unescaped;

/// True when the text holds an escape of the form _xHHHH_, which the peer decodes and this
/// library's readers keep as written.
inline bool holdsEscape(std::string_view text) {
    const auto isHex = [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    };
    for (std::size_t i = 0; i + 7 <= text.size(); ++i)
        if (text[i] == '_' && text[i + 1] == 'x' && isHex(text[i + 2]) && isHex(text[i + 3])
            && isHex(text[i + 4]) && isHex(text[i + 5]) && text[i + 6] == '_')
            return true;
    return false;
}

} // namespace dovevadaz::testsupport
