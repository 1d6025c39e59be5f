// The two edits of a graphic's source, recolouring and path editing, and the text they write.
// Both work on the kept tree as text: an attribute, a style text or a tag is rewritten where it
// stands, and every byte around it is written back as it was read.

#include "ExcelEngine/ExcelError.h"
#include "ExcelEngine/SVGGraphic/SVGGraphic.h"
#include "ExcelEngine/SVGGraphic/detail/SVGText.h"
#include "ZedarIdev/support/NumberText.h"
#include "ZedarIdev/support/Unicode.h"

#include <cmath>
#include <optional>

namespace excelengine {

namespace {

const char *const invalidPathSentence = "The edited path is not valid.";

// Bytes of the white space character at `at` in a style text (tab, line feed, form feed,
// carriage return or a Unicode separator), or 0 for anything else. A vertical tab is not white
// space here, as in CSS.
std::size_t styleSpaceLength(std::string_view text, std::size_t at) {
    const unsigned char byte = static_cast<unsigned char>(text[at]);
    if (byte < 0x80)
        return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\f' || byte == '\r' ? 1 : 0;
    const auto decoded = zedaridev::decodeUTF8Scalar(text.substr(at));
    if (!decoded.valid)
        return 0;
    switch (zedaridev::generalCategory(decoded.scalar)) {
    case zedaridev::GeneralCategory::spaceSeparator:
    case zedaridev::GeneralCategory::lineSeparator:
    case zedaridev::GeneralCategory::paragraphSeparator:
        return decoded.length;
    default:
        return 0;
    }
}

std::size_t afterStyleSpaces(std::string_view text, std::size_t at) {
    while (at < text.size()) {
        const auto length = styleSpaceLength(text, at);
        if (length == 0)
            break;
        at += length;
    }
    return at;
}

bool endsStyleValue(char c) {
    return c == ';' || c == '}' || c == '"';
}

// One colour declaration found in a style text: the value runs over [valueBegin, valueEnd).
struct ColorDeclaration {
    std::size_t valueBegin = 0;
    std::size_t valueEnd = 0;
};

// The declaration whose property name starts at `at`, when one of the colour properties is
// written there followed by white space, a colon, white space and at least one byte of value.
// The white space after the colon gives up its last character to the value when nothing else
// follows it, so "fill: ;" has the value " ".
std::optional<ColorDeclaration> colorDeclarationAt(std::string_view text, std::size_t at) {
    for (const auto name : SVGGraphic::colorProperties) {
        if (text.compare(at, name.size(), name) != 0)
            continue;
        std::size_t colon = afterStyleSpaces(text, at + name.size());
        if (colon >= text.size() || text[colon] != ':')
            return std::nullopt;
        const std::size_t spacesBegin = colon + 1;
        std::size_t valueBegin = afterStyleSpaces(text, spacesBegin);
        if (valueBegin >= text.size() || endsStyleValue(text[valueBegin])) {
            if (valueBegin == spacesBegin)
                return std::nullopt;
            // Step back one white space character: the last lead byte before valueBegin.
            do
                --valueBegin;
            while ((static_cast<unsigned char>(text[valueBegin]) & 0xC0) == 0x80);
        }
        std::size_t valueEnd = valueBegin;
        while (valueEnd < text.size() && !endsStyleValue(text[valueEnd]))
            ++valueEnd;
        return ColorDeclaration{valueBegin, valueEnd};
    }
    return std::nullopt;
}

bool isColor(std::string_view value, std::string_view color) {
    const auto parsed = SVGGraphic::parseColor(value);
    return parsed && *parsed == color;
}

// The element `indexPath` names below `piece`, from level `depth` on, rewritten by `edit`.
void editAlongPath(XMLPiece &piece, const std::vector<int> &indexPath, std::size_t depth,
                   const XMLPiece::Edit &edit) {
    if (depth == indexPath.size()) {
        if (piece.tag().empty())
            throw ExcelError::invalidInput(invalidPathSentence);
        edit(piece);
        return;
    }
    const int index = indexPath[depth];
    if (index < 0 || static_cast<std::size_t>(index) >= piece.childCount())
        throw ExcelError::invalidInput(invalidPathSentence);
    piece.editChild(static_cast<std::size_t>(index),
                    [&](XMLPiece &child) { editAlongPath(child, indexPath, depth + 1, edit); });
}

// The element renamed to a path with the same prefix; its attributes and children as written.
XMLPiece renamedToPath(const XMLPiece &element) {
    const std::string_view tag = element.tag();
    const std::string_view opening = element.opening();
    const std::string_view closing = element.closing();
    if (!opening.starts_with("<") || opening.substr(1, tag.size()) != tag)
        throw ExcelError::invalidInput(invalidPathSentence);
    const auto colon = tag.find(':');
    std::string newTag(colon == std::string_view::npos ? std::string_view()
                                                       : tag.substr(0, colon + 1));
    newTag += "path";
    std::string text = "<" + newTag;
    text += opening.substr(1 + tag.size());
    const std::string written = element.written();
    text += std::string_view(written).substr(opening.size(),
                                             written.size() - opening.size() - closing.size());
    if (!closing.empty())
        text += "</" + newTag + ">";
    // Read as a document of its own, which also gives a self-closing element its piece. The
    // text is the element's own with another name, so it reads as the element did.
    try {
        const PreservingXML renamed(zedaridev::ByteBuffer::copyOf(text));
        if (renamed.root.childCount() == 1)
            return renamed.root.child(0);
    } catch (const ExcelError &) {
    }
    throw ExcelError::invalidInput(invalidPathSentence);
}

bool isWithinPathRange(double value) {
    return std::isfinite(value) && std::fabs(value) < 1e9;
}

bool isWithinPathRange(SVGGraphic::Point point) {
    return isWithinPathRange(point.x) && isWithinPathRange(point.y);
}

bool isEditablePath(const std::vector<SVGGraphic::Segment> &segments) {
    if (segments.empty() || segments.front().kind() != SVGGraphic::Segment::Kind::move)
        return false;
    for (const auto &segment : segments) {
        if (const auto *cubic = segment.asCubic()) {
            if (!isWithinPathRange(cubic->control1) || !isWithinPathRange(cubic->control2)
                || !isWithinPathRange(cubic->end))
                return false;
        } else if (const auto end = segment.endPoint()) {
            if (!isWithinPathRange(*end))
                return false;
        }
    }
    return true;
}

void appendPoint(std::string &out, SVGGraphic::Point point) {
    out += SVGGraphic::formatCoordinate(point.x);
    out += ' ';
    out += SVGGraphic::formatCoordinate(point.y);
}

} // namespace

void SVGGraphic::replaceColor(std::string_view oldColor, std::string_view newColor) {
    if (!canRedraw())
        throw ExcelError::unsafeEdit("This SVG uses features Ombrel cannot redraw; its colors "
                                     "cannot be changed safely.");
    std::string oldValue(oldColor);
    zedaridev::upperCaseInPlace(oldValue);
    std::string newText = "#";
    newText += newColor;
    zedaridev::upperCaseInPlace(newText);
    if (!parseColor(newText))
        throw ExcelError::invalidInput("Choose a valid color.");

    PreservingXML edited = xml;
    edited.root.editAll([&](XMLPiece &piece) { recolorElement(piece, oldValue, newText); });
    auto bytes = edited.data();
    // A colour the picture takes from a default, from inheritance or from a declaration this
    // edit leaves alone is listed among the colours but written nowhere it rewrites: refusing
    // spares the caller an edit that changes nothing.
    if (bytes.view() == data.view())
        throw ExcelError::unsafeEdit("This color cannot be changed in the SVG source.");
    *this = parse(std::move(bytes));
}

void SVGGraphic::replacePath(const std::vector<Segment> &segments, int elementIndex) {
    if (!canRedraw())
        throw ExcelError::unsafeEdit("This SVG uses features Ombrel cannot redraw; its paths "
                                     "cannot be edited safely.");
    if (elementIndex < 0 || static_cast<std::size_t>(elementIndex) >= elements.size()
        || !isEditablePath(segments))
        throw ExcelError::invalidInput(invalidPathSentence);
    PreservingXML edited = xml;
    writePathData(edited, elements[static_cast<std::size_t>(elementIndex)].node,
                  pathDataText(segments));
    *this = parse(edited.data());
}

void SVGGraphic::recolorElement(XMLPiece &element, std::string_view oldColor,
                                std::string_view newColorText) {
    if (element.tag().empty())
        return;
    // One pass over the start tag finds every attribute this edit reads; most elements have
    // none of them, and a large picture has many elements.
    std::array<bool, colorProperties.size()> recolored{};
    std::array<bool, colorProperties.size()> seen{};
    std::optional<ByteRange> style;
    const std::string_view opening = element.opening();
    element.scanAttributes([&](std::string_view name, ByteRange, ByteRange value) {
        const auto raw = opening.substr(value.begin, value.end - value.begin);
        if (name == "style") {
            if (!style)
                style = value;
            return false;
        }
        for (std::size_t i = 0; i < colorProperties.size(); ++i) {
            if (name != colorProperties[i] || seen[i])
                continue;
            seen[i] = true;
            recolored[i] = isColor(PreservingXML::decodeEntities(raw), oldColor);
        }
        return false;
    });
    std::optional<std::string> styleText;
    if (style) {
        const auto decoded =
            PreservingXML::decodeEntities(opening.substr(style->begin, style->end - style->begin));
        auto rewritten = rewriteStyleColors(decoded, oldColor, newColorText);
        if (rewritten != decoded)
            styleText = std::move(rewritten);
    }
    // `opening` is not read past this point: setting an attribute replaces it.
    for (std::size_t i = 0; i < colorProperties.size(); ++i)
        if (recolored[i])
            element.setAttribute(colorProperties[i], newColorText);
    if (styleText)
        element.setAttribute("style", *styleText);

    if (element.localName() != "style")
        return;
    const std::size_t count = element.childCount();
    for (std::size_t i = 0; i < count; ++i) {
        // Only pieces without a tag: character data, CDATA sections and comments.
        const XMLPiece child = element.child(i);
        if (!child.tag().empty())
            continue;
        auto rewritten = rewriteStyleColors(child.opening(), oldColor, newColorText);
        if (rewritten != child.opening())
            element.setChild(i, XMLPiece::raw(std::move(rewritten)));
    }
}

std::string SVGGraphic::rewriteStyleColors(std::string_view text, std::string_view oldColor,
                                           std::string_view newColorText) {
    std::vector<ColorDeclaration> found;
    std::size_t at = 0;
    while (at < text.size()) {
        if (const auto declaration = colorDeclarationAt(text, at)) {
            found.push_back(*declaration);
            at = declaration->valueEnd;
        } else {
            ++at;
        }
    }
    std::string result(text);
    // From the last to the first, so that the ranges still to rewrite keep their offsets.
    for (auto it = found.rbegin(); it != found.rend(); ++it) {
        const auto value = text.substr(it->valueBegin, it->valueEnd - it->valueBegin);
        if (!isColor(detail::trimmedSpacesAndTabs(value), oldColor))
            continue;
        std::string replacement(newColorText);
        if (value.back() == ' ')
            replacement += ' ';
        result.replace(it->valueBegin, value.size(), replacement);
    }
    return result;
}

void SVGGraphic::writePathData(PreservingXML &tree, const std::vector<int> &indexPath,
                               std::string_view pathData) {
    editAlongPath(tree.root, indexPath, 0, [&](XMLPiece &element) {
        if (element.localName() != "path") {
            element = renamedToPath(element);
            for (const auto name : geometryAttributes)
                if (element.attributeRange(name))
                    element.setAttribute(name, std::nullopt);
        }
        element.setAttribute("d", pathData);
    });
}

std::string SVGGraphic::pathDataText(const std::vector<Segment> &segments) {
    std::string text;
    for (const auto &segment : segments) {
        if (!text.empty())
            text += ' ';
        switch (segment.kind()) {
        case Segment::Kind::move:
            text += 'M';
            appendPoint(text, *segment.endPoint());
            break;
        case Segment::Kind::line:
            text += 'L';
            appendPoint(text, *segment.endPoint());
            break;
        case Segment::Kind::cubic: {
            const auto *cubic = segment.asCubic();
            text += 'C';
            appendPoint(text, cubic->control1);
            text += ' ';
            appendPoint(text, cubic->control2);
            text += ' ';
            appendPoint(text, cubic->end);
            break;
        }
        case Segment::Kind::close:
            text += 'Z';
            break;
        }
    }
    return text;
}

std::string SVGGraphic::formatCoordinate(double value) {
    const double rounded = std::round(value * 1000) / 1000;
    if (std::fabs(rounded) < 1e15 && rounded == std::trunc(rounded))
        return zedaridev::integerText(static_cast<std::int64_t>(rounded));
    std::string text = zedaridev::fixedDoubleText(rounded, 3);
    while (!text.empty() && text.back() == '0')
        text.pop_back();
    return text;
}

} // namespace excelengine
