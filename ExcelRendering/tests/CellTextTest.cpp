#include "DovevADAZ/XLSXCodec.h"
#include "ExcelLayout/ExcelLayoutEngine.h"
#include "ExcelLayout/SheetGeometry.h"
#include "ExcelRendering/ExcelCanvasRenderer.h"
#include "ExcelRendering/FontLineMetrics.h"
#include "ExcelRendering/RenderResourceCache.h"
#include "ExcelRendering/detail/PreparedText.h"
#include "ExcelRendering/tests/support/PaintingTestSupport.h"
#include "ZedarIdev/cells/CellRange.h"
#include "ZedarIdev/codec/ReadResult.h"
#include "ZedarIdev/sheet/Sheet.h"
#include "ZedarIdev/tests/support/TestData.h"
#include "ZedarIdev/workbook/Workbook.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace excelrendering {
namespace {

using excelmodel::ExcelCellStyle;
using excelmodel::ExcelColor;
using excelmodel::ExcelFont;
using excelmodel::ExcelHorizontalAlignment;
using excelmodel::ExcelSceneCell;
using excelmodel::ExcelTextRun;
using excelmodel::ExcelVerticalAlignment;
using excelmodel::Rect;
using painttest::ensureGuiApplication;
using painttest::inkBounds;
using painttest::inkCount;
using painttest::painted;

ExcelCellStyle cellStyle(ExcelHorizontalAlignment horizontal,
                         ExcelVerticalAlignment vertical = ExcelVerticalAlignment::top) {
    ExcelCellStyle style;
    style.horizontal = horizontal;
    style.vertical = vertical;
    return style;
}

QImage paintedText(const std::string &text, const ExcelCellStyle &style, Rect rect, double scale,
                   const std::vector<ExcelTextRun> &runs = {}) {
    return painted(rect.x + rect.width, rect.y + rect.height, scale, [&](QPainter &painter) {
        ExcelCanvasRenderer::drawText(text, runs, style, painter, rect);
    });
}

// The advance of `text` in `font`, measured by Qt directly rather than through the painter.
double advance(const std::string &text, const ExcelFont &font) {
    ensureGuiApplication();
    return QFontMetricsF(RenderResourceCache::shared().font(font))
        .horizontalAdvance(QString::fromStdString(text));
}

TEST(RenderResourceCacheKeys, JoinEveryFieldWithTheSeparators) {
    ExcelFont font;
    font.italic = true;
    font.underline = true;
    font.color = ExcelColor{1, 0.5, 0, 1};
    font.baselineOffset = -2;
    EXPECT_EQ(RenderResourceCache::fontKey(font), "Calibri\x1F"
                                                  "11.0\x1F"
                                                  "false\x1Ftrue");
    EXPECT_EQ(RenderResourceCache::fullFontKey(font), "Calibri\x1F"
                                                      "11.0\x1F"
                                                      "falsetruetruefalse\x1F"
                                                      "1.0,0.5,0.0,1.0\x1F-2.0");
    ExcelFont bold = font;
    bold.bold = true;
    EXPECT_EQ(RenderResourceCache::lineKey("ab", font, {{"a", font}, {"b", bold}}),
              RenderResourceCache::fullFontKey(font)
                  + "\x1E"
                    "ab\x1D"
                  + RenderResourceCache::fullFontKey(font)
                  + "\x1F"
                    "a\x1D"
                  + RenderResourceCache::fullFontKey(bold)
                  + "\x1F"
                    "b");
    // A colour or an offset alone tells two fonts apart in the full key, not in the font key.
    ExcelFont red = font;
    red.color = ExcelColor{1, 0, 0, 1};
    EXPECT_EQ(RenderResourceCache::fontKey(red), RenderResourceCache::fontKey(font));
    EXPECT_NE(RenderResourceCache::fullFontKey(red), RenderResourceCache::fullFontKey(font));
}

TEST(ConcurrentCache, EvictsTheLeastRecentlyUsedPastEitherLimit) {
    ConcurrentCache<std::string, int> byCount(2, 0);
    byCount.insert("a", std::make_shared<int>(1));
    byCount.insert("b", std::make_shared<int>(2));
    ASSERT_NE(byCount.find("a"), nullptr); // "a" is now the most recent
    byCount.insert("c", std::make_shared<int>(3));
    EXPECT_EQ(byCount.find("b"), nullptr);
    EXPECT_EQ(*byCount.find("a"), 1);
    EXPECT_EQ(*byCount.find("c"), 3);

    ConcurrentCache<std::string, int> byCost(0, 10);
    byCost.insert("a", std::make_shared<int>(1), 4);
    byCost.insert("b", std::make_shared<int>(2), 4);
    byCost.insert("c", std::make_shared<int>(3), 4);
    EXPECT_EQ(byCost.find("a"), nullptr);
    EXPECT_EQ(byCost.totalCost(), 8u);
    byCost.insert("huge", std::make_shared<int>(4), 11);
    EXPECT_EQ(byCost.find("huge"), nullptr);
    EXPECT_EQ(byCost.count(), 2u);
    // Replacing a key keeps one entry and its new cost.
    byCost.insert("b", std::make_shared<int>(5), 1);
    EXPECT_EQ(*byCost.find("b"), 5);
    EXPECT_EQ(byCost.totalCost(), 5u);
}

TEST(RenderResourceCache, IsOneInstanceWithItsLimits) {
    auto &cache = RenderResourceCache::shared();
    EXPECT_EQ(&cache, &RenderResourceCache::shared());
    EXPECT_EQ(cache.fonts.countLimit(), 256u);
    EXPECT_EQ(cache.images.countLimit(), 64u);
    EXPECT_EQ(cache.images.costLimit(), 67108864u);
    EXPECT_EQ(cache.lines.countLimit(), 20000u);
}

TEST(RenderResourceCache, ResolvesTheNearestFaceAndFallsBackToThePlainOne) {
    ensureGuiApplication();
    ExcelFont calibri;
    calibri.bold = true;
    calibri.italic = true;
    const QFontInfo boldItalic(RenderResourceCache::shared().font(calibri));
    EXPECT_TRUE(boldItalic.bold());
    EXPECT_TRUE(boldItalic.italic());
    EXPECT_EQ(boldItalic.family(), "Carlito");

    // Fonts the machine lacks take a substitute whose slanted faces are named "Oblique"; each
    // keeps the traits asked for. Before, italic alone was drawn upright and bold italic plain.
    for (const char *missing : {"Tahoma", "Verdana", "Segoe UI", "Century Gothic"}) {
        for (const auto &[bold, italic] : {std::pair{true, true}, {false, true}, {true, false}}) {
            SCOPED_TRACE(std::string(missing) + (bold ? " bold" : "") + (italic ? " italic" : ""));
            ExcelFont font;
            font.name = missing;
            font.bold = bold;
            font.italic = italic;
            const QFontInfo resolved(RenderResourceCache::shared().font(font));
            EXPECT_EQ(resolved.bold(), bold);
            EXPECT_EQ(resolved.style() != QFont::StyleNormal, italic);
        }
    }

    // A family with bold and regular faces only (from fonts-noto-cjk): its bold stays when the
    // italic is missing. Before, bold italic was drawn plain.
    const QString boldOnly = "Noto Sans CJK SC";
    if (QFontDatabase::families().contains(boldOnly)) {
        ExcelFont cjk = calibri;
        cjk.name = boldOnly.toStdString();
        const QFontInfo resolved(RenderResourceCache::shared().font(cjk));
        EXPECT_TRUE(resolved.bold());
        EXPECT_EQ(resolved.style(), QFont::StyleNormal);
        EXPECT_EQ(resolved.family(), boldOnly);
    }

    // A family with a regular face only (from fonts-dejavu-extra).
    const QString regularOnly = "DejaVu Math TeX Gyre";
    if (!QFontDatabase::families().contains(regularOnly))
        GTEST_SKIP() << "the font " << regularOnly.toStdString() << " is not installed";
    ExcelFont single = calibri;
    single.name = regularOnly.toStdString();
    const QFont resolved = RenderResourceCache::shared().font(single);
    EXPECT_FALSE(resolved.bold());
    EXPECT_FALSE(resolved.italic());
    EXPECT_EQ(QFontInfo(resolved).family(), regularOnly);
}

TEST(TextAttributes, CarryColourAndDecorations) {
    ensureGuiApplication();
    ExcelFont font;
    font.underline = true;
    font.strikethrough = true;
    font.color = ExcelColor{1, 0, 0, 1};
    const QTextCharFormat format = ExcelCanvasRenderer::textAttributes(font);
    EXPECT_TRUE(format.fontUnderline());
    EXPECT_TRUE(format.fontStrikeOut());
    EXPECT_EQ(format.foreground().color(), QColor(255, 0, 0));
    EXPECT_DOUBLE_EQ(format.font().pointSizeF(), 11);
    EXPECT_FALSE(ExcelCanvasRenderer::textAttributes(ExcelFont{}).fontUnderline());
}

TEST(PrepareText, ChoosesThePathByStyle) {
    ensureGuiApplication();
    using detail::TextPath;
    const auto withStyle = [](auto change) {
        ExcelCellStyle style;
        change(style);
        return style;
    };
    struct Case {
        const char *name;
        std::string text;
        ExcelCellStyle style;
        Rect rect;
        TextPath path;
    };
    const Rect cell{0, 0, 100, 20};
    const Case cases[] = {
        {"plain left", "abc", {}, cell, TextPath::singleLine},
        {"centre", "abc", cellStyle(ExcelHorizontalAlignment::center), cell, TextPath::singleLine},
        {"right", "abc", cellStyle(ExcelHorizontalAlignment::right), cell, TextPath::singleLine},
        {"justified", "abc", cellStyle(ExcelHorizontalAlignment::justified), cell,
         TextPath::framed},
        {"distributed", "abc", cellStyle(ExcelHorizontalAlignment::distributed), cell,
         TextPath::framed},
        {"fill", "abc", cellStyle(ExcelHorizontalAlignment::fill), cell, TextPath::framed},
        {"wraps", "abc", withStyle([](auto &s) { s.wrapsText = true; }), cell, TextPath::framed},
        {"shrinks", "abc", withStyle([](auto &s) { s.shrinksToFit = true; }), cell,
         TextPath::framed},
        {"line feed", "a\nb", {}, cell, TextPath::framed},
        {"line separator", "a\u2028b", {}, cell, TextPath::framed},
        {"next line", "a\u0085b", {}, cell, TextPath::framed},
        {"rotated 45", "abc", withStyle([](auto &s) { s.rotation = 45; }), cell, TextPath::rotated},
        {"rotated 180", "abc", withStyle([](auto &s) { s.rotation = 180; }), cell,
         TextPath::rotated},
        {"stacked", "abc", withStyle([](auto &s) { s.rotation = 255; }), cell, TextPath::framed},
        {"empty text", "", {}, cell, TextPath::none},
        {"no width", "abc", {}, Rect{0, 0, 0, 20}, TextPath::none},
        {"negative height", "abc", {}, Rect{0, 0, 10, -20}, TextPath::none},
        {"infinite", "abc", {}, Rect{0, 0, INFINITY, 20}, TextPath::none},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(detail::prepareText(c.text, {}, c.style, c.rect).path, c.path);
    }
}

TEST(PrepareText, RepeatsFillTextUpToItsCap) {
    ensureGuiApplication();
    const ExcelCellStyle fill = cellStyle(ExcelHorizontalAlignment::fill);
    const double w = advance("ab", fill.font);
    const auto repeated = detail::prepareText("ab", {}, fill, Rect{0, 0, 100, 20}).text;
    EXPECT_EQ(repeated, QString("ab").repeated(qsizetype(std::floor(100 / w)) + 1));

    EXPECT_EQ(detail::prepareText("ab", {}, fill, Rect{0, 0, 1e7, 20}).text,
              QString("ab").repeated(500));
    // Wider than the cell, or wrapping: drawn once.
    EXPECT_EQ(detail::prepareText("ab", {}, fill, Rect{0, 0, w * 0.5, 20}).text, "ab");
    ExcelCellStyle wrapping = fill;
    wrapping.wrapsText = true;
    const auto once = detail::prepareText("ab", {}, wrapping, Rect{0, 0, 100, 20});
    EXPECT_EQ(once.text, "ab");
    EXPECT_EQ(once.path, detail::TextPath::framed);
}

TEST(PrepareText, DropsRunsThatNoLongerSpellTheText) {
    ensureGuiApplication();
    ExcelFont bold;
    bold.bold = true;
    const std::vector<ExcelTextRun> runs = {{"ab", bold}, {"c", {}}};
    const Rect cell{0, 0, 100, 20};
    EXPECT_TRUE(detail::prepareText("abc", runs, {}, cell).runsApply);
    EXPECT_FALSE(detail::prepareText("abd", runs, {}, cell).runsApply);
    EXPECT_FALSE(detail::prepareText("abcc", runs, {}, cell).runsApply);
    ExcelCellStyle stacked;
    stacked.rotation = 255;
    const auto stackedText = detail::prepareText("abc", runs, stacked, cell);
    EXPECT_FALSE(stackedText.runsApply);
    EXPECT_EQ(stackedText.text, "a\nb\nc");
    EXPECT_FALSE(detail::prepareText("abc", runs, cellStyle(ExcelHorizontalAlignment::fill), cell)
                     .runsApply);
}

TEST(DrawText, RunsThatSpellAnotherTextAreIgnored) {
    ExcelFont red;
    red.color = ExcelColor{1, 0, 0, 1};
    const Rect cell{0, 0, 100, 20};
    const auto redPixels = [](const QImage &image) {
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QRgb p = image.pixel(x, y);
                count += qRed(p) > 200 && qGreen(p) < 100 ? 1 : 0;
            }
        return count;
    };
    EXPECT_GT(redPixels(paintedText("Hello", {}, cell, 2, {{"Hel", red}, {"lo", {}}})), 20);
    EXPECT_EQ(redPixels(paintedText("Hello", {}, cell, 2, {{"Hel", red}, {"p", {}}})), 0);
}

