/*
 * Turns a flat run of fuzzer bytes into texts, fonts, styles, fills and shapes to draw. The small
 * readers for a byte, a flag or a number move one shared position forward and the larger ones are
 * built from them, so what a value becomes depends on how many bytes were taken before it. Adding,
 * dropping or moving a read therefore changes what a saved input means. Bytes past the end are 0
 * and the loop counts are remainders of a single byte, so building a value ends however short the
 * input is. The bytes are borrowed and must outlive the reader.
 */
#pragma once

#include "ExcelModel/ExcelScene.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

/// What the painter fuzz targets read their scene values with.
namespace excelrendering::painterfuzz {

using excelmodel::ExcelColor;
using excelmodel::ExcelFill;
using excelmodel::ExcelFont;
using excelmodel::Rect;

// The bytes of one input, read front to back; past the end every read gives zeros.
class PainterFuzzInput {
public:
    PainterFuzzInput(const std::uint8_t *data, std::size_t size)
        : m_data(data)
        , m_size(size) {}

    std::uint8_t byte() { return m_position < m_size ? m_data[m_position++] : 0; }
    bool flag() { return byte() & 1; }

    // A number that is usually plausible and often extreme: a byte picks one of the numbers
    // painters trip on, or the next eight bytes as they stand.
    double number(double plausibleScale) {
        static constexpr double inf = std::numeric_limits<double>::infinity();
        static constexpr double special[] = {0,   -0.0, 1,   -1,   0.5,  1e-300, 1e300, -1e300,
                                             inf, -inf, 1e9, -1e9, 4096, 1e-7,   255,   180};
        const std::uint8_t choice = byte();
        // Bytes 0...127 spread from -1/3 to just under 1 times the scale. Byte 0, which reads past
        // the end give too, is the lowest of them: number(96) is then (0 - 32) / 96 * 96 = -32,
        // not 0, and a rectangle read there has a negative width and height.
        if (choice < 128)
            return (double(choice) - 32) / 96 * plausibleScale;
        if (choice < 128 + 16)
            return special[choice - 128];
        if (choice == 200)
            return std::numeric_limits<double>::quiet_NaN();
        if (choice >= 240) {
            double raw = 0;
            std::uint8_t bytes[sizeof raw];
            for (auto &b : bytes)
                b = byte();
            std::memcpy(&raw, bytes, sizeof raw);
            return raw;
        }
        // Left are 144...199 and 201...239, which land well beyond the plausible range, at 9 to
        // almost 15 times the scale: 160 with a scale of 128 gives 1280.
        return double(choice) * plausibleScale / 16;
    }

    std::string text() {
        static const char *const pieces[] = {"a",      "W",  "1", " ",      "\n", "\r\n",
                                             "\u2028", "\t", "é", "\u0301", "中", "😀",
                                             "\u200F", "#",  "-", ""};
        std::string out;
        const int count = byte() % 24;
        for (int i = 0; i < count; ++i) {
            const std::uint8_t b = byte();
            // Bytes below 16 pick a piece; the rest lose their top bit, so they stay single ASCII
            // characters and cannot break the UTF-8: 0xC1 becomes A. 0x80 would become a NUL and
            // turns into x instead.
            if (b < 16)
                out += pieces[b];
            else
                out += char(b & 0x7F ? b & 0x7F : 'x');
        }
        return out;
    }

    ExcelColor color() { return ExcelColor{number(1), number(1), number(1), number(1)}; }

    ExcelFont font() {
        static const char *const names[] = {"Calibri",     "Cambria",      "Arial",
                                            "Courier New", "No Such Font", ""};
        ExcelFont font;
        font.name = names[byte() % 6];
        font.size = number(40);
        font.bold = flag();
        font.italic = flag();
        font.underline = flag();
        font.strikethrough = flag();
        font.color = color();
        font.baselineOffset = flag() ? number(10) : 0;
        return font;
    }

