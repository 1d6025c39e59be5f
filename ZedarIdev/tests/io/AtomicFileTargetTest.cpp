#include "ZedarIdev/io/AtomicFileTarget.h"

#include "ZedarIdev/codec/CodecSet.h"
#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/tests/support/ErrorSentence.h"
#include "ZedarIdev/tests/support/TestData.h"
#include "ZedarIdev/zip/FileZipOutput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <ostream>

#include <fcntl.h>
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

/// Writes `bytes` through the target's file, as its writers do.
void writeThrough(const AtomicFileTarget &target, const std::string &bytes) {
    FileZipOutput output(target);
    output.write(std::span(reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size()));
    output.close();
}

/// Makes targets create named files, as on a file system without unnamed ones, while it lives.
class ScopedNamedFiles {
public:
    explicit ScopedNamedFiles(bool named = true) {
        AtomicFileTarget::setUnnamedFilesAllowed(!named);
    }
    ~ScopedNamedFiles() { AtomicFileTarget::setUnnamedFilesAllowed(true); }
};

/// Holds an open-file-description write lock on `path`, as a live save holds one on its file.
class HeldFileLock {
public:
    explicit HeldFileLock(const fs::path &path)
        : m_descriptor(::open(path.c_str(), O_RDWR | O_CLOEXEC)) {
        struct flock region {};
        region.l_type = F_WRLCK;
        region.l_whence = SEEK_SET;
        if (m_descriptor < 0 || ::fcntl(m_descriptor, F_OFD_SETLK, &region) != 0)
            throw std::runtime_error("cannot lock " + path.string());
    }
    ~HeldFileLock() { ::close(m_descriptor); }
    HeldFileLock(const HeldFileLock &) = delete;
    HeldFileLock &operator=(const HeldFileLock &) = delete;

private:
    int m_descriptor;
};

UUID uuidNumbered(std::uint8_t n) {
    std::array<std::uint8_t, 16> bytes{};
    bytes[15] = n;
    return UUID(bytes);
}

} // namespace

// The file is unnamed until the commit where the file system allows, and named from the start
// where it does not; either way it gets its temporary name beside the destination.
TEST(AtomicFileTarget, CommitCreatesOrReplacesTheDestination) {
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named ? "named" : "unnamed");
        const ScopedNamedFiles mode(named);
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
            EXPECT_EQ(target.named(), named);
            EXPECT_EQ(entriesOf(scratch.path()),
                      named ? std::vector<std::string>{name} : std::vector<std::string>{});
            writeThrough(target, "first");
            target.commit();
            EXPECT_FALSE(target.reserved());
            EXPECT_EQ(readFile(destination), "first");
            // Committing or discarding again does nothing.
            target.commit();
            target.discard();
            EXPECT_EQ(readFile(destination), "first");
        }
        AtomicFileTarget target(destination);
        writeThrough(target, "second");
        EXPECT_EQ(readFile(destination), "first"); // untouched until the commit
        target.commit();
        EXPECT_EQ(readFile(destination), "second");
        EXPECT_EQ(entriesOf(scratch.path()), std::vector<std::string>{"Book.xlsx"});
    }
}

mode_t modeOf(const fs::path &path) {
    struct stat status;
    return ::stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : mode_t{07777};
}

mode_t modeOf(const AtomicFileTarget &target) {
    struct stat status;
    return ::fstat(target.descriptor(), &status) == 0 ? status.st_mode & 07777 : mode_t{07777};
}

