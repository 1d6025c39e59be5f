#pragma once

#include "ZedarIdev/support/Hash.h"

#include <functional>
#include <string>

namespace zedaridev {

/// An XML element kept verbatim for a faithful rewrite: its local name (no prefix) and its
/// complete text from start tag to end tag, exactly as the reader captured it.
struct XMLFragment {
    std::string element;
    std::string xml;

    friend bool operator==(const XMLFragment &, const XMLFragment &) = default;
};

} // namespace zedaridev

template <>
struct std::hash<zedaridev::XMLFragment> {
    std::size_t operator()(const zedaridev::XMLFragment &fragment) const noexcept {
        return zedaridev::Hasher().add(fragment.element).add(fragment.xml).value();
    }
};
