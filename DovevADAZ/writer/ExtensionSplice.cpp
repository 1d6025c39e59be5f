/*
 * Cuts chosen ext elements out of a kept extension list and puts new ones before its end tag,
 * working on text offsets instead of a parsed tree. The list is first split into its top-level
 * children; each child is then left in place or dropped by moving the copy position past it, so
 * the bytes between children pass through unchanged. Whether a child survived decides between the
 * kept wrapper tags, a fresh wrapper and an empty result.
 */
#include "DovevADAZ/writer/ExtensionSplice.h"

#include "ZedarIdev/xml/XML.h"

#include <algorithm>
#include <utility>

namespace dovevadaz {

namespace {

// The top-level children of an element text: [start, end) of each, in order. Comments,
// CDATA sections and processing instructions are skipped whole, so a ">" or a tag inside them
// does not count.
std::vector<std::pair<std::size_t, std::size_t>>
childElementSpans(std::string_view xml, std::size_t contentStart, std::size_t contentEnd) {
    std::vector<std::pair<std::size_t, std::size_t>> spans;
    std::size_t depth = 0;
    std::size_t start = 0;
    std::size_t position = contentStart;
    // Without a terminator the position jumps to the content's end, which stops the scan and
    // returns the spans found so far.
    const auto skipPast = [&](std::size_t from, std::string_view terminator) {
        const std::size_t end = xml.find(terminator, from);
        return end == std::string_view::npos ? contentEnd : end + terminator.size();
    };
    while (position < contentEnd) {
        const std::size_t open = xml.find('<', position);
        if (open == std::string_view::npos || open >= contentEnd)
            break;
        const std::string_view rest = xml.substr(open, contentEnd - open);
        if (rest.starts_with("<!--")) {
            position = skipPast(open + 4, "-->");
            continue;
        }
        if (rest.starts_with("<![CDATA[")) {
            position = skipPast(open + 9, "]]>");
            continue;
        }
        if (rest.starts_with("<?")) {
            position = skipPast(open + 2, "?>");
            continue;
        }
        const std::size_t close = xml.find('>', open);
        if (close == std::string_view::npos || close >= contentEnd)
            break;
        const std::string_view tag = xml.substr(open, close - open + 1);
        position = close + 1;
        if (tag.starts_with("<!"))
            continue;
        // Only the end tag that brings the depth back to 0 completes a span: for an ext holding
        // one nested element the depth goes 1, 2, 1, 0 and a single span covers it all. A stray
        // end tag at depth 0 is ignored.
        if (tag.starts_with("</")) {
            if (depth > 0 && --depth == 0)
                spans.emplace_back(start, position);
            continue;
        }
        if (depth == 0)
            start = open;
        if (tag.ends_with("/>")) {
            if (depth == 0)
                spans.emplace_back(start, position);
        } else {
            ++depth;
        }
    }
    return spans;
}

// Whether the element text starts with an `ext` tag under any prefix.
bool isExtElement(std::string_view element) {
    const std::size_t nameEnd = element.find_first_of(" \t\r\n/>", 1);
    return zedaridev::XML::localName(element.substr(1, nameEnd - 1)) == "ext";
}

} // namespace

std::string replaceExtensions(const std::optional<zedaridev::XMLFragment> &kept,
                              const std::vector<std::string_view> &uris,
                              const std::vector<std::string> &added) {
    std::string body;
    bool keptSurvives = false;
    std::string startTag;
    std::string endTag;
    if (kept) {
        const std::string_view xml = kept->xml;
        const std::size_t startEnd = xml.find('>');
        const std::size_t endStart = xml.rfind("</");
        // A self-closing list has no content to keep, so it is handled as if nothing had been
        // kept.
        if (startEnd != std::string_view::npos && endStart != std::string_view::npos
            && endStart > startEnd && xml[startEnd - 1] != '/') {
            startTag = std::string(xml.substr(0, startEnd + 1));
            endTag = std::string(xml.substr(endStart));
            std::size_t copied = startEnd + 1;
            for (const auto &[from, to] : childElementSpans(xml, startEnd + 1, endStart)) {
                const std::string_view child = xml.substr(from, to - from);
                const bool listed =
                    isExtElement(child)
                    && std::any_of(uris.begin(), uris.end(), [&](std::string_view uri) {
                           return child.find(uri) != std::string_view::npos;
                       });
                // `copied` marks how far the text has been dealt with: with `copied` at 8 and a
                // listed child at 40 to 90, bytes 8 to 40 are appended and copying resumes at 90.
                if (listed) {
                    body += xml.substr(copied, from - copied);
                    copied = to;
                } else {
                    keptSurvives = true;
                }
            }
            body += xml.substr(copied, endStart - copied);
        }
    }
    // Text or comments alone do not count as survivors, so a list left with only those becomes
    // empty.
    if (!keptSurvives && added.empty())
        return {};
    // The kept start tag goes with the kept body, because prefixes used by the children may be
    // declared on it.
    std::string out = keptSurvives ? startTag + body : std::string("<extLst>");
    for (const auto &ext : added)
        out += ext;
    out += keptSurvives ? endTag : std::string("</extLst>");
    return out;
}

} // namespace dovevadaz
