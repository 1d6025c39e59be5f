#pragma once

#include "Tavelle/state/Observation.h"
#include "Tavelle/state/SelectionSets.h"
#include "ZedarIdev/cells/CellRange.h"
#include "ZedarIdev/sheet/Sheet.h"

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace tavelle {

/// What a window keeps per sheet, by the sheet's name.
template <typename T>
using ByName = std::unordered_map<std::string, T>;

/// A view-only filter of one block of a sheet. Compared by no one.
struct TemporaryFilter {
    zedaridev::CellRange range;
    /// The displayed texts kept in each filtered column.
    std::unordered_map<std::int64_t, std::unordered_set<std::string>> columns;
    std::unordered_set<std::int64_t> hiddenRows;
    /// The sheet as shown, with the hidden rows hidden.
    std::optional<zedaridev::Sheet> displaySheet;
};

/// How a window shows its document apart from the document itself: the mode, the flagged
/// rows, columns and sheets with flag focus, the temporary filters and the view-only sizes.
/// None of it is saved.
class DisplayState {
public:
    DisplayState() = default;
    DisplayState(const DisplayState &) = delete;
    DisplayState &operator=(const DisplayState &) = delete;

    /// Editing mode; viewing mode when false.
    const Tracked<bool> &isEditMode() const { return m_isEditMode; }
    void setIsEditMode(bool value) { m_isEditMode.set(std::move(value)); }
    /// Show Only Flagged.
    const Tracked<bool> &focusFlags() const { return m_focusFlags; }
    void setFocusFlags(bool value) { m_focusFlags.set(std::move(value)); }
    /// Raised by every view-only change.
    const Tracked<std::int64_t> &displayRevision() const { return m_displayRevision; }
    void setDisplayRevision(std::int64_t value) { m_displayRevision.set(std::move(value)); }
    template <typename Change>
    void modifyDisplayRevision(Change &&change) {
        m_displayRevision.modify(std::forward<Change>(change));
    }
    const Tracked<bool> &showFlagHint() const { return m_showFlagHint; }
    void setShowFlagHint(bool value) { m_showFlagHint.set(std::move(value)); }
    /// Flagged rows by sheet name.
    const Tracked<std::unordered_map<std::string, FlagSet>> &rowFlags() const { return m_rowFlags; }
    void setRowFlags(std::unordered_map<std::string, FlagSet> value) {
        m_rowFlags.set(std::move(value));
    }
    template <typename Change>
    void modifyRowFlags(Change &&change) {
        m_rowFlags.modify(std::forward<Change>(change));
    }
    const Tracked<std::unordered_map<std::string, FlagSet>> &columnFlags() const {
        return m_columnFlags;
    }
    void setColumnFlags(std::unordered_map<std::string, FlagSet> value) {
        m_columnFlags.set(std::move(value));
    }
    template <typename Change>
    void modifyColumnFlags(Change &&change) {
        m_columnFlags.modify(std::forward<Change>(change));
    }
    const Tracked<std::unordered_set<std::string>> &sheetFlags() const { return m_sheetFlags; }
    void setSheetFlags(std::unordered_set<std::string> value) {
        m_sheetFlags.set(std::move(value));
    }
    template <typename Change>
    void modifySheetFlags(Change &&change) {
        m_sheetFlags.modify(std::forward<Change>(change));
    }
    /// By sheet name.
    const Tracked<std::unordered_map<std::string, TemporaryFilter>, TrackedEquality::none> &
    temporaryFilters() const {
        return m_temporaryFilters;
    }
    void setTemporaryFilters(std::unordered_map<std::string, TemporaryFilter> value) {
        m_temporaryFilters.set(std::move(value));
    }
    template <typename Change>
    void modifyTemporaryFilters(Change &&change) {
        m_temporaryFilters.modify(std::forward<Change>(change));
    }
    /// In characters, per sheet and column; never saved.
    const Tracked<std::unordered_map<std::string, std::unordered_map<std::int64_t, double>>> &
    viewingColumnWidths() const {
        return m_viewingColumnWidths;
    }
    void setViewingColumnWidths(
        std::unordered_map<std::string, std::unordered_map<std::int64_t, double>> value) {
        m_viewingColumnWidths.set(std::move(value));
    }
    template <typename Change>
    void modifyViewingColumnWidths(Change &&change) {
        m_viewingColumnWidths.modify(std::forward<Change>(change));
    }
    /// In points, per sheet and row; never saved.
    const Tracked<std::unordered_map<std::string, std::unordered_map<std::int64_t, double>>> &
    viewingRowHeights() const {
        return m_viewingRowHeights;
    }
    void setViewingRowHeights(
        std::unordered_map<std::string, std::unordered_map<std::int64_t, double>> value) {
        m_viewingRowHeights.set(std::move(value));
    }
    template <typename Change>
    void modifyViewingRowHeights(Change &&change) {
        m_viewingRowHeights.modify(std::forward<Change>(change));
    }

    /// Whether a sheet is offered as a tab: visible, and flagged when flag focus has sheet
    /// flags.
    bool isSheetListed(const zedaridev::Sheet &sheet) const {
        if (sheet.state != zedaridev::SheetState::visible)
            return false;
        const auto &flagged = m_sheetFlags.get();
        if (!m_focusFlags.get() || flagged.empty())
            return true;
        return flagged.contains(sheet.name);
    }

    /// False at launch; set by the first flag added in the process, by any window, whose
    /// `showFlagHint` rises then. Main thread only.
    static bool flagHintShown() { return s_flagHintShown; }
    static void setFlagHintShown(bool shown) { s_flagHintShown = shown; }

private:
    static inline bool s_flagHintShown = false;
    Tracked<bool> m_isEditMode{false};
    Tracked<bool> m_focusFlags{false};
    Tracked<std::int64_t> m_displayRevision{0};
    Tracked<bool> m_showFlagHint{false};
    Tracked<std::unordered_map<std::string, FlagSet>> m_rowFlags;
    Tracked<std::unordered_map<std::string, FlagSet>> m_columnFlags;
    Tracked<std::unordered_set<std::string>> m_sheetFlags;
    Tracked<std::unordered_map<std::string, TemporaryFilter>, TrackedEquality::none>
        m_temporaryFilters;
    Tracked<std::unordered_map<std::string, std::unordered_map<std::int64_t, double>>>
        m_viewingColumnWidths;
    Tracked<std::unordered_map<std::string, std::unordered_map<std::int64_t, double>>>
        m_viewingRowHeights;
};

} // namespace tavelle
