#pragma once

#include "DovevADAZ/tests/reader/TestPackage.h"
#include "ExcelEngine/ExcelError.h"
#include "ExcelEngine/document/ExcelDocument.h"
#include "ExcelEngine/document/detail/DocumentInternals.h"
#include "ExcelEngine/tests/document/DocumentFields.h"
#include "ZedarIdev/cells/CellRange.h"
#include "ZedarIdev/styles/Border.h"
#include "ZedarIdev/styles/CellStyle.h"
#include "ZedarIdev/styles/Fill.h"

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace excelengine::testsupport {

using Parts = std::map<std::string, std::string>;

inline const std::string officeRelationshipType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

inline const std::string signedSentence =
    "The package has a digital signature. Editing would invalidate it; remove or renew the "
    "signature in Excel first.";
inline const std::string strictSentence =
    "Editing Strict OOXML workbooks is not supported; the original file remains unchanged.";
inline const std::string unsafeReferencesSentence =
    "This workbook has pivots, macros or external links whose sheet references cannot be "
    "rewritten safely.";
inline const std::string styleSentence = "Font size must be between 0 and 409 points; number "
                                         "formats must be valid text of at most 255 characters.";
inline const std::string rotationSentence =
    "Cell text rotation must be between 0 and 180, or 255 for vertical text.";

/// The paths of the first worksheet and of the styles part in `workbookParts`.
inline const std::string sheetPath = "xl/worksheets/sheet1.xml";
inline const std::string stylesPath = "xl/styles.xml";

/// A small XLSX package: one worksheet per entry of `sheetData` (the inner XML of its
/// `sheetData`), named Sheet1, Sheet2, ..., with a styles part. Callers change or add parts
/// before packing it with `packed`.
inline Parts workbookParts(const std::vector<std::string> &sheetData) {
    using namespace dovevadaz::testsupport;
    std::string sheets;
    std::vector<std::vector<std::string>> relationships;
    std::string overrides;
    Parts parts;
    for (std::size_t i = 0; i < sheetData.size(); ++i) {
        const std::string number = std::to_string(i + 1);
        sheets += "<sheet name=\"Sheet" + number + "\" sheetId=\"" + number + "\" r:id=\"rId"
                  + number + "\"/>";
        relationships.push_back(
            {"rId" + number, "worksheet", "worksheets/sheet" + number + ".xml"});
        overrides += "<Override PartName=\"/xl/worksheets/sheet" + number
                     + ".xml\" ContentType=\"application/"
                       "vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>";
        parts["xl/worksheets/sheet" + number + ".xml"] =
            worksheetXML("<sheetData>" + sheetData[i] + "</sheetData>");
    }
    relationships.push_back({"rIdStyles", "styles", "styles.xml"});
    parts["[Content_Types].xml"] =
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" "
        "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/"
        "vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
        + overrides + "</Types>";
    parts["_rels/.rels"] = relationshipsXML({{"rId1", "officeDocument", "xl/workbook.xml"}});
    parts["xl/workbook.xml"] = workbookXML(sheets);
    parts["xl/_rels/workbook.xml.rels"] = relationshipsXML(relationships);
    parts["xl/styles.xml"] = "<styleSheet xmlns=\"" + mainNamespace + "\"/>";
    return parts;
}

/// Cell XML for fixtures: an inline text, a number, a formula with its stored result.
inline std::string inlineTextCell(const std::string &at, const std::string &value) {
    return "<c r=\"" + at + "\" t=\"inlineStr\"><is><t>" + value + "</t></is></c>";
}
inline std::string numberCell(const std::string &at, const std::string &value) {
    return "<c r=\"" + at + "\"><v>" + value + "</v></c>";
}
inline std::string formulaCell(const std::string &at, const std::string &text,
                               const std::string &value) {
    return "<c r=\"" + at + "\"><f>" + text + "</f><v>" + value + "</v></c>";
}

inline const std::string salesTablePath = "xl/tables/table1.xml";

/// Sheet1!A1:D5 holds the table Sales (its part `salesTablePath`; columns Item, Qty, Price and
/// Total) over Pen 2 x 10, Ink 3 x 40 and Pad 6 x 10, Total calculated as Qty times Price, and a
/// totals row summing Qty and Total. F1 =SUM(Sales[Qty]); on Sheet2, A1 =SUM(Sales[Qty])*2; the
/// defined name Quantities is Sales[Qty].
inline Parts salesTableParts() {
    const auto text = inlineTextCell;
    const auto number = numberCell;
    const auto formula = formulaCell;
    const std::string total = "Sales[[#This Row],[Qty]]*Sales[[#This Row],[Price]]";
    std::string rows = "<row r=\"1\">" + text("A1", "Item") + text("B1", "Qty")
                       + text("C1", "Price") + text("D1", "Total")
                       + formula("F1", "SUM(Sales[Qty])", "11") + "</row>";
    const std::vector<std::vector<std::string>> body = {
        {"Pen", "2", "10", "20"}, {"Ink", "3", "40", "120"}, {"Pad", "6", "10", "60"}};
    for (std::size_t i = 0; i < body.size(); ++i) {
        const std::string r = std::to_string(i + 2);
        rows += "<row r=\"" + r + "\">" + text("A" + r, body[i][0]) + number("B" + r, body[i][1])
                + number("C" + r, body[i][2]) + formula("D" + r, total, body[i][3]) + "</row>";
    }
    rows += "<row r=\"5\">" + text("A5", "Total") + formula("B5", "SUBTOTAL(109,Sales[Qty])", "11")
            + formula("D5", "SUBTOTAL(109,Sales[Total])", "200") + "</row>";
    Parts parts = workbookParts(
        {rows, "<row r=\"1\">" + formula("A1", "SUM(Sales[Qty])*2", "22") + "</row>"});
    std::string &sheet = parts[sheetPath];
    sheet.insert(sheet.find("</worksheet>"),
                 R"(<tableParts count="1"><tablePart r:id="rId1"/></tableParts>)");
    parts["xl/worksheets/_rels/sheet1.xml.rels"] =
        dovevadaz::testsupport::relationshipsXML({{"rId1", "table", "../tables/table1.xml"}});
    parts[salesTablePath] =
        "<table xmlns=\"" + dovevadaz::testsupport::mainNamespace
        + R"(" id="1" name="Sales" displayName="Sales" ref="A1:D5" totalsRowCount="1">)"
          R"(<autoFilter ref="A1:D4"/><tableColumns count="4">)"
          R"(<tableColumn id="1" name="Item" totalsRowLabel="Total"/>)"
          R"(<tableColumn id="2" name="Qty" totalsRowFunction="sum"/>)"
          R"(<tableColumn id="3" name="Price"/>)"
          R"(<tableColumn id="4" name="Total" totalsRowFunction="sum"><calculatedColumnFormula>)"
        + total
        + R"(</calculatedColumnFormula></tableColumn></tableColumns>)"
          R"(<tableStyleInfo name="TableStyleMedium9" showRowStripes="1"/></table>)";
    std::string &workbook = parts["xl/workbook.xml"];
    workbook.insert(workbook.find("</sheets>") + 9,
                    "<definedNames><definedName name=\"Quantities\">Sales[Qty]</definedName>"
                    "</definedNames>");
    std::string &types = parts["[Content_Types].xml"];
    types.insert(types.find("</Types>"),
                 R"(<Override PartName="/xl/tables/table1.xml" ContentType="application/)"
                 R"(vnd.openxmlformats-officedocument.spreadsheetml.table+xml"/>)");
    return parts;
}

