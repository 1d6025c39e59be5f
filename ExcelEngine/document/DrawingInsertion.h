#pragma once

#include "ExcelEngine/document/PackageParts.h"
#include "ExcelEngine/xml/XMLPiece.h"
#include "ZedarIdev/support/UUID.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

/// The package steps of inserting one drawing object into a sheet: the object is written by the
/// library's own writer into a throwaway workbook and its anchor, with its media, transplanted
/// into the sheet's drawing part, so no existing part is ever regenerated.
namespace excelengine {

/// What a picture edit takes from outside the document; tests replace it to get fixed names.
struct PictureEditSources {
    /// A fresh UUID for each new part name and relationship identifier; `UUID::random` when
    /// empty.
    std::function<zedaridev::UUID()> uuid;

    /// The next UUID's 32 hexadecimal digits without hyphens, upper case as the UUID's text
    /// has them.
    std::string token() const;
};

inline constexpr std::string_view spreadsheetDrawingNamespace =
    "http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing";
inline constexpr std::string_view drawingMainNamespace =
    "http://schemas.openxmlformats.org/drawingml/2006/main";
inline constexpr std::string_view packageRelationshipsNamespace =
    "http://schemas.openxmlformats.org/package/2006/relationships";
inline constexpr std::string_view drawingRelationshipType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/drawing";
inline constexpr std::string_view imageRelationshipType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image";
inline constexpr std::string_view relationshipsContentType =
    "application/vnd.openxmlformats-package.relationships+xml";
inline constexpr std::string_view drawingContentType =
    "application/vnd.openxmlformats-officedocument.drawing+xml";

/// The text of a new relationships part: one self-closing Relationships element.
std::string newRelationshipsPartText();
/// Gives the new relationships part `path` a content type on the first Types element of the
/// tree: an Override, unless a Default covers the "rels" extension (most packages have one;
/// some name only their own relationships parts by Override).
void addRelationshipsContentType(XMLPiece &root, std::string_view path);

/// Appends to a Relationships element a Relationship with `id`, the target "/" + `target` and
/// the decoded Type of `source` (empty when it has none), as its last child.
void appendRelationship(XMLPiece &relationships, std::string_view id, const XMLPiece &source,
                        std::string_view target);
/// The same with the drawing relationship type.
void appendDrawingRelationship(XMLPiece &relationships, std::string_view id,
                               std::string_view target);

/// On a cNvPr element gives `id` the counter's decimal text and advances the counter; then, on
/// any element, an attribute named exactly "r:embed" whose decoded value is a key of `embeds`
/// gets the mapped identifier. Only those attribute values change. A counter that cannot
/// advance (the largest integer was given out) is refused with `invalidPackage` "No drawing
/// generated.".
void renumberDrawingObjectIds(XMLPiece &element, std::int64_t &counter,
                              const std::unordered_map<std::string, std::string> &embeds);

/// Inserts an empty drawing element with r:id = `id` (and its own xmlns:r) into a worksheet
/// element, before its first legacyDrawing, legacyDrawingHF, picture, oleObjects, controls,
/// webPublishItems, tableParts or extLst child, else last; the tag takes the worksheet's prefix.
void insertWorksheetDrawingElement(XMLPiece &worksheet, std::string_view id);

/// The next drawing object id of a drawing part: one past the largest cNvPr id that reads as a
/// decimal integer (a sign and digits), or 1 when none does. None when the largest is the
/// largest integer, which has no successor.
std::optional<std::int64_t> nextDrawingObjectID(const XMLPiece &drawing);

} // namespace excelengine
