#pragma once

#include <unicode/locid.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace zedaridev {

/// Helpers every XML writer shares, so that escaping and number text are right in every part.
/// Stateless; safe from any thread.
class XML {
public:
    XML() = delete;

    /// An attribute value escaped for double quotes: `"`, `&`, `<` and `>` as entities; tab,
    /// line feed and carriage return as the references "&#9;", "&#10;" and "&#13;" (written
    /// raw, a reader would turn them into spaces); other characters below U+0020, U+FFFE and
    /// U+FFFF dropped, as XML cannot carry them; ill-formed UTF-8 replaced by U+FFFD.
    static std::string escape(std::string_view text);

    /// Character data escaped like `escape`, except that tab and line feed stay as they are;
    /// a carriage return is written "&#13;" so that a reader does not turn it into a line feed.
    static std::string escapeText(std::string_view text);

    /// Appends `escape(text)` to `out`.
    static void appendEscaped(std::string &out, std::string_view text);
    /// Appends `escape(text)` to `out`, except that the control characters U+0001 to U+001F
    /// other than tab, line feed and carriage return are kept as the spreadsheet escape
    /// "_x00hh_" (lower-case hexadecimal) instead of being dropped. Other text, a literal
    /// "_x0041_" included, is escaped as `escape` does it.
    static void appendEscapedKeepingControls(std::string &out, std::string_view text);

    /// ` name="escaped value"`, or the empty text when there is no value.
    static std::string attribute(std::string_view name, std::optional<std::string_view> value);
    /// ` name="digits"`, or the empty text when there is no value.
    static std::string intAttribute(std::string_view name, std::optional<long long> value);
    /// ` name="1"` for true; a false flag is never written (the empty text).
    static std::string flagAttribute(std::string_view name, bool value);

    /// A number as a part stores it: integral values below 1e15 in magnitude as plain digits
    /// (-0 as "0"), every other value as its shortest round-trip text. Writers never pass
    /// infinities or NaN.
    static std::string numberText(double value);
    /// Appends `numberText(value)` to `out`.
    static void appendNumberText(std::string &out, double value);

    /// True when the text starts or ends with a byte outside 33...126 (a space, a control
    /// character or non-ASCII text); false for the empty text.
    static bool needsPreservedSpace(std::string_view text) noexcept;

    /// The text after the last ":" of a qualified name, or the whole name.
    static std::string_view localName(std::string_view qualifiedName) noexcept {
        return qualifiedName.substr(qualifiedName.rfind(':') + 1);
    }

    /// The one locale ("en_US_POSIX") with which text is read as numbers, whatever the user's
    /// locale; built on first use and never changed.
    static const icu::Locale &posixLocale();
};

/// The bytes as UTF-8 text with every invalid or truncated sequence replaced by U+FFFD, and
/// whether a replacement was made.
std::pair<std::string, bool> decodeUTF8Repairing(std::string_view bytes);

} // namespace zedaridev
