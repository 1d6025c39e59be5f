#pragma once

#include "ZedarIdev/cells/AbsoluteTime.h"
#include "ZedarIdev/workbook/CustomDocumentProperties.h"
#include "ZedarIdev/workbook/DocumentProperties.h"
#include "ZedarIdev/xml/SAXHandler.h"

#include <optional>
#include <string>
#include <string_view>

/// The readers of the three document-properties parts (core, application and custom). None of
/// them fails: text that does not read stays text or gives no value, and whatever was stored
/// before a malformed stretch of XML stands.

namespace dovevadaz {

/// An internet date-time: "YYYY-MM-DD", "T", "hh:mm:ss", optionally a fraction of a second
/// when `allowsFraction`, then "Z" or an offset "+hh:mm" / "-hh:mm". No result for anything
/// else, for a day that does not exist or for fields out of range.
[[nodiscard]] std::optional<zedaridev::AbsoluteTime> parseInternetDateTime(std::string_view text,
                                                                           bool allowsFraction);

/// Reads the core properties part into `DocumentProperties`. Texts are stored as collected
/// (an empty element gives the empty text); dates with a fraction of a second or without a
/// zone read as no date.
class CorePropertiesParser final : public zedaridev::SAXHandler {
public:
    void didStartElement(std::string_view name, const zedaridev::SAXAttributes &) override;
    void foundCharacters(std::string_view text) override { m_text.append(text); }
    void didEndElement(std::string_view name) override;

    const zedaridev::DocumentProperties &properties() const noexcept { return m_properties; }

private:
    zedaridev::DocumentProperties m_properties;
    std::string m_text;
};

/// Reads the producing application's name and version from the extended properties part,
/// trimmed of white space.
class AppPropertiesParser final : public zedaridev::SAXHandler {
public:
    void didStartElement(std::string_view name, const zedaridev::SAXAttributes &) override;
    void foundCharacters(std::string_view text) override { m_text.append(text); }
    void didEndElement(std::string_view name) override;

    const std::optional<std::string> &application() const noexcept { return m_application; }
    const std::optional<std::string> &version() const noexcept { return m_version; }

private:
    std::optional<std::string> m_application;
    std::optional<std::string> m_version;
    std::string m_text;
};

/// Reads the custom properties part. A property is stored when it has a non-empty name and
/// either a link target (which wins) or a value element, whose name picks the value's type;
/// a value that does not read as that type stays text. A later property of the same name
/// replaces the earlier one's value in its place.
class CustomPropertiesParser final : public zedaridev::SAXHandler {
public:
    void didStartElement(std::string_view name,
                         const zedaridev::SAXAttributes &attributes) override;
    void foundCharacters(std::string_view text) override;
    void didEndElement(std::string_view name) override;

    const zedaridev::CustomDocumentProperties &properties() const noexcept { return m_properties; }

private:
    zedaridev::CustomDocumentProperties m_properties;
    std::optional<std::string> m_name;
    std::optional<std::string> m_linkTarget;
    /// The local name of the current property's value element (the last one started).
    std::optional<std::string> m_valueElement;
    std::string m_text;
};

} // namespace dovevadaz
