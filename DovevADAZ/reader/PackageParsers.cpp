/*
 * Collects what the small navigation parts of a package hold into plain lists and maps, and turns
 * optional attribute text into typed optionals. Each handler fills its public members while the
 * SAX driver runs, so they are complete only after the parse. The handlers keep no depth or parent
 * state: an element is recognised by its name wherever it occurs. readRelationships runs
 * RelsParser over one archive part and moves the list out, and firstRelationshipOfType searches
 * such a list.
 */
#include "DovevADAZ/reader/PackageParsers.h"

#include "DovevADAZ/reader/AttributeParsing.h"
#include "ZedarIdev/xml/SAXDriver.h"
#include "ZedarIdev/zip/ZipArchive.h"

#include <exception>

namespace dovevadaz {

using zedaridev::Relationship;
using zedaridev::SAXAttributes;

std::string asciiLowercased(std::string_view text) {
    std::string lower(text);
    // Only ASCII letters are touched, so the result does not depend on the locale and multi-byte
    // UTF-8 characters stay intact.
    for (char &c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

std::optional<zedaridev::SAXAttribute> idAttributeEntry(const SAXAttributes &attributes) noexcept {
    // The colon is part of the match: "rel:id" is found, a plain "id" is not.
    for (const zedaridev::SAXAttribute &attribute : attributes)
        if (attribute.name.ends_with(":id"))
            return attribute;
    return std::nullopt;
}

std::optional<bool> parseOptionalBooleanAttribute(std::optional<std::string_view> text) noexcept {
    if (!text)
        return std::nullopt;
    // The comparison is exact, so "TRUE" reads as false, which callers can tell from the none of
    // an absent attribute.
    return *text == "1" || *text == "true";
}

std::optional<zedaridev::CellRef> parseOptionalCellRef(std::optional<std::string_view> text) {
    if (!text)
        return std::nullopt;
    return zedaridev::CellRef::parse(*text);
}

std::optional<zedaridev::SheetView::Kind>
sheetViewKindFromText(std::optional<std::string_view> text) noexcept {
    if (!text)
        return std::nullopt;
    return zedaridev::SheetView::kindFromString(*text);
}

std::optional<double> parseOptionalDouble(std::optional<std::string_view> text) noexcept {
    return decimalAttribute(text);
}

void RelsParser::didStartElement(std::string_view name, const SAXAttributes &attributes) {
    if (name != "Relationship")
        return;
    const std::optional<std::string_view> id = attributes.value("Id");
    const std::optional<std::string_view> type = attributes.value("Type");
    const std::optional<std::string_view> target = attributes.value("Target");
    if (!id || !type || !target)
        return;
    Relationship relationship;
    relationship.id = *id;
    relationship.type = *type;
    relationship.target = *target;
    if (const std::optional<std::string_view> mode = attributes.value("TargetMode"))
        relationship.targetMode = std::string(*mode);
    rels.push_back(std::move(relationship));
}

void ContentTypesParser::didStartElement(std::string_view name, const SAXAttributes &attributes) {
    // Both kinds of entry need a content type, so it is checked before the name.
    const std::optional<std::string_view> contentType = attributes.value("ContentType");
    if (!contentType)
        return;
    if (name == "Default") {
        if (const std::optional<std::string_view> extension = attributes.value("Extension")) {
            // Keys are stored lowered, so a lookup must lower its extension too: "PNG" is found
            // under "png".
            defaults.insert_or_assign(asciiLowercased(*extension), std::string(*contentType));
        }
    } else if (name == "Override") {
        if (std::optional<std::string_view> part = attributes.value("PartName")) {
            // One slash at most is removed: "/xl/workbook.xml" becomes "xl/workbook.xml". The case
            // of the name is kept, unlike that of an extension.
            if (part->starts_with('/'))
                part->remove_prefix(1);
            overrides.insert_or_assign(std::string(*part), std::string(*contentType));
        }
    }
}

void ExternalLinkParser::didStartElement(std::string_view name, const SAXAttributes &attributes) {
    if (name == "externalBook") {
        // An exact "r:id" wins even when another "...:id" attribute comes first. An externalBook
        // with neither clears the id left by an earlier one.
        if (const std::optional<std::string_view> id = attributes.value("r:id"))
            bookRelID = std::string(*id);
        else if (const std::optional<zedaridev::SAXAttribute> other = idAttributeEntry(attributes))
            bookRelID = std::string(other->value);
        else
            bookRelID.reset();
    } else if (name == "sheetName") {
        if (const std::optional<std::string_view> value = attributes.value("val"))
            sheetNames.emplace_back(*value);
    }
}

std::vector<Relationship> readRelationships(const zedaridev::ZipArchive &archive,
                                            const std::string &path) {
    try {
        if (!archive.contains(path))
            return {};
        const zedaridev::ByteBuffer bytes = archive.read(path);
        // The parser lives inside the try block, so a parse that fails midway gives an empty list,
        // not the entries collected so far.
        RelsParser parser;
        zedaridev::SAXDriver::parseData(bytes.span(), path, parser);
        // A member of a local object is not moved implicitly on return; without std::move the list
        // would be copied.
        return std::move(parser.rels);
    } catch (const std::exception &) {
        // A relationships part that cannot be read is a part without relationships.
        return {};
    }
}

const Relationship *firstRelationshipOfType(const std::vector<Relationship> &relationships,
                                            std::string_view suffix) noexcept {
    // Matching the end of the type lets one suffix such as "/styles" find types whose leading URI
    // differs. The pointer refers into the caller's vector and is valid only while that vector is
    // unchanged.
    for (const Relationship &relationship : relationships)
        if (relationship.type.ends_with(suffix))
            return &relationship;
    return nullptr;
}

} // namespace dovevadaz
