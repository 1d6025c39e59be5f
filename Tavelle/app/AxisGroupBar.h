#pragma once

#include "Tavelle/grid/AxisGroups.h"

#include <QWidget>

#include <functional>
#include <vector>

class QHBoxLayout;
class QToolButton;

namespace tavelle {

/// The bar of outline bands above the grid: one borderless button per band ("Rows 3–8" with
/// a minus square, or a plus square when the band is hidden), enabled in editing mode only.
/// Pressing a button calls `toggle` with the band, which collapses a shown band and expands a
/// hidden one. The window places the bar and shows it while the sheet has bands.
class AxisGroupBar : public QWidget {
public:
    explicit AxisGroupBar(QWidget *parent = nullptr);

    /// Shows `bands` in order; the buttons are rebuilt only when the bands differ from the last.
    void update(const std::vector<AxisGroup> &bands, bool editMode,
                std::function<void(const AxisGroup &)> toggle);
    /// The buttons in order, each named by its band's id.
    std::vector<QToolButton *> buttons() const;

private:
    QHBoxLayout *m_layout;
    std::vector<AxisGroup> m_bands;
    std::vector<QToolButton *> m_buttons;
    std::function<void(const AxisGroup &)> m_toggle;
};

} // namespace tavelle
