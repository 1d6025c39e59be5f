#pragma once

#include "ExcelEngine/xml/PreservingXML.h"
#include "ExcelEngine/xml/XMLPiece.h"
#include "ZedarIdev/cells/CellRef.h"
#include "ZedarIdev/support/NumberText.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

/// Reading a child's start tag (`XMLPiece::childOpening`) without making the child a piece of
/// its own: the edits that walk many rows, cells or style elements use these.
namespace excelengine::detail {

/// The local name of the element whose start tag is `opening`; empty for character data,
/// comments, CDATA sections and processing instructions.
inline std::string_view localNameOfOpening(std::string_view opening) {
    if (opening.size() < 2 || opening.front() != '<' || opening[1] == '!' || opening[1] == '?')
        return {};
    std::size_t stop = 1;
    while (stop < opening.size() && opening[stop] != ' ' && opening[stop] != '\t'
           && opening[stop] != '\n' && opening[stop] != '\r' && opening[stop] != '/'
           && opening[stop] != '>')
        ++stop;
    return XMLPiece::localNameOf(opening.substr(1, stop - 1));
}

/// The value of the first attribute `name` of the start tag, entities decoded; none when absent.
inline std::optional<std::string> decodedAttribute(std::string_view opening,
                                                   std::string_view name) {
    const std::optional<ByteRange> range = XMLPiece::scanAttributeValue(opening, name);
    if (!range)
        return std::nullopt;
    const std::string_view raw = opening.substr(range->begin, range->end - range->begin);
    if (raw.find('&') == std::string_view::npos)
        return std::string(raw);
    return PreservingXML::decodeEntities(raw);
}

/// An attribute's raw value, as written between its quotes, read as a decimal integer with an
/// optional sign once entities are decoded; none when it is not one.
inline std::optional<std::int64_t> integerOfRawValue(std::string_view raw) {
    // A style or row index is a few plain digits, read here; up to 18 of them cannot
    // overflow.
    if (!raw.empty() && raw.size() <= 18) {
        std::int64_t value = 0;
        std::size_t i = 0;
        for (; i < raw.size() && raw[i] >= '0' && raw[i] <= '9'; ++i)
            value = value * 10 + (raw[i] - '0');
        if (i == raw.size())
            return value;
    }
    // Digits are read where they lie; only a value with an entity is decoded into a string
    // first. The walks over many rows and cells read this once or twice per element.
    const std::optional<long long> value =
        raw.find('&') == std::string_view::npos
            ? zedaridev::parseInteger(raw)
            : zedaridev::parseInteger(PreservingXML::decodeEntities(raw));
    return value ? std::optional<std::int64_t>(*value) : std::nullopt;
}

/// The attribute read as a decimal integer with an optional sign; none when absent or not one.
inline std::optional<std::int64_t> integerAttribute(std::string_view opening,
                                                    std::string_view name) {
    const std::optional<ByteRange> range = XMLPiece::scanAttributeValue(opening, name);
    if (!range)
        return std::nullopt;
    return integerOfRawValue(opening.substr(range->begin, range->end - range->begin));
}

/// The address the start tag's "r" reads as (`CellRef::parse` of the decoded value); none when
/// it is absent or no address. A value without entities is read where it lies.
inline std::optional<zedaridev::CellRef> cellOfOpening(std::string_view opening) {
    const std::optional<ByteRange> range = XMLPiece::scanAttributeValue(opening, "r");
    if (!range)
        return std::nullopt;
    const std::string_view raw = opening.substr(range->begin, range->end - range->begin);
    // The usual form, capital letters and a row number without a leading zero, read here; the
    // general reading upper-cases and checks Unicode first.
    if (const std::optional<zedaridev::CellRef> usual = zedaridev::CellRef::parseUsual(raw))
        return usual;
    if (raw.find('&') == std::string_view::npos)
        return zedaridev::CellRef::parse(raw);
    return zedaridev::CellRef::parse(PreservingXML::decodeEntities(raw));
}

/// The address of a c start tag written as the usual row holds them, `<c r="B7"` with upper-case
/// letters and a row number without a leading zero, with `end` set to the place of the quote
/// that closes the "r"; none for a tag written otherwise, which `cellOfOpening` must read.
inline std::optional<zedaridev::CellRef> usualCellOfOpening(std::string_view opening,
                                                            std::size_t &end) {
    constexpr std::string_view start = "<c r=\"";
    if (opening.size() <= start.size() || !opening.starts_with(start))
        return std::nullopt;
    std::size_t length = 0;
    const std::optional<zedaridev::CellRef> cell =
        zedaridev::CellRef::readUsualAddress(opening.substr(start.size()), length);
    if (!cell || start.size() + length >= opening.size() || opening[start.size() + length] != '"')
        return std::nullopt;
    end = start.size() + length;
    return cell;
}

/// The address of a c start tag as `cellOfOpening` reads it; none for another element or a c
/// whose "r" reads as no address. A tag written as the usual row holds them is read where it
/// lies (`usualCellOfOpening`), where the general reading would look for the tag's name and
/// search its attributes for "r" first.
inline std::optional<zedaridev::CellRef> cellOfCellOpening(std::string_view opening) {
    std::size_t end = 0;
    if (const std::optional<zedaridev::CellRef> usual = usualCellOfOpening(opening, end))
        return usual;
    if (localNameOfOpening(opening) != "c")
        return std::nullopt;
    return cellOfOpening(opening);
}

/// A c start tag as the style edits read it: its address (`cellOfCellOpening`) and, when the
/// tag is written the usual way, the place of its "s" (`XMLPiece::attributePlace(opening,
/// "s")`), both found in one pass over the tag.
struct StyledCellOpening {
    std::optional<zedaridev::CellRef> address;
    /// None where the tag is written otherwise; `XMLPiece::attributePlace` then finds it.
    std::optional<XMLPiece::AttributePlace> style;
};

/// A c start tag written the usual way at the start of `text`, read in one pass: `<c r="B7"`
/// (as `usualCellOfOpening` reads it), then attributes each written ` name="value"`, then ">"
/// or "/>". Gives the address, the place of "s" as `XMLPiece::attributePlace` finds it in the
/// tag (the first attribute of that name with its space, or before the ">" or "/>" of a tag
/// without one) and the tag's length, which is where the tag's markup ends as the parse ends
/// it; none for a tag written otherwise.
struct UsualCellTag {
    zedaridev::CellRef address;
    XMLPiece::AttributePlace style;
    std::size_t length = 0;
};
inline std::optional<UsualCellTag> usualCellTag(std::string_view text) {
    std::size_t pos = 0;
    const std::optional<zedaridev::CellRef> address = usualCellOfOpening(text, pos);
    if (!address)
        return std::nullopt;
    UsualCellTag tag{*address, {}, 0};
    const char *p = text.data();
    const std::size_t n = text.size();
    const auto endsName = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '>' || c == '/' || c == '=';
    };
    ++pos;
    while (pos < n && p[pos] == ' ') {
        const std::size_t nameBegin = pos + 1;
        std::size_t equals = nameBegin;
        while (equals < n && !endsName(p[equals]))
            ++equals;
        if (equals == nameBegin || equals + 1 >= n || p[equals] != '=' || p[equals + 1] != '"')
            return std::nullopt;
        std::size_t close = equals + 2;
        while (close < n && p[close] != '"')
            ++close;
        if (close == n)
            return std::nullopt;
        if (!tag.style.value && equals == nameBegin + 1 && p[nameBegin] == 's') {
            tag.style.value = ByteRange{equals + 2, close};
            tag.style.replaced = ByteRange{pos, close + 1};
        }
        pos = close + 1;
    }
    if (pos < n && p[pos] == '>')
        tag.length = pos + 1;
    else if (pos + 1 < n && p[pos] == '/' && p[pos + 1] == '>')
        tag.length = pos + 2;
    else
        return std::nullopt;
    // A tag without "s" gets one before the ">" or "/>" that ends it.
    if (!tag.style.value) {
        const std::size_t at = p[tag.length - 2] == '/' ? tag.length - 2 : tag.length - 1;
        tag.style.replaced = ByteRange{at, at};
    }
    return tag;
}

