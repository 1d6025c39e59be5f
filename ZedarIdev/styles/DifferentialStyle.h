#pragma once

#include "ZedarIdev/styles/Alignment.h"
#include "ZedarIdev/styles/Border.h"
#include "ZedarIdev/styles/DifferentialFont.h"
#include "ZedarIdev/styles/Fill.h"
#include "ZedarIdev/styles/Protection.h"
#include "ZedarIdev/support/Hash.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace zedaridev {

/// A partial cell format, as conditional-format rules and the workbook's list of differential
/// formats carry it: each part is present only when the format sets it. A present part that
/// sets nothing (say, a font with no field) is still present and differs from an absent one.
struct DifferentialStyle {
    std::optional<DifferentialFont> font;
    std::optional<Fill> fill;
    std::optional<Border> border;
    /// Number-format code.
    std::optional<std::string> numberFormat;
    std::optional<Alignment> alignment;
    std::optional<Protection> protection;

    /// The common case of a coloured fill with coloured text: a solid fill whose foreground and
    /// background are `fillColor`, and a font that sets only `fontColor`; each part is absent
    /// when its colour is, so with neither colour the result is empty.
    static DifferentialStyle fromColors(std::optional<Color> fillColor,
                                        std::optional<Color> fontColor);

    /// True when no part is present.
    bool isEmpty() const { return *this == DifferentialStyle{}; }

    void hashInto(Hasher &hasher) const;

    friend bool operator==(const DifferentialStyle &, const DifferentialStyle &) = default;
};

} // namespace zedaridev

template <>
struct std::hash<zedaridev::DifferentialStyle> {
    std::size_t operator()(const zedaridev::DifferentialStyle &style) const noexcept {
        zedaridev::Hasher hasher;
        style.hashInto(hasher);
        return hasher.value();
    }
};
