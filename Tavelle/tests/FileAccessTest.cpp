#include "Tavelle/document/FileAccess.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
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

// What a save compares: another program's bytes count, a touch or a removal does not.
TEST_F(FileAccessTest, StampSeesChangedBytesNotTimesAlone) {
    const std::string original = "PK original bytes";
    struct Case {
        const char *name;
        std::function<void(const std::filesystem::path &)> change;
        bool changed;
    };
    const std::vector<Case> cases = {
        {"untouched", [](const std::filesystem::path &) {}, false},
        {"touched, same bytes",
         [](const std::filesystem::path &file) {
             std::filesystem::last_write_time(file, std::filesystem::last_write_time(file)
                                                        + std::chrono::seconds(5));
         },
         false},
        {"same size, other bytes",
         [](const std::filesystem::path &file) {
             const auto time = std::filesystem::last_write_time(file);
             storeBytes(file, "PK other   bytes!");
             std::filesystem::last_write_time(file, time + std::chrono::seconds(1));
         },
         true},
        {"grown", [](const std::filesystem::path &file) { storeBytes(file, "PK much longer now"); },
         true},
        {"removed", [](const std::filesystem::path &file) { std::filesystem::remove(file); },
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path file = path("book.xlsx");
        storeBytes(file, original);
        const FileStamp stamp =
            FileStamp::of(file, zedaridev::ByteBuffer::copyOf(std::string_view(original)));
        EXPECT_EQ(stamp.size, original.size());
        c.change(file);
        EXPECT_EQ(stamp.changedOnDisk(file), c.changed);
    }
}

TEST_F(FileAccessTest, LockNamesThisProcessAndGoesWithItsHolder) {
    const std::filesystem::path file = path("book.xlsx");
    storeBytes(file, "x");
    EXPECT_EQ(EditLock::lockPath(file), path(".~ombrel.book.xlsx"));
    EXPECT_FALSE(EditLock::holder(file));
    {
        std::optional<EditLock> lock = EditLock::acquire(file);
        ASSERT_TRUE(lock);
        const std::optional<EditLock::Owner> owner = EditLock::holder(file);
        ASSERT_TRUE(owner);
        EXPECT_EQ(owner->pid, ::getpid());
        EXPECT_FALSE(owner->user.empty());
        EXPECT_FALSE(owner->host.empty());
        EXPECT_EQ(owner->time.size(), std::string("2026-12-16 18:40").size()) << owner->time;
        // Moving the lock does not release it.
        EditLock moved = std::move(*lock);
        lock.reset();
        EXPECT_TRUE(EditLock::holder(file));
    }
    EXPECT_FALSE(std::filesystem::exists(EditLock::lockPath(file)));

    // Released, a lock another process took over meanwhile stays.
    std::optional<EditLock> lock = EditLock::acquire(file);
    ASSERT_TRUE(lock);
    const std::string other = "someone,1,elsewhere.example,2026-12-16 09:00\n";
    storeBytes(EditLock::lockPath(file), other);
    lock.reset();
    EXPECT_EQ(fileBytes(EditLock::lockPath(file)), other);
    EXPECT_EQ(EditLock::holder(file),
              (EditLock::Owner{"someone", 1, "elsewhere.example", "2026-12-16 09:00"}));
}

TEST_F(FileAccessTest, StaleAndMalformedLocksAreIgnored) {
    const std::filesystem::path file = path("book.xlsx");
    char host[256] = {};
    ASSERT_EQ(::gethostname(host, sizeof host - 1), 0);
    // No process has a number past the system's largest.
    const std::string stale = std::string("someone,99999999,") + host + ",2026-12-16 09:00\n";
    for (const std::string &lock : {stale, std::string("garbage"),
                                    std::string("a,not-a-number,b,c\n"), std::string("a,-4,b,c")}) {
        SCOPED_TRACE(lock);
        storeBytes(EditLock::lockPath(file), lock);
        EXPECT_FALSE(EditLock::holder(file));
    }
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
