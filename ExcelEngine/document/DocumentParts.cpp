#include "ExcelEngine/document/ExcelDocument.h"
#include "ExcelEngine/document/PackageParts.h"
#include "ExcelEngine/document/WorksheetPart.h"
#include "ExcelEngine/package/PreservingZIP.h"

#include <cassert>
#include <unordered_map>

namespace excelengine {

namespace {

bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// The target of the first relationship whose type ends with `typeSuffix`; none when there is
// no such relationship or it has no target.
std::optional<std::string> targetOfType(const std::vector<XMLPiece> &relationships,
                                        std::string_view typeSuffix) {
    for (const XMLPiece &relationship : relationships) {
        const std::optional<std::string> type = relationship.attribute("Type");
        if (type && endsWith(*type, typeSuffix))
            return relationship.attribute("Target");
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string> sheetNameOfPart(const zedaridev::ByteBuffer &bytes,
                                           std::string_view part) {
    try {
        const PreservingZIP package(bytes);
        const auto parsed = [&](std::string_view name) {
            return PreservingXML(package.read(name));
        };
        const std::string workbookPath = resolvePartPath(
            targetOfType(elementsNamed(parsed("_rels/.rels"), "Relationship"), "/officeDocument")
                .value_or("xl/workbook.xml"),
            "");
        const PreservingXML workbook = parsed(workbookPath);
        std::vector<std::string_view> scope;
        for (const std::string_view name : {"workbook", "sheets"})
            if (const std::optional<std::string_view> opening =
                    workbook.root.firstElementOpening(name))
                scope.push_back(*opening);
        const std::vector<XMLPiece> relationships =
            elementsNamed(parsed(relsPartPath(workbookPath)), "Relationship");
        for (const XMLPiece &sheet : elementsNamed(workbook, "sheet")) {
            const std::optional<std::string> id = sheetRelationshipID(sheet, scope);
            for (const XMLPiece &relationship : relationships)
                if (id && relationship.attribute("Id") == id)
                    if (const std::optional<std::string> target = relationship.attribute("Target");
                        target && resolvePartPath(*target, workbookPath) == part)
                        return sheet.attribute("name");
        }
    } catch (const std::exception &) {
    }
    return std::nullopt;
}

WorkbookPartPaths ExcelDocument::locateWorkbookParts() const {
    const std::vector<XMLPiece> rootRelationships =
        elementsNamed(parsedPart("_rels/.rels"), "Relationship");
    const std::string target =
        targetOfType(rootRelationships, "/officeDocument").value_or("xl/workbook.xml");

    WorkbookPartPaths paths;
    paths.workbookPath = resolvePartPath(target, "");
    const std::vector<XMLPiece> relationships =
        elementsNamed(parsedPart(relsPartPath(paths.workbookPath)), "Relationship");
    const PreservingXML workbook = parsedPart(paths.workbookPath);
    const std::vector<XMLPiece> sheets = elementsNamed(workbook, "sheet");

    // Targets by id, the first relationship of an id winning, so that a workbook of many sheets
    // finds each sheet's part in one look-up rather than a walk of every relationship.
    std::unordered_map<std::string, std::string> targets;
    targets.reserve(relationships.size());
    for (const XMLPiece &relationship : relationships)
        if (std::optional<std::string> id = relationship.attribute("Id"))
            if (std::optional<std::string> target = relationship.attribute("Target"))
                targets.try_emplace(std::move(*id), std::move(*target));
    // The start tags that may bind the prefix of a sheet's relationship id.
    std::vector<std::string_view> scope;
    for (const std::string_view name : {"workbook", "sheets"})
        if (const std::optional<std::string_view> opening = workbook.root.firstElementOpening(name))
            scope.push_back(*opening);

    paths.sheetPaths.reserve(sheets.size());
    for (const XMLPiece &sheet : sheets) {
        const std::optional<std::string> id = sheetRelationshipID(sheet, scope);
        const auto target = id ? targets.find(*id) : targets.end();
        if (target == targets.end())
            throw ExcelError::invalidPackage("The sheet relationship is missing.");
        paths.sheetPaths.push_back(resolvePartPath(target->second, paths.workbookPath));
    }
    if (const std::optional<std::string> styles = targetOfType(relationships, "/styles"))
        paths.stylesPath = resolvePartPath(*styles, paths.workbookPath);
    return paths;
}

PreservingXML ExcelDocument::parsedPart(std::string_view name) const {
    assert(m_package && "parts are read only from a document that has a package");
    const std::optional<PartVersion> version = PartVersion::of(*m_package, name);
    if (version) {
        if (std::optional<PreservingXML> cached = m_parsedParts.lookup(name, *version))
            return std::move(*cached);
        // A part an edit stored is held as its tree until the package is written: that tree
        // writes the same bytes as parsing them would give, and costs no writing or parsing.
        if (const std::shared_ptr<const PartContent> &content = version->entry->content())
            if (const PreservingXML *stored = PreservingXML::storedTree(*content)) {
                m_parsedParts.store(name, *version, *stored);
                return *stored;
            }
    }
    // Every part is keyed as a worksheet is: the worksheet edits find rows and cells through
    // the keys, and a part of another kind holds no row or c elements to key.
    PreservingXML tree(m_package->read(name), worksheetKeying());
    if (version)
        m_parsedParts.store(name, *version, tree);
    return tree;
}

void ExcelDocument::storePart(std::string_view name, const PreservingXML &tree) {
    assert(m_package && "parts are stored only into a document that has a package");
    m_package->replace(name, tree.content());
    // The new entry holds the tree itself, so the cache knows it without writing it out.
    if (const std::optional<PartVersion> version = PartVersion::of(*m_package, name))
        m_parsedParts.store(name, *version, tree);
}

} // namespace excelengine
