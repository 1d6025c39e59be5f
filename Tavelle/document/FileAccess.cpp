#include "Tavelle/document/FileAccess.h"

#include "Tavelle/document/LocalizedDiagnostic.h"
#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/crypto/SHA256.h"
#include "ZedarIdev/io/AtomicFileTarget.h"
#include "ZedarIdev/io/CRC32.h"
#include "ZedarIdev/io/FileByteSource.h"
#include "ZedarIdev/support/UUID.h"
#include "ZedarIdev/support/Unicode.h"

#include <QDateTime>
#include <QDir>
#include <QStandardPaths>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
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

/// The user as people know them: the account's full name (the passwd entry's comment up to its
/// first comma), else the login.
std::string personName() {
    if (const passwd *entry = ::getpwuid(::getuid()); entry && entry->pw_gecos) {
        const std::string_view comment = entry->pw_gecos;
        if (const std::string_view full = comment.substr(0, comment.find(',')); !full.empty())
            return std::string(full);
    }
    return userName();
}

/// An open descriptor, closed with its owner.
class OpenFile {
public:
    OpenFile() = default;
    explicit OpenFile(int descriptor) noexcept
        : m_descriptor(descriptor) {}
    OpenFile(OpenFile &&other) noexcept
        : m_descriptor(std::exchange(other.m_descriptor, -1)) {}
    OpenFile &operator=(OpenFile &&other) noexcept {
        std::swap(m_descriptor, other.m_descriptor);
        return *this;
    }
    ~OpenFile() {
        if (m_descriptor >= 0)
            ::close(m_descriptor);
    }
    int get() const noexcept { return m_descriptor; }
    int release() noexcept { return std::exchange(m_descriptor, -1); }

private:
    int m_descriptor = -1;
};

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
    /// The first line as read, without its end.
    std::string line;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    /// The file itself, open for reading and, where the process may, for writing.
    OpenFile file;
    bool writable = false;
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

/// The form of the time this program writes in its lock and every notice quotes.
const QString lockTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm");

/// A lock's time as every notice writes it, "2026-12-16 22:49", whoever wrote the lock:
/// LibreOffice's "16.12.2026 22:49", day first, is put in that order; any other text is kept as
/// it stands.
std::string lockTimeText(std::string_view time) {
    const auto digits = [&](std::size_t at, std::size_t count) {
        return time.size() >= at + count
               && std::all_of(time.begin() + static_cast<std::ptrdiff_t>(at),
                              time.begin() + static_cast<std::ptrdiff_t>(at + count),
                              [](char c) { return c >= '0' && c <= '9'; });
    };
    if (!digits(0, 2) || time.size() < 10 || time[2] != '.' || !digits(3, 2) || time[5] != '.'
        || !digits(6, 4) || (time.size() > 10 && time[10] != ' '))
        return std::string(time);
    return std::string(time.substr(6, 4)) + "-" + std::string(time.substr(3, 2)) + "-"
           + std::string(time.substr(0, 2)) + std::string(time.substr(10));
}

/// This program's line "user,pid,host,time", or LibreOffice's "name,user,host,time,profile;".
std::optional<EditLock::Owner> parseLockLine(std::string_view line, bool office) {
    if (office) {
        const std::vector<std::string> fields = lockFields(line, true);
        if (fields.size() < 4 || fields[2].empty() || (fields[0].empty() && fields[1].empty()))
            return std::nullopt;
        return EditLock::Owner{fields[0].empty() ? fields[1] : fields[0], 0, fields[2],
                               lockTimeText(fields[3])};
    }
    std::vector<std::string> fields = lockFields(line, false);
    // The time is the last field; a user name with a comma in it is not ours to read.
    if (fields.size() != 4)
        return std::nullopt;
    EditLock::Owner owner{fields[0], 0, fields[2], lockTimeText(fields[3])};
    const std::string &pid = fields[1];
    const auto [end, error] = std::from_chars(pid.data(), pid.data() + pid.size(), owner.pid);
    if (error != std::errc() || end != pid.data() + pid.size() || owner.pid <= 0)
        return std::nullopt;
    return owner;
}

int openNoFollow(int folder, const std::string &name, int flags) {
    int descriptor;
    do
        descriptor =
            ::openat(folder, name.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    while (descriptor < 0 && errno == EINTR);
    return descriptor;
}

/// The status of `name` in `folder`, a link not followed.
bool entryStatus(int folder, const std::string &name, struct stat &status) {
    return ::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
}

bool entryExists(int folder, const std::string &name) {
    struct stat status {};
    return entryStatus(folder, name, status) || errno != ENOENT;
}

/// Reads the lock `name` in `folder` without following a link or waiting on a FIFO, at most its
/// first line of `lockLineLimit` bytes. With `forWriting` it stays open for writing where the
/// process may write it, so that its file lock can be tried.
LockEntry readLockEntry(int folder, const std::string &name, bool office, bool forWriting = false) {
    LockEntry entry;
    struct stat status {};
    if (!entryStatus(folder, name, status)) {
        // A name too long to exist cannot hold anyone's lock.
        entry.kind =
            errno == ENOENT || errno == ENAMETOOLONG ? LockEntry::absent : LockEntry::broken;
        return entry;
    }
    entry.kind = LockEntry::broken;
    // A device is not opened at all: opening some of them does something.
    if (!S_ISREG(status.st_mode))
        return entry;
    int descriptor = forWriting ? openNoFollow(folder, name, O_RDWR) : -1;
    entry.writable = descriptor >= 0;
    if (descriptor < 0)
        descriptor = openNoFollow(folder, name, O_RDONLY);
    if (descriptor < 0) {
        if (errno == ENOENT)
            entry.kind = LockEntry::absent;
        return entry;
    }
    entry.file = OpenFile(descriptor);
    char buffer[lockLineLimit];
    std::size_t got = 0;
    // Swapped for something else since the lstat: only the regular file itself is read.
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode))
        return entry;
    while (got < sizeof buffer) {
        const ssize_t read =
            ::pread(descriptor, buffer + got, sizeof buffer - got, static_cast<off_t>(got));
        if (read > 0)
            got += static_cast<std::size_t>(read);
        else if (read == 0 || errno != EINTR)
            break;
    }
    entry.device = status.st_dev;
    entry.inode = status.st_ino;
    std::string_view line(buffer, got);
    const std::size_t newline = line.find('\n');
    if (newline == std::string_view::npos && got == sizeof buffer)
        return entry; // longer than any lock's line
    line = line.substr(0, newline);
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    entry.line = line;
    if (office && !line.empty() && line.back() == ';')
        line.remove_suffix(1);
    if (std::optional<EditLock::Owner> owner = parseLockLine(line, office)) {
        entry.kind = LockEntry::owned;
        entry.owner = std::move(*owner);
    }
    return entry;
}

