/*
 * Maps the two detective enumerations to and from their OpenDocument words and hashes a cell's
 * whole detective state. Each enumeration has one name table that serves both directions, so
 * writing and parsing cannot drift apart. The hash goes through the same toString functions, which
 * makes it depend on those words instead of the enumerators' numbers.
 */
#include "ZedarIdev/workbook/CellDetective.h"
#include "ZedarIdev/support/EnumText.h"

namespace zedaridev {

namespace {
// Both tables are indexed by enumerator value without a bounds check, so their order has to follow
// Direction and Name exactly.
constexpr std::array<std::string_view, 3> directionNames = {"from-another-table",
                                                            "to-another-table", "from-same-table"};
constexpr std::array<std::string_view, 5> operationNames = {"trace-dependents", "remove-dependents",
                                                            "trace-precedents", "remove-precedents",
                                                            "trace-errors"};
} // namespace

std::string_view CellDetective::HighlightedRange::toString(Direction direction) noexcept {
    return directionNames[static_cast<std::size_t>(direction)];
}

std::optional<CellDetective::HighlightedRange::Direction>
CellDetective::HighlightedRange::directionFromString(std::string_view text) noexcept {
    return fromRawText<Direction>(directionNames, text);
}

std::string_view CellDetective::Operation::toString(Name name) noexcept {
    return operationNames[static_cast<std::size_t>(name)];
}

std::optional<CellDetective::Operation::Name>
CellDetective::Operation::nameFromString(std::string_view text) noexcept {
    return fromRawText<Name>(operationNames, text);
}

} // namespace zedaridev

std::size_t std::hash<zedaridev::CellDetective>::operator()(
    const zedaridev::CellDetective &detective) const noexcept {
    using zedaridev::CellDetective;
    zedaridev::Hasher hasher;
    // Each list's length is hashed before its elements, which marks where the highlights end and
    // the operations begin. Elements are fed in stored order, matching the order-sensitive vector
    // comparison in operator==.
    hasher.add(detective.highlighted.size());
    for (const auto &highlight : detective.highlighted) {
        // A highlight without a range feeds only the false flag, which keeps it distinct from one
        // that has a range.
        hasher.add(highlight.range.has_value());
        if (highlight.range)
            hasher.add(*highlight.range);
        hasher.add(CellDetective::HighlightedRange::toString(highlight.direction))
            .add(highlight.containsError);
    }
    hasher.add(detective.operations.size());
    for (const auto &operation : detective.operations)
        hasher.add(CellDetective::Operation::toString(operation.name)).add(operation.index);
    return hasher.value();
}
