// Measures reading packages whose styles part lists millions of cell formats, as files bloated
// by other programs do, each in a child process whose peak resident set is the "peak_MB"
// counter. BM_ReadStyleBloat3M: 3,000,000 cell formats in a package of about 2 MB, refused
// past the reader's limit; target at most 300 MB at peak. BM_EditStyleBloat1M: 1,000,000
// cell formats, opened, one cell formatted and saved; it shows that memory follows the
// distinct styles (here 12) rather than the formats.
#include "ExcelEngine/document/ExcelDocument.h"
#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/zip/ZipWriter.h"

#include <benchmark/benchmark.h>

#include <string>
#include <string_view>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A package of one sheet whose styles part lists `formats` cell formats, cycling through
// 12 distinct ones (three fonts, four alignments).
zedaridev::ByteBuffer styleBloatPackage(std::int64_t formats) {
    const std::string main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    const std::string relationships =
        "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    std::string styles = "<styleSheet xmlns=\"" + main
                         + "\"><fonts count=\"3\">"
                           "<font><sz val=\"11\"/><name val=\"Calibri\"/></font>"
                           "<font><b/><sz val=\"11\"/><name val=\"Calibri\"/></font>"
                           "<font><i/><sz val=\"11\"/><name val=\"Calibri\"/></font></fonts>"
                           "<fills count=\"1\"><fill><patternFill patternType=\"none\"/></fill>"
                           "</fills><borders count=\"1\"><border/></borders>"
                           "<cellXfs count=\""
                         + std::to_string(formats) + "\">";
    constexpr std::string_view alignments[] = {"left", "center", "right", "general"};
    for (std::int64_t i = 0; i < formats; ++i)
        styles += "<xf numFmtId=\"0\" fontId=\"" + std::to_string(i % 3)
                  + "\" fillId=\"0\" borderId=\"0\" xfId=\"0\"><alignment horizontal=\""
                  + std::string(alignments[i % 4]) + "\"/></xf>";
    styles += "</cellXfs></styleSheet>";
    const auto add = [](zedaridev::ZipWriter &zip, std::string_view name, std::string_view text) {
        zip.addPart(name,
                    std::span(reinterpret_cast<const std::uint8_t *>(text.data()), text.size()),
                    std::nullopt);
    };
    zedaridev::ZipWriter zip;
    add(zip, "[Content_Types].xml",
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" ContentType=\"application/"
        "vnd.openxmlformats-package.relationships+xml\"/><Default Extension=\"xml\" "
        "ContentType=\"application/xml\"/><Override PartName=\"/xl/workbook.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+"
        "xml\"/><Override PartName=\"/xl/worksheets/sheet1.xml\" ContentType=\"application/"
        "vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/><Override "
        "PartName=\"/xl/styles.xml\" ContentType=\"application/"
        "vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/></Types>");
    add(zip, "_rels/.rels",
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\""
            + relationships + "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>");
    add(zip, "xl/workbook.xml",
        "<workbook xmlns=\"" + main + "\" xmlns:r=\"" + relationships
            + "\"><sheets><sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/></sheets>"
              "</workbook>");
    add(zip, "xl/_rels/workbook.xml.rels",
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\""
            + relationships
            + "/worksheet\" Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId2\" Type=\""
            + relationships + "/styles\" Target=\"styles.xml\"/></Relationships>");
    add(zip, "xl/worksheets/sheet1.xml",
        "<worksheet xmlns=\"" + main
            + "\"><sheetData><row r=\"1\"><c r=\"A1\" s=\"5\"><v>1</v></c></row></sheetData>"
              "</worksheet>");
    add(zip, "xl/styles.xml", styles);
    return zip.finish();
}

// Runs `work` in a child process and gives its peak resident set in MB, or -1 when the child
// failed; `work` returns whether it did what was expected.
template <typename Work>
double childPeakMB(Work &&work) {
    const pid_t child = fork();
    if (child == 0)
        _exit(work() ? 0 : 1);
    int status = 0;
    rusage usage{};
    if (child < 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status)
        || WEXITSTATUS(status) != 0)
        return -1;
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_ReadStyleBloat3M(benchmark::State &state) {
    const zedaridev::ByteBuffer package = styleBloatPackage(3'000'000);
    double peak = 0;
    for (auto _ : state) {
        peak = childPeakMB([&] {
            try {
                (void)excelengine::ExcelDocument::open(package, "bloated.xlsx");
            } catch (const zedaridev::SheetError &error) {
                return error.kind() == zedaridev::SheetError::Kind::unsupportedFeature;
            }
            return false;
        });
        if (peak < 0)
            state.SkipWithError("the package was not refused for its cell formats");
    }
    state.counters["peak_MB"] = peak;
    state.counters["package_MB"] = static_cast<double>(package.size()) / (1024.0 * 1024.0);
}
BENCHMARK(BM_ReadStyleBloat3M)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_EditStyleBloat1M(benchmark::State &state) {
    const zedaridev::ByteBuffer package = styleBloatPackage(1'000'000);
    double peak = 0;
    for (auto _ : state) {
        peak = childPeakMB([&] {
            excelengine::ExcelDocument document =
                excelengine::ExcelDocument::open(package, "bloated.xlsx");
            zedaridev::CellStyle bold;
            bold.font.bold = true;
            document.setCellStyle(0, zedaridev::CellRange(1, 1, 1, 1), bold);
            return document.save().size() > 0;
        });
        if (peak < 0)
            state.SkipWithError("the edit failed");
    }
    state.counters["peak_MB"] = peak;
}
BENCHMARK(BM_EditStyleBloat1M)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
