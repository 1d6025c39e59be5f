#pragma once

#include "ExcelLayout/SheetGeometry.h"
#include "Tavelle/commands/CommandTable.h"
#include "Tavelle/state/SelectionSets.h"
#include "Tavelle/state/ViewportState.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace tavelle {

/// One entry of a row or column header's context menu. Plain data: the strip and the frozen
/// header buttons render a list of them into a platform menu whose items carry their position.
struct HeaderMenuItem {
    /// The English title, translated by the menu.
    std::string title;
    /// The name of the symbol image shown beside the title.
    std::string systemImage;
    bool enabled = true;
    std::function<void()> action;
    /// The command of the command table it runs; none for the flag item.
    std::optional<CommandId> command = std::nullopt;
};

/// A layout of no rows and columns, the geometry of a model not yet given one.
const excellayout::SheetGeometry &emptyHeaderGeometry();

/// What a header strip shows and what it calls, copied whole on every update. Lengths are view
/// points unless marked; indices are 1-based column or row numbers.
struct HeaderStripModel {
    /// The column strip (letters) when true, the row strip (numbers) otherwise.
    bool columns = true;
    excellayout::SheetGeometry geometry = emptyHeaderGeometry();
    /// View points per sheet point.
    double zoom = 1;
    /// Width of the row header column, height of the column header row.
    QSizeF headers{GridChrome::rowHeaderPoints, GridChrome::columnHeaderPoints};
    /// The strip's own sizes in points (labels, the resize zone, the dead zone) at the point
    /// scale.
    GridChrome chrome;
    /// How far along the strip's axis the fixed overlay reaches (header plus frozen extent):
    /// nothing before it is hit or exposed.
    double leading = 0;
    /// The wholly selected columns (rows), when the selection is whole columns (rows).
    std::optional<std::pair<std::int64_t, std::int64_t>> selected;
    FlagSet flagged;
    bool dark = false;
    /// A press on a header.
    std::function<void(std::int64_t)> select;
    /// The pointer was dragged onto a header while selecting.
    std::function<void(std::int64_t)> extend;
    /// The context-menu items of a header, built when the menu opens.
    std::function<std::vector<HeaderMenuItem>(std::int64_t)> menu;
    /// A resize: the size in sheet points while dragging, none when the drag ends.
    std::function<void(std::int64_t, std::optional<double>)> resize;
    /// A double click on a header's resize edge.
    std::function<void(std::int64_t)> autofit;
};

/// The header under a point and whether the point lies in its resize zone.
struct HeaderHit {
    std::int64_t index = 0;
    bool onEdge = false;
    friend bool operator==(const HeaderHit &, const HeaderHit &) = default;
};

/// The headers of `model` meeting `rect` (view points, strip coordinates) with the strip
/// scrolled by `offset`, ascending; headers of no size never appear.
std::vector<std::int64_t> headerVisibleIndices(const HeaderStripModel &model, double offset,
                                               const QRectF &rect);
/// Where header `index` is drawn, in strip coordinates.
QRectF headerRect(const HeaderStripModel &model, double offset, std::int64_t index);
/// The header under `point`: none before `leading` or past the last header. The resize zone is
/// the header's last 5 points of chrome, or its last quarter when it is narrower than 20.
std::optional<HeaderHit> headerAt(const HeaderStripModel &model, double offset, QPointF point);

/// The label of a header: column letters or the row number.
QString headerTitle(bool columns, std::int64_t index);

/// One header exposed to accessibility: its index, its name ("Column C", "12") and its frame
/// in strip coordinates, clipped to the strip.
struct HeaderAccessibleButton {
    std::int64_t index = 0;
    QString label;
    QRectF frame;
};

/// The headers a strip of size `bounds` exposes: those in view that reach past `leading`.
std::vector<HeaderAccessibleButton> headerAccessibleButtons(const HeaderStripModel &model,
                                                            double offset, const QRectF &bounds);

/// The cursor a strip shows over a point.
enum class HeaderCursor { arrow, splitHorizontal, splitVertical };

HeaderCursor headerCursorAt(const HeaderStripModel &model, double offset, QPointF point);

/// The pointer gesture of a header strip: presses select or start a resize (a double click on
/// an edge auto-fits instead), drags extend or report sizes once past a 2-point dead zone
/// (points of the model's chrome), and
/// the release commits a resize that moved. Calls the model's functions synchronously.
class HeaderStripGesture {
public:
    struct Select {
        std::int64_t index = 0;
        friend bool operator==(const Select &, const Select &) = default;
    };
    struct Resize {
        std::int64_t index = 0;
        /// Where along the axis the press was, view points.
        double start = 0;
        /// The header's size at the press, sheet points.
        double base = 0;
        /// The pointer left the dead zone.
        bool moved = false;
        friend bool operator==(const Resize &, const Resize &) = default;
    };
    using Drag = std::variant<Select, Resize>;

    /// The movement along the axis, in points of chrome, before a resize reports a size.
    static constexpr double deadZone = 2;

    const std::optional<Drag> &drag() const noexcept { return m_drag; }

    void press(const HeaderStripModel &model, double offset, QPointF point, int clickCount);
    void dragTo(const HeaderStripModel &model, double offset, QPointF point);
    void release(const HeaderStripModel *model);
    /// A secondary click: selects the header first unless it is wholly selected, then returns
    /// its menu items; none off any header.
    static std::optional<std::vector<HeaderMenuItem>> secondaryClick(const HeaderStripModel &model,
                                                                     double offset, QPointF point);

private:
    std::optional<Drag> m_drag;
};

} // namespace tavelle
