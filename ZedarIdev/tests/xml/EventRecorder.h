#pragma once

#include "ZedarIdev/xml/SAXDriver.h"
#include "ZedarIdev/xml/SAXHandler.h"

#include <algorithm>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zedaridev::testsupport {

/// A handler that writes every event as one line of text, so that tests compare whole event
/// sequences: "start name a=1 b=2" (attributes in document order), "text ..." for characters,
/// "end name" and "capture name: xml" for a finished capture.
class EventRecorder : public SAXHandler {
public:
    std::vector<std::string> events;
    /// Local names of elements to capture when they start, and whether their events still flow.
    std::vector<std::string> captureNames;
    bool deliverWhileCapturing = false;
    /// Called on each start before it is recorded; may stop the parse.
    std::function<void(EventRecorder &, std::string_view)> onStart;
    /// Qualified names seen at each start, read from the driver.
    std::vector<std::string> qualifiedNames;

    void didStartElement(std::string_view name, const SAXAttributes &attributes) override {
        std::string line = "start " + std::string(name);
        for (const SAXAttribute &attribute : attributes)
            line += " " + std::string(attribute.name) + "=" + std::string(attribute.value);
        events.push_back(line);
        if (driver() != nullptr)
            qualifiedNames.emplace_back(driver()->currentQualifiedName());
        if (std::find(captureNames.begin(), captureNames.end(), name) != captureNames.end())
            SAXDriver::captureSubtree(*this, deliverWhileCapturing);
        if (onStart)
            onStart(*this, name);
    }
    void foundCharacters(std::string_view text) override {
        events.push_back("text " + std::string(text));
    }
    void didEndElement(std::string_view name) override {
        events.push_back("end " + std::string(name));
    }
    void didCapture(std::string_view element, std::string_view xml) override {
        events.push_back("capture " + std::string(element) + ": " + std::string(xml));
    }
};

/// Adjacent character events merged and empty ones dropped: engines may split a text run.
inline std::vector<std::string> mergedText(const std::vector<std::string> &events) {
    std::vector<std::string> merged;
    bool lastWasText = false;
    for (const std::string &event : events) {
        const bool isText = event.starts_with("text ");
        if (isText && event.size() == 5)
            continue;
        if (isText && lastWasText)
            merged.back() += event.substr(5);
        else
            merged.push_back(event);
        lastWasText = isText;
    }
    return merged;
}

} // namespace zedaridev::testsupport
