// Measures the listings the editor asks for after an edit, and the picture edits themselves, on
// a document whose parts are in the parsed-part cache. Targets: the shapes of a drawing part of
// 10,000 text shapes in at most 20 ms, and 2,000 pictures with their media in at most 15 ms;
// into a drawing of 2,000 pictures, an inserted SVG picture in at most 10 ms and a moved picture
// in at most 5 ms. All of them fit the 50 ms from edit to screen.
#include "ExcelEngine/document/ExcelDocument.h"
#include "ExcelEngine/package/PreservingZIP.h"
#include "ZedarIdev/sheet/Sheet.h"
#include "ZedarIdev/workbook/Workbook.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

using excelengine::ExcelDocument;
using excelengine::PreservingZIP;
using zedaridev::ByteBuffer;

// Only the stem of a type: relationship() appends the last word, so "image" gives a type ending in
// "relationships/image". The trailing slash has to stay.
const std::string drawingsRelationshipType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// Spans from the given row to 25400 EMU (two points) into the third row below it. Callers pass i *
// 4, so object 0 covers rows 0 to 3 and object 1 starts at row 4, and no two anchors overlap. The
// markers count rows and columns from zero.
std::string drawingAnchor(int row, const std::string &object) {
    const std::string from = std::to_string(row);
    const std::string to = std::to_string(row + 3);
    return "<xdr:twoCellAnchor editAs=\"oneCell\"><xdr:from><xdr:col>1</xdr:col><xdr:colOff>12700"
           "</xdr:colOff><xdr:row>"
           + from + "</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:from><xdr:to><xdr:col>4</xdr:col>"
                    "<xdr:colOff>0</xdr:colOff><xdr:row>"
           + to + "</xdr:row><xdr:rowOff>25400</xdr:rowOff></xdr:to>" + object
           + "<xdr:clientData/></xdr:twoCellAnchor>";
}

// The root declares the xdr, a and r prefixes for everything inside it. The anchors, shapes and
// pictures use those prefixes without declaring them, so dropping one here would leave the part
// malformed.
std::string drawingPart(const std::string &anchors) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<xdr:wsDr "
           "xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\" "
           "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
           "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
           + anchors + "</xdr:wsDr>";
}

// An empty argument gives a valid part with no relationships, which is what the text shape
// benchmark passes for its drawing.
std::string relationshipsPart(const std::string &relationships) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<Relationships "
           "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
           + relationships + "</Relationships>";
}

// The strings go into the attributes unescaped, so callers must pass text without quotes,
// ampersands or angle brackets. The target is relative to the part that owns the relationships.
std::string relationship(const std::string &id, const std::string &type,
                         const std::string &target) {
    return "<Relationship Id=\"" + id + "\" Type=\"" + drawingsRelationshipType + type
           + "\" Target=\"" + target + "\"/>";
}

// A one-sheet document whose sheet has the drawing part `drawing` with the relationships
// `drawingRelationships` and the extra parts `media`.
ExcelDocument documentWithDrawing(const std::string &drawing,
                                  const std::string &drawingRelationships,
                                  const std::vector<std::pair<std::string, std::string>> &media) {
    // Saving a blank workbook supplies the parts every package needs, so only the drawing, its
    // relationships and its media are added by hand.
    const ExcelDocument blank = ExcelDocument::initFromWorkbook(
        zedaridev::Workbook(std::vector<zedaridev::Sheet>{zedaridev::Sheet("Sheet1")}));
    PreservingZIP package(blank.save());
    package.add("xl/worksheets/_rels/sheet1.xml.rels",
                ByteBuffer::copyOf(relationshipsPart(
                    relationship("rId1", "drawing", "../drawings/drawing1.xml"))));
    package.add("xl/drawings/drawing1.xml", ByteBuffer::copyOf(drawing));
    package.add("xl/drawings/_rels/drawing1.xml.rels",
                ByteBuffer::copyOf(relationshipsPart(drawingRelationships)));
    // The names must agree with the relationship targets: "../media/image0.png", seen from
    // xl/drawings, resolves to xl/media/image0.png.
    for (const auto &[name, bytes] : media)
        package.add(name, ByteBuffer::copyOf(bytes));
    // Writing the package and opening it again makes the document come from package bytes, as an
    // opened file does, instead of from the model.
    return ExcelDocument::initFromPackage(package.write());
}

