// Parses arbitrary bytes once in one buffer and once fed in pieces whose sizes follow from the
// first input byte, and aborts unless both give the same events, captures and error. Only
// invalid UTF-8 may legitimately differ: one buffer is checked before any event, pieces as they
// arrive, so there the pieces need only fail as well.
#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/tests/xml/EventDigest.h"
#include "ZedarIdev/xml/SAXDriver.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <tuple>

namespace {

using Outcome = std::tuple<std::uint64_t, std::uint64_t, std::string>;

template <typename Parse>
Outcome outcomeOf(Parse &&parse) {
    zedaridev::testsupport::EventDigest digest;
    digest.captureEvery = 3;
    std::string error;
    try {
        parse(digest);
    } catch (const zedaridev::SheetError &caught) {
        error = caught.what();
    }
    return {digest.hash, digest.captures, error};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size == 0)
        return 0;
    const zedaridev::ByteBuffer body = zedaridev::ByteBuffer::copyOf(std::span(data + 1, size - 1));
    const Outcome whole = outcomeOf([&](zedaridev::SAXHandler &handler) {
        zedaridev::SAXDriver::parseData(body.span(), "xl/fuzz.xml", handler);
    });
    const Outcome pieces = outcomeOf([&](zedaridev::SAXHandler &handler) {
        // Piece sizes from 1 to 64, driven by a small generator seeded with the first byte.
        std::uint32_t state = data[0] | 1u;
        std::size_t at = 0;
        (void)zedaridev::SAXDriver::parseStream(
            [&]() -> std::optional<zedaridev::ByteBuffer> {
                if (at >= body.size())
                    return std::nullopt;
                state = state * 1103515245u + 12345u;
                const std::size_t length = std::min<std::size_t>(1 + (state >> 16) % 64,
                                                                 body.size() - at);
                at += length;
                return body.slice(at - length, length);
            },
            "xl/fuzz.xml", handler);
    });
    const std::string &wholeError = std::get<2>(whole);
    if (wholeError.find("is not valid UTF-8") != std::string::npos) {
        if (std::get<2>(pieces).empty())
            std::abort();
    } else if (whole != pieces) {
        std::abort();
    }
    return 0;
}