/// A change of the parts before packing: `addedPart` adds a part holding "<x/>",
/// `appendedToWorksheet` puts XML last in a worksheet's root, `appendedRows` last in its
/// sheetData.
using PartsChange = std::function<void(Parts &)>;
inline PartsChange addedPart(std::string name) {
    return [name](Parts &parts) { parts[name] = "<x/>"; };
}
inline PartsChange appendedToWorksheet(std::string sheet, std::string element) {
    return [sheet, element](Parts &parts) {
        std::string &xml = parts[sheet];
        xml.insert(xml.find("</worksheet>"), element);
    };
}
inline PartsChange appendedRows(std::string sheet, std::string rows) {
    return [sheet, rows](Parts &parts) {
        std::string &xml = parts[sheet];
        xml.insert(xml.find("</sheetData>"), rows);
    };
}

/// A styles part whose Normal style is bold while its first cell format, which a cell written
/// without "s" reads as, is plain.
inline std::string stylesWithBoldNormal() {
    return "<styleSheet xmlns=\"" + dovevadaz::testsupport::mainNamespace
           + "\">"
             R"(<fonts count="2"><font><sz val="11"/><name val="Calibri"/></font><font><b/><sz val="11"/><name val="Calibri"/></font></fonts>)"
             R"(<fills count="2"><fill><patternFill patternType="none"/></fill><fill><patternFill patternType="gray125"/></fill></fills>)"
             R"(<borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border></borders>)"
             R"(<cellStyleXfs count="1"><xf numFmtId="0" fontId="1" fillId="0" borderId="0"/></cellStyleXfs>)"
             R"(<cellXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/></cellXfs>)"
             R"(<cellStyles count="1"><cellStyle name="Normal" xfId="0" builtinId="0"/></cellStyles>)"
             "</styleSheet>";
}

