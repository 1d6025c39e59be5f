#pragma once

#include "ExcelEngine/ExcelError.h"
#include "ExcelEngine/document/PackageParts.h"
#include "ExcelEngine/xml/XMLPiece.h"
#include "ZedarIdev/cells/Cell.h"
#include "ZedarIdev/cells/CellRef.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

/// What the package scan before a row, column or cell move asks of the parts it reads: the
/// extensions it knows to hold no coordinates, the formula elements it can shift, and the
/// worksheets whose rows and cells all say where they stand.
namespace zedaridev {
class Sheet;
}

namespace excelengine {

class ExcelDocument;

class StructuralExtensions {
public:
    /// The kind of part being scanned.
    enum class Part { workbook, worksheet, chart, drawing, other };

    /// Per kind, the upper-case URIs of `ext` elements known to hold no coordinates the edits
    /// could miss; `other` has none. Built once, read-only after.
    static const std::map<Part, std::set<std::string>> &knownExtensionURIs();

    /// The namespace of the 2008 Mac main schema, whose `ext` is accepted in a workbook or a
    /// worksheet when it holds only ArchID and PLV elements.
    static constexpr std::string_view macNamespace =
        "http://schemas.microsoft.com/office/mac/excel/2008/main";

    /// "/charts/" in the path gives `chart`, else "/drawings/" `drawing`, else "/worksheets/"
    /// `worksheet`, else `other`; never `workbook`, which the caller decides.
    static Part partKind(std::string_view path);

    /// Nil when the element's subtree holds no unknown extension and no AlternateContent the
    /// kind does not allow; else the path with the URI, or with "AlternateContent" and the
    /// Choices' Requires values, in parentheses. `parent` is the local name of the element's
    /// parent (nil for a root).
    static std::optional<std::string> unsupportedExtension(const XMLPiece &element,
                                                           std::optional<std::string_view> parent,
                                                           Part kind, std::string_view path);
};

/// Refuses (`unsafeEdit`) a part related to an edited sheet, or a chart, when its tree holds an
/// extension `unsupportedExtension` does not accept for the kind of part `path` names: "An
/// unsupported drawing, chart or table extension in " the finding " may contain coordinate
/// references.", with the obstacle (of a cell move with `movingCells`), on the sheet `sheetOf`
/// names, asked only on refusal (none without it).
void refuseUnsupportedPartExtension(
    const XMLPiece &root, std::string_view path, bool movingCells,
    const std::function<std::optional<std::string>()> &sheetOf = {});

/// The refusal of a part that may hold coordinates no edit updates, naming it: "Row and column
/// changes are blocked because ..." or, with `movingCells`, "Moving cells is blocked because
/// ...".
std::string blockedPartSentence(std::string_view part, bool movingCells);

/// That refusal (`unsafeEdit`) with its obstacle: what the part holds, and the sheet that holds
/// it when one does (notes when the part is the legacy drawing of a sheet with comments).
ExcelError blockedPartError(const ExcelDocument &document, const WorkbookPartPaths &paths,
                            std::string_view part, bool movingCells);

/// The name of the sheet whose worksheet is `part`, or whose relationships, or whose drawings'
/// relationships, lead to it (to the part it describes, for a relationships part); none when no
/// sheet does or its relationships cannot be read.
std::optional<std::string> sheetHoldingPart(const ExcelDocument &document,
                                            const WorkbookPartPaths &paths, std::string_view part);

/// Whether the package scan refuses a part by its name alone, before reading anything: a part
/// that may hold coordinates no edit updates (pivots, slicers, threaded comments, external
/// links, ...) or a VML drawing.
bool isBlockedStructuralPart(std::string_view name);

/// The workbook's cell metadata part when all it holds is the dynamic-array mark of formula
/// cells (the "XLDAPR" type, its future blocks and the cell blocks that name them), which names
/// no coordinate, and every anchor it marks covers its own cell only: the cells keep their
/// "cm" as they move, and the part stays as it is. None when there is no such part, when it
/// holds anything else (rich values, other types, extensions), when an anchor's recorded
/// result covers more cells, or when it cannot be read.
std::optional<std::string> coordinateFreeMetadataPart(const ExcelDocument &document,
                                                      const WorkbookPartPaths &paths);

/// Whether the package scan knows what kind of part the name is: the workbook, its styles,
/// shared strings and chain, a folder entry, or a part under a known folder (worksheets,
/// charts, drawings, tables, media, ...). Any other part may hold coordinates unseen.
bool isKnownStructuralPart(std::string_view name, const WorkbookPartPaths &paths);

/// Whether a shift can rewrite the `f` element: a normal or array formula that parses, a shared
/// one without text (or one that parses), a data table with a "ref" that is a range.
bool isShiftableFormulaElement(const XMLPiece &formula);

/// The children of the piece that are elements, in order.
std::vector<XMLPiece> childElements(const XMLPiece &piece);

/// Refuses (`unsafeEdit`, the metadata sentence of a row or column change or with `movingCells`
/// of a cell move, naming `path`) a worksheet one of whose `row` or `c` elements has no "r":
/// its place is implied by its neighbours, so an edit that moves or drops them would shift
/// values into other cells.
void refuseUnnumberedRowsOrCells(const XMLPiece &root, std::string_view path, bool movingCells,
                                 const std::optional<std::string> &sheet = std::nullopt);

/// Whether the cell counts as locked on a protected sheet: a stored cell by its own style, else a
/// row with a style by that style, else a column with a style by that one; a cell none of them
/// styles is locked.
bool isCellLocked(std::int64_t row, std::int64_t column,
                  const std::map<zedaridev::CellRef, zedaridev::Cell> &cells,
                  const zedaridev::Sheet &sheet);

/// The refusal of an edit that would change a locked cell: "B3 is locked on a protected sheet."
/// (`protectedSheet`).
ExcelError lockedCellError(std::int64_t row, std::int64_t column);

} // namespace excelengine