/// Whether `error`, from fcntl, says the file system keeps no file locks.
bool fileLocksUnsupported(int error) {
    return error == EINVAL || error == ENOLCK || error == EOPNOTSUPP || error == ENOTSUP;
}

/// Tries an open-file-description lock of the whole file, without waiting: a write lock, or
/// with `test` only asks whether one could be taken. 0, or errno (EAGAIN when it is held).
int fileLock(int descriptor, bool test) {
    struct flock region {};
    region.l_type = F_WRLCK;
    region.l_whence = SEEK_SET;
    if (::fcntl(descriptor, test ? F_OFD_GETLK : F_OFD_SETLK, &region) != 0)
        return errno;
    return test && region.l_type != F_UNLCK ? EAGAIN : 0;
}

bool sameFile(int folder, const std::string &name, std::uint64_t device, std::uint64_t inode) {
    struct stat status {};
    return entryStatus(folder, name, status) && S_ISREG(status.st_mode) && status.st_dev == device
           && status.st_ino == inode;
}

constexpr std::string_view privatePrefix = ".~ombrel-";
constexpr std::size_t privateDigits = 8;

/// A name of this process's own beside a lock, for the private file a lock is written in and
/// for a lock being removed: short, so that the lock's own name is the longest this program
/// makes in the folder.
std::string privateName() {
    return std::string(privatePrefix) + zedaridev::UUID::random().text().substr(0, privateDigits);
}

/// Whether `name` has the form of `privateName`'s names.
bool isPrivateName(std::string_view name) {
    if (name.size() != privatePrefix.size() + privateDigits || !name.starts_with(privatePrefix))
        return false;
    return std::all_of(
        name.begin() + static_cast<std::ptrdiff_t>(privatePrefix.size()), name.end(), [](char c) {
            return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
        });
}

/// The test seam of `EditLock::setWhilePrivate`.
std::function<void(const std::string &)> &whilePrivate() {
    static std::function<void(const std::string &)> hook;
    return hook;
}

void runWhilePrivate(const std::string &name) {
    if (const auto &hook = whilePrivate())
        hook(name);
}

/// Removes `name` in `folder` if it is the regular file `device`/`inode`, and never another: a
/// check of the name followed by an unlink of it would remove whatever someone put there in
/// between. The entry is renamed aside to a private name first, so what is then checked is what
/// was taken from the name, and anything not ours is put back.
void removeOwn(int folder, const std::string &name, std::uint64_t device,
               std::uint64_t inode) noexcept {
    try {
        std::string aside;
        for (int attempt = 0;; ++attempt) {
            aside = privateName();
            if (::renameat2(folder, name.c_str(), folder, aside.c_str(), RENAME_NOREPLACE) == 0)
                break;
            // A file system that cannot refuse to replace: the private name is random, and
            // one not there a moment ago is not there now.
            if (errno == EINVAL && !entryExists(folder, aside)
                && ::renameat(folder, name.c_str(), folder, aside.c_str()) == 0)
                break;
            if (errno != EEXIST || attempt == 2)
                return;
        }
        runWhilePrivate(aside);
        if (sameFile(folder, aside, device, inode)) {
            ::unlinkat(folder, aside.c_str(), 0);
            return;
        }
        // Not ours: back under its name, unless something new stands there, in which case it
        // stays aside rather than be lost.
        if (::renameat2(folder, aside.c_str(), folder, name.c_str(), RENAME_NOREPLACE) != 0
            && errno == EINVAL && !entryExists(folder, name))
            ::renameat(folder, aside.c_str(), folder, name.c_str());
    } catch (...) {
    }
}

/// Whether `owner`'s process of this host no longer runs: the rule where there are no file
/// locks. A number past the range of process numbers names no process.
bool processGone(const EditLock::Owner &owner) {
    if (owner.pid > std::numeric_limits<pid_t>::max())
        return true;
    return ::kill(static_cast<pid_t>(owner.pid), 0) != 0 && errno == ESRCH;
}

/// Whether `entry`, a lock of this program, is stale. Its holder proves itself alive by its
/// file lock; a stale lock's file lock is then this process's, so no one else removes it
/// meanwhile. Without write access to the file the lock can only be asked about, and without
/// file locks at all the holder's pid decides. A lock of another host is never stale.
bool isStale(LockEntry &entry) {
    if (entry.owner.host != hostName())
        return false;
    const int error = fileLock(entry.file.get(), /*test=*/!entry.writable);
    if (error == 0 && entry.writable)
        return true;
    if (error != 0 && !fileLocksUnsupported(error))
        return false;
    return processGone(entry.owner);
}

/// Whether the writer of `entry`, a LibreOffice lock this program wrote, is gone: its file lock
/// is free, and this process now holds it where it may, so that no one else takes the file
/// meanwhile. Without file locks there is no telling, and the caller's rule decides.
bool writerGone(LockEntry &entry) {
    const int error = fileLock(entry.file.get(), /*test=*/!entry.writable);
    return error == 0 || fileLocksUnsupported(error);
}

