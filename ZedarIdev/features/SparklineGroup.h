#pragma once

#include "ZedarIdev/cells/CellRef.h"
#include "ZedarIdev/styles/Color.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zedaridev {

/// Sparklines that share one look: the chart kind, the colours and markers, the line width and
/// how empty cells are drawn. A plain record; nothing is drawn or checked here. The kind is open
/// so that a kind this program does not know survives a read and a write.
struct SparklineGroup {
    /// The chart kind as the file names it ("type"). Any text is a valid kind; equality and
    /// hashing go by the text.
    struct Kind {
        std::string rawValue;

        explicit Kind(std::string rawValue)
            : rawValue(std::move(rawValue)) {}

        static const Kind &line();
        static const Kind &column();
        static const Kind &stacked();

        /// The raw text.
        const std::string &description() const noexcept { return rawValue; }

        /// The texts compare as Unicode text.
        friend bool operator==(const Kind &a, const Kind &b);
    };

    /// How empty cells of the data are drawn; raw text equals the case name.
    enum class EmptyCells : std::uint8_t { gap, zero, span };
    static constexpr std::array<EmptyCells, 3> allEmptyCells = {EmptyCells::gap, EmptyCells::zero,
                                                                EmptyCells::span};

    /// One sparkline: the reference of the data it draws, as the file gives it (often with a
    /// sheet name), and the cell it is drawn in.
    struct Sparkline {
        std::string dataRange;
        CellRef location;

        void hashInto(Hasher &hasher) const;

        friend bool operator==(const Sparkline &a, const Sparkline &b);
    };

    Kind kind;
    /// In file order; the order is part of equality.
    std::vector<Sparkline> sparklines;
    std::optional<Color> color;
    std::optional<Color> negativeColor;
    std::optional<Color> axisColor;
    std::optional<Color> highColor;
    std::optional<Color> lowColor;
    std::optional<Color> firstColor;
    std::optional<Color> lastColor;
    std::optional<Color> markersColor;
    bool showsHighPoint = false;
    bool showsLowPoint = false;
    bool showsFirstPoint = false;
    bool showsLastPoint = false;
    bool showsNegativePoints = false;
    bool showsMarkers = false;
    bool showsAxis = false;
    /// In points; 0 and -0.0 are equal, NaN equals nothing.
    std::optional<double> lineWidth;
    EmptyCells emptyCells = EmptyCells::zero;

    /// A group of `kind` holding `sparklines`; no colours, no flags, no line width, empty cells
    /// drawn as zero.
    SparklineGroup(Kind kind, std::vector<Sparkline> sparklines)
        : kind(std::move(kind))
        , sparklines(std::move(sparklines)) {}
    /// The same, holding the one sparkline of `dataRange` drawn at `location`.
    SparklineGroup(Kind kind, std::string dataRange, CellRef location)
        : kind(std::move(kind))
        , sparklines{Sparkline{std::move(dataRange), location}} {}

    /// Exact, case-sensitive: "Gap" gives none.
    [[nodiscard]] static std::optional<EmptyCells>
    emptyCellsFromString(std::string_view text) noexcept;

    void hashInto(Hasher &hasher) const;

    /// Every field in order; texts compare as Unicode text.
    friend bool operator==(const SparklineGroup &, const SparklineGroup &) = default;
};

std::string_view toString(SparklineGroup::EmptyCells emptyCells) noexcept;

} // namespace zedaridev

/// The hash of the kind's text, as the group's hash feeds it.
template <>
struct std::hash<zedaridev::SparklineGroup::Kind> {
    std::size_t operator()(const zedaridev::SparklineGroup::Kind &kind) const;
};

template <>
struct std::hash<zedaridev::SparklineGroup> : zedaridev::HashByHashInto<zedaridev::SparklineGroup> {
};