TEST(DrawText, IndentsByThreeQuartersOfTheFontSizePerLevel) {
    const double scale = 4;
    const Rect cell{0, 0, 200, 20};
    for (auto horizontal : {ExcelHorizontalAlignment::left, ExcelHorizontalAlignment::right}) {
        SCOPED_TRACE(std::string(excelmodel::toString(horizontal)));
        ExcelCellStyle style = cellStyle(horizontal);
        const QRect plain = inkBounds(paintedText("Text", style, cell, scale));
        style.indent = 2;
        const QRect indented = inkBounds(paintedText("Text", style, cell, scale));
        ASSERT_FALSE(plain.isEmpty());
        if (horizontal == ExcelHorizontalAlignment::left)
            EXPECT_NEAR(indented.left() - plain.left(), 16.5 * scale, 1);
        else
            EXPECT_NEAR(plain.right() - indented.right(), 16.5 * scale, 1);
    }
}

TEST(DisplayText, ReplacesANumberThatDoesNotFitWithHashes) {
    ensureGuiApplication();
    ExcelSceneCell cell;
    cell.text = "1234567";
    cell.isNumeric = true;
    const Rect narrow{0, 0, 30, 20};
    const std::string hashes = ExcelCanvasRenderer::displayText(cell, narrow);
    const double hash = advance("#", cell.style.font);
    ASSERT_EQ(hashes, std::string(hashes.size(), '#'));
    EXPECT_EQ(hashes.size(), std::size_t(std::floor(30 / hash)));

    EXPECT_EQ(ExcelCanvasRenderer::displayText(cell, Rect{0, 0, 100, 20}), "1234567");
    EXPECT_EQ(ExcelCanvasRenderer::displayText(cell, Rect{0, 0, 0.5, 20}), "#");
    ExcelSceneCell huge = cell;
    huge.text = std::string(6000, '8');
    EXPECT_EQ(ExcelCanvasRenderer::displayText(huge, Rect{0, 0, 30000, 20}),
              std::string(4096, '#'));

    struct Case {
        const char *name;
        void (*change)(ExcelSceneCell &);
    };
    const Case kept[] = {
        {"text", [](ExcelSceneCell &c) { c.isNumeric = false; }},
        {"shrinking", [](ExcelSceneCell &c) { c.style.shrinksToFit = true; }},
    };
    for (const auto &c : kept) {
        SCOPED_TRACE(c.name);
        ExcelSceneCell changed = cell;
        c.change(changed);
        EXPECT_EQ(ExcelCanvasRenderer::displayText(changed, narrow), "1234567");
    }
    ExcelSceneCell merged = cell;
    merged.isMerged = true;
    EXPECT_EQ(ExcelCanvasRenderer::displayText(merged, narrow), hashes);
    // The indent takes its share of the width first.
    ExcelSceneCell indented = cell;
    indented.style.indent = 1;
    EXPECT_EQ(ExcelCanvasRenderer::displayText(indented, Rect{0, 0, 40, 20}).size(),
              std::size_t(std::floor((40 - 8.25) / hash)));
}

