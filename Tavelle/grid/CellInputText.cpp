/*
 * Picks a text form by the value's kind. Times and durations are both reduced to seconds and
 * divided by the 86,400 seconds of a day, while formulas and errors use their display text.
 */
#include "Tavelle/grid/CellInputText.h"

#include "ZedarIdev/support/NumberText.h"

namespace tavelle {

using zedaridev::CellValue;

std::string cellInputText(const CellValue &value) {
    switch (value.kind()) {
    case CellValue::Kind::text:
    case CellValue::Kind::richText:
        // Empty text still gives a lone apostrophe.
        return "'" + value.plainText().value_or(std::string());
    case CellValue::Kind::integer:
    case CellValue::Kind::number:
        return value.decimalValue()->text();
    case CellValue::Kind::boolean:
        return *value.boolValue() ? "TRUE" : "FALSE";
    case CellValue::Kind::date:
        return *value.iso8601Text();
    case CellValue::Kind::time: {
        const zedaridev::TimeOfDay time = *value.timeValue();
        // 06:00 is 21,600 seconds, which gives 0.25.
        const double seconds =
            static_cast<double>(time.hour) * 3600.0 + static_cast<double>(time.minute) * 60.0
            + static_cast<double>(time.second) + static_cast<double>(time.nanosecond) / 1e9;
        return zedaridev::shortestDoubleText(seconds / 86400.0);
    }
    case CellValue::Kind::duration: {
        const zedaridev::Duration duration = *value.durationValue();
        // The fraction is counted in attoseconds, 1e18 to the second. Whole days are kept: 36
        // hours is 129,600 seconds, or 1.5.
        const double seconds = static_cast<double>(duration.seconds())
                               + static_cast<double>(duration.attoseconds()) / 1e18;
        return zedaridev::shortestDoubleText(seconds / 86400.0);
    }
    case CellValue::Kind::formula:
    case CellValue::Kind::error:
        return value.displayText();
    }
    // Reached only by a kind without a case above.
    return value.displayText();
}

} // namespace tavelle
