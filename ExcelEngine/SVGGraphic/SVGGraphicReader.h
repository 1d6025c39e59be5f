#pragma once

#include "ExcelEngine/SVGGraphic/SVGGraphic.h"
#include "ExcelEngine/xml/XMLPiece.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace excelengine {

struct SVGGraphic::Rule {
    /// The type the selector names; none for no type or "*".
    std::optional<std::string> tag;
    /// The last "#" part, when there is one.
    std::optional<std::string> id;
    std::vector<std::string> classes;
    /// 100 for an id, 10 per class, 1 for a type.
    int specificity = 0;
    /// The number of rules collected before this one.
    int order = 0;
    std::unordered_map<std::string, std::string> declarations;
};

/// The state of one reading of SVG bytes: the graphic so far, the elements and notes collected,
/// and the document's style sheet rules and gradients by id. `SVGGraphic::parse` makes one, runs
/// `collectRules` and then `visit` on the root, and discards it. Nothing here throws, and the
/// tree is never changed.
class SVGGraphic::Reader {
public:
    /// A computed style: property name to value text.
    using Style = std::unordered_map<std::string, std::string>;
    /// What a percentage of a length is taken of: the viewBox width, its height, or its
    /// normalised diagonal √(width² + height²) / √2.
    enum class Axis { horizontal, vertical, diagonal };

    /// A reader of a graphic whose `data`, `viewBox`, `size`, `keepsAspectRatio`, `xml` and
    /// `rootPath` are set.
    explicit Reader(SVGGraphic graphic)
        : graphic(std::move(graphic)) {}

    SVGGraphic graphic;
    std::vector<Element> elements;
    /// Notes so far, each once, in the order first met.
    std::vector<std::string> unsupported;
    std::vector<Rule> rules;
    /// linearGradient and radialGradient elements by id; a later one replaces an earlier one.
    std::unordered_map<std::string, XMLPiece> gradients;

    /// Records a note unless it is recorded already.
    void note(std::string_view text);

    /// The style sheet and gradient pass: every element of the subtree, ignored, hidden and
    /// foreign ones included, in pre-order. Appends the rules of style elements (a selector
    /// outside type, classes and id notes "CSS selectors") and gradients by id.
    void collectRules(const XMLPiece &element, const std::vector<int> &path);

    /// The element's complete style: the inherited part of the parent's, then its presentation
    /// attributes, the matching rules by (specificity, order), its style attribute, and
    /// "inherit" values taken from the parent (or dropped).
    Style computedStyle(const XMLPiece &element, const Style &parent);

    /// The indexes into `rules` of the rules that match an element with that tag (after its
    /// last ":"), id and class names, ordered by (specificity, order). Found through an index of
    /// the rules by id, class and type.
    std::vector<std::size_t> matchingRules(std::string_view tag, std::optional<std::string_view> id,
                                           const std::vector<std::string_view> &classes);
    /// The same, by a pass over every rule: what the index must give.
    std::vector<std::size_t>
    matchingRulesByScan(std::string_view tag, std::optional<std::string_view> id,
                        const std::vector<std::string_view> &classes) const;

    /// The number of elements with a shape's name that `collectRules` met: at least the number
    /// of elements the walk appends.
    std::size_t shapeCount() const noexcept { return m_shapeCount; }

    /// The element walk: skips foreign and ignored elements and those with display "none",
    /// notes what cannot be redrawn, and appends a drawable element for each visible shape.
    /// `path` is the element's index path; `depth` 0 is the root, whose own transform is not
    /// used.
    void visit(const XMLPiece &element, std::vector<int> &path, const Style &parentStyle,
               const Transform &parentTransform, int depth, double groupOpacity);

    /// A length in user units: a percentage of the axis's reference, a length with a unit, or a
    /// plain number (zero and negatives included); `fallback` when absent, empty or unreadable.
    double resolveLength(std::optional<std::string_view> text, Axis axis, double fallback) const;

    /// A fill or stroke value: "none" and "transparent", "currentColor" (the current colour or
    /// black), url references to gradients with their fallbacks, or a colour. An unresolvable
    /// reference without fallback notes "pattern fills"; a value that is not a colour paints
    /// black and is noted.
    Paint resolvePaint(std::string_view text, const std::optional<std::string> &currentColor);

    /// The gradient a reference names, following href links inside the document (at most eight
    /// elements, loops cut); none when no gradient has that id.
    std::optional<Gradient> resolveGradient(std::string_view id);

    /// The decoded value of the attribute on the first element of a gradient chain that has
    /// it.
    static std::optional<std::string> chainAttribute(std::string_view name,
                                                     const std::vector<XMLPiece> &chain);

    /// Notes "color '" + value + "'" and gives black.
    std::string noteUnreadableColor(std::string_view value);

    /// The outline of a basic shape in its own user space; empty when it draws nothing.
    std::vector<Segment> shapeSegments(const XMLPiece &element) const;

private:
    void indexRule(std::size_t index);
    Gradient gradientOfChain(const std::vector<XMLPiece> &chain);
    const Style &ruleDeclarations(std::string_view tag, std::optional<std::string_view> id,
                                  std::string_view classAttribute);
    void appendShape(const XMLPiece &element, const std::vector<int> &path, const Style &style,
                     const Transform &transform, double opacity);

    std::unordered_set<std::string> m_noted;
    std::size_t m_shapeCount = 0;
    // Rules by the part of their selector that must match: the id, else the first class, else
    // the type; the rest fit every element.
    std::unordered_map<std::string, std::vector<std::size_t>> m_rulesById;
    std::unordered_map<std::string, std::vector<std::size_t>> m_rulesByClass;
    std::unordered_map<std::string, std::vector<std::size_t>> m_rulesByTag;
    std::vector<std::size_t> m_universalRules;
    // The merged declarations of many matching rules by tag, id and class attribute: elements
    // that look alike get their rules once. Merges of a few rules go to the scratch style.
    std::unordered_map<std::string, Style> m_ruleStyles;
    Style m_scratchStyle;
    std::unordered_map<std::string, std::optional<Gradient>> m_resolvedGradients;
};

} // namespace excelengine
