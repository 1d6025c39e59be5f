/*
 * Reads typed payloads out of a property's variant and feeds properties to a hasher. All the typed
 * getters share one template that yields a payload only when the variant holds the requested case,
 * so none of them converts. Hashing visits the variant and picks the payload member for the case
 * it holds.
 */
#include "ZedarIdev/workbook/CustomDocumentProperty.h"

namespace zedaridev {

namespace {

// Both template arguments are deduced from the member pointer: &Integer::integer gives Case =
// Integer and Payload = std::int64_t. std::get_if returns null for another case, which becomes
// nullopt, and the caller gets a copy of the payload.
template <typename Case, typename Payload>
std::optional<Payload> payloadOf(const CustomDocumentProperty::Value &value, Payload Case::*field) {
    if (const Case *held = std::get_if<Case>(&value))
        return held->*field;
    return std::nullopt;
}

} // namespace

std::optional<std::string> CustomDocumentProperty::textValue() const {
    return payloadOf(value, &Text::text);
}

std::optional<std::int64_t> CustomDocumentProperty::integerValue() const {
    return payloadOf(value, &Integer::integer);
}

std::optional<double> CustomDocumentProperty::numberValue() const {
    return payloadOf(value, &Number::number);
}

std::optional<bool> CustomDocumentProperty::boolValue() const {
    return payloadOf(value, &Bool::value);
}

std::optional<AbsoluteTime> CustomDocumentProperty::dateValue() const {
    return payloadOf(value, &Date::date);
}

std::optional<std::string> CustomDocumentProperty::linkValue() const {
    return payloadOf(value, &Link::target);
}

void CustomDocumentProperty::hashValue(Hasher &hasher, const Value &value) {
    // The case index goes in first so that look-alike payloads, such as text "x" and link "x",
    // feed different sequences. Reordering the variant's alternatives changes the hashes.
    hasher.add(value.index());
    std::visit(
        [&hasher](const auto &payload) {
            using Case = std::decay_t<decltype(payload)>;
            // The final else handles Link, the one case not named; a new alternative needs its own
            // branch before it unless it also has a `target` member.
            if constexpr (std::is_same_v<Case, Text>)
                hasher.add(std::string_view(payload.text));
            else if constexpr (std::is_same_v<Case, Integer>)
                hasher.add(payload.integer);
            else if constexpr (std::is_same_v<Case, Number>)
                hasher.add(payload.number);
            else if constexpr (std::is_same_v<Case, Bool>)
                hasher.add(payload.value);
            else if constexpr (std::is_same_v<Case, Date>)
                hasher.add(payload.date.secondsSince1970);
            else
                hasher.add(std::string_view(payload.target));
        },
        value);
}

void CustomDocumentProperty::hashInto(Hasher &hasher) const {
    // Hashes the name's exact text, as operator== compares it, so canonically equivalent spellings
    // are not unified here.
    hasher.add(std::string_view(name));
    hashValue(hasher, value);
}

} // namespace zedaridev
