#pragma once

#include "ZedarIdev/cells/CellValue.h"
#include "ZedarIdev/cells/Duration.h"
#include "ZedarIdev/drawing/Chart.h"
#include "ZedarIdev/drawing/DrawingAnchor.h"
#include "ZedarIdev/drawing/SheetImage.h"
#include "ZedarIdev/features/ConditionalFormatting.h"
#include "ZedarIdev/features/DataValidation.h"
#include "ZedarIdev/features/StructuredTable.h"
#include "ZedarIdev/formula/FormulaExpr.h"
#include "ZedarIdev/sheet/Sheet.h"
#include "ZedarIdev/workbook/Workbook.h"

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace excelengine::testsupport {

/// A workbook as sorted "field <TAB> value" lines, holding only what two programs that rewrite a
/// file after a structural edit both keep: cell values and formulas, defined names, merges,
/// conditional-format and validation ranges with their rule formulas, tables, filters, page
/// breaks, hyperlinks, chart series and the anchors of charts and pictures. Styles, sizes,
/// views and cached results are left out, and formulas are parsed and printed again, so two
/// writers' spellings of the same workbook describe alike. Fields are unique: a difference
/// between two descriptions is a field with two values (or one missing).
class WorkbookDescription {
public:
    /// Field to value, in field order.
    using Fields = std::map<std::string, std::string>;

    static Fields describe(const zedaridev::Workbook &workbook) {
        Fields fields;
        for (const auto &[name, formula] : *workbook.definedNames)
            if (!isWriterName(name))
                fields["name " + name] = formulaText(formula);
        for (const zedaridev::Sheet &sheet : workbook.sheets)
            describeSheet(sheet, fields);
        return fields;
    }

    /// The fields as lines, in field order, each ending in a line break; tabs and line breaks
    /// inside a value are escaped.
    static std::string text(const Fields &fields) {
        std::string out;
        for (const auto &[field, value] : fields) {
            out += field;
            out += '\t';
            out += escaped(value);
            out += '\n';
        }
        return out;
    }

    static std::string escaped(std::string_view text) {
        std::string out;
        for (const char c : text) {
            if (c == '\\')
                out += "\\\\";
            else if (c == '\t')
                out += "\\t";
            else if (c == '\n')
                out += "\\n";
            else if (c == '\r')
                out += "\\r";
            else
                out += c;
        }
        return out;
    }

    /// A formula text (with or without "=") as the project's printer writes it; text the
    /// parser cannot read stays as given.
    static std::string formulaText(std::string_view text) {
        if (!text.empty() && text.front() == '=')
            text.remove_prefix(1);
        const zedaridev::CellValue value =
            zedaridev::CellValue::formula("=" + std::string(text), zedaridev::SheetFormat::xlsx);
        if (const zedaridev::FormulaExpr *expression = value.formulaExpression())
            return expression->text(zedaridev::SheetFormat::xlsx);
        return std::string(text);
    }

    static std::string valueText(const zedaridev::CellValue &value) {
        using Kind = zedaridev::CellValue::Kind;
        if (const zedaridev::FormulaExpr *expression = value.formulaExpression())
            return "=" + expression->text(zedaridev::SheetFormat::xlsx);
        switch (value.kind()) {
        case Kind::integer:
            return std::to_string(*value.integerValue());
        case Kind::number: {
            std::string out;
            value.decimalValue()->appendText(out);
            return out;
        }
        case Kind::boolean:
            return *value.boolValue() ? "TRUE" : "FALSE";
        case Kind::error:
            return std::string(value.textView());
        case Kind::text:
        case Kind::richText:
            return "\"" + value.plainText().value_or("") + "\"";
        case Kind::date:
        case Kind::time:
            return value.iso8601Text().value_or("?");
        case Kind::duration:
            return "duration " + std::to_string(value.durationValue()->seconds());
        case Kind::formula:
            break;
        }
        return "?";
    }

private:
    /// Names a writer adds for features described on their own (a filter's range).
    static bool isWriterName(std::string_view name) { return name == "_xlnm._FilterDatabase"; }

    static std::string markerText(const zedaridev::DrawingAnchor::Marker &marker) {
        const std::optional<zedaridev::CellRef> cell = marker.cell();
        return cell ? cell->description() : "outside";
    }

    /// The cells a drawing covers. An end marker at a cell's very corner covers nothing of that
    /// cell: writers that size the drawing themselves end it inside the cell before, and both
    /// mean the same cells.
    static std::string anchorText(const std::optional<zedaridev::DrawingAnchor> &anchor) {
        if (!anchor)
            return "none";
        if (const auto *twoCell = anchor->asTwoCell()) {
            zedaridev::DrawingAnchor::Marker last = twoCell->to;
            if (last.columnOffset == 0 && last.column > twoCell->from.column)
                --last.column;
            if (last.rowOffset == 0 && last.row > twoCell->from.row)
                --last.row;
            return markerText(twoCell->from) + ":" + markerText(last);
        }
        if (const auto *oneCell = anchor->asOneCell())
            return markerText(oneCell->from);
        return "absolute";
    }

    static void addNumbered(Fields &fields, const std::string &prefix,
                            std::vector<std::string> values) {
        // Writers may order the blocks differently: number them in the order of their text.
        std::sort(values.begin(), values.end());
        for (std::size_t i = 0; i < values.size(); ++i)
            fields[prefix + " " + std::to_string(i + 1)] = values[i];
    }

    static void describeSheet(const zedaridev::Sheet &sheet, Fields &fields) {
        const std::string &name = sheet.name;
        fields["sheet " + name] = "present";
        for (const auto &[ref, cell] : sheet.cells()) {
            const std::string at = name + "!" + ref.description();
            if (const zedaridev::CellValue *value = cell.value())
                fields["cell " + at] = valueText(*value);
            if (const auto &link = cell.hyperlink())
                fields["hyperlink " + at] =
                    (link->isInternal ? "location " : "target ") + link->target;
        }
        for (const auto &[local, formula] : *sheet.definedNames)
            fields["name " + name + "!" + local] = formulaText(formula);

        std::vector<std::string> merges;
        for (const zedaridev::CellRange &range : sheet.merges())
            merges.push_back(range.description());
        std::sort(merges.begin(), merges.end());
        std::string mergeText;
        for (const std::string &merge : merges)
            mergeText += (mergeText.empty() ? "" : " ") + merge;
        if (!mergeText.empty())
            fields["merges " + name] = mergeText;

        std::vector<std::string> formats;
        for (const zedaridev::ConditionalFormatting &block : *sheet.conditionalFormatting) {
            std::string text = block.ranges.description();
            for (const zedaridev::ConditionalFormattingRule &rule : block.rules) {
                text += " | " + std::string(zedaridev::toString(rule.kind));
                if (rule.comparison)
                    text += " " + std::string(zedaridev::toString(*rule.comparison));
                for (const std::string &formula : rule.formulas)
                    text += " " + formulaText(formula);
            }
            formats.push_back(text);
        }
        addNumbered(fields, "conditional format " + name, formats);

        std::vector<std::string> validations;
        for (const zedaridev::DataValidation &validation : *sheet.dataValidations) {
            std::string text = validation.ranges.description() + " | "
                               + std::string(zedaridev::toString(validation.kind));
            if (validation.formula1)
                text += " " + formulaText(*validation.formula1);
            // A second formula counts only for the two comparisons that read it (between is
            // the default); some writers store one for every validation.
            using Kind = zedaridev::DataValidation::Kind;
            using Operator = zedaridev::DataValidation::Operator;
            const Operator comparison = validation.comparison.value_or(Operator::between);
            if (validation.formula2 && validation.kind != Kind::custom
                && validation.kind != Kind::list
                && (comparison == Operator::between || comparison == Operator::notBetween))
                text += " " + formulaText(*validation.formula2);
            validations.push_back(text);
        }
        addNumbered(fields, "validation " + name, validations);

        for (const zedaridev::StructuredTable &table : *sheet.structuredTables) {
            std::string text = name + "!" + table.ref.description() + " header "
                               + std::to_string(table.headerRowCount) + " totals "
                               + std::to_string(table.totalsRowCount) + " |";
            for (const auto &column : table.columns) {
                text += " " + column.name;
                if (column.calculatedColumnFormula)
                    text += " =" + formulaText(*column.calculatedColumnFormula);
                if (column.totalsRowFormula)
                    text += " total =" + formulaText(*column.totalsRowFormula);
                text += ";";
            }
            fields["table " + table.name] = text;
            if (table.autoFilter)
                fields["table filter " + table.name] = table.autoFilter->description();
        }
        if (sheet.autoFilter)
            fields["filter " + name] = sheet.autoFilter->description();

        std::string breaks;
        for (const std::int64_t row : *sheet.rowBreaks)
            breaks += " row " + std::to_string(row);
        for (const std::int64_t column : *sheet.columnBreaks)
            breaks += " column " + std::to_string(column);
        if (!breaks.empty())
            fields["breaks " + name] = breaks.substr(1);

        std::vector<std::string> charts;
        for (const zedaridev::Chart &chart : *sheet.charts) {
            std::string text = anchorText(chart.drawingAnchor());
            for (const zedaridev::Chart::Series &series : chart.series) {
                text += " | " + formulaText(series.values);
                if (series.categories)
                    text += " by " + formulaText(*series.categories);
                if (series.nameReference)
                    text += " named " + formulaText(*series.nameReference);
            }
            charts.push_back(text);
        }
        addNumbered(fields, "chart " + name, charts);

        std::vector<std::string> pictures;
        for (const zedaridev::SheetImage &image : *sheet.images)
            pictures.push_back(anchorText(image.drawingAnchor()));
        addNumbered(fields, "picture " + name, pictures);
    }
};

} // namespace excelengine::testsupport
