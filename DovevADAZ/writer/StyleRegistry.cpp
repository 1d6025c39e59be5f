/*
 * Collects the fonts, fills, borders, number formats, cell formats and differential formats a
 * workbook uses, gives each distinct value a stable index, and finally renders the whole styles
 * part. The constructor seeds the lists from a source workbook or from defaults. Callers then ask
 * for ids, which may append entries but do not move existing ones, so an id handed out earlier
 * keeps its position. Texts kept from the source run parallel to the value lists and are reused
 * while that holds. Rendering comes last, because ids obtained afterwards are not in the returned
 * text.
 */
#include "DovevADAZ/writer/StyleRegistry.h"

#include "DovevADAZ/writer/KeptContent.h"
#include "DovevADAZ/writer/StyleElements.h"
#include "ZedarIdev/styles/NumberFormat.h"
#include "ZedarIdev/xml/XML.h"

#include <array>
#include <bit>
#include <cstdint>

namespace dovevadaz {

using zedaridev::Border;
using zedaridev::CellStyle;
using zedaridev::DifferentialStyle;
using zedaridev::Fill;
using zedaridev::Font;
using zedaridev::NamedStyle;
using zedaridev::NumberFormat;
using zedaridev::PatternFill;
using zedaridev::RcPtr;
using zedaridev::SharedStyle;
using zedaridev::StyleTables;
using zedaridev::XML;

namespace {

std::string fillElementXML(const Fill &fill) {
    return "<fill>" + fillContentXML(fill) + "</fill>";
}

/// Maps each value to the position of its first occurrence.
template <typename T>
void indexFirstOccurrences(const std::vector<T> &values,
                           std::unordered_map<T, std::int64_t> &index) {
    // Emplace leaves an existing key alone, so for the values A, B, A the map holds A at 0 and B
    // at 1. The second A keeps its place in the list, but lookups do not return it.
    index.clear();
    for (std::size_t i = 0; i < values.size(); ++i)
        index.emplace(values[i], static_cast<std::int64_t>(i));
}

/// Index of an equal entry, appending the value (and its text when `texts` is in use).
template <typename T, typename Render>
std::int64_t componentID(const T &value, std::vector<T> &values,
                         std::unordered_map<T, std::int64_t> &index,
                         std::vector<std::string> &texts, Render render) {
    if (const auto found = index.find(value); found != index.end())
        return found->second;
    const auto id = static_cast<std::int64_t>(values.size());
    values.push_back(value);
    index.emplace(value, id);
    // The texts are either empty or exactly as long as the values. When they are empty, nothing is
    // rendered here and componentEntries renders the full list later. Adding a text to an empty
    // list would break the parallel lengths.
    if (!texts.empty())
        texts.push_back(render(value));
    return id;
}

/// `list` when it runs parallel to a model list of `size` entries, otherwise empty.
std::vector<std::string> parallelTexts(const std::vector<std::string> &list, std::size_t size) {
    // A list of the wrong length is dropped whole, since there is no telling which text belongs to
    // which value.
    return list.size() == size ? list : std::vector<std::string>();
}

// SpreadsheetML reserves the first two fill positions for none and gray125, so source tables with
// fewer than two fills cannot serve as a base and the default lists are used instead.
bool isSourceSeedable(const StyleTables *tables) {
    return tables && tables->fills.size() >= 2;
}

void appendCountedList(std::string &out, std::string_view element,
                       const std::vector<std::string> &entries) {
    out.append("<").append(element).append(" count=\"").append(std::to_string(entries.size()));
    out.append("\">");
    for (const std::string &entry : entries)
        out.append(entry);
    out.append("</").append(element).append(">");
}

/// The kept texts when they run parallel to `values`, otherwise every value rendered anew.
template <typename T, typename Render>
std::vector<std::string> componentEntries(const std::vector<std::string> &texts,
                                          const std::vector<T> &values, Render render) {
    // Equal lengths mean the kept texts cover every value, including those that componentID
    // appended with their text.
    if (texts.size() == values.size())
        return texts;
    std::vector<std::string> entries;
    for (const T &value : values)
        entries.push_back(render(value));
    return entries;
}

// The schema's sequence of children under the root element. stylesXML uses it twice: to decide
// which kept fragments it accepts and to fix the output order.
constexpr std::array<std::string_view, 11> styleSheetChildren = {
    "numFmts",    "fonts", "fills",       "borders", "cellStyleXfs", "cellXfs",
    "cellStyles", "dxfs",  "tableStyles", "colors",  "extLst"};

} // namespace

// The initialiser list sets up a minimal valid set of components, which a usable source then
// replaces. The lookup maps are built after that, so they describe the final lists, and the cell
// formats come last because registering their components needs those maps.
StyleRegistry::StyleRegistry(const StyleTables *sourceTables, bool keepSourceXfs)
    : m_fonts{Font::defaultFont()}
    , m_fills{Fill::none(), Fill(PatternFill{PatternFill::PatternType::gray125, {}, {}})}
    , m_borders{Border()}
    , m_namedStyles{NamedStyle::normal()} {
    if (isSourceSeedable(sourceTables)) {
        const StyleTables &tables = *sourceTables;
        m_fonts = tables.fonts;
        m_fills = tables.fills;
        m_borders = tables.borders;
        m_fontXML = parallelTexts(tables.fontXML, m_fonts.size());
        m_fillXML = parallelTexts(tables.fillXML, m_fills.size());
        m_borderXML = parallelTexts(tables.borderXML, m_borders.size());
        // Ascending ids, first one kept: a code declared under two ids keeps the smaller.
        for (const auto &[id, code] : tables.numberFormats) {
            // If the source declares the code 0.0 under both 170 and 180, lookups by code give
            // 170. The pair 180 and 0.0 is remembered separately so that stylesXML can still
            // declare it.
            if (!m_customFormats.emplace(code, id).second)
                m_sourceRepeatedFormats.emplace(id, code);
            // A source may give a built-in id a code of its own. numberFormatID must then not
            // return that id for the standard code, as it would now mean something else.
            if (id < NumberFormat::firstCustomID)
                m_redefinedBuiltinIDs.insert(id);
        }
        // New formats start above the highest source id: with 180 as the highest, the next is at
        // least 181. The maximum keeps the counter from dropping below its starting value when the
        // source declares just low ids.
        if (!tables.numberFormats.empty())
            m_nextCustomID = std::max(m_nextCustomID, tables.numberFormats.rbegin()->first + 1);
        m_rootAttributes = tables.rootAttributes;
        m_sourceCellStyleXfs = tables.cellStyleXfs;
        m_sourceCellStyleXfXML = parallelTexts(tables.cellStyleXfXML, tables.cellStyleXfs.size());
        m_sourceNamedStyleXfIndex = tables.namedStyleXfIndex;
        // Two copies are taken: m_sourceDxfs stays as read, while m_dxfs is the working list that
        // can grow or have entries replaced.
        m_sourceDxfs = tables.dxfs;
        m_dxfs = tables.dxfs;
        m_dxfXML = parallelTexts(tables.dxfXML, tables.dxfs.size());
        // Differential formats need a text for every entry from the start, unlike fonts, fills and
        // borders, because stylesXML writes m_dxfXML directly. Without usable source texts, all
        // entries are rendered here.
        if (m_dxfXML.size() != m_dxfs.size()) {
            for (const DifferentialStyle &dxf : m_dxfs)
                m_dxfXML.push_back(dxfElementXML(dxf));
        }
        // Index 0 must exist, as cells without a special font refer to it. The same applies to
        // borders below.
        if (m_fonts.empty()) {
            m_fonts = {Font::defaultFont()};
            m_fontXML.clear();
        }
        if (m_borders.empty()) {
            m_borders = {Border()};
            m_borderXML.clear();
        }
    }
    m_sharedSlots.resize(sharedSlotCount);
    m_sharedFilled.reserve(sharedCacheLimit);
    indexFirstOccurrences(m_fonts, m_fontIndex);
    indexFirstOccurrences(m_fills, m_fillIndex);
    indexFirstOccurrences(m_borders, m_borderIndex);
    indexFirstOccurrences(m_dxfs, m_dxfIndex);

    // Source formats keep their positions, duplicates included, so indexes taken from the source
    // still point to the same format. For duplicates the map returns the first position.
    if (keepSourceXfs && sourceTables && !sourceTables->cellXfs.empty()) {
        for (const CellStyle &style : sourceTables->cellXfs) {
            registerComponents(style);
            m_xfIndex.emplace(style, static_cast<std::int64_t>(m_xfs.size()));
            m_xfs.push_back(style);
        }
        // The default goes to the end when the source lacks it, so its index need not be 0. Code
        // that wants it should ask defaultIndex.
        if (!m_xfIndex.contains(CellStyle::defaultStyle())) {
            m_xfIndex.emplace(CellStyle::defaultStyle(), static_cast<std::int64_t>(m_xfs.size()));
            m_xfs.push_back(CellStyle::defaultStyle());
        }
    } else {
        m_xfs = {CellStyle::defaultStyle()};
        m_xfIndex.emplace(CellStyle::defaultStyle(), 0);
    }
}

// The returned ids are dropped on purpose. The calls are made for their effect of adding missing
// components to the lists.
void StyleRegistry::registerComponents(const CellStyle &style) {
    fontID(style.font);
    fillID(style.fill);
    borderID(style.border);
    numberFormatID(style.numberFormat);
}

std::int64_t StyleRegistry::fontID(const Font &font) {
    return componentID(font, m_fonts, m_fontIndex, m_fontXML,
                       [](const Font &value) { return fontElementXML(value, "font", "name"); });
}

std::int64_t StyleRegistry::fillID(const Fill &fill) {
    return componentID(fill, m_fills, m_fillIndex, m_fillXML, fillElementXML);
}

std::int64_t StyleRegistry::borderID(const Border &border) {
    return componentID(border, m_borders, m_borderIndex, m_borderXML, borderElementXML);
}

std::int64_t StyleRegistry::numberFormatID(const std::string &code) {
    // A built-in id is used just when its meaning is fixed: not dependent on the locale and not
    // redefined by the source. Otherwise the code is declared like a custom format.
    if (const auto builtin = NumberFormat::builtinID(code);
        builtin && !NumberFormat::localeDependentIDs().contains(*builtin)
        && !m_redefinedBuiltinIDs.contains(*builtin)) {
        // These ids are also noted so that stylesXML declares their codes in numFmts. Id 44 is
        // recorded and returned, while id 9 is returned without a declaration.
        if ((*builtin >= 5 && *builtin <= 8) || (*builtin >= 41 && *builtin <= 44))
            m_declaredBuiltinFormats.insert(*builtin);
        return *builtin;
    }
    // The next free id is offered but taken just when the code is new. A known code returns its
    // earlier id and leaves the counter unchanged, so no numbers are used up by repeated requests.
    const auto [entry, added] = m_customFormats.emplace(code, m_nextCustomID);
    if (added)
        ++m_nextCustomID;
    return entry->second;
}

std::int64_t StyleRegistry::xfID(const CellStyle &style) {
    if (const auto found = m_xfIndex.find(style); found != m_xfIndex.end())
        return found->second;
    registerComponents(style);
    const auto id = static_cast<std::int64_t>(m_xfs.size());
    m_xfs.push_back(style);
    m_xfIndex.emplace(style, id);
    return id;
}

// The slot count must be a power of two for both the shift here and the mask in sharedXfID. With
// 1024 slots, for example, the shift is 54 and the top ten bits give a slot from 0 to 1023.
std::size_t StyleRegistry::sharedSlotOf(const SharedStyle *object) const noexcept {
    static_assert((sharedSlotCount & (sharedSlotCount - 1)) == 0, "slot count is a power of 2");
    // Fibonacci hashing: the multiply spreads aligned addresses, the top bits pick the slot.
    constexpr int shift = 64 - std::countr_zero(sharedSlotCount);
    return static_cast<std::size_t>(
        (reinterpret_cast<std::uintptr_t>(object) * std::uint64_t(0x9E3779B97F4A7C15)) >> shift);
}

// Visits just the slots recorded as filled instead of the whole table. The last-object pointer has
// to go too: once its slot lets go, the object may be destroyed and another one created at the
// same address, which would then match wrongly.
void StyleRegistry::clearSharedCache() noexcept {
    for (const std::uint32_t slot : m_sharedFilled)
        m_sharedSlots[slot].object = nullptr;
    m_sharedFilled.clear();
    m_sharedCount = 0;
    m_lastShared = nullptr;
}

// Finds the index in steps of rising cost: the object of the previous call, the slots keyed by
// address, the map keyed by style value, and finally registration of a new format. Null stands for
// the default format.
std::int64_t StyleRegistry::sharedXfID(const RcPtr<const SharedStyle> &shared) {
    const SharedStyle *const object = shared.get();
    if (!object)
        return defaultIndex();
    if (object == m_lastShared)
        return m_lastSharedIndex;
    // A filled slot holds its object, so an equal address is this very object.
    std::size_t slot = sharedSlotOf(object);
    // Linear probing from the home slot, with wrap-around at the end of the table. An empty slot
    // ends the search, so sharedCacheLimit has to stay below sharedSlotCount or a miss in a full
    // table would loop forever.
    while (m_sharedSlots[slot].object) {
        if (m_sharedSlots[slot].object.get() == object) {
            m_lastShared = object;
            m_lastSharedIndex = m_sharedSlots[slot].index;
            return m_lastSharedIndex;
        }
        slot = (slot + 1) & (sharedSlotCount - 1);
    }
    // Two separate objects with equal styles meet here and get the same index, as the address
    // cache cannot see that they are equal.
    const auto known = m_xfIndex.find(*shared);
    const std::int64_t index = known != m_xfIndex.end() ? known->second : xfID(shared->style());
    // After clearing, the slot found by probing may lie beyond the home slot, which is now empty.
    // Storing there would hide the entry, since later searches stop at the empty home slot, so the
    // slot is computed afresh.
    if (m_sharedCount >= sharedCacheLimit) {
        clearSharedCache();
        slot = sharedSlotOf(object);
    }
    m_sharedSlots[slot] = SharedSlot{shared, index};
    m_sharedFilled.push_back(static_cast<std::uint32_t>(slot));
    ++m_sharedCount;
    m_lastShared = object;
    m_lastSharedIndex = index;
    return index;
}

// The constructor has put the default format into the map in either branch, so the first call
// looks it up without adding a format. Later calls use the remembered index.
std::int64_t StyleRegistry::defaultIndex() {
    if (!m_defaultIndex)
        m_defaultIndex = xfID(CellStyle::defaultStyle());
    return *m_defaultIndex;
}

// Replaces the whole list instead of adding to it, so a second call drops the names of the first.
// Components already registered for them stay.
void StyleRegistry::registerNamedStyles(std::vector<NamedStyle> styles) {
    m_namedStyles = std::move(styles);
    for (const NamedStyle &named : m_namedStyles)
        registerComponents(named.style);
}

// Makes positions in the registry match positions in the list. With three entries present and a
// list of five, positions 0 to 2 are compared and replaced where they differ, and 3 and 4 are
// appended. Entries beyond a shorter list are left as they are.
void StyleRegistry::registerDifferentialStyles(const std::vector<DifferentialStyle> &list) {
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i < m_dxfs.size()) {
            if (m_dxfs[i] != list[i])
                replaceDxf(static_cast<std::int64_t>(i), list[i]);
            continue;
        }
        m_dxfIndex.emplace(list[i], static_cast<std::int64_t>(m_dxfs.size()));
        m_dxfs.push_back(list[i]);
        m_dxfXML.push_back(dxfElementXML(list[i]));
    }
}

