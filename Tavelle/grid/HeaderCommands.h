#pragma once

#include "ExcelLayout/SheetGeometry.h"
#include "Tavelle/commands/WindowCommands.h"
#include "Tavelle/grid/HeaderStrip.h"
#include "Tavelle/state/WorkbookViewState.h"

#include <QRectF>
#include <QSizeF>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tavelle {

class CommandHost;

/// One header of a frozen row or column in the fixed overlay: its index, label, cell rectangle
/// (sheet points) and whether it is wholly selected or flagged.
struct FrozenHeader {
    std::int64_t index = 0;
    QString title;
    QRectF cell;
    bool selected = false;
    bool flagged = false;
    friend bool operator==(const FrozenHeader &, const FrozenHeader &) = default;
};

/// The fixed overlay at the grid's top-left, in sheet points (the host scales it by the zoom):
/// the frozen column headers along the top, the frozen row headers down the left and the
/// corner button over both, in a box of the header size (52 / zoom by 32 / zoom) plus the
/// frozen extent.
struct HeaderOverlay {
    std::vector<FrozenHeader> columns;
    std::vector<FrozenHeader> rows;
    QSizeF corner;
    QSizeF box;
    /// The headers' own sizes (labels, the resize handle's drag) at the point scale.
    GridChrome chrome;
    friend bool operator==(const HeaderOverlay &, const HeaderOverlay &) = default;
};

/// The window's side of the row and column headers: what a press, a drag, a secondary click, a
/// resize and a double click on a header do, for the scrolling strips and the frozen headers
/// alike. Refusals go to the editor state's `error`. Main thread only; the view state and the
/// commands must outlive this object.
class HeaderCommands {
public:
    struct Platform {
        /// Runs the menu's commands of the table (the window's Copy among them).
        CommandHost *host = nullptr;
        /// A pinch of the grid is in progress.
        std::function<bool()> pinching;
    };

    /// A column dragged to any size keeps 1 to 255 characters, a row 8 to 409 points.
    static constexpr double minimumWidth = 1, maximumWidth = 255;
    static constexpr double minimumHeight = 8, maximumHeight = 409;

    HeaderCommands(WorkbookViewState &view, WindowCommands &commands, Platform platform);

    /// A press on a header: commits the draft, selects the whole column (row), extending while
    /// Shift is held, and gives the grid the keys.
    void selectWholeAxis(std::int64_t index, bool columns);
    /// A drag onto a header: extends a whole-column (row) selection; nothing while a cell is
    /// edited or when no whole rows or columns are selected.
    void extendHeaderSelection(std::int64_t index, bool columns);
    /// The header's context menu, read from the state now: Flag and Copy, and in editing mode
    /// the clipboard, structure, format, group and freeze commands of the table, run on this
    /// header (those marked off in a header's menu under flag focus disabled then).
    std::vector<HeaderMenuItem> headerMenu(std::int64_t index, bool columns,
                                           const std::string &sheetName);
    /// A strip's resize: a size (sheet points) previews the clamped value; none commits the
    /// preview when it belongs to this header.
    void resizeHeader(std::int64_t index, std::optional<double> size, bool columns);
    /// A frozen header's handle moved `translation` view points from where it was pressed;
    /// `size` is the header's size in sheet points now.
    void dragHandle(std::int64_t index, bool columns, double translation, double size, double zoom);
    /// The handle's drag ended: commits the preview.
    void endHandleDrag(std::int64_t index, bool columns);
    void autofitHeader(std::int64_t index, bool columns);
    /// The corner button: commits the draft (nothing more while the cell is still edited),
    /// then selects A1 through the last used row and column (A1 alone on an empty sheet).
    void selectAllFromCorner(const zedaridev::Sheet &sheet);

    /// A strip's model: layout, zoom, header sizes, `leading`, the whole rows or columns
    /// selected, the flagged ones of the shown sheet, the appearance and the functions above
    /// bound to the strip's axis.
    HeaderStripModel headerStripModel(const excellayout::SheetGeometry &geometry, bool columns,
                                      double leading, double zoom, bool dark);
    /// The fixed overlay for the first unfrozen cell `split` (none without frozen panes) at
    /// `zoom`; only frozen rows and columns with a size get a header.
    HeaderOverlay headerStrips(const std::optional<zedaridev::CellRef> &split,
                               const excellayout::SheetGeometry &geometry, double zoom,
                               const std::string &sheetName);

    /// Points as the stored width of a dragged column, 1 to 255 characters.
    static double clampedWidth(double points);
    /// Points as the stored height of a dragged row, 8 to 409 points.
    static double clampedHeight(double points);

private:
    /// Commits the draft; false while a cell is still edited.
    bool commit();
    void commitPreview(std::int64_t index, bool columns);

    WorkbookViewState &m_view;
    EditorState &m_state;
    WindowCommands &m_commands;
    Platform m_platform;
};

} // namespace tavelle
