#pragma once

#include "Tavelle/Preferences.h"
#include "Tavelle/StandardActions.h"

#include <QMainWindow>
#include <QWidget>

#include <memory>

class QButtonGroup;
class QCheckBox;

namespace tavelle {

class WorkbookMenuBar;

/// The settings form: "open-workbooks-for-editing" and "swap-cut-and-move" as check boxes,
/// "workbook-appearance" as a choice of three. A change of the form is stored at once; a change
/// of a preference from elsewhere shows at once.
class WorkbookSettings : public QWidget {
public:
    explicit WorkbookSettings(Preferences &preferences, QWidget *parent = nullptr);
    ~WorkbookSettings() override;

    QCheckBox &opensForEditingBox() { return *m_opensForEditing; }
    QCheckBox &swapsCutAndMoveBox() { return *m_swapsCutAndMove; }
    /// Its buttons' ids are the `WorkbookAppearance` cases as numbers.
    QButtonGroup &appearanceChoice() { return *m_appearance; }

private:
    void showPreferences();

    Preferences &m_preferences;
    QCheckBox *m_opensForEditing = nullptr;
    QCheckBox *m_swapsCutAndMove = nullptr;
    QButtonGroup *m_appearance = nullptr;
    std::shared_ptr<void> m_watch;
};

/// The application's settings window: the form, centred in a fixed 440 × 340 frame, under a menu
/// bar that reads no window's commands.
class SettingsWindow : public QMainWindow {
public:
    SettingsWindow(Preferences &preferences, StandardActions standard);
    ~SettingsWindow() override;

    WorkbookSettings &form() { return *m_form; }

private:
    WorkbookSettings *m_form = nullptr;
    std::unique_ptr<WorkbookMenuBar> m_menus;
};

} // namespace tavelle
