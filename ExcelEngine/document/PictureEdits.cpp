/*
 * Inserts, moves, resizes, re-sources and deletes pictures in a worksheet's drawing part by
 * editing its XML tree. The `ExcelDocument` methods check their input, work on a `PackageEdit`
 * copy, parse the drawing part, change one anchor, store the part, apply the media edit and commit
 * last. The free functions do the tree work and know nothing of packages. A picture is addressed
 * by its part path and its position among the part's anchors, so that position holds only while no
 * earlier anchor is added or removed. A refusal found inside an edit callback is carried out in an
 * optional and thrown before the part is stored.
 */
#include "ExcelEngine/document/PictureEdits.h"

#include "ExcelEngine/SVGGraphic/SVGGraphic.h"
#include "ExcelEngine/document/ExcelDocument.h"
#include "ExcelEngine/document/PackageEdit.h"
#include "ExcelEngine/document/detail/StartTags.h"
#include "ZedarIdev/sheet/Sheet.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace excelengine {

namespace {

// Used for three cases alike: a part that is not among the sheet's drawing parts, a part without a
// `wsDr`, and an index beyond its anchors.
constexpr std::string_view pictureGoneSentence = "The picture is no longer on this sheet.";
constexpr std::string_view notPictureSentence = "The selected drawing is not a picture.";
constexpr std::string_view anchorTypeChangedSentence =
    "The picture's anchor type changed; reopen the workbook and try again.";
constexpr std::string_view incompleteAnchorSentence =
    "The picture's anchor is incomplete, so the picture cannot be moved.";
constexpr std::string_view noSVGSourceSentence = "The picture has no SVG source.";
constexpr std::string_view pictureSizeSentence = "The picture size is not valid.";
constexpr std::string_view fallbackNotPNGSentence = "The SVG fallback must be a PNG image.";
constexpr std::string_view protectedPicturesSentence =
    "Unprotect the sheet before editing pictures.";
constexpr std::string_view noDrawingSentence = "No drawing generated.";
constexpr std::string_view notDeletableSentence =
    "Only pictures and shapes can be deleted here; delete charts and groups in Excel.";

// An inch is 914,400 EMU and 72 points, and 914,400 / 72 = 12,700.
constexpr double emuInOnePoint = 12'700;
// Below 2^53 (about 9.007e15), so a double holds each whole EMU value up to this limit exactly.
constexpr double largestWrittenEMU = 9e15;

bool isPictureAnchorName(std::string_view localName) {
    return std::find(drawingAnchorNames.begin(), drawingAnchorNames.end(), localName)
           != drawingAnchorNames.end();
}

// The child indexes of a wsDr's anchors, in order.
std::vector<std::size_t> anchorChildPositions(const XMLPiece &drawing) {
    // Picture indexes count anchors only, while child edits need positions among all children.
    // With the children anchor, other element, anchor, the result is {0, 2}, and picture index 1
    // means child 2.
    std::vector<std::size_t> positions;
    for (std::size_t i = 0; i < drawing.childCount(); ++i)
        if (isPictureAnchorName(detail::localNameOfOpening(drawing.childOpening(i))))
            positions.push_back(i);
    return positions;
}

// The element's whole content becomes the decimal text of `value`.
void setWholeIntegerText(XMLPiece &element, std::int64_t value) {
    // A self-closing `<col/>` has no room for content, so it gets its end tag before the text goes
    // in. A decimal integer has no character that XML needs escaped, which is why a raw piece will
    // do.
    element.expandSelfClosing();
    element.setChildren({XMLPiece::raw(std::to_string(value))});
}

std::string emuTextOfPoints(double points) {
    return std::to_string(emuFromPoints(points));
}

// Looks at direct children only. A picture nested in a group must not make the group's anchor pass
// for a picture's anchor.
bool hasDirectChildNamed(const XMLPiece &parent, std::string_view localName) {
    for (std::size_t i = 0; i < parent.childCount(); ++i)
        if (detail::localNameOfOpening(parent.childOpening(i)) == localName)
            return true;
    return false;
}

// The PNG fallback as a picture; the recogniser's error passes through.
zedaridev::SheetImage recognisedFallbackPNG(zedaridev::ByteBuffer bytes) {
    // The format comes from the image object built on the bytes, not from a file name or declared
    // type. A recognised image of another format is refused too, because the bytes are stored as
    // `image/png`.
    zedaridev::SheetImage image(std::move(bytes));
    if (image.format() != zedaridev::SheetImage::Format::png())
        throw ExcelError::invalidInput(std::string(fallbackNotPNGSentence));
    return image;
}

} // namespace

