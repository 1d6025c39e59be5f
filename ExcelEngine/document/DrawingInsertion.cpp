/*
 * Adds one picture or shape to a worksheet by letting the XLSX writer produce it in a scratch
 * workbook and grafting the resulting anchors into the document's package. The media and their
 * relationships are copied first under new ids, because the anchors are then rewritten through the
 * map from old ids to new ones. The anchors join the sheet's existing drawing part, or a new one
 * that the worksheet is then linked to. Changed trees are held in memory and stored near the end,
 * on the working copy of a transaction.
 */
#include "ExcelEngine/document/DrawingInsertion.h"

#include "ExcelEngine/document/ExcelDocument.h"
#include "ExcelEngine/document/PackageEdit.h"
#include "ExcelEngine/document/detail/DocumentInternals.h"
#include "ExcelEngine/document/detail/StartTags.h"
#include "ZedarIdev/codec/CodecSet.h"
#include "ZedarIdev/sheet/Sheet.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <limits>
#include <utility>

namespace excelengine {

namespace {

constexpr std::string_view chooseOneDrawingSentence = "Choose one drawing on an unprotected sheet.";
constexpr std::string_view unsupportedDrawingRelationshipSentence =
    "Unsupported new drawing relationship.";
// Also the message when the drawing has no object id left to give out.
constexpr std::string_view noDrawingGeneratedSentence = "No drawing generated.";

// The worksheet children a drawing element must precede.
constexpr std::array<std::string_view, 8> drawingFollowers = {
    "legacyDrawing", "legacyDrawingHF", "picture",    "oleObjects",
    "controls",      "webPublishItems", "tableParts", "extLst"};

// The same test selects the generated anchors and counts the existing ones, so the position
// insertDrawing returns counts the kinds of anchor it inserts and no other children.
bool isInsertedAnchorName(std::string_view localName) {
    return std::find(drawingAnchorNames.begin(), drawingAnchorNames.end(), localName)
           != drawingAnchorNames.end();
}

// The decoded value of the element's first attribute whose name ends in ":id".
std::optional<std::string> relationshipIDOf(const XMLPiece &element) {
    // The namespace prefix is free: r:id and rel:id both match, while a plain id does not.
    // Returning true from the callback ends the scan at the first match.
    std::optional<std::string> found;
    element.scanAttributes([&](std::string_view name, ByteRange, ByteRange value) {
        if (!std::string_view(name).ends_with(":id"))
            return false;
        found = PreservingXML::decodeEntities(
            element.opening().substr(value.begin, value.end - value.begin));
        return true;
    });
    return found;
}

// The first Relationship, in document order, with that Id and a type ending in "/drawing".
std::optional<XMLPiece> drawingRelationshipNamed(const XMLPiece &relationships,
                                                 std::string_view id) {
    // A relationship with the right id but another type is passed over. The result is then none,
    // which insertDrawing turns into a refusal.
    for (const XMLPiece &relationship : elementsNamed(relationships, "Relationship"))
        if (relationship.attribute("Id") == id
            && std::string_view(relationship.attribute("Type").value_or("")).ends_with("/drawing"))
            return relationship;
    return std::nullopt;
}

PreservingXML newInsertionPartTree(const std::string &text) {
    return PreservingXML(zedaridev::ByteBuffer::copyOf(text));
}

// The root binds the three prefixes that the inserted anchors use. It is written self-closing, so
// it must be expanded before an anchor is appended.
std::string newDrawingPartText() {
    return "<xdr:wsDr xmlns:xdr=\"" + std::string(spreadsheetDrawingNamespace) + "\" xmlns:a=\""
           + std::string(drawingMainNamespace) + "\" xmlns:r=\""
           + std::string(documentRelationshipsNamespace) + "\"/>";
}

// A dot before the last slash belongs to a folder name: "xl/media/image1.png" gives "png", while
// "a.b/c" gives an empty string.
std::string fileExtensionOf(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    const std::size_t dot = path.rfind('.');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return {};
    return std::string(path.substr(dot + 1));
}

// The package's first drawing part, in archive order.
std::optional<std::string> generatedDrawingPath(const PreservingZIP &package) {
    // The scratch package is written with a single picture or shape, so the first drawing part
    // found is taken as the one holding it.
    for (const std::string &name : package.partNames())
        if (name.starts_with("xl/drawings/") && std::string_view(name).ends_with(".xml")
            && name.find("/_rels/") == std::string::npos)
            return name;
    return std::nullopt;
}

// A part of the working package: parsed when present, else started from `text`.
PreservingXML insertionPartOrNew(const ExcelDocument &document, const std::string &name,
                                 const std::string &text) {
    // A tree started from text is not yet in the package. insertDrawing relies on this later, when
    // it asks entryNamed which parts are new and need adding.
    if (detail::DocumentInternals::package(document)->entryNamed(name))
        return detail::DocumentInternals::parsedPart(document, name);
    return newInsertionPartTree(text);
}

} // namespace

std::string PictureEditSources::token() const {
    // The caller's UUID source is used when one is set, which lets the part names and relationship
    // ids be determined from outside.
    const zedaridev::UUID made = uuid ? uuid() : zedaridev::UUID::random();
    std::string digits;
    // Without its hyphens the usual 36-character UUID text becomes 32 characters, which can stand
    // in part names and relationship ids alike.
    for (const char c : made.text())
        if (c != '-')
            digits += c;
    return digits;
}

std::string newRelationshipsPartText() {
    return "<Relationships xmlns=\"" + std::string(packageRelationshipsNamespace) + "\"/>";
}

// A Default entry for the extension "rels" already covers every relationships part, so nothing is
// added then. Without one, this single path gets an Override.
void addRelationshipsContentType(XMLPiece &root, std::string_view path) {
    root.editFirst("Types", [&](XMLPiece &types) {
        for (std::size_t i = 0; i < types.childCount(); ++i) {
            const std::string_view opening = types.childOpening(i);
            if (detail::localNameOfOpening(opening) != "Default")
                continue;
            // Extensions are compared without regard to letter case, so "RELS" counts too. The
            // lambda takes an unsigned char because std::tolower is undefined for negative values
            // other than EOF.
            std::string extension = detail::decodedAttribute(opening, "Extension").value_or("");
            std::transform(extension.begin(), extension.end(), extension.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            if (extension == "rels")
                return;
        }
        setContentTypeOverride(types, path, relationshipsContentType);
    });
}

// The type is taken over from the source relationship, so a copied image relationship stays one;
// only its id and target are new.
void appendRelationship(XMLPiece &relationships, std::string_view id, const XMLPiece &source,
                        std::string_view target) {
    editFirstAppendRelationship(relationships, id, source.attribute("Type").value_or(""), target);
}

void appendDrawingRelationship(XMLPiece &relationships, std::string_view id,
                               std::string_view target) {
    editFirstAppendRelationship(relationships, id, drawingRelationshipType, target);
}

// Works on one element; insertDrawing applies it throughout each anchor. The counter is shared by
// all those calls, so ids run on across anchors: starting at 8, the first cNvPr gets 8 and the
// next 9.
void renumberDrawingObjectIds(XMLPiece &element, std::int64_t &counter,
                              const std::unordered_map<std::string, std::string> &embeds) {
    if (element.localName() == "cNvPr") {
        // The counter was checked when it was made; one that reached the largest integer
        // has given out its last id.
        if (counter == std::numeric_limits<std::int64_t>::max())
            throw ExcelError::invalidPackage(std::string(noDrawingGeneratedSentence));
        element.setAttribute("id", std::to_string(counter));
        ++counter;
    }
    // An embed id that is not in the map stays as written. The attribute must be spelled with the
    // prefix r, the one insertDrawing binds on each anchor.
    if (const std::optional<std::string> embed = element.attribute("r:embed"))
        if (const auto mapped = embeds.find(*embed); mapped != embeds.end())
            element.setAttribute("r:embed", mapped->second);
}

// The children of a worksheet have a fixed order in the file format, so the element goes before
// the first child that must follow it, or at the end when there is none. With sheetData,
// pageMargins and tableParts it is inserted at index 2. It declares xmlns:r itself and so does not
// depend on the worksheet's root binding that prefix.
void insertWorksheetDrawingElement(XMLPiece &worksheet, std::string_view id) {
    std::size_t at = worksheet.childCount();
    for (std::size_t i = 0; i < worksheet.childCount(); ++i) {
        const std::string_view name = detail::localNameOfOpening(worksheet.childOpening(i));
        if (std::find(drawingFollowers.begin(), drawingFollowers.end(), name)
            != drawingFollowers.end()) {
            at = i;
            break;
        }
    }
    // The attribute order wanted, r:id then xmlns:r, is also the ascending one.
    XMLPiece drawing(
        qualifiedTagName("drawing", worksheet),
        {{"r:id", std::string(id)}, {"xmlns:r", std::string(documentRelationshipsNamespace)}}, {});
    worksheet.expandSelfClosing();
    worksheet.insertChild(at, std::move(drawing));
}

// Gives one more than the largest cNvPr id at any depth: ids 2, 7 and 5 give 8. It gives 1 when
// there is no readable id, and none when adding one would overflow.
std::optional<std::int64_t> nextDrawingObjectID(const XMLPiece &drawing) {
    std::optional<std::int64_t> largest;
    drawing.forEachStartTag([&](std::string_view opening) {
        if (detail::localNameOfOpening(opening) == "cNvPr")
            if (const std::optional<std::int64_t> id = detail::integerAttribute(opening, "id"))
                largest = largest ? std::max(*largest, *id) : *id;
        // The largest id may stand anywhere, so the scan has to go on to the end. Here true means
        // continue, whereas in relationshipIDOf it means stop.
        return true;
    });
    if (!largest)
        return 1;
    if (*largest == std::numeric_limits<std::int64_t>::max())
        return std::nullopt;
    return *largest + 1;
}

std::optional<SourcePicture::ID> ExcelDocument::insertDrawing(
    std::int64_t sheetIndex, const std::optional<zedaridev::SheetImage> &image,
    const std::optional<zedaridev::Shape> &shape, const PictureEditSources &sources) {
    // Row 1 and column 1 are only placeholders; the check is wanted for the sheet index, which is
    // cast and used as a subscript right after.
    validateCellTarget(sheetIndex, 1, 1);
    const auto index = static_cast<std::size_t>(sheetIndex);
    // Comparing the two has_value results refuses both cases at once: a picture together with a
    // shape, and neither of them.
    if (m_workbook.sheets[index].protection.enabled || image.has_value() == shape.has_value())
        throw ExcelError::unsafeEdit(std::string(chooseOneDrawingSentence));

    zedaridev::Workbook scratch = zedaridev::Workbook::initDefault();
    scratch.modifySheet(0, [&](zedaridev::Sheet &sheet) {
        if (image)
            sheet.images.write().push_back(*image);
        else
            sheet.shapes.write().push_back(*shape);
    });
    const PreservingZIP generated(
        packageCodecSet().write(scratch, zedaridev::SheetFormat::xlsx, packageWriteOptions()).data);
    const std::optional<std::string> generatedPath = generatedDrawingPath(generated);
    if (!generatedPath)
        throw ExcelError::invalidPackage(std::string(noDrawingGeneratedSentence));
    const PreservingXML generatedDrawing(generated.read(*generatedPath));

    // The object has been generated by now, so a failure of the writer ends the call before any
    // working copy is made.
    PackageEdit transaction(*this);
    ExcelDocument &copy = transaction.working();
    const std::string worksheetPath = copy.locateWorkbookParts().sheetPath(index);
    PreservingXML worksheet = copy.parsedPart(worksheetPath);
    // The root is kept as it was before the edits, so that the store step below can tell whether
    // the part changed. The other snapshots serve the same purpose.
    const XMLPiece worksheetBefore = worksheet.root;
    const std::string worksheetRelsPath = relsPartPath(worksheetPath);
    PreservingXML worksheetRels =
        insertionPartOrNew(copy, worksheetRelsPath, newRelationshipsPartText());
    const XMLPiece worksheetRelsBefore = worksheetRels.root;

    // Stays empty only when the worksheet has no drawing element. The later steps use that to
    // choose between an existing drawing and a new one.
    std::optional<XMLPiece> drawingRelationship;
    if (const std::optional<XMLPiece> drawingElement = worksheet.root.firstElement("drawing")) {
        const std::optional<std::string> id = relationshipIDOf(*drawingElement);
        if (id)
            drawingRelationship = drawingRelationshipNamed(worksheetRels.root, *id);
        // A matching relationship without a target would send the object to a part nothing
        // refers to, since the worksheet already names its drawing.
        if (!drawingRelationship || !drawingRelationship->attribute("Target"))
            throw ExcelError::unsafeEdit(std::string(unsupportedDrawingRelationshipSentence));
    }

    // One token serves the whole call, so the new drawing, its media and the relationship ids
    // share it.
    const std::string token = sources.token();
    // An existing target is resolved against the worksheet's path: "../drawings/drawing1.xml" seen
    // from "xl/worksheets/sheet1.xml" is "xl/drawings/drawing1.xml".
    const std::string drawingPath =
        drawingRelationship
            ? resolvePartPath(*drawingRelationship->attribute("Target"), worksheetPath)
            : "xl/drawings/tavelle" + token + ".xml";
    PreservingXML drawing = insertionPartOrNew(copy, drawingPath, newDrawingPartText());
    const std::string drawingRelsPath = relsPartPath(drawingPath);
    PreservingXML drawingRels =
        insertionPartOrNew(copy, drawingRelsPath, newRelationshipsPartText());
    const XMLPiece drawingRelsBefore = drawingRels.root;
    PreservingXML types = copy.parsedPart("[Content_Types].xml");
    const XMLPiece typesBefore = types.root;

    // Maps relationship ids of the generated drawing to the new ids in the target drawing. It must
    // be filled before the anchors are renumbered, or their pictures would keep the old ids.
    std::unordered_map<std::string, std::string> embeds;
    const std::string generatedRelsPath = relsPartPath(*generatedPath);
    // A generated drawing that refers to no other part may have no relationships part; the map
    // then stays empty.
    if (generated.entryNamed(generatedRelsPath)) {
        const PreservingXML generatedRels(generated.read(generatedRelsPath));
        for (const XMLPiece &relationship : elementsNamed(generatedRels.root, "Relationship")) {
            const std::optional<std::string> type = relationship.attribute("Type");
            const std::optional<std::string> target = relationship.attribute("Target");
            const std::optional<std::string> id = relationship.attribute("Id");
            // Only images can be carried over. Any other relationship refuses the whole insertion,
            // since leaving it out would leave an anchor pointing at nothing.
            if (!type || !std::string_view(*type).ends_with("/image") || !target || !id)
                throw ExcelError::unsafeEdit(std::string(unsupportedDrawingRelationshipSentence));
            const std::string mediaPath = resolvePartPath(*target, *generatedPath);
            const std::string newMediaPath =
                "xl/media/tavelle" + token + "." + fileExtensionOf(mediaPath);
            copy.m_package->add(newMediaPath, generated.read(mediaPath));
            editFirstAddContentTypeOverride(types.root, newMediaPath,
                                            image ? image->format().mimeType()
                                                  : std::string("image/png"));
            // The map's size before the insertion serves as a suffix, so the ids end in 0, 1 and
            // so on and differ within one call.
            const std::string newID =
                "rId" + token + std::to_string(static_cast<std::int64_t>(embeds.size()));
            embeds.emplace(*id, newID);
            appendRelationship(drawingRels.root, newID, relationship, newMediaPath);
        }
    }

    // Read from the target drawing before anything is appended, so the new ids start above those
    // already used there.
    std::optional<std::int64_t> counter = nextDrawingObjectID(drawing.root);
    if (!counter)
        throw ExcelError::invalidPackage(std::string(noDrawingGeneratedSentence));
    std::vector<XMLPiece> anchors;
    if (const std::optional<XMLPiece> generatedRoot = generatedDrawing.root.firstElement("wsDr"))
        for (XMLPiece anchor : generatedRoot->children()) {
            if (!isInsertedAnchorName(anchor.localName()))
                continue;
            // Each anchor carries its own bindings, because an existing drawing root may bind
            // other prefixes or none of these.
            anchor.setAttribute("xmlns:xdr", spreadsheetDrawingNamespace);
            anchor.setAttribute("xmlns:a", drawingMainNamespace);
            anchor.setAttribute("xmlns:r", documentRelationshipsNamespace);
            anchor.editAll(
                [&](XMLPiece &piece) { renumberDrawingObjectIds(piece, *counter, embeds); });
            anchors.push_back(std::move(anchor));
        }

    std::optional<SourcePicture::ID> placed;
    drawing.root.editFirst("wsDr", [&](XMLPiece &drawingRoot) {
        // Counted before appending, so it is the zero-based position of the first new anchor: with
        // two anchors already there it is 2.
        std::int64_t position = 0;
        for (std::size_t i = 0; i < drawingRoot.childCount(); ++i)
            if (isInsertedAnchorName(detail::localNameOfOpening(drawingRoot.childOpening(i))))
                ++position;
        drawingRoot.expandSelfClosing();
        for (XMLPiece &anchor : anchors)
            drawingRoot.appendChild(std::move(anchor));
        // Without a generated anchor the result stays none, although the edit is still committed.
        if (!anchors.empty())
            placed = SourcePicture::ID{drawingPath, position};
    });

    // An existing drawing is already linked. For a new one, the relationship and the worksheet's
    // drawing element must carry the same id, or the sheet would not find its drawing.
    if (!drawingRelationship) {
        appendDrawingRelationship(worksheetRels.root, "rId" + token, drawingPath);
        worksheet.root.editFirst("worksheet", [&](XMLPiece &worksheetRoot) {
            insertWorksheetDrawingElement(worksheetRoot, "rId" + token);
        });
    }
    // The content types of new relationships parts are settled next, before the store calls,
    // because once those parts are added entryNamed would no longer show them as new.
    editFirstAddContentTypeOverride(types.root, drawingPath, drawingContentType);

    // Parts this call did not change stay the entries they were, bytes and method alike.
    for (const std::string *name : {&drawingRelsPath, &worksheetRelsPath})
        if (!copy.m_package->entryNamed(*name))
            addRelationshipsContentType(types.root, *name);
    // A part not yet in the package is added even if its tree was not edited, as with the empty
    // relationships of a new drawing. A part already there is replaced only when it differs from
    // its snapshot.
    const auto store = [&](const std::string &name, const PreservingXML &tree,
                           const XMLPiece *before) {
        if (!copy.m_package->entryNamed(name))
            copy.m_package->add(name, tree.content());
        else if (!before || !before->identity(tree.root))
            copy.storePart(name, tree);
    };
    // No snapshot is given for the drawing, so it is written on every call.
    store(drawingPath, drawing, nullptr);
    store(drawingRelsPath, drawingRels, &drawingRelsBefore);
    store(worksheetRelsPath, worksheetRels, &worksheetRelsBefore);
    store(worksheetPath, worksheet, &worksheetBefore);
    store("[Content_Types].xml", types, &typesBefore);

    transaction.commit(PackageEdit::Model::reloaded);
    return placed;
}

} // namespace excelengine
