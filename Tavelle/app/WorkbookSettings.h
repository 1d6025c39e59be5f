#pragma once

#include "Tavelle/state/Preferences.h"

#include <QDialog>
#include <QWidget>

#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;

namespace tavelle {

/// The form of the three preferences, in three sections: "Opening Workbooks" (the toggle
/// "open-workbooks-editing"), the shortcut help's title (the toggle "swap-cut-move" with the keys
/// now in force for Cut and Move Cells, as "cut-keys" and "move-keys") and "Appearance" (a
/// choice of System, Light and Dark, in that order). A change is stored at once and reaches
/// every reader of the preferences; a change made elsewhere shows at once. The form keeps no
/// state of its own.
class WorkbookSettings : public QWidget {
public:
    explicit WorkbookSettings(Preferences &preferences, QWidget *parent = nullptr);
    ~WorkbookSettings() override;

    QCheckBox &opensForEditingBox() { return *m_opensForEditing; }
    QCheckBox &swapsCutAndMoveBox() { return *m_swapsCutAndMove; }
    /// Its item indexes are the `WorkbookAppearance` cases as numbers.
    QComboBox &appearancePicker() { return *m_appearance; }

private:
    void showPreferences();

    Preferences &m_preferences;
    QCheckBox *m_opensForEditing = nullptr;
    QCheckBox *m_swapsCutAndMove = nullptr;
    QLabel *m_cutKeys = nullptr;
    QLabel *m_moveKeys = nullptr;
    QComboBox *m_appearance = nullptr;
    std::shared_ptr<void> m_watch;
};

/// The workbook window's settings sheet: the form under the title "Settings" with a "Done"
/// button (object name "done") that closes it; at least 320 × 360.
std::unique_ptr<QDialog> workbookSettingsSheet(Preferences &preferences, QWidget *parent = nullptr);

} // namespace tavelle