/// Makes the lock `name` in `folder` holding `line` exclusively and never through a link. The
/// line is written whole to a private file, which is then linked to the lock's name, so no one
/// ever reads half a lock (a file system without links gets the lock created in place). The
/// file lock is taken before anyone can see the file. On success `held` is the open lock file;
/// otherwise errno says why.
bool createLock(int folder, const std::string &name, const std::string &line,
                EditLock::Held &held) {
    const auto writeWhole = [&](const std::string &path) {
        int descriptor;
        do
            descriptor =
                ::openat(folder, path.c_str(),
                         O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0644);
        while (descriptor < 0 && errno == EINTR);
        if (descriptor < 0)
            return false;
        OpenFile file(descriptor);
        // Where the file system keeps no file locks, the holder's pid speaks for it.
        const int locked = fileLock(descriptor, /*test=*/false);
        struct stat status {};
        errno = 0;
        const bool written =
            (locked == 0 || fileLocksUnsupported(locked))
            && ::write(descriptor, line.data(), line.size()) == static_cast<ssize_t>(line.size())
            && ::fstat(descriptor, &status) == 0;
        if (!written) {
            const int error = errno == 0 ? (locked != 0 ? locked : EIO) : errno;
            if (::fstat(descriptor, &status) == 0)
                removeOwn(folder, path, status.st_dev, status.st_ino);
            errno = error;
            return false;
        }
        held = EditLock::Held{file.release(), static_cast<std::uint64_t>(status.st_dev),
                              static_cast<std::uint64_t>(status.st_ino)};
        return true;
    };
    std::string privateFile = privateName();
    for (int attempt = 0; !writeWhole(privateFile); ++attempt) {
        if (errno != EEXIST || attempt == 2)
            return false;
        privateFile = privateName();
    }
    runWhilePrivate(privateFile);
    const bool done = ::linkat(folder, privateFile.c_str(), folder, name.c_str(), 0) == 0;
    const int error = errno;
    removeOwn(folder, privateFile, held.device, held.inode);
    if (done)
        return true;
    ::close(std::exchange(held.descriptor, -1));
    if (error == EPERM || error == ENOTSUP || error == EOPNOTSUPP || error == EMLINK)
        return writeWhole(name);
    errno = error;
    return false;
}

std::function<void(const std::string &)> &beforeRemoval() {
    static std::function<void(const std::string &)> hook;
    return hook;
}

/// Removes `held`'s file while its name still names it, and closes it.
void removeHeld(int folder, const std::string &name, EditLock::Held &held) noexcept {
    if (held.descriptor < 0)
        return;
    if (const auto &hook = beforeRemoval())
        hook(name);
    // The descriptor keeps the file, so its inode cannot have gone to another file meanwhile.
    removeOwn(folder, name, held.device, held.inode);
    ::close(std::exchange(held.descriptor, -1));
}

/// A field of LibreOffice's lock line, its separators escaped as LibreOffice escapes them.
std::string officeField(std::string_view text) {
    std::string field;
    for (const char c : text) {
        if (c == ',' || c == ';' || c == '\\')
            field += '\\';
        field += c;
    }
    return field;
}

/// The profile a lock of LibreOffice names; this program names its own settings folder, so
/// LibreOffice never takes the lock for one of its own sessions.
std::string profileURL() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    return QUrl::fromLocalFile(folder.isEmpty() ? QDir::homePath() : folder)
        .toEncoded()
        .toStdString();
}

/// Whether `line`, read from a LibreOffice lock, is one this program wrote for this user on
/// this host.
bool isOwnOfficeLine(std::string_view line) {
    if (!line.ends_with("," + officeField(profileURL()) + ";"))
        return false;
    const std::vector<std::string> fields = lockFields(line, true);
    return fields.size() >= 3 && fields[1] == userName() && fields[2] == hostName();
}

/// How long an empty private file is left to its maker, which creates it and only then takes
/// its file lock.
constexpr std::int64_t emptyPrivateFileGrace = 60; // seconds

/// Whether `entry`, read from a private name of this program, is what a dead process of this
/// user left while it took or removed a lock, and so may go: a regular file of this user
/// holding nothing but this program's lock line of this host, or LibreOffice's as this program
/// writes it, or nothing at all (its maker died before writing it), whose file lock this
/// process now takes. Every such file's maker held that lock from before it wrote a byte, so a
/// live one is never taken for dead; without file locks only a pid this host no longer runs
/// counts.
bool isDeadPrivateFile(LockEntry &entry) {
    struct stat status {};
    if (entry.file.get() < 0 || !entry.writable || ::fstat(entry.file.get(), &status) != 0
        || !S_ISREG(status.st_mode) || status.st_uid != ::geteuid())
        return false;
    const auto size = static_cast<std::size_t>(status.st_size);
    if (entry.kind == LockEntry::owned)
        return size == entry.line.size() + 1 && isStale(entry);
    if (size == 0) {
        timespec now{};
        if (::clock_gettime(CLOCK_REALTIME, &now) != 0
            || now.tv_sec - status.st_ctim.tv_sec < emptyPrivateFileGrace)
            return false;
    } else if (size != entry.line.size() || !isOwnOfficeLine(entry.line)) {
        return false;
    }
    return fileLock(entry.file.get(), /*test=*/false) == 0;
}

/// `key` translated, its "%1", "%2", ... filled with `arguments`.
std::string sentence(std::string_view key, const std::vector<std::string> &arguments) {
    return fillPlaceholders(LocalizationBundle::main().lookup(key), arguments);
}

/// The raw name of `document`, for the library's file fault, which the sentence isolates.
std::string rawFileNameOf(const std::filesystem::path &document) {
    return document.filename().string();
}

std::string rawFolderNameOf(const std::filesystem::path &document) {
    const std::filesystem::path folder = document.parent_path();
    return folder.filename().empty() ? folder.string() : folder.filename().string();
}

/// `document`'s name, and its folder's, as a sentence quotes them.
std::string fileNameOf(const std::filesystem::path &document) {
    return isolatedName(rawFileNameOf(document));
}

std::string folderNameOf(const std::filesystem::path &document) {
    return isolatedName(rawFolderNameOf(document));
}

/// What a question asked again begins with: the file at `document` is not the one the user was
/// asked about a moment ago.
std::string changedWhileDecidingSentence(const std::filesystem::path &document) {
    return sentence("Another program made or changed “%1” while you were deciding.",
                    {fileNameOf(document)});
}

} // namespace

FileStamp FileStamp::of(const zedaridev::ByteBuffer &bytes) {
    return FileStamp{bytes.size(), zedaridev::SHA256::hash(bytes.span()), Entry::file};
}

