#pragma once

/// The CSV reader's benchmark text: a header line, then row r (from 1) of ten columns: r; the
/// decimal (r * 7919 mod 100000) / 100; "item-" + (r * 31 mod 1000); the ISO date r mod 1500
/// days after 2020-01-01; r * 3 mod 997; "cat-" + (r mod 20) in two digits; (r mod 1000) / 4;
/// -r; "name-" + (r * 13 mod 10000); and a text with a comma, quoted, in every fifth row. Lines
/// end with CR LF. 1,000,000 rows are about 102 MB.

#include "ZedarIdev/cells/CivilDateTime.h"

#include <cstdint>
#include <string>

namespace benchsupport {

inline constexpr std::string_view csvWorkloadHeader =
    "id,price,item,day,code,category,quarter,negative,name,note\r\n";

/// Appends row `r` of the workload, its line end included.
inline void appendCSVWorkloadRow(std::string &text, std::int64_t r) {
    const auto number = [&](std::int64_t value) { text += std::to_string(value); };
    number(r);
    text += ',';
    const std::int64_t hundredths = r * 7919 % 100000;
    number(hundredths / 100);
    text += '.';
    text += static_cast<char>('0' + hundredths % 100 / 10);
    text += static_cast<char>('0' + hundredths % 10);
    text += ",item-";
    number(r * 31 % 1000);
    text += ',';
    text += zedaridev::CivilDate::fromDayNumber(
                *zedaridev::CivilDate::fromFields(2020, 1, 1).dayNumber() + r % 1500)
                .iso8601Text();
    text += ',';
    number(r * 3 % 997);
    text += ",cat-";
    const std::int64_t category = r % 20;
    text += static_cast<char>('0' + category / 10);
    text += static_cast<char>('0' + category % 10);
    text += ',';
    const std::int64_t quarters = r % 1000;
    number(quarters / 4);
    if (quarters % 4 != 0)
        text += quarters % 4 == 2 ? ".5" : quarters % 4 == 1 ? ".25" : ".75";
    text += ",-";
    number(r);
    text += ",name-";
    number(r * 13 % 10000);
    text += ',';
    const std::string batch = std::to_string(r % 97);
    if (r % 5 == 0)
        text += "\"plain words, then more batch " + batch + "\"";
    else
        text += "plain words then more batch " + batch;
    text += "\r\n";
}

/// The header and rows 1 to `rows`.
inline std::string csvWorkload(std::int64_t rows) {
    std::string text(csvWorkloadHeader);
    text.reserve(static_cast<std::size_t>(rows) * 104);
    for (std::int64_t r = 1; r <= rows; ++r)
        appendCSVWorkloadRow(text, r);
    return text;
}

} // namespace benchsupport
