#pragma once

#include "Tavelle/state/WorkbookViewState.h"

#include <QWidget>

#include <functional>

class QLabel;
class QToolButton;

namespace tavelle {

class CellTextEditor;

/// The row under the grid that names the selection, shows what the focus cell holds and edits
/// it outside the grid. From left to right: the address button (opens Go to Cell), the function
/// button (editing mode), the formula display or, while the edit is in the bar, its editor,
/// then Cancel Edit and Apply Edit while editing, Edit Cell in editing mode, or the caption
/// "Viewing Mode".
///
/// Reads and changes only the window's record and its editor state; `refresh` brings it in
/// step after any change, and every action of its own refreshes it and then tells `onChange`.
/// Main thread only.
class FormulaBar : public QWidget {
public:
    explicit FormulaBar(WorkbookViewState &view, QWidget *parent = nullptr);
    ~FormulaBar() override;

    void refresh();
    /// Told after each action of the bar, so that the window updates.
    std::function<void()> onChange;

    /// The bar's editor while the edit is in the bar, else null.
    CellTextEditor *editor() const;
    /// The address button, the display and the right-hand controls, for the window's tests.
    QToolButton *addressButton() const;
    QLabel *display() const;

private:
    struct Parts;
    std::unique_ptr<Parts> d;
};

} // namespace tavelle
