#include "ExcelRendering/ExcelCanvasRenderer.h"

#include "ExcelEngine/numberformat/ExcelFormulaTextFormatter.h"
#include "ExcelRendering/RenderResourceCache.h"
#include "ExcelRendering/detail/PainterSupport.h"
#include "ExcelRendering/detail/PreparedText.h"
#include "ZedarIdev/support/NumberText.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace excelrendering {

namespace {

using excelmodel::ExcelCellStyle;
using excelmodel::ExcelFont;
using excelmodel::ExcelHorizontalAlignment;
using excelmodel::ExcelTextRun;
using excelmodel::ExcelVerticalAlignment;
using excelmodel::Rect;

constexpr int maximumFillRepetitions = 500;
constexpr int maximumHashes = 4096;
constexpr double shrinkFloor = 0.1;

bool isLineBreak(char16_t c) {
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool containsLineBreak(const QString &text) {
    return std::any_of(text.begin(), text.end(), [](QChar c) { return isLineBreak(c.unicode()); });
}

// Qt's layout breaks lines only at U+2028. Every break becomes one, except that the line feed of
// a CR LF pair becomes a zero-width space, so the pair breaks once; positions stay as they were,
// so the run formats still apply.
QString withLineSeparators(QString text) {
    bool afterReturn = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (isLineBreak(c))
            text[i] = afterReturn && c == u'\n' ? QChar(0x200B) : QChar(0x2028);
        afterReturn = c == u'\r';
    }
    return text;
}

// Whether the texts of `runs` joined are exactly `text`.
bool runsSpell(std::string_view text, const std::vector<ExcelTextRun> &runs) {
    if (runs.empty())
        return false;
    std::size_t offset = 0;
    for (const auto &run : runs) {
        if (text.substr(offset, run.text.size()) != run.text)
            return false;
        offset += run.text.size();
    }
    return offset == text.size();
}

ExcelFont scaledFont(ExcelFont font, double factor) {
    font.size *= factor;
    return font;
}

// The line metrics of one stretch of a layout's text: the font a run gives it.
struct FontSpan {
    int start = 0;
    int length = 0;
    FontLineMetrics metrics;
};

// Sets `layout` up with `text`, the whole of it in `base` and, when given, each run in its own
// font, every size multiplied by `fontScale`. With `spans`, also records the line metrics of
// each stretch of the text, for laying out several lines.
void setUpLayout(QTextLayout &layout, const QString &text, const ExcelFont &base,
                 const std::vector<ExcelTextRun> *runs, double fontScale,
                 std::vector<FontSpan> *spans = nullptr) {
    auto &cache = RenderResourceCache::shared();
    layout.setText(text);
    layout.setFont(cache.font(scaledFont(base, fontScale)));
    QList<QTextLayout::FormatRange> formats;
    const auto add = [&](int start, int length, const ExcelFont &font) {
        const ExcelFont scaled = scaledFont(font, fontScale);
        formats.append({start, length, ExcelCanvasRenderer::textAttributes(scaled)});
        if (spans)
            spans->push_back({start, length, cache.lineMetrics(scaled)});
    };
    // Qt merges overlapping formats, so the runs replace the base format rather than lie on it:
    // an underline of the base font must not show through a run without one.
    if (!runs) {
        add(0, int(text.size()), base);
    } else {
        int start = 0;
        for (const auto &run : *runs) {
            const int length = int(QString::fromStdString(run.text).size());
            add(start, length, run.font);
            start += length;
        }
    }
    layout.setFormats(formats);
    layout.setCacheEnabled(true);
}

// The metrics a line is set with: the largest ascent, descent and leading among the fonts of
// the text it holds. A line that holds no text (between two breaks) takes the font at its start.
FontLineMetrics lineMetricsOf(const QTextLine &line, const std::vector<FontSpan> &spans) {
    const int start = line.textStart();
    const int end = start + std::max(line.textLength(), 1);
    FontLineMetrics metrics;
    bool found = false;
    for (const auto &span : spans) {
        if (span.start >= end || span.start + std::max(span.length, 1) <= start)
            continue;
        metrics.ascent = std::max(metrics.ascent, span.metrics.ascent);
        metrics.descent = std::max(metrics.descent, span.metrics.descent);
        metrics.leading = std::max(metrics.leading, span.metrics.leading);
        found = true;
    }
    if (!found && !spans.empty())
        metrics = spans.back().start <= start ? spans.back().metrics : spans.front().metrics;
    return metrics;
}

// Where a laid-out line's baseline is, and the metrics it is set with.
struct LineFrame {
    double baseline = 0;
    FontLineMetrics metrics;
};

// The height of a block of laid-out lines: the ascent and descent of every line, which is where
// the block's ink lies, and the line gap of the first line, which the block asks for above it.
struct BlockHeight {
    double lines = 0;
    double firstGap = 0;
};

// Breaks `layout` (its text option set) into lines of `width` from the top down. Each line's
// baseline lies its ascent below its top, and the next line starts its ascent plus descent
// further down, without the font's line gap, as spreadsheets size rows for several lines (an
// 11-point Calibri takes 11 points a line, not 13.4); the first line's gap counts once in the
// room the block takes, so that a block of one line is as high as the single-line path's line.
// Qt would place the lines by its own metrics, which for some faces are far taller than the
// fonts' design (see `FontLineMetrics`).
BlockHeight layOutLines(QTextLayout &layout, const std::vector<FontSpan> &spans, double width,
                        std::vector<LineFrame> *frames = nullptr) {
    BlockHeight block;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        const FontLineMetrics metrics = lineMetricsOf(line, spans);
        line.setPosition({0, block.lines + metrics.ascent - line.ascent()});
        if (frames)
            frames->push_back({block.lines + metrics.ascent, metrics});
        if (line.lineNumber() == 0)
            block.firstGap = std::max(metrics.leading, 0.0);
        block.lines += metrics.ascent + metrics.descent;
    }
    layout.endLayout();
    return block;
}

