#pragma once

#include "Tavelle/state/Preferences.h"

#include <QDialog>

#include <memory>
#include <vector>

class QLabel;

namespace tavelle {

/// The keyboard shortcut help: four sections of shortcut rows and notes (see
/// `shortcutHelpSections`) under the title of its command, with "Done" (object name
/// "done") closing it. It follows "swap-cut-and-move" while open: a change from the settings
/// exchanges the keys of Cut and Move Cells at once.
///
/// Each row's key label is named "shortcut-keys" and carries the row's action as its
/// accessible name; section boxes are named "shortcut-section".
class ShortcutHelp : public QDialog {
public:
    explicit ShortcutHelp(Preferences &preferences, QWidget *parent = nullptr);
    ~ShortcutHelp() override;

private:
    void showKeys();

    Preferences &m_preferences;
    std::vector<QLabel *> m_keyLabels;
    std::shared_ptr<void> m_watch;
};

} // namespace tavelle
