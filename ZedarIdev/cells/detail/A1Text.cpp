#include "ZedarIdev/cells/detail/A1Text.h"

#include "ZedarIdev/cells/CellRef.h"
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
    // The place value of a run of letters read after others ("$" may part them: B$C is BC).
    constexpr std::int64_t scale[] = {1, 26, 26 * 26, 26 * 26 * 26};
    CornerValue corner;
    std::size_t i = 0;
    while (i < ascii.size()) {
        if (ascii[i] == '$') {
            ++i;
            continue;
        }
        const CellRef::LeadingColumn run =
            CellRef::leadingColumn(ascii.substr(i), /*anyCase=*/true);
        if (run.letterCount == 0)
            break;
        corner.letterCount += static_cast<int>(run.letterCount);
        if (corner.letterCount > 3)
            return std::nullopt;
        corner.column = corner.column * scale[run.letterCount] + run.column;
        if (letters)
            for (const char c : ascii.substr(i, run.letterCount))
                letters->push_back(upperASCII(c));
        i += run.letterCount;
    }
    for (; i < ascii.size(); ++i) {
        const char c = ascii[i];
        if (c < '0' || c > '9')
            return std::nullopt;
        // Ten digits stay below 10^10, far inside 64 bits.
        if (++corner.digitCount > 10)
            return std::nullopt;
        corner.row = corner.row * 10 + (c - '0');
        if (digits)
            digits->push_back(c);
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
