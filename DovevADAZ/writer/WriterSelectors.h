#pragma once

/// The small questions the XLSX writers ask of the model and of what a read kept before they
/// decide what to write, the filters that drop default dimensions, and the texts of the
/// repeated item elements `mergeCell`, `brk` and `pivotCache`. Pure functions; none fails.
/// Text comparisons are exact: case-sensitive, no trimming.

#include "DovevADAZ/writer/WorkbookWriter.h"
#include "ZedarIdev/cells/CellRange.h"
#include "ZedarIdev/cells/Hyperlink.h"
#include "ZedarIdev/cells/TextRun.h"
#include "ZedarIdev/preservation/OpaquePart.h"
#include "ZedarIdev/preservation/Relationship.h"
#include "ZedarIdev/preservation/XMLFragment.h"
#include "ZedarIdev/sheet/Sheet.h"
#include "ZedarIdev/styles/ColumnDimension.h"
#include "ZedarIdev/styles/RowDimension.h"

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dovevadaz {

/// True when some sheet was left out by the read and keeps its whole source part: written
/// back as it arrived, it still refers to the source's cell formats and shared strings by
/// index.
bool anySheetKeptVerbatim(std::span<const zedaridev::Sheet> sheets);
/// True when some sheet written from its grid (no kept source part) holds a text or rich-text
/// value, directly or as a formula's cached result, in its primary table.
bool anySheetNeedsSharedStrings(std::span<const zedaridev::Sheet> sheets);

/// The `sourceID` of every structured table that has one, sheet by sheet, in order.
std::vector<std::int64_t> structuredTableSourceIDs(std::span<const zedaridev::Sheet> sheets);
/// The `cacheId` of every pivot table's cache that has one, sheet by sheet, in order.
std::vector<std::int64_t> pivotCacheIDs(std::span<const zedaridev::Sheet> sheets);

/// True when some fragment's element is `name`.
bool fragmentsContainElement(const std::vector<zedaridev::XMLFragment> &fragments,
                             std::string_view name);
/// The first "extLst" fragment in list order.
std::optional<zedaridev::XMLFragment>
firstExtLstFragment(const std::vector<zedaridev::XMLFragment> &fragments);

/// True when some relationship's type ends with "/sheetMetadata" and its mode is not exactly
/// "External".
bool hasInternalSheetMetadataRelationship(
    const std::vector<zedaridev::Relationship> &relationships);
/// Every id, in order.
std::vector<std::string> relationshipIds(const std::vector<zedaridev::Relationship> &relationships);
/// The numbers of the ids of the form "rId" + decimal integer, in order; other ids, and
/// numbers too large for 64 bits, are skipped.
std::vector<std::int64_t>
relationshipIdNumbers(const std::vector<zedaridev::Relationship> &relationships);

/// The first kept path, in text order, inside the folder "xl/theme/".
std::optional<std::string>
keptThemePartPath(const std::map<std::string, zedaridev::OpaquePart> &parts);
/// Every kept path, in text order, whose name ends with "vbaProject.bin",
/// "vbaProjectSignature.bin" or "vbaData.xml", in any folder.
std::vector<std::string> vbaPartPaths(const std::map<std::string, zedaridev::OpaquePart> &parts);

/// The further parts of every sheet, in sheet order.
std::vector<std::pair<std::string, zedaridev::ByteBuffer>>
sheetExtraParts(const std::vector<WorkbookWriter::SheetPart> &sheetParts);
/// The links carried by the runs, in run order.
std::vector<zedaridev::Hyperlink> runHyperlinks(const std::vector<zedaridev::TextRun> &runs);

std::map<std::int64_t, zedaridev::ColumnDimension>
nonDefaultColumnDimensions(const std::map<std::int64_t, zedaridev::ColumnDimension> &dimensions);
std::map<std::int64_t, zedaridev::RowDimension>
nonDefaultRowDimensions(const std::map<std::int64_t, zedaridev::RowDimension> &dimensions);

/// The entries whose count is greater than 1.
template <typename Key>
std::map<Key, std::int64_t> countsAboveOne(const std::map<Key, std::int64_t> &counts) {
    std::map<Key, std::int64_t> kept;
    for (const auto &[key, count] : counts)
        if (count > 1)
            kept.emplace(key, count);
    return kept;
}

/// `<mergeCell ref="B2:D9"/>` per range, in order; never a sheet name.
std::vector<std::string> mergeCellElements(const std::vector<zedaridev::CellRange> &ranges);
/// The texts of `mergeCellElements` appended to `out` one after another, without a text per
/// range.
void appendMergeCellElements(std::string &out, const std::vector<zedaridev::CellRange> &ranges);
/// `<brk id=".." max=".." man="1"/>` per position, in order.
std::vector<std::string> breakElements(const std::vector<std::int64_t> &positions,
                                       std::int64_t maximum);
/// `<pivotCache cacheId=".." r:id=".."/>` per plan, in order.
std::vector<std::string> pivotCacheElements(const std::vector<WorkbookWriter::CachePlan> &plans);

} // namespace dovevadaz