// A replaced file keeps its permission bits: a private workbook stays private, and its new
// bytes are readable by the writer alone until they replace it. A new file gets the umask's.
TEST(AtomicFileTarget, ReplacedFileKeepsItsMode) {
    ScratchDirectory scratch;
    for (mode_t mode : {mode_t{0600}, mode_t{0640}, mode_t{0755}}) {
        const fs::path destination = scratch / "Private.xlsx";
        writeFile(destination, "old");
        ASSERT_EQ(::chmod(destination.c_str(), mode), 0);
        AtomicFileTarget target(destination);
        EXPECT_EQ(modeOf(target), mode_t{0600});
        writeThrough(target, "new");
        target.commit();
        EXPECT_EQ(modeOf(destination), mode);
        EXPECT_EQ(readFile(destination), "new");
    }
    const mode_t before = ::umask(027);
    const fs::path fresh = scratch / "New.xlsx";
    AtomicFileTarget target(fresh);
    EXPECT_EQ(modeOf(target), mode_t{0600});
    writeThrough(target, "new");
    target.commit();
    ::umask(before);
    EXPECT_EQ(modeOf(fresh), mode_t{0640});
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
        writeThrough(target, "saved");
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
    const ScopedNamedFiles named;
    ScratchDirectory scratch;
    const fs::path destination = scratch / "Book.xlsx";
    // Taken by live saves, which hold their files' locks.
    std::vector<std::unique_ptr<HeldFileLock>> live;
    for (std::uint8_t n = 0; n < 8; ++n) {
        writeFile(scratch / (".Book.xlsx.corvane-" + uuidNumbered(n).text()), "taken");
        live.push_back(std::make_unique<HeldFileLock>(
            scratch / (".Book.xlsx.corvane-" + uuidNumbered(n).text())));
    }

    // Eight names taken: every attempt meets EEXIST and construction fails.
    std::uint8_t next = 0;
    EXPECT_EQ(testsupport::sheetErrorSentence([&] {
                  AtomicFileTarget target(destination, [&] { return uuidNumbered(next++); });
              }),
              "input/output failure: cannot write beside Book.xlsx in "
                  + scratch.path().filename().string() + ": File exists");
    EXPECT_EQ(next, 8);

    // Seven taken: the eighth attempt succeeds.
    live.pop_back();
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
    EXPECT_EQ(attempts, 0); // the folder itself cannot be opened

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
    const ScopedNamedFiles named;
    ScratchDirectory scratch;
    const fs::path destination = scratch / "Book.xlsx";
    const std::string original("PK\x03\x04 original bytes\0\xFF", 22);
    writeFile(destination, original);

    // A commit fault fires first, every time, even after the target is no longer reserved.
    AtomicFileTarget faulty(destination);
    writeThrough(faulty, "half-written");
    faulty.faults().commit = std::make_exception_ptr(SheetError::ioFailure("disk full"));
    EXPECT_EQ(testsupport::sheetErrorSentence([&] { faulty.commit(); }),
              "input/output failure: disk full");
    EXPECT_TRUE(faulty.reserved());
    faulty.discard();
    EXPECT_FALSE(faulty.reserved());
    EXPECT_EQ(testsupport::sheetErrorSentence([&] { faulty.commit(); }),
              "input/output failure: disk full");
    EXPECT_EQ(faulty.firedFaults(), (std::vector<std::string>{"commit", "commit"}));

    // A temporary file someone removed is not renamed: nothing of the target's is left to put
    // in place, so the target is no longer reserved.
    AtomicFileTarget vanished(destination);
    fs::remove(vanished.url());
    EXPECT_EQ(testsupport::sheetErrorSentence([&] { vanished.commit(); }),
              "save abandoned: the temporary file was removed before it could replace "
              "Book.xlsx, which was left as it was");
    EXPECT_FALSE(vanished.reserved());
    vanished.discard();

    // Discarding a file someone else removed succeeds.
    AtomicFileTarget removed(destination);
    fs::remove(removed.url());
    removed.discard();
    EXPECT_FALSE(removed.reserved());

    // A commit that finds a folder at the destination leaves the target reserved and says
    // why; the discard then removes the temporary file.
    const fs::path other = scratch / "Other.xlsx";
    AtomicFileTarget blocked(other);
    fs::create_directory(other);
    writeFile(other / "inside", "kept");
    EXPECT_EQ(testsupport::sheetErrorSentence([&] { blocked.commit(); }),
              "input/output failure: Other.xlsx is a directory, not a file to write");
    EXPECT_TRUE(blocked.reserved());
    blocked.discard();
    EXPECT_FALSE(blocked.reserved());
    EXPECT_EQ(readFile(other / "inside"), "kept");
    fs::remove_all(other);

    EXPECT_EQ(readFile(destination), original);
    EXPECT_EQ(entriesOf(scratch.path()), std::vector<std::string>{"Book.xlsx"});
}

