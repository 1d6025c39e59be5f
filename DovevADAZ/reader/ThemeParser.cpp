/*
 * Collects colour and typeface texts from a theme part's events and builds a theme from them on
 * request. A slot or font element opens a target, the colour or typeface elements inside write to
 * it, and its end tag closes it. Call theme() after parsing, since it uses what has been read so
 * far.
 */
#include "DovevADAZ/reader/ThemeParser.h"

#include <algorithm>

namespace dovevadaz {

namespace {

constexpr std::string_view majorFontElement = "majorFont";
constexpr std::string_view minorFontElement = "minorFont";

std::optional<std::size_t> slotIndex(std::string_view name) {
    const auto found =
        std::find(ThemeParser::slotNames.begin(), ThemeParser::slotNames.end(), name);
    if (found == ThemeParser::slotNames.end())
        return std::nullopt;
    return static_cast<std::size_t>(found - ThemeParser::slotNames.begin());
}

} // namespace

void ThemeParser::didStartElement(std::string_view name,
                                  const zedaridev::SAXAttributes &attributes) {
    if (name == "clrScheme") {
        m_sawScheme = true;
    } else if (const auto slot = slotIndex(name)) {
        m_slot = slot;
    } else if (name == "srgbClr" || name == "sysClr") {
        const auto value = attributes.value(name == "srgbClr" ? "val" : "lastClr");
        if (m_slot && value)
            m_scheme[*m_slot] = std::string(*value);
    } else if (name == majorFontElement) {
        // Stores the constant, not the event's name: m_fontSlot is a view, and the constant
        // outlives the event.
        m_fontSlot = majorFontElement;
    } else if (name == minorFontElement) {
        m_fontSlot = minorFontElement;
    } else if (name == "latin") {
        const auto typeface = attributes.value("typeface");
        // An empty typeface is skipped, so it does not replace one read earlier.
        if (!typeface || typeface->empty() || m_fontSlot.empty())
            return;
        (m_fontSlot == majorFontElement ? m_majorFont : m_minorFont) = std::string(*typeface);
    }
}

void ThemeParser::didEndElement(std::string_view name) {
    if (slotIndex(name))
        m_slot.reset();
    else if (name == majorFontElement || name == minorFontElement)
        m_fontSlot = {};
}

std::optional<zedaridev::Theme> ThemeParser::theme() const {
    if (!m_sawScheme)
        return std::nullopt;
    const std::vector<std::string> &defaults = zedaridev::Theme::defaultTheme().colors();
    std::vector<std::string> colors;
    colors.reserve(slotNames.size());
    // Defaults are taken by slot index, so both lists must keep the order of slotNames.
    for (std::size_t i = 0; i < slotNames.size(); ++i)
        colors.push_back(m_scheme[i] ? *m_scheme[i] : defaults[i]);
    return zedaridev::Theme(std::move(colors), m_majorFont, m_minorFont);
}

} // namespace dovevadaz
