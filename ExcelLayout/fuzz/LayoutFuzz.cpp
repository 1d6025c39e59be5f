// Lays out arbitrary rectangles of a small workbook made from arbitrary bytes (values, formulas,
// row and column sizes, merges, extreme fonts and alignments, conditional formats with random
// rules and formulas, sheet settings) and checks that the layout never throws, lays out only
// cells that belong to the rectangle (a merge reaching into it, or text running into it from
// the left), lists each cell once in address order, and lists its notes once and sorted.
#include "ExcelEngine/evaluation/FormulaEvaluatorSession.h"
#include "ExcelLayout/ExcelLayoutEngine.h"
#include "ExcelLayout/SheetGeometry.h"
#include "ZedarIdev/cells/Cell.h"
#include "ZedarIdev/codec/SheetFormat.h"
#include "ZedarIdev/features/ConditionalFormatting.h"
#include "ZedarIdev/fuzz/FuzzRequire.h"
#include "ZedarIdev/sheet/Sheet.h"
#include "ZedarIdev/workbook/Workbook.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace layoutfuzz {

using fuzzsupport::require;
using zedaridev::CellValue;
using Rule = zedaridev::ConditionalFormattingRule;

// Hands out the input from front to back. The sheet is built first and the layout's arguments come
// from what is left, so a short input ends in zeros: a rectangle at 0, 0 with no extent.
class Bytes {
public:
    Bytes(const std::uint8_t *data, std::size_t size)
        : m_data(data)
        , m_size(size) {}

    bool empty() const { return m_at >= m_size; }
    std::uint8_t byte() { return m_at < m_size ? m_data[m_at++] : 0; }

    // Rows and columns stay small so that a layout is quick, with now and then one near a
    // limit.
    std::int64_t index() {
        // Bytes below 200 give 1 to 24. From 200 on the result is two lower, so 216 and 240 give
        // -1, and 217 and 241 give 0, both outside the sheet. The value near the column limit is
        // used for rows as well.
        const std::uint8_t b = byte();
        if (b == 255)
            return zedaridev::CellRef::columnLimit - byte() % 3;
        if (b == 254)
            return 70 + byte() % 8;
        return b % 24 + (b >= 200 ? -1 : 1);
    }

    // A double: usually small, sometimes any bit pattern (NaN, infinities, huge).
    double number() {
        // The usual branch runs from -20 to 107.5 in halves, and a byte of 40 gives 0. Sizes of 0
        // and below are therefore common, not rare.
        if (byte() % 4 != 0)
            return byte() / 2.0 - 20;
        // Eight FF bytes make a NaN here, and eight zero bytes, which is what a finished input
        // gives, make 0.
        std::uint64_t bits = 0;
        for (int i = 0; i < 8; ++i)
            bits = (bits << 8) | byte();
        double value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }

    // Joins up to three pieces without a separator: bytes 2, 0, 9 give "A1>0-0". The same text
    // serves as a formula, a rule's text, a color, a threshold and a number format, so each of
    // them meets text of the wrong sort.
    std::string text() {
        // Among the pieces are a whole column and a whole row, which can contain the very cell
        // that holds the formula, a division by zero, an unknown function, a line break, and a
        // letter whose uppercase form is two letters.
        static constexpr std::array<std::string_view, 12> pieces = {
            "A1>0",      "$A$1", "B2:C3", "SUM(A:A)", "\"abc\"", "1/0",
            "NOSUCH(1)", "2:2",  "x\ny",  "-0",       "ABC",     "\u00df"};
        std::string result;
        const int count = byte() % 4;
        for (int i = 0; i < count; ++i)
            result += pieces[byte() % pieces.size()];
        return result;
    }

private:
    const std::uint8_t *m_data;
    std::size_t m_size;
    std::size_t m_at = 0;
};

// At most four by four cells. The far corner is counted from the near one, so the corners are in
// order, but a range may start at -1 or 0 or run past the column limit.
zedaridev::CellRange rangeOf(Bytes &in) {
    const std::int64_t row = in.index();
    const std::int64_t column = in.index();
    return zedaridev::CellRange(row, column, row + in.byte() % 4, column + in.byte() % 4);
}

