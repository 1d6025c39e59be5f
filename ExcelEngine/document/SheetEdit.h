#pragma once

#include "ExcelEngine/package/PreservingZIP.h"
#include "ExcelEngine/xml/PreservingXML.h"
#include "ExcelEngine/xml/XMLPiece.h"
#include "ZedarIdev/support/ByteBuffer.h"
#include "ZedarIdev/support/UUID.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

/// The edits of a workbook's list of sheets and the package steps they are made of. Every sheet
/// edit works on the kept package: it edits the workbook part, its relationships and the content
/// types in place, adds or copies parts, writes the package and opens it again as the new
/// document, so that the model and every view come from the edited bytes.
namespace excelengine {

class ExcelDocument;

/// One change of the sheet list, applied with `ExcelDocument::applySheetEdit`. Positions are
/// 0-based positions in the workbook's sheet list (the order of its `sheet` elements).
struct SheetEdit {
    /// A new empty worksheet named `name`, inserted at `at` (clamped to the list).
    struct Add {
        std::string name;
        std::int64_t at = 0;
    };
    /// A copy of the sheet at `position`, with the parts it refers to, appended as last sheet.
    struct Duplicate {
        std::int64_t position = 0;
        std::string name;
    };
    /// A new name for the sheet at `position`; every reference to the sheet follows.
    struct Rename {
        std::int64_t position = 0;
        std::string name;
    };
    /// The new order: the sheet that stood at `order[i]` moves to position i.
    struct Reorder {
        std::vector<std::int64_t> order;
    };
    /// The sheets at these positions are removed, with the parts only they used; references to
    /// them become #REF!.
    struct Delete {
        std::set<std::int64_t> positions;
    };
    /// The sheets at these positions are shown (true) or hidden (false).
    struct Visibility {
        std::set<std::int64_t> positions;
        bool visible = true;
    };
    /// The tab colour of these sheets becomes the six hexadecimal digits RRGGBB of `hex`, or is
    /// cleared when there is none.
    struct Color {
        std::set<std::int64_t> positions;
        std::optional<std::string> hex;
    };

    std::variant<Add, Duplicate, Rename, Reorder, Delete, Visibility, Color> change;

