#pragma once

#include "ZedarIdev/drawing/DrawingAnchor.h"
#include "ZedarIdev/drawing/DrawingTextBody.h"
#include "ZedarIdev/drawing/DrawingTransform.h"

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zedaridev {

/// A structural description of one drawing part of a sheet: every object in it (shapes,
/// pictures, chart frames, groups and anything else) with its anchor, transform, geometry, text,
/// group members, property elements kept verbatim, and the features the editable model of
/// pictures and shapes cannot represent. It lets the system tell whether rebuilding the drawing
/// from that model would lose anything.
///
/// Groups nest as deep as the drawing's XML does. Copying, comparing, hashing and destroying an
/// object walk its members with an explicit stack, never by recursion, so any depth is safe.
struct DrawingInfo {
    /// One property element of an object, kept verbatim.
    struct Property {
        /// The element's local name.
        std::string name;
        /// The element's text, start tag to end tag, as written.
        std::string xml;
        /// Prefix to namespace name for the declarations in scope that `xml` needs on its own.
        std::map<std::string, std::string> namespaces;

        friend bool operator==(const Property &, const Property &) = default;
    };

    /// One drawing object. Only `anchor` changes after construction.
    class Object {
    public:
        /// Open kind text; any text is kept and compared by its text.
        struct Kind {
            std::string rawValue;

            /// A shape or connector.
            static Kind shape() { return {"shape"}; }
            static Kind image() { return {"image"}; }
            /// A frame holding a chart.
            static Kind chart() { return {"chart"}; }
            /// A group of objects (see `children`).
            static Kind group() { return {"group"}; }
            static Kind unknown() { return {"unknown"}; }

            friend bool operator==(const Kind &, const Kind &) = default;
        };

        /// A new object has no anchor until one is assigned.
        Object(Kind kind, std::string sourceElement, std::optional<std::string> sourceID,
               std::optional<std::string> name, std::optional<DrawingTransform> transform,
               std::optional<std::string> geometry, std::optional<DrawingTextBody> textBody,
               std::vector<Object> children, std::vector<Property> properties,
               std::vector<std::string> unmodelledProperties);

        Object(const Object &other);
        Object(Object &&) noexcept = default;
        Object &operator=(const Object &other);
        Object &operator=(Object &&) noexcept = default;
        ~Object();

        const Kind &kind() const noexcept { return m_kind; }
        /// The local name of the element the object was read from ("sp", "pic", "grpSp", ...).
        const std::string &sourceElement() const noexcept { return m_sourceElement; }
        /// The identifier of the object's non-visual properties, as written.
        const std::optional<std::string> &sourceID() const noexcept { return m_sourceID; }
        const std::optional<std::string> &name() const noexcept { return m_name; }
        const std::optional<DrawingAnchor> &anchor() const noexcept { return m_anchor; }
        void setAnchor(std::optional<DrawingAnchor> anchor) { m_anchor = std::move(anchor); }
        const std::optional<DrawingTransform> &transform() const noexcept { return m_transform; }
        /// The preset geometry's name.
        const std::optional<std::string> &geometry() const noexcept { return m_geometry; }
        const std::optional<DrawingTextBody> &textBody() const noexcept { return m_textBody; }
        /// A group's members in document order; empty for other objects.
        const std::vector<Object> &children() const noexcept { return m_children; }
        const std::vector<Property> &properties() const noexcept { return m_properties; }
        /// Plain-language names of the features the editable model does not represent, one
        /// per feature ("rotation or reflection", "custom geometry", ...).
        const std::vector<std::string> &unmodelledProperties() const noexcept {
            return m_unmodelledProperties;
        }

        /// Every field, members included, compared without recursion.
        friend bool operator==(const Object &a, const Object &b);
        /// Every field, members included, hashed without recursion.
        std::size_t hash() const noexcept;

    private:
        // Copies every field but the members.
        static Object shallowCopy(const Object &other);
        bool ownFieldsEqual(const Object &other) const;
        void hashOwnFields(Hasher &hasher) const noexcept;

        Kind m_kind;
        std::string m_sourceElement;
        std::optional<std::string> m_sourceID;
        std::optional<std::string> m_name;
        std::optional<DrawingAnchor> m_anchor;
        std::optional<DrawingTransform> m_transform;
        std::optional<std::string> m_geometry;
        std::optional<DrawingTextBody> m_textBody;
        std::vector<Object> m_children;
        std::vector<Property> m_properties;
        std::vector<std::string> m_unmodelledProperties;
    };

    /// The package path of the drawing part ("xl/drawings/drawing1.xml").
    std::string part;
    /// The part's top-level objects in document order.
    std::vector<Object> objects;

    /// True when a top-level object that is not a group lists an unmodelled feature. Groups are
    /// skipped whole; their members are not examined.
    bool hasUnmodelledProperties() const;

    friend bool operator==(const DrawingInfo &, const DrawingInfo &) = default;
};

} // namespace zedaridev

template <>
struct std::hash<zedaridev::DrawingInfo::Property> {
    std::size_t operator()(const zedaridev::DrawingInfo::Property &property) const noexcept;
};

template <>
struct std::hash<zedaridev::DrawingInfo::Object::Kind> {
    std::size_t operator()(const zedaridev::DrawingInfo::Object::Kind &kind) const noexcept {
        return std::hash<std::string>{}(kind.rawValue);
    }
};

template <>
struct std::hash<zedaridev::DrawingInfo::Object> {
    std::size_t operator()(const zedaridev::DrawingInfo::Object &object) const noexcept {
        return object.hash();
    }
};

template <>
struct std::hash<zedaridev::DrawingInfo> {
    std::size_t operator()(const zedaridev::DrawingInfo &info) const noexcept;
};
