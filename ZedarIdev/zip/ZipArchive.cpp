/*
 * Locates the end record from the back of the file, follows it, or the ZIP64 record beside it, to
 * the central directory, and turns the records there into one entry table. The constructor does
 * all the directory checking and publishes the table last; afterwards it is only read. Lookups by
 * name go through `find`, and `require` turns a miss into an error. The three ways of reading then
 * call `dataRange`, which consults the entry's local header because only that header tells where
 * the data begins.
 */
#include "ZedarIdev/zip/ZipArchive.h"

#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/io/DataByteSource.h"
#include "ZedarIdev/io/Deflate.h"
#include "ZedarIdev/support/Hash.h"
#include "ZedarIdev/support/NumberText.h"
#include "ZedarIdev/support/OperationCancellation.h"
#include "ZedarIdev/support/Unicode.h"
#include "ZedarIdev/zip/ZipEntryStream.h"
#include "ZedarIdev/zip/detail/LittleEndian.h"
#include "ZedarIdev/zip/detail/ZipSignatures.h"

#include <algorithm>
#include <deque>
#include <new>
#include <utility>

namespace zedaridev {

namespace {

using detail::centralHeaderSignature;
using detail::endSignature;
using detail::localHeaderSignature;
using detail::readU16;
using detail::readU32;
using detail::readU64;
using detail::zip64EndSignature;
using detail::zip64LocatorSignature;

// These sizes cover the fixed part of each record. Names, extra fields and comments follow it and
// are added from the lengths the record itself gives.
constexpr std::int64_t endRecordSize = 22;
constexpr std::int64_t zip64LocatorSize = 20;
constexpr std::int64_t zip64EndSize = 56;
constexpr std::int64_t centralHeaderSize = 46;
constexpr std::int64_t localHeaderSize = 30;
constexpr std::int64_t firstWindow = 1024;
constexpr std::int64_t widestWindow = 65535 + endRecordSize;

// A 32-bit field holding this value says that the real number is stored in a ZIP64 structure.
constexpr std::uint32_t placeholder32 = 0xFFFFFFFF;
// A 64-bit value with this bit set would turn negative when cast to `std::int64_t`, so such values
// are refused before the cast.
constexpr std::uint64_t topBit = std::uint64_t(1) << 63;

SheetError corrupt(std::string detail) {
    return SheetError::corruptedContainer(std::move(detail));
}

// Position of the end record nearest the end of `window`, if any.
std::optional<std::int64_t> findEndRecord(std::span<const std::uint8_t> window) {
    if (static_cast<std::int64_t>(window.size()) < endRecordSize)
        return std::nullopt;
    // Starting 22 bytes before the end means a match has room for its whole fixed part, so the
    // caller can read its fields without further checks. In a window of 1,024 bytes the first
    // position tried is 1,002.
    for (auto at = static_cast<std::int64_t>(window.size()) - endRecordSize; at >= 0; --at)
        if (readU32(window, static_cast<std::size_t>(at)) == endSignature)
            return at;
    return std::nullopt;
}

// Hashes the characters viewed, not their address, so a caller's view finds a key with equal bytes
// stored elsewhere.
struct TransparentHash {
    std::size_t operator()(std::string_view text) const noexcept {
        return std::hash<std::string_view>{}(text);
    }
};

} // namespace

// Entries live in a deque so that the index's keys, views of their names, stay valid as it grows.
struct ZipArchive::Directory {
    // One entry for each distinct name, in the order the names first appear.
    std::deque<Entry> entries;
    // Maps a name to its position in `entries`.
    std::unordered_map<std::string_view, std::size_t, TransparentHash> index;
    // The same names in the same order as `entries`, copied so that `names()` can return a plain
    // vector by reference.
    std::vector<std::string> names;
};

// Wrapping the buffer in a byte source sends packages in memory through the same checks as any
// other.
ZipArchive::ZipArchive(ByteBuffer data, ZipLimits limits)
    : ZipArchive(std::make_shared<DataByteSource>(std::move(data)), limits) {}

// `source` must not be null, as it is dereferenced at once. A throw from any check leaves no
// archive behind, so an existing archive has passed them all.
ZipArchive::ZipArchive(std::shared_ptr<const ByteSource> source, ZipLimits limits)
    : m_source(std::move(source))
    , m_limits(limits) {
    const ByteSource &src = *m_source;
    const std::int64_t count = src.count();
    // This also guarantees that the window below has room for at least one end record.
    if (count < endRecordSize)
        throw corrupt("file too small");

    // The end record sits in the last 22 bytes plus a comment of up to 65,535 bytes. Most
    // packages have no comment, so the last kilobyte is searched first.
    std::int64_t windowSize = std::min(count, firstWindow);
    ByteBuffer window = src.data({count - windowSize, count});
    std::optional<std::int64_t> endAt = findEndRecord(window.span());
    // When the first window already covered the whole file there is nothing more to search.
    // `windowSize` is updated along with the window because the end record's file position is
    // worked out from it.
    if (!endAt && windowSize < count) {
        windowSize = std::min(count, widestWindow);
        window = src.data({count - windowSize, count});
        endAt = findEndRecord(window.span());
    }
    if (!endAt)
        throw corrupt("end of central directory not found");
    // The search left at least 22 bytes from here on, so the reads at 10, 12 and 16 stay inside
    // the span.
    const auto end = window.span().subspan(static_cast<std::size_t>(*endAt));
    std::uint64_t entryCount = readU16(end, 10);
    std::uint64_t directorySize = readU32(end, 12);
    std::uint64_t directoryOffset = readU32(end, 16);

    // The ZIP64 locator lies just before the end record. It is read from the source, not from
    // the window: with a comment of about 990 bytes the end record is in the first window but
    // its locator is not.
    const std::int64_t endPosition = count - windowSize + *endAt;
    bool zip64 = false;
    // In a 5,000-byte file without a comment, the window starts at 3,976 and the end record at
    // 1,002 within it, giving position 4,978 and a locator at 4,958. An end record before byte 20
    // leaves no room for a locator.
    if (endPosition >= zip64LocatorSize) {
        const ByteBuffer locator = src.data({endPosition - zip64LocatorSize, endPosition});
        // The locator's signature decides whether the package is ZIP64, not the placeholder values
        // in the end record.
        if (readU32(locator.span(), 0) == zip64LocatorSignature) {
            zip64 = true;
            const std::uint64_t recordOffset = readU64(locator.span(), 8);
            // The order matters: once the top bit is clear and the offset is within the file, the
            // cast and the subtraction cannot go wrong.
            if ((recordOffset & topBit) != 0 || recordOffset > static_cast<std::uint64_t>(count)
                || count - static_cast<std::int64_t>(recordOffset) < zip64EndSize)
                throw corrupt("ZIP64 end of central directory lies outside the file");
            const auto at = static_cast<std::int64_t>(recordOffset);
            const ByteBuffer record = src.data({at, at + zip64EndSize});
            if (readU32(record.span(), 0) != zip64EndSignature)
                throw corrupt("bad ZIP64 end of central directory");
            // The 64-bit values replace all three from the end record, including those that were
            // not placeholders.
            entryCount = readU64(record.span(), 32);
            directorySize = readU64(record.span(), 40);
            directoryOffset = readU64(record.span(), 48);
            // Joining the three with OR tests their top bits at once.
            if (((entryCount | directorySize | directoryOffset) & topBit) != 0)
                throw corrupt("ZIP64 central directory value out of range");
        }
    }
    // Without a ZIP64 record these values cannot be taken literally, so a plain package declaring
    // exactly 65,535 entries is refused too.
    if (!zip64
        && (entryCount == 0xFFFF || directorySize == placeholder32
            || directoryOffset == placeholder32))
        throw corrupt("ZIP64 markers without a ZIP64 record");
    // The first test keeps the subtraction from wrapping. In a 5,000-byte file, a directory at
    // 4,000 may take 1,000 bytes but not 1,001.
    if (directoryOffset > static_cast<std::uint64_t>(count)
        || static_cast<std::uint64_t>(count) - directoryOffset < directorySize)
        throw corrupt("corrupt central directory");
    // A negative limit admits no package at all, not even an empty one.
    if (m_limits.maxEntries < 0 || entryCount > static_cast<std::uint64_t>(m_limits.maxEntries))
        throw corrupt("the package declares " + integerText(entryCount)
                      + " entries, above the limit of " + integerText(m_limits.maxEntries));

    // Offset and size are both at most `count` by now, so these casts keep their values.
    const auto directoryStart = static_cast<std::int64_t>(directoryOffset);
    const ByteBuffer directoryBytes =
        src.data({directoryStart, directoryStart + static_cast<std::int64_t>(directorySize)});
    const auto cd = directoryBytes.span();

    auto directory = std::make_shared<Directory>();
    // Every record takes at least 46 bytes, which bounds the reservation whatever the limit.
    const std::uint64_t plausible = std::min<std::uint64_t>(
        entryCount, directorySize / static_cast<std::uint64_t>(centralHeaderSize));
    // A directory of 460 bytes that declares 5,000 entries reserves room for 10; the loop then
    // fails when the records run out.
    directory->index.reserve(static_cast<std::size_t>(plausible));
    directory->names.reserve(static_cast<std::size_t>(plausible));

    // Total declared size of the records accepted so far. It never exceeds `maxExpandedBytes`,
    // which the limit check below relies on.
    std::int64_t expanded = 0;
    std::size_t at = 0;
    for (std::uint64_t index = 0; index < entryCount; ++index) {
        OperationCancellation::check();
        // `at` never passes the end of the directory, because a record longer than what remains is
        // refused before `at` moves. The subtraction therefore cannot wrap.
        const std::size_t remaining = cd.size() - at;
        if (remaining < static_cast<std::size_t>(centralHeaderSize)
            || readU32(cd, at) != centralHeaderSignature)
            throw corrupt("bad central directory entry");
        const auto header = cd.subspan(at);
        const std::size_t nameLength = readU16(header, 28);
        const std::size_t extraLength = readU16(header, 30);
        const std::size_t commentLength = readU16(header, 32);
        // An 11-byte name with no extra field or comment gives 57 bytes, which is also the step to
        // the next record.
        const std::size_t recordLength =
            static_cast<std::size_t>(centralHeaderSize) + nameLength + extraLength + commentLength;
        if (recordLength > remaining)
            throw corrupt("central directory entry runs past the end of the file");

        Entry entry;
        const auto nameBytes =
            header.subspan(static_cast<std::size_t>(centralHeaderSize), nameLength);
        const std::string_view rawName(reinterpret_cast<const char *>(nameBytes.data()),
                                       nameBytes.size());
        entry.name = isValidUTF8(rawName) ? std::string(rawName) : repairedUTF8(rawName);
        entry.method = readU16(header, 10);
        entry.crc32 = readU32(header, 16);
        // Kept from the record rather than taken from `entry.name`, whose length can differ after
        // repair. The layout checks need the stored byte count.
        entry.nameLength = static_cast<std::int64_t>(nameLength);
        std::uint64_t compressed = readU32(header, 20);
        std::uint64_t uncompressed = readU32(header, 24);
        std::uint64_t offset = readU32(header, 42);

        // The extra field is only parsed when a placeholder calls for it.
        if (uncompressed == placeholder32 || compressed == placeholder32
            || offset == placeholder32) {
            auto extra = header.subspan(static_cast<std::size_t>(centralHeaderSize) + nameLength,
                                        extraLength);
            std::optional<std::span<const std::uint8_t>> block;
            // Each block has a 2-byte id, a 2-byte size and then its data. A tail shorter than 4
            // bytes cannot be a block and ends the search.
            while (extra.size() >= 4) {
                const std::uint16_t id = readU16(extra, 0);
                const std::size_t size = readU16(extra, 2);
                if (size > extra.size() - 4)
                    throw corrupt("extra field runs past its entry");
                // Id 1 marks the ZIP64 block; the first one found is used.
                if (id == 1) {
                    block = extra.subspan(4, size);
                    break;
                }
                extra = extra.subspan(4 + size);
            }
            if (!block)
                throw corrupt("ZIP64 placeholder without a ZIP64 extra field");
            // Replaces a placeholder with the next 8 bytes of the block and leaves other fields
            // alone, since the block holds values only for the fields that need them.
            auto take = [&](std::uint64_t &field) {
                if (field != placeholder32)
                    return;
                if (block->size() < 8)
                    throw corrupt("ZIP64 extra field too short");
                field = readU64(*block, 0);
                *block = block->subspan(8);
                if ((field & topBit) != 0)
                    throw corrupt("ZIP64 value out of range");
            };
            // The block stores its values in this order, so the calls must keep it. When only the
            // offset is a placeholder, the first 8 bytes are the offset.
            take(uncompressed);
            take(compressed);
            take(offset);
        }
        entry.compressedSize = static_cast<std::int64_t>(compressed);
        entry.uncompressedSize = static_cast<std::int64_t>(uncompressed);
        entry.localHeaderOffset = static_cast<std::int64_t>(offset);

        // All three values are below 2^63 here; the sums below are written as comparisons
        // against what remains of the file, so hostile values cannot overflow them.
        if (entry.localHeaderOffset > count || count - entry.localHeaderOffset < localHeaderSize)
            throw corrupt("local header offset past the end of the file");
        // What the file has left for name and data. With 1,000 bytes and a header at 900 that is
        // 70, so a 10-byte name allows at most 60 compressed bytes.
        const std::int64_t afterHeader = count - entry.localHeaderOffset - localHeaderSize;
        if (entry.nameLength > afterHeader || entry.compressedSize > afterHeader - entry.nameLength)
            throw corrupt("entry " + entry.name + " runs past the end of the file");
        if (entry.compressedSize == 0 && entry.uncompressedSize != 0)
            throw corrupt("entry " + entry.name + " declares data with no compressed bytes");
        // Smaller entries skip the ratio test. The division drops the fraction: under a limit of
        // 100, 100 bytes may declare 10,099 (ratio 100) but not 10,100 (ratio 101).
        if (entry.compressedSize != 0 && entry.uncompressedSize >= m_limits.ratioFloor) {
            const std::int64_t ratio = entry.uncompressedSize / entry.compressedSize;
            if (ratio > m_limits.maxCompressionRatio)
                throw corrupt("entry " + entry.name + " claims to expand " + integerText(ratio)
                              + "-fold, above the limit of "
                              + integerText(m_limits.maxCompressionRatio));
        }
        // Comparing with what is left of the limit avoids an overflowing sum. Records that repeat
        // a name count here each time.
        if (m_limits.maxExpandedBytes < 0
            || entry.uncompressedSize > m_limits.maxExpandedBytes - expanded)
            throw corrupt("the package would expand to more than "
                          + integerText(m_limits.maxExpandedBytes) + " bytes");
        expanded += entry.uncompressedSize;

        // The lookup uses the repaired name, so two records whose raw names differ can still meet
        // here.
        if (const auto found = directory->index.find(entry.name); found != directory->index.end()) {
            // The later record wins. Its name is equal, so the stored one (which the index key
            // views) stays and the other fields are taken over.
            Entry &slot = directory->entries[found->second];
            slot.method = entry.method;
            slot.crc32 = entry.crc32;
            slot.compressedSize = entry.compressedSize;
            slot.uncompressedSize = entry.uncompressedSize;
            slot.localHeaderOffset = entry.localHeaderOffset;
            slot.nameLength = entry.nameLength;
        } else {
            // The name must be copied before the next line moves the entry away.
            directory->names.push_back(entry.name);
            directory->entries.push_back(std::move(entry));
            const Entry &stored = directory->entries.back();
            // The key has to view the stored name, because the local `entry` ends with this
            // iteration.
            directory->index.emplace(stored.name, directory->entries.size() - 1);
        }
        at += recordLength;
    }

    // No two entries may share bytes: overlapping entries are how the smallest ZIP bombs
    // multiply their data.
    std::vector<const Entry *> byOffset;
    // Pointers into the deque are fine here, as no more entries are added.
    byOffset.reserve(directory->entries.size());
    for (const Entry &entry : directory->entries)
        byOffset.push_back(&entry);
    // Once sorted by offset, comparing neighbours is enough: if each entry starts at or after the
    // end of the one before, no pair overlaps.
    std::stable_sort(byOffset.begin(), byOffset.end(), [](const Entry *a, const Entry *b) {
        return a->localHeaderOffset < b->localHeaderOffset;
    });
    for (std::size_t i = 1; i < byOffset.size(); ++i) {
        const Entry &first = *byOffset[i - 1];
        const Entry &second = *byOffset[i];
        // Bounded by the file's length (checked above), so the sum cannot overflow.
        const std::int64_t firstEnd =
            first.localHeaderOffset + localHeaderSize + first.nameLength + first.compressedSize;
        // An entry at 0 with an 11-byte name and 100 compressed bytes ends at 141, so the next may
        // start at 141 but not at 140.
        if (second.localHeaderOffset < firstEnd)
            throw corrupt("entries " + first.name + " and " + second.name + " overlap");
    }
    m_directory = std::move(directory);
}

bool ZipArchive::contains(std::string_view name) const {
    return find(name) != nullptr;
}

// The pointer leads into the shared table and stays valid while this archive or a copy of it keeps
// that table.
const ZipArchive::Entry *ZipArchive::find(std::string_view name) const {
    const auto found = m_directory->index.find(name);
    return found == m_directory->index.end() ? nullptr : &m_directory->entries[found->second];
}

const std::vector<std::string> &ZipArchive::names() const noexcept {
    return m_directory->names;
}

const ZipArchive::Entry &ZipArchive::require(std::string_view name) const {
    if (const Entry *entry = find(name))
        return *entry;
    throw corrupt("missing part " + std::string(name));
}

// The name and extra lengths come from the local header, since its extra field may differ from the
// directory's. An offset of 100 with an 11-byte name and 28 extra bytes puts the data at 169; 50
// compressed bytes then give the range 169 to 219.
ByteRange ZipArchive::dataRange(const Entry &entry) const {
    const std::int64_t count = m_source->count();
    const std::int64_t offset = entry.localHeaderOffset;
    // Checked again because this method is public and accepts an entry that did not come from the
    // table.
    if (offset < 0 || offset > count || count - offset < localHeaderSize)
        throw corrupt("local header of " + entry.name + " lies outside the file");
    const ByteBuffer header =
        m_source->data({offset, offset + localHeaderSize}, "local header of " + entry.name);
    if (readU32(header.span(), 0) != localHeaderSignature)
        throw corrupt("bad local header for " + entry.name);
    const std::int64_t fields =
        readU16(header.span(), 26) + std::int64_t(readU16(header.span(), 28));
    if (fields > count - offset - localHeaderSize)
        throw corrupt("truncated local header for " + entry.name);
    const std::int64_t dataStart = offset + localHeaderSize + fields;
    if (entry.compressedSize < 0 || entry.compressedSize > count - dataStart)
        throw corrupt("truncated data for " + entry.name);
    return {dataStart, dataStart + entry.compressedSize};
}

ByteBuffer ZipArchive::read(std::string_view name) const {
    OperationCancellation::check();
    const Entry &entry = require(name);
    // Tested on the declared size before any of the entry's bytes are read.
    if (entry.uncompressedSize > m_limits.maxWholeReadBytes)
        throw SheetError::unsupportedFeature(
            "reading " + entry.name + " whole: it declares " + integerText(entry.uncompressedSize)
            + " bytes, above the limit of " + integerText(m_limits.maxWholeReadBytes)
            + " for a whole read \u2014 read it as a stream");
    const ByteRange range = dataRange(entry);
    try {
        switch (entry.method) {
        case 8:
            return m_source->withBytes(range, [&](std::span<const std::uint8_t> bytes) {
                return Deflate::inflateBytes(bytes, entry.uncompressedSize);
            });
        case 0:
            // Stored bytes are the contents themselves, so the sizes must agree. Equality also
            // makes the limit tested above hold for the bytes returned here.
            if (entry.compressedSize != entry.uncompressedSize)
                throw corrupt("stored entry " + entry.name + " declares two different sizes");
            return m_source->data(range);
        default:
            throw corrupt("unsupported compression method " + integerText(entry.method) + " for "
                          + entry.name);
        }
    } catch (const std::bad_alloc &) {
        throw SheetError::ioFailure("not enough memory to read " + entry.name + " whole ("
                                    + integerText(entry.uncompressedSize)
                                    + " bytes) \u2014 read it as a stream");
    }
}

// Nothing is inflated here, and the whole-read limit is not consulted.
ZipArchive::CompressedEntry ZipArchive::compressedEntry(std::string_view name) const {
    const Entry &entry = require(name);
    if (entry.method != 0 && entry.method != 8)
        throw corrupt("unsupported compression method " + integerText(entry.method) + " for "
                      + entry.name);
    return {m_source->data(dataRange(entry)), entry};
}

// The stream receives its own copy of the archive, which keeps the source and the table alive even
// if this object goes first.
ZipEntryStream ZipArchive::openStream(std::string_view name) const {
    const Entry &entry = require(name);
    return ZipEntryStream(*this, entry, dataRange(entry));
}

bool Zip::looksLikeZip(std::span<const std::uint8_t> bytes) noexcept {
    // The length test must come first, as the signature read needs 4 bytes.
    return bytes.size() >= 4 && readU32(bytes, 0) == localHeaderSignature;
}

// `m_bytes` is declared before `m_archive`, so it is copied from `data` before the move. Swapping
// the members would copy from a buffer already moved from.
ZipInspection::ZipInspection(ByteBuffer data)
    : m_bytes(data)
    , m_archive(std::move(data)) {}

bool ZipInspection::looksLikeZip() const noexcept {
    return Zip::looksLikeZip(m_bytes.span());
}

std::optional<ByteBuffer> ZipInspection::data(std::string_view name) const {
    try {
        return m_archive.read(name);
    } catch (const SheetError &) {
        return std::nullopt;
    }
}

} // namespace zedaridev

// Hashes the same fields that the defaulted `==` compares, so equal entries have equal hashes. A
// field left out of the comparison must not be added here.
std::size_t std::hash<zedaridev::ZipArchive::Entry>::operator()(
    const zedaridev::ZipArchive::Entry &entry) const noexcept {
    return zedaridev::Hasher()
        .add(entry.name)
        .add(entry.method)
        .add(entry.crc32)
        .add(entry.compressedSize)
        .add(entry.uncompressedSize)
        .add(entry.localHeaderOffset)
        .add(entry.nameLength)
        .value();
}
