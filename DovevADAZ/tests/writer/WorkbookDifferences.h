#pragma once

// Comparing a workbook with its reading after a write: the names of the fields that differ,
// so a failure says what was lost rather than only that something was.

#include "DovevADAZ/writer/ExtensionSplice.h"
#include "DovevADAZ/writer/KeptContent.h"
#include "ZedarIdev/cells/Cell.h"
#include "ZedarIdev/cells/Table.h"
#include "ZedarIdev/workbook/Workbook.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace dovevadaz::testsupport {

/// A row or column style equal to the default style is written as no style and reads back
/// as none.
template <typename Dimension>
inline std::map<std::int64_t, Dimension>
withoutDefaultStyles(std::map<std::int64_t, Dimension> lines) {
    for (auto &[index, line] : lines)
        if (line.style && *line.style == zedaridev::CellStyle::defaultStyle())
            line.style.reset();
    return lines;
}

/// Two stored cells agree when equal, or when both hold numbers of equal value in the same
/// style (a source's "9.0" is written as "9").
inline bool cellsAgree(const zedaridev::Cell &a, const zedaridev::Cell *b) {
    if (!b)
        return false;
    if (a == *b)
        return true;
    const std::optional<double> x = a.value() ? a.value()->doubleValue() : std::nullopt;
    const std::optional<double> y = b->value() ? b->value()->doubleValue() : std::nullopt;
    return a.value() && b->value() && a.value()->isNumeric() && b->value()->isNumeric() && x && y
           && *x == *y && a.style() == b->style();
}

/// The names of the aspects of two cell tables that differ.
inline std::string tableDifferences(const zedaridev::Table &a, const zedaridev::Table &b) {
    std::ostringstream out;
    if (a.storedCellCount() != b.storedCellCount())
        out << " cellCount";
    bool cells = true;
    a.forEachStoredCell([&](std::int64_t row, std::int64_t column, const zedaridev::Cell &cell) {
        if (cells && !cellsAgree(cell, b.storedCell(row, column))) {
            cells = false;
            out << " cell(" << row << "," << column << ")";
        }
    });
    if (withoutDefaultStyles(a.columnDimensions()) != withoutDefaultStyles(b.columnDimensions()))
        out << " columns";
    if (withoutDefaultStyles(a.rowDimensions()) != withoutDefaultStyles(b.rowDimensions()))
        out << " rows";
    if (a.merges() != b.merges())
        out << " merges";
    if (a.arrayFormulas() != b.arrayFormulas())
        out << " arrayFormulas";
    if (a.xlsxCellMetadata() != b.xlsxCellMetadata())
        out << " cellMetadata";
    return out.str();
}

/// A sheet's kept records as the writer writes them: Strict namespaces and relationship types
/// in their Transitional form.
inline zedaridev::SheetPreservation asWritten(zedaridev::SheetPreservation preserved) {
    for (auto &[name, value] : preserved.rootAttributes)
        if (name == "xmlns" || name.starts_with("xmlns:"))
            value = transitionalForm(value);
    for (zedaridev::Relationship &relationship : preserved.relationships)
        relationship.type = transitionalForm(relationship.type);
    if (preserved.foreignSheet)
        preserved.foreignSheet->relationshipType =
            transitionalForm(preserved.foreignSheet->relationshipType);
    return preserved;
}

/// A sheet's conditional formats as the writer numbers them: every rule's priority becomes its
/// rank among the sheet's rules ordered by priority, then block, then position, from 1.
inline std::vector<zedaridev::ConditionalFormatting>
withWrittenPriorities(std::vector<zedaridev::ConditionalFormatting> blocks) {
    std::vector<zedaridev::ConditionalFormattingRule *> rules;
    for (zedaridev::ConditionalFormatting &block : blocks)
        for (zedaridev::ConditionalFormattingRule &rule : block.rules)
            rules.push_back(&rule);
    std::stable_sort(rules.begin(), rules.end(), [](const auto *x, const auto *y) {
        return x->priority < y->priority;
    });
    for (std::size_t rank = 0; rank < rules.size(); ++rank)
        rules[rank]->priority = static_cast<std::int64_t>(rank) + 1;
    return blocks;
}

