#pragma once

#include "DovevADAZ/writer/PieceBuffer.h"
#include "ZedarIdev/cells/CellNote.h"
#include "ZedarIdev/cells/CellRef.h"
#include "ZedarIdev/cells/CellValue.h"
#include "ZedarIdev/cells/CivilDate.h"
#include "ZedarIdev/cells/PhoneticText.h"
#include "ZedarIdev/cells/Table.h"
#include "ZedarIdev/cells/XLSXCellMetadata.h"
#include "ZedarIdev/codec/ConversionWarning.h"
#include "ZedarIdev/codec/WriteOptions.h"
#include "ZedarIdev/codec/WriteResult.h"
#include "ZedarIdev/features/PivotCache.h"
#include "ZedarIdev/features/PivotTable.h"
#include "ZedarIdev/features/StructuredTable.h"
#include "ZedarIdev/sheet/Sheet.h"
#include "ZedarIdev/support/ByteBuffer.h"
#include "ZedarIdev/support/UUID.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace zedaridev {
class Workbook;
class ZipOutput;
} // namespace zedaridev

namespace dovevadaz {

class SharedStringTable;
class StyleRegistry;
struct WarningSink;

/// Writes a workbook as an XLSX or XLSM package. The nested records are the per-write plans of
/// part paths and ids that the package writer makes before any part is written, and the
/// worksheet as the package writer streams it.
class WorkbookWriter {
public:
    /// Where the identifiers that tie a 2007 conditional format to its 2010 record come from.
    using UUIDSource = std::function<zedaridev::UUID()>;

    /// The whole package of `workbook` (an XLSM package when `macroEnabled`), its warnings in
    /// the order found and the suggestion of a format that would keep what was lost. Never
    /// changes the workbook. Throws `SheetError::invalidWorkbook` for a workbook without sheets,
    /// `OperationCancelled` when the running task is cancelled; no bytes come out of a failed
    /// write. Equal workbooks give equal bytes, except for the ids of 2010 conditional-format
    /// records, which are random unless `newUUID` is given (`countingUUIDs` in tests), and that
    /// written threaded comments get fresh random ids, and undated ones the time of the write.
    static zedaridev::WriteResult write(const zedaridev::Workbook &workbook,
                                        const zedaridev::WriteOptions &options, bool macroEnabled,
                                        const UUIDSource &newUUID = {});

    /// The same package laid out on `output`, returning the warnings. An exception of the
    /// output passes through, leaving the output as far as it was written.
    static std::vector<zedaridev::ConversionWarning>
    writePackage(const zedaridev::Workbook &workbook, bool macroEnabled,
                 zedaridev::ZipOutput &output, const UUIDSource &newUUID = {});

    /// Identifiers counted from a fixed start, one sequence per call, so that a write that is
    /// given them makes equal bytes for equal workbooks.
    static UUIDSource countingUUIDs();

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

    /// `existing` when given, else the name `pattern` makes for the smallest N >= 1 that is not
    /// taken; the result is marked taken.
    static std::string choosePartPath(const std::optional<std::string> &existing,
                                      std::set<std::string> &takenPaths,
                                      const std::function<std::string(std::int64_t)> &pattern);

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

    /// The writers of the parts and extension records that belong to sheet objects (2010
    /// conditional formats, sparklines, pivot table definitions, notes) as the package writer
    /// hands them to the worksheet writer. For a record they do not write (`writes` false), or
    /// without them, the worksheet writer writes what it can without it and reports the rest.
    class SheetObjectWriters {
    public:
        /// The kinds of record, each written by the members named after it.
        enum class Record { x14ConditionalRules, sparklines, pivotTables, notes };

        virtual ~SheetObjectWriters() = default;
        /// Whether the members of `record` may be called.
        virtual bool writes(Record record) const = 0;
        /// The 2010 record of a rule whose 2007 element refers to it by `id`.
        virtual std::string x14ConditionalRuleXML(const zedaridev::ConditionalFormattingRule &rule,
                                                  std::string_view id) = 0;
        /// The ext element holding the 2010 conditional formats: per entry its sqref text and
        /// the records of its rules.
        virtual std::string x14ConditionalFormattingsExtXML(
            const std::vector<std::pair<std::string, std::vector<std::string>>> &items) = 0;
        /// The ext element holding the sheet's sparkline groups.
        virtual std::string
        sparklineGroupsExtXML(const std::vector<zedaridev::SparklineGroup> &groups,
                              std::string_view sheetName) = 0;
        /// The pivot table definition part, without the XML declaration.
        virtual std::string pivotTableDefinitionXML(const PivotPlan &plan) = 0;
        /// The legacy comments part, without the XML declaration.
        virtual std::string commentsPartXML(
            const std::vector<std::pair<zedaridev::CellRef, zedaridev::CellNote>> &notes) = 0;
        /// The VML drawing of the notes, complete with its own declaration if it has one.
        virtual std::string vmlNotesXML(
            const std::vector<std::pair<zedaridev::CellRef, zedaridev::CellNote>> &notes) = 0;
    };

    /// What one worksheet is written with besides the sheet itself.
    struct WorksheetInputs {
        /// The date whose serial number is 0.
        zedaridev::CivilDate epochOrigin = zedaridev::CivilDate::fromFields(1899, 12, 30);
        /// The kept fragments, relationships, root attributes, sparklines and page-setup
        /// relationship of the sheet are used only when the workbook was read from a package.
        bool sourceIsPackage = false;
        /// The path the sheet is written to. Relationship targets are written relative to its
        /// folder, kept ones rebased from the source part's folder when the two differ; without
        /// it, the source part's folder (or "xl/worksheets") serves for both.
        std::optional<std::string> partPath;
        bool isActiveSheet = false;
        std::optional<CommentPlan> comments;
        std::vector<TablePlan> tables;
        std::vector<PivotPlan> pivots;
        std::optional<ImagePlan> images;
        /// Differential-style indexes that several references share, handed to the rule writer.
        std::set<std::int64_t> sharedDxfs;
        std::map<zedaridev::CellRef, zedaridev::XLSXCellMetadata> cellMetadata;
        /// Null while the package writer has none.
        SheetObjectWriters *objects = nullptr;
        /// The source of extension identifiers; `UUID::random` when empty.
        UUIDSource newUUID;
        /// Every part path the package will hold (kept and written). When given, a kept
        /// relationship to an internal part outside it is left out, with the kept elements
        /// that refer to it.
        std::optional<std::set<std::string>> packageParts;
    };

    /// The worksheet part of `sheet` and everything that belongs to it: the generated children
    /// merged with the kept ones in schema order, split around sheetData, the relationships
    /// part and the further parts. Never fails; every loss goes to `warnings`. The rows
    /// operation holds references to `registry`, `strings` and `warnings`, which must outlive
    /// it.
    static SheetPart writeWorksheet(const zedaridev::Sheet &sheet, const WorksheetInputs &inputs,
                                    StyleRegistry &registry, SharedStringTable &strings,
                                    WarningSink &warnings);

    /// The first id "rId" + n, n counting up from `counter`, that `used` lacks; it is added to
    /// `used` and `counter` moves past it.
    static std::string nextRelationshipId(std::unordered_set<std::string> &used,
                                          std::int64_t &counter);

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
