#include "ZedarIdev/preservation/PreservationStore.h"

#include "ZedarIdev/preservation/SheetPreservation.h"
#include "ZedarIdev/support/FieldHash.h"
#include "ZedarIdev/zip/PartNames.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <string_view>
#include <unordered_set>

namespace zedaridev {

bool PreservationStore::isEmpty() const noexcept {
    return parts.empty() && workbookFragments.empty() && styleFragments.empty();
}

bool PreservationStore::hasVBAProject() const noexcept {
    return std::any_of(parts.begin(), parts.end(),
                       [](const auto &entry) { return entry.first.ends_with("vbaProject.bin"); });
}

std::vector<std::string> PreservationStore::partPaths() const {
    std::vector<std::string> paths;
    paths.reserve(parts.size());
    for (const auto &entry : parts)
        paths.push_back(entry.first);
    return paths;
}

std::map<std::string, ByteBuffer> PreservationStore::partData() const {
    std::map<std::string, ByteBuffer> data;
    for (const auto &[path, part] : parts)
        data.emplace_hint(data.end(), path, part.contents());
    return data;
}

void PreservationStore::setPartData(const std::map<std::string, ByteBuffer> &data) {
    std::map<std::string, OpaquePart> rebuilt;
    for (const auto &[path, content] : data) {
        if (content.empty()) {
            const auto kept = parts.find(path);
            if (kept != parts.end() && kept->second.isDamaged()) {
                rebuilt.emplace_hint(rebuilt.end(), path, kept->second);
                continue;
            }
        }
        rebuilt.emplace_hint(rebuilt.end(), path, OpaquePart::bytes(content));
    }
    parts = std::move(rebuilt);
}

std::map<PreservedPartKind, std::int64_t>
PreservationStore::partCounts(std::span<const SheetPreservation *const> sheets,
                              bool themeIsModelled) const {
    std::unordered_set<std::string> covered;
    std::map<PreservedPartKind, std::int64_t> counts;
    for (const SheetPreservation *sheet : sheets) {
        assert(sheet && "a sheet's preservation record passed as null");
        if (sheet->drawingPath)
            covered.insert(*sheet->drawingPath);
        covered.insert(sheet->drawingParts.begin(), sheet->drawingParts.end());
        // The note and comment parts a sheet with notes owns are written from the model.
        if ((!sheet->comments.empty() || !sheet->threads.empty()) && sheet->partPath) {
            const std::string_view partPath = *sheet->partPath;
            const std::size_t slash = partPath.rfind('/');
            const std::string_view base =
                slash == std::string_view::npos ? std::string_view() : partPath.substr(0, slash);
            for (const Relationship &relationship : sheet->relationships) {
                const std::string_view type = relationship.type;
                if (type.ends_with("/vmlDrawing") || type.ends_with("/comments")
                    || type.ends_with("/threadedComment"))
                    covered.insert(resolveRelationshipTarget(relationship.target, base));
            }
        }
        for (const std::string &phrase : sheet->drawingUnmodelled) {
            if (phrase == "SmartArt")
                continue; // counted through its data part under "xl/diagrams/"
            ++counts[phrase == "a group of shapes" ? PreservedPartKind::shapeGroup()
                                                   : PreservedPartKind::drawingObject()];
        }
        if (sheet->foreignSheet)
            ++counts[PreservedPartKind::chartSheet()];
    }
    for (const auto &entry : parts) {
        const std::string &path = entry.first;
        if (path.find("/_rels/") != std::string::npos || path.starts_with("_rels/")
            || covered.contains(path))
            continue;
        if (auto kind = PreservedPartKind::forPath(path, themeIsModelled))
            ++counts[std::move(*kind)];
    }
    return counts;
}

std::string PreservationStore::holdingsPhrase(std::span<const SheetPreservation *const> sheets,
                                              bool themeIsModelled) const {
    auto counts = partCounts(sheets, themeIsModelled);
    counts.erase(PreservedPartKind::vbaProject());
    if (counts.empty())
        return {};
    std::string phrase = "; what they hold: ";
    bool first = true;
    for (const auto &[kind, count] : counts) {
        if (!first)
            phrase += ", ";
        first = false;
        phrase += kind.rawValue;
        phrase += ' ';
        phrase += std::to_string(count);
    }
    return phrase;
}

namespace {

/// A group of `summaryText`: the paths under `prefix`, less relationship parts when
/// `skipsRelationships` and less legacy (".vml") drawings when `skipsLegacyDrawings`.
struct SummaryGroup {
    std::string_view label;
    std::string_view prefix;
    bool skipsRelationships;
    bool skipsLegacyDrawings;
};

// Relationship parts under "xl/tables/" and "xl/comments…" count in their group; under the other
// folders they fall into the other parts.
constexpr std::array<SummaryGroup, 6> summaryGroups = {{
    {"charts", "xl/charts/", true, false},
    {"drawings", "xl/drawings/", true, true},
    {"pivot tables", "xl/pivotTables/", true, false},
    {"tables", "xl/tables/", false, false},
    {"comments", "xl/comments", false, false},
    {"images", "xl/media/", false, false},
}};

} // namespace

std::string PreservationStore::summaryText() const {
    const bool hasProject = hasVBAProject();
    std::string text = hasProject ? "VBA project: yes" : "VBA project: no";
    std::int64_t remainder = opaquePartCount() - (hasProject ? 1 : 0);
    for (const SummaryGroup &group : summaryGroups) {
        std::int64_t count = 0;
        // The keys under a prefix are neighbours in the ordered map.
        for (auto entry = parts.lower_bound(std::string(group.prefix));
             entry != parts.end() && entry->first.starts_with(group.prefix); ++entry) {
            const std::string &path = entry->first;
            if (!(group.skipsRelationships && path.find("/_rels/") != std::string::npos)
                && !(group.skipsLegacyDrawings && path.ends_with(".vml")))
                ++count;
        }
        remainder -= count;
        if (count > 0)
            text += " / " + std::string(group.label) + ": " + std::to_string(count);
    }
    if (remainder > 0)
        text += " / other parts: " + std::to_string(remainder);
    return text;
}

void PreservationStore::hashInto(Hasher &hasher) const {
    // cellMetadataSourceID is left out: it is equal to every other identity.
    feedFields(hasher, sourceFormat, cellMetadataPath, dynamicArrayMetadataIndices,
               pureDynamicArrayMetadataIndices, persons, parts, contentTypeDefaults,
               contentTypeOverrides, relationships, workbookFragments, workbookRootAttributes,
               workbookPrAttributes, calcPrAttributes, styleFragments, styleTables, application,
               sharedStrings, sharedStringPhonetics, theme);
}

} // namespace zedaridev
