/*
 * Checks how a sheet's pictures, charts and shapes are planned into a drawing part, mostly for a
 * sheet whose source package already had one. ReadDrawingSheet puts the same picture into the
 * sheet's model and into its preserved state; a test then changes the model, calls plan() and
 * looks at the kept parts, the taken paths, the warnings and the plans. Adding objects extends the
 * kept drawing text in place, while replacing or removing the read picture drops the kept parts
 * and gives a plan instead. The last test works without that fixture and plans a sheet that has no
 * kept parts.
 */
#include "DovevADAZ/writer/XLSXFeatureWriters.h"

#include "DovevADAZ/tests/reader/DrawingPartText.h"
#include "DovevADAZ/writer/WarningSink.h"
#include "ZedarIdev/workbook/Workbook.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace dovevadaz {
namespace {

using zedaridev::CellRange;
using zedaridev::CellRef;
using zedaridev::Chart;
using zedaridev::ConversionWarning;
using zedaridev::OpaquePart;
using zedaridev::Shape;
using zedaridev::Sheet;
using zedaridev::SheetImage;

// The width goes into the PNG header, so pictures of different widths differ in their bytes. The
// tests use 10 for the picture that was read and 20 for a new one.
SheetImage rowPicture(std::uint32_t width, std::int64_t row) {
    SheetImage image(zedaridev::ByteBuffer::copyOf(std::string_view(testsupport::pngHeader(width, 10))));
    image.setAnchor(SheetImage::Anchor::cell(CellRef(row, 1), SheetImage::Sizing::original()));
    return image;
}

OpaquePart keptBytes(std::string_view value) {
    return OpaquePart::bytes(zedaridev::ByteBuffer::copyOf(value));
}

const std::string drawingPath = "xl/drawings/drawing2.xml";
const std::string drawingRels = "xl/drawings/_rels/drawing2.xml.rels";

// A sheet read with one picture (xl/media/image4.png) in xl/drawings/drawing2.xml, and the
// kept parts and taken paths of its write.
struct ReadDrawingSheet {
    Sheet sheet{"Data"};
    std::map<std::string, OpaquePart> kept;
    std::set<std::string> taken;
    WarningSink warnings;
    // Planning works on the three members above, and the tests read its results from them. Members
    // are initialized in the order of declaration, so kept, taken and warnings have to stay above
    // state, and workbook above writers.
    FeaturePlanningState state{kept, taken, warnings, true};
    FeaturePlans plans;
    zedaridev::Workbook workbook;
    XLSXFeatureWriters writers{workbook};

    // The default drawing has a child and a separate closing tag, so new anchors have a place to
    // go in before </xdr:wsDr>.
    explicit ReadDrawingSheet(std::string drawingXML = "<xdr:wsDr><x/></xdr:wsDr>") {
        kept.emplace(drawingPath, keptBytes(drawingXML));
        // The ids leave a gap at rId2. The next id is expected to be rId4, one past the highest,
        // and neither the gap nor the number of relationships plus one.
        kept.emplace(
            drawingRels,
            keptBytes("<Relationships><Relationship Id=\"rId1\"/><Relationship Id=\"rId3\"/>"
                      "</Relationships>"));
        kept.emplace("xl/media/image4.png", keptBytes("old"));
        // Each kept path is also a taken one; partCounters sees only taken, so a path left out
        // here could be handed out again.
        for (const auto &entry : kept)
            taken.insert(entry.first);
        const SheetImage original = rowPicture(10, 1);
        sheet.images.write() = {original};
        zedaridev::SheetPreservation &preserved = sheet.preserved.write();
        // Equal to the model's list at this point. A test that leaves this picture first in
        // sheet.images gets the appending path; one that replaces or removes it gets the
        // rebuilding path.
        preserved.images = {original};
        preserved.drawingPath = drawingPath;
        preserved.drawingParts = {"xl/media/image4.png"};
        preserved.drawingUnmodelled = {"SmartArt", "a group of shapes"};
    }

