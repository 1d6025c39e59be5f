// The writing half of `DynamicArrayMetadata`: the fixed part and the plan of every cell's
// `cm`/`vm` text.
#include "DovevADAZ/reader/DynamicArrayMetadata.h"
#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/support/NumberText.h"
#include "ZedarIdev/workbook/Workbook.h"

namespace dovevadaz {

using zedaridev::CellRef;
using zedaridev::SheetError;
using zedaridev::XLSXCellMetadata;

namespace {

// A cell's `cm` number picks a block in `cellMetadata`. The single block here holds `t="1"`, the
// first metadata type, and `v="0"`, the first `futureMetadata` block, which sets `fDynamic`.
// Because there is exactly one block, `planCellMetadata` uses index 1 with a new part, so a change
// to the block count or order must be matched there.
constexpr std::string_view fixedCellMetadataPart =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<metadata xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
    "xmlns:xda=\"http://schemas.microsoft.com/office/spreadsheetml/2017/dynamicarray\">"
    "<metadataTypes count=\"1\"><metadataType name=\"XLDAPR\" minSupportedVersion=\"120000\" "
    "copy=\"1\" pasteAll=\"1\" pasteValues=\"1\" merge=\"1\" splitFirst=\"1\" rowColShift=\"1\" "
    "clearFormats=\"1\" clearComments=\"1\" assign=\"1\" coerce=\"1\" cellMeta=\"1\"/>"
    "</metadataTypes>"
    "<futureMetadata name=\"XLDAPR\" count=\"1\"><bk><extLst>"
    "<ext uri=\"{bdbb8cdc-fa1e-496e-a857-3c3f30c029c3}\">"
    "<xda:dynamicArrayProperties fDynamic=\"1\" fCollapsed=\"0\"/></ext></extLst></bk>"
    "</futureMetadata>"
    "<cellMetadata count=\"1\"><bk><rc t=\"1\" v=\"0\"/></bk></cellMetadata></metadata>";

/// The block number a `cm` text names, when it is a whole integer in `set`.
bool namesBlockIn(const std::optional<std::string> &text, const std::set<std::int64_t> &set) {
    if (!text)
        return false;
    // Text that does not parse as an integer counts as naming no block, so the caller treats it as
    // unknown metadata, not as a dynamic-array marker.
    const std::optional<long long> n = zedaridev::parseInteger(*text);
    return n && set.contains(*n);
}

/// "Sheet!B2": where a planning failure happened.
std::string metadataPlace(const std::string &sheet, const CellRef &cell) {
    return sheet + "!" + cell.description();
}

} // namespace

// The view points at a constant with static storage, so it stays valid for the whole run.
std::string_view DynamicArrayMetadata::cellMetadataPartXML() noexcept {
    return fixedCellMetadataPart;
}

// Settles first which metadata part the numbers refer to, then builds one map per sheet in three
// passes: refuse foreign texts that cannot be carried, strip markers of arrays no longer dynamic,
// add markers for the current origins. Any conflict throws, so a caller gets a complete plan or
// none.
DynamicArrayMetadata::Plan DynamicArrayMetadata::planCellMetadata(
    const zedaridev::Workbook &workbook, bool sourceIsPackage,
    const std::map<std::string, zedaridev::OpaquePart> &keptParts) {
    const zedaridev::PreservationStore &store = workbook.preserved.read();
    // Old numbers mean something only beside the part they index, so that part must be known and
    // also be among the kept ones.
    const bool reusable =
        sourceIsPackage && store.cellMetadataPath && keptParts.contains(*store.cellMetadataPath);
    const bool needed =
        std::any_of(workbook.sheets.begin(), workbook.sheets.end(), [](const auto &sheet) {
            return !sheet.primaryTable().dynamicArrayOrigins().empty();
        });

    Plan plan;
    std::int64_t index = 0;
    bool canAdd = false;
    if (reusable) {
        // The set is ordered, so {3, 5} gives index 3. When it is empty, index 0 is only a filler:
        // `canAdd` stays false and the origin loop throws before writing it.
        const std::set<std::int64_t> &pure = store.pureDynamicArrayMetadataIndices;
        canAdd = !pure.empty();
        index = canAdd ? *pure.begin() : 0;
    } else if (needed) {
        std::string path = "xl/metadata.xml";
        // Tries `xl/metadata.xml`, then `xl/metadata1.xml`, `xl/metadata2.xml` and so on, so the
        // new part cannot overwrite a kept one.
        for (std::int64_t n = 1; keptParts.contains(path); ++n)
            path = "xl/metadata" + std::to_string(n) + ".xml";
        plan.newPartPath = std::move(path);
        index = 1;
        canAdd = true;
    }

    // `plan.sheets` runs parallel to `workbook.sheets`: a sheet without metadata still gets an
    // empty map to keep positions aligned.
    plan.sheets.reserve(workbook.sheets.size());
    for (const zedaridev::Sheet &sheet : workbook.sheets) {
        const zedaridev::Table &table = sheet.primaryTable();
        const bool sameRead =
            table.xlsxCellMetadataSourceID.isSameSource(store.cellMetadataSourceID);

        // Texts read from another workbook index its part: only its pure dynamic-array
        // markers can be carried, as markers of this workbook's own.
        if (!sameRead)
            for (const auto &[cell, entry] : table.xlsxCellMetadata())
                if (entry.value
                    || (entry.cell
                        && !namesBlockIn(entry.cell, table.xlsxPureDynamicMetadataIndices())))
                    throw SheetError::unsupportedFeature(
                        "cannot import cell metadata at " + metadataPlace(sheet.name, cell)
                        + ": its unknown or value metadata belongs to another workbook");

        // Starts empty for foreign texts or when the old part is not reusable. Markers still
        // wanted are then rebuilt from the origins below, with this plan's index.
        std::map<CellRef, XLSXCellMetadata> texts;
        if (sameRead && reusable)
            texts = table.xlsxCellMetadata();

        // Markers of arrays that are no longer dynamic.
        const std::set<CellRef> &origins = table.dynamicArrayOrigins();
        // The iterator is advanced by hand because `erase` invalidates the current one and returns
        // its successor.
        for (auto it = texts.begin(); it != texts.end();) {
            if (!namesBlockIn(it->second.cell, store.dynamicArrayMetadataIndices)
                || origins.contains(it->first)) {
                ++it;
                continue;
            }
            // Dropping the marker also drops everything else its block records, so only a pure
            // block may go.
            if (!namesBlockIn(it->second.cell, store.pureDynamicArrayMetadataIndices))
                throw SheetError::unsupportedFeature(
                    "cannot remove dynamic-array metadata at "
                    + metadataPlace(sheet.name, it->first)
                    + ": its cell metadata block also holds unknown records in "
                    + store.cellMetadataPath.value_or("metadata"));
            it->second.cell.reset();
            // A cell left with neither text would be written as an empty element.
            it = it->second.value ? std::next(it) : texts.erase(it);
        }

        for (const CellRef &origin : origins) {
            // The array must be anchored at the origin itself: B2 with range B2:B5 passes, B2 with
            // range A1:B5 throws.
            const auto array = table.arrayFormulas().find(origin);
            const zedaridev::Cell *stored = table.storedCell(origin.row, origin.column);
            if (array == table.arrayFormulas().end() || array->second.minRow != origin.row
                || array->second.minColumn != origin.column
                || (array->second.sheet && *array->second.sheet != sheet.name) || !stored
                || !stored->value()
                || stored->value()->kind() != zedaridev::CellValue::Kind::formula)
                throw SheetError::invalidWorkbook(
                    "dynamic array origin " + metadataPlace(sheet.name, origin)
                    + " must hold a formula at the top-left of its array range");
            const auto entry = texts.find(origin);
            // A marker that is already dynamic stays as read, even if its block is not pure; any
            // other `cm` would be lost by overwriting, so it throws.
            if (entry != texts.end() && entry->second.cell) {
                if (namesBlockIn(entry->second.cell, store.dynamicArrayMetadataIndices))
                    continue;
                throw SheetError::unsupportedFeature("cannot replace unknown cell metadata at "
                                                     + metadataPlace(sheet.name, origin)
                                                     + " with dynamic-array metadata");
            }
            if (!canAdd)
                throw SheetError::unsupportedFeature(
                    "cannot add dynamic-array metadata at " + metadataPlace(sheet.name, origin)
                    + ": the existing metadata part has no reusable pure dynamic-array block");
            // The `vm` text is copied out first because the assignment replaces the whole entry.
            // With index 1, an entry holding only `vm` "2" becomes `cm` "1" and `vm` "2".
            std::optional<std::string> value =
                entry != texts.end() ? entry->second.value : std::nullopt;
            texts[origin] = XLSXCellMetadata{std::to_string(index), std::move(value)};
        }
        plan.sheets.push_back(std::move(texts));
    }
    return plan;
}

} // namespace dovevadaz