std::int64_t emuFromPoints(double points) {
    // 1.5 points give 19,050 EMU. NaN and infinity survive the rounding and are caught by the next
    // check.
    const double emu = std::round(points * emuInOnePoint);
    if (!std::isfinite(emu))
        return 0;
    // The clamp must come before the cast, since converting a double outside the 64-bit range is
    // undefined behaviour.
    return static_cast<std::int64_t>(std::clamp(emu, -largestWrittenEMU, largestWrittenEMU));
}

std::optional<std::int64_t> pixelsFromPoints(double points) {
    // NaN and infinity stop at the first test, zero and negative sizes at the second.
    if (!std::isfinite(points) || !(points > 0))
        return std::nullopt;
    // One pixel is 72 / 96 = 0.75 points, so 100 points give 133.33, rounded to 133. A huge finite
    // size can overflow to infinity here, which the range check below turns away.
    const double pixels = std::round(points / 0.75);
    // 2^63 is the first double past the 64-bit integers.
    if (!(pixels < 9'223'372'036'854'775'808.0))
        return std::nullopt;
    // A size of 0.3 points rounds to 0 pixels and is raised to 1, so a positive size does not
    // collapse to nothing.
    return std::max<std::int64_t>(1, static_cast<std::int64_t>(pixels));
}

bool writeAnchorMarker(XMLPiece &marker, const SourceDrawing::Marker &position) {
    // Rows and columns are 1-based in the model and 0-based in the part. Column 3 with x = 10
    // points becomes `col` 2 and `colOff` 127000.
    const std::pair<std::string_view, std::int64_t> values[] = {
        {"col", position.column - 1},
        {"colOff", emuFromPoints(position.x)},
        {"row", position.row - 1},
        {"rowOff", emuFromPoints(position.y)}};
    bool complete = true;
    // `&=` does not short-circuit, so the values after a missing child are still written. The
    // result only records whether all four were found.
    for (const auto &entry : values)
        complete &= marker.editFirst(
            entry.first, [&](XMLPiece &element) { setWholeIntegerText(element, entry.second); });
    return complete;
}

void setAnchorExtent(XMLPiece &anchor, double width, double height) {
    for (std::size_t i = 0; i < anchor.childCount(); ++i) {
        // The search stays among direct children because `ext` also names the extent in a shape's
        // `xfrm` and the entries of extension lists. A depth-first search could resize one of
        // those when the anchor has no extent of its own.
        if (detail::localNameOfOpening(anchor.childOpening(i)) != "ext")
            continue;
        anchor.editChild(i, [&](XMLPiece &extent) {
            extent.setAttribute("cx", emuTextOfPoints(width));
            extent.setAttribute("cy", emuTextOfPoints(height));
        });
        return;
    }
}

void writeShapeFrame(XMLPiece &shapeProperties, const zedaridev::CanvasRect &frame) {
    // A frame dragged leftwards or upwards has a negative size. With origin x = 100 and width −40,
    // the left edge is min(100, 60) = 60 and the written width is 40.
    const double x = std::min(frame.origin.x, frame.origin.x + frame.width);
    const double y = std::min(frame.origin.y, frame.origin.y + frame.height);
    shapeProperties.editFirst("off", [&](XMLPiece &offset) {
        offset.setAttribute("x", emuTextOfPoints(x));
        offset.setAttribute("y", emuTextOfPoints(y));
    });
    // The extent is looked up inside `xfrm`, since an extension list in the same properties also
    // uses elements named `ext`.
    shapeProperties.editFirst("xfrm", [&](XMLPiece &transform) {
        transform.editFirst("ext", [&](XMLPiece &extent) {
            extent.setAttribute("cx", emuTextOfPoints(std::abs(frame.width)));
            extent.setAttribute("cy", emuTextOfPoints(std::abs(frame.height)));
        });
    });
}

void setEmbedAttribute(XMLPiece &element, std::string_view id) {
    // The prefix of the relationships namespace need not be `r`. Reusing the name already present
    // replaces the old id instead of adding a second embed attribute beside it.
    std::string name = "r:embed";
    element.scanAttributes([&](std::string_view attribute, ByteRange, ByteRange) {
        if (!attribute.ends_with(":embed"))
            return false;
        name = std::string(attribute);
        return true;
    });
    element.setAttribute(name, id);
}

