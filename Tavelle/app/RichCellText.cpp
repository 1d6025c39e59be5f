/*
 * Turns a list of text runs into the content of a text document, reads such content back into
 * runs, and restyles a stretch of a run list without using a document. Writing and reading meet in
 * the character format: the writer stores the run's colour and hyperlink there as user properties
 * beside the visible formatting, and the reader lets the stored colour win over the visible one.
 * Reading walks blocks and fragments, gathers neighbours of equal format and makes one run from
 * each stretch. Restyling cuts runs at the selection's edges, counting in QString units so that
 * its offsets agree with the editor's.
 */
#include "Tavelle/app/RichCellText.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tavelle {

namespace {

using zedaridev::Color;
using zedaridev::Font;
using zedaridev::TextRun;

/// The foreground an `rgb` colour text gives: its last six characters read as hex, the alpha
/// digits ignored. None for text that does not read.
std::optional<QColor> rgbForeground(const std::string &text) {
    if (text.empty())
        return std::nullopt;
    // "FF336699" is cut to "336699"; a text of six characters or fewer is read whole.
    const std::string digits = text.size() > 6 ? text.substr(text.size() - 6) : text;
    bool ok = false;
    const uint value = QString::fromStdString(digits).toUInt(&ok, 16);
    if (!ok)
        return std::nullopt;
    // For 0x336699 the shifts give 0x33, 0x66 and 0x99, that is 51, 102 and 153.
    return QColor((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF);
}

// Clamping comes first so that the result stays within 0 to 255 and fits two hex digits; 0.5 gives
// 127.5, which rounds to 128.
int componentByte(float component) {
    return static_cast<int>(std::lround(std::clamp(component, 0.0F, 1.0F) * 255.0F));
}

} // namespace

void makeAttributedText(QTextDocument &document, const std::vector<TextRun> &runs,
                        const QTextCharFormat &base) {
    QTextCursor cursor(&document);
    // The edit block makes the clearing and all insertions one undo step.
    cursor.beginEditBlock();
    cursor.select(QTextCursor::Document);
    cursor.removeSelectedText();
    for (const TextRun &run : runs) {
        QTextCharFormat format = base;
        // Set even when the run has no colour: appendTextRun then finds a none that cancels the
        // foreground inherited from `base`, which it would otherwise read back as a colour of the
        // run.
        format.setProperty(fontColorProperty,
                           QVariant::fromValue(run.font ? run.font->color : std::nullopt));
        if (run.hyperlink)
            format.setProperty(hyperlinkProperty, QVariant::fromValue(*run.hyperlink));
        // A run without a font keeps the look of `base`, and reading it back gives it a font built
        // from that look.
        if (run.font) {
            const Font &font = *run.font;
            format.setFontFamilies({QString::fromStdString(font.name.value_or("Calibri"))});
            format.setFontPointSize(font.size.value_or(11));
            format.setFontWeight(font.bold ? QFont::Bold : QFont::Normal);
            format.setFontItalic(font.italic);
            // Other kinds of colour leave the foreground of `base` on screen; the property set
            // above still carries the real one.
            if (font.color && font.color->asRgb())
                if (const auto color = rgbForeground(font.color->asRgb()->text))
                    format.setForeground(*color);
            format.setFontUnderline(font.underline.has_value());
            format.setFontStrikeOut(font.strikethrough);
        }
        cursor.insertText(QString::fromStdString(run.text), format);
    }
    cursor.endEditBlock();
}

void appendTextRun(const QTextCharFormat &format, const QString &text, std::vector<TextRun> &runs) {
    Font font;
    const QStringList families = format.fontFamilies().toStringList();
    if (!families.isEmpty())
        font.name = families.front().toStdString();
    if (format.hasProperty(QTextFormat::FontPointSize))
        font.size = format.fontPointSize();
    // Weights from DemiBold up count as bold, so a format that did not come from
    // makeAttributedText is covered too.
    font.bold = format.fontWeight() >= QFont::DemiBold;
    font.italic = format.fontItalic();
    if (format.hasProperty(QTextFormat::ForegroundBrush)
        && format.foreground().style() != Qt::NoBrush) {
        const QColor color = format.foreground().color().toRgb();
        // Six digits and the terminating zero; componentByte keeps each part to two digits, so 51,
        // 102, 153 becomes "336699".
        char digits[7];
        std::snprintf(digits, sizeof digits, "%02X%02X%02X", componentByte(color.redF()),
                      componentByte(color.greenF()), componentByte(color.blueF()));
        font.color = Color::fromHex(digits);
    }
    // This has to follow the foreground step, because the carried colour, or its none, replaces
    // what was just read from the brush.
    if (format.hasProperty(fontColorProperty))
        font.color = format.property(fontColorProperty).value<std::optional<Color>>();
    if (format.fontUnderline())
        font.underline = Font::Underline::single;
    font.strikethrough = format.fontStrikeOut();
    std::optional<zedaridev::Hyperlink> hyperlink;
    if (format.hasProperty(hyperlinkProperty))
        hyperlink = format.property(hyperlinkProperty).value<zedaridev::Hyperlink>();
    runs.push_back(TextRun{text.toStdString(), std::move(font), std::move(hyperlink)});
}

std::vector<TextRun> documentTextRuns(const QTextDocument &document) {
    std::vector<TextRun> runs;
    // The fragments of one format that a block boundary cuts, joined as one stretch of text.
    QString pending;
    QTextCharFormat pendingFormat;
    // Skips an empty stretch, so an empty document makes no run. It leaves pendingFormat alone;
    // the caller sets the next one.
    const auto flush = [&] {
        if (!pending.isEmpty())
            appendTextRun(pendingFormat, pending, runs);
        pending.clear();
    };
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid())
                continue;
            // An empty `pending` has no format of its own yet, so it takes the fragment's even if
            // the old one happens to match.
            if (pending.isEmpty() || fragment.charFormat() != pendingFormat) {
                flush();
                pendingFormat = fragment.charFormat();
            }
            pending += fragment.text();
        }
        // Line breaks are added only between blocks: two blocks "a" and "b" of one format become
        // the single run "a\nb".
        if (block.next().isValid()) {
            // Happens only when the document opens with an empty line: no fragment has given a
            // format yet, so the break takes the block's.
            if (pending.isEmpty())
                pendingFormat = block.charFormat();
            pending += QLatin1Char('\n');
        }
    }
    flush();
    return runs;
}

