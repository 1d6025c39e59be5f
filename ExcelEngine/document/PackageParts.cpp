/*
 * Works out which parts, names and columns belong to a sheet from XML start tags and relationship
 * lists. The id lookups share one path: start tags are scanned outermost first into a list of
 * prefix bindings, which is then searched from its end so that an inner declaration hides an outer
 * one. Scopes must therefore be passed in that order. Nothing is kept between calls; an attribute
 * that is absent gives an empty optional or is skipped, whereas a sheet path that is absent or
 * shared throws.
 */
#include "ExcelEngine/document/PackageParts.h"

#include "DovevADAZ/PartNames.h"
#include "ExcelEngine/ExcelError.h"
#include "ExcelEngine/xml/PreservingXML.h"
#include "ZedarIdev/support/Unicode.h"

#include <algorithm>
#include <cassert>
#include <string>

namespace excelengine {

const std::string &WorkbookPartPaths::sheetPath(std::size_t index) const {
    // The range test must come first, because sheetPartShared only asserts its index. The
    // reference returned points into sheetPaths and is good only while that vector stays
    // unchanged.
    if (index >= sheetPaths.size())
        throw ExcelError::invalidPackage("The sheet relationship is missing.");
    if (sheetPartShared(index))
        throw ExcelError::unsafeEdit(std::string(sharedSheetPartSentence));
    return sheetPaths[index];
}

bool WorkbookPartPaths::sheetPartShared(std::size_t index) const {
    assert(index < sheetPaths.size() && "a sheet the workbook part lists");
    // The sheet's own entry counts as one, so sharing needs a second: for the paths A, B, A, index
    // 0 counts 2 and is shared, index 1 counts 1 and is not.
    return std::count(sheetPaths.begin(), sheetPaths.end(), sheetPaths[index]) > 1;
}

namespace {

// The relationships namespace of Strict packages, read as Transitional's is: a Strict package
// must be read far enough for the gate to refuse it with its own sentence.
constexpr std::string_view strictRelationshipsNamespace =
    "http://purl.oclc.org/ooxml/officeDocument/relationships";

// Each prefix a start tag declares, with whether it is bound to the relationships namespace;
// an undeclaration ("xmlns:p=''") unbinds it.
void collectRelationshipBindings(std::string_view opening,
                                 std::vector<std::pair<std::string, bool>> &bindings) {
    XMLPiece::scanAttributes(opening, [&](std::string_view name, ByteRange, ByteRange value) {
        // A plain xmlns declaration is passed over, because a default namespace does not apply to
        // attributes. The value is decoded before the comparison, since the namespace may be
        // written with character references.
        if (name.starts_with("xmlns:")) {
            const std::string decoded =
                PreservingXML::decodeEntities(opening.substr(value.begin, value.end - value.begin));
            bindings.emplace_back(std::string(name.substr(6)),
                                  decoded == documentRelationshipsNamespace
                                      || decoded == strictRelationshipsNamespace);
        }
        // The scan goes on after a match, as one tag can declare several prefixes.
        return false;
    });
}

// Whether `prefix` is bound to the relationships namespace, the latest binding winning.
bool boundToRelationships(std::string_view prefix,
                          const std::vector<std::pair<std::string, bool>> &bindings) {
    // The first hit from the end decides even when it is false: if r is bound to this namespace
    // outside and to another one inside, r does not count.
    for (auto it = bindings.rbegin(); it != bindings.rend(); ++it)
        if (it->first == prefix)
            return it->second;
    return false;
}

} // namespace

namespace {

// The attribute "id" of the sheet element under a prefix bound to the relationships namespace,
// as its written name and its raw value.
std::optional<std::pair<std::string_view, std::string_view>>
relationshipIDAttribute(std::string_view opening, std::span<const std::string_view> scope) {
    std::vector<std::pair<std::string, bool>> bindings;
    for (const std::string_view outer : scope)
        collectRelationshipBindings(outer, bindings);
    // The element's own declarations go in last so that they win over the scope. They are gathered
    // in a pass of their own because a declaration may stand after the attribute that uses it.
    collectRelationshipBindings(opening, bindings);
    std::optional<std::pair<std::string_view, std::string_view>> found;
    XMLPiece::scanAttributes(opening, [&](std::string_view name, ByteRange, ByteRange value) {
        // An id without a prefix belongs to no namespace and is passed over, and so is sheetId;
        // r:id qualifies only while r is bound.
        const std::size_t colon = name.find(':');
        if (colon == std::string_view::npos || name.substr(colon + 1) != "id"
            || !boundToRelationships(name.substr(0, colon), bindings))
            return false;
        // Both views point into the text of the start tag, so callers copy them into strings
        // before returning.
        found.emplace(name, opening.substr(value.begin, value.end - value.begin));
        return true;
    });
    return found;
}

} // namespace

std::optional<std::string> sheetRelationshipID(const XMLPiece &sheet,
                                               std::span<const std::string_view> scope) {
    const auto found = relationshipIDAttribute(sheet.opening(), scope);
    return found ? std::optional(PreservingXML::decodeEntities(found->second)) : std::nullopt;
}

std::optional<std::string> sheetRelationshipIDName(const XMLPiece &sheet,
                                                   std::span<const std::string_view> scope) {
    const auto found = relationshipIDAttribute(sheet.opening(), scope);
    return found ? std::optional(std::string(found->first)) : std::nullopt;
}

std::optional<std::string> relationshipPrefix(std::span<const std::string_view> scope) {
    std::vector<std::pair<std::string, bool>> bindings;
    for (const std::string_view opening : scope)
        collectRelationshipBindings(opening, bindings);
    // A matching binding may be hidden by a later one for the same prefix, so each candidate is
    // checked against the whole list. If ns and r are bound outside and r is rebound to something
    // else inside, r fails the check and ns is returned.
    for (auto it = bindings.rbegin(); it != bindings.rend(); ++it)
        if (it->second && boundToRelationships(it->first, bindings))
            return it->first;
    return std::nullopt;
}

void addRelationshipIDAttribute(std::map<std::string, std::string> &attributes,
                                std::span<const std::string_view> scope, std::string_view id) {
    if (const std::optional<std::string> prefix = relationshipPrefix(scope)) {
        attributes.insert_or_assign(*prefix + ":id", std::string(id));
        return;
    }
    // Declaring r on the element itself also overrides an r that the scope gives to another
    // namespace. Entries already in the map under these two names are replaced.
    attributes.insert_or_assign("r:id", std::string(id));
    attributes.insert_or_assign("xmlns:r", std::string(documentRelationshipsNamespace));
}

std::string relsPartPath(std::string_view partName) {
    return dovevadaz::relationshipsPartPath(partName);
}

std::string resolvePartPath(std::string_view target, std::string_view sourcePartName) {
    return zedaridev::resolveRelationshipTarget(target, dovevadaz::partDirectory(sourcePartName));
}

std::vector<std::string> relationshipTargetPaths(const std::vector<XMLPiece> &relationships,
                                                 const std::vector<std::string> &partNames,
                                                 std::size_t sourceIndex) {
    assert(sourceIndex < partNames.size() && "the source part index must be valid");
    std::vector<std::string> paths;
    // Relationships without a Target are skipped, so positions in the result need not match
    // positions in the input.
    for (const XMLPiece &relationship : relationships)
        if (std::optional<std::string> target = relationship.attribute("Target"))
            paths.push_back(resolvePartPath(*target, partNames[sourceIndex]));
    return paths;
}

std::vector<XMLPiece> definedNamesLocalToSheet(const std::vector<XMLPiece> &definedNames,
                                               std::int64_t sheetIndex) {
    const std::string wanted = std::to_string(sheetIndex);
    std::vector<XMLPiece> local;
    // The comparison is textual: for sheet 2 the value "2" matches and "02" does not. A missing
    // attribute is an empty optional, which equals no string.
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
        // The whole local name is compared, so x:tableColumn is taken and tableColumns is not.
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
