// Puts an arbitrary drawing part, its relationships part and the content types (the input split
// at NUL bytes, in that order) into a one-sheet package whose sheet refers to the drawing, then
// moves, resizes and re-sources the first two pictures and inserts a new one. Parts that do not
// parse end the run. Each edit must either throw ExcelError or SheetError (the model's reading
// back) and leave the package as it was, or give a package that reopens and whose kept parts
// still parse; a moved picture must then be listed at its new anchor, and a re-sourced one
// with the new fallback and an SVG graphic.
#include "ExcelEngine/ExcelError.h"
#include "ExcelEngine/document/ExcelDocument.h"
#include "ExcelEngine/document/PackageEdit.h"
#include "ExcelEngine/document/detail/DocumentInternals.h"
#include "ExcelEngine/package/PreservingZIP.h"
#include "ExcelEngine/xml/PreservingXML.h"
#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/fuzz/FuzzRequire.h"
#include "ZedarIdev/sheet/Sheet.h"
#include "ZedarIdev/support/UUID.h"
#include "ZedarIdev/workbook/Workbook.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using excelengine::ExcelDocument;
using excelengine::PreservingXML;
using excelengine::SourceDrawing;
using excelengine::SourcePicture;
using fuzzsupport::require;
using zedaridev::ByteBuffer;

constexpr std::string_view editedDrawingPath = "xl/drawings/drawing1.xml";
constexpr std::array<std::string_view, 3> editedPartPaths = {
    editedDrawingPath, "xl/drawings/_rels/drawing1.xml.rels", "[Content_Types].xml"};

// A 1 × 1 PNG, the only fallback format an SVG picture accepts.
const std::string &editPNG() {
    static const std::string bytes(
        "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x01\x00\x00"
        "\x00\x01\x08\x02\x00\x00\x00\x90\x77\x53\xde\x00\x00\x00\x0c\x49\x44\x41\x54\x78\x9c\x63"
        "\xf8\xcf\xc0\x00\x00\x03\x01\x01\x00\xc9\xfe\x92\xef\x00\x00\x00\x00\x49\x45\x4e\x44\xae"
        "\x42\x60\x82",
        69);
    return bytes;
}

constexpr std::string_view editSVG =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 4 4\"><rect width=\"4\" "
    "height=\"2\"/></svg>";

std::string editRelationship(std::string_view id, std::string_view type, std::string_view target) {
    return "<Relationship Id=\"" + std::string(id)
           + "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
           + std::string(type) + "\" Target=\"" + std::string(target) + "\"/>";
}

// The package every run starts from: a sheet whose drawing part's relationships reach a bitmap
// and an SVG picture. The fuzzed parts replace the drawing, its relationships and the content
// types.
const ExcelDocument &editTemplate() {
    static const ExcelDocument document = [] {
        const ExcelDocument blank = ExcelDocument::initFromWorkbook(
            zedaridev::Workbook(std::vector<zedaridev::Sheet>{zedaridev::Sheet("Sheet1")}));
        excelengine::PreservingZIP package(blank.save());
        const std::string open = "<Relationships xmlns=\"http://schemas.openxmlformats.org/"
                                 "package/2006/relationships\">";
        package.add("xl/worksheets/_rels/sheet1.xml.rels",
                    ByteBuffer::copyOf(
                        open + editRelationship("rId1", "drawing", "../drawings/drawing1.xml")
                        + "</Relationships>"));
        package.add(editedDrawingPath, ByteBuffer::copyOf("<xdr:wsDr/>"));
        package.add(editedPartPaths[1],
                    ByteBuffer::copyOf(open
                                       + editRelationship("rId1", "image", "../media/image1.png")
                                       + editRelationship("rId2", "image", "../media/image2.svg")
                                       + "</Relationships>"));
        package.add("xl/media/image1.png", ByteBuffer::copyOf(editPNG()));
        package.add("xl/media/image2.svg", ByteBuffer::copyOf(editSVG));
        std::string sheet(package.read("xl/worksheets/sheet1.xml").view());
        const std::size_t end = sheet.rfind("</worksheet>");
        if (end != std::string::npos)
            sheet.insert(end, "<drawing xmlns:r=\"http://schemas.openxmlformats.org/"
                              "officeDocument/2006/relationships\" r:id=\"rId1\"/>");
        package.replace("xl/worksheets/sheet1.xml", ByteBuffer::copyOf(sheet));
        return ExcelDocument::initFromPackage(package.write());
    }();
    return document;
}

