/*
 * Converts the two alignment enumerations to and from their file texts through one table each, and
 * feeds an alignment's fields to a hasher. The lookups share helpers that take the table along
 * with the text or the enumerator.
 */
#include "ZedarIdev/styles/Alignment.h"

#include "ZedarIdev/styles/detail/StyleSupport.h"

#include <array>

namespace zedaridev {

namespace {

// The order must follow the enumerators of Horizontal: "centerContinuous" stands at position 6, as
// its case does.
constexpr std::array<std::string_view, 8> horizontalTexts = {
    "general", "left", "center", "right", "fill", "justify", "centerContinuous", "distributed"};
constexpr std::array<std::string_view, 5> verticalTexts = {"top", "center", "bottom", "justify",
                                                           "distributed"};

} // namespace

const Alignment &Alignment::defaultAlignment() {
    static const Alignment alignment;
    return alignment;
}

std::optional<Alignment::Horizontal>
Alignment::horizontalFromString(std::string_view text) noexcept {
    return fromRawText<Horizontal>(horizontalTexts, text);
}

std::optional<Alignment::Vertical> Alignment::verticalFromString(std::string_view text) noexcept {
    return fromRawText<Vertical>(verticalTexts, text);
}

std::string_view toString(Alignment::Horizontal alignment) noexcept {
    return rawText(horizontalTexts, alignment);
}

std::string_view toString(Alignment::Vertical alignment) noexcept {
    return rawText(verticalTexts, alignment);
}

// Covers the same six fields as the defaulted equality, so equal alignments hash alike; a new
// field belongs here too.
void Alignment::hashInto(Hasher &hasher) const {
    detail::hashField(hasher, horizontal);
    detail::hashField(hasher, vertical);
    hasher.add(wrapsText).add(shrinksToFit).add(indent).add(textRotation);
}

} // namespace zedaridev