// Where the top of a line or a block of lines `height` high (ascents and descents, no line gap)
// goes in `rect`: on its top, centred, or with the last descent on its bottom. The gap belongs
// above the text: set below it, it would lift bottom-aligned text a gap off the bottom of its
// cell and push the accents of capitals, which rise past the ascent, over the top of low rows.
// Top-aligned text in a cell keeps the first line's gap `gapAbove` over it, or as much of it as
// the rectangle has room for beneath the text: the accents of Calibri's capitals rise 0.86 of
// the size, past its ascent of 0.75, and were cut at the top of a row of 20-point text tall
// enough to show them. Whatever fits the rectangle never starts above it.
double blockTop(ExcelVerticalAlignment vertical, const Rect &rect, double height, double gapAbove) {
    double top = rect.minY();
    if (vertical == ExcelVerticalAlignment::center)
        top += (rect.height - height) * 0.5;
    else if (vertical == ExcelVerticalAlignment::bottom)
        top += rect.height - height;
    else if (gapAbove > 0 && height < rect.height)
        top += std::min(gapAbove, rect.height - height);
    return height <= rect.height ? std::max(top, rect.minY()) : top;
}

struct LineMetrics {
    double width = 0;
    double ascent = 0;
    double descent = 0;
    double leading = 0;
};

// Lays the whole of `layout` out as one unbroken line and measures it.
LineMetrics layOutSingleLine(QTextLayout &layout) {
    // Absolute left: Qt would otherwise align right-to-left text to the far end of the line.
    QTextOption option(Qt::AlignLeft | Qt::AlignAbsolute);
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    LineMetrics metrics;
    if (line.isValid()) {
        line.setLineWidth(std::numeric_limits<float>::max());
        line.setPosition({0, 0});
        // The typographic width: the advances, without the overhang of the last glyph that
        // Qt's natural width adds.
        metrics = {line.horizontalAdvance(), line.ascent(), line.descent(), line.leading()};
    }
    layout.endLayout();
    return metrics;
}

