#pragma once

#include "ZedarIdev/cells/CellRef.h"
#include "ZedarIdev/preservation/Relationship.h"
#include "ZedarIdev/sheet/SheetView.h"
#include "ZedarIdev/xml/SAXHandler.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zedaridev {
class ZipArchive;
}

/// The readers of the small parts through which a package is navigated: relationships parts,
/// the content types part and external link parts. Each is an event handler for one parse that
/// reacts to start elements only; names are compared exactly as the XML reader reports them.

namespace dovevadaz {

/// A relationships part: every "Relationship" with "Id", "Type" and "Target", in document order.
class RelsParser final : public zedaridev::SAXHandler {
public:
    std::vector<zedaridev::Relationship> rels;

    void didStartElement(std::string_view name,
                         const zedaridev::SAXAttributes &attributes) override;
    void foundCharacters(std::string_view) override {}
    void didEndElement(std::string_view) override {}
};

/// The content types part: defaults by lower-cased extension, overrides by part name without
/// its leading "/". A later entry for the same key replaces an earlier one.
class ContentTypesParser final : public zedaridev::SAXHandler {
public:
    std::map<std::string, std::string> defaults;
    std::map<std::string, std::string> overrides;

    void didStartElement(std::string_view name,
                         const zedaridev::SAXAttributes &attributes) override;
    void foundCharacters(std::string_view) override {}
    void didEndElement(std::string_view) override {}
};

/// An external link part: the linked workbook's sheet names and the relationship id of the
/// workbook itself ("r:id", else any attribute named "...:id"; each externalBook replaces it).
class ExternalLinkParser final : public zedaridev::SAXHandler {
public:
    std::vector<std::string> sheetNames;
    std::optional<std::string> bookRelID;

    void didStartElement(std::string_view name,
                         const zedaridev::SAXAttributes &attributes) override;
    void foundCharacters(std::string_view) override {}
    void didEndElement(std::string_view) override {}
};

/// The text with A to Z lowered; other bytes unchanged (for file texts matched without case).
std::string asciiLowercased(std::string_view text);

/// The first attribute, in document order, whose name ends with ":id" (the relationship id of
/// an element that has no "r:id" but writes its prefix otherwise).
[[nodiscard]] std::optional<zedaridev::SAXAttribute>
idAttributeEntry(const zedaridev::SAXAttributes &attributes) noexcept;

/// The attribute readings of the worksheet's settings: absent attributes give none.
/// "1" and "true" are true, any other present text false.
[[nodiscard]] std::optional<bool>
parseOptionalBooleanAttribute(std::optional<std::string_view> text) noexcept;
/// An A1 cell reference; none when it does not parse.
[[nodiscard]] std::optional<zedaridev::CellRef>
parseOptionalCellRef(std::optional<std::string_view> text);
/// "normal", "pageLayout" or "pageBreakPreview"; none for any other text.
[[nodiscard]] std::optional<zedaridev::SheetView::Kind>
sheetViewKindFromText(std::optional<std::string_view> text) noexcept;
/// A decimal number by the readers' number rule; none for empty or malformed text.
[[nodiscard]] std::optional<double>
parseOptionalDouble(std::optional<std::string_view> text) noexcept;

/// The relationships of the part at `path`, read and parsed from `archive`. A missing,
/// unreadable or malformed relationships part counts as no relationships, never as an error.
std::vector<zedaridev::Relationship> readRelationships(const zedaridev::ZipArchive &archive,
                                                       const std::string &path);

/// The first relationship whose type ends with `suffix`, in part order.
const zedaridev::Relationship *
firstRelationshipOfType(const std::vector<zedaridev::Relationship> &relationships,
                        std::string_view suffix) noexcept;

} // namespace dovevadaz
