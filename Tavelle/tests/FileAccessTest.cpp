#include "Tavelle/document/FileAccess.h"

#include "Tavelle/app/tests/support/WithoutPermissionOverride.h"
#include "Tavelle/tests/support/ForgedCRC.h"
#include "ZedarIdev/codec/SheetError.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <barrier>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <thread>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using tavelle::EditLock;
using tavelle::FileStamp;
using tavelle::ViewingReason;

void storeBytes(const std::filesystem::path &path, const std::string &bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string fileBytes(const std::filesystem::path &path) {
    std::ifstream stream(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(stream), {});
}

std::string hostName() {
    char name[256] = {};
    ::gethostname(name, sizeof name - 1);
    return name;
}

ino_t inodeOf(const std::filesystem::path &path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

class FileAccessTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_folder.isValid()); }
    std::filesystem::path path(const std::string &name) const {
        return m_folder.filePath(QString::fromStdString(name)).toStdString();
    }

private:
    QTemporaryDir m_folder;
};

// What a save compares: another program's bytes count, whatever the time says; a touch or a
// removal does not; a path that cannot be looked up is said as such.
TEST_F(FileAccessTest, StampSeesChangedBytesNotTimes) {
    const std::string original = "PK original bytes";
    using Check = FileStamp::Check;
    struct Case {
        const char *name;
        std::function<std::filesystem::path(const std::filesystem::path &)> change;
        Check::Kind found;
    };
    const auto same = [](const std::filesystem::path &file) { return file; };
    const std::vector<Case> cases = {
        {"untouched", same, Check::unchanged},
        {"touched, same bytes",
         [](const std::filesystem::path &file) {
             std::filesystem::last_write_time(file, std::filesystem::last_write_time(file)
                                                        + std::chrono::seconds(5));
             return file;
         },
         Check::unchanged},
        // As touch -r, cp -p and rsync leave it.
        {"same size and time, other bytes",
         [](const std::filesystem::path &file) {
             const auto time = std::filesystem::last_write_time(file);
             storeBytes(file, "PK other   bytes!");
             std::filesystem::last_write_time(file, time);
             return file;
         },
         Check::changed},
        {"grown",
         [](const std::filesystem::path &file) {
             storeBytes(file, "PK much longer now");
             return file;
         },
         Check::changed},
        {"removed",
         [](const std::filesystem::path &file) {
             std::filesystem::remove(file);
             return file;
         },
         Check::unchanged},
        {"folder on the path is not a folder",
         [](const std::filesystem::path &file) { return file / "inside.xlsx"; },
         Check::unreachable},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path file = path("book.xlsx");
        storeBytes(file, original);
        const FileStamp stamp =
            FileStamp::of(zedaridev::ByteBuffer::copyOf(std::string_view(original)));
        EXPECT_EQ(stamp.size, original.size());
        EXPECT_EQ(stamp.check(c.change(file)).kind, c.found);
    }
}

// A file that cannot be read is known again by its owner, mode, size and time, and a time a
// user sets with touch may lie centuries ahead. Before, the time was counted in 64-bit
// nanoseconds: past 2262 that overflowed (undefined, which UBSan reports), and the count that
// wrapped made a time 585 years later read as the one stamped, so a file touched there was
// taken for the file chosen.
TEST_F(FileAccessTest, StampOfAnUnreadableFileKeepsFarTimesExactly) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "another user's file takes root to make";
    // A file system that takes any 64-bit time: ext4's end in 2446.
    QTemporaryDir memory(QStringLiteral("/dev/shm/OmbrelTimes-XXXXXX"));
    if (!memory.isValid())
        GTEST_SKIP() << "no /dev/shm";
    const std::filesystem::path file = memory.filePath(QStringLiteral("private.xlsx")).toStdString();
    storeBytes(file, "PK private");
    ASSERT_EQ(::chown(file.c_str(), 4201, 4201), 0);
    ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
    const auto touch = [&](std::int64_t seconds, long nanoseconds) {
        const timespec times[2] = {{static_cast<time_t>(seconds), nanoseconds},
                                   {static_cast<time_t>(seconds), nanoseconds}};
        ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
        struct stat status {};
        ASSERT_EQ(::stat(file.c_str(), &status), 0);
        ASSERT_EQ(status.st_mtim.tv_sec, seconds) << "the time was clamped";
    };
    // 2286, and the time 18,446,744,073 s and 709,551,616 ns later, whose nanoseconds are the
    // same modulo 2^64.
    constexpr std::int64_t stamped = 10'000'000'000;
    constexpr std::int64_t wrapped = stamped + 18'446'744'073;
    struct Case {
        const char *name;
        std::int64_t seconds;
        long nanoseconds;
        FileStamp::Check::Kind found;
    };
    const Case cases[] = {
        {"as stamped", stamped, 100, FileStamp::Check::unchanged},
        {"one nanosecond later", stamped, 101, FileStamp::Check::changed},
        {"a wrapped count later", wrapped, 100 + 709'551'616, FileStamp::Check::changed},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        touch(stamped, 100);
        // As a user, whom the permission bits stop.
        const tavelle::testsupport::WithoutPermissionOverride asUser;
        const FileStamp stamp = FileStamp::take(file);
        ASSERT_EQ(stamp.entry, FileStamp::Entry::unreadable);
        touch(c.seconds, c.nanoseconds);
        EXPECT_EQ(stamp.check(file).kind, c.found);
    }
}

