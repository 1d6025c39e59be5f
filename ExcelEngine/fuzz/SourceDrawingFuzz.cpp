// Puts an arbitrary drawing part (and, after a NUL byte, its relationships part) into a valid
// one-sheet package whose sheet refers to it, then lists the sheet's shapes and pictures. Parts
// that do not parse end the run. A listing must either throw ExcelError or give values a
// display can use: the shapes the readers over pieces give, with markers on the sheet, finite
// numbers, at most 32 groups and four insets; pictures numbered by anchor with either an SVG
// graphic or a reason it has none.
#include "ExcelEngine/ExcelError.h"
#include "ExcelEngine/document/ExcelDocument.h"
#include "ExcelEngine/document/PackageEdit.h"
#include "ExcelEngine/document/SourceDrawingReader.h"
#include "ExcelEngine/document/detail/DocumentInternals.h"
#include "ExcelEngine/package/PreservingZIP.h"
#include "ExcelEngine/xml/PreservingXML.h"
#include "ZedarIdev/fuzz/FuzzRequire.h"
#include "ZedarIdev/sheet/Sheet.h"
#include "ZedarIdev/workbook/Workbook.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using excelengine::ExcelDocument;
using excelengine::PreservingXML;
using excelengine::SourceDrawing;
using fuzzsupport::require;
using zedaridev::ByteBuffer;

// Both paths must match the parts that templateDocument adds, so that storing the input there puts
// it where the sheet's relationship leads. The second follows the package rule that a part's
// relationships lie in a _rels folder beside it.
constexpr std::string_view fuzzDrawingPath = "xl/drawings/drawing1.xml";
constexpr std::string_view fuzzDrawingRelationshipsPath = "xl/drawings/_rels/drawing1.xml.rels";

// The items are inserted as they are, without escaping, so callers must pass finished Relationship
// elements.
std::string fuzzRelationships(const std::string &items) {
    return "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
           + items + "</Relationships>";
}

// The type is only the last segment of the relationship URI, such as "image". Nothing is escaped,
// which suffices for the fixed texts passed here.
std::string fuzzRelationship(std::string_view id, std::string_view type,
                             std::string_view target) {
    return "<Relationship Id=\"" + std::string(id)
           + "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
           + std::string(type) + "\" Target=\"" + std::string(target) + "\"/>";
}

// The package every run starts from: a sheet with one drawing part whose relationships reach
// a bitmap and an SVG picture.
const ExcelDocument &templateDocument() {
    // Built on the first call and shared by all later runs, since saving and reopening a workbook
    // for each input would be slow. It is const, and each run works on its own copy.
    static const ExcelDocument document = [] {
        const ExcelDocument blank = ExcelDocument::initFromWorkbook(
            zedaridev::Workbook(std::vector<zedaridev::Sheet>{zedaridev::Sheet("Sheet1")}));
        // Starting from a saved blank workbook supplies the parts a valid package needs. Only new
        // parts are added; the sheet's own markup stays as it was saved, and its new relationships
        // part leads to the drawing.
        excelengine::PreservingZIP package(blank.save());
        package.add("xl/worksheets/_rels/sheet1.xml.rels",
                    ByteBuffer::copyOf(fuzzRelationships(
                        fuzzRelationship("rId1", "drawing", "../drawings/drawing1.xml"))));
        package.add(fuzzDrawingPath, ByteBuffer::copyOf("<xdr:wsDr/>"));
        package.add(fuzzDrawingRelationshipsPath,
                    ByteBuffer::copyOf(fuzzRelationships(
                        fuzzRelationship("rId1", "image", "../media/image1.png")
                        + fuzzRelationship("rId2", "image", "../media/image2.svg"))));
        package.add("xl/media/image1.png", ByteBuffer::copyOf("\x89PNG bitmap"));
        package.add("xl/media/image2.svg",
                    ByteBuffer::copyOf("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 "
                                       "4 4\"><circle r=\"2\" cx=\"2\" cy=\"2\"/></svg>"));
        // Written out and opened again so that the document comes from package bytes, with the
        // added parts among them.
        return ExcelDocument::initFromPackage(package.write());
    }();
    return document;
}

// Rejects NaN as well as both infinities. An empty list passes.
bool finite(std::initializer_list<double> values) {
    for (const double value : values)
        if (!std::isfinite(value))
            return false;
    return true;
}

// Columns and rows count from 1 up to the xlsx sheet limits, XFD and 1048576. The offsets within
// the cell need only be finite, so negative ones pass.
void requireMarker(const SourceDrawing::Marker &marker) {
    require(marker.column >= 1 && marker.column <= 16384);
    require(marker.row >= 1 && marker.row <= 1048576);
    require(finite({marker.x, marker.y}));
}

// Each accessor gives null for the other anchor kinds, so at most one branch runs. Sizes are
// checked for being finite, not for their sign.
void requireAnchor(const SourceDrawing::Anchor &anchor) {
    if (const auto *cells = anchor.asCells()) {
        requireMarker(cells->from);
        requireMarker(cells->to);
    } else if (const auto *cell = anchor.asCell()) {
        requireMarker(cell->from);
        require(finite({cell->width, cell->height}));
    } else if (const auto *absolute = anchor.asAbsolute()) {
        require(finite({absolute->x, absolute->y, absolute->width, absolute->height}));
    }
}

