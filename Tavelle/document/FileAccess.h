#pragma once

/// What a window needs to know about the file on disk it edits, so that a save never overwrites
/// what someone else wrote there: the file's stamp as the window last read or wrote it, the lock
/// file that tells other windows and processes the file is open here, and the reasons a
/// file opens for viewing, each with its sentence.

#include "ZedarIdev/support/ByteBuffer.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace tavelle {

/// The file as a window last read or wrote it: its size, modification time and the CRC-32 of its
/// bytes.
struct FileStamp {
    std::uintmax_t size = 0;
    std::filesystem::file_time_type modified;
    std::uint32_t checksum = 0;

    /// The stamp of the file at `location` whose bytes are `bytes`, just read from it or written
    /// to it; its time is read from the file.
    static FileStamp of(const std::filesystem::path &location, const zedaridev::ByteBuffer &bytes);

    /// Whether the file at `location` no longer holds what this stamp describes. Its size and
    /// time alone settle it when both are as stamped; otherwise its bytes are read and compared,
    /// so a file merely touched is unchanged. A file that is no longer there has nothing to lose
    /// and counts as unchanged; one that cannot be read counts as changed.
    bool changedOnDisk(const std::filesystem::path &location) const;

    friend bool operator==(const FileStamp &, const FileStamp &) = default;
};

/// Whether the process may write `location` (a file or a folder). Root may write whatever the
/// permission bits say, so tests put a check of their own in its place.
using WritableCheck = std::function<bool(const std::filesystem::path &location)>;

/// `access(location, W_OK)`.
bool systemAllowsWriting(const std::filesystem::path &location);

/// The lock beside a file that a window has open, in either mode (it may start editing at any
/// time): ".~ombrel.<name>" in the file's folder, one line "user,pid,host,time". The window that
/// took it removes it when it closes or moves to another file; a lock left by a process of this
/// host that no longer runs is ignored.
class EditLock {
public:
    /// Who holds a lock.
    struct Owner {
        std::string user;
        std::int64_t pid = 0;
        std::string host;
        /// Local time the lock was taken, "2026-12-16 18:40".
        std::string time;
        friend bool operator==(const Owner &, const Owner &) = default;
    };

    /// Where the lock of `document` lives.
    static std::filesystem::path lockPath(const std::filesystem::path &document);
    /// The live holder of `document`'s lock; none without a lock, for a lock that cannot be
    /// read, and for one left by a process of this host that no longer runs.
    static std::optional<Owner> holder(const std::filesystem::path &document);
    /// Takes `document`'s lock for this process, replacing whatever lock file is there; none
    /// when it cannot be written.
    static std::optional<EditLock> acquire(const std::filesystem::path &document);

    EditLock(EditLock &&other) noexcept;
    EditLock &operator=(EditLock &&other) noexcept;
    EditLock(const EditLock &) = delete;
    EditLock &operator=(const EditLock &) = delete;
    /// Removes the lock file, when it is still this process's.
    ~EditLock();

    const std::filesystem::path &document() const noexcept { return m_document; }

private:
    explicit EditLock(std::filesystem::path document)
        : m_document(std::move(document)) {}
    void release() noexcept;

    std::filesystem::path m_document;
};

/// Why a file opens for viewing rather than editing.
enum class ViewingReason {
    /// Another window or process has the file open.
    inUse,
    /// The file cannot be written.
    readOnlyFile,
    /// Its folder cannot be written, and a save writes beside the file before it replaces it.
    readOnlyFolder,
};

/// The reason `document` (its lock holder `owner`, as `EditLock::holder` read it) opens for
/// viewing; none when it may be edited.
std::optional<ViewingReason> viewingReason(const std::filesystem::path &document,
                                           const std::optional<EditLock::Owner> &owner,
                                           const WritableCheck &canWrite);

/// The sentence that tells the user why `document` opens for viewing and what to do; `owner`
/// names who holds it for `inUse`. Translated like the application's other sentences.
std::string viewingReasonSentence(ViewingReason reason, const std::filesystem::path &document,
                                  const std::optional<EditLock::Owner> &owner = std::nullopt);

/// The refusal of a save over `document`, which cannot be written.
std::string readOnlySaveSentence(const std::filesystem::path &document);

/// The question asked when `document` changed on disk since the window read or saved it.
std::string changedOnDiskSentence(const std::filesystem::path &document);

} // namespace tavelle