void writePictureAnchor(const SourceDrawing::Anchor &anchor, XMLPiece &anchorElement) {
    // Indexed by the numeric value of `anchor.kind()`, so the order here must match that
    // enumeration: cells, cell, absolute. The comparison runs before anything is written.
    static constexpr std::string_view required[] = {"twoCellAnchor", "oneCellAnchor",
                                                    "absoluteAnchor"};
    if (anchorElement.localName() != required[static_cast<std::size_t>(anchor.kind())])
        throw ExcelError::unsafeEdit(std::string(anchorTypeChangedSentence));
    // A marker without one of its four numbers would read back elsewhere than asked: the move
    // would be reported done and not be.
    const auto writeMarker = [&](std::string_view name, const SourceDrawing::Marker &position) {
        // Starts as false so that a missing marker is refused as well: `editFirst` then never runs
        // the callback that would set it.
        bool complete = false;
        anchorElement.editFirst(
            name, [&](XMLPiece &marker) { complete = writeAnchorMarker(marker, position); });
        if (!complete)
            throw ExcelError::unsafeEdit(std::string(incompleteAnchorSentence));
    };
    if (const SourceDrawing::Anchor::Cells *cells = anchor.asCells()) {
        // `from` is already rewritten if `to` turns out incomplete and throws, so the tree must be
        // discarded after a refusal.
        writeMarker("from", cells->from);
        writeMarker("to", cells->to);
    } else if (const SourceDrawing::Anchor::Cell *cell = anchor.asCell()) {
        // A one-cell anchor has no `to` marker; its size is in the anchor's own `ext`.
        writeMarker("from", cell->from);
        setAnchorExtent(anchorElement, cell->width, cell->height);
    } else if (const SourceDrawing::Anchor::Absolute *absolute = anchor.asAbsolute()) {
        // An absolute anchor has no cell markers, so its place is the `pos` child, in EMU from the
        // sheet's origin.
        for (std::size_t i = 0; i < anchorElement.childCount(); ++i) {
            if (detail::localNameOfOpening(anchorElement.childOpening(i)) != "pos")
                continue;
            anchorElement.editChild(i, [&](XMLPiece &position) {
                position.setAttribute("x", emuTextOfPoints(absolute->x));
                position.setAttribute("y", emuTextOfPoints(absolute->y));
            });
            break;
        }
        setAnchorExtent(anchorElement, absolute->width, absolute->height);
    }
}

void attachSVGToPicture(XMLPiece &drawing, std::int64_t index, std::string_view svgID) {
    const std::vector<std::size_t> positions = anchorChildPositions(drawing);
    // The negative test comes first, because −1 cast to unsigned would be a huge number. The same
    // pattern guards the other index lookups.
    if (index < 0 || static_cast<std::uint64_t>(index) >= positions.size())
        return;
    drawing.editChild(positions[static_cast<std::size_t>(index)], [&](XMLPiece &anchor) {
        anchor.editFirst("blip", [&](XMLPiece &blip) { addSVGBlipExtension(blip, svgID); });
        anchor.editFirst("cNvPicPr", [](XMLPiece &properties) { lockPictureAspect(properties); });
    });
}

void updatePictureElement(XMLPiece &drawing, const PictureElementUpdate &update,
                          std::optional<ExcelError> &error) {
    const std::vector<std::size_t> positions = anchorChildPositions(drawing);
    if (update.index < 0 || static_cast<std::uint64_t>(update.index) >= positions.size()) {
        // Refusals go to `error` rather than being thrown, and a `return` inside the callback
        // below leaves only the callback. The caller therefore has to look at `error` even though
        // the edit itself returned normally.
        error = ExcelError::unsafeEdit(std::string(pictureGoneSentence));
        return;
    }
    drawing.editChild(positions[static_cast<std::size_t>(update.index)], [&](XMLPiece &anchor) {
        // A shape or connector standing in its anchor moves and resizes as a picture does
        // (its anchor and its spPr's frame); it has no media to replace.
        const bool media = update.svgID || update.pngID;
        // An anchor with a direct `pic` passes. One with `sp` or `cxnSp` passes only without new
        // media: a new frame is accepted, a new SVG id is refused. Charts and groups are refused
        // either way.
        if (!hasDirectChildNamed(anchor, "pic")
            && (media
                || (!hasDirectChildNamed(anchor, "sp") && !hasDirectChildNamed(anchor, "cxnSp")))) {
            error = ExcelError::unsafeEdit(std::string(notPictureSentence));
            return;
        }
        // The anchor and the frame are separate copies of the geometry, in the anchor element and
        // in `spPr`. Each is written only when given, so a caller that passes just one leaves the
        // other as it was.
        if (update.anchor) {
            try {
                writePictureAnchor(*update.anchor, anchor);
            } catch (const ExcelError &refusal) {
                error = refusal;
                return;
            }
        }
        if (update.frame)
            anchor.editFirst(
                "spPr", [&](XMLPiece &properties) { writeShapeFrame(properties, *update.frame); });
        // `svgBlip` is the SVG extension's element inside the outer `blip`, which holds the
        // fallback. An existing one is required here, as this path replaces an SVG source and does
        // not add the extension.
        if (update.svgID && !anchor.editFirst("svgBlip", [&](XMLPiece &svgBlip) {
                setEmbedAttribute(svgBlip, *update.svgID);
            })) {
            error = ExcelError::unsafeEdit(std::string(noSVGSourceSentence));
            return;
        }
        if (update.pngID)
            anchor.editFirst("blip",
                             [&](XMLPiece &blip) { setEmbedAttribute(blip, *update.pngID); });
    });
}

