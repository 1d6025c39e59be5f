#pragma once

#include "Tavelle/state/Observation.h"

#include <memory>
#include <optional>
#include <string_view>

class QSettings;

namespace tavelle {

/// How a workbook is drawn: the desktop's choice, or always light or dark.
enum class WorkbookAppearance { system, light, dark };

/// "system", "light" or "dark".
std::string_view appearanceName(WorkbookAppearance appearance) noexcept;
/// None for any other text.
std::optional<WorkbookAppearance> appearanceNamed(std::string_view name) noexcept;

/// The user's three preferences, one set shared by every window and the settings window. Each is
/// a tracked field, so a window that read one is told when it changes; setting one also writes
/// it to the store, where it persists between runs. A key never written, or holding a value of
/// the wrong kind, reads as its default.
class Preferences {
public:
    static constexpr std::string_view opensForEditingKey = "open-workbooks-for-editing";
    static constexpr std::string_view swapsCutAndMoveKey = "swap-cut-and-move";
    static constexpr std::string_view appearanceKey = "workbook-appearance";

    /// Over `store`, which it owns; tests pass an INI file of their own.
    explicit Preferences(std::unique_ptr<QSettings> store);
    ~Preferences();
    Preferences(const Preferences &) = delete;
    Preferences &operator=(const Preferences &) = delete;

    /// The application's preferences, in the per-user settings of the application "Ombrel".
    /// Made on first use, on the main thread, after the application object.
    static Preferences &shared();

    /// Files read from disk open in editing mode; default false.
    Tracked<bool> opensForEditing{false};
    /// Ctrl+X moves cells and Ctrl+Alt+X cuts; default false.
    Tracked<bool> swapsCutAndMove{false};
    Tracked<WorkbookAppearance> appearance{WorkbookAppearance::system};

private:
    std::unique_ptr<QSettings> m_store;
};

} // namespace tavelle
