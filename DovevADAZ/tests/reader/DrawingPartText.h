#pragma once

#include <string>
#include <string_view>

/// Small drawing parts for the drawing reader tests, in the transitional namespaces or with the
/// strict ones mapped in.
namespace dovevadaz::testsupport {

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

/// `text` with the transitional drawing namespaces replaced by their strict forms.
inline std::string withStrictNamespaces(std::string text) {
    constexpr std::string_view transitional = "http://schemas.openxmlformats.org/drawingml/2006/";
    constexpr std::string_view strict = "http://purl.oclc.org/ooxml/drawingml/";
    for (std::size_t at = text.find(transitional); at != std::string::npos;
         at = text.find(transitional, at + strict.size()))
        text.replace(at, transitional.size(), strict);
    return text;
}

} // namespace dovevadaz::testsupport