TEST(AtomicFileTarget, DiscardFaultsFireOnlyWhileReserved) {
    const ScopedNamedFiles named;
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

namespace {

/// What stands at a name, without following a link: its kind, permission bits and bytes (a
/// link's target for a link).
struct NamedEntry {
    char kind = '?';
    mode_t mode = 0;
    std::string content;
    friend bool operator==(const NamedEntry &, const NamedEntry &) = default;
};

NamedEntry namedEntryAt(const fs::path &path) {
    struct stat status;
    if (::lstat(path.c_str(), &status) != 0)
        return {'-', 0, {}};
    if (S_ISLNK(status.st_mode))
        return {'l', 0, fs::read_symlink(path).string()};
    if (S_ISREG(status.st_mode))
        return {'f', status.st_mode & 07777, readFile(path)};
    return {'d', status.st_mode & 07777, {}};
}

std::ostream &operator<<(std::ostream &out, const NamedEntry &entry) {
    return out << entry.kind << ' ' << std::oct << entry.mode << std::dec << " \""
               << entry.content << '"';
}

/// Every entry of `directory` and what it holds.
std::map<std::string, NamedEntry> folderSnapshot(const fs::path &directory) {
    std::map<std::string, NamedEntry> entries;
    for (const auto &entry : fs::directory_iterator(directory))
        entries[entry.path().filename().string()] = namedEntryAt(entry.path());
    return entries;
}

/// Puts `make` at `path` in one rename, as someone swapping a file in a shared folder would.
void swapIntoPlace(const fs::path &path, const std::function<void(const fs::path &)> &make) {
    const fs::path side = path.parent_path() / "swapped-in";
    make(side);
    fs::rename(side, path);
}

/// The descriptors the process has open.
std::size_t descriptorsOpen() {
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

/// Runs the target's step hook for one test, removing it afterwards.
class ScopedStepHook {
public:
    explicit ScopedStepHook(AtomicFileTarget::StepHook hook) {
        AtomicFileTarget::setStepHook(std::move(hook));
    }
    ~ScopedStepHook() { AtomicFileTarget::setStepHook({}); }
};

} // namespace

// The temporary file is made where nothing stands: a link or a file someone put at a candidate
// name (here a live save's, which holds its lock) is passed over, never opened, and left as it
// was, whether the name is taken at creation or when an unnamed file is linked.
TEST(AtomicFileTarget, CreatesItsFileWhereNothingStands) {
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named ? "named" : "unnamed");
        const ScopedNamedFiles mode(named);
        ScratchDirectory scratch;
        ScratchDirectory elsewhere;
        const fs::path secret = elsewhere / "secret.txt";
        writeFile(secret, "secret");
        ASSERT_EQ(::chmod(secret.c_str(), 0600), 0);
        fs::create_symlink(secret, scratch / (".Book.xlsx.corvane-" + uuidNumbered(0).text()));
        fs::create_symlink(elsewhere / "missing.txt",
                           scratch / (".Book.xlsx.corvane-" + uuidNumbered(1).text()));
        const fs::path live = scratch / (".Book.xlsx.corvane-" + uuidNumbered(2).text());
        writeFile(live, "theirs");
        const HeldFileLock liveSave(live);
        const auto before = folderSnapshot(scratch.path());

        std::uint8_t next = 0;
        AtomicFileTarget target(scratch / "Book.xlsx", [&] { return uuidNumbered(next++); });
        writeThrough(target, "mine");
        target.commit();
        EXPECT_EQ(target.url(), scratch / (".Book.xlsx.corvane-" + uuidNumbered(3).text()));
        auto after = folderSnapshot(scratch.path());
        EXPECT_EQ(after.at("Book.xlsx").content, "mine");
        after.erase("Book.xlsx");
        EXPECT_EQ(after, before);
        EXPECT_EQ(namedEntryAt(secret), (NamedEntry{'f', 0600, "secret"}));
        EXPECT_FALSE(fs::exists(elsewhere / "missing.txt"));
    }
}

