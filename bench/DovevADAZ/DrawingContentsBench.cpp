// Measures a sheet's drawing on the way in and out of the model. BM_ReadSheetDrawing2k reads a
// drawing of 2,000 PNG pictures with its relationships and media (target: 25 ms);
// BM_ReadChartParts300 a drawing of 300 chart frames and their chart parts (target: 10 ms);
// BM_WriteSheetDrawing2k plans and writes the drawing, relationships and media of 2,000
// pictures (target: 50 ms, so such a sheet adds nothing felt to a save). BM_ReadAbsoluteCharts10k
// places 10,000 absolute charts at y = 2^62, which once walked a million rows per chart. Each
// checks what came out once after the loop.
#include "DovevADAZ/reader/DrawingContents.h"
#include "DovevADAZ/writer/ChartPartXML.h"
#include "DovevADAZ/writer/FeaturePartPlanning.h"
#include "DovevADAZ/writer/WarningSink.h"
#include "DovevADAZ/writer/XLSXFeatureWriters.h"
#include "ZedarIdev/workbook/Workbook.h"
#include "ZedarIdev/zip/ZipArchive.h"
#include "ZedarIdev/zip/ZipWriter.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using zedaridev::Relationship;

const std::string drawingRoot =
    "<xdr:wsDr xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\" "
    "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
    "xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">";