// The measurements of `text` as one line, through the shared `lines` cache.
std::shared_ptr<const LineBox> measuredLine(std::string_view text, const ExcelFont &base,
                                            const std::vector<ExcelTextRun> &runs) {
    auto &cache = RenderResourceCache::shared();
    const std::string key = RenderResourceCache::lineKey(text, base, runs);
    if (auto hit = cache.lines.find(key))
        return hit;
    QTextLayout layout;
    setUpLayout(layout, QString::fromUtf8(text.data(), qsizetype(text.size())), base,
                runs.empty() ? nullptr : &runs, 1);
    const LineMetrics metrics = layOutSingleLine(layout);
    auto box =
        std::make_shared<LineBox>(metrics.width, metrics.ascent, metrics.descent, metrics.leading);
    cache.lines.insert(key, box);
    return box;
}

// How many lines `text` takes stacked: one for each character as the reader sees it.
qsizetype stackedLineCount(std::string_view text) {
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme,
                                  QString::fromUtf8(text.data(), qsizetype(text.size())));
    qsizetype count = 0;
    while (graphemes.toNextBoundary() != -1)
        ++count;
    return count;
}

// The widest General text of `number` that takes at most `available` points in `font`, or when
// `stacked` at most `available` lines stacked; none when not even the shortest fits. `widest` is
// its text at full width, which with the code decides every shorter one, so a repaint finds the
// choice in the cache by them, the font and the room.
std::optional<std::string> fittedGeneralText(const excelmodel::ExcelGeneralNumber &number,
                                             std::string_view widest, const ExcelFont &font,
                                             double available, bool stacked) {
    auto &cache = RenderResourceCache::shared();
    std::string key = RenderResourceCache::lineKey(widest, font, {});
    key += '\x1E';
    key += number.format;
    key += stacked ? '\x1D' : '\x1F';
    zedaridev::appendShortestDoubleText(key, available);
    if (auto hit = cache.fittedNumbers.find(key))
        return *hit;
    const std::optional<zedaridev::Decimal> value = number.value.decimalValue();
    auto fitted = std::make_shared<const std::optional<std::string>>(
        value ? excelengine::ExcelFormulaTextFormatter::fittedGeneralText(
                    *value, number.format,
                    [&](std::string_view text) {
                        return stacked ? double(stackedLineCount(text)) <= available
                                       : measuredLine(text, font, {})->width <= available;
                    })
              : std::nullopt);
    cache.fittedNumbers.insert(key, fitted);
    return *fitted;
}

// How far indented text moves in from the edge it is aligned to; never negative.
double indentOffset(const ExcelCellStyle &style) {
    const double offset = style.font.size * double(style.indent) * 0.75;
    return std::isfinite(offset) ? std::max(offset, 0.0) : 0.0;
}

// The longest line of the style's font that the rotated path draws whole in `rect`: its turned
// box, the line's height and length turned by the angle, fits the rectangle less the indent. A
// side that the line's height alone overflows (a column narrower than a line stood on end)
// cuts every glyph across, as a row lower than its text does, whatever the length: there only
// the length's share counts.
double turnedLineRoom(const ExcelCellStyle &style, const Rect &rect) {
    const double degrees =
        style.rotation <= 90 ? double(style.rotation) : 90.0 - double(style.rotation);
    const double cosine = std::abs(std::cos(degrees * M_PI / 180));
    const double sine = std::abs(std::sin(degrees * M_PI / 180));
    const FontLineMetrics metrics = RenderResourceCache::shared().lineMetrics(style.font);
    const double height = std::max(metrics.ascent + metrics.descent, 1.0);
    const auto along = [&](double side, double lengthShare, double heightShare) {
        // Below a millionth the side is the one the line crosses, not the one it runs along.
        if (lengthShare < 1e-6)
            return std::numeric_limits<double>::infinity();
        return (heightShare <= side ? side - heightShare : side) / lengthShare;
    };
    const double room =
        std::min(along(std::max(rect.width - indentOffset(style), 1.0), cosine, height * sine),
                 along(rect.height, sine, height * cosine));
    return std::max(room, 0.0);
}