// The save races, each acted out at a step of the commit, with unnamed and named temporary
// files: the temporary file swapped for a link to a private file, for another file, or removed,
// before the sync (a named file only: an unnamed one has no name yet), before the last check,
// and after it, just before the exchange. Nothing is put in place, the private file keeps its
// bytes and mode, the workbook stays the regular file it was, what was put at the temporary
// name is left to whoever put it there, and the sentence says what happened.
TEST(AtomicFileTarget, SwappedTemporaryFileIsNeverRenamed) {
    using Step = AtomicFileTarget::Step;
    struct Case {
        const char *name;
        Step step;
        std::function<void(const fs::path &temporary, const fs::path &secret)> act;
        const char *found;
    };
    const auto linkToSecret = [](const fs::path &temporary, const fs::path &secret) {
        swapIntoPlace(temporary, [&](const fs::path &side) { fs::create_symlink(secret, side); });
    };
    const auto otherFile = [](const fs::path &temporary, const fs::path &) {
        swapIntoPlace(temporary, [](const fs::path &side) { writeFile(side, "theirs"); });
    };
    const auto removed = [](const fs::path &temporary, const fs::path &) { fs::remove(temporary); };
    const std::vector<Case> cases = {
        {"link before the sync", Step::sync, linkToSecret, "was replaced by a symbolic link"},
        {"link before the last check", Step::lastCheck, linkToSecret,
         "was replaced by a symbolic link"},
        {"other file before the last check", Step::lastCheck, otherFile,
         "was replaced by another file"},
        {"folder before the sync", Step::sync,
         [](const fs::path &temporary, const fs::path &) {
             fs::remove(temporary);
             fs::create_directory(temporary);
         },
         "was replaced by something that is not a file"},
        {"removed before the last check", Step::lastCheck, removed, "was removed"},
        {"link before the exchange", Step::exchange, linkToSecret,
         "was replaced by a symbolic link"},
        {"other file before the exchange", Step::exchange, otherFile,
         "was replaced by another file"},
        {"removed before the exchange", Step::exchange, removed, "was removed"},
    };
    for (const bool named : {false, true}) {
        const ScopedNamedFiles mode(named);
        for (const Case &c : cases) {
            if (!named && c.step == Step::sync)
                continue;
            SCOPED_TRACE(std::string(c.name) + (named ? ", named" : ", unnamed"));
            ScratchDirectory scratch;
            ScratchDirectory elsewhere;
            const fs::path secret = elsewhere / "secret.txt";
            writeFile(secret, "secret");
            ASSERT_EQ(::chmod(secret.c_str(), 0600), 0);
            const fs::path destination = scratch / "Book in EUR.xlsx";
            writeFile(destination, "old");
            ASSERT_EQ(::chmod(destination.c_str(), 0644), 0);
            const std::size_t descriptors = descriptorsOpen();

            std::vector<std::string> steps;
            ScopedStepHook hook([&](Step step, const AtomicFileTarget &target) {
                steps.push_back(step == Step::sync        ? "sync"
                                : step == Step::lastCheck ? "lastCheck"
                                                          : "exchange");
                if (step == c.step)
                    c.act(target.url(), secret);
            });
            std::map<std::string, NamedEntry> expected;
            EXPECT_EQ(testsupport::sheetErrorSentence([&] {
                          AtomicFileTarget target(destination);
                          writeThrough(target, "new");
                          try {
                              target.commit([&](const FolderHandle &, const std::string &) {
                                  steps.push_back("last check");
                              });
                          } catch (...) {
                              expected = folderSnapshot(scratch.path());
                              EXPECT_FALSE(target.reserved());
                              target.discard(); // nothing of its own to remove
                              throw;
                          }
                      }),
                      std::string("save abandoned: the temporary file ") + c.found
                          + " before it could replace Book in EUR.xlsx, which was left as it was");
            std::vector<std::string> expectedSteps = {"sync", "lastCheck", "last check"};
            if (c.step == Step::exchange)
                expectedSteps.emplace_back("exchange");
            EXPECT_EQ(steps, expectedSteps);
            EXPECT_EQ(namedEntryAt(destination), (NamedEntry{'f', 0644, "old"}));
            EXPECT_EQ(namedEntryAt(secret), (NamedEntry{'f', 0600, "secret"}));
            EXPECT_EQ(folderSnapshot(scratch.path()), expected); // the discard touched nothing
            EXPECT_EQ(expected.size(), c.found == std::string("was removed") ? 1u : 2u);
            EXPECT_EQ(descriptorsOpen(), descriptors);
        }
    }
}

