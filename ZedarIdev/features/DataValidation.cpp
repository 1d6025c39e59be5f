/*
 * Builds data-validation rules, converts between a list of items and the quoted formula that
 * stores it, and gives the rules their raw texts, hash and equality. Items travel through
 * listFormula, which joins them or refuses, into the `list` overload that takes a formula;
 * listItems splits such a formula again. Refusal shows as an absent optional, so callers must test
 * the result before using it. The hash and the equality cover the same fields and have to stay in
 * step.
 */
#include "ZedarIdev/features/DataValidation.h"

#include "ZedarIdev/features/detail/FeatureFields.h"
#include "ZedarIdev/support/EnumText.h"
#include "ZedarIdev/support/FieldHash.h"
#include "ZedarIdev/support/Unicode.h"

namespace zedaridev {

namespace {

constexpr std::array<std::string_view, 8> validationKindTexts = {
    "none", "whole", "decimal", "list", "date", "time", "textLength", "custom"};
constexpr std::array<std::string_view, 3> errorStyleTexts = {"stop", "warning", "information"};
constexpr std::array<std::string_view, 8> validationOperatorTexts = {
    "between",  "notBetween",      "equal",       "notEqual",
    "lessThan", "lessThanOrEqual", "greaterThan", "greaterThanOrEqual"};

// True when `text` has more than `limit` grapheme clusters; stops counting past the limit, so a
// huge list costs no more than its first few hundred characters.
bool hasMoreCharactersThan(std::string_view text, std::size_t limit) {
    if (text.size() <= limit)
        return false; // a cluster takes at least one byte
    GraphemeIterator characters(text);
    std::size_t count = 0;
    // The answer turns true at cluster `limit` + 1, so a text of exactly `limit` clusters is still
    // within it. With a limit of 3, "abcd" gives true at the fourth cluster, while two clusters
    // spread over six bytes run to the end and give false.
    while (characters.next())
        if (++count > limit)
            return true;
    return false;
}

} // namespace

// Stores every argument as given; no combination of kind, formulas and operator is rejected here.
DataValidation::DataValidation(
    Kind kind, MultiCellRange ranges, std::optional<std::string> formula1,
    std::optional<std::string> formula2, std::optional<Operator> comparison,
    std::optional<ErrorStyle> errorStyle, bool allowsBlank, bool hidesDropDown,
    bool showsInputMessage, bool showsErrorMessage, std::optional<std::string> errorTitle,
    std::optional<std::string> error, std::optional<std::string> promptTitle,
    std::optional<std::string> prompt, std::optional<std::string> imeMode)
    : kind(kind)
    , ranges(std::move(ranges))
    , formula1(std::move(formula1))
    , formula2(std::move(formula2))
    , comparison(comparison)
    , errorStyle(errorStyle)
    , allowsBlank(allowsBlank)
    , hidesDropDown(hidesDropDown)
    , showsInputMessage(showsInputMessage)
    , showsErrorMessage(showsErrorMessage)
    , errorTitle(std::move(errorTitle))
    , error(std::move(error))
    , promptTitle(std::move(promptTitle))
    , prompt(std::move(prompt))
    , imeMode(std::move(imeMode)) {}

// Takes the formula as it stands, without adding quotes or checking length. The error style is
// `stop` when error messages are shown and absent otherwise.
DataValidation DataValidation::list(std::string formula, MultiCellRange ranges, bool allowsBlank,
                                    bool showsErrorMessage) {
    return DataValidation(
        Kind::list, std::move(ranges), std::move(formula), std::nullopt, std::nullopt,
        showsErrorMessage ? std::optional(ErrorStyle::stop) : std::nullopt, allowsBlank,
        /*hidesDropDown=*/false, /*showsInputMessage=*/false, showsErrorMessage, std::nullopt,
        std::nullopt, std::nullopt, std::nullopt, std::nullopt);
}

// Gives none exactly when listFormula refuses the items; otherwise the quoted text goes to the
// overload above.
std::optional<DataValidation> DataValidation::list(const std::vector<std::string> &items,
                                                   MultiCellRange ranges, bool allowsBlank,
                                                   bool showsErrorMessage) {
    std::optional<std::string> formula = listFormula(items);
    if (!formula)
        return std::nullopt;
    return list(std::move(*formula), std::move(ranges), allowsBlank, showsErrorMessage);
}

std::optional<std::string> DataValidation::listFormula(const std::vector<std::string> &items) {
    if (items.empty())
        return std::nullopt;
    std::string joined;
    for (std::size_t i = 0; i < items.size(); ++i) {
        // A comma inside an item would read back as two items, and a quote would end the literal
        // early, so either one refuses the whole list.
        if (items[i].find_first_of(",\"") != std::string::npos)
            return std::nullopt;
        if (i > 0)
            joined += ',';
        joined += items[i];
    }
    // Measured before the outer quotes are added, but with the separating commas: "ab" and "c"
    // join to "ab,c" and count as 4.
    if (hasMoreCharactersThan(joined, maximumListLength))
        return std::nullopt;
    return '"' + joined + '"';
}

// Reads back what listFormula writes: "a,b" in quotes gives a and b. A list formula not wrapped in
// quotes, such as a cell range, gives none. Items are neither trimmed nor unescaped.
std::optional<std::vector<std::string>> DataValidation::listItems() const {
    if (kind != Kind::list || !formula1)
        return std::nullopt;
    const std::string_view formula = *formula1;
    // The size test comes first because front() and back() need a non-empty text, and because a
    // lone quote would otherwise pass as both the opening and the closing one.
    if (formula.size() < 2 || formula.front() != '"' || formula.back() != '"')
        return std::nullopt;
    const std::string_view inner = formula.substr(1, formula.size() - 2);
    std::vector<std::string> items;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = inner.find(',', start);
        // Without a further comma, `comma - start` is a huge count, which substr cuts down to the
        // rest of the text. An empty literal therefore yields one empty item, not an empty list.
        items.emplace_back(inner.substr(start, comma - start));
        if (comma == std::string_view::npos)
            return items;
        // After a trailing comma this equals the size of `inner`, which substr still accepts, so
        // a, ends with an empty item.
        start = comma + 1;
    }
}

