// Measures reading a sheet's drawing part into anchors and object descriptions. BM_ParseDrawingPart
// reads a part of 10,000 anchors (pictures, shapes with two paragraphs of text, fills and
// outlines, chart frames, and a group of two shapes in every hundred; target: under 60 ms, so
// such a sheet still opens within the open-to-first-paint budget) and checks every anchor and
// description came out.
#include "DovevADAZ/reader/DrawingParser.h"
#include "ZedarIdev/xml/SAXDriver.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace {

// Returns one complete anchor whose kind follows from the index alone: 3 is a picture, 4 a shape,
// 5 a chart frame and 99 a group. BM_ParseDrawingPart repeats this choice to know how many shapes
// to expect, so the two must change together.
std::string drawingAnchorXML(std::int64_t index) {
    const std::string id = std::to_string(index + 2);
    // Columns cycle through 0 to 19 while rows step by three, so no two anchors start at the same
    // cell. Index 21 runs from column 1, row 63 to column 4, row 65.
    const std::string from = "<xdr:from><xdr:col>" + std::to_string(index % 20)
                             + "</xdr:col><xdr:colOff>9525</xdr:colOff><xdr:row>"
                             + std::to_string(index * 3)
                             + "</xdr:row><xdr:rowOff>19050</xdr:rowOff></xdr:from>";
    const std::string to = "<xdr:to><xdr:col>" + std::to_string(index % 20 + 3)
                           + "</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>"
                           + std::to_string(index * 3 + 2)
                           + "</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:to>";
    // Built for each index, even when the anchor turns out to be a picture or a chart, since both
    // the shape and the group branch use it. The second paragraph ends in the id, so the text
    // differs from shape to shape.
    const std::string shape =
        R"(<xdr:sp macro="" textlink=""><xdr:nvSpPr><xdr:cNvPr id=")" + id + R"(" name="Shape )"
        + id
        + R"("/><xdr:cNvSpPr/></xdr:nvSpPr><xdr:spPr><a:xfrm><a:off x="100" y="200"/><a:ext cx="3000000" cy="1000000"/></a:xfrm>)"
          R"(<a:prstGeom prst="roundRect"><a:avLst/></a:prstGeom><a:solidFill><a:schemeClr val="accent1"><a:lumMod val="75000"/></a:schemeClr></a:solidFill>)"
          R"(<a:ln w="19050"><a:solidFill><a:srgbClr val="1F4E79"/></a:solidFill></a:ln></xdr:spPr>)"
          R"(<xdr:style><a:lnRef idx="2"><a:schemeClr val="accent1"><a:shade val="50000"/></a:schemeClr></a:lnRef><a:fillRef idx="1"><a:schemeClr val="accent1"/></a:fillRef>)"
          R"(<a:effectRef idx="0"><a:schemeClr val="accent1"/></a:effectRef><a:fontRef idx="minor"><a:schemeClr val="lt1"/></a:fontRef></xdr:style>)"
          R"(<xdr:txBody><a:bodyPr vertOverflow="clip" rtlCol="0" anchor="t"/><a:lstStyle/>)"
          R"(<a:p><a:pPr algn="l"/><a:r><a:rPr lang="en-US" sz="1100" b="1"><a:solidFill><a:schemeClr val="lt1"/></a:solidFill><a:latin typeface="Calibri"/></a:rPr><a:t>Quarterly total</a:t></a:r></a:p>)"
          R"(<a:p><a:pPr algn="l"/><a:r><a:rPr lang="en-US" sz="1100" b="1"><a:solidFill><a:schemeClr val="lt1"/></a:solidFill><a:latin typeface="Calibri"/></a:rPr><a:t>Row )"
        + id + R"(</a:t></a:r><a:endParaRPr lang="en-US" sz="1100"/></a:p></xdr:txBody></xdr:sp>)";
    // Relationship ids of pictures and charts cycle from rId1 to rId50. The benchmark hands the
    // parser only the XML, with no relationships or archive, so these ids need no matching parts.
    std::string object;
    // Tested before the remainders by three, which would otherwise claim these indexes: 99 would
    // be a picture and 199 a shape.
    if (index % 100 == 99)
        object =
            R"(<xdr:grpSp><xdr:nvGrpSpPr><xdr:cNvPr id=")" + id
            + R"(" name="Group"/><xdr:cNvGrpSpPr/></xdr:nvGrpSpPr><xdr:grpSpPr><a:xfrm><a:off x="0" y="0"/><a:ext cx="5" cy="5"/><a:chOff x="0" y="0"/><a:chExt cx="5" cy="5"/></a:xfrm></xdr:grpSpPr>)"
            + shape + shape + "</xdr:grpSp>";
    else if (index % 3 == 0)
        object =
            R"(<xdr:pic><xdr:nvPicPr><xdr:cNvPr id=")" + id + R"(" name="Picture )" + id
            + R"("/><xdr:cNvPicPr><a:picLocks noChangeAspect="1"/></xdr:cNvPicPr></xdr:nvPicPr>)"
              R"(<xdr:blipFill><a:blip r:embed="rId)"
            + std::to_string(index % 50 + 1)
            + R"("/><a:stretch><a:fillRect/></a:stretch></xdr:blipFill><xdr:spPr><a:xfrm><a:off x="0" y="0"/><a:ext cx="952500" cy="952500"/></a:xfrm><a:prstGeom prst="rect"><a:avLst/></a:prstGeom></xdr:spPr></xdr:pic>)";
    else if (index % 3 == 1)
        object = shape;
    else
        object =
            R"(<xdr:graphicFrame macro=""><xdr:nvGraphicFramePr><xdr:cNvPr id=")" + id
            + R"(" name="Chart"/><xdr:cNvGraphicFramePr/></xdr:nvGraphicFramePr><xdr:xfrm><a:off x="0" y="0"/><a:ext cx="0" cy="0"/></xdr:xfrm>)"
              R"(<a:graphic><a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/chart"><c:chart r:id="rId)"
            + std::to_string(index % 50 + 1)
            + R"("/></a:graphicData></a:graphic></xdr:graphicFrame>)";
    return R"(<xdr:twoCellAnchor editAs="oneCell">)" + from + to + object
           + "<xdr:clientData/></xdr:twoCellAnchor>";
}

