/*
 * Turns the raw bytes of a delimited file into UTF-8 text. `decodeText` first settles the kind of
 * encoding, the byte order and the number of leading bytes to skip, from the byte-order mark or
 * the requested encoding. The rest is decoded strictly; when a fault is found, `finish` throws in
 * strict mode, or in lossy mode hands out a repaired text, with U+FFFD in the bad places, and a
 * warning. Fault offsets count from the start of the whole input, so each path adds the skipped
 * mark back.
 */
#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/codec/TextEncodingSniffer.h"
#include "ZedarIdev/support/Unicode.h"
#include "ZevuzOZA/CSVCodec.h"
#include "ZevuzOZA/detail/IcuText.h"

namespace zevuzoza {

using zedaridev::ConversionWarning;
using zedaridev::SheetError;
using zedaridev::TextEncoding;
using zedaridev::TextEncodingSniffer;

namespace {

// The text of UTF-16 code units, each unpaired surrogate replaced by U+FFFD.
std::string utf8FromUnitsRepairing(std::span<const char16_t> units) {
    std::string text;
    // An estimate that only saves reallocations: a unit such as 0x20AC takes three bytes, so the
    // string may still grow.
    text.reserve(units.size() * 3 / 2);
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char16_t unit = units[i];
        // The bounds test comes before the look at the next unit, so a high surrogate at the very
        // end falls to the branch below.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00
            && units[i + 1] <= 0xDFFF) {
            // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
            // 0x1F600.
            zedaridev::appendUTF8(text, 0x10000 + ((char32_t(unit) - 0xD800) << 10)
                                            + (char32_t(units[i + 1]) - 0xDC00));
            // Steps over the low half, which the next pass would otherwise take for an unpaired
            // one.
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            zedaridev::appendUTF8(text, zedaridev::replacementCharacter);
        } else {
            zedaridev::appendUTF8(text, unit);
        }
    }
    return text;
}

// What a decoder found wrong: the offset in the whole input and the reason.
struct Fault {
    std::size_t offset;
    std::string reason;
};

// Without a fault the text passes through unchanged. Strict mode discards it, so callers may then
// hand in an empty one. Lossy mode gives one warning for the fault passed in, however many places
// were replaced.
CSVCodec::DecodedText finish(std::string text, const std::optional<Fault> &fault, bool lossy) {
    CSVCodec::DecodedText decoded{std::move(text), {}};
    if (!fault)
        return decoded;
    if (!lossy)
        throw SheetError::malformedPart("offset " + std::to_string(fault->offset), fault->reason);
    ConversionWarning warning;
    warning.kind = ConversionWarning::Kind::degraded;
    warning.subject = ConversionWarning::Subject::other;
    warning.message = "undecodable bytes from offset " + std::to_string(fault->offset)
                      + " replaced with U+FFFD (" + fault->reason + ")";
    decoded.warnings.push_back(std::move(warning));
    return decoded;
}

CSVCodec::DecodedText decodeUTF16(std::span<const std::uint8_t> bytes, std::size_t start,
                                  CSVCodec::ByteOrder order, bool lossy) {
    const std::span<const std::uint8_t> body = bytes.subspan(start);
    const std::vector<char16_t> units = CSVCodec::utf16CodeUnits(body, order);
    std::optional<Fault> fault;
    // Both offsets are in bytes of the whole input. After a 2-byte mark, a 5-byte body is cut at 2
    // + 5 - 1 = 6, and an unpaired unit at index 3 sits at 2 + 2 * 3 = 8.
    if (body.size() % 2 != 0)
        fault = Fault{start + body.size() - 1, "truncated UTF-16 code unit"};
    else if (const auto k = CSVCodec::firstUnpairedSurrogate(units))
        fault = Fault{start + 2 * *k, "unpaired UTF-16 surrogate"};
    if (fault && !lossy)
        return finish({}, fault, lossy);
    std::string text = utf8FromUnitsRepairing(units);
    // `utf16CodeUnits` leaves an odd last byte out, so its replacement character is added here.
    if (body.size() % 2 != 0)
        zedaridev::appendUTF8(text, zedaridev::replacementCharacter);
    return finish(std::move(text), fault, lossy);
}

} // namespace

// The unit count is rounded down, which keeps `2 * k + 1` in bounds and ignores an odd last byte;
// `decodeUTF16` reports that byte itself.
std::vector<char16_t> CSVCodec::utf16CodeUnits(std::span<const std::uint8_t> bytes,
                                               ByteOrder order) {
    std::vector<char16_t> units(bytes.size() / 2);
    const bool big = order == ByteOrder::bigEndian;
    for (std::size_t k = 0; k < units.size(); ++k) {
        const std::uint8_t a = bytes[2 * k];
        const std::uint8_t b = bytes[2 * k + 1];
        // The bytes 20 AC become 0x20AC in big-endian order and 0xAC20 in little-endian order.
        units[k] = static_cast<char16_t>(big ? (a << 8) | b : (b << 8) | a);
    }
    return units;
}

