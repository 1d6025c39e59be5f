#pragma once

#include <cstdint>
#include <string_view>

/// The element names and namespaces the drawing part readers act on, looked up once per element
/// so that the description collector, the parser and the shape collector share one answer.
namespace dovevadaz::detail {

/// Every local name a drawing reader acts on; `other` for the rest.
enum class DrawingElement : std::uint8_t {
    other,
    // The spreadsheet-drawing names.
    wsDr,
    oneCellAnchor,
    twoCellAnchor,
    absoluteAnchor,
    from,
    to,
    col,
    colOff,
    row,
    rowOff,
    pos,
    sp,
    cxnSp,
    pic,
    graphicFrame,
    grpSp,
    contentPart,
    cNvPr,
    cNvSpPr,
    cNvPicPr,
    nvSpPr,
    nvPicPr,
    nvGrpSpPr,
    nvGraphicFramePr,
    cNvGraphicFramePr,
    spPr,
    grpSpPr,
    txBody,
    style,
    blipFill,
    clientData,
    // Names of the other namespaces.
    alternateContent,
    xfrm,
    ext,
    chart,
    custGeom,
    avLst,
    effectLst,
    effectDag,
    gradFill,
    pattFill,
    solidFill,
    lstStyle,
    defRPr,
    endParaRPr,
    bodyPr,
    pPr,
    extLst,
    prstGeom,
    graphicData,
    off,
    chOff,
    chExt,
    p,
    r,
    fld,
    br,
    rPr,
    latin,
    ea,
    cs,
    srgbClr,
    schemeClr,
    prstClr,
    sysClr,
    t,
    gd,
    srcRect,
    tile,
    blip,
    ln,
    fillRef,
    lnRef,
    effectRef,
    fontRef,
    noFill,
    lumMod,
    lumOff,
    shade,
};

/// The element of a local name (exact, case-sensitive).
DrawingElement drawingElement(std::string_view localName) noexcept;

/// One of the 31 element names of the spreadsheet-drawing namespace.
inline bool isSpreadsheetDrawingName(DrawingElement element) noexcept {
    return element >= DrawingElement::wsDr && element <= DrawingElement::clientData;
}

inline bool isAnchorElement(DrawingElement element) noexcept {
    return element == DrawingElement::oneCellAnchor || element == DrawingElement::twoCellAnchor
           || element == DrawingElement::absoluteAnchor;
}

/// An element that is one drawing object when it stands in an anchor or a group.
inline bool isObjectElement(DrawingElement element) noexcept {
    return (element >= DrawingElement::sp && element <= DrawingElement::contentPart)
           || element == DrawingElement::alternateContent;
}

/// A property element whose XML is kept verbatim when it says more than the model holds.
inline bool isCapturedPropertyElement(DrawingElement element) noexcept {
    return element == DrawingElement::blipFill
           || (element >= DrawingElement::custGeom && element <= DrawingElement::extLst);
}

/// A colour element that a solid fill may hold without saying more than a colour.
inline bool isPlainColorElement(DrawingElement element) noexcept {
    return element >= DrawingElement::srgbClr && element <= DrawingElement::sysClr;
}

/// The namespaces the readers tell apart; the transitional and strict forms of one namespace
/// are the same role.
enum class DrawingNamespace : std::uint8_t {
    other,
    spreadsheetDrawing,
    drawingMain,
    chart,
    markupCompatibility,
};

/// The role of a namespace URI (compared exactly).
DrawingNamespace drawingNamespace(std::string_view uri) noexcept;

} // namespace dovevadaz::detail
