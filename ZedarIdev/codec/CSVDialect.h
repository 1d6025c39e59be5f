#pragma once

#include "ZedarIdev/support/EnumText.h"
#include "ZedarIdev/support/Hash.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace zedaridev {

/// The punctuation of a delimited text file: the character between fields and the one that
/// encloses a field holding the delimiter, the quote or a line break. Both are Unicode scalars.
/// Made with no arguments it is the comma dialect.
struct CSVDialect {
    char32_t delimiter = U',';
    char32_t quote = U'"';

    static constexpr CSVDialect comma() noexcept { return {U',', U'"'}; }
    static constexpr CSVDialect tab() noexcept { return {U'\t', U'"'}; }
    static constexpr CSVDialect semicolon() noexcept { return {U';', U'"'}; }

    friend bool operator==(const CSVDialect &, const CSVDialect &) = default;
};

/// The record separator a CSV write puts after each line.
enum class CSVNewline : std::uint8_t { crlf, lf };

inline constexpr std::array<CSVNewline, 2> allCSVNewlines = {CSVNewline::crlf, CSVNewline::lf};
inline constexpr std::array<std::string_view, 2> csvNewlineTexts = {"\r\n", "\n"};

/// The separator itself: "\r\n" or "\n".
constexpr std::string_view toString(CSVNewline newline) noexcept {
    return rawText(csvNewlineTexts, newline);
}

/// The newline whose text is exactly `text`; none for any other text (a lone "\r" included).
[[nodiscard]] constexpr std::optional<CSVNewline>
csvNewlineFromString(std::string_view text) noexcept {
    return fromRawText<CSVNewline>(csvNewlineTexts, text);
}

} // namespace zedaridev

template <>
struct std::hash<zedaridev::CSVDialect> {
    std::size_t operator()(const zedaridev::CSVDialect &dialect) const noexcept {
        return zedaridev::Hasher().add(dialect.delimiter).add(dialect.quote).value();
    }
};
