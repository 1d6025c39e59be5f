#pragma once

#include "Tavelle/state/Preferences.h"

#include <functional>
#include <memory>

class QMenuBar;

namespace tavelle {

class CommandHost;

/// The menus of one window's menu bar: every item runs its command of the table on the
/// window's host; the settings window's host has no window, so its items are those of no
/// window.
class WorkbookMenuBar {
public:
    using HostReader = std::function<CommandHost &()>;

    /// Fills `bar`, which must outlive this object; its menus go with this object. Needs a
    /// QCoreApplication on this thread.
    WorkbookMenuBar(QMenuBar &bar, HostReader host, Preferences &preferences);
    ~WorkbookMenuBar();
    WorkbookMenuBar(const WorkbookMenuBar &) = delete;
    WorkbookMenuBar &operator=(const WorkbookMenuBar &) = delete;

    /// Builds the menus anew from the window's current state and the preferences. The bar also
    /// does so by itself when a menu opens, and on the next turn after "swap-cut-and-move" (or
    /// a tracked field of the window's snapshot) changes; the window calls it after an update.
    void rebuild();

private:
    struct Menus;
    std::unique_ptr<Menus> m_menus;
};

} // namespace tavelle
