/*
 * Exercises a text buffer that stays in memory until it reaches a threshold and then moves to a
 * file under TMPDIR. The tests append generated text, look at url() to see whether a file exists,
 * and read the text back chunk by chunk to compare it with what went in. Each test first creates a
 * SpillDirectory, because the environment must point at the private directory before a spill
 * creates its file. Failures of file creation, writing and reading are provoked through the file
 * system and process limits.
 */
#include "ZedarIdev/io/TextSpill.h"

#include "ZedarIdev/codec/SheetError.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace zedaridev;
namespace fs = std::filesystem;

namespace {

/// Points TMPDIR (where spill files go) at a fresh directory for the test's lifetime.
class SpillDirectory {
public:
    SpillDirectory() {
        // The path is taken while TMPDIR still has its old value, so the new directory lands in
        // the usual temporary place. mkdtemp overwrites the six X characters in this string, which
        // is why it needs mutable data.
        std::string pattern = (fs::temp_directory_path() / "corvane-spill-test-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        m_path = pattern;
        // Copied into a string before setenv, which may invalidate the pointer from getenv. An
        // empty optional records that TMPDIR was unset, so the destructor unsets it instead of
        // leaving an empty value.
        if (const char *previous = std::getenv("TMPDIR"))
            m_previous = previous;
        ::setenv("TMPDIR", m_path.c_str(), 1);
    }
    ~SpillDirectory() {
        if (m_previous)
            ::setenv("TMPDIR", m_previous->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        fs::remove_all(m_path, ignored);
    }
    const fs::path &path() const { return m_path; }
    std::size_t fileCount() const {
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(m_path), {}));
    }

private:
    fs::path m_path;
    std::optional<std::string> m_previous;
};

/// A text of `length` bytes whose content depends on its position, so misordered or lost
/// bytes show.
std::string patterned(std::size_t length, char seed) {
    std::string text(length, '\0');
    // For seed 'a' (97), index 0 gives 97 % 26 = 19, a 't', and index 1 gives 104 % 26 = 0, an
    // 'a'. The pattern repeats after 26 bytes, which does not divide 1 MiB, so two swapped full
    // chunks would not match.
    for (std::size_t i = 0; i < length; ++i)
        text[i] = static_cast<char>('a' + (i * 7 + static_cast<std::size_t>(seed)) % 26);
    return text;
}

struct ReadBack {
    std::string text;
    std::vector<std::size_t> chunkSizes;
};

ReadBack readBack(TextSpill &spill) {
    ReadBack result;
    spill.forEachChunk([&](std::span<const std::uint8_t> chunk) {
        result.chunkSizes.push_back(chunk.size());
        result.text.append(reinterpret_cast<const char *>(chunk.data()), chunk.size());
    });
    return result;
}

} // namespace

TEST(TextSpill, ThresholdIsEightMebibytes) {
    SpillDirectory directory;
    {
        TextSpill spill;
        spill.append("");
        EXPECT_EQ(spill.count(), 0u);
        // One byte below the threshold must create no file; the single byte appended next reaches
        // it exactly, which shows that the comparison is on the running total and includes
        // equality.
        spill.append(patterned(TextSpill::spillThreshold - 1, 'x'));
        EXPECT_FALSE(spill.url().has_value());
        EXPECT_EQ(directory.fileCount(), 0u);
        spill.append("!"); // reaches the threshold across pieces
        ASSERT_TRUE(spill.url().has_value());
        EXPECT_EQ(spill.count(), TextSpill::spillThreshold);
    }
    TextSpill spill;
    spill.append(patterned(TextSpill::spillThreshold, 'y'));
    ASSERT_TRUE(spill.url().has_value());
    const std::string name = spill.url()->filename().string();
    EXPECT_EQ(spill.url()->parent_path(), directory.path());
    EXPECT_EQ(name.substr(0, 14), "corvane-spill-");
    EXPECT_EQ(name.size(), 14u + 36u);
    struct stat status;
    ASSERT_EQ(::stat(spill.url()->c_str(), &status), 0);
    // The mask drops the file type bits; 0600 leaves the spilled text readable and writable by its
    // owner alone.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_EQ(directory.fileCount(), 1u); // the first object's file went with it
}

