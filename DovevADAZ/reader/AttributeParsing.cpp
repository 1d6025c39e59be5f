/*
 * Turns attribute text into numbers, booleans, colours and row numbers. The overloads that take an
 * optional text let a caller pass on the result of an attribute lookup directly, so for numbers an
 * absent attribute and an unusable one come out alike. Both colour entry points run one template,
 * which reaches either kind of attribute container through the matching `lookUp` overload. No
 * state is kept, so calls may come in any order.
 */
#include "DovevADAZ/reader/AttributeParsing.h"

#include "ZedarIdev/cells/CellRef.h"
#include "ZedarIdev/support/NumberText.h"
#include "ZedarIdev/support/Unicode.h"

#include <cmath>

namespace dovevadaz {

using zedaridev::Color;

std::optional<std::int64_t> integerAttribute(std::string_view text) noexcept {
    // parseInteger reads with from_chars after taking off a "+": exactly the rule above.
    const std::optional<long long> value = zedaridev::parseInteger(text);
    if (!value)
        return std::nullopt;
    return static_cast<std::int64_t>(*value);
}

std::optional<std::int64_t> integerAttribute(std::optional<std::string_view> text) noexcept {
    // The dereferenced text selects the string_view overload, so this does not call itself.
    return text ? integerAttribute(*text) : std::nullopt;
}

std::optional<double> decimalAttribute(std::string_view text) noexcept {
    // parseDouble refuses the words and hexadecimal forms that strtod would also accept, and
    // text around the number; it never allocates, so it cannot throw.
    return zedaridev::parseDouble(text);
}

std::optional<double> decimalAttribute(std::optional<std::string_view> text) noexcept {
    return text ? decimalAttribute(*text) : std::nullopt;
}

bool isTrueAttribute(std::optional<std::string_view> text) noexcept {
    // The match is exact: "TRUE" or " 1" is not true here, yet `isNotFalseAttribute` accepts both
    // because they are neither "0" nor "false".
    return text && (*text == "1" || *text == "true");
}

bool isNotFalseAttribute(std::optional<std::string_view> text) noexcept {
    return !text || !(*text == "0" || *text == "false");
}

namespace {

std::optional<std::string_view> lookUp(const zedaridev::SAXAttributes &attributes,
                                       std::string_view name) {
    return attributes.value(name);
}

std::optional<std::string_view> lookUp(const std::unordered_map<std::string, std::string> &map,
                                       std::string_view name) {
    // The map is keyed by std::string, so the name is copied into a key. The returned view points
    // into the map's own string and must not outlive that entry.
    const auto found = map.find(std::string(name));
    if (found == map.end())
        return std::nullopt;
    return std::string_view(found->second);
}

template <typename Attributes>
std::optional<Color> colorFrom(const Attributes &attributes) {
    if (attributes.empty())
        return std::nullopt;
    if (const auto rgb = lookUp(attributes, "rgb"))
        return Color::rgb(zedaridev::upperCased(*rgb));
    if (const auto theme = integerAttribute(lookUp(attributes, "theme")))
        return Color::theme(*theme, decimalAttribute(lookUp(attributes, "tint")).value_or(0.0));
    if (const auto indexed = integerAttribute(lookUp(attributes, "indexed")))
        return Color::indexed(*indexed);
    if (lookUp(attributes, "auto"))
        return Color::automatic();
    return std::nullopt;
}

} // namespace

std::optional<Color> parseColorAttributes(const zedaridev::SAXAttributes &attributes) {
    return colorFrom(attributes);
}

std::optional<Color>
parseColorAttributes(const std::unordered_map<std::string, std::string> &attributes) {
    return colorFrom(attributes);
}

std::optional<std::int64_t> parseRowNumber(std::string_view text) noexcept {
    if (const auto row = integerAttribute(text))
        return *row >= 1 && *row <= zedaridev::CellRef::rowLimit ? row : std::nullopt;
    const auto number = decimalAttribute(text);
    // The range is checked before the cast below, so the conversion cannot overflow. "5.5"
    // truncates to 5, which differs from 5.5, and is refused.
    if (!number || !(*number >= 1.0 && *number <= static_cast<double>(zedaridev::CellRef::rowLimit))
        || std::trunc(*number) != *number)
        return std::nullopt;
    return static_cast<std::int64_t>(*number);
}

} // namespace dovevadaz