// As many whole copies of `text`, `width` wide, as `available` points hold: at least one, at
// most the fill cap. Two copies side by side may be kerned wider than twice one, so the pair is
// measured, and the row is checked as one line.
std::string wholeCopies(const std::string &text, const ExcelFont &font, double width,
                        double available) {
    const double junction = std::max(measuredLine(text + text, font, {})->width - 2 * width, 0.0);
    auto count = std::size_t(std::clamp(std::floor((available + junction) / (width + junction)),
                                        1.0, double(maximumFillRepetitions)));
    for (int tries = 0; count > 1 && tries < 3; --count, ++tries) {
        std::string copies;
        copies.reserve(text.size() * count);
        for (std::size_t i = 0; i < count; ++i)
            copies += text;
        if (measuredLine(copies, font, {})->width <= available)
            return copies;
    }
    return text;
}

Qt::Alignment paragraphAlignment(ExcelHorizontalAlignment horizontal) {
    switch (horizontal) {
    case ExcelHorizontalAlignment::center:
        return Qt::AlignHCenter;
    case ExcelHorizontalAlignment::right:
        // Absolute, or Qt would mirror left and right for right-to-left text.
        return Qt::AlignRight | Qt::AlignAbsolute;
    case ExcelHorizontalAlignment::justified:
    case ExcelHorizontalAlignment::distributed:
        return Qt::AlignJustify;
    case ExcelHorizontalAlignment::left:
    case ExcelHorizontalAlignment::fill:
        break;
    }
    return Qt::AlignLeft | Qt::AlignAbsolute;
}

