#pragma once

#include "ZedarIdev/cells/CellValue.h"
#include "ZedarIdev/cells/CivilDateTime.h"
#include "ZedarIdev/cells/DateEpoch.h"
#include "ZedarIdev/support/Decimal.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace excelengine {

/// Turns a cell value and a number-format code into the text (and text colour) a cell shows.
///
/// A code is never compiled: each rendering reads the code text through the same passes (split
/// into sections, choose a section, strip brackets, clean literals) and hands the pieces to one
/// renderer: General, fixed point, scientific, fraction, date pattern or elapsed time. Every
/// function is pure and independent of the process locale, except that `displayText` and
/// `fittingText` keep a process-wide cache of their results (at most 50,000 entries, emptied
/// whole when full) behind its own lock; rendering itself runs outside that lock, so any thread
/// may call any function.
/// Nothing here throws on a malformed code: unclosed quotes and brackets, unparsable conditions
/// and the empty code all give a text.
///
/// All scanning is by user-perceived character, so a mark after "_" or "\" is consumed with the
/// character it modifies.
class ExcelFormulaTextFormatter {
public:
    ExcelFormulaTextFormatter() = delete;

    /// The section of a code that applies to a number, and whether the number is to be written
    /// without its sign (true only when the negative section was chosen for a negative number).
    struct SectionChoice {
        std::string section;
        bool absolute = false;

        friend bool operator==(const SectionChoice &, const SectionChoice &) = default;
    };

    /// The text a cell shows: empty for no value, an error's code, a formula's cached value (empty
    /// without one), "TRUE"/"FALSE" for a Boolean whatever the code, a text unchanged under a code
    /// without ";" or "@", and everything else rendered under `format` in `epoch` (numbers under
    /// a date code read as serial days, `pastCalendarText` past the calendar). Cached per
    /// value, code and epoch.
    static std::string displayText(const std::optional<zedaridev::CellValue> &value,
                                   std::string_view format, const zedaridev::DateEpoch &epoch);

    /// A cell's text for a painter that knows the cell's width.
    struct FittingText {
        std::string text;
        /// `text` is the widest General text of a number, which the painter may replace by a
        /// shorter one of `fittedGeneralText` where it does not fit.
        bool general = false;

        friend bool operator==(const FittingText &, const FittingText &) = default;
    };

    /// The text of `displayText`, except that an integer or number value that shows through
    /// General gets its widest General text (`fittedGeneralText` accepting every text) with
    /// `general` set. Cached beside `displayText`'s results, per value, code and epoch.
    static FittingText fittingText(const std::optional<zedaridev::CellValue> &value,
                                   std::string_view format, const zedaridev::DateEpoch &epoch);

    /// The six hexadecimal digits of the colour named in brackets ([Red], [Blue], ...) in the
    /// section that applies to the value: for a text the section `textSection` shows it with
    /// ("t" under "0;0;0;[Red]@" is red); a date, time or length of time takes its serial
    /// number's in `epoch` ("[Red]yyyy-mm-dd" is red). None for Booleans and errors, a text
    /// under a code without a text section, numbers under a code of one text section
    /// ("[Red]@"), codes without a known colour name, and other colour forms ([Color10]).
    /// When a section names two colours the first one written wins.
    [[nodiscard]] static std::optional<std::string>
    color(const std::optional<zedaridev::CellValue> &value, std::string_view format,
          const zedaridev::DateEpoch &epoch);

    // The passes over a code.

    /// The sections of a code, split at every ";" outside quotes and not escaped by "\"; quotes
    /// and backslashes stay in the texts. Always at least one section: the empty code gives one
    /// empty section and a code ending in ";" an empty last one.
    static std::vector<std::string> splitSections(std::string_view code);

    /// The section for `x`: the first whose leading bracket holds a condition ([>=10], [<>0],
    /// ...) that `x` meets, `absolute` when it is the second section or one only negative
    /// numbers meet ([<0], [<=0]). When the first section's condition fails, a second section
    /// without a condition takes the negative numbers (`absolute`) if a third follows and
    /// everything otherwise, a third what the first two leave (negative numbers `absolute`),
    /// and "General" stands for a code that leaves nothing to show them ([<0]0 for 5).
    /// Without a condition in the first section: the second for a negative `x` (`absolute`),
    /// the third for zero when there are three or more, else the first.
    static SectionChoice selectSection(std::string_view code, double x);

    /// The text without bracketed parts: a currency bracket [$€-407] leaves its symbol as
    /// escaped literal text ("\€"), elapsed-time units ([h], [mm], [ss], ...) stay as written,
    /// everything else (colours, conditions, locale codes) goes, as does an unclosed bracket.
    static std::string stripBrackets(std::string_view text);

    /// The literal text shown for `text`: quotes and backslashes removed (the character after a
    /// backslash kept), "_" and "*" removed with the character after each.
    static std::string cleanLiteral(std::string_view text);

    /// The text without its quoted parts (quotes included) and without escaped characters
    /// (backslash included).
    static std::string removeQuotedText(std::string_view text);

    // The renderers.

    /// A number under a code: General, fixed point with grouping, percent and scaling commas
    /// (after the last placeholder or the last integer one: #,.#, reads 1234567 as 1.2),
    /// scientific (engineering form for "##0.0E+0") or a fraction, with the prefix and suffix
    /// literal text of the chosen section. A section without digit placeholders shows only its
    /// literal text. In fixed point an integer part of "#" alone, or none (".00"), drops a zero
    /// (0.5 under #.## reads .5, 0 under # reads as nothing, 12.34 under .000 reads 12.340), and
    /// a point among the placeholders stays after integer digits (5 under #.## reads 5.); "?"
    /// counts as a digit but pads only in fractions. "@", and any code of one text section
    /// ("[Red]@"), show the plain decimal text at 15 significant digits (123456789012).
    static std::string formatNumber(const zedaridev::Decimal &value, std::string_view code);

