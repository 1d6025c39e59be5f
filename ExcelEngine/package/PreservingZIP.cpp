#include "ExcelEngine/package/PreservingZIP.h"

#include "ExcelEngine/ExcelError.h"
#include "ZedarIdev/io/BlockDeflater.h"
#include "ZedarIdev/io/CRC32.h"
#include "ZedarIdev/support/HugePages.h"
#include "ZedarIdev/support/ThreadPool.h"
#include "ZedarIdev/support/Unicode.h"

#include <isa-l/igzip_lib.h>
#include <libdeflate.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <unordered_map>
#include <utility>


namespace excelengine {

using zedaridev::ByteBuffer;
using zedaridev::uninitializedBytes;

struct PreservingZIP::NameIndex {
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view key) const noexcept {
            return std::hash<std::string_view>{}(key);
        }
    };
    std::unordered_map<std::string, std::size_t, Hash, std::equal_to<>> positions;
};

namespace {

// Beyond `maxPartSize` a part, and beyond `maxPackageSize` all parts together, may expand to at
// most this many times the bytes stored for them: what a real deflated sheet needs, while an
// archive of a few bytes still claims no more than the fixed sizes. The document's model reads
// allow the same ratio and the same total.
constexpr std::uint64_t maxExpansionRatio = 1'000;
constexpr std::uint64_t maxExpandedPackageSize = std::uint64_t(16) << 30;
// A replaced or added part is limited only by what an entry without ZIP64 can hold: its size
// is known, and it is deflated as it is written, never expanded from a claim.
constexpr std::uint64_t maxReplacedPartSize = 0xFFFFFFFF;

constexpr std::uint32_t localSignature = 0x04034B50;
constexpr std::uint32_t centralSignature = 0x02014B50;
constexpr std::uint32_t endSignature = 0x06054B50;
constexpr std::size_t localFixedSize = 30;
constexpr std::size_t centralFixedSize = 46;
constexpr std::size_t endFixedSize = 22;
constexpr std::size_t longestComment = 0xFFFF;
// Flag bit 3: CRC and sizes follow the data in a descriptor instead of the local header.
constexpr std::uint16_t dataDescriptorFlag = 0x0008;
constexpr std::uint16_t utf8NameFlag = 0x0800;
constexpr std::uint16_t addedEntryVersion = 20;
constexpr std::uint64_t largest32 = 0xFFFFFFFF;
// DEFLATE expands at most 1032-fold (a 258-byte match in two bits), so a claim beyond that
// cannot be met and is refused before its buffer is allocated.
constexpr std::uint64_t largestExpansion = 1032;

std::uint16_t get16(const std::uint8_t *at) noexcept {
    return static_cast<std::uint16_t>(at[0] | (at[1] << 8));
}
std::uint32_t get32(const std::uint8_t *at) noexcept {
    return static_cast<std::uint32_t>(get16(at))
           | (static_cast<std::uint32_t>(get16(at + 2)) << 16);
}
void put16(std::uint8_t *at, std::uint16_t value) noexcept {
    at[0] = static_cast<std::uint8_t>(value & 0xFF);
    at[1] = static_cast<std::uint8_t>(value >> 8);
}
void put32(std::uint8_t *at, std::uint32_t value) noexcept {
    put16(at, static_cast<std::uint16_t>(value & 0xFFFF));
    put16(at + 2, static_cast<std::uint16_t>(value >> 16));
}

[[noreturn]] void fail(std::string sentence) {
    throw ExcelError::invalidPackage(std::move(sentence));
}
[[noreturn]] void failNamed(std::string_view start, std::string_view name) {
    std::string sentence(start);
    sentence += name;
    sentence += '.';
    fail(std::move(sentence));
}

bool isASCII(std::string_view text) noexcept {
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

// The key names are compared by: their NFC form (ASCII text is its own).
std::string canonicalKey(std::string_view name) {
    return isASCII(name) ? std::string(name) : zedaridev::nfcNormalized(name);
}

// A name a package may hold: no leading "/" and no ".." segment (empty segments, as in "a//b",
// are ignored).
bool isSafePartName(std::string_view name) noexcept {
    if (!name.empty() && name.front() == '/')
        return false;
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find('/', start);
        if (end == std::string_view::npos)
            end = name.size();
        if (name.substr(start, end - start) == "..")
            return false;
        start = end + 1;
    }
    return true;
}

struct DecompressorDeleter {
    void operator()(libdeflate_decompressor *decompressor) const {
        libdeflate_free_decompressor(decompressor);
    }
};

// Inflates a whole raw DEFLATE stream in one call into a buffer of exactly `expandedSize`
// bytes. The stream must end, consume every stored byte and produce exactly the declared size;
// this holds for an empty part too, whose stored bytes must still be a complete stream.
ByteBuffer inflatePart(const ByteBuffer &compressed, std::uint64_t expandedSize,
                       std::string_view name) {
    if (expandedSize / largestExpansion > compressed.size())
        failNamed("Invalid compressed ZIP part ", name);
    // One decompressor per thread, kept for the thread's life: making one clears some
    // tens of kilobytes of tables, which cost as much as inflating a small image, and a
    // sheet's pictures are read one part after another. A decompressor holds no state from
    // one stream to the next, and a thread's own is never shared.
    thread_local const std::unique_ptr<libdeflate_decompressor, DecompressorDeleter>
        decompressor(libdeflate_alloc_decompressor());
    if (!decompressor)
        fail("Cannot initialize ZIP decompression.");
    const std::size_t capacity = expandedSize == 0 ? 1 : static_cast<std::size_t>(expandedSize);
    auto [owner, output] = uninitializedBytes(capacity);
    std::size_t consumed = 0;
    std::size_t produced = 0;
    const libdeflate_result result =
        libdeflate_deflate_decompress_ex(decompressor.get(), compressed.data(), compressed.size(),
                                         output, capacity, &consumed, &produced);
    if (result != LIBDEFLATE_SUCCESS || produced != expandedSize || consumed != compressed.size())
        failNamed("Invalid compressed ZIP part ", name);
    return ByteBuffer(std::move(owner), output, produced);
}

// The bytes a package is written into: mapped pages, of which only those written become
// resident, so room for the most that a deflated part can take costs nothing until used. It
// grows, moving without a copy, should a part take more.
class ArchiveOutput {
public:
    explicit ArchiveOutput(std::size_t capacity)
        : m_data(zedaridev::mapPages(capacity))
        , m_capacity(capacity) {}
    ~ArchiveOutput() { zedaridev::unmapPages(m_data, m_capacity); }
    ArchiveOutput(const ArchiveOutput &) = delete;
    ArchiveOutput &operator=(const ArchiveOutput &) = delete;

