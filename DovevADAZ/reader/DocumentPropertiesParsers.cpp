/*
 * Collects the character data of the document-properties parts and interprets it when an element
 * ends. The core and application parsers empty their buffer at every start tag, so an end tag sees
 * just the text since the latest start tag. The custom parser gathers text only once a value
 * element has opened inside a named property, and stores the result when the property closes.
 * Dates from the core and custom parts share one strict parser; the core part refuses fractions of
 * a second and the custom part accepts them.
 */
#include "DovevADAZ/reader/DocumentPropertiesParsers.h"

#include "DovevADAZ/reader/AttributeParsing.h"
#include "ZedarIdev/cells/CivilDate.h"
#include "ZedarIdev/support/Unicode.h"

#include <array>
#include <cstdint>

namespace dovevadaz {

using zedaridev::CustomDocumentProperty;

namespace {

/// Reads exactly `count` ASCII digits at `position`, advancing past them.
std::optional<std::int64_t> digits(std::string_view text, std::size_t &position, int count) {
    // `position` must not lie past the end of `text`, because the unsigned subtraction would wrap
    // to a huge number. The callers keep to this by advancing only over characters that exist.
    if (text.size() - position < static_cast<std::size_t>(count))
        return std::nullopt;
    std::int64_t value = 0;
    for (int i = 0; i < count; ++i) {
        const char c = text[position + static_cast<std::size_t>(i)];
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    // Reached only when all the digits were read, so a failed call leaves the position where it
    // was.
    position += static_cast<std::size_t>(count);
    return value;
}

// Steps over `c` only on a match. A miss leaves `position` alone, so the caller can try another
// character at the same place, as the zone parsing does.
bool expect(std::string_view text, std::size_t &position, char c) {
    if (position >= text.size() || text[position] != c)
        return false;
    ++position;
    return true;
}

/// The core part's date-valued and text-valued element names; `creator` is handled apart.
constexpr std::array<std::string_view, 11> coreTextNames = {
    "lastModifiedBy", "title",      "subject",  "description", "keywords", "category",
    "contentStatus",  "identifier", "language", "version",     "revision"};

// The pointers stand in the same order as `coreTextNames`, and the index found in one is used in
// the other: "subject" is at index 2 and gives `&p.subject`. A new name has to be added at the
// same place in both lists. Unknown names give null.
std::optional<std::string> *coreTextField(zedaridev::DocumentProperties &p, std::string_view name) {
    std::optional<std::string> *fields[] = {
        &p.lastModifiedBy, &p.title,      &p.subject,  &p.description, &p.keywords, &p.category,
        &p.contentStatus,  &p.identifier, &p.language, &p.version,     &p.revision};
    for (std::size_t i = 0; i < coreTextNames.size(); ++i)
        if (coreTextNames[i] == name)
            return fields[i];
    return nullptr;
}

bool isOneOf(std::string_view name, std::initializer_list<std::string_view> names) {
    for (std::string_view candidate : names)
        if (candidate == name)
            return true;
    return false;
}

// The element name picks the type, and a number or date that does not parse falls through to the
// last line and keeps its characters as text. The boolean branch has no such fallback and always
// returns a boolean.
CustomDocumentProperty::Value customValue(std::string_view element, std::string_view text) {
    if (isOneOf(element, {"i1", "i2", "i4", "i8", "int", "ui1", "ui2", "ui4", "ui8", "uint"})) {
        if (const std::optional<std::int64_t> value = integerAttribute(text))
            return CustomDocumentProperty::Integer{*value};
    } else if (isOneOf(element, {"r4", "r8", "decimal"})) {
        if (const std::optional<double> value = decimalAttribute(text))
            return CustomDocumentProperty::Number{*value};
    } else if (element == "bool") {
        // True is "1" or the word "true" in any mix of ASCII case, so "TRUE" is lowered and
        // matches; everything else, such as "yes", is false. The length test spares other texts
        // the copy.
        bool value = text == "1";
        if (!value && text.size() == 4) {
            std::string lower(text);
            for (char &c : lower)
                if (c >= 'A' && c <= 'Z')
                    c = static_cast<char>(c - 'A' + 'a');
            value = lower == "true";
        }
        return CustomDocumentProperty::Bool{value};
    } else if (element == "filetime" || element == "date") {
        if (const std::optional<zedaridev::AbsoluteTime> date = parseInternetDateTime(text, true))
            return CustomDocumentProperty::Date{*date};
    }
    return CustomDocumentProperty::Text{std::string(text)};
}

} // namespace

std::optional<zedaridev::AbsoluteTime> parseInternetDateTime(std::string_view text,
                                                             bool allowsFraction) {
    // `at` is the one cursor through the text. Each step checks its field and separator and moves
    // the cursor on, so the fields must have their full width: "2024-1-05" fails because "1-" is
    // not two digits.
    std::size_t at = 0;
    const auto year = digits(text, at, 4);
    if (!year || !expect(text, at, '-'))
        return std::nullopt;
    const auto month = digits(text, at, 2);
    if (!month || !expect(text, at, '-'))
        return std::nullopt;
    const auto day = digits(text, at, 2);
    if (!day || !expect(text, at, 'T'))
        return std::nullopt;
    const auto hour = digits(text, at, 2);
    if (!hour || !expect(text, at, ':'))
        return std::nullopt;
    const auto minute = digits(text, at, 2);
    if (!minute || !expect(text, at, ':'))
        return std::nullopt;
    const auto second = digits(text, at, 2);
    // Second 60 is let through for leap seconds and simply counts on: 23:59:60 is 86,340 + 60 =
    // 86,400 seconds, the midnight that follows.
    if (!second || !zedaridev::CivilDate::fromParts(*year, *month, *day) || *hour > 23
        || *minute > 59 || *second > 60)
        return std::nullopt;
    double fraction = 0.0;
    if (at < text.size() && text[at] == '.') {
        if (!allowsFraction)
            return std::nullopt;
        ++at;
        // Each digit is weighted by a tenth of the weight before it: ".25" gives 0.1 * 2 + 0.01 *
        // 5 = 0.25. A point with no digit after it is refused below.
        double scale = 0.1;
        const std::size_t first = at;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
            fraction += scale * (text[at] - '0');
            scale /= 10;
            ++at;
        }
        if (at == first)
            return std::nullopt;
    }
    std::int64_t offsetSeconds = 0;
    // On a match `expect` has already consumed the letter and the offset stays 0, so the branch
    // has nothing to do.
    if (expect(text, at, 'Z')) {
    } else if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        const int sign = text[at] == '-' ? -1 : 1;
        ++at;
        const auto offsetHours = digits(text, at, 2);
        if (!offsetHours || !expect(text, at, ':'))
            return std::nullopt;
        const auto offsetMinutes = digits(text, at, 2);
        if (!offsetMinutes || *offsetHours > 23 || *offsetMinutes > 59)
            return std::nullopt;
        // The sign covers hours and minutes together: "-05:30" is -(18,000 + 1,800) = -19,800
        // seconds.
        offsetSeconds = sign * (*offsetHours * 3600 + *offsetMinutes * 60);
    } else {
        return std::nullopt;
    }
    // The whole text must be used up, which is why callers trim white space before calling.
    if (at != text.size())
        return std::nullopt;
    const std::optional<std::int64_t> days = zedaridev::daysFromCivil(*year, *month, *day);
    if (!days)
        return std::nullopt;
    // These are the seconds of the local time as written. Subtracting the offset gives UTC:
    // 10:00:00 at "+02:00" is 36,000 - 7,200 = 28,800 seconds into the day, or 08:00.
    const std::int64_t seconds = *days * 86400 + *hour * 3600 + *minute * 60 + *second;
    return zedaridev::AbsoluteTime{static_cast<double>(seconds - offsetSeconds) + fraction};
}