// A forger's change: other bytes of the same size whose CRC-32 is made the same by four bytes
// chosen in a ZIP comment. The stamp's digest tells them apart.
TEST_F(FileAccessTest, StampSeesAForgedSameSizeSameCRCChange) {
    // A package's end record with a 40-byte comment, and another whose comment the forger
    // writes.
    const std::string end("PK\x05\x06\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 22);
    const std::string original =
        tavelle::testsupport::withZipComment("PK original workbook bytes " + end, 40);
    const std::string forged = tavelle::testsupport::forgedPackage(
        "PK their other bytes " + end, original.size(), tavelle::testsupport::crc32Of(original));
    ASSERT_NE(forged, original);
    ASSERT_EQ(forged.size(), original.size());
    ASSERT_EQ(tavelle::testsupport::crc32Of(forged), tavelle::testsupport::crc32Of(original));

    const std::filesystem::path file = path("book.xlsx");
    storeBytes(file, original);
    const FileStamp stamp = FileStamp::of(zedaridev::ByteBuffer::copyOf(std::string_view(original)));
    EXPECT_EQ(stamp.check(file).kind, FileStamp::Check::unchanged);
    const auto time = std::filesystem::last_write_time(file);
    storeBytes(file, forged);
    std::filesystem::last_write_time(file, time);
    EXPECT_EQ(stamp.check(file).kind, FileStamp::Check::changed);
    EXPECT_NE(FileStamp::of(zedaridev::ByteBuffer::copyOf(std::string_view(forged))), stamp);
}

// The stamp comes from the descriptor the bytes were read through: a file that changes during
// the read is read again, and one that never settles is refused.
TEST_F(FileAccessTest, FileChangedDuringTheReadIsReadAgain) {
    const std::filesystem::path file = path("book.csv");
    storeBytes(file, "a,b\n");
    int reads = 0;
    const tavelle::StampedBytes read = tavelle::readStamped(file, [&] {
        if (++reads == 1)
            storeBytes(file, "a,b\n1,2\n");
    });
    EXPECT_EQ(reads, 2);
    EXPECT_EQ(read.bytes.view(), "a,b\n1,2\n");
    // The stamp also says which file was read, for a save to give its owner and mode.
    FileStamp expected = FileStamp::of(read.bytes);
    struct stat status {};
    ASSERT_EQ(::lstat(file.c_str(), &status), 0);
    expected.found = zedaridev::AtomicFileTarget::Replaced::of(status);
    EXPECT_EQ(read.stamp, expected);

    int counter = 0;
    try {
        tavelle::readStamped(file, [&] { storeBytes(file, std::string(++counter, 'x')); });
        ADD_FAILURE() << "a file that never settles was read";
    } catch (const zedaridev::SheetError &error) {
        EXPECT_EQ(error.description(),
                  "input/output failure: book.csv kept changing while it was read");
    }
    EXPECT_EQ(counter, 3);
}

TEST_F(FileAccessTest, LockNamesThisProcessAndGoesWithItsHolder) {
    const std::filesystem::path file = path("book.xlsx");
    storeBytes(file, "x");
    EXPECT_EQ(EditLock::lockPath(file), path(".~ombrel.book.xlsx"));
    EXPECT_EQ(EditLock::officeLockPath(file), path(".~lock.book.xlsx#"));
    {
        tavelle::LockClaim claim = EditLock::take(file);
        ASSERT_TRUE(claim.lock);
        // Taken already, here as by another window: the second claim names the holder.
        const tavelle::LockClaim again = EditLock::take(file);
        ASSERT_TRUE(again.holder);
        EXPECT_FALSE(again.lock);
        EXPECT_EQ(again.holder->pid, ::getpid());
        EXPECT_FALSE(again.holder->user.empty());
        EXPECT_FALSE(again.holder->host.empty());
        EXPECT_EQ(again.holder->time.size(), std::string("2026-12-16 18:40").size())
            << again.holder->time;
        // Moving the lock does not release it.
        EditLock moved = std::move(*claim.lock);
        claim.lock.reset();
        EXPECT_TRUE(std::filesystem::exists(EditLock::lockPath(file)));
    }
    EXPECT_FALSE(std::filesystem::exists(EditLock::lockPath(file)));
    // No private file is left beside the lock.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(path("")), {}), 1);

    // Released, a lock another process took over meanwhile stays, and so does one of ours
    // that is no longer the file this window wrote, LibreOffice's as well as ours, even when
    // it is put there in the very moment of the removal. Before, the name was checked and
    // then removed, and a file put there in between was removed.
    for (const bool office : {false, true}) {
        for (const bool sameLine : {false, true}) {
            for (const bool atRemoval : {false, true}) {
                SCOPED_TRACE(testing::Message() << office << sameLine << atRemoval);
                tavelle::LockClaim claim = EditLock::take(file);
                ASSERT_TRUE(claim.lock);
                const std::filesystem::path lock =
                    office ? EditLock::officeLockPath(file) : EditLock::lockPath(file);
                const std::string line = fileBytes(lock);
                const std::string other =
                    sameLine ? line : "someone,1,elsewhere.example,2026-12-16 09:00\n";
                // Put in place by a rename, so the new file cannot reuse the old one's inode.
                const auto swap = [&] {
                    storeBytes(path("swap"), other);
                    std::filesystem::rename(path("swap"), lock);
                };
                if (atRemoval)
                    EditLock::setBeforeRemoval([&](const std::string &name) {
                        if (name == lock.filename().string())
                            swap();
                    });
                else
                    swap();
                claim.lock.reset();
                EditLock::setBeforeRemoval({});
                EXPECT_EQ(fileBytes(lock), other);
                std::filesystem::remove(lock);
                // Nothing else is left: the lock file of ours, moved aside, went.
                EXPECT_EQ(std::distance(std::filesystem::directory_iterator(path("")), {}), 1);
            }
        }
    }
}

// A name near the limit still has a lock within it, one of its own.
TEST_F(FileAccessTest, LongNamesHaveLocksOfTheirOwn) {
    const std::filesystem::path first = path(std::string(250, 'a') + ".xlsx");
    const std::filesystem::path second = path(std::string(250, 'a') + "b.xls");
    EXPECT_LE(EditLock::lockPath(first).filename().string().size(), 255u);
    EXPECT_NE(EditLock::lockPath(first), EditLock::lockPath(second));
    storeBytes(first, "x");
    const tavelle::LockClaim claim = EditLock::take(first);
    EXPECT_TRUE(claim.lock);
    EXPECT_TRUE(std::filesystem::exists(EditLock::lockPath(first)));

    // A path near the system's limit: the locks are made relative to the folder, so their
    // names, not their paths, count. Before, the private file's path, longer than the
    // workbook's, was refused as too long.
    std::filesystem::path deep = path("");
    while (deep.native().size() < 4060)
        deep /= std::string(std::min<std::size_t>(200, 4060 - deep.native().size()), 'd');
    std::filesystem::create_directories(deep);
    const std::filesystem::path near = deep / "b.xlsx";
    ASSERT_LT(EditLock::lockPath(near).native().size(), 4096u);
    storeBytes(near, "x");
    const tavelle::LockClaim nearLimit = EditLock::take(near);
    EXPECT_TRUE(nearLimit.lock) << std::strerror(nearLimit.problem.error);
}

// One entry of one folder, as the folders stand on disk: a ".." after a link to another folder
// leads beside that folder, and a folder opened before its path was given to another stays the
// one meant. Before, "sub/../x.xlsx" was "x.xlsx" by its text whatever "sub" was.
TEST_F(FileAccessTest, NamesAreTheSameEntryByTheirFolders) {
    const std::filesystem::path books = path("books");
    const std::filesystem::path elsewhere = path("elsewhere");
    std::filesystem::create_directories(books / "real");
    std::filesystem::create_directories(elsewhere / "inner");
    std::filesystem::create_directory_symlink(elsewhere / "inner", books / "sub");
    std::filesystem::create_directory_symlink(books, path("shelf"));
    const std::filesystem::path book = books / "x.xlsx";
    storeBytes(book, "x");
    struct Case {
        const char *name;
        std::filesystem::path location;
        std::filesystem::path other;
        bool same;
    };
    const Case cases[] = {
        {"the same path", book, book, true},
        {"written otherwise", books / "." / "x.xlsx", path("books//x.xlsx"), true},
        {"through a real folder and back", books / "real" / ".." / "x.xlsx", book, true},
        {"through a link to another folder and back", books / "sub" / ".." / "x.xlsx", book, false},
        {"beside the folder the link leads to", books / "sub" / ".." / "x.xlsx",
         elsewhere / "x.xlsx", true},
        {"through a link to the folder", path("shelf") / "x.xlsx", book, true},
        {"another name", books / "y.xlsx", book, false},
        {"in a folder that is not there", path("gone") / "x.xlsx", book, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tavelle::namesSameEntry(c.location, c.other), c.same);
        EXPECT_EQ(tavelle::namesSameEntry(c.other, c.location), c.same);
    }

    // The folder opened, moved away and another made at its path: its new path names the file,
    // the path it had names the other folder's entry, except written as it was.
    const zedaridev::FolderHandle opened = zedaridev::FolderHandle::open(books);
    ASSERT_TRUE(opened.valid());
    std::filesystem::rename(books, path("moved"));
    std::filesystem::create_directory(books);
    std::filesystem::create_directory_symlink(books, path("new shelf"));
    EXPECT_TRUE(tavelle::namesSameEntry(path("moved") / "x.xlsx", book, opened));
    EXPECT_FALSE(tavelle::namesSameEntry(path("new shelf") / "x.xlsx", book, opened));
    EXPECT_TRUE(tavelle::namesSameEntry(book, book, opened));
}

TEST_F(FileAccessTest, ReasonsToViewComeInOrderWithTheirSentences) {
    const std::filesystem::path file = path("book.xlsx");
    const std::filesystem::path folder = file.parent_path();
    const EditLock::Owner owner{"ann", 42, "desk", "2026-12-16 09:00"};
    struct Case {
        const char *name;
        std::optional<EditLock::Owner> owner;
        bool fileWritable;
        bool folderWritable;
        std::optional<ViewingReason> reason;
    };
    const std::vector<Case> cases = {
        {"free", std::nullopt, true, true, std::nullopt},
        {"locked and read-only", owner, false, false, ViewingReason::inUse},
        {"read-only file", std::nullopt, false, false, ViewingReason::readOnlyFile},
        {"read-only folder", std::nullopt, true, false, ViewingReason::readOnlyFolder},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const tavelle::WritableCheck check = [&](const std::filesystem::path &location) {
            return location == file ? c.fileWritable : c.folderWritable;
        };
        EXPECT_EQ(tavelle::viewingReason(file, c.owner, check), c.reason);
    }
    EXPECT_EQ(tavelle::viewingReasonSentence(ViewingReason::inUse, file, owner),
              "“\u2068book.xlsx\u2069” is already open, by \u2068ann\u2069 on \u2068desk\u2069 "
              "since \u20682026-12-16 "
              "09:00\u2069. It opens "
              "for viewing, so that neither of you overwrites the other’s changes.");
    EXPECT_EQ(
        tavelle::viewingReasonSentence(ViewingReason::readOnlyFolder, file),
        "“\u2068book.xlsx\u2069” opens for viewing because its folder “\u2068"
            + folder.filename().string()
            + "\u2069” cannot be written to. To keep changes, choose File > Save Copy and save "
              "them in another folder.");
}

// The question before a chosen name is replaced says what the user should know of the file
// there: that they may not write it, and whose it is. Only a regular file is asked about; a
// folder, a link or a pipe is left to the save, which refuses it by name.
TEST_F(FileAccessTest, FileToReplaceIsNamedWithItsOwnerAndWhetherItIsReadOnly) {
    using tavelle::ReplacedFile;
    const std::filesystem::path file = path("report.xlsx");
    storeBytes(file, "x");
    std::filesystem::create_directory(path("folder.xlsx"));
    std::filesystem::create_symlink(file, path("link.xlsx"));
    ASSERT_EQ(::mkfifo(path("pipe.xlsx").c_str(), 0600), 0);
    storeBytes(path("theirs.xlsx"), "x");
    const bool othersFile = ::chown(path("theirs.xlsx").c_str(), 64001, 64001) == 0;
    const tavelle::WritableCheck writable = [](const std::filesystem::path &) { return true; };
    const tavelle::WritableCheck readOnly = [](const std::filesystem::path &) { return false; };
    const auto replaced = [](const std::filesystem::path &at, const tavelle::WritableCheck &check) {
        return tavelle::fileToReplace(tavelle::FileStamp::take(at), at, check);
    };
    EXPECT_EQ(replaced(file, writable), ReplacedFile{});
    EXPECT_EQ(replaced(file, readOnly), (ReplacedFile{true, std::nullopt, false}));
    for (const char *other : {"missing.xlsx", "folder.xlsx", "link.xlsx", "pipe.xlsx"})
        EXPECT_EQ(replaced(path(other), writable), std::nullopt) << other;
    if (othersFile) {
        EXPECT_EQ(replaced(path("theirs.xlsx"), writable),
                  (ReplacedFile{false, "64001", ::geteuid() == 0}));
    }

    struct Case {
        ReplacedFile found;
        std::string sentence;
    };
    const std::vector<Case> cases = {
        {{}, "“\u2068report.xlsx\u2069” already exists. Do you want to replace it?"},
        {{true, std::nullopt, false},
         "“\u2068report.xlsx\u2069” already exists and is read-only. Do you want to replace it?"},
        {{false, "ann", false},
         "“\u2068report.xlsx\u2069” already exists and belongs to \u2068ann\u2069. The file saved "
         "in its place will belong to you. Do you want to replace it?"},
        {{true, "ann", true},
         "“\u2068report.xlsx\u2069” already exists, belongs to \u2068ann\u2069 and is read-only. "
         "Do you want to replace it?"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(tavelle::replaceFileSentence(file, c.found), c.sentence);
}

// What a lock's holder wrote cannot break or reorder the sentence it is shown in: control
// characters, line separators and bidirectional controls are shown as escapes, and so are bytes
// that are not UTF-8 ("\xFF"). File names are shown whole. Without a lock entry in the way, the
// reason none could be made is said, a full disk as such.
TEST_F(FileAccessTest, LockSentencesShowOutsideTextWholeAndHarmless) {
    const std::filesystem::path file = path("Budget: Q1 in EUR.xlsx");
    const EditLock::Owner owner{"ann\r\nroot", 42, "desk\u2028\u202Eevil",
                                "2026-12-16 09:00\x01\xFF"};
    // Every character drawn as nothing, or that moves or breaks the text around it, is shown as
    // its escape; what a reader sees stays. Before, soft hyphens, tags, U+180E, variation
    // selectors and the other default-ignorable characters vanished from sentences.
    struct Shown {
        const char *name;
        std::string text;
        std::string shown;
    };
    const Shown shown[] = {
        {"line ends", "ann\r\nroot", "ann\\u000D\\u000Aroot"},
        {"controls, separators, bidirectional", "\x7F\u0085\u2029\u202E\u2066\u061C",
         "\\u007F\\u0085\\u2029\\u202E\\u2066\\u061C"},
        {"soft hyphen and a tag, past the first plane", "a\u00ADb\U000E0041.xlsx",
         "a\\u00ADb\\U000E0041.xlsx"},
        {"tag range ends", "\U000E0001x\U000E007F", "\\U000E0001x\\U000E007F"},
        {"Mongolian vowel separator, zero-width and word joiner", "a\u180Eb\u200Bc\u2060",
         "a\\u180Eb\\u200Bc\\u2060"},
        {"combining grapheme joiner and variation selectors", "e\u034F\uFE0F\U000E0100",
         "e\\u034F\\uFE0F\\U000E0100"},
        {"Hangul fillers", "\u115F\u3164\uFFA0", "\\u115F\\u3164\\uFFA0"},
        {"reserved ignorable and annotation marks", "\u2065\uFFF0\uFFF9\uFEFF",
         "\\u2065\\uFFF0\\uFFF9\\uFEFF"},
        {"what a reader sees stays", "Re\u0301sume\u0301 ميزانية 😀",
         "Re\u0301sume\u0301 ميزانية 😀"},
        // Each byte of a sequence cut short, too, so the name can be told from another.
        {"bytes that are not UTF-8", "a\377\376b\342\202.xlsx", "a\\xFF\\xFEb\\xE2\\x82.xlsx"},
    };
    for (const Shown &c : shown) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tavelle::visibleText(c.text), c.shown);
    }
    struct Case {
        const char *name;
        std::string sentence;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"in use", tavelle::viewingReasonSentence(ViewingReason::inUse, file, owner),
         "“\u2068Budget: Q1 in EUR.xlsx\u2069” is already open, by "
         "\u2068ann\\u000D\\u000Aroot\u2069 on "
         "\u2068desk\\u2028\\u202Eevil\u2069 since \u20682026-12-16 09:00\\u0001\\xFF\u2069. It "
         "opens for viewing, "
         "so that neither of you overwrites the other’s changes."},
        {"edited anyway", tavelle::editingWithoutLockSentence(file, owner),
         "“\u2068Budget: Q1 in EUR.xlsx\u2069” is also open, by \u2068ann\\u000D\\u000Aroot\u2069 "
         "on "
         "\u2068desk\\u2028\\u202Eevil\u2069 since \u20682026-12-16 09:00\\u0001\\xFF\u2069, so "
         "your changes and "
         "theirs may overwrite each other. Save only when they have closed it, or choose File > "
         "Save Copy to keep your changes in a file of your own."},
        // Said which: before, an Ombrel started separately and another program were alike
        // "open, by".
        {"saved over", tavelle::saveOverHeldFileSentence(path("a\u202Eb.xlsx"), owner),
         "“\u2068a\\u202Eb.xlsx\u2069” is open in an Ombrel started separately, by "
         "\u2068ann\\u000D\\u000Aroot\u2069 on \u2068desk\\u2028\\u202Eevil\u2069 since "
         "\u20682026-12-16 09:00\\u0001\\xFF\u2069. Saving over it may overwrite the changes "
         "made there, and that window will then find its file changed on disk. Choose Save "
         "Anyway to save over it all the same."},
        {"saved over another program's",
         tavelle::saveOverHeldFileSentence(path("a.xlsx"), {"ann", 0, "desk", "2026-12-16 09:00"}),
         "“\u2068a.xlsx\u2069” is open in another program, by \u2068ann\u2069 on \u2068desk\u2069 "
         "since \u20682026-12-16 09:00\u2069. Saving over it may overwrite their changes. Choose "
         "Save Anyway to save over it all the same."},
        {"unusable entry",
         tavelle::viewingReasonSentence(ViewingReason::cannotLock, file, std::nullopt,
                                        {EditLock::officeLockPath(file), 0}),
         "“\u2068Budget: Q1 in EUR.xlsx\u2069” opens for viewing because no lock can be kept on "
         "it: "
         "“\u2068.~lock.Budget: Q1 in EUR.xlsx#\u2069” beside it is not a lock file this program "
         "can use. "
         "Edit it only when no one else is changing it, or choose File > Save Copy to keep "
         "your changes."},
        {"full disk",
         tavelle::viewingReasonSentence(ViewingReason::cannotLock, file, std::nullopt,
                                        {EditLock::lockPath(file), ENOSPC}),
         "“\u2068Budget: Q1 in EUR.xlsx\u2069” opens for viewing because no lock can be kept on "
         "it: the "
         "disk it is on is full. Edit it only when no one else is changing it, or choose File > "
         "Save Copy to keep your changes."},
        {"quota used up, edited anyway",
         tavelle::editingWithoutLockSentence(file, std::nullopt,
                                             {EditLock::lockPath(file), EDQUOT}),
         "No lock can be kept on “\u2068Budget: Q1 in EUR.xlsx\u2069”: your disk quota is used "
         "up, so others are not told you are editing it. Save only when no one else is "
         "changing it."},
        {"other reason",
         tavelle::editingWithoutLockSentence(file, std::nullopt,
                                             {EditLock::lockPath(file), EACCES}),
         "No lock can be kept on “\u2068Budget: Q1 in EUR.xlsx\u2069”: no lock file can be made "
         "beside it "
         "(Permission denied), so others are not told you are editing it. Save only when no "
         "one else is changing it."},
        {"stale lock this user may not remove",
         tavelle::viewingReasonSentence(ViewingReason::cannotLock, file, std::nullopt,
                                        {EditLock::lockPath(file), EPERM, owner}),
         "“\u2068Budget: Q1 in EUR.xlsx\u2069” opens for viewing because no lock can be kept on "
         "it: the lock “\u2068.~ombrel.Budget: Q1 in EUR.xlsx\u2069” beside it was left by "
         "\u2068ann\\u000D\\u000Aroot\u2069 on \u2068desk\\u2028\\u202Eevil\u2069, whose "
         "program has ended, and only they or the folder’s owner may remove it. Edit it only "
         "when no one else is changing it, or choose File > Save Copy to keep your changes."},
        {"hidden characters in a name",
         tavelle::changedOnDiskSentence(path("Q1\u00AD\U000E0041\u180E.xlsx")),
         "“\u2068Q1\\u00AD\\U000E0041\\u180E.xlsx\u2069” was changed on disk since you "
         "opened or last saved it, by another program or by an Ombrel started separately. "
         "Overwrite it with your version, losing those changes, or save your version as a new "
         "file?"},
        {"path too long", tavelle::unreachableFolderSentence(file, ENAMETOOLONG),
         "“\u2068Budget: Q1 in EUR.xlsx\u2069” cannot be saved because the path to it is longer "
         "than the "
         "system allows. The file on disk is unchanged; choose File > Save Copy and save it in "
         "a folder with a shorter path."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.sentence, c.expected);
    }
}

