/*
 * Checks the text that a cell value is turned into for editing, and what that text becomes when it
 * is entered again. Each case passes through cellInputText and then classifyCellInput, so both
 * directions are held to each other. Values that come back as another kind carry the expected
 * result in the table.
 */
#include "Tavelle/grid/CellInputText.h"

#include "ExcelEngine/document/CellContentEdits.h"
#include "ZedarIdev/cells/CellValue.h"
#include "ZedarIdev/cells/Duration.h"
#include "ZedarIdev/support/Decimal.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace cellInputTextTest {
namespace {

using zedaridev::CellValue;
using zedaridev::CivilDate;
using zedaridev::CivilDateTime;
using zedaridev::Decimal;
using zedaridev::TimeOfDay;

CellValue decimalNumber(std::string_view text) {
    return CellValue::number(*Decimal::parse(text));
}

TEST(CellInputText, GivesTextThatReadsBackAsTheValue) {
    struct Case {
        std::string_view name;
        CellValue value;
        std::string_view input;
        // What the cell editor makes of `input`; the value itself when unset.
        std::optional<CellValue> readBack;
    };
    // Times and durations are written as fractions of a day: noon is 0.5, 172,800,000 ms is 2
    // days, and 1000 ms is 1 ÷ 86,400, about 1.157e-05. They read back as plain numbers. The
    // leading apostrophe keeps 007 from becoming a number and =A1 from becoming a formula. An
    // error is written without one and reads back as text.
    const Case cases[] = {
        {"integer", CellValue::integer(-42), "-42", std::nullopt},
        {"twenty-digit decimal", decimalNumber("12345678901234567890.5"), "12345678901234567890.5",
         std::nullopt},
        {"small fraction", decimalNumber("0.000001"), "0.000001", std::nullopt},
        {"true", CellValue::boolean(true), "TRUE", std::nullopt},
        {"false", CellValue::boolean(false), "FALSE", std::nullopt},
        {"date at midnight", CellValue::date(CivilDate::fromFields(2024, 3, 1)), "2024-03-01",
         std::nullopt},
        {"date and time",
         CellValue::date(CivilDateTime{CivilDate::fromFields(2024, 3, 1), TimeOfDay{12, 30, 5, 0}}),
         "2024-03-01T12:30:05", std::nullopt},
        {"time of day", CellValue::time(TimeOfDay{12, 0, 0, 0}), "0.5", decimalNumber("0.5")},
        {"two days", CellValue::duration(zedaridev::Duration::fromMilliseconds(172'800'000)), "2.0",
         decimalNumber("2")},
        {"one second", CellValue::duration(zedaridev::Duration::fromMilliseconds(1000)),
         "1.1574074074074073e-05", decimalNumber("1.1574074074074073e-05")},
        {"text of digits", CellValue::text("007"), "'007", std::nullopt},
        {"text that looks like a formula", CellValue::text("=A1"), "'=A1", std::nullopt},
        {"rich text",
         CellValue::richText(
             {{"ab", std::nullopt, std::nullopt}, {"cd", std::nullopt, std::nullopt}}),
         "'abcd", CellValue::text("abcd")},
        {"formula", CellValue::fromInputText("=SUM(A1:B2)*2"), "=SUM(A1:B2)*2", std::nullopt},
        {"error", CellValue::error("#N/A"), "#N/A", CellValue::text("#N/A")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string input = tavelle::cellInputText(c.value);
        EXPECT_EQ(input, c.input);
        const std::optional<CellValue> read =
            excelengine::classifyCellInput(input, /*treatAsText=*/false);
        // Ends the test here if the input was not classified, since the next line dereferences the
        // result.
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(*read, c.readBack.value_or(c.value));
    }
}

} // namespace
} // namespace cellInputTextTest
