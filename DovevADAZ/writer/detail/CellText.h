#pragma once

/// The allocation-free pieces of cell text that the row writers share: integers in decimal, the
/// column letters of a cell reference and the `v` text of values that are not texts.

#include "ZedarIdev/cells/CellRef.h"
#include "ZedarIdev/cells/CellValue.h"
#include "ZedarIdev/cells/DateEpoch.h"
#include "ZedarIdev/support/NumberText.h"
#include "ZedarIdev/xml/XML.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <string>

namespace dovevadaz::detail {

/// Appends `value` in decimal digits.
inline void appendInteger(std::string &out, std::int64_t value) {
    char digits[24];
    const auto written = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, written.ptr);
}

/// Appends the `v` text of an integer, number, Boolean, date, time, duration or error and
/// answers true; answers false, appending nothing, for texts, rich texts and formulas. Dates
/// and durations are serial numbers counted from `epoch`; a time is written as the plain double
/// it is: 0.0 at midnight, exponent form below 0.0001 of a day.
inline bool appendScalarValue(std::string &out, const zedaridev::CellValue &value,
                              const zedaridev::DateEpoch &epoch) {
    using Kind = zedaridev::CellValue::Kind;
    switch (value.kind()) {
    case Kind::integer:
        appendInteger(out, *value.integerValue());
        return true;
    case Kind::number:
        value.decimalValue()->appendText(out);
        return true;
    case Kind::boolean:
        out += *value.boolValue() ? '1' : '0';
        return true;
    case Kind::date:
    case Kind::duration:
        zedaridev::XML::appendNumberText(out, *value.serialNumber(epoch));
        return true;
    case Kind::time:
        zedaridev::appendShortestDoubleText(out, *value.serialNumber(epoch));
        return true;
    case Kind::error:
        zedaridev::XML::appendEscaped(out, value.textView());
        return true;
    case Kind::text:
    case Kind::richText:
    case Kind::formula:
        break;
    }
    return false;
}

/// The letters of columns 1 to 16,384, made once per process.
class ColumnLetters {
public:
    static constexpr std::int64_t count = zedaridev::CellRef::columnLimit;

    ColumnLetters() {
        for (std::int64_t column = 1; column <= count; ++column) {
            Entry &entry = m_entries[static_cast<std::size_t>(column)];
            char reversed[3];
            std::uint8_t length = 0;
            for (std::int64_t n = column; n > 0; n = (n - 1) / 26)
                reversed[length++] = static_cast<char>('A' + (n - 1) % 26);
            for (std::uint8_t i = 0; i < length; ++i)
                entry.text[i] = reversed[length - 1 - i];
            entry.length = length;
        }
    }

    static const ColumnLetters &shared() {
        static const ColumnLetters letters;
        return letters;
    }

    /// Columns past the table are spelled out the slow way.
    void append(std::string &out, std::int64_t column) const {
        if (column >= 1 && column <= count) {
            const Entry &entry = m_entries[static_cast<std::size_t>(column)];
            out.append(entry.text, entry.length);
        } else {
            out += zedaridev::CellRef::columnLetters(column);
        }
    }

private:
    struct Entry {
        char text[3] = {};
        std::uint8_t length = 0;
    };
    std::array<Entry, count + 1> m_entries{};
};

} // namespace dovevadaz::detail
