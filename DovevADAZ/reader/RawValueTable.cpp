/*
 * Holds the tables that translate attribute texts into enumeration cases by position. Most are
 * generated by asking the model's toString for each case from 0 upwards, so a text's position
 * equals its case number and rawValueCase can cast the index straight back. Each table is built on
 * the first call of its rawValueTable specialisation and shared from then on.
 */
#include "DovevADAZ/reader/RawValueTable.h"

#include <cassert>

namespace dovevadaz {

namespace zd = zedaridev;

RawValueTable::RawValueTable(std::vector<std::string_view> texts)
    : m_texts(std::move(texts)) {
    // Shorter tables are scanned instead: the 13 border styles are compared one by one, while the
    // 19 pattern types and 35 dynamic filters get the hash index.
    constexpr std::size_t indexedFrom = 18;
    if (m_texts.size() >= indexedFrom) {
        m_index.reserve(m_texts.size());
        // emplace keeps the first position of a repeated text, which is also what the linear scan
        // would return.
        for (std::size_t i = 0; i < m_texts.size(); ++i)
            m_index.emplace(m_texts[i], i);
    }
}

std::size_t RawValueTable::indexOf(std::string_view text) const noexcept {
    // An empty index means a table below the threshold, not an empty result, so the scan has to
    // follow.
    if (!m_index.empty()) {
        const auto found = m_index.find(text);
        return found == m_index.end() ? m_texts.size() : found->second;
    }
    for (std::size_t i = 0; i < m_texts.size(); ++i)
        if (m_texts[i] == text)
            return i;
    return m_texts.size();
}

namespace {

// The model's own raw texts, cases 0 to count - 1, so reader and writer share one spelling.
template <typename E, typename ToText>
RawValueTable tableOfModelTexts(std::size_t count, ToText toText) {
    std::vector<std::string_view> texts;
    texts.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        // The cast requires the enumeration to number its cases from 0 without gaps.
        texts.push_back(toText(static_cast<E>(i)));
        // Checked only in builds with assertions on; elsewhere an empty text would enter the table
        // and match an empty attribute.
        assert(!texts.back().empty() && "every case of the enumeration has a text");
    }
    return RawValueTable(std::move(texts));
}

} // namespace

// The count is written by hand and has to follow the enumeration: if it is too small, the texts of
// the last cases are read as unknown. A new enumeration also needs its specialisation declared in
// the header.
#define DOVEVADAZ_MODEL_TABLE(Enum, count)                                                         \
    template <>                                                                                    \
    const RawValueTable &rawValueTable<Enum>() {                                                   \
        static const RawValueTable table =                                                         \
            tableOfModelTexts<Enum>(count, [](Enum value) { return zd::toString(value); });        \
        return table;                                                                              \
    }

DOVEVADAZ_MODEL_TABLE(zd::PatternFill::PatternType, 19)
DOVEVADAZ_MODEL_TABLE(zd::Side::Style, 13)
DOVEVADAZ_MODEL_TABLE(zd::Alignment::Horizontal, 8)
DOVEVADAZ_MODEL_TABLE(zd::Alignment::Vertical, 5)
DOVEVADAZ_MODEL_TABLE(zd::Font::Underline, 4)
DOVEVADAZ_MODEL_TABLE(zd::Font::VerticalAlignment, 3)
DOVEVADAZ_MODEL_TABLE(zd::Font::Scheme, 2)
DOVEVADAZ_MODEL_TABLE(zd::GradientFill::Kind, 2)
DOVEVADAZ_MODEL_TABLE(zd::SheetState, 3)
DOVEVADAZ_MODEL_TABLE(zd::DynamicFilter::Kind, 35)
DOVEVADAZ_MODEL_TABLE(zd::ConditionalFormattingRule::Kind, 18)
DOVEVADAZ_MODEL_TABLE(zd::ConditionalFormattingRule::Operator, 12)
DOVEVADAZ_MODEL_TABLE(zd::ConditionalFormattingRule::TimePeriod, 10)
DOVEVADAZ_MODEL_TABLE(zd::ConditionalValue::Kind, 6)
DOVEVADAZ_MODEL_TABLE(zd::FilterCondition::Comparison, 6)
DOVEVADAZ_MODEL_TABLE(zd::DataValidation::Kind, 8)
DOVEVADAZ_MODEL_TABLE(zd::DataValidation::Operator, 8)
DOVEVADAZ_MODEL_TABLE(zd::StructuredTableColumn::TotalsRowFunction, 9)

#undef DOVEVADAZ_MODEL_TABLE

template <>
const RawValueTable &rawValueTable<zd::PhoneticText::Alignment>() {
    // Written out because toString is a static member of PhoneticText here, while the macro calls
    // the one in the namespace.
    static const RawValueTable table = tableOfModelTexts<zd::PhoneticText::Alignment>(
        4, [](zd::PhoneticText::Alignment value) { return zd::PhoneticText::toString(value); });
    return table;
}

// Listed by hand, so the order has to follow the cases of Kind: "Hiragana" at position 2 selects
// case 2.
template <>
const RawValueTable &rawValueTable<zd::PhoneticText::Kind>() {
    // The file format spells the third kind with a capital H; files carry it that way.
    static const RawValueTable table(
        {"halfwidthKatakana", "fullwidthKatakana", "Hiragana", "noConversion"});
    return table;
}

} // namespace dovevadaz
