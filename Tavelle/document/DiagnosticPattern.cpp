/*
 * Splits a message format at its "%@" placeholders and matches finished text against the pieces to
 * recover the arguments. The first and last pieces are pinned to the ends of the text, and the
 * middle ones are found from left to right, each at its earliest place, without going back.
 */
#include "Tavelle/document/DiagnosticPattern.h"

namespace tavelle {

namespace {

/// The position after the character that starts at `position`: a placeholder's shortest text
/// is one whole character, never half of a multi-byte one. Bytes that start no valid sequence
/// count as one character each.
std::size_t afterOneCharacter(std::string_view text, std::size_t position) noexcept {
    const auto lead = static_cast<unsigned char>(text[position]);
    std::size_t length = 1;
    if (lead >= 0xF0)
        length = 4;
    else if (lead >= 0xE0)
        length = 3;
    else if (lead >= 0xC0)
        length = 2;
    std::size_t end = position + 1;
    // Stops early at a byte that continues no sequence, so a broken sequence never swallows the
    // next character.
    while (end < text.size() && end < position + length
           && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        ++end;
    return end;
}

} // namespace

// A format with n placeholders gives n + 1 pieces, some perhaps empty, so there is always a first
// and a last one.
DiagnosticPattern::DiagnosticPattern(std::string_view format) {
    std::size_t start = 0;
    while (true) {
        const std::size_t marker = format.find("%@", start);
        if (marker == std::string_view::npos)
            break;
        m_pieces.emplace_back(format.substr(start, marker - start));
        start = marker + 2;
    }
    m_pieces.emplace_back(format.substr(start));
}

std::optional<std::vector<std::string_view>> DiagnosticPattern::match(std::string_view text) const {
    const std::string &first = m_pieces.front();
    const std::string &last = m_pieces.back();
    if (m_pieces.size() == 1) {
        if (text != first)
            return std::nullopt;
        return std::vector<std::string_view>{};
    }
    // The size test keeps prefix and suffix from sharing characters: "a%@a" must not match "a".
    if (text.size() < first.size() + last.size() || !text.starts_with(first)
        || !text.ends_with(last))
        return std::nullopt;
    // The placeholders and middle pieces live in [first.size(), end).
    const std::size_t end = text.size() - last.size();
    std::vector<std::string_view> arguments;
    arguments.reserve(m_pieces.size() - 1);
    std::size_t gapStart = first.size();
    for (std::size_t index = 1; index + 1 < m_pieces.size(); ++index) {
        if (gapStart >= end)
            return std::nullopt;
        const std::string &piece = m_pieces[index];
        // Starting one character on keeps each argument non-empty, even between adjacent
        // placeholders: "%@%@" splits "abc" into "a" and "bc".
        const std::size_t searchFrom = afterOneCharacter(text, gapStart);
        const std::size_t found = text.substr(0, end).find(piece, searchFrom);
        if (found == std::string_view::npos)
            return std::nullopt;
        arguments.push_back(text.substr(gapStart, found - gapStart));
        gapStart = found + piece.size();
    }
    if (gapStart >= end)
        return std::nullopt;
    // The results are views into the caller's text, which must outlive them.
    arguments.push_back(text.substr(gapStart, end - gapStart));
    return arguments;
}

} // namespace tavelle
