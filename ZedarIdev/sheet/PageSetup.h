#pragma once

#include "ZedarIdev/support/Hash.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string_view>
#include <utility>

namespace zedaridev {

/// The page layout of a printed sheet. Every field is optional: an absent field was not stated,
/// so the printing application's own default applies. Nothing here lays out pages.
struct PageSetup {
    /// Raw texts are the file format's words; "default" is a stated value, not the absence of
    /// one.
    enum class Orientation : std::uint8_t { defaultOrientation, portrait, landscape };
    /// The case whose raw text is exactly `text`; none for any other text.
    [[nodiscard]] static std::optional<Orientation>
    orientationFromString(std::string_view text) noexcept;

    std::optional<Orientation> orientation{};
    /// The file format's paper-size code (1 Letter, 9 A4, ...); see paperSizes().
    std::optional<std::int64_t> paperSize{};
    /// Pages across and down that the sheet is scaled to when fitting to pages is on.
    std::optional<std::int64_t> fitToWidth{};
    std::optional<std::int64_t> fitToHeight{};
    /// Print scale in percent.
    std::optional<std::int64_t> scale{};
    std::optional<std::int64_t> firstPageNumber{};
    /// `firstPageNumber` is in force.
    std::optional<bool> usesFirstPageNumber{};

    /// Width and height in centimetres, shorter side first, of the seven paper sizes the
    /// library knows: 1 Letter, 5 Legal, 8 A3, 9 A4, 11 A5, 12 B4, 13 B5. Other codes have no
    /// entry. Built once.
    static const std::map<std::int64_t, std::pair<double, double>> &paperSizes();

    void hashInto(Hasher &hasher) const;

    friend bool operator==(const PageSetup &, const PageSetup &) = default;
};

/// "default", "portrait" or "landscape".
std::string_view toString(PageSetup::Orientation orientation) noexcept;

} // namespace zedaridev

template <>
struct std::hash<zedaridev::PageSetup> : zedaridev::HashByHashInto<zedaridev::PageSetup> {};
