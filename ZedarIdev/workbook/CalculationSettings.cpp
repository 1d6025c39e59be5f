/*
 * Turns calculation settings into text and hashes: mode names, sentences on how two sets of
 * settings differ, and a hash over the fields. The yes/no differences are table driven, each row
 * pairing a member pointer with its wording, and one helper compares the field and builds the
 * sentence. The optional year and iteration limits are handled separately, because an absent value
 * needs its own rule. The comparison is directional: the object itself is "here" and the argument
 * is "there", so swapping them can change which sentences appear.
 */
#include "ZedarIdev/workbook/CalculationSettings.h"

#include "ZedarIdev/support/NumberText.h"
#include "ZedarIdev/support/EnumText.h"

namespace zedaridev {

namespace {

// Indexed by the enumerator's numeric value, so the order has to match CalcMode; a new mode needs
// its name at the same position.
constexpr std::array<std::string_view, 3> calcModeNames = {"auto", "autoNoTable", "manual"};

struct Phrasing {
    // A member pointer lets one row read the same field from both settings objects.
    bool CalculationSettings::*field;
    std::string_view subject;
    std::string_view whenTrue;
    std::string_view whenFalse;
};

// Rows are visited in order, so this is also the order of the sentences. Every phrase has to read
// on from its subject and fit before both "here" and "there".
constexpr Phrasing booleanPhrasings[] = {
    {&CalculationSettings::caseSensitive, "a text comparison", "tells upper from lower case",
     "ignores case"},
    {&CalculationSettings::precisionAsShown, "arithmetic", "uses the number as displayed",
     "uses the number as stored"},
    {&CalculationSettings::searchCriteriaMustApplyToWholeCell, "a search condition",
     "has to match the whole cell", "may match part of a cell"},
    {&CalculationSettings::usesRegularExpressions, "a search condition", "is a regular expression",
     "is not a regular expression"},
    {&CalculationSettings::usesWildcards, "a search condition", "uses * and ? as wildcards",
     "takes * and ? literally"},
};

constexpr Phrasing iterationPhrasing = {&CalculationSettings::iterationEnabled,
                                        "a circular reference", "is iterated",
                                        "is reported as an error"};

// Adds nothing when both sides agree. With caseSensitive true here and false there, the sentence
// is "a text comparison tells upper from lower case here, and ignores case there".
void describe(std::vector<std::string> &sentences, const Phrasing &phrasing,
              const CalculationSettings &here, const CalculationSettings &there) {
    const bool mine = here.*phrasing.field;
    const bool theirs = there.*phrasing.field;
    if (mine == theirs)
        return;
    std::string sentence(phrasing.subject);
    sentence += ' ';
    sentence += mine ? phrasing.whenTrue : phrasing.whenFalse;
    sentence += " here, and ";
    sentence += theirs ? phrasing.whenTrue : phrasing.whenFalse;
    sentence += " there";
    sentences.push_back(std::move(sentence));
}

} // namespace

std::string_view CalculationSettings::toString(CalcMode mode) noexcept {
    return calcModeNames[static_cast<std::size_t>(mode)];
}

std::optional<CalculationSettings::CalcMode>
CalculationSettings::calcModeFromString(std::string_view text) noexcept {
    return fromRawText<CalcMode>(calcModeNames, text);
}

const CalculationSettings &CalculationSettings::standard() {
    // Built once on first use and shared by all callers afterwards. Because nullYear is set, this
    // object is not equal to a default-constructed one, so isDefault() is false for it.
    static const CalculationSettings settings = [] {
        CalculationSettings value;
        value.nullYear = 1930;
        return value;
    }();
    return settings;
}

std::vector<std::string>
CalculationSettings::describeChanges(const CalculationSettings &other) const {
    std::vector<std::string> sentences;
    for (const Phrasing &phrasing : booleanPhrasings)
        describe(sentences, phrasing, *this, other);
    // An absent year here says nothing, while an absent year there counts as 1930. So 1950 against
    // none is described as 1950 here and 1930 there, 1930 against none gives no sentence, and none
    // against 1950 gives none either.
    if (nullYear) {
        const std::int64_t theirs = other.nullYear.value_or(1930);
        if (*nullYear != theirs)
            sentences.push_back("a two-digit year starts its hundred years at "
                                + std::to_string(*nullYear) + " here, and at "
                                + std::to_string(theirs) + " there");
    }
    describe(sentences, iterationPhrasing, *this, other);
    // The limits matter only where circular references are iterated, so they are left out when
    // neither side iterates. If just one side does, they are still compared.
    if (!iterationEnabled && !other.iterationEnabled)
        return sentences;
    // Only a limit set here is worded: 100 steps against none or against 50 gives a sentence, but
    // none against 100 does not.
    if (iterationSteps && (!other.iterationSteps || *other.iterationSteps != *iterationSteps))
        sentences.push_back("the iteration stops after " + std::to_string(*iterationSteps)
                            + " step(s) here");
    // A NaN never equals anything, so a NaN limit is always described.
    if (iterationMaximumDifference
        && (!other.iterationMaximumDifference
            || !(*other.iterationMaximumDifference == *iterationMaximumDifference)))
        sentences.push_back("the iteration stops when a step moves every value less than "
                            + shortestDoubleText(*iterationMaximumDifference) + " here");
    return sentences;
}

} // namespace zedaridev

std::size_t std::hash<zedaridev::CalculationSettings>::operator()(
    const zedaridev::CalculationSettings &settings) const noexcept {
    zedaridev::Hasher hasher;
    // Covers every field that operator== compares, including automaticFindLabels, which is never
    // described. For an optional, the presence flag goes in before the value, so an absent year
    // and a present one feed different sequences.
    hasher.add(settings.caseSensitive)
        .add(settings.precisionAsShown)
        .add(settings.searchCriteriaMustApplyToWholeCell)
        .add(settings.automaticFindLabels)
        .add(settings.usesRegularExpressions)
        .add(settings.usesWildcards)
        .add(settings.nullYear.has_value());
    if (settings.nullYear)
        hasher.add(*settings.nullYear);
    hasher.add(settings.iterationEnabled).add(settings.iterationSteps.has_value());
    if (settings.iterationSteps)
        hasher.add(*settings.iterationSteps);
    hasher.add(settings.iterationMaximumDifference.has_value());
    if (settings.iterationMaximumDifference)
        hasher.add(*settings.iterationMaximumDifference);
    hasher.add(settings.calcMode.has_value());
    // The mode is hashed by its name rather than its number, so its contribution follows the text
    // in calcModeNames.
    if (settings.calcMode)
        hasher.add(zedaridev::CalculationSettings::toString(*settings.calcMode));
    return hasher.value();
}
