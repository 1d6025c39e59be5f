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
    // a different character. In ASCII every byte is a character of its own for this purpose (CR
    // LF is one, but holds neither "'", "!" nor a blank).
    std::vector<std::string_view> characters;
    if (isASCII(text)) {
        characters.reserve(text.size());
        for (std::size_t i = 0; i < text.size(); ++i)
            characters.push_back(text.substr(i, 1));
    } else {
        characters = graphemes(text);
    }
    const auto restAfter = [&](std::size_t index) {
        const std::size_t offset = static_cast<std::size_t>(
            characters[index].data() + characters[index].size() - text.data());
        return text.substr(offset);
    };

    if (characters.front() == "'") {
        SheetPrefixView result;
        for (std::size_t i = 1; i < characters.size(); ++i) {
            if (characters[i] != "'") {
                result.sheet.append(characters[i]);
                continue;
            }
            if (i + 1 < characters.size() && characters[i + 1] == "'") {
                result.sheet.push_back('\'');
                ++i;
                continue;
            }
            if (i + 1 < characters.size() && characters[i + 1] == "!") {
                result.rest = restAfter(i + 1);
                return result;
            }
            return std::nullopt; // closing quote not followed by "!"
        }
        return std::nullopt; // no closing quote
    }

    for (std::size_t i = 0; i < characters.size(); ++i) {
        if (characters[i] == " ")
            return std::nullopt;
        if (characters[i] == "!") {
            if (i == 0)
                return std::nullopt;
            const std::size_t nameLength =
                static_cast<std::size_t>(characters[i].data() - text.data());
            return SheetPrefixView{std::string(text.substr(0, nameLength)), restAfter(i)};
        }
    }
    return std::nullopt;
}

} // namespace zedaridev::detail
