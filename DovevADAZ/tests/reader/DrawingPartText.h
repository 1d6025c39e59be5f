#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

/// Small drawing parts for the drawing reader tests, in the transitional namespaces or with the
/// strict ones mapped in.
namespace dovevadaz::testsupport {

/// The first bytes of a PNG file: signature, then the IHDR chunk's length, type and big-endian
/// width and height; all the model reads of a picture.
inline std::string pngHeader(std::uint32_t width, std::uint32_t height) {
    std::string bytes = "\x89PNG\r\n\x1a\n";
    bytes += std::string("\0\0\0\x0d", 4) + "IHDR";
    for (std::uint32_t value : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes += static_cast<char>((value >> shift) & 0xff);
    return bytes;
}

inline constexpr std::string_view transitionalDrawingNamespaces =
    R"( xmlns:xdr="http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing")"
    R"( xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main")"
    R"( xmlns:c="http://schemas.openxmlformats.org/drawingml/2006/chart")"
    R"( xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships")"
    R"( xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006")";

/// A drawing part whose root holds `content`.
inline std::string drawingPartText(std::string_view content) {
    std::string text = "<xdr:wsDr";
    text += transitionalDrawingNamespaces;
    text += ">";
    text += content;
    text += "</xdr:wsDr>";
    return text;
}

inline std::string replacedEverywhere(std::string text, std::string_view from,
                                      std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

inline constexpr std::string_view transitionalDrawingPrefix =
    "http://schemas.openxmlformats.org/drawingml/2006/";
inline constexpr std::string_view strictDrawingPrefix = "http://purl.oclc.org/ooxml/drawingml/";

/// `text` with the transitional drawing namespaces replaced by their strict forms.
inline std::string withStrictNamespaces(std::string text) {
    return replacedEverywhere(std::move(text), transitionalDrawingPrefix, strictDrawingPrefix);
}

/// `text` with the strict drawing namespaces replaced by their transitional forms.
inline std::string withTransitionalNamespaces(std::string text) {
    return replacedEverywhere(std::move(text), strictDrawingPrefix, transitionalDrawingPrefix);
}

} // namespace dovevadaz::testsupport
