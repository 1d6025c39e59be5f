// What other programs make of packages after picture edits: on every corpus package with a
// drawing, a new workbook and a CSV document, a PNG is inserted, then an SVG picture with its PNG
// fallback, which is moved, resized and given new files. scripts/check-picture-edits.py (Python's
// zipfile, unzip and openpyxl, installed by scripts/setup.sh) holds every entry an edit does not
// own to its stored bytes, method and CRC, tests the archive and finds the pictures at their
// cells; check-written-package.py checks content types, relationships and embeds.
#include "ExcelEngine/document/ExcelDocument.h"
#include "ExcelEngine/document/PackageEdit.h"
#include "ExcelEngine/document/detail/DocumentInternals.h"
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
#include <map>
#include <set>
#include <sstream>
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
            const std::vector<std::string> names =
                detail::DocumentInternals::package(document)->partNames();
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
    const ByteBuffer bytes = detail::DocumentInternals::package(document)->write();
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
            PackageEdit(document).commit(PackageEdit::Model::patched);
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
        const std::string sheetPart =
            detail::DocumentInternals::locateWorkbookParts(document).sheetPath(sheet);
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
            for (const PartRelationship &relationship :
                 detail::DocumentInternals::partRelationships(document, placed->part))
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

// Where headless LibreOffice draws pictures we inserted and moved. With
// CORVANE_PICTURE_PROBE_FILES set, the test writes the probed packages there instead; the probe
// (scripts/libreoffice-picture-probe.py, run by hand where LibreOffice is installed) renders them
// to PDF and commits what it found. Row 1 names each column and column A each row, so the probe
// finds the cells' edges on the page from those texts.
ExcelDocument probedWorkbook() {
    zedaridev::Sheet sheet("Pictures");
    for (std::int64_t column = 2; column <= 12; ++column)
        sheet.setValue(
            zedaridev::CellValue::text(std::string(1, static_cast<char>('A' + column - 1))), 1,
            column);
    for (std::int64_t row = 2; row <= 24; ++row)
        sheet.setValue(zedaridev::CellValue::text("R" + std::to_string(row)), row, 1);
    return ExcelDocument::initFromWorkbook(
        zedaridev::Workbook(std::vector<zedaridev::Sheet>{std::move(sheet)}));
}

struct ProbedPackage {
    std::string label;
    ExcelDocument document;
};

std::vector<ProbedPackage> probedPackages() {
    // A red 2 × 2 PNG and a red SVG, so that the probe finds the picture whichever LibreOffice
    // draws.
    const std::string redPNG(
        "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x02\x00\x00"
        "\x00\x02\x08\x02\x00\x00\x00\xfd\xd4\x9a\x73\x00\x00\x00\x10\x49\x44\x41\x54\x78\x9c\x63"
        "\xf8\xcf\xc0\x00\x44\x0c\x10\x0a\x00\x1f\xee\x03\xfd\x8b\x5f\x14\xd4\x00\x00\x00\x00\x49"
        "\x45\x4e\x44\xae\x42\x60\x82",
        73);
    const std::string redSVG = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 4 3\">"
                               "<rect width=\"4\" height=\"3\" fill=\"#ff0000\"/></svg>";
    std::vector<ProbedPackage> packages;
    ExcelDocument inserted = probedWorkbook();
    inserted.insertPicture(0, ByteBuffer::copyOf(redSVG), ByteBuffer::copyOf(redPNG),
                           zedaridev::CellRef(3, 3), 80, 60, countingSources());
    packages.push_back({"inserted", inserted});
    ExcelDocument moved = inserted;
    moved.updatePicture(0, moved.pictures(0).at(0).id,
                        SourceDrawing::Anchor::cell(Marker(5, 8, 0, 0), 80, 60), std::nullopt,
                        std::nullopt, std::nullopt, countingSources());
    packages.push_back({"moved", std::move(moved)});
    return packages;
}

TEST(PictureEditsLibreOffice, CommittedProbeFindsThePicturesAtTheirCells) {
    std::vector<ProbedPackage> packages = probedPackages();
    if (const char *folder = std::getenv("CORVANE_PICTURE_PROBE_FILES")) {
        for (const ProbedPackage &package : packages)
            writePackage(package.document, fs::path(folder) / (package.label + ".xlsx"));
        return;
    }
    const fs::path table =
        zedaridev::testsupport::testdataPath("interop/soffice-picture-probe.tsv");
    if (!fs::exists(table))
        GTEST_SKIP() << "no committed LibreOffice probe";
    // Lines: label, SHA-256, expected top-left cell, expected bottom-right cell or size, and the
    // probe's verdict on each.
    std::map<std::string, std::string> verdicts;
    std::istringstream lines(zedaridev::testsupport::readFileBytes(table));
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line.starts_with("#"))
            continue;
        const std::size_t tab = line.find('\t');
        ASSERT_NE(tab, std::string::npos) << line;
        verdicts[line.substr(0, tab)] = line.substr(line.rfind('\t') + 1);
    }
    for (const ProbedPackage &package : packages) {
        SCOPED_TRACE(package.label);
        ASSERT_TRUE(verdicts.contains(package.label)) << "the probe did not check it";
        EXPECT_EQ(verdicts[package.label], "at-cells");
    }
}

} // namespace
} // namespace excelengine