// A lock whose holder no longer keeps its file lock is stale, whatever pid it names (here this
// very process's): of two openers racing for it, one takes it over and the other is told, and
// the fresh lock stays. Before the file lock decided, both could remove the stale lock after
// the other had already put a fresh one there, and both edited.
TEST_F(FileAccessTest, StaleLockGoesToExactlyOneOfTwoOpeners) {
    const std::filesystem::path file = path("book.xlsx");
    storeBytes(file, "x");
    const std::string stale =
        "gone," + std::to_string(::getpid()) + "," + hostName() + ",2026-12-16 09:00\n";
    for (int round = 0; round < 100; ++round) {
        SCOPED_TRACE(round);
        storeBytes(EditLock::lockPath(file), stale);
        tavelle::LockClaim claims[2];
        std::barrier start(2);
        {
            std::jthread first([&] {
                start.arrive_and_wait();
                claims[0] = EditLock::take(file);
            });
            std::jthread second([&] {
                start.arrive_and_wait();
                claims[1] = EditLock::take(file);
            });
        }
        ASSERT_NE(bool(claims[0].lock), bool(claims[1].lock));
        const tavelle::LockClaim &loser = claims[0].lock ? claims[1] : claims[0];
        ASSERT_TRUE(loser.holder);
        EXPECT_NE(fileBytes(EditLock::lockPath(file)), stale);
        // The winner still holds it: a third opener is told too.
        EXPECT_TRUE(EditLock::take(file).holder);
        claims[0].lock.reset();
        claims[1].lock.reset();
        EXPECT_FALSE(std::filesystem::exists(EditLock::lockPath(file)));
        EXPECT_FALSE(std::filesystem::exists(EditLock::officeLockPath(file)));
    }
}

