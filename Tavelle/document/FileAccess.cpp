#include "Tavelle/document/FileAccess.h"

#include "Tavelle/document/LocalizedDiagnostic.h"
#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/crypto/SHA256.h"
#include "ZedarIdev/io/AtomicFileTarget.h"
#include "ZedarIdev/io/CRC32.h"
#include "ZedarIdev/io/FileByteSource.h"
#include "ZedarIdev/support/UUID.h"

#include <QDateTime>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavelle {

namespace {

std::string hostName() {
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0)
        return "localhost";
    return name;
}

std::string userName() {
    if (const passwd *entry = ::getpwuid(::getuid()); entry && entry->pw_name && *entry->pw_name)
        return entry->pw_name;
    if (const char *user = std::getenv("USER"); user && *user)
        return user;
    return std::to_string(::getuid());
}

/// What stands at a lock's name.
struct LockEntry {
    enum Kind {
        absent,
        /// A regular file whose first line names its holder.
        owned,
        /// Anything that cannot serve as a lock: a link, a directory, a FIFO, a device, a file
        /// that cannot be read or whose first line is not a lock's.
        broken,
    };
    Kind kind = absent;
    EditLock::Owner owner;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
};

/// The longest first line read from a lock.
constexpr std::size_t lockLineLimit = 1024;

/// `line` split at its commas; LibreOffice escapes a comma in a field with a backslash.
std::vector<std::string> lockFields(std::string_view line, bool escaped) {
    std::vector<std::string> fields(1);
    for (std::size_t at = 0; at < line.size(); ++at) {
        if (escaped && line[at] == '\\' && at + 1 < line.size())
            fields.back().push_back(line[++at]);
        else if (line[at] == ',')
            fields.emplace_back();
        else
            fields.back().push_back(line[at]);
    }
    return fields;
}

/// This program's line "user,pid,host,time", or LibreOffice's "name,user,host,time,profile;".
std::optional<EditLock::Owner> parseLockLine(std::string_view line, bool office) {
    if (office) {
        const std::vector<std::string> fields = lockFields(line, true);
        if (fields.size() < 4 || fields[2].empty() || (fields[0].empty() && fields[1].empty()))
            return std::nullopt;
        return EditLock::Owner{fields[0].empty() ? fields[1] : fields[0], 0, fields[2], fields[3]};
    }
    std::vector<std::string> fields = lockFields(line, false);
    // The time is the last field; a user name with a comma in it is not ours to read.
    if (fields.size() != 4)
        return std::nullopt;
    EditLock::Owner owner{fields[0], 0, fields[2], fields[3]};
    const std::string &pid = fields[1];
    const auto [end, error] = std::from_chars(pid.data(), pid.data() + pid.size(), owner.pid);
    if (error != std::errc() || end != pid.data() + pid.size() || owner.pid <= 0)
        return std::nullopt;
    return owner;
}

/// Reads the lock at `lock` without following a link or waiting on a FIFO, at most its first
/// line of `lockLineLimit` bytes.
LockEntry readLockEntry(const std::filesystem::path &lock, bool office) {
    LockEntry entry;
    struct stat status {};
    if (::lstat(lock.c_str(), &status) != 0) {
        // A name too long to exist cannot hold anyone's lock.
        entry.kind =
            errno == ENOENT || errno == ENAMETOOLONG ? LockEntry::absent : LockEntry::broken;
        return entry;
    }
    entry.kind = LockEntry::broken;
    // A device is not opened at all: opening some of them does something.
    if (!S_ISREG(status.st_mode))
        return entry;
    int descriptor;
    do
        descriptor =
            ::open(lock.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0) {
        if (errno == ENOENT)
            entry.kind = LockEntry::absent;
        return entry;
    }
    char buffer[lockLineLimit];
    std::size_t got = 0;
    // Swapped for something else since the lstat: only the regular file itself is read.
    if (::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode)) {
        while (got < sizeof buffer) {
            const ssize_t read = ::read(descriptor, buffer + got, sizeof buffer - got);
            if (read > 0)
                got += static_cast<std::size_t>(read);
            else if (read == 0 || errno != EINTR)
                break;
        }
        entry.device = status.st_dev;
        entry.inode = status.st_ino;
    } else {
        ::close(descriptor);
        return entry;
    }
    ::close(descriptor);
    std::string_view line(buffer, got);
    const std::size_t newline = line.find('\n');
    if (newline == std::string_view::npos && got == sizeof buffer)
        return entry; // longer than any lock's line
    line = line.substr(0, newline);
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    if (office && !line.empty() && line.back() == ';')
        line.remove_suffix(1);
    if (std::optional<EditLock::Owner> owner = parseLockLine(line, office)) {
        entry.kind = LockEntry::owned;
        entry.owner = std::move(*owner);
    }
    return entry;
}

