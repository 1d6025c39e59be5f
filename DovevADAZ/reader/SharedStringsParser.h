#pragma once

#include "DovevADAZ/reader/FontAttributes.h"
#include "DovevADAZ/reader/PhoneticCollector.h"
#include "ZedarIdev/cells/CellValue.h"
#include "ZedarIdev/cells/PhoneticText.h"
#include "ZedarIdev/cells/TextRun.h"
#include "ZedarIdev/xml/SAXHandler.h"

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dovevadaz {

/// Reads the shared strings part: one cell value per `si` element in document order, plus the
/// phonetic guide of the entries that have one. Meant to be fed piece by piece
/// (`SAXDriver::parseStream`), so the part is never held whole.
///
/// An entry is `text` when it has no runs, or when none of its runs has properties (the run
/// texts joined); otherwise `richText` with every run as read. Text is kept exactly as the part
/// holds it: no trimming, and `_xHHHH_` escapes are not decoded. Every entry's payload is one
/// shared object, so a cell that refers to it copies a handle, never the characters.
///
/// One parser reads one part once, on one thread; afterwards `strings()` and `phonetics()` are
/// plain values that may be shared.
class SharedStringsParser final : public zedaridev::SAXHandler {
public:
    SharedStringsParser() = default;

    void didStartElement(std::string_view name,
                         const zedaridev::SAXAttributes &attributes) override;
    void foundCharacters(std::string_view text) override;
    void didEndElement(std::string_view name) override;

    /// The entries read, index = position of the `si` element.
    const std::vector<zedaridev::CellValue> &strings() const noexcept { return m_strings; }
    /// Takes the entries out of the parser.
    std::vector<zedaridev::CellValue> takeStrings() noexcept { return std::move(m_strings); }

    /// The phonetic guides by entry: empty when no entry has one (not one absent entry per
    /// string); otherwise exactly one entry per string, absent where the string has none. A
    /// guide's font is taken from `fonts`, the fonts of the styles part.
    std::vector<std::optional<zedaridev::PhoneticText>>
    phonetics(std::span<const zedaridev::Font> fonts) const;

private:
    void reserveFromRoot();
    void takePlainRun();

    std::vector<zedaridev::CellValue> m_strings;
    /// Phonetic data of the entries that have some, with the entry's index, in entry order.
    std::vector<std::pair<std::size_t, PhoneticCollector>> m_collectors;
    std::vector<zedaridev::TextRun> m_runs;
    std::string m_plain;
    std::string m_current;
    bool m_inSI = false;
    bool m_inT = false;
    bool m_inR = false;
    bool m_inRPr = false;
    bool m_hasRuns = false;
    std::optional<zedaridev::Font> m_runFont;
    FontAttributes m_fontParser;
    PhoneticCollector m_phonetic;
    /// Some element of the current string went to `m_phonetic`.
    bool m_phoneticUsed = false;
};

} // namespace dovevadaz
