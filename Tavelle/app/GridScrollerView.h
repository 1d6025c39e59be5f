#pragma once

#include "Tavelle/grid/GridAccessibility.h"
#include "Tavelle/grid/GridTileLayers.h"

#include <QAbstractScrollArea>
#include <QImage>
#include <QPointer>
#include <QRectF>
#include <QSizeF>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QTimer;

namespace tavelle {

class GridAccessibleTableHost;

/// A painted tile: the image `renderTileImage` makes, with a device pixel ratio of its scale.
struct GridTileQImage final : GridTileBitmap {
    QImage image;
};

/// Paints `scene` into a new square image of 256 × `scale` pixels per side (rounded half away
/// from zero: 384 at 1.5) with the background of `appearance`, at `zoom`; null when the image
/// cannot be allocated. Safe on any thread.
GridTileImage renderTileImage(const excelmodel::ExcelScene &scene,
                              excelmodel::ExcelAppearance appearance, double zoom, double scale);

/// A header strip the grid places: the row strip at the grid's left, the column strip at its
/// top; `setOffset` gives the scroll offset along the strip.
class GridHeaderStrip : public QWidget {
public:
    virtual void setOffset(double offset) = 0;
};

/// Lets the window scroll the grid: `scrollTo` is set by the view that applied a model holding
/// this controller, and does nothing once that view is gone.
struct GridScrollController {
    std::function<void(QPointF)> scrollTo;
};

/// Everything the window hands the grid on one update. Lengths are view points.
struct GridScrollerModel {
    /// The zoomed sheet plus its headers.
    QSizeF contentSize;
    /// A band above the grid that scrolls away with it.
    double banner = 0;
    /// Width of the row header strip, height of the column header strip.
    QSizeF headers{52, 32};
    /// Width of the frozen columns and height of the frozen rows; 0 on an axis with none.
    QSizeF frozen;
    /// The scroll offset past the headers along an axis (vertical when `rows`) at which the
    /// body starts with a whole row or column after the frozen ones: the first at or after
    /// `offset` when `forward`, else the last at or before it. Absent: any offset will do.
    std::function<double(bool rows, double offset, bool forward)> wholeStart;
    /// Hosted views, placed by the grid: `content` over the body (scrolls with the grid; it is
    /// as large as the visible area and reads the scroll position from the view, since a whole
    /// sheet is past the largest widget), `fixed` over the top-left corner, `frozenTop` and
    /// `frozenLeft` over the frozen rows and columns.
    QPointer<QWidget> content, fixed, frozenTop, frozenLeft;
    GridTileSource tiles;
    std::shared_ptr<GridScrollController> controller;
    /// The visible rectangle (x, grid y below the banner, width, height), when it changes.
    std::function<void(QRectF)> onViewport;
    /// True when a live scroll starts, false when it ends.
    std::function<void(bool)> onScrolling;
    /// The total magnification since a pinch began and its anchor; no factor when it ends.
    std::function<void(std::optional<double>, QPointF)> onMagnify;
    QString accessibilityValue;
    QPointer<GridHeaderStrip> columnStrip, rowStrip;
    /// The fixed header overlay (corner button and frozen headers), framed as `fixed` and above
    /// it.
    QPointer<QWidget> headerOverlay;
    std::vector<GridAccessibleRow> accessibilityRows;
    std::function<void(zedaridev::CellRef)> activateCell;
};

/// The grid of a workbook window: a scroll area over a virtual document of the model's content
/// size, covered by square tiles of 256 points painted per pane (the scrolling body and the
/// frozen rows, columns and corner, each with its own `GridTileLayers`), with the header
/// strips, the hosted views and the accessibility table placed over it.
///
/// Frames follow the clip rectangle (x, y, w, h) of the visible document: with the banner B
/// still showing v = max(B − y, 0) points, everything but the body sits in the clip
/// (0, v, w, h − v); the frozen rows scroll horizontally only and the frozen columns vertically
/// only, so at scroll position (0, B) all four panes coincide with the body.
class GridScrollerView : public QAbstractScrollArea {
public:
    /// `workers` paint tiles off the main thread, through `scheduler` back on it (by default
    /// the shared tiles pool and the application's event loop); `renderer` paints one tile.
    explicit GridScrollerView(std::shared_ptr<GridTileWorkers> workers = nullptr,
                              std::shared_ptr<Scheduler> scheduler = nullptr,
                              GridTileRenderer renderer = renderTileImage);
    ~GridScrollerView() override;

    /// Applies a model: its callbacks, hosted views, header strips, frozen panes and
    /// accessibility rows, then lays everything out.
    void apply(GridScrollerModel model);
    /// Scrolls so that the visible origin is `point`, clamped to the document.
    void scrollTo(QPointF point);
    /// Lays out what depends on the scroll position and updates the four tile sets. Nothing
    /// before the first model.
    void layoutPanes();

    /// The visible part of the document: the clip view's bounds.
    QRectF clipBounds() const;
    /// The rectangle of the visible area below the banner, in the viewport.
    QRectF clipFrame() const { return m_clipFrame; }
    QRectF topWindowFrame() const { return m_topWindow; }
    QRectF leftWindowFrame() const { return m_leftWindow; }
    bool showsTopWindow() const { return m_showsTop; }
    bool showsLeftWindow() const { return m_showsLeft; }
    bool showsCorner() const { return m_showsTop && m_showsLeft; }
    /// The tiles of a pane and the rectangle they were last updated with.
    const GridTileLayers &tiles(GridPane pane) const;
    std::optional<QRectF> lastTileUpdate(GridPane pane) const;
    GridAccessibleTableHost &accessibleTable() const { return *m_accessibility; }
    /// The grid's accessibility value, the model's (the zoom as a percentage).
    QString accessibilityValue() const { return m_model ? m_model->accessibilityValue : QString(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    class FrozenPanes;
    void updateScrollBars();
    /// `to` (a visible origin) moved onto the model's whole starts, away from `from`.
    QPointF wholeStarts(QPointF to, QPointF from) const;
    /// The last visible origin for a visible area of `shown`: the document's end, moved on to
    /// the next whole start.
    QPointF scrollEnd(QSizeF shown) const;
    void setLive(bool live);
    void magnify(int phase, double magnification, QPointF location);
    /// Draws the tiles of `pane` whose container's top-left corner is at `container`, within
    /// `clip`.
    void paintTiles(QPainter &painter, GridPane pane, const QRectF &clip, QPointF container) const;
    void paintFrozen(QPainter &painter) const;

    std::optional<GridScrollerModel> m_model;
    std::shared_ptr<GridTileWorkers> m_workers;
    std::shared_ptr<Scheduler> m_scheduler;
    std::array<std::shared_ptr<GridTileLayers>, 4> m_tiles;
    std::array<std::optional<QRectF>, 4> m_tileUpdates;
    FrozenPanes *m_frozen = nullptr;
    GridAccessibleTableHost *m_accessibility = nullptr;
    QRectF m_clipFrame, m_topWindow, m_leftWindow;
    double m_gridOffset = 0;
    bool m_showsTop = false, m_showsLeft = false;
    QRectF m_lastViewport;
    bool m_hasViewport = false;
    bool m_live = false;
    /// Set while `scrollTo` moves both scroll bars.
    bool m_scrolling = false;
    QTimer *m_liveEnd = nullptr;
    bool m_pinching = false;
    double m_accumulated = 1;
    QPointF m_anchor;
    std::shared_ptr<int> m_lifetime = std::make_shared<int>(0);
};

} // namespace tavelle
