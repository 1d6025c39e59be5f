#pragma once

#include "Tavelle/panels/FormatChanges.h"
#include "Tavelle/panels/FormatInspectorState.h"
#include "ZedarIdev/styles/CellStyle.h"
#include "ZedarIdev/styles/Theme.h"

#include <QScrollArea>

#include <functional>
#include <memory>
#include <string>

namespace tavelle {

/// The window's formatting panel: shows the formatting of the current scope and turns each control
/// into a request to the window (a style change for `apply`, a size, an auto-fit or the page
/// orientation). It edits nothing itself; the window's new values come back through `setInputs`,
/// which updates the controls in place.
///
/// Typed text (font name, format code, width, height) stays in the panel's drafts until Return or
/// an explicit button; the drafts follow the window's values as `InspectorDrafts` says. The Size
/// and Rotation steppers also take a typed value on Return. Sizes are read and shown in the
/// panel's locale. Pickers and steppers change only while they have the keys: the wheel over
/// any other one scrolls the panel.
///
/// Controls are found by object name: "format-inspector", "apply-to", "selected-text-note",
/// "scope-note", "selection-range", "selection-value", "font-name", "font-size", "bold", "italic",
/// "underline", "quick-text-color", "quick-fill-color", "clear-fill", "horizontal-alignment",
/// "vertical-alignment", "wrap-text", "shrink-to-fit", "rotation", "number-format-presets",
/// "number-format-code", "apply-number-format", "all-borders", "no-borders", "column-width",
/// "autofit-column", "row-height", "autofit-row", "landscape"; the sections are
/// "selection-section", "font-section", "alignment-section", "number-format-section",
/// "borders-section", "dimensions-section" and "page-setup-section".
class FormatInspector : public QScrollArea {
public:
    struct Inputs {
        InspectorScope scope = InspectorScope::cells;
        /// The scope binding's write side: the user chose another scope.
        std::function<void(InspectorScope)> setScope;
        /// A cell is edited in place and characters of it are selected.
        bool hasSelectedText = false;
        bool landscape = false;
        std::function<void(bool)> setLandscape;
        /// The window is in editing mode.
        bool canEdit = true;
        /// The style shown for the scope.
        zedaridev::CellStyle style;
        zedaridev::Theme theme = zedaridev::Theme::defaultTheme();
        /// The focus cell's value as displayed.
        std::string value;
        /// The selected range in A1 form without a sheet name.
        std::string selection;
        /// In Excel character units.
        double columnWidth = 8.43;
        /// In points.
        double rowHeight = 15;
        std::function<void(StyleChange)> apply;
        std::function<void(double)> resizeColumn;
        std::function<void(double)> resizeRow;
        std::function<void()> autofitColumn;
        std::function<void()> autofitRow;
    };

    explicit FormatInspector(Inputs inputs, QWidget *parent = nullptr);
    ~FormatInspector() override;

    /// New values from the window; controls change in place and the drafts follow.
    void setInputs(Inputs inputs);
    const Inputs &inputs() const;
    const InspectorDrafts &drafts() const;

protected:
    void changeEvent(QEvent *event) override;
    /// The wheel over a picker or stepper that does not have the keys scrolls the panel, so
    /// that scrolling past a control never changes the format.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Parts;
    std::unique_ptr<Parts> d;
};

} // namespace tavelle
