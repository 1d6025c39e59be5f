#pragma once

#include "ZedarIdev/support/Hash.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zedaridev {

/// A link from this workbook to another one, as the file states it.
struct ExternalLink {
    /// 1-based position among the workbook's external references.
    std::int64_t index = 0;
    std::string target;
    /// The other workbook's sheet names, in their order there.
    std::vector<std::string> sheetNames;

    friend bool operator==(const ExternalLink &, const ExternalLink &) = default;
};

} // namespace zedaridev

template <>
struct std::hash<zedaridev::ExternalLink> {
    std::size_t operator()(const zedaridev::ExternalLink &link) const noexcept {
        zedaridev::Hasher hasher;
        hasher.add(link.index).add(std::string_view(link.target)).add(link.sheetNames.size());
        for (const auto &name : link.sheetNames)
            hasher.add(std::string_view(name));
        return hasher.value();
    }
};
