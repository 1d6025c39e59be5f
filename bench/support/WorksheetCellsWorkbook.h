#pragma once

/// The benchmark workbook of the cell reader and of everything that handles its large sheet
/// (package, verbatim tree, streamed deflate): one sheet of 100,000 rows by 10 columns, as a
/// spreadsheet application writes it. Row r holds A = r; B = (r * 7919 mod 100000) / 100;
/// C = shared string "item-" + (r * 31 mod 1000); D = the date serial 43831 + (r mod 1500)
/// under the style yyyy-mm-dd; E = r * 3 mod 997; F = shared string "cat-" + (r mod 20) in two
/// digits; G = (r mod 1000) * 0.25; H = -r; I = shared string "name-" + (r * 13 mod 10000);
/// J = the formula A{r}+E{r} with its cached value when r mod 10 = 0, else r * 0.5. That is
/// 1,000,000 cells, 10,000 formulas and about 35 MB of sheet XML. Everything is computed, so
/// every build makes the same bytes; nothing here depends on the library.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace benchsupport {

inline constexpr std::uint32_t worksheetCellsRows = 100'000;
inline constexpr std::string_view worksheetCellsSheetPath = "xl/worksheets/sheet1.xml";

namespace detail {

inline std::string columnLetters(std::uint32_t column) {
    std::string letters;
    for (std::uint32_t n = column; n > 0; n = (n - 1) / 26)
        letters.insert(letters.begin(), static_cast<char>('A' + (n - 1) % 26));
    return letters;
}

/// `units / scale` as the shortest decimal text (scale 2, 4 or 100): "79.19", "0.5", "12".
inline std::string fractionText(std::int64_t units, std::int64_t scale) {
    std::string text = std::to_string(units / scale);
    std::int64_t rest = units % scale;
    if (rest != 0) {
        text += '.';
        while (rest != 0) {
            rest *= 10;
            text += static_cast<char>('0' + rest / scale);
            rest %= scale;
        }
    }
    return text;
}

struct WorksheetCellsParts {
    std::string sheet;
    std::string sharedStrings;
};

/// The sheet of `rows` rows and its shared strings.
inline WorksheetCellsParts makeWorksheetCellsParts(std::uint32_t rows = worksheetCellsRows) {
    std::vector<std::string> strings;
    std::unordered_map<std::string, std::size_t> stringIndex;
    std::size_t stringUses = 0;
    const auto shared = [&](std::string text) {
        ++stringUses;
        const auto [at, added] = stringIndex.try_emplace(std::move(text), strings.size());
        if (added)
            strings.push_back(at->first);
        return std::to_string(at->second);
    };

    std::string sheet =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
        "<dimension ref=\"A1:J"
        + std::to_string(rows)
        + "\"/><sheetViews><sheetView workbookViewId=\"0\"/>"
          "</sheetViews><sheetFormatPr defaultRowHeight=\"15\"/><sheetData>";
    sheet.reserve(std::size_t{360} * rows);
    std::string letters[11];
    for (std::uint32_t column = 1; column <= 10; ++column)
        letters[column] = columnLetters(column);
    for (std::uint32_t r = 1; r <= rows; ++r) {
        const std::string row = std::to_string(r);
        const auto cell = [&](std::uint32_t column, std::string_view attributes,
                              std::string_view content) {
            sheet += "<c r=\"";
            sheet += letters[column];
            sheet += row;
            sheet += '"';
            sheet += attributes;
            sheet += '>';
            sheet += content;
            sheet += "</c>";
        };
        const auto value = [](const std::string &text) { return "<v>" + text + "</v>"; };
        const std::int64_t e = (std::int64_t(r) * 3) % 997;
        char category[8] = "cat-00";
        category[4] = static_cast<char>('0' + (r % 20) / 10);
        category[5] = static_cast<char>('0' + r % 10);

        sheet += "<row r=\"" + row + "\" spans=\"1:10\">";
        cell(1, "", value(row));
        cell(2, "", value(fractionText((std::int64_t(r) * 7919) % 100'000, 100)));
        cell(3, " t=\"s\"", value(shared("item-" + std::to_string((std::int64_t(r) * 31) % 1000))));
        cell(4, " s=\"1\"", value(std::to_string(43'831 + r % 1500)));
        cell(5, "", value(std::to_string(e)));
        cell(6, " t=\"s\"", value(shared(category)));
        cell(7, "", value(fractionText(r % 1000, 4)));
        cell(8, "", value("-" + row));
        cell(9, " t=\"s\"",
             value(shared("name-" + std::to_string((std::int64_t(r) * 13) % 10'000))));
        if (r % 10 == 0)
            cell(10, "", "<f>A" + row + "+E" + row + "</f>" + value(std::to_string(r + e)));
        else
            cell(10, "", value(fractionText(r, 2)));
        sheet += "</row>";
    }
    sheet += "</sheetData><pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" "
             "header=\"0.3\" footer=\"0.3\"/></worksheet>";

    std::string table =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\""
        + std::to_string(stringUses) + "\" uniqueCount=\"" + std::to_string(strings.size()) + "\">";
    for (const std::string &text : strings)
        table += "<si><t>" + text + "</t></si>";
    table += "</sst>";
    return {std::move(sheet), std::move(table)};
}

inline const WorksheetCellsParts &worksheetCellsParts() {
    static const WorksheetCellsParts parts = makeWorksheetCellsParts();
    return parts;
}

} // namespace detail

/// The large sheet's XML (about 35 MB), made once per process.
inline const std::string &worksheetCellsSheetXML() {
    return detail::worksheetCellsParts().sheet;
}

namespace detail {

/// A package of `sheetCount` sheets ("Data", "Data2", ...), each a copy of `parts.sheet` in a
/// part of its own, in the order a writer adds them; the sheets come last.
inline std::vector<std::pair<std::string, std::string>>
makeWorksheetCellsPackageParts(const WorksheetCellsParts &parts, int sheetCount) {
    const std::string main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    const std::string relationships =
        "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    const std::string declaration =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
    const std::string ct = "application/vnd.openxmlformats-officedocument.spreadsheetml.";
    const auto sheetPath = [](int n) { return "xl/worksheets/sheet" + std::to_string(n) + ".xml"; };
    std::string sheetOverrides;
    std::string sheetEntries;
    std::string sheetRelationships;
    for (int n = 1; n <= sheetCount; ++n) {
        const std::string id = std::to_string(n);
        sheetOverrides += "<Override PartName=\"/" + sheetPath(n) + "\" ContentType=\"" + ct
                          + "worksheet+xml\"/>";
        sheetEntries += "<sheet name=\"Data" + (n == 1 ? std::string() : id) + "\" sheetId=\"" + id
                        + "\" r:id=\"rId" + id + "\"/>";
        sheetRelationships += "<Relationship Id=\"rId" + id + "\" Type=\"" + relationships
                              + "/worksheet\" Target=\"worksheets/sheet" + id + ".xml\"/>";
    }
    const std::string styles = "rId" + std::to_string(sheetCount + 1);
    const std::string strings = "rId" + std::to_string(sheetCount + 2);
    std::vector<std::pair<std::string, std::string>> list;
    list.emplace_back(
        "[Content_Types].xml",
        declaration
            + "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
              "<Default Extension=\"rels\" ContentType=\"application/"
              "vnd.openxmlformats-package.relationships+xml\"/>"
              "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
              "<Override PartName=\"/xl/workbook.xml\" ContentType=\""
            + ct + "sheet.main+xml\"/>" + sheetOverrides
            + "<Override PartName=\"/xl/styles.xml\" ContentType=\"" + ct
            + "styles+xml\"/>"
              "<Override PartName=\"/xl/sharedStrings.xml\" ContentType=\""
            + ct + "sharedStrings+xml\"/></Types>");
    list.emplace_back("_rels/.rels",
                      declaration
                          + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/"
                            "2006/relationships\"><Relationship Id=\"rId1\" Type=\""
                          + relationships
                          + "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>");
    list.emplace_back("xl/workbook.xml", declaration + "<workbook xmlns=\"" + main + "\" xmlns:r=\""
                                             + relationships
                                             + "\"><bookViews><workbookView/></bookViews><sheets>"
                                             + sheetEntries + "</sheets></workbook>");
    list.emplace_back("xl/_rels/workbook.xml.rels",
                      declaration
                          + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/"
                            "2006/relationships\">"
                          + sheetRelationships + "<Relationship Id=\"" + styles + "\" Type=\""
                          + relationships + "/styles\" Target=\"styles.xml\"/><Relationship Id=\""
                          + strings + "\" Type=\"" + relationships
                          + "/sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>");
    list.emplace_back(
        "xl/styles.xml",
        declaration + "<styleSheet xmlns=\"" + main
            + "\"><numFmts count=\"1\"><numFmt numFmtId=\"164\" formatCode=\"yyyy-mm-dd\"/>"
              "</numFmts><fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/>"
              "</font></fonts><fills count=\"2\"><fill><patternFill patternType=\"none\"/>"
              "</fill><fill><patternFill patternType=\"gray125\"/></fill></fills>"
              "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/>"
              "</border></borders><cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" "
              "fillId=\"0\" borderId=\"0\"/></cellStyleXfs><cellXfs count=\"2\"><xf "
              "numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/><xf "
              "numFmtId=\"164\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" "
              "applyNumberFormat=\"1\"/></cellXfs></styleSheet>");
    list.emplace_back("xl/sharedStrings.xml", parts.sharedStrings);
    for (int n = 1; n <= sheetCount; ++n)
        list.emplace_back(sheetPath(n), parts.sheet);
    return list;
}

} // namespace detail

/// Every part of the workbook as (path, text), in the order a writer adds them; the sheet is
/// the last. Made once per process.
inline const std::vector<std::pair<std::string, std::string>> &worksheetCellsPackageParts() {
    static const std::vector<std::pair<std::string, std::string>> parts =
        detail::makeWorksheetCellsPackageParts(detail::worksheetCellsParts(), 1);
    return parts;
}

/// The sheet-reading workbook: ten sheets of 10,000 rows each in the same layout (100,000
/// cells and about 3.5 MB of XML a sheet). Made once per process.
inline const std::vector<std::pair<std::string, std::string>> &tenSheetsPackageParts() {
    static const std::vector<std::pair<std::string, std::string>> parts =
        detail::makeWorksheetCellsPackageParts(detail::makeWorksheetCellsParts(10'000), 10);
    return parts;
}

} // namespace benchsupport