bool isThisProcess(const EditLock::Owner &owner) {
    return owner.pid == ::getpid() && owner.host == hostName();
}

/// Whether `owner`, a lock of this program, was left by a process of this host that no longer
/// runs. A number past the range of process numbers names no process.
bool isStale(const EditLock::Owner &owner) {
    if (owner.host != hostName())
        return false;
    if (owner.pid > std::numeric_limits<pid_t>::max())
        return true;
    return ::kill(static_cast<pid_t>(owner.pid), 0) != 0 && errno == ESRCH;
}

/// Puts a lock holding `line` at `lock`, unless something is there already: the line is
/// written whole to a private file, which is then linked to the lock's name. A file system
/// without links gets the lock created exclusively in place. On success, `device` and `inode`
/// name the lock; otherwise errno says why.
bool createLock(const std::filesystem::path &lock, const std::string &line, std::uint64_t &device,
                std::uint64_t &inode) {
    const std::filesystem::path folder = lock.parent_path().empty() ? "." : lock.parent_path();
    const auto writeWhole = [&](const std::filesystem::path &path) {
        int descriptor;
        do
            descriptor =
                ::open(path.c_str(),
                       O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0644);
        while (descriptor < 0 && errno == EINTR);
        if (descriptor < 0)
            return false;
        struct stat status {};
        const bool written =
            ::write(descriptor, line.data(), line.size()) == static_cast<ssize_t>(line.size())
            && ::fstat(descriptor, &status) == 0;
        const int error = errno;
        ::close(descriptor);
        if (!written) {
            ::unlink(path.c_str());
            errno = error == 0 ? EIO : error;
            return false;
        }
        device = status.st_dev;
        inode = status.st_ino;
        return true;
    };
    const std::filesystem::path privateFile =
        folder / (".~ombrel-" + zedaridev::UUID::random().text());
    if (!writeWhole(privateFile))
        return false;
    const bool linked = ::link(privateFile.c_str(), lock.c_str()) == 0;
    const int error = errno;
    ::unlink(privateFile.c_str());
    if (linked)
        return true;
    if (error == EPERM || error == ENOTSUP || error == EOPNOTSUPP || error == EMLINK)
        return writeWhole(lock);
    errno = error;
    return false;
}

/// `key` translated, its "%1", "%2", ... filled with `arguments`.
std::string sentence(std::string_view key, const std::vector<std::string> &arguments) {
    return fillPlaceholders(LocalizationBundle::main().lookup(key), arguments);
}

std::string fileNameOf(const std::filesystem::path &document) {
    return document.filename().string();
}

std::string folderNameOf(const std::filesystem::path &document) {
    const std::filesystem::path folder = document.parent_path();
    return folder.filename().empty() ? folder.string() : folder.filename().string();
}

} // namespace

FileStamp FileStamp::of(const zedaridev::ByteBuffer &bytes) {
    return FileStamp{bytes.size(), zedaridev::SHA256::hash(bytes.span())};
}

FileStamp::Check FileStamp::check(const std::filesystem::path &location) const {
    struct stat status {};
    if (::stat(location.c_str(), &status) != 0) {
        if (errno == ENOENT)
            return {};
        return {Check::unreachable, errno};
    }
    if (S_ISDIR(status.st_mode))
        return {};
    if (static_cast<std::uintmax_t>(status.st_size) != size)
        return {Check::changed};
    try {
        // Read in pieces through the one descriptor, each hashed as it comes: the file is never
        // held whole, and bytes past the stamped size (a file growing meanwhile) are a change.
        const zedaridev::FileByteSource source(location);
        if (static_cast<std::uintmax_t>(source.count()) != size)
            return {Check::changed};
        constexpr std::size_t piece = std::size_t{1} << 20;
        std::vector<std::uint8_t> buffer(std::min<std::uintmax_t>(size + 1, piece));
        zedaridev::SHA256::State state;
        std::uintmax_t read = 0;
        while (true) {
            const ssize_t got =
                ::pread(source.descriptor(), buffer.data(), buffer.size(), static_cast<off_t>(read));
            if (got < 0) {
                if (errno == EINTR)
                    continue;
                return {Check::changed};
            }
            if (got == 0)
                break;
            read += static_cast<std::uintmax_t>(got);
            if (read > size)
                return {Check::changed};
            state.update(std::span(buffer.data(), static_cast<std::size_t>(got)));
        }
        if (read != size || state.finalize() != digest)
            return {Check::changed};
        return {};
    } catch (const std::exception &) {
        return {Check::changed};
    }
}