// Another program writes the workbook in the gap between the last check and the exchange (in
// place, or by putting another file at its name), or makes a workbook where there was none:
// the check of the file the exchange displaced sees it, the names go back, and that program's
// bytes stay in place for the caller to ask about. Unchanged, the old file goes and nothing
// else stays beside the new one.
TEST(AtomicFileTarget, ChangeInTheGapBeforeTheExchangeIsSeen) {
    using Step = AtomicFileTarget::Step;
    struct Case {
        const char *name;
        bool existed;
        std::function<void(const fs::path &destination)> act;
        bool seen;
    };
    const std::vector<Case> cases = {
        {"written in place", true, [](const fs::path &at) { writeFile(at, "theirs"); }, true},
        {"replaced by another file", true,
         [](const fs::path &at) {
             swapIntoPlace(at, [](const fs::path &side) { writeFile(side, "theirs"); });
         },
         true},
        {"made where there was none", false, [](const fs::path &at) { writeFile(at, "theirs"); },
         true},
        {"nothing meanwhile", true, {}, false},
        {"nothing meanwhile, new file", false, {}, false},
    };
    struct Changed {};
    for (const bool named : {false, true}) {
        const ScopedNamedFiles mode(named);
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (named ? ", named" : ", unnamed"));
            ScratchDirectory scratch;
            const fs::path destination = scratch / "Book.xlsx";
            if (c.existed)
                writeFile(destination, "old");
            ScopedStepHook hook([&](Step step, const AtomicFileTarget &) {
                if (step == Step::exchange && c.act)
                    c.act(destination);
            });
            // The caller's check: the file at the name holds what it read, or nothing.
            std::vector<std::string> looked;
            const auto unchanged = [&](const FolderHandle &folder, const std::string &name) {
                looked.push_back(name == "Book.xlsx" ? "destination" : "displaced");
                const int file = ::openat(folder.descriptor(), name.c_str(), O_RDONLY);
                if (file < 0)
                    return;
                char bytes[16];
                const ssize_t got = ::read(file, bytes, sizeof bytes);
                ::close(file);
                if (std::string(bytes, static_cast<std::size_t>(std::max<ssize_t>(got, 0)))
                    != "old")
                    throw Changed{};
            };
            AtomicFileTarget target(destination);
            writeThrough(target, "new");
            bool seen = false;
            try {
                target.commit(unchanged);
            } catch (const Changed &) {
                seen = true;
                EXPECT_TRUE(target.reserved());
                target.discard();
            }
            EXPECT_EQ(seen, c.seen);
            EXPECT_EQ(readFile(destination), c.seen ? "theirs" : "new");
            EXPECT_EQ(entriesOf(scratch.path()), std::vector<std::string>{"Book.xlsx"});
            // An existing file is looked at before the exchange and, displaced, after it; one
            // that appears is looked at once it is there.
            const std::vector<std::string> expected =
                !c.existed && c.seen ? std::vector<std::string>{"destination", "destination"}
                : c.existed          ? std::vector<std::string>{"destination", "displaced"}
                                     : std::vector<std::string>{"destination"};
            EXPECT_EQ(looked, expected);
        }
    }
}

// Only a regular file is ever replaced. A folder, a pipe or a link put at the workbook's name
// before the last look (the commit refuses it there) or in the gap just before the exchange
// (the exchange swaps it in, and it goes back) stops the save with a sentence naming what it
// is, stays at its name as it was, and is never handed to the caller's check, which might
// block on a pipe. Before the fix a folder swapped in was hidden at the temporary name and the
// save succeeded; a pipe or link was removed.
TEST(AtomicFileTarget, NothingButARegularFileIsReplaced) {
    using Step = AtomicFileTarget::Step;
    struct Case {
        const char *name;
        Step step;
        std::function<void(const fs::path &at)> make;
        char kind;
        const char *sentence;
    };
    const auto folder = [](const fs::path &at) {
        fs::create_directory(at);
        writeFile(at / "inside.txt", "theirs");
    };
    const auto pipe = [](const fs::path &at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); };
    const auto link = [](const fs::path &at) { fs::create_symlink("elsewhere.xlsx", at); };
    const char *isFolder = "input/output failure: Book.xlsx is a directory, not a file to write";
    const char *isPipe =
        "input/output failure: Book.xlsx is a pipe, a device or a socket, not a file to write";
    const char *isLink = "input/output failure: Book.xlsx is a symbolic link; writing it would "
                         "replace the link rather than what it points at";
    const std::vector<Case> cases = {
        {"folder before the last look", Step::lastCheck, folder, 'd', isFolder},
        {"pipe before the last look", Step::lastCheck, pipe, 'p', isPipe},
        {"folder in the gap", Step::exchange, folder, 'd', isFolder},
        {"pipe in the gap", Step::exchange, pipe, 'p', isPipe},
        {"link in the gap", Step::exchange, link, 'l', isLink},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDirectory scratch;
        const fs::path destination = scratch / "Book.xlsx";
        writeFile(destination, "old");
        ScopedStepHook hook([&](Step step, const AtomicFileTarget &) {
            if (step == c.step) {
                fs::remove(destination);
                c.make(destination);
            }
        });
        std::vector<std::string> looked;
        AtomicFileTarget target(destination);
        writeThrough(target, "new");
        EXPECT_EQ(testsupport::sheetErrorSentence([&] {
                      target.commit([&](const FolderHandle &, const std::string &name) {
                          looked.push_back(name);
                      });
                  }),
                  c.sentence);
        EXPECT_EQ(looked, std::vector<std::string>{"Book.xlsx"});
        EXPECT_TRUE(target.reserved());
        target.discard();
        struct stat status;
        ASSERT_EQ(::lstat(destination.c_str(), &status), 0);
        const char kind = S_ISDIR(status.st_mode)    ? 'd'
                          : S_ISFIFO(status.st_mode) ? 'p'
                          : S_ISLNK(status.st_mode)  ? 'l'
                                                     : 'f';
        EXPECT_EQ(kind, c.kind);
        if (c.kind == 'd') {
            EXPECT_EQ(readFile(destination / "inside.txt"), "theirs");
        }
        EXPECT_EQ(entriesOf(scratch.path()), std::vector<std::string>{"Book.xlsx"});
    }
    // Nor is a pipe already there when the save begins.
    ScratchDirectory scratch;
    ASSERT_EQ(::mkfifo((scratch / "Pipe.xlsx").c_str(), 0600), 0);
    EXPECT_EQ(testsupport::sheetErrorSentence(
                  [&] { AtomicFileTarget target(scratch / "Pipe.xlsx"); }),
              "input/output failure: Pipe.xlsx is a pipe, a device or a socket, not a file to "
              "write");
}

