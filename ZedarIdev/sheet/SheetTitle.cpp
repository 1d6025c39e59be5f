#include "ZedarIdev/sheet/Sheet.h"

#include "ZedarIdev/support/Unicode.h"

#include <charconv>
#include <cstdint>
#include <limits>

namespace zedaridev {

namespace {

// Checked in this order, which decides the reported character only through its position in
// the title.
constexpr std::string_view forbiddenTitleCharacters = "\\*?:/[]";

// The value of a non-empty run of ASCII digits that fits a signed 64-bit integer.
std::optional<std::uint64_t> suffixNumber(std::string_view text) {
    if (text.empty())
        return std::nullopt;
    for (char c : text)
        if (c < '0' || c > '9')
            return std::nullopt;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return static_cast<std::uint64_t>(value);
}

// Byte offset just past the first `count` user-perceived characters, or none when the text
// has fewer.
std::optional<std::size_t> offsetAfterCharacters(std::string_view text, std::size_t count) {
    if (count == 0)
        return 0;
    const auto clusters = graphemes(text);
    if (clusters.size() < count)
        return std::nullopt;
    const std::string_view last = clusters[count - 1];
    return static_cast<std::size_t>(last.data() - text.data()) + last.size();
}

std::string numbered(std::string_view candidate, const std::vector<std::string> &existing) {
    const std::string lowered = lowerCased(candidate);
    const std::size_t length = graphemeCount(candidate);
    std::uint64_t largest = 0;
    for (const std::string &name : existing) {
        if (!lowerCased(name).starts_with(lowered))
            continue;
        const auto offset = offsetAfterCharacters(name, length);
        if (!offset)
            continue;
        if (const auto number = suffixNumber(std::string_view(name).substr(*offset)))
            largest = std::max(largest, *number);
    }
    // The largest suffix is at most 2^63 - 1, so the next number still fits unsigned 64 bits.
    std::string result(candidate);
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, largest + 1).ptr;
    result.append(digits, end);
    return result;
}

bool takenIgnoringCase(std::string_view name, const std::vector<std::string> &existing) {
    const std::string lowered = lowerCased(name);
    for (const std::string &other : existing)
        if (lowerCased(other) == lowered)
            return true;
    return false;
}

} // namespace

std::optional<std::string> Sheet::validateTitle(std::string_view title) {
    if (title.empty())
        return "Title must have at least one character";
    // The forbidden characters are ASCII, and an ASCII byte is never part of a longer UTF-8
    // sequence, so scanning bytes tests every code point.
    const std::size_t at = title.find_first_of(forbiddenTitleCharacters);
    if (at == std::string_view::npos)
        return std::nullopt;
    return "Invalid character " + std::string(1, title[at]) + " found in sheet title";
}

std::string Sheet::uniqueName(std::string_view candidate,
                              const std::vector<std::string> &existing) {
    if (!takenIgnoringCase(candidate, existing))
        return std::string(candidate);
    std::string result = numbered(candidate, existing);
    // Only a suffix of 2^63 - 1 can lead to a name that is still taken (an existing name
    // carrying 2^63 has a suffix too large to count); numbering the result again ends, since
    // every round needs another existing name to collide with.
    for (std::size_t round = 0; round < existing.size() && takenIgnoringCase(result, existing);
         ++round)
        result = numbered(result, existing);
    return result;
}

} // namespace zedaridev