    std::size_t size() const noexcept { return m_size; }
    /// The byte at `offset`; valid until the next `append`.
    std::uint8_t *at(std::size_t offset) const noexcept { return m_data + offset; }

    void append(std::span<const std::uint8_t> bytes) {
        if (bytes.empty())
            return;
        if (bytes.size() > m_capacity - m_size) {
            const std::size_t capacity = std::max(m_size + bytes.size(), 2 * m_capacity);
            m_data = zedaridev::remapPages(m_data, m_capacity, capacity);
            m_capacity = capacity;
        }
        std::memcpy(m_data + m_size, bytes.data(), bytes.size());
        m_size += bytes.size();
    }

    /// The bytes written, in a buffer that unmaps them when its last slice goes; the pages past
    /// them are given back first.
    ByteBuffer release() {
        const std::size_t length = std::max<std::size_t>(m_size, 1);
        m_data = zedaridev::remapPages(m_data, m_capacity, length);
        m_capacity = length;
        std::uint8_t *data = std::exchange(m_data, nullptr);
        std::shared_ptr<void> owner(data, [length](void *p) {
            zedaridev::unmapPages(static_cast<std::uint8_t *>(p), length);
        });
        return ByteBuffer(std::move(owner), data, m_size);
    }

private:
    std::uint8_t *m_data;
    std::size_t m_capacity;
    std::size_t m_size = 0;
};

// The most a part of `length` bytes can take deflated: stored blocks at worst, 5 bytes of
// header for each 65,535 bytes, and the flush marks of the deflater's blocks.
std::uint64_t deflatedBound(std::uint64_t length) noexcept {
    return length + length / 4096 + 1024;
}
// Address space asked for at once; a larger archive grows into more.
constexpr std::uint64_t largestBound = std::uint64_t(1) << 33;

struct DeflatedRun {
    std::uint32_t crc = 0;
    std::uint64_t compressed = 0;
    std::uint64_t expanded = 0;
};

// Deflates the content at the end of the output while it is written, run by run, on the
// shared pool: the part is never held whole, neither expanded nor compressed.
DeflatedRun deflateInto(const PartContent &content, ArchiveOutput &output) {
    zedaridev::BlockDeflater deflater(
        zedaridev::ThreadPool::shared(),
        [&output](std::span<const std::uint8_t> bytes) { output.append(bytes); });
    content.visitRuns([&](std::span<const std::uint8_t> run) { deflater.write(run); });
    deflater.finish();
    if (deflater.uncompressedSize() != content.length())
        fail("The edited part changed while it was written.");
    return {deflater.crc(), deflater.compressedSize(), deflater.uncompressedSize()};
}

// Deflate needs version 2.0 of the format.
constexpr std::uint16_t deflateVersion = 20;
void raiseVersionNeeded(std::uint8_t *at) noexcept {
    // The high byte names the host system; only the version in the low byte is compared.
    if ((get16(at) & 0xFF) < deflateVersion)
        put16(at, static_cast<std::uint16_t>((get16(at) & 0xFF00) | deflateVersion));
}

} // namespace