std::int64_t StyleRegistry::dxfID(const DifferentialStyle &dxf,
                                  std::optional<std::int64_t> sourceIndex) {
    if (sourceIndex && *sourceIndex >= 0
        && *sourceIndex < static_cast<std::int64_t>(m_sourceDxfs.size())
        && m_sourceDxfs[static_cast<std::size_t>(*sourceIndex)] == dxf)
        return *sourceIndex;
    if (const auto found = m_dxfIndex.find(dxf); found != m_dxfIndex.end())
        return found->second;
    // Value, text and map entry are added together, so the new id is valid in both m_dxfs and
    // m_dxfXML.
    const auto id = static_cast<std::int64_t>(m_dxfs.size());
    m_dxfs.push_back(dxf);
    m_dxfXML.push_back(dxfElementXML(dxf));
    m_dxfIndex.emplace(dxf, id);
    return id;
}

// Value and text change together because stylesXML writes just the text. An index outside the list
// is ignored.
void StyleRegistry::replaceDxf(std::int64_t index, const DifferentialStyle &dxf) {
    if (index < 0 || index >= static_cast<std::int64_t>(m_dxfs.size()))
        return;
    const auto position = static_cast<std::size_t>(index);
    m_dxfs[position] = dxf;
    m_dxfXML[position] = dxfElementXML(dxf);
    m_dxfIndex.emplace(dxf, index);
}

