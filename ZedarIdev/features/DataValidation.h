#pragma once

#include "ZedarIdev/cells/MultiCellRange.h"
#include "ZedarIdev/support/Hash.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zedaridev {

/// What may be entered in a set of cells and what the user is told. A plain record: nothing is
/// checked against cell values here. List validations keep their items in `formula1` as one
/// quoted, comma-separated text, which `listFormula` builds and `listItems` reads back.
struct DataValidation {
    /// Raw text equals the case name.
    enum class Kind : std::uint8_t { none, whole, decimal, list, date, time, textLength, custom };
    static constexpr std::array<Kind, 8> allKinds = {Kind::none,       Kind::whole, Kind::decimal,
                                                     Kind::list,       Kind::date,  Kind::time,
                                                     Kind::textLength, Kind::custom};
    /// How an invalid entry is answered; raw text equals the case name.
    enum class ErrorStyle : std::uint8_t { stop, warning, information };
    static constexpr std::array<ErrorStyle, 3> allErrorStyles = {
        ErrorStyle::stop, ErrorStyle::warning, ErrorStyle::information};
    /// Raw text equals the case name.
    enum class Operator : std::uint8_t {
        between,
        notBetween,
        equal,
        notEqual,
        lessThan,
        lessThanOrEqual,
        greaterThan,
        greaterThanOrEqual,
    };
    static constexpr std::array<Operator, 8> allOperators = {
        Operator::between,     Operator::notBetween,        Operator::equal,
        Operator::notEqual,    Operator::lessThan,          Operator::lessThanOrEqual,
        Operator::greaterThan, Operator::greaterThanOrEqual};

    /// The most user-perceived characters the items of a list formula may take together,
    /// commas included, the enclosing quotes not counted. Longer lists do not open in other
    /// spreadsheet programs.
    static constexpr std::size_t maximumListLength = 255;

    Kind kind;
    MultiCellRange ranges;
    /// The first formula or value; for a list, the list formula.
    std::optional<std::string> formula1;
    /// The second formula, for `between` and `notBetween`.
    std::optional<std::string> formula2;
    /// The file's `operator`, which is a C++ keyword.
    std::optional<Operator> comparison;
    std::optional<ErrorStyle> errorStyle;
    bool allowsBlank;
    /// The in-cell drop-down of a list is not offered.
    bool hidesDropDown;
    bool showsInputMessage;
    bool showsErrorMessage;
    std::optional<std::string> errorTitle;
    std::optional<std::string> error;
    std::optional<std::string> promptTitle;
    std::optional<std::string> prompt;
    /// The input-method mode as the file names it; any text is kept.
    std::optional<std::string> imeMode;

    /// Every field in declaration order.
    DataValidation(Kind kind, MultiCellRange ranges, std::optional<std::string> formula1,
                   std::optional<std::string> formula2, std::optional<Operator> comparison,
                   std::optional<ErrorStyle> errorStyle, bool allowsBlank, bool hidesDropDown,
                   bool showsInputMessage, bool showsErrorMessage,
                   std::optional<std::string> errorTitle, std::optional<std::string> error,
                   std::optional<std::string> promptTitle, std::optional<std::string> prompt,
                   std::optional<std::string> imeMode);

    /// A list validation over `formula` as given: error style `stop` when the error message is
    /// shown, else none; no second formula, operator, messages or input mode; drop-down offered,
    /// no input message.
    static DataValidation list(std::string formula, MultiCellRange ranges, bool allowsBlank,
                               bool showsErrorMessage);
    /// The same over listFormula(items); nothing when that gives nothing.
    [[nodiscard]] static std::optional<DataValidation> list(const std::vector<std::string> &items,
                                                            MultiCellRange ranges, bool allowsBlank,
                                                            bool showsErrorMessage);

    /// The items joined by commas, in order and unchanged, between double quotes. Nothing for
    /// no items, for an item holding a comma or a double quote (the formula has no way to
    /// escape either), and when the joined text is longer than `maximumListLength` characters
    /// as a user counts them (grapheme clusters, not bytes or code points).
    [[nodiscard]] static std::optional<std::string>
    listFormula(const std::vector<std::string> &items);

    /// The items of a literal list: `formula1` of a `list` validation, at least two characters
    /// long between double quotes, split at every comma. Empty pieces stay, nothing is trimmed
    /// and doubled quotes stay doubled. Nothing for any other kind or formula (a range, say).
    [[nodiscard]] std::optional<std::vector<std::string>> listItems() const;

    [[nodiscard]] static std::optional<Kind> kindFromString(std::string_view text) noexcept;
    [[nodiscard]] static std::optional<ErrorStyle>
    errorStyleFromString(std::string_view text) noexcept;
    [[nodiscard]] static std::optional<Operator> operatorFromString(std::string_view text) noexcept;

    void hashInto(Hasher &hasher) const;

    /// Every field; ranges as sets, texts as Unicode text.
    friend bool operator==(const DataValidation &a, const DataValidation &b);
};

/// The settings of a sheet's validations as a whole: the input prompts turned off, and where
/// the prompt window was last placed (in pixels from the sheet's top left).
struct DataValidationSettings {
    bool disablePrompts = false;
    std::optional<std::int64_t> xWindow;
    std::optional<std::int64_t> yWindow;

    friend bool operator==(const DataValidationSettings &,
                           const DataValidationSettings &) = default;
};

std::string_view toString(DataValidation::Kind kind) noexcept;
std::string_view toString(DataValidation::ErrorStyle style) noexcept;
std::string_view toString(DataValidation::Operator comparison) noexcept;

} // namespace zedaridev

template <>
struct std::hash<zedaridev::DataValidation> : zedaridev::HashByHashInto<zedaridev::DataValidation> {
};