std::optional<DataValidation::Kind> DataValidation::kindFromString(std::string_view text) noexcept {
    return fromRawText<Kind>(validationKindTexts, text);
}

std::optional<DataValidation::ErrorStyle>
DataValidation::errorStyleFromString(std::string_view text) noexcept {
    return fromRawText<ErrorStyle>(errorStyleTexts, text);
}

std::optional<DataValidation::Operator>
DataValidation::operatorFromString(std::string_view text) noexcept {
    return fromRawText<Operator>(validationOperatorTexts, text);
}

std::string_view toString(DataValidation::Kind kind) noexcept {
    return rawText(validationKindTexts, kind);
}

std::string_view toString(DataValidation::ErrorStyle style) noexcept {
    return rawText(errorStyleTexts, style);
}

std::string_view toString(DataValidation::Operator comparison) noexcept {
    return rawText(validationOperatorTexts, comparison);
}

void DataValidation::hashInto(Hasher &hasher) const {
    using detail::rawTextOf;
    using detail::textHash;
    // Texts go in through textHash because equality compares them with sameText; feeding raw bytes
    // could give equal rules different hashes.
    feedFields(hasher, toString(kind), ranges, textHash(formula1), textHash(formula2),
               rawTextOf(comparison), rawTextOf(errorStyle), allowsBlank, hidesDropDown,
               showsInputMessage, showsErrorMessage, textHash(errorTitle), textHash(error),
               textHash(promptTitle), textHash(prompt), textHash(imeMode));
}

bool operator==(const DataValidation &a, const DataValidation &b) {
    using detail::sameText;
    // A field dropped from this comparison must leave hashInto too, or rules that compare equal
    // could hash differently.
    return a.kind == b.kind && a.ranges == b.ranges && sameText(a.formula1, b.formula1)
           && sameText(a.formula2, b.formula2) && a.comparison == b.comparison
           && a.errorStyle == b.errorStyle && a.allowsBlank == b.allowsBlank
           && a.hidesDropDown == b.hidesDropDown && a.showsInputMessage == b.showsInputMessage
           && a.showsErrorMessage == b.showsErrorMessage && sameText(a.errorTitle, b.errorTitle)
           && sameText(a.error, b.error) && sameText(a.promptTitle, b.promptTitle)
           && sameText(a.prompt, b.prompt) && sameText(a.imeMode, b.imeMode);
}

} // namespace zedaridev
