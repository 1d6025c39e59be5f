#pragma once

#include "DovevADAZ/writer/PieceBuffer.h"

#include "ZedarIdev/cells/CellNote.h"
#include "ZedarIdev/cells/CellRef.h"
#include "ZedarIdev/features/PivotCache.h"
#include "ZedarIdev/features/PivotTable.h"
#include "ZedarIdev/features/StructuredTable.h"
#include "ZedarIdev/support/ByteBuffer.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace dovevadaz {

/// Writes a workbook as an XLSX or XLSM package. The nested records are the per-write plans of
/// part paths and ids that the package writer makes before any part is written, and the
/// worksheet as the package writer streams it.
class WorkbookWriter {
public:
    /// Where one sheet goes: its part path, its workbook relationship id and its sheet id.
    struct SheetPlan {
        std::string path;
        std::string rId;
        std::int64_t sheetId = 0;

        friend bool operator==(const SheetPlan &, const SheetPlan &) = default;
    };

    /// One worksheet ready to stream: `head` and `tail` around the rows that `rows` writes
    /// into the part's buffer (ending with "</sheetData>"), the sheet's relationships part when
    /// it has one, and further parts that belong to the sheet (comments, drawings, tables,
    /// pivot tables and their relationship parts) as (path, bytes).
    struct SheetPart {
        std::string head;
        std::function<void(PieceBuffer &)> rows;
        std::string tail;
        std::optional<std::string> rels;
        std::vector<std::pair<std::string, zedaridev::ByteBuffer>> parts;
    };

    /// The notes and threaded comments of one sheet.
    struct CommentPlan {
        std::string commentsPath;
        std::string vmlPath;
        /// Ordered by row, then column.
        std::vector<std::pair<zedaridev::CellRef, zedaridev::CellNote>> notes;
        std::optional<std::string> threadsPath;
        std::optional<std::string> threadsXML;
    };

    /// A drawing part written new or rebuilt, with its relationships part text.
    struct DrawingPart {
        std::string path;
        std::string xml;
        std::string rels;
    };

    /// The pictures, charts and shapes of one sheet.
    struct ImagePlan {
        std::optional<DrawingPart> newDrawing;
        /// The sheet's kept drawing is replaced, and its relationship must go.
        bool replacesSourceDrawing = false;
    };

    /// One structured table's part. `relationshipId` is empty when the worksheet writer
    /// chooses one; `id` is the table's id attribute.
    struct TablePlan {
        zedaridev::StructuredTable table;
        std::string path;
        std::string relationshipId;
        std::int64_t id = 0;
    };

    /// One pivot table's part. `relationshipId` is empty when the worksheet writer chooses one.
    struct PivotPlan {
        zedaridev::PivotTable pivot;
        std::string path;
        std::int64_t cacheId = 0;
        std::string cacheDefinitionPath;
        std::string relationshipId;
    };

    /// One pivot cache of the workbook; `relationshipId` is the workbook relationship of its
    /// definition part.
    struct CachePlan {
        zedaridev::PivotCache cache;
        std::int64_t cacheId = 0;
        std::string definitionPath;
        std::optional<std::string> recordsPath;
        std::string relationshipId;
    };
};

} // namespace dovevadaz
