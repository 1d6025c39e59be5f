#pragma once

#include "DovevADAZ/writer/PieceBuffer.h"
#include "ZedarIdev/cells/CellNote.h"
#include "ZedarIdev/cells/CellRef.h"
#include "ZedarIdev/cells/CellValue.h"
#include "ZedarIdev/cells/CivilDate.h"
#include "ZedarIdev/cells/PhoneticText.h"
#include "ZedarIdev/cells/Table.h"
#include "ZedarIdev/cells/XLSXCellMetadata.h"
#include "ZedarIdev/features/PivotCache.h"
#include "ZedarIdev/features/PivotTable.h"
#include "ZedarIdev/features/StructuredTable.h"
#include "ZedarIdev/support/ByteBuffer.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace dovevadaz {

class SharedStringTable;
class StyleRegistry;
struct WarningSink;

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

    /// What the sheetData element of one worksheet is written from: copies taken when the
    /// worksheet is planned, so later changes to the model do not reach the rows.
    struct SheetRows {
        zedaridev::Table table;
        /// Names the sheet in warnings.
        std::string sheetName;
        /// The date whose serial number is 0.
        zedaridev::CivilDate epochOrigin = zedaridev::CivilDate::fromFields(1899, 12, 30);
        /// The cm and vm attributes of cells, by address.
        std::map<zedaridev::CellRef, zedaridev::XLSXCellMetadata> cellMetadata;
        /// Addresses with metadata but no stored cell, ascending; written as empty cells.
        std::vector<zedaridev::CellRef> metadataOnlyCells;
    };

    /// Writes the whole sheetData element into `buffer`, row by row in ascending order: the rows
    /// of stored cells, of metadata-only cells and of non-default row settings (a row without
    /// cells keeps its start and end tags). Texts are interned in `strings`, styles registered
    /// in `registry`, and a formula that can only be written as its cached value leaves a
    /// warning in `warnings`. Text is handed on in pieces of about 64 KiB and nothing is
    /// allocated per cell. Only the buffer's sink can fail; its error passes through.
    static void writeSheetData(const SheetRows &rows, StyleRegistry &registry,
                               SharedStringTable &strings, WarningSink &warnings,
                               PieceBuffer &buffer);

    /// Appends the start tag of a row with its stored settings: r, then ht and customHeight,
    /// hidden, outlineLevel, collapsed, s and customFormat, thickTop, thickBot. A height that is
    /// not finite is left out.
    static void rowStartTag(std::int64_t row, std::string &out, const zedaridev::Table &table,
                            StyleRegistry &registry);

    /// The addresses of `metadata` entries that set cm or vm where `table` stores no cell,
    /// ascending.
    static std::vector<zedaridev::CellRef>
    metadataOnlyCells(const zedaridev::Table &table,
                      const std::map<zedaridev::CellRef, zedaridev::XLSXCellMetadata> &metadata);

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

/// The type attribute (empty, or ` t="..."`) and the value element (`<v>...</v>`, or empty for a
/// formula) of a cell value. Texts and rich texts go into `strings` with the phonetic guide,
/// unless `cachedResult` says the value is a formula's cached result, which is written inline
/// as `t="str"`.
struct CellValueXML {
    std::string typeAttribute;
    std::string valueElement;

    friend bool operator==(const CellValueXML &, const CellValueXML &) = default;
};
CellValueXML cellValueElementXML(const zedaridev::CellValue &value,
                                 const zedaridev::CivilDate &epochOrigin,
                                 SharedStringTable &strings, bool cachedResult,
                                 const std::optional<zedaridev::PhoneticText> &phonetic);

} // namespace dovevadaz
