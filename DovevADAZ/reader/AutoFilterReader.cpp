/*
 * Builds filter columns and a sort state from element start and end events. A `filterColumn` start
 * opens `m_column`, the criteria that follow fill it through `startCriterion`, and the matching
 * end hands it to the caller. Sort data takes another path: it is written straight into the
 * caller's optional, and `m_inSortState` decides whether conditions are accepted. Events must
 * therefore arrive in document order, with the same `sortState` pointer for a sort state and its
 * conditions.
 */
#include "DovevADAZ/reader/AutoFilterReader.h"

#include "DovevADAZ/reader/AttributeParsing.h"
#include "DovevADAZ/reader/RawValueTable.h"
#include "ZedarIdev/cells/CellRange.h"

namespace dovevadaz {

using zedaridev::CellRange;
using zedaridev::FilterColumn;
using zedaridev::SAXAttributes;

namespace {

// An absent "ref" and one that does not parse look the same to the caller, which then skips the
// sort element.
std::optional<CellRange> filterRangeAttribute(const SAXAttributes &attributes) {
    const std::optional<std::string_view> text = attributes.value("ref");
    return text ? CellRange::parse(*text) : std::nullopt;
}

std::optional<std::string> filterTextAttribute(const SAXAttributes &attributes,
                                               std::string_view name) {
    const std::optional<std::string_view> text = attributes.value(name);
    // The text is copied into an owning string, so the model does not depend on how long the
    // attributes live.
    return text ? std::optional<std::string>(*text) : std::nullopt;
}

} // namespace

void AutoFilterReader::startElement(std::string_view name, const SAXAttributes &attributes,
                                    std::optional<zedaridev::SortState> *sortState) {
    if (name == "filterColumn") {
        m_column = FilterColumn{};
        m_column->columnOffset = integerAttribute(attributes.value("colId")).value_or(0);
        m_column->buttonHidden = isTrueAttribute(attributes.value("hiddenButton"));
        // The two button attributes have opposite defaults: when both are absent, `buttonHidden`
        // is false and `buttonShown` is true.
        m_column->buttonShown = isNotFalseAttribute(attributes.value("showButton"));
    } else if (name == "sortState") {
        if (const std::optional<CellRange> range = filterRangeAttribute(attributes)) {
            if (sortState)
                *sortState = zedaridev::SortState{*range,
                                                  {},
                                                  isTrueAttribute(attributes.value("caseSensitive")),
                                                  isTrueAttribute(attributes.value("columnSort"))};
            // Set even when the caller passed no place for a sort state, which is why the
            // condition branch tests the pointer for itself.
            m_inSortState = true;
        }
    } else if (name == "sortCondition") {
        const std::optional<CellRange> range = filterRangeAttribute(attributes);
        // Without the `m_inSortState` test, the conditions of a sort state whose range did not
        // parse would be appended to whichever sort state the caller already held.
        if (m_inSortState && range && sortState && *sortState)
            (*sortState)->conditions.push_back(
                {*range, isTrueAttribute(attributes.value("descending"))});
    } else if (m_column) {
        startCriterion(name, attributes);
    }
}

void AutoFilterReader::startCriterion(std::string_view name, const SAXAttributes &attributes) {
    // Requires an open column; `startElement` checks `m_column` before it calls this.
    FilterColumn &column = *m_column;
    if (name == "filters") {
        column.includesBlanks = isTrueAttribute(attributes.value("blank"));
        column.calendarType = filterTextAttribute(attributes, "calendarType");
    } else if (name == "filter") {
        // A `filter` without "val" adds nothing, while an empty "val" adds an empty string to the
        // list.
        if (const std::optional<std::string_view> value = attributes.value("val"))
            column.values.emplace_back(*value);
    } else if (name == "customFilters") {
        column.matchesAllConditions = isTrueAttribute(attributes.value("and"));
    } else if (name == "customFilter") {
        using Comparison = zedaridev::FilterCondition::Comparison;
        // An absent operator and an unknown one both end as `equal`, and an absent "val" becomes
        // an empty string, so a condition is added in every case.
        column.conditions.push_back(
            {rawValueCase<Comparison>(attributes.value("operator").value_or("equal"))
                 .value_or(Comparison::equal),
             std::string(attributes.value("val").value_or(""))});
    } else if (name == "top10") {
        // With no attributes this gives the top 10 items, not percent, and no filter value. A
        // "val" that is not a number also reads as 10.
        column.rank = zedaridev::RankFilter{isNotFalseAttribute(attributes.value("top")),
                                            isTrueAttribute(attributes.value("percent")),
                                            decimalAttribute(attributes.value("val")).value_or(10.0),
                                            decimalAttribute(attributes.value("filterVal"))};
    } else if (m_scope == Scope::table) {
        // The position in this chain matters: criteria tested above are read in both scopes, those
        // below only for a sheet's filter. A new criterion has to go on the right side of this
        // branch.
        return;
    } else if (name == "dateGroupItem") {
        const std::optional<std::int64_t> year = integerAttribute(attributes.value("year"));
        const std::optional<std::string_view> groupingText = attributes.value("dateTimeGrouping");
        const auto grouping = groupingText
                                  ? zedaridev::DateGroup::groupingFromString(*groupingText)
                                  : std::nullopt;
        // Only the year and the grouping are required. Month to second stay empty when they are
        // absent or not integers.
        if (!year || !grouping)
            return;
        column.dateGroups.push_back({*grouping, *year, integerAttribute(attributes.value("month")),
                                     integerAttribute(attributes.value("day")),
                                     integerAttribute(attributes.value("hour")),
                                     integerAttribute(attributes.value("minute")),
                                     integerAttribute(attributes.value("second"))});
    } else if (name == "dynamicFilter") {
        const auto kind = rawValueCase<zedaridev::DynamicFilter::Kind>(
            attributes.value("type").value_or("null"));
        if (!kind) {
            // Never cleared again, so it speaks for all columns this reader has seen. The column
            // itself stays open and is still returned at its end.
            m_unknownDynamicFilter = true;
            return;
        }
        column.dynamicFilter = zedaridev::DynamicFilter{
            *kind, decimalAttribute(attributes.value("val")),
            decimalAttribute(attributes.value("maxVal")), filterTextAttribute(attributes, "valIso"),
            filterTextAttribute(attributes, "maxValIso")};
    } else if (name == "colorFilter") {
        column.colorFilter =
            zedaridev::ColorFilter{integerAttribute(attributes.value("dxfId")),
                                   isNotFalseAttribute(attributes.value("cellColor"))};
    } else if (name == "iconFilter") {
        column.iconFilter = zedaridev::IconFilter{
            std::string(attributes.value("iconSet").value_or("3TrafficLights1")),
            integerAttribute(attributes.value("iconId"))};
    }
}

std::optional<FilterColumn> AutoFilterReader::endElement(std::string_view name) {
    if (name == "sortState") {
        m_inSortState = false;
    } else if (name == "filterColumn") {
        std::optional<FilterColumn> column = std::move(m_column);
        // Moving from an optional leaves it engaged. Without the reset, later criteria would be
        // written into the moved-from column, and a stray `filterColumn` end would return it
        // again.
        m_column.reset();
        return column;
    }
    return std::nullopt;
}

} // namespace dovevadaz