PreservingZIP::PreservingZIP(ByteBuffer bytes) {
    const std::uint8_t *const data = bytes.data();
    const std::uint64_t length = bytes.size();
    if (length < endFixedSize)
        fail("The ZIP directory is missing.");

    // The end record is the last candidate whose comment reaches exactly the end of the buffer.
    std::optional<std::uint64_t> endAt;
    const std::uint64_t lowest =
        length > endFixedSize + longestComment ? length - endFixedSize - longestComment : 0;
    for (std::uint64_t at = length - endFixedSize;; --at) {
        if (get32(data + at) == endSignature
            && at + endFixedSize + get16(data + at + 20) == length) {
            endAt = at;
            break;
        }
        if (at == lowest)
            break;
    }
    if (!endAt)
        fail("The ZIP directory is missing.");
    const std::uint8_t *end = data + *endAt;
    const std::uint16_t entryCount = get16(end + 10);
    const std::uint32_t directoryOffset = get32(end + 16);
    if (get16(end + 4) != 0 || get16(end + 6) != 0 || get16(end + 8) != entryCount
        || entryCount == 0xFFFF || directoryOffset == largest32)
        fail("Split and ZIP64 packages are not supported.");
    m_comment = bytes.slice(*endAt + endFixedSize);

    const std::uint64_t directoryEnd = std::uint64_t(directoryOffset) + get32(end + 12);
    if (directoryEnd > *endAt)
        fail("Invalid ZIP directory bounds.");

    auto index = std::make_shared<NameIndex>();
    index->positions.reserve(entryCount);
    std::vector<std::shared_ptr<const Entry>> entries;
    entries.reserve(entryCount);
    std::uint64_t totalExpanded = 0;
    std::uint64_t totalStored = 0;
    std::uint64_t at = directoryOffset;
    for (std::size_t i = 0; i < entryCount; ++i) {
        // The directory lies before the end record, so every read below stays in the buffer.
        if (at + centralFixedSize > directoryEnd || get32(data + at) != centralSignature)
            fail("Invalid ZIP directory entry.");
        const std::uint8_t *record = data + at;
        const std::uint16_t nameLength = get16(record + 28);
        const std::uint64_t recordEnd =
            at + centralFixedSize + nameLength + get16(record + 30) + get16(record + 32);
        if (recordEnd > directoryEnd)
            fail("Invalid or duplicate ZIP part name.");
        std::string name(reinterpret_cast<const char *>(record + centralFixedSize), nameLength);
        if (!zedaridev::isValidUTF8(name) || !isSafePartName(name)
            || !index->positions.emplace(canonicalKey(name), i).second)
            fail("Invalid or duplicate ZIP part name.");

        const std::uint16_t method = get16(record + 10);
        if ((get16(record + 8) & 0x0001) != 0 || (method != 0 && method != 8))
            failNamed("Encrypted or unsupported ZIP compression in ", name);

        const std::uint32_t crc = get32(record + 16);
        const std::uint32_t compressedSize = get32(record + 20);
        const std::uint32_t expandedSize = get32(record + 24);
        const std::uint64_t localAt = get32(record + 42);
        totalExpanded += expandedSize;
        totalStored += compressedSize;
        // Beyond the fixed sizes a part, and the package, may only expand within a bounded
        // ratio of the bytes they take in the archive, so a small archive cannot claim a huge
        // expansion while a large honest one (a big sheet) opens.
        if ((expandedSize > maxPartSize
             && expandedSize > std::uint64_t(compressedSize) * maxExpansionRatio)
            || (totalExpanded > maxPackageSize && totalExpanded > totalStored * maxExpansionRatio)
            || totalExpanded > maxExpandedPackageSize)
            failNamed("ZIP size or local entry limit exceeded in ", name);
        if (localAt + localFixedSize > length || get32(data + localAt) != localSignature)
            failNamed("ZIP size or local entry limit exceeded in ", name);

        const std::uint8_t *localHeader = data + localAt;
        const std::uint16_t localNameLength = get16(localHeader + 26);
        const std::uint64_t dataStart =
            localAt + localFixedSize + localNameLength + get16(localHeader + 28);
        if (dataStart > length || length - dataStart < compressedSize)
            failNamed("Truncated ZIP part ", name);
        // The local name lies before the data start, which is inside the buffer.
        if (localNameLength != nameLength
            || std::memcmp(localHeader + localFixedSize, name.data(), nameLength) != 0
            || get16(localHeader + 8) != method)
            failNamed("ZIP headers disagree in ", name);

        auto entry = std::make_shared<Entry>();
        entry->m_name = std::move(name);
        entry->m_central = bytes.slice(at, recordEnd - at);
        entry->m_local = bytes.slice(localAt, dataStart - localAt);
        entry->m_compressed = bytes.slice(dataStart, compressedSize);
        entry->m_method = method;
        entry->m_crc = crc;
        entry->m_expandedSize = expandedSize;
        entries.push_back(std::move(entry));
        at = recordEnd;
    }
    if (at != directoryEnd)
        fail("ZIP directory length disagrees.");
    m_entries.assign(EntryList{detail::PersistentList(std::move(entries)), std::move(index)});
}

