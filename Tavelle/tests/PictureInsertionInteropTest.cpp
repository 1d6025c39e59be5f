// What other readers make of a workbook after the window's picture and shape insertions:
// scripts/interop-drawings-read-back.py reads the pictures with openpyxl and the shapes with
// Python's own XML reader, and every one must be at the cell and size the window put it.
#include "ExcelEngine/tests/document/PeerReaders.h"
#include "Tavelle/commands/PictureCommands.h"
#include "Tavelle/grid/PictureInsertion.h"
#include "Tavelle/tests/support/PictureWindow.h"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using tavelle::testsupport::PictureWindow;
using zedaridev::CellRef;
namespace PictureCommands = tavelle::PictureCommands;
namespace PictureInsertion = tavelle::PictureInsertion;

std::string photoPNG(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(40, 120, 200));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

TEST(PictureInsertionInterop, PeersFindThePicturesAndShapesWhereTheWindowPutThem) {
    if (::access("/usr/bin/python3", X_OK) != 0)
        GTEST_SKIP() << "no /usr/bin/python3";
    PictureWindow window;
    auto &state = window.state();
    const auto select = [&](CellRef from, CellRef to) { window.select(from, to); };

    select(CellRef(3, 2), CellRef(9, 4));
    PictureInsertion::importPicture(window.view, window.write("photo.png", photoPNG(640, 320)));
    select(CellRef(2, 6), CellRef(2, 6));
    PictureInsertion::importPicture(
        window.view,
        window.write("drawing.svg",
                     tavelle::testsupport::svgText(
                         800, 600, "<rect width=\"400\" height=\"300\" fill=\"#ff0000\"/>")));
    // The SVG picture, selected after its insertion, is dragged to H10 and recoloured.
    const zedaridev::Rect h10 = window.view.geometry().cellRect(CellRef(10, 8));
    PictureCommands::commitFrame(window.view, {h10.x, h10.y, 360, 270});
    PictureCommands::changeColor(window.view, window.window, "FF0000", "00AA00");
    window.scheduler.advance(1s);
    select(CellRef(12, 2), CellRef(20, 4));
    PictureInsertion::insertShape(window.view, "rect");
    select(CellRef(30, 6), CellRef(30, 6));
    PictureInsertion::insertShape(window.view, "textBox");
    ASSERT_EQ(state.history().error().peek(), std::nullopt);
    ASSERT_EQ(window.pictures().size(), 2u);
    EXPECT_EQ(window.pictures()[1].svg->colors, std::vector<std::string>{"00AA00"});

    const std::filesystem::path saved = window.folder.filePath("inserted.xlsx").toStdString();
    window.file.document.save(saved);
    const auto read =
        excelengine::testsupport::runPeerScript("interop-drawings-read-back.py", saved);
    EXPECT_EQ(read.status, 0) << read.output;
    EXPECT_EQ(read.output, "picture Sheet1 1,2 360.00x180.00\n"
                           "picture Sheet1 7,9 360.00x270.00\n"
                           "shape rect 1,11 4,15\n"
                           "shape rect 5,29 8,33 Text\n");
}

} // namespace
