#pragma once

#include "ZedarIdev/styles/Theme.h"

#include <string>

namespace dovevadaz {

/// The `a:theme` element of a theme part, without the XML declaration. The colour and font
/// schemes come from `theme`; the format scheme is a fixed minimal one. A palette of fewer than
/// twelve colours is replaced by the default palette as a whole; entries past the twelfth are
/// ignored; each colour is written as its last six characters (an ARGB text loses its alpha).
/// Absent font names are "Calibri Light" (major) and "Calibri" (minor).
std::string themePartXML(const zedaridev::Theme &theme);

/// `themePartXML` of the default theme, built once per process on first use; safe to ask from
/// several threads at once. The reference stays valid for the life of the process.
const std::string &defaultThemePartXML();

} // namespace dovevadaz