std::optional<std::size_t> PreservingZIP::find(std::string_view name) const {
    const auto &positions = m_entries->index->positions;
    if (isASCII(name)) {
        const auto found = positions.find(name);
        return found == positions.end() ? std::nullopt : std::optional(found->second);
    }
    // Every name held is well-formed; repairing an ill-formed one could match another name.
    if (!zedaridev::isValidUTF8(name))
        return std::nullopt;
    const auto found = positions.find(zedaridev::nfcNormalized(name));
    if (found == positions.end())
        return std::nullopt;
    return found->second;
}

std::vector<std::string> PreservingZIP::partNames() const {
    std::vector<std::string> names;
    names.reserve(entryCount());
    m_entries->items.forEach([&](const auto &entry) { names.push_back(entry->name()); });
    return names;
}

ByteBuffer PreservingZIP::read(std::string_view name) const {
    const std::optional<std::size_t> position = find(name);
    if (!position)
        failNamed("Missing package part ", name);
    const Entry &found = entry(*position);
    // A replacement's CRC and size are its own, so there is nothing to check.
    if (found.m_content)
        return found.m_content->bytes();
    ByteBuffer result = found.m_method == 0
                            ? found.m_compressed
                            : inflatePart(found.m_compressed, found.m_expandedSize, name);
    if (result.size() != found.m_expandedSize || checksum(result.span()) != found.m_crc)
        failNamed("CRC mismatch in ", name);
    return result;
}

