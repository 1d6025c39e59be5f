#pragma once

#include <string>
#include <string_view>

namespace zedaridev {

/// The "_xHHHH_" escaping with which spreadsheet parts carry characters XML cannot hold (in
/// table column names, for example). Stateless; safe from any thread.
class OOXMLEscape {
public:
    OOXMLEscape() = delete;

    /// Control characters U+0001 to U+001F other than tab, line feed and carriage return become
    /// "_x" + four lower-case hexadecimal digits + "_". A literal "_x" + four hexadecimal digits
    /// that would be followed by an underscore in the output ("_x0041_" in the text, or "_x0041"
    /// before an escaped control character) is protected by writing its first underscore as
    /// "_x005F_", so that `unescape(escape(t))` gives back `t` for every text. Everything else is
    /// copied.
    static std::string escape(std::string_view text);

    /// Replaces every "_xHHHH_" (four hexadecimal digits of either case naming a scalar value)
    /// by that character, left to right; any other "_x" stays as written. "_x0041_" gives "A".
    static std::string unescape(std::string_view text);
};

} // namespace zedaridev
