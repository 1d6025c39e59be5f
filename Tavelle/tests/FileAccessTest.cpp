#include "Tavelle/document/FileAccess.h"

#include "Tavelle/tests/support/ForgedCRC.h"
#include "ZedarIdev/codec/SheetError.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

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
    EXPECT_EQ(read.stamp, FileStamp::of(read.bytes));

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
    // that is no longer the file this window wrote.
    for (const bool sameLine : {false, true}) {
        SCOPED_TRACE(sameLine);
        tavelle::LockClaim claim = EditLock::take(file);
        ASSERT_TRUE(claim.lock);
        const std::string line = fileBytes(EditLock::lockPath(file));
        const std::string other =
            sameLine ? line : "someone,1,elsewhere.example,2026-12-16 09:00\n";
        // Put in place by a rename, so the new file cannot reuse the old one's inode.
        storeBytes(path("swap"), other);
        std::filesystem::rename(path("swap"), EditLock::lockPath(file));
        claim.lock.reset();
        EXPECT_EQ(fileBytes(EditLock::lockPath(file)), other);
        std::filesystem::remove(EditLock::lockPath(file));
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
              "“book.xlsx” is already open, by ann on desk since 2026-12-16 09:00. It opens "
              "for viewing, so that neither of you overwrites the other’s changes.");
    EXPECT_EQ(tavelle::viewingReasonSentence(ViewingReason::readOnlyFolder, file),
              "“book.xlsx” opens for viewing because its folder “" + folder.filename().string()
                  + "” cannot be written to. To keep changes, choose File > Save Copy and save "
                    "them in another folder.");
}

} // namespace
