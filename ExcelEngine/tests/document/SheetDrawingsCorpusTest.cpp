/*
 * Opens the workbooks named in a committed table and compares their shapes and pictures with the
 * rows recorded there. Small helpers turn colors, numbers, markers, anchors and text into the
 * table's notation, and shapeRow and pictureRow join them into rows of strings. The test puts the
 * sheet index in front of each row and compares the lists in order: sheets ascending, and within a
 * sheet the shapes before the pictures. On the way it also checks the shapes of each sheet against
 * a second listing built from XML pieces. Without a corpus directory the test is skipped.
 */
#include "ExcelEngine/document/ExcelDocument.h"
#include "ExcelEngine/document/SourceDrawingReader.h"
#include "ExcelEngine/document/detail/DocumentInternals.h"
#include "ExcelEngine/package/PreservingZIP.h"
#include "ZedarIdev/support/NumberText.h"
#include "ZedarIdev/tests/support/TestData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace excelengine {
namespace {

namespace fs = std::filesystem;
using zedaridev::Color;

// The forms scripts/make-sheet-drawings-table.py writes.
std::string corpusNumber(double value) {
    // A tiny negative such as -0.00001 rounds to zero but can keep its sign, which would make two
    // equal values differ as text.
    const std::string text = zedaridev::fixedDoubleText(value, 4);
    return text == "-0.0000" ? "0.0000" : text;
}

std::string corpusColor(const std::optional<Color> &color) {
    if (!color)
        return "-";
    if (const Color::Rgb *rgb = color->asRgb())
        return "rgb:" + rgb->text;
    if (const Color::Theme *theme = color->asTheme())
        return "theme:" + std::to_string(theme->index) + ":" + corpusNumber(theme->tint);
    return "other";
}

std::string corpusMarker(const SourceDrawing::Marker &marker) {
    return std::to_string(marker.column) + "," + std::to_string(marker.row) + ","
           + corpusNumber(marker.x) + "," + corpusNumber(marker.y);
}

// The absolute form is taken without a test once the other two are ruled out, so a further kind of
// anchor would need its own branch before it.
std::string corpusAnchor(const SourceDrawing::Anchor &anchor) {
    if (const auto *cells = anchor.asCells())
        return "cells " + corpusMarker(cells->from) + " " + corpusMarker(cells->to);
    if (const auto *cell = anchor.asCell())
        return "cell " + corpusMarker(cell->from) + " " + corpusNumber(cell->width) + ","
               + corpusNumber(cell->height);
    const auto *absolute = anchor.asAbsolute();
    return "absolute " + corpusNumber(absolute->x) + "," + corpusNumber(absolute->y) + " "
           + corpusNumber(absolute->width) + "," + corpusNumber(absolute->height);
}

// Keeps a text within one field of one table line. The backslash is escaped too, so that a typed
// backslash followed by n stays distinct from a real line break.
std::string corpusText(const std::string &text) {
    std::string escaped;
    for (const char c : text) {
        if (c == '\\')
            escaped += "\\\\";
        else if (c == '\n')
            escaped += "\\n";
        else if (c == '\t')
            escaped += "\\t";
        else if (c == '\r')
            escaped += "\\r";
        else
            escaped += c;
    }
    return escaped;
}

std::vector<std::string> shapeRow(const SourceDrawing &shape) {
    // A lone "-" means no outline at all. An outline without a color still shows its width, as in
    // "- 0.7500".
    std::string line = "-";
    if (shape.outline)
        line = corpusColor(shape.outline->color) + " " + corpusNumber(shape.outline->width);
    return {"shape", corpusAnchor(shape.anchor), shape.geometry, corpusColor(shape.fill), line,
            corpusText(shape.text)};
}

std::vector<std::string> pictureRow(const SourcePicture &picture) {
    std::string image = "-";
    if (picture.image) {
        // Size and checksum stand in for the media bytes, which keeps the table short while a
        // changed image still shows.
        const std::uint32_t crc = PreservingZIP::checksum(picture.image->span());
        image = std::to_string(picture.image->size()) + ":";
        // Goes from the highest four bits to the lowest, so there are always eight digits: 0xABCD
        // gives "0000ABCD".
        for (int shift = 28; shift >= 0; shift -= 4)
            image += "0123456789ABCDEF"[(crc >> shift) & 0xF];
    }
    // Stays "-" when the picture has neither an SVG nor a diagnostic about one.
    std::string svg = "-";
    if (picture.svg)
        svg = "svg";
    else if (picture.svgDiagnostic == "The SVG part is missing.")
        svg = "missing";
    else if (picture.svgDiagnostic)
        svg = "svg"; // the bytes were found; the reader's verdict is checked below
    return {"picture",
            picture.id.part,
            std::to_string(picture.id.index),
            picture.name,
            picture.locksAspectRatio ? "1" : "0",
            image,
            svg};
}

// The shapes of the sheet read with the public readers over pieces, as the listing would read
// them without its index of each anchor's text.
std::vector<SourceDrawing> pieceListing(const ExcelDocument &document, std::int64_t sheet) {
    std::vector<SourceDrawing> result;
    for (const std::string &path : detail::DocumentInternals::drawingPartPaths(document, sheet)) {
        const std::optional<XMLPiece> drawing =
            detail::DocumentInternals::parsedPart(document, path).root.firstElement("wsDr");
        // A part with another root element adds no shapes and is not an error.
        if (!drawing)
            continue;
        for (const XMLPiece &anchorElement : drawing->children()) {
            // Children of wsDr that are not anchors are passed over together with whatever they
            // contain.
            if (std::find(drawingAnchorNames.begin(), drawingAnchorNames.end(),
                          anchorElement.localName())
                == drawingAnchorNames.end())
                continue;
            // Read once per anchor and handed to all objects in it, so shapes of one anchor share
            // its position.
            const SourceDrawing::Anchor anchor = readSourceAnchor(anchorElement);
            for (const XMLPiece &object : anchorElement.children())
                collectSourceDrawings(object, {}, anchor, result);
        }
    }
    return result;
}

// Every sheet of every corpus package with a drawing part lists the shapes and pictures that a
// plain reading of the package with Python's zipfile and ElementTree found (the committed table
// of scripts/make-sheet-drawings-table.py): anchors, geometry, fill, line and text of shapes;
// part, anchor number, name, aspect lock and media bytes of pictures.
TEST(SheetDrawingsCorpus, ListsWhatAPlainReadingOfThePackageFinds) {
    const fs::path corpus = zedaridev::testsupport::corpusPath();
    if (!fs::is_directory(corpus))
        GTEST_SKIP() << "no corpus at " << corpus;
    std::map<std::string, std::vector<std::vector<std::string>>> expected;
    for (const auto &row : zedaridev::testsupport::readTable(
             zedaridev::testsupport::testdataPath("document/corpus-sheet-drawings.tsv"))) {
        ASSERT_GE(row.size(), 3u);
        // The entry is made before the kind is looked at, so a "file" row alone leaves an empty
        // list: that workbook is still opened and must list nothing.
        std::vector<std::vector<std::string>> &rows = expected[row[0]];
        if (row[2] == "file")
            continue;
        // The table reader drops a trailing empty field (a shape without text).
        rows.emplace_back(row.begin() + 1, row.end());
        // With the file name gone, a row is the sheet, the kind and the fields: 7 for a shape, 8
        // for a picture. Resizing puts the dropped empty text back, or the comparison would fail
        // on length.
        rows.back().resize(row[2] == "shape" ? 7 : 8);
    }
    // Keeps the test from passing on an empty or cut table, where the loop below would check
    // little or nothing.
    ASSERT_GT(expected.size(), 40u);
    std::size_t svgPictures = 0;
    for (const auto &[file, rows] : expected) {
        SCOPED_TRACE(file);
        const std::string bytes = zedaridev::testsupport::readFileBytes(corpus / file);
        std::vector<std::vector<std::string>> actual;
        try {
            const ExcelDocument document = ExcelDocument::open(
                zedaridev::ByteBuffer::copyOf(std::string_view(bytes)), file);
            const auto sheets = static_cast<std::int64_t>(document.workbook().sheets.size());
            for (std::int64_t sheet = 0; sheet < sheets; ++sheet) {
                const std::vector<SourceDrawing> shapes = document.sourceDrawings(sheet);
                // The listing reads each anchor's text indexed once; every field must be what
                // the readers over pieces give.
                const std::vector<SourceDrawing> fromPieces = pieceListing(document, sheet);
                EXPECT_EQ(shapes.size(), fromPieces.size());
                // The size check above does not stop the test, so the loop ends at the shorter
                // list to stay within both.
                for (std::size_t i = 0; i < std::min(shapes.size(), fromPieces.size()); ++i)
                    EXPECT_TRUE(shapes[i] == fromPieces[i]) << "shape " << i << " of " << sheet;
                for (const SourceDrawing &shape : shapes) {
                    actual.push_back(shapeRow(shape));
                    actual.back().insert(actual.back().begin(), std::to_string(sheet));
                }
                for (const SourcePicture &picture : document.pictures(sheet)) {
                    actual.push_back(pictureRow(picture));
                    actual.back().insert(actual.back().begin(), std::to_string(sheet));
                    // The diagnostic is read only when the check fails, that is when svg is empty,
                    // and then this condition guarantees that it is present.
                    if (picture.svg || picture.svgDiagnostic) {
                        // An SVG picture directly in its anchor comes with its graphic and
                        // its PNG fallback.
                        EXPECT_TRUE(picture.svg.has_value()) << *picture.svgDiagnostic;
                        EXPECT_TRUE(picture.image.has_value());
                        ++svgPictures;
                    }
                }
            }
        } catch (const std::exception &error) {
            ADD_FAILURE() << error.what();
            // The rows gathered before the error are partial, so they are not compared and the
            // next workbook is tried.
            continue;
        }
        EXPECT_EQ(actual, rows);
    }
    // Makes sure that the SVG checks inside the loop really ran.
    EXPECT_GE(svgPictures, 2u);
}

} // namespace
} // namespace excelengine
