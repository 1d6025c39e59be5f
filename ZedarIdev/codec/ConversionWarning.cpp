/*
 * Renders a reported loss as one line of text, builds the ready-made warning for cells past the
 * grid, and hashes warnings and their contexts. The hashes take in the same fields that the
 * defaulted equality compares, so equal values hash equally.
 */
#include "ZedarIdev/codec/ConversionWarning.h"

#include "ZedarIdev/support/Hash.h"

#include <utility>

namespace zedaridev {

std::string ConversionWarning::description() const {
    // A sheet that is present but has an empty name still counts as one: with cell B7 the line
    // starts "!B7: ".
    std::string prefix = sheet.value_or("");
    if (location) {
        if (sheet)
            prefix += '!';
        prefix += location->description();
    }
    if (!sheet && !location)
        return message;
    return prefix + ": " + message;
}

ConversionWarning ConversionWarning::cellsOutsideGrid(std::string sheet, std::int64_t count) {
    ConversionWarning warning;
    warning.kind = Kind::truncated;
    warning.subject = Subject::sheets;
    warning.sheet = std::move(sheet);
    // Only a count of exactly 1 takes the singular, so 0 gives "0 cells lie"; the count has no
    // thousands separators, unlike the row limit.
    warning.message = std::to_string(count) + (count == 1 ? " cell lies" : " cells lie")
                      + " past row 1,048,576 or column XFD, where a sheet ends, and "
                      + (count == 1 ? "was" : "were") + " dropped";
    warning.context = Context{Code::cellsOutsideGrid(), std::nullopt, std::nullopt,
                              Preservation::notPreserved};
    return warning;
}

} // namespace zedaridev

namespace {

// Optional fields hash their presence too, so an absent value and an empty one differ.
template <typename T>
void addOptional(zedaridev::Hasher &hasher, const std::optional<T> &value) {
    hasher.add(value.has_value());
    if (value)
        hasher.add(*value);
}

} // namespace

std::size_t std::hash<zedaridev::ConversionWarning::Context>::operator()(
    const zedaridev::ConversionWarning::Context &context) const noexcept {
    zedaridev::Hasher hasher;
    hasher.add(context.code);
    addOptional(hasher, context.part);
    addOptional(hasher, context.object);
    // The enum is hashed as an int, so this repeats by hand the presence step of `addOptional`,
    // keeping an absent value distinct from the first enumerator, 0.
    hasher.add(context.preservation.has_value());
    if (context.preservation)
        hasher.add(static_cast<int>(*context.preservation));
    return hasher.value();
}

std::size_t std::hash<zedaridev::ConversionWarning>::operator()(
    const zedaridev::ConversionWarning &warning) const noexcept {
    zedaridev::Hasher hasher;
    hasher.add(static_cast<int>(warning.kind)).add(static_cast<int>(warning.subject));
    addOptional(hasher, warning.sheet);
    addOptional(hasher, warning.location);
    hasher.add(warning.message);
    addOptional(hasher, warning.context);
    return hasher.value();
}
