#include "ZedarIdev/codec/FormatProbe.h"

#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/codec/TextEncodingSniffer.h"
#include "ZedarIdev/io/DataByteSource.h"
#include "ZedarIdev/io/FileByteSource.h"
#include "ZedarIdev/support/Unicode.h"
#include "ZedarIdev/zip/ZipArchive.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <system_error>

namespace zedaridev {

namespace {

constexpr std::string_view odfSpreadsheetMediaType =
    "application/vnd.oasis.opendocument.spreadsheet";
constexpr std::string_view macroEnabledMarker = "ms-excel.sheet.macroEnabled.main+xml";
constexpr std::string_view odfManifest = "META-INF/manifest.xml";
constexpr std::string_view odfEncryptionMarker = "encryption-data";

// "EncryptedPackage" in UTF-16LE: each character's code unit, low byte first.
constexpr std::array<char, 32> encryptedPackageName = {
    'E', 0, 'n', 0, 'c', 0, 'r', 0, 'y', 0, 'p', 0, 't', 0, 'e', 0,
    'd', 0, 'P', 0, 'a', 0, 'c', 0, 'k', 0, 'a', 0, 'g', 0, 'e', 0};

bool containsEncryptedPackageName(std::span<const std::uint8_t> bytes) noexcept {
    // glibc's memmem scans for a short needle far faster than a comparison at every offset.
    return memmem(bytes.data(), bytes.size(), encryptedPackageName.data(),
                  encryptedPackageName.size())
        != nullptr;
}

// The head of an input cut short inside the signature (4 to 7 bytes) counts: such a stub of a
// legacy workbook otherwise passed for text.
bool hasCompoundFileSignature(std::span<const std::uint8_t> head) noexcept {
    const std::size_t length = std::min(head.size(), FormatProbe::compoundFileSignature.size());
    return length >= 4
           && std::equal(FormatProbe::compoundFileSignature.begin(),
                         FormatProbe::compoundFileSignature.begin() + length, head.begin());
}

// Searches a source window by window; consecutive windows overlap by the pattern's length less
// one byte, so a name straddling two windows is still found.
bool sourceContainsEncryptedPackageName(const ByteSource &source) {
    const std::int64_t count = source.count();
    const auto overlap = static_cast<std::int64_t>(encryptedPackageName.size()) - 1;
    std::int64_t start = 0;
    while (start < count) {
        const std::int64_t end = std::min(start + FormatProbe::searchWindow, count);
        const bool found = source.withBytes(
            ByteRange{start, end}, containsEncryptedPackageName, "the compound file");
        if (found)
            return true;
        if (end == count)
            return false;
        start = end - overlap;
    }
    return false;
}

std::optional<UnopenableInput> compoundFileVerdict(const ByteSource &source) {
    const std::int64_t headLength =
        std::min<std::int64_t>(source.count(), FormatProbe::compoundFileSignature.size());
    const bool compound = source.withBytes(ByteRange{0, headLength}, hasCompoundFileSignature,
                                           "the file's signature");
    if (!compound)
        return std::nullopt;
    return sourceContainsEncryptedPackageName(source) ? UnopenableInput::encryptedOOXML
                                                      : UnopenableInput::legacyCompoundFile;
}

// The text of one of the small entries a probe looks at, decoded with invalid UTF-8 replaced;
// none when the entry is missing, cannot be read or would inflate past the probe's cap. A
// damaged entry is the package's problem, not the probe's, so every read error means none.
std::optional<std::string> readSmallEntry(const ZipArchive &archive, std::string_view name) {
    const ZipArchive::Entry *entry = archive.find(name);
    if (entry == nullptr || entry->uncompressedSize > FormatProbe::smallEntryLimit)
        return std::nullopt;
    try {
        // Streamed, so that at most one compressed chunk is read beyond what the declared size
        // needs; the inflater never produces more than that size.
        ZipEntryStream stream = archive.openStream(name);
        std::string bytes;
        while (const auto piece = stream.nextPiece())
            bytes += piece->view();
        return repairedUTF8(bytes);
    } catch (const SheetError &) {
        return std::nullopt;
    } catch (const std::bad_alloc &) {
        return std::nullopt;
    }
}

std::optional<SheetFormat> formatOfExtension(std::optional<std::string_view> filename) {
    if (!filename)
        return std::nullopt;
    std::string_view name = *filename;
    if (const auto slash = name.find_last_of('/'); slash != std::string_view::npos)
        name.remove_prefix(slash + 1);
    const auto dot = name.find_last_of('.');
    if (dot == std::string_view::npos)
        return std::nullopt;
    return sheetFormatFromFileExtension(name.substr(dot + 1));
}

// The text test on the source's first 64 KiB, complete when that is the whole source.
bool startsAsText(const ByteSource &source) {
    const std::int64_t count = source.count();
    const std::int64_t sampleLength =
        std::min<std::int64_t>(count, TextEncodingSniffer::textSampleSize);
    return source.withBytes(
        ByteRange{0, sampleLength},
        [&](std::span<const std::uint8_t> sample) {
            return TextEncodingSniffer::looksLikeText(sample, sampleLength == count);
        },
        "the text sample");
}

// The three content tests shared by both detectFormat forms over a source.
std::optional<SheetFormat> detectFormatInSource(const std::shared_ptr<const ByteSource> &source,
                                                std::optional<std::string_view> filename) {
    const std::int64_t count = source->count();
    const bool zip = source->withBytes(ByteRange{0, std::min<std::int64_t>(count, 4)},
                                       Zip::looksLikeZip, "the file's signature");
    if (zip) {
        try {
            return FormatProbe::formatOfArchive(ZipArchive(source));
        } catch (const SheetError &) {
            return std::nullopt;
        }
    }
    if (startsAsText(*source))
        return SheetFormat::csv;
    return formatOfExtension(filename);
}

std::shared_ptr<const ByteSource> sourceOver(const ByteBuffer &bytes) {
    return std::make_shared<DataByteSource>(bytes);
}

std::string lastPathComponent(const std::filesystem::path &location) {
    return location.filename().string();
}

} // namespace

namespace unopenableInput {

std::optional<UnopenableInput> detect(std::span<const std::uint8_t> bytes) noexcept {
    if (!hasCompoundFileSignature(bytes))
        return std::nullopt;
    return containsEncryptedPackageName(bytes) ? UnopenableInput::encryptedOOXML
                                               : UnopenableInput::legacyCompoundFile;
}

std::optional<UnopenableInput> detectInSource(const ByteSource &source) {
    return compoundFileVerdict(source);
}

std::optional<UnopenableInput> detectInArchive(const ZipArchive &archive) {
    if (archive.contains(".iwph"))
        return UnopenableInput::encryptedNumbers;
    const auto manifest = readSmallEntry(archive, odfManifest);
    if (manifest && manifest->find(odfEncryptionMarker) != std::string::npos)
        return UnopenableInput::encryptedODF;
    // A presentation or text document renamed .xlsx was read as a workbook without sheets.
    // Only a content-types part that names another kind's main part and nothing of a
    // spreadsheet counts, so a workbook with sparse content types still opens.
    if (const auto contentTypes = readSmallEntry(archive, "[Content_Types].xml")) {
        const auto mentions = [&](std::string_view marker) {
            return contentTypes->find(marker) != std::string::npos;
        };
        const bool otherMainPart = mentions("presentationml.presentation.main")
                                   || mentions("presentationml.slideshow.main")
                                   || mentions("presentationml.template.main")
                                   || mentions("wordprocessingml.document.main")
                                   || mentions("wordprocessingml.template.main")
                                   || mentions("ms-powerpoint.") || mentions("ms-word.");
        if (otherMainPart && !mentions("spreadsheetml") && !mentions("ms-excel"))
            return UnopenableInput::notASpreadsheet;
        // A binary workbook's package looks like a workbook's until its parts are read.
        if (mentions("ms-excel.sheet.binary.macroEnabled.main")
            && !mentions("spreadsheetml.sheet.main")
            && !mentions("ms-excel.sheet.macroEnabled.main"))
            return UnopenableInput::binaryWorkbook;
    }
    return std::nullopt;
}

} // namespace unopenableInput

std::optional<SheetFormat> FormatProbe::formatOfArchive(const ZipArchive &archive) {
    if (const auto mimetype = readSmallEntry(archive, "mimetype");
        mimetype && trimmedWhiteSpace(*mimetype) == odfSpreadsheetMediaType)
        return SheetFormat::ods;
    if (const auto contentTypes = readSmallEntry(archive, "[Content_Types].xml"))
        return contentTypes->find(macroEnabledMarker) != std::string::npos ? SheetFormat::xlsm
                                                                           : SheetFormat::xlsx;
    if (archive.contains("Index/Document.iwa") || archive.contains("Index.zip"))
        return SheetFormat::numbers;
    return std::nullopt;
}

std::optional<SheetFormat> FormatProbe::detectFormat(const ByteBuffer &bytes,
                                                     std::optional<std::string_view> filename) {
    // The buffer is lent to a source without copying; reading memory cannot fail, so what is
    // caught here is a package that does not open or memory that runs out. Either way this form
    // answers instead of throwing.
    try {
        return detectFormatInSource(sourceOver(bytes), filename);
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

std::optional<SheetFormat> FormatProbe::detectFormat(const std::shared_ptr<const ByteSource> &source,
                                                     std::optional<std::string_view> filename) {
    return detectFormatInSource(source, filename);
}

std::optional<SheetFormat> FormatProbe::detectFormat(const std::filesystem::path &location) {
    if (NumbersBundle::isDirectory(location))
        return NumbersBundle::isBundle(location) ? std::optional(SheetFormat::numbers)
                                                 : std::nullopt;
    const std::string name = lastPathComponent(location);
    return detectFormatInSource(std::make_shared<FileByteSource>(location), name);
}

FormatProbe FormatProbe::probe(const std::shared_ptr<const ByteSource> &source,
                               std::optional<std::string_view> filename, const ZipLimits &limits) {
    if (const auto reason = compoundFileVerdict(*source))
        return unopenable(*reason);

    const std::int64_t count = source->count();
    const bool zip = source->withBytes(ByteRange{0, std::min<std::int64_t>(count, 8)},
                                       Zip::looksLikeZip, "the file's signature");
    if (zip) {
        std::optional<ZipArchive> archive;
        try {
            archive.emplace(source, limits);
        } catch (const SheetError &) {
            return unrecognized();
        } catch (const std::bad_alloc &) {
            return unrecognized();
        }
        const auto format = formatOfArchive(*archive);
        if (!format)
            return unrecognized();
        if (const auto reason = unopenableInput::detectInArchive(*archive))
            return unopenable(*reason);
        return spreadsheet(*format);
    }

    if (startsAsText(*source))
        return spreadsheet(SheetFormat::csv);
    if (const auto format = formatOfExtension(filename))
        return spreadsheet(*format);
    return unrecognized();
}

bool FormatProbe::isEmptyFileRefused(std::optional<std::string_view> filename) {
    if (!filename)
        return false;
    std::string_view name = *filename;
    if (const auto slash = name.find_last_of('/'); slash != std::string_view::npos)
        name.remove_prefix(slash + 1);
    return name.find('.') != std::string_view::npos
           && formatOfExtension(filename) != SheetFormat::csv;
}

FormatProbe FormatProbe::probe(const std::filesystem::path &location) {
    if (NumbersBundle::isDirectory(location))
        return NumbersBundle::isBundle(location) ? spreadsheet(SheetFormat::numbers)
                                                 : unrecognized();
    const std::string name = lastPathComponent(location);
    return probe(std::make_shared<FileByteSource>(location), name);
}

FormatProbe FormatProbe::probe(const ByteBuffer &bytes, std::optional<std::string_view> filename) {
    try {
        return probe(sourceOver(bytes), filename);
    } catch (const std::exception &) {
        return unrecognized();
    }
}

bool NumbersBundle::isDirectory(const std::filesystem::path &location) noexcept {
    std::error_code error;
    return std::filesystem::is_directory(location, error);
}

bool NumbersBundle::isBundle(const std::filesystem::path &location) noexcept {
    std::error_code error;
    if (std::filesystem::is_regular_file(location / "Index.zip", error))
        return true;
    return std::filesystem::is_regular_file(location / "Index" / "Document.iwa", error);
}

} // namespace zedaridev
