#include "ZedarIdev/io/AtomicFileTarget.h"

#include "ZedarIdev/codec/SheetError.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace zedaridev {
namespace {

constexpr int reservationAttempts = 8;
/// The bytes a temporary name adds to the file's: "." before it, ".corvane-" and a UUID after.
constexpr std::size_t temporaryTail = 1 + 9 + 36;
constexpr std::size_t uuidLength = 36;

std::atomic<bool> unnamedFilesAllowed{true};
/// The errno the test seam makes each kind of undo fail with; 0 for none.
std::array<std::atomic<int>, 2> failingUndo{};

/// The extended attribute that marks a temporary file as a save's own: its value is the UUID of
/// the name the save gave it. Another file moved to that name (one a failed exchange left there)
/// carries no such mark, or one naming another name, so it is never taken for a dead save's.
constexpr const char *ownMark = "user.corvane.temporary";

std::string reason(int error) {
    return std::strerror(error);
}

/// The last component of a directory, also for "." and paths that end in a separator.
std::string directoryNameOf(const std::filesystem::path &directory) {
    std::filesystem::path normal = std::filesystem::absolute(directory).lexically_normal();
    if (!normal.has_filename() && normal.has_relative_path())
        normal = normal.parent_path();
    return normal.filename().string();
}

std::filesystem::path directoryOf(const std::filesystem::path &destination) {
    std::filesystem::path directory = destination.parent_path();
    return directory.empty() ? std::filesystem::path(".") : directory;
}

/// The permission bits a file new to its folder gets: 0666 less the process's umask, read from
/// /proc, since setting the umask to learn it would race other threads; 0644 where it cannot be
/// read.
mode_t newFileMode() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (!line.starts_with("Umask:"))
            continue;
        const std::size_t digits = line.find_first_of("01234567", 6);
        if (digits == std::string::npos)
            break;
        return 0666 & ~static_cast<mode_t>(std::strtoul(line.c_str() + digits, nullptr, 8));
    }
    return 0644;
}