// The kind and the text are drawn independently, so a threshold may lack the text its kind calls
// for, or hold a formula where a number belongs. A NaN or infinite number becomes a word such as
// "nan" or "inf".
zedaridev::ConditionalValue thresholdOf(Bytes &in) {
    const auto kind =
        zedaridev::ConditionalValue::allKinds[in.byte()
                                              % zedaridev::ConditionalValue::allKinds.size()];
    std::optional<std::string> text;
    if (in.byte() % 3 != 0)
        text = in.byte() % 2 == 0 ? std::to_string(in.number()) : in.text();
    return zedaridev::ConditionalValue(kind, text, true);
}

zedaridev::Color colorOf(Bytes &in) {
    switch (in.byte() % 4) {
    case 0:
        // The theme index runs from -2 to 13, which goes past both ends of the twelve colors of an
        // Office theme, and the tint may be any double.
        return zedaridev::Color::theme(in.byte() % 16 - 2, in.number());
    case 1:
        return zedaridev::Color::indexed(in.byte());
    case 2:
        return zedaridev::Color::automatic();
    default:
        return zedaridev::Color::rgb(in.byte() % 2 == 0 ? "FF123456" : in.text());
    }
}

// Formulas, operator, style and text are drawn whatever the kind is, so a rule may lack what its
// kind needs or carry what it has no use for. The color scale, data bar and icon set are made just
// for their own kinds.
Rule ruleOf(Bytes &in) {
    const Rule::Kind kind = Rule::allKinds[in.byte() % Rule::allKinds.size()];
    std::vector<std::string> formulas;
    // The count is drawn once, in the initializer, and then counted down. A draw in the loop's
    // condition would take a new byte, and a new limit, on each pass.
    for (int i = in.byte() % 3; i > 0; --i)
        formulas.push_back(in.text());
    std::optional<Rule::Operator> comparison;
    if (in.byte() % 4 != 0)
        comparison = Rule::allOperators[in.byte() % Rule::allOperators.size()];
    std::optional<zedaridev::DifferentialStyle> style;
    if (in.byte() % 2 == 0)
        style = zedaridev::DifferentialStyle::fromColors(colorOf(in), colorOf(in));
    std::optional<zedaridev::ColorScale> colorScale;
    std::optional<zedaridev::DataBar> dataBar;
    std::optional<zedaridev::IconSet> iconSet;
    if (kind == Rule::Kind::colorScale) {
        std::vector<zedaridev::ConditionalValue> values;
        std::vector<zedaridev::Color> colors;
        for (int i = in.byte() % 5; i > 0; --i) {
            values.push_back(thresholdOf(in));
            colors.push_back(colorOf(in));
        }
        // One time in five the last color is dropped, which leaves more values than colors. The
        // emptiness test comes first because pop_back() on an empty vector is undefined.
        if (!colors.empty() && in.byte() % 5 == 0)
            colors.pop_back();
        colorScale.emplace(values, colors);
    }
    if (kind == Rule::Kind::dataBar) {
        // The two whole numbers run from 0 to 119 and are drawn independently, so the first may be
        // larger than the second and either may pass 100.
        dataBar.emplace(
            colorOf(in),
            zedaridev::DataBar::Thresholds{.minimum = thresholdOf(in), .maximum = thresholdOf(in)},
            in.byte() % 120, in.byte() % 120, in.byte() % 2 == 0);
        if (in.byte() % 2 == 0)
            dataBar->negativeColor = colorOf(in);
        // The index goes up to 2, so allDirections must keep at least three entries; the other
        // tables here are indexed by their own size.
        dataBar->direction = zedaridev::DataBar::allDirections[in.byte() % 3];
    }
    if (kind == Rule::Kind::iconSet) {
        std::vector<zedaridev::ConditionalValue> values;
        // Zero to five thresholds, whatever the name of the set says, so "5Quarters" may come with
        // two and "3Arrows" with none.
        for (int i = in.byte() % 6; i > 0; --i)
            values.push_back(thresholdOf(in));
        iconSet.emplace(in.byte() % 2 == 0 ? "3Arrows" : "5Quarters", values, in.byte() % 2 == 0,
                        true, in.byte() % 2 == 0);
    }
    const auto optionalNumber = [&]() -> std::optional<std::int64_t> {
        const std::uint8_t b = in.byte();
        // Multiples of 3 give no number, the others -99 to 154: a byte of 100 gives 0, a byte of
        // 99 nothing. The byte is widened to int before the subtraction, so it can go below 0.
        return b % 3 == 0 ? std::nullopt : std::optional<std::int64_t>(b - 100);
    };
    return Rule(kind, in.byte() % 5, in.byte() % 3 == 0, style, formulas, comparison,
                in.byte() % 2 == 0 ? std::optional<std::string>(in.text()) : std::nullopt,
                std::nullopt, optionalNumber(), in.byte() % 2 == 0, in.byte() % 2 == 0,
                in.byte() % 2 == 0, in.byte() % 2 == 0, optionalNumber(), colorScale, dataBar,
                iconSet);
}

