/*
 * Renders the core and custom property parts as strings, appending elements in a fixed order.
 * Dates in both parts go through instantText, which returns none for an instant it cannot write;
 * the core part then falls back to another date or leaves the element out, and the custom part
 * leaves out the property. Custom values are turned into their typed child first, and the
 * surrounding property element is written only once that child exists.
 */
#include "DovevADAZ/writer/DocumentPropertyParts.h"

#include "DovevADAZ/writer/PackageNamespaces.h"
#include "ZedarIdev/cells/CivilDate.h"
#include "ZedarIdev/xml/XML.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>
#include <type_traits>
#include <variant>

namespace dovevadaz {
namespace {

using zedaridev::AbsoluteTime;
using zedaridev::CustomDocumentProperty;
using zedaridev::XML;

/// 0001-01-01T00:00:00Z and 10000-01-01T00:00:00Z in seconds since 1970.
constexpr double firstWritableSecond = -62135596800.0;
// An exclusive bound: the last second that can be written is the one before it,
// 9999-12-31T23:59:59Z.
constexpr double pastLastWritableSecond = 253402300800.0;

/// What an absent created date is written as: 2026-01-01T00:00:00Z.
constexpr AbsoluteTime fallbackInstant{1767225600.0};

// Holds for 0 to 99 only; a larger or negative value would give characters that are not digits.
// The callers pass hours up to 23 and minutes and seconds up to 59.
void appendTwoDigits(std::string &out, std::int64_t value) {
    out.push_back(static_cast<char>('0' + value / 10));
    out.push_back(static_cast<char>('0' + value % 10));
}

/// `<name>escaped text</name>`; an empty text keeps its separate end tag.
void appendPropertyElement(std::string &out, std::string_view name, std::string_view text) {
    out += '<';
    out += name;
    out += '>';
    out += XML::escapeText(text);
    out += "</";
    out += name;
    out += '>';
}

// An absent text writes nothing, while a present but empty one still writes its element, so the
// two stay distinct in the file.
void appendOptionalText(std::string &out, std::string_view name,
                        const std::optional<std::string> &text) {
    if (text)
        appendPropertyElement(out, name, *text);
}

/// The child of a custom property, or none when the value cannot be written.
std::optional<std::string> customValueXML(const CustomDocumentProperty::Value &value) {
    // The branches are resolved at compile time for each alternative of the value. The
    // static_assert in the last one makes a newly added alternative fail to compile until it has a
    // branch of its own.
    return std::visit(
        [](const auto &payload) -> std::optional<std::string> {
            using Payload = std::decay_t<decltype(payload)>;
            if constexpr (std::is_same_v<Payload, CustomDocumentProperty::Text>) {
                return "<vt:lpwstr>" + XML::escapeText(payload.text) + "</vt:lpwstr>";
            } else if constexpr (std::is_same_v<Payload, CustomDocumentProperty::Integer>) {
                // vt:i4 is a 32-bit type; a reader takes a vt:i8 back as the same integer.
                const bool fits = payload.integer >= std::numeric_limits<std::int32_t>::min()
                                  && payload.integer <= std::numeric_limits<std::int32_t>::max();
                // 2147483647 is still a vt:i4; 2147483648 becomes a vt:i8.
                const std::string_view element = fits ? "vt:i4" : "vt:i8";
                return "<" + std::string(element) + ">" + std::to_string(payload.integer) + "</"
                       + std::string(element) + ">";
            } else if constexpr (std::is_same_v<Payload, CustomDocumentProperty::Number>) {
                // NaN and the infinities are turned away here, and the caller then skips the whole
                // property.
                if (!std::isfinite(payload.number))
                    return std::nullopt;
                return "<vt:r8>" + XML::numberText(payload.number) + "</vt:r8>";
            } else if constexpr (std::is_same_v<Payload, CustomDocumentProperty::Bool>) {
                return payload.value ? "<vt:bool>1</vt:bool>" : "<vt:bool>0</vt:bool>";
            } else if constexpr (std::is_same_v<Payload, CustomDocumentProperty::Date>) {
                const auto text = instantText(payload.date);
                if (!text)
                    return std::nullopt;
                return "<vt:filetime>" + *text + "</vt:filetime>";
            } else {
                static_assert(std::is_same_v<Payload, CustomDocumentProperty::Link>);
                // A link carries its target in the linkTarget attribute that customPropertiesXML
                // writes, so the child is just an empty string value. It must not be none, or the
                // property would be skipped.
                return "<vt:lpwstr/>";
            }
        },
        value);
}

} // namespace

std::optional<std::string> instantText(AbsoluteTime instant) {
    // Floor rather than truncation, so that times before 1970 also round toward the past: -0.5
    // becomes -1, which is 1969-12-31T23:59:59Z.
    const double seconds = std::floor(instant.secondsSince1970);
    // Also false for NaN, so nothing out of range reaches the integer conversion.
    if (!(seconds >= firstWritableSecond && seconds < pastLastWritableSecond))
        return std::nullopt;
    const auto whole = static_cast<std::int64_t>(seconds);
    constexpr std::int64_t secondsPerDay = 86400;
    // Integer division truncates toward zero, so a negative time needs the correction below. For
    // -1 the quotient is 0 and the remainder -1; they become day -1 and second 86399.
    std::int64_t day = whole / secondsPerDay;
    std::int64_t secondOfDay = whole % secondsPerDay;
    if (secondOfDay < 0) {
        secondOfDay += secondsPerDay;
        --day;
    }
    std::string text = zedaridev::CivilDate::fromDayNumber(day).iso8601Text();
    text += 'T';
    appendTwoDigits(text, secondOfDay / 3600);
    text += ':';
    // Minutes of the day, then modulo the hour: 86399 gives 1439 and then 59.
    appendTwoDigits(text, secondOfDay / 60 % 60);
    text += ':';
    appendTwoDigits(text, secondOfDay % 60);
    text += 'Z';
    return text;
}

std::string corePropertiesXML(const zedaridev::DocumentProperties &properties) {
    // Folds "absent" and "present but outside the writable years" into one empty result, so the
    // fallbacks below treat both alike.
    const auto writable = [](const std::optional<AbsoluteTime> &instant) {
        return instant ? instantText(*instant) : std::nullopt;
    };
    // The fallback is computed even when it is not needed, and dereferencing it is sound because
    // that instant lies within the writable range.
    const std::string created =
        writable(properties.created).value_or(*instantText(fallbackInstant));
    // Falls back to the text already settled for `created`, so with neither date usable both
    // elements show the same instant.
    const std::string modified = writable(properties.modified).value_or(created);

    std::string out = "<cp:coreProperties xmlns:cp=\"";
    out += namespaces::coreProperties;
    out += "\" xmlns:dc=\"";
    out += namespaces::dublinCoreElements;
    out += "\" xmlns:dcterms=\"";
    out += namespaces::dublinCoreTerms;
    out += "\" xmlns:xsi=\"";
    out += namespaces::schemaInstance;
    out += "\">";
    appendOptionalText(out, "dc:title", properties.title);
    appendOptionalText(out, "dc:subject", properties.subject);
    appendPropertyElement(out, "dc:creator", properties.creator);
    appendOptionalText(out, "dc:description", properties.description);
    appendOptionalText(out, "dc:identifier", properties.identifier);
    appendOptionalText(out, "dc:language", properties.language);
    out += "<dcterms:created xsi:type=\"dcterms:W3CDTF\">" + created + "</dcterms:created>";
    out += "<dcterms:modified xsi:type=\"dcterms:W3CDTF\">" + modified + "</dcterms:modified>";
    appendOptionalText(out, "cp:lastModifiedBy", properties.lastModifiedBy);
    appendOptionalText(out, "cp:category", properties.category);
    appendOptionalText(out, "cp:contentStatus", properties.contentStatus);
    appendOptionalText(out, "cp:version", properties.version);
    appendOptionalText(out, "cp:revision", properties.revision);
    appendOptionalText(out, "cp:keywords", properties.keywords);
    // Unlike the two dates above this one has no fallback: an absent or unwritable print date
    // leaves the element out.
    if (const auto printed = writable(properties.lastPrinted))
        out += "<cp:lastPrinted>" + *printed + "</cp:lastPrinted>";
    out += "</cp:coreProperties>";
    return out;
}

std::string customPropertiesXML(const zedaridev::CustomDocumentProperties &properties) {
    std::string out = "<Properties xmlns=\"";
    out += namespaces::customProperties;
    out += "\" xmlns:vt=\"";
    out += namespaces::propertyValueTypes;
    out += "\">";
    // Counting starts at 2 because property ids 0 and 1 are reserved in property sets.
    std::int64_t pid = 2;
    for (const CustomDocumentProperty &property : properties) {
        // Worked out before anything is appended, so a skipped value leaves neither half an
        // element nor a gap in the pids. If the second of three properties is skipped, the others
        // get 2 and 3.
        const auto child = customValueXML(property.value);
        if (!child)
            continue;
        out += "<property fmtid=\"{D5CDD505-2E9C-101B-9397-08002B2CF9AE}\" pid=\"";
        out += std::to_string(pid++);
        out += "\" name=\"";
        out += XML::escape(property.name);
        out += '"';
        // Tests the value a second time because the link's target belongs on the property element,
        // not in the child made above.
        if (const auto *link = std::get_if<CustomDocumentProperty::Link>(&property.value)) {
            out += " linkTarget=\"";
            out += XML::escape(link->target);
            out += '"';
        }
        out += '>';
        out += *child;
        out += "</property>";
    }
    out += "</Properties>";
    return out;
}

} // namespace dovevadaz