// Breaks `layout` into lines of `width` as `style` aligns and wraps them.
BlockHeight layOutFrame(QTextLayout &layout, const std::vector<FontSpan> &spans,
                        const ExcelCellStyle &style, double width,
                        std::vector<LineFrame> *frames = nullptr) {
    QTextOption option(paragraphAlignment(style.horizontal));
    const bool wraps = style.wrapsText || style.rotation == 255;
    option.setWrapMode(wraps ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    layout.setTextOption(option);
    return layOutLines(layout, spans, width, frames);
}

// Clips `painter` for text drawn into `area` whose lines reach from `top` to `bottom`: to the
// area widened by `overhang` above and below, but no further than the text goes, `reach` more
// for glyphs that rise past the ascent or sink past the descent. The band stays bounded even
// for an infinite overhang: Qt turns a clip rectangle into a path under a rotating transform,
// and coordinates far outside the device overflow its rasteriser.
void clipText(QPainter &painter, QRectF area, double overhang, double top, double bottom,
              double reach) {
    if (overhang > 0) {
        const double from = std::max(area.top() - overhang, std::min(area.top(), top - reach));
        const double to =
            std::min(area.bottom() + overhang, std::max(area.bottom(), bottom + reach));
        if (std::isfinite(from) && std::isfinite(to))
            area = QRectF(area.left(), from, area.width(), to - from);
    }
    painter.setClipRect(area, Qt::IntersectClip);
}

void drawSingleLine(const QString &text, const std::vector<ExcelTextRun> *runs,
                    const ExcelCellStyle &style, QPainter &painter, const Rect &rect,
                    double overhang, double reach, ExcelCanvasRenderer::TopSetting topSetting) {
    const ExcelFont &font = style.font;
    QTextLayout layout;
    setUpLayout(layout, text, font, runs, 1);
    const LineMetrics laidOutLine = layOutSingleLine(layout);
    // The glyphs are this thread's to draw; the measurement is kept for every painter.
    auto &cache = RenderResourceCache::shared();
    const std::string key = RenderResourceCache::lineKey(
        text.toStdString(), font, runs ? *runs : std::vector<ExcelTextRun>{});
    auto line = cache.lines.find(key);
    if (!line) {
        line = std::make_shared<LineBox>(laidOutLine.width, laidOutLine.ascent, laidOutLine.descent,
                                         laidOutLine.leading);
        cache.lines.insert(key, line);
    }

    const double offset = indentOffset(style);
    const bool right = style.horizontal == ExcelHorizontalAlignment::right;
    const double x = right ? rect.minX() : rect.minX() + offset;
    const double available = std::max(rect.width - offset, 1.0);

    const FontLineMetrics metrics = cache.lineMetrics(font);
    const double ascent = metrics.ascent;
    const double top =
        blockTop(style.vertical, rect, ascent + metrics.descent,
                 topSetting == ExcelCanvasRenderer::TopSetting::belowLineGap ? metrics.leading : 0);
    const double flush = right ? 1 : style.horizontal == ExcelHorizontalAlignment::center ? 0.5 : 0;
    const double penOffset = (available - line->width) * flush;

    painter.save();
    clipText(painter, detail::toQRectF(rect), overhang, top, top + ascent + metrics.descent, reach);
    const QTextLine laidOut = layout.lineAt(0);
    // The line's own ascent may differ from the font's when runs use other sizes; its baseline
    // goes where the font's ascent puts it.
    layout.draw(&painter, QPointF(x + penOffset, top + ascent - laidOut.ascent()));
    painter.restore();
}

void drawRotated(QTextLayout &layout, const std::vector<FontSpan> &spans,
                 const ExcelCellStyle &style, QPainter &painter, const QRectF &bounds,
                 double overhang, double reach) {
    std::vector<LineFrame> frames;
    layOutFrame(layout, spans, style, bounds.width(), &frames);
    QRectF united;
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        const FontLineMetrics &metrics = frames[std::size_t(i)].metrics;
        // Where the line's glyphs start: its alignment moves them along the line, and the box
        // is what is turned into place, so a right-aligned number set from the line's start
        // would land its width less the line's further on, out of its cell.
        const QRectF box(line.naturalTextRect().x(),
                         frames[std::size_t(i)].baseline - metrics.ascent,
                         std::max(line.naturalTextWidth(), 0.0),
                         std::max(metrics.ascent + metrics.descent, 1.0));
        united = i == 0 ? box : united.united(box);
    }
    if (layout.lineCount() == 0 || united.isEmpty())
        return;
    const double r = style.rotation <= 90 ? double(style.rotation) : 90.0 - double(style.rotation);
    const double phi = -r * M_PI / 180;
    const double rotatedWidth =
        united.width() * std::abs(std::cos(phi)) + united.height() * std::abs(std::sin(phi));
    const double rotatedHeight =
        united.width() * std::abs(std::sin(phi)) + united.height() * std::abs(std::cos(phi));
    double k = 1;
    if (style.shrinksToFit && !style.wrapsText)
        k = std::min({1.0, bounds.width() / rotatedWidth, bounds.height() / rotatedHeight});
    QPointF centre;
    switch (style.horizontal) {
    case ExcelHorizontalAlignment::center:
        centre.setX(bounds.center().x());
        break;
    case ExcelHorizontalAlignment::right:
        centre.setX(bounds.right() - rotatedWidth * k * 0.5);
        break;
    default:
        centre.setX(bounds.left() + rotatedWidth * k * 0.5);
    }
    switch (style.vertical) {
    case ExcelVerticalAlignment::center:
        centre.setY(bounds.center().y());
        break;
    case ExcelVerticalAlignment::bottom:
        centre.setY(bounds.bottom() - rotatedHeight * k * 0.5);
        break;
    case ExcelVerticalAlignment::top:
        centre.setY(bounds.top() + rotatedHeight * k * 0.5);
        break;
    }
    painter.save();
    clipText(painter, bounds, overhang, centre.y() - rotatedHeight * k * 0.5,
             centre.y() + rotatedHeight * k * 0.5, reach);
    painter.translate(centre);
    // Qt turns positive angles clockwise on a y-down device: -r turns the text counter-clockwise.
    painter.rotate(-r);
    painter.scale(k, k);
    painter.translate(-united.center());
    layout.draw(&painter, QPointF(0, 0));
    painter.restore();
}

// Whether Qt can draw glyphs of up to `fontSize` points through `transform`. Qt rasterises
// glyphs whose area stays small through its glyph cache, whatever the transform stretches or
// shears them into, and FreeType fails on a glyph sheared a thousand points wide, leaving Qt to
// copy from a null bitmap; a singular transform makes it allocate without bound. Text is skipped
// when the transform is singular or not finite, or when it would make a glyph over 1,024 units
// long while squeezing it more than about 2:1 across: such text cannot be read anyway.
bool glyphsDrawableThrough(const QTransform &transform, double fontSize) {
    const double a = transform.m11(), b = transform.m12(), c = transform.m21(), d = transform.m22();
    const double determinant = std::abs(a * d - b * c);
    const double normSquared = a * a + b * b + c * c + d * d;
    if (!std::isfinite(normSquared) || !std::isfinite(transform.dx())
        || !std::isfinite(transform.dy()) || !(determinant > 0))
        return false;
    return fontSize * std::sqrt(normSquared) <= 1024 || normSquared <= 4 * determinant;
}

