#pragma once

#include "ZedarIdev/io/FolderHandle.h"
#include "ZedarIdev/support/UUID.h"

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct stat;

namespace zedaridev {

/// Writes a file beside its destination and puts it in place in one step, so readers of the
/// destination see the old file or the whole new one, never a part.
///
/// Every step works relative to one open folder (`folder()`: the caller's, or the destination's
/// opened once at construction), never through the folder's path, so a folder swapped for a
/// link meanwhile changes nothing. Construction first removes the temporary files of dead saves
/// of the same destination (`removeStaleTemporaries`), then makes the new file: unnamed
/// (O_TMPFILE) where the file system allows, else a hidden, uniquely named sibling ("." + file
/// name + ".corvane-" + UUID, the file name cut short when the whole would pass the file
/// system's limit on names) created exclusively and without following a link. Either way the
/// file is open, readable by its writer alone, with an open-file-description write lock held on
/// it for as long as it is this target's: the lock is how later saves tell a live save's file
/// from a dead one's. The file also bears a mark (an extended attribute holding its name's
/// UUID), set just after a named file is created and before an unnamed one is linked, so that
/// what a failed exchange leaves at such a name is never taken for a save's own (a save killed
/// before its mark leaves a file no cleanup removes). The writer writes through `descriptor()`
/// (or a duplicate of it), never through a name, which anyone who may write the folder can
/// swap.
///
/// `commit()` gives the file the owner (where the process may) and permission bits of the file
/// it replaces (`setReplaced`), flushes it to storage, links an unnamed file at its temporary
/// name, runs the caller's last check of the destination, and checks that the temporary name is
/// still the file written. Only a regular file at the destination is ever replaced: a link, a
/// folder, a pipe, a device or a socket there, before the exchange or swapped in just before
/// it, stops the commit (`ioFailure` naming what it is) and stays at its name, and is never
/// opened. It then exchanges the two names (`renameat2` with RENAME_EXCHANGE) and looks again:
/// the file now at the destination must be the one written and the file now at the temporary
/// name must pass the caller's check, or the names are exchanged back and the save is abandoned
/// (`SheetError::temporaryFileReplaced`, or the caller's error), so nothing changed just before
/// the exchange gets through unseen. Every rename that undoes another is checked: when one
/// fails, the error is an `ioFailure` of step `keptAside` naming where the entry now is, and
/// the target is no longer reserved. Where the file system cannot exchange names the file is
/// renamed over the destination after the last check; a destination that does not exist is
/// never replaced by a rename (RENAME_NOREPLACE), so one that appears meanwhile is checked
/// like any other. `discard()` removes the temporary file when it is still its own. Nothing is
/// ever removed by name on faith: a file to remove is first moved aside to a fresh name and
/// removed only when that name holds the very file meant, else moved back.
///
/// A failed commit or discard leaves the target reserved, so either may be retried, except a
/// commit that found the temporary file replaced (there is nothing of its own left to put in
/// place or remove); both do nothing once the target is no longer reserved. Destruction closes
/// the descriptor but removes nothing: the owner must commit or discard (an unnamed file goes
/// with its descriptor; a named one is removed by the next save or open as a dead save's).
///
/// Errors are `SheetError::ioFailure` with the system's reason, except configured faults, which
/// throw the configured error itself (they let the failure paths of writers be tested).
class AtomicFileTarget {
public:
    /// Errors to throw instead of committing or discarding; null means none.
    struct Faults {
        std::exception_ptr commit;
        std::exception_ptr discard;
    };

    /// The moments of a commit at which the test seam runs (`setStepHook`): `sync` once the
    /// file is written, before it is given its owner and mode and flushed to storage;
    /// `lastCheck` once it is flushed and has its temporary name, before the caller's last
    /// check; `exchange` after that check and the check of the temporary name, just before the
    /// file takes the destination's place.
    enum class Step { sync, lastCheck, exchange };
    using StepHook = std::function<void(Step step, const AtomicFileTarget &target)>;
    /// The renames that undo one of a commit's: `exchangeBack` returns the two names of an
    /// exchange to what they held; `putBack` returns an entry moved aside for removal that
    /// proved not to be the file meant.
    enum class Undo { exchangeBack, putBack };

    /// The caller's look at the file named `name` in `folder`: it throws when that is no longer
    /// the file the caller last read. A commit runs it with the destination's name as its last
    /// check, and again with the temporary name, where the replaced file then is.
    using FileCheck = std::function<void(const FolderHandle &folder, const std::string &name)>;

    /// A file a commit replaces, as its caller found it: which file it is, and the owner, group
    /// and permission bits the new file takes from it.
    struct Replaced {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        std::uint32_t owner = 0;
        std::uint32_t group = 0;
        /// The permission bits (0777).
        std::uint32_t mode = 0;
        /// The file `status` (from stat, fstat or lstat) describes.
        static Replaced of(const struct ::stat &status) noexcept;
        friend bool operator==(const Replaced &, const Replaced &) = default;
    };

    /// A seam for tests that act on the file system between the steps of a save: `hook` runs
    /// at each step of every commit in the process, on the committing thread, until it is
    /// replaced (an empty hook removes it). Set it while no commit runs.
    static void setStepHook(StepHook hook);
    /// A seam for tests of file systems without unnamed files: with false, targets made from
    /// then on create a named file at once. Set it while no target is made.
    static void setUnnamedFilesAllowed(bool allowed);
    /// A seam for tests of undoing that fails: with an errno other than 0, every rename of the
    /// kind `undo` fails with it, until it is set back to 0.
    static void setFailingUndo(Undo undo, int error);

