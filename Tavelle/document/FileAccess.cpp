#include "Tavelle/document/FileAccess.h"

#include "Tavelle/document/LocalizedDiagnostic.h"
#include "ZedarIdev/io/CRC32.h"
#include "ZedarIdev/io/FileByteSource.h"

#include <QDateTime>

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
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

std::optional<EditLock::Owner> readOwner(const std::filesystem::path &lock) {
    std::ifstream stream(lock, std::ios::binary);
    if (!stream)
        return std::nullopt;
    // A lock is one short line; anything longer is not ours.
    std::string line;
    if (!std::getline(stream, line) || line.size() > 1024)
        return std::nullopt;
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t comma = line.find(','); fields.size() < 3 && comma != std::string::npos;
         comma = line.find(',', start)) {
        fields.push_back(line.substr(start, comma - start));
        start = comma + 1;
    }
    fields.push_back(line.substr(start));
    if (fields.size() != 4)
        return std::nullopt;
    EditLock::Owner owner{fields[0], 0, fields[2], fields[3]};
    const std::string &pid = fields[1];
    const auto [end, error] = std::from_chars(pid.data(), pid.data() + pid.size(), owner.pid);
    if (error != std::errc() || end != pid.data() + pid.size() || owner.pid <= 0)
        return std::nullopt;
    return owner;
}

bool isThisProcess(const EditLock::Owner &owner) {
    return owner.pid == ::getpid() && owner.host == hostName();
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

FileStamp FileStamp::of(const std::filesystem::path &location, const zedaridev::ByteBuffer &bytes) {
    std::error_code ignored;
    return FileStamp{bytes.size(), std::filesystem::last_write_time(location, ignored),
                     zedaridev::CRC32::checksum(bytes.span())};
}

bool FileStamp::changedOnDisk(const std::filesystem::path &location) const {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(location, error);
    if (status.type() == std::filesystem::file_type::not_found)
        return false;
    const std::uintmax_t currentSize = std::filesystem::file_size(location, error);
    if (error)
        return true;
    if (currentSize != size)
        return true;
    const std::filesystem::file_time_type currentTime =
        std::filesystem::last_write_time(location, error);
    if (!error && currentTime == modified)
        return false;
    try {
        const zedaridev::FileByteSource source(location);
        const zedaridev::ByteBuffer bytes = source.data(zedaridev::ByteRange{0, source.count()});
        return bytes.size() != size || zedaridev::CRC32::checksum(bytes.span()) != checksum;
    } catch (const std::exception &) {
        return true;
    }
}

bool systemAllowsWriting(const std::filesystem::path &location) {
    return ::access(location.c_str(), W_OK) == 0;
}

std::filesystem::path EditLock::lockPath(const std::filesystem::path &document) {
    return document.parent_path() / (".~ombrel." + fileNameOf(document));
}

std::optional<EditLock::Owner> EditLock::holder(const std::filesystem::path &document) {
    std::optional<Owner> owner = readOwner(lockPath(document));
    // A process of this host that is gone left its lock behind when it crashed.
    if (owner && owner->host == hostName() && ::kill(static_cast<pid_t>(owner->pid), 0) != 0
        && errno == ESRCH)
        return std::nullopt;
    return owner;
}

std::optional<EditLock> EditLock::acquire(const std::filesystem::path &document) {
    const std::filesystem::path lock = lockPath(document);
    const std::string line =
        userName() + "," + std::to_string(::getpid()) + "," + hostName() + ","
        + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")).toStdString()
        + "\n";
    const int descriptor = ::open(lock.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (descriptor < 0)
        return std::nullopt;
    const bool written =
        ::write(descriptor, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    ::close(descriptor);
    if (!written) {
        ::unlink(lock.c_str());
        return std::nullopt;
    }
    return EditLock(document);
}

EditLock::EditLock(EditLock &&other) noexcept
    : m_document(std::exchange(other.m_document, {})) {}

EditLock &EditLock::operator=(EditLock &&other) noexcept {
    if (this != &other) {
        release();
        m_document = std::exchange(other.m_document, {});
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
    // Another process that took the file over meanwhile keeps its own lock.
    try {
        if (const std::optional<Owner> owner = readOwner(lock); owner && isThisProcess(*owner))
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

std::string changedOnDiskSentence(const std::filesystem::path &document) {
    return sentence("“%1” was changed on disk by another program since you opened or last saved "
                    "it. Overwrite it with your version, losing those changes, or save your "
                    "version as a new file?",
                    {fileNameOf(document)});
}

} // namespace tavelle