bool isHashRow(const std::string &text) {
    return !text.empty() && text.find_first_not_of('#') == std::string::npos;
}

// Expects `shown` to be `expected`, where "#" stands for any row of hashes.
void expectShown(const std::string &shown, std::string_view expected) {
    if (expected == "#")
        EXPECT_TRUE(isHashRow(shown)) << shown;
    else
        EXPECT_EQ(shown, expected);
}

TEST(DisplayText, ShortensAGeneralNumberInAMergedCellAsInAnyOther) {
    ensureGuiApplication();
    ExcelSceneCell cell;
    cell.text = "0.333333333333333";
    cell.isNumeric = true;
    cell.generalNumber = excelmodel::ExcelGeneralNumber{
        zedaridev::CellValue::number(*zedaridev::Decimal::parse("0.3333333333333333")), "General"};
    const double point = advance(".", cell.style.font);
    const double digit = advance("3", cell.style.font);
    const Rect sixDigits{0, 0, point + 6 * digit + 0.5, 20};
    const Rect tooNarrow{0, 0, 2 * digit, 20};
    EXPECT_EQ(ExcelCanvasRenderer::displayText(cell, sixDigits), "0.33333");
    EXPECT_TRUE(isHashRow(ExcelCanvasRenderer::displayText(cell, tooNarrow)));
    cell.isMerged = true;
    EXPECT_EQ(ExcelCanvasRenderer::displayText(cell, sixDigits), "0.33333");
    EXPECT_TRUE(isHashRow(ExcelCanvasRenderer::displayText(cell, tooNarrow)));
    // Stacked, one character a line: seven lines hold 0.33333, two nothing General offers.
    cell.style.rotation = 255;
    const FontLineMetrics metrics =
        FontLineMetrics::of(RenderResourceCache::shared().font(cell.style.font));
    const double line = metrics.ascent + metrics.descent;
    EXPECT_EQ(ExcelCanvasRenderer::displayText(cell, Rect{0, 0, 20, 7 * line + 0.5}), "0.33333");
    EXPECT_EQ(ExcelCanvasRenderer::displayText(cell, Rect{0, 0, 20, 2 * line + 0.5}), "##");
}

// The sheet `sheet` (the first by default) of the workbook `fixture` (under testdata/fixtures)
// laid out over `range`.
excelmodel::ExcelScene sceneOfFile(const std::filesystem::path &path, std::string_view range,
                                   std::size_t sheet = 0) {
    const std::string fixture = path.filename().string();
    const std::string bytes = zedaridev::testsupport::readFileBytes(path);
    EXPECT_FALSE(bytes.empty()) << fixture;
    const zedaridev::Workbook workbook =
        dovevadaz::XLSXCodec::read(zedaridev::ByteBuffer::copyOf(bytes), {}).workbook;
    if (workbook.sheets.size() <= sheet) {
        ADD_FAILURE() << fixture << " has no sheet " << sheet;
        return {};
    }
    const excellayout::SheetGeometry geometry(workbook.sheets[sheet], 200, 30);
    return excellayout::ExcelLayoutEngine::layout(
        workbook, std::int64_t(sheet), false,
        geometry.rangeRect(*zedaridev::CellRange::parse(range)));
}

excelmodel::ExcelScene fixtureScene(const std::string &fixture, std::string_view range,
                                    std::size_t sheet = 0) {
    return sceneOfFile(zedaridev::testsupport::testdataPath("fixtures/" + fixture), range, sheet);
}

// The scene cell at (row, column), or null.
const ExcelSceneCell *sceneCell(const excelmodel::ExcelScene &scene, std::int64_t row,
                                std::int64_t column) {
    const auto cell = std::find_if(scene.cells.begin(), scene.cells.end(), [&](auto &c) {
        return c.row == row && c.column == column;
    });
    return cell == scene.cells.end() ? nullptr : &*cell;
}

// The text the scene renderer shows for `cell`, whose text rectangle is the cell less its
// insets.
std::string shownText(const ExcelSceneCell &cell) {
    const Rect text{cell.rect.x + ExcelCanvasRenderer::cellTextInsetX, cell.rect.y,
                    cell.rect.width - 2 * ExcelCanvasRenderer::cellTextInsetX, cell.rect.height};
    return ExcelCanvasRenderer::shownText(cell, text).text;
}

