/*
 * Builds a fixed workbook sample in memory and replays it through a streaming writer, so a test
 * can hold the rows it reads back against the same values. streamedSample() returns the sheets in
 * writing order, writeStreamedSample() sends them on row by row, and keptEscaped() tells a
 * comparison which text values do not come back as they were given. The sample is built afresh by
 * each call and shares no state.
 */
#pragma once

/// The rows the streaming-writer tests write and read back: three sheets holding every value
/// case a cell can carry, styled and empty styled cells, and a sheet without rows.

#include "ZedarIdev/cells/Cell.h"
#include "ZedarIdev/cells/CivilDate.h"
#include "ZedarIdev/cells/CivilDateTime.h"
#include "ZedarIdev/cells/Duration.h"
#include "ZedarIdev/cells/TimeOfDay.h"
#include "ZedarIdev/streaming/StreamingWriter.h"
#include "ZedarIdev/support/Decimal.h"

#include <string>
#include <vector>

namespace dovevadaz::testsupport {

struct StreamedSample {
    struct Sheet {
        std::string name;
        std::vector<std::vector<zedaridev::Cell>> rows;
    };
    std::vector<Sheet> sheets;
};

/// True for a value holding a control character, which the file carries as an "_xHHHH_"
/// escape that this library's reader keeps as written.
inline bool keptEscaped(const zedaridev::CellValue &value) {
    // Other kinds return here, before textView() is called on a value that is not plain text.
    if (value.kind() != zedaridev::CellValue::Kind::text)
        return false;
    // The cast matters where char is signed: UTF-8 bytes such as 0xC3 would be negative and count
    // as below 0x20. "bell\x07" gives true, while "tab\there" and "line\nfeed" give false.
    for (const char c : value.textView())
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r')
            return true;
    return false;
}

inline StreamedSample streamedSample() {
    using zedaridev::Cell;
    using zedaridev::CellStyle;
    using zedaridev::CellValue;
    using zedaridev::SheetFormat;
    const auto cell = [](CellValue value) { return Cell::withValue(std::move(value)); };
    // The parse result is dereferenced unchecked, so the text must be a valid decimal.
    const auto number = [](std::string_view text) {
        return CellValue::number(*zedaridev::Decimal::parse(text));
    };
    const auto time = [](std::int64_t milliseconds) {
        return CellValue::time(zedaridev::TimeOfDay::fromMillisecondOfDay(milliseconds));
    };

    zedaridev::Font bold;
    bold.bold = true;
    zedaridev::Font red;
    red.italic = true;
    red.color = zedaridev::Color::fromHex("FF0000");

    StreamedSample sample;
    sample.sheets.push_back({"Values", {}});
    // This reference points into the sheets vector and may dangle after the next push_back on it,
    // so all rows of this sheet are added first and the next sheet takes a reference of its own.
    auto &values = sample.sheets.back().rows;
    values.push_back({cell(CellValue::text("plain")), cell(CellValue::text(" lead and trail ")),
                      cell(CellValue::text("tab\there")), cell(CellValue::text("line\nfeed")),
                      cell(CellValue::text("a<b & \"c\"")),
                      cell(CellValue::text("\xC3\xA9t\xC3\xA9 \xE2\x82\xAC")),
                      cell(CellValue::text("bell\x07"))});
    // The second integer is -(2^53 + 1), which a double cannot hold: passed through floating point
    // it would come back ending in 992.
    values.push_back({cell(CellValue::integer(42)),
                      cell(CellValue::integer(-9'007'199'254'740'993)), cell(number("0.1")),
                      cell(number("12345.678")), cell(number("-0.0000001"))});
    values.push_back({cell(CellValue::boolean(true)), cell(CellValue::boolean(false)),
                      cell(CellValue::error("#DIV/0!")), cell(CellValue::error("#N/A"))});
    // Milliseconds of the day: 21'600'000 is 06:00 and 49'530'000 is 13:45:30. The duration is 36
    // hours, longer than a time of day can be.
    values.push_back(
        {cell(CellValue::date(zedaridev::CivilDate::fromFields(1999, 12, 31))),
         cell(CellValue::date(*zedaridev::CivilDateTime::parseISO8601("2024-02-29T18:00:00"))),
         cell(time(0)), cell(time(21'600'000)), cell(time(49'530'000)),
         cell(CellValue::duration(zedaridev::Duration::fromMilliseconds(129'600'000)))});
    // The stored results agree with the cells the formulas name: A2 holds 42, A1 "plain" and B3
    // false. A change to the first three rows has to be carried over here.
    values.push_back(
        {cell(CellValue::richText(std::vector<zedaridev::TextRun>{{"Bold ", bold, std::nullopt},
                                                                  {"red", red, std::nullopt}})),
         cell(CellValue::formula("A2*2", SheetFormat::xlsx, CellValue::integer(84))),
         cell(CellValue::formula("A1&\"!\"", SheetFormat::xlsx, CellValue::text("plain!"))),
         cell(CellValue::formula("B3", SheetFormat::xlsx, CellValue::boolean(false))),
         cell(CellValue::formula("1/0", SheetFormat::xlsx, CellValue::error("#DIV/0!")))});
    // The empty row keeps its place, so the next one is the seventh, and its two empty cells put
    // the text in column C.
    values.push_back({});
    values.push_back({Cell(), Cell(), cell(CellValue::text("after a gap"))});

    CellStyle percent;
    percent.numberFormat = "0.00%";
    CellStyle strong;
    strong.font = bold;
    strong.fill = zedaridev::Fill::solid(zedaridev::Color::fromHex("FFFF00"));
    CellStyle wrapped;
    wrapped.alignment.horizontal = zedaridev::Alignment::Horizontal::center;
    wrapped.alignment.wrapsText = true;
    wrapped.border.bottom.style = zedaridev::Side::Style::thin;
    sample.sheets.push_back({"Styles & more", {}});
    auto &styled = sample.sheets.back().rows;
    // A cell built from std::nullopt has a style but no value; the wrapped style is used both with
    // and without a value.
    styled.push_back({Cell(CellValue::number(*zedaridev::Decimal::parse("0.125")), percent, {}),
                      Cell(CellValue::text("strong"), strong, {}), Cell(std::nullopt, wrapped, {}),
                      Cell(CellValue::integer(7), wrapped, {})});
    styled.push_back({Cell(std::nullopt, strong, {})});

    sample.sheets.push_back({"No rows", {}});
    return sample;
}

/// Appends the sample through a writer whose first sheet is the sample's first.
inline void writeStreamedSample(zedaridev::StreamingWriter &writer, const StreamedSample &sample) {
    for (std::size_t s = 0; s < sample.sheets.size(); ++s) {
        // The first sheet's name is not passed on here, so whoever creates the writer must give it
        // that name.
        if (s > 0)
            writer.beginSheet(sample.sheets[s].name);
        for (const auto &row : sample.sheets[s].rows)
            writer.appendRow(row);
    }
}

} // namespace dovevadaz::testsupport
