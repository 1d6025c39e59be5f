#pragma once

#include "Tavelle/WorkbookViewState.h"

#include <QPalette>

namespace tavelle {

/// The window's own palette for a colour scheme: the same light and dark colours whatever the
/// platform's style, so that a window set to "light" or "dark" looks alike everywhere.
QPalette windowPalette(WorkbookViewState::ColorScheme scheme);

/// Whether a palette is a dark one: its window colour is darker than middle grey.
bool isDarkPalette(const QPalette &palette);

} // namespace tavelle
