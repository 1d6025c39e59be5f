#pragma once

#include "ZedarIdev/support/Hash.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace zedaridev {

/// An in-cell control over the cell's value (a check box, stepper, slider or rating).
struct CellControl {
    enum class Kind : std::uint8_t { checkbox, stepper, slider, rating };
    static constexpr std::array<Kind, 4> allKinds = {Kind::checkbox, Kind::stepper, Kind::slider,
                                                     Kind::rating};
    static std::string_view toString(Kind kind) noexcept;
    /// Exact, case-sensitive match of the case name; none for other text.
    [[nodiscard]] static std::optional<Kind> kindFromString(std::string_view text) noexcept;

    Kind kind = Kind::checkbox;
    double minimum = 0;
    double maximum = 0;
    double increment = 0;

    /// A check box: all bounds 0.
    static CellControl checkbox() noexcept { return {Kind::checkbox, 0, 0, 0}; }
    /// A rating from 0 to 5 in steps of 1.
    static CellControl rating() noexcept { return {Kind::rating, 0, 5, 1}; }

    friend bool operator==(const CellControl &, const CellControl &) = default;
};

} // namespace zedaridev

template <>
struct std::hash<zedaridev::CellControl> {
    std::size_t operator()(const zedaridev::CellControl &control) const noexcept {
        return zedaridev::Hasher()
            .add(static_cast<int>(control.kind))
            .add(control.minimum)
            .add(control.maximum)
            .add(control.increment)
            .value();
    }
};