const std::string officeRelationships =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// Builds the first 29 bytes of a PNG: the 8-byte signature, the chunk length, the IHDR tag, width,
// height and five zero bytes. There is no checksum and no pixel data, so the result serves code
// that reads the size from the header, not code that decodes the picture.
std::string pngHeaderBytes(std::uint32_t width, std::uint32_t height) {
    std::string bytes = "\x89PNG\r\n\x1a\n";
    // The explicit length of 4 keeps the leading zero bytes, at which a plain string literal would
    // end. The value 13 is the IHDR payload: 4 bytes of width, 4 of height and the 5 added last.
    bytes += std::string("\0\0\0\x0d", 4) + "IHDR";
    // PNG stores numbers with the highest byte first, so the shifts run from 24 down to 0: a width
    // of 100 becomes 00 00 00 64 in hex.
    for (std::uint32_t value : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes += static_cast<char>((value >> shift) & 0xff);
    bytes += std::string(5, '\0'); // depth, colour type, methods
    return bytes;
}

// Opens a twoCellAnchor and writes its two corners, leaving the object and the closing tag to the
// caller. Rows count from zero and step by four: index 2 runs from row 8 to the top of row 11, so
// neighbouring anchors never overlap.
std::string twoCellFrom(std::int64_t index) {
    const std::string row = std::to_string(index * 4);
    return "<xdr:twoCellAnchor editAs=\"oneCell\"><xdr:from><xdr:col>1</xdr:col><xdr:colOff>9525"
           "</xdr:colOff><xdr:row>"
           + row
           + "</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:from><xdr:to><xdr:col>4</xdr:col>"
             "<xdr:colOff>0</xdr:colOff><xdr:row>"
           + std::to_string(index * 4 + 3) + "</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:to>";
}

std::string pictureAnchor(std::int64_t index) {
    // Object ids start at 2 while relationship ids start at 1, so index 0 is object 2 with picture
    // rId1. The rId must match the one drawingPackage gives the same index, or the picture finds
    // no media.
    const std::string id = std::to_string(index + 2);
    return twoCellFrom(index) + "<xdr:pic><xdr:nvPicPr><xdr:cNvPr id=\"" + id + "\" name=\"Picture "
           + id
           + "\"/><xdr:cNvPicPr><a:picLocks noChangeAspect=\"1\"/></xdr:cNvPicPr></xdr:nvPicPr>"
             "<xdr:blipFill><a:blip r:embed=\"rId"
           + std::to_string(index + 1)
           + "\"/><a:stretch><a:fillRect/></a:stretch></xdr:blipFill><xdr:spPr><a:xfrm><a:off "
             "x=\"0\" y=\"0\"/><a:ext cx=\"952500\" cy=\"476250\"/></a:xfrm><a:prstGeom "
             "prst=\"rect\"><a:avLst/></a:prstGeom></xdr:spPr></xdr:pic><xdr:clientData/>"
             "</xdr:twoCellAnchor>";
}

// Ends after clientData without closing an anchor, so the same frame fits into a twoCellAnchor or
// an absoluteAnchor. Its rId follows the same index + 1 rule as pictureAnchor.
std::string chartFrame(std::int64_t index) {
    const std::string id = std::to_string(index + 2);
    return "<xdr:graphicFrame macro=\"\"><xdr:nvGraphicFramePr><xdr:cNvPr id=\"" + id
           + "\" name=\"Chart " + id
           + "\"/><xdr:cNvGraphicFramePr/></xdr:nvGraphicFramePr><xdr:xfrm><a:off x=\"0\" "
             "y=\"0\"/><a:ext cx=\"0\" cy=\"0\"/></xdr:xfrm><a:graphic><a:graphicData "
             "uri=\"http://schemas.openxmlformats.org/drawingml/2006/chart\"><c:chart r:id=\"rId"
           + std::to_string(index + 1)
           + "\"/></a:graphicData></a:graphic></xdr:graphicFrame><xdr:clientData/>";
}

// Holds together what the reader needs: the archive with the parts, the drawing XML, and the
// relationships that lead from ids in the XML to parts in the archive.
struct DrawingPackage {
    zedaridev::ZipArchive archive;
    std::string drawing;
    std::vector<Relationship> relationships;
};

// A package holding `count` media or chart parts and a drawing whose anchors name them.
DrawingPackage drawingPackage(std::int64_t count, bool charts, bool absoluteFarDown = false) {
    // The parts, relationships and anchors are built in one loop so that index i means the same
    // object in all three. absoluteFarDown presumes charts: its relationships all lead to
    // chart1.xml, which is written only when charts is true.
    zedaridev::ZipWriter zip;
    std::string drawing = drawingRoot;
    std::vector<Relationship> relationships;
    zedaridev::Chart chart(zedaridev::Chart::Kind::column(), "Sales");
    // For column B this yields the ranges $B$2:$B$13 and $B$1, with $A$2:$A$13 shared by all three
    // series.
    for (const char *column : {"B", "C", "D"})
        chart.addSeries(std::string("$") + column + "$2:$" + column + "$13", "$A$2:$A$13",
                        std::nullopt, std::string("$") + column + "$1");
    // Rendered once, before the loop: the chart parts all hold the same XML, and only their names
    // differ.
    const std::string chartXML = dovevadaz::chartPartXML(chart, "Data");
    for (std::int64_t i = 0; i < count; ++i) {
        const std::string name = charts ? "chart" + std::to_string(i + 1) + ".xml"
                                        : "image" + std::to_string(i + 1) + ".png";
        const std::string part = charts ? "xl/charts/" + name : "xl/media/" + name;
        // Picture widths cycle from 100 to 106, so the media come in seven different contents
        // rather than one.
        const std::string bytes =
            charts ? chartXML : pngHeaderBytes(static_cast<std::uint32_t>(100 + i % 7), 50);
        // A far-down chart layout shares one chart part.
        if (!absoluteFarDown || i == 0)
            zip.addEntry(part, std::span(reinterpret_cast<const std::uint8_t *>(bytes.data()),
                                         bytes.size()));
        // Targets are relative to the folder of the drawing, xl/drawings, so ../media/image1.png
        // leads to the entry xl/media/image1.png written above. Changing a part's folder means
        // changing both.
        relationships.push_back({"rId" + std::to_string(i + 1),
                                 officeRelationships + (charts ? "/chart" : "/image"),
                                 absoluteFarDown ? "../charts/chart1.xml"
                                                 : (charts ? "../charts/" : "../media/") + name,
                                 std::nullopt});
        // The y position is 2^62, and an extent of 4572000 by 2743200 is 5 by 3 inches at 914,400
        // units to the inch.
        if (absoluteFarDown)
            drawing += "<xdr:absoluteAnchor><xdr:pos x=\"0\" y=\"4611686018427387904\"/>"
                       "<xdr:ext cx=\"4572000\" cy=\"2743200\"/>"
                       + chartFrame(i) + "</xdr:absoluteAnchor>";
        else
            drawing +=
                charts ? twoCellFrom(i) + chartFrame(i) + "</xdr:twoCellAnchor>" : pictureAnchor(i);
    }
    drawing += "</xdr:wsDr>";
    return {zedaridev::ZipArchive(zip.finish()), std::move(drawing), std::move(relationships)};
}

// Shared body of the three read benchmarks. The caller states how many images and charts must come
// out; the package is complete before the loop, so building it is not timed.
void readDrawing(benchmark::State &state, const DrawingPackage &package, std::size_t images,
                 std::size_t charts) {
    const zedaridev::Sheet sheet("Data");
    const std::span bytes(reinterpret_cast<const std::uint8_t *>(package.drawing.data()),
                          package.drawing.size());
    // Declared outside the loop so the last result can be checked afterwards. From the second
    // round on, the assignment also replaces the previous result, and that cost is part of the
    // measured time.
    dovevadaz::DrawingContents contents;
    for (auto _ : state) {
        contents = dovevadaz::readDrawingContents(bytes, "xl/drawings/drawing1.xml",
                                                  package.relationships, sheet, package.archive);
        benchmark::DoNotOptimize(contents);
    }
    // Anything left in unmodelled counts as a failure too: a fast run that merely set objects
    // aside would otherwise look like a good result.
    if (contents.images.size() != images || contents.charts.size() != charts
        || !contents.unmodelled.empty())
        state.SkipWithError("the drawing did not read as built");
}

void BM_ReadSheetDrawing2k(benchmark::State &state) {
    // The temporary package lives until readDrawing returns, so the byte span taken from it stays
    // valid for the whole loop.
    readDrawing(state, drawingPackage(2'000, false), 2'000, 0);
}
BENCHMARK(BM_ReadSheetDrawing2k)->Unit(benchmark::kMillisecond);

void BM_ReadChartParts300(benchmark::State &state) {
    readDrawing(state, drawingPackage(300, true), 0, 300);
}
BENCHMARK(BM_ReadChartParts300)->Unit(benchmark::kMillisecond);

void BM_ReadAbsoluteCharts10k(benchmark::State &state) {
    const DrawingPackage package = drawingPackage(10'000, true, true);
    readDrawing(state, package, 0, 10'000);
}
// Fixed at a single pass instead of letting the library choose a count, so even a very slow run
// ends after one reading.
BENCHMARK(BM_ReadAbsoluteCharts10k)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_WriteSheetDrawing2k(benchmark::State &state) {
    zedaridev::Sheet sheet("Data");
    std::vector<zedaridev::SheetImage> images;
    // Places the pictures as twoCellFrom does, but in one-based cells: i = 2 gives row 9, column
    // 2, the same cell as its zero-based row 8, column 1.
    for (std::int64_t i = 0; i < 2'000; ++i) {
        const std::string bytes = pngHeaderBytes(static_cast<std::uint32_t>(100 + i % 7), 50);
        zedaridev::SheetImage image(zedaridev::ByteBuffer::copyOf(std::string_view(bytes)));
        image.setAnchor(zedaridev::SheetImage::Anchor::cell(
            zedaridev::CellRef(i * 4 + 1, 2), zedaridev::SheetImage::Sizing::original()));
        images.push_back(std::move(image));
    }
    sheet.images.write() = std::move(images);
    const zedaridev::Workbook workbook({sheet});
    std::size_t drawingBytes = 0;
    std::size_t parts = 0;
    for (auto _ : state) {
        // Kept parts, taken names, warnings and plans start empty in each round. The part count
        // after the loop is therefore that of a single round, not a running total.
        std::map<std::string, zedaridev::OpaquePart> kept;
        std::set<std::string> taken;
        dovevadaz::WarningSink warnings;
        dovevadaz::FeaturePlanningState planning{kept, taken, warnings, false};
        dovevadaz::FeaturePlans plans;
        dovevadaz::XLSXFeatureWriters writers(workbook);
        writers.planDrawing(workbook.sheets[0], 0, planning, plans);
        // The key 0 is the sheet index passed to planDrawing. at() throws if that sheet got no
        // plan, and newDrawing must be set before it is dereferenced.
        drawingBytes = plans.images.at(0).newDrawing->xml.size();
        parts = kept.size();
        benchmark::DoNotOptimize(plans);
    }
    // One media part per picture is expected, and at least 1,000,000 bytes of drawing XML, an
    // average of 500 per picture. The size is a floor, not an exact match, so small changes in the
    // XML do not trip it.
    if (parts != 2'000 || drawingBytes < 2'000 * 500)
        state.SkipWithError("the drawing was not planned as built");
}
BENCHMARK(BM_WriteSheetDrawing2k)->Unit(benchmark::kMillisecond);

} // namespace
