#include "DovevADAZ/reader/SharedStringsParser.h"

#include "DovevADAZ/reader/AttributeParsing.h"

#include <algorithm>

namespace dovevadaz {

using zedaridev::CellValue;

void SharedStringsParser::didStartElement(std::string_view name,
                                          const zedaridev::SAXAttributes &attributes) {
    if (m_inSI && m_phonetic.startElement(name, attributes)) {
        m_phoneticUsed = true;
        return;
    }
    if (name == "sst" && m_strings.empty()) {
        reserveFromRoot();
    } else if (name == "si") {
        m_inSI = true;
        m_runs.clear();
        m_plain.clear();
        m_hasRuns = false;
        // Most strings have no phonetic guide; only a used collector needs a fresh start.
        if (m_phoneticUsed) {
            m_phonetic = PhoneticCollector();
            m_phoneticUsed = false;
        }
    } else if (name == "r") {
        m_inR = true;
        m_current.clear();
        m_runFont.reset();
        m_hasRuns = true;
        takePlainRun();
    } else if (name == "rPr") {
        m_inRPr = true;
        m_fontParser = FontAttributes();
    } else if (name == "t" && m_inSI) {
        m_inT = true;
    } else if (m_inRPr) {
        m_fontParser.apply(name, attributes);
    }
}

// Text of a `t` directly under the item, when the item also has runs, is kept as a run without
// properties in its place, so that no text of the item is lost.
void SharedStringsParser::takePlainRun() {
    if (m_plain.empty())
        return;
    m_runs.push_back({std::move(m_plain), std::nullopt, std::nullopt});
    m_plain.clear();
}

void SharedStringsParser::reserveFromRoot() {
    // The root states how many entries follow; the claim is only a hint, so the room it may
    // commit ahead of the entries themselves is bounded.
    constexpr std::int64_t mostReserved = 1 << 20;
    const auto found = rootAttributes().find("uniqueCount");
    if (found == rootAttributes().end())
        return;
    const auto count = integerAttribute(std::string_view(found->second));
    if (count && *count > 0)
        m_strings.reserve(static_cast<std::size_t>(std::min(*count, mostReserved)));
}

void SharedStringsParser::foundCharacters(std::string_view text) {
    if (!m_inT)
        return;
    if (m_phonetic.inRPh)
        m_phonetic.runText.append(text);
    else if (m_inR)
        m_current.append(text);
    else
        m_plain.append(text);
}

void SharedStringsParser::didEndElement(std::string_view name) {
    if (name == "t") {
        m_inT = false;
    } else if (name == "rPh") {
        m_phonetic.endRun();
    } else if (name == "rPr") {
        m_inRPr = false;
        // An empty rPr still gives the run a font (with every part absent). The next rPr starts
        // the font parser afresh, so its font can be taken.
        m_runFont = std::move(m_fontParser.font);
    } else if (name == "r") {
        m_runs.push_back({std::move(m_current), std::move(m_runFont), std::nullopt});
        m_current.clear();
        m_runFont.reset();
        m_inR = false;
    } else if (name == "si") {
        if (m_hasRuns)
            takePlainRun();
        const bool anyFont =
            std::any_of(m_runs.begin(), m_runs.end(), [](const auto &run) { return run.font; });
        if (!m_hasRuns) {
            m_strings.push_back(CellValue::text(std::move(m_plain)));
            m_plain.clear();
        } else if (!anyFont) {
            std::string joined;
            for (const auto &run : m_runs)
                joined += run.text;
            m_strings.push_back(CellValue::text(std::move(joined)));
        } else {
            m_strings.push_back(CellValue::richText(std::move(m_runs)));
            m_runs = {};
        }
        if (!m_phonetic.isEmpty())
            m_collectors.emplace_back(m_strings.size() - 1, std::move(m_phonetic));
        m_inSI = false;
    }
}

std::vector<std::optional<zedaridev::PhoneticText>>
SharedStringsParser::phonetics(std::span<const zedaridev::Font> fonts) const {
    std::vector<std::optional<zedaridev::PhoneticText>> list;
    if (m_collectors.empty())
        return list;
    list.resize(m_strings.size());
    for (const auto &[index, collector] : m_collectors)
        list[index] = collector.phoneticText(fonts);
    return list;
}

} // namespace dovevadaz
