#pragma once

#include "DovevADAZ/reader/FontAttributes.h"
#include "ZedarIdev/cells/SharedStyle.h"
#include "ZedarIdev/preservation/StyleTables.h"
#include "ZedarIdev/preservation/XMLFragment.h"
#include "ZedarIdev/styles/Border.h"
#include "ZedarIdev/styles/CellStyle.h"
#include "ZedarIdev/styles/CellStyleList.h"
#include "ZedarIdev/styles/DifferentialStyle.h"
#include "ZedarIdev/styles/Fill.h"
#include "ZedarIdev/styles/NamedStyle.h"
#include "ZedarIdev/support/RcPtr.h"
#include "ZedarIdev/xml/SAXHandler.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace dovevadaz {

/// Reads the styles part (number formats, fonts, fills, borders, cell formats, named styles,
/// differential formats, the indexed palette) and then answers, for a cell-format index, the
/// `CellStyle`, the `SharedStyle` object cells of that format hold, and whether the format shows
/// numbers as dates or durations. It keeps the exact XML of each font, fill, border, named-style
/// format and differential format, and the root's `tableStyles` and `extLst`, for a faithful
/// rewrite.
///
/// Use: parse the part with it (a package without one still gets a parser, which answers every
/// lookup with the default style), `assignNamedStyleNames`, `styleTables` if wanted, then
/// `prepareLookups`. From then on the three lookups only read: any number of threads may call
/// them at once without a lock, and every cell of a format, in every sheet, gets the same
/// `SharedStyle` object (formats written twice in the part share one too). Before
/// `prepareLookups` a lookup still answers, but each call builds a new object.
///
/// Unreadable attributes give defaults; indexes out of range give the default parts; an unknown
/// number format id gives "General". The one error of its own is a part with more than
/// `maxCellFormats` cell formats, refused with `cellFormatLimitText`. Identical cell formats
/// share one style, so memory follows the distinct styles.
class StylesParser final : public zedaridev::SAXHandler {
public:
    enum class NumericKind : std::uint8_t { plain, date, duration };

    /// The most cell formats a styles part may list: one per row of a sheet. Files bloated by
    /// other programs reach a few hundred thousand.
    static constexpr std::size_t maxCellFormats = 1'048'576;
    static constexpr std::string_view cellFormatLimitText =
        "a styles part with more than 1,048,576 cell formats";

    StylesParser();

    void didStartElement(std::string_view name,
                         const zedaridev::SAXAttributes &attributes) override;
    void foundCharacters(std::string_view) override {}
    void didEndElement(std::string_view name) override;
    void didCapture(std::string_view element, std::string_view xml) override;

    /// Gives each cell format whose "xfId" points at a named style that style's name, except
    /// for the built-in "Normal" style. Where several names share one named-style format, the
    /// first of them in the part is given. Runs once, after the parse.
    void assignNamedStyleNames();

    /// Builds the shared style object and the numeric kind of every cell format, so that the
    /// lookups never write afterwards. Call after `assignNamedStyleNames`, before the sheets.
    void prepareLookups();

    /// Cell format `index`, or the default style for an index out of range.
    const zedaridev::CellStyle &style(std::int64_t index) const noexcept;
    /// The shared object of cell format `index`; null for a format equal to the default style
    /// and for an index out of range.
    zedaridev::RcPtr<const zedaridev::SharedStyle> sharedStyle(std::int64_t index) const;
    /// Whether cell format `index` shows numbers as durations, dates or neither; `plain` for an
    /// index out of range.
    NumericKind numericKind(std::int64_t index) const;

    /// The tables a rewrite keeps: the lists read, custom number formats (ids above 163, and
    /// lower ids without a built-in code or redefined among 5 to 8 and 41 to 44),
    /// the captured XML, the root attributes; an XML list that does not run parallel to its
    /// model list is handed on empty rather than misaligned.
    zedaridev::StyleTables styleTables() const;

