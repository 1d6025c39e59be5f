// Renders values under arbitrary number-format codes, checking that nothing crashes or hangs and
// that every text produced from valid UTF-8 is valid UTF-8.
#include "ExcelEngine/numberformat/ExcelFormulaTextFormatter.h"
#include "ZedarIdev/fuzz/FuzzRequire.h"
#include "ZedarIdev/support/Unicode.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

using excelengine::ExcelFormulaTextFormatter;
using namespace zedaridev;

namespace {

using fuzzsupport::require;

void check(const std::string &text) { require(isValidUTF8(text)); }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    // Repairing the input first means the code is valid UTF-8, so a text that fails the check was
    // broken by the formatter and not by the fuzzer's bytes.
    const std::string code = repairedUTF8(std::string_view(reinterpret_cast<const char *>(data), size));
    // Zero, both signs and extreme sizes; 1E+400 lies past the range of a double, and 45000.75
    // read as a 1900-system date is 15 March 2023, 18:00.
    static const std::array<const char *, 8> numbers = {
        "0", "-1234.5678", "0.000123", "1E+300", "-1E-300", "45000.75", "99999999999.5", "1E+400"};
    for (const char *number : numbers) {
        // The result is dereferenced unchecked, so each entry of the list must be a text that
        // parses.
        const Decimal value = *Decimal::parse(number);
        check(ExcelFormulaTextFormatter::formatNumber(value, code));
        check(ExcelFormulaTextFormatter::formatFraction(value, code));
        check(ExcelFormulaTextFormatter::displayText(CellValue::number(value), code,
                                                     DateEpoch::system1900()));
        (void)ExcelFormulaTextFormatter::color(CellValue::number(value), code,
                                              DateEpoch::system1900());
    }
    // A leap day just before midnight: rounding the time up would have to carry into 1 March.
    const CivilDateTime moment{CivilDate::fromFields(2024, 2, 29), TimeOfDay{23, 59, 59, 999}};
    check(ExcelFormulaTextFormatter::formatDateTime(moment, code));
    check(ExcelFormulaTextFormatter::formatElapsed(code, -86'399.5));
    check(ExcelFormulaTextFormatter::textSection("t\u00e9xt", code));
    for (const std::string &section : ExcelFormulaTextFormatter::splitSections(code)) {
        // Checked before further use, so a cut inside a multi-byte character shows up here.
        check(section);
        check(ExcelFormulaTextFormatter::cleanLiteral(ExcelFormulaTextFormatter::stripBrackets(section)));
        check(ExcelFormulaTextFormatter::removeQuotedText(section));
    }
    return 0;
}