void CorePropertiesParser::didStartElement(std::string_view, const zedaridev::SAXAttributes &) {
    // Drops the white space between elements, which would otherwise be put in front of the next
    // value.
    m_text.clear();
}

void CorePropertiesParser::didEndElement(std::string_view name) {
    if (name == "creator") {
        m_properties.creator = m_text;
    } else if (std::optional<std::string> *field = coreTextField(m_properties, name)) {
        *field = m_text;
    } else if (name == "created" || name == "modified" || name == "lastPrinted") {
        std::optional<zedaridev::AbsoluteTime> &field = name == "created" ? m_properties.created
                                                        : name == "modified"
                                                            ? m_properties.modified
                                                            : m_properties.lastPrinted;
        // The result is assigned even when there is none, so an unreadable date clears the field
        // instead of keeping an earlier value.
        field = parseInternetDateTime(zedaridev::trimmedWhiteSpace(m_text), false);
    }
}

void AppPropertiesParser::didStartElement(std::string_view, const zedaridev::SAXAttributes &) {
    m_text.clear();
}

void AppPropertiesParser::didEndElement(std::string_view name) {
    if (name == "Application")
        m_application = std::string(zedaridev::trimmedWhiteSpace(m_text));
    else if (name == "AppVersion")
        m_version = std::string(zedaridev::trimmedWhiteSpace(m_text));
}

void CustomPropertiesParser::didStartElement(std::string_view name,
                                             const zedaridev::SAXAttributes &attributes) {
    if (name == "property") {
        const auto propertyName = attributes.value("name");
        const auto linkTarget = attributes.value("linkTarget");
        // Name and link target are copied into members because they are needed only at the
        // property's end tag.
        m_name = propertyName ? std::optional<std::string>(*propertyName) : std::nullopt;
        m_linkTarget = linkTarget ? std::optional<std::string>(*linkTarget) : std::nullopt;
        m_valueElement.reset();
        m_text.clear();
    } else if (m_name) {
        // Each element started inside the property takes over as the value element, so with nested
        // elements the innermost last one decides the type, and only text since its start tag
        // counts.
        m_valueElement = std::string(name);
        m_text.clear();
    }
}

void CustomPropertiesParser::foundCharacters(std::string_view text) {
    if (m_valueElement)
        m_text.append(text);
}

void CustomPropertiesParser::didEndElement(std::string_view name) {
    // End tags of value elements return here and leave the collected state alone until the
    // property itself closes. A property without a usable name also returns; the next `property`
    // start tag sets all of the state anew.
    if (name != "property" || !m_name || m_name->empty())
        return;
    if (m_linkTarget && !m_linkTarget->empty())
        m_properties.set(*m_name, CustomDocumentProperty::Link{*m_linkTarget});
    else if (m_valueElement)
        m_properties.set(*m_name,
                         customValue(*m_valueElement, zedaridev::trimmedWhiteSpace(m_text)));
    // With no name and no value element set, start tags and characters between two properties are
    // ignored.
    m_name.reset();
    m_linkTarget.reset();
    m_valueElement.reset();
}

} // namespace dovevadaz
