#pragma once

#include "ZedarIdev/features/ConditionalValue.h"
#include "ZedarIdev/styles/Color.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace zedaridev {

/// A data-bar rule's look. The first six fields are the bar of the original worksheet format;
/// the last six (`negativeColor` to `borderColor`) exist only in the 2010 extension record,
/// which writers add when `needsExtension()` says so. Lengths are kept as given, unchecked.
struct DataBar {
    /// Raw text equals the case name.
    enum class AxisPosition : std::uint8_t { automatic, middle, none };
    static constexpr std::array<AxisPosition, 3> allAxisPositions = {
        AxisPosition::automatic, AxisPosition::middle, AxisPosition::none};
    /// Raw text equals the case name.
    enum class Direction : std::uint8_t { context, leftToRight, rightToLeft };
    static constexpr std::array<Direction, 3> allDirections = {
        Direction::context, Direction::leftToRight, Direction::rightToLeft};

    /// The two thresholds of a new bar. They can only be given by name,
    /// `{.minimum = ConditionalValue::min(), .maximum = ConditionalValue::max()}`: both ends have
    /// the same type, so a positional pair swapped by mistake would compile and go unnoticed.
    struct Thresholds {
        /// Makes positional initialisation fail to compile; designated initialisers skip it.
        struct NamedOnly {
            explicit NamedOnly() = default;
        };
        [[no_unique_address]] NamedOnly namedOnly{};
        ConditionalValue minimum;
        ConditionalValue maximum;
    };

    ConditionalValue minimum;
    ConditionalValue maximum;
    Color color;
    /// Shortest and longest bar, in percent of the cell width.
    std::optional<std::int64_t> minLength;
    std::optional<std::int64_t> maxLength;
    bool showsValue = true;
    std::optional<Color> negativeColor;
    std::optional<Color> axisColor;
    std::optional<AxisPosition> axisPosition;
    std::optional<Direction> direction;
    /// Gradient fill (true) or solid fill (false).
    bool gradient = true;
    std::optional<Color> borderColor;

    /// A bar with every extension field at its default: no extension colours, position or
    /// direction, and a gradient fill.
    DataBar(Color color, Thresholds thresholds, std::optional<std::int64_t> minLength,
            std::optional<std::int64_t> maxLength, bool showsValue)
        : minimum(std::move(thresholds.minimum))
        , maximum(std::move(thresholds.maximum))
        , color(std::move(color))
        , minLength(minLength)
        , maxLength(maxLength)
        , showsValue(showsValue) {}

    /// False exactly when every extension field has its default (the five optional ones absent
    /// and `gradient` true); the bar then fits the original format alone.
    bool needsExtension() const noexcept;

    /// Exact, case-sensitive.
    [[nodiscard]] static std::optional<AxisPosition>
    axisPositionFromString(std::string_view text) noexcept;
    /// Exact, case-sensitive: "LeftToRight" gives none.
    [[nodiscard]] static std::optional<Direction>
    directionFromString(std::string_view text) noexcept;

    void hashInto(Hasher &hasher) const;

    friend bool operator==(const DataBar &, const DataBar &) = default;
};

std::string_view toString(DataBar::AxisPosition position) noexcept;
std::string_view toString(DataBar::Direction direction) noexcept;

} // namespace zedaridev

template <>
struct std::hash<zedaridev::DataBar> : zedaridev::HashByHashInto<zedaridev::DataBar> {};