    std::vector<excelmodel::ExcelTextRun> runs(const std::string &text) {
        std::vector<excelmodel::ExcelTextRun> runs;
        const int count = byte() % 4;
        // Counts bytes, also those of pieces taken from elsewhere, so it can pass the end of the
        // text; substr throws when it starts beyond the end, hence the std::min. A piece may also
        // begin or end inside a multi-byte character.
        std::size_t offset = 0;
        for (int i = 0; i < count; ++i) {
            // Usually pieces of the text (which then spell it), sometimes other text.
            std::string piece =
                flag() ? text.substr(std::min(offset, text.size()), byte() % 8) : this->text();
            // Has to come before the move below, which leaves the piece's size unspecified.
            offset += piece.size();
            runs.push_back({std::move(piece), font()});
        }
        return runs;
    }

    Rect rect() { return Rect{number(128), number(128), number(160), number(160)}; }

    excelmodel::ExcelCellStyle style() {
        excelmodel::ExcelCellStyle style;
        style.font = font();
        style.horizontal = excelmodel::ExcelHorizontalAlignment(byte() % 6);
        style.vertical = excelmodel::ExcelVerticalAlignment(byte() % 3);
        style.wrapsText = flag();
        style.shrinksToFit = flag();
        style.indent = std::int64_t(byte() % 20) - 2;
        const std::uint8_t rotation = byte();
        // Bytes 0...181 stand for themselves, one step past the 1...180 that turn a frame;
        // 182...249 give 255, the stacked text, and 250...255 give -250...-255.
        style.rotation = rotation < 182 ? rotation : rotation < 250 ? 255 : -int(rotation);
        return style;
    }

    ExcelFill fill() {
        static const char *const patterns[] = {"gray125",      "darkGray",        "lightGrid",
                                               "darkTrellis",  "lightDown",       "darkUp",
                                               "darkVertical", "lightHorizontal", "bogus"};
        switch (byte() % 4) {
        case 0:
            return ExcelFill::solid(color());
        case 1:
            return ExcelFill::pattern(patterns[byte() % 9], color(), color());
        case 2: {
            std::vector<excelmodel::ExcelGradientStop> stops;
            const int count = byte() % 5;
            for (int i = 0; i < count; ++i)
                stops.push_back({number(1), color()});
            return ExcelFill::gradient(std::move(stops), number(360), flag());
        }
        default:
            return ExcelFill::none();
        }
    }

    excelmodel::ExcelSceneShape shape() {
        static const char *const geometries[] = {
            "rect",    "ellipse",    "roundRect", "diamond", "triangle",           "line",
            "textBox", "rightArrow", "leftArrow", "upArrow", "straightConnector1", "downArrow",
            "cloud"};
        static const char *const ends[] = {"none", "triangle", "arrow",
                                           "oval", "diamond",  "stealth"};
        excelmodel::ExcelBorderSide outline;
        outline.width = flag() ? number(8) : 0;
        outline.color = color();
        const int dashes = byte() % 5;
        for (int i = 0; i < dashes; ++i)
            outline.dash.push_back(number(10));
        std::optional<ExcelColor> fill;
        if (flag())
            fill = color();
        excelmodel::ExcelSceneShape shape(rect(), geometries[byte() % 13], text(), font(), fill,
                                          outline);
        // Nothing keeps this matrix invertible: with zero or matching entries it flattens the
        // shape to a line or a point.
        if (flag())
            shape.placement = excelmodel::ExcelTransform{number(4), number(1),  number(1),
                                                         number(4), number(64), number(64)};
        shape.rotation = number(360);
        shape.flipH = flag();
        shape.flipV = flag();
        // Read once the shape has its text, so that the pieces can be cut from it and may spell
        // it.
        shape.runs = runs(shape.text);
        shape.horizontal = excelmodel::ExcelHorizontalAlignment(byte() % 6);
        shape.vertical = excelmodel::ExcelVerticalAlignment(byte() % 3);
        shape.insets.resize(byte() % 6, number(20));
        shape.head = ends[byte() % 6];
        shape.tail = ends[byte() % 6];
        // Takes whatever the method returns, also a solid fill, a pattern or none. The local
        // variable fill hides the method, hence the this->.
        if (flag())
            shape.gradient = this->fill();
        shape.clipsTextVertically = flag();
        return shape;
    }

private:
    const std::uint8_t *m_data;
    std::size_t m_size;
    std::size_t m_position = 0;
};

} // namespace excelrendering::painterfuzz