/// Gives the package the metadata part whose first cell block marks a dynamic array (cm="1").
inline void addDynamicArrayMetadata(Parts &parts) {
    parts["xl/metadata.xml"] =
        "<metadata xmlns=\"" + dovevadaz::testsupport::mainNamespace
        + "\" xmlns:xda=\"urn:xda\"><metadataTypes count=\"1\"><metadataType "
          "name=\"XLDAPR\"/></metadataTypes><futureMetadata name=\"XLDAPR\" count=\"1\"><bk>"
          "<extLst><ext uri=\"{x}\"><xda:dynamicArrayProperties fDynamic=\"1\" "
          "fCollapsed=\"0\"/></ext></extLst></bk></futureMetadata><cellMetadata "
          "count=\"1\"><bk><rc t=\"1\" v=\"0\"/></bk></cellMetadata></metadata>";
    std::string &relationships = parts["xl/_rels/workbook.xml.rels"];
    relationships.insert(relationships.find("</Relationships>"),
                         "<Relationship Id=\"rIdMeta\" Type=\"" + officeRelationshipType
                             + "sheetMetadata\" Target=\"metadata.xml\"/>");
}

/// The parts as stored ZIP entries, in name order.
inline zedaridev::ByteBuffer packed(const Parts &parts) {
    return dovevadaz::testsupport::storedPackage({parts.begin(), parts.end()});
}

inline ExcelDocument openedDocument(const Parts &parts) {
    return ExcelDocument::initFromPackage(packed(parts));
}

/// The text of the document's part `name`.
inline std::string partText(const ExcelDocument &document, std::string_view name) {
    return std::string(detail::DocumentInternals::package(document)->read(name).view());
}

/// The sentence of the `ExcelError` the action throws, marked with its case unless it is
/// `expected`; "(no error)" when it throws none.
template <typename Action>
std::string excelErrorSentence(Action &&action,
                               ExcelError::Kind expected = ExcelError::Kind::unsafeEdit) {
    try {
        action();
    } catch (const ExcelError &error) {
        if (error.kind() != expected)
            return "(other case) " + error.description();
        return error.description();
    }
    return "(no error)";
}

/// An XML part of exactly `size` bytes (at least 7).
inline std::string partOfSize(std::size_t size) {
    return "<a>" + std::string(size - 7, ' ') + "</a>";
}

/// Fifty formatting operations on the first sheet, over ranges of one to seven cells in rows 1
/// to 6: bold, fills, borders, alignment and number formats in turn, so styles pile up the way
/// a long editing session leaves them.
inline void formatFiftyTimes(ExcelDocument &document) {
    for (int operation = 0; operation < 50; ++operation) {
        const std::int64_t row = 1 + operation % 6;
        const std::int64_t column = 1 + operation % 7;
        document.updateCellStyles(0, zedaridev::CellRange(row, 1, row, column),
                                  [&](zedaridev::CellStyle &style) {
            switch (operation % 5) {
            case 0:
                style.font.bold = !style.font.bold;
                break;
            case 1:
                style.fill = zedaridev::Fill(zedaridev::PatternFill::solid(
                    zedaridev::Color::rgb(operation % 2 ? "FFFFC000" : "FF4472C4")));
                break;
            case 2:
                style.border =
                    zedaridev::Border::allSides(zedaridev::Side::Style::dashed, std::nullopt);
                break;
            case 3:
                style.alignment.horizontal = zedaridev::Alignment::Horizontal::right;
                break;
            default:
                style.numberFormat = "0." + std::string(1 + operation % 4, '0');
                break;
            }
        });
    }
}

} // namespace excelengine::testsupport
