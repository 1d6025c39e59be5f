/*
 * Adds pictures to a drawing and removes the image parts that it leaves unused. beginMediaEdit
 * gathers the relationships, the content types and the part names into a MediaEdit, addMedia
 * changes only that gathered state, and applyMediaEdit writes it to the package. The finished
 * drawing then decides which image relationships stay, and a media part goes only when no
 * relationships part names it any more. The markup helpers work on single drawing elements and do
 * not touch the package.
 */
#include "ExcelEngine/document/MediaEdit.h"

#include "ExcelEngine/ExcelError.h"
#include "ExcelEngine/document/ExcelDocument.h"
#include "ExcelEngine/document/PackageParts.h"
#include "ExcelEngine/document/detail/StartTags.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace excelengine {

namespace {

constexpr std::string_view svgExtensionURI = "{96DAC541-7B7A-43D3-8B79-37D633B846F1}";
constexpr std::string_view svgPictureNamespace =
    "http://schemas.microsoft.com/office/drawing/2016/SVG/main";

// The tag's text up to and including its first ":"; empty without one.
std::string blipTagPrefix(std::string_view tag) {
    const std::size_t colon = tag.find(':');
    return colon == std::string_view::npos ? std::string() : std::string(tag.substr(0, colon + 1));
}

// The part a relationships part belongs to: xl/drawings/_rels/drawing1.xml.rels gives
// xl/drawings/drawing1.xml, the package's own _rels/.rels gives ".rels".
std::string sourcePartOfRelationshipsPart(std::string_view relsPath) {
    const std::size_t slash = relsPath.rfind('/');
    const std::string_view file =
        slash == std::string_view::npos ? relsPath : relsPath.substr(slash + 1);
    const std::string_view folder =
        slash == std::string_view::npos ? std::string_view() : relsPath.substr(0, slash);
    // Cutting the last step removes the _rels folder: xl/drawings/_rels becomes xl/drawings, and a
    // bare _rels becomes empty.
    const std::size_t folderSlash = folder.rfind('/');
    const std::string_view parent =
        folderSlash == std::string_view::npos ? std::string_view() : folder.substr(0, folderSlash);
    const std::size_t dot = file.rfind('.');
    // Only the last extension is cut, so drawing1.xml.rels keeps its .xml. For _rels/.rels both
    // halves are empty and just the slash remains, which the next steps turn into the root's name.
    std::string source = std::string(parent) + "/"
                         + std::string(dot == std::string_view::npos ? file : file.substr(0, dot));
    if (source.starts_with('/'))
        source.erase(0, 1);
    // The root's relationships part has no name before its extension.
    if (source.empty())
        source = ".rels";
    return source;
}

// The element `text` spells, parsed, so that walks over the part see it and its attributes as
// they would after the part is read again.
XMLPiece parsedMarkupElement(const std::string &text, std::string_view localName) {
    // The result of the search is dereferenced unchecked, so the text must contain an element of
    // the given local name.
    const PreservingXML tree(zedaridev::ByteBuffer::copyOf(text));
    return *tree.root.firstElement(localName);
}

} // namespace

