#pragma once

#include "ZedarIdev/cells/Hyperlink.h"
#include "ZedarIdev/styles/Font.h"
#include "ZedarIdev/support/Hash.h"

#include <optional>
#include <string>

namespace zedaridev {

/// One run of rich text: its characters, its own font (none when it has none) and a link.
struct TextRun {
    std::string text;
    std::optional<Font> font;
    std::optional<Hyperlink> hyperlink;

    friend bool operator==(const TextRun &, const TextRun &) = default;
};

} // namespace zedaridev

template <>
struct std::hash<zedaridev::TextRun> {
    std::size_t operator()(const zedaridev::TextRun &run) const noexcept {
        zedaridev::Hasher hasher;
        hasher.add(std::string_view(run.text)).add(run.font.has_value());
        if (run.font)
            hasher.add(*run.font);
        hasher.add(run.hyperlink.has_value());
        if (run.hyperlink)
            hasher.add(*run.hyperlink);
        return hasher.value();
    }
};