    /// The value as the fraction `core` writes: a whole part when the code has placeholders before
    /// the numerator's ("# ?/?" reads 5.5 as 5 1/2, "?/?" as 11/2), the literal text between the
    /// parts, and a written denominator ("# ?/4") or the best one its placeholders allow (9, 99
    /// or 999). Each placeholder the digits leave over shows a zero for "0", a space for "?",
    /// nothing for "#"; a zero whole part takes the text after it along, or leaves it as spaces
    /// beside a "?", and a fraction that rounds to nothing leaves its room in spaces where the
    /// code has a "?" ("5    "). Values that are not finite as a double or of 2^63 or more,
    /// and a core without a fraction, give the exact decimal text.
    static std::string formatFraction(const zedaridev::Decimal &value, std::string_view core);

    /// A date and time under the first section of a code (y, m, d, h, s, AM/PM, A/P in the
    /// code's case), with English month and weekday names; an m run is minutes after an hour
    /// and before a second, whatever lies between ("HHMM", "hh mm", "mmss.0"), and after a
    /// second unless a day or year follows; "ss.00" shows the second to that many decimals,
    /// rounded half up and carried into the minute, hour and day. Fields out of their ranges give
    /// "yyyy-mm-dd hh:mm:ss".
    static std::string formatDateTime(const zedaridev::CivilDateTime &value,
                                      std::string_view code);

    /// A length of time in seconds under the section of an elapsed code that applies to it,
    /// each unit where the code writes it, with its literal text: the bracketed unit ([h],
    /// [mm], [ss], ...) as a total count at least as wide as the bracket, the other units within
    /// the next larger one ("[h] \"h\"" reads 61 days as 1464 h, "[h]:ss" half a day as 12:00,
    /// "-[h]:mm" as -12:00). Without a bracket the largest unit written counts in total, and a
    /// code without units reads as [h]:mm:ss. Rounded half away from zero to whole seconds, or
    /// to the decimals that zeros after the seconds ask for ("[s].0", "ss.000"); "#NUM!" when
    /// not finite or of 2^63 seconds or more. A day ("d [h]:mm") is the day of the month of the
    /// serial that the whole days make in `epoch`, as a date code shows it, and the hours beside
    /// it count within the day unless bracketed. With AM/PM or A/P (in the code's case) twelve
    /// hours come off an hour count of twelve or more, and none reads 12 ("[h]:mm AM/PM" reads
    /// 0.75 days as 6:00 PM).
    static std::string formatElapsed(std::string_view code, double seconds,
                                     const zedaridev::DateEpoch &epoch =
                                         zedaridev::DateEpoch::system1900());

    /// A text under a code: the fourth section, or with fewer sections the first that has an
    /// "@" outside quotes, its literal text kept and every such "@" replaced by the text
    /// ("\"<\"@\">\"" reads xyz as <xyz>); the text itself when there is no such section.
    static std::string textSection(std::string_view text, std::string_view code);

    /// A number as a standard-width cell shows it under General: at most 11 characters besides
    /// a minus sign, from 15 significant digits rounded half away from zero; plain from 1E-4
    /// (or smaller when the plain text fits) to below 1E+11, otherwise scientific with six
    /// significant digits at most (1.23457E+11, 1E-05).
    static std::string generalText(const zedaridev::Decimal &value);

    /// A number as a cell of known width shows it under General: the first text, widest first,
    /// that `fits` accepts. The number is rounded half away from zero to 15 significant digits
    /// and then offered plain (when it has 15 integer digits at most and is not below 1E-4) with
    /// one decimal fewer each time, down to its first significant digit, and then in exponent
    /// form with 15 significant digits down to one (1.23E+13, 1E-20); trailing zeros of the
    /// fraction are dropped and no text is offered twice. A General section of a longer code
    /// adds its literal text around each (and its sign rule). None when the number does not
    /// show through General (fixed-point, scientific, fraction, date and elapsed-time codes,
    /// "@") or when nothing fits. Pass a `fits` that accepts everything for the widest text.
    [[nodiscard]] static std::optional<std::string>
    fittedGeneralText(const zedaridev::Decimal &value, std::string_view code,
                      const std::function<bool(std::string_view)> &fits);

    /// The text of a date past the calendar's last day (31 December 9999), and of a number under
    /// a date or time code whose day lies past it or 3,000,000 days or more either way of the
    /// epoch, or of 2^63 seconds or more under an elapsed-time code: hashes, as a cell too
    /// narrow for its number shows. A painter fills the cell's width with hashes for it.
    static constexpr std::string_view pastCalendarText = "###########";

    /// True for a value a date or time code cannot show: a date past the calendar's last day; an
    /// integer or number under a date or time code whose day lies past it in `epoch` (2958466,
    /// 1 January 10000 in the 1900 system, and later) or 3,000,000 days or more either way of the
    /// epoch (its display text is `pastCalendarText`); or one of 2^63 seconds or more under an
    /// elapsed-time code (see `formatElapsed`). TEXT gives an error for it rather than a text.
    [[nodiscard]] static bool isPastRange(const zedaridev::CellValue &value,
                                          std::string_view format,
                                          const zedaridev::DateEpoch &epoch);

    /// Entries now held by the display cache (for diagnostics and tests).
    static std::size_t displayCacheCount();

    /// The most entries the display cache holds before it is emptied.
    static constexpr std::size_t displayCacheCapacity = 50'000;
};

} // namespace excelengine