// Holds two paragraphs of one run each, with different formatting. The benchmark's check expects
// them back as one text joined by a line feed and as three runs. The number serves as id, name and
// note text, so each shape can be told apart.
std::string textShape(int number) {
    const std::string n = std::to_string(number);
    return "<xdr:sp macro=\"\" textlink=\"\"><xdr:nvSpPr><xdr:cNvPr id=\"" + n
           + "\" name=\"TextBox " + n
           + "\"/><xdr:cNvSpPr txBox=\"1\"/></xdr:nvSpPr><xdr:spPr><a:xfrm><a:off x=\"12700\" "
             "y=\"0\"/><a:ext cx=\"2286000\" cy=\"571500\"/></a:xfrm><a:prstGeom prst=\"rect\">"
             "<a:avLst/></a:prstGeom><a:solidFill><a:schemeClr val=\"lt1\"/></a:solidFill><a:ln "
             "w=\"9525\" cmpd=\"sng\"><a:solidFill><a:schemeClr val=\"lt1\"><a:shade val=\"50000\"/>"
             "</a:schemeClr></a:solidFill></a:ln></xdr:spPr><xdr:style><a:lnRef idx=\"0\">"
             "<a:scrgbClr r=\"0\" g=\"0\" b=\"0\"/></a:lnRef><a:fillRef idx=\"0\"><a:scrgbClr "
             "r=\"0\" g=\"0\" b=\"0\"/></a:fillRef><a:effectRef idx=\"0\"><a:scrgbClr r=\"0\" "
             "g=\"0\" b=\"0\"/></a:effectRef><a:fontRef idx=\"minor\"><a:schemeClr val=\"dk1\"/>"
             "</a:fontRef></xdr:style><xdr:txBody><a:bodyPr vertOverflow=\"clip\" "
             "horzOverflow=\"clip\" wrap=\"square\" rtlCol=\"0\" anchor=\"t\"/><a:lstStyle/><a:p>"
             "<a:r><a:rPr lang=\"en-GB\" sz=\"1100\" b=\"1\"/><a:t>Note "
           + n + "</a:t></a:r></a:p><a:p><a:r><a:rPr lang=\"en-GB\" sz=\"1100\"><a:solidFill>"
                 "<a:srgbClr val=\"C00000\"/></a:solidFill></a:rPr><a:t>Second line of note "
           + n + "</a:t></a:r></a:p></xdr:txBody></xdr:sp>";
}

// Times only repeated listings of a drawing that is already parsed; building the package and the
// first listing happen before the loop.
void BM_SourceDrawings10k(benchmark::State &state) {
    std::string anchors;
    // Ids start at 2, so the last shape, i = 9999, is number 10001, the one the check below looks
    // for.
    for (int i = 0; i < 10000; ++i)
        anchors += drawingAnchor(i * 4, textShape(i + 2));
    const ExcelDocument document = documentWithDrawing(drawingPart(anchors), "", {});
    // The first listing parses the drawing part and leaves it in the cache.
    std::vector<excelengine::SourceDrawing> drawings = document.sourceDrawings(0);
    for (auto _ : state) {
        drawings = document.sourceDrawings(0);
        benchmark::DoNotOptimize(drawings.data());
    }
    // Checking the last shape shows that the listing reached the end. The geometry is expected as
    // "textBox" although the preset is "rect", because the shape carries txBox="1".
    if (drawings.size() != 10000 || drawings.back().text != "Note 10001\nSecond line of note 10001"
        || drawings.back().runs.size() != 3 || drawings.back().geometry != "textBox")
        state.SkipWithError("the listing lacks shapes or their text");
}
BENCHMARK(BM_SourceDrawings10k)->Unit(benchmark::kMillisecond)->UseRealTime();

// The embed id is "rId" plus the number, so the drawing's relationships must contain an entry with
// exactly that id for the picture to find its bitmap.
std::string picture(int number) {
    const std::string n = std::to_string(number);
    return "<xdr:pic><xdr:nvPicPr><xdr:cNvPr id=\"" + n + "\" name=\"Picture " + n
           + "\"/><xdr:cNvPicPr><a:picLocks noChangeAspect=\"1\"/></xdr:cNvPicPr></xdr:nvPicPr>"
             "<xdr:blipFill><a:blip r:embed=\"rId"
           + n + "\"/><a:stretch><a:fillRect/></a:stretch></xdr:blipFill><xdr:spPr><a:xfrm><a:off "
                 "x=\"0\" y=\"0\"/><a:ext cx=\"952500\" cy=\"952500\"/></a:xfrm><a:prstGeom "
                 "prst=\"rect\"><a:avLst/></a:prstGeom></xdr:spPr></xdr:pic>";
}