// Returns the tag without its closing bracket, so that callers can add further attributes before
// they close it. The ids array and both name arrays share one order and must be changed together.
// Looking up the ids registers any component still missing.
std::string StyleRegistry::xfStartTag(const CellStyle &style, std::optional<std::int64_t> xfId) {
    static constexpr std::array<std::string_view, 4> idNames = {"numFmtId", "fontId", "fillId",
                                                                "borderId"};
    static constexpr std::array<std::string_view, 4> applyNames = {"applyNumberFormat", "applyFont",
                                                                   "applyFill", "applyBorder"};
    const std::array<std::int64_t, 4> ids = {numberFormatID(style.numberFormat), fontID(style.font),
                                             fillID(style.fill), borderID(style.border)};
    std::string out = "<xf";
    for (std::size_t i = 0; i < ids.size(); ++i)
        out.append(" ")
            .append(idNames[i])
            .append("=\"")
            .append(std::to_string(ids[i]))
            .append("\"");
    if (xfId)
        out.append(" xfId=\"").append(std::to_string(*xfId)).append("\"");
    for (std::size_t i = 0; i < ids.size(); ++i) {
        // For ids 0, 2, 0, 0 just applyFont is written, since position 0 counts as the default
        // component.
        if (ids[i] != 0)
            out.append(" ").append(applyNames[i]).append("=\"1\"");
    }
    return out;
}