// The numbers of scripts/make-general-widths-fixture.py in a column of the default width (A), a
// narrow one (B) and a wide one (C), and the text each cell shows there; "#" stands for a row of
// hashes. LibreOffice 7.4 printed the same texts for the same file (its PDF at 100 %, read with
// pdftotext; its Carlito digits are as wide as ours), except where the comments say. Before
// General numbers were fitted, column A showed the first six, the ninth and the tenth as
// hashes, and column C 0.333333333 for 1/3; before a number could come into the 3-point insets,
// the five texts marked "inset" had a digit fewer.
TEST(DisplayText, FitsNumbersUnderGeneralToTheirColumns) {
    ensureGuiApplication();
    const excelmodel::ExcelScene scene = fixtureScene("general-widths.xlsx", "A1:C12");

    struct Case {
        const char *number;
        std::array<const char *, 3> shown;
    };
    const Case cases[] = {
        {"=1/3", {"0.333333", "0.3333", "0.333333333333333"}},    // inset: B
        {"=2/3*100", {"66.66667", "66.667", "66.6666666666667"}}, // inset: B
        {"=-1/3", {"-0.333333", "-0.333", "-0.333333333333333"}}, // inset: A
        {"=1/7", {"0.142857", "0.1429", "0.142857142857143"}},    // inset: B
        {"123456.789", {"123456.8", "1E+05", "123456.789"}},
        {"12345678901234", {"1.23E+13", "1E+13", "12345678901234"}},
        {"1E-20 (written 9.999999999999999e-21)", {"1E-20", "1E-20", "1E-20"}},
        {"=0.1+0.2", {"0.3", "0.3", "0.3"}},
        {"=2867302059.9999995", {"2.87E+09", "3E+09", "2867302060"}},
        {"=-1/7*1E-9", {"-1.43E-10", "-1E-10", "-1.42857142857143E-10"}}, // inset: A
        // #,##0.00 keeps its two decimals, so a number too wide for them shows hashes.
        {"1234567.891 under #,##0.00", {"#", nullptr, nullptr}},
        // A: hashes; LibreOffice shortens no General section that has literal text.
        {"=-2/3 under \"Less \"General;\"Less \"General",
         {"Less 0.67", "#", "Less 0.666666666666667"}},
    };
    for (std::size_t row = 0; row < std::size(cases); ++row) {
        for (std::size_t column = 0; column < 3; ++column) {
            const char *expected = cases[row].shown[column];
            if (expected == nullptr)
                continue;
            SCOPED_TRACE(std::string(cases[row].number) + " in column " + char('A' + column));
            const ExcelSceneCell *cell =
                sceneCell(scene, std::int64_t(row + 1), std::int64_t(column + 1));
            ASSERT_NE(cell, nullptr);
            expectShown(shownText(*cell), expected);
        }
    }
}