// A sheet whose drawing holds 2,000 pictures, each with a 4 KB bitmap of its own, listed once
// so that its parts are in the cache.
const ExcelDocument &sheetWith2kPictures() {
    // Built on the first call and shared by the three picture benchmarks, so the edits must work
    // on copies.
    static const ExcelDocument document = [] {
        // The fixed seed gives the same bytes, and so the same package, on every run.
        std::mt19937 random(2024);
        std::string anchors;
        std::string relationships;
        std::vector<std::pair<std::string, std::string>> media;
        for (int i = 0; i < 2000; ++i) {
            // The same i numbers the picture, its relationship and its media file, which is what
            // links picture 7 to rId7 and image7.png.
            anchors += drawingAnchor(i * 4, picture(i));
            const std::string name = "image" + std::to_string(i) + ".png";
            relationships += relationship("rId" + std::to_string(i), "image", "../media/" + name);
            // A small bitmap's worth of bytes that do not compress, as a PNG's do not.
            std::string bytes = "\x89PNG\r\n\x1a\n";
            // Grows the eight-byte signature to 4096 bytes; the loop then starts at 8 to keep the
            // signature and overwrite only the zero fill.
            bytes.resize(4096);
            for (std::size_t b = 8; b < bytes.size(); ++b)
                bytes[b] = static_cast<char>(random());
            media.emplace_back("xl/media/" + name, std::move(bytes));
        }
        ExcelDocument made = documentWithDrawing(drawingPart(anchors), relationships, media);
        // Called only to fill the cache; the list itself is dropped.
        static_cast<void>(made.pictures(0));
        return made;
    }();
    return document;
}

void BM_SheetPictures2k(benchmark::State &state) {
    const ExcelDocument &document = sheetWith2kPictures();
    std::vector<excelengine::SourcePicture> pictures = document.pictures(0);
    for (auto _ : state) {
        pictures = document.pictures(0);
        benchmark::DoNotOptimize(pictures.data());
    }
    // Indexes count from zero, so the last of 2,000 pictures has index 1999. The image is tested
    // for presence before its size is read.
    if (pictures.size() != 2000 || !pictures.back().image || pictures.back().image->size() != 4096
        || pictures.back().id.index != 1999 || !pictures.back().locksAspectRatio)
        state.SkipWithError("the listing lacks pictures or their media");
}
BENCHMARK(BM_SheetPictures2k)->Unit(benchmark::kMillisecond)->UseRealTime();

// A 4 × 3 PNG, the fallback of the inserted SVG picture.
const std::string insertedPNG(
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x04\x00\x00\x00"
    "\x03\x08\x02\x00\x00\x00\x3b\x96\x39\x91\x00\x00\x00\x14\x49\x44\x41\x54\x78\x9c\x63\x3c\x21"
    "\x27\xc7\x00\x03\x4c\x0c\x48\x00\x85\x03\x00\x26\xda\x01\x0a\x40\x00\x3b\x0f\x00\x00\x00\x00"
    "\x49\x45\x4e\x44\xae\x42\x60\x82",
    77);

// Each edit runs on a fresh copy of the sheet, as the window's edit does on its document; the
// copy is not measured.
void BM_InsertPicture(benchmark::State &state) {
    const std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 10 10\">"
                            "<rect width=\"5\" height=\"5\" fill=\"#336699\"/></svg>";
    std::size_t pictures = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ExcelDocument document = sheetWith2kPictures();
        state.ResumeTiming();
        // Both byte copies are made inside the timed part, along with the insertion.
        document.insertPicture(0, ByteBuffer::copyOf(svg), ByteBuffer::copyOf(insertedPNG),
                               zedaridev::CellRef(9000, 3), 120, 80);
        state.PauseTiming();
        // Counted while the clock is stopped. Exactly 2001 also shows that no earlier iteration's
        // picture leaked into the shared sheet, since a second insertion would give 2002.
        pictures = document.pictures(0).size();
        state.ResumeTiming();
    }
    if (pictures != 2001)
        state.SkipWithError("the picture was not inserted");
}
BENCHMARK(BM_InsertPicture)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_UpdatePictureMove(benchmark::State &state) {
    using Anchor = excelengine::SourceDrawing::Anchor;
    using Marker = excelengine::SourceDrawing::Marker;
    // Far from where picture 1000 starts, at row 4000, so the check cannot pass without the move.
    const Anchor moved = Anchor::cells(Marker(7, 12, 0, 0), Marker(10, 16, 0, 0));
    // A picture is named by its drawing part and its zero-based place there; the path is the one
    // documentWithDrawing() adds.
    const excelengine::SourcePicture::ID picture{"xl/drawings/drawing1.xml", 1000};
    bool placed = false;
    for (auto _ : state) {
        state.PauseTiming();
        ExcelDocument document = sheetWith2kPictures();
        state.ResumeTiming();
        // The 75 by 75 size matches the picture's own extent: 952500 EMU at 12700 to the point.
        document.updatePicture(0, picture, moved, zedaridev::CanvasRect{{0, 0}, 75, 75},
                               std::nullopt, std::nullopt);
        state.PauseTiming();
        // The picture is looked up at the same index, so the check also requires that the move
        // keeps the order of the list.
        placed = document.pictures(0)[1000].anchor == moved;
        state.ResumeTiming();
    }
    if (!placed)
        state.SkipWithError("the picture did not move");
}
BENCHMARK(BM_UpdatePictureMove)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