double largestFontSize(const ExcelFont &base, const std::vector<ExcelTextRun> *runs) {
    double largest = std::isfinite(base.size) ? base.size : 11;
    if (runs)
        for (const auto &run : *runs)
            if (std::isfinite(run.font.size))
                largest = std::max(largest, run.font.size);
    return std::clamp(largest, 0.01, 4096.0);
}

} // namespace

QTextCharFormat ExcelCanvasRenderer::textAttributes(const ExcelFont &font) {
    QTextCharFormat format;
    const QFont resolved = RenderResourceCache::shared().font(font);
    format.setFont(resolved, QTextCharFormat::FontPropertiesAll);
    format.setForeground(detail::toQColor(font.color));
    if (font.underline)
        format.setFontUnderline(true);
    if (font.strikethrough)
        format.setFontStrikeOut(true);
    if (font.baselineOffset != 0 && std::isfinite(font.baselineOffset)) {
        // Qt takes the offset as a percentage of the font's height.
        const double height = QFontMetricsF(resolved).height();
        if (height > 0)
            format.setBaselineOffset(font.baselineOffset / height * 100);
    }
    return format;
}

detail::PreparedText detail::prepareText(std::string_view utf8,
                                         const std::vector<ExcelTextRun> &runs,
                                         const ExcelCellStyle &style, const Rect &rect) {
    PreparedText prepared;
    if (utf8.empty() || !(rect.width > 0) || !(rect.height > 0) || !detail::isFinite(rect))
        return prepared;
    QString text = QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
    bool runsApply = runsSpell(utf8, runs);
    if (style.rotation == 255) {
        // One character (not one UTF-16 unit) per line.
        QString stacked;
        QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
        qsizetype start = 0;
        for (qsizetype end = graphemes.toNextBoundary(); end != -1;
             end = graphemes.toNextBoundary()) {
            if (!stacked.isEmpty())
                stacked += u'\n';
            stacked += text.mid(start, end - start);
            start = end;
        }
        text = stacked;
        runsApply = false;
    }
    bool filled = false;
    if (style.horizontal == ExcelHorizontalAlignment::fill && !style.wrapsText) {
        const double width = measuredLine(text.toStdString(), style.font, {})->width;
        if (width > 0 && width < rect.width) {
            const double times =
                std::min(std::floor(rect.width / width) + 1, double(maximumFillRepetitions));
            text = text.repeated(qsizetype(times));
            runsApply = false;
            filled = true;
        }
    }
    const bool singleLine = style.rotation == 0 && !style.wrapsText && !filled
                            && (style.horizontal == ExcelHorizontalAlignment::left
                                || style.horizontal == ExcelHorizontalAlignment::center
                                || style.horizontal == ExcelHorizontalAlignment::right)
                            && !style.shrinksToFit && !containsLineBreak(text);
    prepared.text = std::move(text);
    prepared.runsApply = runsApply;
    prepared.path = singleLine                                     ? TextPath::singleLine
                    : style.rotation != 0 && style.rotation != 255 ? TextPath::rotated
                                                                   : TextPath::framed;
    return prepared;
}