TEST(TextSpill, ReadsBackEverythingInOrderInMebibyteChunks) {
    SpillDirectory directory;
    const std::size_t mib = TextSpill::chunkSize;

    // In memory: each slice comes from one piece.
    TextSpill memory;
    const std::string big = patterned(2 * mib + 10, 'a');
    memory.append(big);
    memory.append("tail");
    ReadBack inMemory = readBack(memory);
    // Chunks do not join pieces: 2 MiB + 10 bytes gives two full chunks and a rest of 10, and
    // "tail" follows as its own chunk of 4.
    EXPECT_EQ(inMemory.chunkSizes, (std::vector<std::size_t>{mib, mib, 10, 4}));
    EXPECT_EQ(inMemory.text, big + "tail");
    EXPECT_FALSE(memory.url().has_value());

    // Spilled: pieces before the spill, the spilling piece and small pieces after it.
    TextSpill spilled;
    std::string expected;
    // Two pieces make 6 MiB + 34 bytes, the third brings 9 MiB + 51, so with an 8 MiB threshold
    // the third one causes the spill.
    for (char seed : {'a', 'b', 'c'}) {
        const std::string piece = patterned(3 * mib + 17, seed);
        spilled.append(piece);
        expected += piece;
    }
    ASSERT_TRUE(spilled.url().has_value());
    for (int i = 0; i < 1000; ++i) {
        const std::string row = "<row r=\"" + std::to_string(i) + "\"/>";
        spilled.append(row);
        expected += row;
    }
    EXPECT_EQ(spilled.count(), expected.size());
    const ReadBack first = readBack(spilled);
    EXPECT_EQ(first.text, expected);
    for (std::size_t size : first.chunkSizes)
        EXPECT_TRUE(size >= 1 && size <= mib);

    // Reading changes nothing; appending afterwards continues the same text.
    spilled.append("end");
    EXPECT_EQ(readBack(spilled).text, expected + "end");
    const fs::path file = *spilled.url();
    EXPECT_TRUE(fs::exists(file));
}

TEST(TextSpill, ReleaseRemovesTheFile) {
    SpillDirectory directory;
    fs::path file;
    {
        TextSpill spill;
        spill.append(patterned(TextSpill::spillThreshold + 5, 'r'));
        ASSERT_TRUE(spill.url().has_value());
        file = *spill.url();
        EXPECT_TRUE(fs::exists(file));
    }
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(directory.fileCount(), 0u);
}

TEST(TextSpill, StaysInMemoryUntilTheFileCanBeCreated) {
    SpillDirectory directory;
    // The directory does not exist yet, so reaching the threshold cannot create a file and the
    // text has to stay in memory. Once the directory is there, the next append must try again and
    // put the held text ahead of its own bytes.
    const fs::path missing = directory.path() / "not-yet";
    ::setenv("TMPDIR", missing.c_str(), 1);
    TextSpill spill;
    const std::string first = patterned(TextSpill::spillThreshold, 'm');
    spill.append(first);
    EXPECT_FALSE(spill.url().has_value());
    fs::create_directory(missing);
    spill.append("more");
    ASSERT_TRUE(spill.url().has_value());
    EXPECT_EQ(spill.url()->parent_path(), missing);
    EXPECT_EQ(readBack(spill).text, first + "more");
}

TEST(TextSpill, BodyErrorsStopTheReading) {
    SpillDirectory directory;
    // The first length is read from memory and the second from the file. Both span at least two
    // chunks, so an exception in the second call must reach the caller without a further call.
    for (std::size_t length :
         {std::size_t{3} * TextSpill::chunkSize, TextSpill::spillThreshold + 1}) {
        TextSpill spill;
        spill.append(patterned(length, 'e'));
        int calls = 0;
        EXPECT_THROW(spill.forEachChunk([&](std::span<const std::uint8_t>) {
            if (++calls == 2)
                throw std::runtime_error("stop");
        }),
                     std::runtime_error);
        EXPECT_EQ(calls, 2);
    }
}

TEST(TextSpill, ReadBackFailuresAreReported) {
    SpillDirectory directory;
    TextSpill spill;
    spill.append(patterned(TextSpill::spillThreshold, 'f'));
    ASSERT_TRUE(spill.url().has_value());
    fs::remove(*spill.url());
    try {
        readBack(spill);
        FAIL() << "a removed spill file was read back";
    } catch (const SheetError &error) {
        EXPECT_STREQ(error.what(), "input/output failure: cannot read the spilled rows back");
    }
}

// A write to the spill file that fails (here: past the process's file size limit) must not
// leave a text with a hole that reads back as if whole. Runs in a child process so the limit
// does not reach other tests.
TEST(TextSpill, FailedWritesAreReportedOnReadBack) {
    SpillDirectory directory;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // By default SIGXFSZ would kill the child at the limit; when ignored, the write fails with
        // an error that TextSpill can record.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{TextSpill::spillThreshold + 1000, TextSpill::spillThreshold + 1000};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            ::_exit(3);
        TextSpill spill;
        // The first piece fits under the limit and creates the file. The next needs 2 MiB where
        // 1000 bytes remain, so its write fails, yet the error is expected from readBack and not
        // from append.
        spill.append(patterned(TextSpill::spillThreshold, 'w'));
        spill.append(patterned(2 * TextSpill::chunkSize, 'v'));
        try {
            readBack(spill);
        } catch (const SheetError &error) {
            ::_exit(std::string(error.what())
                            == "input/output failure: writing the spilled rows failed: File too "
                               "large"
                        ? 0
                        : 4);
        }
        ::_exit(5);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // An exit code is meaningful only after a normal exit, so a child killed by a signal fails
    // here. The child leaves through _exit, which skips destructors; its spill file is removed
    // with the parent's SpillDirectory.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "3: no limit, 4: other sentence, 5: no error";
}
