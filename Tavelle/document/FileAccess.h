#pragma once

/// What a window needs to know about the file on disk it edits, so that a save never overwrites
/// what someone else wrote there: the file's stamp as the window last read or wrote it, the lock
/// file that tells other windows and processes the file is open here, and the reasons a
/// file opens for viewing, each with its sentence.

#include "Tavelle/document/LocalizedDiagnostic.h"
#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/io/AtomicFileTarget.h"
#include "ZedarIdev/io/FolderHandle.h"
#include "ZedarIdev/support/ByteBuffer.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tavelle {

/// What stood at a name when a window last looked: for the file it read or wrote, its size and
/// the SHA-256 of its bytes. Its time settles nothing: a program that writes other bytes of the
/// same size may put the old time back; nor would a CRC, which a few chosen bytes (in a ZIP
/// comment, say) make match. A destination chosen for a save is stamped as it was when the user
/// chose it, which may be no file at all, or an entry that is not one.
struct FileStamp {
    /// What stood at the name.
    enum class Entry {
        /// Nothing: any file made there since is a change.
        absent,
        /// A regular file, whose bytes the stamp holds.
        file,
        /// An entry that is not a regular file: a symbolic link (to a file elsewhere or to
        /// nothing), a folder, a pipe, a device or a socket. Never opened; a regular file in
        /// its place later is a change.
        other,
        /// A regular file that could not be read, or an entry that could not be looked at: a
        /// file in its place later is a change unless it is that very file, unchanged.
        unreadable,
    };
    std::uintmax_t size = 0;
    std::array<std::uint8_t, 32> digest{};
    Entry entry = Entry::file;
    /// The regular file found (read or not): which file it is, and the owner, group and
    /// permission bits the file that replaces it takes. None for a stamp of bytes alone and
    /// where no regular file stood.
    std::optional<zedaridev::AtomicFileTarget::Replaced> found = std::nullopt;
    /// A file's modification time as the system gives it, seconds and nanoseconds apart, so
    /// that any time a file can be given (past 2262 too, which no 64-bit count of nanoseconds
    /// holds) is kept exactly.
    struct Time {
        std::int64_t seconds = 0;
        std::int64_t nanoseconds = 0;
        friend bool operator==(const Time &, const Time &) = default;
    };
    /// For a file that could not be read, when it was last written: with `found` and `size`,
    /// what tells that file from another put in its place, its bytes being out of reach. (Not
    /// the status change time, which the save's own exchange of names sets.)
    Time modified{};

    /// The stamp of `bytes`, just read from the file or written to it.
    static FileStamp of(const zedaridev::ByteBuffer &bytes);
    /// The stamp of a name where no file stands.
    static FileStamp absent() { return FileStamp{0, {}, Entry::absent}; }
    /// The stamp of what stands at `name` in `folder` now, a regular file read through one
    /// descriptor. Nothing else is ever opened, and nothing is waited on.
    static FileStamp take(const zedaridev::FolderHandle &folder, const std::string &name);
    /// The same for `location`, its folder opened for the look.
    static FileStamp take(const std::filesystem::path &location);

    /// The file a save over what was stamped replaces, whose owner, group and mode the new file
    /// takes; none where no regular file stood. For a stamp of bytes alone, which does not
    /// say, the save takes the file at the name when it begins.
    std::optional<zedaridev::AtomicFileTarget::Replaced> replacedFile() const { return found; }
    /// Whether the stamp says which file a save over it replaces (`replacedFile`).
    bool describesEntry() const noexcept { return entry != Entry::file || found.has_value(); }

