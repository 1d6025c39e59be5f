#pragma once

#include "ZedarIdev/support/UUID.h"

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
/// Construction reserves a hidden, empty, uniquely named sibling ("." + file name + ".corvane-"
/// + UUID, the file name cut short when the whole would pass the file system's limit on names);
/// the writer fills `url()`, then `commit()` renames it over the destination or
/// `discard()` removes it. A failed commit or discard leaves the target reserved, so either may
/// be retried; both do nothing once the target is no longer reserved. Destruction does not
/// remove the temporary file: the owner must commit or discard. A replaced file keeps its
/// permission bits, and its owner where the process may set it. The new bytes are flushed to
/// storage before the rename, so a crash never leaves an empty file in the old one's place.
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

    /// Reserves the temporary sibling of `destination`. Refuses a destination that is a
    /// symbolic link or a directory, or whose name is longer than its file system allows.
    /// `uuidSource` makes the name's UUIDs (fresh random ones by default); a name that exists
    /// already is retried with a new one, 8 attempts in all.
    explicit AtomicFileTarget(std::filesystem::path destination,
                              std::function<UUID()> uuidSource = &UUID::random);

    AtomicFileTarget(const AtomicFileTarget &) = delete;
    AtomicFileTarget &operator=(const AtomicFileTarget &) = delete;

    const std::filesystem::path &destination() const noexcept { return m_destination; }
    /// The temporary file the writer writes.
    const std::filesystem::path &url() const noexcept { return m_url; }
    bool reserved() const noexcept { return m_reserved; }

    Faults &faults() noexcept { return m_faults; }
    const Faults &faults() const noexcept { return m_faults; }
    void setFaults(Faults faults) { m_faults = std::move(faults); }
    /// Names of the faults that fired ("commit", "discard"), oldest first.
    const std::vector<std::string> &firedFaults() const noexcept { return m_firedFaults; }

    /// Renames the temporary file over the destination. A commit fault fires first, even when
    /// nothing is reserved.
    void commit();
    /// Removes the temporary file; a file someone else removed already counts as removed.
    void discard();
    /// `discard()`, dropping any error.
    void discardQuietly() noexcept;

private:
    std::filesystem::path m_destination;
    std::filesystem::path m_url;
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
