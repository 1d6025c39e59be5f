// Measures the editable document on the benchmark workbook (BenchmarkWorkbook.h: one sheet of
// 1,000,000 cells, 35 MB of XML, with 10,000 formulas). Targets: opening it and saving it
// unchanged in at most 0.3 s; reading the model again after one stored part in at most
// 0.35 s; the formula note over 10,000 formulas in at most 5 ms; a sheet edit (a tab colour,
// which rewrites the large worksheet, writes the package and opens it again) in at most 0.4 s;
// renaming the large sheet, which a second sheet's 1,000 formulas refer to (every part and
// formula parsed, the second sheet rewritten, the package written and opened again), in at
// most 0.6 s.
#include "ExcelEngine/document/ExcelDocument.h"
#include "ExcelEngine/document/PackageEdit.h"
#include "ExcelEngine/document/detail/DocumentInternals.h"
#include "ZedarIdev/cells/CellValue.h"
#include "ZedarIdev/sheet/Sheet.h"
#include "ZedarIdev/styles/Color.h"

#include <benchmark/benchmark.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "BenchmarkWorkbook.h"
#include "bench/support/WorksheetCellsPackage.h"

namespace {

using excelengine::ExcelDocument;
using excelengine::PreservingXML;
using excelengine::XMLPiece;
using zedaridev::ByteBuffer;

// Opening and saving are both timed. `saved` lives outside the loop so that the last result can be
// compared once the timing has ended.
void BM_OpenSaveUnchanged1M(benchmark::State &state) {
    const ByteBuffer &bytes = excelengine::benchsupport::workbookPackage();
    ByteBuffer saved;
    for (auto _ : state) {
        const ExcelDocument document = ExcelDocument::initFromPackage(bytes);
        saved = document.save();
        benchmark::DoNotOptimize(saved.data());
    }
    // The whole package is compared byte for byte, so a save that kept every cell but wrote an
    // entry differently would still fail.
    if (saved.view() != bytes.view())
        state.SkipWithError("the unchanged save differs from the source");
}
BENCHMARK(BM_OpenSaveUnchanged1M)->Unit(benchmark::kMillisecond)->UseRealTime();

// One cell is changed in the stored worksheet before the loop. Each iteration then only has to
// build the model again from a package that already holds the edit.
void BM_ReloadModel1M(benchmark::State &state) {
    const std::string sheetName(excelengine::benchsupport::worksheetPartName);
    ExcelDocument edited =
        ExcelDocument::initFromPackage(excelengine::benchsupport::workbookPackage());
    excelengine::PackageEdit edit(edited);
    PreservingXML sheet = edit.parsedPart(sheetName);
    // The first `c` element is the cell at row 1, column 1, which the check below reads. Its `t`
    // attribute has to go along with the old value: without one, `v` is read as a number, while a
    // leftover `t="s"` would make 424242 an index into the shared strings.
    sheet.root.editFirst("c", [](XMLPiece &cell) {
        cell.setChild(0, XMLPiece::raw("<v>424242</v>"));
        cell.setAttribute("t", std::nullopt);
    });
    edit.storePart(sheetName, sheet);
    edit.commit(excelengine::PackageEdit::Model::patched);
    ExcelDocument reloaded = edited;
    for (auto _ : state) {
        // Starting from `edited` again gives every iteration the same state to reload, instead of
        // the model the previous one built. The copy is part of the measured time.
        reloaded = edited;
        // No part is stored through this temporary edit, so its commit has only the reload to do.
        excelengine::PackageEdit(reloaded).commit(excelengine::PackageEdit::Model::reloaded);
        benchmark::DoNotOptimize(reloaded.workbook());
    }
    // The model is asked, not the XML, so the check passes only if the reload parsed the stored
    // part. Sheets count from 0, rows and columns from 1.
    const std::optional<zedaridev::CellValue> first = reloaded.workbook().sheets[0].value(1, 1);
    if (!first || first->integerValue() != 424242)
        state.SkipWithError("the reloaded model lacks the stored edit");
}
BENCHMARK(BM_ReloadModel1M)->Unit(benchmark::kMillisecond)->UseRealTime();

// `opened` is never changed, so every iteration applies the edit to a sheet that does not have the
// colour yet.
void BM_SheetEditReopen1M(benchmark::State &state) {
    const ExcelDocument opened =
        ExcelDocument::initFromPackage(excelengine::benchsupport::workbookPackage());
    ExcelDocument edited = opened;
    for (auto _ : state) {
        edited = opened;
        // The edit takes a list of sheet indices, here just the first sheet, and six hex digits.
        // The model gives the colour back with its alpha in front, so the check expects FF00B050
        // for 00B050.
        edited.applySheetEdit(excelengine::SheetEdit::color({0}, "00B050"));
        benchmark::DoNotOptimize(edited.workbook());
    }
    const zedaridev::Sheet &sheet = edited.workbook().sheets[0];
    // The cell is tested as well as the colour, because a rewrite that lost the sheet's data could
    // still carry the right tab colour.
    if (sheet.tabColor() != zedaridev::Color::rgb("FF00B050") || !sheet.value(1, 1))
        state.SkipWithError("the reopened sheet lacks its tab colour or its cells");
}
BENCHMARK(BM_SheetEditReopen1M)->Unit(benchmark::kMillisecond)->UseRealTime();

// The benchmark workbook with a second sheet, Report, whose row r holds Data!A{r}+Data!J{r}
// for r = 1 ... 1,000.
const ByteBuffer &referringWorkbookPackage() {
    // The package is built on the first call and kept for the rest of the program, so the returned
    // reference stays valid. The caller asks for it before its timed loop, which keeps the
    // building out of the measurement.
    static const ByteBuffer bytes = [] {
        std::vector<std::pair<std::string, std::string>> parts =
            ::benchsupport::worksheetCellsPackageParts();
        // Searching from the back finds the closing tag of the outer element, so the new element
        // becomes its last child. `end` must occur in the text: otherwise `rfind` gives `npos` and
        // `insert` throws `std::out_of_range`.
        const auto insertBefore = [](std::string &text, std::string_view end,
                                     const std::string &inserted) {
            text.insert(text.rfind(end), inserted);
        };
        // The three additions have to agree with each other and with the part added below. The
        // sheet's `r:id` names the relationship `rIdReport`, whose target is relative to `xl/` and
        // so means `xl/worksheets/sheet2.xml`, and the content type override gives that same path
        // with a leading slash.
        for (auto &[name, text] : parts) {
            if (name == "[Content_Types].xml")
                insertBefore(text, "</Types>",
                             "<Override PartName=\"/xl/worksheets/sheet2.xml\" ContentType=\""
                             "application/vnd.openxmlformats-officedocument.spreadsheetml."
                             "worksheet+xml\"/>");
            else if (name == "xl/workbook.xml")
                insertBefore(text, "</sheets>",
                             "<sheet name=\"Report\" sheetId=\"2\" r:id=\"rIdReport\"/>");
            else if (name == "xl/_rels/workbook.xml.rels")
                insertBefore(text, "</Relationships>",
                             "<Relationship Id=\"rIdReport\" Type=\"http://schemas."
                             "openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
                             "Target=\"worksheets/sheet2.xml\"/>");
        }
        std::string report = "<worksheet xmlns=\"http://schemas.openxmlformats.org/"
                             "spreadsheetml/2006/main\"><sheetData>";
        // Row 7, for example, becomes a cell A7 with the formula `Data!A7+Data!J7` and no stored
        // value. The 1,000 rows thus hold 2,000 references that a rename of Data must rewrite.
        for (int row = 1; row <= 1000; ++row) {
            const std::string r = std::to_string(row);
            report += "<row r=\"" + r + "\"><c r=\"A" + r + "\"><f>Data!A" + r + "+Data!J" + r
                      + "</f></c></row>";
        }
        report += "</sheetData></worksheet>";
        // The part is appended only after the loop over `parts`, since growing the vector there
        // could invalidate the references the loop holds.
        parts.emplace_back("xl/worksheets/sheet2.xml", std::move(report));
        return ::benchsupport::packageOf(parts);
    }();
    return bytes;
}

void BM_RenameSheet1M(benchmark::State &state) {
    const ExcelDocument opened = ExcelDocument::initFromPackage(referringWorkbookPackage());
    ExcelDocument edited = opened;
    for (auto _ : state) {
        // Without this reset, the second iteration would find the sheet already named Input and
        // would have no reference left to change.
        edited = opened;
        edited.applySheetEdit(excelengine::SheetEdit::rename(0, "Input"));
        benchmark::DoNotOptimize(edited.workbook());
    }
    // Row 1,000 is the last row of Report, so its formula shows that the rewriting got to the end
    // of the sheet.
    const std::optional<zedaridev::CellValue> formula = edited.workbook().sheets[1].value(1000, 1);
    const auto large = excelengine::detail::DocumentInternals::package(opened)->entryNamed(
        "xl/worksheets/sheet1.xml");
    // A ZIP entry's CRC covers its uncompressed bytes, so equal values before and after mean that
    // the worksheet's XML is the same. Method 8 is deflate: the entry must also still be
    // compressed.
    const auto kept = excelengine::detail::DocumentInternals::package(edited)->entryNamed(
        "xl/worksheets/sheet1.xml");
    if (edited.workbook().sheets[0].name != "Input" || !formula
        || formula->displayText() != "=Input!A1000+Input!J1000"
        || !edited.workbook().sheets[0].value(1, 1))
        state.SkipWithError("the reopened workbook lacks the new name, its references or its cells");
    else if (!kept || kept->method() != 8 || kept->crc() != large->crc())
        state.SkipWithError("the large sheet, which holds no reference, was stored again");
}
BENCHMARK(BM_RenameSheet1M)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FormulaNote(benchmark::State &state) {
    // 10,000 formulas over the cells beside them; every 100th calls an unknown function.
    zedaridev::Workbook workbook = zedaridev::Workbook::initDefault();
    workbook.modifySheet(std::size_t(0), [](zedaridev::Sheet &sheet) {
        for (std::int64_t row = 1; row <= 10'000; ++row) {
            const std::string r = std::to_string(row);
            // Row 7 gets `SUM(A7:B7)*2` and row 200 gets `NOSUCHFUNCTION(A200)`. With 10,000 rows,
            // 10,000 / 100 = 100 formulas call the unknown function, the count the check expects.
            // The formulas go into column 3, outside the cells they read, so none refers to
            // itself.
            const std::string text =
                row % 100 == 0 ? "NOSUCHFUNCTION(A" + r + ")" : "SUM(A" + r + ":B" + r + ")*2";
            sheet.setValue(zedaridev::CellValue::integer(row), row, 1);
            sheet.setValue(zedaridev::CellValue::formula(text, zedaridev::SheetFormat::xlsx), row,
                           3);
        }
    });
    ExcelDocument document = ExcelDocument::initFromWorkbook(workbook);
    for (auto _ : state) {
        // The refresh is called directly, so neither a save nor an edit is in the measured time.
        // It runs on the same document every time, without a reset.
        excelengine::detail::DocumentInternals::refreshFormulaDiagnostics(document);
        benchmark::DoNotOptimize(document.diagnostics().data());
    }
    // The whole list must equal one note. Notes piling up over the repeated refreshes would fail
    // here just as a wrong count would.
    if (document.diagnostics() != std::vector<std::string>{ExcelDocument::formulaNote(100)})
        state.SkipWithError("the note does not count the 100 unknown calls");
}
BENCHMARK(BM_FormulaNote)->Unit(benchmark::kMillisecond);

} // namespace
