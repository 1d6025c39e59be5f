/*
 * Converts cell texts into addresses, string indexes and cell values, mostly by trying a cheap
 * route before a general one. Plain numbers pass through integer, exact decimal and double in
 * turn, while dates and durations start from a double. Inline strings depend on an order of calls:
 * `takePlainInlineRun` moves loose text into the run list as runs start, then `inlineStringValue`
 * adds what is left and chooses plain or rich text.
 */
#include "DovevADAZ/reader/CellValueText.h"

#include "DovevADAZ/reader/AttributeParsing.h"
#include "ZedarIdev/cells/Duration.h"
#include "ZedarIdev/support/Decimal.h"

#include <algorithm>
#include <string>
#include <utility>

namespace dovevadaz {

using zedaridev::CellRef;
using zedaridev::CellValue;

std::optional<CellRef> cellAddress(std::string_view text) {
    if (const std::optional<CellRef> usual = CellRef::parseUsual(text))
        return usual;
    return CellRef::parse(text);
}

std::optional<std::int64_t> wholeNumber(std::string_view text) noexcept {
    if (const std::optional<std::int64_t> value = shortInteger(text))
        return value;
    // Only such texts can still be integers once the fast reader has refused them, for example
    // "+5" or 19 digits. A refusal of "1.5" or "12a" is final.
    if (text.size() > 18 || (!text.empty() && text[0] == '+'))
        return integerAttribute(text);
    return std::nullopt;
}

std::optional<std::size_t> sharedStringIndex(std::string_view text, std::size_t count) noexcept {
    text = stripSpacesAndTabs(text);
    if (text.empty())
        return std::nullopt;
    const std::optional<std::int64_t> index = wholeNumber(text);
    // With a `count` of 0 even index 0 is refused, so a returned index always fits a table of that
    // size.
    if (!index || *index < 0 || static_cast<std::uint64_t>(*index) >= count)
        return std::nullopt;
    return static_cast<std::size_t>(*index);
}

std::optional<CellValue> numberCellValue(std::string_view text, StylesParser::NumericKind kind,
                                         zedaridev::DateEpoch epoch) {
    if (kind == StylesParser::NumericKind::plain) {
        // Most cells hold whole numbers: read them straight from the bytes.
        if (const std::optional<std::int64_t> whole = wholeNumber(text))
            return CellValue::integer(*whole);
        // The decimal written in the file, so 0.1 is exactly one tenth; the double's nearest
        // decimal only where the text holds more than a decimal can.
        if (const std::optional<zedaridev::Decimal> exact = zedaridev::Decimal::parse(text)) {
            // Past the double range the text is no number the file format knows.
            const std::int64_t leading = exact->exponent() + static_cast<std::int64_t>(text.size());
            // The text length is at least the number of digits, so the sum is a cautious estimate
            // of the magnitude. With exponent 0 and five characters it is 5, and the double is not
            // parsed; from 300 on, the double reader decides.
            if (leading < 300 || decimalAttribute(text))
                return CellValue::number(*exact);
            return std::nullopt;
        }
        const std::optional<double> binary = decimalAttribute(text);
        if (!binary)
            return std::nullopt;
        if (const std::optional<zedaridev::Decimal> nearest =
                zedaridev::Decimal::fromDouble(*binary))
            return CellValue::number(*nearest);
        return std::nullopt;
    }
    const std::optional<double> serial = decimalAttribute(text);
    if (!serial)
        return std::nullopt;
    if (kind == StylesParser::NumericKind::date)
        return CellValue::fromSerialNumber(*serial, epoch);
    // Every kind other than plain and date arrives here, so 1.5 becomes a duration of 36 hours.
    if (const std::optional<zedaridev::Duration> duration =
            zedaridev::durationFromSerialDays(*serial))
        return CellValue::duration(*duration);
    return std::nullopt;
}

void takePlainInlineRun(std::vector<zedaridev::TextRun> &runs, std::string &text) {
    if (text.empty())
        return;
    runs.push_back({std::move(text), std::nullopt, std::nullopt});
    // A moved-from string has unspecified content, so it must be cleared before more text is
    // appended.
    text.clear();
}

CellValue inlineStringValue(std::vector<zedaridev::TextRun> &runs, bool hasRuns,
                            std::string_view text) {
    if (!hasRuns)
        return CellValue::text(std::string(text));
    // Text of a `t` after the last run; the readers put earlier such text among the runs.
    if (!text.empty())
        runs.push_back({std::string(text), std::nullopt, std::nullopt});
    // One run with a font or link makes the whole value rich. Otherwise "Total " and "12" join to
    // "Total 12". Afterwards `runs` is either moved from or still filled, so it needs clearing
    // before it serves another cell.
    if (std::any_of(runs.begin(), runs.end(), [](const zedaridev::TextRun &run) {
            return run.font.has_value() || run.hyperlink.has_value();
        }))
        return CellValue::richText(std::move(runs));
    std::string joined;
    for (const zedaridev::TextRun &run : runs)
        joined += run.text;
    return CellValue::text(std::move(joined));
}

} // namespace dovevadaz
