/*
 * Checks that byte sources backed by memory and by a file accept and refuse the same half-open
 * ranges, and that failures produce exact sentences. The shared range test writes one byte pattern
 * to disk, opens it beside an in-memory copy and runs a single case table over both through the
 * base interface. The remaining tests cover what differs: memory lends its own storage, while a
 * file can fail to open, hold a descriptor or shrink after opening. File tests build their
 * fixtures in a scratch directory declared first, so it is destroyed last, after the sources
 * reading from it.
 */
#include "ZedarIdev/io/ByteSource.h"

#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/io/DataByteSource.h"
#include "ZedarIdev/io/FileByteSource.h"
#include "ZedarIdev/tests/support/ErrorSentence.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using namespace zedaridev;

namespace {

// A fresh directory under the system's temporary folder, removed with its contents.
class TempDir {
public:
    TempDir() {
        // The process id separates concurrent test runs, and the object's address separates
        // directories alive at once within one process.
        m_path = std::filesystem::temp_directory_path()
                 / ("corvane-bytesource-" + std::to_string(::getpid()) + "-"
                    + std::to_string(reinterpret_cast<std::uintptr_t>(this)));
        std::filesystem::create_directories(m_path);
    }
    ~TempDir() { std::filesystem::remove_all(m_path); }
    std::filesystem::path write(const std::string &name, const std::vector<std::uint8_t> &bytes) {
        const auto path = m_path / name;
        // The stream is closed when this function returns, so the bytes are on disk before a
        // caller opens the path or counts descriptors.
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char *>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    const std::filesystem::path &path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

// Each byte equals its index modulo 256, so a slice read from the wrong offset shows up as wrong
// values: range 10..<20 must yield 10 to 19.
std::vector<std::uint8_t> countingBytes(std::size_t n) {
    std::vector<std::uint8_t> bytes(n);
    std::iota(bytes.begin(), bytes.end(), std::uint8_t(0));
    return bytes;
}

// Iterating the directory opens a descriptor that is itself counted. Every call includes it, so
// only differences between two calls mean anything.
std::size_t openDescriptors() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto &entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

} // namespace

TEST(ByteSource, RangesAreCheckedInBothSources) {
    TempDir dir;
    const auto bytes = countingBytes(120);
    const DataByteSource memory{ByteBuffer(bytes)};
    const FileByteSource file(dir.write("data.bin", bytes));
    const ByteSource *sources[] = {&memory, &file};

    struct Case {
        std::string_view name;
        ByteRange range;
        std::string_view sentence; // empty: accepted
    };
    // The bounds are signed and the upper one is exclusive. An empty range may sit at the end,
    // 120..<120, but not past it: 121..<121 is refused although it would read nothing.
    const Case cases[] = {
        {"inside", {10, 20}, ""},
        {"whole", {0, 120}, ""},
        {"empty at count", {120, 120}, ""},
        {"past count",
         {100, 130},
         "corrupted container: a read lies outside the file (100..<130 of 120 bytes)"},
        {"empty one past count",
         {121, 121},
         "corrupted container: a read lies outside the file (121..<121 of 120 bytes)"},
        {"negative",
         {-1, 5},
         "corrupted container: a read lies outside the file (-1..<5 of 120 bytes)"},
        {"reversed",
         {9, 3},
         "corrupted container: a read lies outside the file (9..<3 of 120 bytes)"},
    };
    for (const ByteSource *source : sources) {
        EXPECT_EQ(source->count(), 120);
        for (const auto &c : cases) {
            SCOPED_TRACE(c.name);
            if (c.sentence.empty()) {
                const ByteBuffer got = source->data(c.range);
                EXPECT_EQ(got.toVector(), std::vector<std::uint8_t>(bytes.begin() + c.range.lower,
                                                                    bytes.begin() + c.range.upper));
                // Only the size leaves the callback, so the check does not depend on the view
                // staying valid afterwards.
                const std::size_t lent = source->withBytes(
                    c.range, [](std::span<const std::uint8_t> view) { return view.size(); });
                EXPECT_EQ(lent, static_cast<std::size_t>(c.range.size()));
            } else {
                EXPECT_EQ(testsupport::sheetErrorSentence([&] { (void)source->data(c.range); }),
                          c.sentence);
            }
        }
    }
    // Labels name what was being read.
    EXPECT_EQ(testsupport::sheetErrorSentence([&] {
                  (void)file.data({0, 121}, "local header of a.xml");
              }),
              "corrupted container: local header of a.xml lies outside the file (0..<121 of 120 "
              "bytes)");
}

TEST(ByteSource, MemorySourceLendsItsOwnBytes) {
    const ByteBuffer buffer(countingBytes(64));
    const DataByteSource source(buffer);
    // Returning the raw pointer is fine here because buffer outlives the comparison. The addresses
    // match only if neither building the source nor slicing it copies the bytes.
    const std::uint8_t *lent =
        source.withBytes({8, 16}, [](std::span<const std::uint8_t> view) { return view.data(); });
    EXPECT_EQ(lent, buffer.data() + 8);
    EXPECT_EQ(source.data({8, 16}).data(), buffer.data() + 8);
}

TEST(FileByteSource, OpeningFailuresNameTheFile) {
    TempDir dir;
    const auto fifo = dir.path() / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_directory(dir.path() / "folder");

    // Taken after the fixtures exist, so any later difference comes from the attempts to open
    // them.
    const std::size_t before = openDescriptors();
    struct Case {
        std::string_view name;
        std::filesystem::path path;
        std::string sentence;
    };
    // Sentences carry just the last path component. Joining with an empty string leaves a trailing
    // slash, which makes the path's own filename empty, yet the sentence must still say folder.
    const Case cases[] = {
        {"missing", dir.path() / "missing.xlsx",
         "input/output failure: cannot open missing.xlsx: No such file or directory"},
        {"directory", dir.path() / "folder", "input/output failure: folder is a directory"},
        {"directory with slash", dir.path() / "folder" / "",
         "input/output failure: folder is a directory"},
        // Would block in open() without a writer if FIFOs were opened like files.
        {"fifo", fifo, "input/output failure: pipe is not a regular file"},
        {"device", "/dev/zero", "input/output failure: zero is not a regular file"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // When a constructor throws, the object's destructor does not run, so a descriptor opened
        // before the failure has to be released during construction.
        EXPECT_EQ(testsupport::sheetErrorSentence([&] { FileByteSource source(c.path); }),
                  c.sentence);
    }
    EXPECT_EQ(openDescriptors(), before);
}

TEST(FileByteSource, EmptyFileAndClosingOnDestruction) {
    TempDir dir;
    const auto path = dir.write("empty.bin", {});
    const std::size_t before = openDescriptors();
    {
        const FileByteSource source(path);
        EXPECT_EQ(source.count(), 0);
        EXPECT_EQ(source.data({0, 0}).size(), 0u);
        // Exactly one descriptor is held while the source is in scope, even for an empty file;
        // leaving the block must give it back.
        EXPECT_EQ(openDescriptors(), before + 1);
    }
    EXPECT_EQ(openDescriptors(), before);
}

TEST(FileByteSource, FileTruncatedAfterOpening) {
    TempDir dir;
    const auto path = dir.write("shrinks.bin", countingBytes(200));
    const FileByteSource source(path);
    // Shrinking happens after the source has been opened, so the count stays 200 while just 50
    // bytes remain.
    std::filesystem::resize_file(path, 50);
    EXPECT_EQ(source.count(), 200);
    EXPECT_EQ(source.data({0, 50}).size(), 50u);
    // The range 40..<100 passes the bounds check against 200, but only bytes 40 to 49 can be read.
    // The result is an input/output failure, not a corrupted container, and the 100 it reports is
    // the range's end rather than its length of 60.
    EXPECT_EQ(testsupport::sheetErrorSentence([&] {
                  (void)source.data({40, 100});
              }),
              "input/output failure: shrinks.bin ended before 100 bytes");
}