// The new file takes the owner, group and mode of the file the save means to replace, never
// of whatever stands at the name when it commits: a file someone who may write the folder put
// there meanwhile lends nothing (before, a save run as root handed the new file to that file's
// owner). The file meant, still at the name, is read again, so a change of its mode is kept.
namespace {

struct Owned {
    uid_t owner;
    gid_t group;
    mode_t mode;
    friend bool operator==(const Owned &, const Owned &) = default;
};

std::ostream &operator<<(std::ostream &out, const Owned &owned) {
    return out << owned.owner << ":" << owned.group << " " << std::oct << owned.mode << std::dec;
}

} // namespace

TEST(AtomicFileTarget, NewFileTakesTheOwnerOfTheFileMeant) {
    using Step = AtomicFileTarget::Step;
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a file to another owner takes root";
    const auto ownedOf = [](const fs::path &path) {
        struct stat status {};
        EXPECT_EQ(::lstat(path.c_str(), &status), 0);
        return Owned{status.st_uid, status.st_gid, status.st_mode & 07777};
    };
    const auto make = [](const fs::path &path, Owned owned) {
        writeFile(path, "old");
        ASSERT_EQ(::chown(path.c_str(), owned.owner, owned.group), 0);
        ASSERT_EQ(::chmod(path.c_str(), owned.mode), 0);
    };
    const Owned theirs{4101, 4101, 0640};
    const Owned planted{4102, 4102, 0666};
    const mode_t umask = ::umask(022);
    ::umask(umask);
    const Owned fresh{::geteuid(), ::getegid(), 0666 & ~umask};
    struct Case {
        const char *name;
        /// What happens to the destination once the file is written.
        std::function<void(const fs::path &destination)> meanwhile;
        /// The file the caller names, when it names one: none is a name it found empty.
        std::optional<std::optional<Owned>> named;
        Owned expected;
    };
    const std::vector<Case> cases = {
        {"nothing meanwhile", {}, std::nullopt, theirs},
        {"planted by another owner",
         [&](const fs::path &destination) {
             const fs::path side = destination.parent_path() / "planted";
             make(side, planted);
             fs::rename(side, destination);
         },
         std::nullopt, theirs},
        {"its mode changed",
         [](const fs::path &destination) { ASSERT_EQ(::chmod(destination.c_str(), 0600), 0); },
         std::nullopt, Owned{theirs.owner, theirs.group, 0600}},
        {"named by the caller",
         {},
         std::optional<Owned>(Owned{4103, 4104, 0604}),
         Owned{4103, 4104, 0604}},
        {"none named", {}, std::optional<Owned>(), fresh},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDirectory scratch;
        const fs::path destination = scratch / "Book.xlsx";
        make(destination, theirs);
        ScopedStepHook hook([&](Step step, const AtomicFileTarget &) {
            if (step == Step::sync && c.meanwhile)
                c.meanwhile(destination);
        });
        AtomicFileTarget target(destination);
        if (c.named) {
            // Another file than any at the name: its status is taken as given.
            target.setReplaced(*c.named ? std::optional(AtomicFileTarget::Replaced{
                                   1, 1, (*c.named)->owner, (*c.named)->group, (*c.named)->mode})
                                        : std::nullopt);
        }
        writeThrough(target, "new");
        target.commit();
        EXPECT_EQ(readFile(destination), "new");
        EXPECT_EQ(ownedOf(destination), c.expected);
        struct stat status {};
        ASSERT_EQ(::lstat(destination.c_str(), &status), 0);
        EXPECT_EQ(target.committed(),
                  (AtomicFileTarget::Replaced{status.st_dev, status.st_ino, c.expected.owner,
                                              c.expected.group, c.expected.mode}));
    }
}

