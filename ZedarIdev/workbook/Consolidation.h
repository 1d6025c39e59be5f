/*
 * Holds a consolidation definition as a plain value with equality, text names for its label modes
 * and a hash. The label names convert through the shared rawText and fromRawText helpers, both
 * working from one table. Equality is memberwise, and the hash feeds the same members, so equal
 * definitions hash alike.
 */
#pragma once

#include "ZedarIdev/cells/CellRange.h"
#include "ZedarIdev/cells/CellRef.h"
#include "ZedarIdev/features/PivotDataField.h"
#include "ZedarIdev/support/EnumText.h"
#include "ZedarIdev/support/Hash.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zedaridev {

/// A stored data-consolidation definition: several source ranges combined into one target
/// (OpenDocument only).
struct Consolidation {
    /// Which headings match source rows and columns.
    enum class Labels : std::uint8_t { none, row, column, both };
    static constexpr std::array<Labels, 4> allLabels = {Labels::none, Labels::row, Labels::column,
                                                        Labels::both};
    // Names stand in the same order as the Labels enumerators, since the table is paired with the
    // enumeration by position; insert a new mode at the same place in both, and in allLabels.
    static constexpr std::array<std::string_view, 4> labelsNames = {"none", "row", "column",
                                                                    "both"};
    static std::string_view toString(Labels labels) noexcept {
        return rawText(labelsNames, labels);
    }
    [[nodiscard]] static std::optional<Labels> labelsFromString(std::string_view text) noexcept {
        return fromRawText<Labels>(labelsNames, text);
    }

    PivotDataField::Function function = PivotDataField::Function::sum;
    /// Source ranges, sheet names included.
    std::vector<CellRange> sources;
    /// Top-left cell of the result, on `targetSheet`.
    CellRef target;
    // Kept beside `target` because the cell reference is stored apart from its sheet, unlike the
    // sources, which carry their sheet names themselves.
    std::string targetSheet;
    Labels useLabels = Labels::none;
    bool linksToSourceData = false;

    // Sources compare in order, so the same ranges listed differently make unequal definitions.
    friend bool operator==(const Consolidation &, const Consolidation &) = default;
};

} // namespace zedaridev

template <>
struct std::hash<zedaridev::Consolidation> {
    // The number of sources precedes the ranges, so the variable-length part is delimited from the
    // target that follows. A member added to the struct takes part in operator== automatically but
    // has to be added here by hand.
    std::size_t operator()(const zedaridev::Consolidation &consolidation) const noexcept {
        zedaridev::Hasher hasher;
        hasher.add(zedaridev::PivotDataField::toString(consolidation.function))
            .add(consolidation.sources.size());
        for (const auto &source : consolidation.sources)
            hasher.add(source);
        return hasher.add(consolidation.target)
            .add(std::string_view(consolidation.targetSheet))
            .add(zedaridev::Consolidation::toString(consolidation.useLabels))
            .add(consolidation.linksToSourceData)
            .value();
    }
};
