#pragma once

// A pivot table as the writer's rules leave it once written and read again: what the written
// parts hold that the source did not, and what they cannot carry.

#include "ZedarIdev/features/PivotTable.h"

#include <string>
#include <utility>

namespace dovevadaz::testsupport {

/// `table` as written and read again. The part paths and ids, which the writer plans, are
/// taken from `readBack` (a table read from the written package).
inline zedaridev::PivotTable pivotTableAsWritten(zedaridev::PivotTable table,
                                                 const zedaridev::PivotTable &readBack) {
    // The fixed root attributes are written whatever the source said.
    for (const auto &[name, value] :
         {std::pair{"applyNumberFormats", "0"}, {"applyBorderFormats", "0"},
          {"applyFontFormats", "0"}, {"applyPatternFormats", "0"}, {"applyAlignmentFormats", "0"},
          {"applyWidthHeightFormats", "1"}, {"updatedVersion", "8"}, {"minRefreshableVersion", "3"},
          {"createdVersion", "8"}, {"itemPrintTitles", "1"}, {"useAutoFormatting", "1"},
          {"indent", "0"}, {"outline", "1"}, {"outlineData", "1"}, {"multipleFieldFilters", "0"}})
        table.otherAttributes.insert_or_assign(name, value);
    // A field without items is written with the default subtotal item.
    for (zedaridev::PivotField &field : table.fields)
        if (field.items.empty())
            field.items.push_back(zedaridev::PivotFieldItem::defaultSubtotal());
    for (zedaridev::PivotPageField &page : table.pageFields)
        page.otherAttributes.emplace("hier", "-1");
    table.partPath = readBack.partPath;
    table.relationshipId = readBack.relationshipId;

    zedaridev::PivotCache &cache = table.cache;
    for (const auto &[name, value] : {std::pair{"createdVersion", "8"},
                                      {"refreshedVersion", "8"}, {"minRefreshableVersion", "3"}})
        cache.otherAttributes.insert_or_assign(name, value);
    // The writer binds the prefix r itself.
    cache.namespaces.insert_or_assign(
        "r", "http://schemas.openxmlformats.org/officeDocument/2006/relationships");
    if (!cache.recordsXML)
        cache.otherAttributes.insert_or_assign("saveData", "0");
    if (!cache.refreshedBy)
        cache.refreshedBy = "Corvane";
    if (!cache.recordCount)
        cache.recordCount = 0;
    // The range is written without its sheet, and not at all for a named source.
    cache.sourceRef.sheet.reset();
    if (cache.sourceName && !cache.sourceFragment)
        cache.sourceRef = zedaridev::CellRange(zedaridev::CellRef{1, 1});
    for (zedaridev::PivotCacheField &field : cache.fields) {
        // A field without a number format is written with the general one.
        if (!field.numberFormatID)
            field.numberFormatID = 0;
        if (field.sharedItemAttributes.empty() && field.sharedItems.empty())
            field.sharedItemAttributes = {{"containsSemiMixedTypes", "0"},
                                          {"containsString", "0"}};
    }
    const zedaridev::PivotCache &written = readBack.cache;
    cache.definitionPath = written.definitionPath;
    cache.recordsPath = written.recordsPath;
    cache.relationshipId = written.relationshipId;
    cache.cacheId = written.cacheId;
    return table;
}

} // namespace dovevadaz::testsupport
