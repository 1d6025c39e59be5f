#pragma once

// Fields of the tab-separated lines that the cross-checks compare with other readers' output.

#include <string>
#include <string_view>

namespace benchsupport {

/// `text` with backslash, tab, line feed and carriage return escaped, so that it stays one
/// field of one line.
inline std::string escapedField(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += c;
        }
    }
    return out;
}

} // namespace benchsupport
