/*
 * Resolves the numbers that cells carry as metadata into facts about dynamic arrays.
 * `readCellMetadata` finds the part through the workbook relationships and streams it through a
 * `MetadataParser`, which keeps a stack of open elements and collects type names, future blocks
 * and cell blocks separately. Only after the parse does `dynamicArraySets` join the three, so
 * their order in the part does not matter. The resulting sets then go to the workbook's store and
 * the tables, where array-formula anchors become origins. The sheets must already be read, because
 * the anchors and the cells' metadata texts come from their tables.
 */
#include "DovevADAZ/reader/DynamicArrayMetadata.h"

#include "DovevADAZ/reader/PackageParsers.h"
#include "DovevADAZ/reader/WorkbookReadPipeline.h"
#include "DovevADAZ/writer/PackageNamespaces.h"
#include "ZedarIdev/cells/MetadataSourceIdentity.h"
#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/support/NumberText.h"
#include "ZedarIdev/support/OperationCancellation.h"
#include "ZedarIdev/xml/SAXDriver.h"
#include "ZedarIdev/zip/ZipArchive.h"

#include <algorithm>

namespace dovevadaz {

using zedaridev::ConversionWarning;
using zedaridev::SAXAttributes;

namespace {

constexpr std::string_view dynamicArrayNamespace =
    "http://schemas.microsoft.com/office/spreadsheetml/2017/dynamicarray";
constexpr std::string_view dynamicArrayExtensionURI = "{bdbb8cdc-fa1e-496e-a857-3c3f30c029c3}";
constexpr std::string_view dynamicArrayTypeName = "XLDAPR";

// The colon is required for a prefixed declaration: "xmlns:a" counts, while "xmlnsa" is an
// ordinary attribute.
bool isNamespaceDeclaration(std::string_view name) {
    return name == "xmlns" || name.starts_with("xmlns:");
}

/// True when every attribute but the namespace declarations is one of `allowed`.
bool hasOnlyAttributes(const SAXAttributes &attributes,
                       std::initializer_list<std::string_view> allowed) {
    return std::all_of(attributes.begin(), attributes.end(), [&](const auto &attribute) {
        return isNamespaceDeclaration(attribute.name)
               || std::find(allowed.begin(), allowed.end(), attribute.name) != allowed.end();
    });
}

// Kind and subject are fixed, so callers vary only place, preservation and text. A null sheet and
// location mean the warning concerns the whole workbook rather than one cell.
ConversionWarning cellMetadataWarning(std::optional<std::string> sheet,
                                      std::optional<zedaridev::CellRef> location,
                                      std::optional<std::string> part,
                                      ConversionWarning::Preservation preservation,
                                      std::string message) {
    ConversionWarning warning;
    warning.kind = ConversionWarning::Kind::degraded;
    warning.subject = ConversionWarning::Subject::formulas;
    warning.sheet = std::move(sheet);
    warning.location = location;
    warning.message = std::move(message);
    warning.context = ConversionWarning::Context{ConversionWarning::Code::dynamicArrayMetadata(),
                                                 std::move(part), std::nullopt, preservation};
    return warning;
}

} // namespace

DynamicArrayMetadata::MetadataParser::MetadataParser(std::string part)
    : m_part(std::move(part)) {}

// The pointer refers into `m_bindings`, so it holds only until a binding is added or removed. Null
// means the prefix is not declared by any open element.
const std::string *
DynamicArrayMetadata::MetadataParser::namespaceOf(std::string_view prefix) const {
    // Bindings are stored outermost first, so searching from the back lets an inner redeclaration
    // of a prefix win.
    for (auto it = m_bindings.rbegin(); it != m_bindings.rend(); ++it)
        if (it->prefix == prefix)
            return &it->uri;
    return nullptr;
}

void DynamicArrayMetadata::MetadataParser::didStartElement(std::string_view name,
                                                           const SAXAttributes &attributes) {
    if (m_failed)
        return;
    // With 256 elements open, the next start fails before anything is pushed. `m_failed` then
    // makes later start and end callbacks do nothing, so the stack is never popped for an element
    // it does not hold.
    if (m_stack.size() >= maximumDepth) {
        m_failed = true;
        zedaridev::SAXDriver::fail(*this,
                                   zedaridev::SheetError::malformedPart(
                                       m_part, "cell metadata nesting exceeds 256 elements"));
        return;
    }

    const std::size_t depth = m_stack.size() + 1;
    // An element's own declarations must be bound before its name is resolved, since it may
    // declare the very prefix it uses. The depth stored with them lets `didEndElement` drop them
    // again.
    for (const zedaridev::SAXAttribute &attribute : attributes) {
        if (attribute.name == "xmlns")
            m_bindings.push_back({depth, std::string(), std::string(attribute.value)});
        else if (attribute.name.starts_with("xmlns:"))
            m_bindings.push_back(
                {depth, std::string(attribute.name.substr(6)), std::string(attribute.value)});
    }
    const std::string_view qualified = driver() ? driver()->currentQualifiedName() : name;
    // A name without a colon looks up the empty prefix, which is how a plain `xmlns` declaration
    // is stored.
    const std::size_t colon = qualified.find(':');
    const std::string *uri = namespaceOf(
        colon == std::string_view::npos ? std::string_view() : qualified.substr(0, colon));
    const bool main = uri && *uri == namespaces::spreadsheetMain;
    const bool dynamicArray = uri && *uri == dynamicArrayNamespace;

    // This is a copy, not a reference, because the push below may reallocate the stack.
    const std::string parent = m_stack.empty() ? std::string() : m_stack.back();
    // A foreign element still takes a place, which keeps depths right, but "?" matches none of the
    // names the rules ask for as a parent.
    m_stack.push_back(main ? std::string(name) : std::string("?"));
    // Under any other root nothing is collected, although the stack is still kept so that end tags
    // balance.
    if (m_stack.front() != "metadata")
        return;

    // A type without a name is stored as an empty string, because records refer to types by
    // position and skipping one would shift all later numbers.
    if (main && name == "metadataType" && parent == "metadataTypes" && depth == 3) {
        m_types.emplace_back(attributes.value("name").value_or(std::string_view()));
        return;
    }
    // Without a name there is no key to file the list under, so `didEndElement` leaves its blocks
    // out of `m_future`.
    if (main && name == "futureMetadata" && parent == "metadata" && depth == 2) {
        const std::optional<std::string_view> futureName = attributes.value("name");
        m_futureName =
            futureName ? std::optional<std::string>(*futureName) : std::optional<std::string>();
        m_futureBlocks.clear();
        return;
    }
    // A new block starts as not recognized and becomes so only through a readable properties
    // element. Attributes on the `bk` itself already make it impure.
    if (main && name == "bk" && parent == "futureMetadata" && depth == 3) {
        m_futureBlock = FutureBlock{false, hasOnlyAttributes(attributes, {}), false, 0};
    } else if (m_futureBlock) {
        // The properties element keeps its name although it is foreign. Other foreign elements
        // arrive as "?", match no rule and so make the block impure.
        if (dynamicArray && name == "dynamicArrayProperties")
            futureRule("dynamicArrayProperties", main, parent, depth, attributes);
        else
            futureRule(main ? name : std::string_view("?"), main, parent, depth, attributes);
    }
    // Elements of a future block get here too, but without effect, because `m_cellBlock` is set
    // only between the start and end of a `bk` in `cellMetadata`.
    cellRule(main ? name : std::string_view("?"), main, parent, depth, attributes);
}

void DynamicArrayMetadata::MetadataParser::futureRule(std::string_view name, bool main,
                                                      std::string_view parent, std::size_t depth,
                                                      const SAXAttributes &attributes) {
    FutureBlock &block = *m_futureBlock;
    if (main && name == "extLst" && parent == "bk" && depth == 4)
        return;
    if (main && name == "ext" && parent == "extLst" && depth == 5) {
        const std::optional<std::string_view> uri = attributes.value("uri");
        // The constant is in lower case, so lowercasing the attribute makes the comparison ignore
        // case.
        m_extensionIsDynamic = uri && asciiLowercased(*uri) == dynamicArrayExtensionURI;
        if (!m_extensionIsDynamic || !hasOnlyAttributes(attributes, {"uri"}))
            block.pure = false;
        return;
    }
    // `main` is false here: the properties live in their own namespace.
    if (!main && name == "dynamicArrayProperties" && parent == "ext" && depth == 6
        && m_extensionIsDynamic) {
        block.propertiesCount += 1;
        const std::optional<std::string_view> dynamic = attributes.value("fDynamic");
        // Exactly one properties element may occur: a second raises the count to 2 and withdraws
        // recognition. A missing `fDynamic` is readable and means not dynamic, whereas a text such
        // as "yes" leaves the block unrecognized.
        block.recognized = block.propertiesCount == 1
                           && (!dynamic || *dynamic == "0" || *dynamic == "1" || *dynamic == "true"
                               || *dynamic == "false");
        block.dynamic = dynamic && (*dynamic == "1" || *dynamic == "true");
        const std::optional<std::string_view> collapsed = attributes.value("fCollapsed");
        // A collapsed array can still be dynamic; `fCollapsed` of "1" costs the block only its
        // purity.
        if (!hasOnlyAttributes(attributes, {"fDynamic", "fCollapsed"})
            || (collapsed && *collapsed != "0" && *collapsed != "false"))
            block.pure = false;
        return;
    }
    // Whatever no rule above accepted costs purity, not recognition, so a dynamic marker beside
    // unknown content still counts.
    block.pure = false;
}

void DynamicArrayMetadata::MetadataParser::cellRule(std::string_view name, bool main,
                                                    std::string_view parent, std::size_t depth,
                                                    const SAXAttributes &attributes) {
    if (main && name == "bk" && parent == "cellMetadata" && depth == 3) {
        m_cellBlock = Block{{}, hasOnlyAttributes(attributes, {})};
        return;
    }
    if (!m_cellBlock)
        return;
    // Unexpected content inside the block is noted as impurity, and the records around it are
    // still collected.
    if (!(main && name == "rc" && parent == "bk" && depth == 4)) {
        m_cellBlock->pure = false;
        return;
    }
    const std::optional<std::string_view> typeText = attributes.value("t");
    const std::optional<std::string_view> valueText = attributes.value("v");
    const std::optional<long long> type =
        typeText ? zedaridev::parseInteger(*typeText) : std::nullopt;
    const std::optional<long long> value =
        valueText ? zedaridev::parseInteger(*valueText) : std::nullopt;
    // An unreadable record is dropped but its block stays in the list, so the numbers of later
    // blocks do not move. The upper limits of both numbers are checked in `dynamicArraySets`, once
    // all lists are complete.
    if (!type || !value || *value < 0) {
        m_cellBlock->pure = false;
        return;
    }
    m_cellBlock->records.push_back({*type, *value});
    if (!hasOnlyAttributes(attributes, {"t", "v"}))
        m_cellBlock->pure = false;
}

void DynamicArrayMetadata::MetadataParser::didEndElement(std::string_view) {
    if (m_failed || m_stack.empty())
        return;
    // The size before the pop equals the depth `didStartElement` gave this element, so it also
    // identifies the bindings to remove.
    const std::size_t depth = m_stack.size();
    const std::string &name = m_stack.back();
    if (name != "?") {
        const std::string_view parent =
            depth >= 2 ? std::string_view(m_stack[depth - 2]) : std::string_view();
        if (name == "bk" && parent == "futureMetadata" && depth == 3 && m_futureBlock) {
            m_futureBlocks.push_back(*m_futureBlock);
            m_futureBlock.reset();
        } else if (name == "futureMetadata" && depth == 2 && m_futureName) {
            // A later list of the same name replaces the earlier one instead of extending it.
            m_future[*m_futureName] = std::move(m_futureBlocks);
            m_futureBlocks.clear();
            m_futureName.reset();
        } else if (name == "bk" && parent == "cellMetadata" && depth == 3 && m_cellBlock) {
            m_blocks.push_back(std::move(*m_cellBlock));
            m_cellBlock.reset();
        } else if (name == "ext") {
            m_extensionIsDynamic = false;
        }
    }
    m_stack.pop_back();
    // Bindings are added in order of depth, so those of the closing element are all at the end.
    while (!m_bindings.empty() && m_bindings.back().depth == depth)
        m_bindings.pop_back();
}

// Follows each record through both lists. For a first block holding `t` 1 and `v` 0, `i` is 0 and
// the index is 1; `m_types[0]` must be "XLDAPR", and entry 0 of that future list decides which
// sets receive 1. Records that lead nowhere are skipped, so one good record is enough for
// recognition.
DynamicArrayMetadata::Sets DynamicArrayMetadata::MetadataParser::dynamicArraySets() const {
    Sets sets;
    for (std::size_t i = 0; i < m_blocks.size(); ++i) {
        const Block &block = m_blocks[i];
        const auto index = static_cast<std::int64_t>(i + 1);
        for (const Record &record : block.records) {
            if (record.type < 1 || record.type > static_cast<std::int64_t>(m_types.size()))
                continue;
            const std::string &typeName = m_types[static_cast<std::size_t>(record.type - 1)];
            if (typeName != dynamicArrayTypeName)
                continue;
            const auto list = m_future.find(typeName);
            if (list == m_future.end() || record.value < 0
                || record.value >= static_cast<std::int64_t>(list->second.size()))
                continue;
            const FutureBlock &future = list->second[static_cast<std::size_t>(record.value)];
            if (!future.recognized)
                continue;
            sets.recognized.insert(index);
            if (future.dynamic) {
                sets.dynamic.insert(index);
                // Purity needs all three: a cell block without extras, a single record in it, and
                // a future block without extras.
                if (block.pure && block.records.size() == 1 && future.pure)
                    sets.pure.insert(index);
            }
        }
    }
    return sets;
}

void DynamicArrayMetadata::readCellMetadata(WorkbookRead &read) {
    zedaridev::Workbook &workbook = read.workbook;
    const std::size_t sheetCount = workbook.sheets.size();
    const auto hasEntries = [&](std::size_t i) {
        return !workbook.sheets[i].primaryTable().xlsxCellMetadata().empty();
    };

    bool anyEntries = false;
    for (std::size_t i = 0; i < sheetCount && !anyEntries; ++i)
        anyEntries = hasEntries(i);
    if (anyEntries) {
        // One identity is shared by the workbook's store and every table with entries. It is set
        // before the part is looked for, so it is there even when the part is missing or
        // unreadable.
        const zedaridev::MetadataSourceIdentity identity =
            zedaridev::MetadataSourceIdentity::fresh();
        workbook.preserved.write().cellMetadataSourceID = identity;
        for (std::size_t i = 0; i < sheetCount; ++i)
            if (hasEntries(i))
                workbook.sheets.modify(i, [&](zedaridev::Sheet &sheet) {
                    sheet.primaryTableForWriting().xlsxCellMetadataSourceID = identity;
                });
    }

    const auto relationship =
        std::find_if(read.workbookRelationships.begin(), read.workbookRelationships.end(),
                     [](const zedaridev::Relationship &r) {
                         return r.type.ends_with("/sheetMetadata") && r.targetMode != "External";
                     });
    // A missing relationship matters only if some cell refers to metadata; otherwise the workbook
    // simply has none and no warning is given.
    if (relationship == read.workbookRelationships.end()) {
        if (anyEntries)
            read.warnings.push_back(cellMetadataWarning(
                std::nullopt, std::nullopt, std::nullopt,
                ConversionWarning::Preservation::notPreserved,
                "cell or value metadata has no internal workbook relationship; its indices "
                "cannot be retained on write"));
        return;
    }
    const std::string path = read.workbookTarget(*relationship);
    // Stored before the read, so the path is known even if parsing fails below.
    workbook.preserved.write().cellMetadataPath = path;

    const bool preserving = read.options.preservesUnknownParts;
    MetadataParser parser(path);
    try {
        const zedaridev::ByteBuffer bytes = read.archive->read(path);
        zedaridev::SAXDriver::parseData(bytes.span(), path, parser);
    } catch (const zedaridev::OperationCancelled &) {
        // This handler must come before the catch-all, which would otherwise turn a cancellation
        // into a warning.
        throw;
    } catch (...) {
        read.warnings.push_back(cellMetadataWarning(
            std::nullopt, std::nullopt, path,
            preserving && read.archive->contains(path)
                ? ConversionWarning::Preservation::preserved
                : ConversionWarning::Preservation::notPreserved,
            "cell metadata could not be read; array kinds are unknown and source metadata is "
            "retained only when unknown-part preservation is enabled"));
        return;
    }

    const Sets sets = parser.dynamicArraySets();
    {
        zedaridev::PreservationStore &store = workbook.preserved.write();
        store.dynamicArrayMetadataIndices = {sets.dynamic.begin(), sets.dynamic.end()};
        store.pureDynamicArrayMetadataIndices = {sets.pure.begin(), sets.pure.end()};
    }
    const std::set<std::int64_t> pure(sets.pure.begin(), sets.pure.end());
    for (std::size_t i = 0; i < sheetCount; ++i) {
        workbook.sheets.modify(i, [&](zedaridev::Sheet &sheet) {
            zedaridev::Table &table = sheet.primaryTableForWriting();
            // Set before the check for entries, so tables without any cell metadata receive the
            // pure numbers too.
            table.xlsxPureDynamicMetadataIndicesForWriting() = pure;
            const auto &entries = table.xlsxCellMetadata();
            if (entries.empty())
                return;
            std::set<zedaridev::CellRef> origins = table.dynamicArrayOrigins();
            for (const auto &[anchor, range] : table.arrayFormulas()) {
                const auto entry = entries.find(anchor);
                // An array formula whose anchor has no cell metadata text is passed over without a
                // warning.
                if (entry == entries.end() || !entry->second.cell)
                    continue;
                const std::optional<long long> n = zedaridev::parseInteger(*entry->second.cell);
                // A recognized block settles the kind either way: with text "1", the anchor
                // becomes an origin if 1 is dynamic and otherwise stays an ordinary array. Text
                // that is no number, or names an unrecognized block, leads to the warning.
                if (n && sets.recognized.contains(*n)) {
                    if (sets.dynamic.contains(*n))
                        origins.insert(anchor);
                    continue;
                }
                read.warnings.push_back(cellMetadataWarning(
                    sheet.name, anchor, path,
                    preserving ? ConversionWarning::Preservation::preserved
                               : ConversionWarning::Preservation::notPreserved,
                    "the array's cell metadata could not establish its kind; its range is "
                    "read without a dynamic-origin marker"));
            }
            // Origins are only ever added to the copy, so an equal size means nothing changed and
            // the table need not be written.
            if (origins.size() != table.dynamicArrayOrigins().size())
                table.setDynamicArrayOrigins(std::move(origins));
        });
    }
}

} // namespace dovevadaz
