#pragma once

#include "Tavelle/state/WorkbookViewState.h"

#include <QPalette>

#include <functional>

class QAbstractButton;
class QToolButton;
class QWidget;

namespace tavelle {

/// The window's own palette for a colour scheme: the same light and dark colours whatever the
/// platform's style, so that a window set to "light" or "dark" looks alike everywhere.
QPalette windowPalette(WindowLayoutState::ColorScheme scheme);

/// A flat button of the window's bars that never takes the keyboard and calls `action` (when
/// set) on a click.
QToolButton *barButton(QWidget *parent, std::function<void()> action);

/// Gives `button` the symbol `name` drawn in its palette's `role` colour, and remembers both so
/// that `recolourSymbols` draws it again for another palette.
void setPaletteSymbol(QAbstractButton &button, const char *name,
                      QPalette::ColorRole role = QPalette::WindowText);
/// Draws every remembered symbol under `root` again in its widget's current palette.
void recolourSymbols(QWidget &root);

/// Whether a palette is a dark one: its window colour is darker than middle grey.
bool isDarkPalette(const QPalette &palette);

} // namespace tavelle
