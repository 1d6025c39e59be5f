#pragma once

#include "ZedarIdev/support/UUID.h"

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zedaridev {

/// Writes a file beside its destination and puts it in place with one rename, so readers of the
/// destination see the old file or the whole new one, never a part.
///
/// Construction creates a hidden, empty, uniquely named sibling ("." + file name + ".corvane-"
/// + UUID, the file name cut short when the whole would pass the file system's limit on names)
/// exclusively and without following a link, and keeps it open: the writer writes through
/// `descriptor()` (or a duplicate of it), never through the name, which anyone who may write
/// the folder can swap. `commit()` gives the file the replaced file's owner (where the process
/// may) and permission bits, flushes it to storage, all through that one descriptor, then runs
/// the caller's last check and renames the file over the destination, but only while the
/// temporary name is still the file written: anything else found there (a link, another file,
/// nothing) abandons the save with `SheetError::temporaryFileReplaced`, and nothing is renamed.
/// `discard()` removes the temporary file, when the name is still its own. A failed commit or
/// discard leaves the target reserved, so either may be retried, except a commit that found
/// the temporary file replaced (there is nothing of its own left to rename or remove); both do
/// nothing once the target is no longer reserved. Destruction closes the descriptor but does not
/// remove the temporary file: the owner must commit or discard.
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
    /// file is written, before it is given its owner and mode and flushed to storage; `rename`
    /// once it is flushed, before the caller's last check, the check of the temporary name and
    /// the rename.
    enum class Step { sync, rename };
    using StepHook = std::function<void(Step step, const AtomicFileTarget &target)>;

    /// A seam for tests that act on the file system between the steps of a save: `hook` runs
    /// at each step of every commit in the process, on the committing thread, until it is
    /// replaced (an empty hook removes it). Set it while no commit runs.
    static void setStepHook(StepHook hook);

    /// Reserves the temporary sibling of `destination`. Refuses a destination that is a
    /// symbolic link or a directory, or whose name is longer than its file system allows.
    /// `uuidSource` makes the name's UUIDs (fresh random ones by default); a name that exists
    /// already (any entry, a link included) is retried with a new one, 8 attempts in all.
    explicit AtomicFileTarget(std::filesystem::path destination,
                              std::function<UUID()> uuidSource = &UUID::random);
    /// Closes the temporary file's descriptor; the file itself stays unless committed or
    /// discarded.
    ~AtomicFileTarget();

    AtomicFileTarget(const AtomicFileTarget &) = delete;
    AtomicFileTarget &operator=(const AtomicFileTarget &) = delete;

    const std::filesystem::path &destination() const noexcept { return m_destination; }
    /// The temporary file's name, for messages and tests; writers write through `descriptor()`.
    const std::filesystem::path &url() const noexcept { return m_url; }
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

    /// Gives the file the replaced file's owner and mode, flushes it, runs `beforeRename` (the
    /// caller's last look at the destination: an error it throws abandons the commit, the
    /// target staying reserved), checks that the temporary name is still the file written and
    /// renames it over the destination, then flushes the folder. A commit fault fires first,
    /// even when nothing is reserved.
    void commit(const std::function<void()> &beforeRename = {});
    /// Removes the temporary file when the name is still its own (a file someone else removed
    /// counts as removed; one they put in its place is left to them), and closes it.
    void discard();
    /// `discard()`, dropping any error.
    void discardQuietly() noexcept;

private:
    /// Whether the temporary name is still the file this target created; `found` says what is
    /// there otherwise, as the reason of `SheetError::temporaryFileReplaced`.
    bool temporaryNameIsOwn(std::string *found = nullptr) const;
    void closeDescriptor() noexcept;

    std::filesystem::path m_destination;
    std::filesystem::path m_url;
    int m_descriptor = -1;
    std::uint64_t m_device = 0;
    std::uint64_t m_inode = 0;
    bool m_reserved = true;
    Faults m_faults;
    std::vector<std::string> m_firedFaults;
};

/// The longest file name the file system of `directory` takes, in bytes (255 when it does not
/// say).
std::size_t fileNameLimit(const std::filesystem::path &directory);

/// `name` cut to at most `room` bytes, never inside a UTF-8 sequence.
std::string truncatedFileName(std::string_view name, std::size_t room);

} // namespace zedaridev
