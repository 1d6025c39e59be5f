#pragma once

#include <compare>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace zedaridev {

/// The kind of a piece of kept content, for messages and summaries: open, so any text is a kind
/// and kinds this library does not name survive. Compared, ordered and hashed by its text.
struct PreservedPartKind {
    std::string rawValue;

    static PreservedPartKind chart() { return {"chart"}; }
    /// A sheet kept whole as a `ForeignSheet`.
    static PreservedPartKind chartSheet() { return {"chartSheet"}; }
    static PreservedPartKind drawing() { return {"drawing"}; }
    /// A group of shapes inside a drawing.
    static PreservedPartKind shapeGroup() { return {"shapeGroup"}; }
    /// Any other drawing object the model does not hold.
    static PreservedPartKind drawingObject() { return {"drawingObject"}; }
    /// A picture file.
    static PreservedPartKind image() { return {"image"}; }
    static PreservedPartKind smartArt() { return {"smartArt"}; }
    /// The macro project.
    static PreservedPartKind vbaProject() { return {"vbaProject"}; }
    /// An OpenDocument script module.
    static PreservedPartKind script() { return {"script"}; }
    /// A theme part the model did not take over.
    static PreservedPartKind theme() { return {"theme"}; }
    /// A slicer or slicer cache.
    static PreservedPartKind slicer() { return {"slicer"}; }
    /// Connections, query tables, a data model.
    static PreservedPartKind dataConnection() { return {"dataConnection"}; }
    static PreservedPartKind customXML() { return {"customXML"}; }
    /// An embedded or ActiveX object.
    static PreservedPartKind embeddedObject() { return {"embeddedObject"}; }
    static PreservedPartKind externalLink() { return {"externalLink"}; }
    /// A pivot table or pivot cache definition.
    static PreservedPartKind pivot() { return {"pivot"}; }
    static PreservedPartKind table() { return {"table"}; }
    static PreservedPartKind printerSettings() { return {"printerSettings"}; }
    static PreservedPartKind other() { return {"other"}; }

    /// The kind of a kept part by its package path (no leading "/"), or none when the part is not
    /// counted at all: relationship-like companions (chart styles, comment parts, control
    /// properties, custom XML properties) and, when `themeIsModelled`, theme parts. Knows the
    /// OOXML layout under "xl/" and "customXml/" and the OpenDocument one ("Pictures/", "Basic/",
    /// "Object N/"); any other path is `other`. Every test is case-sensitive.
    [[nodiscard]] static std::optional<PreservedPartKind> forPath(std::string_view path,
                                                                  bool themeIsModelled);

    const std::string &toString() const noexcept { return rawValue; }

    friend bool operator==(const PreservedPartKind &, const PreservedPartKind &) = default;
    friend std::strong_ordering operator<=>(const PreservedPartKind &,
                                            const PreservedPartKind &) = default;
};

} // namespace zedaridev

template <>
struct std::hash<zedaridev::PreservedPartKind> {
    std::size_t operator()(const zedaridev::PreservedPartKind &kind) const noexcept {
        return std::hash<std::string_view>{}(kind.rawValue);
    }
};