void ExcelCanvasRenderer::drawText(std::string_view utf8, const std::vector<ExcelTextRun> &runs,
                                   const ExcelCellStyle &style, QPainter &painter, const Rect &rect,
                                   double overhang, TopSetting topSetting) {
    const detail::PreparedText prepared = detail::prepareText(utf8, runs, style, rect);
    const std::vector<ExcelTextRun> *usedRuns = prepared.runsApply ? &runs : nullptr;
    const double reach = largestFontSize(style.font, usedRuns);
    if (prepared.path != detail::TextPath::none
        && !glyphsDrawableThrough(painter.combinedTransform(), reach))
        return;
    switch (prepared.path) {
    case detail::TextPath::none:
        return;
    case detail::TextPath::singleLine:
        drawSingleLine(prepared.text, usedRuns, style, painter, rect, overhang, reach, topSetting);
        return;
    case detail::TextPath::framed:
    case detail::TextPath::rotated:
        break;
    }

    const ExcelFont &font = style.font;
    const double offset = indentOffset(style);
    const double layoutX =
        style.horizontal == ExcelHorizontalAlignment::right ? rect.minX() : rect.minX() + offset;
    const QRectF bounds(layoutX, rect.minY(), std::max(rect.width - offset, 1.0), rect.height);
    const QString framed = withLineSeparators(prepared.text);

    double fontScale = 1;
    if (style.shrinksToFit && !style.wrapsText) {
        // Measured as one line, breaks and all: a break takes no width.
        QString oneLine = framed;
        oneLine.replace(QChar(0x2028), QChar(0x200B));
        QTextLayout whole;
        setUpLayout(whole, oneLine, font, usedRuns, 1);
        const double width = layOutSingleLine(whole).width;
        if (width > bounds.width())
            fontScale = std::max(bounds.width() / width, shrinkFloor);
    }
    QTextLayout layout;
    std::vector<FontSpan> spans;
    setUpLayout(layout, framed, font, usedRuns, fontScale, &spans);

    if (prepared.path == detail::TextPath::rotated) {
        drawRotated(layout, spans, style, painter, bounds, overhang, reach);
        return;
    }
    const BlockHeight block = layOutFrame(layout, spans, style, bounds.width());
    const double height = block.lines;
    const double top = blockTop(style.vertical, rect, height,
                                topSetting == TopSetting::belowLineGap ? block.firstGap : 0);
    painter.save();
    clipText(painter, detail::toQRectF(rect), overhang, top, top + height, reach);
    layout.draw(&painter, QPointF(bounds.x(), top));
    painter.restore();
}

