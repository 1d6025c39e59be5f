#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace zedaridev::detail {

/// Classes of the ASCII characters in the formula grammar, one bit each.
enum FormulaAsciiClass : std::uint8_t {
    formulaLetter = 1,    // A-Z, a-z
    formulaDigit = 2,     // 0-9
    formulaNameExtra = 4, // "_", ".", "?" and the backslash, which names may also hold
};

inline constexpr std::array<std::uint8_t, 128> formulaAsciiClasses = [] {
    std::array<std::uint8_t, 128> classes{};
    for (char c = 'A'; c <= 'Z'; ++c)
        classes[static_cast<std::size_t>(c)] = formulaLetter;
    for (char c = 'a'; c <= 'z'; ++c)
        classes[static_cast<std::size_t>(c)] = formulaLetter;
    for (char c = '0'; c <= '9'; ++c)
        classes[static_cast<std::size_t>(c)] = formulaDigit;
    for (char c : {'_', '.', '?', '\\'})
        classes[static_cast<std::size_t>(c)] = formulaNameExtra;
    return classes;
}();

/// Formula text seen as user-perceived characters (grapheme clusters): a base character with its
/// combining marks is one character, and so is a CR LF pair. Positions count these characters,
/// which is what formula error offsets report.
///
/// Text that is plain ASCII without a carriage return (nearly every formula) is used as it stands,
/// one byte per character; other text is segmented once with ICU.
class FormulaCharacters {
public:
    explicit FormulaCharacters(std::string_view text);

    std::size_t size() const noexcept { return m_count; }

    /// The character as one ASCII byte when it is a single ASCII scalar, otherwise 0. A CR LF
    /// pair reads as '\r', so that it counts as white space.
    char ascii(std::size_t i) const noexcept {
        if (i >= m_count)
            return 0;
        if (m_starts.empty())
            return m_text[i];
        return m_ascii[i];
    }

    /// The first Unicode scalar of the character (what its classification goes by); 0 past the
    /// end.
    char32_t scalar(std::size_t i) const noexcept {
        if (i >= m_count)
            return 0;
        if (m_starts.empty())
            return static_cast<unsigned char>(m_text[i]);
        return m_scalars[i];
    }

    /// The UTF-8 text of the characters [from, to).
    std::string_view slice(std::size_t from, std::size_t to) const noexcept {
        return m_text.substr(byteOffset(from), byteOffset(to) - byteOffset(from));
    }
    std::string_view text() const noexcept { return m_text; }

    /// Character classes of the formula grammar. A character that starts with a combining mark
    /// (one that follows a control character) is no letter.
    bool isWhiteSpace(std::size_t i) const noexcept {
        const char c = ascii(i);
        return c == ' ' || c == '\t' || c == '\n' || c == '\r';
    }
    bool isLetter(std::size_t i) const noexcept {
        if (m_starts.empty()) {
            const char c = i < m_count ? m_text[i] : 0;
            return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        }
        return isLetterSlow(i);
    }
    bool isDigit(std::size_t i) const noexcept {
        if (m_starts.empty()) {
            const char c = i < m_count ? m_text[i] : 0;
            return c >= '0' && c <= '9';
        }
        return isDigitSlow(i);
    }
    bool isNameCharacter(std::size_t i) const noexcept {
        if (m_starts.empty()) {
            const auto c = i < m_count ? static_cast<unsigned char>(m_text[i]) : 0u;
            return c < 0x80 && formulaAsciiClasses[c] != 0;
        }
        const char c = ascii(i);
        return c == '_' || c == '.' || c == '?' || c == '\\' || isLetter(i) || isDigit(i);
    }
    bool isReferenceLetter(std::size_t i) const noexcept {
        const char c = ascii(i);
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    }

private:
    bool isLetterSlow(std::size_t i) const noexcept;
    bool isDigitSlow(std::size_t i) const noexcept;

    std::size_t byteOffset(std::size_t i) const noexcept {
        if (i >= m_count)
            return m_text.size();
        return m_starts.empty() ? i : m_starts[i];
    }

    std::string_view m_text;
    std::size_t m_count = 0;
    // Filled only for text that is not plain ASCII: byte start, first scalar and ASCII value of
    // every character.
    std::vector<std::uint32_t> m_starts;
    std::vector<char32_t> m_scalars;
    std::vector<char> m_ascii;
};

/// Number of user-perceived characters in UTF-8 text.
std::size_t formulaCharacterCount(std::string_view text);

} // namespace zedaridev::detail