    /// Reserves the temporary file of `destination`, in the folder the path names. Refuses a
    /// destination that is a symbolic link or a directory, or whose name is longer than its
    /// file system allows. `uuidSource` makes the temporary names' UUIDs (fresh random ones by
    /// default); a name that exists already (any entry, a link included) is retried with a new
    /// one, 8 attempts in all.
    explicit AtomicFileTarget(std::filesystem::path destination,
                              std::function<UUID()> uuidSource = &UUID::random);
    /// The same in `folder`, which the target duplicates: `destination`'s file name is looked
    /// up there, and its path only names it in messages.
    AtomicFileTarget(const FolderHandle &folder, std::filesystem::path destination,
                     std::function<UUID()> uuidSource = &UUID::random);
    /// Closes the temporary file's descriptor; a named file stays unless committed or
    /// discarded.
    ~AtomicFileTarget();

    AtomicFileTarget(const AtomicFileTarget &) = delete;
    AtomicFileTarget &operator=(const AtomicFileTarget &) = delete;

    const std::filesystem::path &destination() const noexcept { return m_destination; }
    /// The temporary file's name, for messages and tests: the name it has, or for an unnamed
    /// file the one it will first try at the commit. Writers write through `descriptor()`.
    const std::filesystem::path &url() const noexcept { return m_url; }
    /// Whether the temporary file has a name in the folder yet.
    bool named() const noexcept { return m_named; }
    /// The folder every step works in.
    const FolderHandle &folder() const noexcept { return m_folder; }
    /// The temporary file, open for writing, positioned where the writes so far ended; -1 once
    /// the target is no longer reserved.
    int descriptor() const noexcept { return m_descriptor; }
    /// A duplicate of `descriptor()` (closed on exec) for a writer that closes its own; it
    /// shares the file position. Throws `ioFailure` "cannot open <temporary name> for
    /// writing" when there is none to give.
    int duplicateDescriptor() const;
    bool reserved() const noexcept { return m_reserved; }

    Faults &faults() noexcept { return m_faults; }
    const Faults &faults() const noexcept { return m_faults; }
    void setFaults(Faults faults) { m_faults = std::move(faults); }
    /// Names of the faults that fired ("commit", "discard"), oldest first.
    const std::vector<std::string> &firedFaults() const noexcept { return m_firedFaults; }

    /// The file the commit replaces, whose owner, group and permission bits the new file
    /// takes: read again at the commit while that very file (its device and inode) stands at
    /// the destination, since its owner may have changed them, and otherwise taken as given
    /// here, so that an entry put at the name meanwhile (a file of another owner, say) never
    /// lends the new file its own. None makes a file new to its folder: the writer's, with
    /// 0666 less the umask. By default the regular file at the destination when the target
    /// was made, if one stood there.
    void setReplaced(std::optional<Replaced> replaced) { m_replaced = replaced; }
    /// Once committed, the file now at the destination, as a later commit would replace it.
    const std::optional<Replaced> &committed() const noexcept { return m_committed; }

    /// Puts the file in place as the class says. An error `unchanged` throws abandons the
    /// commit with the target still reserved and the destination as it was. A commit fault
    /// fires first, even when nothing is reserved.
    void commit(const FileCheck &unchanged = {});
    /// Removes the temporary file when the name is still its own (a file someone else removed
    /// counts as removed; one they put in its place is left to them, and when it cannot be
    /// put back after being moved aside, the error says where it is), and closes it.
    void discard();
    /// `discard()`, dropping any error.
    void discardQuietly() noexcept;

    /// Removes from `folder` the temporary files of saves of the file `name` whose writers are
    /// gone: those marked as made under their very name, on which an open-file-description
    /// lock can be taken (a live writer holds one). Files not proved a dead save's own (no
    /// mark, a mark of another name, no such locks or marks on the file system, no permission
    /// to read them) stay. Never fails.
    static void removeStaleTemporaries(const FolderHandle &folder, std::string_view name) noexcept;

private:
    void reserve(std::function<UUID()> uuidSource);
    /// Whether the temporary name is still the file this target created; `found` says what is
    /// there otherwise, as the reason of `SheetError::temporaryFileReplaced`.
    bool temporaryNameIsOwn(std::string *found = nullptr) const;
    /// Gives an unnamed file its temporary name.
    void link();
    enum class Placement { done, destinationGone, unsupported };
    /// Puts the file at the destination by exchanging names, then checks both, exchanging them
    /// back and throwing when either is not as it should be.
    Placement exchange(const FileCheck &unchanged);
    [[noreturn]] void abandonReplaced(std::string found);
    void closeDescriptor() noexcept;
    std::string freshName();

    std::filesystem::path m_destination;
    std::string m_name;
    std::filesystem::path m_url;
    FolderHandle m_folder;
    std::function<UUID()> m_uuidSource;
    /// The temporary names' beginning: "." + the file name, cut short, + ".corvane-".
    std::string m_stem;
    int m_descriptor = -1;
    std::uint64_t m_device = 0;
    std::uint64_t m_inode = 0;
    bool m_named = false;
    bool m_reserved = true;
    Faults m_faults;
    std::vector<std::string> m_firedFaults;
    std::optional<Replaced> m_replaced;
    std::optional<Replaced> m_committed;
};

/// The longest file name the file system of `directory` takes, in bytes (255 when it does not
/// say).
std::size_t fileNameLimit(const std::filesystem::path &directory);

/// `name` cut to at most `room` bytes, never inside a UTF-8 sequence.
std::string truncatedFileName(std::string_view name, std::size_t room);

} // namespace zedaridev