/// Holds an open-file-description lock on `path` for its life, as a live holder does.
class FileLockHolder {
public:
    explicit FileLockHolder(const std::filesystem::path &path)
        : m_descriptor(::open(path.c_str(), O_RDWR | O_CLOEXEC)) {
        struct flock region {};
        region.l_type = F_WRLCK;
        region.l_whence = SEEK_SET;
        m_held = m_descriptor >= 0 && ::fcntl(m_descriptor, F_OFD_SETLK, &region) == 0;
    }
    ~FileLockHolder() {
        if (m_descriptor >= 0)
            ::close(m_descriptor);
    }
    bool held() const { return m_held; }

private:
    int m_descriptor;
    bool m_held = false;
};

// Of two openers of a stale lock, the one that lost the race is told who won, not the dead
// holder: the lock it looked at, file-locked by the winner removing it, gives way a moment
// later to the winner's. Before, the loser was told the file was open by the dead holder.
TEST_F(FileAccessTest, LoserOfAStaleLockRaceIsToldTheWinner) {
    const std::filesystem::path file = path("book.xlsx");
    storeBytes(file, "x");
    storeBytes(EditLock::lockPath(file), "gone,99999999999," + hostName() + ",2026-12-16 09:00\n");
    // The winner: it holds the stale lock's file lock while it removes it, then puts its own.
    std::optional<FileLockHolder> removing(EditLock::lockPath(file));
    ASSERT_TRUE(removing->held());
    std::optional<FileLockHolder> winner;
    std::jthread wins([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        storeBytes(path("fresh"), "winner," + std::to_string(::getpid()) + "," + hostName()
                                      + ",2026-12-17 10:00\n");
        winner.emplace(path("fresh"));
        std::filesystem::rename(path("fresh"), EditLock::lockPath(file));
        removing.reset();
    });
    const tavelle::LockClaim loser = EditLock::take(file);
    wins.join();
    ASSERT_TRUE(loser.holder);
    EXPECT_EQ(loser.holder->user, "winner");
}

