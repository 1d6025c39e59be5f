/*
 * Builds the text of a root element's start tag: the constructor turns a prefix map into
 * declarations, `add` takes single attributes, `addRemaining` fills in leftovers, and `startTag`
 * joins them all. Because the first value wins, modelled attributes must be added before the
 * leftovers.
 */
#include "ZedarIdev/xml/RootAttributes.h"

#include "ZedarIdev/xml/XML.h"

#include <algorithm>

namespace zedaridev {

RootAttributes::RootAttributes(std::string element,
                               const std::map<std::string, std::string> &namespaces)
    : element(std::move(element)) {
    for (const auto &[prefix, uri] : namespaces)
        this->namespaces.emplace_back(prefix.empty() ? "xmlns" : "xmlns:" + prefix, uri);
}

void RootAttributes::add(std::string_view name, std::optional<std::string_view> value) {
    // An absent value does not claim its name, so a kept attribute of that name can still be added
    // later.
    if (!value || names.contains(std::string(name)))
        return;
    names.emplace(name);
    written.emplace_back(std::string(name), std::string(*value));
}

void RootAttributes::addRemaining(const std::unordered_map<std::string, std::string> &kept) {
    std::vector<const std::pair<const std::string, std::string> *> sorted;
    sorted.reserve(kept.size());
    for (const auto &entry : kept)
        sorted.push_back(&entry);
    std::sort(sorted.begin(), sorted.end(),
              [](const auto *a, const auto *b) { return a->first < b->first; });
    for (const auto *entry : sorted)
        add(entry->first, entry->second);
}

std::string RootAttributes::startTag() const {
    std::string out = "<" + element;
    for (const auto *list : {&namespaces, &written})
        for (const auto &[name, value] : *list)
            out += XML::attribute(name, value);
    out += '>';
    return out;
}

} // namespace zedaridev
