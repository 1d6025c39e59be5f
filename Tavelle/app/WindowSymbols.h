#pragma once

#include <QColor>
#include <QIcon>

#include <span>
#include <string_view>

namespace tavelle {

/// The window's symbol images by name ("xmark", "checkmark", "pencil", "flag.fill", ...): the
/// names the window's buttons and menus use, each drawn by the application itself as a line
/// figure in one colour, so that no platform icon theme is needed.
namespace WindowSymbols {

/// Every name the table draws, sorted.
std::span<const std::string_view> names();

/// The symbol `name` in `color`, at any size; a null icon for a name the table lacks.
QIcon icon(std::string_view name, const QColor &color);

} // namespace WindowSymbols

} // namespace tavelle
