#pragma once

#include <zlib.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zedaridev::testsupport {

/// Builds small ZIP packages byte by byte for reader tests, with any field open to override so
/// that each malformation can be made on purpose. Entries are written as given: `data` is the
/// stored bytes (already deflated for method 8, see `rawDeflate`).
struct TestEntry {
    std::string name;
    std::string data;
    std::uint16_t method = 0;
    std::optional<std::uint32_t> crc;
    // Central directory overrides (the true values by default).
    std::optional<std::uint64_t> compressedSize;
    std::optional<std::uint64_t> uncompressedSize;
    std::optional<std::uint64_t> offset;
    // Write the three central values as 0xFFFFFFFF with a ZIP64 extra block holding them.
    bool zip64 = false;
    // Replaces the central extra field (the ZIP64 block included).
    std::optional<std::string> centralExtra;
    // Overrides the local header's extra-length field (no extra bytes are written).
    std::optional<std::uint16_t> localExtraLength;
};

struct TestArchive {
    std::vector<TestEntry> entries;
    std::optional<std::uint64_t> entryCount;
    std::optional<std::uint64_t> directorySize;
    std::optional<std::uint64_t> directoryOffset;
    // ZIP64 end record and locator before the end record, whose fields then hold markers.
    bool zip64End = false;
    std::optional<std::uint64_t> zip64RecordOffset;
    std::string comment;

    std::string build() const {
        std::string out;
        std::vector<std::uint64_t> offsets;
        for (const TestEntry &e : entries) {
            offsets.push_back(out.size());
            u32(out, 0x04034b50);
            u16(out, 20);
            u16(out, 0);
            u16(out, e.method);
            u16(out, 0);
            u16(out, 0);
            u32(out, crcOf(e));
            u32(out, static_cast<std::uint32_t>(e.data.size()));
            u32(out, static_cast<std::uint32_t>(e.uncompressedSize.value_or(e.data.size())));
            u16(out, static_cast<std::uint16_t>(e.name.size()));
            u16(out, e.localExtraLength.value_or(0));
            out += e.name;
            out += e.data;
        }
        const std::uint64_t directoryStart = out.size();
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const TestEntry &e = entries[i];
            const std::uint64_t compressed = e.compressedSize.value_or(e.data.size());
            const std::uint64_t uncompressed = e.uncompressedSize.value_or(e.data.size());
            const std::uint64_t offset = e.offset.value_or(offsets[i]);
            std::string extra;
            if (e.centralExtra) {
                extra = *e.centralExtra;
            } else if (e.zip64) {
                u16(extra, 1);
                u16(extra, 24);
                u64(extra, uncompressed);
                u64(extra, compressed);
                u64(extra, offset);
            }
            u32(out, 0x02014b50);
            u16(out, 20);
            u16(out, 20);
            u16(out, 0);
            u16(out, e.method);
            u16(out, 0);
            u16(out, 0);
            u32(out, crcOf(e));
            u32(out, e.zip64 ? 0xFFFFFFFF : static_cast<std::uint32_t>(compressed));
            u32(out, e.zip64 ? 0xFFFFFFFF : static_cast<std::uint32_t>(uncompressed));
            u16(out, static_cast<std::uint16_t>(e.name.size()));
            u16(out, static_cast<std::uint16_t>(extra.size()));
            u16(out, 0);
            u16(out, 0);
            u16(out, 0);
            u32(out, 0);
            u32(out, e.zip64 ? 0xFFFFFFFF : static_cast<std::uint32_t>(offset));
            out += e.name;
            out += extra;
        }
        const std::uint64_t size = directorySize.value_or(out.size() - directoryStart);
        const std::uint64_t start = directoryOffset.value_or(directoryStart);
        const std::uint64_t count = entryCount.value_or(entries.size());
        if (zip64End) {
            const std::uint64_t recordAt = out.size();
            u32(out, 0x06064b50);
            u64(out, 44);
            u16(out, 45);
            u16(out, 45);
            u32(out, 0);
            u32(out, 0);
            u64(out, count);
            u64(out, count);
            u64(out, size);
            u64(out, start);
            u32(out, 0x07064b50);
            u32(out, 0);
            u64(out, zip64RecordOffset.value_or(recordAt));
            u32(out, 1);
        }
        u32(out, 0x06054b50);
        u16(out, 0);
        u16(out, 0);
        u16(out, zip64End ? 0xFFFF : static_cast<std::uint16_t>(count));
        u16(out, zip64End ? 0xFFFF : static_cast<std::uint16_t>(count));
        u32(out, zip64End ? 0xFFFFFFFF : static_cast<std::uint32_t>(size));
        u32(out, zip64End ? 0xFFFFFFFF : static_cast<std::uint32_t>(start));
        u16(out, static_cast<std::uint16_t>(comment.size()));
        out += comment;
        return out;
    }

    static void u16(std::string &out, std::uint16_t v) {
        out += static_cast<char>(v & 0xFF);
        out += static_cast<char>(v >> 8);
    }
    static void u32(std::string &out, std::uint32_t v) {
        u16(out, static_cast<std::uint16_t>(v & 0xFFFF));
        u16(out, static_cast<std::uint16_t>(v >> 16));
    }
    static void u64(std::string &out, std::uint64_t v) {
        u32(out, static_cast<std::uint32_t>(v & 0xFFFFFFFF));
        u32(out, static_cast<std::uint32_t>(v >> 32));
    }

private:
    static std::uint32_t crcOf(const TestEntry &e) {
        if (e.crc)
            return *e.crc;
        if (e.method != 0)
            return 0;
        return static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef *>(e.data.data()),
                                                static_cast<uInt>(e.data.size())));
    }
};

/// Raw DEFLATE of `text` by zlib, an engine independent of the reader's one-shot path.
inline std::string rawDeflate(const std::string &text, int level = 6) {
    z_stream z{};
    deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, static_cast<uLong>(text.size())), '\0');
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

/// A package whose macro part "xl/vbaProject.bin" stores one byte and claims to expand to
/// 1 GiB, so no reader under the default limits opens it.
inline std::string packageOverTheExpansionLimit() {
    TestEntry types;
    types.name = "[Content_Types].xml";
    types.data = "<Types/>";
    TestEntry macros;
    macros.name = "xl/vbaProject.bin";
    macros.data = "x";
    macros.uncompressedSize = std::uint64_t(1) << 30;
    TestArchive archive;
    archive.entries = {types, macros};
    return archive.build();
}

} // namespace zedaridev::testsupport
