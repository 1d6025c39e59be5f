#pragma once

#include "ZedarIdev/xml/SAXDriver.h"
#include "ZedarIdev/xml/SAXHandler.h"

#include <cstdint>
#include <string_view>

namespace zedaridev::testsupport {

/// Folds the event stream into a hash, adjacent text runs joined (engines may split them), so
/// that parts of many megabytes are compared without keeping their events.
///
/// With `captureEvery` set to n > 0, every n-th element started outside a capture is captured
/// (alternately delivering its events or not) and the captured text is folded in as well.
class EventDigest : public SAXHandler {
public:
    std::uint64_t hash = 1469598103934665603ull;
    std::uint64_t events = 0;
    std::uint64_t captures = 0;
    unsigned captureEvery = 0;

    void didStartElement(std::string_view name, const SAXAttributes &attributes) override {
        mark('S');
        add(name);
        for (const SAXAttribute &attribute : attributes) {
            mark('A');
            add(attribute.name);
            mark('=');
            add(attribute.value);
        }
        if (captureEvery > 0 && driver() != nullptr && !driver()->isCapturing()
            && ++m_starts % captureEvery == 0)
            SAXDriver::captureSubtree(*this, /*deliveringEvents=*/(m_starts / captureEvery) % 2);
    }
    void foundCharacters(std::string_view text) override {
        if (text.empty())
            return;
        if (!m_inText)
            mark('T');
        add(text);
        m_inText = true;
    }
    void didEndElement(std::string_view name) override {
        mark('E');
        add(name);
    }
    void didCapture(std::string_view element, std::string_view xml) override {
        ++captures;
        mark('C');
        add(element);
        mark(':');
        add(xml);
    }

private:
    void mark(char kind) {
        ++events;
        m_inText = false;
        add(std::string_view(&kind, 1));
    }
    void add(std::string_view bytes) {
        for (const char c : bytes) {
            hash ^= static_cast<unsigned char>(c);
            hash *= 1099511628211ull;
        }
    }
    bool m_inText = false;
    std::uint64_t m_starts = 0;
};

} // namespace zedaridev::testsupport