StampedBytes readStamped(const std::filesystem::path &location,
                         const std::function<void()> &duringRead) {
    const auto sameStatus = [](const struct stat &a, const struct stat &b) {
        return a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec
               && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec && a.st_ctim.tv_sec == b.st_ctim.tv_sec
               && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec && a.st_ino == b.st_ino;
    };
    for (int attempt = 0; attempt < 3; ++attempt) {
        const zedaridev::FileByteSource source(location);
        struct stat before {};
        if (::fstat(source.descriptor(), &before) != 0)
            break;
        zedaridev::ByteBuffer bytes = source.data(zedaridev::ByteRange{0, source.count()});
        if (duringRead)
            duringRead();
        struct stat after {};
        if (::fstat(source.descriptor(), &after) != 0)
            break;
        if (sameStatus(before, after)
            && static_cast<std::uintmax_t>(after.st_size) == bytes.size()) {
            const FileStamp stamp = FileStamp::of(bytes);
            return StampedBytes{std::move(bytes), stamp};
        }
    }
    throw zedaridev::SheetError::ioFailure(location.filename().string()
                                           + " kept changing while it was read");
}

bool systemAllowsWriting(const std::filesystem::path &location) {
    return ::access(location.c_str(), W_OK) == 0;
}

std::filesystem::path EditLock::lockPath(const std::filesystem::path &document) {
    static constexpr std::string_view prefix = ".~ombrel.";
    const std::string name = fileNameOf(document);
    const std::filesystem::path folder = document.parent_path();
    const std::size_t limit = zedaridev::fileNameLimit(folder.empty() ? "." : folder);
    if (prefix.size() + name.size() <= limit)
        return folder / (std::string(prefix) + name);
    // Eight hexadecimal digits of the name's checksum keep two long names sharing a beginning
    // apart.
    char checksum[10];
    std::snprintf(checksum, sizeof checksum, ".%08x",
                  zedaridev::CRC32::checksum(
                      std::span(reinterpret_cast<const std::uint8_t *>(name.data()), name.size())));
    return folder
           / (std::string(prefix) + zedaridev::truncatedFileName(name, limit - prefix.size() - 9)
              + checksum);
}

std::filesystem::path EditLock::officeLockPath(const std::filesystem::path &document) {
    return document.parent_path() / (".~lock." + fileNameOf(document) + "#");
}

LockClaim EditLock::take(const std::filesystem::path &document) {
    LockClaim claim;
    const LockEntry office = readLockEntry(officeLockPath(document), true);
    if (office.kind == LockEntry::owned) {
        claim.holder = office.owner;
        return claim;
    }
    if (office.kind == LockEntry::broken)
        return claim;
    const std::filesystem::path lock = lockPath(document);
    const std::string line =
        userName() + "," + std::to_string(::getpid()) + "," + hostName() + ","
        + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")).toStdString()
        + "\n";
    // A stale lock removed, or one removed by its holder meanwhile, gives way to another try.
    for (int attempt = 0; attempt < 3; ++attempt) {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        if (createLock(lock, line, device, inode)) {
            claim.lock = EditLock(document, device, inode);
            return claim;
        }
        if (errno != EEXIST)
            return claim;
        const LockEntry entry = readLockEntry(lock, false);
        if (entry.kind == LockEntry::broken)
            return claim;
        if (entry.kind == LockEntry::owned && !isStale(entry.owner)) {
            claim.holder = entry.owner;
            return claim;
        }
        if (entry.kind == LockEntry::owned) {
            // Only the very file read as stale goes, not one another process put there since.
            struct stat status {};
            if (::lstat(lock.c_str(), &status) == 0 && S_ISREG(status.st_mode)
                && status.st_dev == entry.device && status.st_ino == entry.inode)
                ::unlink(lock.c_str());
        }
    }
    return claim;
}

EditLock::EditLock(EditLock &&other) noexcept
    : m_document(std::exchange(other.m_document, {}))
    , m_device(other.m_device)
    , m_inode(other.m_inode) {}

EditLock &EditLock::operator=(EditLock &&other) noexcept {
    if (this != &other) {
        release();
        m_document = std::exchange(other.m_document, {});
        m_device = other.m_device;
        m_inode = other.m_inode;
    }
    return *this;
}