// A holder in another pid namespace, as a sandboxed or containerised instance is, names a pid
// that does not run here; it is alive all the same, since it holds its lock file's file lock.
TEST_F(FileAccessTest, HolderInAnotherPidNamespaceIsAlive) {
    const std::filesystem::path file = path("book.xlsx");
    storeBytes(file, "x");
    // A pid free here, for the holder to get in its own namespace.
    pid_t free = 32000;
    while (free > 1000 && !(::kill(free, 0) != 0 && errno == ESRCH))
        --free;
    const std::filesystem::path script = path("holder.py");
    storeBytes(script,
               "import fcntl, os, socket, struct, sys, time\n"
               "fd = os.open(sys.argv[1], os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o644)\n"
               "fcntl.fcntl(fd, fcntl.F_OFD_SETLK, struct.pack('hhqqi', fcntl.F_WRLCK, 0, 0, 0, "
               "0))\n"
               "os.write(fd, f'holder,{os.getpid()},{socket.gethostname()},2026-12-17 "
               "04:00\\n'.encode())\n"
               "print(os.getpid(), flush=True)\n"
               "while not os.path.exists(sys.argv[2]):\n"
               "    time.sleep(0.01)\n");
    const std::string command =
        "unshare --pid --fork sh -c 'echo " + std::to_string(free - 1)
        + " > /proc/sys/kernel/ns_last_pid 2>/dev/null; python3 \"$0\" \"$1\" \"$2\" & wait' "
        + script.string() + " " + EditLock::lockPath(file).string() + " " + path("stop").string()
        + " 2>/dev/null";
    FILE *holder = ::popen(command.c_str(), "r");
    ASSERT_NE(holder, nullptr);
    char line[32] = {};
    const bool started = std::fgets(line, sizeof line, holder) != nullptr;
    const std::int64_t pid = started ? std::atoll(line) : 0;
    if (!started) {
        ::pclose(holder);
        GTEST_SKIP() << "unshare --pid is not permitted here";
    }
    const bool runsHere = ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
    const tavelle::LockClaim claim = EditLock::take(file);
    storeBytes(path("stop"), "");
    ::pclose(holder);
    if (runsHere)
        GTEST_SKIP() << "the holder's pid " << pid << " also runs outside its namespace";
    EXPECT_FALSE(claim.lock);
    ASSERT_TRUE(claim.holder);
    EXPECT_EQ(claim.holder->pid, pid);
    EXPECT_EQ(claim.holder->user, "holder");
    // Once it has ended, its lock is stale.
    EXPECT_TRUE(EditLock::take(file).lock);
}