// Zero and negative sizes pass; only NaN and infinities are refused.
void requireFrame(const SourceDrawing::Frame &frame) {
    require(finite({frame.x, frame.y, frame.width, frame.height}));
}

// The shapes as the public readers over pieces give them, which the listing's index of each
// anchor's text must match.
std::vector<SourceDrawing> drawingsFromPieces(const ExcelDocument &document) {
    std::vector<SourceDrawing> result;
    // Reads the part as committed in the document rather than the raw input, so both ways of
    // listing start from the same stored drawing.
    const std::optional<excelengine::XMLPiece> drawing =
        excelengine::detail::DocumentInternals::parsedPart(document, fuzzDrawingPath)
            .root.firstElement("wsDr");
    // Without a wsDr element there are no shapes, and the document's own listing must then be
    // empty as well.
    if (!drawing)
        return result;
    for (const excelengine::XMLPiece &anchorElement : drawing->children()) {
        // Children are compared by local name, so the namespace prefix does not matter. Elements
        // that are not anchors are skipped without an error.
        if (std::find(excelengine::drawingAnchorNames.begin(),
                      excelengine::drawingAnchorNames.end(), anchorElement.localName())
            == excelengine::drawingAnchorNames.end())
            continue;
        // One anchor is read once and passed along for every object inside it. The objects are
        // visited in document order, which matters because the caller compares the two lists
        // element by element.
        const SourceDrawing::Anchor anchor = excelengine::readSourceAnchor(anchorElement);
        for (const excelengine::XMLPiece &object : anchorElement.children())
            excelengine::collectSourceDrawings(object, {}, anchor, result);
    }
    return result;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char *>(data), size);
    // Only the first NUL divides the input; later ones stay in the relationships. With "<a/>", a
    // NUL and "<b/>", split is 4, the drawing takes bytes 0 to 3 and the relationships start at
    // byte 5. Without a NUL the whole input is the drawing.
    const std::size_t split = input.find('\0');
    // A copy, so that the edits of one run do not carry over into the template used by the next.
    ExcelDocument document = templateDocument();
    try {
        // Both parts are parsed and stored before the single commit, so a part that does not parse
        // leaves the block with nothing committed. Without a NUL the template's relationships
        // stay, and the drawing can still refer to rId1 and rId2.
        excelengine::PackageEdit transaction(document);
        transaction.storePart(fuzzDrawingPath,
                              PreservingXML(ByteBuffer::copyOf(input.substr(0, split))));
        if (split != std::string_view::npos)
            transaction.storePart(fuzzDrawingRelationshipsPath,
                                  PreservingXML(ByteBuffer::copyOf(input.substr(split + 1))));
        transaction.commit(excelengine::PackageEdit::Model::patched);
    } catch (const excelengine::ExcelError &) {
        return 0;
    }

    // Shapes and pictures have separate try blocks, so a refusal while listing shapes does not
    // keep the pictures from being checked.
    try {
        const std::vector<SourceDrawing> drawings = document.sourceDrawings(0);
        // Order counts in this comparison. An ExcelError from either side ends the shape checks
        // without failing the run.
        require(drawings == drawingsFromPieces(document));
        for (const SourceDrawing &drawing : drawings) {
            requireAnchor(drawing.anchor);
            require(drawing.groups.size() <= 32);
            // A local frame must be present exactly when the shape lies in at least one group: a
            // shape without groups must have none, and a grouped one may not lack it.
            require(drawing.localFrame.has_value() == !drawing.groups.empty());
            for (const SourceDrawing::Group &group : drawing.groups) {
                requireFrame(group.frame);
                requireFrame(group.children);
                require(finite({group.rotation}));
            }
            if (drawing.localFrame)
                requireFrame(*drawing.localFrame);
            require(finite({drawing.rotation, drawing.gradientAngle}));
            require(drawing.insets.size() == 4);
            std::string joined;
            // The runs must add up to the whole text, so "Ab" and "c" require "Abc". A line break
            // in the text must therefore belong to some run, and a shape without runs must have
            // empty text.
            for (const auto &[text, font] : drawing.runs)
                joined += text;
            require(joined == drawing.text);
        }
    } catch (const excelengine::ExcelError &) {
    }

    try {
        // Starting at -1 lets index 0 come first. Indices must rise strictly but may leave gaps:
        // 0, 2 passes, while 0, 2, 2 fails.
        std::int64_t previous = -1;
        for (const excelengine::SourcePicture &picture : document.pictures(0)) {
            require(picture.id.part == fuzzDrawingPath);
            require(picture.id.index > previous);
            previous = picture.id.index;
            requireAnchor(picture.anchor);
            // A graphic and a reason for its absence exclude each other. A picture with neither
            // passes.
            require(!(picture.svg && picture.svgDiagnostic));
        }
    } catch (const excelengine::ExcelError &) {
    }
    return 0;
}
