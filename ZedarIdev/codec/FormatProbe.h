#pragma once

#include "ZedarIdev/codec/SheetFormat.h"
#include "ZedarIdev/io/ByteSource.h"
#include "ZedarIdev/support/Hash.h"
#include "ZedarIdev/zip/ZipLimits.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

namespace zedaridev {

class ZipArchive;

/// What the content of an input says it is: a spreadsheet of some format, something the library
/// recognises but can never open (an encrypted package, a legacy binary workbook), or neither.
///
/// Every decision is made from the content: byte signatures, the names and a few small entries
/// of a ZIP package, a text sniff of the first 64 KiB, and only as a last resort the file name's
/// extension. All routines are pure functions of their input and may run on any thread. A file
/// is probed through positioned reads and never loaded whole; a compound file is searched in
/// 1 MiB windows; the small entries a probe inflates are capped at `smallEntryLimit` bytes.
class FormatProbe {
public:
    enum class Kind { spreadsheet, unopenable, unrecognized };

    /// The eight bytes that open an OLE2 compound document.
    static constexpr std::array<std::uint8_t, 8> compoundFileSignature = {
        0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    /// The compound-file search reads the source in windows of this many bytes.
    static constexpr std::int64_t searchWindow = 1048576;
    /// "mimetype", "[Content_Types].xml" and the ODF manifest are read only when they inflate
    /// to at most this many bytes; a larger entry counts as unreadable.
    static constexpr std::int64_t smallEntryLimit = 4 * 1048576;

    static FormatProbe spreadsheet(SheetFormat format) noexcept {
        return FormatProbe(Kind::spreadsheet, format, {});
    }
    static FormatProbe unopenable(UnopenableInput reason) noexcept {
        return FormatProbe(Kind::unopenable, {}, reason);
    }
    static FormatProbe unrecognized() noexcept { return FormatProbe(Kind::unrecognized, {}, {}); }

    Kind kind() const noexcept { return m_kind; }
    /// The format of a spreadsheet; none for the other two cases.
    std::optional<SheetFormat> format() const noexcept {
        return m_kind == Kind::spreadsheet ? std::optional(m_format) : std::nullopt;
    }
    /// The reason of an unopenable input; none for the other two cases.
    std::optional<UnopenableInput> reason() const noexcept {
        return m_kind == Kind::unopenable ? std::optional(m_reason) : std::nullopt;
    }

    friend bool operator==(const FormatProbe &a, const FormatProbe &b) noexcept {
        return a.m_kind == b.m_kind && a.format() == b.format() && a.reason() == b.reason();
    }

    /// The format an opened package holds: ods by its "mimetype" entry, otherwise xlsx or xlsm
    /// by its content-types part (xlsm when that names the macro-enabled main part anywhere),
    /// otherwise numbers by its index entries. Never throws.
    [[nodiscard]] static std::optional<SheetFormat> formatOfArchive(const ZipArchive &archive);

    /// The format of a buffer: a ZIP package by its entries (a package that does not open has
    /// no format), text as csv, otherwise the file name's extension. Never throws.
    [[nodiscard]] static std::optional<SheetFormat>
    detectFormat(const ByteBuffer &bytes, std::optional<std::string_view> filename = std::nullopt);
    /// The same tests over a byte source; throws what reading the source throws.
    [[nodiscard]] static std::optional<SheetFormat>
    detectFormat(const std::shared_ptr<const ByteSource> &source,
                 std::optional<std::string_view> filename = std::nullopt);
    /// The format of a file, or of a directory that is a Numbers bundle. Throws what opening
    /// the file throws.
    [[nodiscard]] static std::optional<SheetFormat>
    detectFormat(const std::filesystem::path &location);

    /// The full probe: compound files first, then ZIP packages (refusing encrypted ones), then
    /// text, then the extension. Throws what reading the source throws, never a ZIP error.
    [[nodiscard]] static FormatProbe probe(const std::shared_ptr<const ByteSource> &source,
                                           std::optional<std::string_view> filename = std::nullopt,
                                           const ZipLimits &limits = {});
    /// The full probe of a file or a Numbers bundle; throws what opening the file throws.
    [[nodiscard]] static FormatProbe probe(const std::filesystem::path &location);
    /// Whether an input of no bytes named `filename` is refused as an empty file: a name with
    /// an extension other than a text format's (csv, tsv, txt). An empty file with no name or
    /// a text name is an empty CSV text.
    [[nodiscard]] static bool isEmptyFileRefused(std::optional<std::string_view> filename);
    /// The sentence detail of that refusal.
    static constexpr std::string_view emptyFileText = "the file is empty";

    /// The full probe of a buffer with the default limits. Never throws.
    [[nodiscard]] static FormatProbe probe(const ByteBuffer &bytes,
                                           std::optional<std::string_view> filename = std::nullopt);

private:
    FormatProbe(Kind kind, SheetFormat format, UnopenableInput reason) noexcept
        : m_kind(kind)
        , m_format(format)
        , m_reason(reason) {}

    Kind m_kind;
    SheetFormat m_format;
    UnopenableInput m_reason;
};

/// Recognising inputs that can never be opened. A compound file is encrypted OOXML when it holds
/// a stream named "EncryptedPackage" and a legacy binary workbook otherwise.
namespace unopenableInput {

/// Compound files in a buffer. Never throws.
[[nodiscard]] std::optional<UnopenableInput> detect(std::span<const std::uint8_t> bytes) noexcept;
/// Compound files in a byte source; throws what reading the source throws.
[[nodiscard]] std::optional<UnopenableInput> detectInSource(const ByteSource &source);
/// What an opened ZIP holds that can never be opened: a Numbers password hint, an ODF manifest
/// that declares encryption data, content types that name a presentation's or a text
/// document's main part and nothing of a spreadsheet, or a binary workbook's main part and no
/// XML workbook's. Never throws.
[[nodiscard]] std::optional<UnopenableInput> detectInArchive(const ZipArchive &archive);

} // namespace unopenableInput

/// Recognition of a Numbers document bundle (a directory, not a package). Existence checks only.
struct NumbersBundle {
    /// Something exists at the location and it is a directory.
    static bool isDirectory(const std::filesystem::path &location) noexcept;
    /// The directory holds a file "Index.zip", or else a file "Index/Document.iwa".
    static bool isBundle(const std::filesystem::path &location) noexcept;
};

} // namespace zedaridev

template <>
struct std::hash<zedaridev::FormatProbe> {
    std::size_t operator()(const zedaridev::FormatProbe &probe) const noexcept {
        return zedaridev::Hasher()
            .add(probe.kind())
            .add(probe.format())
            .add(probe.reason())
            .value();
    }
};
