#pragma once

#include "ZedarIdev/styles/Color.h"
#include "ZedarIdev/support/Hash.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace zedaridev {

/// Sheet-wide properties. The optional Booleans have three states: absent means the file did
/// not say, which a writer keeps apart from an explicit false.
struct SheetProperties {
    std::optional<Color> tabColor{};
    /// Outline summary rows lie below their detail rows.
    bool summaryBelow = true;
    /// Outline summary columns lie to the right of their detail columns.
    bool summaryRight = true;
    /// Printing scales the sheet to the page counts of the page setup.
    std::optional<bool> fitsToPage{};
    /// The name by which macro code refers to the sheet.
    std::optional<std::string> codeName{};
    /// The sheet has an active filter.
    std::optional<bool> filterMode{};

    void hashInto(Hasher &hasher) const;

    friend bool operator==(const SheetProperties &, const SheetProperties &) = default;
};

} // namespace zedaridev

template <>
struct std::hash<zedaridev::SheetProperties>
    : zedaridev::HashByHashInto<zedaridev::SheetProperties> {};
