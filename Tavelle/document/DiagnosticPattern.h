#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavelle {

/// Recognises the texts a message format with "%@" placeholders produces, and takes them apart.
///
/// The format splits at every "%@" into literal pieces. A text matches when it begins with the
/// first piece, ends with the last, and holds the pieces between in order, each placeholder
/// standing for at least one character (line breaks included). Where several splits fit, each
/// earlier placeholder takes the shortest text that still lets the rest match, so in
/// "malformed part %@: %@" the first argument ends at the first ": ".
///
/// Matching is one forward scan per piece: taking each piece at its first occurrence after the
/// previous gap is both the shortest earlier argument and the split that leaves the most room
/// for the rest, so no choice is ever taken back and a text of n bytes costs O(n) per piece.
class DiagnosticPattern {
public:
    explicit DiagnosticPattern(std::string_view format);

    /// The arguments of `text`, one view into it per placeholder, or none when it does not
    /// match.
    [[nodiscard]] std::optional<std::vector<std::string_view>> match(std::string_view text) const;

    std::size_t placeholderCount() const noexcept { return m_pieces.size() - 1; }

private:
    /// placeholderCount() + 1 literal pieces, some possibly empty.
    std::vector<std::string> m_pieces;
};

} // namespace tavelle