/// Whether `error`, from renameat2 with a flag, says the file system cannot do what the flag
/// asks.
bool flagUnsupported(int error) {
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

/// An open-file-description lock of the whole file, without waiting; 0 or errno (EAGAIN when
/// another description holds a conflicting one).
int lockWhole(int descriptor, short type) {
    struct flock region {};
    region.l_type = type;
    region.l_whence = SEEK_SET;
    return ::fcntl(descriptor, F_OFD_SETLK, &region) == 0 ? 0 : errno;
}

/// The entry `name` in `folder` without following a link; false with errno set when none.
bool entryStatus(int folder, const std::string &name, struct stat &status) {
    return ::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
}

bool isFile(const struct stat &status, std::uint64_t device, std::uint64_t inode) {
    return S_ISREG(status.st_mode) && static_cast<std::uint64_t>(status.st_dev) == device
           && static_cast<std::uint64_t>(status.st_ino) == inode;
}

/// What was found at the temporary name in place of the file written, as the reason of
/// `SheetError::temporaryFileReplaced`.
std::string replacementWords(const struct stat &found) {
    if (S_ISLNK(found.st_mode))
        return "was replaced by a symbolic link";
    if (S_ISREG(found.st_mode))
        return "was replaced by another file";
    return "was replaced by something that is not a file";
}

bool sameEntry(const struct stat &status, std::uint64_t device, std::uint64_t inode) {
    return static_cast<std::uint64_t>(status.st_dev) == device
           && static_cast<std::uint64_t>(status.st_ino) == inode;
}

int renameEntry(int folder, const std::string &from, const std::string &to, unsigned flags) {
    return ::renameat2(folder, from.c_str(), folder, to.c_str(), flags);
}

/// Moves `name` aside to `aside` without replacing anything there: false with errno set when
/// it cannot.
bool moveAside(int folder, const std::string &name, const std::string &aside) {
    if (renameEntry(folder, name, aside, RENAME_NOREPLACE) == 0)
        return true;
    if (!flagUnsupported(errno))
        return false;
    // Without the flag a fresh random name is as good: nothing stands there.
    return renameEntry(folder, name, aside, 0) == 0;
}

/// A rename that undoes an earlier one of a commit; the test seam may make it fail.
int undoRename(AtomicFileTarget::Undo undo, int folder, const std::string &from,
               const std::string &to, unsigned flags) {
    if (const int error = failingUndo[static_cast<std::size_t>(undo)]; error != 0) {
        errno = error;
        return -1;
    }
    return renameEntry(folder, from, to, flags);
}

/// What became of an entry `removeIfSame` was asked to remove.
struct Removal {
    /// 0, or errno of a step that failed (ENOENT when nothing stood at the name).
    int error = 0;
    /// The entry moved aside was not the file meant and could not be put back: it is at
    /// `aside` now, and `error` says why.
    bool keptAside = false;
};

/// Removes the entry `name` of `folder` only if it is the file `device`/`inode`: it is moved
/// aside to `aside` first and removed only when that name holds that very file, else moved
/// back, so a file someone put at `name` meanwhile is never removed.
Removal removeIfSame(int folder, const std::string &name, const std::string &aside,
                     std::uint64_t device, std::uint64_t inode) {
    if (!moveAside(folder, name, aside))
        return {errno};
    struct stat status;
    if (entryStatus(folder, aside, status) && sameEntry(status, device, inode)) {
        if (::unlinkat(folder, aside.c_str(), 0) != 0 && errno != ENOENT)
            return {errno};
        return {};
    }
    // Not ours: back where it stood. Something that took the name meanwhile is not replaced,
    // and the entry then stays at `aside`, which the caller must tell.
    if (undoRename(AtomicFileTarget::Undo::putBack, folder, aside, name, RENAME_NOREPLACE) != 0)
        return {errno, true};
    return {};
}

/// The refusal of an entry at the destination that is not a regular file: a save never puts
/// its file in the place of a link, a folder, a pipe, a device or a socket.
SheetError notAFile(int folder, const std::string &name, const struct stat &found) {
    using Step = SheetError::FileFault::Step;
    if (S_ISLNK(found.st_mode)) {
        // Followed, for the sentence: a link to nothing is told from one to a file.
        struct stat target;
        const int reached = ::fstatat(folder, name.c_str(), &target, 0) == 0 ? 0 : errno;
        return SheetError::ioFailure(
            name + " is a symbolic link; writing it would replace the link rather than what it "
                   "points at",
            {Step::symbolicLink, name, {}, reached == ENOENT ? ENOENT : 0});
    }
    if (S_ISDIR(found.st_mode))
        return SheetError::ioFailure(name + " is a directory, not a file to write",
                                     {Step::directoryInPlace, name, {}, 0});
    return SheetError::ioFailure(name + " is a pipe, a device or a socket, not a file to write",
                                 {Step::specialFileInPlace, name, {}, 0});
}

/// The error of an entry that stood at `name` during its save, moved aside to `aside` and left
/// there because it could not be put back (`error`).
SheetError keptAside(const std::string &name, const std::string &aside, int error) {
    return SheetError::ioFailure("what stood at " + name + " during its save could not be put "
                                     + "back (" + reason(error) + ") and is now " + aside,
                                 {SheetError::FileFault::Step::keptAside, name, {}, error, aside});
}

/// Marks the file `descriptor` as a save's own under the name ending in `uuid`. A file system
/// without extended attributes keeps no mark; its temporary files are then never taken for a
/// dead save's.
void markOwn(int descriptor, std::string_view uuid) {
    (void)::fsetxattr(descriptor, ownMark, uuid.data(), uuid.size(), 0);
}

std::mutex stepHookLock;
AtomicFileTarget::StepHook &stepHookSlot() {
    static AtomicFileTarget::StepHook hook;
    return hook;
}

void runStepHook(AtomicFileTarget::Step step, const AtomicFileTarget &target) {
    AtomicFileTarget::StepHook hook;
    {
        const std::lock_guard<std::mutex> held(stepHookLock);
        hook = stepHookSlot();
    }
    if (hook)
        hook(step, target);
}

/// The longest name the file system of the open `folder` takes (255 when it does not say).
std::size_t nameLimitOf(int folder) {
    const long limit = ::fpathconf(folder, _PC_NAME_MAX);
    return limit > 0 ? static_cast<std::size_t>(limit) : 255;
}

std::string stemOf(std::string_view name, std::size_t limit) {
    return "." + truncatedFileName(name, limit - std::min(limit, temporaryTail)) + ".corvane-";
}

bool isUUIDText(std::string_view text) {
    if (text.size() != uuidLength)
        return false;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        const bool hyphen = at == 8 || at == 13 || at == 18 || at == 23;
        if (hyphen ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')))
            return false;
    }
    return true;
}

struct DirectoryCloser {
    void operator()(DIR *directory) const { ::closedir(directory); }
};

} // namespace

