#pragma once

#include "ZedarIdev/cells/SharedStyle.h"
#include "ZedarIdev/preservation/StyleTables.h"
#include "ZedarIdev/preservation/XMLFragment.h"
#include "ZedarIdev/styles/NamedStyle.h"
#include "ZedarIdev/support/RcPtr.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace dovevadaz {

/// The styles of one package write: hands out the indexes under which fonts, fills, borders,
/// number formats, cell formats and differential formats appear in the styles part, and
/// renders that part at the end.
///
/// Seeded from a source's `StyleTables`, it keeps the source's order of fonts, fills, borders
/// and dxfs, their exact XML, its custom format ids and root attributes; anything new is
/// appended, so every source index keeps its meaning. Lists only grow (except `replaceDxf`,
/// which overwrites one dxf), and an index once given keeps naming an equal value. One
/// registry belongs to one writer on one thread; nothing here locks.
class StyleRegistry {
public:
    /// The cell style formats of the styles part and the position of each named style in them.
    struct CellStyleXfList {
        std::vector<std::string> elements;
        std::map<std::string, std::int64_t> positions;
    };

    /// Most shared style objects the identity cache remembers; it is emptied when full.
    static constexpr std::size_t sharedCacheLimit = 4096;

    /// A registry holding the defaults (one font, the fills none and gray125, one border, the
    /// default cell format). Source tables with at least two fills seed the components, custom
    /// formats, dxfs, root attributes and cell style formats; a source XML list whose length
    /// differs from its model list is dropped and rendered from the model instead. With
    /// `keepSourceXfs` the source's cell formats are taken over in order, duplicates included,
    /// so the k-th source format is written as the k-th `xf` again.
    explicit StyleRegistry(const zedaridev::StyleTables *sourceTables = nullptr,
                           bool keepSourceXfs = false);

    /// Index of an equal entry, appending the value (and its text, when the source XML list is
    /// in use) when there is none.
    std::int64_t fontID(const zedaridev::Font &font);
    std::int64_t fillID(const zedaridev::Fill &fill);
    std::int64_t borderID(const zedaridev::Border &border);

    /// The id of a format code: its built-in id outside the locale-dependent ones, else the id
    /// the source or an earlier call gave it, else the next free custom id (164 and up).
    std::int64_t numberFormatID(const std::string &code);

    /// Index of a cell format, appending it (and registering its components) when new.
    std::int64_t xfID(const zedaridev::CellStyle &style);

    /// Index of a cell's shared style; a null pointer stands for the default style. Runs once
    /// per written cell: the previous cell's object answers at once, other objects met before
    /// through a cache keyed by object address (each entry keeps its object alive, so no other
    /// object can take the address); a miss looks the style up by the hash the object stored.
    std::int64_t sharedXfID(const zedaridev::RcPtr<const zedaridev::SharedStyle> &shared);

    /// Index of the default cell format, computed on first use.
    std::int64_t defaultIndex();

    /// The named styles to write; their components are registered, they add no cell format.
    void registerNamedStyles(std::vector<zedaridev::NamedStyle> styles);

    /// Aligns the dxfs with the workbook's list: an entry that differs from the one at its
    /// position replaces it; an equal one keeps its source text; further entries are appended.
    void registerDifferentialStyles(const std::vector<zedaridev::DifferentialStyle> &list);

    /// Dxf index for a feature's differential style: the feature's source index when the
    /// source's dxf there still equals `dxf`, else an equal dxf's index, else a new entry.
    std::int64_t dxfID(const zedaridev::DifferentialStyle &dxf,
                       std::optional<std::int64_t> sourceIndex);

    /// Puts `dxf` at an existing index; an index outside the list changes nothing.
    void replaceDxf(std::int64_t index, const zedaridev::DifferentialStyle &dxf);

    /// One `xf` of the cell style formats; registers the style's components.
    std::string cellStyleXfXML(const zedaridev::CellStyle &style);
    /// The cell style formats: the source's (its text where the named style still equals it),
    /// then one per further named style; "Normal" on the default style when none.
    CellStyleXfList cellStyleXfList();

    /// The whole `styleSheet` element, without the XML declaration. Registers every component
    /// it refers to before rendering any list, so no id points past a rendered list.
    std::string stylesXML();

    const std::vector<zedaridev::Font> &fonts() const noexcept { return m_fonts; }
    const std::vector<zedaridev::Fill> &fills() const noexcept { return m_fills; }
    const std::vector<zedaridev::Border> &borders() const noexcept { return m_borders; }
    const std::vector<zedaridev::CellStyle> &xfs() const noexcept { return m_xfs; }
    const std::vector<zedaridev::DifferentialStyle> &dxfs() const noexcept { return m_dxfs; }
    const std::vector<std::string> &dxfXML() const noexcept { return m_dxfXML; }
    const std::map<std::string, std::int64_t> &customFormats() const noexcept {
        return m_customFormats;
    }
    std::size_t sharedCacheSize() const noexcept { return m_sharedCount; }