void PreservingZIP::check(std::string_view name) const {
    const std::optional<std::size_t> position = find(name);
    if (!position)
        failNamed("Missing package part ", name);
    const Entry &found = entry(*position);
    // A stored part is a slice of the package, and a replacement's CRC and size are its own.
    if (found.m_content || found.m_method == 0) {
        (void)read(name);
        return;
    }
    const ByteBuffer &compressed = found.m_compressed;
    if (found.m_expandedSize / largestExpansion > compressed.size())
        failNamed("Invalid compressed ZIP part ", name);
    // Not value-initialised: isal_inflate_init sets up what the decoder reads.
    const std::unique_ptr<inflate_state> state(new inflate_state);
    isal_inflate_init(state.get());
    state->crc_flag = ISAL_DEFLATE;
    constexpr std::size_t windowSize = 256 * 1024;
    const auto window = std::make_unique_for_overwrite<std::uint8_t[]>(windowSize);
    state->next_in = const_cast<std::uint8_t *>(compressed.data());
    state->avail_in = static_cast<std::uint32_t>(compressed.size());
    zedaridev::CRC32::Running running;
    std::uint64_t produced = 0;
    while (state->block_state != ISAL_BLOCK_FINISH) {
        state->next_out = window.get();
        state->avail_out = static_cast<std::uint32_t>(windowSize);
        const std::uint32_t inputBefore = state->avail_in;
        const int status = isal_inflate(state.get());
        const std::size_t written = windowSize - state->avail_out;
        produced += written;
        running.update({window.get(), written});
        // No progress means the data ended inside the stream.
        if (status != ISAL_DECOMP_OK || produced > found.m_expandedSize
            || (written == 0 && state->avail_in == inputBefore
                && state->block_state != ISAL_BLOCK_FINISH))
            failNamed("Invalid compressed ZIP part ", name);
    }
    // The decoder reads ahead: whole bytes it holds unused lie after the stream too.
    if (produced != found.m_expandedSize || state->avail_in != 0 || state->read_in_length >= 8)
        failNamed("Invalid compressed ZIP part ", name);
    if (running.value() != found.m_crc)
        failNamed("CRC mismatch in ", name);
}

void PreservingZIP::replace(std::string_view name, ByteBuffer bytes) {
    replace(name, BytePartContent::make(std::move(bytes)));
}

void PreservingZIP::replace(std::string_view name, std::shared_ptr<const PartContent> content) {
    if (content->length() > maxReplacedPartSize)
        fail("The edited part exceeds the size limit.");
    const std::optional<std::size_t> position = find(name);
    if (!position)
        failNamed("Cannot replace missing part ", name);
    store(*position, std::move(content));
}

void PreservingZIP::store(std::size_t position, std::shared_ptr<const PartContent> content) {
    const Entry &old = entry(position);
    auto entry = std::make_shared<Entry>();
    entry->m_name = old.m_name;
    entry->m_central = old.m_central;
    entry->m_local = old.m_local;
    entry->m_content = std::move(content);
    m_entries.assign(
        EntryList{m_entries->items.with(position, std::move(entry)), m_entries->index});
}