AtomicFileTarget::Replaced AtomicFileTarget::Replaced::of(const struct ::stat &status) noexcept {
    return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
            static_cast<std::uint32_t>(status.st_uid), static_cast<std::uint32_t>(status.st_gid),
            static_cast<std::uint32_t>(status.st_mode & 0777)};
}

void AtomicFileTarget::setStepHook(StepHook hook) {
    const std::lock_guard<std::mutex> held(stepHookLock);
    stepHookSlot() = std::move(hook);
}

void AtomicFileTarget::setUnnamedFilesAllowed(bool allowed) {
    unnamedFilesAllowed = allowed;
}

void AtomicFileTarget::setFailingUndo(Undo undo, int error) {
    failingUndo[static_cast<std::size_t>(undo)] = error;
}

AtomicFileTarget::AtomicFileTarget(std::filesystem::path destination,
                                   std::function<UUID()> uuidSource)
    : m_destination(std::move(destination))
    , m_folder(FolderHandle::open(directoryOf(m_destination))) {
    reserve(std::move(uuidSource));
}

AtomicFileTarget::AtomicFileTarget(const FolderHandle &folder, std::filesystem::path destination,
                                   std::function<UUID()> uuidSource)
    : m_destination(std::move(destination))
    , m_folder(folder.duplicate()) {
    reserve(std::move(uuidSource));
}