// Numbers in columns their producers fitted to them, which LibreOffice 7.4 draws whole: each
// lies less than 3 points from its cell's borders. Before, both were drawn as hashes.
TEST(DisplayText, DrawsNumbersInAutoFittedColumnsWhole) {
    ensureGuiApplication();
    const std::filesystem::path corpus = zedaridev::testsupport::corpusPath();
    if (!std::filesystem::is_directory(corpus))
        GTEST_SKIP() << "no corpus at " << corpus;
    struct Case {
        const char *file;
        std::int64_t row;
        std::int64_t column;
        const char *shown;
    };
    const Case cases[] = {
        // Calibri 11 under yyyy/mm/dd\ hh:mm:ss;@ in a column of 18.29 characters.
        {"ClosedXML/TemplateWithTableSourcePivotTables.xlsx", 6, 2, "2015/03/13 10:12:17"},
        // A bold total under 0.00_ in a column of the default width.
        {"poi/stress020.xlsx", 5, 3, "6779.07"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        const excelmodel::ExcelScene scene = sceneOfFile(corpus / c.file, "A1:D8");
        const ExcelSceneCell *cell = sceneCell(scene, c.row, c.column);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(shownText(*cell), c.shown);
    }
}

// The values of scripts/make-merged-numbers-fixture.py merged across two columns of width 3 (A:B)
// and across three of width 2 (D:F), and the text each range shows; "#" stands for a row of
// hashes. LibreOffice 7.4 printed the same texts for the same file (its PDF at 100 %, read with
// pdftotext), except that it shows 1/3 as 0.3333 in both and hashes for 98765.4321 in D:F: it
// makes narrow columns narrower, one of width 2 about 11.4 points wide where this program, as
// Excel, makes it 14.25, and here those texts come into the insets. Before merged ranges were
// hashed the first five were cut at the range's edges and read as other numbers: 1234.56% as
// "34.56%", 2025-01-21 as "5-01-21", $1,234,567.89 as ",567.89".
TEST(DisplayText, HashesANumberTooWideForItsMergedRange) {
    ensureGuiApplication();
    const excelmodel::ExcelScene scene = fixtureScene("merged-numbers.xlsx", "A1:F8");
    struct Case {
        const char *value;
        std::array<const char *, 2> shown; // in A:B, in D:F
    };
    const Case cases[] = {
        {"12.3456 under 0.00%", {"#", "#"}},
        {"2025-01-21 under yyyy-mm-dd", {"#", "#"}},
        {"1234.5678 under \"Total \"General", {"#", "#"}},
        {"98765.4321 under General\" kg\"", {"#", "98765 kg"}},
        {"1234567.89 under \"$\"#,##0.00", {"#", "#"}},
        {"7 under 0, which fits", {"7", "7"}},
        {"a text, which the painter clips", {"Merged text", "Merged text"}},
        {"=1/3, shortened under General", {"0.33333", "0.33333"}},
    };
    for (std::size_t row = 0; row < std::size(cases); ++row) {
        for (std::size_t range = 0; range < 2; ++range) {
            const std::int64_t column = range == 0 ? 1 : 4;
            SCOPED_TRACE(std::string(cases[row].value) + " in column " + char('A' + column - 1));
            const ExcelSceneCell *cell = sceneCell(scene, std::int64_t(row + 1), column);
            ASSERT_NE(cell, nullptr);
            EXPECT_TRUE(cell->isMerged);
            expectShown(shownText(*cell), cases[row].shown[range]);
        }
    }
    // Column D's width, as this program and Excel reckon it.
    EXPECT_DOUBLE_EQ(sceneCell(scene, 1, 4)->rect.width, 3 * 14.25);
}

// Fractions under codes with a written denominator and with placeholders, in a column of width
// 12 (A) and in one of two characters (B). Before the written denominator was read, 2.25 under
// "# ?/4" was drawn 2/4, another number, and a whole number under "# ?/?" was drawn flush right
// as if it had no fraction's room; in a column too narrow for it a fraction shows hashes as
// every number does, never a part of itself.
TEST(DisplayText, DrawsFractionsAsTheirCodesWriteThem) {
    ensureGuiApplication();
    struct Case {
        double value;
        const char *code;
        const char *shown;
    };
    const Case cases[] = {
        {2.25, "# ?/4", "2 1/4"},
        {-2.25, "# ?/4", "-2 1/4"},
        {0.75, "# ?/?", " 3/4"},
        {3.14159, "# ?\?/16", "3  2/16"},
        {12345.5, "#,##0 ?/?", "12,345 1/2"},
        {5, "# ?/?", "5    "},
        {5, "0", "5"},
    };
    zedaridev::Sheet sheet("Sheet1");
    sheet.view.showsGridLines = false;
    sheet.setColumnWidth(12, 1);
    sheet.setColumnWidth(2, 2);
    for (std::size_t row = 0; row < std::size(cases); ++row)
        for (const std::int64_t column : {1, 2}) {
            sheet.setValue(zedaridev::CellValue(cases[row].value), std::int64_t(row + 1), column);
            sheet.setStyle(std::int64_t(row + 1), column, [&](zedaridev::CellStyle &style) {
                style.numberFormat = cases[row].code;
            });
        }
    const zedaridev::Workbook workbook({sheet});
    const excellayout::SheetGeometry geometry(workbook.sheets[0], 200, 30);
    const excelmodel::ExcelScene scene = excellayout::ExcelLayoutEngine::layout(
        workbook, 0, false, geometry.rangeRect(*zedaridev::CellRange::parse("A1:B7")));
    for (std::size_t row = 0; row + 1 < std::size(cases); ++row) {
        SCOPED_TRACE(std::to_string(cases[row].value) + " under " + cases[row].code);
        const ExcelSceneCell *wide = sceneCell(scene, std::int64_t(row + 1), 1);
        const ExcelSceneCell *narrow = sceneCell(scene, std::int64_t(row + 1), 2);
        ASSERT_NE(wide, nullptr);
        ASSERT_NE(narrow, nullptr);
        EXPECT_EQ(shownText(*wide), cases[row].shown);
        EXPECT_TRUE(isHashRow(shownText(*narrow))) << shownText(*narrow);
    }

    // The right-aligned 5 under "# ?/?" stands the fraction's four characters of room left of
    // the 5 under "0" below it.
    constexpr double scale = 2;
    const QImage image = painted(200, 200, scale, [&](QPainter &painter) {
        ExcelCanvasRenderer::drawContent(scene, painter, excelmodel::ExcelAppearance::light);
    });
    const auto inkRight = [&](std::int64_t row) {
        const Rect rect = sceneCell(scene, row, 1)->rect;
        return inkBounds(image.copy(int(rect.x * scale), int(rect.y * scale),
                                    int(rect.width * scale), int(rect.height * scale)))
            .right();
    };
    const double room = advance("    ", sceneCell(scene, 6, 1)->style.font) * scale;
    EXPECT_NEAR(inkRight(7) - inkRight(6), room, 1.5);
}

// The text a cell's text rectangle holds: its width less the insets and the indent.
double textRoom(const ExcelSceneCell &cell) {
    return cell.rect.width - 2 * ExcelCanvasRenderer::cellTextInsetX
           - cell.style.font.size * double(cell.style.indent) * 0.75;
}

// The values of scripts/make-fill-numbers-fixture.py's sheet "Fill" with fill alignment in
// columns 13, 17 and 22 characters wide (B, C, D) and merged over 6 and 7 (F:G), and how many
// copies each shows, then what the column 3 wide (E) shows, as a left-aligned cell would ("#"
// for a row of hashes). LibreOffice 7.4 printed the same for the same file (its PDF at 100 %,
// read with pdftotext), except where one more copy just fits its wider room: it sets a number
// about 1.5 points from the cell's edges where this painter keeps 3, and it reckons widths in
// characters otherwise. It shows 7.5 five times in B, 50% six times in D, $1,234.50 twice in
// C, -3 ten times in C and thirteen in D, and 7.5 whole in E, which here is shortened under
// General. Before, a number was repeated once more and cut at the cell's edge, so that it read
// as another number: 7.5 in C as "7.57.57.57.57.57.57." and 50% in B as "50%50%50%505".
TEST(DisplayText, DrawsFillNumbersAsWholeCopies) {
    ensureGuiApplication();
    const excelmodel::ExcelScene scene = fixtureScene("fill-numbers.xlsx", "A1:G8");
    struct Case {
        const char *text;
        std::array<int, 4> copies; // in B, C, D and F:G
        const char *narrow;        // in E
    };
    const Case cases[] = {
        {"7.5", {4, 6, 8, 5}, "8"},        // General
        {"-12,345.67", {1, 1, 2, 1}, "#"}, // #,##0.00
        {"50%", {3, 4, 5, 3}, "#"},        // 0%
        {"99999.99", {1, 2, 2, 1}, "#"},   // 0.00
        {"$1,234.50", {1, 1, 2, 1}, "#"},  // "$"#,##0.00
        {"-25.0%", {2, 2, 3, 2}, "#"},     // 0.0%
        {"-3", {7, 9, 12, 7}, "-3"},       // General
    };
    const std::int64_t columns[] = {2, 3, 4, 6};
    for (std::size_t row = 0; row < std::size(cases); ++row) {
        const Case &c = cases[row];
        for (std::size_t k = 0; k < c.copies.size(); ++k) {
            SCOPED_TRACE(std::string(c.text) + " in column " + char('A' + columns[k] - 1));
            const ExcelSceneCell *cell = sceneCell(scene, std::int64_t(row + 1), columns[k]);
            ASSERT_NE(cell, nullptr);
            ASSERT_EQ(cell->text, c.text);
            const std::string shown = shownText(*cell);
            std::string copies;
            for (int i = 0; i < c.copies[k]; ++i)
                copies += cell->text;
            EXPECT_EQ(shown, copies);
            // The most whole copies that fit.
            const double room = textRoom(*cell);
            EXPECT_LE(excelrendering::advance(shown, cell->style.font), room);
            EXPECT_GT(excelrendering::advance(shown + cell->text, cell->style.font), room);
        }
        SCOPED_TRACE(std::string(c.text) + " in column E");
        const ExcelSceneCell *narrow = sceneCell(scene, std::int64_t(row + 1), 5);
        ASSERT_NE(narrow, nullptr);
        expectShown(shownText(*narrow), c.narrow);
    }
}

// A number's fill copies are drawn as they are, left-aligned, not filled once more: the cell
// paints exactly what its whole copies drawn on their own paint. A text is still filled by the
// painter, past the edge and clipped.
TEST(DrawContent, FillsANumberWithWholeCopiesAndATextToTheEdge) {
    ensureGuiApplication();
    struct Case {
        const char *text;
        bool isNumeric;
        ExcelHorizontalAlignment drawnAs;
    };
    const Case cases[] = {
        {"7.5", true, ExcelHorizontalAlignment::left},
        {"ab", false, ExcelHorizontalAlignment::fill},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        excelmodel::ExcelScene scene;
        scene.showsGridLines = false;
        scene.viewport = Rect{0, 0, 120, 20};
        ExcelSceneCell cell;
        cell.row = 1;
        cell.column = 1;
        cell.rect = Rect{0, 0, 100, 20};
        cell.text = c.text;
        cell.isNumeric = c.isNumeric;
        cell.style = cellStyle(ExcelHorizontalAlignment::fill, ExcelVerticalAlignment::bottom);
        scene.cells.push_back(cell);
        const QImage drawn = painted(120, 20, 2, [&](QPainter &painter) {
            ExcelCanvasRenderer::drawContent(scene, painter, excelmodel::ExcelAppearance::light);
        });
        const std::string shown = shownText(cell);
        EXPECT_EQ(shown.size() > cell.text.size(), c.isNumeric);
        ExcelCellStyle style = cell.style;
        style.horizontal = c.drawnAs;
        const Rect text{ExcelCanvasRenderer::cellTextInsetX, ExcelCanvasRenderer::cellTextInsetY,
                        100 - 2 * ExcelCanvasRenderer::cellTextInsetX,
                        20 - 2 * ExcelCanvasRenderer::cellTextInsetY};
        const QImage expected = painted(120, 20, 2, [&](QPainter &painter) {
            ExcelCanvasRenderer::drawText(shown, {}, style, painter, text,
                                          ExcelCanvasRenderer::cellTextInsetY,
                                          ExcelCanvasRenderer::TopSetting::belowLineGap);
        });
        EXPECT_EQ(drawn, expected);
    }
}

// The numbers of scripts/make-fill-numbers-fixture.py's sheet "Turned", rotated or stacked in
// ranges merged over two or four rows 15 points high and in cells of a 90-point row, and what
// each shows; "#" stands for a row of hashes. Before, a number too long for its range was cut
// at the range's edges and read as its first digits ("123", "$12,3"), and a stacked one as the
// digits the range held (its last ones, bottom-aligned). LibreOffice 7.4 draws a turned number
// whole past the edges, and cuts a stacked one as this painter did ("789" for 123456789).
TEST(DisplayText, HashesATurnedNumberTooLongForItsRange) {
    ensureGuiApplication();
    const excelmodel::ExcelScene scene = fixtureScene("fill-numbers.xlsx", "A1:L6", 1);
    struct Case {
        const char *name;
        std::int64_t row, column;
        const char *shown;
    };
    const Case cases[] = {
        {"90 degrees over two rows", 1, 1, "#"},
        {"a short number over two rows", 1, 2, "12"},
        {"currency over two rows", 1, 3, "#"},
        {"currency over four rows", 1, 4, "$12,345.67"},
        {"180 degrees over two rows", 1, 5, "#"},
        {"45 degrees over two rows", 1, 6, "#"},
        {"45 degrees over four rows and two columns", 1, 7, "1234"},
        {"90 degrees in a tall row", 6, 1, "123456789"},
        {"stacked over two rows", 1, 9, "#"},
        {"a short number stacked over four rows", 1, 10, "1234"},
        {"General stacked over four rows, shortened", 1, 11, "0.333"},
        {"currency stacked over two rows", 1, 12, "#"},
        {"stacked in a tall row, a line too long", 6, 2, "#"},
        {"General stacked in a tall row", 6, 3, "1234567"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const ExcelSceneCell *cell = sceneCell(scene, c.row, c.column);
        ASSERT_NE(cell, nullptr);
        expectShown(shownText(*cell), c.shown);
    }
}

// How long a turned number may be: its line's length along the rectangle, less the room its
// height takes on each side, except on a side narrower than the line is high, which cuts the
// text across whatever its length; stacked, as many characters as there are lines in its height,
// whatever its width.
TEST(DisplayText, MeasuresATurnedNumberAlongItsLine) {
    ensureGuiApplication();
    ExcelSceneCell cell;
    cell.text = "1234567";
    cell.isNumeric = true;
    const double length = excelrendering::advance(cell.text, cell.style.font);
    const double hash = excelrendering::advance("#", cell.style.font);
    const FontLineMetrics metrics =
        FontLineMetrics::of(RenderResourceCache::shared().font(cell.style.font));
    const double line = metrics.ascent + metrics.descent;
    constexpr int number = -1, someHashes = 0;
    struct Case {
        const char *name;
        std::int64_t rotation;
        Rect rect;
        int hashes; // `number`, `someHashes` or how many
    };
    const Case cases[] = {
        {"upright, as tall as the line", 90, Rect{0, 0, 20, length + 0.5}, number},
        {"upright, a point short", 90, Rect{0, 0, 20, length - 1},
         int(std::floor((length - 1) / hash))},
        {"upright in a column narrower than a line", 90, Rect{0, 0, 4, length + 0.5}, number},
        {"nearly upright in such a column", 85, Rect{0, 0, 5, length + 5}, number},
        {"downward, short", 180, Rect{0, 0, 20, 20}, int(std::floor(20 / hash))},
        {"one degree, wide enough", 1, Rect{0, 0, length + 1, 40}, number},
        {"one degree, half as wide", 1, Rect{0, 0, length / 2, 40}, someHashes},
        {"45 degrees, the line's length square", 45, Rect{0, 0, length, length}, number},
        {"45 degrees, too low", 45, Rect{0, 0, 2 * length, length / 2}, someHashes},
        {"stacked, as tall as its seven lines", 255, Rect{0, 0, 20, 7 * line + 0.5}, number},
        {"stacked, a line short", 255, Rect{0, 0, 20, 7 * line - 0.5}, 6},
        {"stacked in a column narrower than a digit", 255, Rect{0, 0, 2, 7 * line + 0.5}, number},
        {"stacked, lower than a line", 255, Rect{0, 0, 20, line / 2}, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        cell.style.rotation = c.rotation;
        const std::string shown = ExcelCanvasRenderer::displayText(cell, c.rect);
        if (c.hashes == number)
            EXPECT_EQ(shown, cell.text);
        else if (c.hashes == someHashes)
            EXPECT_TRUE(isHashRow(shown)) << shown;
        else
            EXPECT_EQ(shown, std::string(std::size_t(c.hashes), '#'));
    }
}

TEST(DrawText, FillRepeatsAcrossTheCellAndClips) {
    const double scale = 2;
    const ExcelCellStyle fill = cellStyle(ExcelHorizontalAlignment::fill);
    const QImage image = paintedText("ab", fill, Rect{0, 0, 100, 20}, scale);
    const QRect ink = inkBounds(image);
    // The repetitions reach the right edge of the cell and stop there.
    EXPECT_GE(ink.right(), 100 * scale - 4);
    EXPECT_EQ(inkCount(image, QRect(int(100 * scale), 0, 50, 40)), 0);
    // The same text painted once covers only the start of the cell.
    const QRect once = inkBounds(
        paintedText("ab", cellStyle(ExcelHorizontalAlignment::left), Rect{0, 0, 100, 20}, scale));
    EXPECT_LT(once.right(), 20 * scale);
}

TEST(DrawText, StacksOneCharacterPerLine) {
    ExcelCellStyle style;
    style.rotation = 255;
    const QRect stacked = inkBounds(paintedText("HHH", style, Rect{0, 0, 40, 80}, 2));
    ExcelCellStyle flat;
    const QRect line = inkBounds(paintedText("HHH", flat, Rect{0, 0, 40, 80}, 2));
    EXPECT_GT(stacked.height(), 2.5 * line.height());
    EXPECT_LT(stacked.width(), line.width() / 2);
}

TEST(DrawText, TurnsRotatedTextTheRightWay) {
    // Heavy letters first, light dots after: the half that holds the letters says where the
    // text starts.
    const std::string text = "MMMM.........";
    const Rect cell{0, 0, 30, 120};
    const double scale = 2;
    ExcelCellStyle style =
        cellStyle(ExcelHorizontalAlignment::center, ExcelVerticalAlignment::center);
    const auto halves = [&](std::int64_t rotation) {
        style.rotation = rotation;
        const QImage image = paintedText(text, style, cell, scale);
        const int middle = image.height() / 2;
        return std::pair{inkCount(image, QRect(0, 0, image.width(), middle)),
                         inkCount(image, QRect(0, middle, image.width(), middle))};
    };
    const auto [top90, bottom90] = halves(90); // reads bottom to top
    EXPECT_GT(bottom90, 2 * top90);
    const auto [top180, bottom180] = halves(180); // reads top to bottom
    EXPECT_GT(top180, 2 * bottom180);
    // Either way the text stands upright in the narrow cell.
    style.rotation = 90;
    const QRect ink = inkBounds(paintedText(text, style, cell, scale));
    EXPECT_GT(ink.height(), 2 * ink.width());
}

// A turned line lies where the cell's alignments put it, whatever its alignment within the line
// it is set in. Before, a right-aligned or centred line landed its alignment's offset further
// along its length: a number rotated 90 degrees in a cell wider than the number is long rose
// that far above the cell's bottom, and out of a short cell altogether.
TEST(DrawText, PlacesTurnedTextByTheCellsAlignments) {
    const double scale = 4;
    const Rect cell{0, 0, 48, 100};
    struct Case {
        const char *name;
        ExcelHorizontalAlignment horizontal;
        ExcelVerticalAlignment vertical;
    };
    const Case cases[] = {
        {"right, bottom", ExcelHorizontalAlignment::right, ExcelVerticalAlignment::bottom},
        {"centre, centre", ExcelHorizontalAlignment::center, ExcelVerticalAlignment::center},
        {"left, top", ExcelHorizontalAlignment::left, ExcelVerticalAlignment::top},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ExcelCellStyle style = cellStyle(c.horizontal, c.vertical);
        style.rotation = 90;
        const QRectF ink = QRectF(inkBounds(paintedText("12", style, cell, scale)));
        ASSERT_FALSE(ink.isEmpty());
        const QRectF points(ink.x() / scale, ink.y() / scale, ink.width() / scale,
                            ink.height() / scale);
        // The glyphs stand within their line's ascent and descent, a few points inside its box.
        const double slack = 4;
        switch (c.horizontal) {
        case ExcelHorizontalAlignment::right:
            EXPECT_NEAR(points.right(), cell.maxX(), slack);
            break;
        case ExcelHorizontalAlignment::center:
            EXPECT_NEAR(points.center().x(), (cell.minX() + cell.maxX()) / 2, slack);
            break;
        default:
            EXPECT_NEAR(points.left(), cell.minX(), slack);
        }
        switch (c.vertical) {
        case ExcelVerticalAlignment::bottom:
            EXPECT_NEAR(points.bottom(), cell.maxY(), slack);
            break;
        case ExcelVerticalAlignment::center:
            EXPECT_NEAR(points.center().y(), (cell.minY() + cell.maxY()) / 2, slack);
            break;
        case ExcelVerticalAlignment::top:
            EXPECT_NEAR(points.top(), cell.minY(), slack);
        }
    }
}

TEST(DrawText, ShrinksToFitButNeverBelowATenth) {
    const double scale = 8;
    ExcelCellStyle style;
    style.shrinksToFit = true;
    style.vertical = ExcelVerticalAlignment::top;
    const Rect cell{0, 0, 50, 20};
    const QRect normal = inkBounds(paintedText("Hxxxxxxxxxxxxxxxxxxx", {}, cell, scale));
    const QRect shrunk = inkBounds(paintedText("Hxxxxxxxxxxxxxxxxxxx", style, cell, scale));
    EXPECT_LE(shrunk.right(), 50 * scale);
    EXPECT_LT(shrunk.height(), normal.height());
    EXPECT_GT(shrunk.right(), 40 * scale); // it fills the width it shrank to

    // A text a hundred times too wide stops at a tenth of its size and is clipped.
    const std::string longText = "H" + std::string(1000, 'x');
    const QRect floored = inkBounds(paintedText(longText, style, cell, scale));
    EXPECT_NEAR(floored.height(), normal.height() * 0.1, 3);
    EXPECT_GE(floored.right(), 50 * scale - 2);
}

TEST(DrawText, SizesAreUserSpacePointsAtEveryScale) {
    const QRect one = inkBounds(paintedText("Hg", {}, Rect{0, 0, 60, 20}, 1));
    const QRect two = inkBounds(paintedText("Hg", {}, Rect{0, 0, 60, 20}, 2));
    ASSERT_GT(one.height(), 5);
    EXPECT_NEAR(two.height(), 2 * one.height(), 2);
    EXPECT_NEAR(two.width(), 2 * one.width(), 2);
}

TEST(DrawText, FramedLinesRunTopDownAndClip) {
    const double scale = 2;
    // Bars reach from above the cap height to below the baseline.
    const QImage image = paintedText("|\n|\n|\n|\n|", cellStyle(ExcelHorizontalAlignment::left),
                                     Rect{10, 10, 50, 35}, scale);
    const QRect ink = inkBounds(image);
    EXPECT_GE(ink.top(), 10 * scale);
    EXPECT_LE(ink.top(), 14 * scale);
    // Five lines need about 80 points; the cell keeps 35 of them, cutting the third.
    EXPECT_EQ(ink.bottom(), 45 * scale - 1);
    EXPECT_LT(ink.width(), 4 * scale);
}

TEST(DrawText, AlignsRightToLeftTextByTheCellsAlignment) {
    const double scale = 2;
    const Rect cell{0, 0, 120, 20};
    const std::string hebrew = "\u05E9\u05DC\u05D5\u05DD";
    const QRect left = inkBounds(paintedText(hebrew, {}, cell, scale));
    ASSERT_FALSE(left.isEmpty());
    EXPECT_LT(left.left(), 3 * scale);
    ExcelCellStyle wrapped = cellStyle(ExcelHorizontalAlignment::right);
    wrapped.wrapsText = true;
    const QRect right = inkBounds(paintedText(hebrew, wrapped, cell, scale));
    EXPECT_GT(right.right(), 115 * scale);
}

TEST(DrawText, RunsReplaceTheBaseFormat) {
    // The base font is underlined, the run fonts are not: no line under the text.
    ExcelCellStyle style = cellStyle(ExcelHorizontalAlignment::left);
    style.font.underline = true;
    const Rect cell{0, 0, 100, 20};
    const QImage underlined = paintedText("nnnn", style, cell, 4);
    const QImage plain = paintedText("nnnn", style, cell, 4, {{"nn", {}}, {"nn", {}}});
    // An underline joins the letters: the fullest pixel row of the ink is far fuller with it.
    const auto fullestRow = [](const QImage &image) {
        const QRect ink = inkBounds(image);
        int most = 0;
        for (int y = ink.top(); y <= ink.bottom(); ++y)
            most = std::max(most, inkCount(image, QRect(ink.left(), y, ink.width(), 1)));
        return most;
    };
    EXPECT_GT(fullestRow(underlined), fullestRow(plain) + 10);
}

TEST(DrawText, SkipsTextThatATransformWouldTearApart) {
    // A shear that makes each glyph a thousand points wide and a singular transform: Qt's glyph
    // cache fails on the first and allocates without bound on the second. Nothing is drawn.
    for (const QTransform &transform :
         {QTransform(1, 0, 1400, 1, 0, 0), QTransform(1e5, 1e5, 1e5, 1e5, 0, 0),
          QTransform(1, 0, 0, 0, 0, 0)}) {
        const QImage image = painted(128, 128, 1, [&](QPainter &painter) {
            painter.setWorldTransform(transform);
            ExcelCanvasRenderer::drawText("Hello", {}, {}, painter, Rect{0, 0, 100, 20});
        });
        EXPECT_TRUE(inkBounds(image).isEmpty());
    }
    // Large text through a plain zoom is drawn: glyphs 800 pixels tall.
    ExcelCellStyle large = cellStyle(ExcelHorizontalAlignment::left);
    large.font.size = 100;
    const QImage zoomed = painted(200, 200, 8, [&](QPainter &painter) {
        ExcelCanvasRenderer::drawText("H", {}, large, painter, Rect{0, 0, 200, 200});
    });
    EXPECT_GT(inkBounds(zoomed).height(), 400);
}

TEST(DrawText, BreaksOnceForEachLineBreak) {
    // CR LF is one break; two line feeds leave an empty line between.
    const auto height = [](const std::string &text) {
        return inkBounds(paintedText(text, cellStyle(ExcelHorizontalAlignment::left),
                                     Rect{0, 0, 40, 100}, 2))
            .height();
    };
    const int twoLines = height("|\n|");
    EXPECT_EQ(height("|\r\n|"), twoLines);
    EXPECT_GT(height("|\n\n|"), twoLines + 20);
    EXPECT_EQ(height("|\n\n|"), height("|\r\n\r\n|"));
}

TEST(DrawText, AlignsTheSingleLineVertically) {
    const double scale = 2;
    const Rect cell{0, 0, 60, 60};
    int previous = -1;
    for (auto vertical : {ExcelVerticalAlignment::top, ExcelVerticalAlignment::center,
                          ExcelVerticalAlignment::bottom}) {
        const QRect ink = inkBounds(
            paintedText("H", cellStyle(ExcelHorizontalAlignment::left, vertical), cell, scale));
        EXPECT_GT(ink.top(), previous);
        previous = ink.top();
    }
    EXPECT_GT(previous, 40 * scale);
}

// A line holding a run in a larger size is set by that run's ascent and descent: its glyphs
// start below the top of a top-aligned cell, and the next line starts below their descent.
TEST(DrawText, FramedLinesTakeTheMetricsOfTheirLargestRun) {
    const double scale = 2;
    ExcelCellStyle style = cellStyle(ExcelHorizontalAlignment::left, ExcelVerticalAlignment::top);
    style.wrapsText = true;
    ExcelFont large = style.font;
    large.size = 30;
    const std::vector<ExcelTextRun> runs{{"h", style.font}, {"H", large}, {"\nH", style.font}};
    const QImage image = paintedText("hH\nH", style, Rect{0, 0, 80, 80}, scale, runs);
    const QRect ink = inkBounds(image);
    ASSERT_FALSE(ink.isEmpty());
    // The 30-point capital's top lies a little under the cell's top: the face's ascent is 0.75
    // of the size and its cap height about 0.64.
    EXPECT_GT(ink.top(), 1 * scale);
    EXPECT_LT(ink.top(), 6 * scale);
    // The second line starts where the first one's descent ends, 30 × (0.75 + 0.25) points
    // down; its 11-point capital's top about a point below.
    const int cut = int(30 * scale);
    const QRect secondLine = inkBounds(image.copy(0, cut, image.width(), image.height() - cut));
    ASSERT_FALSE(secondLine.isEmpty());
    EXPECT_GE(secondLine.top() + cut, cut);
    EXPECT_LT(secondLine.top() + cut, 33 * scale);
}

} // namespace
} // namespace excelrendering

namespace excelrendering {
namespace {

TEST(TextSize, MeasuresLinesFacesAndWrapping) {
    ensureGuiApplication();
    ExcelFont carlito;
    carlito.name = "Carlito";
    const std::string words = "measured text in cells";
    const auto line = ExcelCanvasRenderer::textSize(words, carlito, std::nullopt);
    EXPECT_DOUBLE_EQ(line.width, advance(words, carlito));
    // The face's own figures: 0.75, 0.25 and 0.22 of the size.
    const FontLineMetrics metrics = RenderResourceCache::shared().lineMetrics(carlito);
    EXPECT_NEAR(line.height, 11 * (1536.0 + 512 + 452) / 2048, 1e-6);

    // The cached answer and a fresh one agree; the empty text takes no room.
    EXPECT_EQ(ExcelCanvasRenderer::textSize(words, carlito, std::nullopt), line);
    EXPECT_EQ(ExcelCanvasRenderer::textSize("", carlito, 10.0), (excelmodel::Size{0, 0}));

    ExcelFont bold = carlito;
    bold.bold = true;
    EXPECT_GT(ExcelCanvasRenderer::textSize(words, bold, std::nullopt).width, line.width);
    ExcelFont large = carlito;
    large.size = 22;
    EXPECT_NEAR(ExcelCanvasRenderer::textSize(words, large, std::nullopt).width, 2 * line.width,
                0.02 * line.width);

    // A line break starts a line; the widest line gives the width. Lines follow each other at
    // ascent plus descent: the font's line gap is taken once for the block.
    const auto twoLines =
        ExcelCanvasRenderer::textSize("measured\r\ntext in cells", carlito, std::nullopt);
    EXPECT_GT(metrics.leading, 0);
    EXPECT_NEAR(twoLines.height, 2 * line.height - metrics.leading, 1e-6);
    EXPECT_DOUBLE_EQ(twoLines.width, advance("text in cells", carlito));

    // Wrapped at word boundaries into lines no wider than the width; a word longer than the
    // width breaks inside.
    const double narrow = advance("measured text", carlito) + 1;
    const auto wrapped = ExcelCanvasRenderer::textSize(words, carlito, narrow);
    EXPECT_NEAR(wrapped.height, 2 * line.height - metrics.leading, 1e-6);
    EXPECT_LE(wrapped.width, narrow);
    const auto broken = ExcelCanvasRenderer::textSize("measured", carlito, 10.0);
    EXPECT_GE(broken.height, 3 * line.height - 2 * metrics.leading - 1e-6);
    // A width that is no width lays out unwrapped.
    EXPECT_EQ(ExcelCanvasRenderer::textSize(words, carlito, 0.0), line);
}

TEST(TextSize, OneLineAgreesWithTheLayoutAndTheWidestCharacter) {
    ensureGuiApplication();
    const struct {
        const char *family;
        double size;
        bool bold;
        std::string text;
    } cases[] = {
        {"Carlito", 11, false, "Total revenue 2026"},
        {"Liberation Sans", 8, true, "WWW.mmm|||"},
        {"Caladea", 20, false, "AVATAR Tokyo ffi"},
        {"No Such Family", 11, true, "fallback face"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        ExcelFont font;
        font.name = c.family;
        font.size = c.size;
        font.bold = c.bold;
        // The one-line path against the layout the wrapping path uses, at a width never reached.
        const auto line = ExcelCanvasRenderer::textSize(c.text, font, std::nullopt);
        const auto laidOut = ExcelCanvasRenderer::textSize(c.text, font, 1e6);
        EXPECT_NEAR(line.width, laidOut.width, 1e-6);
        EXPECT_NEAR(line.height, laidOut.height, 1e-6);
        EXPECT_LE(line.width, double(c.text.size()) * ExcelCanvasRenderer::widestCharacter(font));
    }
}

} // namespace
} // namespace excelrendering