FileStamp::Check FileStamp::check(const std::filesystem::path &location) const {
    return check(zedaridev::FolderHandle::open(location.parent_path()),
                 location.filename().string());
}

namespace {

/// What stands at `name` in `folder`, for a stamp.
struct StampedEntry {
    enum Kind {
        absent,
        /// A regular file, open in `file`, `size` bytes long when it was opened.
        regular,
        /// A directory, pipe, device or socket: never opened.
        special,
        /// A symbolic link.
        link,
        /// A file that cannot be opened or was swapped for another while it was.
        unreadable,
        /// The folder cannot be looked into (`error`).
        unreachable,
    };
    Kind kind = absent;
    OpenFile file;
    std::uintmax_t size = 0;
    int error = 0;
    /// The entry's own status, a link not followed; for `regular` and `unreadable`, that of
    /// the file looked at.
    struct stat status {};
};

/// Looks at `name` in `folder` without following a link, and opens it only when it is a
/// regular file (without waiting, should a pipe take its place meanwhile); the descriptor must
/// then be the very file looked at.
StampedEntry stampedEntry(const zedaridev::FolderHandle &folder, const std::string &name) {
    StampedEntry entry;
    if (!folder.valid()) {
        entry.kind = StampedEntry::unreachable;
        entry.error = folder.error();
        return entry;
    }
    struct stat &found = entry.status;
    if (!entryStatus(folder.descriptor(), name, found)) {
        if (errno != ENOENT) {
            entry.kind = StampedEntry::unreachable;
            entry.error = errno;
        }
        return entry;
    }
    if (S_ISLNK(found.st_mode)) {
        entry.kind = StampedEntry::link;
        return entry;
    }
    if (!S_ISREG(found.st_mode)) {
        entry.kind = StampedEntry::special;
        return entry;
    }
    entry.kind = StampedEntry::unreadable;
    const int descriptor = openNoFollow(folder.descriptor(), name, O_RDONLY);
    if (descriptor < 0) {
        if (errno == ENOENT)
            entry.kind = StampedEntry::absent;
        return entry;
    }
    entry.file = OpenFile(descriptor);
    struct stat opened {};
    if (::fstat(descriptor, &opened) != 0 || !S_ISREG(opened.st_mode)
        || opened.st_dev != found.st_dev || opened.st_ino != found.st_ino)
        return entry;
    entry.kind = StampedEntry::regular;
    entry.size = static_cast<std::uintmax_t>(opened.st_size);
    return entry;
}

FileStamp::Time modificationTime(const struct stat &status) {
    return {static_cast<std::int64_t>(status.st_mtim.tv_sec),
            static_cast<std::int64_t>(status.st_mtim.tv_nsec)};
}

/// The SHA-256 of the `size` bytes of the open file `descriptor`, read in pieces and hashed as
/// they come, so that the file is never held whole; none when it cannot be read or does not
/// hold exactly `size` bytes (a file growing meanwhile).
std::optional<std::array<std::uint8_t, 32>> digestOf(int descriptor, std::uintmax_t size) {
    constexpr std::size_t piece = std::size_t{1} << 20;
    std::vector<std::uint8_t> buffer(std::min<std::uintmax_t>(size + 1, piece));
    zedaridev::SHA256::State state;
    std::uintmax_t read = 0;
    while (true) {
        const ssize_t got =
            ::pread(descriptor, buffer.data(), buffer.size(), static_cast<off_t>(read));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        if (got == 0)
            break;
        read += static_cast<std::uintmax_t>(got);
        if (read > size)
            return std::nullopt;
        state.update(std::span(buffer.data(), static_cast<std::size_t>(got)));
    }
    if (read != size)
        return std::nullopt;
    return state.finalize();
}

/// Whether the entry now at a name is the file that could not be read when `stamp` was taken,
/// as it was then.
bool sameUnreadable(const FileStamp &stamp, const StampedEntry &entry) {
    if (!stamp.found
        || (entry.kind != StampedEntry::regular && entry.kind != StampedEntry::unreadable))
        return false;
    return zedaridev::AtomicFileTarget::Replaced::of(entry.status) == *stamp.found
           && static_cast<std::uintmax_t>(entry.status.st_size) == stamp.size
           && modificationTime(entry.status) == stamp.modified;
}

} // namespace

FileStamp FileStamp::take(const std::filesystem::path &location) {
    return take(zedaridev::FolderHandle::open(location.parent_path()),
                location.filename().string());
}

FileStamp FileStamp::take(const zedaridev::FolderHandle &folder, const std::string &name) {
    const StampedEntry entry = stampedEntry(folder, name);
    FileStamp stamp;
    switch (entry.kind) {
    case StampedEntry::absent:
        return absent();
    case StampedEntry::special:
    case StampedEntry::link:
        stamp.entry = Entry::other;
        return stamp;
    case StampedEntry::unreachable:
        stamp.entry = Entry::unreadable;
        return stamp;
    case StampedEntry::unreadable:
    case StampedEntry::regular:
        break;
    }
    stamp.found = zedaridev::AtomicFileTarget::Replaced::of(entry.status);
    if (entry.kind == StampedEntry::regular) {
        if (const std::optional<std::array<std::uint8_t, 32>> digest =
                digestOf(entry.file.get(), entry.size)) {
            stamp.size = entry.size;
            stamp.digest = *digest;
            return stamp;
        }
    }
    // Known again only as the very file, unchanged since.
    stamp.entry = Entry::unreadable;
    stamp.size = static_cast<std::uintmax_t>(entry.status.st_size);
    stamp.modified = modificationTime(entry.status);
    return stamp;
}

