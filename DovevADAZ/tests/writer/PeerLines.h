#pragma once

// The plain lines the peer scripts (scripts/interop-*.py) print for what a package holds, made
// from the model instead: what another reader must see in a package written from a workbook.

#include "DovevADAZ/tests/writer/WorkbookDifferences.h"
#include "ZedarIdev/cells/CellRef.h"
#include "ZedarIdev/cells/CellValue.h"
#include "ZedarIdev/support/ByteBuffer.h"
#include "ZedarIdev/support/NumberText.h"
#include "ZedarIdev/tests/support/CommandOutput.h"
#include "ZedarIdev/tests/support/TestData.h"
#include "ZedarIdev/workbook/Workbook.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bench/support/EscapedField.h"

namespace dovevadaz::testsupport {

/// What a command printed on standard output and its exit status (-1 when it could not run).
inline std::pair<int, std::string> run(const std::string &command) {
    return zedaridev::testsupport::commandOutput(command);
}

inline void writeFile(const std::filesystem::path &path, const zedaridev::ByteBuffer &bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes.view();
}

/// Runs `/usr/bin/python3 scripts/<scriptAndArguments> 'file'` from the source tree, with
/// `redirection` (such as "2>&1") after it.
inline std::pair<int, std::string> runPeerScript(const std::string &scriptAndArguments,
                                          const std::filesystem::path &file,
                                          const std::string &redirection = "") {
    return run("/usr/bin/python3 " + (zedaridev::testsupport::sourceDir() / "scripts").string()
               + "/" + scriptAndArguments + " '" + file.string() + "' " + redirection);
}

/// A field as the peer scripts print it: absent as "-", flags as 1 or 0, tab, line feed,
/// carriage return and backslash escaped.
inline std::string field(const std::optional<std::string> &text) {
    return text ? benchsupport::escapedField(*text) : "-";
}

inline std::string field(bool flag) {
    return flag ? "1" : "0";
}

template <typename Enum>
inline std::string field(const std::optional<Enum> &value) {
    return value ? std::string(toString(*value)) : "-";
}

inline std::string joined(const std::vector<std::string> &fields, std::string_view separator) {
    std::string out;
    for (const std::string &f : fields)
        out += (out.empty() && &f == &fields.front() ? "" : std::string(separator)) + f;
    return out;
}

/// The lines scripts/interop-features-read-back.py prints for a workbook that holds what the
/// model holds, sorted. With `cachedValues` a formula without a cached result counts as no
/// value (a reader of cached values gives it none).
inline std::vector<std::string> expectedFeatureLines(const zedaridev::Workbook &workbook,
                                                     bool cachedValues = false) {
    std::vector<std::string> lines;
    const auto add = [&](const std::vector<std::string> &fields) {
        lines.push_back(joined(fields, "\t"));
    };
    for (const zedaridev::Sheet &sheet : workbook.sheets) {
        const std::string name = field(sheet.name);
        sheet.primaryTable().forEachStoredCell([&](std::int64_t row, std::int64_t column,
                                                   const zedaridev::Cell &cell) {
            const std::string &code = cell.style().numberFormat;
            const std::optional<zedaridev::CellValue> result =
                cell.value() ? cell.value()->resultValue() : std::nullopt;
            // A reader of cached values reads a formula's empty cached text as no value.
            const bool formula =
                cell.value() && cell.value()->kind() == zedaridev::CellValue::Kind::formula;
            if (cell.value() && code != "General"
                && (!cachedValues || (result && !(formula && result->plainText() == ""))))
                add({"format", name, zedaridev::CellRef(row, column).description(), field(code)});
        });
        for (const zedaridev::CellRange &merge : sheet.merges())
            add({"merge", name, merge.description()});
        if (sheet.freezePanes())
            add({"freeze", name, sheet.freezePanes()->description()});
        // A filter that is exactly one table's filter is written into that table.
        const auto ownsFilter = [&](const zedaridev::StructuredTable &table) {
            return table.autoFilter == sheet.autoFilter;
        };
        if (sheet.autoFilter
            && std::count_if(sheet.structuredTables->begin(), sheet.structuredTables->end(),
                             ownsFilter)
                   != 1) {
            std::vector<std::string> offsets;
            for (const zedaridev::FilterColumn &column : *sheet.filterColumns)
                offsets.push_back(std::to_string(column.columnOffset));
            add({"filter", name, sheet.autoFilter->description(), joined(offsets, ",")});
        }
        for (const zedaridev::DataValidation &v : *sheet.dataValidations) {
            const bool typed = v.kind != zedaridev::DataValidation::Kind::none;
            add({"validation", name, v.ranges.description(),
                 typed ? std::string(toString(v.kind)) : "-", field(v.comparison),
                 field(v.formula1), field(v.formula2), field(v.errorStyle), field(v.allowsBlank),
                 field(v.hidesDropDown), field(v.promptTitle), field(v.prompt), field(v.errorTitle),
                 field(v.error)});
        }
        for (const zedaridev::ConditionalFormatting &block :
             withWrittenPriorities(*sheet.conditionalFormatting))
            for (const zedaridev::ConditionalFormattingRule &r : block.rules)
                add({"rule", name, block.ranges.description(), std::string(toString(r.kind)),
                     std::to_string(r.priority), field(r.comparison), joined(r.formulas, ";"),
                     field(r.text), field(r.timePeriod), r.rank ? std::to_string(*r.rank) : "-",
                     field(r.bottom), field(r.style.has_value() && !r.style->isEmpty())});
        for (const zedaridev::StructuredTable &t : *sheet.structuredTables) {
            std::vector<std::string> columns;
            for (const zedaridev::StructuredTableColumn &c : t.columns)
                columns.push_back(field(c.name) + ":" + field(c.totalsRowFunction) + ":"
                                  + field(c.totalsRowLabel));
            add({"table", name, field(t.name), t.ref.description(),
                 std::to_string(t.headerRowCount), std::to_string(t.totalsRowCount),
                 field(t.styleInfo ? t.styleInfo->name : std::nullopt), joined(columns, "|")});
        }
        // What the sheet keeps as its source's text, the model cannot say.
        for (const auto &[kept, kind] : {std::pair(sheet.hasUnmodelledFilters, "filter"),
                                         std::pair(sheet.hasUnmodelledValidations, "validation"),
                                         std::pair(sheet.hasUnmodelledConditionalFormats, "rule")})
            if (kept)
                add({"kept", name, kind});
        for (const auto &[local, formula] : *sheet.definedNames)
            add({"name", name, field(local), field(formula)});
        std::vector<std::string> area;
        for (const zedaridev::CellRange &range : *sheet.printArea)
            area.push_back(range.absoluteText());
        if (!area.empty())
            add({"printArea", name, joined(area, " ")});
        if (sheet.printTitleRows)
            add({"printTitles", name,
                 "$" + std::to_string(sheet.printTitleRows->first) + ":$"
                     + std::to_string(sheet.printTitleRows->last)});
    }
    for (const auto &[global, formula] : *workbook.definedNames)
        add({"name", "-", field(global), field(formula)});
    add({"property", "creator", field(workbook.metadata.creator)});
    add({"property", "title", field(workbook.metadata.title)});
    add({"property", "keywords", field(workbook.metadata.keywords)});
    std::sort(lines.begin(), lines.end());
    return lines;
}

inline std::vector<std::string> sortedLines(const std::string &output) {
    std::vector<std::string> lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    std::sort(lines.begin(), lines.end());
    return lines;
}

/// What a reader of scripts/interop-read-back.py must print for a value: its kind and text;
/// numbers (and temporal values, as serial numbers) as a double to compare.
struct ExpectedCell {
    char kind;
    std::string text;
    std::optional<double> number;
};

inline ExpectedCell expectedCell(const zedaridev::CellValue &value, const zedaridev::DateEpoch &epoch) {
    using Kind = zedaridev::CellValue::Kind;
    const std::optional<zedaridev::CellValue> result = value.resultValue();
    if (!result)
        return {'?', "", std::nullopt};
    switch (result->kind()) {
    case Kind::boolean:
        return {'b', *result->boolValue() ? "TRUE" : "FALSE", std::nullopt};
    case Kind::error:
        return {'e', *result->errorCode(), std::nullopt};
    case Kind::text:
    case Kind::richText:
        return {'s', *result->plainText(), std::nullopt};
    case Kind::date:
    case Kind::time:
    case Kind::duration:
        return {'n', "", result->serialNumber(epoch)};
    default:
        return {'n', "", result->doubleValue()};
    }
}


/// The lines "value TAB sheet TAB cell TAB kind TAB value" of every stored value, kind and value
/// as `expectedCell` gives them (a number in its shortest round-trip text). A formula's cached
/// result has its kind in upper case, so that a reader which calculates can be told apart; a
/// formula without one has kind F and value -.
inline std::vector<std::string> expectedValueLines(const zedaridev::Workbook &workbook) {
    std::vector<std::string> lines;
    for (const zedaridev::Sheet &sheet : workbook.sheets)
        sheet.primaryTable().forEachStoredCell(
            [&](std::int64_t row, std::int64_t column, const zedaridev::Cell &cell) {
                if (!cell.value())
                    return;
                const ExpectedCell expected = expectedCell(*cell.value(), workbook.epoch);
                const bool formula = cell.value()->kind() == zedaridev::CellValue::Kind::formula;
                std::string kind(1, expected.kind);
                std::string text = expected.number
                                       ? zedaridev::shortestDoubleText(*expected.number)
                                       : field(expected.text);
                if (expected.kind == '?' || (expected.kind == 'n' && !expected.number))
                    kind = "F", text = "-";
                else if (formula)
                    kind[0] = static_cast<char>(kind[0] - 'a' + 'A');
                lines.push_back(joined({"value", field(sheet.name),
                                        zedaridev::CellRef(row, column).description(), kind, text},
                                       "\t"));
            });
    return lines;
}

/// What scripts/interop-corpus-read-back.py holds a package to: a line "package TAB path TAB
/// date system" (1904, or 1900 for any other origin, as the writer writes it), the value
/// lines and the feature lines.
inline std::string modelDump(const std::string &path, const zedaridev::Workbook &workbook) {
    std::string out = "package\t" + field(path) + "\t"
                      + (workbook.epoch == zedaridev::DateEpoch::system1904() ? "1904" : "1900")
                      + "\n";
    for (const std::vector<std::string> &lines :
         {expectedValueLines(workbook), expectedFeatureLines(workbook, /*cachedValues=*/true)})
        for (const std::string &line : lines)
            out += line + "\n";
    return out;
}

} // namespace dovevadaz::testsupport