excelmodel::Size ExcelCanvasRenderer::textSize(std::string_view utf8, const ExcelFont &font,
                                               std::optional<double> wrapWidth) {
    if (utf8.empty())
        return {0, 0};
    const bool wraps = wrapWidth && std::isfinite(*wrapWidth) && *wrapWidth > 0;
    auto &cache = RenderResourceCache::shared();
    std::string key = RenderResourceCache::lineKey(utf8, font, {});
    key += '\x1F';
    if (wraps)
        zedaridev::appendShortestDoubleText(key, *wrapWidth);
    if (auto hit = cache.texts.find(key))
        return {hit->width, hit->height};

    const QString text = QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
    double width = 0;
    double height = 0;
    if (!wraps && !containsLineBreak(text)) {
        // One line in one font: the font's metrics shape it as a layout would, without the
        // layout's line and format objects, which cost more than the shaping for short texts.
        const auto box = cache.fontBox(font);
        width = QFontMetricsF(box->value).horizontalAdvance(text);
        height = box->lineMetrics.lineHeight();
    } else {
        QTextLayout layout;
        std::vector<FontSpan> spans;
        setUpLayout(layout, withLineSeparators(text), font, nullptr, 1, &spans);
        QTextOption option(Qt::AlignLeft | Qt::AlignAbsolute);
        option.setWrapMode(wraps ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
        layout.setTextOption(option);
        const BlockHeight block =
            layOutLines(layout, spans, wraps ? *wrapWidth : std::numeric_limits<float>::max());
        height = block.lines + block.firstGap;
        for (int i = 0; i < layout.lineCount(); ++i)
            width = std::max(width, double(layout.lineAt(i).horizontalAdvance()));
    }
    cache.texts.insert(key, std::make_shared<TextBox>(width, height));
    return {width, height};
}

double ExcelCanvasRenderer::widestCharacter(const ExcelFont &font) {
    return QFontMetricsF(RenderResourceCache::shared().font(font)).maxWidth();
}

namespace {

// The text `displayText` gives, with `hashed` set when it is a row of hashes standing for a
// number that does not fit.
std::string fittedDisplayText(const excelmodel::ExcelSceneCell &cell, const Rect &rect,
                              bool &hashed) {
    hashed = false;
    const ExcelCellStyle &style = cell.style;
    // A merged range is no exception: cut at its edges, a number would read as another one.
    if (!cell.isNumeric || style.shrinksToFit || cell.text.empty() || !(rect.width > 0)
        || !(rect.height > 0) || !detail::isFinite(rect))
        return cell.text;
    // A date past the calendar has no text to show: hashes fill the room, as they replace a
    // number too wide for it.
    const bool pastCalendar = cell.text == excelengine::ExcelFormulaTextFormatter::pastCalendarText;
    if (style.rotation == 255) {
        // Stacked, a number takes one line for each character, and those past the bottom would
        // be lost; a column narrower than a character cuts each one alike, whatever their count.
        const FontLineMetrics metrics = RenderResourceCache::shared().lineMetrics(style.font);
        const double lines = std::floor(std::max(rect.height, 0.0)
                                        / std::max(metrics.ascent + metrics.descent, 1.0));
        if (!pastCalendar && double(stackedLineCount(cell.text)) <= lines)
            return cell.text;
        if (cell.generalNumber && !pastCalendar)
            if (auto fitted = fittedGeneralText(*cell.generalNumber, cell.text, style.font, lines,
                                                /*stacked=*/true))
                return *fitted;
        hashed = true;
        return std::string(std::size_t(std::clamp(lines, 1.0, double(maximumHashes))), '#');
    }
    const double available = style.rotation == 0 ? std::max(rect.width - indentOffset(style), 1.0)
                                                 : turnedLineRoom(style, rect);
    if (!pastCalendar) {
        const double width = measuredLine(cell.text, style.font, {})->width;
        // Fill repeats one line: wrapped or turned, the number is drawn once.
        if (style.horizontal == ExcelHorizontalAlignment::fill && !style.wrapsText
            && style.rotation == 0 && width > 0 && width <= available)
            return wholeCopies(cell.text, style.font, width, available);
        if (available >= width)
            return cell.text;
        if (cell.generalNumber)
            if (auto fitted = fittedGeneralText(*cell.generalNumber, cell.text, style.font,
                                                available, /*stacked=*/false))
                return *fitted;
    }
    hashed = true;
    const double hashWidth = std::max(measuredLine("#", style.font, {})->width, 1.0);
    const double count = std::clamp(std::floor(available / hashWidth), 1.0, double(maximumHashes));
    return std::string(std::size_t(count), '#');
}

} // namespace

std::string ExcelCanvasRenderer::displayText(const excelmodel::ExcelSceneCell &cell,
                                             const Rect &rect) {
    bool hashed = false;
    return fittedDisplayText(cell, rect, hashed);
}

ExcelCanvasRenderer::ShownText
ExcelCanvasRenderer::shownText(const excelmodel::ExcelSceneCell &cell, const Rect &rect) {
    const ExcelCellStyle &style = cell.style;
    const double spare = std::max(cellTextInsetX - cellTextBorderGap, 0.0);
    if (!cell.isNumeric || cell.icon || style.shrinksToFit || style.rotation != 0
        || style.horizontal == ExcelHorizontalAlignment::fill || cell.text.empty()
        || cell.text == excelengine::ExcelFormulaTextFormatter::pastCalendarText
        || !(rect.width > 0) || !detail::isFinite(rect) || !(spare > 0))
        return {displayText(cell, rect), rect};
    // The number, or its General text, as it fits the cell less the gap at its borders; hashes
    // stay as many as the text rectangle holds.
    bool hashed = false;
    std::string text = fittedDisplayText(
        cell, Rect{rect.x - spare, rect.y, rect.width + 2 * spare, rect.height}, hashed);
    if (hashed)
        return {displayText(cell, rect), rect};
    const double available = std::max(rect.width - indentOffset(style), 1.0);
    const double missing = measuredLine(text, style.font, {})->width - available;
    if (!(missing > 0))
        return {std::move(text), rect};
    // Grown evenly, the rectangle keeps each alignment's text where it was as nearly as it can.
    return {std::move(text), Rect{rect.x - missing / 2, rect.y, rect.width + missing, rect.height}};
}

} // namespace excelrendering
