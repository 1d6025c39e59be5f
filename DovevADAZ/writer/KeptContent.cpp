/*
 * Merges XML children, root attributes and relationships kept from a source with newly written
 * ones, and filters out kept entries. The tag scanner `nextTag` serves the two functions that look
 * inside a kept text: `alternateContentChoiceElement` for a wrapped element's name and
 * `firstTagAttribute` for a drawing id. `childElementsInOrder` settles the child order as a list
 * of pointers, which `mergeChildElementsInOrder` then joins. Relationship types and kept namespace
 * declarations pass through `transitionalForm` on their way out. The filters take their vector by
 * value and return what is left in its old order; no function holds state between calls.
 */
#include "DovevADAZ/writer/KeptContent.h"

#include "DovevADAZ/writer/PackageNamespaces.h"
#include "DovevADAZ/writer/WriterOrder.h"
#include "ZedarIdev/xml/XML.h"

#include <algorithm>
#include <cstdint>
#include <tuple>
#include <unordered_map>

namespace dovevadaz {
namespace {

using zedaridev::Relationship;
using zedaridev::XMLFragment;

/// A start or end tag found by `nextTag`: its qualified name and where it ends.
struct Tag {
    // A view into the scanned text, prefix included, so it is valid only as long as that text.
    std::string_view name;
    bool isEnd = false;
    bool selfClosing = false;
    std::size_t end = 0; ///< just past '>'
};

/// The next start or end tag at or after `from`, skipping comments, processing instructions
/// and declarations; none when the text ends first.
std::optional<Tag> nextTag(std::string_view xml, std::size_t from) {
    std::size_t at = from;
    while (true) {
        at = xml.find('<', at);
        // A '<' in last place cannot open a tag, and this check keeps the reads of `at + 1` below
        // in range.
        if (at == std::string_view::npos || at + 1 >= xml.size())
            return std::nullopt;
        // This test must come before the one for '!', which also matches a comment but stops at
        // the first '>'. Comment text may itself hold '>' or whole tags, so only the closing
        // marker ends it.
        if (xml.compare(at, 4, "<!--") == 0) {
            const std::size_t close = xml.find("-->", at + 4);
            if (close == std::string_view::npos)
                return std::nullopt;
            at = close + 3;
            continue;
        }
        if (xml[at + 1] == '?' || xml[at + 1] == '!') {
            const std::size_t close = xml.find('>', at + 2);
            if (close == std::string_view::npos)
                return std::nullopt;
            at = close + 1;
            continue;
        }
        Tag tag;
        tag.isEnd = xml[at + 1] == '/';
        const std::size_t nameStart = at + (tag.isEnd ? 2 : 1);
        std::size_t nameEnd = nameStart;
        // A slash ends the name as well, so a self-closing tag without a space before its slash
        // still yields the bare name.
        while (nameEnd < xml.size() && xml[nameEnd] != '>' && xml[nameEnd] != '/'
               && xml[nameEnd] != ' ' && xml[nameEnd] != '\t' && xml[nameEnd] != '\n'
               && xml[nameEnd] != '\r')
            ++nameEnd;
        tag.name = xml.substr(nameStart, nameEnd - nameStart);
        // Find the closing '>' outside attribute values.
        char quote = 0;
        std::size_t i = nameEnd;
        for (; i < xml.size(); ++i) {
            const char c = xml[i];
            // Inside a value only the quote character that opened it can close it, so a
            // double-quoted "it's > 3" passes over both the apostrophe and the '>'.
            if (quote) {
                if (c == quote)
                    quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '>') {
                break;
            }
        }
        if (i >= xml.size())
            return std::nullopt;
        // With a one-letter name at index 1 followed by "/>", `nameEnd` is 2 and `i` is 3, so the
        // slash at 2 counts. When '>' directly follows the name, `i` equals `nameEnd` and the tag
        // is not self-closing.
        tag.selfClosing = i > nameEnd && xml[i - 1] == '/';
        tag.end = i + 1;
        return tag;
    }
}

// "mc:Choice" gives "Choice" and a name without a colon comes back whole, so callers match
// elements whatever prefix the source chose.
std::string_view localName(std::string_view qualified) {
    const std::size_t colon = qualified.find(':');
    return colon == std::string_view::npos ? qualified : qualified.substr(colon + 1);
}

/// The value of attribute `name` in the first start tag of `xml`; none when absent.
std::optional<std::string> firstTagAttribute(std::string_view xml, std::string_view name) {
    const auto tag = nextTag(xml, 0);
    if (!tag || tag->isEnd)
        return std::nullopt;
    const std::string_view text = xml.substr(0, tag->end);
    std::size_t at = 0;
    // Each hit is only a candidate: it must follow white space, so "r:id" is not found inside
    // "xr:id", and an equals sign must come after it, so "r:idx" does not match either. `name`
    // must not be empty, because the search advances by its length.
    while ((at = text.find(name, at)) != std::string_view::npos) {
        const bool boundary = at > 0
                              && (text[at - 1] == ' ' || text[at - 1] == '\t'
                                  || text[at - 1] == '\n' || text[at - 1] == '\r');
        std::size_t i = at + name.size();
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
            ++i;
        if (boundary && i < text.size() && text[i] == '=') {
            ++i;
            while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
                ++i;
            if (i < text.size() && (text[i] == '"' || text[i] == '\'')) {
                const std::size_t close = text.find(text[i], i + 1);
                if (close == std::string_view::npos)
                    return std::nullopt;
                return std::string(text.substr(i + 1, close - i - 1));
            }
        }
        at += name.size();
    }
    return std::nullopt;
}

// `std::remove_if` keeps the survivors in their relative order, which the filters below pass on to
// their callers. Callers move their vector in, so the filtering reuses its storage.
template <typename Item, typename Predicate>
std::vector<Item> removeWhere(std::vector<Item> items, Predicate predicate) {
    items.erase(std::remove_if(items.begin(), items.end(), predicate), items.end());
    return items;
}

} // namespace

// Walks the tags until the first start tag with local name "Choice" and looks only at the tag
// right after it. For a `Choice` whose first child is `controls`, the result is "controls"; later
// choices and the fallback are not consulted.
std::string alternateContentChoiceElement(std::string_view xml) {
    std::size_t at = 0;
    while (const auto tag = nextTag(xml, at)) {
        at = tag->end;
        if (tag->isEnd || localName(tag->name) != "Choice")
            continue;
        if (tag->selfClosing)
            return {};
        // An end tag here means that the `Choice` holds no element, so there is no name to rank
        // by.
        const auto inner = nextTag(xml, at);
        if (!inner || inner->isEnd)
            return {};
        return std::string(localName(inner->name));
    }
    return {};
}

// The result points into both argument vectors, so they must outlive it and stay unmodified while
// it is used.
std::vector<const std::string *> childElementsInOrder(const std::vector<WrittenChild> &written,
                                                      const std::vector<XMLFragment> &kept,
                                                      const std::vector<std::string> &order) {
    std::unordered_map<std::string_view, std::int64_t> ranks;
    // A repeated name overwrites its earlier position, which is what makes the last one count. The
    // map's keys are views into `order`.
    for (std::size_t position = 0; position < order.size(); ++position)
        ranks[order[position]] = static_cast<std::int64_t>(position);
    const std::int64_t defaultRank = static_cast<std::int64_t>(order.size()) - 1;
    const auto rankOf = [&](std::string_view element) {
        const auto found = ranks.find(element);
        return found == ranks.end() ? defaultRank : found->second;
    };

    // (rank, sequence, text): a total order, so the sort method cannot show.
    std::vector<std::tuple<std::int64_t, std::size_t, const std::string *>> entries;
    entries.reserve(written.size() + kept.size());
    // `entries.size()` before each insertion serves as the sequence number. It is unique, so the
    // sort never gets as far as comparing the pointers. With the order sheetData, drawing, extLst,
    // a written drawing gets (1, 0), a kept unlisted element (2, 1) and a kept extLst (2, 2), and
    // they come out in that sequence.
    for (const WrittenChild &child : written)
        entries.emplace_back(rankOf(child.element), entries.size(), &child.xml);
    for (const XMLFragment &fragment : kept) {
        std::int64_t rank = rankOf(fragment.element);
        // A list that names "AlternateContent" itself has the last word. Otherwise the wrapped
        // element decides, and if none is found the default rank stays.
        if (fragment.element == "AlternateContent" && !ranks.contains(fragment.element)) {
            const std::string inner = alternateContentChoiceElement(fragment.xml);
            if (!inner.empty())
                rank = rankOf(inner);
        }
        entries.emplace_back(rank, entries.size(), &fragment.xml);
    }
    std::sort(entries.begin(), entries.end());

    std::vector<const std::string *> texts;
    texts.reserve(entries.size());
    for (const auto &entry : entries)
        texts.push_back(std::get<2>(entry));
    return texts;
}

std::string mergeChildElementsInOrder(const std::vector<WrittenChild> &written,
                                      const std::vector<XMLFragment> &kept,
                                      const std::vector<std::string> &order) {
    const std::vector<const std::string *> texts = childElementsInOrder(written, kept, order);
    // The first pass only adds up the lengths, so the joined text is allocated once.
    std::size_t size = 0;
    for (const std::string *child : texts)
        size += child->size();
    std::string text;
    text.reserve(size);
    for (const std::string *child : texts)
        text += *child;
    return text;
}

std::string transitionalForm(std::string_view uri) {
    static constexpr std::string_view strictMain = "http://purl.oclc.org/ooxml/spreadsheetml/main";
    static constexpr std::string_view strictRelationships =
        "http://purl.oclc.org/ooxml/officeDocument/relationships";
    if (uri == strictMain)
        return std::string(namespaces::spreadsheetMain);
    // The prefix counts only when the text ends there or goes on with a slash, so a longer name
    // that merely starts alike is left alone. A Strict type ending in "/image" keeps that suffix
    // behind the Transitional base.
    if (uri.starts_with(strictRelationships)
        && (uri.size() == strictRelationships.size() || uri[strictRelationships.size()] == '/'))
        return std::string(namespaces::officeRelationships)
               + std::string(uri.substr(strictRelationships.size()));
    return std::string(uri);
}

std::string relationshipXML(const Relationship &relationship) {
    std::string text = "<Relationship Id=\"" + zedaridev::XML::escape(relationship.id)
                       + "\" Type=\"" + zedaridev::XML::escape(transitionalForm(relationship.type))
                       + "\" Target=\"" + zedaridev::XML::escape(relationship.target) + "\"";
    if (relationship.targetMode)
        text += " TargetMode=\"" + zedaridev::XML::escape(*relationship.targetMode) + "\"";
    text += "/>";
    return text;
}

std::vector<std::string> relationshipElements(const std::vector<Relationship> &relationships) {
    std::vector<std::string> texts;
    texts.reserve(relationships.size());
    for (const Relationship &relationship : relationships)
        texts.push_back(relationshipXML(relationship));
    return texts;
}

std::string relationshipTarget(std::string_view path, std::string_view folder) {
    // The slash test keeps a folder from matching half a name: from "xl", "xl/styles.xml" becomes
    // "styles.xml", while "xlsx/a.xml" becomes "/xlsx/a.xml". The leading slash makes the target
    // absolute within the package.
    if (path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/')
        return std::string(path.substr(folder.size() + 1));
    return "/" + std::string(path);
}

std::string rootAttributesXML(const std::map<std::string, std::string> &kept,
                              const std::vector<std::pair<std::string, std::string>> &written) {
    std::map<std::string, std::string> merged = kept;
    // Only namespace declarations are converted; other kept attributes keep their values, even if
    // one looks like a Strict URI.
    for (auto &[name, value] : merged)
        if (name == "xmlns" || name.starts_with("xmlns:"))
            value = transitionalForm(value);
    // `try_emplace` leaves an existing entry alone, so this must run after the kept attributes are
    // in the map for them to win.
    for (const auto &[name, value] : written)
        merged.try_emplace(name, value);
    std::vector<std::string> names;
    names.reserve(merged.size());
    for (const auto &entry : merged)
        names.push_back(entry.first);
    sortAttributeNames(names);
    std::string text;
    // Each attribute brings its own leading space, so the text can directly follow the element
    // name, and it is empty when there are no attributes.
    for (const std::string &name : names)
        text += " " + name + "=\"" + zedaridev::XML::escape(merged.at(name)) + "\"";
    return text;
}

// The slash in the suffix matters: a type ending in "/vmlDrawing" does not end in "/drawing", so
// drawings of notes and of headers and footers pass through.
std::vector<Relationship> removeKeptDrawingRelationships(std::vector<Relationship> relationships) {
    return removeWhere(std::move(relationships), [](const Relationship &relationship) {
        return relationship.type.ends_with("/drawing");
    });
}

std::vector<Relationship>
removeKeptCommentRelationships(std::vector<Relationship> relationships,
                               const std::vector<XMLFragment> &keptFragments) {
    // The ids come from the fragments, so pass them while `legacyDrawing` is still among them.
    // Without it the set stays empty and no "/vmlDrawing" relationship is dropped.
    std::set<std::string> notesDrawingIds;
    for (const XMLFragment &fragment : keptFragments)
        if (fragment.element == "legacyDrawing")
            if (auto id = firstTagAttribute(fragment.xml, "r:id"))
                notesDrawingIds.insert(std::move(*id));
    return removeWhere(std::move(relationships), [&](const Relationship &relationship) {
        return relationship.type.ends_with("/comments")
               || relationship.type == threadedCommentRelationshipType
               || (relationship.type.ends_with("/vmlDrawing")
                   && notesDrawingIds.contains(relationship.id));
    });
}

// The result points into `relationships` and is valid only while that vector is unchanged.
const Relationship *notesDrawingRelationship(const std::vector<Relationship> &relationships,
                                             const std::vector<XMLFragment> &keptFragments) {
    std::optional<std::string> named;
    std::set<std::string> headerFooter;
    for (const XMLFragment &fragment : keptFragments) {
        // The first `legacyDrawing` that yields an id wins; later ones are ignored.
        if (fragment.element == "legacyDrawing" && !named)
            named = firstTagAttribute(fragment.xml, "r:id");
        else if (fragment.element == "legacyDrawingHF")
            if (auto id = firstTagAttribute(fragment.xml, "r:id"))
                headerFooter.insert(std::move(*id));
    }
    // Once an id is named there is no fallback: if no "/vmlDrawing" relationship carries it, the
    // result is null. Without a named id, and with rId2 used by the header and footer, drawings
    // rId2 and rId3 give rId3.
    for (const Relationship &relationship : relationships)
        if (relationship.type.ends_with("/vmlDrawing")
            && (named ? relationship.id == *named : !headerFooter.contains(relationship.id)))
            return &relationship;
    return nullptr;
}

std::vector<Relationship>
removeKeptCellMetadataRelationships(std::vector<Relationship> relationships) {
    return removeWhere(std::move(relationships), [](const Relationship &relationship) {
        // A missing mode differs from "External", so a relationship without one is dropped like an
        // internal one.
        return relationship.type.ends_with("/sheetMetadata")
               && relationship.targetMode != std::optional<std::string>("External");
    });
}

std::vector<XMLFragment> removeKeptFragments(std::vector<XMLFragment> fragments,
                                             std::string_view element) {
    return removeWhere(std::move(fragments),
                       [&](const XMLFragment &fragment) { return fragment.element == element; });
}

std::vector<XMLFragment> keptWorkbookChildren(std::vector<XMLFragment> fragments) {
    return removeKeptFragments(std::move(fragments), "calcPr");
}

// A cell already in `cellsWithNotes` loses its fallback note here, so the result never brings a
// second note for that cell.
std::vector<std::pair<zedaridev::CellRef, zedaridev::CellNote>>
threadFallbackNotes(std::vector<std::pair<zedaridev::CellRef, zedaridev::CellNote>> fallbackNotes,
                    const std::set<zedaridev::CellRef> &cellsWithNotes) {
    return removeWhere(std::move(fallbackNotes),
                       [&](const auto &note) { return cellsWithNotes.contains(note.first); });
}

} // namespace dovevadaz