// With runs "Hello" and "World", location 3 and length 4, the selection ends at 7 and the result
// is "Hel", "lo", "Wo", "rld", where `change` has been applied to "lo" and "Wo" separately.
std::vector<TextRun> restyleTextRuns(const std::vector<TextRun> &runs, TextRange selection,
                                     const Font &baseFont,
                                     const std::function<void(zedaridev::CellStyle &)> &change) {
    std::vector<TextRun> result;
    const std::int64_t selectionEnd =
        selection.location + std::max<std::int64_t>(0, selection.length);
    std::int64_t offset = 0;
    for (const TextRun &run : runs) {
        // Measured after conversion because the stored text is UTF-8: "é" takes two bytes there
        // but one unit here.
        const QString text = QString::fromStdString(run.text);
        const std::int64_t length = text.size();
        const std::int64_t start = std::max(offset, selection.location);
        const std::int64_t end = std::min(offset + length, selectionEnd);
        // True for runs outside the selection, for empty runs and for an empty selection. The
        // offset must still advance, or later runs would be matched at the wrong place.
        if (end <= start) {
            result.push_back(run);
            offset += length;
            continue;
        }
        const std::int64_t before = start - offset;
        const std::int64_t covered = end - start;
        if (before > 0)
            result.push_back({text.left(before).toStdString(), run.font, run.hyperlink});
        // `change` works on a whole cell style, but only the font is taken from it; whatever else
        // it sets is dropped.
        zedaridev::CellStyle style = zedaridev::CellStyle::defaultStyle();
        style.font = run.font.value_or(baseFont);
        change(style);
        result.push_back({text.mid(before, covered).toStdString(), style.font, run.hyperlink});
        if (before + covered < length)
            result.push_back({text.mid(before + covered).toStdString(), run.font, run.hyperlink});
        offset += length;
    }
    return result;
}

} // namespace tavelle
