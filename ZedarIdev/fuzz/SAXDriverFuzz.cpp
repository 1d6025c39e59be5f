// Parses arbitrary bytes as a part, capturing some elements, and checks that the only way out
// is a complete parse or a SheetError.
#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/xml/SAXDriver.h"
#include "ZedarIdev/xml/SAXHandler.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace {

// Lets the input steer the parser: element names decide when a capture starts and when the handler
// fails the parse, so the fuzzer reaches both paths by changing its bytes.
class FuzzHandler : public zedaridev::SAXHandler {
public:
    std::size_t total = 0;
    void didStartElement(std::string_view name,
                         const zedaridev::SAXAttributes &attributes) override {
        total += name.size() + attributes.size();
        // The length of the name picks the flag, so both values get tried: "k" passes false, "kb"
        // passes true.
        if (!name.empty() && name.front() == 'k')
            zedaridev::SAXDriver::captureSubtree(*this, name.size() % 2 == 0);
        if (name == "stop")
            zedaridev::SAXDriver::fail(*this, zedaridev::SheetError::malformedPart("p", "stop"));
    }
    void foundCharacters(std::string_view text) override { total += text.size(); }
    void didEndElement(std::string_view name) override { total += name.size(); }
    void didCapture(std::string_view element, std::string_view xml) override {
        total += element.size() + xml.size();
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    FuzzHandler handler;
    // Only `SheetError` counts as a normal way out. Another exception type would leave this
    // function and end the run as a failure.
    try {
        zedaridev::SAXDriver::parseData(std::span(data, size), "xl/fuzz.xml", handler);
    } catch (const zedaridev::SheetError &) {
    }
    return 0;
}
