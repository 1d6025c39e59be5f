/*
 * Pins down which kind a preserved part gets from its path, first with hand-written rows and then
 * over the packages of a shared corpus. Both tests go through kindText, which turns the optional
 * kind into text so that an uncounted part can be compared like any other. The corpus test gathers
 * the names that fall to the kind other, folds their digits and compares them in both directions
 * with a stored table. It skips itself when the corpus is absent. The kind type is also checked as
 * an open text value that can be compared, ordered and hashed.
 */
#include "ZedarIdev/preservation/PreservedPartKind.h"

#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/io/FileByteSource.h"
#include "ZedarIdev/tests/support/TestData.h"
#include "ZedarIdev/zip/ZipArchive.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace zedaridev {
namespace {

// The kind as text, "-" when the part is not counted.
std::string kindText(std::string_view path, bool themeIsModelled) {
    // No kind and the kind other are different answers: the first leaves the part out of the
    // counts, the second counts it as unrecognised.
    const auto kind = PreservedPartKind::forPath(path, themeIsModelled);
    return kind ? kind->rawValue : "-";
}

TEST(PreservedPartKind, OpenKindComparesOrdersAndHashesByText) {
    // Any text can be a kind, so one without a named constant still works and prints as itself.
    const PreservedPartKind unknown{"hologram"};
    EXPECT_EQ(unknown.toString(), "hologram");
    EXPECT_EQ(PreservedPartKind{"chart"}, PreservedPartKind::chart());
    EXPECT_NE(PreservedPartKind{"Chart"}, PreservedPartKind::chart());
    // A kind built from text must hash like the named constant, or lookups in hashed containers
    // would miss it.
    EXPECT_EQ(std::hash<PreservedPartKind>{}(PreservedPartKind{"table"}),
              std::hash<PreservedPartKind>{}(PreservedPartKind::table()));
    // Code-point order: a capital sorts before every small letter, a prefix before its extensions.
    EXPECT_LT(PreservedPartKind::chart(), PreservedPartKind::chartSheet());
    // The texts first differ at the second letter, where h comes before u.
    EXPECT_LT(PreservedPartKind::chartSheet(), PreservedPartKind::customXML());
    EXPECT_LT(PreservedPartKind{"Zebra"}, PreservedPartKind::chart());
}

// Every rule has a row that reaches it and a near miss that falls through to a later rule, so
// that dropping a rule, loosening a test or moving a folder's catch-all before its named rule
// fails here.
TEST(PreservedPartKind, ForPath) {
    struct Case {
        std::string_view path;
        bool themeIsModelled;
        std::string_view kind;
    };
    // Neighbouring rows show where a rule ends. vbaProject.bin.bak and vbaData.xml2 fall to other,
    // so those names must match in full, while commentsArchive/notes.xml goes uncounted because
    // the comments rule matches a prefix. The theme flag acts on xl/theme/ alone, so xl/themes/
    // stays other even when it is set. Object 1 needs its space, since Object1 is other. Folder
    // names are case-sensitive, and an empty path is other.
    const std::vector<Case> cases = {
        {"xl/charts/chart1.xml", false, "chart"},
        {"xl/charts/style1.xml", false, "-"},
        {"xl/charts/colors1.xml", false, "-"},
        {"xl/charts/sub/chart2.xml", false, "chart"},
        {"xl/chartsheets/sheet1.xml", false, "-"},
        {"xl/chartsheets/chart1.xml", false, "-"},
        {"xl/drawings/drawing1.xml", false, "drawing"},
        {"xl/drawings/vmlDrawing1.vml", false, "drawing"},
        {"xl/drawings/commentsDrawing1.vml", false, "-"},
        {"xl/drawings/old/commentsDrawing1.vml", false, "-"},
        {"xl/media/image1.png", false, "image"},
        {"xl/media/chart1.png", false, "image"},
        {"xl/diagrams/data1.xml", false, "smartArt"},
        {"xl/diagrams/layout1.xml", false, "-"},
        {"xl/diagrams/drawing1.xml", false, "-"},
        {"xl/vbaProject.bin", false, "vbaProject"},
        {"xl/vbaProject.bin.bak", false, "other"},
        {"xl/macros/vbaProject.bin", false, "other"},
        {"xl/vbaProjectSignature.bin", false, "-"},
        {"xl/vbaData.xml", false, "-"},
        {"xl/vbaData.xml2", false, "other"},
        {"xl/theme/theme1.xml", false, "theme"},
        {"xl/theme/theme1.xml", true, "-"},
        {"xl/themes/theme1.xml", true, "other"},
        {"xl/slicers/slicer1.xml", false, "slicer"},
        {"xl/slicerCaches/slicerCache1.xml", false, "slicer"},
        {"xl/slicer1.xml", false, "other"},
        {"xl/connections.xml", false, "dataConnection"},
        {"xl/connections.xml2", false, "other"},
        {"xl/queryTables/queryTable1.xml", false, "dataConnection"},
        {"xl/model/item.data", false, "dataConnection"},
        {"xl/threadedComments/threadedComment1.xml", false, "-"},
        {"xl/persons/person.xml", false, "-"},
        {"xl/comments1.xml", false, "-"},
        {"xl/commentsArchive/notes.xml", false, "-"},
        {"xl/embeddings/oleObject1.bin", false, "embeddedObject"},
        {"xl/activeX/activeX1.xml", false, "embeddedObject"},
        {"xl/activeX/activeX1.bin", false, "-"},
        {"xl/activeX/_rels/activeX1.xml.rels", false, "-"},
        {"xl/ctrlProps/ctrlProp1.xml", false, "-"},
        {"xl/externalLinks/externalLink1.xml", false, "externalLink"},
        {"xl/pivotCache/pivotCacheDefinition1.xml", false, "pivot"},
        {"xl/pivotCache/pivotCacheRecords1.xml", false, "-"},
        {"xl/pivotTables/pivotTable1.xml", false, "pivot"},
        {"xl/pivotTable1.xml", false, "other"},
        {"xl/tables/table1.xml", false, "table"},
        {"xl/tables/tableSingleCells1.xml", false, "table"},
        {"xl/printerSettings/printerSettings1.bin", false, "printerSettings"},
        {"xl/printerSettings1.bin", false, "other"},
        {"xl/worksheets/sheet1.xml", false, "other"},
        {"xl/Media/image1.png", false, "other"},
        {"customXml/item1.xml", false, "customXML"},
        {"customXml/itemProps1.xml", false, "-"},
        {"customXml/data.xml", false, "-"},
        {"customxml/item1.xml", false, "other"},
        {"Pictures/logo.png", false, "image"},
        {"Object 1/content.xml", false, "embeddedObject"},
        {"Object 1/styles.xml", false, "-"},
        {"Object 1/content.xml.bak", false, "-"},
        {"Object1/content.xml", false, "other"},
        {"ObjectReplacements/Object 1", false, "-"},
        {"Configurations2/accelerator/current.xml", false, "-"},
        {"Thumbnails/thumbnail.png", false, "-"},
        {"Basic/Standard/Module1.xml", false, "script"},
        {"Basic/Standard/script-lb.xml", false, "-"},
        {"Basic/script-lc.xml", false, "-"},
        {"Basic/script-lc.xml.old", false, "script"},
        {"docProps/core.xml", false, "other"},
        {"XL/media/image1.png", false, "other"},
        {"pictures/logo.png", false, "other"},
        {"", false, "other"},
    };
    for (const Case &c : cases) {
        // The flag is part of the trace because the same theme path appears twice with different
        // answers.
        SCOPED_TRACE(std::string(c.path) + (c.themeIsModelled ? " (theme modelled)" : ""));
        EXPECT_EQ(kindText(c.path, c.themeIsModelled), c.kind);
    }
}

// Every part name of every ZIP package in the shared corpus, read with the ZIP reader, gets a
// kind; the names that land in `other` are exactly those of the reviewed table (digit runs
// folded to "N"), so a name of a known kind that slips into `other` shows up here. Directory
// entries and relationship parts are left out, as the store never counts them.
TEST(PreservedPartKindCorpus, OtherPartsMatchTheReviewedTable) {
    const auto manifest = testsupport::readTable(testsupport::corpusPath() / "MANIFEST.tsv");
    // Without a manifest there is nothing to sweep, so the test is skipped instead of failing
    // where the corpus is not installed.
    if (manifest.empty())
        GTEST_SKIP() << "no corpus at " << testsupport::corpusPath();
    // Only the first column, the folded part name, is used from the table.
    std::set<std::string> reviewed;
    for (const auto &row :
         testsupport::readTable(testsupport::testdataPath("preservation/corpus-other-parts.tsv")))
        reviewed.insert(row.at(0));
    // Stops at an empty table, which would otherwise report every name found in the corpus as
    // unlisted.
    ASSERT_FALSE(reviewed.empty());

    // Replaces each run of digits with one N, so numbered parts share a table row:
    // xl/worksheets/sheet12.xml becomes xl/worksheets/sheetN.xml.
    const auto folded = [](std::string_view name) {
        std::string text;
        for (std::size_t i = 0; i < name.size(); ++i) {
            // The cast is needed because isdigit is undefined for negative values, which a plain
            // char can have for bytes outside ASCII.
            if (!std::isdigit(static_cast<unsigned char>(name[i]))) {
                text += name[i];
                continue;
            }
            text += 'N';
            // Stops on the last digit of the run, because the outer loop's own increment then
            // steps past it.
            while (i + 1 < name.size() && std::isdigit(static_cast<unsigned char>(name[i + 1])))
                ++i;
        }
        return text;
    };
    std::set<std::string> others;
    std::map<std::string, int> kinds;
    int packages = 0;
    for (const auto &row : manifest) {
        const auto path = testsupport::corpusPath() / row.at(0);
        // Starts as zeros, so a file that cannot be opened or is shorter than four bytes fails the
        // signature test below and is skipped.
        char head[4] = {};
        std::ifstream(path, std::ios::binary).read(head, 4);
        // These four bytes begin a ZIP local file header, so the choice rests on the content and
        // not on the file extension.
        if (std::string_view(head, 4) != "PK\x03\x04")
            continue;
        std::unique_ptr<ZipArchive> archive;
        // Only a SheetError skips the package; an exception of another type still ends the test as
        // a failure.
        try {
            archive = std::make_unique<ZipArchive>(std::make_shared<FileByteSource>(path));
        } catch (const SheetError &) {
            continue; // packages the ZIP reader refuses are its own tests' concern
        }
        // Counted after the archive has opened, so refused packages do not help to reach the
        // minimum below.
        ++packages;
        for (const std::string &name : archive->names()) {
            // The search finds relationship folders at any depth below the root, and the prefix
            // test catches the one at the root, which has no slash before it.
            if (name.ends_with('/') || name.find("/_rels/") != std::string::npos
                || name.starts_with("_rels/"))
                continue;
            // The theme is treated as not modelled so that theme parts get their kind, which the
            // last check expects to find.
            const std::string kind = kindText(name, /*themeIsModelled=*/false);
            // Uncounted parts are tallied under "-" and do not enter the table comparison.
            ++kinds[kind];
            if (kind == "other")
                others.insert(folded(name));
        }
    }
    // Keeps the sweep from passing after reading only a few packages.
    EXPECT_GT(packages, 250);
    // The comparison runs both ways: a new name must be added to the table, and a row whose name
    // has vanished must be removed.
    for (const std::string &name : others)
        EXPECT_TRUE(reviewed.contains(name)) << "not in the reviewed table: " << name;
    for (const std::string &name : reviewed)
        EXPECT_TRUE(others.contains(name)) << "no longer in the corpus: " << name;
    // The corpus holds parts of these kinds; each must be recognised somewhere.
    for (const std::string_view kind :
         {"chart", "drawing", "image", "smartArt", "vbaProject", "theme", "dataConnection",
          "customXML", "embeddedObject", "externalLink", "pivot", "table", "printerSettings"})
        EXPECT_GT(kinds[std::string(kind)], 0) << kind;
}

} // namespace
} // namespace zedaridev