    /// What a save finds at the stamped file's location.
    struct Check {
        enum Kind {
            /// As stamped: the same bytes, or the same file that could not be read; the file
            /// is gone (it has nothing to lose), or no file stands where none was stamped.
            unchanged,
            /// Other bytes, another file, or a file where none was stamped.
            changed,
            /// The path cannot be looked up, such as a folder on it that cannot be entered;
            /// `error` is the system's reason.
            unreachable,
        };
        Kind kind = unchanged;
        int error = 0;
    };
    /// Looks at the file `name` in `folder`: its bytes are read through one descriptor and
    /// their digest compared whenever its size is as stamped. Only a regular file is opened. An
    /// entry that is not a regular file counts as unchanged, for the save to refuse it by name,
    /// except a link where a file was stamped, which is no longer the file read. A folder that
    /// is not valid is unreachable.
    Check check(const zedaridev::FolderHandle &folder, const std::string &name) const;
    /// The same for the file at `location`, its folder opened for the look.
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

/// The locks beside a file that a window has open, in either mode (it may start editing at any
/// time): this program's ".~ombrel.<name>" in the file's folder, one line "user,pid,host,time",
/// and LibreOffice's ".~lock.<name>#" in LibreOffice's own form, so that LibreOffice tells its
/// user who has the file. Ours is made whole in a private file and linked into place, so taking
/// it and finding it taken are one step and no one reads half a lock.
///
/// A holder proves itself alive: for as long as it holds the lock it keeps the lock file open
/// with an open-file-description write lock on it (fcntl F_OFD_SETLK). A process that finds a
/// lock of this host tries to take that file lock: only a lock whose file lock it gets is
/// stale, and only that process removes it, and only while the name is still that very file.
/// So a holder in another pid namespace or container is alive whatever its pid, and two
/// openers of one stale lock never remove each other's fresh one. Where the file system has no
/// such locks, a lock left by a process of this host that no longer runs counts as stale. A
/// lock of another host never does.
///
/// The folder is shared, so what stands at a lock's name is never trusted: it is read without
/// following a link or waiting on a FIFO, only its first 1,024 bytes, and nothing is written or
/// removed there but a regular file this process made or holds the file lock of. A lock
/// LibreOffice keeps beside the file is honoured as this program's own; one this user's
/// Ombrel wrote is stale only once its file lock is free (where there are no file locks, once
/// our own lock is ours), so a live editor's lock stands even when its ".~ombrel." file was
/// removed.
class EditLock {
public:
    /// Who holds a lock.
    struct Owner {
        std::string user;
        /// 0 for a lock of another program, which names no process.
        std::int64_t pid = 0;
        std::string host;
        /// Local time the lock was taken, "2026-12-16 18:40", in this form whoever wrote the
        /// lock (LibreOffice writes "16.12.2026 18:40"), so that every notice writes it alike.
        std::string time;
        friend bool operator==(const Owner &, const Owner &) = default;
    };

    /// Where the lock of `document` lives. A name too long for a lock keeps its beginning and
    /// ends in a checksum of the whole name.
    static std::filesystem::path lockPath(const std::filesystem::path &document);
    /// Where LibreOffice keeps its lock of `document`.
    static std::filesystem::path officeLockPath(const std::filesystem::path &document);
    /// The line this process writes to LibreOffice's lock, taken at `time` ("16.12.2026 22:49").
    static std::string officeLockLine(const std::string &time);
    /// Runs just before each lock file of this process is removed, with the lock's name, for
    /// tests that put another file at that name in that moment; none by default.
    static void setBeforeRemoval(std::function<void(const std::string &name)> hook);
    /// Runs whenever a lock's contents stand under a private name of this process (".~ombrel-"
    /// and eight hexadecimal digits): once its private file is written, before it is linked to
    /// the lock's name, and once a lock being removed is moved aside, before it is removed.
    /// For tests that end the process there; none by default.
    static void setWhilePrivate(std::function<void(const std::string &name)> hook);
    /// Removes from `folder` (a descriptor; -1 does nothing) the private files that processes
    /// of this program left when they ended while taking or removing a lock: only regular files
    /// of this user that hold a lock line of this host as this program writes it, or nothing,
    /// and whose file lock is free (an empty one only once it is a minute old, its maker
    /// locking it just after making it). A folder that cannot be listed is left alone. Runs as
    /// a workbook opens and as a lock is released; never fails.
    static void removeStalePrivateFiles(int folder) noexcept;
    /// Takes `document`'s locks for this process unless someone holds one. `folder` is a
    /// descriptor of `document`'s folder (O_DIRECTORY; O_PATH will do), or -1 to open it here
    /// by its path. The lock keeps a duplicate of it for its life, and makes, reads and
    /// removes its files only relative to it, so a folder on the way swapped for a link later
    /// changes nothing.
    static LockClaim take(const std::filesystem::path &document, int folder = -1);

