#pragma once

#include "ZedarIdev/styles/Font.h"
#include "ZedarIdev/support/Hash.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zedaridev {

/// The phonetic reading shown over a cell's text (katakana or hiragana over kanji).
struct PhoneticText {
    /// The script of the reading; the names are the file formats' attribute values.
    enum class Kind : std::uint8_t { halfwidthKatakana, fullwidthKatakana, hiragana, noConversion };
    /// How the reading sits over its base text.
    enum class Alignment : std::uint8_t { noControl, left, center, distributed };
    static constexpr std::array<Kind, 4> allKinds = {
        Kind::halfwidthKatakana, Kind::fullwidthKatakana, Kind::hiragana, Kind::noConversion};
    static constexpr std::array<Alignment, 4> allAlignments = {
        Alignment::noControl, Alignment::left, Alignment::center, Alignment::distributed};
    static std::string_view toString(Kind kind) noexcept;
    static std::string_view toString(Alignment alignment) noexcept;
    [[nodiscard]] static std::optional<Kind> kindFromString(std::string_view text) noexcept;
    [[nodiscard]] static std::optional<Alignment>
    alignmentFromString(std::string_view text) noexcept;

    /// One piece of the reading and the positions of the base text it covers, a half-open range
    /// counted in UTF-16 code units.
    struct Run {
        std::string text;
        std::int64_t lowerBound = 0;
        std::int64_t upperBound = 0;

        friend bool operator==(const Run &, const Run &) = default;
    };

    std::vector<Run> runs;
    Kind kind = Kind::fullwidthKatakana;
    Alignment alignment = Alignment::left;
    std::optional<Font> font;

    /// One run holding `reading` over the whole of `baseText` (0 to its UTF-16 length); the
    /// base text itself is not kept.
    static PhoneticText fromText(std::string reading, std::string_view baseText, Kind kind,
                                 Alignment alignment, std::optional<Font> font);

    friend bool operator==(const PhoneticText &, const PhoneticText &) = default;
};

} // namespace zedaridev

template <>
struct std::hash<zedaridev::PhoneticText> {
    std::size_t operator()(const zedaridev::PhoneticText &phonetic) const noexcept {
        zedaridev::Hasher hasher;
        hasher.add(phonetic.runs.size());
        for (const auto &run : phonetic.runs)
            hasher.add(std::string_view(run.text)).add(run.lowerBound).add(run.upperBound);
        hasher.add(static_cast<int>(phonetic.kind))
            .add(static_cast<int>(phonetic.alignment))
            .add(phonetic.font.has_value());
        if (phonetic.font)
            hasher.add(*phonetic.font);
        return hasher.value();
    }
};