void BM_ParseDrawingPart(benchmark::State &state) {
    const std::int64_t count = state.range(0);
    std::string xml =
        R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
        R"(<xdr:wsDr xmlns:xdr="http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing")"
        R"( xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main")"
        R"( xmlns:c="http://schemas.openxmlformats.org/drawingml/2006/chart")"
        R"( xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)";
    std::size_t expectedShapes = 0;
    for (std::int64_t i = 0; i < count; ++i) {
        xml += drawingAnchorXML(i);
        // Adds 1 for a plain shape and 0 for anything else, in step with drawingAnchorXML. Of
        // 10,000 anchors, 3,333 have remainder 1, and 33 of those (199, 499 up to 9,799) are
        // groups, which leaves 3,300.
        expectedShapes += i % 100 != 99 && i % 3 == 1;
    }
    xml += "</xdr:wsDr>";
    std::size_t anchors = 0;
    std::size_t objects = 0;
    std::size_t shapes = 0;
    // The parser of the previous round is destroyed outside the timed region: a sheet frees its
    // drawing long after it is shown.
    std::optional<dovevadaz::DrawingParser> parser;
    for (auto _ : state) {
        state.PauseTiming();
        // Frees the previous parser while the clock is stopped. Without this, emplace would
        // destroy it inside the timed region. In the first round there is nothing to free.
        parser.reset();
        state.ResumeTiming();
        // A new parser for each round, so anchors from an earlier round cannot add to the counts.
        // Its construction is timed along with the parse.
        parser.emplace();
        zedaridev::SAXDriver::parseData(xml, "xl/drawings/drawing1.xml", *parser);
        anchors = parser->anchors().size();
        objects = parser->info().objects().size();
        // Starts from zero in each round; otherwise the total would grow with the number of
        // iterations and fail the check. The count itself runs on the clock, one short pass over
        // the anchors.
        shapes = 0;
        for (const auto &anchor : parser->anchors())
            shapes += std::holds_alternative<dovevadaz::ParsedDrawingAnchor::ShapeBox>(anchor.kind);
        benchmark::DoNotOptimize(*parser);
    }
    // One description per anchor is expected, so a group yields a single object although it holds
    // two shapes. Likewise the shapes inside a group must not show up as anchors of the ShapeBox
    // kind.
    if (anchors != static_cast<std::size_t>(count) || objects != anchors
        || shapes != expectedShapes)
        state.SkipWithError("the anchors or descriptions did not all come out");
    // Both totals cover all iterations, from which the library derives anchors and bytes per
    // second.
    state.SetItemsProcessed(state.iterations() * count);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(xml.size()));
}
// The argument becomes state.range(0), the number of anchors. Rates and iteration count go by
// wall-clock time rather than processor time.
BENCHMARK(BM_ParseDrawingPart)->Arg(10'000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
