#include "ExcelEngine/document/PackageParts.h"

#include "ZedarIdev/support/Unicode.h"

#include <cassert>
#include <string>

namespace excelengine {

namespace {

// The text before the last "/", empty without one.
std::string_view directoryOf(std::string_view partName) {
    const std::size_t slash = partName.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : partName.substr(0, slash);
}

} // namespace

std::string relsPartPath(std::string_view partName) {
    const std::size_t slash = partName.rfind('/');
    const std::string_view fileName =
        slash == std::string_view::npos ? partName : partName.substr(slash + 1);
    std::string path;
    if (slash != std::string_view::npos) {
        path.append(partName.substr(0, slash));
        path.push_back('/');
    }
    path.append("_rels/");
    path.append(fileName);
    path.append(".rels");
    return path;
}

std::string resolvePartPath(std::string_view target, std::string_view sourcePartName) {
    const std::string_view base =
        !target.empty() && target.front() == '/' ? std::string_view() : directoryOf(sourcePartName);
    std::vector<std::string_view> kept;
    const auto walk = [&kept](std::string_view text) {
        std::size_t start = 0;
        while (start <= text.size()) {
            std::size_t end = text.find('/', start);
            if (end == std::string_view::npos)
                end = text.size();
            const std::string_view piece = text.substr(start, end - start);
            if (piece == "..") {
                if (!kept.empty())
                    kept.pop_back();
            } else if (!piece.empty() && piece != ".") {
                kept.push_back(piece);
            }
            start = end + 1;
        }
    };
    walk(base);
    walk(target);
    std::string path;
    for (std::size_t i = 0; i < kept.size(); ++i) {
        if (i != 0)
            path.push_back('/');
        path.append(kept[i]);
    }
    return path;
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
