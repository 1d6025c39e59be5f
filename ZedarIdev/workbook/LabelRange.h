/*
 * Ties a range of headings to the data range they name, with the direction in which they head it.
 * The orientation has a text form in both directions, and that text also feeds the hash.
 */
#pragma once

#include "ZedarIdev/cells/CellRange.h"
#include "ZedarIdev/support/Hash.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace zedaridev {

/// Headings that formulas may use as names for a data range (OpenDocument only).
struct LabelRange {
    /// `column`: the headings head columns; `row`: they head rows.
    enum class Orientation : std::uint8_t { column, row };
    static constexpr std::array<Orientation, 2> allOrientations = {Orientation::column,
                                                                   Orientation::row};
    static std::string_view toString(Orientation orientation) noexcept {
        return orientation == Orientation::column ? "column" : "row";
    }
    // The match is exact: "row" gives a value, while "Row" or an empty text gives none, so the
    // caller chooses the fallback.
    [[nodiscard]] static std::optional<Orientation>
    orientationFromString(std::string_view text) noexcept {
        if (text == "column")
            return Orientation::column;
        if (text == "row")
            return Orientation::row;
        return std::nullopt;
    }

    CellRange labels;
    CellRange data;
    Orientation orientation = Orientation::column;

    friend bool operator==(const LabelRange &, const LabelRange &) = default;
};

} // namespace zedaridev

template <>
struct std::hash<zedaridev::LabelRange> {
    // Feeds the same three fields that equality compares, so equal label ranges hash alike.
    std::size_t operator()(const zedaridev::LabelRange &range) const noexcept {
        return zedaridev::Hasher()
            .add(range.labels)
            .add(range.data)
            .add(zedaridev::LabelRange::toString(range.orientation))
            .value();
    }
};
