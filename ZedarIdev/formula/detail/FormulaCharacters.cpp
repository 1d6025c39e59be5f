#include "ZedarIdev/formula/detail/FormulaCharacters.h"

#include "ZedarIdev/support/Unicode.h"

#include <cstdint>

namespace zedaridev::detail {
namespace {

bool needsSegmentation(std::string_view text) noexcept {
    for (unsigned char c : text)
        if (c >= 0x80 || c == '\r')
            return true;
    return false;
}

} // namespace

FormulaCharacters::FormulaCharacters(std::string_view text)
    : m_text(text) {
    if (!needsSegmentation(text) || text.size() > UINT32_MAX) {
        m_count = text.size();
        return;
    }
    const std::vector<std::string_view> clusters = graphemes(text);
    m_count = clusters.size();
    m_starts.reserve(m_count);
    m_scalars.reserve(m_count);
    m_ascii.reserve(m_count);
    for (std::string_view cluster : clusters) {
        m_starts.push_back(static_cast<std::uint32_t>(cluster.data() - text.data()));
        const DecodedScalar first = decodeUTF8Scalar(cluster);
        m_scalars.push_back(first.scalar);
        if (cluster.size() == 1 && first.valid && first.scalar < 0x80)
            m_ascii.push_back(static_cast<char>(first.scalar));
        else if (cluster == "\r\n")
            m_ascii.push_back('\r');
        else
            m_ascii.push_back(0);
    }
}

bool FormulaCharacters::isLetterSlow(std::size_t i) const noexcept {
    const char32_t c = scalar(i);
    if (c < 0x80)
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    // A combining mark stands alone only after a control character or at the start; it cannot
    // start a name (some marks are alphabetic), or a name printed after a space would join it.
    return isAlphabetic(c) && !isMark(c);
}

bool FormulaCharacters::isDigitSlow(std::size_t i) const noexcept {
    const char32_t c = scalar(i);
    if (c < 0x80)
        return c >= '0' && c <= '9';
    return numericType(c) != NumericType::none;
}

std::size_t formulaCharacterCount(std::string_view text) {
    return FormulaCharacters(text).size();
}

} // namespace zedaridev::detail
