/*
 * Translates summary functions to and from their file words, gives their caption words and hashes
 * data fields. Both word tables are indexed by the number of the Function case, so a new or moved
 * case needs the same change in each table and in allFunctions.
 */
#include "ZedarIdev/features/PivotDataField.h"

#include "ZedarIdev/support/EnumText.h"
#include "ZedarIdev/support/FieldHash.h"

namespace zedaridev {

namespace {
// In the order of Function: countNums is case 6 and finds "countNums" here and "Count Numbers" in
// `captions`.
constexpr std::array<std::string_view, 11> rawValues = {"sum",     "count",   "average",   "max",
                                                        "min",     "product", "countNums", "stdDev",
                                                        "stdDevp", "var",     "varp"};
constexpr std::array<std::string_view, 11> captions = {
    "Sum",           "Count",  "Average", "Max", "Min", "Product",
    "Count Numbers", "StdDev", "StdDevp", "Var", "Varp"};
} // namespace

std::string_view PivotDataField::toString(Function function) noexcept {
    return rawValues[static_cast<std::size_t>(function)];
}

std::optional<PivotDataField::Function>
PivotDataField::functionFromString(std::string_view text) noexcept {
    return fromRawText<Function>(rawValues, text);
}

std::string_view PivotDataField::displayName(Function function) noexcept {
    return captions[static_cast<std::size_t>(function)];
}

// The function is hashed as its file word, not as its case number.
void PivotDataField::hashInto(Hasher &hasher) const {
    feedFields(hasher, name, field, toString(function), numberFormatID, showDataAs, baseField,
               baseItem, otherAttributes, fragments);
}

} // namespace zedaridev
