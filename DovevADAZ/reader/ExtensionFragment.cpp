#include "DovevADAZ/reader/ExtensionFragment.h"

#include "DovevADAZ/writer/PackageNamespaces.h"
#include "ZedarIdev/xml/SAXDriver.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

namespace dovevadaz {

namespace {

constexpr std::string_view fragmentClosing = "</root>";

// The wrapper's start tag, built once.
const std::string &fragmentOpening() {
    static const std::string opening = [] {
        static constexpr std::array<std::pair<std::string_view, std::string_view>, 6> declarations =
            {{
                {"xmlns:x14", worksheetExtensions::x14Namespace},
                {"xmlns:xm", worksheetExtensions::xmNamespace},
                {"xmlns:x", namespaces::spreadsheetMain},
                {"xmlns:r", namespaces::officeRelationships},
                {"xmlns:mc", "http://schemas.openxmlformats.org/markup-compatibility/2006"},
                {"xmlns:xr2", "http://schemas.microsoft.com/office/spreadsheetml/2015/revision2"},
            }};
        std::string out = "<root";
        for (const auto &[name, uri] : declarations) {
            out += ' ';
            out += name;
            out += "=\"";
            out += uri;
            out += '"';
        }
        out += '>';
        return out;
    }();
    return opening;
}

} // namespace

std::string wrapExtensionFragment(std::string_view fragmentText) {
    const std::string &opening = fragmentOpening();
    std::string out;
    out.reserve(opening.size() + fragmentText.size() + fragmentClosing.size());
    out += opening;
    out += fragmentText;
    out += fragmentClosing;
    return out;
}

void parseExtensionFragment(std::string_view fragmentText, std::string_view part,
                            zedaridev::SAXHandler &handler) {
    // A kept list can run to tens of megabytes. Wrapping it meant a fresh allocation of its
    // whole size, page faults and a copy per parse; fed as three pieces, the driver copies it
    // in rooms of its own carry buffer, which stays small and warm in the cache.
    const std::array<std::string_view, 3> pieces = {fragmentOpening(), fragmentText,
                                                    fragmentClosing};
    std::size_t piece = 0;
    std::size_t offset = 0;
    zedaridev::SAXDriver::parseStream(
        zedaridev::SAXDriver::PieceFill(
            [&](std::span<std::uint8_t> room) -> std::optional<std::size_t> {
                while (piece < pieces.size() && offset == pieces[piece].size()) {
                    ++piece;
                    offset = 0;
                }
                if (piece == pieces.size())
                    return std::nullopt;
                const std::size_t count = std::min(room.size(), pieces[piece].size() - offset);
                std::memcpy(room.data(), pieces[piece].data() + offset, count);
                offset += count;
                return count;
            }),
        part, handler);
}

} // namespace dovevadaz
