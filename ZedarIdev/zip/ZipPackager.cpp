/*
 * Serializes ZIP records into byte vectors, appends them to the output and keeps one `Entry` per
 * finished entry for the central directory. Whole entries and deferred streamed ones meet in
 * `writeEntry`; the other streamed path writes a header with zero sizes and patches it once the
 * compressor knows the totals. A set `m_currentName` marks an open streamed entry and blocks whole
 * entries, another begin and `finish`, while `m_deflater` tells whether that entry still takes
 * bytes. Record offsets come from the output's `count`, read before the record is written.
 */
#include "ZedarIdev/zip/ZipPackager.h"

#include "ZedarIdev/io/BlockDeflater.h"
#include "ZedarIdev/io/CRC32.h"
#include "ZedarIdev/io/Deflate.h"
#include "ZedarIdev/support/OperationCancellation.h"
#include "ZedarIdev/support/ThreadPool.h"
#include "ZedarIdev/zip/detail/ZipSignatures.h"

#include <stdexcept>

namespace zedaridev {
namespace {

using detail::centralHeaderSignature;
using detail::endSignature;
using detail::localHeaderSignature;
using detail::zip64EndSignature;
using detail::zip64LocatorSignature;

constexpr std::uint16_t utf8NameFlag = 0x0800;
// Version needed to extract, in tenths: 4.5 for ZIP64 fields, 2.0 for plain deflated entries.
constexpr std::uint16_t zip64Version = 45;
constexpr std::uint16_t plainVersion = 20;
constexpr std::uint16_t methodStored = 0;
constexpr std::uint16_t methodDeflated = 8;
constexpr std::uint32_t marker32 = 0xFFFFFFFF;
constexpr std::size_t smallestDeflatedSize = 65; // 64 bytes and less are always stored

// The all-ones value is itself the marker for "see the ZIP64 field", so 4,294,967,294 is the
// largest value a 32-bit field can hold directly.
bool needsZip64(std::uint64_t value) noexcept {
    return value >= 0xFFFFFFFF;
}

/// Little-endian header fields appended to a byte vector.
class HeaderBytes {
public:
    HeaderBytes &u16(std::uint16_t value) {
        m_bytes.push_back(static_cast<std::uint8_t>(value));
        m_bytes.push_back(static_cast<std::uint8_t>(value >> 8));
        return *this;
    }
    // Low half first, each half low byte first: 0x04034b50 comes out as 50 4b 03 04.
    HeaderBytes &u32(std::uint32_t value) {
        u16(static_cast<std::uint16_t>(value));
        return u16(static_cast<std::uint16_t>(value >> 16));
    }
    HeaderBytes &u64(std::uint64_t value) {
        u32(static_cast<std::uint32_t>(value));
        return u32(static_cast<std::uint32_t>(value >> 32));
    }
    HeaderBytes &bytes(std::string_view text) {
        m_bytes.insert(m_bytes.end(), text.begin(), text.end());
        return *this;
    }
    void reserve(std::size_t size) { m_bytes.reserve(size); }
    // A view of the vector's storage, which a later append may move, so a record is completed
    // before its span is passed on.
    std::span<const std::uint8_t> span() const noexcept { return m_bytes; }
    std::size_t size() const noexcept { return m_bytes.size(); }

private:
    std::vector<std::uint8_t> m_bytes;
};

std::uint16_t nameLength(std::string_view name) {
    // Entry names come from the library's own part names; one this long is a caller error
    // that would otherwise corrupt every header after it.
    if (name.size() > 0xFFFF)
        throw std::invalid_argument("a ZIP entry name is longer than 65535 bytes");
    return static_cast<std::uint16_t>(name.size());
}

} // namespace

ZipPackager::ZipPackager(ZipOutput &output)
    : m_output(output) {}

// Defined here because `BlockDeflater` is only forward-declared in the header. `m_deflater` is the
// last member and so is destroyed first, while the buffer its output callback may write to still
// exists.
ZipPackager::~ZipPackager() = default;

// Tests the name, not the compressor: after `dropEncoder` the entry still counts as open, so a
// package with a failed entry cannot be finished.
void ZipPackager::requireNoStreamedEntry(const char *operation) const {
    if (m_currentName)
        throw std::logic_error(std::string(operation) + " while a streamed ZIP entry is open");
}

void ZipPackager::addEntry(std::string_view name, std::span<const std::uint8_t> data,
                           bool storeOnly) {
    OperationCancellation::check();
    requireNoStreamedEntry("addEntry");
    // Taken over the uncompressed bytes, so it holds whichever method is chosen below.
    const std::uint32_t crc = CRC32::checksum(data);
    if (!storeOnly && data.size() >= smallestDeflatedSize) {
        // An empty result or one that saves nothing falls through to storing: 100 bytes that
        // deflate to 100 are stored, 99 would be kept deflated.
        if (const auto deflated = Deflate::deflate(data);
            deflated && deflated->size() < data.size()) {
            writeEntry(name, deflated->span(), methodDeflated, crc, data.size());
            return;
        }
    }
    writeEntry(name, data, methodStored, crc, data.size());
}

void ZipPackager::writeEntry(std::string_view name, std::span<const std::uint8_t> payload,
                             std::uint16_t method, std::uint32_t crc,
                             std::uint64_t uncompressedSize) {
    requireNoStreamedEntry("writeEntry");
    const std::uint16_t length = nameLength(name);
    const std::uint64_t offset = m_output.count();
    // Two separate decisions: this one puts markers in the 32-bit size fields, while `zip64` adds
    // the extra field and raises the version. With `m_forceZip64` alone, a small entry has its
    // real sizes in both places.
    const bool sizesNeedZip64 = needsZip64(payload.size()) || needsZip64(uncompressedSize);
    const bool zip64 = m_forceZip64 || sizesNeedZip64;

    HeaderBytes header;
    // 30 fixed bytes, the name, and at most 20 for the ZIP64 field: a 4-byte id and length, then
    // two 8-byte sizes.
    header.reserve(30 + length + 20);
    header.u32(localHeaderSignature)
        .u16(zip64 ? zip64Version : plainVersion)
        .u16(utf8NameFlag)
        .u16(method)
        .u16(dosTime)
        .u16(dosDate)
        .u32(crc)
        .u32(sizesNeedZip64 ? marker32 : static_cast<std::uint32_t>(payload.size()))
        .u32(sizesNeedZip64 ? marker32 : static_cast<std::uint32_t>(uncompressedSize))
        .u16(length)
        .u16(zip64 ? 20 : 0)
        .bytes(name);
    if (zip64)
        header.u16(1).u16(16).u64(uncompressedSize).u64(payload.size());
    m_output.write(header.span());
    m_output.write(payload);
    // Recorded only after both writes succeed, so a failed write leaves no directory record for
    // the entry.
    m_entries.push_back(
        {std::string(name), method, crc, payload.size(), uncompressedSize, offset, zip64});
}

void ZipPackager::beginStreamedEntry(std::string_view name) {
    OperationCancellation::check();
    requireNoStreamedEntry("beginStreamedEntry");
    const std::uint16_t length = nameLength(name);
    const std::uint64_t offset = m_output.count();
    ThreadPool &pool = m_pool ? *m_pool : ThreadPool::shared();

    // The callback chosen below fixes where this entry's bytes go, and `endStreamedEntry` reads
    // the flag again, so the flag must not change while the entry is open.
    m_deferred.clear();
    BlockDeflater::Output output;
    if (m_deferStreamedHeaders)
        output = [this](std::span<const std::uint8_t> bytes) { m_deferred.write(bytes); };
    else
        output = [this](std::span<const std::uint8_t> bytes) { m_output.write(bytes); };
    // Created before the header is written, so a failure here leaves the output untouched.
    auto deflater = std::make_unique<BlockDeflater>(pool, std::move(output));

    if (!m_deferStreamedHeaders) {
        HeaderBytes header;
        header.reserve(30 + length + 20);
        // CRC and sizes are zero placeholders. The ZIP64 field is reserved at once because
        // patching can overwrite bytes but not insert them, and the final sizes are unknown here.
        header.u32(localHeaderSignature)
            .u16(zip64Version)
            .u16(utf8NameFlag)
            .u16(methodDeflated)
            .u16(dosTime)
            .u16(dosDate)
            .u32(0)
            .u32(0)
            .u32(0)
            .u16(length)
            .u16(20)
            .bytes(name)
            .u16(1)
            .u16(16)
            .u64(0)
            .u64(0);
        m_output.write(header.span());
    }

    // The entry becomes open only now; if anything above throws, the packager is still free for
    // other entries.
    m_currentName = std::string(name);
    m_currentOffset = offset;
    m_deflater = std::move(deflater);
}

void ZipPackager::writeStreamed(std::span<const std::uint8_t> bytes) {
    try {
        // Inside the `try`, so that a cancellation also drops the compressor.
        OperationCancellation::check();
        if (!m_currentName || !m_deflater || bytes.empty())
            return;
        m_deflater->write(bytes);
    } catch (...) {
        // A failed entry leaves no compression job behind and takes no more bytes.
        dropEncoder();
        throw;
    }
}

void ZipPackager::writeStreamedText(std::string_view text) {
    writeStreamed({reinterpret_cast<const std::uint8_t *>(text.data()), text.size()});
}

void ZipPackager::endStreamedEntry() {
    if (!m_currentName || !m_deflater)
        return;
    try {
        m_deflater->finish();
    } catch (...) {
        dropEncoder();
        throw;
    }
    // Leaves `m_deflater` empty; the compressor itself lives on to the end of this function, as
    // its totals are read next.
    const std::unique_ptr<BlockDeflater> deflater = std::move(m_deflater);
    const std::uint32_t crc = deflater->crc();
    const std::uint64_t uncompressed = deflater->uncompressedSize();
    const std::uint64_t compressed = deflater->compressedSize();

    if (m_deferStreamedHeaders) {
        const std::string name = std::move(*m_currentName);
        // `writeEntry` refuses to run while a name is set, so the entry is closed first. It reads
        // the offset afresh, which is still right because nothing of this entry has reached the
        // output.
        m_currentName.reset();
        const ByteBuffer payload = m_deferred.take();
        writeEntry(name, payload.span(), methodDeflated, crc, uncompressed);
        return;
    }

    const bool sizesNeedZip64 = needsZip64(compressed) || needsZip64(uncompressed);
    HeaderBytes sizes;
    sizes.u32(crc)
        .u32(sizesNeedZip64 ? marker32 : static_cast<std::uint32_t>(compressed))
        .u32(sizesNeedZip64 ? marker32 : static_cast<std::uint32_t>(uncompressed));
    // The CRC sits 14 bytes into the local header, after the signature and five 16-bit fields,
    // with the two sizes right behind it.
    m_output.patch(m_currentOffset + 14, sizes.span());
    HeaderBytes extra;
    extra.u64(uncompressed).u64(compressed);
    // Skips the fixed header, the name and the extra field's id and length. For a 5-byte name at
    // offset 100 the sizes start at 139. The name's length is needed here, so the name is moved
    // out only afterwards.
    m_output.patch(m_currentOffset + 30 + m_currentName->size() + 4, extra.span());

    m_entries.push_back({std::move(*m_currentName), methodDeflated, crc, compressed, uncompressed,
                         m_currentOffset, true});
    m_currentName.reset();
}

// Clears the deferred bytes only once the compressor that writes to them is gone. A header or data
// already in the output stays there, and `m_currentName` stays set.
void ZipPackager::dropEncoder() noexcept {
    if (m_deflater)
        m_deflater->abandon();
    m_deflater.reset();
    m_deferred.clear();
}

bool ZipPackager::endNeedsZip64(bool forceZip64, std::uint64_t entryCount,
                                std::uint64_t directoryOffset, std::uint64_t directorySize,
                                bool anyEntryZip64) noexcept {
    // A count of 65,535 already needs ZIP64, since 0xFFFF is the marker in the 16-bit count
    // fields.
    return forceZip64 || entryCount > 65'534 || needsZip64(directoryOffset)
           || needsZip64(directorySize) || anyEntryZip64;
}

void ZipPackager::finish() {
    OperationCancellation::check();
    requireNoStreamedEntry("finish");
    const std::uint64_t directoryOffset = m_output.count();

    std::size_t directoryCapacity = 0;
    for (const Entry &entry : m_entries)
        directoryCapacity += 46 + entry.name.size() + 28;
    HeaderBytes directory;
    directory.reserve(directoryCapacity);
    bool anyEntryZip64 = false;
    for (const Entry &entry : m_entries) {
        // Decided anew, independently of the local header: a small entry starting beyond 4 GiB
        // needs ZIP64 only here, for its offset, while a small streamed entry with a reserved
        // local field gets a plain record.
        const bool zip64 = m_forceZip64 || needsZip64(entry.compressedSize)
                           || needsZip64(entry.uncompressedSize) || needsZip64(entry.offset);
        anyEntryZip64 = anyEntryZip64 || zip64;
        const std::uint16_t version = zip64 ? zip64Version : plainVersion;
        directory.u32(centralHeaderSignature)
            .u16(version)
            .u16(version)
            .u16(utf8NameFlag)
            .u16(entry.method)
            .u16(dosTime)
            .u16(dosDate)
            .u32(entry.crc)
            .u32(zip64 ? marker32 : static_cast<std::uint32_t>(entry.compressedSize))
            .u32(zip64 ? marker32 : static_cast<std::uint32_t>(entry.uncompressedSize))
            .u16(static_cast<std::uint16_t>(entry.name.size()))
            .u16(zip64 ? 28 : 0)
            .u16(0) // comment length
            .u16(0) // disk number
            .u16(0) // internal attributes
            .u32(0) // external attributes
            .u32(zip64 ? marker32 : static_cast<std::uint32_t>(entry.offset))
            .bytes(entry.name);
        // All three 32-bit fields hold markers in this case, so the field carries all three
        // values, in this fixed order: 4 + 24 = 28 bytes.
        if (zip64)
            directory.u16(1)
                .u16(24)
                .u64(entry.uncompressedSize)
                .u64(entry.compressedSize)
                .u64(entry.offset);
    }
    m_output.write(directory.span());
    const std::uint64_t directorySize = directory.size();
    const std::uint64_t entryCount = m_entries.size();
    const bool zip64 =
        endNeedsZip64(m_forceZip64, entryCount, directoryOffset, directorySize, anyEntryZip64);

    HeaderBytes end;
    if (zip64) {
        const std::uint64_t recordOffset = m_output.count();
        // The record's length field leaves out the signature and itself: 56 - 12 = 44. The locator
        // that follows points back to the record, and its final 1 is the number of disks.
        end.u32(zip64EndSignature)
            .u64(44)
            .u16(zip64Version)
            .u16(zip64Version)
            .u32(0)
            .u32(0)
            .u64(entryCount)
            .u64(entryCount)
            .u64(directorySize)
            .u64(directoryOffset);
        end.u32(zip64LocatorSignature).u32(0).u64(recordOffset).u32(1);
    }
    const std::uint16_t count16 =
        entryCount < 0xFFFF ? static_cast<std::uint16_t>(entryCount) : std::uint16_t{0xFFFF};
    // Written in both cases, and last. Size and offset become markers independently, so a forced
    // ZIP64 package that is small keeps its real values here. A package without entries that is
    // not forced consists of this 22-byte record alone.
    end.u32(endSignature)
        .u16(0)
        .u16(0)
        .u16(count16)
        .u16(count16)
        .u32(needsZip64(directorySize) ? marker32 : static_cast<std::uint32_t>(directorySize))
        .u32(needsZip64(directoryOffset) ? marker32 : static_cast<std::uint32_t>(directoryOffset))
        .u16(0);
    m_output.write(end.span());
}

} // namespace zedaridev
