/*
 * Tests the step that decides, before a workbook is written, which part paths, ids and numbers its
 * tables, notes, pictures, charts and pivot tables get, and which of them are left out with a
 * warning. The planners read the sheets, fill a FeaturePlans and change the shared state of the
 * write: the kept parts, the taken paths and the warnings. Planning holds that state for one test,
 * so the tests can look at it afterwards. Where pivot tables take part, planFeatureParts makes the
 * plans first and planPivotParts then adds to them.
 */
#include "DovevADAZ/writer/FeaturePartPlanning.h"

#include "DovevADAZ/XLSXCodec.h"
#include "DovevADAZ/tests/writer/ReadableCorpusPackages.h"
#include "DovevADAZ/writer/ChartPartXML.h"
#include "DovevADAZ/writer/WarningSink.h"
#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/features/PivotTable.h"
#include "ZedarIdev/tests/support/TestData.h"
#include "ZedarIdev/zip/ZipArchive.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace dovevadaz {
namespace {

using zedaridev::CellNote;
using zedaridev::CellRange;
using zedaridev::CellValue;
using zedaridev::Chart;
using zedaridev::OpaquePart;
using zedaridev::Sheet;
using zedaridev::StructuredTable;

// One write's working state over a kept-parts map whose paths are all taken.
struct Planning {
    std::map<std::string, OpaquePart> kept;
    std::set<std::string> taken;
    WarningSink warnings;
    // Refers to the three members above, so what a planner takes, keeps or warns about shows up in
    // them. A copied Planning would still refer to the members of the first one.
    FeaturePlanningState state{kept, taken, warnings, false};

    explicit Planning(bool keptSource, std::map<std::string, OpaquePart> parts = {})
        : kept(std::move(parts)) {
        // Mirrors a real write, where a new part must not get the path of a kept one.
        for (const auto &entry : kept)
            taken.insert(entry.first);
        state.keptSource = keptSource;
    }

