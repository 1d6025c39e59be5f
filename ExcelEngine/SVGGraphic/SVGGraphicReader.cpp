// Reading SVG bytes into a graphic: the root and its viewport, the style sheet pass, the cascade
// and the element walk. Lengths, paints, gradients and shape outlines are in SVGPaints.cpp.

#include "ExcelEngine/SVGGraphic/SVGGraphicReader.h"

#include "ExcelEngine/ExcelError.h"
#include "ExcelEngine/SVGGraphic/detail/SVGText.h"
#include "ExcelEngine/SVGGraphic/detail/StyleSheetScanner.h"
#include "ZedarIdev/support/NumberText.h"
#include "ZedarIdev/support/Unicode.h"

#include <algorithm>
#include <cmath>

namespace excelengine {

namespace {

// Turns SVG bytes into a graphic whose elements carry resolved paints, strokes, opacity and
// transforms. `SVGGraphic::parse` builds the tree, works out the size and view box, then hands the
// graphic to a `Reader`. The reader passes over the tree twice: `collectRules` gathers style
// rules, gradients and a shape count, and only then does `visit` walk down from the root, since a
// shape may come before the sheet or gradient it uses. On the way down `computedStyle` gives each
// element its style from its parent's and the matching rules, and `appendShape` records the
// drawable ones.
constexpr std::string_view shapeNames[] = {"path", "rect",     "circle", "ellipse",
                                           "line", "polyline", "polygon"};

/// The tag after its last ":", as rules and the root test compare it.
std::string_view tagAfterLastColon(std::string_view tag) {
    const auto colon = tag.rfind(':');
    return colon == std::string_view::npos ? tag : tag.substr(colon + 1);
}

bool isClassSeparator(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// Splits on runs of separators, so empty names never come out, but repeats are kept: " a b  a"
// gives a, b, a. The names are views into `attribute`, whose text has to outlive them.
std::vector<std::string_view> classNames(std::string_view attribute) {
    std::vector<std::string_view> names;
    std::size_t at = 0;
    while (at < attribute.size()) {
        while (at < attribute.size() && isClassSeparator(attribute[at]))
            ++at;
        const auto start = at;
        while (at < attribute.size() && !isClassSeparator(attribute[at]))
            ++at;
        if (at > start)
            names.push_back(attribute.substr(start, at - start));
    }
    return names;
}

/// An element's class names, each once, asked in constant time however many there are.
class ClassNameSet {
public:
    // A name goes into the list only when the set did not hold it yet. `matchingRules` relies on
    // this: it looks up one bucket for each distinct name, and class="a a" would otherwise add the
    // rules filed under "a" twice.
    explicit ClassNameSet(const std::vector<std::string_view> &names) {
        for (const auto name : names)
            if (m_set.insert(name).second)
                m_distinct.push_back(name);
    }
    bool contains(std::string_view name) const { return m_set.contains(name); }
    const std::vector<std::string_view> &distinct() const { return m_distinct; }

private:
    std::unordered_set<std::string_view> m_set;
    std::vector<std::string_view> m_distinct;
};

// A part the rule does not name puts no condition on the element, so a rule made from "*" matches
// everything. A rule with an id fails on an element without one, and the order of the classes does
// not matter.
bool ruleMatches(const SVGGraphic::Rule &rule, std::string_view tag,
                 std::optional<std::string_view> id, const ClassNameSet &classes) {
    if (rule.tag && *rule.tag != tag)
        return false;
    if (rule.id && (!id || *rule.id != *id))
        return false;
    return std::all_of(rule.classes.begin(), rule.classes.end(),
                       [&](const std::string &name) { return classes.contains(name); });
}

/// A whole text as a number clamped to [0, 1]; `fallback` when it does not convert.
double clampedUnitNumber(const std::string *text, double fallback) {
    if (!text)
        return fallback;
    const auto value = zedaridev::parseDouble(*text);
    if (!value)
        return fallback;
    // Written as a negated comparison so that a NaN, for which every comparison is false, also
    // ends up as 0. With this "-0.2" gives 0, and "1.7" gives 1 on the next line.
    if (!(*value >= 0))
        return 0;
    return std::min(*value, 1.0);
}

// The pointer leads into `style` itself, so it is good only as long as that entry stays there;
// null means the property was not set.
const std::string *styleValue(const SVGGraphic::Reader::Style &style, const std::string &name) {
    const auto found = style.find(name);
    return found == style.end() ? nullptr : &found->second;
}

/// A side of the intrinsic size: at least 1, and 1 when it is not a finite number.
double sizeSide(double value) {
    return std::isfinite(value) ? std::max(value, 1.0) : 1.0;
}

/// The selector's type, classes and id, for a selector `isSimpleSelector` accepts.
SVGGraphic::Rule ruleOfSelector(std::string_view selector) {
    // Cuts the selector at each "." or "#". For "rect.a#b.c" the type is "rect", the classes are a
    // and c and the id is b, which makes the specificity 100 + 20 + 1 = 121. A "*" leaves the tag
    // unset and adds nothing to the sum.
    SVGGraphic::Rule rule;
    auto part = selector.find_first_of(".#");
    const auto type = selector.substr(0, part);
    if (!type.empty() && type != "*")
        rule.tag = std::string(type);
    while (part != std::string_view::npos) {
        const auto next = selector.find_first_of(".#", part + 1);
        const auto name = selector.substr(
            part + 1, next == std::string_view::npos ? std::string_view::npos : next - part - 1);
        if (selector[part] == '#')
            rule.id = std::string(name);
        else
            rule.classes.emplace_back(name);
        part = next;
    }
    rule.specificity =
        (rule.id ? 100 : 0) + 10 * static_cast<int>(rule.classes.size()) + (rule.tag ? 1 : 0);
    return rule;
}

// Unlike `isClassSeparator`, this also takes a vertical tab as space around a selector.
bool isSelectorSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view trimmedSelector(std::string_view text) {
    while (!text.empty() && isSelectorSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSelectorSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

} // namespace

// The properties `computedStyle` copies from the parent before it looks at the element. Opacity is
// not one of them because `visit` multiplies it down the tree; inheriting it as well would apply a
// group's opacity twice.
const std::unordered_set<std::string_view> &SVGGraphic::inheritedProperties() {
    static const std::unordered_set<std::string_view> names{
        "fill",      "stroke",         "stroke-width",    "fill-opacity",      "stroke-opacity",
        "fill-rule", "stroke-linecap", "stroke-linejoin", "stroke-miterlimit", "stroke-dasharray",
        "color",     "visibility"};
    return names;
}

// The attributes read as style: all the inherited properties, plus those that count only for the
// element carrying them. An attribute missing from this set never reaches the style, though the
// same name in a rule or a style attribute does.
const std::unordered_set<std::string_view> &SVGGraphic::presentationAttributes() {
    static const std::unordered_set<std::string_view> names = [] {
        auto all = inheritedProperties();
        all.insert(
            {"opacity", "display", "clip-path", "mask", "filter", "stop-color", "stop-opacity"});
        return all;
    }();
    return names;
}

SVGGraphic SVGGraphic::parse(zedaridev::ByteBuffer bytes) {
    if (bytes.size() > maximumDataSize)
        throw ExcelError::invalidInput("SVG images larger than 16 MB are not supported.");
    std::optional<PreservingXML> tree;
    try {
        // `bytes` is passed on without being moved, because the graphic keeps the source next to
        // the tree and takes it over further down.
        tree.emplace(bytes, /*allowsDoctype=*/true);
    } catch (const ExcelError &error) {
        throw ExcelError::invalidInput("The SVG image could not be read: " + error.description());
    }
    std::optional<XMLPiece> root;
    int rootIndex = 0;
    const auto topLevel = tree->root.childCount();
    // The first tagged top-level piece named svg, with or without a prefix, is the root. Pieces
    // without a tag are passed over but still counted, so `rootIndex` is the root's place among
    // all the top-level children, as the index paths used for editing need it.
    for (std::size_t index = 0; index < topLevel; ++index) {
        auto piece = tree->root.child(index);
        if (!piece.tag().empty() && tagAfterLastColon(piece.tag()) == "svg") {
            root = std::move(piece);
            rootIndex = static_cast<int>(index);
            break;
        }
    }
    if (!root)
        throw ExcelError::invalidInput("The file is not an SVG image.");

    SVGGraphic graphic(std::move(bytes), std::move(*tree));
    graphic.rootPath = {rootIndex};

    const auto viewBoxNumbers = parseNumberList(root->attribute("viewBox").value_or(""));
    // The positive width and height are also what makes the divisions below possible; any other
    // view box is treated as absent.
    const bool viewBoxValid =
        viewBoxNumbers.size() == 4 && viewBoxNumbers[2] > 0 && viewBoxNumbers[3] > 0;
    const auto widthText = root->attribute("width");
    const auto heightText = root->attribute("height");
    const auto width =
        parseLength(widthText ? std::optional<std::string_view>(*widthText) : std::nullopt);
    const auto height =
        parseLength(heightText ? std::optional<std::string_view>(*heightText) : std::nullopt);
    Size size;
    // A missing side follows from the view box proportions. With a view box of 200 by 100, a width
    // of 50 alone gives a height of 100 * 50 / 200 = 25, and a height of 50 alone gives a width of
    // 100. Without a valid view box the missing side is 150 for the height or 300 for the width.
    if (width && height) {
        size = {*width, *height};
    } else if (width) {
        size = {*width, viewBoxValid ? viewBoxNumbers[3] * *width / viewBoxNumbers[2] : 150};
    } else if (height) {
        size = {viewBoxValid ? viewBoxNumbers[2] * *height / viewBoxNumbers[3] : 300, *height};
    } else {
        size = viewBoxValid ? Size{viewBoxNumbers[2], viewBoxNumbers[3]} : Size{300, 150};
    }
    graphic.size = {sizeSide(size.width), sizeSide(size.height)};
    // The fallback uses the size after `sizeSide` has clamped it, so the view box has sides of at
    // least 1 even when the root gives a width of 0.
    graphic.viewBox = viewBoxValid ? Rect{viewBoxNumbers[0], viewBoxNumbers[1], viewBoxNumbers[2],
                                          viewBoxNumbers[3]}
                                   : Rect{0, 0, graphic.size.width, graphic.size.height};
    const auto aspect = root->attribute("preserveAspectRatio").value_or("");
    const auto alignment = detail::trimmedSpacesAndTabs(aspect);
    graphic.keepsAspectRatio = !alignment.starts_with("none");

    Reader reader(std::move(graphic));
    if (alignment.find("slice") != std::string_view::npos)
        reader.note("sliced aspect ratio");
    std::vector<int> path = reader.graphic.rootPath;
    // Has to run before `visit`: it fills the rules and gradients for the whole document and
    // counts the shapes for the reservation below.
    reader.collectRules(*root, path);
    // The elements are large; one list of the right size spares moving them as it grows.
    reader.elements.reserve(reader.shapeCount());
    reader.visit(*root, path, {}, Transform{}, 0, 1);

    SVGGraphic result = std::move(reader.graphic);
    result.elements = std::move(reader.elements);
    result.unsupported = std::move(reader.unsupported);
    // Sorted so that the list does not depend on where in the document each feature was met. The
    // elements keep document order, and `colorsOf` reads them only after they have been moved into
    // the result.
    std::sort(result.unsupported.begin(), result.unsupported.end());
    result.colors = colorsOf(result.elements);
    return result;
}

// Records a feature the first time it is named, so a picture with many text elements lists "text
// elements" once.
void SVGGraphic::Reader::note(std::string_view text) {
    if (m_noted.emplace(text).second)
        unsupported.emplace_back(text);
}

void SVGGraphic::Reader::collectRules(const XMLPiece &element, const std::vector<int> &path) {
    // An explicit stack: the tree reader bounds nesting, but the pass needs no recursion.
    std::vector<XMLPiece> pending{element};
    (void)path;
    while (!pending.empty()) {
        const XMLPiece piece = std::move(pending.back());
        pending.pop_back();
        const auto name = piece.localName();
        if (name == "style") {
            // All children of the style element are joined into one sheet before scanning, so a
            // rule may begin in one piece and end in the next. The CDATA markers are taken out as
            // plain text, leaving what stood between them.
            std::string sheet;
            piece.forEachChildFrom(0, [&](const XMLPiece::ChildView &child) {
                child.piece().write(sheet);
                return true;
            });
            sheet = detail::removeOccurrences(sheet, "<![CDATA[");
            sheet = detail::removeOccurrences(sheet, "]]>");
            sheet = detail::removeStyleComments(sheet);
            for (const auto &ruleText : detail::scanStyleRules(sheet)) {
                const auto declarations = parseDeclarations(ruleText.body);
                std::size_t start = 0;
                // Each part of a selector list becomes a rule of its own, because each has its own
                // specificity: "rect, .a" gives one rule of 1 and one of 10 with the same
                // declarations. The last part sets `start` one past the size, which ends the loop;
                // an empty part, as after a trailing comma, is skipped.
                while (start <= ruleText.selectors.size()) {
                    auto end = ruleText.selectors.find(',', start);
                    if (end == std::string_view::npos)
                        end = ruleText.selectors.size();
                    const auto selector =
                        trimmedSelector(ruleText.selectors.substr(start, end - start));
                    start = end + 1;
                    if (selector.empty() || selector.starts_with('@'))
                        continue;
                    if (!detail::isSimpleSelector(selector)) {
                        note("CSS selectors");
                        continue;
                    }
                    auto rule = ruleOfSelector(selector);
                    // The order is the number of rules kept so far, which settles ties between
                    // rules of equal specificity. The rule must be in the list before `indexRule`
                    // runs, since that reads it back by index.
                    rule.order = static_cast<int>(rules.size());
                    rule.declarations = declarations;
                    rules.push_back(std::move(rule));
                    indexRule(rules.size() - 1);
                }
            }
        }
        // Counts shapes wherever they stand, including those `visit` later skips, so the number is
        // an upper bound that serves only to reserve room.
        if (std::find(std::begin(shapeNames), std::end(shapeNames), name) != std::end(shapeNames))
            ++m_shapeCount;
        if (name == "linearGradient" || name == "radialGradient")
            if (auto id = piece.attribute("id"))
                gradients.insert_or_assign(std::move(*id), piece);
        // Walked child by child: asking for each child by index searches the list every time.
        const auto firstChild = pending.size();
        piece.forEachChildFrom(0, [&](const XMLPiece::ChildView &child) {
            auto childPiece = child.piece();
            if (!childPiece.tag().empty())
                pending.push_back(std::move(childPiece));
            return true;
        });
        // The stack is popped from its end, so the children just added are turned round to come
        // off in document order. For children A and B the stack ends in B, A; A and everything
        // below it are handled before B. Without this, rule order and the choice among repeated
        // gradient ids would change.
        std::reverse(pending.begin() + static_cast<std::ptrdiff_t>(firstChild), pending.end());
    }
}

// Files each rule in exactly one bucket, by id if it has one, else by its first class, else by
// tag, so a lookup cannot meet it twice. A rule ".a.b" sits under "a" alone; `ruleMatches` checks
// the "b". Merged styles cached so far are dropped because the new rule might belong in them.
void SVGGraphic::Reader::indexRule(std::size_t index) {
    const auto &rule = rules[index];
    if (rule.id)
        m_rulesById[*rule.id].push_back(index);
    else if (!rule.classes.empty())
        m_rulesByClass[rule.classes.front()].push_back(index);
    else if (rule.tag)
        m_rulesByTag[*rule.tag].push_back(index);
    else
        m_universalRules.push_back(index);
    m_ruleStyles.clear();
}

// Collects candidates from the buckets the element can reach, keeps those that match in full and
// sorts them from weakest to strongest. Later entries are meant to override earlier ones. As
// `collectRules` gives each rule a different order, no two compare equal and a plain sort is
// enough.
std::vector<std::size_t>
SVGGraphic::Reader::matchingRules(std::string_view tag, std::optional<std::string_view> id,
                                  const std::vector<std::string_view> &classes) {
    std::vector<std::size_t> matched;
    const ClassNameSet classSet(classes);
    const auto addMatching = [&](const std::vector<std::size_t> &candidates) {
        for (const auto index : candidates)
            if (ruleMatches(rules[index], tag, id, classSet))
                matched.push_back(index);
    };
    const auto addBucket = [&](const auto &buckets, std::string_view key) {
        // The maps are keyed by std::string; the lookup key is short-lived.
        if (const auto found = buckets.find(std::string(key)); found != buckets.end())
            addMatching(found->second);
    };
    if (id)
        addBucket(m_rulesById, *id);
    for (const auto name : classSet.distinct())
        addBucket(m_rulesByClass, name);
    addBucket(m_rulesByTag, tag);
    addMatching(m_universalRules);
    std::sort(matched.begin(), matched.end(), [&](std::size_t a, std::size_t b) {
        return std::pair(rules[a].specificity, rules[a].order)
               < std::pair(rules[b].specificity, rules[b].order);
    });
    return matched;
}

// Reaches the same list as `matchingRules` by testing every rule in turn. Rules are met in the
// order they were added, so the sort must be stable for that order to decide between equal
// specificities.
std::vector<std::size_t>
SVGGraphic::Reader::matchingRulesByScan(std::string_view tag, std::optional<std::string_view> id,
                                        const std::vector<std::string_view> &classes) const {
    std::vector<std::size_t> matched;
    const ClassNameSet classSet(classes);
    for (std::size_t index = 0; index < rules.size(); ++index)
        if (ruleMatches(rules[index], tag, id, classSet))
            matched.push_back(index);
    std::stable_sort(matched.begin(), matched.end(), [&](std::size_t a, std::size_t b) {
        return rules[a].specificity < rules[b].specificity;
    });
    return matched;
}

// Returns the merged declarations of all matching rules. The result may be the scratch style,
// which the next call can overwrite, so a caller has to finish with the reference first, as
// `computedStyle` does by copying the entries at once.
const SVGGraphic::Reader::Style &
SVGGraphic::Reader::ruleDeclarations(std::string_view tag, std::optional<std::string_view> id,
                                     std::string_view classAttribute) {
    // The null bytes keep tag, id and class text from running together, and the "#" tells an empty
    // id from no id at all. The class text goes in as written, so "a b" and "b a" get separate
    // entries with equal styles.
    std::string key;
    key.reserve(tag.size() + classAttribute.size() + 16);
    key.append(tag).push_back('\0');
    if (id)
        key.append("#").append(*id);
    key.push_back('\0');
    key.append(classAttribute);
    if (const auto found = m_ruleStyles.find(key); found != m_ruleStyles.end())
        return found->second;
    const auto matched = matchingRules(tag, id, classNames(classAttribute));
    Style merged;
    for (const auto index : matched)
        for (const auto &[name, value] : rules[index].declarations)
            merged.insert_or_assign(name, value);
    // Only what took many rules to merge is kept: a style of its own for every element of a
    // picture that styles each one by its own rule would cost more than it spares.
    if (matched.size() <= 4) {
        m_scratchStyle = std::move(merged);
        return m_scratchStyle;
    }
    return m_ruleStyles.emplace(std::move(key), std::move(merged)).first->second;
}

// Builds the style in layers, each overriding the one before: inherited values, presentation
// attributes, rules, then the style attribute. With a red parent, fill="blue", a rule saying green
// and style="fill:inherit", the fill goes red, blue, green, "inherit", and the last loop turns it
// back to red.
SVGGraphic::Reader::Style SVGGraphic::Reader::computedStyle(const XMLPiece &element,
                                                            const Style &parent) {
    Style style;
    const auto &inherited = inheritedProperties();
    for (const auto &[name, value] : parent)
        if (inherited.contains(name))
            style.emplace(name, value);

    const auto opening = element.opening();
    std::optional<std::string> id;
    std::optional<std::string> classAttribute;
    std::optional<std::string> styleAttribute;
    const auto &presentation = presentationAttributes();
    element.scanAttributes([&](std::string_view name, ByteRange, ByteRange value) {
        // Decoding is put off until an attribute is known to be wanted, so the others cost no
        // string.
        const auto decoded = [&] {
            return PreservingXML::decodeEntities(
                opening.substr(value.begin, value.end - value.begin));
        };
        // The first of a repeated id, class or style counts, as an attribute lookup finds it.
        if (name == "id") {
            if (!id)
                id = decoded();
        } else if (name == "class") {
            if (!classAttribute)
                classAttribute = decoded();
        } else if (name == "style") {
            if (!styleAttribute)
                styleAttribute = decoded();
        }
        if (presentation.contains(name))
            style.insert_or_assign(std::string(name), decoded());
        return false;
    });

    if (!rules.empty()) {
        const auto &fromRules = ruleDeclarations(
            tagAfterLastColon(element.tag()),
            id ? std::optional<std::string_view>(*id) : std::nullopt, classAttribute.value_or(""));
        for (const auto &[name, value] : fromRules)
            style.insert_or_assign(name, value);
    }
    if (styleAttribute)
        for (auto &[name, value] : parseDeclarations(*styleAttribute))
            style.insert_or_assign(name, std::move(value));

    // Runs after all layers, since a later one can still replace an "inherit". It works for
    // properties that are not normally inherited too, taking the parent's value. If the parent has
    // none, the entry is erased and whoever reads the style falls back to its default.
    for (auto entry = style.begin(); entry != style.end();) {
        if (entry->second != "inherit") {
            ++entry;
            continue;
        }
        if (const auto found = parent.find(entry->first); found != parent.end()) {
            entry->second = found->second;
            ++entry;
        } else {
            entry = style.erase(entry);
        }
    }
    return style;
}

// Walks the tree depth first, passing style, transform and opacity down. `path` is shared by the
// whole walk: on entry it names `element`, and it must be the same again on return.
void SVGGraphic::Reader::visit(const XMLPiece &element, std::vector<int> &path,
                               const Style &parentStyle, const Transform &parentTransform,
                               int depth, double groupOpacity) {
    const auto tag = element.tag();
    const auto name = element.localName();
    if ((tag.find(':') != std::string_view::npos && !tag.starts_with("svg:"))
        || std::find(ignoredElements.begin(), ignoredElements.end(), name) != ignoredElements.end())
        return;
    const auto style = computedStyle(element, parentStyle);
    if (const auto *display = styleValue(style, "display"); display && *display == "none")
        return;
    // These are only noted; the element and its children are still read, without the effect.
    for (const char *property : {"clip-path", "mask", "filter"})
        if (const auto *value = styleValue(style, property); value && *value != "none")
            note("clip paths, masks or filters");

    Transform own;
    // A transform on the root itself is not read; only elements below it add their own.
    if (depth > 0)
        if (const auto text = element.attribute("transform"))
            own = parseTransform(*text);
    // A point goes through the element's own transform first and the parent's after it; the other
    // way round, a shape moved inside a scaled group would land in the wrong place.
    const Transform transform = own.then(parentTransform);
    // Opacities multiply along the way down: a shape of 0.5 inside a group of 0.5 is recorded with
    // 0.25.
    const double opacity = groupOpacity * clampedUnitNumber(styleValue(style, "opacity"), 1);

    const bool container =
        (name == "svg" && depth == 0) || name == "g" || name == "a" || name == "switch";
    if (std::find(std::begin(shapeNames), std::end(shapeNames), name) != std::end(shapeNames)) {
        appendShape(element, path, style, transform, opacity);
        return;
    }
    if (name == "text" || name == "image" || name == "use") {
        note(std::string(name) + " elements");
        return;
    }
    if (name == "foreignObject") {
        note("embedded HTML");
        return;
    }
    if (name == "svg" && depth > 0) {
        note("nested SVG viewports");
        return;
    }
    if (!container)
        return;
    element.forEachChildFrom(0, [&](const XMLPiece::ChildView &view) {
        const auto child = view.piece();
        if (child.tag().empty())
            return true;
        // The index has to count pieces without a tag as well, although they are not visited,
        // because `editAlongPath` follows the recorded path through the complete child list.
        // Skipping them in the count would make an edit hit a different element.
        path.push_back(static_cast<int>(view.index()));
        visit(child, path, style, transform, depth + 1, opacity);
        path.pop_back();
        return true;
    });
}

void SVGGraphic::Reader::appendShape(const XMLPiece &element, const std::vector<int> &path,
                                     const Style &style, const Transform &transform,
                                     double opacity) {
    // Visibility is tested here and not in `visit`, since it is inherited but can be overridden: a
    // shape with visibility "visible" inside a hidden group is still recorded.
    if (const auto *visibility = styleValue(style, "visibility");
        visibility && (*visibility == "hidden" || *visibility == "collapse"))
        return;
    Element shape;
    shape.segments = shapeSegments(element);
    if (shape.segments.empty())
        return;
    shape.name = std::string(element.localName());
    const auto *colorValue = styleValue(style, "color");
    const std::optional<std::string> currentColor =
        colorValue ? std::optional<std::string>(*colorValue) : std::nullopt;
    const auto *fill = styleValue(style, "fill");
    // An unset fill is black and an unset stroke is none, so a shape without any style is filled
    // and has no outline. `currentColor` comes from the element's computed "color", which may be
    // inherited.
    shape.fill = resolvePaint(fill ? std::string_view(*fill) : "black", currentColor);
    const auto *stroke = styleValue(style, "stroke");
    shape.stroke = resolvePaint(stroke ? std::string_view(*stroke) : "none", currentColor);

    const auto *strokeWidth = styleValue(style, "stroke-width");
    const double width =
        resolveLength(strokeWidth ? std::optional<std::string_view>(*strokeWidth) : std::nullopt,
                      Axis::diagonal, 1);
    // A negative width becomes 0, and so does a NaN, because the comparison fails for it.
    shape.strokeWidth = width >= 0 ? width : 0;

    if (const auto *dashes = styleValue(style, "stroke-dasharray"); dashes && *dashes != "none") {
        for (const double length : parseNumberList(*dashes))
            if (length >= 0)
                shape.dash.push_back(length);
        // A pattern of nothing but zeros is emptied, leaving no dashes. The test is also true for
        // an empty list, where clearing changes nothing.
        if (std::all_of(shape.dash.begin(), shape.dash.end(), [](double l) { return l == 0; }))
            shape.dash.clear();
        if (shape.dash.size() % 2 == 1)
            shape.dash.insert(shape.dash.end(), shape.dash.begin(), shape.dash.end());
    }
    shape.fillOpacity = clampedUnitNumber(styleValue(style, "fill-opacity"), 1);
    shape.strokeOpacity = clampedUnitNumber(styleValue(style, "stroke-opacity"), 1);
    const auto *fillRule = styleValue(style, "fill-rule");
    shape.evenOdd = fillRule && *fillRule == "evenodd";
    if (const auto *cap = styleValue(style, "stroke-linecap"))
        shape.lineCap = *cap;
    if (const auto *join = styleValue(style, "stroke-linejoin"))
        shape.lineJoin = *join;
    // A limit that does not convert becomes 4; when the property is absent the element keeps the
    // value it was created with, as for the cap and join above.
    if (const auto *limit = styleValue(style, "stroke-miterlimit"))
        shape.miterLimit = zedaridev::parseDouble(*limit).value_or(4);
    shape.opacity = opacity;
    shape.transform = transform;
    // Copies the path as it stands, since `visit` goes on changing it. `replacePath` later uses
    // this copy to find the element in the tree.
    shape.node = path;
    elements.push_back(std::move(shape));
}

} // namespace excelengine
