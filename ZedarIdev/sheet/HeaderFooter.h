#pragma once

#include "ZedarIdev/support/FieldHash.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace zedaridev {

/// The running header and footer texts of printed pages, held verbatim with their formatting
/// codes; nothing in the model interprets them. An empty text is a stated value and differs
/// from an absent one.
struct HeaderFooter {
    /// Header of odd pages, or of every page when `differentOddEven` is false.
    std::optional<std::string> oddHeader{};
    std::optional<std::string> oddFooter{};
    std::optional<std::string> evenHeader{};
    std::optional<std::string> evenFooter{};
    std::optional<std::string> firstHeader{};
    std::optional<std::string> firstFooter{};
    /// Even pages use the even texts.
    bool differentOddEven = false;
    /// The first page uses the first-page texts.
    bool differentFirst = false;
    bool scaleWithDoc = true;
    bool alignWithMargins = true;

    /// Equal to the value built with no arguments; a writer then leaves the record out.
    bool isDefault() const { return *this == HeaderFooter{}; }

    void hashInto(Hasher &hasher) const {
        feedFields(hasher, oddHeader, oddFooter, evenHeader, evenFooter, firstHeader, firstFooter,
                   differentOddEven, differentFirst, scaleWithDoc, alignWithMargins);
    }

    friend bool operator==(const HeaderFooter &, const HeaderFooter &) = default;
};

} // namespace zedaridev

template <>
struct std::hash<zedaridev::HeaderFooter> : zedaridev::HashByHashInto<zedaridev::HeaderFooter> {};