    // The texts in the order they were added, so a comparison with a list also checks the order of
    // the warnings.
    std::vector<std::string> messages() const {
        std::vector<std::string> texts;
        for (const auto &warning : warnings.warnings)
            texts.push_back(warning.message);
        return texts;
    }
};

// A one-column table over rows 1 to 3. The optional arguments are what a read would have recorded
// about its place in the package; without them the table counts as new.
StructuredTable table(std::string name, std::optional<std::int64_t> sourceID = std::nullopt,
                      std::optional<std::string> path = std::nullopt,
                      std::optional<std::string> relationshipId = std::nullopt) {
    StructuredTable t(std::move(name), CellRange(1, 1, 3, 1), {{1, "Amount"}}, std::nullopt, 1, 0,
                      false, std::nullopt, std::nullopt, {}, std::nullopt, std::nullopt);
    t.sourceID = sourceID;
    t.partPath = std::move(path);
    t.relationshipId = std::move(relationshipId);
    return t;
}

std::string chartPath(std::int64_t n) {
    return "xl/charts/chart" + std::to_string(n) + ".xml";
}

// Each chosen path is added to the taken set, so repeated calls never need to be told about
// earlier choices. With 1 and 3 taken, the first call gives 2 and the second, finding 1 to 3
// taken, gives 4.
TEST(ChoosePartPath, ReusesTheExistingPathOrTakesTheFirstFreeNumber) {
    std::set<std::string> taken = {chartPath(1), chartPath(3)};
    EXPECT_EQ(WorkbookWriter::choosePartPath(std::nullopt, taken, chartPath), chartPath(2));
    EXPECT_EQ(WorkbookWriter::choosePartPath(std::nullopt, taken, chartPath), chartPath(4));
    // An existing path is returned even when taken, and becomes taken when it was not.
    EXPECT_EQ(WorkbookWriter::choosePartPath(chartPath(1), taken, chartPath), chartPath(1));
    EXPECT_EQ(WorkbookWriter::choosePartPath(std::string("xl/charts/kept.xml"), taken, chartPath),
              "xl/charts/kept.xml");
    EXPECT_EQ(taken, (std::set<std::string>{chartPath(1), chartPath(2), chartPath(3), chartPath(4),
                                            "xl/charts/kept.xml"}));
}

// The expected numbers are in the order picture, drawing, chart, and each is one more than the
// largest number found, or 1 when there is none. Gaps are not filled: image2 and image12 give 13.
// In the last case drawing05 reads as 5 and gives 6, while the picture number too large to hold is
// passed over and leaves 1.
TEST(PartCounters, FollowTheLargestTakenNumberOfEachPrefix) {
    const struct Case {
        std::string_view name;
        std::set<std::string> taken;
        PartCounters expected;
    } cases[] = {
        {"nothing taken", {}, {1, 1, 1}},
        {"image12 and chart3",
         {"xl/media/image12.png", "xl/media/image2.jpeg", "xl/charts/chart3.xml",
          "xl/drawings/drawing1.xml"},
         {13, 2, 4}},
        // Only digits right after the prefix count; the relationships part of drawing7 does
        // not live under the prefix at all.
        {"other names under the prefixes",
         {"xl/charts/chartEx9.xml", "xl/charts/colors2.xml", "xl/drawings/_rels/drawing7.xml.rels",
          "xl/drawings/drawing05.xml", "xl/media/image99999999999999999999.png"},
         {1, 6, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(partCounters(c.taken), c.expected);
    }
}

// Ids are unique across the workbook, not per sheet. The largest source id is 7, so the new table
// on the other sheet gets 8, while its path takes the first free number, 2, because the kept table
// has just claimed table1.
TEST(StructuredTablePlanning, NumbersIdsAfterTheLargestSourceId) {
    std::vector<Sheet> sheets = {Sheet("Data"), Sheet("Other")};
    sheets[0].structuredTables.write() = {table("Kept", 7, "xl/tables/table1.xml", "rId3")};
    sheets[1].structuredTables.write() = {table("Fresh")};
    Planning planning(/*keptSource=*/true);
    FeaturePlans plans;
    planStructuredTables(sheets, planning.state, plans);
    ASSERT_EQ(plans.tables[0].size(), 1U);
    ASSERT_EQ(plans.tables[1].size(), 1U);
    const WorkbookWriter::TablePlan &kept = plans.tables[0][0];
    EXPECT_EQ(kept.path, "xl/tables/table1.xml");
    EXPECT_EQ(kept.relationshipId, "rId3");
    EXPECT_EQ(kept.id, 7);
    const WorkbookWriter::TablePlan &fresh = plans.tables[1][0];
    EXPECT_EQ(fresh.path, "xl/tables/table2.xml");
    // An empty relationship id marks a table that has none from a source.
    EXPECT_EQ(fresh.relationshipId, "");
    EXPECT_EQ(fresh.id, 8);
    EXPECT_TRUE(planning.warnings.warnings.empty());
}

// Reuse goes by order: the first table to claim a path or id keeps it.
TEST(StructuredTablePlanning, ReusesSourcePositionsOnlyWhileFreeAndFromAKeptSource) {
    // Two tables claim the same source path and id: the second gets fresh ones.
    std::vector<Sheet> sheets = {Sheet("Data")};
    sheets[0].structuredTables.write() = {table("One", 2, "xl/tables/table4.xml", "rId1"),
                                          table("Two", 2, "xl/tables/table4.xml", "rId2")};
    {
        Planning planning(/*keptSource=*/true);
        FeaturePlans plans;
        planStructuredTables(sheets, planning.state, plans);
        ASSERT_EQ(plans.tables[0].size(), 2U);
        // table4 is taken by the first table, and the search for a free number starts at 1 and not
        // after 4. The id goes on from the largest source id instead, so 2 is followed by 3. The
        // relationship id did not clash and stays.
        EXPECT_EQ(plans.tables[0][1].path, "xl/tables/table1.xml");
        EXPECT_EQ(plans.tables[0][1].id, 3);
        EXPECT_EQ(plans.tables[0][1].relationshipId, "rId2");
        EXPECT_TRUE(planning.taken.contains("xl/tables/table4.xml"));
    }
    {
        // Without a kept source nothing read is reused, though the counter still starts after
        // the largest source id.
        Planning planning(/*keptSource=*/false);
        FeaturePlans plans;
        planStructuredTables(sheets, planning.state, plans);
        ASSERT_EQ(plans.tables[0].size(), 2U);
        EXPECT_EQ(plans.tables[0][0].path, "xl/tables/table1.xml");
        EXPECT_EQ(plans.tables[0][0].id, 3);
        EXPECT_EQ(plans.tables[0][0].relationshipId, "");
        EXPECT_EQ(plans.tables[0][1].path, "xl/tables/table2.xml");
        EXPECT_EQ(plans.tables[0][1].id, 4);
    }
}

// Names are compared without regard to case and across sheets, so SALES on the second sheet
// clashes with Sales on the first. The table met first is the one that stays.
TEST(StructuredTablePlanning, LeavesOutInvalidAndRepeatedNames) {
    std::vector<Sheet> sheets = {Sheet("Data"), Sheet("Other")};
    StructuredTable empty = table("Empty");
    empty.columns.clear();
    sheets[0].structuredTables.write() = {table("Sales"), empty};
    sheets[1].structuredTables.write() = {table("SALES"), table("Straße"), table("STRASSE")};
    Planning planning(/*keptSource=*/false);
    FeaturePlans plans;
    planStructuredTables(sheets, planning.state, plans);
    EXPECT_EQ(planning.messages(),
              (std::vector<std::string>{
                  "named table not written: table \"Empty\" has no columns",
                  "named table \"SALES\" not written: another table in this workbook already "
                  "has that name"}));
    ASSERT_EQ(planning.warnings.warnings.size(), 2U);
    for (const auto &warning : planning.warnings.warnings) {
        EXPECT_EQ(warning.kind, zedaridev::ConversionWarning::Kind::dropped);
        EXPECT_EQ(warning.subject, zedaridev::ConversionWarning::Subject::tables);
    }
    EXPECT_EQ(planning.warnings.warnings[1].sheet, "Other");
    // Lower-casing, not case folding: "straße" and "strasse" are two names.
    ASSERT_EQ(plans.tables[1].size(), 2U);
    EXPECT_EQ(plans.tables[0].size(), 1U);
}

// A pivot table over rows 1 to 20 of two columns. The optional result is dereferenced unchecked,
// so the headers, the row field and the data field have to stay in step when one is changed.
zedaridev::PivotTable pivotTable() {
    const std::vector<std::optional<CellValue>> headers = {CellValue::text("Region"),
                                                           CellValue::text("Amount")};
    return *zedaridev::PivotTable::initFromSource(
        CellRange(1, 1, 20, 2), "Data", headers, "Pivot", 3, 4, {"Region"}, {},
        {{"Amount", zedaridev::PivotDataField::Function::sum}}, {});
}

// A PNG header of 1 by 1 pixel: enough for a picture to know its format and size.
zedaridev::SheetImage picture() {
    return zedaridev::SheetImage(zedaridev::ByteBuffer(
        std::vector<std::uint8_t>{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13,
                                  'I',  'H', 'D', 'R', 0,    0,    0,    1,    0, 0, 0, 1}));
}

TEST(StandInFeaturePlanning, NewWorkbookGetsOneWarningPerKindAndNoPlan) {
    std::vector<Sheet> sheets = {Sheet("Data")};
    Sheet &sheet = sheets[0];
    zedaridev::Cell cell;
    cell.setNote(CellNote("check", "ann"));
    sheet.setCell(cell, 2, 2);
    sheet.images.write().push_back(picture());
    Chart chart(Chart::Kind::column());
    chart.addSeries("B2:B5");
    chart.setAnchor(CellRange(1, 4, 10, 8));
    sheet.charts.write().push_back(chart);
    sheet.pivotTables.write().push_back(pivotTable());

    Planning planning(/*keptSource=*/false);
    StandInFeaturePartWriters writers;
    FeaturePlans plans = planFeatureParts(sheets, {}, planning.state, writers);
    planPivotParts(sheets, planning.state, writers, plans);
    EXPECT_EQ(planning.messages(),
              (std::vector<std::string>{
                  "1 note(s) not written: saving them is not supported yet",
                  "1 picture(s) not written: saving them is not supported yet",
                  "1 chart(s) not written: saving them is not supported yet",
                  "1 pivot table(s) not written: saving them is not supported yet"}));
    for (const auto &warning : planning.warnings.warnings) {
        EXPECT_EQ(warning.kind, zedaridev::ConversionWarning::Kind::dropped);
        EXPECT_EQ(warning.subject, zedaridev::ConversionWarning::Subject::objects);
        EXPECT_EQ(warning.sheet, "Data");
        // A warning counts all objects of its kind on the sheet, so it names the sheet but no
        // single cell.
        EXPECT_FALSE(warning.location.has_value());
    }
    EXPECT_TRUE(plans.comments.empty());
    EXPECT_TRUE(plans.images.empty());
    EXPECT_TRUE(plans.pivots.empty());
    EXPECT_TRUE(plans.caches.empty());
    EXPECT_TRUE(planning.kept.empty());
    EXPECT_TRUE(planning.taken.empty());
}

TEST(StandInFeaturePlanning, ComparesWithWhatTheSourceKept) {
    // A sheet as a read leaves it: the kept lists equal the current ones.
    Sheet sheet("Data");
    zedaridev::Cell cell;
    cell.setNote(CellNote("check", "ann"));
    sheet.setCell(cell, 2, 2);
    sheet.images.write().push_back(picture());
    // The preserved note and pictures are what planning compares the current ones with. They have
    // to equal the sheet's own, or the unchanged case would warn.
    sheet.preserved.write().comments.emplace(zedaridev::CellRef(2, 2), CellNote("check", "ann"));
    sheet.preserved.write().images = sheet.images.read();
    const std::map<std::string, OpaquePart> parts = {
        {"xl/pivotTables/pivotTable1.xml", OpaquePart::bytes(zedaridev::ByteBuffer::copyOf(
                                               std::string_view("<pivotTableDefinition/>")))}};

    // Each case makes at most one change to the sheet, so a warning can be traced to it. After the
    // picture is removed the sheet holds none, yet the message says 1, which is the kept count.
    const struct Case {
        std::string_view name;
        bool keptSource;
        bool removeImage;
        bool editNote;
        std::vector<std::string> messages;
    } cases[] = {
        {"unchanged", true, false, false, {}},
        // Removals are reported with the kept count: the kept parts still show them.
        {"picture removed",
         true,
         true,
         false,
         {"1 picture(s) not written: saving them is not supported yet"}},
        {"note edited",
         true,
         false,
         true,
         {"1 note(s) not written: saving them is not supported yet"}},
        // What a read kept counts only with a kept source.
        {"not from a package",
         false,
         false,
         false,
         {"1 note(s) not written: saving them is not supported yet",
          "1 picture(s) not written: saving them is not supported yet"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A copy for each case, so that one case's edit does not reach the next.
        std::vector<Sheet> sheets = {sheet};
        if (c.removeImage)
            sheets[0].images.write().clear();
        if (c.editNote) {
            zedaridev::Cell edited;
            edited.setNote(CellNote("checked", "ann"));
            // Replaces the cell and its note, while the preserved note still says "check"; that
            // difference is what brings the warning.
            sheets[0].setCell(edited, 2, 2);
        }
        Planning planning(c.keptSource, parts);
        StandInFeaturePartWriters writers;
        FeaturePlans plans = planFeatureParts(sheets, {}, planning.state, writers);
        planPivotParts(sheets, planning.state, writers, plans);
        EXPECT_EQ(planning.messages(), c.messages);
        EXPECT_TRUE(plans.comments.empty() && plans.images.empty() && plans.pivots.empty());
        // A warning must not cost the file anything: the kept parts stay as they were even when
        // the sheet has changed.
        EXPECT_EQ(planning.kept, parts);
    }
}

// Runs one picture and five charts through the real part builder. Two charts get a part and three
// are left out with a warning each, and those three must not use up a number.
TEST(PictureAndChartParts, TakeTheNextNumbersAndLeaveOutWhatCannotBeDrawn) {
    Sheet sheet("Q1 Sales");
    Chart placed(Chart::Kind::column());
    placed.addSeries("B2:B5");
    placed.setAnchor(CellRange(1, 4, 10, 8));
    // Placed only by its drawing anchor: the two-cell markers give the cells.
    Chart fromDrawing(Chart::Kind::pie());
    fromDrawing.addSeries("B2:B5");
    fromDrawing.setDrawingAnchor(zedaridev::DrawingAnchor::twoCell({3, 1, 0, 0}, {7, 12, 5, 5}));
    Chart oneCell(Chart::Kind::line());
    oneCell.addSeries("B2:B5");
    oneCell.setDrawingAnchor(zedaridev::DrawingAnchor::oneCell({3, 1, 0, 0}, 100, 100));
    Chart noSeries(Chart::Kind::pie());
    noSeries.setAnchor(CellRange(1, 1, 2, 2));
    Chart scatter(Chart::Kind{"scatter"});
    scatter.addSeries("B2:B5");
    scatter.setAnchor(CellRange(1, 1, 2, 2));

    // Only the paths matter here, for the numbering, so the parts themselves can be empty.
    Planning planning(/*keptSource=*/true, {{"xl/media/image12.png", OpaquePart()},
                                            {"xl/charts/chart3.xml", OpaquePart()}});
    FeaturePlans plans;
    // Has to come after the taken paths are filled and before parts are added. It gives 13, 1 and
    // 4 here, which is why the new parts start at image13 and chart4.
    plans.counters = partCounters(planning.taken);
    const DrawingContent content = addPictureAndChartParts(
        sheet, {picture()}, {placed, fromDrawing, oneCell, noSeries, scatter}, planning.state,
        plans);

    // The targets are relative to the folder of the drawing part, hence the leading dots, while
    // the paths below are the full ones in the package. Both lists have the picture first and then
    // the charts in sheet order.
    EXPECT_EQ(content.relationships,
              (std::vector<DrawingRelationship>{{"/image", "../media/image13.png"},
                                                {"/chart", "../charts/chart4.xml"},
                                                {"/chart", "../charts/chart5.xml"}}));
    EXPECT_EQ(content.paths,
              (std::vector<std::string>{"xl/media/image13.png", "xl/charts/chart4.xml",
                                        "xl/charts/chart5.xml"}));
    ASSERT_EQ(content.charts.size(), 2U);
    // Drawing markers count from 0 and give the column before the row, while cell ranges count
    // from 1 and give the row first. Column 3, row 1 becomes row 2, column 4, and column 7, row 12
    // becomes row 13, column 8.
    EXPECT_EQ(content.charts[1].anchor(), CellRange(2, 4, 13, 8));
    EXPECT_EQ(plans.pictureExtensions, (std::set<std::string>{"png"}));
    EXPECT_EQ(plans.chartContentTypes.size(), 2U);
    // One picture moves 13 to 14 and two charts move 4 to 6. The drawing number stays at 1, since
    // no drawing part is made in this step.
    EXPECT_EQ(plans.counters, (PartCounters{14, 1, 6}));
    // The contents go straight into the kept parts, under the new paths, so a plan need not carry
    // them.
    EXPECT_EQ(planning.kept.at("xl/media/image13.png").checkedContents(), picture().data());
    EXPECT_EQ(planning.kept.at("xl/charts/chart4.xml").checkedContents().view(),
              chartPartXML(placed, "Q1 Sales"));
    EXPECT_TRUE(planning.taken.contains("xl/charts/chart5.xml"));
    EXPECT_EQ(planning.messages(),
              (std::vector<std::string>{
                  "a line chart with no series was not written",
                  "a pie chart with no series was not written",
                  "a scatter chart was not written: the writer draws column, bar, line and pie "
                  "charts"}));
}

// The first prefix has no slash, so it matches numbered files directly under xl as well as a
// folder of that name. Relationship parts inside the listed folders count too.
bool isFeaturePart(std::string_view path) {
    for (const std::string_view prefix :
         {"xl/comments", "xl/drawings/", "xl/threadedComments/", "xl/charts/", "xl/media/"})
        if (path.starts_with(prefix))
            return true;
    return false;
}

// Every corpus package as the reader leaves it plans no notes or drawings, warns about none of
// them, and keeps every such part of the package byte for byte. (Pivot parts are read into the
// model and written from it.)
TEST(StandInFeaturePlanningCorpus, ReadPackagesKeepTheirFeatureParts) {
    // Both totals are checked at the end, because a corpus with no package or no such part would
    // otherwise pass without testing anything.
    int planned = 0;
    int featureParts = 0;
    const bool found = testsupport::forEachReadableCorpusPackage(
        [&](const std::string &name, const zedaridev::ByteBuffer &bytes,
            zedaridev::ReadResult &readResult) {
            SCOPED_TRACE(name);
            // Takes the result over for the length of this callback. The store below refers into
            // it, so it has to outlive every use of the store.
            const std::optional<zedaridev::ReadResult> read(std::move(readResult));
            ++planned;
            const zedaridev::PreservationStore &store = read->workbook.preserved.read();
            // Gets its own copy of the parts, so the store stays untouched and can serve as the
            // expected value after planning.
            Planning planning(/*keptSource=*/true, store.parts);
            StandInFeaturePartWriters writers;
            std::vector<Sheet> sheets(read->workbook.sheets.begin(), read->workbook.sheets.end());
            FeaturePlans plans = planFeatureParts(sheets, store.persons, planning.state, writers);
            // Only the warnings about unsupported saving are ruled out; a package may bring
            // others.
            for (const std::string &message : planning.messages())
                EXPECT_EQ(message.find("not supported yet"), std::string::npos) << message;
            EXPECT_TRUE(plans.comments.empty());
            EXPECT_TRUE(plans.images.empty());
            EXPECT_EQ(planning.kept, store.parts);

            // Compares with the package itself as well. Planning starts from what the reader kept,
            // so a part the reader had lost would be missing on both sides of the check above and
            // go unnoticed.
            const zedaridev::ZipArchive zip(bytes);
            for (const std::string &entry : zip.names()) {
                if (!isFeaturePart(entry) || entry.ends_with('/'))
                    continue; // folder entries carry no part
                ++featureParts;
                const auto kept = planning.kept.find(entry);
                // Reported without stopping, so one run lists each part that is missing from a
                // package.
                if (kept == planning.kept.end())
                    ADD_FAILURE() << entry << " is not kept";
                else
                    EXPECT_EQ(kept->second.checkedContents(), zip.read(entry)) << entry;
            }
        });
    // Comes before the totals are checked, since without a corpus both are 0 and the test should
    // be skipped, not fail.
    if (!found)
        GTEST_SKIP() << "no corpus";
    EXPECT_GT(planned, 0);
    EXPECT_GT(featureParts, 0);
}

} // namespace
} // namespace dovevadaz