void AtomicFileTarget::reserve(std::function<UUID()> uuidSource) {
    m_uuidSource = std::move(uuidSource);
    m_name = m_destination.filename().string();
    const std::filesystem::path directory = directoryOf(m_destination);
    const auto cannotWrite = [&](int error) {
        const std::string folder = directoryNameOf(directory);
        return SheetError::ioFailure(
            "cannot write beside " + m_name + " in " + folder + ": " + reason(error),
            {SheetError::FileFault::Step::writeBeside, m_name, folder, error});
    };
    if (!m_folder.valid())
        throw cannotWrite(m_folder.error());
    const int folder = m_folder.descriptor();
    struct stat status;
    if (entryStatus(folder, m_name, status)) {
        if (!S_ISREG(status.st_mode))
            throw notAFile(folder, m_name, status);
        m_replaced = Replaced::of(status);
    }
    // The temporary name adds 46 bytes to the file's: a long name keeps only its beginning, the
    // UUID alone makes it unique.
    const std::size_t limit = nameLimitOf(folder);
    if (m_name.size() > limit)
        throw SheetError::ioFailure(m_name + " is a name longer than its file system allows",
                                    {SheetError::FileFault::Step::nameTooLong, m_name, {}, 0});
    m_stem = stemOf(m_name, limit);
    removeStaleTemporaries(m_folder, m_name);

    // Readable by its writer alone until the commit gives it the file's mode: a private
    // workbook's new bytes are never open to others in a shared folder.
    constexpr int flags = O_WRONLY | O_NOCTTY | O_CLOEXEC;
    std::string candidate = freshName();
    int lastError = 0;
    if (unnamedFilesAllowed) {
        int descriptor;
        do
            descriptor = ::openat(folder, ".", O_TMPFILE | flags, 0600);
        while (descriptor < 0 && errno == EINTR);
        if (descriptor >= 0) {
            // Locked before it can have a name, so no later save takes it for a dead one's.
            struct stat created;
            const int locked = lockWhole(descriptor, F_WRLCK);
            if ((locked != 0 && locked != EINVAL && locked != ENOLCK)
                || ::fstat(descriptor, &created) != 0) {
                lastError = locked != 0 ? locked : errno;
                ::close(descriptor);
                throw cannotWrite(lastError);
            }
            m_descriptor = descriptor;
            m_device = static_cast<std::uint64_t>(created.st_dev);
            m_inode = static_cast<std::uint64_t>(created.st_ino);
            m_url = directory / candidate;
            return;
        }
        // Refusals that a named file would meet as well are said at once.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOENT)
            throw cannotWrite(errno);
    }
    for (int attempt = 0; attempt < reservationAttempts; ++attempt) {
        if (attempt > 0)
            candidate = freshName();
        // Created here or not at all: whatever someone put at the name first, a link included,
        // is never opened.
        int descriptor;
        do
            descriptor =
                ::openat(folder, candidate.c_str(), O_CREAT | O_EXCL | O_NOFOLLOW | flags, 0600);
        while (descriptor < 0 && errno == EINTR);
        if (descriptor < 0) {
            lastError = errno;
            if (lastError != EEXIST)
                break;
            continue;
        }
        // A save removing dead saves' files may have taken the file between its creation and
        // the lock, and removed it: the name is then left to that save and another is tried.
        struct stat created;
        const int locked = lockWhole(descriptor, F_WRLCK);
        if (::fstat(descriptor, &created) != 0) {
            lastError = errno;
            ::close(descriptor);
            break;
        }
        if (locked == EAGAIN || !entryStatus(folder, candidate, status)
            || !isFile(status, static_cast<std::uint64_t>(created.st_dev),
                       static_cast<std::uint64_t>(created.st_ino))) {
            lastError = EEXIST;
            ::close(descriptor);
            continue;
        }
        markOwn(descriptor, std::string_view(candidate).substr(m_stem.size()));
        m_descriptor = descriptor;
        m_device = static_cast<std::uint64_t>(created.st_dev);
        m_inode = static_cast<std::uint64_t>(created.st_ino);
        m_url = directory / candidate;
        m_named = true;
        return;
    }
    throw cannotWrite(lastError);
}

AtomicFileTarget::~AtomicFileTarget() {
    closeDescriptor();
}

void AtomicFileTarget::closeDescriptor() noexcept {
    if (m_descriptor >= 0)
        ::close(m_descriptor);
    m_descriptor = -1;
}

std::string AtomicFileTarget::freshName() {
    return m_stem + m_uuidSource().text();
}

int AtomicFileTarget::duplicateDescriptor() const {
    const int duplicate = m_descriptor < 0 ? -1 : ::fcntl(m_descriptor, F_DUPFD_CLOEXEC, 0);
    if (duplicate < 0)
        throw SheetError::ioFailure("cannot open " + m_url.filename().string() + " for writing");
    return duplicate;
}

bool AtomicFileTarget::temporaryNameIsOwn(std::string *found) const {
    struct stat status;
    if (!entryStatus(m_folder.descriptor(), m_url.filename().string(), status)) {
        if (found)
            *found = errno == ENOENT ? std::string("was removed")
                                     : "could not be looked up (" + reason(errno) + ")";
        return false;
    }
    if (isFile(status, m_device, m_inode))
        return true;
    if (found)
        *found = replacementWords(status);
    return false;
}

void AtomicFileTarget::abandonReplaced(std::string found) {
    // Nothing of this target's is left at the name, so nothing is removed.
    m_reserved = false;
    closeDescriptor();
    throw SheetError::temporaryFileReplaced(m_destination.string(), std::move(found));
}