// A rename that undoes another and fails leaves the entry it was to move back under a hidden
// name: the error names it, the target lets it be, and no later save's cleanup takes it for a
// dead save's file. The exchange back follows another program's write in the gap; the put-back
// follows a file swapped in at the temporary name just as the replaced one was to be removed.
TEST(AtomicFileTarget, FailedUndoSaysWhereTheEntryIsAndKeepsIt) {
    using Step = AtomicFileTarget::Step;
    using Undo = AtomicFileTarget::Undo;
    struct Changed {};
    for (const Undo undo : {Undo::exchangeBack, Undo::putBack}) {
        const bool back = undo == Undo::exchangeBack;
        SCOPED_TRACE(back ? "exchange back" : "put back");
        ScratchDirectory scratch;
        const fs::path destination = scratch / "Book.xlsx";
        writeFile(destination, "old");
        ScopedStepHook hook([&](Step step, const AtomicFileTarget &) {
            if (step == Step::exchange && back)
                writeFile(destination, "theirs");
        });
        const auto check = [&](const FolderHandle &, const std::string &name) {
            if (name == "Book.xlsx")
                return;
            if (back)
                throw Changed{};
            // The replaced file is as read; something else takes its name just after the look.
            swapIntoPlace(scratch / name, [](const fs::path &side) { writeFile(side, "theirs"); });
        };
        AtomicFileTarget::setFailingUndo(undo, EACCES);
        std::string sentence;
        {
            AtomicFileTarget target(destination);
            writeThrough(target, "new");
            sentence = testsupport::sheetErrorSentence([&] { target.commit(check); });
            EXPECT_FALSE(target.reserved());
            target.discard(); // nothing of its own is left to remove
        }
        AtomicFileTarget::setFailingUndo(undo, 0);
        const std::string prefix = "input/output failure: what stood at Book.xlsx during its save "
                                   "could not be put back (Permission denied) and is now ";
        ASSERT_TRUE(sentence.starts_with(prefix)) << sentence;
        const std::string kept = sentence.substr(prefix.size());
        EXPECT_TRUE(kept.starts_with(".Book.xlsx.corvane-")) << kept;
        EXPECT_EQ(readFile(destination), "new");
        EXPECT_EQ(readFile(scratch / kept), "theirs");
        EXPECT_EQ(entriesOf(scratch.path()), (std::vector<std::string>{kept, "Book.xlsx"}));

        AtomicFileTarget next(destination);
        next.discard();
        EXPECT_EQ(readFile(scratch / kept), "theirs") << "the cleanup removed another's file";
    }
}

// The folder swapped for a link to another folder while the file is flushed: the save goes on
// in the folder it opened, now under its new name, and the other folder receives nothing.
TEST(AtomicFileTarget, FolderSwappedForALinkReceivesNothing) {
    using Step = AtomicFileTarget::Step;
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named ? "named" : "unnamed");
        const ScopedNamedFiles mode(named);
        ScratchDirectory scratch;
        ScratchDirectory elsewhere;
        const fs::path folder = scratch / "shared";
        fs::create_directory(folder);
        writeFile(folder / "Book.xlsx", "old");
        ScopedStepHook hook([&](Step step, const AtomicFileTarget &) {
            if (step != Step::sync)
                return;
            fs::rename(folder, scratch / "moved");
            fs::create_directory_symlink(elsewhere.path(), folder);
        });
        AtomicFileTarget target(folder / "Book.xlsx");
        writeThrough(target, "new");
        target.commit();
        EXPECT_TRUE(fs::is_empty(elsewhere.path()));
        EXPECT_EQ(readFile(scratch / "moved" / "Book.xlsx"), "new");
        EXPECT_EQ(entriesOf(scratch / "moved"), std::vector<std::string>{"Book.xlsx"});
    }
}