std::string StyleRegistry::cellStyleXfXML(const CellStyle &style) {
    std::string out = xfStartTag(style, std::nullopt);
    if (style.alignment == zedaridev::Alignment::defaultAlignment())
        return out.append("/>");
    out.append(" applyAlignment=\"1\">").append(alignmentElementXML(style.alignment));
    return out.append("</xf>");
}

// Alignment and protection are each tested twice because the attributes must be complete before
// the tag closes and the child elements begin.
std::string StyleRegistry::cellXfXML(const CellStyle &style, std::int64_t xfId) {
    std::string out = xfStartTag(style, xfId);
    const bool alignmentSet = style.alignment != zedaridev::Alignment::defaultAlignment();
    const bool protectionSet = style.protection != zedaridev::Protection();
    if (!alignmentSet && !protectionSet)
        return out.append("/>");
    if (alignmentSet)
        out.append(" applyAlignment=\"1\"");
    if (protectionSet)
        out.append(" applyProtection=\"1\"");
    out.append(">");
    if (alignmentSet)
        out.append(alignmentElementXML(style.alignment));
    if (protectionSet)
        out.append(protectionElementXML(style.protection));
    return out.append("</xf>");
}

// Starts from the source's style formats, then places each named style either at its source
// position or at the end. The positions map records where each name ended up, and stylesXML uses
// it for the xfId of both cell formats and cell styles.
StyleRegistry::CellStyleXfList StyleRegistry::cellStyleXfList() {
    CellStyleXfList list;
    // Kept texts are non-empty just when they match the source list in length, so either branch
    // gives one element per source format.
    if (!m_sourceCellStyleXfXML.empty()) {
        list.elements = m_sourceCellStyleXfXML;
    } else {
        for (const CellStyle &style : m_sourceCellStyleXfs)
            list.elements.push_back(cellStyleXfXML(style));
    }
    for (const NamedStyle &named : m_namedStyles) {
        const auto source = m_sourceNamedStyleXfIndex.find(named.name);
        if (source != m_sourceNamedStyleXfIndex.end() && source->second >= 0
            && source->second < static_cast<std::int64_t>(list.elements.size())) {
            const auto position = static_cast<std::size_t>(source->second);
            // Keep the source text while the named style still equals the source format.
            if (position >= m_sourceCellStyleXfs.size()
                || m_sourceCellStyleXfs[position] != named.style)
                list.elements[position] = cellStyleXfXML(named.style);
            list.positions[named.name] = source->second;
            continue;
        }
        list.positions[named.name] = static_cast<std::int64_t>(list.elements.size());
        list.elements.push_back(cellStyleXfXML(named.style));
    }
    // With neither source formats nor named styles, one default entry under the name of the normal
    // style keeps xfId 0 valid.
    if (list.elements.empty()) {
        list.elements.push_back(cellStyleXfXML(CellStyle::defaultStyle()));
        list.positions = {{NamedStyle::normal().name, 0}};
    }
    return list;
}

