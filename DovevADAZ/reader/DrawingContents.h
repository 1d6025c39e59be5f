#pragma once

/// What a sheet's drawing part brings into the model: its pictures, charts and shapes with their
/// placements, and a plain-words entry for every object that could not be brought in.

#include "DovevADAZ/reader/DrawingParser.h"
#include "DovevADAZ/reader/SheetReadContext.h"
#include "ZedarIdev/cells/CellRef.h"
#include "ZedarIdev/drawing/Chart.h"
#include "ZedarIdev/drawing/DrawingInfo.h"
#include "ZedarIdev/drawing/Shape.h"
#include "ZedarIdev/drawing/SheetImage.h"
#include "ZedarIdev/preservation/Relationship.h"
#include "ZedarIdev/sheet/Sheet.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zedaridev {
class ZipArchive;
}

namespace dovevadaz {

/// The result of reading one drawing part.
struct DrawingContents {
    /// In anchor order, each list.
    std::vector<zedaridev::SheetImage> images;
    std::vector<zedaridev::Chart> charts;
    std::vector<zedaridev::Shape> shapes;
    /// One entry per anchor that became no image, chart or shape, in anchor order.
    std::vector<std::string> unmodelled;
    /// The media and chart parts the anchors refer to and the package holds, in anchor order;
    /// a part shared by two anchors is listed twice.
    std::vector<std::string> referencedParts;
    /// The descriptions of every object of the part; present after every successful read.
    std::optional<zedaridev::DrawingInfo> info;
};

/// Column widths and row heights of a sheet in EMU (a column without a width counts as 8.43
/// characters, a row without a height as 15 points, hidden ones with their stored size), with
/// the offset of any column or row answered from sums over the stored sizes. So finding the
/// cell under a point or the last cell an extent reaches costs a few binary searches, never a
/// walk over a million rows.
class SheetGridEMU {
public:
    explicit SheetGridEMU(const zedaridev::Sheet &sheet);

    std::int64_t columnWidth(std::int64_t column) const { return m_columns.size(column); }
    std::int64_t rowHeight(std::int64_t row) const { return m_rows.size(row); }
    /// The cell whose box holds the point: the first column (row) whose right (bottom) edge
    /// lies past it, the last column (row) of the sheet when none before it does, and column
    /// (row) 1 for a negative coordinate.
    zedaridev::CellRef cellAt(std::int64_t x, std::int64_t y) const {
        return {m_rows.at(y), m_columns.at(x)};
    }
    /// The column where a width starting at the left edge of `first` ends: the first column
    /// whose right edge lies at least `width` past that edge, never past the last column.
    /// `first` itself when it is the last column or the width is not above 0.
    std::int64_t lastColumn(std::int64_t first, std::int64_t width) const {
        return m_columns.last(first, width);
    }
    /// The same for rows and a height.
    std::int64_t lastRow(std::int64_t first, std::int64_t height) const {
        return m_rows.last(first, height);
    }

private:
    __extension__ typedef __int128 Wide;

    struct Axis {
        std::int64_t limit = 0;
        std::int64_t defaultSize = 0;
        /// Stored cells within 1 ... limit, ascending, and their sizes.
        std::vector<std::int64_t> indexes;
        std::vector<std::int64_t> sizes;
        /// At k: the sum of (size - defaultSize) over the first k stored cells.
        std::vector<Wide> excess;

        void add(std::int64_t index, std::int64_t size);
        void finish();
        std::int64_t size(std::int64_t index) const;
        /// The sum of the sizes of cells 1 ... index - 1.
        Wide offset(std::int64_t index) const;
        std::int64_t at(std::int64_t point) const;
        std::int64_t last(std::int64_t first, std::int64_t length) const;
    };

    Axis m_columns;
    Axis m_rows;
};

/// The cell under a point of the sheet, in EMU from its top-left corner.
zedaridev::CellRef cellAtEMUPoint(std::int64_t x, std::int64_t y, const SheetGridEMU &grid);

/// The package path the relationship `id` names, its target resolved against `baseDirectory`;
/// none when no relationship has exactly that id. Type and target mode are not looked at.
[[nodiscard]] std::optional<std::string>
resolveDrawingRelationship(std::string_view id,
                           const std::vector<zedaridev::Relationship> &relationships,
                           std::string_view baseDirectory);

/// Reads the drawing part at `path` with its `relationships` (empty without a readable
/// relationships part), following each anchor to its media or chart part in `archive`. A
/// missing relationship or part, a picture format the model cannot hold and an unreadable chart
/// part each become an `unmodelled` entry. Throws the parse error of the drawing part, or the
/// error of reading a media or chart part that the archive lists.
DrawingContents readDrawingContents(std::span<const std::uint8_t> bytes, std::string_view path,
                                    const std::vector<zedaridev::Relationship> &relationships,
                                    const zedaridev::Sheet &sheet,
                                    const zedaridev::ZipArchive &archive);

/// The sheet reader's drawing step: reads the drawing the sheet's first "/drawing" relationship
/// names and puts its objects into the sheet's lists, `drawingInfo` and preservation record.
/// The drawing, chart and media parts are left in the package, so an unchanged sheet keeps them
/// byte for byte. A drawing that cannot be read leaves a warning; one that cannot be found is
/// skipped silently.
void readSheetDrawing(const SheetReadContext &context, const SheetReadContext::SheetPart &part,
                      zedaridev::Sheet &sheet, SheetReadContext::Result &result);

} // namespace dovevadaz
