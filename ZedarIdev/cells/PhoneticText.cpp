/*
 * Translates phonetic kinds and alignments to and from their names, and builds a reading that
 * covers a whole base text. One name table per enum serves both directions, so a name written by
 * toString is read back as the same value.
 */
#include "ZedarIdev/cells/PhoneticText.h"

#include "ZedarIdev/support/Unicode.h"
#include "ZedarIdev/support/EnumText.h"

namespace zedaridev {

namespace {
// Indexed by enumerator value, so the order must match the declaration of Kind; alignmentNames
// depends on Alignment in the same way.
constexpr std::array<std::string_view, 4> phoneticKindNames = {
    "halfwidthKatakana", "fullwidthKatakana", "hiragana", "noConversion"};
constexpr std::array<std::string_view, 4> alignmentNames = {"noControl", "left", "center",
                                                            "distributed"};
} // namespace

std::string_view PhoneticText::toString(Kind kind) noexcept {
    return phoneticKindNames[static_cast<std::size_t>(kind)];
}

std::string_view PhoneticText::toString(Alignment alignment) noexcept {
    return alignmentNames[static_cast<std::size_t>(alignment)];
}

std::optional<PhoneticText::Kind> PhoneticText::kindFromString(std::string_view text) noexcept {
    return fromRawText<Kind>(phoneticKindNames, text);
}

std::optional<PhoneticText::Alignment>
PhoneticText::alignmentFromString(std::string_view text) noexcept {
    return fromRawText<Alignment>(alignmentNames, text);
}

PhoneticText PhoneticText::fromText(std::string reading, std::string_view baseText, Kind kind,
                                    Alignment alignment, std::optional<Font> font) {
    PhoneticText result;
    // The bound counts UTF-16 units, not bytes or characters: a base of two kanji in the basic
    // plane ends at 2, one character beyond that plane also at 2, and an empty base gives 0 to 0.
    result.runs.push_back(
        {std::move(reading), 0, static_cast<std::int64_t>(utf16Length(baseText))});
    result.kind = kind;
    result.alignment = alignment;
    result.font = std::move(font);
    return result;
}

} // namespace zedaridev
