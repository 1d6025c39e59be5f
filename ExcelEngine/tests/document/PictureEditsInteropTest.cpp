// What other programs make of packages after picture edits: on every corpus package with a
// drawing, a new workbook and a CSV document, a PNG is inserted, then an SVG picture with its PNG
// fallback, which is moved, resized and given new files. scripts/check-picture-edits.py (Python's
// zipfile, unzip and openpyxl, installed by scripts/setup.sh) holds every entry an edit does not
// own to its stored bytes, method and CRC, tests the archive and finds the pictures at their
// cells; check-written-package.py checks content types, relationships and embeds.
#include "ExcelEngine/document/ExcelDocument.h"
#include "ExcelEngine/tests/document/PeerReaders.h"
#include "ExcelEngine/tests/document/PictureFixture.h"
#include "ZedarIdev/sheet/Sheet.h"
#include "ZedarIdev/tests/support/TestData.h"
#include "ZedarIdev/workbook/Workbook.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

namespace excelengine {
namespace {

namespace fs = std::filesystem;
using namespace testsupport::pictures;
using zedaridev::ByteBuffer;
using Marker = SourceDrawing::Marker;

struct PictureSubject {
    std::string label;
    ExcelDocument document;
};

std::vector<PictureSubject> pictureSubjects() {
    std::vector<PictureSubject> list;
    list.push_back(
        {"new-workbook", ExcelDocument::initFromWorkbook(zedaridev::Workbook::initDefault())});
    list.push_back({"csv", ExcelDocument::open(ByteBuffer::copyOf("a,b\n1,2\n"), "list.csv")});
    std::vector<fs::path> files;
    for (const auto &entry : fs::recursive_directory_iterator(zedaridev::testsupport::corpusPath()))
        if (entry.path().extension() == ".xlsx" || entry.path().extension() == ".xlsm")
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const fs::path &file : files) {
        try {
            ExcelDocument document = ExcelDocument::initFromPackage(ByteBuffer::copyOf(
                std::string_view(zedaridev::testsupport::readFileBytes(file))));
            const std::vector<std::string> names = document.package()->partNames();
            if (std::none_of(names.begin(), names.end(), [](const std::string &name) {
                    return name.starts_with("xl/drawings/") && name.ends_with(".xml")
                           && name.find("/_rels/") == std::string::npos;
                }))
                continue;
            std::string label = fs::relative(file, zedaridev::testsupport::corpusPath()).string();
            std::replace(label.begin(), label.end(), '/', '_');
            list.push_back({label, std::move(document)});
        } catch (const std::exception &) {
            // Packages the document cannot open are the open tests' business.
        }
    }
    return list;
}

void writePackage(const ExcelDocument &document, const fs::path &file) {
    fs::create_directories(file.parent_path());
    const ByteBuffer bytes = document.package()->write();
    std::ofstream(file, std::ios::binary)
        .write(bytes.view().data(), static_cast<std::streamsize>(bytes.view().size()));
}

std::string joined(const std::set<std::string> &names) {
    std::string text;
    for (const std::string &name : names)
        text += (text.empty() ? "" : ",") + name;
    return text;
}

TEST(PictureEditsInterop, OtherEntriesStayAndPeersReadThePictures) {
    if (::access("/usr/bin/python3", X_OK) != 0)
        GTEST_SKIP() << "no /usr/bin/python3";
    const fs::path root =
        fs::temp_directory_path() / ("picture-edits-" + std::to_string(::getpid()));
    const std::vector<std::string> steps = {"png", "svg", "move", "resize", "replace"};
    std::string manifest;
    std::size_t edited = 0;
    std::vector<std::string> skipped;
    const std::string otherSVG = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 8 8\">"
                                 "<circle cx=\"4\" cy=\"4\" r=\"3\" fill=\"#c03\"/></svg>";
    for (PictureSubject &subject : pictureSubjects()) {
        SCOPED_TRACE(subject.label);
        ExcelDocument document = subject.document;
        try {
            document.ensureEditablePackage();
        } catch (const ExcelError &error) {
            skipped.push_back(subject.label + ": " + error.what());
            continue;
        }
        const std::string file = subject.label + ".xlsx";
        writePackage(document, root / "original" / file);

        // The first sheet that takes a drawing; protected sheets, chart sheets and drawings
        // the insertion cannot follow are refused, and then the next sheet is tried.
        std::optional<SourcePicture::ID> placed;
        std::int64_t sheet = 0;
        std::string refusals;
        zedaridev::SheetImage image(ByteBuffer::copyOf(pngBytes));
        image.setAnchor(zedaridev::SheetImage::Anchor::cell(
            zedaridev::CellRef(3, 3), zedaridev::SheetImage::Sizing::scaled(40, 30)));
        const ExcelDocument before = document;
        for (; sheet < static_cast<std::int64_t>(document.workbook().sheets.size()); ++sheet) {
            try {
                placed = document.insertDrawing(sheet, image, std::nullopt);
                break;
            } catch (const ExcelError &error) {
                refusals += std::string(error.what()) + " ";
            }
        }
        if (!placed) {
            skipped.push_back(subject.label + ": " + refusals);
            continue;
        }
        ++edited;
        try {
        const std::string sheetName = document.workbook().sheets[sheet].name;
        const std::string sheetPart = document.locateWorkbookParts().sheetPath(sheet);
        const std::set<std::string> insertion = {"[Content_Types].xml", sheetPart,
                                                 relsPartPath(sheetPart), placed->part,
                                                 relsPartPath(placed->part)};
        const SourcePicture::ID svgPicture{placed->part, placed->index + 1};
        std::string previous = (root / "original" / file).string();
        const std::size_t originalPictures = before.pictures(sheet).size();
        const auto step = [&](const std::string &name, std::set<std::string> changed,
                              const std::string &cells) {
            const fs::path after = root / name / file;
            writePackage(document, after);
            manifest += previous + "\t" + after.string() + "\t" + joined(changed) + "\t"
                        + sheetName + "\t" + cells + "\t" + (root / "original" / file).string()
                        + "\t" + std::to_string(originalPictures) + "\n";
            previous = after.string();
        };
        step("png", insertion, "");

        document.insertPicture(sheet, ByteBuffer::copyOf(svgBytes), ByteBuffer::copyOf(pngBytes),
                               zedaridev::CellRef(6, 5), 30, 20);
        step("svg", insertion, "");
        // openpyxl reads only the last package, which holds every picture at its final cell.

        // An update owns the drawing part, its relationships, the content types and the media
        // its relationships reached, which pruning may remove.
        const auto update = [&] {
            std::set<std::string> owned = {"[Content_Types].xml", placed->part,
                                           relsPartPath(placed->part)};
            for (const PartRelationship &relationship : document.partRelationships(placed->part))
                owned.insert(relationship.target);
            return owned;
        };
        std::set<std::string> owned = update();
        document.updatePicture(sheet, svgPicture,
                               SourceDrawing::Anchor::cell(Marker(8, 10, 0, 0), 30, 20),
                               std::nullopt, std::nullopt, std::nullopt);
        step("move", owned, "");
        owned = update();
        document.updatePicture(sheet, svgPicture,
                               SourceDrawing::Anchor::cell(Marker(8, 10, 0, 0), 60, 40),
                               zedaridev::CanvasRect{{0, 0}, 60, 40}, std::nullopt, std::nullopt);
        step("resize", owned, "");
        owned = update();
        document.updatePicture(sheet, svgPicture, std::nullopt, std::nullopt,
                               ByteBuffer::copyOf(otherSVG), ByteBuffer::copyOf(pngBytes));
        step("replace", owned, "2,2;7,9");

        const std::vector<SourcePicture> pictures = document.pictures(sheet);
        const auto replaced = std::find_if(pictures.begin(), pictures.end(),
                                           [&](const SourcePicture &p) { return p.id == svgPicture; });
        if (replaced == pictures.end() || !replaced->svg) {
            ADD_FAILURE() << "the replaced picture has no SVG source";
            continue;
        }
        EXPECT_EQ(replaced->svg->viewBox.width, 8);
        EXPECT_TRUE(replaced->locksAspectRatio);
        } catch (const std::exception &error) {
            ADD_FAILURE() << error.what();
        }
    }
    // Most corpus packages take the pictures; a few are refused for reasons of their own.
    EXPECT_GT(edited, 50u);
    for (const std::string &reason : skipped)
        std::cout << "not edited: " << reason << "\n";

    // The peers read the same bytes in every build, and their run is most of this test's time:
    // under the sanitizers (CORVANE_SANITIZED) only the edits above run.
    if (std::getenv("CORVANE_SANITIZED")) {
        fs::remove_all(root);
        return;
    }
    std::ofstream(root / "manifest.tsv") << manifest;
    const testsupport::PeerOutput checked =
        testsupport::runPeerScript("check-picture-edits.py", root / "manifest.tsv");
    EXPECT_EQ(checked.status, 0) << checked.output;
    EXPECT_NE(checked.output.find(std::to_string(edited * steps.size()) + " edits checked, 0 with"),
              std::string::npos)
        << checked.output;
    // Problems the original package has already are not the edits' doing.
    for (const std::string &name : steps) {
        SCOPED_TRACE(name);
        const testsupport::PeerOutput written = testsupport::runPeerScript(
            "../DovevADAZ/tests/writer/check-written-package.py '" + (root / name).string() + "'",
            root / "original");
        EXPECT_EQ(written.status, 0) << written.output;
        EXPECT_NE(written.output.find(std::to_string(edited) + " packages checked, 0 with"),
                  std::string::npos)
            << written.output;
    }
    if (!std::getenv("CORVANE_PICTURE_EDIT_PACKAGES"))
        fs::remove_all(root);
}

} // namespace
} // namespace excelengine
