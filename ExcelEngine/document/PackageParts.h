#pragma once

#include "ExcelEngine/xml/XMLPiece.h"
#include "ZedarIdev/support/ByteBuffer.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace excelengine {

/// The relationships namespace of Transitional packages, which attributes such as r:id and
/// r:embed belong to.
inline constexpr std::string_view documentRelationshipsNamespace =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

/// Where a workbook's parts sit in its package, found through the package relationships.
struct WorkbookPartPaths {
    /// The workbook part.
    std::string workbookPath;
    /// One worksheet part per `sheet` element of the workbook, in sheet order.
    std::vector<std::string> sheetPaths;
    /// The styles part; none when the workbook has no styles relationship.
    std::optional<std::string> stylesPath;

    /// The worksheet part of sheet `index` for an edit of that sheet; "The sheet relationship
    /// is missing." (`invalidPackage`) when the workbook part lists fewer sheets than the
    /// model, and `sharedSheetPartSentence` (`unsafeEdit`) when another sheet's relationship
    /// names the same part, which an edit of one would change for both.
    const std::string &sheetPath(std::size_t index) const;
    /// Whether another sheet's relationship names the part of sheet `index` (which must exist).
    bool sheetPartShared(std::size_t index) const;

    friend bool operator==(const WorkbookPartPaths &, const WorkbookPartPaths &) = default;
};

/// The name of the sheet whose worksheet part is `part` in the package `bytes`, as its workbook
/// part and relationships name it; none when no sheet's is, or they cannot be read. For naming a
/// damaged part in words.
std::optional<std::string> sheetNameOfPart(const zedaridev::ByteBuffer &bytes,
                                           std::string_view part);

/// The relationships part of `partName`: its directory, "/_rels/", its file name and ".rels";
/// a part at the package root has its relationships in "_rels/<name>.rels" (no leading "/",
/// the spelling part names have in the package).
std::string relsPartPath(std::string_view partName);

/// The part a relationship `target` of `sourcePartName` refers to: the target resolved by
/// `zedaridev::resolveRelationshipTarget` from the source's directory.
std::string resolvePartPath(std::string_view target, std::string_view sourcePartName);

/// The refusal of an edit of a sheet whose worksheet part another sheet also shows.
inline constexpr std::string_view sharedSheetPartSentence =
    "This sheet shows the same worksheet part as another sheet, so an edit would change both. "
    "Duplicate the sheet and edit the copy instead.";

/// The relationship id of a workbook's `sheet` element: its attribute "id" under whichever
/// prefix is bound to the relationships namespace ("r" mostly, but any prefix will do) by the
/// start tags in `scope` (the `workbook` and `sheets` elements, outermost first) or by the
/// element's own; none when it has no such attribute. The value is decoded.
std::optional<std::string> sheetRelationshipID(const XMLPiece &sheet,
                                               std::span<const std::string_view> scope);
/// The qualified name of that attribute as the element writes it ("r:id", "ns:id").
std::optional<std::string> sheetRelationshipIDName(const XMLPiece &sheet,
                                                   std::span<const std::string_view> scope);
/// The prefix the start tags in `scope` (outermost first) bind to the relationships namespace,
/// the innermost binding winning; none when none does (openpyxl declares it on each `sheet`
/// element instead of the root).
std::optional<std::string> relationshipPrefix(std::span<const std::string_view> scope);
/// Adds to the attributes of a new element, which the start tags in `scope` enclose, the
/// attribute "id" of the relationships namespace with the value `id`: under the prefix that
/// `scope` binds to that namespace, or as "r:id" with the element's own declaration of "r"
/// when it binds none, so that the name is bound wherever the element stands.
void addRelationshipIDAttribute(std::map<std::string, std::string> &attributes,
                                std::span<const std::string_view> scope, std::string_view id);

/// One internal relationship of a part: identifier, type and the target resolved against the
/// part.
struct PartRelationship {
    std::string id;
    std::string type;
    std::string target;

    friend bool operator==(const PartRelationship &, const PartRelationship &) = default;
};

// Lookups over lists of pieces, shared by structural and sheet-list edits. Attribute values are
// read by exact qualified name and decoded.

/// For each piece with a "Target", in order, that target resolved against
/// `partNames[sourceIndex]` (which must exist).
std::vector<std::string> relationshipTargetPaths(const std::vector<XMLPiece> &relationships,
                                                 const std::vector<std::string> &partNames,
                                                 std::size_t sourceIndex);
/// The defined names whose "localSheetId" is `sheetIndex` in decimal; names without one are
/// workbook-wide and left out.
std::vector<XMLPiece> definedNamesLocalToSheet(const std::vector<XMLPiece> &definedNames,
                                               std::int64_t sheetIndex);
/// The pieces whose tag, after its last ":", is "tableColumn".
std::vector<XMLPiece> tableColumnPieces(const std::vector<XMLPiece> &pieces);
/// For each piece with a "name", in order, that name in lower case.
std::vector<std::string> lowercasedNameAttributes(const std::vector<XMLPiece> &pieces);

} // namespace excelengine
