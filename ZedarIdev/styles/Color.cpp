/*
 * Normalizes hex colour text to upper case with an alpha prefix, holds the shared black, white and
 * indexed palette colours, and hashes a colour by its kind. Normalizing takes a byte-wise path for
 * plain ASCII and a grapheme-wise path for the rest. Nothing here checks that the digits are valid
 * hex.
 */
#include "ZedarIdev/styles/Color.h"

#include "ZedarIdev/support/Unicode.h"

#include <vector>

namespace zedaridev {

namespace {

std::string normalizeAsciiHexColor(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && text[begin] == '#')
        ++begin;
    while (end > begin && text[end - 1] == '#')
        --end;
    std::string result;
    result.reserve(end - begin + 2);
    // Six digits lack an alpha, so an opaque one is put in front: "#ff8800" becomes "FFFF8800".
    // Other lengths keep their digits: "80ff0000" becomes "80FF0000" and "#abc" becomes "ABC".
    // Text made of "#" alone ends up empty.
    if (end - begin == 6)
        result = "FF";
    for (std::size_t i = begin; i < end; ++i) {
        char c = text[i];
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        result.push_back(c);
    }
    return result;
}

// Text outside ASCII is rare here (it is never a valid colour) but must still be treated as the
// user sees it: full upper-casing may change the length ("ß" becomes "SS"), and "six
// characters" means six grapheme clusters, not six bytes.
std::string normalizeUnicodeHexColor(std::string_view text) {
    // Upper-casing comes before counting, so "ßabcd" turns into "SSABCD", counts as six and
    // becomes "FFSSABCD". The clusters are views into this string, which must outlive them.
    const std::string upper = upperCased(text);
    const std::vector<std::string_view> clusters = graphemes(upper);
    std::size_t first = 0;
    std::size_t last = clusters.size(); // one past the last cluster kept
    while (first < last && clusters[first] == "#")
        ++first;
    while (last > first && clusters[last - 1] == "#")
        --last;
    std::string result = last - first == 6 ? "FF" : "";
    // The kept clusters lie next to each other in the upper-cased text, so one append copies them
    // all. With none left, there is no first or last cluster to read.
    if (first < last) {
        const char *begin = clusters[first].data();
        const char *end = clusters[last - 1].data() + clusters[last - 1].size();
        result.append(begin, end);
    }
    return result;
}

} // namespace

std::string normalizeHexColor(std::string_view text) {
    // In ASCII a byte is a character, except CR LF, which is one.
    for (unsigned char c : text)
        if (c >= 0x80 || c == '\r')
            return normalizeUnicodeHexColor(text);
    return normalizeAsciiHexColor(text);
}

const Color &Color::black() {
    static const Color color = rgb("FF000000");
    return color;
}

const Color &Color::white() {
    static const Color color = rgb("FFFFFFFF");
    return color;
}

const std::array<std::string, 66> &Color::defaultIndexedColors() {
    // Built on the first call and shared after that; the lambda puts an opaque alpha before each
    // entry, so "FF0000" is stored as "FFFF0000".
    static const std::array<std::string, 66> colors = [] {
        constexpr std::array<std::string_view, 66> rgb = {
            "000000", "FFFFFF", "FF0000", "00FF00", "0000FF", "FFFF00", "FF00FF", "00FFFF",
            "000000", "FFFFFF", "FF0000", "00FF00", "0000FF", "FFFF00", "FF00FF", "00FFFF",
            "800000", "008000", "000080", "808000", "800080", "008080", "C0C0C0", "808080",
            "9999FF", "993366", "FFFFCC", "CCFFFF", "660066", "FF8080", "0066CC", "CCCCFF",
            "000080", "FF00FF", "FFFF00", "00FFFF", "800080", "800000", "008080", "0000FF",
            "00CCFF", "CCFFFF", "CCFFCC", "FFFF99", "99CCFF", "FF99CC", "CC99FF", "FFCC99",
            "3366FF", "33CCCC", "99CC00", "FFCC00", "FF9900", "FF6600", "666699", "969696",
            "003366", "339966", "003300", "333300", "993300", "993366", "333399", "333333",
            "000000", "FFFFFF"};
        std::array<std::string, 66> argb;
        for (std::size_t i = 0; i < rgb.size(); ++i)
            argb[i] = "FF" + std::string(rgb[i]);
        return argb;
    }();
    return colors;
}

void Color::hashInto(Hasher &hasher) const {
    // The kind goes in first to keep apart colours whose remaining data could match. For an
    // automatic colour it is all that is hashed.
    hasher.add(static_cast<int>(kind()));
    switch (kind()) {
    case Kind::rgb:
        hasher.add(std::string_view(asRgb()->text));
        break;
    case Kind::theme:
        hasher.add(asTheme()->index).add(asTheme()->tint);
        break;
    case Kind::indexed:
        hasher.add(asIndexed()->index);
        break;
    case Kind::automatic:
        break;
    }
}

} // namespace zedaridev
