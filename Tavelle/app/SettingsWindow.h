#pragma once

#include "Tavelle/app/WorkbookSettings.h"
#include "Tavelle/commands/CommandHost.h"
#include "Tavelle/commands/StandardActions.h"
#include "Tavelle/state/Preferences.h"

#include <QMainWindow>

#include <memory>

namespace tavelle {

class WorkbookMenuBar;

/// The application's settings window: the form, centred in a fixed 440 × 340 frame, under a menu
/// bar that reads no window's commands.
class SettingsWindow : public QMainWindow {
public:
    SettingsWindow(Preferences &preferences, StandardActions standard);
    ~SettingsWindow() override;

    WorkbookSettings &form() { return *m_form; }

private:
    WorkbookSettings *m_form = nullptr;
    /// No window's: only the application's own menu entries run.
    std::unique_ptr<CommandHost> m_host;
    std::unique_ptr<WorkbookMenuBar> m_menus;
};

} // namespace tavelle