CellValue valueOf(Bytes &in) {
    switch (in.byte() % 6) {
    case 0:
        return CellValue(in.number());
    case 1:
        // The fixed ending makes the text wide even when the drawn part is empty, so that it can
        // run over its neighbours, the case the runsIn test at the end allows for.
        return CellValue::text(in.text() + "a long text that overflows");
    case 2:
        return CellValue::formula(in.text(), zedaridev::SheetFormat::xlsx);
    case 3:
        return CellValue::boolean(in.byte() % 2 == 0);
    case 4:
        return CellValue::error("#N/A");
    default:
        return CellValue::integer(in.byte() - 128);
    }
}

// Applies up to 39 edits in input order, so later ones can change cells, rows and columns that
// earlier ones have set.
void build(Bytes &in, zedaridev::Sheet &sheet) {
    const std::size_t operations = in.byte() % 40;
    // Stops when the bytes run out. Without that test the remaining passes would all read zeros
    // and set the number 0 at 1, 1 again and again.
    for (std::size_t n = 0; n < operations && !in.empty(); ++n) {
        switch (in.byte() % 8) {
        case 0:
        case 1:
            sheet.setValue(valueOf(in), in.index(), in.index());
            break;
        case 2: {
            // The values are read before the call, not inside the callback, so the number of bytes
            // used does not depend on whether the callback runs.
            const double height = in.number();
            const bool hidden = in.byte() % 4 == 0;
            sheet.updateRowDimension(in.index(), [&](zedaridev::RowDimension &dimension) {
                dimension.height = height;
                dimension.hidden = hidden;
            });
            break;
        }
        case 3: {
            const double width = in.number();
            const bool hidden = in.byte() % 4 == 0;
            sheet.updateColumnDimension(in.index(), [&](zedaridev::ColumnDimension &dimension) {
                dimension.width = width;
                dimension.hidden = hidden;
            });
            break;
        }
        case 4:
            // Nothing keeps merges apart here: they may overlap, repeat or cover a single cell.
            sheet.merge(rangeOf(in));
            break;
        case 5: {
            const double size = in.number();
            // One byte drives five settings. 24 gives no font name, since it divides by 3,
            // alignment 0, wrapped text from bit 8, a rotation of 90 from bit 16, and an indent of
            // 24.
            const std::uint8_t flags = in.byte();
            const std::string format = in.byte() % 2 == 0 ? "0;[Red]-0" : in.text();
            sheet.setStyle(in.index(), in.index(), [&](zedaridev::CellStyle &style) {
                style.font.size = size;
                style.font.name = flags % 3 == 0 ? std::optional<std::string>() : "Courier New";
                style.alignment.horizontal = zedaridev::Alignment::Horizontal(flags % 8);
                style.alignment.wrapsText = (flags & 8) != 0;
                style.alignment.textRotation = (flags & 16) != 0 ? 90 : 0;
                style.alignment.indent = flags;
                style.numberFormat = format;
            });
            break;
        }
        case 6: {
            std::vector<Rule> rules;
            for (int i = in.byte() % 3 + 1; i > 0; --i)
                rules.push_back(ruleOf(in));
            zedaridev::MultiCellRange ranges;
            // There may be no range at all, which leaves the rules with nothing to apply to.
            for (int i = in.byte() % 3; i > 0; --i)
                ranges.add(rangeOf(in));
            sheet.conditionalFormatting.write().emplace_back(ranges, rules, false);
            break;
        }
        default:
            sheet.view.showsZeros = (in.byte() & 1) != 0;
            sheet.view.showsGridLines = (in.byte() & 2) != 0;
            sheet.view.rightToLeft = (in.byte() & 4) != 0;
            break;
        }
    }
}