void ExcelDocument::insertPicture(std::int64_t sheetIndex, zedaridev::ByteBuffer svg,
                                  zedaridev::ByteBuffer png, zedaridev::CellRef cell, double width,
                                  double height, const PictureEditSources &sources) {
    // The graphic is only checked: the bytes go into the package as they are.
    (void)SVGGraphic::parse(svg);
    // The inserted drawing is sized in whole pixels, so the requested size in points is rounded
    // before it reaches the anchor.
    const std::optional<std::int64_t> pixelWidth = pixelsFromPoints(width);
    const std::optional<std::int64_t> pixelHeight = pixelsFromPoints(height);
    if (!pixelWidth || !pixelHeight)
        throw ExcelError::invalidInput(std::string(pictureSizeSentence));
    zedaridev::SheetImage image = recognisedFallbackPNG(std::move(png));
    image.setAnchor(zedaridev::SheetImage::Anchor::cell(
        cell, zedaridev::SheetImage::Sizing::scaled(*pixelWidth, *pixelHeight)));

    // The transaction is composed: the drawing goes in through its own gated edit on the copy.
    PackageEdit transaction(*this, PackageEdit::Composed{});
    // From here on the changes go to the working copy, and an exception before the final commit
    // leaves the method without committing them.
    ExcelDocument &copy = transaction.working();
    // The SVG goes to the picture just inserted, wherever it landed: with two drawing
    // relationships the last part need not be the one that received it.
    const std::optional<SourcePicture::ID> placed =
        copy.insertDrawing(sheetIndex, image, std::nullopt, sources);
    if (!placed)
        throw ExcelError::invalidPackage(std::string(noDrawingSentence));

    // Parsed only after `insertDrawing`, because the tree has to contain the new anchor that
    // `placed->index` points to.
    PreservingXML drawing = copy.parsedPart(placed->part);
    MediaEdit edit = copy.beginMediaEdit(placed->part, sources);
    // The id must exist before the tree is edited, since the picture's SVG extension refers to the
    // media by it.
    const std::string svgID = edit.addMedia(std::move(svg), "svg", "image/svg+xml");
    if (!drawing.root.editFirst("wsDr", [&](XMLPiece &drawingRoot) {
            attachSVGToPicture(drawingRoot, placed->index, svgID);
        }))
        throw ExcelError::invalidPackage(std::string(noDrawingSentence));
    // The media edit is applied with the finished tree, after the new id has been written into it.
    copy.storePart(placed->part, drawing);
    copy.applyMediaEdit(drawing, edit);
    transaction.commit(PackageEdit::Model::reloaded);
}

