/*
 * Works out which other format, if one exists, to propose after a lossy write, and hashes write
 * results. makeSuggestion first decides whether the losses deserve a proposal, then picks a format
 * from the dropped warnings, and finally counts over all warnings what that format would keep.
 */
#include "ZedarIdev/codec/WriteResult.h"

#include "ZedarIdev/support/FieldHash.h"
#include "ZedarIdev/support/NumberText.h"

#include <algorithm>

namespace zedaridev {

namespace {

std::string asciiUpperCased(std::string_view text) {
    std::string result(text);
    for (char &c : result)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return result;
}

} // namespace

std::optional<WriteResult::Suggestion>
WriteResult::makeSuggestion(std::span<const ConversionWarning> warnings, SheetFormat target,
                            const WriteOptions &options) {
    using Kind = ConversionWarning::Kind;
    using Subject = ConversionWarning::Subject;
    // Holds pointers into the caller's span, used only during this call.
    std::vector<const ConversionWarning *> dropped;
    for (const ConversionWarning &warning : warnings)
        if (warning.kind == Kind::dropped)
            dropped.push_back(&warning);

    const auto count = static_cast<std::int64_t>(warnings.size());
    // The count covers all warnings, not just dropped ones. With a threshold of 10, ten warnings
    // pass at once, while three need a dropped one without a location; with nothing dropped,
    // none_of is true and no suggestion is made.
    if (count < options.suggestionThreshold
        && std::none_of(dropped.begin(), dropped.end(),
                        [](const ConversionWarning *w) { return !w->location; }))
        return std::nullopt;

    const auto droppedWith = [&](Subject subject) {
        return [subject](const ConversionWarning *w) { return w->subject == subject; };
    };
    // Macros are tested first and win over tables. The emptiness test matters because all_of holds
    // for an empty list, which would otherwise propose numbers with nothing dropped.
    SheetFormat proposal = SheetFormat::xlsx;
    if (std::any_of(dropped.begin(), dropped.end(), droppedWith(Subject::macros)))
        proposal = SheetFormat::xlsm;
    else if (!dropped.empty()
             && std::all_of(dropped.begin(), dropped.end(), droppedWith(Subject::tables)))
        proposal = SheetFormat::numbers;
    if (proposal == target)
        return std::nullopt;

    // A numbers package keeps tables and nothing else this library reports; the other
    // proposals keep everything but the tables.
    const bool keepsTables = proposal == SheetFormat::numbers;
    const auto kept = std::count_if(warnings.begin(), warnings.end(), [&](const auto &w) {
        return (w.subject == Subject::tables) == keepsTables;
    });
    // Happens, for example, when ten warnings all concern tables but none is a dropped one: the
    // proposal is xlsx, which keeps none of them.
    if (kept == 0)
        return std::nullopt;

    // Four kept losses on a csv write with an xlsx proposal read "4 element(s) cannot be
    // represented in CSV; writing XLSX would keep them."
    std::string message = integerText(kept);
    message += " element(s) cannot be represented in ";
    message += asciiUpperCased(toString(target));
    message += "; writing ";
    message += asciiUpperCased(toString(proposal));
    message += " would keep them.";
    return Suggestion{proposal, std::move(message)};
}

} // namespace zedaridev

std::size_t
std::hash<zedaridev::WriteResult>::operator()(const zedaridev::WriteResult &result) const noexcept {
    zedaridev::Hasher hasher;
    zedaridev::feedFields(hasher, result.data, result.warnings, result.suggestion);
    return hasher.value();
}
