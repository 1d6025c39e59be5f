#pragma once

#include "ZedarIdev/cells/CellValue.h"
#include "ZedarIdev/support/Decimal.h"
#include "ZedarIdev/support/Unicode.h"

#include <optional>
#include <string>
#include <string_view>

// Small value helpers that several of the function library's sources share.

namespace excelengine::detail {

/// Whether the value is a text, plain or rich.
inline bool isText(const zedaridev::CellValue &v) noexcept {
    return v.kind() == zedaridev::CellValue::Kind::text
           || v.kind() == zedaridev::CellValue::Kind::richText;
}

/// Whether the value is present and a text, plain or rich.
inline bool isTextValue(const std::optional<zedaridev::CellValue> &v) noexcept {
    return v && isText(*v);
}

/// The characters of a text value, a rich text's runs joined.
inline std::string textOf(const zedaridev::CellValue &v) {
    return v.kind() == zedaridev::CellValue::Kind::text ? std::string(v.textView())
                                                        : *v.plainText();
}

/// A text as the order of values compares it: NFC and case folding (ASCII just lower-cased,
/// which is what folding does to it).
inline std::string foldedText(std::string_view text) {
    bool ascii = true;
    for (const char c : text)
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (!ascii)
        return zedaridev::caseFolded(zedaridev::nfcNormalized(text));
    std::string out(text);
    for (char &c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

/// The truth value a text names, "TRUE" or "FALSE" in any letter case; none for other texts.
inline std::optional<bool> truthOfText(std::string_view text) noexcept {
    const auto equalsUpper = [&](std::string_view upper) {
        if (text.size() != upper.size())
            return false;
        for (std::size_t i = 0; i < text.size(); ++i)
            if ((text[i] >= 'a' && text[i] <= 'z' ? text[i] - 'a' + 'A' : text[i]) != upper[i])
                return false;
        return true;
    };
    if (equalsUpper("TRUE"))
        return true;
    if (equalsUpper("FALSE"))
        return false;
    return std::nullopt;
}

/// The number zero, made once.
inline const zedaridev::CellValue &zeroNumber() {
    static const zedaridev::CellValue zero = zedaridev::CellValue::number(zedaridev::Decimal());
    return zero;
}

} // namespace excelengine::detail