// While a window holds its lock, LibreOffice's lock stands beside it in LibreOffice's own
// form, naming the person who holds it, no line end; a second opener is told; both go on close. One
// this user's instance left behind is taken over, LibreOffice's own is honoured, and one that is
// not a lock is named.
TEST_F(FileAccessTest, LibreOfficeLockIsKeptBesideOurs) {
    const std::filesystem::path file = path("book.xlsx");
    const std::filesystem::path other = path("other.xlsx");
    storeBytes(file, "x");
    storeBytes(other, "x");
    {
        const tavelle::LockClaim claim = EditLock::take(file);
        ASSERT_TRUE(claim.lock);
        const std::string line = fileBytes(EditLock::officeLockPath(file));
        // LibreOffice names the holder by the first field: the person, and this program.
        // Before, it was empty, and LibreOffice told its user the file was locked by
        // themselves on another system.
        const passwd *account = ::getpwuid(::getuid());
        ASSERT_NE(account, nullptr);
        std::string person = std::string(account->pw_gecos ? account->pw_gecos : "");
        person = person.substr(0, person.find(','));
        if (person.empty())
            person = account->pw_name;
        EXPECT_TRUE(line.starts_with(person + " (Ombrel)," + account->pw_name + ",")) << line;
        EXPECT_TRUE(line.ends_with(";")) << line;
        EXPECT_EQ(line.find('\n'), std::string::npos);
        EXPECT_NE(line.find("," + hostName() + ","), std::string::npos) << line;
        EXPECT_NE(line.find(",file:///"), std::string::npos) << line;
        // "DD.MM.YYYY HH:MM" after the host.
        const std::size_t time = line.find("," + hostName() + ",") + hostName().size() + 2;
        EXPECT_EQ(line.substr(time + 2, 1) + line.substr(time + 5, 1) + line.substr(time + 10, 1)
                      + line.substr(time + 13, 1),
                  ".. :")
            << line;
        EXPECT_EQ(line, EditLock::officeLockLine(line.substr(time, 16)));
        EXPECT_TRUE(EditLock::take(file).holder);

        // Left behind by this user's instance, with no lock of ours: taken over.
        storeBytes(EditLock::officeLockPath(other), line);
        tavelle::LockClaim taken = EditLock::take(other);
        EXPECT_TRUE(taken.lock);
        EXPECT_NE(inodeOf(EditLock::officeLockPath(other)), 0u);
        taken.lock.reset();
        EXPECT_FALSE(std::filesystem::exists(EditLock::officeLockPath(other)));
    }
    EXPECT_FALSE(std::filesystem::exists(EditLock::lockPath(file)));
    EXPECT_FALSE(std::filesystem::exists(EditLock::officeLockPath(file)));

    // LibreOffice's own lock is honoured, and nothing of ours stays.
    storeBytes(EditLock::officeLockPath(other),
               ",ann,desk,16.12.2026 22:49,file:///home/ann/.config/libreoffice/4;");
    const tavelle::LockClaim held = EditLock::take(other);
    ASSERT_TRUE(held.holder);
    // Its time in the form of ours, as every notice writes it: before, a notice of this lock
    // wrote "16.12.2026 22:49" where one of ours wrote "2026-12-16 22:49".
    EXPECT_EQ(*held.holder, (EditLock::Owner{"ann", 0, "desk", "2026-12-16 22:49"}));
    EXPECT_FALSE(std::filesystem::exists(EditLock::lockPath(other)));

    // Not a lock: the sentence names LibreOffice's entry, not ours.
    storeBytes(EditLock::officeLockPath(other), "\x01\x02");
    const tavelle::LockClaim broken = EditLock::take(other);
    ASSERT_TRUE(broken.cannotLock());
    EXPECT_EQ(broken.problem.entry, EditLock::officeLockPath(other));
    EXPECT_FALSE(std::filesystem::exists(EditLock::lockPath(other)));
    EXPECT_NE(tavelle::viewingReasonSentence(ViewingReason::cannotLock, other, std::nullopt,
                                             broken.problem)
                  .find("“\u2068.~lock.other.xlsx#\u2069” beside it"),
              std::string::npos);
}

