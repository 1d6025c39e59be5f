#pragma once

#include "DovevADAZ/reader/detail/DrawingNames.h"
#include "ZedarIdev/drawing/DrawingAnchor.h"
#include "ZedarIdev/drawing/DrawingInfo.h"
#include "ZedarIdev/drawing/DrawingTextBody.h"
#include "ZedarIdev/drawing/DrawingTransform.h"
#include "ZedarIdev/styles/Font.h"
#include "ZedarIdev/xml/SAXAttributes.h"
#include "ZedarIdev/xml/SAXHandler.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dovevadaz {

/// Builds the structural description of a drawing part (`DrawingInfo::Object` per object, groups
/// holding their members) from the events of the part's one parse, and tells the drawing part
/// reader which elements are semantic: in their expected namespace (transitional or strict),
/// below semantic parents only, and not inside a kept property subtree other than a solid or
/// picture fill. So nothing inside `AlternateContent` is ever read.
///
/// Property elements that say more than the model holds are kept as the exact bytes of the part
/// (asked for with `SAXDriver::captureSubtree`) and named among the object's unmodelled
/// properties. A drawing part is untrusted: more than 256 open levels or 128 open objects fail
/// the parse on the handler's driver with one `SheetError`.
///
/// One collector serves one part on one thread.
class DrawingInfoCollector {
public:
    static constexpr std::size_t maximumLevels = 256;
    static constexpr std::size_t maximumObjects = 128;
    /// The sentence of the error for a part beyond either limit.
    static constexpr std::string_view nestingLimitText =
        "drawing inspection exceeds its nesting limit (128 objects or 256 XML levels)";

    DrawingInfoCollector();
    DrawingInfoCollector(const DrawingInfoCollector &) = delete;
    DrawingInfoCollector &operator=(const DrawingInfoCollector &) = delete;
    ~DrawingInfoCollector();

    /// Whether the element is semantic. `handler` is the one whose driver receives capture
    /// requests and failures.
    bool didStartElement(std::string_view localName, const zedaridev::SAXAttributes &attributes,
                         std::string_view qualifiedName, zedaridev::SAXHandler &handler);
    void foundCharacters(std::string_view text);
    /// Whether the element being closed was semantic.
    bool didEndElement();
    /// The verbatim subtree of the capture asked for, delivered by the driver.
    void didCapture(std::string_view element, std::string_view xml);
    /// Gives `anchor` to every top-level object finished since the current anchor began.
    void assignAnchor(const std::optional<zedaridev::DrawingAnchor> &anchor);

    /// Whether the innermost open element is semantic (false when none is open).
    bool latestScopeIsSemantic() const noexcept {
        return !m_levels.empty() && m_levels.back().semantic;
    }
    /// The looked-up name of the element of the latest start or end event.
    detail::DrawingElement latestElement() const noexcept { return m_latestElement; }

    /// The finished top-level objects in document order.
    const std::vector<zedaridev::DrawingInfo::Object> &objects() const noexcept {
        return m_objects;
    }
    std::vector<zedaridev::DrawingInfo::Object> takeObjects() { return std::move(m_objects); }

private:
    /// A namespace declaration in scope.
    struct Declaration {
        std::string prefix;
        std::string uri;
        detail::DrawingNamespace role;
    };

    /// One object being described.
    struct ObjectBuilder {
        std::string element;
        /// The number of open levels once the object's element started.
        std::size_t depth = 0;
        zedaridev::DrawingInfo::Object::Kind kind;
        std::optional<std::string> id;
        std::optional<std::string> name;
        std::optional<std::string> geometry;
        std::optional<zedaridev::DrawingTransform> transform;
        std::optional<std::size_t> transformDepth;
        std::vector<zedaridev::DrawingInfo::Object> children;
        std::vector<zedaridev::DrawingInfo::Property> properties;
        std::vector<std::string> unmodelled;
        bool sawBody = false;
        std::map<std::string, std::string> bodyAttributes;
        std::vector<zedaridev::DrawingTextBody::Paragraph> paragraphs;
        std::map<std::string, std::string> paragraphAttributes;
        std::vector<zedaridev::DrawingTextBody::Run> runs;
        std::optional<std::size_t> bodyDepth;
        std::optional<std::size_t> paragraphDepth;
        std::optional<std::size_t> runDepth;
        std::optional<std::size_t> textDepth;
        zedaridev::DrawingTextBody::Run::Kind runKind;
        std::string runText;
        std::map<std::string, std::string> runAttributes;
        std::optional<zedaridev::Font> runFont;
        std::optional<std::string> latin;
        std::optional<std::string> eastAsian;
        std::optional<std::string> complexScript;
        std::optional<std::string> fieldID;
        std::optional<std::string> fieldType;

        void addUnmodelled(std::string reason);
    };

    /// A property subtree being kept. Of its descendants only what decides whether the property
    /// says anything is remembered.
    struct Capture {
        // Initialised here rather than in the declarations: `std::optional` asks whether the
        // type is default-constructible before the enclosing class is complete.
        Capture() noexcept
            : object(0)
            , element(detail::DrawingElement::other)
            , outerDeclarations(0)
            , descendants(0)
            , hasGuide(false)
            , hasSourceRectangleOrTile(false)
            , onlyPlainColors(true)
            , onlyLanguageAttributes(true) {}

        /// The owner's index in the builder stack.
        std::size_t object;
        detail::DrawingElement element;
        /// The scope where the capture began: the declarations of the element's ancestors (the
        /// first this many of the stack, unchanged until the capture ends) and its own. The
        /// dictionary is made only for a property that is kept.
        std::size_t outerDeclarations;
        std::vector<Declaration> ownDeclarations;
        std::size_t descendants;
        bool hasGuide;
        bool hasSourceRectangleOrTile;
        bool onlyPlainColors;
        /// The element's own attributes are none but `lang` and `dirty`.
        bool onlyLanguageAttributes;
    };

    /// One open element: its name, whether it is semantic, and how many namespace declarations
    /// it made (the declarations stack holds them, so an element that declares nothing costs no
    /// scope of its own).
    struct Level {
        detail::DrawingElement element;
        bool semantic;
        std::uint32_t declarations;
    };

    detail::DrawingNamespace namespaceOfPrefix(std::string_view prefix) const noexcept;
    std::map<std::string, std::string> namespaceScope(const Capture &capture) const;
    bool fail(zedaridev::SAXHandler &handler);
    void builderStart(ObjectBuilder &builder, detail::DrawingElement element,
                      detail::DrawingElement parent, const zedaridev::SAXAttributes &attributes);
    void finishObject();

    std::vector<Level> m_levels;
    std::vector<Declaration> m_declarations;
    std::vector<ObjectBuilder> m_stack;
    std::optional<Capture> m_capture;
    std::size_t m_anchorStart = 0;
    std::vector<zedaridev::DrawingInfo::Object> m_objects;
    detail::DrawingElement m_latestElement = detail::DrawingElement::other;
};

} // namespace dovevadaz
