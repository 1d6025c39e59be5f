#pragma once

#include <functional>
#include <string>

namespace zedaridev {

/// A text encoding named as the text converters know it ("UTF-8", "UTF-16LE", "windows-1252").
/// Any name is a valid value; two encodings are equal when their names are the same text, so
/// use the named constants rather than spelling a name differently.
struct TextEncoding {
    std::string name;

    static TextEncoding utf8() { return {"UTF-8"}; }
    /// UTF-16 with no byte order given: read big-endian unless a byte-order mark says otherwise.
    static TextEncoding utf16() { return {"UTF-16"}; }
    static TextEncoding utf16BigEndian() { return {"UTF-16BE"}; }
    static TextEncoding utf16LittleEndian() { return {"UTF-16LE"}; }
    static TextEncoding ascii() { return {"US-ASCII"}; }
    static TextEncoding isoLatin1() { return {"ISO-8859-1"}; }
    static TextEncoding windowsLatin1() { return {"windows-1252"}; }
    static TextEncoding macRoman() { return {"macintosh"}; }

    friend bool operator==(const TextEncoding &, const TextEncoding &) = default;
};

} // namespace zedaridev

template <>
struct std::hash<zedaridev::TextEncoding> {
    std::size_t operator()(const zedaridev::TextEncoding &encoding) const noexcept {
        return std::hash<std::string>{}(encoding.name);
    }
};