// The caller has to place the returned id in the drawing, because applyMediaEdit drops an image
// relationship whose id appears in no attribute there.
std::string MediaEdit::addMedia(zedaridev::ByteBuffer bytes, std::string_view extension,
                                std::string_view contentType) {
    std::string digits = sources.token();
    std::transform(digits.begin(), digits.end(), digits.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    std::string name = "xl/media/tavelle" + digits + "." + std::string(extension);
    std::string id = "rId" + digits;
    editFirstAppendRelationship(rels.root, id, imageRelationshipType, name);
    editFirstAddContentTypeOverride(types.root, name, contentType);
    // Recorded at once, so the set also covers parts that are not in the package yet. It must come
    // before the next line, which moves the name away.
    names.insert(name);
    added.emplace_back(std::move(name), std::move(bytes));
    return id;
}

void addSVGBlipExtension(XMLPiece &blip, std::string_view id) {
    const std::string prefix = blipTagPrefix(blip.tag());
    // Only the asvg prefix is declared here; the r prefix has to be bound by an element around the
    // blip.
    const std::string svgBlip = "<asvg:svgBlip xmlns:asvg=\"" + std::string(svgPictureNamespace)
                                + "\" r:embed=\"" + PreservingXML::escapeText(id) + "\"/>";
    XMLPiece extension(prefix + "ext", {{"uri", std::string(svgExtensionURI)}},
                       {parsedMarkupElement(svgBlip, "svgBlip")});
    blip.expandSelfClosing();
    // An existing list is extended, whatever its prefix, so that the blip does not end up with
    // two. The return inside matters, since the extension has been moved away by then.
    for (std::size_t i = 0; i < blip.childCount(); ++i) {
        if (detail::localNameOfOpening(blip.childOpening(i)) != "extLst")
            continue;
        blip.editChild(i, [&](XMLPiece &list) {
            list.expandSelfClosing();
            list.appendChild(std::move(extension));
        });
        return;
    }
    blip.appendChild(XMLPiece(prefix + "extLst", {}, {std::move(extension)}));
}

// A picLocks that is already there is left alone, whatever it locks. The added one uses the fixed
// prefix a, which the surrounding drawing has to bind.
void lockPictureAspect(XMLPiece &pictureProperties) {
    if (pictureProperties.firstElementOpening("picLocks"))
        return;
    pictureProperties.expandSelfClosing();
    pictureProperties.appendChild(
        parsedMarkupElement("<a:picLocks noChangeAspect=\"1\"/>", "picLocks"));
}

std::unordered_set<std::string> attributeValues(const XMLPiece &root) {
    std::unordered_set<std::string> values;
    root.forEachStartTag([&](std::string_view opening) {
        // An id past an attribute the scan cannot read would be taken for unused.
        if (!XMLPiece::attributesReadToEnd(opening))
            throw ExcelError::unsafeEdit(std::string(unreadableAttributesSentence));
        XMLPiece::scanAttributes(opening, [&](std::string_view, ByteRange, ByteRange value) {
            const std::string_view raw = opening.substr(value.begin, value.end - value.begin);
            // Values are stored decoded because pruneImageRelationships compares them with decoded
            // ids; an id written with a character reference would otherwise look unused. Text
            // without an ampersand needs no decoding.
            values.insert(raw.find('&') == std::string_view::npos
                              ? std::string(raw)
                              : PreservingXML::decodeEntities(raw));
            return false;
        });
        return true;
    });
    return values;
}

PrunedRelationships pruneImageRelationships(XMLPiece &relationships,
                                            const std::unordered_set<std::string> &referenced,
                                            std::string_view drawingPath) {
    PrunedRelationships pruned;
    std::vector<std::size_t> removed;
    for (std::size_t i = 0; i < relationships.childCount(); ++i) {
        const std::string_view opening = relationships.childOpening(i);
        if (detail::localNameOfOpening(opening) != "Relationship"
            || detail::decodedAttribute(opening, "Type") != imageRelationshipType)
            continue;
        const std::optional<std::string> id = detail::decodedAttribute(opening, "Id");
        // A relationship without an id cannot be matched against the drawing, so it is kept.
        if (!id || referenced.contains(*id))
            continue;
        removed.push_back(i);
        // Targets are relative to the drawing: ../media/image1.png seen from
        // xl/drawings/drawing1.xml gives xl/media/image1.png, a form that can be compared across
        // parts.
        if (const std::optional<std::string> target = detail::decodedAttribute(opening, "Target"))
            pruned.targets.push_back(resolvePartPath(*target, drawingPath));
    }
    // Removal runs from the back because each one shifts the children behind it. Taking out 2
    // before 5 would leave the second target at 4.
    for (auto index = removed.rbegin(); index != removed.rend(); ++index)
        relationships.removeChild(*index);
    // Can exceed the number of targets, since a removed relationship may have no Target. The
    // caller uses it to tell whether the part changed.
    pruned.count = removed.size();
    return pruned;
}

MediaEdit ExcelDocument::beginMediaEdit(std::string_view drawingPath,
                                        const PictureEditSources &sources) const {
    MediaEdit edit{std::string(drawingPath),
                   relsPartPath(drawingPath),
                   PreservingXML(zedaridev::ByteBuffer::copyOf(newRelationshipsPartText())),
                   parsedPart("[Content_Types].xml"),
                   {},
                   {},
                   sources};
    // The blank relationships part set above remains only when the drawing has none of its own
    // yet.
    if (m_package->entryNamed(edit.relsPath))
        edit.rels = parsedPart(edit.relsPath);
    for (std::string &name : m_package->partNames())
        edit.names.insert(std::move(name));
    return edit;
}

void ExcelDocument::applyMediaEdit(const PreservingXML &drawing, const MediaEdit &edit) {
    for (const auto &[name, bytes] : edit.added)
        m_package->add(name, bytes);

    // Every attribute value counts as a use, not only the embeds: an identifier may sit in a
    // link, a hyperlink or an attribute quoted with apostrophes. One pass over the part.
    const std::unordered_set<std::string> referenced = attributeValues(drawing.root);
    // The edit is constant, so pruning and the content type changes work on copies.
    PreservingXML rels = edit.rels;
    PrunedRelationships pruned;
    rels.root.editFirst("Relationships", [&](XMLPiece &relationships) {
        pruned = pruneImageRelationships(relationships, referenced, edit.drawing);
    });
    PreservingXML types = edit.types;
    // Must be asked before the part is added, since the answer would change, and it is needed
    // again when the content types are stored.
    const bool newRelationships = !m_package->entryNamed(edit.relsPath);
    // The relationships have to be stored before the search for orphans below, which reads these
    // parts again; the old text would still name the removed targets and keep them alive. An
    // existing part without additions or removals is not rewritten.
    if (newRelationships) {
        m_package->add(edit.relsPath, rels.content());
        addRelationshipsContentType(types.root, edit.relsPath);
    } else if (!edit.added.empty() || pruned.count > 0)
        storePart(edit.relsPath, rels);

    // A set, since several removed relationships may name the same picture. Targets outside
    // xl/media/ are left in the package even when nothing refers to them any more.
    std::set<std::string> orphans;
    for (const std::string &target : pruned.targets)
        if (target.starts_with("xl/media/"))
            orphans.insert(target);
    // Only a removed target can become an orphan, so without one no other relationships part
    // needs reading.
    if (!orphans.empty())
        for (const std::string &name : m_package->partNames()) {
            if (!name.ends_with(".rels"))
                continue;
            const std::string source = sourcePartOfRelationshipsPart(name);
            // The drawing's own part is read too, so a picture that another of its relationships
            // still names is kept.
            for (const XMLPiece &relationship : elementsNamed(parsedPart(name), "Relationship")) {
                // An external target is not a path inside the package, so it cannot keep a part
                // alive.
                if (relationship.attribute("TargetMode") == "External")
                    continue;
                if (const std::optional<std::string> target = relationship.attribute("Target"))
                    orphans.erase(resolvePartPath(*target, source));
            }
        }
    for (const std::string &orphan : orphans)
        m_package->removeAll(orphan);

    editFirstContentTypeByPartName(types.root, orphans);
    // Stored last and once, after the overrides from addMedia, the type for a new relationships
    // part and the changes for the orphans have all gone into the same tree.
    if (!edit.added.empty() || !orphans.empty() || newRelationships)
        storePart("[Content_Types].xml", types);
}

} // namespace excelengine