    /// The workbook's own indexed palette; written as `colors` when not empty.
    std::vector<std::string> indexedColors;
    /// Kept children of the source's `styleSheet`; one replaces the generated child of its name.
    std::vector<zedaridev::XMLFragment> fragments;

private:
    /// Registers the font, fill, border and number format of a style.
    void registerComponents(const zedaridev::CellStyle &style);
    std::string cellXfXML(const zedaridev::CellStyle &style, std::int64_t xfId);
    /// `<xf` with the component ids, `xfId` when given, and the apply flags of the ids that
    /// are not 0; registers the components.
    std::string xfStartTag(const zedaridev::CellStyle &style, std::optional<std::int64_t> xfId);

    std::vector<zedaridev::Font> m_fonts;
    std::vector<zedaridev::Fill> m_fills;
    std::vector<zedaridev::Border> m_borders;
    std::vector<std::string> m_fontXML;
    std::vector<std::string> m_fillXML;
    std::vector<std::string> m_borderXML;
    std::unordered_map<zedaridev::Font, std::int64_t> m_fontIndex;
    std::unordered_map<zedaridev::Fill, std::int64_t> m_fillIndex;
    std::unordered_map<zedaridev::Border, std::int64_t> m_borderIndex;
    std::map<std::string, std::int64_t> m_customFormats;
    /// Source formats whose code an earlier id already declares: never handed out, but still
    /// written, because kept source texts (named-style formats, dxfs) may name their ids.
    std::map<std::int64_t, std::string> m_sourceRepeatedFormats;
    std::int64_t m_nextCustomID = 164;
    /// Built-in ids handed out whose codes the file format leaves to the reader's locale (5 to
    /// 8 and 41 to 44): written with their codes, since readers other than the one that made
    /// the file know them differently or not at all.
    std::set<std::int64_t> m_declaredBuiltinFormats;
    /// Built-in ids the source gave codes of its own, kept with them: a built-in code is
    /// then handed a custom id.
    std::set<std::int64_t> m_redefinedBuiltinIDs;
    std::vector<zedaridev::CellStyle> m_xfs;
    /// Hashes a style, or takes a shared style's stored hash of the same value, so that a
    /// shared style is looked up without walking its fields again.
    struct StyleHash {
        using is_transparent = void;
        std::size_t operator()(const zedaridev::CellStyle &style) const noexcept {
            return std::hash<zedaridev::CellStyle>{}(style);
        }
        std::size_t operator()(const zedaridev::SharedStyle &shared) const noexcept {
            return shared.hash();
        }
    };
    struct StyleEqual {
        using is_transparent = void;
        static const zedaridev::CellStyle &style(const zedaridev::CellStyle &s) { return s; }
        static const zedaridev::CellStyle &style(const zedaridev::SharedStyle &s) {
            return s.style();
        }
        template <typename A, typename B>
        bool operator()(const A &a, const B &b) const {
            return style(a) == style(b);
        }
    };
    std::unordered_map<zedaridev::CellStyle, std::int64_t, StyleHash, StyleEqual> m_xfIndex;
    std::vector<zedaridev::CellStyle> m_sourceCellStyleXfs;
    std::vector<std::string> m_sourceCellStyleXfXML;
    std::map<std::string, std::int64_t> m_sourceNamedStyleXfIndex;
    std::vector<zedaridev::DifferentialStyle> m_dxfs;
    std::vector<std::string> m_dxfXML;
    std::vector<zedaridev::DifferentialStyle> m_sourceDxfs;
    std::unordered_map<zedaridev::DifferentialStyle, std::int64_t> m_dxfIndex;
    std::vector<zedaridev::NamedStyle> m_namedStyles;
    std::map<std::string, std::string> m_rootAttributes;
    /// One slot of the identity cache: the object (held, so its address cannot be reused while
    /// cached) and its cell format index. An empty slot holds no object.
    struct SharedSlot {
        zedaridev::RcPtr<const zedaridev::SharedStyle> object;
        std::int64_t index = 0;
    };
    /// Open addressing with linear probing over twice the entry limit, so a probe stays short
    /// and a lookup costs no allocation and no reference count.
    static constexpr std::size_t sharedSlotCount = 2 * sharedCacheLimit;
    std::size_t sharedSlotOf(const zedaridev::SharedStyle *object) const noexcept;
    void clearSharedCache() noexcept;
    std::vector<SharedSlot> m_sharedSlots;
    /// Positions of the filled slots, to empty the cache without visiting every slot.
    std::vector<std::uint32_t> m_sharedFilled;
    std::size_t m_sharedCount = 0;
    /// The previous cell's object; always null or held by a slot, so the address is its own.
    const zedaridev::SharedStyle *m_lastShared = nullptr;
    std::int64_t m_lastSharedIndex = 0;
    std::optional<std::int64_t> m_defaultIndex;
};

} // namespace dovevadaz
