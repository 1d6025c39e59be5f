#include "ZedarIdev/io/AtomicFileTarget.h"

#include "ZedarIdev/codec/SheetError.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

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

/// fsync of the file or directory at `path`; false with errno set when it cannot be done.
bool syncToStorage(const std::filesystem::path &path, int flags) {
    int descriptor;
    do
        descriptor = ::open(path.c_str(), flags | O_CLOEXEC);
    while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0)
        return false;
    const bool synced = ::fsync(descriptor) == 0;
    const int error = errno;
    ::close(descriptor);
    errno = error;
    return synced;
}

} // namespace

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
        int descriptor;
        do
            descriptor = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        while (descriptor < 0 && errno == EINTR);
        if (descriptor >= 0) {
            ::close(descriptor);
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

void AtomicFileTarget::commit() {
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
    // A replaced file keeps its permission bits (a private 0600 workbook stays private) and,
    // where the process may set it, its owner and group.
    struct stat status;
    if (::lstat(m_destination.c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
        // Only a privileged process may give a file away; otherwise it stays the writer's.
        (void)!::chown(m_url.c_str(), status.st_uid, status.st_gid);
        if (::chmod(m_url.c_str(), status.st_mode & 0777) != 0)
            throw refuse(errno);
    }
    // The new bytes reach the disk before the rename makes them the file: otherwise a crash
    // just after a save could leave an empty file where the old workbook was.
    if (!syncToStorage(m_url, O_RDONLY))
        throw refuse(errno);
    if (::rename(m_url.c_str(), m_destination.c_str()) != 0)
        throw refuse(errno);
    m_reserved = false;
    // Make the rename itself durable; the file is in place either way, so a failure is moot.
    std::filesystem::path directory = m_destination.parent_path();
    (void)syncToStorage(directory.empty() ? "." : directory, O_RDONLY | O_DIRECTORY);
}

void AtomicFileTarget::discard() {
    if (!m_reserved)
        return;
    if (m_faults.discard) {
        m_firedFaults.emplace_back("discard");
        std::rethrow_exception(m_faults.discard);
    }
    if (::unlink(m_url.c_str()) != 0 && errno != ENOENT)
        throw SheetError::ioFailure("cannot remove the unfinished " + m_url.filename().string()
                                    + ": " + reason(errno));
    m_reserved = false;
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
