#include "ZedarIdev/io/AtomicFileTarget.h"

#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/tests/support/ErrorSentence.h"
#include "ZedarIdev/tests/support/TestData.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <fstream>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace zedaridev;
namespace fs = std::filesystem;

namespace {

/// A fresh directory under the system's temporary directory, removed with everything in it.
class ScratchDirectory {
public:
    ScratchDirectory() {
        std::string pattern = (fs::temp_directory_path() / "corvane-test-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        m_path = pattern;
    }
    ~ScratchDirectory() {
        std::error_code ignored;
        fs::permissions(m_path, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(m_path, ignored);
    }
    const fs::path &path() const { return m_path; }
    fs::path operator/(const std::string &name) const { return m_path / name; }

private:
    fs::path m_path;
};

void writeFile(const fs::path &path, const std::string &bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::string readFile(const fs::path &path) {
    return testsupport::readFileBytes(path);
}

/// Entries of `directory` other than `keep`.
std::vector<std::string> entriesOf(const fs::path &directory) {
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(directory))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

UUID uuidNumbered(std::uint8_t n) {
    std::array<std::uint8_t, 16> bytes{};
    bytes[15] = n;
    return UUID(bytes);
}

} // namespace

TEST(AtomicFileTarget, CommitCreatesOrReplacesTheDestination) {
    ScratchDirectory scratch;
    const fs::path destination = scratch / "Book.xlsx";
    {
        AtomicFileTarget target(destination);
        const std::string name = target.url().filename().string();
        // "." + name + ".corvane-" + 36-character upper-case UUID, beside the destination.
        EXPECT_EQ(target.url().parent_path(), scratch.path());
        ASSERT_EQ(name.size(), std::string(".Book.xlsx.corvane-").size() + 36);
        EXPECT_EQ(name.substr(0, 19), ".Book.xlsx.corvane-");
        EXPECT_EQ(name.find_first_of("abcdef", 19), std::string::npos);
        EXPECT_TRUE(fs::is_regular_file(target.url()));
        EXPECT_EQ(fs::file_size(target.url()), 0u);
        writeFile(target.url(), "first");
        target.commit();
        EXPECT_FALSE(target.reserved());
        EXPECT_EQ(readFile(destination), "first");
        // Committing or discarding again does nothing.
        target.commit();
        target.discard();
        EXPECT_EQ(readFile(destination), "first");
    }
    AtomicFileTarget target(destination);
    writeFile(target.url(), "second");
    EXPECT_EQ(readFile(destination), "first"); // untouched until the commit
    target.commit();
    EXPECT_EQ(readFile(destination), "second");
    EXPECT_EQ(entriesOf(scratch.path()), std::vector<std::string>{"Book.xlsx"});
}

// A replaced file keeps its permission bits: a private workbook stays private.
TEST(AtomicFileTarget, ReplacedFileKeepsItsMode) {
    ScratchDirectory scratch;
    for (mode_t mode : {mode_t{0600}, mode_t{0640}, mode_t{0755}}) {
        const fs::path destination = scratch / "Private.xlsx";
        writeFile(destination, "old");
        ASSERT_EQ(::chmod(destination.c_str(), mode), 0);
        AtomicFileTarget target(destination);
        writeFile(target.url(), "new");
        target.commit();
        struct stat status;
        ASSERT_EQ(::stat(destination.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, mode);
        EXPECT_EQ(readFile(destination), "new");
    }
}

TEST(AtomicFileTarget, RefusesLinksAndDirectories) {
    ScratchDirectory scratch;
    writeFile(scratch / "real.xlsx", "real");
    fs::create_symlink(scratch / "real.xlsx", scratch / "link.xlsx");
    fs::create_directory(scratch / "folder.xlsx");
    EXPECT_EQ(
        testsupport::sheetErrorSentence([&] { AtomicFileTarget target(scratch / "link.xlsx"); }),
        "input/output failure: link.xlsx is a symbolic link; writing it would replace the "
        "link rather than what it points at");
    EXPECT_EQ(
        testsupport::sheetErrorSentence([&] { AtomicFileTarget target(scratch / "folder.xlsx"); }),
        "input/output failure: folder.xlsx is a directory, not a file to write");
    EXPECT_EQ(readFile(scratch / "real.xlsx"), "real");
    EXPECT_TRUE(fs::is_symlink(scratch / "link.xlsx"));
    EXPECT_EQ(entriesOf(scratch.path()),
              (std::vector<std::string>{"folder.xlsx", "link.xlsx", "real.xlsx"}));
}

// The temporary name adds 46 bytes to the file's: every name the file system takes still saves,
// a multi-byte character cut short never splits, and a name past the limit is refused by name.
TEST(AtomicFileTarget, AnyNameTheFileSystemTakesSaves) {
    ScratchDirectory scratch;
    const std::size_t limit = fileNameLimit(scratch.path());
    ASSERT_GE(limit, 255u);
    for (const std::size_t length : {200u, 209u, 210u, 230u, 254u, 255u}) {
        SCOPED_TRACE(length);
        // "é" (two bytes) throughout, so the cut falls inside a character for odd room.
        std::string name = std::string(length % 2, 'a');
        while (name.size() + 2 <= length - 5)
            name += "\xc3\xa9";
        name += std::string(length - 5 - name.size(), 'b') + ".xlsx";
        ASSERT_EQ(name.size(), length);
        const fs::path destination = scratch / name;
        AtomicFileTarget target(destination);
        EXPECT_LE(target.url().filename().string().size(), limit);
        writeFile(target.url(), "saved");
        target.commit();
        EXPECT_EQ(readFile(destination), "saved");
    }
    EXPECT_EQ(truncatedFileName("a\xc3\xa9"
                                "b",
                                2),
              "a");
    EXPECT_EQ(truncatedFileName("a\xc3\xa9"
                                "b",
                                3),
              "a\xc3\xa9");
    const std::string tooLong(limit + 1, 'n');
    EXPECT_EQ(testsupport::sheetErrorSentence([&] { AtomicFileTarget target(scratch / tooLong); }),
              "input/output failure: " + tooLong + " is a name longer than its file system allows");
}

TEST(AtomicFileTarget, RetriesTakenNamesUpToEightAttempts) {
    ScratchDirectory scratch;
    const fs::path destination = scratch / "Book.xlsx";
    for (std::uint8_t n = 0; n < 8; ++n)
        writeFile(scratch / (".Book.xlsx.corvane-" + uuidNumbered(n).text()), "taken");

    // Eight names taken: every attempt meets EEXIST and construction fails.
    std::uint8_t next = 0;
    EXPECT_EQ(testsupport::sheetErrorSentence([&] {
                  AtomicFileTarget target(destination, [&] { return uuidNumbered(next++); });
              }),
              "input/output failure: cannot write beside Book.xlsx in "
                  + scratch.path().filename().string() + ": File exists");
    EXPECT_EQ(next, 8);

    // Seven taken: the eighth attempt succeeds.
    fs::remove(scratch / (".Book.xlsx.corvane-" + uuidNumbered(7).text()));
    next = 0;
    AtomicFileTarget target(destination, [&] { return uuidNumbered(next++); });
    EXPECT_EQ(target.url(), scratch / (".Book.xlsx.corvane-" + uuidNumbered(7).text()));
    target.discard();
}

TEST(AtomicFileTarget, UnwritableDirectoryFailsAfterOneAttempt) {
    ScratchDirectory scratch;
    int attempts = 0;
    const auto countingSource = [&] {
        ++attempts;
        return UUID::random();
    };
    EXPECT_EQ(testsupport::sheetErrorSentence([&] {
                  AtomicFileTarget target(scratch / "missing" / "Book.xlsx", countingSource);
              }),
              "input/output failure: cannot write beside Book.xlsx in missing: No such file or "
              "directory");
    EXPECT_EQ(attempts, 1);

    // Permission denied. Root may write anywhere, so as root the attempt runs in a child
    // process that has given up its privileges.
    const fs::path locked = scratch / "locked";
    fs::create_directory(locked);
    fs::permissions(scratch.path(), fs::perms::all);
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read
                                | fs::perms::group_exec | fs::perms::others_read
                                | fs::perms::others_exec);
    const std::string expected = "input/output failure: cannot write beside Book.xlsx in locked: "
                                 "Permission denied";
    if (::geteuid() != 0) {
        attempts = 0;
        EXPECT_EQ(testsupport::sheetErrorSentence(
                      [&] { AtomicFileTarget target(locked / "Book.xlsx", countingSource); }),
                  expected);
        EXPECT_EQ(attempts, 1);
        return;
    }
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipe[0]);
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(2);
        attempts = 0;
        std::string text = testsupport::sheetErrorSentence(
            [&] { AtomicFileTarget target(locked / "Book.xlsx", countingSource); });
        text += attempts == 1 ? "" : " (more than one attempt)";
        (void)!::write(pipe[1], text.data(), text.size());
        ::_exit(0);
    }
    ::close(pipe[1]);
    std::string text;
    char buffer[512];
    for (ssize_t got; (got = ::read(pipe[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(got));
    ::close(pipe[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child could not drop root";
    EXPECT_EQ(text, expected);
    EXPECT_TRUE(fs::is_empty(locked));
}

TEST(AtomicFileTarget, FailedOrAbandonedSavesLeaveTheOriginal) {
    ScratchDirectory scratch;
    const fs::path destination = scratch / "Book.xlsx";
    const std::string original("PK\x03\x04 original bytes\0\xFF", 22);
    writeFile(destination, original);

    // A commit fault fires first, every time, even after the target is no longer reserved.
    AtomicFileTarget faulty(destination);
    writeFile(faulty.url(), "half-written");
    faulty.faults().commit = std::make_exception_ptr(SheetError::ioFailure("disk full"));
    EXPECT_EQ(testsupport::sheetErrorSentence([&] { faulty.commit(); }),
              "input/output failure: disk full");
    EXPECT_TRUE(faulty.reserved());
    faulty.discard();
    EXPECT_FALSE(faulty.reserved());
    EXPECT_EQ(testsupport::sheetErrorSentence([&] { faulty.commit(); }),
              "input/output failure: disk full");
    EXPECT_EQ(faulty.firedFaults(), (std::vector<std::string>{"commit", "commit"}));

    // A rename that fails (its source vanished) leaves the target reserved and says why.
    AtomicFileTarget vanished(destination);
    fs::remove(vanished.url());
    EXPECT_EQ(testsupport::sheetErrorSentence([&] { vanished.commit(); }),
              "input/output failure: cannot replace Book.xlsx: No such file or directory");
    EXPECT_TRUE(vanished.reserved());
    // Discarding a file someone else removed succeeds.
    vanished.discard();
    EXPECT_FALSE(vanished.reserved());

    EXPECT_EQ(readFile(destination), original);
    EXPECT_EQ(entriesOf(scratch.path()), std::vector<std::string>{"Book.xlsx"});
}

TEST(AtomicFileTarget, DiscardFaultsFireOnlyWhileReserved) {
    ScratchDirectory scratch;
    AtomicFileTarget target(scratch / "Book.xlsx");
    target.setFaults({nullptr, std::make_exception_ptr(SheetError::ioFailure("busy"))});
    EXPECT_EQ(testsupport::sheetErrorSentence([&] { target.discard(); }),
              "input/output failure: busy");
    EXPECT_TRUE(target.reserved());
    EXPECT_TRUE(fs::exists(target.url()));
    target.discardQuietly(); // fires again, error dropped
    EXPECT_EQ(target.firedFaults(), (std::vector<std::string>{"discard", "discard"}));

    target.faults().discard = nullptr;
    target.discard();
    EXPECT_FALSE(fs::exists(target.url()));
    target.faults().discard = std::make_exception_ptr(SheetError::ioFailure("busy"));
    target.discard(); // not reserved: nothing fires
    EXPECT_EQ(target.firedFaults().size(), 2u);
    EXPECT_FALSE(fs::exists(scratch / "Book.xlsx"));
}
