#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace zedaridev {

/// What the model knows about number-format codes without rendering values through them: the
/// codes it names, the built-in formats by number, and the tests that classify a code (date or
/// time, elapsed time, percentage, temporal kind).
///
/// Codes are the spreadsheet format-code language ("0.00", "yyyy-mm-dd", "[h]:mm:ss",
/// "#,##0_);[Red](#,##0)"). Nothing here fails: every test answers for any text.
class NumberFormat {
public:
    NumberFormat() = delete;

    /// The temporal kind a code shows; raw texts "date", "time" and "datetime".
    enum class Kind { date, time, datetime };
    static constexpr std::array<Kind, 3> allKinds = {Kind::date, Kind::time, Kind::datetime};

    static constexpr std::string_view general = "General";
    static constexpr std::string_view text = "@";
    static constexpr std::string_view integer = "0";
    static constexpr std::string_view decimal = "0.00";
    static constexpr std::string_view thousands = "#,##0";
    static constexpr std::string_view thousandsDecimal = "#,##0.00";
    static constexpr std::string_view percent = "0%";
    static constexpr std::string_view percentDecimal = "0.00%";
    static constexpr std::string_view scientific = "0.00E+00";
    static constexpr std::string_view date = "yyyy-mm-dd";
    static constexpr std::string_view dateTime = "yyyy-mm-dd h:mm:ss";
    static constexpr std::string_view shortTime = "h:mm";
    static constexpr std::string_view time = "h:mm:ss";
    static constexpr std::string_view shortTime12Hour = "h:mm AM/PM";
    static constexpr std::string_view time12Hour = "h:mm:ss AM/PM";
    static constexpr std::string_view minutesSeconds = "mm:ss";
    static constexpr std::string_view duration = "[hh]:mm:ss";

    /// Numbers below this are reserved for built-in formats; custom formats count up from it.
    static constexpr std::int64_t firstCustomID = 164;

    /// The built-in formats by number: 0 to 22, 27 to 58 (55 entries). Built once.
    static const std::map<std::int64_t, std::string_view> &builtinFormats();
    /// Code back to number. Where several locale-dependent numbers share one code, the smallest
    /// of them is kept. Built once.
    static const std::map<std::string_view, std::int64_t> &builtinIDs();
    /// The numbers whose code depends on the locale: 27 to 36 and 50 to 58. A writer never
    /// gives one of them to a code; such a code is written as a custom format. Built once.
    static const std::set<std::int64_t> &localeDependentIDs();

    /// The code of built-in format `id`; none for 23 to 26, negative numbers and above 58.
    [[nodiscard]] static std::optional<std::string_view> builtinCode(std::int64_t id);
    /// The number of a built-in code, matched exactly and case-sensitively.
    [[nodiscard]] static std::optional<std::int64_t> builtinID(std::string_view code);
    static bool isBuiltin(std::string_view code) { return builtinID(code).has_value(); }

    /// True when the first section (the text before the first ";", quoting ignored) shows a
    /// date or time part: once quoted text and brackets other than elapsed-time units are
    /// removed, some d, m, h, y or s (either case) is at the start or follows a character other
    /// than "_" or a backslash.
    static bool isDateFormat(std::string_view code);
    /// True when the first section holds an elapsed-time unit: [h], [hh], [m], [mm], [s] or
    /// [ss] in any letter case. Quoted text is not skipped.
    static bool isElapsedTimeFormat(std::string_view code);
    /// True when any section shows "%" outside quoted text and brackets.
    static bool isPercentFormat(std::string_view code);
    /// For a date format: datetime when the whole code holds a lower-case d or y and a
    /// lower-case h or s, date with only the former, otherwise time. None for other codes.
    [[nodiscard]] static std::optional<Kind> temporalKind(std::string_view code);
    /// The code without its literal parts: quoted text and bracketed parts are dropped, except
    /// the elapsed-time brackets ([h], [hh], [m], [mm], [s], [ss], any case), which stay as
    /// written. An unterminated quote or bracket keeps the rest of the text from it on.
    static std::string strippingLiterals(std::string_view code);

    [[nodiscard]] static std::optional<Kind> kindFromString(std::string_view text) noexcept;
};

std::string_view toString(NumberFormat::Kind kind) noexcept;

} // namespace zedaridev
