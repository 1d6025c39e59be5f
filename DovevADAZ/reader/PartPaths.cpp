/*
 * Works on part names and part bytes: splits paths, names the relationships part that belongs to a
 * part, tells outside targets from inside ones, decodes percent escapes and finds a root element's
 * name. The functions share no state and treat text as bytes, checking UTF-8 where they decode or
 * scan content.
 */
#include "DovevADAZ/reader/PartPaths.h"

#include "ZedarIdev/support/NumberText.h"
#include "ZedarIdev/support/Unicode.h"

namespace dovevadaz {

namespace {

// These four characters are the white space of XML; std::isspace would accept more and depend on
// the locale.
bool isXMLSpace(char c) noexcept {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

} // namespace

bool isTargetOutsidePackage(std::string_view target,
                            const std::optional<std::string> &targetMode) noexcept {
    if (targetMode == "External")
        return true;
    const auto isLetter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (target.empty() || !isLetter(target.front()))
        return false;
    // Looks for a colon before any character that a URI scheme cannot hold. "mailto:x" reaches the
    // colon and is outside; "worksheets/sheet1.xml" stops at the slash and is inside.
    for (const char c : target.substr(1)) {
        if (c == ':')
            return true;
        if (!isLetter(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.')
            return false;
    }
    return false;
}

std::string partDirectory(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos)
        return {};
    // A trailing slash or a run of them does not make a component.
    std::string_view directory = path.substr(0, slash);
    // For "xl//a.xml" the text before the last slash is "xl/", which becomes "xl"; "/a.xml" gives
    // an empty directory.
    while (!directory.empty() && directory.back() == '/')
        directory.remove_suffix(1);
    return std::string(directory);
}

std::string_view lastPathComponent(std::string_view path) noexcept {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string relationshipsPartPath(std::string_view path) {
    // "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels". An empty path gives "_rels/.rels", the
    // name of the package's own relationships part.
    const std::string directory = partDirectory(path);
    std::string result = directory;
    if (!result.empty())
        result += '/';
    result += "_rels/";
    result += lastPathComponent(path);
    result += ".rels";
    return result;
}

std::optional<std::string> percentDecoded(std::string_view text) {
    if (text.find('%') == std::string_view::npos)
        return std::string(text);
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            decoded += text[i];
            continue;
        }
        // Two digits must follow the sign: "a%41" decodes to "aA", while "a%4" ends too early and
        // gives none.
        if (i + 2 >= text.size())
            return std::nullopt;
        const int high = zedaridev::hexDigitValue(text[i + 1]);
        const int low = zedaridev::hexDigitValue(text[i + 2]);
        if (high < 0 || low < 0)
            return std::nullopt;
        decoded += static_cast<char>(high * 16 + low);
        i += 2;
    }
    // Each escape yields one byte, and "%C3%A9" needs two for one character, so validity can only
    // be judged on the whole text.
    if (!zedaridev::isValidUTF8(decoded))
        return std::nullopt;
    return decoded;
}

std::optional<std::string> partRootElementName(std::string_view bytes) {
    constexpr std::size_t window = 4096;
    std::string_view head = bytes.substr(0, window);
    // A part that fits the window is not trimmed, so a broken character at its end still fails the
    // UTF-8 check.
    if (bytes.size() > window) {
        // Drop a character that the window cuts: up to three continuation bytes after a lead.
        std::size_t keep = head.size();
        // Steps back over continuation bytes to the lead byte and compares the length it announces
        // with the bytes present. With E2 82 at the end, back is 2 and length 3, so both bytes go;
        // a complete C3 A9 has length 2 and stays.
        for (std::size_t back = 1; back <= 3 && back <= head.size(); ++back) {
            const auto byte = static_cast<unsigned char>(head[head.size() - back]);
            if ((byte & 0xC0) == 0x80)
                continue;
            if (byte >= 0xC0) {
                const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
                if (length > back)
                    keep = head.size() - back;
            }
            break;
        }
        head = head.substr(0, keep);
    }
    if (!zedaridev::isValidUTF8(head))
        return std::nullopt;
    std::size_t position = 0;
    while (true) {
        const std::size_t open = head.find('<', position);
        if (open == std::string_view::npos || open + 1 >= head.size())
            return std::nullopt;
        const char next = head[open + 1];
        if (next == '?' || next == '!') {
            const std::size_t close = head.find('>', open + 1);
            if (close == std::string_view::npos)
                return std::nullopt;
            position = close + 1;
            continue;
        }
        std::size_t end = open + 1;
        while (end < head.size() && !isXMLSpace(head[end]) && head[end] != '>' && head[end] != '/')
            ++end;
        // An empty name, as in "</a>" or "< a", is no element start.
        if (end == open + 1)
            return std::nullopt;
        // The prefix stays in the name: "<x:worksheet>" gives "x:worksheet".
        return std::string(head.substr(open + 1, end - open - 1));
    }
}

} // namespace dovevadaz
