#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace zedaridev {

/// The start tag of a part's root element as a writer assembles it: namespace declarations,
/// then the attributes it models, then the attributes kept from the source that it does not
/// model. A name is written at most once, and the first value given for it wins.
struct RootAttributes {
    std::string element;
    /// Declarations in ascending order of prefix: "xmlns" for the empty prefix, else "xmlns:p".
    std::vector<std::pair<std::string, std::string>> namespaces;
    std::vector<std::pair<std::string, std::string>> written;
    /// The names in `written` (declarations not included).
    std::unordered_set<std::string> names;

    /// `namespaces` maps prefixes to URIs.
    RootAttributes(std::string element, const std::map<std::string, std::string> &namespaces);

    /// Appends the attribute unless the value is absent or the name was written already.
    void add(std::string_view name, std::optional<std::string_view> value);
    /// Appends the kept attributes in ascending order of name, skipping names already written,
    /// so that modelled values win and unknown attributes survive.
    void addRemaining(const std::unordered_map<std::string, std::string> &kept);
    /// `<element` + declarations + attributes, each ` name="escaped value"`, + `>`.
    std::string startTag() const;
};

} // namespace zedaridev