    EditLock(EditLock &&other) noexcept;
    EditLock &operator=(EditLock &&other) noexcept;
    EditLock(const EditLock &) = delete;
    EditLock &operator=(const EditLock &) = delete;
    /// Removes the lock files, each only if it is still the regular file this process wrote:
    /// what stands at a lock's name is renamed aside, checked, and put back when it is not
    /// ours.
    ~EditLock();

    const std::filesystem::path &document() const noexcept { return m_document; }

    /// One lock file held: its descriptor, kept open for the lock's life, and its identity.
    struct Held {
        int descriptor = -1;
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
    };

private:
    EditLock(std::filesystem::path document, int folder, Held own)
        : m_document(std::move(document))
        , m_folder(folder)
        , m_own(own) {}
    void release() noexcept;

    std::filesystem::path m_document;
    /// The folder's descriptor, owned.
    int m_folder = -1;
    Held m_own;
    /// LibreOffice's lock; no descriptor when the name is too long for one.
    Held m_office;
};

/// Why no lock can be kept: the entry at a lock's name that cannot serve as one, or, with
/// nothing there, the system's reason none can be made.
struct LockProblem {
    /// The lock's path; empty when there is no problem.
    std::filesystem::path entry;
    /// errno of the failed creation; 0 when `entry` stands in the way.
    int error = 0;
    /// The holder of a stale lock at `entry` this user may not remove (another's file in a
    /// sticky folder); `error` is then EPERM.
    std::optional<EditLock::Owner> staleOwner = std::nullopt;
};

/// What taking a file's locks came to: the lock, its live holder, or neither when what is
/// there cannot serve as a lock (not a regular file, unreadable, not a lock's line) or none can
/// be made (`problem` says which).
struct LockClaim {
    std::optional<EditLock> lock;
    std::optional<EditLock::Owner> holder;
    LockProblem problem;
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
/// names who holds it for `inUse`, `problem` what stands in the way for `cannotLock`.
/// Translated like the application's other sentences.
std::string viewingReasonSentence(ViewingReason reason, const std::filesystem::path &document,
                                  const std::optional<EditLock::Owner> &owner = std::nullopt,
                                  const LockProblem &problem = {});

/// The refusal of a save over `document`, which cannot be written.
std::string readOnlySaveSentence(const std::filesystem::path &document);

/// Said when a window that views `document` starts editing and cannot take its lock: `owner`
/// holds it, or (none) no lock can be kept, for the reason `problem` gives.
std::string editingWithoutLockSentence(const std::filesystem::path &document,
                                       const std::optional<EditLock::Owner> &owner,
                                       const LockProblem &problem = {});

/// `text` from outside (a file's or folder's name, a lock's field) with its control
/// characters, line and paragraph separators, format characters (bidirectional controls,
/// zero-width characters, soft hyphen, tags) and every other default-ignorable character
/// shown as escapes such as "\u202E" or, past U+FFFF, "\U000E0041", so that it cannot break,
/// reorder or hide part of the sentence or title it is put in. Bytes that are not UTF-8 show
/// as escapes such as "\xFF".
std::string visibleText(std::string_view text);

/// `visibleText(text)` set apart for a sentence between FIRST STRONG ISOLATE and POP
/// DIRECTIONAL ISOLATE: an Arabic or Hebrew name reads right to left within it, and the
/// sentence around it keeps its own order. Every name and lock field a sentence quotes is put
/// in this way, and nothing else in a sentence holds these two marks.
std::string isolatedName(std::string_view text);

/// `sentence` as shown on screen: each name set apart by `isolatedName` that is longer than
/// `limit` characters is cut in its middle to an ellipsis, so that its beginning and its
/// extension both show. What is copied keeps the sentence whole.
std::string screenSentence(std::string_view sentence, std::size_t limit = 64);

/// The question asked before a save as `document`, whose lock `owner` holds: an Ombrel started
/// separately (a lock of ours, naming a process) or another program. With `changedWhileAsked`,
/// the file there is not the one the user was asked about a moment ago.
std::string saveOverHeldFileSentence(const std::filesystem::path &document,
                                     const EditLock::Owner &owner, bool changedWhileAsked = false);

/// What the question before a save replaces a file tells the user of it.
struct ReplacedFile {
    /// This user may not write it; the save replaces it all the same, through its folder.
    bool readOnly = false;
    /// The name of its owner when that is another user (the account's number when it has no
    /// name).
    std::optional<std::string> owner;
    /// The file saved in its place keeps that owner: this process may give files away.
    bool keepsOwner = false;
    friend bool operator==(const ReplacedFile &, const ReplacedFile &) = default;
};

/// The regular file a save at `location` would replace, as `found`, the stamp taken at that name
/// through the folder the save writes in, describes it: the question names the very state the
/// save is later checked against. None when nothing stood there, or something else did (a
/// folder, a link, a pipe), which the save itself refuses by name. `canWrite` says whether this
/// user may write it.
std::optional<ReplacedFile> fileToReplace(const FileStamp &found,
                                          const std::filesystem::path &location,
                                          const WritableCheck &canWrite);

/// Why a save at `location`, in `folder`, over `found` would fail before it replaces anything,
/// so that it is refused before the user is asked about the file there: the folder cannot be
/// written, or it is sticky (like /tmp) and the file there belongs to another user, whom only
/// the folder's owner may replace. None when neither stands in the way.
std::optional<zedaridev::SheetError::FileFault>
unwritableDestination(const zedaridev::FolderHandle &folder, const std::filesystem::path &location,
                      const FileStamp &found);

/// Whether `location` and `other` name one entry of one folder, the one a save to either would
/// replace: the same path, or the same name in the same folder reached by another path (through
/// a link to the folder). The folders are told apart as the system finds them, not by their
/// paths' text: "sub/../x" is "x" only when "sub" is no link to another folder. `otherFolder`,
/// when open, is the folder `other` stands in, as opened before whatever has been put at its
/// path since. Another name of the same file (a hard link, a symbolic link at the name) is not
/// the same entry: a save there writes that name and leaves the file alone.
bool namesSameEntry(const std::filesystem::path &location, const std::filesystem::path &other,
                    const zedaridev::FolderHandle &otherFolder = {});

/// The question asked before a save replaces `file` at `document`, which the user chose; with
/// `changedWhileAsked`, the file there is not the one they were asked about a moment ago.
std::string replaceFileSentence(const std::filesystem::path &document, const ReplacedFile &file,
                                bool changedWhileAsked = false);

/// The question asked before a save as a new file, typed with the name of the window's own file
/// `document`, replaces the version another program saved there.
std::string replaceChangedOwnFileSentence(const std::filesystem::path &document);

/// The question asked before a copy, saved under the name of the window's own file `document`,
/// replaces that file.
std::string copyOverOwnFileSentence(const std::filesystem::path &document);

/// The refusal of a save as `document`, which another window of this process has open.
std::string openInAnotherWindowSentence(const std::filesystem::path &document);

/// The refusal of `typed`, a save panel's answer that leaves no name for a file once its
/// extension and its trailing dots and spaces are set aside.
std::string noFileNameSentence(std::string_view typed);

/// The refusal of a save whose file name, `name` as the save panel's answer became with its
/// extension, is longer than the `limit` bytes its folder's file system allows in one name: it
/// says by how much.
std::string nameTooLongSentence(std::string_view name, std::size_t limit);

/// The refusal of a save over `document` when its folder cannot be looked into (`error`);
/// ENAMETOOLONG is the path's length, or the name's when the name alone is too long. It says
/// the file on disk is unchanged only where `situation` says a file stood.
std::string unreachableFolderSentence(const std::filesystem::path &document, int error,
                                      const SaveSituation &situation = {});

/// The question asked when `document` changed on disk since the window read or saved it.
std::string changedOnDiskSentence(const std::filesystem::path &document);

/// The question asked when a file was made at `document`, or the one there changed, after the
/// user chose to save there.
std::string changedSinceChosenSentence(const std::filesystem::path &document);

/// The question asked again when the file at `document` changed while the user was asked
/// about a change to it (`changedOnDiskSentence`, `changedSinceChosenSentence`).
std::string changedAgainSentence(const std::filesystem::path &document);

/// The refusal of an export to `document` when a file was made there, or the one there
/// changed, after the user chose it.
std::string exportChangedSentence(const std::filesystem::path &document);

/// The refusal of an export to `document`, which `owner` has open.
std::string exportHeldSentence(const std::filesystem::path &document, const EditLock::Owner &owner);

} // namespace tavelle
