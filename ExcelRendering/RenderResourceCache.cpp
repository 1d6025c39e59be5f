#include "ExcelRendering/RenderResourceCache.h"

#include "ZedarIdev/support/NumberText.h"

#include <QFontDatabase>
#include <QFontInfo>

#include <algorithm>
#include <cmath>

namespace excelrendering {

namespace {

// Qt refuses sizes that are not positive; a size that is not finite or would take longer to
// rasterise than any cell can show is held to a range a painter can afford.
double usableFontSize(double size) {
    if (!std::isfinite(size))
        return 11;
    return std::clamp(size, 0.01, 4096.0);
}

struct FaceTraits {
    bool bold = false;
    bool italic = false;
};

// The traits of a face that the family `plain` resolves to has, of those asked for: both when it
// has a face with both, else the one of the two it has a face for (bold first), else neither.
// A slanted face counts as italic: DejaVu Sans, which stands in for most missing fonts, names
// its faces "Oblique". Qt would otherwise synthesise a missing bold or slanted face; this
// painter draws the face nearest to the one asked for instead.
FaceTraits availableTraits(const QFont &plain, bool bold, bool italic) {
    const QString family = QFontInfo(plain).family();
    const QStringList styles = QFontDatabase::styles(family);
    const auto hasFace = [&](bool faceBold, bool faceItalic) {
        return std::any_of(styles.begin(), styles.end(), [&](const QString &style) {
            const bool slanted =
                QFontDatabase::italic(family, style)
                || QFontDatabase::font(family, style, 12).style() != QFont::StyleNormal;
            return QFontDatabase::bold(family, style) == faceBold && slanted == faceItalic;
        });
    };
    if (hasFace(bold, italic))
        return {bold, italic};
    if (bold && italic) {
        if (hasFace(true, false))
            return {true, false};
        if (hasFace(false, true))
            return {false, true};
    }
    return {};
}

void appendFlag(std::string &out, bool flag) {
    out += flag ? "true" : "false";
}

// The name and the size, each followed by the unit separator: how both font keys start.
std::string nameAndSizeKey(const excelmodel::ExcelFont &font) {
    std::string key = font.name;
    key += '\x1F';
    zedaridev::appendShortestDoubleText(key, font.size);
    key += '\x1F';
    return key;
}

} // namespace

std::size_t ImageKeyHash::operator()(const ImageKey &key) const noexcept {
    // The head holds a picture's header, the tail its last chunk, the middle some pixel data:
    // together they tell apart the pictures of one workbook without reading them whole.
    constexpr std::size_t sample = 64;
    const std::string_view bytes = key.data.view();
    std::size_t hash = std::hash<std::size_t>{}(bytes.size());
    const auto mix = [&hash](std::size_t value) {
        hash ^= value + 0x9E3779B97F4A7C15ULL + (hash << 6) + (hash >> 2);
    };
    const auto take = [&](std::size_t offset) {
        mix(std::hash<std::string_view>{}(bytes.substr(offset, sample)));
    };
    take(0);
    if (bytes.size() > sample) {
        take(bytes.size() / 2);
        take(bytes.size() - std::min(bytes.size(), sample));
    }
    mix(std::size_t(key.width));
    mix(std::size_t(key.height));
    return hash;
}

const QImage &pointDevice() {
    static const QImage device = [] {
        QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
        // 72 / 0.0254 dots per metre, which Qt rounds back to 72 dots per inch.
        image.setDotsPerMeterX(2835);
        image.setDotsPerMeterY(2835);
        return image;
    }();
    return device;
}

RenderResourceCache::RenderResourceCache()
    : fonts(fontCountLimit, 0)
    , images(imageCountLimit, imageCostLimit)
    , lines(lineCountLimit, 0)
    , texts(textCountLimit, 0)
    , fittedNumbers(fittedNumberCountLimit, 0) {}

RenderResourceCache &RenderResourceCache::shared() {
    static RenderResourceCache cache;
    return cache;
}

QFont RenderResourceCache::font(const excelmodel::ExcelFont &font) {
    return fontBox(font)->value;
}

FontLineMetrics RenderResourceCache::lineMetrics(const excelmodel::ExcelFont &font) {
    return fontBox(font)->lineMetrics;
}

std::shared_ptr<const FontBox> RenderResourceCache::fontBox(const excelmodel::ExcelFont &font) {
    const std::string key = fontKey(font);
    if (auto hit = fonts.find(key))
        return hit;
    QFont plain(QString::fromStdString(font.name));
    plain.setPointSizeF(usableFontSize(font.size));
    plain.setWeight(QFont::Normal);
    plain.setItalic(false);
    // Unhinted outlines keep widths proportional to the size, so text measured at one zoom
    // fits the same way at every other.
    plain.setHintingPreference(QFont::PreferNoHinting);
    QFont resolved = plain;
    if (font.bold || font.italic) {
        const FaceTraits traits = availableTraits(plain, font.bold, font.italic);
        resolved.setBold(traits.bold);
        resolved.setItalic(traits.italic);
    }
    auto box = std::make_shared<const FontBox>(QFont(resolved, &pointDevice()));
    fonts.insert(key, box);
    return box;
}

std::string RenderResourceCache::fontKey(const excelmodel::ExcelFont &font) {
    std::string key = nameAndSizeKey(font);
    appendFlag(key, font.bold);
    key += '\x1F';
    appendFlag(key, font.italic);
    return key;
}

std::string RenderResourceCache::fullFontKey(const excelmodel::ExcelFont &font) {
    std::string key = nameAndSizeKey(font);
    appendFlag(key, font.bold);
    appendFlag(key, font.italic);
    appendFlag(key, font.underline);
    appendFlag(key, font.strikethrough);
    key += '\x1F';
    for (double component : {font.color.red, font.color.green, font.color.blue}) {
        zedaridev::appendShortestDoubleText(key, component);
        key += ',';
    }
    zedaridev::appendShortestDoubleText(key, font.color.alpha);
    key += '\x1F';
    zedaridev::appendShortestDoubleText(key, font.baselineOffset);
    return key;
}

std::string RenderResourceCache::lineKey(std::string_view text, const excelmodel::ExcelFont &base,
                                         const std::vector<excelmodel::ExcelTextRun> &runs) {
    std::string key = fullFontKey(base);
    key += '\x1E';
    key += text;
    for (const auto &run : runs) {
        key += '\x1D';
        key += fullFontKey(run.font);
        key += '\x1F';
        key += run.text;
    }
    return key;
}

} // namespace excelrendering
