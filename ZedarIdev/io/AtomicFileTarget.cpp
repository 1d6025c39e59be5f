#include "ZedarIdev/io/AtomicFileTarget.h"

#include "ZedarIdev/codec/SheetError.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zedaridev {
namespace {

constexpr int reservationAttempts = 8;
/// The bytes a temporary name adds to the file's: "." before it, ".corvane-" and a UUID after.
constexpr std::size_t temporaryTail = 1 + 9 + 36;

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

/// fsync of the directory at `path`; false with errno set when it cannot be done.
bool syncDirectory(const std::filesystem::path &path) {
    int descriptor;
    do
        descriptor = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0)
        return false;
    const bool synced = ::fsync(descriptor) == 0;
    const int error = errno;
    ::close(descriptor);
    errno = error;
    return synced;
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

} // namespace

void AtomicFileTarget::setStepHook(StepHook hook) {
    const std::lock_guard<std::mutex> held(stepHookLock);
    stepHookSlot() = std::move(hook);
}

AtomicFileTarget::AtomicFileTarget(std::filesystem::path destination,
                                   std::function<UUID()> uuidSource)
    : m_destination(std::move(destination)) {
    const std::string name = m_destination.filename().string();
    struct stat status;
    if (::lstat(m_destination.c_str(), &status) == 0) {
        if (S_ISLNK(status.st_mode))
            throw SheetError::ioFailure(
                name
                    + " is a symbolic link; writing it would replace the link rather than what "
                      "it points at",
                {SheetError::FileFault::Step::symbolicLink, name, {}, 0});
        if (S_ISDIR(status.st_mode))
            throw SheetError::ioFailure(
                name + " is a directory, not a file to write",
                {SheetError::FileFault::Step::directoryInPlace, name, {}, 0});
    }

    std::filesystem::path directory = m_destination.parent_path();
    if (directory.empty())
        directory = ".";
    // The temporary name adds 46 bytes to the file's: a long name keeps only its beginning, the
    // UUID alone makes it unique.
    const std::size_t limit = fileNameLimit(directory);
    if (name.size() > limit)
        throw SheetError::ioFailure(name + " is a name longer than its file system allows",
                                    {SheetError::FileFault::Step::nameTooLong, name, {}, 0});
    const std::string stem = "." + truncatedFileName(name, limit - std::min(limit, temporaryTail));
    int lastError = 0;
    for (int attempt = 0; attempt < reservationAttempts; ++attempt) {
        std::filesystem::path candidate = directory / (stem + ".corvane-" + uuidSource().text());
        // Created here or not at all: whatever someone put at the name first, a link included,
        // is never opened. The file is written through this descriptor only, and readable by
        // its writer alone until the commit gives it the file's mode: a private workbook's new
        // bytes are never open to others in a shared folder.
        int descriptor;
        do
            descriptor = ::open(candidate.c_str(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC,
                                0600);
        while (descriptor < 0 && errno == EINTR);
        if (descriptor >= 0) {
            struct stat created;
            if (::fstat(descriptor, &created) != 0) {
                lastError = errno;
                ::unlink(candidate.c_str());
                ::close(descriptor);
                break;
            }
            m_descriptor = descriptor;
            m_device = static_cast<std::uint64_t>(created.st_dev);
            m_inode = static_cast<std::uint64_t>(created.st_ino);
            m_url = std::move(candidate);
            return;
        }
        lastError = errno;
        if (lastError != EEXIST)
            break;
    }
    const std::string folder = directoryNameOf(directory);
    throw SheetError::ioFailure(
        "cannot write beside " + name + " in " + folder + ": " + reason(lastError),
        {SheetError::FileFault::Step::writeBeside, name, folder, lastError});
}

AtomicFileTarget::~AtomicFileTarget() {
    closeDescriptor();
}

void AtomicFileTarget::closeDescriptor() noexcept {
    if (m_descriptor >= 0)
        ::close(m_descriptor);
    m_descriptor = -1;
}

int AtomicFileTarget::duplicateDescriptor() const {
    const int duplicate = m_descriptor < 0 ? -1 : ::fcntl(m_descriptor, F_DUPFD_CLOEXEC, 0);
    if (duplicate < 0)
        throw SheetError::ioFailure("cannot open " + m_url.filename().string() + " for writing");
    return duplicate;
}

bool AtomicFileTarget::temporaryNameIsOwn(std::string *found) const {
    struct stat status;
    if (::lstat(m_url.c_str(), &status) != 0) {
        if (found)
            *found = errno == ENOENT ? std::string("was removed")
                                     : "could not be looked up (" + reason(errno) + ")";
        return false;
    }
    if (S_ISREG(status.st_mode) && static_cast<std::uint64_t>(status.st_dev) == m_device
        && static_cast<std::uint64_t>(status.st_ino) == m_inode)
        return true;
    if (found) {
        if (S_ISLNK(status.st_mode))
            *found = "was replaced by a symbolic link";
        else if (S_ISREG(status.st_mode))
            *found = "was replaced by another file";
        else
            *found = "was replaced by something that is not a file";
    }
    return false;
}

void AtomicFileTarget::commit(const std::function<void()> &beforeRename) {
    if (m_faults.commit) {
        m_firedFaults.emplace_back("commit");
        std::rethrow_exception(m_faults.commit);
    }
    if (!m_reserved)
        return;
    const std::string name = m_destination.filename().string();
    const auto refuse = [&name](int error) {
        return SheetError::ioFailure("cannot replace " + name + ": " + reason(error),
                                     {SheetError::FileFault::Step::replace, name, {}, error});
    };
    runStepHook(Step::sync, *this);
    // A replaced file keeps its permission bits (a private 0600 workbook stays private) and,
    // where the process may set it, its owner and group. Set through the descriptor: the
    // temporary name may be anything by now.
    struct stat status;
    if (::lstat(m_destination.c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
        // Only a privileged process may give a file away; otherwise it stays the writer's.
        (void)!::fchown(m_descriptor, status.st_uid, status.st_gid);
        if (::fchmod(m_descriptor, status.st_mode & 0777) != 0)
            throw refuse(errno);
    } else if (::fchmod(m_descriptor, newFileMode()) != 0) {
        throw refuse(errno);
    }
    // The new bytes reach the disk before the rename makes them the file: otherwise a crash
    // just after a save could leave an empty file where the old workbook was.
    if (::fsync(m_descriptor) != 0)
        throw refuse(errno);
    runStepHook(Step::rename, *this);
    // The caller's look at the destination comes after the sync, which may take seconds, so
    // that a change made meanwhile is still seen.
    if (beforeRename)
        beforeRename();
    // Last, the name to be renamed must still be the file written: swapped for a link (to a
    // file of this user's, say) or for another file, it would put that in the workbook's
    // place. Nothing of this target's is left at the name then, so nothing is removed.
    std::string found;
    if (!temporaryNameIsOwn(&found)) {
        m_reserved = false;
        closeDescriptor();
        throw SheetError::temporaryFileReplaced(m_destination.string(), std::move(found));
    }
    if (::rename(m_url.c_str(), m_destination.c_str()) != 0)
        throw refuse(errno);
    m_reserved = false;
    closeDescriptor();
    // Make the rename itself durable; the file is in place either way, so a failure is moot.
    std::filesystem::path directory = m_destination.parent_path();
    (void)syncDirectory(directory.empty() ? "." : directory);
}

void AtomicFileTarget::discard() {
    if (!m_reserved)
        return;
    if (m_faults.discard) {
        m_firedFaults.emplace_back("discard");
        std::rethrow_exception(m_faults.discard);
    }
    // Only this target's own file is removed: what someone put at its name is theirs, and a
    // file someone removed is gone already.
    const auto failed = [&](int error) {
        throw SheetError::ioFailure("cannot remove the unfinished " + m_url.filename().string()
                                    + ": " + reason(error));
    };
    if (temporaryNameIsOwn()) {
        if (::unlink(m_url.c_str()) != 0 && errno != ENOENT)
            failed(errno);
    } else if (struct stat status; ::lstat(m_url.c_str(), &status) != 0 && errno != ENOENT) {
        failed(errno);
    }
    m_reserved = false;
    closeDescriptor();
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
