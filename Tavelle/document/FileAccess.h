#pragma once

/// What a window needs to know about the file on disk it edits, so that a save never overwrites
/// what someone else wrote there: the file's stamp as the window last read or wrote it, the lock
/// file that tells other windows and processes the file is open here, and the reasons a
/// file opens for viewing, each with its sentence.

#include "ZedarIdev/support/ByteBuffer.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace tavelle {

/// The file as a window last read or wrote it: its size and the SHA-256 of its bytes. Its time
/// settles nothing: a program that writes other bytes of the same size may put the old time
/// back; nor would a CRC, which a few chosen bytes (in a ZIP comment, say) make match.
struct FileStamp {
    std::uintmax_t size = 0;
    std::array<std::uint8_t, 32> digest{};

    /// The stamp of `bytes`, just read from the file or written to it.
    static FileStamp of(const zedaridev::ByteBuffer &bytes);

    /// What a save finds at the stamped file's location.
    struct Check {
        enum Kind {
            /// The bytes are as stamped, or the file is gone (it has nothing to lose).
            unchanged,
            /// Other bytes, or a file that cannot be read.
            changed,
            /// The path cannot be looked up, such as a folder on it that cannot be entered;
            /// `error` is the system's reason.
            unreachable,
        };
        Kind kind = unchanged;
        int error = 0;
    };
    /// Looks at the file at `location`: its bytes are read through one descriptor and their
    /// digest compared whenever its size is as stamped. A directory there counts as unchanged,
    /// for the save to refuse it by name.
    Check check(const std::filesystem::path &location) const;
    bool changedOnDisk(const std::filesystem::path &location) const {
        return check(location).kind == Check::changed;
    }

    friend bool operator==(const FileStamp &, const FileStamp &) = default;
};

/// The bytes of a file and their stamp, both taken through one descriptor.
struct StampedBytes {
    zedaridev::ByteBuffer bytes;
    FileStamp stamp;
};

/// Reads the file at `location`. Its status is taken before and after the read; a file that
/// changed meanwhile is read again, and one still changing after three reads is refused.
/// `duringRead` runs after each read, before the second status (a seam for tests). Refusals
/// are `SheetError::ioFailure`.
StampedBytes readStamped(const std::filesystem::path &location,
                         const std::function<void()> &duringRead = {});

/// Whether the process may write `location` (a file or a folder). Root may write whatever the
/// permission bits say, so tests put a check of their own in its place.
using WritableCheck = std::function<bool(const std::filesystem::path &location)>;

/// `access(location, W_OK)`.
bool systemAllowsWriting(const std::filesystem::path &location);

struct LockClaim;

/// The lock beside a file that a window has open, in either mode (it may start editing at any
/// time): ".~ombrel.<name>" in the file's folder, one line "user,pid,host,time". It is made
/// whole in a private file and linked into place, so taking it and finding it taken are one
/// step and no one reads half a lock. The window that took it removes it when it closes or moves
/// to another file; a lock left by a process of this host that no longer runs is replaced.
///
/// The folder is shared, so what stands at a lock's name is never trusted: it is read without
/// following a link or waiting on a FIFO, only its first 1,024 bytes, and nothing is written or
/// removed there but a regular file this process made. A lock LibreOffice keeps beside the file
/// (".~lock.<name>#") is honoured as this program's own.
class EditLock {
public:
    /// Who holds a lock.
    struct Owner {
        std::string user;
        /// 0 for a lock of another program, which names no process.
        std::int64_t pid = 0;
        std::string host;
        /// Local time the lock was taken, "2026-12-16 18:40" (LibreOffice writes its own form).
        std::string time;
        friend bool operator==(const Owner &, const Owner &) = default;
    };

    /// Where the lock of `document` lives. A name too long for a lock keeps its beginning and
    /// ends in a checksum of the whole name.
    static std::filesystem::path lockPath(const std::filesystem::path &document);
    /// Where LibreOffice keeps its lock of `document`.
    static std::filesystem::path officeLockPath(const std::filesystem::path &document);
    /// Takes `document`'s lock for this process unless someone holds it.
    static LockClaim take(const std::filesystem::path &document);

    EditLock(EditLock &&other) noexcept;
    EditLock &operator=(EditLock &&other) noexcept;
    EditLock(const EditLock &) = delete;
    EditLock &operator=(const EditLock &) = delete;
    /// Removes the lock file, when it is still the regular file this process wrote.
    ~EditLock();

    const std::filesystem::path &document() const noexcept { return m_document; }

private:
    EditLock(std::filesystem::path document, std::uint64_t device, std::uint64_t inode)
        : m_document(std::move(document))
        , m_device(device)
        , m_inode(inode) {}
    void release() noexcept;

    std::filesystem::path m_document;
    std::uint64_t m_device = 0;
    std::uint64_t m_inode = 0;
};

/// What taking a file's lock came to: the lock, its live holder, or neither when what is there
/// cannot serve as a lock (not a regular file, unreadable, not a lock's line) or none can be
/// made.
struct LockClaim {
    std::optional<EditLock> lock;
    std::optional<EditLock::Owner> holder;
    bool cannotLock() const noexcept { return !lock && !holder; }
};

/// Why a file opens for viewing rather than editing.
enum class ViewingReason {
    /// Another window or process has the file open.
    inUse,
    /// What stands at the lock's name cannot serve as a lock, or no lock can be made there.
    cannotLock,
    /// The file cannot be written.
    readOnlyFile,
    /// Its folder cannot be written, and a save writes beside the file before it replaces it.
    readOnlyFolder,
};

/// The reason `document` (its lock holder `owner`, if any) opens for viewing; none when it may
/// be edited.
std::optional<ViewingReason> viewingReason(const std::filesystem::path &document,
                                           const std::optional<EditLock::Owner> &owner,
                                           const WritableCheck &canWrite);

/// The sentence that tells the user why `document` opens for viewing and what to do; `owner`
/// names who holds it for `inUse`. Translated like the application's other sentences.
std::string viewingReasonSentence(ViewingReason reason, const std::filesystem::path &document,
                                  const std::optional<EditLock::Owner> &owner = std::nullopt);

/// The refusal of a save over `document`, which cannot be written.
std::string readOnlySaveSentence(const std::filesystem::path &document);

/// Said when a window that views `document` starts editing and cannot take its lock: `owner`
/// holds it, or (none) no lock can be kept.
std::string editingWithoutLockSentence(const std::filesystem::path &document,
                                       const std::optional<EditLock::Owner> &owner);

/// The question asked before a save as `document`, whose lock `owner` holds.
std::string saveOverHeldFileSentence(const std::filesystem::path &document,
                                     const EditLock::Owner &owner);

/// The refusal of a save over `document` when its folder cannot be looked into (`error`).
std::string unreachableFolderSentence(const std::filesystem::path &document, int error);

/// The question asked when `document` changed on disk since the window read or saved it.
std::string changedOnDiskSentence(const std::filesystem::path &document);

} // namespace tavelle