void PreservingZIP::add(std::string_view name, ByteBuffer bytes) {
    add(name, BytePartContent::make(std::move(bytes)));
}

void PreservingZIP::add(std::string_view name, std::shared_ptr<const PartContent> content) {
    std::vector<std::pair<std::string, std::shared_ptr<const PartContent>>> parts;
    parts.emplace_back(std::string(name), std::move(content));
    addAll(std::move(parts));
}

void PreservingZIP::addAll(
    std::vector<std::pair<std::string, std::shared_ptr<const PartContent>>> parts) {
    if (parts.empty())
        return;
    std::vector<std::shared_ptr<const Entry>> entries = m_entries->items.toVector();
    entries.reserve(entries.size() + parts.size());
    auto index = std::make_shared<NameIndex>(*m_entries->index);
    for (auto &[name, content] : parts) {
        // An ill-formed name would make a package that no longer opens.
        if (!zedaridev::isValidUTF8(name) || !isSafePartName(name)
            || content->length() > maxReplacedPartSize)
            fail("Invalid added package part.");
        if (name.size() > 0xFFFF)
            fail("Package part name is too long.");
        if (!index->positions.emplace(canonicalKey(name), entries.size()).second)
            fail("Invalid added package part.");
        const auto nameLength = static_cast<std::uint16_t>(name.size());

        std::vector<std::uint8_t> local(localFixedSize + name.size(), 0);
        put32(local.data(), localSignature);
        put16(local.data() + 4, addedEntryVersion);
        put16(local.data() + 6, utf8NameFlag);
        put16(local.data() + 26, nameLength);
        std::memcpy(local.data() + localFixedSize, name.data(), name.size());

        std::vector<std::uint8_t> central(centralFixedSize + name.size(), 0);
        put32(central.data(), centralSignature);
        put16(central.data() + 4, addedEntryVersion);
        put16(central.data() + 6, addedEntryVersion);
        put16(central.data() + 8, utf8NameFlag);
        put16(central.data() + 28, nameLength);
        std::memcpy(central.data() + centralFixedSize, name.data(), name.size());

        auto entry = std::make_shared<Entry>();
        entry->m_name = std::move(name);
        entry->m_local = ByteBuffer(std::move(local));
        entry->m_central = ByteBuffer(std::move(central));
        entry->m_content = std::move(content);
        entries.push_back(std::move(entry));
    }
    m_entries.assign(EntryList{detail::PersistentList(std::move(entries)), std::move(index)});
}

std::size_t PreservingZIP::removeAll(std::string_view name) {
    std::vector<std::shared_ptr<const Entry>> kept;
    kept.reserve(entryCount());
    m_entries->items.forEach([&](const auto &entry) {
        if (entry->name() != name)
            kept.push_back(entry);
    });
    const std::size_t removed = entryCount() - kept.size();
    if (removed == 0)
        return 0;
    auto index = std::make_shared<NameIndex>();
    index->positions.reserve(kept.size());
    for (std::size_t i = 0; i < kept.size(); ++i)
        index->positions.emplace(canonicalKey(kept[i]->name()), i);
    m_entries.assign(EntryList{detail::PersistentList(std::move(kept)), std::move(index)});
    return removed;
}