/// The kept fragments without the 2010 conditional-format records of the extension list: a
/// write from the model makes those afresh, with new ids, and a read gives them back as rules,
/// which are compared with the rules. A sheet that keeps its blocks as text keeps its records.
inline std::vector<zedaridev::XMLFragment>
withoutRuleRecords(std::vector<zedaridev::XMLFragment> fragments) {
    if (std::any_of(fragments.begin(), fragments.end(), [](const zedaridev::XMLFragment &kept) {
            return kept.element == "conditionalFormatting";
        }))
        return fragments;
    for (zedaridev::XMLFragment &fragment : fragments)
        if (fragment.element == "extLst")
            fragment.xml =
                replaceExtensions(fragment, {"{78C0D931-6437-407d-A8EE-F0AAD7539E65}"}, {});
    std::erase_if(fragments, [](const zedaridev::XMLFragment &fragment) {
        return fragment.element == "extLst" && fragment.xml.empty();
    });
    return fragments;
}

/// The names of the sheet fields that differ. The declared dimension is not compared: the
/// writer states the cells' real extent, whatever the source claimed. Without `sourceRecords`
/// the records a read keeps of its source (part path, ids, kept fragments) are not compared.
inline std::string sheetDifferences(const zedaridev::Sheet &a, const zedaridev::Sheet &b,
                                    bool sourceRecords = true) {
    std::ostringstream out;
#define CORVANE_COMPARE(field)                                                                     \
    if (!(a.field == b.field))                                                                     \
        out << " " #field;
    CORVANE_COMPARE(name)
    CORVANE_COMPARE(state)
    CORVANE_COMPARE(tables->size())
    CORVANE_COMPARE(freezePanes())
    CORVANE_COMPARE(autoFilter)
    CORVANE_COMPARE(filterColumns)
    CORVANE_COMPARE(sortState)
    CORVANE_COMPARE(hasUnmodelledFilters)
    CORVANE_COMPARE(dataValidations)
    CORVANE_COMPARE(hasUnmodelledValidations)
    // A sheet that keeps its blocks as text writes them as they were, priorities and all.
    const auto &keptA = a.preserved->fragments;
    const bool keptAsText =
        std::any_of(keptA.begin(), keptA.end(), [](const zedaridev::XMLFragment &kept) {
            return kept.element == "conditionalFormatting";
        });
    if ((keptAsText ? *a.conditionalFormatting : withWrittenPriorities(*a.conditionalFormatting))
        != *b.conditionalFormatting)
        out << " conditionalFormatting";
    CORVANE_COMPARE(hasUnmodelledConditionalFormats)
    CORVANE_COMPARE(structuredTables)
    CORVANE_COMPARE(pivotTables)
    CORVANE_COMPARE(protection)
    CORVANE_COMPARE(protectedRanges)
    CORVANE_COMPARE(scenarios)
    CORVANE_COMPARE(properties)
    CORVANE_COMPARE(view)
    CORVANE_COMPARE(sheetFormat)
    CORVANE_COMPARE(pageMargins)
    CORVANE_COMPARE(pageSetup)
    CORVANE_COMPARE(printOptions)
    CORVANE_COMPARE(headerFooter)
    CORVANE_COMPARE(rowBreaks)
    CORVANE_COMPARE(columnBreaks)
    CORVANE_COMPARE(printTitleRows)
    CORVANE_COMPARE(printTitleColumns)
    CORVANE_COMPARE(printArea)
    CORVANE_COMPARE(definedNames)
    CORVANE_COMPARE(images)
    CORVANE_COMPARE(charts)
    CORVANE_COMPARE(shapes)
    CORVANE_COMPARE(drawingInfo)
    CORVANE_COMPARE(sparklines)
    if (sourceRecords) {
        CORVANE_COMPARE(preserved->partPath)
        CORVANE_COMPARE(preserved->relationshipId)
        CORVANE_COMPARE(preserved->sheetId)
        if (withoutRuleRecords(a.preserved->fragments)
            != withoutRuleRecords(b.preserved->fragments))
            out << " preserved->fragments";
        if (!(asWritten(*a.preserved).relationships == b.preserved->relationships))
            out << " preserved->relationships";
        CORVANE_COMPARE(preserved->comments)
        CORVANE_COMPARE(preserved->threads)
        if (!(asWritten(*a.preserved).foreignSheet == b.preserved->foreignSheet))
            out << " preserved->foreignSheet";
    }
#undef CORVANE_COMPARE
    if (a.tables->size() == b.tables->size())
        for (std::size_t i = 0; i < a.tables->size(); ++i)
            out << tableDifferences((*a.tables)[i], (*b.tables)[i]);
    // The writer may declare namespaces the source did without; the source's stay.
    if (sourceRecords)
        for (const auto &[name, value] : asWritten(*a.preserved).rootAttributes)
            if (auto found = b.preserved->rootAttributes.find(name);
                found == b.preserved->rootAttributes.end() || found->second != value)
                out << " rootAttribute " << name;
    return out.str();
}

