/*
 * Turns the start, text and end events of a drawing part into a tree of object descriptions, with
 * a plain-words reason for each feature the model leaves out. A stack of levels mirrors the open
 * elements, and a parallel stack of builders holds the open objects. A start event opens a level,
 * resolves its namespace and fills the innermost builder; the matching end event closes runs,
 * paragraphs and finally the object, which moves into its group or the top-level list. Properties
 * without a model counterpart are captured as raw XML through the driver and arrive later in
 * didCapture. Starts and ends must come in pairs, and assignAnchor must run before the next anchor
 * starts.
 */
#include "DovevADAZ/reader/DrawingInfoCollector.h"

#include "DovevADAZ/reader/AttributeParsing.h"
#include "DovevADAZ/reader/ShapeCollector.h"
#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/drawing/Shape.h"
#include "ZedarIdev/xml/SAXDriver.h"

#include <algorithm>
#include <utility>

namespace dovevadaz {

using detail::DrawingElement;
using detail::DrawingNamespace;
using zedaridev::DrawingInfo;
using zedaridev::DrawingTextBody;
using zedaridev::SAXAttributes;

namespace {

// Copies the attributes into owned strings keyed by the name as written, prefix included. The map
// sorts by name, so document order is lost, and a repeated name keeps its last value.
std::map<std::string, std::string> descriptionAttributes(const SAXAttributes &attributes) {
    std::map<std::string, std::string> map;
    for (const zedaridev::SAXAttribute &attribute : attributes)
        map.insert_or_assign(std::string(attribute.name), std::string(attribute.value));
    return map;
}

// Keeps an absent attribute apart from an empty one: no value stays no value, while an empty text
// becomes an empty string.
std::optional<std::string> describedText(std::optional<std::string_view> text) {
    if (!text)
        return std::nullopt;
    return std::string(*text);
}

// An absent name counts as not preset, so a prstGeom without a prst attribute is captured like one
// with an unknown name.
bool isPresetGeometryName(std::optional<std::string_view> name) {
    return name && zedaridev::Shape::Geometry{std::string(*name)}.isPreset();
}

// Run-property attributes the model's font and text body cover.
bool isCoveredRunAttribute(std::string_view name, std::string_view value) {
    // These names are covered whatever their value. Strike is covered for noStrike alone, so a
    // struck-through run is still reported.
    static constexpr std::string_view covered[] = {"lang", "altLang", "sz",    "b",
                                                   "i",    "u",       "dirty", "smtClean"};
    return std::find(std::begin(covered), std::end(covered), name) != std::end(covered)
           || (name == "strike" && value == "noStrike");
}

// Text-body attributes the model covers, each with the one value it assumes.
bool isCoveredBodyAttribute(std::string_view name, std::string_view value) {
    // Name and value must both match as text. For example wrap="square" passes, while wrap="none"
    // or lIns="0" makes the object report its text body properties.
    static constexpr std::pair<std::string_view, std::string_view> covered[] = {
        {"wrap", "square"}, {"rtlCol", "0"},   {"anchor", "t"},   {"vert", "horz"},
        {"lIns", "91440"},  {"rIns", "91440"}, {"tIns", "45720"}, {"bIns", "45720"}};
    return std::find(std::begin(covered), std::end(covered), std::pair(name, value))
           != std::end(covered);
}

// Equality of two short texts without a library call.
bool sameShortText(std::string_view a, std::string_view b) noexcept {
    // Equal lengths let the loop below index both texts with one counter.
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

// An absent alignment differs from an explicit one: a paragraph with algn="l" and one without algn
// count as mixed in finishObject.
std::optional<std::string> paragraphAlignmentText(const DrawingTextBody::Paragraph &paragraph) {
    const auto found = paragraph.attributes.find("algn");
    if (found == paragraph.attributes.end())
        return std::nullopt;
    return found->second;
}

} // namespace

// Each reason is listed once, in the order first met, so ten runs with uncovered attributes leave
// a single "run properties" entry. The linear search suits the short list of fixed reasons.
void DrawingInfoCollector::ObjectBuilder::addUnmodelled(std::string reason) {
    if (std::find(unmodelled.begin(), unmodelled.end(), reason) == unmodelled.end())
        unmodelled.push_back(std::move(reason));
}

DrawingInfoCollector::DrawingInfoCollector() = default;
DrawingInfoCollector::~DrawingInfoCollector() = default;

// Searches from the newest declaration back, so an inner redeclaration of a prefix hides the outer
// one. The empty prefix stands for the default namespace, and an undeclared prefix gives `other`.
DrawingNamespace DrawingInfoCollector::namespaceOfPrefix(std::string_view prefix) const noexcept {
    // Prefixes are short: comparing the bytes here beats a library call per declaration.
    for (auto it = m_declarations.rbegin(); it != m_declarations.rend(); ++it)
        if (sameShortText(it->prefix, prefix))
            return it->role;
    return DrawingNamespace::other;
}

// Builds the prefix bindings in force at a captured element, which its raw XML needs to be
// understood on its own.
std::map<std::string, std::string>
DrawingInfoCollector::namespaceScope(const Capture &capture) const {
    std::map<std::string, std::string> scope;
    // The declaration stack may have shrunk since the capture began, so the stored count is capped
    // at its present size.
    const std::size_t outer = std::min(capture.outerDeclarations, m_declarations.size());
    for (std::size_t i = 0; i < outer; ++i)
        scope.insert_or_assign(m_declarations[i].prefix, m_declarations[i].uri);
    // Own declarations go in last because they override outer ones: with an outer "a" bound to U1
    // and an own "a" bound to U2, the scope holds U2.
    for (const Declaration &declaration : capture.ownDeclarations)
        scope.insert_or_assign(declaration.prefix, declaration.uri);
    return scope;
}

// Reports the nesting error through the driver. The result is always false, so a caller can return
// it directly as "not an element to interpret".
bool DrawingInfoCollector::fail(zedaridev::SAXHandler &handler) {
    zedaridev::SAXDriver::fail(
        handler, zedaridev::SheetError::unsupportedFeature(std::string(nestingLimitText)));
    return false;
}

// Returns whether the element is to be interpreted. The order matters: the element's own namespace
// declarations are recorded before its prefix is resolved, and its level is pushed before builders
// and captures read the level count.
bool DrawingInfoCollector::didStartElement(std::string_view localName,
                                           const SAXAttributes &attributes,
                                           std::string_view qualifiedName,
                                           zedaridev::SAXHandler &handler) {
    const DrawingElement element = detail::drawingElement(localName);
    m_latestElement = element;
    if (m_levels.size() >= maximumLevels) {
        // The level is still opened, so that a caller without a driver to stop the parse keeps
        // its starts and ends paired.
        m_levels.push_back({element, false, 0});
        // The level pushed above counts 0 declarations because none were recorded yet, so its end
        // removes none.
        return fail(handler);
    }
    // The root has no parent to inherit from and is treated as if it had an interpreted one;
    // otherwise nothing below it could be interpreted.
    const bool hasParent = !m_levels.empty();
    const DrawingElement parent = hasParent ? m_levels.back().element : DrawingElement::other;
    const bool parentSemantic = !hasParent || m_levels.back().semantic;

    std::uint32_t declarations = 0;
    for (const zedaridev::SAXAttribute &attribute : attributes) {
        // Accepts "xmlns" and "xmlns:a", giving the prefixes "" and "a". A longer name without the
        // colon, such as "xmlnsx", is an ordinary attribute and is passed over.
        if (!attribute.name.starts_with("xmlns"))
            continue;
        std::string_view prefix;
        if (attribute.name.size() > 5) {
            if (attribute.name[5] != ':')
                continue;
            prefix = attribute.name.substr(6);
        }
        m_declarations.push_back({std::string(prefix), std::string(attribute.value),
                                  detail::drawingNamespace(attribute.value)});
        // The count is stored with the level so that didEndElement can drop exactly these
        // declarations again.
        ++declarations;
    }

    // A name without a colon looks up the empty prefix, which is the default namespace.
    const std::size_t colon = qualifiedName.find(':');
    const DrawingNamespace role = namespaceOfPrefix(
        colon == std::string_view::npos ? std::string_view() : qualifiedName.substr(0, colon));
    // A local name counts only in its expected namespace, so a foreign element that happens to be
    // called "sp" or "t" is not taken for a drawing one. Both xfrm and ext are accepted in two
    // namespaces, since a graphic frame's transform belongs to the spreadsheet drawing namespace
    // and a shape's to the main one.
    bool known;
    if (element == DrawingElement::alternateContent)
        known = role == DrawingNamespace::markupCompatibility;
    else if (element == DrawingElement::xfrm || element == DrawingElement::ext)
        known =
            role == DrawingNamespace::drawingMain || role == DrawingNamespace::spreadsheetDrawing;
    else if (element == DrawingElement::chart)
        known = role == DrawingNamespace::chart;
    else if (detail::isSpreadsheetDrawingName(element))
        known = role == DrawingNamespace::spreadsheetDrawing;
    else
        known = role == DrawingNamespace::drawingMain;

    // Descendants of a captured element are kept as raw XML and not interpreted as well. The two
    // fills are exceptions: a run's colour sits inside solidFill and must still reach
    // builderStart.
    bool hidden = false;
    if (m_capture) {
        hidden = m_capture->element != DrawingElement::solidFill
                 && m_capture->element != DrawingElement::blipFill;
        // These facts are gathered from descendants in any namespace, before the semantic check,
        // and didCapture uses them to decide whether the XML is worth keeping. The captured
        // element itself is not counted, as its capture starts further down.
        ++m_capture->descendants;
        m_capture->hasGuide |= element == DrawingElement::gd;
        m_capture->hasSourceRectangleOrTile |=
            element == DrawingElement::srcRect || element == DrawingElement::tile;
        m_capture->onlyPlainColors &= detail::isPlainColorElement(element);
    }
    // One uninterpreted element switches off its whole subtree, because each child takes the
    // parent's state into account.
    const bool semantic = known && parentSemantic && !hidden;
    m_levels.push_back({element, semantic, declarations});
    if (!semantic)
        return false;

    // Objects finished from here on belong to this anchor; assignAnchor starts at this index.
    if (detail::isAnchorElement(element))
        m_anchorStart = m_objects.size();
    // An object is recognised only directly below an anchor or a group. The same element name at
    // another place opens no builder.
    if (detail::isObjectElement(element)
        && (detail::isAnchorElement(parent) || parent == DrawingElement::grpSp)) {
        // The stack holds the objects open at once, so this limits group nesting and not the
        // number of objects in the drawing. Clearing the level's flag makes its end event return
        // false too, matching this start.
        if (m_stack.size() >= maximumObjects) {
            m_levels.back().semantic = false;
            return fail(handler);
        }
        ObjectBuilder &builder = m_stack.emplace_back();
        builder.element = std::string(localName);
        // The object's own level was already pushed, so its direct children sit at depth + 1 and
        // the children of its spPr at depth + 2. The placement checks in builderStart rely on
        // this.
        builder.depth = m_levels.size();
        // Connectors count as shapes. Object elements not listed start as unknown, and a
        // graphicData with a chart address turns the kind into chart later.
        builder.kind = element == DrawingElement::sp || element == DrawingElement::cxnSp
                           ? DrawingInfo::Object::Kind::shape()
                       : element == DrawingElement::pic   ? DrawingInfo::Object::Kind::image()
                       : element == DrawingElement::grpSp ? DrawingInfo::Object::Kind::group()
                                                          : DrawingInfo::Object::Kind::unknown();
    }
    if (m_stack.empty())
        return true;

    const std::optional<std::string_view> preset =
        element == DrawingElement::prstGeom ? attributes.value("prst") : std::nullopt;
    // At most one capture runs at a time; a property nested in a captured one is already part of
    // its XML. Preset geometry with a recognised name is left out because the builder records the
    // name itself.
    if (!m_capture
        && (detail::isCapturedPropertyElement(element)
            || (element == DrawingElement::prstGeom && !isPresetGeometryName(preset)))) {
        // Without a driver, or while the driver is capturing for someone else, the property is
        // still read by builderStart but its XML is not kept.
        zedaridev::SAXDriver *driver = handler.driver();
        if (driver && !driver->isCapturing()) {
            Capture &capture = m_capture.emplace();
            // An index and not a reference, since the builder stack can change before didCapture
            // runs.
            capture.object = m_stack.size() - 1;
            capture.element = element;
            // Own declarations are copied because they leave the stack when the element ends. With
            // 5 declarations on the stack, 2 of them the element's own, the outer count is 3 and
            // the last 2 are copied.
            capture.outerDeclarations = m_declarations.size() - m_levels.back().declarations;
            capture.ownDeclarations.assign(m_declarations.begin() + capture.outerDeclarations,
                                           m_declarations.end());
            for (const zedaridev::SAXAttribute &attribute : attributes)
                capture.onlyLanguageAttributes &=
                    attribute.name == "lang" || attribute.name == "dirty";
            zedaridev::SAXDriver::captureSubtree(handler, true);
        }
    }
    builderStart(m_stack.back(), element, parent, attributes);
    return true;
}

// Stores what one element says in the innermost object. The optional depths in the builder tell
// which body, paragraph, run or transform is open, so an element met outside its container changes
// nothing.
void DrawingInfoCollector::builderStart(ObjectBuilder &builder, DrawingElement element,
                                        DrawingElement parent, const SAXAttributes &attributes) {
    const std::size_t level = m_levels.size();
    switch (element) {
    case DrawingElement::cNvPr:
        // The first cNvPr with an id wins; later ones cannot overwrite the id or the name.
        if (!builder.id) {
            builder.id = describedText(attributes.value("id"));
            builder.name = describedText(attributes.value("name"));
        }
        return;
    case DrawingElement::prstGeom:
        // The level check admits only object > spPr > prstGeom, so geometry nested deeper is not
        // mistaken for the object's own.
        if (parent == DrawingElement::spPr && level == builder.depth + 2) {
            builder.geometry = describedText(attributes.value("prst"));
            // An unrecognised name is kept as the geometry and also reported, for example as
            // "geometry (foo)". An absent name is not reported here.
            if (builder.geometry && !isPresetGeometryName(*builder.geometry))
                builder.addUnmodelled("geometry (" + *builder.geometry + ")");
        }
        return;
    case DrawingElement::custGeom:
        if (parent == DrawingElement::spPr && level == builder.depth + 2) {
            builder.geometry = "custom";
            builder.addUnmodelled("custom geometry");
        }
        return;
    case DrawingElement::graphicData:
        // Comparing only the end of the address accepts differing namespace addresses for charts.
        if (const auto uri = attributes.value("uri"); uri && uri->ends_with("/chart"))
            builder.kind = DrawingInfo::Object::Kind::chart();
        return;
    case DrawingElement::xfrm:
        // In shapes and groups the transform lies within the property element, two levels below
        // the object; in a graphic frame it is a direct child, one level below.
        if (((parent == DrawingElement::spPr || parent == DrawingElement::grpSpPr)
             && level == builder.depth + 2)
            || (parent == DrawingElement::graphicFrame && level == builder.depth + 1)) {
            zedaridev::DrawingTransform &transform = builder.transform.emplace();
            builder.transformDepth = level;
            // Angles are stored in 60,000ths of a degree: rot="5400000" gives 90. A missing or
            // unreadable value leaves the rotation unset, which differs from 0.
            if (const auto rotation = integerAttribute(attributes.value("rot")))
                transform.rotation = static_cast<double>(*rotation) / 60'000;
            transform.isHorizontallyFlipped = isTrueAttribute(attributes.value("flipH"));
            transform.isVerticallyFlipped = isTrueAttribute(attributes.value("flipV"));
        }
        return;
    case DrawingElement::off:
    case DrawingElement::chOff:
    case DrawingElement::ext:
    case DrawingElement::chExt: {
        // The name ext is also used for extension entries, so the parent must be an xfrm and the
        // object's transform must be open.
        if (!builder.transformDepth || parent != DrawingElement::xfrm || !builder.transform)
            return;
        const bool isOffset = element == DrawingElement::off || element == DrawingElement::chOff;
        const auto first = integerAttribute(attributes.value(isOffset ? "x" : "cx"));
        const auto second = integerAttribute(attributes.value(isOffset ? "y" : "cy"));
        // A pair is taken whole or not at all; one unreadable number leaves the previous value in
        // place.
        if (!first || !second)
            return;
        zedaridev::DrawingTransform &transform = *builder.transform;
        if (element == DrawingElement::off)
            transform.offset = {*first, *second};
        else if (element == DrawingElement::chOff)
            transform.childOffset = {*first, *second};
        else if (element == DrawingElement::ext)
            transform.extent = {*first, *second};
        else
            transform.childExtent = {*first, *second};
        return;
    }
    case DrawingElement::txBody:
        if (level == builder.depth + 1) {
            builder.bodyDepth = level;
            // Remembered apart from the paragraphs so that an empty body still yields a text body
            // in finishObject.
            builder.sawBody = true;
        }
        return;
    case DrawingElement::bodyPr:
        if (builder.bodyDepth)
            builder.bodyAttributes = descriptionAttributes(attributes);
        return;
    case DrawingElement::p:
        if (builder.bodyDepth) {
            // Each paragraph starts empty, so nothing from the one before can leak into it.
            builder.paragraphDepth = level;
            builder.paragraphAttributes.clear();
            builder.runs.clear();
        }
        return;
    case DrawingElement::pPr:
        if (builder.paragraphDepth)
            builder.paragraphAttributes = descriptionAttributes(attributes);
        return;
    case DrawingElement::r:
    case DrawingElement::fld:
    case DrawingElement::br:
        // A run of any kind resets the fields it will fill, since the builder reuses them for each
        // run. A line break carries "\n" as its text, so joining the run texts keeps the line
        // structure.
        if (builder.paragraphDepth) {
            builder.runDepth = level;
            builder.runKind = element == DrawingElement::r ? DrawingTextBody::Run::Kind::text()
                              : element == DrawingElement::fld
                                  ? DrawingTextBody::Run::Kind::field()
                                  : DrawingTextBody::Run::Kind::lineBreak();
            builder.runText = element == DrawingElement::br ? "\n" : "";
            builder.runFont.reset();
            builder.runAttributes.clear();
            builder.latin.reset();
            builder.eastAsian.reset();
            builder.complexScript.reset();
            builder.fieldID = describedText(attributes.value("id"));
            builder.fieldType = describedText(attributes.value("type"));
        }
        return;
    case DrawingElement::rPr:
        if (builder.runDepth) {
            builder.runAttributes = descriptionAttributes(attributes);
            // The font exists only from here on. The latin, srgbClr and schemeClr cases add to it
            // and leave a run without rPr with no font.
            builder.runFont = drawingRunFont(attributes);
            for (const zedaridev::SAXAttribute &attribute : attributes)
                if (!isCoveredRunAttribute(attribute.name, attribute.value)) {
                    builder.addUnmodelled("run properties");
                    break;
                }
        }
        return;
    case DrawingElement::latin:
        if (builder.runDepth) {
            // The typeface is kept twice: as the font's name, and by itself for the comparison
            // with the other scripts in finishObject.
            builder.latin = describedText(attributes.value("typeface"));
            if (builder.runFont)
                builder.runFont->name = builder.latin;
        }
        return;
    case DrawingElement::ea:
        if (builder.runDepth)
            builder.eastAsian = describedText(attributes.value("typeface"));
        return;
    case DrawingElement::cs:
        if (builder.runDepth)
            builder.complexScript = describedText(attributes.value("typeface"));
        return;
    case DrawingElement::srgbClr:
        if (builder.runDepth && builder.runFont) {
            const auto value = attributes.value("val");
            // A colour element without a value clears the colour, whereas an unknown theme name
            // below leaves it as it was.
            builder.runFont->color =
                value ? std::optional(zedaridev::Color::fromHex(*value)) : std::nullopt;
        }
        return;
    case DrawingElement::schemeClr:
        if (builder.runDepth && builder.runFont)
            if (const auto value = attributes.value("val"))
                if (const auto index = themeColorIndex(*value))
                    builder.runFont->color = zedaridev::Color::theme(*index, 0);
        return;
    case DrawingElement::t:
        if (builder.runDepth)
            builder.textDepth = level;
        return;
    default:
        return;
    }
}

// Text counts only inside an open t element of the innermost object. It is appended because a
// parser may deliver one text in several pieces.
void DrawingInfoCollector::foundCharacters(std::string_view text) {
    if (!latestScopeIsSemantic() || m_stack.empty())
        return;
    ObjectBuilder &builder = m_stack.back();
    if (builder.textDepth)
        builder.runText += text;
}

// Undoes what the matching start did and returns the same verdict, so a caller can pair the two.
// An end without an open level is ignored.
bool DrawingInfoCollector::didEndElement() {
    if (m_levels.empty())
        return false;
    // A copy, because the level is removed before its flag is returned.
    const Level level = m_levels.back();
    m_latestElement = level.element;
    if (level.semantic && !m_stack.empty()) {
        // The ending element's depth is the current level count. An empty optional never equals
        // it, so just the part that began at this level is closed.
        const std::size_t depth = m_levels.size();
        ObjectBuilder &builder = m_stack.back();
        if (builder.textDepth == depth)
            builder.textDepth.reset();
        if (builder.runDepth == depth) {
            // The run is stored at its end, when its font, typefaces and text are complete.
            builder.runs.push_back({std::move(builder.runKind), std::move(builder.runText),
                                    std::move(builder.runFont), std::move(builder.latin),
                                    std::move(builder.eastAsian), std::move(builder.complexScript),
                                    std::move(builder.runAttributes), std::move(builder.fieldID),
                                    std::move(builder.fieldType)});
            builder.runDepth.reset();
            builder.textDepth.reset();
        }
        if (builder.paragraphDepth == depth) {
            builder.paragraphs.push_back(
                {std::move(builder.runs), std::move(builder.paragraphAttributes)});
            // A moved-from container has an unspecified content, so it is cleared before reuse.
            builder.runs.clear();
            builder.paragraphAttributes.clear();
            builder.paragraphDepth.reset();
        }
        if (builder.transformDepth == depth)
            builder.transformDepth.reset();
        // Comes last: finishObject removes the builder, and the reference to it must not be used
        // afterwards.
        if (builder.depth == depth)
            finishObject();
    }
    m_declarations.resize(m_declarations.size() - level.declarations);
    m_levels.pop_back();
    return level.semantic;
}

// Compares the collected object with what the model can hold, notes the differences, and moves it
// to its parent. The checks read the paragraphs and attributes, so they must come before the moves
// below.
void DrawingInfoCollector::finishObject() {
    ObjectBuilder &builder = m_stack.back();
    if (const auto &transform = builder.transform;
        transform
        && ((transform->rotation && *transform->rotation != 0) || transform->isHorizontallyFlipped
            || transform->isVerticallyFlipped))
        builder.addUnmodelled("rotation or reflection");

    // Text checks are skipped for an object without paragraphs, so body attributes of an empty
    // body are stored but not reported.
    if (!builder.paragraphs.empty()) {
        const auto &paragraphs = builder.paragraphs;
        if (std::any_of(builder.bodyAttributes.begin(), builder.bodyAttributes.end(),
                        [](const auto &attribute) {
                            return !isCoveredBodyAttribute(attribute.first, attribute.second);
                        }))
            builder.addUnmodelled("text body properties");

        // Points to the font of the first run that is not a line break; null means none was met
        // yet. A run without a font differs from one with a font, so that mix is reported as
        // per-run formatting.
        const std::optional<zedaridev::Font> *firstFont = nullptr;
        bool mixedFonts = false;
        bool fieldsOrScripts = false;
        for (const DrawingTextBody::Paragraph &paragraph : paragraphs)
            for (const DrawingTextBody::Run &run : paragraph.runs) {
                if (run.kind == DrawingTextBody::Run::Kind::lineBreak())
                    continue;
                if (!firstFont)
                    firstFont = &run.font;
                else if (*firstFont != run.font)
                    mixedFonts = true;
                // An absent typeface is no difference, but an East Asian or complex-script
                // typeface without a latin one is.
                const auto differsFromLatin = [&run](const std::optional<std::string> &typeface) {
                    return typeface && typeface != run.latinTypeface;
                };
                if (run.kind == DrawingTextBody::Run::Kind::field()
                    || differsFromLatin(run.eastAsianTypeface)
                    || differsFromLatin(run.complexScriptTypeface))
                    fieldsOrScripts = true;
            }
        if (mixedFonts)
            builder.addUnmodelled("per-run text formatting");

        const std::optional<std::string> firstAlignment = paragraphAlignmentText(paragraphs[0]);
        // One alignment shared by all paragraphs passes: two with algn="ctr" report nothing. A
        // differing alignment, or an attribute such as "lvl", is reported.
        const bool mixedParagraphs = std::any_of(
            paragraphs.begin(), paragraphs.end(), [&](const DrawingTextBody::Paragraph &paragraph) {
                return paragraphAlignmentText(paragraph) != firstAlignment
                       || std::any_of(
                           paragraph.attributes.begin(), paragraph.attributes.end(),
                           [](const auto &attribute) { return attribute.first != "algn"; });
            });
        if (mixedParagraphs)
            builder.addUnmodelled("paragraph properties");
        if (fieldsOrScripts)
            builder.addUnmodelled("text fields or script fonts");
    }

    std::optional<DrawingTextBody> textBody;
    if (builder.sawBody || !builder.paragraphs.empty())
        textBody =
            DrawingTextBody{std::move(builder.bodyAttributes), std::move(builder.paragraphs)};
    DrawingInfo::Object object(std::move(builder.kind), std::move(builder.element),
                               std::move(builder.id), std::move(builder.name),
                               std::move(builder.transform), std::move(builder.geometry),
                               std::move(textBody), std::move(builder.children),
                               std::move(builder.properties), std::move(builder.unmodelled));
    // The object was built from the builder before this removes it. The new top of the stack is
    // then the enclosing group, which takes the object as a child; with no group open it goes to
    // the top-level list.
    m_stack.pop_back();
    (m_stack.empty() ? m_objects : m_stack.back().children).push_back(std::move(object));
}

// Receives the raw XML of the element whose capture didStartElement began, and keeps it unless it
// says nothing beyond what the model holds.
void DrawingInfoCollector::didCapture(std::string_view element, std::string_view xml) {
    if (!m_capture)
        return;
    // Clearing the capture first lets the next property start its own, even when this one is
    // dropped.
    const Capture capture = std::move(*m_capture);
    m_capture.reset();
    bool trivial;
    switch (capture.element) {
    case DrawingElement::avLst:
        // An adjustment list without a guide changes nothing.
        trivial = !capture.hasGuide;
        break;
    case DrawingElement::effectLst:
    case DrawingElement::effectDag:
    case DrawingElement::lstStyle:
    case DrawingElement::bodyPr:
    case DrawingElement::pPr:
        // Attributes of bodyPr and pPr are already in the builder, so their XML matters only when
        // they have children.
        trivial = capture.descendants == 0;
        break;
    case DrawingElement::defRPr:
    case DrawingElement::endParaRPr:
        // Language and dirty marks alone are not worth keeping: lang="en-US" is dropped, while an
        // added sz="1100" keeps the element.
        trivial = capture.descendants == 0 && capture.onlyLanguageAttributes;
        break;
    case DrawingElement::solidFill:
        trivial = capture.onlyPlainColors;
        break;
    case DrawingElement::blipFill:
        // The presence of either element is enough, even when it has no attributes.
        trivial = !capture.hasSourceRectangleOrTile;
        break;
    default:
        // A captured element without a rule above is always kept.
        trivial = false;
        break;
    }
    // The object may have been closed in the meantime, in which case its index is past the stack
    // and the XML is dropped.
    if (trivial || capture.object >= m_stack.size())
        return;
    ObjectBuilder &builder = m_stack[capture.object];
    // The namespace bindings go with the XML because its prefixes may be declared on elements
    // outside it.
    builder.properties.push_back({std::string(element), std::string(xml), namespaceScope(capture)});
    builder.addUnmodelled(std::string(element));
}

// Gives the placement to the top-level objects finished since the latest anchor started. An anchor
// without objects leaves the range empty, and an object still open is not reached.
void DrawingInfoCollector::assignAnchor(const std::optional<zedaridev::DrawingAnchor> &anchor) {
    for (std::size_t i = m_anchorStart; i < m_objects.size(); ++i)
        m_objects[i].setAnchor(anchor);
}

} // namespace dovevadaz
