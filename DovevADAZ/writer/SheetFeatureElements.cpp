/*
 * Builds the XML text of worksheet features around the cells: data validations, auto-filters,
 * conditional formatting rules and table parts. Functions append attributes to an open start tag,
 * then add the children or close the element at once when there are none. Auto-filter content goes
 * through one path that orders the columns, picks one filter for each and puts the sort state
 * last; tablePartXML reuses it after merging in the sheet's own filter where the table owns it.
 * Nothing is kept between calls except what goes into the StyleRegistry and WarningSink passed in.
 */
#include "DovevADAZ/writer/SheetFeatureElements.h"

#include "DovevADAZ/writer/AttributeText.h"
#include "DovevADAZ/writer/KeptContent.h"
#include "DovevADAZ/writer/StyleElements.h"
#include "DovevADAZ/writer/StyleRegistry.h"
#include "DovevADAZ/writer/WarningSink.h"
#include "ZedarIdev/support/NumberText.h"
#include "ZedarIdev/xml/OOXMLEscape.h"
#include "ZedarIdev/xml/XML.h"

#include <algorithm>
#include <cmath>

namespace dovevadaz {

using zedaridev::ConditionalFormattingRule;
using zedaridev::ConditionalValue;
using zedaridev::ConversionWarning;
using zedaridev::DataValidation;
using zedaridev::DateGroup;
using zedaridev::FilterColumn;
using zedaridev::SortState;
using zedaridev::XML;

namespace {

using attributes::appendAttribute;
using attributes::appendFlag;
using attributes::appendInteger;
using attributes::appendNumber;

/// The raw name of an optional enumeration value, through the model's own `toString`.
template <typename Enum>
void appendName(std::string &out, std::string_view name, const std::optional<Enum> &value) {
    // An unset value leaves the attribute out altogether, so a reader falls back on the format's
    // default.
    if (value)
        appendAttribute(out, name, zedaridev::toString(*value));
}

/// ` name="0"` when the flag is false: attributes whose absence means true.
void appendZeroWhenFalse(std::string &out, std::string_view name, bool value) {
    if (!value) {
        out += ' ';
        out += name;
        out += "=\"0\"";
    }
}

// The text is escaped but the element name is written as given, so the name must be a plain
// literal.
void appendTextElement(std::string &out, std::string_view name, std::string_view text) {
    out += '<';
    out += name;
    out += '>';
    XML::appendEscaped(out, text);
    out += "</";
    out += name;
    out += '>';
}

void warn(WarningSink &warnings, std::string_view sheetName, std::string message) {
    // Both optional positions are left empty, so the warning applies to the sheet as a whole and
    // the message has to name the column itself.
    warnings.add(ConversionWarning::Kind::degraded, ConversionWarning::Subject::formatting,
                 std::string(sheetName), std::nullopt, std::nullopt, std::move(message));
}

bool hasValueFilter(const FilterColumn &column) {
    // Blanks alone count as a value filter, since "show only blank cells" is a criterion without
    // any listed value.
    return !column.values.empty() || column.includesBlanks || !column.dateGroups.empty();
}

/// The one filter a column is written with, in order of precedence; nothing when it has none.
std::string filterXML(const FilterColumn &column) {
    std::string out;
    // Each branch returns, so the first kind present wins and the rest are dropped. A column with
    // the value "A" and also a rank yields just the filters element; autoFilterContentXML reports
    // the loss.
    if (hasValueFilter(column)) {
        out += "<filters";
        appendFlag(out, "blank", column.includesBlanks);
        appendAttribute(out, "calendarType", column.calendarType);
        // Reached with only the blanks flag set: the attribute says everything, and the element
        // has no children.
        if (column.values.empty() && column.dateGroups.empty())
            return out + "/>";
        out += '>';
        for (const std::string &value : column.values) {
            out += "<filter";
            appendAttribute(out, "val", std::string_view(value));
            out += "/>";
        }
        for (const DateGroup &group : column.dateGroups)
            out += dateGroupItemXML(group);
        return out + "</filters>";
    }
    if (!column.conditions.empty()) {
        out += "<customFilters";
        // The flag tells whether a cell must meet every condition or just one of them; without it
        // the format joins the conditions by "or".
        appendFlag(out, "and", column.matchesAllConditions);
        out += '>';
        for (const auto &condition : column.conditions) {
            out += "<customFilter";
            appendAttribute(out, "operator", zedaridev::toString(condition.comparison));
            appendAttribute(out, "val", std::string_view(condition.value));
            out += "/>";
        }
        return out + "</customFilters>";
    }
    if (column.rank) {
        out += "<top10";
        // The format takes a missing top attribute as true, so it appears only for a filter on the
        // lowest items.
        appendZeroWhenFalse(out, "top", column.rank->top);
        appendFlag(out, "percent", column.rank->percent);
        appendNumber(out, "val", column.rank->count);
        appendNumber(out, "filterVal", column.rank->boundary);
        return out + "/>";
    }
    if (column.dynamicFilter) {
        const auto &filter = *column.dynamicFilter;
        out += "<dynamicFilter";
        appendAttribute(out, "type", zedaridev::toString(filter.kind));
        appendNumber(out, "val", filter.value);
        appendNumber(out, "maxVal", filter.maxValue);
        appendAttribute(out, "valIso", filter.valueISO);
        appendAttribute(out, "maxValIso", filter.maxValueISO);
        return out + "/>";
    }
    if (column.colorFilter) {
        out += "<colorFilter";
        appendInteger(out, "dxfId", column.colorFilter->differentialStyleID);
        // A missing cellColor means the fill colour is compared; 0 switches the filter to the font
        // colour.
        appendZeroWhenFalse(out, "cellColor", column.colorFilter->byCellColor);
        return out + "/>";
    }
    if (column.iconFilter) {
        out += "<iconFilter";
        appendAttribute(out, "iconSet", std::string_view(column.iconFilter->iconSet));
        appendInteger(out, "iconId", column.iconFilter->iconID);
        return out + "/>";
    }
    // An empty result tells autoFilterContentXML that the column has no criterion, and it then
    // closes filterColumn without children.
    return out;
}

std::string sortStateXML(const SortState &sort) {
    std::string out = "<sortState";
    // The view refers to a temporary string that lives until the end of this statement. It must be
    // consumed within the call and not kept in a variable.
    appendAttribute(out, "ref", std::string_view(sort.range.description()));
    appendFlag(out, "caseSensitive", sort.caseSensitive);
    appendFlag(out, "columnSort", sort.byColumn);
    if (sort.conditions.empty())
        return out + "/>";
    out += '>';
    // Conditions keep their stored order, so the order of the sort keys is not changed here.
    for (const auto &condition : sort.conditions) {
        out += "<sortCondition";
        appendFlag(out, "descending", condition.descending);
        appendAttribute(out, "ref", std::string_view(condition.range.description()));
        out += "/>";
    }
    return out + "</sortState>";
}

/// `<autoFilter ref="...">` around the content, self-closing when there is none.
std::string autoFilterElement(const zedaridev::CellRange &range, const std::string &content) {
    std::string out = "<autoFilter";
    appendAttribute(out, "ref", std::string_view(range.description()));
    if (content.empty())
        return out + "/>";
    return out + '>' + content + "</autoFilter>";
}

} // namespace

std::string dataValidationXML(const DataValidation &validation) {
    std::string out = "<dataValidation";
    // none is the format's default type, so it is expressed by leaving the attribute out.
    if (validation.kind != DataValidation::Kind::none)
        appendAttribute(out, "type", zedaridev::toString(validation.kind));
    appendName(out, "errorStyle", validation.errorStyle);
    appendAttribute(out, "imeMode", validation.imeMode);
    appendName(out, "operator", validation.comparison);
    appendFlag(out, "allowBlank", validation.allowsBlank);
    // The attribute works opposite to its name: in the format a set showDropDown hides the in-cell
    // arrow, which is why it takes hidesDropDown without negation.
    appendFlag(out, "showDropDown", validation.hidesDropDown);
    appendFlag(out, "showInputMessage", validation.showsInputMessage);
    appendFlag(out, "showErrorMessage", validation.showsErrorMessage);
    appendAttribute(out, "errorTitle", validation.errorTitle);
    appendAttribute(out, "error", validation.error);
    appendAttribute(out, "promptTitle", validation.promptTitle);
    appendAttribute(out, "prompt", validation.prompt);
    appendAttribute(out, "sqref", std::string_view(validation.ranges.description()));
    // Either formula is enough to need children. When both are present formula1 comes first, as
    // the schema orders them.
    if (!validation.formula1 && !validation.formula2)
        return out + "/>";
    out += '>';
    if (validation.formula1)
        appendTextElement(out, "formula1", *validation.formula1);
    if (validation.formula2)
        appendTextElement(out, "formula2", *validation.formula2);
    return out + "</dataValidation>";
}

std::vector<std::string> dataValidationElements(const std::vector<DataValidation> &validations) {
    std::vector<std::string> elements;
    elements.reserve(validations.size());
    for (const DataValidation &validation : validations)
        elements.push_back(dataValidationXML(validation));
    return elements;
}

std::string autoFilterContentXML(const std::vector<FilterColumn> &columns,
                                 const std::optional<SortState> &sortState,
                                 std::string_view sheetName, WarningSink *warnings) {
    // Sorting pointers avoids copying the columns and leaves the caller's order alone. They stay
    // valid because the vector is not changed during the call.
    std::vector<const FilterColumn *> ordered;
    ordered.reserve(columns.size());
    for (const FilterColumn &column : columns)
        ordered.push_back(&column);
    // Offsets 3, 0, 1 are written as 0, 1, 3. The sort is stable, so two entries with the same
    // offset keep their given order; both are written, as nothing here merges them.
    std::stable_sort(ordered.begin(), ordered.end(), [](const auto *a, const auto *b) {
        return a->columnOffset < b->columnOffset;
    });

    std::string out;
    for (const FilterColumn *column : ordered) {
        // Counts the kinds of filter set, not the values in them. Without a sink the output is the
        // same and the loss goes unreported.
        const int kinds = column->criterionCount();
        if (kinds > 1 && warnings)
            warn(*warnings, sheetName,
                 "auto-filter column " + zedaridev::integerText(column->columnOffset) + " sets "
                     + zedaridev::integerText(kinds)
                     + " kinds of filter; a column filters one way, so only the first was "
                       "written");
        out += "<filterColumn";
        appendInteger(out, "colId", column->columnOffset);
        appendFlag(out, "hiddenButton", column->buttonHidden);
        appendZeroWhenFalse(out, "showButton", column->buttonShown);
        const std::string filter = filterXML(*column);
        // A column without a criterion is still written, because its button attributes may carry a
        // setting of their own.
        if (filter.empty())
            out += "/>";
        else
            out += '>' + filter + "</filterColumn>";
    }
    // Within autoFilter the schema places the sort state after the filterColumn elements, so it is
    // added after the loop.
    if (sortState)
        out += sortStateXML(*sortState);
    return out;
}

std::string dateGroupItemXML(const DateGroup &group) {
    std::string out = "<dateGroupItem";
    appendInteger(out, "year", group.year);
    appendInteger(out, "month", group.month);
    appendInteger(out, "day", group.day);
    appendInteger(out, "hour", group.hour);
    appendInteger(out, "minute", group.minute);
    appendInteger(out, "second", group.second);
    // The grouping names the finest unit that counts: with month, a reader compares year and month
    // and ignores anything finer.
    appendAttribute(out, "dateTimeGrouping", zedaridev::toString(group.grouping));
    return out + "/>";
}

std::string cfvoXML(const ConditionalValue &value, bool gteFlag) {
    std::string out = "<cfvo";
    appendAttribute(out, "type", zedaridev::toString(value.kind));
    appendAttribute(out, "val", value.value);
    // Only icon set thresholds ask for this attribute; colour scales and data bars pass false. A
    // missing gte means "greater than or equal", so a threshold of 33 gets gte 0 only when the
    // value must exceed 33.
    if (gteFlag)
        appendZeroWhenFalse(out, "gte", value.greaterThanOrEqual);
    return out + "/>";
}

std::string ruleIDExtensionXML(std::string_view id) {
    // The id links this rule to the x14 rule of the same id in the worksheet's extension list,
    // where Excel keeps settings the base element cannot hold. Both sides must therefore use the
    // identical id.
    std::string out = "<extLst><ext xmlns:x14=\"http://schemas.microsoft.com/office/"
                      "spreadsheetml/2009/9/main\" uri=\"{B025F937-C7B1-47D3-B67F-A62EFF666E3E}\">"
                      "<x14:id>";
    XML::appendEscaped(out, id);
    return out + "</x14:id></ext></extLst>";
}

// Attributes gather in one string and children in another, so the choice between a self-closed
// element and one with content can wait until the end. The priority is the caller's argument and
// is not checked for duplicates here.
std::string cfRuleXML(const ConditionalFormattingRule &rule, std::int64_t priority,
                      StyleRegistry &registry, const std::set<std::int64_t> &protectedDxfs,
                      const std::optional<std::string> &extensionID) {
    // A source entry is never rewritten in place, so shared indexes are safe whatever the set.
    (void)protectedDxfs;
    using Kind = ConditionalFormattingRule::Kind;
    std::string out = "<cfRule";
    appendAttribute(out, "type", zedaridev::toString(rule.kind));
    // A missing or empty style gets no dxfId, so the registry is not asked for an entry that would
    // format nothing.
    if (rule.style && !rule.style->isEmpty())
        appendInteger(out, "dxfId", registry.dxfID(*rule.style, rule.sourceStyleID));
    appendInteger(out, "priority", priority);
    appendName(out, "operator", rule.comparison);
    appendAttribute(out, "text", rule.text);
    appendName(out, "timePeriod", rule.timePeriod);
    appendInteger(out, "rank", rule.rank);
    appendFlag(out, "bottom", rule.bottom);
    appendFlag(out, "percent", rule.percent);
    // These attributes belong to this kind of rule alone. Without the test, a rule of another kind
    // whose aboveAverage is false would carry a meaningless aboveAverage attribute of 0.
    if (rule.kind == Kind::aboveAverage) {
        appendZeroWhenFalse(out, "aboveAverage", rule.aboveAverage);
        appendFlag(out, "equalAverage", rule.equalAverage);
        appendInteger(out, "stdDev", rule.standardDeviation);
    }
    appendFlag(out, "stopIfTrue", rule.stopIfTrue);

    std::string children;
    // The children follow the schema's sequence: formulas, colour scale, data bar, icon set, then
    // the extension list. Moving a block would break that order.
    for (const std::string &formula : rule.formulas)
        appendTextElement(children, "formula", formula);
    if (rule.colorScale) {
        children += "<colorScale>";
        // Thresholds come first and colours after them, not in pairs; a reader matches them by
        // position. A three-colour scale therefore writes three cfvo elements and then three
        // colours, and both lists should be equally long.
        for (const ConditionalValue &value : rule.colorScale->values)
            children += cfvoXML(value, false);
        for (const auto &color : rule.colorScale->colors)
            children += colorElementXML("color", color);
        children += "</colorScale>";
    }
    if (rule.dataBar) {
        const auto &bar = *rule.dataBar;
        children += "<dataBar";
        appendInteger(children, "minLength", bar.minLength);
        appendInteger(children, "maxLength", bar.maxLength);
        appendZeroWhenFalse(children, "showValue", bar.showsValue);
        children += '>';
        // Nothing in the two elements says which bound they are: the first is read as the minimum
        // and the second as the maximum.
        children += cfvoXML(bar.minimum, false);
        children += cfvoXML(bar.maximum, false);
        children += colorElementXML("color", bar.color);
        children += "</dataBar>";
    }
    if (rule.iconSet) {
        const auto &set = *rule.iconSet;
        children += "<iconSet";
        appendAttribute(children, "iconSet", std::string_view(set.name));
        appendZeroWhenFalse(children, "showValue", set.showsValue);
        appendZeroWhenFalse(children, "percent", set.percent);
        appendFlag(children, "reverse", set.reverse);
        children += '>';
        // Passing true lets each icon threshold state a strict comparison through gte.
        for (const ConditionalValue &value : set.values)
            children += cfvoXML(value, true);
        children += "</iconSet>";
    }
    if (extensionID)
        children += ruleIDExtensionXML(*extensionID);
    if (children.empty())
        return out + "/>";
    return out + '>' + children + "</cfRule>";
}

std::optional<std::int64_t>
filterOwningTableID(const zedaridev::Sheet &sheet,
                    const std::vector<WorkbookWriter::TablePlan> &plans) {
    // Without a sheet filter there is nothing to own. The tables are compared by filter range
    // alone, so differing criteria do not prevent a match; tablePartXML sorts those out.
    if (!sheet.autoFilter)
        return std::nullopt;
    std::optional<std::int64_t> owner;
    int matches = 0;
    for (const auto &plan : plans)
        if (plan.table.autoFilter && *plan.table.autoFilter == *sheet.autoFilter) {
            owner = plan.id;
            ++matches;
        }
    // The owner counts only when it is unique. If two tables carry the sheet's filter range,
    // matches is 2 and no table is named, rather than the last one found.
    return matches == 1 ? owner : std::nullopt;
}

std::string tablePartXML(const WorkbookWriter::TablePlan &plan, const zedaridev::Sheet &sheet,
                         bool ownsSheetFilter, WarningSink &warnings) {
    const zedaridev::StructuredTable &table = plan.table;
    std::string out = "<table xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";
    appendInteger(out, "id", plan.id);
    appendAttribute(out, "name", std::string_view(table.name));
    appendAttribute(out, "displayName", std::string_view(table.displayName));
    appendAttribute(out, "ref", std::string_view(table.ref.description()));
    // One header row is the format's default, so other counts are written, including 0 for a table
    // without a header.
    if (table.headerRowCount != 1)
        appendInteger(out, "headerRowCount", table.headerRowCount);
    // The totalsRowShown attribute is considered only when there is no totals row now; 0 then
    // records that none has been shown.
    if (table.totalsRowCount != 0)
        appendInteger(out, "totalsRowCount", table.totalsRowCount);
    else
        appendZeroWhenFalse(out, "totalsRowShown", table.totalsRowShown);
    appendAttribute(out, "comment", table.comment);
    appendAttribute(out, "tableType", table.tableType);
    // These names must not repeat an attribute written above, since XML forbids the same attribute
    // twice in one element.
    for (const auto &[name, value] : table.otherAttributes)
        appendAttribute(out, name, std::string_view(value));
    out += '>';

    std::vector<WrittenChild> children;
    if (table.autoFilter) {
        // The merge works on copies, so the plan keeps its own filter columns and sort state.
        std::vector<FilterColumn> columns = table.filterColumns;
        std::optional<SortState> sort = table.autoFilterSortState;
        if (ownsSheetFilter) {
            // Requires sheet.filterColumns to be set whenever ownsSheetFilter is true. If the
            // table filters column 0 and the sheet columns 0 and 2, the result holds the table's 0
            // and the sheet's 2. The appended column may be out of order here, as
            // autoFilterContentXML sorts by offset.
            for (const FilterColumn &sheetColumn : *sheet.filterColumns) {
                // The search runs over the table's original list and not over the growing copy, so
                // push_back cannot invalidate the iterator.
                const auto counterpart =
                    std::find_if(table.filterColumns.begin(), table.filterColumns.end(),
                                 [&](const FilterColumn &column) {
                                     return column.columnOffset == sheetColumn.columnOffset;
                                 });
                if (counterpart == table.filterColumns.end())
                    columns.push_back(sheetColumn);
                else if (!(*counterpart == sheetColumn))
                    warn(warnings, sheet.name,
                         "the sheet and table filters disagree on column "
                             + zedaridev::integerText(sheetColumn.columnOffset)
                             + "; the table criterion was kept");
            }
            // Precedence is reversed for sorting: a sheet sort state replaces the table's, whereas
            // on a conflicting column the table's criterion stays.
            if (sheet.sortState)
                sort = sheet.sortState;
        }
        children.push_back(
            {"autoFilter",
             autoFilterElement(*table.autoFilter,
                               autoFilterContentXML(columns, sort, sheet.name, &warnings))});
    }

    std::string columns = "<tableColumns";
    appendInteger(columns, "count", static_cast<std::int64_t>(table.columns.size()));
    columns += '>';
    for (const auto &column : table.columns) {
        columns += "<tableColumn";
        appendInteger(columns, "id", column.id);
        // The name gets the OOXML escape before it is written as an attribute. The view points
        // into the temporary escaped string, which lasts until this statement ends.
        appendAttribute(columns, "name",
                        std::string_view(zedaridev::OOXMLEscape::escape(column.name)));
        appendAttribute(columns, "totalsRowLabel", column.totalsRowLabel);
        appendName(columns, "totalsRowFunction", column.totalsRowFunction);
        // Labels and functions are attributes; only the two formulas need child elements, so a
        // column without either is closed at once.
        if (!column.calculatedColumnFormula && !column.totalsRowFormula) {
            columns += "/>";
            continue;
        }
        columns += '>';
        if (column.calculatedColumnFormula)
            appendTextElement(columns, "calculatedColumnFormula", *column.calculatedColumnFormula);
        if (column.totalsRowFormula)
            appendTextElement(columns, "totalsRowFormula", *column.totalsRowFormula);
        columns += "</tableColumn>";
    }
    columns += "</tableColumns>";
    children.push_back({"tableColumns", std::move(columns)});

    if (table.styleInfo) {
        const auto &style = *table.styleInfo;
        std::string info = "<tableStyleInfo";
        appendAttribute(info, "name", style.name);
        // All four flags are written as 1 or 0, so a reader needs no defaults. The first pair
        // spells out its type because the element type of the braced list is deduced from it; the
        // bare pairs after it cannot supply one.
        for (const auto &[name, value] :
             {std::pair<std::string_view, bool>{"showFirstColumn", style.showsFirstColumn},
              {"showLastColumn", style.showsLastColumn},
              {"showRowStripes", style.showsRowStripes},
              {"showColumnStripes", style.showsColumnStripes}}) {
            info += ' ';
            info += name;
            info += value ? "=\"1\"" : "=\"0\"";
        }
        children.push_back({"tableStyleInfo", info + "/>"});
    }

    // The schema fixes this sequence for a table's children. Elements built above and the table's
    // kept fragments are merged under it, so a new kind of child needs its name entered here at
    // the right place.
    static const std::vector<std::string> childOrder = {"autoFilter", "sortState", "tableColumns",
                                                        "tableStyleInfo", "extLst"};
    out += mergeChildElementsInOrder(children, table.fragments, childOrder);
    return out + "</table>";
}

} // namespace dovevadaz
