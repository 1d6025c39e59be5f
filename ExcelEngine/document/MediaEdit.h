#pragma once

#include "ExcelEngine/document/DrawingInsertion.h"
#include "ExcelEngine/xml/PreservingXML.h"
#include "ZedarIdev/support/ByteBuffer.h"

#include <cstddef>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

namespace excelengine {

/// The new image files of one picture edit of one drawing part, gathered before anything
/// reaches the package: the media parts with their bytes, the image relationships appended to
/// the drawing's relationships part and the content-type Overrides. Begun with
/// `ExcelDocument::beginMediaEdit`, filled with `addMedia`, committed once with
/// `ExcelDocument::applyMediaEdit` on the same document copy. `rels` and `types` are private
/// copies; the parsed-part cache never sees them.
struct MediaEdit {
    /// Package path of the drawing part being edited.
    std::string drawing;
    /// Path of its relationships part.
    std::string relsPath;
    /// The relationships part as read, or a new empty one when the drawing has none.
    PreservingXML rels;
    /// The package's [Content_Types].xml as read.
    PreservingXML types;
    /// The part names of the package when the edit began, with every media part added since.
    std::set<std::string> names;
    /// The new media parts, name and bytes, in the order added.
    std::vector<std::pair<std::string, zedaridev::ByteBuffer>> added;
    /// Where the digits of new names come from.
    PictureEditSources sources;

    /// Adds one media file as "xl/media/tavelle" + 32 lower-case hexadecimal digits + "." +
    /// `extension`, appends its image relationship "rId" + the same digits (absolute target)
    /// to `rels` and its Override to `types`, and gives the identifier. A `rels` without a
    /// Relationships element or `types` without Types gets nothing appended.
    std::string addMedia(zedaridev::ByteBuffer bytes, std::string_view extension,
                         std::string_view contentType);
};

/// Gives a blip the SVG source `id` through the 2016 SVG extension: an `ext` with the SVG uri
/// holding an `asvg:svgBlip`, appended to the blip's own extLst or to a new one (tags take the
/// blip's prefix).
void addSVGBlipExtension(XMLPiece &blip, std::string_view id);
/// Appends `<a:picLocks noChangeAspect="1"/>` to a cNvPicPr element that holds no picLocks at
/// any depth; one that does stays as it is.
void lockPictureAspect(XMLPiece &pictureProperties);

/// Every decoded attribute value of the part: the identifiers a drawing refers to, however it
/// spells or quotes them. A start tag whose attributes cannot be read to its end is refused
/// (`unsafeEdit`, `unreadableAttributesSentence`): an id there would be taken for unused.
std::unordered_set<std::string> attributeValues(const XMLPiece &root);

/// What `pruneImageRelationships` removed.
struct PrunedRelationships {
    std::size_t count = 0;
    /// The targets of the removed relationships that had one, resolved against the drawing,
    /// in document order.
    std::vector<std::string> targets;
};
/// On a Relationships element: removes every direct child of exactly the image type with an Id
/// that `referenced` lacks. Relationships of other types, and image relationships without an
/// Id, stay where they are.
PrunedRelationships pruneImageRelationships(XMLPiece &relationships,
                                            const std::unordered_set<std::string> &referenced,
                                            std::string_view drawingPath);

} // namespace excelengine
