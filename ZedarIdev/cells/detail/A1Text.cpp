#include "ZedarIdev/cells/detail/A1Text.h"

#include "ZedarIdev/support/Unicode.h"

namespace zedaridev::detail {

namespace {

bool isASCII(std::string_view text) noexcept {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

} // namespace

std::optional<std::string_view> asciiAfterUpperCasing(std::string_view text, std::string &storage) {
    if (isASCII(text))
        return text;
    storage = upperCased(text);
    if (!isASCII(storage))
        return std::nullopt;
    return std::string_view(storage);
}

std::optional<CornerValue> readCorner(std::string_view ascii, std::string *letters,
                                      std::string *digits) {
    CornerValue corner;
    for (char raw : ascii) {
        const char c = upperASCII(raw);
        if (c == '$') {
            if (corner.digitCount > 0)
                return std::nullopt;
        } else if (c >= 'A' && c <= 'Z' && corner.digitCount == 0) {
            if (++corner.letterCount > 3)
                return std::nullopt;
            corner.column = corner.column * 26 + (c - 'A' + 1);
            if (letters)
                letters->push_back(c);
        } else if (c >= '0' && c <= '9') {
            // Ten digits stay below 10^10, far inside 64 bits.
            if (++corner.digitCount > 10)
                return std::nullopt;
            corner.row = corner.row * 10 + (c - '0');
            if (digits)
                digits->push_back(c);
        } else {
            return std::nullopt;
        }
    }
    return corner;
}

std::optional<SheetPrefixView> splitSheetPrefixView(std::string_view text) {
    // A name needs a "!" after it, and a quoted one starts with "'": without either byte there is
    // nothing to split, whatever the text's characters are.
    if (text.empty() || (text.front() != '\'' && text.find('!') == std::string_view::npos))
        return std::nullopt;

    // Names are compared as user-perceived characters: "'" or "!" followed by a combining mark is
    // a different character. The walk is lazy, so long text costs no list of characters.
    GraphemeIterator characters(text);
    const auto restAfter = [text](std::string_view character) {
        return text.substr(
            static_cast<std::size_t>(character.data() + character.size() - text.data()));
    };

    const auto first = characters.next();
    if (*first == "'") {
        SheetPrefixView result;
        for (auto character = characters.next(); character; character = characters.next()) {
            if (*character != "'") {
                result.sheet.append(*character);
                continue;
            }
            const auto following = characters.next();
            if (following && *following == "'") {
                result.sheet.push_back('\'');
            } else if (following && *following == "!") {
                result.rest = restAfter(*following);
                return result;
            } else {
                return std::nullopt; // a closing quote not followed by "!"
            }
        }
        return std::nullopt; // no closing quote
    }

    for (auto character = first; character; character = characters.next()) {
        if (*character == " ")
            return std::nullopt;
        if (*character == "!") {
            const auto nameLength = static_cast<std::size_t>(character->data() - text.data());
            if (nameLength == 0)
                return std::nullopt;
            return SheetPrefixView{std::string(text.substr(0, nameLength)), restAfter(*character)};
        }
    }
    return std::nullopt;
}

} // namespace zedaridev::detail