// An empty rectangle meets nothing: against a span of 0 to 10, one from 5 to 5 asks whether 5 < 5.
// So when the clip below is empty, the scene must list no cells.
bool meets(const excelmodel::Rect &a, const excelmodel::Rect &b) {
    return std::max(a.minX(), b.minX()) < std::min(a.maxX(), b.maxX())
           && std::max(a.minY(), b.minY()) < std::min(a.maxY(), b.maxY());
}

} // namespace layoutfuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    using namespace layoutfuzz;
    Bytes in(data, size);
    zedaridev::Sheet sheet("Fuzz");
    build(in, sheet);
    // The sheet is finished before the workbook is made, and the geometry and the session are both
    // built on that workbook, so all three describe the same cells.
    const zedaridev::Workbook workbook({sheet});
    const excellayout::SheetGeometry geometry(workbook.sheets[0], in.byte() % 40, in.byte() % 20);
    // A fixed time, so that an input which fails does so again when it is replayed.
    excelengine::FormulaEvaluator::Session session(workbook, zedaridev::AbsoluteTime{1.7e9});
    const bool showFormulas = in.byte() % 2 == 0;
    // A layout's cost follows the cells of its rectangle, so a finite extent is kept to a
    // window's size: one the size of a whole sheet is not a question the editor asks.
    const auto extent = [&in] {
        // Multiplying by 8 stretches the usual range to -160 to 860 and can turn a huge number
        // into an infinity. NaN and infinities skip the clamp and reach the layout as they are.
        const double length = in.number() * 8;
        return std::isfinite(length) ? std::clamp(length, -1024.0, 1024.0) : length;
    };
    // The corner is not clamped, so the rectangle may lie far from the sheet or have a NaN corner.
    const double x = in.number() * 8;
    const double y = in.number() * 8;
    const double width = extent();
    const excelmodel::Rect rect{x, y, width, extent()};
    // One time in eight the index is -1, 0 or 1, and the workbook has just sheet 0, so the layout
    // is also asked for sheets that do not exist. An input that has run out gives -1.
    const std::int64_t sheetIndex = in.byte() % 8 == 0 ? in.byte() % 3 - 1 : 0;
    const excelmodel::ExcelScene scene = excellayout::ExcelLayoutEngine::layout(
        workbook, sheetIndex, geometry, showFormulas, &session, {}, {}, rect);

    require(std::is_sorted(scene.diagnostics.begin(), scene.diagnostics.end()));
    require(std::adjacent_find(scene.diagnostics.begin(), scene.diagnostics.end())
            == scene.diagnostics.end());
    const excelmodel::Size sheetSize = geometry.size();
    // Cuts the rectangle to the sheet. With x at -50, a width of 200 and a sheet 100 wide, the
    // clip starts at 0 and is 100 wide. The constants stand first because std::max and std::min
    // return their first argument when the second is NaN, so a NaN edge becomes the sheet's edge.
    // Beyond the sheet the width comes out negative.
    const excelmodel::Rect clip{std::max(0.0, rect.minX()), std::max(0.0, rect.minY()),
                                std::min(sheetSize.width, rect.maxX()) - std::max(0.0, rect.minX()),
                                std::min(sheetSize.height, rect.maxY())
                                    - std::max(0.0, rect.minY())};
    const excellayout::SheetGeometry::IndexRange rows = geometry.rowRange(clip);
    for (std::size_t i = 0; i < scene.cells.size(); ++i) {
        const excelmodel::ExcelSceneCell &cell = scene.cells[i];
        // Strictly rising by row and then by column, which rules out a cell listed twice as well
        // as a wrong order.
        if (i > 0) {
            const excelmodel::ExcelSceneCell &before = scene.cells[i - 1];
            require(before.row < cell.row
                    || (before.row == cell.row && before.column < cell.column));
        }
        // A cell meets the rectangle itself (a merged cell with its whole merge), or is text
        // from the left of it running into it along one of its rows.
        const bool inside = meets(cell.rect, clip);
        // For text running in, the rectangles are not enough: the cell's own row must also be
        // among the clip's rows.
        const bool runsIn = cell.textOverflowRect && meets(*cell.textOverflowRect, clip)
                            && cell.row >= rows.first && cell.row <= rows.last;
        require(inside || runsIn);
        // Cells in hidden or zero-sized rows and columns have nothing to show and must not be
        // listed.
        require(cell.rect.width > 0 && cell.rect.height > 0);
    }
    return 0;
}