void AtomicFileTarget::link() {
    const int folder = m_folder.descriptor();
    std::string candidate = m_url.filename().string();
    std::string self = "/proc/self/fd/";
    char number[16];
    self.append(number, std::to_chars(number, number + sizeof number, m_descriptor).ptr);
    int error = 0;
    for (int attempt = 0; attempt < reservationAttempts; ++attempt) {
        if (attempt > 0)
            candidate = freshName();
        // Marked before it has the name, so that no one sees it there unmarked.
        markOwn(m_descriptor, std::string_view(candidate).substr(m_stem.size()));
        // By the descriptor itself where the process may, else through /proc.
        if (::linkat(m_descriptor, "", folder, candidate.c_str(), AT_EMPTY_PATH) == 0
            || (errno != EEXIST
                && ::linkat(AT_FDCWD, self.c_str(), folder, candidate.c_str(), AT_SYMLINK_FOLLOW)
                       == 0)) {
            m_url = m_url.parent_path() / candidate;
            m_named = true;
            return;
        }
        error = errno;
        if (error != EEXIST)
            break;
    }
    throw SheetError::ioFailure("cannot replace " + m_name + ": " + reason(error),
                                {SheetError::FileFault::Step::replace, m_name, {}, error});
}

void AtomicFileTarget::commit(const FileCheck &unchanged) {
    if (m_faults.commit) {
        m_firedFaults.emplace_back("commit");
        std::rethrow_exception(m_faults.commit);
    }
    if (!m_reserved)
        return;
    const int folder = m_folder.descriptor();
    const auto refuse = [this](int error) {
        return SheetError::ioFailure("cannot replace " + m_name + ": " + reason(error),
                                     {SheetError::FileFault::Step::replace, m_name, {}, error});
    };
    runStepHook(Step::sync, *this);
    // A replaced file keeps its permission bits (a private 0600 workbook stays private) and,
    // where the process may set it, its owner and group: those of the file meant, never of
    // whatever stands at the name now, which anyone who may write the folder can put there.
    // Set through the descriptor: the temporary name may be anything by now.
    struct stat status;
    std::optional<Replaced> from = m_replaced;
    if (from && entryStatus(folder, m_name, status) && isFile(status, from->device, from->inode))
        from = Replaced::of(status);
    if (from) {
        // Only a privileged process may give a file away; otherwise it stays the writer's.
        (void)!::fchown(m_descriptor, from->owner, from->group);
        if (::fchmod(m_descriptor, from->mode) != 0)
            throw refuse(errno);
    } else if (::fchmod(m_descriptor, newFileMode()) != 0) {
        throw refuse(errno);
    }
    // The new bytes reach the disk before they become the file: otherwise a crash just after
    // a save could leave an empty file where the old workbook was.
    if (::fsync(m_descriptor) != 0)
        throw refuse(errno);
    if (!m_named)
        link();
    runStepHook(Step::lastCheck, *this);
    const std::string temporary = m_url.filename().string();
    // A name someone removed after the last look says so; any other failure says why.
    const auto failedPut = [&](int error) {
        if (error == ENOENT && !entryStatus(folder, temporary, status) && errno == ENOENT)
            abandonReplaced("was removed");
        throw refuse(error);
    };
    bool done = false;
    // A destination that goes or appears just before the file takes its place is looked at
    // again, as it is then.
    for (int attempt = 0; attempt < 3 && !done; ++attempt) {
        // The caller's look at the destination comes after the sync, which may take seconds,
        // so that a change made meanwhile is still seen.
        if (unchanged)
            unchanged(m_folder, m_name);
        // The name to be put in place must still be the file written: swapped for a link (to a
        // file of this user's, say) or for another file, it would put that in the workbook's
        // place.
        std::string found;
        if (!temporaryNameIsOwn(&found))
            abandonReplaced(std::move(found));
        const bool exists = entryStatus(folder, m_name, status);
        if (!exists && errno != ENOENT)
            throw refuse(errno);
        // Only a regular file is ever replaced; anything else stays at its name.
        if (exists && !S_ISREG(status.st_mode))
            throw notAFile(folder, m_name, status);
        runStepHook(Step::exchange, *this);
        if (exists) {
            const Placement placed = exchange(unchanged);
            if (placed == Placement::destinationGone)
                continue;
            done = true;
            if (placed == Placement::done)
                break;
        } else if (renameEntry(folder, temporary, m_name, RENAME_NOREPLACE) == 0) {
            done = true;
            break;
        } else if (errno == EEXIST) {
            continue;
        } else if (!flagUnsupported(errno)) {
            failedPut(errno);
        }
        // The file system cannot exchange names: renamed over the destination, after the last
        // check.
        if (renameEntry(folder, temporary, m_name, 0) != 0)
            failedPut(errno);
        done = true;
    }
    if (!done)
        throw refuse(EEXIST);
    // The file is the workbook now, no longer a temporary one.
    (void)::fremovexattr(m_descriptor, ownMark);
    if (::fstat(m_descriptor, &status) == 0)
        m_committed = Replaced::of(status);
    m_reserved = false;
    closeDescriptor();
    // Make the change of names itself durable; the file is in place either way, so a failure is
    // moot.
    (void)::fsync(folder);
}

