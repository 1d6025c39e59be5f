// The value parsers of SVGGraphic: colours, number lists, lengths, declaration lists and transform
// lists. Path data is in SVGPathData.cpp.

#include "ExcelEngine/SVGGraphic/SVGGraphic.h"
#include "ExcelEngine/SVGGraphic/detail/SVGNumberToken.h"
#include "ExcelEngine/SVGGraphic/detail/SVGText.h"
#include "ExcelEngine/SVGGraphic/detail/TransformScanner.h"
#include "ZedarIdev/support/NumberText.h"
#include "ZedarIdev/support/Unicode.h"

#include <cmath>
#include <numbers>

namespace excelengine {

namespace {

constexpr char upperHexDigits[] = "0123456789ABCDEF";

// Writes the high four bits first, so 255 gives "FF" and 10 gives "0A". The masks drop anything
// above eight bits, so the value must already lie in 0 to 255.
void appendHexByte(std::string &out, int value) {
    out.push_back(upperHexDigits[(value >> 4) & 0xF]);
    out.push_back(upperHexDigits[value & 0xF]);
}

/// A space of any kind (general category Zs) or a tab: the white space that lengths and
/// "!important" trim, which leaves line breaks alone.
bool isSpaceOrTab(char32_t scalar) {
    return scalar == U'\t'
           || zedaridev::generalCategory(scalar) == zedaridev::GeneralCategory::spaceSeparator;
}

/// One component of rgb(): a number on the 0 to 255 scale or a percentage, rounded half away
/// from zero and clamped.
std::optional<int> rgbComponent(std::string_view piece) {
    // The sign is taken off before parsing and remembered: "20%" is read as 20 and scaled by 2.55
    // to 51, while a plain "300" is clamped to 255.
    const bool percent = piece.ends_with('%');
    if (percent)
        piece.remove_suffix(1);
    auto value = zedaridev::parseDouble(piece);
    // A NaN would pass through std::clamp unchanged, and casting it to int is undefined, so
    // non-finite values stop here.
    if (!value || !std::isfinite(*value))
        return std::nullopt;
    if (percent)
        *value *= 2.55;
    const double rounded = std::round(*value);
    return static_cast<int>(std::clamp(rounded, 0.0, 255.0));
}

// Needs a text that contains "(" and ends with ")", which parseColor checks before calling. The
// first three pieces become six hex digits, as "rgb(255, 0, 128)" becomes "FF0080"; a fourth
// piece, the alpha, is neither used nor checked.
std::optional<std::string> rgbFunctionColor(std::string_view text) {
    const auto open = text.find('(');
    const auto inside = text.substr(open + 1, text.size() - open - 2);
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    // The index runs one past the last character so that the final piece is closed too; the size
    // test comes first and keeps that step from reading outside the view.
    for (std::size_t at = 0; at <= inside.size(); ++at) {
        if (at == inside.size() || inside[at] == ',' || inside[at] == ' ' || inside[at] == '/') {
            // Separators in a row leave an empty piece, which is dropped, so "1, 2, 3" and "1,2,3"
            // split alike.
            if (at > start)
                pieces.push_back(inside.substr(start, at - start));
            start = at + 1;
        }
    }
    if (pieces.size() < 3)
        return std::nullopt;
    std::string color;
    for (std::size_t index = 0; index < 3; ++index) {
        const auto component = rgbComponent(pieces[index]);
        if (!component)
            return std::nullopt;
        appendHexByte(color, *component);
    }
    return color;
}

// Takes the digits without "#". The short forms double each digit, so "f80" gives "FF8800"; the
// forms with four and eight digits lose their alpha, so "11223344" gives "112233". Any other
// length, zero included, gives none.
std::optional<std::string> hexColor(std::string_view digits) {
    // Alpha digits are checked here as well, although they are dropped later. The check also keeps
    // the table lookup at the end from getting a negative index.
    for (char c : digits)
        if (zedaridev::hexDigitValue(c) < 0)
            return std::nullopt;
    std::string color;
    if (digits.size() == 3 || digits.size() == 4) {
        for (std::size_t index = 0; index < 3; ++index)
            color.append(2, digits[index]);
    } else if (digits.size() == 6 || digits.size() == 8) {
        color = digits.substr(0, 6);
    } else {
        return std::nullopt;
    }
    for (char &c : color)
        c = upperHexDigits[zedaridev::hexDigitValue(c)];
    return color;
}

SVGGraphic::Transform translation(double tx, double ty) {
    return {1, 0, 0, 1, tx, ty};
}

double radians(double degrees) {
    return degrees * std::numbers::pi / 180.0;
}

/// The transform of one function, or none when its arguments do not fit.
std::optional<SVGGraphic::Transform> transformFunction(std::string_view name,
                                                       const std::vector<double> &numbers) {
    // A matrix needs exactly six numbers, whereas the functions below need at least one and ignore
    // those they have no use for.
    if (name == "matrix") {
        if (numbers.size() != 6)
            return std::nullopt;
        return SVGGraphic::Transform{numbers[0], numbers[1], numbers[2],
                                     numbers[3], numbers[4], numbers[5]};
    }
    if (numbers.empty())
        return std::nullopt;
    if (name == "translate")
        return translation(numbers[0], numbers.size() > 1 ? numbers[1] : 0);
    if (name == "scale") {
        // A single number scales both axes: "scale(2)" acts as "scale(2, 2)". A missing second
        // number of translate is 0 instead.
        const double sy = numbers.size() > 1 ? numbers[1] : numbers[0];
        return SVGGraphic::Transform{numbers[0], 0, 0, sy, 0, 0};
    }
    if (name == "rotate") {
        const double angle = radians(numbers[0]);
        const SVGGraphic::Transform rotation{
            std::cos(angle), std::sin(angle), -std::sin(angle), std::cos(angle), 0, 0};
        // Only a full centre point moves the rotation; with any other count, two included, the
        // turn is about the origin.
        if (numbers.size() != 3)
            return rotation;
        // The steps stand in the order they apply: the centre goes to the origin, the turn
        // happens, the centre goes back. For "rotate(90 10 0)" the point (10, 0) therefore stays
        // where it is.
        return translation(-numbers[1], -numbers[2])
            .then(rotation)
            .then(translation(numbers[1], numbers[2]));
    }
    if (name == "skewX")
        return SVGGraphic::Transform{1, 0, std::tan(radians(numbers[0])), 1, 0, 0};
    // What is left is skewY, as the scanner yields no other name. A name added to the scanner
    // needs its own branch above this line.
    return SVGGraphic::Transform{1, std::tan(radians(numbers[0])), 0, 1, 0, 0};
}

bool isRegexSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

} // namespace

namespace detail {

// One forward pass over whole scalars, so a multi-byte space is never cut. The begin is fixed at
// the first other character and the end moves past each later one, which keeps inner spaces: " 1 2
// " gives begin 1, end 4 and "1 2". The result is a view into the argument.
std::string_view trimmedSpacesAndTabs(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = 0;
    bool seenContent = false;
    for (std::size_t at = 0; at < text.size();) {
        const auto decoded = zedaridev::decodeUTF8Scalar(text.substr(at));
        if (!isSpaceOrTab(decoded.scalar)) {
            if (!seenContent)
                begin = at;
            seenContent = true;
            end = at + decoded.length;
        }
        at += decoded.length;
    }
    return seenContent ? text.substr(begin, end - begin) : std::string_view();
}

std::string_view withoutLeadingSpacesAndTabs(std::string_view text) {
    while (!text.empty()) {
        const auto decoded = zedaridev::decodeUTF8Scalar(text);
        if (!isSpaceOrTab(decoded.scalar))
            break;
        text.remove_prefix(decoded.length);
    }
    return text;
}

// The names in the result point to the static table, but the arguments point into the text, which
// has to outlive them.
std::vector<TransformFunction> scanTransformFunctions(std::string_view text) {
    static constexpr std::string_view names[] = {"matrix", "translate", "scale",
                                                 "rotate", "skewX",     "skewY"};
    std::vector<TransformFunction> functions;
    std::size_t at = 0;
    while (at < text.size()) {
        bool matched = false;
        for (const auto name : names) {
            if (!text.substr(at).starts_with(name))
                continue;
            // No name is a prefix of another, so at most one can match here.
            std::size_t open = at + name.size();
            while (open < text.size() && isRegexSpace(text[open]))
                ++open;
            if (open < text.size() && text[open] == '(') {
                // The first ")" ends the arguments. Without one the name is not a match, so
                // "scale(2" yields nothing.
                const auto close = text.find(')', open + 1);
                if (close != std::string_view::npos) {
                    functions.push_back({name, text.substr(open + 1, close - open - 1)});
                    at = close + 1;
                    matched = true;
                }
            }
            break;
        }
        if (!matched)
            ++at;
    }
    return functions;
}

} // namespace detail

// Gives the colour without "#", or none. The text is lowered first, so keywords match in any case
// provided the keys of the table are lower case.
std::optional<std::string> SVGGraphic::parseColor(std::string_view text) {
    const std::string lowered = zedaridev::lowerCased(zedaridev::trimmedWhiteSpace(text));
    const std::string_view color = lowered;
    if (color.starts_with('#'))
        return hexColor(color.substr(1));
    // Both tests are needed, since rgbFunctionColor cuts off the parentheses by position. A text
    // that fails them is still looked up as a name.
    if ((color.starts_with("rgb(") || color.starts_with("rgba(")) && color.ends_with(')'))
        return rgbFunctionColor(color);
    const auto &names = namedColors();
    if (const auto found = names.find(lowered); found != names.end())
        return found->second;
    return std::nullopt;
}

// Reads until the first thing that is not a number and returns what it has by then, so "1,2 x 3"
// gives 1 and 2. Separators are optional where a token ends by itself: "10-5" gives 10 and -5.
std::vector<double> SVGGraphic::parseNumberList(std::string_view text) {
    std::vector<double> numbers;
    std::size_t at = 0;
    while (true) {
        while (at < text.size()) {
            const auto decoded = zedaridev::decodeUTF8Scalar(text.substr(at));
            if (!detail::isNumberSeparator(decoded.scalar))
                break;
            at += decoded.length;
        }
        if (at == text.size())
            return numbers;
        // A bare "e" is taken into the token, which then does not convert, so "2em" ends the list
        // without adding 2.
        const auto end = detail::numberTokenEnd(text, at, /*exponentNeedsDigits=*/false);
        // A value that overflows ends the list too, so no infinity reaches a caller.
        const auto value = end == at ? std::nullopt : detail::numberTokenValue(text, at, end);
        if (!value)
            return numbers;
        numbers.push_back(*value);
        at = end;
    }
}

std::optional<double> SVGGraphic::parseLength(std::optional<std::string_view> text) {
    if (!text)
        return std::nullopt;
    std::string_view length = detail::trimmedSpacesAndTabs(*text);
    if (length.empty() || length.ends_with('%'))
        return std::nullopt;
    double factor = 1;
    // The first suffix that matches wins, so a unit that is the ending of another must come after
    // it in the table.
    for (const auto &[suffix, unitFactor] : lengthUnits) {
        if (length.ends_with(suffix)) {
            // Trimming again allows a space between number and unit, as in "12 px".
            length = detail::trimmedSpacesAndTabs(length.substr(0, length.size() - suffix.size()));
            factor = unitFactor;
            break;
        }
    }
    const auto value = zedaridev::parseDouble(length);
    if (!value)
        return std::nullopt;
    const double result = *value * factor;
    // Written as a negation so that NaN is refused along with zero and negative lengths; the
    // second test catches a product that overflows.
    if (!(result > 0) || !std::isfinite(result))
        return std::nullopt;
    return result;
}

// Names are lowered and values keep their case: "Fill: Red !important" stores "Red" under "fill".
// The marker is removed without giving priority, so a later declaration of the same name replaces
// an earlier one.
std::unordered_map<std::string, std::string> SVGGraphic::parseDeclarations(std::string_view text) {
    static constexpr std::string_view important = "!important";
    std::unordered_map<std::string, std::string> declarations;
    std::size_t start = 0;
    // The last piece sets the start to one past the size, which ends the loop; hence the
    // comparison includes equality.
    while (start <= text.size()) {
        auto end = text.find(';', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view piece = text.substr(start, end - start);
        start = end + 1;
        // Colons at the very start are empty parts and are skipped; the name runs to the next
        // colon and the value is everything after it, further colons included.
        const auto nameStart = piece.find_first_not_of(':');
        if (nameStart == std::string_view::npos)
            continue;
        piece.remove_prefix(nameStart);
        const auto colon = piece.find(':');
        if (colon == std::string_view::npos || colon + 1 == piece.size())
            continue;
        std::string_view value = zedaridev::trimmedWhiteSpace(piece.substr(colon + 1));
        if (value.ends_with(important))
            value = detail::trimmedSpacesAndTabs(value.substr(0, value.size() - important.size()));
        declarations[zedaridev::lowerCased(zedaridev::trimmedWhiteSpace(piece.substr(0, colon)))] =
            std::string(value);
    }
    return declarations;
}

SVGGraphic::Transform SVGGraphic::parseTransform(std::optional<std::string_view> text) {
    Transform result;
    if (!text)
        return result;
    // Each later function is put before the result so far, so the last one listed acts on a point
    // first. With "translate(10 0) scale(2)" the point (1, 0) becomes (2, 0) and then (12, 0). A
    // function whose arguments do not fit is passed over and the others still count.
    for (const auto &function : detail::scanTransformFunctions(*text))
        if (const auto transform =
                transformFunction(function.name, parseNumberList(function.arguments)))
            result = transform->then(result);
    return result;
}

} // namespace excelengine