// Returns an index in code units, not bytes. A high surrogate directly followed by a low one is
// stepped over as a pair; any other surrogate ends the search.
std::optional<std::size_t>
CSVCodec::firstUnpairedSurrogate(std::span<const char16_t> units) noexcept {
    for (std::size_t k = 0; k < units.size(); ++k) {
        const char16_t unit = units[k];
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (k + 1 < units.size() && units[k + 1] >= 0xDC00 && units[k + 1] <= 0xDFFF)
                ++k;
            else
                return k;
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            return k;
        }
    }
    return std::nullopt;
}

// Decodes in small windows: at each position the shortest run of one to four bytes that decodes
// strictly is taken. Where none does, one byte becomes U+FFFD and the search resumes at the next,
// so damage stays local.
CSVCodec::RepairedText CSVCodec::decodeLegacyRepairing(std::span<const std::uint8_t> bytes,
                                                       const TextEncoding &encoding) {
    RepairedText repaired;
    std::size_t i = 0;
    while (i < bytes.size()) {
        bool taken = false;
        for (std::size_t width = 1; width <= 4 && width <= bytes.size() - i; ++width) {
            const std::optional<std::string> piece =
                detail::decodeStrictly(bytes.subspan(i, width), encoding.name);
            // An empty result counts as not decoded, so the window widens instead of bytes
            // vanishing without a trace.
            if (piece && !piece->empty()) {
                repaired.text += *piece;
                i += width;
                taken = true;
                break;
            }
        }
        if (!taken) {
            zedaridev::appendUTF8(repaired.text, zedaridev::replacementCharacter);
            if (!repaired.firstInvalidOffset)
                repaired.firstInvalidOffset = i;
            ++i;
        }
    }
    return repaired;
}

std::string CSVCodec::displayName(const TextEncoding &encoding) {
    return detail::standardEncodingName(encoding.name).value_or(encoding.name);
}

CSVCodec::DecodedText CSVCodec::decodeText(std::span<const std::uint8_t> bytes,
                                           const zedaridev::CSVReadOptions &options) {
    using Mark = TextEncodingSniffer::Encoding;
    const std::optional<TextEncodingSniffer::ByteOrderMark> mark =
        TextEncodingSniffer::byteOrderMark(bytes);
    enum class Kind { utf8, utf16, other } kind = Kind::utf8;
    // Also the order used when plain UTF-16 is requested and no UTF-16 mark says otherwise.
    ByteOrder order = ByteOrder::bigEndian;
    std::size_t start = 0;
    if (!options.encoding) {
        if (mark) {
            start = mark->length;
            if (mark->encoding != Mark::utf8) {
                kind = Kind::utf16;
                order = mark->encoding == Mark::utf16LittleEndian ? ByteOrder::littleEndian
                                                                  : ByteOrder::bigEndian;
            }
        }
    } else {
        switch (detail::unicodeForm(options.encoding->name)) {
        case detail::UnicodeForm::utf8:
            // Only a UTF-8 mark is skipped here. A UTF-16 mark stays in the body, where its bytes
            // are reported as invalid UTF-8.
            if (mark && mark->encoding == Mark::utf8)
                start = mark->length;
            break;
        case detail::UnicodeForm::utf16:
            kind = Kind::utf16;
            if (mark && mark->encoding != Mark::utf8) {
                start = mark->length;
                order = mark->encoding == Mark::utf16LittleEndian ? ByteOrder::littleEndian
                                                                  : ByteOrder::bigEndian;
            }
            break;
        // An explicit byte order overrides any mark and skips nothing, so a matching mark is
        // decoded as the character U+FEFF.
        case detail::UnicodeForm::utf16BigEndian:
            kind = Kind::utf16;
            break;
        case detail::UnicodeForm::utf16LittleEndian:
            kind = Kind::utf16;
            order = ByteOrder::littleEndian;
            break;
        case detail::UnicodeForm::other:
            kind = Kind::other;
            break;
        }
    }

    const std::span<const std::uint8_t> body = bytes.subspan(start);
    switch (kind) {
    case Kind::utf8: {
        const std::string_view text(reinterpret_cast<const char *>(body.data()), body.size());
        const std::optional<std::size_t> invalid =
            TextEncodingSniffer::firstInvalidUTF8Offset(body);
        if (!invalid)
            return {std::string(text), {}};
        const Fault fault{start + *invalid, "invalid UTF-8 sequence"};
        return finish(options.lossy ? zedaridev::repairedUTF8(text) : std::string(), fault,
                      options.lossy);
    }
    case Kind::utf16:
        return decodeUTF16(bytes, start, order, options.lossy);
    case Kind::other:
        break;
    }
    // Reached only for `Kind::other`, which is set only when `options.encoding` holds a value, so
    // dereferencing it is valid.
    if (std::optional<std::string> text = detail::decodeStrictly(body, options.encoding->name))
        return {std::move(*text), {}};
    RepairedText repaired = decodeLegacyRepairing(body, *options.encoding);
    if (!repaired.firstInvalidOffset) // the whole-body decoder refused, yet every window read
        return {std::move(repaired.text), {}};
    return finish(std::move(repaired.text),
                  Fault{start + *repaired.firstInvalidOffset,
                        "bytes not valid in " + displayName(*options.encoding)},
                  options.lossy);
}

} // namespace zevuzoza
