#include "ExcelRendering/FontLineMetrics.h"

#include <QFont>
#include <QFontMetricsF>
#include <QRawFont>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace excelrendering {

namespace {

// Big-endian fields of an OpenType table; nothing when the table is too short for the field.
std::optional<std::uint16_t> unsignedField(const QByteArray &table, qsizetype offset) {
    if (offset < 0 || table.size() < offset + 2)
        return std::nullopt;
    const auto byte = [&](qsizetype i) { return std::uint16_t(std::uint8_t(table[offset + i])); };
    return std::uint16_t(byte(0) << 8 | byte(1));
}

std::optional<std::int16_t> signedField(const QByteArray &table, qsizetype offset) {
    const auto value = unsignedField(table, offset);
    if (!value)
        return std::nullopt;
    return std::int16_t(*value);
}

// Ascent, descent and line gap as stored: ascent up, descent down (negative), gap.
struct DesignFigures {
    int ascent = 0;
    int descent = 0;
    int gap = 0;
};

std::optional<DesignFigures> figuresAt(const QByteArray &table, qsizetype offset) {
    const auto ascent = signedField(table, offset);
    const auto descent = signedField(table, offset + 2);
    const auto gap = signedField(table, offset + 4);
    if (!ascent || !descent || !gap || *ascent <= 0)
        return std::nullopt;
    return DesignFigures{*ascent, *descent, *gap};
}

// Field offsets: 'head' unitsPerEm; 'hhea' ascender, descender, lineGap; 'OS/2'
// sTypoAscender, sTypoDescender, sTypoLineGap (present from the table's first version on).
constexpr qsizetype headUnitsPerEm = 18;
constexpr qsizetype hheaAscender = 4;
constexpr qsizetype os2TypoAscender = 68;

} // namespace

double FontLineMetrics::lineHeight() const {
    return ascent + descent + std::max(leading, 0.0);
}

std::optional<FontLineMetrics> FontLineMetrics::fromTables(const QByteArray &head,
                                                           const QByteArray &hhea,
                                                           const QByteArray &os2, double size) {
    const auto unitsPerEm = unsignedField(head, headUnitsPerEm);
    if (!unitsPerEm || *unitsPerEm < 16 || *unitsPerEm > 16384 || !std::isfinite(size)
        || !(size > 0))
        return std::nullopt;
    auto figures = figuresAt(hhea, hheaAscender);
    if (!figures)
        figures = figuresAt(os2, os2TypoAscender);
    if (!figures)
        return std::nullopt;
    // A descent is below the baseline whatever its sign: some faces store it positive.
    const auto scaled = [&](int units) { return units * size / *unitsPerEm; };
    return FontLineMetrics{scaled(figures->ascent), scaled(std::abs(figures->descent)),
                           scaled(std::max(figures->gap, 0))};
}

FontLineMetrics FontLineMetrics::of(const QFont &font) {
    const QRawFont raw = QRawFont::fromFont(font);
    if (raw.isValid()) {
        if (auto metrics = fromTables(raw.fontTable("head"), raw.fontTable("hhea"),
                                      raw.fontTable("OS/2"), raw.pixelSize()))
            return *metrics;
    }
    const QFontMetricsF metrics(font);
    return {metrics.ascent(), metrics.descent(), std::max(metrics.leading(), 0.0)};
}

} // namespace excelrendering