FileStamp::Check FileStamp::check(const zedaridev::FolderHandle &folder,
                                  const std::string &name) const {
    const StampedEntry now = stampedEntry(folder, name);
    switch (now.kind) {
    case StampedEntry::absent:
    case StampedEntry::special:
        return {};
    case StampedEntry::unreachable:
        return {Check::unreachable, now.error};
    case StampedEntry::link:
        return {entry == Entry::file ? Check::changed : Check::unchanged};
    case StampedEntry::unreadable:
    case StampedEntry::regular:
        break;
    }
    if (entry == Entry::unreadable)
        return {sameUnreadable(*this, now) ? Check::unchanged : Check::changed};
    if (entry != Entry::file || now.kind == StampedEntry::unreadable || now.size != size
        || digestOf(now.file.get(), size) != digest)
        return {Check::changed};
    return {};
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
            FileStamp stamp = FileStamp::of(bytes);
            stamp.found = zedaridev::AtomicFileTarget::Replaced::of(after);
            return StampedBytes{std::move(bytes), stamp};
        }
    }
    const std::string name = location.filename().string();
    throw zedaridev::SheetError::ioFailure(
        name + " kept changing while it was read",
        {zedaridev::SheetError::FileFault::Step::changing, name, {}, 0});
}

bool systemAllowsWriting(const std::filesystem::path &location) {
    return ::access(location.c_str(), W_OK) == 0;
}

std::filesystem::path EditLock::lockPath(const std::filesystem::path &document) {
    static constexpr std::string_view prefix = ".~ombrel.";
    const std::string name = rawFileNameOf(document);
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
    return document.parent_path() / (".~lock." + rawFileNameOf(document) + "#");
}

std::string EditLock::officeLockLine(const std::string &time) {
    // LibreOffice's own form: the name it shows its user as the holder (the person, and this
    // program, so that no one takes the lock for their own LibreOffice's), the system user,
    // the host, the time, the profile, ";" and no line end.
    return officeField(personName() + " (Ombrel)") + "," + officeField(userName()) + ","
           + officeField(hostName()) + "," + time + "," + officeField(profileURL()) + ";";
}

void EditLock::setBeforeRemoval(std::function<void(const std::string &name)> hook) {
    beforeRemoval() = std::move(hook);
}

void EditLock::setWhilePrivate(std::function<void(const std::string &name)> hook) {
    whilePrivate() = std::move(hook);
}

void EditLock::removeStalePrivateFiles(int folder) noexcept {
    if (folder < 0)
        return;
    try {
        // A description of its own for the listing; a folder that may be written but not
        // listed keeps what it holds.
        const int listed = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (listed < 0)
            return;
        const std::unique_ptr<DIR, int (*)(DIR *)> directory(::fdopendir(listed), &::closedir);
        if (!directory) {
            ::close(listed);
            return;
        }
        std::vector<std::string> names;
        while (const dirent *found = ::readdir(directory.get()))
            if (isPrivateName(found->d_name))
                names.emplace_back(found->d_name);
        for (const std::string &name : names) {
            LockEntry entry = readLockEntry(folder, name, /*office=*/false, /*forWriting=*/true);
            // The file lock now held keeps anyone else from taking the file meanwhile, and only
            // the very file read goes.
            if (isDeadPrivateFile(entry))
                removeOwn(folder, name, entry.device, entry.inode);
        }
    } catch (...) {
    }
}

