// Measures cell formatting. Targets: one new cell format (the one-cell workbook written,
// opened and its styles part parsed, then grafted into a styles part of 200 fonts and 2,000
// cell formats) in at most 2 ms; bold on 100,000 cells of the benchmark workbook
// (BenchmarkWorkbook.h: column A, rows 1 to 100,000, so one style and one base format), with
// the worksheet tree found in the parsed-part cache and stored once, in at most 60 ms.
#include "ExcelEngine/document/ExcelDocument.h"
#include "ExcelEngine/document/PackageEdit.h"
#include "ExcelEngine/document/detail/DocumentInternals.h"
#include "ZedarIdev/sheet/Sheet.h"

#include <benchmark/benchmark.h>

#include <string>
#include <utility>
#include <vector>

#include "BenchmarkWorkbook.h"
#include "bench/support/WorksheetCellsPackage.h"

namespace {

using excelengine::ExcelDocument;
using zedaridev::CellRange;
using zedaridev::CellStyle;

// Builds a small package with a large styles part and times adding one format to it, then times
// toggling bold down a full column of the shared benchmark workbook. The first benchmark returns
// to the same opened document in each iteration, so the styles part it extends keeps its size. The
// second keeps editing one document, so each edit starts from the result of the one before. Both
// fill the parsed-part cache before timing starts. After its loop each checks the model or the
// stored part and reports a wrong result as an error.
const std::string mainNamespace = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

// A one-sheet package whose styles part holds 200 fonts and 2,000 cell formats.
const zedaridev::ByteBuffer &largeStylesPackage() {
    // Built on the first call and kept for the whole run, so callers may hold the reference and a
    // later call costs nothing.
    static const zedaridev::ByteBuffer bytes = [] {
        std::string styles = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                             "<styleSheet xmlns=\""
                             + mainNamespace + "\"><fonts count=\"200\">";
        // Each font has its own name, so no two of the 200 are equal although sizes repeat every
        // 20: font 45 has size 8 + 45 % 20 = 13 and the name "Font 45".
        for (int font = 0; font < 200; ++font)
            styles += "<font><sz val=\"" + std::to_string(8 + font % 20)
                      + "\"/><color theme=\"1\"/><name val=\"Font " + std::to_string(font)
                      + "\"/><family val=\"2\"/></font>";
        styles += "</fonts><fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
                  "<fill><patternFill patternType=\"gray125\"/></fill></fills><borders "
                  "count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border>"
                  "</borders><cellXfs count=\"2000\">";
        // Formats are numbered from 0 and cycle through the fonts, so format 1000, which cell A1
        // uses, has font 1000 % 200 = 0. The last is 1999, which makes 2000 the index of the next
        // one appended.
        for (int xf = 0; xf < 2000; ++xf)
            styles += "<xf numFmtId=\"0\" fontId=\"" + std::to_string(xf % 200)
                      + "\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyFont=\"1\"/>";
        styles += "</cellXfs></styleSheet>";
        const std::string relationships =
            "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
        // Ends in a dot; each Override below appends the rest of its content type.
        const std::string ct = "application/vnd.openxmlformats-officedocument.spreadsheetml.";
        return benchsupport::packageOf({
            {"[Content_Types].xml",
             "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
             "<Default Extension=\"rels\" "
             "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
             "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
             "<Override PartName=\"/xl/workbook.xml\" ContentType=\""
                 + ct + "sheet.main+xml\"/><Override PartName=\"/xl/worksheets/sheet1.xml\" "
                 + "ContentType=\"" + ct + "worksheet+xml\"/><Override PartName=\"/xl/styles.xml\" "
                 + "ContentType=\"" + ct + "styles+xml\"/></Types>"},
            {"_rels/.rels", "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
                            "relationships\"><Relationship Id=\"rId1\" Type=\""
                                + relationships
                                + "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
            {"xl/workbook.xml", "<workbook xmlns=\"" + mainNamespace + "\" xmlns:r=\""
                                    + relationships
                                    + "\"><sheets><sheet name=\"Sheet1\" sheetId=\"1\" "
                                      "r:id=\"rId1\"/></sheets></workbook>"},
            {"xl/_rels/workbook.xml.rels",
             "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
             "relationships\"><Relationship Id=\"rId1\" Type=\""
                 + relationships
                 + "/worksheet\" Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId2\" "
                   "Type=\""
                 + relationships + "/styles\" Target=\"styles.xml\"/></Relationships>"},
            {"xl/worksheets/sheet1.xml",
             "<worksheet xmlns=\"" + mainNamespace
                 + "\"><sheetData><row r=\"1\"><c r=\"A1\" s=\"1000\"><v>1</v></c></row>"
                   "</sheetData></worksheet>"},
            {"xl/styles.xml", styles},
        });
    }();
    return bytes;
}

CellStyle boldFilled() {
    CellStyle style;
    style.font.bold = true;
    style.fill = zedaridev::Fill(zedaridev::PatternFill::solid(zedaridev::Color::rgb("FF00B050")));
    return style;
}

void BM_AddCellFormat(benchmark::State &state) {
    const ExcelDocument opened = ExcelDocument::initFromPackage(largeStylesPackage());
    const std::optional<std::string> stylesPath =
        excelengine::detail::DocumentInternals::locateWorkbookParts(opened).stylesPath;
    // Taken from the model before any edit: A1 carries format 1000, the same index that is passed
    // with this style to addCellFormat.
    const CellStyle previous = opened.workbook().sheets[0].style(1, 1);
    const CellStyle style = boldFilled();
    (void)excelengine::detail::DocumentInternals::parsedPart(
        opened, *stylesPath); // the styles tree enters the cache
    // Declared outside the loop so that the last iteration's document is still there for the
    // check.
    ExcelDocument edited = opened;
    std::int64_t index = 0;
    for (auto _ : state) {
        // Without this reset the formats of earlier iterations would stay in the document, and the
        // index expected below would no longer be 2000. The copy is part of the measured time.
        edited = opened;
        excelengine::PackageEdit transaction(edited);
        index = transaction.addCellFormat(style, stylesPath, 1000, previous);
        transaction.commit(excelengine::PackageEdit::Model::patched);
        benchmark::DoNotOptimize(index);
    }
    // Copies the text within the same expression, so the searches below do not depend on how long
    // the object returned by read lives.
    const std::string written(
        excelengine::detail::DocumentInternals::package(edited)->read(*stylesPath).view());
    // The new format is the 2,001st, hence index 2000 but count 2001. The font test matches only
    // the first digit, so it accepts 200 as well as 201.
    if (index != 2000 || written.find("<cellXfs count=\"2001\">") == std::string::npos
        || written.find("<fonts count=\"2") == std::string::npos)
        state.SkipWithError("the cell format was not appended after the 2,000 there");
}
BENCHMARK(BM_AddCellFormat)->Unit(benchmark::kMicrosecond);

void BM_FormatRange(benchmark::State &state) {
    ExcelDocument document =
        ExcelDocument::initFromPackage(excelengine::benchsupport::workbookPackage());
    const CellRange columnA(1, 1, 100'000, 1);
    // Inverts the flag rather than setting it, so every pass changes all 100,000 cells; setting it
    // to true would leave later passes nothing to change.
    const auto makeBold = [](CellStyle &style) { style.font.bold = !style.font.bold; };
    // The first edit parses the worksheet; every later one finds the tree the one before it
    // stored, as consecutive edits of a document do.
    document.updateCellStyles(0, columnA, makeBold);
    for (auto _ : state) {
        document.updateCellStyles(0, columnA, makeBold);
        benchmark::DoNotOptimize(document.workbook());
    }
    const zedaridev::Sheet &sheet = document.workbook().sheets[0];
    // The untimed edit counts as one more toggle from a column that starts without bold. After 1
    // iteration there were 2 toggles and the column is plain again; after 2 there were 3 and it is
    // bold.
    const bool bold = (state.iterations() + 1) % 2 == 1;
    const std::string part(excelengine::detail::DocumentInternals::package(document)
                               ->read(excelengine::benchsupport::worksheetPartName)
                               .view());
    // Tests both ends of the range, and B1 to show that the neighbouring column kept its style. In
    // the stored XML only the presence of a style attribute on the last cell is tested, not its
    // index.
    if (sheet.style(100'000, 1).font.bold != bold || sheet.style(1, 1).font.bold != bold
        || sheet.style(1, 2).font.bold || part.find("<c r=\"A100000\" s=\"") == std::string::npos)
        state.SkipWithError("the column was not formatted");
}
BENCHMARK(BM_FormatRange)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
