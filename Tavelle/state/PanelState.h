/*
 * Holds each panel flag and typed text in its own tracked field, and hands out the field itself
 * rather than its value. A view that calls `get` on it inside an observation scope registers for
 * that field alone; code that uses `peek` registers for nothing. Changes go through the setters,
 * since the references are const. The fields are independent: nothing here closes one panel when
 * another opens, or clears a text when its panel closes.
 */
#pragma once

#include "Tavelle/state/Observation.h"

#include <string>
#include <utility>

namespace tavelle {

/// The panels and sheets a window shows over its grid, the formula display switch and the texts
/// typed into the Find, Go to Cell and command palette fields. Changing a flag to the value it
/// holds notifies no one.
class PanelState {
public:
    PanelState() = default;
    // The tracked fields cannot be copied either: their reader lists belong to this one object.
    PanelState(const PanelState &) = delete;
    PanelState &operator=(const PanelState &) = delete;

    // The reference is valid as long as this object lives; calling the accessor alone registers no
    // reader.
    const Tracked<bool> &showInspector() const { return m_showInspector; }
    void setShowInspector(bool value) { m_showInspector.set(std::move(value)); }
    const Tracked<bool> &showPalette() const { return m_showPalette; }
    void setShowPalette(bool value) { m_showPalette.set(std::move(value)); }
    const Tracked<bool> &showFind() const { return m_showFind; }
    void setShowFind(bool value) { m_showFind.set(std::move(value)); }
    const Tracked<bool> &showGoTo() const { return m_showGoTo; }
    void setShowGoTo(bool value) { m_showGoTo.set(std::move(value)); }
    const Tracked<bool> &showHelp() const { return m_showHelp; }
    void setShowHelp(bool value) { m_showHelp.set(std::move(value)); }
    /// Formulas instead of their values in the grid.
    const Tracked<bool> &showFormulas() const { return m_showFormulas; }
    void setShowFormulas(bool value) { m_showFormulas.set(std::move(value)); }
    const Tracked<bool> &showSheets() const { return m_showSheets; }
    void setShowSheets(bool value) { m_showSheets.set(std::move(value)); }
    const Tracked<bool> &showRowEditor() const { return m_showRowEditor; }
    void setShowRowEditor(bool value) { m_showRowEditor.set(std::move(value)); }
    const Tracked<bool> &showFunctions() const { return m_showFunctions; }
    void setShowFunctions(bool value) { m_showFunctions.set(std::move(value)); }
    const Tracked<bool> &showDataMap() const { return m_showDataMap; }
    void setShowDataMap(bool value) { m_showDataMap.set(std::move(value)); }
    const Tracked<std::string> &findText() const { return m_findText; }
    // Text is compared as the flags are: setting "ab" over "ab" tells no one, while "abc" notifies
    // the readers and spends their observations.
    void setFindText(std::string value) { m_findText.set(std::move(value)); }
    const Tracked<std::string> &goToText() const { return m_goToText; }
    void setGoToText(std::string value) { m_goToText.set(std::move(value)); }
    const Tracked<std::string> &commandQuery() const { return m_commandQuery; }
    void setCommandQuery(std::string value) { m_commandQuery.set(std::move(value)); }

private:
    // The braces call the explicit constructor of `Tracked`, which `= false` could not.
    Tracked<bool> m_showInspector{false};
    Tracked<bool> m_showPalette{false};
    Tracked<bool> m_showFind{false};
    Tracked<bool> m_showGoTo{false};
    Tracked<bool> m_showHelp{false};
    Tracked<bool> m_showFormulas{false};
    Tracked<bool> m_showSheets{false};
    Tracked<bool> m_showRowEditor{false};
    Tracked<bool> m_showFunctions{false};
    Tracked<bool> m_showDataMap{false};
    Tracked<std::string> m_findText;
    Tracked<std::string> m_goToText;
    Tracked<std::string> m_commandQuery;
};

} // namespace tavelle