LockClaim EditLock::take(const std::filesystem::path &document, int folder) {
    LockClaim claim;
    const std::filesystem::path lock = lockPath(document);
    const std::string lockName = lock.filename().string();
    // The folder as it is now, for the lock's whole life: a folder on the way swapped for a
    // link later changes nothing here.
    int descriptor;
    if (folder >= 0) {
        descriptor = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
    } else {
        const std::filesystem::path path =
            document.parent_path().empty() ? "." : document.parent_path();
        descriptor = ::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    }
    if (descriptor < 0) {
        claim.problem = {lock, errno};
        return claim;
    }
    OpenFile directory(descriptor);
    const std::string line =
        userName() + "," + std::to_string(::getpid()) + "," + hostName() + ","
        + QDateTime::currentDateTime().toString(lockTimeFormat).toStdString()
        + "\n";
    // A stale lock removed, or one removed by its holder meanwhile, gives way to another try.
    int waits = 0;
    for (int attempt = 0; attempt < 3 && !claim.lock; ++attempt) {
        Held held;
        if (createLock(directory.get(), lockName, line, held)) {
            claim.lock = EditLock(document, directory.release(), held);
            break;
        }
        if (errno != EEXIST) {
            claim.problem = {lock, errno};
            return claim;
        }
        LockEntry entry = readLockEntry(directory.get(), lockName, false, /*forWriting=*/true);
        if (entry.kind == LockEntry::absent)
            continue;
        if (entry.kind == LockEntry::broken) {
            claim.problem = {lock, 0};
            return claim;
        }
        if (!isStale(entry)) {
            // The file lock may be held by another opener removing this very lock: once the
            // name is another file, that one is looked at instead.
            if (!sameFile(directory.get(), lockName, entry.device, entry.inode) && attempt < 2)
                continue;
            // A holder whose process is not seen here either lives in another pid namespace or
            // is dead, its lock being removed by another opener holding its file lock: that
            // opener's own lock, in place a moment later, names who has the file. A fifth of a
            // second is waited for it at most.
            if (entry.owner.host == hostName() && processGone(entry.owner) && waits < 40) {
                ++waits;
                --attempt;
                ::usleep(5000);
                continue;
            }
            claim.holder = entry.owner;
            return claim;
        }
        // This process holds the stale lock's file lock, so no other opener removes it; only
        // the very file read goes, not one another process put there since.
        removeOwn(directory.get(), lockName, entry.device, entry.inode);
        if (sameFile(directory.get(), lockName, entry.device, entry.inode)) {
            // Still there: the folder does not let this user remove another's file.
            claim.problem = {lock, EPERM, entry.owner};
            return claim;
        }
    }
    if (!claim.lock) {
        claim.problem = {lock, 0};
        return claim;
    }
    // LibreOffice's lock, once ours is held. One this program wrote for this user is stale only
    // once its file lock is free: its writer holds that lock for as long as it has the file
    // open, also when our own lock beside it was removed meanwhile, by the user, say. Where the
    // file system has no such locks, our own lock being ours says its writer is gone.
    const int folderOfLocks = claim.lock->m_folder;
    const std::string office = officeLockPath(document).filename().string();
    const std::string officeLine = officeLockLine(
        QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy HH:mm")).toStdString());
    for (int attempt = 0; attempt < 3; ++attempt) {
        Held held;
        if (createLock(folderOfLocks, office, officeLine, held)) {
            claim.lock->m_office = held;
            return claim;
        }
        // A name too long for LibreOffice's lock is one LibreOffice cannot lock either.
        if (errno == ENAMETOOLONG)
            return claim;
        if (errno != EEXIST) {
            claim.lock.reset();
            claim.problem = {officeLockPath(document), errno};
            return claim;
        }
        LockEntry entry = readLockEntry(folderOfLocks, office, true, /*forWriting=*/true);
        if (entry.kind == LockEntry::absent)
            continue;
        if (entry.kind == LockEntry::owned && isOwnOfficeLine(entry.line) && writerGone(entry)) {
            removeOwn(folderOfLocks, office, entry.device, entry.inode);
            continue;
        }
        claim.lock.reset();
        if (entry.kind == LockEntry::owned)
            claim.holder = entry.owner;
        else
            claim.problem = {officeLockPath(document), 0};
        return claim;
    }
    claim.lock.reset();
    claim.problem = {officeLockPath(document), 0};
    return claim;
}

EditLock::EditLock(EditLock &&other) noexcept
    : m_document(std::exchange(other.m_document, {}))
    , m_folder(std::exchange(other.m_folder, -1))
    , m_own(std::exchange(other.m_own, {}))
    , m_office(std::exchange(other.m_office, {})) {}

EditLock &EditLock::operator=(EditLock &&other) noexcept {
    if (this != &other) {
        release();
        m_document = std::exchange(other.m_document, {});
        m_folder = std::exchange(other.m_folder, -1);
        m_own = std::exchange(other.m_own, {});
        m_office = std::exchange(other.m_office, {});
    }
    return *this;
}

EditLock::~EditLock() {
    release();
}

void EditLock::release() noexcept {
    if (m_document.empty())
        return;
    // Only the regular files this process wrote go: another process that took the file over
    // meanwhile keeps its own locks, and whatever was swapped in stays as it is. LibreOffice's
    // goes first: whoever takes ours next finds it gone or ours.
    try {
        removeHeld(m_folder, officeLockPath(m_document).filename().string(), m_office);
        removeHeld(m_folder, lockPath(m_document).filename().string(), m_own);
    } catch (...) {
    }
    removeStalePrivateFiles(m_folder);
    if (m_office.descriptor >= 0)
        ::close(std::exchange(m_office.descriptor, -1));
    if (m_own.descriptor >= 0)
        ::close(std::exchange(m_own.descriptor, -1));
    if (m_folder >= 0)
        ::close(std::exchange(m_folder, -1));
    m_document.clear();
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

std::string visibleText(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    while (!text.empty()) {
        const zedaridev::DecodedScalar decoded = zedaridev::decodeUTF8Scalar(text);
        static constexpr std::string_view hex = "0123456789ABCDEF";
        if (!decoded.valid) {
            // A name is kept as the bytes it was given; those that are not UTF-8 show as
            // "\xFF", so that the name can still be told apart and found.
            for (const char byte : text.substr(0, decoded.length)) {
                const auto value = static_cast<unsigned char>(byte);
                shown += "\\x";
                shown += hex[value >> 4];
                shown += hex[value & 0xF];
            }
            text.remove_prefix(decoded.length);
            continue;
        }
        const char32_t c = decoded.scalar;
        // Controls, the line and paragraph separators, the format characters (bidirectional
        // marks, embeddings and isolates, zero-width characters, the byte order mark, soft
        // hyphen, tags) and every other character drawn as nothing (variation selectors,
        // Hangul fillers, the combining grapheme joiner).
        const zedaridev::GeneralCategory category = zedaridev::generalCategory(c);
        const bool hidden = category == zedaridev::GeneralCategory::control
                            || category == zedaridev::GeneralCategory::format
                            || category == zedaridev::GeneralCategory::lineSeparator
                            || category == zedaridev::GeneralCategory::paragraphSeparator
                            || zedaridev::isDefaultIgnorable(c);
        if (hidden) {
            // "\u202E"; past the first plane eight digits, "\U000E0041", so that no digit
            // after the escape reads as part of it.
            const int digits = c > 0xFFFF ? 8 : 4;
            shown += digits == 8 ? "\\U" : "\\u";
            for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
                shown += hex[(c >> shift) & 0xF];
        } else {
            zedaridev::appendUTF8(shown, c);
        }
        text.remove_prefix(decoded.length);
    }
    return shown;
}

namespace {

constexpr std::string_view firstStrongIsolate = "\u2068";
constexpr std::string_view popDirectionalIsolate = "\u2069";

} // namespace

std::string isolatedName(std::string_view text) {
    return std::string(firstStrongIsolate) + visibleText(text) + std::string(popDirectionalIsolate);
}

std::string screenSentence(std::string_view sentence, std::size_t limit) {
    std::string shown;
    shown.reserve(sentence.size());
    while (!sentence.empty()) {
        const std::size_t start = sentence.find(firstStrongIsolate);
        const std::size_t end = start == std::string_view::npos
                                    ? std::string_view::npos
                                    : sentence.find(popDirectionalIsolate, start);
        if (end == std::string_view::npos)
            break;
        shown += sentence.substr(0, start + firstStrongIsolate.size());
        std::string_view name = sentence.substr(start + firstStrongIsolate.size(),
                                                end - start - firstStrongIsolate.size());
        std::vector<std::size_t> offsets; // of each scalar
        for (std::size_t at = 0; at < name.size();) {
            offsets.push_back(at);
            at += zedaridev::decodeUTF8Scalar(name.substr(at)).length;
        }
        if (offsets.size() > limit && limit >= 3) {
            const std::size_t head = (limit - 1) / 2;
            const std::size_t tail = limit - 1 - head;
            shown += name.substr(0, offsets[head]);
            shown += "\u2026";
            shown += name.substr(offsets[offsets.size() - tail]);
        } else {
            shown += name;
        }
        shown += popDirectionalIsolate;
        sentence.remove_prefix(end + popDirectionalIsolate.size());
    }
    shown += sentence;
    return shown;
}

namespace {

/// Why no lock can be kept, as the middle of a sentence: the entry in the way by name, a full
/// disk, or the system's reason.
std::string lockProblemWords(const std::filesystem::path &document, const LockProblem &problem) {
    const std::filesystem::path entry =
        problem.entry.empty() ? EditLock::lockPath(document) : problem.entry;
    if (problem.staleOwner)
        return sentence("the lock “%1” beside it was left by %2 on %3, whose program has ended, "
                        "and only they or the folder’s owner may remove it",
                        {isolatedName(entry.filename().string()),
                         isolatedName(problem.staleOwner->user),
                         isolatedName(problem.staleOwner->host)});
    if (problem.error == ENOSPC)
        return sentence("the disk it is on is full", {});
    if (problem.error == EDQUOT)
        return sentence("your disk quota is used up", {});
    if (problem.error != 0)
        return sentence("no lock file can be made beside it (%1)", {std::strerror(problem.error)});
    return sentence("“%1” beside it is not a lock file this program can use",
                    {isolatedName(entry.filename().string())});
}

} // namespace

std::string viewingReasonSentence(ViewingReason reason, const std::filesystem::path &document,
                                  const std::optional<EditLock::Owner> &owner,
                                  const LockProblem &problem) {
    switch (reason) {
    case ViewingReason::inUse: {
        const EditLock::Owner who = owner.value_or(EditLock::Owner{});
        // A window holds the lock from its opening, in either mode: it may start editing at
        // any time.
        return sentence("“%1” is already open, by %2 on %3 since %4. It opens for viewing, so "
                        "that neither of you overwrites the other’s changes.",
                        {fileNameOf(document), isolatedName(who.user), isolatedName(who.host),
                         isolatedName(who.time)});
    }
    case ViewingReason::cannotLock:
        return sentence("“%1” opens for viewing because no lock can be kept on it: %2. Edit it "
                        "only when no one else is changing it, or choose File > Save Copy to "
                        "keep your changes.",
                        {fileNameOf(document), lockProblemWords(document, problem)});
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
                                       const std::optional<EditLock::Owner> &owner,
                                       const LockProblem &problem) {
    if (owner)
        return sentence("“%1” is also open, by %2 on %3 since %4, so your changes and theirs may "
                        "overwrite each other. Save only when they have closed it, or choose File "
                        "> Save Copy to keep your changes in a file of your own.",
                        {fileNameOf(document), isolatedName(owner->user), isolatedName(owner->host),
                         isolatedName(owner->time)});
    return sentence("No lock can be kept on “%1”: %2, so others are not told you are editing "
                    "it. Save only when no one else is changing it.",
                    {fileNameOf(document), lockProblemWords(document, problem)});
}

std::string saveOverHeldFileSentence(const std::filesystem::path &document,
                                     const EditLock::Owner &owner, bool changedWhileAsked) {
    // A window of this Ombrel is refused before this is asked: a lock of ours that names a
    // process is an Ombrel started separately, and one without is another program's.
    const std::string changed =
        changedWhileAsked ? changedWhileDecidingSentence(document) + " " : std::string();
    return changed
           + sentence(owner.pid != 0
                          ? "“%1” is open in an Ombrel started separately, by %2 on %3 since %4. "
                            "Saving over it may overwrite the changes made there, and that "
                            "window will then find its file changed on disk. Choose Save Anyway "
                            "to save over it all the same."
                          : "“%1” is open in another program, by %2 on %3 since %4. Saving over "
                            "it may overwrite their changes. Choose Save Anyway to save over it "
                            "all the same.",
                      {fileNameOf(document), isolatedName(owner.user), isolatedName(owner.host),
                       isolatedName(owner.time)});
}

std::optional<ReplacedFile> fileToReplace(const FileStamp &found,
                                          const std::filesystem::path &location,
                                          const WritableCheck &canWrite) {
    const std::optional<zedaridev::AtomicFileTarget::Replaced> file = found.replacedFile();
    if (!file)
        return std::nullopt;
    ReplacedFile replaced;
    replaced.readOnly = canWrite && !canWrite(location);
    if (file->owner != ::geteuid()) {
        const passwd *entry = ::getpwuid(file->owner);
        replaced.owner = entry && entry->pw_name && *entry->pw_name ? std::string(entry->pw_name)
                                                                    : std::to_string(file->owner);
        // Only a privileged process gives the new file the old one's owner.
        replaced.keepsOwner = ::geteuid() == 0;
    }
    return replaced;
}

namespace {

/// Whether the calling thread holds `capability` in its effective set.
bool hasCapability(int capability) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (::syscall(SYS_capget, &header, data) != 0)
        return ::geteuid() == 0;
    return (data[capability / 32].effective & (1u << (capability % 32))) != 0;
}

} // namespace

std::optional<zedaridev::SheetError::FileFault>
unwritableDestination(const zedaridev::FolderHandle &folder, const std::filesystem::path &location,
                      const FileStamp &found) {
    using Step = zedaridev::SheetError::FileFault::Step;
    if (!folder.valid())
        return std::nullopt;
    // As this thread's own rights say, not the real user's: the save makes its file with them.
    if (::faccessat(folder.descriptor(), ".", W_OK | X_OK, AT_EACCESS) != 0
        && (errno == EACCES || errno == EPERM || errno == EROFS))
        return zedaridev::SheetError::FileFault{Step::writeBeside, rawFileNameOf(location),
                                                rawFolderNameOf(location), errno};
    struct stat status {};
    const std::optional<zedaridev::AtomicFileTarget::Replaced> file = found.replacedFile();
    const uid_t self = ::geteuid();
    if (file && ::fstat(folder.descriptor(), &status) == 0 && (status.st_mode & S_ISVTX) != 0
        && file->owner != self && status.st_uid != self && !hasCapability(CAP_FOWNER))
        return zedaridev::SheetError::FileFault{Step::replace, rawFileNameOf(location), {}, EPERM};
    return std::nullopt;
}

bool namesSameEntry(const std::filesystem::path &location, const std::filesystem::path &other,
                    const zedaridev::FolderHandle &otherFolder) {
    // Written alike, they are one name; only ".", repeated separators and a trailing one are
    // set aside by hand. A ".." is the parent of the folder the path reaches, which a link
    // makes another than the one written before it: such paths are left to the folders.
    const auto plain = [](const std::filesystem::path &at) -> std::optional<std::filesystem::path> {
        for (const std::filesystem::path &element : at)
            if (element == "..")
                return std::nullopt;
        return at.lexically_normal();
    };
    if (location == other)
        return true;
    if (const auto first = plain(location), second = plain(other);
        first && second && *first == *second)
        return true;
    const std::filesystem::path name = location.filename();
    if (name != other.filename() || name.empty() || name == "." || name == "..")
        return false;
    const auto folderOf = [](const std::filesystem::path &at) {
        return at.has_parent_path() ? at.parent_path() : std::filesystem::path(".");
    };
    struct stat first {};
    struct stat second {};
    const bool found = otherFolder.valid() ? ::fstat(otherFolder.descriptor(), &second) == 0
                                           : ::stat(folderOf(other).c_str(), &second) == 0;
    return found && ::stat(folderOf(location).c_str(), &first) == 0 && first.st_dev == second.st_dev
           && first.st_ino == second.st_ino;
}

std::string replaceFileSentence(const std::filesystem::path &document, const ReplacedFile &file,
                                bool changedWhileAsked) {
    std::string question;
    if (changedWhileAsked)
        question = changedWhileDecidingSentence(document) + " ";
    if (file.owner)
        question += sentence(file.readOnly ? "“%1” already exists, belongs to %2 and is read-only."
                                           : "“%1” already exists and belongs to %2.",
                             {fileNameOf(document), isolatedName(*file.owner)});
    else
        question += sentence(file.readOnly ? "“%1” already exists and is read-only."
                                           : "“%1” already exists.",
                             {fileNameOf(document)});
    if (file.owner && !file.keepsOwner)
        question += " " + sentence("The file saved in its place will belong to you.", {});
    return question + " " + sentence("Do you want to replace it?", {});
}

std::string replaceChangedOwnFileSentence(const std::filesystem::path &document) {
    return sentence("“%1” is this workbook’s own file, which another program changed since you "
                    "opened or last saved it. Do you want to replace it with your version, "
                    "losing that program’s changes?",
                    {fileNameOf(document)});
}

std::string copyOverOwnFileSentence(const std::filesystem::path &document) {
    return sentence("“%1” is this workbook’s own file. Saving the copy under its name replaces "
                    "that file with your version, as File > Save does. Do you want to replace "
                    "it?",
                    {fileNameOf(document)});
}

std::string openInAnotherWindowSentence(const std::filesystem::path &document) {
    return sentence("“%1” is open in another window of this Ombrel, so nothing was saved over "
                    "it. Save under another name, or close that window and save again.",
                    {fileNameOf(document)});
}

std::string noFileNameSentence(std::string_view typed) {
    return sentence("“%1” is not a name a file can be saved under. Save again and type a name "
                    "for the file.",
                    {isolatedName(typed)});
}

std::string nameTooLongSentence(std::string_view name, std::size_t limit) {
    return sentence("“%1” is not a name a file can be saved under: with its extension it is %2 "
                    "bytes long, %3 more than the %4 a file name may have here. Save again and "
                    "type a shorter name.",
                    {isolatedName(name), std::to_string(name.size()),
                     std::to_string(name.size() - std::min(name.size(), limit)),
                     std::to_string(limit)});
}

std::string unreachableFolderSentence(const std::filesystem::path &document, int error,
                                      const SaveSituation &situation) {
    // Past the system's limit it is the path that is too long, not the folder that is shut,
    // unless the file's own name is.
    if (error == ENAMETOOLONG) {
        const std::filesystem::path folder = document.parent_path();
        const std::size_t limit = zedaridev::fileNameLimit(folder.empty() ? "." : folder);
        if (rawFileNameOf(document).size() > limit)
            return nameTooLongSentence(rawFileNameOf(document), limit);
        return localizedFileFault({zedaridev::SheetError::FileFault::Step::writeBeside,
                                   rawFileNameOf(document), rawFolderNameOf(document), error},
                                  LocalizationBundle::main(), situation);
    }
    return sentence(situation.replacesFile
                        ? "“%1” was not saved because its folder “%2” cannot be opened (%3). The "
                          "file on disk is unchanged; check that you may open that folder, or "
                          "choose File > Save Copy to save your changes elsewhere."
                        : "“%1” was not saved because its folder “%2” cannot be opened (%3). "
                          "Check that you may open that folder, or choose File > Save Copy to "
                          "save your changes elsewhere.",
                    {fileNameOf(document), folderNameOf(document), std::strerror(error)});
}

std::string changedOnDiskSentence(const std::filesystem::path &document) {
    // Windows of this Ombrel never save over each other's files; one of an Ombrel started
    // separately may, when its user chose Save Anyway.
    return sentence("“%1” was changed on disk since you opened or last saved it, by another "
                    "program or by an Ombrel started separately. Overwrite it with your version, "
                    "losing those changes, or save your version as a new file?",
                    {fileNameOf(document)});
}

std::string changedSinceChosenSentence(const std::filesystem::path &document) {
    return sentence("“%1” was made or changed by another program after you chose to save there. "
                    "Overwrite it with your version, losing that program’s file, or save your "
                    "version as a new file?",
                    {fileNameOf(document)});
}

std::string changedAgainSentence(const std::filesystem::path &document) {
    return sentence("“%1” was changed again while you were deciding. Overwrite it with your "
                    "version, losing what it holds now, or save your version as a new file?",
                    {fileNameOf(document)});
}

std::string exportChangedSentence(const std::filesystem::path &document) {
    return sentence("“%1” was not saved because another program made or changed a file of that "
                    "name after you chose it. That file is unchanged; save the workbook again "
                    "and choose the name once more to replace it, or choose another name.",
                    {fileNameOf(document)});
}

std::string exportHeldSentence(const std::filesystem::path &document,
                               const EditLock::Owner &owner) {
    return sentence("“%1” was not saved because it is open, by %2 on %3 since %4, and saving over "
                    "it could overwrite their changes. Save the workbook again and choose another "
                    "name, or wait until they have closed it.",
                    {fileNameOf(document), isolatedName(owner.user), isolatedName(owner.host),
                     isolatedName(owner.time)});
}

} // namespace tavelle