void ExcelDocument::updatePicture(std::int64_t sheetIndex, const SourcePicture::ID &picture,
                                  const std::optional<SourceDrawing::Anchor> &anchor,
                                  const std::optional<zedaridev::CanvasRect> &frame,
                                  const std::optional<zedaridev::ByteBuffer> &svg,
                                  const std::optional<zedaridev::ByteBuffer> &png,
                                  const PictureEditSources &sources) {
    // Must stay ahead of the next line, which indexes `sheets` without a range check of its own.
    validateCellTarget(sheetIndex, 1, 1);
    if (m_workbook.sheets[static_cast<std::size_t>(sheetIndex)].protection.enabled)
        throw ExcelError::protectedSheet(std::string(protectedPicturesSentence));
    // Both sources are checked before the transaction starts, so bad media is refused before a
    // working copy is used.
    if (svg)
        (void)SVGGraphic::parse(*svg);
    if (png)
        (void)recognisedFallbackPNG(*png);

    PackageEdit transaction(*this);
    ExcelDocument &copy = transaction.working();
    // The part path comes from the caller. It has to be one of this sheet's drawing parts, or the
    // edit could change a drawing on another sheet.
    const std::vector<std::string> parts = copy.drawingPartPaths(sheetIndex);
    if (std::find(parts.begin(), parts.end(), picture.part) == parts.end())
        throw ExcelError::unsafeEdit(std::string(pictureGoneSentence));

    PreservingXML drawing = copy.parsedPart(picture.part);
    MediaEdit edit = copy.beginMediaEdit(picture.part, sources);
    // The initialisers follow the field order of `PictureElementUpdate`. The media ids start empty
    // and are filled only for sources that were given, so an absent one leaves its blip untouched.
    PictureElementUpdate update{picture.index, anchor, frame, std::nullopt, std::nullopt};
    if (svg)
        update.svgID = edit.addMedia(*svg, "svg", "image/svg+xml");
    if (png)
        update.pngID = edit.addMedia(*png, "png", "image/png");
    std::optional<ExcelError> refusal;
    if (!drawing.root.editFirst("wsDr", [&](XMLPiece &drawingRoot) {
            updatePictureElement(drawingRoot, update, refusal);
        }))
        throw ExcelError::unsafeEdit(std::string(pictureGoneSentence));
    // Has to come before `storePart`: a refused update may already have changed part of the tree,
    // for example the anchor when the SVG source is missing.
    if (refusal)
        throw *refusal;
    copy.storePart(picture.part, drawing);
    copy.applyMediaEdit(drawing, edit);
    transaction.commit(PackageEdit::Model::reloaded);
}

void ExcelDocument::deleteDrawing(std::int64_t sheetIndex, const SourcePicture::ID &object) {
    // As in `updatePicture`, the target is validated before `sheets` is indexed and the protection
    // check made.
    validateCellTarget(sheetIndex, 1, 1);
    if (m_workbook.sheets[static_cast<std::size_t>(sheetIndex)].protection.enabled)
        throw ExcelError::protectedSheet(std::string(protectedPicturesSentence));

    PackageEdit transaction(*this);
    ExcelDocument &copy = transaction.working();
    const std::vector<std::string> parts = copy.drawingPartPaths(sheetIndex);
    if (std::find(parts.begin(), parts.end(), object.part) == parts.end())
        throw ExcelError::unsafeEdit(std::string(pictureGoneSentence));

    PreservingXML drawing = copy.parsedPart(object.part);
    // No media is added, but the edit is still applied below, together with the tree that has lost
    // the anchor.
    const MediaEdit edit = copy.beginMediaEdit(object.part);
    std::optional<ExcelError> refusal;
    if (!drawing.root.editFirst("wsDr", [&](XMLPiece &drawingRoot) {
            const std::vector<std::size_t> positions = anchorChildPositions(drawingRoot);
            if (object.index < 0 || static_cast<std::uint64_t>(object.index) >= positions.size()) {
                refusal = ExcelError::unsafeEdit(std::string(pictureGoneSentence));
                return;
            }
            const std::size_t position = positions[static_cast<std::size_t>(object.index)];
            // A chart frame or a group takes parts and relationships with it that this edit
            // does not follow.
            const XMLPiece anchor = drawingRoot.child(position);
            // A picture inside a group does not count, as only direct children of the anchor are
            // looked at.
            if (!hasDirectChildNamed(anchor, "pic") && !hasDirectChildNamed(anchor, "sp")
                && !hasDirectChildNamed(anchor, "cxnSp")) {
                refusal = ExcelError::unsafeEdit(std::string(notDeletableSentence));
                return;
            }
            // The whole anchor goes, not just the object in it. Later anchors move down by one, so
            // the picture that had index 3 has index 2 after index 1 is deleted, and IDs held from
            // before are stale.
            drawingRoot.removeChild(position);
        }))
        throw ExcelError::unsafeEdit(std::string(pictureGoneSentence));
    if (refusal)
        throw *refusal;
    copy.storePart(object.part, drawing);
    copy.applyMediaEdit(drawing, edit);
    transaction.commit(PackageEdit::Model::reloaded);
}

} // namespace excelengine