std::string StyleRegistry::stylesXML() {
    // Register everything any list refers to first, so no id points past a rendered list.
    // Registering never adds cell formats, so these loops see fixed lists.
    for (const CellStyle &style : m_xfs)
        registerComponents(style);
    for (const NamedStyle &named : m_namedStyles)
        registerComponents(named.style);
    for (const CellStyle &style : m_sourceCellStyleXfs)
        registerComponents(style);
    // Covers the fallback entry that cellStyleXfList renders when it would otherwise be empty.
    registerComponents(CellStyle::defaultStyle());

    // Each child is built under its name and put in order at the end, so the steps below may run
    // in any order that respects their data.
    std::map<std::string_view, std::string> children;
    if (!m_customFormats.empty() || !m_declaredBuiltinFormats.empty()) {
        std::vector<std::pair<std::int64_t, std::string_view>> byID;
        for (const std::int64_t id : m_declaredBuiltinFormats)
            byID.emplace_back(id, NumberFormat::builtinFormats().at(id));
        for (const auto &[code, id] : m_customFormats)
            byID.emplace_back(id, code);
        for (const auto &[id, code] : m_sourceRepeatedFormats)
            byID.emplace_back(id, code);
        // The three groups are merged by ascending id: 44 from the built-ins, 170 from the custom
        // formats and a repeated 180 come out as 44, 170, 180. The stable sort keeps the order of
        // insertion for equal ids.
        std::stable_sort(byID.begin(), byID.end(),
                         [](const auto &a, const auto &b) { return a.first < b.first; });
        std::vector<std::string> entries;
        for (const auto &[id, code] : byID)
            entries.push_back("<numFmt numFmtId=\"" + std::to_string(id) + "\" formatCode=\""
                              + XML::escape(code) + "\"/>");
        appendCountedList(children["numFmts"], "numFmts", entries);
    }
    appendCountedList(children["fonts"], "fonts",
                      componentEntries(m_fontXML, m_fonts, [](const Font &font) {
                          return fontElementXML(font, "font", "name");
                      }));
    appendCountedList(children["fills"], "fills",
                      componentEntries(m_fillXML, m_fills, fillElementXML));
    appendCountedList(children["borders"], "borders",
                      componentEntries(m_borderXML, m_borders, borderElementXML));

    const CellStyleXfList styleXfs = cellStyleXfList();
    appendCountedList(children["cellStyleXfs"], "cellStyleXfs", styleXfs.elements);
    std::vector<std::string> cellXfs;
    for (const CellStyle &style : m_xfs) {
        // A format without a named style, or with a name not in the list, refers to position 0.
        std::int64_t xfId = 0;
        if (style.namedStyle) {
            if (const auto found = styleXfs.positions.find(*style.namedStyle);
                found != styleXfs.positions.end())
                xfId = found->second;
        }
        cellXfs.push_back(cellXfXML(style, xfId));
    }
    appendCountedList(children["cellXfs"], "cellXfs", cellXfs);

    std::vector<std::string> cellStyles;
    const std::vector<NamedStyle> normalOnly = {NamedStyle::normal()};
    // At least one cellStyle entry is written even when no styles are registered. A name without a
    // recorded position falls back to 0.
    for (const NamedStyle &named : m_namedStyles.empty() ? normalOnly : m_namedStyles) {
        const auto found = styleXfs.positions.find(named.name);
        std::string entry = "<cellStyle name=\"" + XML::escape(named.name) + "\" xfId=\""
                            + std::to_string(found == styleXfs.positions.end() ? 0 : found->second)
                            + "\"";
        if (named.builtinID)
            entry.append(" builtinId=\"").append(std::to_string(*named.builtinID)).append("\"");
        if (named.hidden)
            entry.append(" hidden=\"1\"");
        cellStyles.push_back(entry + "/>");
    }
    appendCountedList(children["cellStyles"], "cellStyles", cellStyles);
    // An empty dxfs list is left out altogether, while fonts, fills, borders and the format lists
    // are written on every call.
    if (!m_dxfXML.empty())
        appendCountedList(children["dxfs"], "dxfs", m_dxfXML);
    if (!indexedColors.empty()) {
        std::string &colors = children["colors"];
        colors = "<colors><indexedColors>";
        for (const std::string &rgb : indexedColors)
            colors.append("<rgbColor rgb=\"").append(XML::escape(rgb)).append("\"/>");
        colors.append("</indexedColors></colors>");
    }
    // A kept child replaces the generated one of its name; the later of two kept ones wins.
    for (const zedaridev::XMLFragment &fragment : fragments) {
        // A fragment whose name is not among the known children is not written.
        for (const std::string_view name : styleSheetChildren) {
            if (fragment.element == name)
                children[name] = fragment.xml;
        }
    }

    std::string out =
        "<styleSheet"
        + rootAttributesXML(m_rootAttributes, {{"xmlns", "http://schemas.openxmlformats.org/"
                                                         "spreadsheetml/2006/main"}})
        + ">";
    // The map sorts by name, so the output walks the fixed list instead and skips children that
    // were not built.
    for (const std::string_view name : styleSheetChildren) {
        if (const auto found = children.find(name); found != children.end())
            out.append(found->second);
    }
    return out.append("</styleSheet>");
}

} // namespace dovevadaz
