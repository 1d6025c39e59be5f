#pragma once

#include "Tavelle/EditorActions.h"
#include "Tavelle/Preferences.h"
#include "Tavelle/StandardActions.h"

#include <functional>
#include <memory>
#include <optional>

class QMenuBar;

namespace tavelle {

/// The menus of one window's menu bar. Every item that edits calls an entry of the record the
/// window publishes; the settings window's bar reads no record, so its items are those of no
/// window.
class WorkbookMenuBar {
public:
    using ActionsReader = std::function<std::optional<EditorActions>()>;

    /// Fills `bar`, which must outlive this object; its menus go with this object. Needs a
    /// QCoreApplication on this thread.
    WorkbookMenuBar(QMenuBar &bar, ActionsReader actions, StandardActions standard,
                    Preferences &preferences);
    ~WorkbookMenuBar();
    WorkbookMenuBar(const WorkbookMenuBar &) = delete;
    WorkbookMenuBar &operator=(const WorkbookMenuBar &) = delete;

    /// Builds the menus anew from the current record and preferences. The bar also does so by
    /// itself when a menu opens, and on the next turn after "swap-cut-and-move" (or a tracked
    /// field the reader read) changes; the window calls it when it publishes a new record.
    void rebuild();

private:
    struct Menus;
    std::unique_ptr<Menus> m_menus;
};

} // namespace tavelle