/// Reads the c start tag `opening` as `StyledCellOpening` says, in one pass where it is written
/// the usual way (`usualCellTag`).
inline StyledCellOpening styledCellOfOpening(std::string_view opening) {
    if (const std::optional<UsualCellTag> tag = usualCellTag(opening);
        tag && tag->length == opening.size())
        return {tag->address, tag->style};
    return {cellOfCellOpening(opening), std::nullopt};
}

/// Whether the element's start tag holds any attribute (namespace declarations included).
inline bool hasAttributes(const XMLPiece &element) {
    bool any = false;
    element.scanAttributes([&](std::string_view, ByteRange, ByteRange) { return any = true; });
    return any;
}

/// True when `text` starts an element (a start tag), not character data, a comment, CDATA, a
/// processing instruction or an end tag.
inline bool isElementText(std::string_view text) {
    return text.size() > 1 && text[0] == '<' && text[1] != '!' && text[1] != '?' && text[1] != '/';
}

/// True when some child of the element is an element.
inline bool hasElementChildren(const XMLPiece &element) {
    for (std::size_t i = 0; i < element.childCount(); ++i)
        if (isElementText(element.childOpening(i)))
            return true;
    return false;
}

/// Whether written XML holds a start tag whose local name `wanted` accepts, read where it lies.
/// Tags inside comments or CDATA count too: a walk that passes over what holds none may read a
/// child in vain, never miss one.
template <typename Wanted>
bool writtenTextHoldsElement(std::string_view text, const Wanted &wanted) {
    const char *at = text.data();
    const char *const end = at + text.size();
    while (at < end) {
        const void *found = std::memchr(at, '<', static_cast<std::size_t>(end - at));
        if (!found)
            return false;
        const char *name = static_cast<const char *>(found) + 1;
        const char *nameEnd = name;
        while (nameEnd < end && *nameEnd != '>' && *nameEnd != '/' && *nameEnd != ' '
               && *nameEnd != '\t' && *nameEnd != '\n' && *nameEnd != '\r')
            ++nameEnd;
        if (wanted(XMLPiece::localNameOf(
                std::string_view(name, static_cast<std::size_t>(nameEnd - name)))))
            return true;
        at = nameEnd;
    }
    return false;
}

/// Whether child `index` of `parent` holds an element `wanted` accepts, read where its text lies
/// so that no piece is made for a child passed over.
template <typename Wanted>
bool childHoldsElement(const XMLPiece &parent, std::size_t index, const Wanted &wanted) {
    if (const std::optional<std::string_view> source = parent.childSourceText(index))
        return isElementText(*source) && writtenTextHoldsElement(*source, wanted);
    if (!isElementText(parent.childOpening(index)))
        return false;
    bool found = false;
    parent.child(index).forEachStartTag([&](std::string_view opening) {
        found = wanted(localNameOfOpening(opening));
        return !found;
    });
    return found;
}

} // namespace excelengine::detail
