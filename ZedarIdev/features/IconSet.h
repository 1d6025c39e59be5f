#pragma once

#include "ZedarIdev/features/ConditionalValue.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zedaridev {

/// An icon-set rule's look: the set's file-format name (any text is kept, known or not), one
/// threshold per icon from lowest to highest, and optionally icons picked one by one from other
/// sets. `customIcons` present but empty is a different value from absent.
struct IconSet {
    /// One icon taken from another set: that set's name and the icon's position in it.
    struct Icon {
        std::string setName;
        std::int64_t index = 0;

        void hashInto(Hasher &hasher) const;

        friend bool operator==(const Icon &a, const Icon &b);
    };

    std::string name;
    std::vector<ConditionalValue> values;
    bool showsValue = true;
    /// The thresholds are percentages.
    bool percent = true;
    /// The icons are used in reverse order.
    bool reverse = false;
    std::optional<std::vector<Icon>> customIcons;

    /// A set with its own icons (`customIcons` absent).
    IconSet(std::string name, std::vector<ConditionalValue> values, bool showsValue, bool percent,
            bool reverse)
        : name(std::move(name))
        , values(std::move(values))
        , showsValue(showsValue)
        , percent(percent)
        , reverse(reverse) {}

    /// Three icons of the named set at percent 0, 33 and 67, value shown, not reversed.
    static IconSet threeIcons(std::string name);

    void hashInto(Hasher &hasher) const;

    /// `name` and icon set names compare as Unicode text.
    friend bool operator==(const IconSet &a, const IconSet &b);
};

} // namespace zedaridev

template <>
struct std::hash<zedaridev::IconSet> : zedaridev::HashByHashInto<zedaridev::IconSet> {};
