/*
 * Turns the events of a styles part into indexed lists of fonts, fills, borders and formats, then
 * answers lookups by cell-format index. didStartElement routes each element by section and depth
 * into scratch members; didEndElement or didCapture moves the finished scratch into its list, and
 * didCapture also keeps the exact XML of captured elements. Formats resolve their font, fill and
 * border indexes as they are read, so they see only what came before them. After the parse,
 * assignNamedStyleNames must run before prepareLookups, because the shared objects are built from
 * the styles as they then stand.
 */
#include "DovevADAZ/reader/StylesParser.h"

#include "DovevADAZ/reader/AttributeParsing.h"
#include "DovevADAZ/reader/RawValueTable.h"
#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/styles/NumberFormat.h"
#include "ZedarIdev/support/Unicode.h"
#include "ZedarIdev/xml/SAXDriver.h"

#include <algorithm>
#include <array>

namespace dovevadaz {

using zedaridev::Alignment;
using zedaridev::Border;
using zedaridev::CellStyle;
using zedaridev::Color;
using zedaridev::DifferentialFont;
using zedaridev::DifferentialStyle;
using zedaridev::Fill;
using zedaridev::GradientFill;
using zedaridev::PatternFill;
using zedaridev::Protection;
using zedaridev::SAXAttributes;
using zedaridev::SAXDriver;
using zedaridev::Side;

namespace {

// A member of a section (a font of `fonts`, an xf of `cellXfs`) sits at this depth.
constexpr std::size_t memberDepth = 3;
// Numbers from here up are custom number formats; below, built-in ids.
constexpr std::int64_t firstCustomFormatID = zedaridev::NumberFormat::firstCustomID;

// currentSide has to tell the same words apart: a name added here but not there would write into
// the diagonal.
bool isSideName(std::string_view name) {
    return name == "left" || name == "right" || name == "top" || name == "bottom"
           || name == "diagonal";
}

} // namespace

StylesParser::StylesParser() = default;

// An empty result means that the element neither opens nor closes a section. The match is exact
// and members have singular names, so "font" or "cellStyle" is not taken for "fonts" or
// "cellStyles".
std::optional<StylesParser::Section> StylesParser::sectionNamed(std::string_view name) noexcept {
    static constexpr std::array<std::pair<std::string_view, Section>, 9> sections = {{
        {"numFmts", Section::numFmts},
        {"fonts", Section::fonts},
        {"fills", Section::fills},
        {"borders", Section::borders},
        {"cellXfs", Section::cellXfs},
        {"cellStyleXfs", Section::cellStyleXfs},
        {"cellStyles", Section::cellStyles},
        {"colors", Section::colors},
        {"dxfs", Section::dxfs},
    }};
    for (const auto &[text, section] : sections)
        if (text == name)
            return section;
    return std::nullopt;
}

// Reads only the gradient's own attributes; the stops are added later, as their colours arrive.
// Any type other than "path", or none, keeps the linear default, and a missing or unreadable
// number becomes 0.
StylesParser::GradientScratch StylesParser::gradientFrom(const SAXAttributes &attributes) {
    GradientScratch gradient;
    if (attributes.value("type") == "path")
        gradient.kind = GradientFill::Kind::path;
    gradient.degree = decimalAttribute(attributes.value("degree")).value_or(0.0);
    gradient.left = decimalAttribute(attributes.value("left")).value_or(0.0);
    gradient.right = decimalAttribute(attributes.value("right")).value_or(0.0);
    gradient.top = decimalAttribute(attributes.value("top")).value_or(0.0);
    gradient.bottom = decimalAttribute(attributes.value("bottom")).value_or(0.0);
    return gradient;
}

// The sides are still at their defaults in the result; openSide and the colour elements fill them
// in afterwards. In the file format the outline is on unless switched off, while the diagonals are
// off unless switched on, hence the two different tests.
Border StylesParser::borderFrom(const SAXAttributes &attributes) {
    Border border;
    border.diagonalUp = isTrueAttribute(attributes.value("diagonalUp"));
    border.diagonalDown = isTrueAttribute(attributes.value("diagonalDown"));
    border.outline = isNotFalseAttribute(attributes.value("outline"));
    return border;
}

// An absent horizontal or vertical keeps the default of Alignment, while a word that rawValueCase
// does not know is stored as an empty value. Missing or unreadable numbers become 0.
Alignment StylesParser::alignmentFrom(const SAXAttributes &attributes) {
    Alignment alignment;
    if (const auto horizontal = attributes.value("horizontal"))
        alignment.horizontal = rawValueCase<Alignment::Horizontal>(*horizontal);
    if (const auto vertical = attributes.value("vertical"))
        alignment.vertical = rawValueCase<Alignment::Vertical>(*vertical);
    alignment.wrapsText = isTrueAttribute(attributes.value("wrapText"));
    alignment.shrinksToFit = isTrueAttribute(attributes.value("shrinkToFit"));
    alignment.indent = integerAttribute(attributes.value("indent")).value_or(0);
    alignment.textRotation = integerAttribute(attributes.value("textRotation")).value_or(0);
    return alignment;
}

// Cells are locked and not hidden by default, so the two attributes need opposite tests.
Protection StylesParser::protectionFrom(const SAXAttributes &attributes) {
    return Protection{isNotFalseAttribute(attributes.value("locked")),
                      isTrueAttribute(attributes.value("hidden"))};
}

// Resolves the indexes against the lists as they stand now, so the sections they point into must
// already have been read. With two fonts read, fontId="1" gives the second and fontId="2" leaves
// the default font. Alignment and protection are child elements, so later events add them to the
// result.
CellStyle StylesParser::makeCellStyle(const SAXAttributes &attributes) const {
    const auto indexOf = [&](std::string_view name) {
        return integerAttribute(attributes.value(name)).value_or(0);
    };
    // Pick an element of a list read so far; an index outside it keeps the default part.
    const auto pick = [](const auto &list, std::int64_t index, auto &part) {
        if (index >= 0 && static_cast<std::uint64_t>(index) < list.size())
            part = list[static_cast<std::size_t>(index)];
    };
    CellStyle style;
    // The part's own definition is looked up first and so overrides a built-in code of the same
    // id; an id found in neither place keeps the default format. A missing numFmtId counts as 0.
    const std::int64_t numFmtID = indexOf("numFmtId");
    if (const auto defined = m_numFmts.find(numFmtID); defined != m_numFmts.end())
        style.numberFormat = defined->second;
    else if (const auto builtin = zedaridev::NumberFormat::builtinCode(numFmtID))
        style.numberFormat = std::string(*builtin);
    // The "apply..." flags are not read: a referenced part is always used.
    pick(m_fonts, indexOf("fontId"), style.font);
    pick(m_fills, indexOf("fillId"), style.fill);
    pick(m_borders, indexOf("borderId"), style.border);
    return style;
}

// Ties a name to an entry of m_cellStyleXfs, which has to be filled before this runs; an xfId
// outside that list leaves the named style with its initial style. An element without a name is
// skipped, since the name is the key.
void StylesParser::readNamedStyle(const SAXAttributes &attributes) {
    const auto name = attributes.value("name");
    if (!name)
        return;
    const std::int64_t xfID = integerAttribute(attributes.value("xfId")).value_or(0);
    // The first definition of a name wins.
    const auto [entry, inserted] = m_namedStyleXfIndex.emplace(std::string(*name), xfID);
    // Returning here keeps m_namedStyles and m_namedStyleXfIndex in step, with one entry in each
    // per name.
    if (!inserted)
        return;
    zedaridev::NamedStyle named;
    named.name = entry->first;
    if (xfID >= 0 && static_cast<std::uint64_t>(xfID) < m_cellStyleXfs.size())
        named.style = m_cellStyleXfs[static_cast<std::size_t>(xfID)];
    named.builtinID = integerAttribute(attributes.value("builtinId"));
    named.hidden = isTrueAttribute(attributes.value("hidden"));
    m_namedStyles.push_back(std::move(named));
}

Side &StylesParser::currentSide() noexcept {
    if (m_side == "left")
        return m_border.left;
    if (m_side == "right")
        return m_border.right;
    if (m_side == "top")
        return m_border.top;
    if (m_side == "bottom")
        return m_border.bottom;
    return m_border.diagonal;
}

// m_side must be set first, because currentSide chooses by it. The whole side is replaced, so no
// colour from an earlier side of that name survives; a colour element that follows supplies the
// new one until the side's end clears m_side.
void StylesParser::openSide(std::string_view name, const SAXAttributes &attributes) {
    m_side.assign(name);
    const auto style = attributes.value("style");
    currentSide() = Side{style ? rawValueCase<Side::Style>(*style) : std::nullopt, std::nullopt};
}

// Both kinds are cleared together because a leftover gradient would win over the next fill's
// pattern: the end handlers look at m_gradient first.
void StylesParser::resetFillScratch() {
    m_pattern = PatternFill();
    m_gradient.reset();
}

// Returns at the first test that takes the element, so their order matters: section names, then
// differential formats with a handler of their own, then the remaining elements. Whatever is left
// over in the fonts section is offered to m_fontAttrs.
void StylesParser::didStartElement(std::string_view name, const SAXAttributes &attributes) {
    // Counting before the tests gives the root depth 1, a section 2 and its members 3.
    // didEndElement and didCapture have to undo each step exactly once, or the depth tests stop
    // matching.
    ++m_depth;
    // Only direct children of the root are taken as fragments; an extLst deeper down is not. With
    // events off, neither the children nor the end of the element arrive here.
    if (m_depth == 2 && (name == "tableStyles" || name == "extLst")) {
        SAXDriver::captureSubtree(*this, /*deliveringEvents=*/false);
        return;
    }
    if (const auto section = sectionNamed(name)) {
        m_section = *section;
        return;
    }
    // Differential formats reuse element names of the other sections, so they are handled before
    // those tests; otherwise a numFmt inside a dxf would land in m_numFmts.
    if (m_section == Section::dxfs) {
        if (name == "dxf" && m_depth == memberDepth) {
            // handleDifferentialChild does not reset the pattern when a fill opens, so the pattern
            // must be blank here, and again after each fill ends in endDifferentialChild.
            m_dxf = DifferentialStyle();
            m_dxfFont.reset();
            resetFillScratch();
            m_border = Border();
            SAXDriver::captureSubtree(*this, /*deliveringEvents=*/true);
            return;
        }
        if (m_dxf) {
            handleDifferentialChild(name, attributes);
            return;
        }
    }
    if (name == "numFmt") {
        // An entry without a readable id or without a code is skipped. A later definition of an id
        // replaces the earlier one, the reverse of the rule for named styles.
        const auto id = integerAttribute(attributes.value("numFmtId"));
        const auto code = attributes.value("formatCode");
        if (id && code)
            m_numFmts.insert_or_assign(*id, std::string(*code));
        return;
    }
    switch (m_section) {
    case Section::colors:
        if (name == "rgbColor") {
            if (const auto rgb = attributes.value("rgb"))
                m_indexedColors.push_back(zedaridev::upperCased(*rgb));
            return;
        }
        break;
    case Section::fonts:
        // The depth test separates a member of the list from a nested element of the same name.
        // Events are still delivered during the capture, so the children reach m_fontAttrs while
        // their XML is being kept.
        if (name == "font" && m_depth == memberDepth) {
            m_fontAttrs = FontAttributes();
            SAXDriver::captureSubtree(*this, /*deliveringEvents=*/true);
            return;
        }
        break;
    case Section::fills:
        if (name == "fill" && m_depth == memberDepth) {
            resetFillScratch();
            SAXDriver::captureSubtree(*this, /*deliveringEvents=*/true);
            return;
        }
        if (name == "patternFill") {
            // While this flag is set, fgColor and bgColor belong to m_pattern; the end of
            // patternFill clears it. A missing pattern type and an unknown one both become none.
            m_inPatternFill = true;
            const auto type = attributes.value("patternType");
            m_pattern.patternType = type ? rawValueCase<PatternFill::PatternType>(*type).value_or(
                                        PatternFill::PatternType::none)
                                         : PatternFill::PatternType::none;
            return;
        }
        break;
    default:
        break;
    }
    if (m_inPatternFill && (name == "fgColor" || name == "bgColor")) {
        (name == "fgColor" ? m_pattern.foregroundColor : m_pattern.backgroundColor) =
            parseColorAttributes(attributes);
        return;
    }
    if (m_section == Section::fills && name == "gradientFill") {
        m_gradient = gradientFrom(attributes);
        return;
    }
    if (m_gradient && name == "stop") {
        // The position waits here until the stop's colour arrives, since only the two together
        // make a stop. A stop whose colour cannot be read is left out of the gradient.
        m_gradientStop = decimalAttribute(attributes.value("position")).value_or(0.0);
        return;
    }
    if (m_gradientStop && name == "color") {
        if (auto color = parseColorAttributes(attributes); color && m_gradient)
            m_gradient->stops.push_back({*m_gradientStop, std::move(*color)});
        return;
    }
    if (m_section == Section::borders && name == "border" && m_depth == memberDepth) {
        m_border = borderFrom(attributes);
        SAXDriver::captureSubtree(*this, /*deliveringEvents=*/true);
        return;
    }
    // A side name is consumed here whatever the section, but only borders act on it.
    if (isSideName(name)) {
        if (m_section == Section::borders)
            openSide(name, attributes);
        return;
    }
    if (name == "color" && m_section == Section::borders && !m_side.empty()) {
        currentSide().color = parseColorAttributes(attributes);
        return;
    }
    if (name == "xf" && m_section == Section::cellStyleXfs && m_depth == memberDepth) {
        // The style stays open in m_xf so that alignment and protection children can still change
        // it. didCapture appends it, and the flag tells it that this xf belongs to the named-style
        // list.
        m_xf = makeCellStyle(attributes);
        m_xfIsNamedStyle = true;
        SAXDriver::captureSubtree(*this, /*deliveringEvents=*/true);
        return;
    }
    if (name == "cellStyle" && m_section == Section::cellStyles) {
        readNamedStyle(attributes);
        return;
    }
    if (name == "xf" && m_section == Section::cellXfs) {
        // These formats are not captured; the end of the xf appends them. The id is only held
        // aside, because the cellStyles section that gives it a name comes later in the file
        // format.
        m_xfNamedStyleID = integerAttribute(attributes.value("xfId")).value_or(0);
        m_xf = makeCellStyle(attributes);
        m_xfIsNamedStyle = false;
        return;
    }
    if (name == "alignment" && m_xf) {
        m_xf->alignment = alignmentFrom(attributes);
        return;
    }
    if (name == "protection" && m_xf) {
        m_xf->protection = protectionFrom(attributes);
        return;
    }
    if (m_section == Section::fonts)
        m_fontAttrs.apply(name, attributes);
}

void StylesParser::didEndElement(std::string_view name) {
    // The tests below need the depth of the element that is ending, so it is saved before the
    // count goes down: a font of the list ends with depth 3 and leaves m_depth at 2.
    const std::size_t depth = m_depth;
    if (m_depth > 0)
        --m_depth;
    // This runs in addition to the chain below, which still clears the open stop and side for
    // differential formats and leaves the section at the end of dxfs.
    if (m_section == Section::dxfs)
        endDifferentialChild(name);
    if (name == "font" && m_section == Section::fonts && depth == memberDepth) {
        m_fonts.push_back(m_fontAttrs.font);
    } else if (name == "fill" && m_section == Section::fills && depth == memberDepth) {
        // A gradient takes precedence where one fill holds both kinds.
        if (m_gradient) {
            // The fill's constructor sorts the stops by position.
            GradientScratch &g = *m_gradient;
            m_fills.emplace_back(GradientFill(g.kind, std::move(g.stops), g.degree, g.left, g.right,
                                              g.top, g.bottom));
        } else {
            m_fills.emplace_back(m_pattern);
        }
        m_gradient.reset();
    } else if (name == "patternFill") {
        m_inPatternFill = false;
    } else if (name == "stop") {
        m_gradientStop.reset();
    } else if (isSideName(name)) {
        m_side.clear();
    } else if (name == "border" && m_section == Section::borders && depth == memberDepth) {
        m_borders.push_back(m_border);
    } else if (name == "xf" && m_section == Section::cellXfs) {
        if (m_xf) {
            // The format and its named-style id are appended together, so the two lists stay
            // parallel whatever the nesting.
            if (m_cellXfs.size() == maxCellFormats) {
                // The size is tested before appending, so exactly 1,048,576 formats are accepted
                // and the next one is refused.
                zedaridev::SAXDriver::fail(*this, zedaridev::SheetError::unsupportedFeature(
                                                      std::string(cellFormatLimitText)));
                return;
            }
            m_cellXfs.push_back(*m_xf);
            m_cellXfNamedStyleIDs.push_back(m_xfNamedStyleID);
            // Emptying m_xf keeps a stray alignment or protection after this xf from having any
            // effect, and an end without a new start from appending a second time.
            m_xf.reset();
        }
    } else if (sectionNamed(name)) {
        m_section = Section::none;
    }
}

// Adds one XML entry for each model entry, so that the lists match by index. Font, fill and border
// values are appended by didEndElement, but named-style and differential formats are appended here
// together with their XML. If no value was read, a default one takes the place, so that later
// indexes do not shift.
void StylesParser::didCapture(std::string_view element, std::string_view xml) {
    if (element == "font") {
        m_tables.fontXML.emplace_back(xml);
    } else if (element == "fill") {
        m_tables.fillXML.emplace_back(xml);
    } else if (element == "border") {
        m_tables.borderXML.emplace_back(xml);
    } else if (element == "xf" && m_xfIsNamedStyle) {
        m_cellStyleXfs.push_back(m_xf ? std::move(*m_xf) : CellStyle());
        m_cellStyleXfXML.emplace_back(xml);
        m_xf.reset();
        m_xfIsNamedStyle = false;
    } else if (element == "dxf") {
        m_dxfs.push_back(m_dxf ? std::move(*m_dxf) : DifferentialStyle());
        m_tables.dxfXML.emplace_back(xml);
        m_dxf.reset();
        m_dxfFont.reset();
    } else {
        // Captured without delivery: the element's end never reached didEndElement.
        if (m_depth > 0)
            --m_depth;
        m_fragments.push_back({std::string(element), std::string(xml)});
    }
}

// Called only while m_dxf holds a value, which is why it is dereferenced without a test. Font,
// fill and border are assembled in scratch and handed over by endDifferentialChild; number format,
// alignment and protection are stored at once. One element name, color, serves fonts, gradient
// stops and sides, so its branch depends on which of them is open.
void StylesParser::handleDifferentialChild(std::string_view name, const SAXAttributes &attributes) {
    const auto value = attributes.value("val");
    if (name == "font") {
        m_dxfFont = DifferentialFont();
    } else if (m_dxfFont && (name == "b" || name == "i" || name == "strike")) {
        (name == "b"   ? m_dxfFont->bold
         : name == "i" ? m_dxfFont->italic
                       : m_dxfFont->strikethrough) = isNotFalseAttribute(value);
    } else if (m_dxfFont && name == "u") {
        m_dxfFont->underline = underlineAttribute(value);
    } else if (m_dxfFont && name == "sz") {
        m_dxfFont->size = decimalAttribute(value);
    } else if (m_dxfFont && name == "name") {
        m_dxfFont->name = value ? std::optional<std::string>(*value) : std::nullopt;
    } else if (m_dxfFont && name == "vertAlign") {
        m_dxfFont->verticalAlignment =
            value ? rawValueCase<zedaridev::Font::VerticalAlignment>(*value) : std::nullopt;
    } else if (m_dxfFont && name == "color" && m_side.empty() && !m_gradientStop) {
        m_dxfFont->color = parseColorAttributes(attributes);
    } else if (name == "numFmt") {
        const auto code = attributes.value("formatCode");
        m_dxf->numberFormat = code ? std::optional<std::string>(*code) : std::nullopt;
    } else if (name == "patternFill") {
        const auto type = attributes.value("patternType");
        m_pattern.patternType = type ? rawValueCase<PatternFill::PatternType>(*type).value_or(
                                    PatternFill::PatternType::none)
                                     : PatternFill::PatternType::none;
    } else if (name == "fgColor") {
        m_pattern.foregroundColor = parseColorAttributes(attributes);
    } else if (name == "bgColor") {
        m_pattern.backgroundColor = parseColorAttributes(attributes);
    } else if (name == "gradientFill") {
        m_gradient = gradientFrom(attributes);
    } else if (name == "stop" && m_gradient) {
        m_gradientStop = decimalAttribute(attributes.value("position")).value_or(0.0);
    } else if (name == "color" && m_gradientStop) {
        if (auto color = parseColorAttributes(attributes); color && m_gradient)
            m_gradient->stops.push_back({*m_gradientStop, std::move(*color)});
    } else if (name == "border") {
        m_border = borderFrom(attributes);
    } else if (isSideName(name)) {
        openSide(name, attributes);
    } else if (name == "color" && !m_side.empty()) {
        currentSide().color = parseColorAttributes(attributes);
    } else if (name == "alignment") {
        m_dxf->alignment = alignmentFrom(attributes);
    } else if (name == "protection") {
        m_dxf->protection = protectionFrom(attributes);
    }
}

// Hands the finished font, fill or border to m_dxf and clears its scratch, even if m_dxf is empty,
// so that nothing carries over into the next part. Clearing m_dxfFont also lets later color
// elements reach the stop and side branches.
void StylesParser::endDifferentialChild(std::string_view name) {
    if (name == "font") {
        if (m_dxf)
            m_dxf->font = std::move(m_dxfFont);
        m_dxfFont.reset();
    } else if (name == "fill") {
        if (m_dxf) {
            if (m_gradient) {
                // A differential fill keeps its stops in document order.
                GradientScratch &g = *m_gradient;
                // The gradient is built without stops and given them afterwards, because the
                // constructor would sort them: stops written at 1 and then 0 keep that order here,
                // but become 0, 1 in m_fills.
                GradientFill gradient(g.kind, {}, g.degree, g.left, g.right, g.top, g.bottom);
                gradient.stops = std::move(g.stops);
                m_dxf->fill = Fill(std::move(gradient));
            } else {
                m_dxf->fill = Fill(m_pattern);
            }
        }
        resetFillScratch();
    } else if (name == "border") {
        if (m_dxf)
            m_dxf->border = m_border;
        m_border = Border();
        m_side.clear();
    }
}

void StylesParser::assignNamedStyleNames() {
    if (m_namedStyles.empty())
        return;
    // Named-style format index to name; where several names share an index, the first named
    // style in the part keeps it.
    std::unordered_map<std::int64_t, const std::string *> names;
    // The map points at names inside m_namedStyles, which does not change while this runs. The
    // at() call finds its key, since readNamedStyle records the index of every style it keeps.
    for (const zedaridev::NamedStyle &named : m_namedStyles)
        names.emplace(m_namedStyleXfIndex.at(named.name), &named.name);
    const std::string &normal = zedaridev::NamedStyle::normal().name;
    const std::size_t count = std::min(m_cellXfs.size(), m_cellXfNamedStyleIDs.size());
    // A format with xfId 3 takes the name of the named style whose own xfId is 3. Formats without
    // a match, those of the Normal style and those that already carry the name are left alone.
    for (std::size_t j = 0; j < count; ++j) {
        const auto found = names.find(m_cellXfNamedStyleIDs[j]);
        if (found == names.end() || *found->second == normal
            || m_cellXfs[j].namedStyle == *found->second)
            continue;
        // A changed copy goes back through set because equal formats share one style: two formats
        // that differ only in their xfId would otherwise both be renamed.
        zedaridev::CellStyle named = m_cellXfs[j];
        named.namedStyle = *found->second;
        m_cellXfs.set(j, named);
    }
}

// Elapsed time is tested first, so a code that passes both tests counts as a duration.
StylesParser::NumericKind StylesParser::classify(const CellStyle &style) {
    if (zedaridev::NumberFormat::isElapsedTimeFormat(style.numberFormat))
        return NumericKind::duration;
    if (zedaridev::NumberFormat::isDateFormat(style.numberFormat))
        return NumericKind::date;
    return NumericKind::plain;
}

// Extends both caches to the number of cell formats, starting where an earlier call stopped.
// Entries already made are not rebuilt, so a style changed afterwards, for instance by
// assignNamedStyleNames, would not show in them.
void StylesParser::prepareLookups() {
    m_sharedStyles.reserve(m_cellXfs.size());
    m_numericKinds.reserve(m_cellXfs.size());
    // Formats written twice in the part share one object too.
    std::unordered_map<CellStyle, zedaridev::RcPtr<const zedaridev::SharedStyle>> made;
    // This finds something only after an earlier call; formats added since then reuse the objects
    // already made for equal styles.
    for (const auto &shared : m_sharedStyles)
        if (shared)
            made.emplace(shared->style(), shared);
    // Each distinct style is looked at once, however many formats list it.
    struct Prepared {
        bool done = false;
        zedaridev::RcPtr<const zedaridev::SharedStyle> shared;
        NumericKind kind = NumericKind::plain;
    };
    // There is one slot per distinct style: with 1,000 formats over 40 distinct styles, the map
    // lookup and classify run at most 40 times, while the two caches still get 1,000 entries each.
    std::vector<Prepared> byDistinct(m_cellXfs.distinctCount());
    for (std::size_t i = m_sharedStyles.size(); i < m_cellXfs.size(); ++i) {
        Prepared &prepared = byDistinct[m_cellXfs.distinctIndexOf(i)];
        if (!prepared.done) {
            const CellStyle &style = m_cellXfs[i];
            // The default style keeps a null pointer, the same answer that sharedStyle gives for
            // it before the caches are filled.
            if (style != CellStyle::defaultStyle()) {
                auto [entry, inserted] = made.try_emplace(style);
                if (inserted)
                    entry->second = zedaridev::SharedStyle::make(style);
                prepared.shared = entry->second;
            }
            prepared.kind = classify(style);
            prepared.done = true;
        }
        // Both caches grow in the same step, so one index serves for both.
        m_sharedStyles.push_back(prepared.shared);
        m_numericKinds.push_back(prepared.kind);
    }
}

const CellStyle &StylesParser::style(std::int64_t index) const noexcept {
    if (index >= 0 && static_cast<std::uint64_t>(index) < m_cellXfs.size())
        return m_cellXfs[static_cast<std::size_t>(index)];
    return CellStyle::defaultStyle();
}

zedaridev::RcPtr<const zedaridev::SharedStyle> StylesParser::sharedStyle(std::int64_t index) const {
    if (index < 0 || static_cast<std::uint64_t>(index) >= m_cellXfs.size())
        return nullptr;
    const auto i = static_cast<std::size_t>(index);
    // An index valid for m_cellXfs may still lie beyond the cache, which is empty until
    // prepareLookups has run.
    if (i < m_sharedStyles.size())
        return m_sharedStyles[i];
    const CellStyle &style = m_cellXfs[i];
    return style == CellStyle::defaultStyle() ? nullptr : zedaridev::SharedStyle::make(style);
}

StylesParser::NumericKind StylesParser::numericKind(std::int64_t index) const {
    if (index < 0 || static_cast<std::uint64_t>(index) >= m_cellXfs.size())
        return NumericKind::plain;
    const auto i = static_cast<std::size_t>(index);
    return i < m_numericKinds.size() ? m_numericKinds[i] : classify(m_cellXfs[i]);
}

zedaridev::StyleTables StylesParser::styleTables() const {
    zedaridev::StyleTables tables;
    tables.fonts = m_fonts;
    tables.fills = m_fills;
    tables.borders = m_borders;
    // Custom ids, and the ids below them that have no built-in code or whose code the file
    // format leaves to the reader (5 to 8, 41 to 44), where the part gives a code of its own:
    // kept named-style formats may name them, and were written without them before. The
    // dates' redefinitions (14 as "dd/mm/yyyy") follow the locale and are dropped.
    for (const auto &[id, code] : m_numFmts) {
        // By these tests 164 is kept, 14 is dropped, and 42 is kept unless its code equals the
        // built-in one. Another id below 164 that does not depend on the locale is kept only if it
        // has no built-in code, and a negative id is dropped.
        const auto builtin = zedaridev::NumberFormat::builtinCode(id);
        const bool readerDefined = (id >= 5 && id <= 8) || (id >= 41 && id <= 44);
        if (id >= firstCustomFormatID
            || (id >= 0 && !zedaridev::NumberFormat::localeDependentIDs().contains(id)
                && (!builtin || (readerDefined && *builtin != code))))
            tables.numberFormats.emplace(id, code);
    }
    // Each XML list must run parallel to its model list; a misaligned one is dropped.
    if (m_tables.fontXML.size() == m_fonts.size())
        tables.fontXML = m_tables.fontXML;
    if (m_tables.fillXML.size() == m_fills.size())
        tables.fillXML = m_tables.fillXML;
    if (m_tables.borderXML.size() == m_borders.size())
        tables.borderXML = m_tables.borderXML;
    tables.rootAttributes.insert(rootAttributes().begin(), rootAttributes().end());
    if (m_cellStyleXfXML.size() == m_cellStyleXfs.size())
        tables.cellStyleXfXML = m_cellStyleXfXML;
    tables.cellStyleXfs = m_cellStyleXfs;
    tables.namedStyleXfIndex = m_namedStyleXfIndex;
    tables.cellXfs = m_cellXfs;
    tables.dxfs = m_dxfs;
    if (m_tables.dxfXML.size() == m_dxfs.size())
        tables.dxfXML = m_tables.dxfXML;
    return tables;
}

} // namespace dovevadaz
