#pragma once

#include "ZedarIdev/cells/CellValue.h"
#include "ZedarIdev/cells/MetadataSourceIdentity.h"
#include "ZedarIdev/cells/PhoneticText.h"
#include "ZedarIdev/codec/SheetFormat.h"
#include "ZedarIdev/preservation/OpaquePart.h"
#include "ZedarIdev/preservation/PreservedPartKind.h"
#include "ZedarIdev/preservation/Relationship.h"
#include "ZedarIdev/preservation/StyleTables.h"
#include "ZedarIdev/preservation/XMLFragment.h"
#include "ZedarIdev/styles/Theme.h"
#include "ZedarIdev/support/ByteBuffer.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace zedaridev {

struct SheetPreservation;

/// What a read of a package kept beyond the model so that a later write can put it back:
/// unconsumed parts (still compressed), their relationships and content types, unmodelled
/// children and attributes of the workbook and styles parts, the source's style tables and
/// shared strings, the persons of threaded comments, the theme and the dynamic-array markers
/// of cell metadata.
///
/// A plain value: the reader fills it once, nothing in the library changes it afterwards, and a
/// workbook holds it behind `Cow`, so copies share it. Kept parts are slices of the package
/// buffer; copying or comparing a store never copies or reads their bytes when both sides share
/// them. Maps are ordered so that writers emit parts, attributes and relationships in a stable
/// order.
///
/// Equality and hashing cover every field but `cellMetadataSourceID`.
struct PreservationStore {
    /// The format the workbook was read from; none for a workbook built in memory.
    std::optional<SheetFormat> sourceFormat;
    /// Package path of the source's cell-metadata part.
    std::optional<std::string> cellMetadataPath;
    /// The read whose cell-metadata indexes the two sets below describe.
    MetadataSourceIdentity cellMetadataSourceID;
    /// Cell-metadata indexes (a cell's `cm` value) that mark a dynamic-array formula...
    std::set<std::int64_t> dynamicArrayMetadataIndices;
    /// ...and those of them whose block holds nothing but that marker.
    std::set<std::int64_t> pureDynamicArrayMetadataIndices;
    /// Threaded-comment authors: person id to display name.
    std::map<std::string, std::string> persons;
    /// Every package part the reader did not consume, by ZIP entry name (no leading "/").
    std::map<std::string, OpaquePart> parts;
    /// File extension to content type.
    std::map<std::string, std::string> contentTypeDefaults;
    /// Part name to content type, for kept parts only.
    std::map<std::string, std::string> contentTypeOverrides;
    /// Relationships a writer must carry, by owner ("_rels/.rels" for the package's own, the
    /// workbook part's path for the workbook's); never those the writer makes itself.
    std::map<std::string, std::vector<Relationship>> relationships;
    /// Children of the workbook root the model does not hold, verbatim, in source order.
    std::vector<XMLFragment> workbookFragments;
    std::map<std::string, std::string> workbookRootAttributes;
    std::map<std::string, std::string> workbookPrAttributes;
    std::map<std::string, std::string> calcPrAttributes;
    /// Children of the styles part the model does not hold, verbatim.
    std::vector<XMLFragment> styleFragments;
    /// The source's style tables; none when no styles part was read.
    std::optional<StyleTables> styleTables;
    /// The producing application named by the extended document properties.
    std::optional<std::string> application;
    /// The shared-string table in source order, kept only when some sheet was left unread.
    std::optional<std::vector<CellValue>> sharedStrings;
    /// Phonetic guides of the shared strings, index-aligned with them.
    std::optional<std::vector<std::optional<PhoneticText>>> sharedStringPhonetics;
    /// The theme read from the source's theme part.
    std::optional<Theme> theme;

    /// True when no part, workbook fragment or style fragment is kept; the other fields are not
    /// looked at.
    bool isEmpty() const noexcept;
    /// True when some kept part's path ends with "vbaProject.bin".
    bool hasVBAProject() const noexcept;
    std::int64_t opaquePartCount() const noexcept {
        return static_cast<std::int64_t>(parts.size());
    }
    /// The paths of the kept parts.
    std::vector<std::string> partPaths() const;

    /// Every kept part's content by path, inflating each compressed part; a part that cannot be
    /// inflated gives an empty buffer. Meant for showing parts; writers use `parts`.
    std::map<std::string, ByteBuffer> partData() const;

    /// Replaces `parts` with one `bytes` part per entry of `data`. The exception: an entry
    /// whose kept part is compressed and cannot be inflated, given an empty buffer (what
    /// `partData` reads for it), keeps its compressed part, so reading and assigning back
    /// never turns a damaged part into an empty one.
    void setPartData(const std::map<std::string, ByteBuffer> &data);

    /// Counts the kept content of a workbook by kind, for this store and the preservation
    /// records of the workbook's sheets (in sheet order). A sheet's drawing part and the parts
    /// its drawing model accounts for are not counted, nor, on a sheet with notes or threaded
    /// comments, the targets of its legacy-drawing, comments and threaded-comment relationships;
    /// each unmodelled drawing object counts as `shapeGroup` ("a group of shapes") or
    /// `drawingObject` (SmartArt is counted by its data part instead); each foreign sheet counts
    /// as `chartSheet`. Every other kept part but relationship parts counts under
    /// `PreservedPartKind::forPath`. Kinds with no count are absent.
    ///
    /// The sheets are passed as pointers because each record lives inside its sheet.
    std::map<PreservedPartKind, std::int64_t>
    partCounts(std::span<const SheetPreservation *const> sheets, bool themeIsModelled) const;

    /// "; what they hold: " and the counts of `partCounts` without the macro project, as
    /// "chart 2, drawing 1, other 3" in kind order; the empty text when nothing is left. Ends the
    /// warning that kept parts cannot be written to the requested format.
    std::string holdingsPhrase(std::span<const SheetPreservation *const> sheets,
                               bool themeIsModelled) const;

    /// One line on the kept parts: "VBA project: yes" or "no", then the counts of charts,
    /// drawings, pivot tables, tables, comments and images that are above 0, then the rest as
    /// "other parts", joined by " / ". Counts paths only, never reads a sheet.
    std::string summaryText() const;

    void hashInto(Hasher &hasher) const;

    friend bool operator==(const PreservationStore &, const PreservationStore &) = default;
};

} // namespace zedaridev

template <>
struct std::hash<zedaridev::PreservationStore> {
    std::size_t operator()(const zedaridev::PreservationStore &store) const noexcept {
        zedaridev::Hasher hasher;
        store.hashInto(hasher);
        return hasher.value();
    }
};
