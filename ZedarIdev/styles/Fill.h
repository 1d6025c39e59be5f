#pragma once

#include "ZedarIdev/styles/Color.h"
#include "ZedarIdev/support/Hash.h"

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

namespace zedaridev {

/// A pattern fill: a pattern drawn in the foreground colour over the background colour. A value
/// built with no arguments (type none, no colours) is the empty fill.
struct PatternFill {
    /// The OOXML pattern types; the raw text equals the case name.
    enum class PatternType {
        none,
        solid,
        gray125,
        gray0625,
        darkGray,
        mediumGray,
        lightGray,
        darkHorizontal,
        darkVertical,
        darkDown,
        darkUp,
        darkGrid,
        darkTrellis,
        lightHorizontal,
        lightVertical,
        lightDown,
        lightUp,
        lightGrid,
        lightTrellis,
    };

    PatternType patternType = PatternType::none;
    std::optional<Color> foregroundColor;
    std::optional<Color> backgroundColor;

    /// A solid fill whose foreground and background are both `color`.
    static PatternFill solid(const Color &color) { return {PatternType::solid, color, color}; }

    [[nodiscard]] static std::optional<PatternType>
    patternTypeFromString(std::string_view text) noexcept;

    void hashInto(Hasher &hasher) const;

    friend bool operator==(const PatternFill &, const PatternFill &) = default;
};

std::string_view toString(PatternFill::PatternType type) noexcept;

/// A gradient fill: a linear gradient at `degree`, or a path gradient whose inner rectangle has
/// the edges `left`, `right`, `top` and `bottom`. The constructors keep `stops` sorted by
/// position (stably: stops at one position keep the order given; a position that is not a number
/// sorts last); assigning `stops` directly stores them as given.
struct GradientFill {
    /// Raw texts "linear" and "path".
    enum class Kind { linear, path };
    static constexpr std::array<Kind, 2> allKinds = {Kind::linear, Kind::path};

    /// One colour stop; `position` runs from 0 at the start to 1 at the end. Stops order by
    /// position alone, while equality also compares the colour.
    struct Stop {
        double position = 0.0;
        Color color;

        friend bool operator==(const Stop &, const Stop &) = default;
        friend bool operator<(const Stop &a, const Stop &b) { return a.position < b.position; }
        friend bool operator<=(const Stop &a, const Stop &b) { return a.position <= b.position; }
        friend bool operator>(const Stop &a, const Stop &b) { return a.position > b.position; }
        friend bool operator>=(const Stop &a, const Stop &b) { return a.position >= b.position; }
    };

    Kind kind = Kind::linear;
    /// The angle of a linear gradient.
    double degree = 0.0;
    double left = 0.0;
    double right = 0.0;
    double top = 0.0;
    double bottom = 0.0;
    std::vector<Stop> stops;

    GradientFill(Kind kind, std::vector<Stop> stops, double degree, double left, double right,
                 double top, double bottom);

    /// From `from` at position 0 to `to` at position 1 along `degree`; the edges are 0.
    static GradientFill linear(const Color &from, const Color &to, double degree);
    /// From `from` at 0 to `to` at 1 with every edge of the inner rectangle at `inset`.
    static GradientFill path(const Color &from, const Color &to, double inset);

    [[nodiscard]] static std::optional<Kind> kindFromString(std::string_view text) noexcept;

    void hashInto(Hasher &hasher) const;

    friend bool operator==(const GradientFill &, const GradientFill &) = default;
};

std::string_view toString(GradientFill::Kind kind) noexcept;

/// The fill of a cell format: a pattern fill or a gradient fill. The default value is the empty
/// fill (`none()`). A pattern fill and a gradient fill are never equal.
class Fill {
public:
    using Payload = std::variant<PatternFill, GradientFill>;

    /// The empty fill.
    Fill() = default;
    explicit Fill(PatternFill pattern)
        : m_payload(std::move(pattern)) {}
    explicit Fill(GradientFill gradient)
        : m_payload(std::move(gradient)) {}

    /// The empty fill: pattern type none, no colours. Built once.
    static const Fill &none();
    /// A solid pattern fill whose foreground and background are both `color`.
    static Fill solid(const Color &color) { return Fill(PatternFill::solid(color)); }

    const Payload &payload() const noexcept { return m_payload; }
    /// The pattern, or null for a gradient fill.
    const PatternFill *patternFill() const noexcept { return std::get_if<PatternFill>(&m_payload); }
    /// The gradient, or null for a pattern fill.
    const GradientFill *gradientFill() const noexcept {
        return std::get_if<GradientFill>(&m_payload);
    }

    /// The pattern's type; none for a gradient fill.
    PatternFill::PatternType patternType() const noexcept;
    /// A pattern's foreground colour or a gradient's first stop colour; none when there is none.
    /// The tool panels show it as the cell's fill colour.
    std::optional<Color> primaryColor() const;
    /// A pattern's background colour or a gradient's last stop colour; none when there is none.
    std::optional<Color> secondaryColor() const;
    /// True only for a pattern fill of type none without colours; a gradient, even one without
    /// stops, is never empty.
    bool isEmpty() const noexcept;

    void hashInto(Hasher &hasher) const;

    friend bool operator==(const Fill &, const Fill &) = default;

private:
    Payload m_payload;
};

} // namespace zedaridev

template <>
struct std::hash<zedaridev::Fill> {
    std::size_t operator()(const zedaridev::Fill &fill) const noexcept {
        zedaridev::Hasher hasher;
        fill.hashInto(hasher);
        return hasher.value();
    }
};
