#include "ExcelEngine/ExcelError.h"
#include "ExcelEngine/package/PreservingZIP.h"
#include "ZedarIdev/tests/support/TestData.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace excelengine {
namespace {

namespace fs = std::filesystem;
using zedaridev::ByteBuffer;

std::uint16_t get16(std::string_view bytes, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at])
                                      | (static_cast<unsigned char>(bytes[at + 1]) << 8));
}

// `header` with the flag bit 3 at `flagsAt` cleared and `length` bytes from `from` replaced by
// `with`, the fields a rewrite may change.
std::string normalized(std::string header, std::size_t flagsAt, std::size_t from,
                       std::string_view with) {
    header[flagsAt] = static_cast<char>(header[flagsAt] & ~0x08);
    header.replace(from, with.size(), with);
    return header;
}

// Every package of the shared corpus that opens is written unchanged and opened again: each
// entry keeps its name, extra fields, times, stored bytes, CRC and sizes (taken from the
// central record; a data descriptor's values move into the local header), and every entry of
// the written package inflates to its size and CRC. Offsets may move. When
// CORVANE_REWRITTEN_PACKAGES names a folder, the written packages are also saved there under
// their corpus paths, for scripts/check-rewritten-packages.py to hold against other readers.
TEST(PreservingZIPCorpus, UneditedPackagesKeepEveryEntry) {
    const fs::path corpus = zedaridev::testsupport::corpusPath();
    if (!fs::is_directory(corpus))
        GTEST_SKIP() << "no corpus at " << corpus;
    const char *dumpFolder = std::getenv("CORVANE_REWRITTEN_PACKAGES");
    int opened = 0;
    int refused = 0;
    for (const auto &file : fs::recursive_directory_iterator(corpus)) {
        const std::string extension = file.path().extension().string();
        if (!file.is_regular_file() || extension.size() != 5 || extension.rfind(".xl", 0) != 0)
            continue;
        const std::string relative = fs::relative(file.path(), corpus).string();
        SCOPED_TRACE(relative);
        const std::string source = zedaridev::testsupport::readFileBytes(file.path());
        std::optional<PreservingZIP> original;
        try {
            original.emplace(ByteBuffer::copyOf(std::string_view(source)));
        } catch (const ExcelError &error) {
            if (std::getenv("CORVANE_SHOW_REFUSED"))
                std::printf("refused %s: %s\n", relative.c_str(), error.what());
            ++refused; // encrypted, binary and damaged files of the corpus
            continue;
        }
        ++opened;
        const ByteBuffer written = original->write();
        const PreservingZIP rewritten(written);
        ASSERT_EQ(rewritten.partNames(), original->partNames());
        for (std::size_t i = 0; i < original->entryCount(); ++i) {
            const PreservingZIP::Entry &before = original->entry(i);
            const PreservingZIP::Entry &after = rewritten.entry(i);
            SCOPED_TRACE(before.name());
            const std::string central = before.central().toString();
            const std::string_view values = std::string_view(central).substr(16, 12);
            EXPECT_EQ(after.central().toString(),
                      normalized(central, 8, 42, after.central().view().substr(42, 4)));
            EXPECT_EQ(after.local().toString(),
                      normalized(before.local().toString(), 6, 14, values));
            EXPECT_EQ(after.compressed(), before.compressed());
            EXPECT_EQ(get16(after.local().view(), 8), before.method());
            EXPECT_NO_THROW((void)rewritten.read(after.name()));
        }
        EXPECT_EQ(rewritten.comment(), original->comment());
        if (dumpFolder != nullptr) {
            const fs::path target = fs::path(dumpFolder) / relative;
            fs::create_directories(target.parent_path());
            std::ofstream(target, std::ios::binary)
                .write(reinterpret_cast<const char *>(written.data()),
                       static_cast<std::streamsize>(written.size()));
        }
    }
    EXPECT_GT(opened, 0);
    RecordProperty("opened", opened);
    RecordProperty("refused", refused);
}

} // namespace
} // namespace excelengine