    void plan() {
        // The counters have to be set before planDrawing. With image4.png among the taken paths
        // the next media number is 5, even when planning goes on to drop image4.png itself.
        plans.counters = partCounters(taken);
        writers.planDrawing(sheet, 0, state, plans);
    }
    std::string keptText(const std::string &path) const {
        return kept.at(path).contents().toString();
    }
};

TEST(XLSXFeatureWritersDrawing, AppendsNewObjectsToAnUnchangedDrawing) {
    ReadDrawingSheet d;
    // Pushed behind the read picture, which stays unchanged at index 0; the new one is therefore
    // images->at(1) below.
    d.sheet.images.write().push_back(rowPicture(20, 5));
    d.sheet.shapes.write().push_back(Shape(Shape::Geometry::ellipse()));
    d.plan();
    EXPECT_TRUE(d.warnings.warnings.empty());
    EXPECT_FALSE(d.plans.images.contains(0)); // the sheet keeps its drawing relationship
    // The media takes the next image number, the relationship the next rId.
    ASSERT_TRUE(d.kept.contains("xl/media/image5.png"));
    EXPECT_EQ(d.kept.at("xl/media/image5.png").contents(), d.sheet.images->at(1).data());
    const std::string relationships = d.keptText(drawingRels);
    EXPECT_NE(relationships.find("<Relationship Id=\"rId4\" Type=\"http://schemas."
                                 "openxmlformats.org/officeDocument/2006/relationships/image\" "
                                 "Target=\"../media/image5.png\"/></Relationships>"),
              std::string::npos);
    const std::string drawing = d.keptText(drawingPath);
    // The old child <x/> must still stand first, with the new anchors after it and the root closed
    // again at the end.
    EXPECT_TRUE(drawing.starts_with("<xdr:wsDr><x/><xdr:oneCellAnchor"));
    EXPECT_TRUE(drawing.ends_with("</xdr:wsDr>"));
    EXPECT_NE(drawing.find("name=\"Picture 1004\""), std::string::npos);
    EXPECT_NE(drawing.find("name=\"Shape 5001\""), std::string::npos); // 5000 + one shape
    EXPECT_EQ(d.plans.pictureExtensions, (std::set<std::string>{"png"}));
}

TEST(XLSXFeatureWritersDrawing, RebuildsAChangedDrawingUnderItsPath) {
    ReadDrawingSheet d;
    d.sheet.images.write() = {rowPicture(20, 5)}; // the read picture replaced
    d.plan();
    ASSERT_EQ(d.warnings.warnings.size(), 1u);
    const ConversionWarning &warning = d.warnings.warnings[0];
    EXPECT_EQ(warning.message,
              "2 object(s) of the sheet's drawing the model could not read (SmartArt, a group of "
              "shapes) dropped: the drawing was rebuilt because a picture, chart or shape was "
              "changed or removed");
    EXPECT_EQ(warning.kind, ConversionWarning::Kind::dropped);
    ASSERT_TRUE(warning.context);
    EXPECT_EQ(warning.context->code, ConversionWarning::Code::drawingRebuilt());
    EXPECT_EQ(warning.context->part, drawingPath);
    EXPECT_EQ(warning.context->preservation, ConversionWarning::Preservation::notPreserved);
    // The kept drawing, its relationships and its media are gone; the counters, counted before
    // any drawing was planned, still give the new media the next number.
    EXPECT_FALSE(d.kept.contains(drawingRels));
    EXPECT_FALSE(d.kept.contains("xl/media/image4.png"));
    EXPECT_FALSE(d.kept.contains(drawingPath));
    EXPECT_TRUE(d.kept.contains("xl/media/image5.png"));
    // The key is the sheet index that plan() passes to planDrawing, here 0.
    const WorkbookWriter::ImagePlan &plan = d.plans.images.at(0);
    EXPECT_TRUE(plan.replacesSourceDrawing);
    ASSERT_TRUE(plan.newDrawing);
    EXPECT_EQ(plan.newDrawing->path, drawingPath);
    EXPECT_NE(plan.newDrawing->xml.find("name=\"Picture 2\""), std::string::npos);
    // A rebuilt drawing numbers its relationships from rId1 again; only an extended one goes on
    // from the kept ids.
    EXPECT_NE(plan.newDrawing->rels.find("Id=\"rId1\""), std::string::npos);
    // The path has left the kept parts but stays reserved, because the new drawing is written
    // under it.
    EXPECT_TRUE(d.taken.contains(drawingPath));
}

TEST(XLSXFeatureWritersDrawing, RemovingEveryObjectDropsTheDrawing) {
    ReadDrawingSheet d;
    d.sheet.images.write().clear();
    // Without this the two unmodelled names from the fixture would be reported as dropped, as in
    // the rebuilding test.
    d.sheet.preserved.write().drawingUnmodelled.clear();
    d.plan();
    EXPECT_TRUE(d.warnings.warnings.empty()); // nothing unmodelled: no D1
    const WorkbookWriter::ImagePlan &plan = d.plans.images.at(0);
    // A plan that replaces the source drawing but holds no new one is how a removed drawing is
    // expressed. An absent plan means something else: the sheet keeps the drawing it had.
    EXPECT_TRUE(plan.replacesSourceDrawing);
    EXPECT_FALSE(plan.newDrawing);
    EXPECT_FALSE(d.kept.contains(drawingPath));
}

TEST(XLSXFeatureWritersDrawing, KeptDrawingThatCannotBeExtendedStaysAsItWas) {
    for (const bool brokenRelationships : {false, true}) {
        SCOPED_TRACE(brokenRelationships);
        // Each round spoils one of the two parts. First the drawing's root is self-closing, so
        // there is no closing tag to insert before; then the drawing is fine but its relationships
        // part has a self-closing root.
        ReadDrawingSheet d(brokenRelationships ? "<xdr:wsDr></xdr:wsDr>" : "<xdr:wsDr/>");
        if (brokenRelationships)
            d.kept.insert_or_assign(drawingRels, keptBytes("<Relationships/>"));
        const std::string before = d.keptText(drawingPath);
        d.sheet.images.write().push_back(rowPicture(20, 5));
        // The chart is the second new object, so the warning counts 2, and the test also covers
        // the chart part and its content type.
        Chart chart(Chart::Kind::line());
        chart.addSeries("A1:A3");
        chart.setAnchor(CellRange(1, 1, 5, 5));
        d.sheet.charts.write().push_back(chart);
        d.plan();
        ASSERT_EQ(d.warnings.warnings.size(), 1u);
        EXPECT_EQ(d.warnings.warnings[0].message,
                  "2 image(s)/chart(s) not written: the sheet's existing drawing part could not "
                  "be extended");
        // Extending is all or nothing: media or chart parts added without a drawing that refers to
        // them would be left loose in the package.
        EXPECT_FALSE(d.kept.contains("xl/media/image5.png"));
        EXPECT_FALSE(d.kept.contains("xl/charts/chart1.xml"));
        EXPECT_TRUE(d.plans.chartContentTypes.empty());
        EXPECT_EQ(d.keptText(drawingPath), before);
        EXPECT_FALSE(d.plans.images.contains(0));
    }
}

TEST(XLSXFeatureWritersDrawing, WarnsAboutSimplifiedPropertiesAndUnknownGeometries) {
    using Object = zedaridev::DrawingInfo::Object;
    Sheet sheet("S");
    // The effect list noted on the read object is what brings the simplification warning. This
    // path appears in that warning's context, although the new drawing gets another path.
    sheet.drawingInfo.write() = zedaridev::DrawingInfo{
        "xl/drawings/drawing1.xml",
        {Object(Object::Kind::shape(), "sp", std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                std::nullopt, {}, {}, {"an effect list"})}};
    // Only the unknown name is warned about; rect passes silently, which keeps the total at two
    // warnings.
    sheet.shapes.write() = {Shape(Shape::Geometry{"cloudy"}), Shape(Shape::Geometry::rect())};
    std::map<std::string, OpaquePart> kept;
    // The highest taken drawing number is 3, so the new part becomes drawing4.xml.
    std::set<std::string> taken = {"xl/drawings/drawing3.xml"};
    WarningSink warnings;
    FeaturePlanningState state{kept, taken, warnings, false};
    FeaturePlans plans;
    plans.counters = partCounters(taken);
    zedaridev::Workbook workbook;
    XLSXFeatureWriters(workbook).planDrawing(sheet, 2, state, plans);
    ASSERT_EQ(warnings.warnings.size(), 2u);
    EXPECT_EQ(warnings.warnings[0].message,
              "source drawing properties (transforms, text formatting, geometry or effects) are "
              "simplified: the drawing was rebuilt from the editable model");
    EXPECT_EQ(warnings.warnings[0].kind, ConversionWarning::Kind::degraded);
    EXPECT_EQ(warnings.warnings[0].context,
              (ConversionWarning::Context{ConversionWarning::Code::drawingSimplified(),
                                          "xl/drawings/drawing1.xml", std::nullopt,
                                          ConversionWarning::Preservation::partial}));
    EXPECT_EQ(warnings.warnings[1].message,
              "a shape of geometry cloudy was written as a rectangle: the name is not one of "
              "OOXML's preset geometries");
    const WorkbookWriter::ImagePlan &plan = plans.images.at(2);
    // No kept drawing was there to replace, so the plan only adds one.
    EXPECT_FALSE(plan.replacesSourceDrawing);
    ASSERT_TRUE(plan.newDrawing);
    EXPECT_EQ(plan.newDrawing->path, "xl/drawings/drawing4.xml");
    EXPECT_NE(plan.newDrawing->xml.find("id=\"101\""), std::string::npos);
    // Shapes alone need no relationship.
    EXPECT_EQ(plan.newDrawing->rels.find("<Relationship "), std::string::npos);
}

} // namespace
} // namespace dovevadaz