// With nothing at the lock's name and no room for a lock (a file system out of inodes), the
// claim says so, and the sentence speaks of a full disk, not of an unusable lock file. The
// child process mounts a tiny file system that only it sees.
TEST_F(FileAccessTest, FullDiskIsSaidWhenNoLockCanBeMade) {
    const std::filesystem::path mount = path("full");
    std::filesystem::create_directory(mount);
    const std::filesystem::path file = mount / "book.xlsx";
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::alarm(20);
        int found[3] = {-1, 0, 0}; // errno of the claim, entry is the lock, sentence says full
        if (::unshare(CLONE_NEWNS) == 0
            && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0
            && ::mount("tmpfs", mount.c_str(), "tmpfs", 0, "nr_inodes=4,size=64k") == 0) {
            storeBytes(file, "x");
            for (int filler = 0; filler < 8; ++filler)
                storeBytes(mount / ("filler" + std::to_string(filler)), "");
            const tavelle::LockClaim claim = EditLock::take(file);
            found[0] = claim.cannotLock() ? claim.problem.error : 0;
            found[1] = claim.problem.entry == EditLock::lockPath(file);
            found[2] = tavelle::viewingReasonSentence(ViewingReason::cannotLock, file, std::nullopt,
                                                      claim.problem)
                           .find("no lock can be kept on it: the disk it is on is full.")
                       != std::string::npos;
        }
        (void)!::write(report[1], found, sizeof found);
        ::_exit(0);
    }
    ::close(report[1]);
    int found[3] = {};
    const ssize_t got = ::read(report[0], found, sizeof found);
    ::close(report[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_EQ(got, static_cast<ssize_t>(sizeof found)) << "the child ended early";
    if (found[0] == -1)
        GTEST_SKIP() << "mounting a file system of its own is not permitted here";
    EXPECT_EQ(found[0], ENOSPC);
    EXPECT_TRUE(found[1]);
    EXPECT_TRUE(found[2]);
}

// A stale lock of another user in a sticky folder (/tmp, a shared folder) cannot be removed by
// this user: the sentence says whose it is and who may remove it. Before, it was called not a
// lock file this program can use. Needs root, to make the files of three users.
TEST_F(FileAccessTest, StaleLockThisUserMayNotRemoveIsSaid) {
    char pattern[] = "/tmp/ombrel-sticky-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::filesystem::path top = pattern;
    const std::filesystem::path folder = top / "shared";
    const std::filesystem::path file = folder / "book.xlsx";
    std::filesystem::create_directory(folder);
    storeBytes(file, "x");
    storeBytes(EditLock::lockPath(file), "gone,99999999999," + hostName() + ",2026-12-16 09:00\n");
    const bool prepared = ::chmod(top.c_str(), 0755) == 0 && ::chmod(folder.c_str(), 01777) == 0
                          && ::chown(folder.c_str(), 64001, 64001) == 0
                          && ::chown(EditLock::lockPath(file).c_str(), 64002, 64002) == 0;
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const pid_t child = prepared ? ::fork() : -1;
    if (child == 0) {
        ::alarm(20);
        int found[3] = {-1, 0, 0}; // errno of the claim, its stale owner, the sentence
        if (::setgroups(0, nullptr) == 0 && ::setgid(64003) == 0 && ::setuid(64003) == 0) {
            const tavelle::LockClaim claim = EditLock::take(file);
            found[0] = claim.cannotLock() ? claim.problem.error : 0;
            found[1] = claim.problem.staleOwner && claim.problem.staleOwner->user == "gone";
            found[2] = tavelle::viewingReasonSentence(ViewingReason::cannotLock, file, std::nullopt,
                                                      claim.problem)
                           .find("was left by \u2068gone\u2069 on ")
                       != std::string::npos;
        }
        (void)!::write(report[1], found, sizeof found);
        ::_exit(0);
    }
    ::close(report[1]);
    int found[3] = {-1, 0, 0};
    const ssize_t got = child > 0 ? ::read(report[0], found, sizeof found) : 0;
    ::close(report[0]);
    if (child > 0)
        ::waitpid(child, nullptr, 0);
    const bool lockKept = std::filesystem::exists(EditLock::lockPath(file));
    std::filesystem::remove_all(top);
    if (!prepared || found[0] == -1)
        GTEST_SKIP() << "files of other users cannot be made here";
    ASSERT_EQ(got, static_cast<ssize_t>(sizeof found)) << "the child ended early";
    EXPECT_EQ(found[0], EPERM);
    EXPECT_TRUE(found[1]);
    EXPECT_TRUE(found[2]);
    EXPECT_TRUE(lockKept);
}

} // namespace
