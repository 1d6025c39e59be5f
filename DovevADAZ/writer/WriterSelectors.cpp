/*
 * Answers yes-or-no questions about sheets, fragments and relationships, gathers ids, paths and
 * links into lists, and renders three kinds of repeated element as text. The functions share no
 * state and leave the model untouched; the merge-cell appenders extend a string the caller owns.
 * Lists follow input order, except the theme and VBA paths, which pass through sortedTexts. Empty
 * input is no error: it gives false, an empty result or no value.
 */
#include "DovevADAZ/writer/WriterSelectors.h"

#include "DovevADAZ/writer/SharedStringTable.h"
#include "DovevADAZ/writer/WriterOrder.h"

#include <algorithm>

namespace dovevadaz {

using zedaridev::Cell;
using zedaridev::CellValue;
using zedaridev::Relationship;
using zedaridev::Sheet;
using zedaridev::XMLFragment;

// Both conditions have to hold on the same sheet: one marked unread without a foreignSheet does
// not count, nor does the reverse.
bool anySheetKeptVerbatim(std::span<const Sheet> sheets) {
    return std::any_of(sheets.begin(), sheets.end(), [](const Sheet &sheet) {
        return sheet.preserved->isUnread && sheet.preserved->foreignSheet.has_value();
    });
}

// The search ends at the first sheet that needs the table, so later sheets are not examined.
bool anySheetNeedsSharedStrings(std::span<const Sheet> sheets) {
    return std::any_of(sheets.begin(), sheets.end(), sheetNeedsSharedStrings);
}

std::vector<std::int64_t> structuredTableSourceIDs(std::span<const Sheet> sheets) {
    std::vector<std::int64_t> ids;
    for (const Sheet &sheet : sheets)
        for (const auto &table : *sheet.structuredTables)
            if (table.sourceID)
                ids.push_back(*table.sourceID);
    return ids;
}

// Ids are not made unique: two pivot tables whose caches have the same id contribute it twice.
std::vector<std::int64_t> pivotCacheIDs(std::span<const Sheet> sheets) {
    std::vector<std::int64_t> ids;
    for (const Sheet &sheet : sheets)
        for (const auto &table : *sheet.pivotTables)
            if (table.cache.cacheId)
                ids.push_back(*table.cache.cacheId);
    return ids;
}

bool fragmentsContainElement(const std::vector<XMLFragment> &fragments, std::string_view name) {
    return std::any_of(fragments.begin(), fragments.end(),
                       [&](const XMLFragment &fragment) { return fragment.element == name; });
}

// Returns a copy, so the result stays usable after the list changes or goes away.
std::optional<XMLFragment> firstExtLstFragment(const std::vector<XMLFragment> &fragments) {
    const auto found = std::find_if(fragments.begin(), fragments.end(), [](const auto &fragment) {
        return fragment.element == "extLst";
    });
    if (found == fragments.end())
        return std::nullopt;
    return *found;
}

bool hasInternalSheetMetadataRelationship(const std::vector<Relationship> &relationships) {
    return std::any_of(relationships.begin(), relationships.end(), [](const auto &relationship) {
        // A relationship without a target mode differs from "External" and so counts as internal,
        // which is the default in the packaging standard. Testing the type by its ending accepts
        // any namespace in front of it.
        return relationship.type.ends_with("/sheetMetadata")
               && relationship.targetMode != std::optional<std::string>("External");
    });
}

std::vector<std::string> relationshipIds(const std::vector<Relationship> &relationships) {
    std::vector<std::string> ids;
    ids.reserve(relationships.size());
    for (const Relationship &relationship : relationships)
        ids.push_back(relationship.id);
    return ids;
}

// The result can be shorter than the input and does not line up with it: "rId3", "custom", "rId10"
// gives 3, 10.
std::vector<std::int64_t> relationshipIdNumbers(const std::vector<Relationship> &relationships) {
    std::vector<std::int64_t> numbers;
    for (const Relationship &relationship : relationships)
        if (const auto number = relationship.idNumber())
            numbers.push_back(*number);
    return numbers;
}

std::optional<std::string>
keptThemePartPath(const std::map<std::string, zedaridev::OpaquePart> &parts) {
    std::vector<std::string> themes;
    for (const auto &entry : parts)
        if (entry.first.starts_with("xl/theme/"))
            themes.push_back(entry.first);
    if (themes.empty())
        return std::nullopt;
    // The map iterates in raw byte order, which can differ from text order for non-ASCII names,
    // hence the sort before taking the first. Calling front relies on the empty check above.
    return sortedTexts(std::move(themes)).front();
}

std::vector<std::string> vbaPartPaths(const std::map<std::string, zedaridev::OpaquePart> &parts) {
    std::vector<std::string> paths;
    for (const auto &entry : parts) {
        const std::string &path = entry.first;
        // The signature part needs its own test, because "vbaProjectSignature.bin" does not end
        // with "vbaProject.bin".
        if (path.ends_with("vbaProject.bin") || path.ends_with("vbaProjectSignature.bin")
            || path.ends_with("vbaData.xml"))
            paths.push_back(path);
    }
    return sortedTexts(std::move(paths));
}

// Appends copies, so the sheet parts keep their own lists. Paths that occur under two sheets are
// not merged.
std::vector<std::pair<std::string, zedaridev::ByteBuffer>>
sheetExtraParts(const std::vector<WorkbookWriter::SheetPart> &sheetParts) {
    std::vector<std::pair<std::string, zedaridev::ByteBuffer>> parts;
    for (const WorkbookWriter::SheetPart &sheetPart : sheetParts)
        parts.insert(parts.end(), sheetPart.parts.begin(), sheetPart.parts.end());
    return parts;
}

// A link carried by two runs appears twice, once per run.
std::vector<zedaridev::Hyperlink> runHyperlinks(const std::vector<zedaridev::TextRun> &runs) {
    std::vector<zedaridev::Hyperlink> links;
    for (const zedaridev::TextRun &run : runs)
        if (run.hyperlink)
            links.push_back(*run.hyperlink);
    return links;
}

// Copies the entries that remain and leaves the given map as it was. The keys come from a map, so
// emplace cannot meet a duplicate.
std::map<std::int64_t, zedaridev::ColumnDimension>
nonDefaultColumnDimensions(const std::map<std::int64_t, zedaridev::ColumnDimension> &dimensions) {
    std::map<std::int64_t, zedaridev::ColumnDimension> kept;
    for (const auto &[column, dimension] : dimensions)
        if (!dimension.isDefault())
            kept.emplace(column, dimension);
    return kept;
}

// Works as the column filter does, with rows as keys.
std::map<std::int64_t, zedaridev::RowDimension>
nonDefaultRowDimensions(const std::map<std::int64_t, zedaridev::RowDimension> &dimensions) {
    std::map<std::int64_t, zedaridev::RowDimension> kept;
    for (const auto &[row, dimension] : dimensions)
        if (!dimension.isDefault())
            kept.emplace(row, dimension);
    return kept;
}

namespace {

// The one place that spells the element, so the list form and the appended form cannot drift
// apart. The range text goes in unescaped and must therefore hold no XML special characters.
void appendMergeCellElement(std::string &out, const zedaridev::CellRange &range) {
    out += "<mergeCell ref=\"";
    out += range.description();
    out += "\"/>";
}

} // namespace

std::vector<std::string> mergeCellElements(const std::vector<zedaridev::CellRange> &ranges) {
    std::vector<std::string> texts;
    texts.reserve(ranges.size());
    // emplace_back returns the new empty string, which the helper fills in place without a
    // temporary.
    for (const zedaridev::CellRange &range : ranges)
        appendMergeCellElement(texts.emplace_back(), range);
    return texts;
}

// The reserved size is an estimate, not a limit. The fixed text takes 19 characters, which leaves
// 13 for the reference: "B2:D9" needs 24 in total, and longer references just make the string
// grow.
void appendMergeCellElements(std::string &out, const std::vector<zedaridev::CellRange> &ranges) {
    // "<mergeCell ref=" and "/>" with the quotes, and two short references.
    out.reserve(out.size() + ranges.size() * 32);
    for (const zedaridev::CellRange &range : ranges)
        appendMergeCellElement(out, range);
}

// Positions are written as given, neither sorted nor checked against the maximum, so a caller
// wanting ascending breaks sorts them first. The man attribute marks each break as set by hand
// rather than computed. Position 10 with maximum 16383 gives id 10 and max 16383.
std::vector<std::string> breakElements(const std::vector<std::int64_t> &positions,
                                       std::int64_t maximum) {
    std::vector<std::string> texts;
    texts.reserve(positions.size());
    for (const std::int64_t position : positions)
        texts.push_back("<brk id=\"" + std::to_string(position) + "\" max=\""
                        + std::to_string(maximum) + "\" man=\"1\"/>");
    return texts;
}

// The relationship id goes in unescaped, and the r prefix has to be bound by an enclosing element.
std::vector<std::string> pivotCacheElements(const std::vector<WorkbookWriter::CachePlan> &plans) {
    std::vector<std::string> texts;
    texts.reserve(plans.size());
    for (const WorkbookWriter::CachePlan &plan : plans)
        texts.push_back("<pivotCache cacheId=\"" + std::to_string(plan.cacheId) + "\" r:id=\""
                        + plan.relationshipId + "\"/>");
    return texts;
}

} // namespace dovevadaz
