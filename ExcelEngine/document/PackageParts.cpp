#include "ExcelEngine/document/PackageParts.h"

#include "DovevADAZ/PartNames.h"
#include "ExcelEngine/ExcelError.h"
#include "ZedarIdev/support/Unicode.h"

#include <cassert>
#include <string>

namespace excelengine {

const std::string &WorkbookPartPaths::sheetPath(std::size_t index) const {
    if (index >= sheetPaths.size())
        throw ExcelError::invalidPackage("The sheet relationship is missing.");
    return sheetPaths[index];
}

std::string relsPartPath(std::string_view partName) {
    return dovevadaz::relationshipsPartPath(partName);
}

std::string resolvePartPath(std::string_view target, std::string_view sourcePartName) {
    // An absolute target starts from the root; its dots are followed like a relative one's.
    const bool absolute = !target.empty() && target.front() == '/';
    while (!target.empty() && target.front() == '/')
        target.remove_prefix(1);
    return dovevadaz::resolvePartTarget(
        target, absolute ? std::string() : dovevadaz::partDirectory(sourcePartName));
}

std::vector<std::string> relationshipTargetPaths(const std::vector<XMLPiece> &relationships,
                                                 const std::vector<std::string> &partNames,
                                                 std::size_t sourceIndex) {
    assert(sourceIndex < partNames.size() && "the source part index must be valid");
    std::vector<std::string> paths;
    for (const XMLPiece &relationship : relationships)
        if (std::optional<std::string> target = relationship.attribute("Target"))
            paths.push_back(resolvePartPath(*target, partNames[sourceIndex]));
    return paths;
}

std::vector<XMLPiece> definedNamesLocalToSheet(const std::vector<XMLPiece> &definedNames,
                                               std::int64_t sheetIndex) {
    const std::string wanted = std::to_string(sheetIndex);
    std::vector<XMLPiece> local;
    for (const XMLPiece &name : definedNames)
        if (name.attribute("localSheetId") == wanted)
            local.push_back(name);
    return local;
}

std::vector<XMLPiece> tableColumnPieces(const std::vector<XMLPiece> &pieces) {
    std::vector<XMLPiece> columns;
    for (const XMLPiece &piece : pieces) {
        const std::string_view tag = piece.tag();
        const std::size_t colon = tag.rfind(':');
        if ((colon == std::string_view::npos ? tag : tag.substr(colon + 1)) == "tableColumn")
            columns.push_back(piece);
    }
    return columns;
}

std::vector<std::string> lowercasedNameAttributes(const std::vector<XMLPiece> &pieces) {
    std::vector<std::string> names;
    for (const XMLPiece &piece : pieces)
        if (std::optional<std::string> name = piece.attribute("name"))
            names.push_back(zedaridev::lowerCased(*name));
    return names;
}

} // namespace excelengine
