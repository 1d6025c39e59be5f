/*
 * Reads meaning out of a text body's verbatim attributes, joins its text and hashes its parts. The
 * readings are worked out from the attribute maps on each call and nothing is cached, so they
 * follow any change to the maps. A missing attribute and one with unrecognised text both read as
 * absent; the raw text stays in the map for callers that must tell them apart. Hashing runs from
 * body to paragraphs to runs.
 */
#include "ZedarIdev/drawing/DrawingTextBody.h"

#include "ZedarIdev/drawing/detail/FieldHash.h"
#include "ZedarIdev/support/NumberText.h"

#include <string_view>

namespace zedaridev {

namespace {

// The returned view points into the map's own string, so it is valid only while that entry stays
// unchanged. An attribute that is present but empty gives an empty view, not an absent one.
std::optional<std::string_view> attribute(const std::map<std::string, std::string> &attributes,
                                          std::string_view name) {
    const auto found = attributes.find(std::string(name));
    if (found == attributes.end())
        return std::nullopt;
    return std::string_view(found->second);
}

std::optional<std::int64_t> inset(const std::map<std::string, std::string> &attributes,
                                  std::string_view name) {
    // Missing and unreadable both end as an absent value: "91440" gives 91440, while "1.5" gives
    // none.
    const auto text = attribute(attributes, name);
    return text ? parseInteger(*text) : std::nullopt;
}

} // namespace

std::optional<Alignment::Horizontal> DrawingTextBody::Paragraph::alignment() const {
    const auto text = attribute(attributes, "algn");
    if (!text)
        return std::nullopt;
    if (*text == "l")
        return Alignment::Horizontal::left;
    if (*text == "ctr")
        return Alignment::Horizontal::center;
    if (*text == "r")
        return Alignment::Horizontal::right;
    if (*text == "just")
        return Alignment::Horizontal::justify;
    if (*text == "dist")
        return Alignment::Horizontal::distributed;
    return std::nullopt;
}

std::string DrawingTextBody::Paragraph::text() const {
    std::string result;
    for (const Run &run : runs)
        result += run.text;
    return result;
}

DrawingTextBody::Insets DrawingTextBody::insets() const {
    // The values fill Insets by position, in the order left, right, top, bottom. All four have the
    // same type, so a swapped pair would still compile.
    return {inset(attributes, "lIns"), inset(attributes, "rIns"), inset(attributes, "tIns"),
            inset(attributes, "bIns")};
}

std::optional<Alignment::Vertical> DrawingTextBody::verticalAlignment() const {
    // The attribute shares the name "anchor" with a drawing's placement but only sets where text
    // sits in the body. Here "ctr" means the vertical centre; in a paragraph's "algn" it means the
    // horizontal one.
    const auto text = attribute(attributes, "anchor");
    if (!text)
        return std::nullopt;
    if (*text == "t")
        return Alignment::Vertical::top;
    if (*text == "ctr")
        return Alignment::Vertical::center;
    if (*text == "b")
        return Alignment::Vertical::bottom;
    if (*text == "just")
        return Alignment::Vertical::justify;
    if (*text == "dist")
        return Alignment::Vertical::distributed;
    return std::nullopt;
}

std::string DrawingTextBody::text() const {
    std::string result;
    for (std::size_t i = 0; i < paragraphs.size(); ++i) {
        // Tests the position, not whether the result is still empty, so a leading empty paragraph
        // keeps its line: an empty paragraph followed by "b" gives a line feed and then "b".
        if (i > 0)
            result += '\n';
        result += paragraphs[i].text();
    }
    return result;
}

// Covers the same fields as the defaulted comparison, so equal runs hash equally.
void DrawingTextBody::Run::hashInto(Hasher &hasher) const {
    hasher.add(kind);
    hasher.add(std::string_view(text));
    detail::hashField(hasher, font);
    detail::hashField(hasher, latinTypeface);
    detail::hashField(hasher, eastAsianTypeface);
    detail::hashField(hasher, complexScriptTypeface);
    detail::addTextMap(hasher, attributes);
    detail::hashField(hasher, fieldID);
    detail::hashField(hasher, fieldType);
}

void DrawingTextBody::Paragraph::hashInto(Hasher &hasher) const {
    detail::addList(hasher, runs);
    detail::addTextMap(hasher, attributes);
}

void DrawingTextBody::hashInto(Hasher &hasher) const {
    detail::addTextMap(hasher, attributes);
    detail::addList(hasher, paragraphs);
}

} // namespace zedaridev

std::size_t std::hash<zedaridev::DrawingTextBody::Insets>::operator()(
    const zedaridev::DrawingTextBody::Insets &insets) const noexcept {
    zedaridev::Hasher hasher;
    zedaridev::detail::hashField(hasher, insets.left);
    zedaridev::detail::hashField(hasher, insets.right);
    zedaridev::detail::hashField(hasher, insets.top);
    zedaridev::detail::hashField(hasher, insets.bottom);
    return hasher.value();
}