/// The document properties as the package stores them: instants in whole seconds (toward the
/// past), a missing created date as 2026-01-01, a missing modified date as the created one.
inline zedaridev::DocumentProperties asStored(zedaridev::DocumentProperties properties) {
    const auto whole = [](std::optional<zedaridev::AbsoluteTime> &instant) {
        if (instant)
            instant->secondsSince1970 = std::floor(instant->secondsSince1970);
    };
    whole(properties.created);
    whole(properties.modified);
    whole(properties.lastPrinted);
    if (!properties.created)
        properties.created = zedaridev::AbsoluteTime{1767225600.0};
    if (!properties.modified)
        properties.modified = properties.created;
    return properties;
}

/// The names of the workbook fields that differ, sheets and the read's own records aside. A
/// workbook without a theme gets the default one.
inline std::string workbookDifferences(const zedaridev::Workbook &a, const zedaridev::Workbook &b) {
    std::ostringstream out;
#define CORVANE_COMPARE(x, y, name)                                                                \
    if (!((x) == (y)))                                                                             \
        out << " " name;
    CORVANE_COMPARE(a.sheetNames(), b.sheetNames(), "sheetNames")
    CORVANE_COMPARE(asStored(a.metadata), b.metadata, "metadata")
    CORVANE_COMPARE(a.customProperties, b.customProperties, "customProperties")
    CORVANE_COMPARE(a.epoch, b.epoch, "epoch")
    CORVANE_COMPARE(a.definedNames, b.definedNames, "definedNames")
    CORVANE_COMPARE(a.calculationSettings, b.calculationSettings, "calculationSettings")
    CORVANE_COMPARE(a.indexedColors, b.indexedColors, "indexedColors")
    CORVANE_COMPARE(a.theme.value_or(zedaridev::Theme::defaultTheme()), b.theme, "theme")
    CORVANE_COMPARE(a.codeName, b.codeName, "codeName")
    CORVANE_COMPARE(a.protection, b.protection, "protection")
    CORVANE_COMPARE(a.namedStyles, b.namedStyles, "namedStyles")
    CORVANE_COMPARE(a.differentialStyles, b.differentialStyles, "differentialStyles")
    CORVANE_COMPARE(a.externalLinks, b.externalLinks, "externalLinks")
    CORVANE_COMPARE(a.activeIndex(), b.activeIndex(), "activeIndex")
#undef CORVANE_COMPARE
    return out.str();
}

} // namespace dovevadaz::testsupport