    static SheetEdit add(std::string name, std::int64_t at) { return {Add{std::move(name), at}}; }
    static SheetEdit duplicate(std::int64_t position, std::string name) {
        return {Duplicate{position, std::move(name)}};
    }
    static SheetEdit rename(std::int64_t position, std::string name) {
        return {Rename{position, std::move(name)}};
    }
    static SheetEdit reorder(std::vector<std::int64_t> order) { return {Reorder{std::move(order)}}; }
    static SheetEdit remove(std::set<std::int64_t> positions) {
        return {Delete{std::move(positions)}};
    }
    static SheetEdit visibility(std::set<std::int64_t> positions, bool visible) {
        return {Visibility{std::move(positions), visible}};
    }
    static SheetEdit color(std::set<std::int64_t> positions, std::optional<std::string> hex) {
        return {Color{std::move(positions), std::move(hex)}};
    }
};

/// What a sheet edit takes from outside the document. The defaults are the real sources; tests
/// replace them to get fixed relationship identifiers or a failing reopen.
struct SheetEditSources {
    /// A fresh UUID for each new relationship identifier; `UUID::random` when empty.
    std::function<zedaridev::UUID()> uuid;
    /// Opens the written package as the new document; `ExcelDocument::initFromPackage` when
    /// empty.
    std::function<ExcelDocument(zedaridev::ByteBuffer)> reopen;
};

/// The sentence of a position outside the sheet list.
inline constexpr std::string_view missingSheetSentence = "The selected sheet does not exist.";
/// The sentence of a refused sheet name.
inline constexpr std::string_view sheetNameSentence =
    "Use a unique sheet name of 1–31 characters without : \\ / ? * [ or ].";

/// Fails with `invalidInput` "The selected sheet does not exist." when `positions` is empty or
/// holds a position that is negative or not below `count`.
void validateSheetIndexes(const std::set<std::int64_t> &positions, std::size_t count);

/// Fails with `invalidInput` and the sheet name sentence when `name` is empty, holds one of
/// \ * ? : / [ ], is longer than 31 user-perceived characters, holds a control character,
/// U+FFFE or U+FFFF (which XML cannot carry), or equals, ignoring case, the decoded `name` of an
/// entry of `entries` other than the one at `exceptedPosition`.
void validateSheetName(std::string_view name, const std::vector<XMLPiece> &entries,
                       std::optional<std::size_t> exceptedPosition = std::nullopt);

/// The first of base + "_copy" + i + "." + extension (i = 1, 2, ...) that names no entry of
/// `package` and is not in `taken`; a path without extension gets no trailing dot.
/// "xl/worksheets/sheet1.xml" gives "xl/worksheets/sheet1_copy1.xml".
std::string uniqueCopyPartPath(std::string_view path, const PreservingZIP &package,
                               const std::unordered_map<std::string, std::size_t> &taken = {});

/// Copies the part `path` under a new name together with every part it reaches through internal
/// relationships, each copied once (`copyMap`, source to new path, remembers them and ends
/// cycles), with content-type overrides for the copies whose source has one. Gives the new path
/// of `path`. Parts are named and copied in the order a depth-first walk of the relationships
/// meets them, on an explicit stack, so a relationship chain as long as the package cannot
/// exhaust the call stack. A missing part fails with the package's read error.
std::string copyPartWithRelationships(std::string_view path,
                                      std::unordered_map<std::string, std::string> &copyMap,
                                      PreservingZIP &package, PreservingXML &contentTypes);

/// The given parts, every internal part reachable from them through relationships, and the
/// relationships parts met on the way. The empty path stands for the package root, whose
/// relationships are "_rels/.rels". Relationships parts are read from `package` and parsed;
/// parts that are named but absent are in the result all the same. Walks on an explicit list.
std::set<std::string> reachableParts(const PreservingZIP &package, std::vector<std::string> paths);

/// Removes, from the first `Types` element, every entry whose PartName without its leading "/"
/// characters (a PartName written without one matches all the same) is in `removedParts`.
void editFirstContentTypeByPartName(XMLPiece &root, const std::set<std::string> &removedParts);

/// Calls `replacement` with the resolved target (against `ownerPath`) of every `Relationship` of
/// the tree, in document order, whose TargetMode is not "External" and that has a Target; when it
/// gives a path, Target becomes "/" + that path. Other relationships stay as written.
void visitInternalRelationshipTargets(
    XMLPiece &root, std::string_view ownerPath,
    const std::function<std::optional<std::string>(const std::string &)> &replacement);

/// On a `Types` element: appends an Override with `contentType` and PartName "/" + `path`, in
/// that order, as its last child, unless a direct child's decoded PartName is already "/" +
/// `path` (an existing content type is never replaced).
void setContentTypeOverride(XMLPiece &types, std::string_view path, std::string_view contentType);
/// `setContentTypeOverride` on the first `Types` element of the tree.
void editFirstAddContentTypeOverride(XMLPiece &root, std::string_view path,
                                     std::string_view contentType);
/// Appends a relationship `id` of `type` with the target "/" + `path` to the first
/// `Relationships` element of the tree; `invalidPackage` "A relationships part has no
/// relationship list, so nothing can be added to it." when there is none.
void editFirstAppendRelationship(XMLPiece &root, std::string_view id, std::string_view type,
                                 std::string_view path);
/// Removes, from the first `Types` element, every entry whose ContentType mentions calcChain.
void editFirstContentTypes(XMLPiece &root);
/// Gives every `workbookView` activeTab = `firstVisible` and firstSheet = "0".
void editAllFixActiveTab(XMLPiece &root, std::size_t firstVisible);
/// Asks every `calcPr` for a full calculation on load and resets its calcId.
void editAllCalcProperties(XMLPiece &root);
/// Sets (`rgb` = "FF" + `hex` in upper case) or, without `hex`, clears the tab colour of the first
/// `worksheet` element, creating its `sheetPr` when it has none.
void editFirstSetTabColor(XMLPiece &root, const std::optional<std::string> &hex);
/// On a `sheetPr` element: removes every `tabColor` child and, with `hex`, inserts a new one first.
void editFirstTabColor(XMLPiece &sheetProperties, const std::optional<std::string> &hex);

} // namespace excelengine