    /// Number format codes by id, as the part defines them (built-in ids included).
    const std::map<std::int64_t, std::string> &numberFormats() const noexcept { return m_numFmts; }
    const std::vector<zedaridev::Font> &fonts() const noexcept { return m_fonts; }
    const std::vector<zedaridev::Fill> &fills() const noexcept { return m_fills; }
    const std::vector<zedaridev::Border> &borders() const noexcept { return m_borders; }
    const zedaridev::CellStyleList &cellXfs() const noexcept { return m_cellXfs; }
    const std::vector<zedaridev::CellStyle> &cellStyleXfs() const noexcept {
        return m_cellStyleXfs;
    }
    /// One per distinct `cellStyle` name, the first definition of a name.
    const std::vector<zedaridev::NamedStyle> &namedStyles() const noexcept { return m_namedStyles; }
    /// The "rgb" texts of the indexed palette, upper-cased.
    const std::vector<std::string> &indexedColors() const noexcept { return m_indexedColors; }
    const std::vector<zedaridev::DifferentialStyle> &dxfs() const noexcept { return m_dxfs; }
    /// The root's `tableStyles` and `extLst` children, verbatim, in document order.
    const std::vector<zedaridev::XMLFragment> &fragments() const noexcept { return m_fragments; }

    /// How many cell formats `prepareLookups` has prepared (the size of both caches).
    std::size_t preparedCount() const noexcept { return m_sharedStyles.size(); }

private:
    enum class Section : std::uint8_t {
        none,
        numFmts,
        fonts,
        fills,
        borders,
        cellXfs,
        cellStyleXfs,
        cellStyles,
        colors,
        dxfs,
    };
    /// A gradient being read; stops in document order.
    struct GradientScratch {
        zedaridev::GradientFill::Kind kind = zedaridev::GradientFill::Kind::linear;
        double degree = 0, left = 0, right = 0, top = 0, bottom = 0;
        std::vector<zedaridev::GradientFill::Stop> stops;
    };

    static std::optional<Section> sectionNamed(std::string_view name) noexcept;
    static GradientScratch gradientFrom(const zedaridev::SAXAttributes &attributes);
    static zedaridev::Border borderFrom(const zedaridev::SAXAttributes &attributes);
    static zedaridev::Alignment alignmentFrom(const zedaridev::SAXAttributes &attributes);
    static zedaridev::Protection protectionFrom(const zedaridev::SAXAttributes &attributes);

    zedaridev::CellStyle makeCellStyle(const zedaridev::SAXAttributes &attributes) const;
    void readNamedStyle(const zedaridev::SAXAttributes &attributes);
    /// The side of the border being read that `m_side` names; any name but the four edges
    /// selects the diagonal.
    zedaridev::Side &currentSide() noexcept;
    void openSide(std::string_view name, const zedaridev::SAXAttributes &attributes);
    void resetFillScratch();
    void handleDifferentialChild(std::string_view name, const zedaridev::SAXAttributes &attributes);
    void endDifferentialChild(std::string_view name);
    static NumericKind classify(const zedaridev::CellStyle &style);

    std::map<std::int64_t, std::string> m_numFmts;
    std::vector<zedaridev::Font> m_fonts;
    std::vector<zedaridev::Fill> m_fills;
    std::vector<zedaridev::Border> m_borders;
    zedaridev::CellStyleList m_cellXfs;
    std::vector<std::int64_t> m_cellXfNamedStyleIDs;
    std::vector<zedaridev::CellStyle> m_cellStyleXfs;
    std::vector<std::string> m_cellStyleXfXML;
    std::vector<zedaridev::NamedStyle> m_namedStyles;
    std::map<std::string, std::int64_t> m_namedStyleXfIndex;
    std::vector<std::string> m_indexedColors;
    std::vector<zedaridev::DifferentialStyle> m_dxfs;
    zedaridev::StyleTables m_tables;
    std::vector<zedaridev::XMLFragment> m_fragments;

    std::size_t m_depth = 0;
    Section m_section = Section::none;
    FontAttributes m_fontAttrs;
    zedaridev::PatternFill m_pattern;
    std::optional<GradientScratch> m_gradient;
    std::optional<double> m_gradientStop;
    bool m_inPatternFill = false;
    zedaridev::Border m_border;
    std::string m_side;
    std::optional<zedaridev::CellStyle> m_xf;
    std::int64_t m_xfNamedStyleID = 0;
    bool m_xfIsNamedStyle = false;
    std::optional<zedaridev::DifferentialStyle> m_dxf;
    std::optional<zedaridev::DifferentialFont> m_dxfFont;

    // Filled by prepareLookups for every cell format, then only read.
    std::vector<zedaridev::RcPtr<const zedaridev::SharedStyle>> m_sharedStyles;
    std::vector<NumericKind> m_numericKinds;
};

} // namespace dovevadaz