ByteBuffer PreservingZIP::write() const {
    const std::size_t count = entryCount();
    if (count > maxWrittenEntries)
        fail("Too many ZIP entries.");

    // Room for what an entry that is deflated while it is written can take at most; the output
    // grows should it take more.
    std::uint64_t bound = endFixedSize + m_comment.size();
    std::uint64_t directoryLength = 0;
    m_entries->items.forEach([&](const auto &entry) {
        const std::uint64_t data = entry->content() ? deflatedBound(entry->content()->length())
                                                    : entry->m_compressed.size();
        bound += entry->local().size() + data + entry->central().size();
        directoryLength += entry->central().size();
    });
    ArchiveOutput output(static_cast<std::size_t>(std::min<std::uint64_t>(bound, largestBound)));
    std::vector<std::uint8_t> directory;
    directory.reserve(static_cast<std::size_t>(directoryLength));

    m_entries->items.forEach([&](const auto &entry) {
        const std::uint64_t localOffset = output.size();
        if (localOffset > largest32)
            fail("ZIP64 output is not supported.");
        const ByteBuffer &local = entry->local();
        output.append(local.span());
        const std::uint16_t method = entry->method();
        std::uint32_t crc = entry->m_crc;
        std::uint64_t stored = entry->m_compressed.size();
        std::uint64_t expanded = entry->m_expandedSize;
        if (entry->content()) {
            const DeflatedRun run = deflateInto(*entry->content(), output);
            crc = run.crc;
            stored = run.compressed;
            expanded = run.expanded;
        } else {
            output.append(entry->m_compressed.span());
        }
        if (stored > largest32)
            fail("ZIP64 output is not supported.");

        std::uint8_t *localOut = output.at(static_cast<std::size_t>(localOffset));
        put16(localOut + 6, static_cast<std::uint16_t>(get16(localOut + 6) & ~dataDescriptorFlag));
        put16(localOut + 8, method);
        put32(localOut + 14, crc);
        put32(localOut + 18, static_cast<std::uint32_t>(stored));
        put32(localOut + 22, static_cast<std::uint32_t>(expanded));

        const ByteBuffer &central = entry->central();
        const std::size_t centralAt = directory.size();
        directory.insert(directory.end(), central.data(), central.data() + central.size());
        std::uint8_t *centralOut = directory.data() + centralAt;
        put16(centralOut + 8,
              static_cast<std::uint16_t>(get16(centralOut + 8) & ~dataDescriptorFlag));
        put16(centralOut + 10, method);
        put32(centralOut + 16, crc);
        put32(centralOut + 20, static_cast<std::uint32_t>(stored));
        put32(centralOut + 24, static_cast<std::uint32_t>(expanded));
        put32(centralOut + 42, static_cast<std::uint32_t>(localOffset));
        if (entry->content()) {
            // A part that was stored may say it needs only version 1.0, which cannot inflate.
            raiseVersionNeeded(localOut + 4);
            raiseVersionNeeded(centralOut + 6);
        }
    });

    const std::uint64_t directoryOffset = output.size();
    if (directoryOffset + directory.size() > largest32)
        fail("ZIP64 output is not supported.");
    output.append(directory);
    std::uint8_t end[endFixedSize] = {};
    put32(end, endSignature);
    put16(end + 8, static_cast<std::uint16_t>(count));
    put16(end + 10, static_cast<std::uint16_t>(count));
    put32(end + 12, static_cast<std::uint32_t>(directory.size()));
    put32(end + 16, static_cast<std::uint32_t>(directoryOffset));
    put16(end + 20, static_cast<std::uint16_t>(m_comment.size()));
    output.append({end, endFixedSize});
    output.append(m_comment.span());
    return output.release();
}

std::shared_ptr<const PreservingZIP::Entry> PreservingZIP::entryNamed(std::string_view name) const {
    const std::optional<std::size_t> position = find(name);
    if (!position)
        return nullptr;
    return m_entries->items[*position];
}

std::optional<PartIdentity> PreservingZIP::identity(std::string_view name) const {
    const std::optional<std::size_t> position = find(name);
    if (!position)
        return std::nullopt;
    const Entry &found = entry(*position);
    return PartIdentity{found.crc(), found.expandedSize()};
}

std::uint32_t PreservingZIP::checksum(std::span<const std::uint8_t> bytes) noexcept {
    return zedaridev::CRC32::checksum(bytes);
}

} // namespace excelengine