AtomicFileTarget::Placement AtomicFileTarget::exchange(const FileCheck &unchanged) {
    const int folder = m_folder.descriptor();
    const std::string temporary = m_url.filename().string();
    struct stat status;
    if (renameEntry(folder, temporary, m_name, RENAME_EXCHANGE) != 0) {
        const int error = errno;
        if (flagUnsupported(error))
            return Placement::unsupported;
        if (error == ENOENT && entryStatus(folder, temporary, status))
            return Placement::destinationGone;
        if (error == ENOENT)
            abandonReplaced("was removed");
        throw SheetError::ioFailure("cannot replace " + m_name + ": " + reason(error),
                                    {SheetError::FileFault::Step::replace, m_name, {}, error});
    }
    // Both names go back to what they held. When they cannot, what stood at the destination
    // keeps the temporary name, which no cleanup takes for a dead save's (it bears no mark of
    // that name), and the caller is told which it is.
    const auto exchangeBack = [&] {
        if (undoRename(Undo::exchangeBack, folder, temporary, m_name, RENAME_EXCHANGE) == 0)
            return;
        const int error = errno;
        m_reserved = false;
        closeDescriptor();
        throw keptAside(m_name, temporary, error);
    };
    // What was at the temporary name just before is now the destination: it must be the file
    // written, or a swap came in between, and both names go back to what they held.
    const bool placedThere = entryStatus(folder, m_name, status);
    if (!placedThere || !isFile(status, m_device, m_inode)) {
        exchangeBack();
        abandonReplaced(placedThere ? replacementWords(status) : "was removed");
    }
    // The replaced entry, now at the temporary name, must still be a regular file, and the one
    // the caller read: a folder or pipe put at the name, or a write just before the exchange, is
    // not overwritten unasked. Only its status is taken; the caller's check opens a regular
    // file alone.
    struct stat displaced;
    const bool displacedThere = entryStatus(folder, temporary, displaced);
    if (displacedThere && !S_ISREG(displaced.st_mode)) {
        exchangeBack();
        throw notAFile(folder, m_name, displaced);
    }
    try {
        if (unchanged)
            unchanged(m_folder, temporary);
    } catch (...) {
        exchangeBack();
        throw;
    }
    if (displacedThere) {
        const std::string aside = freshName();
        if (const Removal removal =
                removeIfSame(folder, temporary, aside, static_cast<std::uint64_t>(displaced.st_dev),
                             static_cast<std::uint64_t>(displaced.st_ino));
            removal.keptAside) {
            m_reserved = false;
            closeDescriptor();
            throw keptAside(m_name, aside, removal.error);
        }
    }
    return Placement::done;
}

