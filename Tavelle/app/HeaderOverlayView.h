#pragma once

#include "Tavelle/app/HeaderControl.h"
#include "Tavelle/grid/HeaderCommands.h"

#include <QWidget>

#include <functional>
#include <vector>

class QAbstractButton;

namespace tavelle {

/// What the fixed header overlay calls, each with the header's index and axis.
struct HeaderOverlayActions {
    std::function<void(std::int64_t, bool)> select;
    std::function<void(std::int64_t, bool)> extend;
    std::function<std::vector<HeaderMenuItem>(std::int64_t, bool)> menu;
    /// The resize handle moved this far (view points) from its press; the header's size in
    /// sheet points is given with it.
    std::function<void(std::int64_t, bool, double translation, double size)> dragHandle;
    std::function<void(std::int64_t, bool)> endHandleDrag;
    std::function<void(std::int64_t, bool)> autofit;
    std::function<void()> selectAll;
};

/// One frozen header of the overlay: background, selection tint, hairlines and flag marker
/// around a `HeaderControl` view, with an 8-point resize handle at its far edge (a drag resizes
/// from 2 points of movement on, a double click auto-fits).
class FrozenHeaderView : public QWidget {
public:
    FrozenHeaderView(QWidget *parent);

    /// Shows `header` of the column (row) axis at `zoom`, its label and handle drag sized by
    /// `chrome`, the functions bound to it.
    void apply(const FrozenHeader &header, bool columns, double zoom, GridChrome chrome, bool dark,
               const HeaderOverlayActions &actions);
    HeaderControl::HeaderView &control() const { return *m_control; }
    /// The resize handle at the header's far edge.
    QWidget &handle() const;
    std::int64_t index() const noexcept { return m_header.index; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    class Handle;
    void place();

    FrozenHeader m_header;
    bool m_columns = true;
    double m_zoom = 1;
    GridChrome m_chrome;
    bool m_dark = false;
    HeaderControl::HeaderView *m_control;
    Handle *m_handle;
};

/// The fixed overlay over the grid's top-left corner: the headers of the frozen columns along
/// the top, of the frozen rows down the left, and the corner button that selects the used
/// range. It takes the pointer only where it draws, so the frozen cells below it stay
/// clickable. Header views are kept across updates, by position.
class HeaderOverlayView : public QWidget {
public:
    explicit HeaderOverlayView(QWidget *parent = nullptr);

    void apply(const HeaderOverlay &overlay, double zoom, bool dark, HeaderOverlayActions actions);
    const std::vector<FrozenHeaderView *> &columnHeaders() const noexcept { return m_columns; }
    const std::vector<FrozenHeaderView *> &rowHeaders() const noexcept { return m_rows; }
    QAbstractButton &cornerButton() const;
    /// The overlay's size in view points.
    QSize boxSize() const noexcept { return m_box; }

private:
    std::vector<FrozenHeaderView *> m_columns;
    std::vector<FrozenHeaderView *> m_rows;
    class Corner;
    Corner *m_corner;
    HeaderOverlayActions m_actions;
    QSize m_box;
};

} // namespace tavelle
