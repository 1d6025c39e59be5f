#pragma once

#include "ZedarIdev/xml/SAXAttributes.h"

#include <string>
#include <string_view>
#include <unordered_map>

namespace zedaridev {

class SAXDriver;

/// The receiver of the events of one XML parse; every part parser implements it.
///
/// Names are local names (the text after the last ":" of the qualified name, which the driver
/// offers as `SAXDriver::currentQualifiedName`). All views passed to the callbacks are valid
/// only during the call. Callbacks do not throw: a handler that meets a problem calls
/// `SAXDriver::fail`, which stops the parse and makes it throw that error.
class SAXHandler {
public:
    SAXHandler() = default;
    SAXHandler(const SAXHandler &) = delete;
    SAXHandler &operator=(const SAXHandler &) = delete;
    virtual ~SAXHandler() = default;

    /// The driver feeding this handler, set by the driver's entry points for the duration of a
    /// parse; null otherwise. The handler does not own it.
    SAXDriver *driver() const noexcept { return m_driver; }
    void setDriver(SAXDriver *driver) noexcept { m_driver = driver; }

    /// Every attribute of the root element under its qualified name, namespace declarations
    /// included; written once per parse when the root element starts.
    const std::unordered_map<std::string, std::string> &rootAttributes() const noexcept {
        return m_rootAttributes;
    }
    std::unordered_map<std::string, std::string> &rootAttributes() noexcept {
        return m_rootAttributes;
    }

    virtual void didStartElement(std::string_view name, const SAXAttributes &attributes) = 0;
    /// A run of character data, or the content of one CDATA section.
    virtual void foundCharacters(std::string_view text) = 0;
    virtual void didEndElement(std::string_view name) = 0;
    /// A capture asked for with `SAXDriver::captureSubtree` is complete: `element` is the local
    /// name of the captured element and `xml` its text. Does nothing unless overridden.
    virtual void didCapture(std::string_view element, std::string_view xml);

private:
    SAXDriver *m_driver = nullptr;
    std::unordered_map<std::string, std::string> m_rootAttributes;
};

} // namespace zedaridev
