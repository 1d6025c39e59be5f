#include "ExcelEngine/document/ExcelDocument.h"
#include "ExcelEngine/document/SourceDrawingReader.h"
#include "ExcelEngine/document/detail/DrawingLookups.h"
#include "ExcelEngine/document/detail/SourceDrawingReading.h"
#include "ExcelEngine/document/detail/StartTags.h"
#include "ExcelEngine/document/detail/WrittenElements.h"

#include <algorithm>
#include <utility>

namespace excelengine {

namespace {

constexpr std::string_view missingSVGSentence = "The SVG part is missing.";

bool typeEndsWith(std::string_view type, std::string_view suffix) {
    return type.size() >= suffix.size() && type.substr(type.size() - suffix.size()) == suffix;
}

bool isAnchorElement(std::string_view localName) {
    return std::find(drawingAnchorNames.begin(), drawingAnchorNames.end(), localName)
           != drawingAnchorNames.end();
}

} // namespace

std::vector<PartRelationship> ExcelDocument::partRelationships(std::string_view partPath) const {
    std::vector<PartRelationship> result;
    if (!m_package)
        return result;
    const std::string relationshipsPath = relsPartPath(partPath);
    if (!m_package->entryNamed(relationshipsPath))
        return result;
    for (const XMLPiece &relationship :
         elementsNamed(parsedPart(relationshipsPath), "Relationship")) {
        if (relationship.attribute("TargetMode") == "External")
            continue;
        std::optional<std::string> id = relationship.attribute("Id");
        const std::optional<std::string> target = relationship.attribute("Target");
        if (!id || !target)
            continue;
        result.push_back({std::move(*id), relationship.attribute("Type").value_or(""),
                          resolvePartPath(*target, partPath)});
    }
    return result;
}

std::unordered_map<std::string, std::string>
ExcelDocument::relationshipTargets(std::string_view partPath) const {
    std::unordered_map<std::string, std::string> targets;
    for (PartRelationship &relationship : partRelationships(partPath))
        targets.try_emplace(std::move(relationship.id), std::move(relationship.target));
    return targets;
}

std::optional<zedaridev::ByteBuffer>
ExcelDocument::embeddedPartData(const XMLPiece &element,
                                const std::unordered_map<std::string, std::string> &targets) const {
    if (!m_package)
        return std::nullopt;
    const std::optional<std::string> id = embedAttributeValue(element);
    if (!id)
        return std::nullopt;
    const auto target = targets.find(*id);
    if (target == targets.end() || !m_package->entryNamed(target->second))
        return std::nullopt;
    try {
        return m_package->read(target->second);
    } catch (const ExcelError &) {
        // A damaged media part costs only this picture its image.
        return std::nullopt;
    }
}

std::vector<std::string> ExcelDocument::drawingPartPaths(std::int64_t sheetIndex) const {
    std::vector<std::string> paths;
    if (!m_package || sheetIndex < 0)
        return paths;
    const WorkbookPartPaths parts = locateWorkbookParts();
    // A package that lists fewer worksheets than the index needs has no drawings for it, as
    // an index past the sheet count has none.
    if (static_cast<std::uint64_t>(sheetIndex) >= parts.sheetPaths.size())
        return paths;
    for (PartRelationship &relationship :
         partRelationships(parts.sheetPaths[static_cast<std::size_t>(sheetIndex)]))
        if (typeEndsWith(relationship.type, "/drawing")
            && m_package->entryNamed(relationship.target))
            paths.push_back(std::move(relationship.target));
    return paths;
}

std::vector<SourceDrawing> ExcelDocument::sourceDrawings(std::int64_t sheetIndex) const {
    std::vector<SourceDrawing> result;
    if (!m_package || sheetIndex < 0
        || static_cast<std::uint64_t>(sheetIndex) >= m_workbook.sheets.size())
        return result;
    for (const std::string &path : drawingPartPaths(sheetIndex)) {
        const std::optional<XMLPiece> drawing = parsedPart(path).root.firstElement("wsDr");
        if (!drawing)
            continue;
        const std::size_t count = drawing->childCount();
        result.reserve(result.size() + count);
        // One index for all the anchors: its buffers are reused from anchor to anchor.
        detail::WrittenTree tree;
        std::string written;
        for (std::size_t i = 0; i < count; ++i) {
            // The name is read off the start tag, so no piece is made of what is not an anchor.
            if (!isAnchorElement(detail::localNameOfOpening(drawing->childOpening(i))))
                continue;
            // Each shape is read with some forty lookups: on the anchor's text indexed once
            // they cost a scan of a few dozen elements, where pieces of the subtree would be
            // made again for each. The readers are the same templates as on pieces. An anchor
            // still unedited is indexed where its bytes lie in the part (what it writes is
            // those bytes); only an edited one is written out first.
            std::optional<std::string_view> text = drawing->childSourceText(i);
            if (!text) {
                written = drawing->child(i).written();
                text = written;
            }
            // The index reads elements and text only; an anchor holding comments,
            // instructions or CDATA (which the parser ends by rules of its own) is read from
            // pieces. The index says so itself, where a search of the text for "<?" and "<!"
            // stopped at each of its many "<".
            if (!tree.index(*text)) {
                const XMLPiece anchorElement = drawing->child(i);
                const SourceDrawing::Anchor anchor = detail::anchorOf(anchorElement);
                for (const XMLPiece &object : anchorElement.children())
                    detail::collectDrawings(object, {}, anchor, result);
                continue;
            }
            const std::optional<detail::WrittenElement> anchorNode = tree.root();
            if (!anchorNode)
                continue;
            const SourceDrawing::Anchor anchor = detail::anchorOf(*anchorNode);
            for (const detail::WrittenElement &object : anchorNode->children())
                detail::collectDrawings(object, {}, anchor, result);
        }
    }
    return result;
}

void ExcelDocument::forEachDrawingAnchor(
    std::int64_t sheetIndex,
    const std::function<void(const std::string &, std::int64_t, const XMLPiece &)> &visit) const {
    if (!m_package || sheetIndex < 0
        || static_cast<std::uint64_t>(sheetIndex) >= m_workbook.sheets.size())
        return;
    for (const std::string &path : drawingPartPaths(sheetIndex)) {
        const std::optional<XMLPiece> drawing = parsedPart(path).root.firstElement("wsDr");
        if (!drawing)
            continue;
        std::int64_t index = 0;
        const std::size_t count = drawing->childCount();
        for (std::size_t i = 0; i < count; ++i) {
            const XMLPiece anchorElement = drawing->child(i);
            if (isAnchorElement(anchorElement.localName()))
                visit(path, index++, anchorElement);
        }
    }
}

std::vector<SourcePicture> ExcelDocument::pictures(std::int64_t sheetIndex) const {
    std::vector<SourcePicture> result;
    std::string targetsPath;
    std::unordered_map<std::string, std::string> targets;
    forEachDrawingAnchor(sheetIndex, [&](const std::string &path, std::int64_t number,
                                         const XMLPiece &anchorElement) {
        const std::optional<XMLPiece> picture =
            detail::childNamed(std::optional<XMLPiece>(anchorElement), "pic");
        if (!picture)
            return;
        if (targetsPath != path) {
            targets = relationshipTargets(path);
            targetsPath = path;
        }
        SourcePicture entry;
        entry.id = {path, number};
        entry.name = detail::attributeOf(picture->firstElement("cNvPr"), "name").value_or("");
        entry.anchor = readSourceAnchor(anchorElement);
        if (const std::optional<XMLPiece> blip = picture->firstElement("blip"))
            entry.image = embeddedPartData(*blip, targets);
        entry.locksAspectRatio = detail::isTrueAttribute(
            detail::attributeOf(picture->firstElement("picLocks"), "noChangeAspect"));
        if (const std::optional<XMLPiece> svgBlip = picture->firstElement("svgBlip")) {
            std::optional<zedaridev::ByteBuffer> bytes = embeddedPartData(*svgBlip, targets);
            if (!bytes) {
                entry.svgDiagnostic = std::string(missingSVGSentence);
            } else {
                try {
                    entry.svg = SVGGraphic::parse(std::move(*bytes));
                } catch (const ExcelError &error) {
                    entry.svgDiagnostic = error.what();
                }
            }
        }
        result.push_back(std::move(entry));
    });
    return result;
}

std::vector<SourcePicture> ExcelDocument::anchoredShapes(std::int64_t sheetIndex) const {
    std::vector<SourcePicture> result;
    forEachDrawingAnchor(sheetIndex, [&](const std::string &path, std::int64_t number,
                                         const XMLPiece &anchorElement) {
        std::optional<XMLPiece> shape =
            detail::childNamed(std::optional<XMLPiece>(anchorElement), "sp");
        if (!shape)
            shape = detail::childNamed(std::optional<XMLPiece>(anchorElement), "cxnSp");
        if (!shape)
            return;
        SourcePicture entry;
        entry.id = {path, number};
        entry.name = detail::attributeOf(shape->firstElement("cNvPr"), "name").value_or("");
        entry.anchor = readSourceAnchor(anchorElement);
        result.push_back(std::move(entry));
    });
    return result;
}

} // namespace excelengine
