#pragma once

/// Appenders of one attribute (` name="value"`) to a start tag being built, shared by the
/// writers of worksheet elements. Values are escaped; an absent optional value, and a number
/// that is not finite, write nothing.

#include "ZedarIdev/support/NumberText.h"
#include "ZedarIdev/xml/XML.h"

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dovevadaz::attributes {

inline void appendAttribute(std::string &out, std::string_view name, std::string_view value) {
    out += ' ';
    out += name;
    out += "=\"";
    zedaridev::XML::appendEscaped(out, value);
    out += '"';
}

inline void appendAttribute(std::string &out, std::string_view name, const std::string &value) {
    appendAttribute(out, name, std::string_view(value));
}

inline void appendAttribute(std::string &out, std::string_view name,
                            const std::optional<std::string> &value) {
    if (value)
        appendAttribute(out, name, std::string_view(*value));
}

inline void appendInteger(std::string &out, std::string_view name, std::int64_t value) {
    out += ' ';
    out += name;
    out += "=\"";
    out += zedaridev::integerText(value);
    out += '"';
}

inline void appendInteger(std::string &out, std::string_view name,
                          const std::optional<std::int64_t> &value) {
    if (value)
        appendInteger(out, name, *value);
}

inline void appendNumber(std::string &out, std::string_view name,
                         const std::optional<double> &value) {
    if (!value || !std::isfinite(*value))
        return;
    out += ' ';
    out += name;
    out += "=\"";
    zedaridev::XML::appendNumberText(out, *value);
    out += '"';
}

/// ` name="1"` for true; nothing for false.
inline void appendFlag(std::string &out, std::string_view name, bool value) {
    out += zedaridev::XML::flagAttribute(name, value);
}

} // namespace dovevadaz::attributes
