#pragma once

#include "ZedarIdev/styles/Theme.h"
#include "ZedarIdev/xml/SAXHandler.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace dovevadaz {

/// Reads a theme part: the twelve colours of its colour scheme and the Latin typefaces of its
/// heading (major) and body (minor) fonts. Nothing else of the theme is read.
///
/// Colour slots are recognised wherever they occur, so a later scheme in the part overwrites an
/// earlier one. A slot's colour is an `srgbClr` "val" or a `sysClr` "lastClr" (the form real
/// files give the window text and background colours); other colour forms set nothing.
class ThemeParser final : public zedaridev::SAXHandler {
public:
    /// The slot names in the order theme colour indexes count them: light before dark,
    /// although the part lists dark first.
    static constexpr std::array<std::string_view, 12> slotNames = {
        "lt1",     "dk1",     "lt2",     "dk2",     "accent1", "accent2",
        "accent3", "accent4", "accent5", "accent6", "hlink",   "folHlink"};

    ThemeParser() = default;

    void didStartElement(std::string_view name,
                         const zedaridev::SAXAttributes &attributes) override;
    void foundCharacters(std::string_view) override {}
    void didEndElement(std::string_view name) override;

    /// Each slot's colour text exactly as the part wrote it, none where it gave none.
    const std::array<std::optional<std::string>, 12> &schemeColors() const noexcept {
        return m_scheme;
    }

    /// The theme read, or none when the part has no colour scheme (whatever fonts it names).
    /// Slots the part leaves out take the default theme's colour at the same index; the
    /// `Theme` holds every colour in its normal form (eight upper-case digits).
    [[nodiscard]] std::optional<zedaridev::Theme> theme() const;

private:
    std::array<std::optional<std::string>, 12> m_scheme;
    std::optional<std::size_t> m_slot;
    std::string_view m_fontSlot;
    std::optional<std::string> m_majorFont;
    std::optional<std::string> m_minorFont;
    bool m_sawScheme = false;
};

} // namespace dovevadaz
