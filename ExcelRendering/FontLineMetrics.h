#pragma once

#include <QByteArray>

#include <optional>

class QFont;

namespace excelrendering {

/// How a font sets one line of text: the distance from the baseline up to the line's top
/// (`ascent`), down to its bottom (`descent`) and the gap it asks for before the next line
/// (`leading`), in the units of the font's size.
///
/// The painters take these from the font's horizontal header ('hhea'), not from Qt's metrics.
/// Qt on FreeType reports the OS/2 table's Windows ascent and descent, which for some faces are
/// far taller than their design: Carlito's are 0.952 and 0.269 of the size where its header
/// gives 0.75 and 0.25, the figures of the font it is metric-compatible with, so a line laid out
/// with Qt's numbers sits too high in a row sized for that font. The metric-compatible faces
/// copy the header of the font they replace (Carlito's is Calibri's, Liberation Sans' Arial's),
/// so text sits in its rows as it does with the originals. The OS/2 typographic values would not
/// do: Liberation Sans carries 0.728 / 0.210 / 0.150 there, far from the header's 0.905 / 0.212 /
/// 0.033.
struct FontLineMetrics {
    double ascent = 0;
    double descent = 0;
    double leading = 0;

    /// The room one line takes: ascent, descent and a leading that is not negative.
    double lineHeight() const;

    /// The metrics of the face `font` resolves to, at its pixel size (its point size for a
    /// font bound to a 72-dpi device). From the face's tables when they hold usable figures,
    /// else Qt's own metrics of the font.
    static FontLineMetrics of(const QFont &font);

    /// The metrics read from the raw bytes of a face's 'head', 'hhea' and 'OS/2' tables, scaled
    /// to `size` (the size of one em). Every length is checked before a field is read, as the
    /// bytes come from a font file. The header's figures are used when its ascent is above 0;
    /// otherwise the OS/2 table's typographic ones when they are; nothing when neither is usable
    /// or the units per em are outside 16...16384.
    static std::optional<FontLineMetrics> fromTables(const QByteArray &head, const QByteArray &hhea,
                                                     const QByteArray &os2, double size);

    friend bool operator==(const FontLineMetrics &, const FontLineMetrics &) = default;
};

} // namespace excelrendering