// Counting UUIDs, so that every run names its new parts alike.
excelengine::PictureEditSources editSources() {
    auto counter = std::make_shared<std::uint8_t>(0);
    return excelengine::PictureEditSources{[counter] {
        std::array<std::uint8_t, 16> bytes{};
        bytes[15] = ++*counter;
        return zedaridev::UUID(bytes);
    }};
}

// The listed picture `id`, when the listing reads and holds it.
std::optional<SourcePicture> listedPicture(const ExcelDocument &document,
                                           const SourcePicture::ID &id) {
    try {
        for (const SourcePicture &picture : document.pictures(0))
            if (picture.id == id)
                return picture;
    } catch (const excelengine::ExcelError &) {
    }
    return std::nullopt;
}

std::string packageBytes(const ExcelDocument &document) {
    return std::string(excelengine::detail::DocumentInternals::package(document)->write().view());
}

// What a successful edit must leave: a package that reopens, kept parts that still parse, and
// pictures whose images, when the bytes are there, are the package's own.
void requireSound(const ExcelDocument &document, const std::vector<std::string> &parsedBefore) {
    const ExcelDocument reopened = ExcelDocument::initFromPackage(
        excelengine::detail::DocumentInternals::package(document)->write());
    for (const std::string &name : parsedBefore)
        static_cast<void>(excelengine::detail::DocumentInternals::parsedPart(reopened, name));
    try {
        for (const SourcePicture &picture : reopened.pictures(0))
            require(!(picture.svg && picture.svgDiagnostic));
    } catch (const excelengine::ExcelError &) {
    }
}

template <typename Edit>
void runEdit(ExcelDocument &document, const std::vector<std::string> &parsedBefore, Edit edit) {
    const std::string before = packageBytes(document);
    try {
        edit();
    } catch (const excelengine::ExcelError &) {
        require(packageBytes(document) == before);
        return;
    } catch (const zedaridev::SheetError &) {
        // The model's reading back of a kept part it cannot read.
        require(packageBytes(document) == before);
        return;
    }
    requireSound(document, parsedBefore);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char *>(data), size);
    ExcelDocument document = editTemplate();
    std::vector<std::string> parsedBefore;
    excelengine::PackageEdit transaction(document);
    for (const std::string_view path : editedPartPaths) {
        const std::size_t split = input.find('\0');
        try {
            transaction.storePart(path, PreservingXML(ByteBuffer::copyOf(input.substr(0, split))));
        } catch (const excelengine::ExcelError &) {
            return 0;
        }
        parsedBefore.emplace_back(path);
        if (split == std::string_view::npos)
            break;
        input.remove_prefix(split + 1);
    }
    transaction.commit(excelengine::PackageEdit::Model::patched);
    for (const std::string &name :
         excelengine::detail::DocumentInternals::package(document)->partNames())
        if (name.ends_with(".xml") || name.ends_with(".rels"))
            try {
                static_cast<void>(
                    excelengine::detail::DocumentInternals::parsedPart(document, name));
                if (std::find(parsedBefore.begin(), parsedBefore.end(), name) == parsedBefore.end())
                    parsedBefore.push_back(name);
            } catch (const excelengine::ExcelError &) {
            }

    const SourceDrawing::Anchor moved = SourceDrawing::Anchor::cells(
        SourceDrawing::Marker(3, 5, 1, 0), SourceDrawing::Marker(6, 9, 0, 0));
    const excelengine::PictureEditSources sources = editSources();
    for (std::int64_t index = 0; index < 2; ++index) {
        const SourcePicture::ID id{std::string(editedDrawingPath), index};
        runEdit(document, parsedBefore, [&] {
            document.updatePicture(0, id, moved, zedaridev::CanvasRect{{1, 2}, 3, 4}, std::nullopt,
                                   std::nullopt, sources);
            if (const std::optional<SourcePicture> picture = listedPicture(document, id))
                require(picture->anchor == moved);
        });
        runEdit(document, parsedBefore, [&] {
            document.updatePicture(0, id, std::nullopt, std::nullopt, ByteBuffer::copyOf(editSVG),
                                   ByteBuffer::copyOf(editPNG()), sources);
            if (const std::optional<SourcePicture> picture = listedPicture(document, id)) {
                require(picture->image && picture->image->view() == editPNG());
                require(picture->svg.has_value());
            }
        });
    }
    runEdit(document, parsedBefore, [&] {
        document.insertPicture(0, ByteBuffer::copyOf(editSVG), ByteBuffer::copyOf(editPNG()),
                               zedaridev::CellRef(3, 2), 20, 10, sources);
    });
    return 0;
}