EditLock::~EditLock() {
    release();
}

void EditLock::release() noexcept {
    if (m_document.empty())
        return;
    const std::filesystem::path lock = lockPath(m_document);
    m_document.clear();
    // Only the regular file this process wrote goes: another process that took the file over
    // meanwhile keeps its own lock, and whatever was swapped in stays as it is.
    try {
        const LockEntry entry = readLockEntry(lock, false);
        if (entry.kind == LockEntry::owned && isThisProcess(entry.owner) && entry.device == m_device
            && entry.inode == m_inode)
            ::unlink(lock.c_str());
    } catch (...) {
    }
}

std::optional<ViewingReason> viewingReason(const std::filesystem::path &document,
                                           const std::optional<EditLock::Owner> &owner,
                                           const WritableCheck &canWrite) {
    if (owner)
        return ViewingReason::inUse;
    if (!canWrite(document))
        return ViewingReason::readOnlyFile;
    const std::filesystem::path folder = document.parent_path();
    if (!canWrite(folder.empty() ? std::filesystem::path(".") : folder))
        return ViewingReason::readOnlyFolder;
    return std::nullopt;
}

std::string viewingReasonSentence(ViewingReason reason, const std::filesystem::path &document,
                                  const std::optional<EditLock::Owner> &owner) {
    switch (reason) {
    case ViewingReason::inUse: {
        const EditLock::Owner who = owner.value_or(EditLock::Owner{});
        // A window holds the lock from its opening, in either mode: it may start editing at
        // any time.
        return sentence("“%1” is already open, by %2 on %3 since %4. It opens for viewing, so "
                        "that neither of you overwrites the other’s changes.",
                        {fileNameOf(document), who.user, who.host, who.time});
    }
    case ViewingReason::cannotLock:
        return sentence("“%1” opens for viewing because no lock can be kept on it: “%2” beside it "
                        "is not a lock file this program can use. Edit it only when no one else "
                        "is changing it, or choose File > Save Copy to keep your changes.",
                        {fileNameOf(document), EditLock::lockPath(document).filename().string()});
    case ViewingReason::readOnlyFile:
        return sentence("“%1” is read-only, so it opens for viewing. To keep changes, choose File "
                        "> Save Copy and save them in a file of your own.",
                        {fileNameOf(document)});
    case ViewingReason::readOnlyFolder:
        return sentence("“%1” opens for viewing because its folder “%2” cannot be written to. To "
                        "keep changes, choose File > Save Copy and save them in another folder.",
                        {fileNameOf(document), folderNameOf(document)});
    }
    return {};
}

std::string readOnlySaveSentence(const std::filesystem::path &document) {
    return sentence("“%1” is read-only, so it was not saved and is unchanged. Choose File > Save "
                    "Copy to save your changes in a file of your own.",
                    {fileNameOf(document)});
}

std::string editingWithoutLockSentence(const std::filesystem::path &document,
                                       const std::optional<EditLock::Owner> &owner) {
    if (owner)
        return sentence("“%1” is also open, by %2 on %3 since %4, so your changes and theirs may "
                        "overwrite each other. Save only when they have closed it, or choose File "
                        "> Save Copy to keep your changes in a file of your own.",
                        {fileNameOf(document), owner->user, owner->host, owner->time});
    return sentence("No lock can be kept on “%1”: “%2” beside it is not a lock file this program "
                    "can use, so others are not told you are editing it. Save only when no one "
                    "else is changing it.",
                    {fileNameOf(document), EditLock::lockPath(document).filename().string()});
}

std::string saveOverHeldFileSentence(const std::filesystem::path &document,
                                     const EditLock::Owner &owner) {
    return sentence("“%1” is open, by %2 on %3 since %4. Saving over it may overwrite their "
                    "changes. Choose Save Anyway to save over it all the same.",
                    {fileNameOf(document), owner.user, owner.host, owner.time});
}

std::string unreachableFolderSentence(const std::filesystem::path &document, int error) {
    return sentence("“%1” was not saved because its folder “%2” cannot be opened (%3). The file "
                    "on disk is unchanged; check that you may open that folder, or choose File "
                    "> Save Copy to save your changes elsewhere.",
                    {fileNameOf(document), folderNameOf(document), std::strerror(error)});
}

std::string changedOnDiskSentence(const std::filesystem::path &document) {
    return sentence("“%1” was changed on disk by another program since you opened or last saved "
                    "it. Overwrite it with your version, losing those changes, or save your "
                    "version as a new file?",
                    {fileNameOf(document)});
}

} // namespace tavelle
