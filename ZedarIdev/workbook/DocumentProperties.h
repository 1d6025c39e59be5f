#pragma once

#include "ZedarIdev/cells/AbsoluteTime.h"
#include "ZedarIdev/support/CorvaneInfo.h"
#include "ZedarIdev/support/Hash.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace zedaridev {

/// A workbook's core document properties. Nothing is validated or normalised: texts are kept as
/// given, spaces included, and an empty text is a present value that differs from an absent
/// one. The three points in time carry no time zone and compare as instants, so a fraction of a
/// second counts. A value built with no arguments is the one a new workbook holds and a package
/// reader starts from: `creator` is the library's name and every other field is absent.
struct DocumentProperties {
    std::string creator = std::string(CorvaneInfo::name);
    std::optional<std::string> lastModifiedBy{};
    std::optional<std::string> title{};
    std::optional<std::string> subject{};
    /// Description or comments.
    std::optional<std::string> description{};
    /// All keywords in one text.
    std::optional<std::string> keywords{};
    std::optional<std::string> category{};
    std::optional<std::string> contentStatus{};
    std::optional<std::string> identifier{};
    std::optional<std::string> language{};
    std::optional<std::string> version{};
    std::optional<std::string> revision{};
    std::optional<AbsoluteTime> created{};
    std::optional<AbsoluteTime> modified{};
    std::optional<AbsoluteTime> lastPrinted{};

    void hashInto(Hasher &hasher) const;

    friend bool operator==(const DocumentProperties &, const DocumentProperties &) = default;
};

} // namespace zedaridev

template <>
struct std::hash<zedaridev::DocumentProperties>
    : zedaridev::HashByHashInto<zedaridev::DocumentProperties> {};
