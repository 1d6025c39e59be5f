#pragma once

#include "ExcelEngine/package/PartContent.h"
#include "ExcelEngine/package/PartIdentity.h"
#include "ExcelEngine/package/detail/PersistentList.h"
#include "ZedarIdev/support/ByteBuffer.h"
#include "ZedarIdev/support/Cow.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace excelengine {

/// The ZIP container of an opened XLSX or XLSM document, kept so that it can be written back
/// with every untouched entry exactly as it was read: each entry's local header, stored data and
/// central directory record are slices of the source buffer, copied on write with only the
/// fields that must change patched (CRC, sizes, method, local header offset, and flag bit 3,
/// because a data descriptor that followed the data is not written back).
///
/// Opening validates the whole directory (limits, expanded: 128 MiB a part and 512 MiB in all,
/// beyond that 1,000 times the bytes stored, and 16 GiB in all; no encryption; stored or deflated
/// only; no split or ZIP64 archive); data is inflated and checked against size and CRC only when
/// read. An edited part is written deflated (method 8), up to what an entry without ZIP64 holds,
/// compressed in blocks on the shared thread pool while the archive is written, so the part is
/// never held whole; an added part gets new headers with version 20, flags 0x0800 and a zero
/// time and date.
///
/// Part names are Unicode text: names that are canonically equivalent are one name, and no
/// package ever holds two of them. Every failure is `ExcelError::invalidPackage`, and a failed
/// change leaves the package as it was.
///
/// A package is a value. A copy costs two reference counts: entries sit behind `Cow` in a list
/// whose copies share their nodes, and replacing one entry copies only its path, so a document,
/// its undo history and every working copy share the source buffer and each other's entries.
/// Packages may be copied and read from any thread; change one only from its owner's thread.
class PreservingZIP {
public:
    /// One entry of the package, immutable and shared between copies of the package.
    class Entry {
    public:
        /// The part name, UTF-8, as the central record spells it.
        const std::string &name() const noexcept { return m_name; }
        /// The central directory record as read (fixed fields, name, extra field, comment).
        const zedaridev::ByteBuffer &central() const noexcept { return m_central; }
        /// The local header as read (fixed fields, name, extra field).
        const zedaridev::ByteBuffer &local() const noexcept { return m_local; }
        /// 0 (stored) or 8 (deflated); always 8 once replaced.
        std::uint16_t method() const noexcept { return m_content ? deflated : m_method; }
        /// The CRC-32 of the expanded bytes; a replacement's is computed on first use.
        std::uint32_t crc() const { return m_content ? m_content->crc() : m_crc; }
        std::uint64_t expandedSize() const noexcept {
            return m_content ? m_content->length() : m_expandedSize;
        }
        /// The data as stored for an entry as read; a replacement's bytes, which are deflated
        /// only as the package is written.
        zedaridev::ByteBuffer compressed() const {
            return m_content ? m_content->bytes() : m_compressed;
        }
        /// What `replace` or `add` stored here; null for an entry as read.
        const std::shared_ptr<const PartContent> &content() const noexcept { return m_content; }

    private:
        friend class PreservingZIP;
        static constexpr std::uint16_t deflated = 8;

        std::string m_name;
        zedaridev::ByteBuffer m_central;
        zedaridev::ByteBuffer m_local;
        zedaridev::ByteBuffer m_compressed;
        std::shared_ptr<const PartContent> m_content;
        std::uint64_t m_expandedSize = 0;
        std::uint32_t m_crc = 0;
        std::uint16_t m_method = 0;
    };

    /// Indexes the package in `bytes`, which the entries then share. Throws
    /// `ExcelError::invalidPackage` when the directory or a local header is malformed or breaks
    /// a limit.
    explicit PreservingZIP(zedaridev::ByteBuffer bytes);

    std::size_t entryCount() const noexcept { return m_entries->items.size(); }
    /// The entry at `index` (directory order, added entries last); the index must be valid.
    const Entry &entry(std::size_t index) const noexcept { return *m_entries->items[index]; }
    /// The archive comment that followed the end record.
    const zedaridev::ByteBuffer &comment() const noexcept { return m_comment; }

    /// The entry of the part `name`, shared; null when there is no such part. Entries never
    /// change, so holding one pins exactly the bytes the part had when it was taken.
    std::shared_ptr<const Entry> entryNamed(std::string_view name) const;

    /// The names of all entries in entry order.
    std::vector<std::string> partNames() const;

    /// The expanded bytes of the part, checked against its size and CRC-32.
    zedaridev::ByteBuffer read(std::string_view name) const;

    /// Checks the part as `read` does (its data inflates to exactly its size, with its CRC-32)
    /// without holding its bytes: a deflated part passes through a window of 256 KiB, so a
    /// large part costs no fresh memory. Fails with `read`'s sentences.
    void check(std::string_view name) const;

    /// Makes `bytes` the part's new content, to be written deflated. The package keeps the part's
    /// name, extra field, time and date.
    void replace(std::string_view name, zedaridev::ByteBuffer bytes);
    /// As above with a content object that is asked for its bytes only when they are needed.
    void replace(std::string_view name, std::shared_ptr<const PartContent> content);

    /// Appends a new part, to be written deflated.
    void add(std::string_view name, zedaridev::ByteBuffer bytes);
    void add(std::string_view name, std::shared_ptr<const PartContent> content);
    /// Appends new parts in order, all or none: the cost of one `add`, where adding them one
    /// by one costs a copy of the entry list each. Fails as `add` does, also for a name given
    /// twice.
    void addAll(std::vector<std::pair<std::string, std::shared_ptr<const PartContent>>> parts);

    /// Removes every entry whose name is exactly `name` (byte for byte); gives how many went.
    std::size_t removeAll(std::string_view name);

    /// The archive bytes: entries contiguous in entry order, then the directory, the end record
    /// and the comment. Fails beyond 65,534 entries or where an offset or size needs ZIP64.
    zedaridev::ByteBuffer write() const;

    /// The CRC-32 and expanded size of the part; none when there is no such part.
    std::optional<PartIdentity> identity(std::string_view name) const;

    /// The CRC-32 of `bytes` (the ZIP checksum, 0 for no bytes).
    static std::uint32_t checksum(std::span<const std::uint8_t> bytes) noexcept;

    /// Expanded size any part may have at open (more only within 1,000 times its stored bytes).
    static constexpr std::uint64_t maxPartSize = std::uint64_t(128) << 20;
    /// Expanded size all parts may have together at open (more only within the same ratio).
    static constexpr std::uint64_t maxPackageSize = std::uint64_t(512) << 20;
    /// Most entries `write` accepts.
    static constexpr std::size_t maxWrittenEntries = 65534;

private:
    struct NameIndex;
    struct EntryList {
        detail::PersistentList<std::shared_ptr<const Entry>> items;
        // Canonical (NFC) name to entry position, shared until the names change.
        std::shared_ptr<const NameIndex> index;
    };

    std::optional<std::size_t> find(std::string_view name) const;
    void store(std::size_t position, std::shared_ptr<const PartContent> content);

    zedaridev::Cow<EntryList> m_entries;
    zedaridev::ByteBuffer m_comment;
};

} // namespace excelengine