// A save killed at any step between its file's creation and its taking the destination's
// place leaves a named temporary file at worst; the next save of that destination proves its
// writer gone (its lock can be taken) and removes it, while a live save's file stays.
TEST(AtomicFileTarget, KilledSaveLeavesNoTemporaryFileAfterTheNextSave) {
    using Step = AtomicFileTarget::Step;
    struct Case {
        const char *name;
        bool named;
        Step step;
    };
    const std::vector<Case> cases = {
        {"named, before the sync", true, Step::sync},
        {"named, before the exchange", true, Step::exchange},
        {"unnamed, before the last check", false, Step::lastCheck},
        {"unnamed, before the exchange", false, Step::exchange},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ScopedNamedFiles mode(c.named);
        ScratchDirectory scratch;
        const fs::path destination = scratch / "Book.xlsx";
        writeFile(destination, "old");
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            AtomicFileTarget::setStepHook([&](Step step, const AtomicFileTarget &) {
                if (step == c.step)
                    ::raise(SIGKILL);
            });
            try {
                storeAtomically(destination, ByteBuffer(std::vector<std::uint8_t>(4096, 'x')));
            } catch (...) {
            }
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        ASSERT_EQ(entriesOf(scratch.path()).size(), 2u) << "the kill left no temporary file";

        AtomicFileTarget live(destination);
        writeThrough(live, "live");
        // Its last check fails, leaving it reserved under its temporary name.
        EXPECT_THROW(live.commit([](const FolderHandle &, const std::string &) {
            throw std::runtime_error("kept unfinished");
        }),
                     std::runtime_error);
        EXPECT_EQ(entriesOf(scratch.path()),
                  (std::vector<std::string>{live.url().filename().string(), "Book.xlsx"}));
        AtomicFileTarget next(destination);
        EXPECT_TRUE(fs::exists(live.url())) << "a live save's file was removed";
        writeThrough(next, "next");
        next.commit();
        live.discard();
        EXPECT_EQ(entriesOf(scratch.path()), std::vector<std::string>{"Book.xlsx"});
        EXPECT_EQ(readFile(destination), "next");
    }
}

// The caller's last check runs after the sync; its error abandons the commit with the target
// still reserved, and the discard removes the file, which is still the target's own.
TEST(AtomicFileTarget, LastCheckComesAfterTheSyncAndItsErrorKeepsTheTarget) {
    ScratchDirectory scratch;
    const fs::path destination = scratch / "Book.xlsx";
    writeFile(destination, "old");
    const std::size_t descriptors = descriptorsOpen();
    {
        AtomicFileTarget target(destination);
        writeThrough(target, "new");
        EXPECT_EQ(testsupport::sheetErrorSentence([&] {
                      target.commit([](const FolderHandle &, const std::string &) {
                          throw SheetError::ioFailure("changed on disk");
                      });
                  }),
                  "input/output failure: changed on disk");
        EXPECT_TRUE(target.reserved());
        EXPECT_GE(target.descriptor(), 0);
        target.discard();
        EXPECT_EQ(target.descriptor(), -1);
    }
    EXPECT_EQ(entriesOf(scratch.path()), std::vector<std::string>{"Book.xlsx"});
    EXPECT_EQ(readFile(destination), "old");
    // Committed, discarded or only released: no descriptor stays open.
    {
        AtomicFileTarget committed(destination);
        committed.commit();
        AtomicFileTarget released(scratch / "Released.xlsx");
        fs::remove(released.url());
    }
    EXPECT_EQ(descriptorsOpen(), descriptors);
}

// A discard removes only its own file: a link put at its name stays, and so does the file it
// points at.
TEST(AtomicFileTarget, DiscardLeavesWhatOthersPutAtItsName) {
    const ScopedNamedFiles named;
    ScratchDirectory scratch;
    const fs::path secret = scratch / "secret.txt";
    writeFile(secret, "secret");
    AtomicFileTarget target(scratch / "Book.xlsx");
    swapIntoPlace(target.url(), [&](const fs::path &side) { fs::create_symlink(secret, side); });
    target.discard();
    EXPECT_FALSE(target.reserved());
    EXPECT_EQ(namedEntryAt(target.url()), (NamedEntry{'l', 0, secret.string()}));
    EXPECT_EQ(readFile(secret), "secret");
}