void AtomicFileTarget::discard() {
    if (!m_reserved)
        return;
    if (m_faults.discard) {
        m_firedFaults.emplace_back("discard");
        std::rethrow_exception(m_faults.discard);
    }
    // Only this target's own file is removed: what someone put at its name is theirs, and a
    // file someone removed is gone already. An unnamed file goes with its descriptor.
    const auto failed = [&](int error) {
        throw SheetError::ioFailure("cannot remove the unfinished " + m_url.filename().string()
                                    + ": " + reason(error));
    };
    if (m_named) {
        const std::string temporary = m_url.filename().string();
        struct stat status;
        if (entryStatus(m_folder.descriptor(), temporary, status)) {
            if (isFile(status, m_device, m_inode)) {
                const std::string aside = freshName();
                const Removal removal =
                    removeIfSame(m_folder.descriptor(), temporary, aside, m_device, m_inode);
                if (removal.keptAside) {
                    m_reserved = false;
                    closeDescriptor();
                    throw keptAside(temporary, aside, removal.error);
                }
                if (removal.error != 0 && removal.error != ENOENT)
                    failed(removal.error);
            }
        } else if (errno != ENOENT) {
            failed(errno);
        }
    }
    m_reserved = false;
    closeDescriptor();
}

void AtomicFileTarget::removeStaleTemporaries(const FolderHandle &folder,
                                              std::string_view name) noexcept {
    if (!folder.valid())
        return;
    try {
        const int descriptor = folder.descriptor();
        const std::string stem = stemOf(name, nameLimitOf(descriptor));
        // A description of its own: the folder's read position is not shared with other users.
        const int listed = ::openat(descriptor, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (listed < 0)
            return;
        const std::unique_ptr<DIR, DirectoryCloser> directory(::fdopendir(listed));
        if (!directory) {
            ::close(listed);
            return;
        }
        std::vector<std::string> candidates;
        while (const dirent *entry = ::readdir(directory.get())) {
            const std::string_view entryName(entry->d_name);
            if (entryName.size() == stem.size() + uuidLength && entryName.starts_with(stem)
                && isUUIDText(entryName.substr(stem.size())))
                candidates.emplace_back(entryName);
        }
        for (const std::string &candidate : candidates) {
            const int file = ::openat(descriptor, candidate.c_str(),
                                      O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
            if (file < 0)
                continue;
            struct stat status;
            // Its writer holds a write lock for as long as it lives; a lock taken proves it gone,
            // and keeps a save starting meanwhile from taking the file for its own. Only this
            // user's files are taken for its saves', and only those marked as made under this
            // very name: what a failed exchange left at such a name is someone else's.
            char mark[uuidLength + 1];
            const std::string_view uuid = std::string_view(candidate).substr(stem.size());
            if (::fstat(file, &status) == 0 && S_ISREG(status.st_mode)
                && status.st_uid == ::geteuid()
                && ::fgetxattr(file, ownMark, mark, sizeof mark)
                       == static_cast<ssize_t>(uuidLength)
                && std::string_view(mark, uuidLength) == uuid && lockWhole(file, F_RDLCK) == 0) {
                (void)removeIfSame(descriptor, candidate, stem + UUID::random().text(),
                                   static_cast<std::uint64_t>(status.st_dev),
                                   static_cast<std::uint64_t>(status.st_ino));
            }
            ::close(file);
        }
    } catch (...) {
    }
}

std::size_t fileNameLimit(const std::filesystem::path &directory) {
    const long limit = ::pathconf(directory.c_str(), _PC_NAME_MAX);
    return limit > 0 ? static_cast<std::size_t>(limit) : 255;
}

std::string truncatedFileName(std::string_view name, std::size_t room) {
    if (name.size() <= room)
        return std::string(name);
    std::size_t end = room;
    // Back off continuation bytes (10xxxxxx) to the start of the sequence that did not fit.
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80)
        --end;
    return std::string(name.substr(0, end));
}

void AtomicFileTarget::discardQuietly() noexcept {
    try {
        discard();
    } catch (...) {
    }
}

} // namespace zedaridev
