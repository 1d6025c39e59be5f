#pragma once

/// How the writers combine what a read kept (child fragments, root attributes, relationships)
/// with what they write themselves: the filters that drop kept material the writer now
/// replaces, the relationship element, and the merge into canonical child order.

#include "ZedarIdev/cells/CellNote.h"
#include "ZedarIdev/cells/CellRef.h"
#include "ZedarIdev/preservation/Relationship.h"
#include "ZedarIdev/preservation/XMLFragment.h"

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dovevadaz {

/// A child element a writer produced: its local name and its complete text.
struct WrittenChild {
    std::string element;
    std::string xml;
};

/// The texts of `written` and `kept` joined in the order of `order` (a name's last position
/// is its rank). A name missing from the list ranks with the list's last entry (-1 for an
/// empty list). Equal ranks keep list order, written children before kept ones. A kept
/// "AlternateContent" that the list does not name ranks by the first element inside its first
/// `Choice`, so wrapped controls or OLE objects land where the unwrapped element would.
std::string mergeChildElementsInOrder(const std::vector<WrittenChild> &written,
                                      const std::vector<zedaridev::XMLFragment> &kept,
                                      const std::vector<std::string> &order);
/// The texts `mergeChildElementsInOrder` joins, in its order, without joining them; the
/// pointers are into `written` and `kept`.
std::vector<const std::string *>
childElementsInOrder(const std::vector<WrittenChild> &written,
                     const std::vector<zedaridev::XMLFragment> &kept,
                     const std::vector<std::string> &order);

/// The local name of the first element inside the first `Choice` of an AlternateContent text;
/// empty when there is none.
std::string alternateContentChoiceElement(std::string_view xml);

/// `<Relationship Id=".." Type=".." Target=".."/>`, with ` TargetMode=".."` after the target
/// when the relationship has a mode; the type in its `transitionalForm`. Values are escaped.
std::string relationshipXML(const zedaridev::Relationship &relationship);
/// One `relationshipXML` text per relationship, in order.
std::vector<std::string>
relationshipElements(const std::vector<zedaridev::Relationship> &relationships);

/// The `Target` text of `path` seen from `folder`: the rest of the path when it lies under
/// `folder` + "/", otherwise "/" + path.
std::string relationshipTarget(std::string_view path, std::string_view folder);

/// The Transitional counterpart of a Strict namespace or relationship type: the Strict
/// SpreadsheetML main namespace, the Strict office-document relationships namespace and every
/// relationship type under it; any other text unchanged. The writers write Transitional
/// packages, so a Strict declaration kept on a root they write, or a Strict type kept on a
/// relationship, would leave the package half Strict, which readers refuse.
std::string transitionalForm(std::string_view uri);

/// The attribute text of a root start tag: the kept attributes (a namespace declaration in its
/// `transitionalForm`), plus each written attribute whose name is not kept (a kept value wins),
/// ordered by `sortAttributeNames`, each written as ` name="escaped value"`.
std::string rootAttributesXML(const std::map<std::string, std::string> &kept,
                              const std::vector<std::pair<std::string, std::string>> &written);

/// Drops kept relationships whose type ends with "/drawing".
std::vector<zedaridev::Relationship>
removeKeptDrawingRelationships(std::vector<zedaridev::Relationship> relationships);

/// Drops kept "/comments" and threaded-comment relationships, and the "/vmlDrawing"
/// relationships that a kept `legacyDrawing` fragment names by id. The notes drawing is the
/// one `legacyDrawing` points at; a header and footer drawing (`legacyDrawingHF`) is also a
/// "/vmlDrawing" relationship and stays.
std::vector<zedaridev::Relationship>
removeKeptCommentRelationships(std::vector<zedaridev::Relationship> relationships,
                               const std::vector<zedaridev::XMLFragment> &keptFragments);

/// The "/vmlDrawing" relationship of the sheet's notes drawing: the one a kept `legacyDrawing`
/// fragment names by id, else the first that no `legacyDrawingHF` fragment names (a header and
/// footer drawing holds no notes, and must not be taken for theirs); null when there is none.
const zedaridev::Relationship *
notesDrawingRelationship(const std::vector<zedaridev::Relationship> &relationships,
                         const std::vector<zedaridev::XMLFragment> &keptFragments);

/// Drops kept relationships whose type ends with "/sheetMetadata" unless their mode is
/// exactly "External".
std::vector<zedaridev::Relationship>
removeKeptCellMetadataRelationships(std::vector<zedaridev::Relationship> relationships);

/// Drops the fragments whose element is `element` (exact, case-sensitive).
std::vector<zedaridev::XMLFragment>
removeKeptFragments(std::vector<zedaridev::XMLFragment> fragments, std::string_view element);

/// The workbook's kept fragments without "calcPr" (the writer always writes its own).
std::vector<zedaridev::XMLFragment>
keptWorkbookChildren(std::vector<zedaridev::XMLFragment> fragments);

/// The fallback notes whose cell is not in `cellsWithNotes`, in order.
std::vector<std::pair<zedaridev::CellRef, zedaridev::CellNote>>
threadFallbackNotes(std::vector<std::pair<zedaridev::CellRef, zedaridev::CellNote>> fallbackNotes,
                    const std::set<zedaridev::CellRef> &cellsWithNotes);

/// The relationship type of threaded comments.
inline constexpr std::string_view threadedCommentRelationshipType =
    "http://schemas.microsoft.com/office/2017/10/relationships/threadedComment";

} // namespace dovevadaz
