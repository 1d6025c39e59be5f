/*
 * Writes a package to a file through a POSIX descriptor that this object owns, whether it opened
 * the file itself or was handed the descriptor. Bytes are appended in order with write, and patch
 * overwrites earlier ones without disturbing that order. An explicit close reports a failure by
 * throwing, whereas the destructor drops it, so callers who need to know call close first.
 */
#include "ZedarIdev/zip/FileZipOutput.h"

#include "ZedarIdev/codec/SheetError.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace zedaridev {

FileZipOutput::FileZipOutput(const std::filesystem::path &location)
    : m_name(location.filename().string()) {
    do
        m_descriptor = ::open(location.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    while (m_descriptor < 0 && errno == EINTR);
    if (m_descriptor < 0)
        throw SheetError::ioFailure(
            "cannot open " + m_name + " for writing",
            {SheetError::FileFault::Step::openForWriting, m_name, {}, errno});
}

// Counting starts at zero wherever the descriptor stands, while patch offsets are measured from
// the start of the file; the two agree when writing begins at position 0.
FileZipOutput::FileZipOutput(int descriptor, std::string name)
    : m_name(std::move(name))
    , m_descriptor(descriptor) {}

FileZipOutput::FileZipOutput(const AtomicFileTarget &target)
    : FileZipOutput(target.duplicateDescriptor(), target.url().filename().string()) {}

FileZipOutput::~FileZipOutput() {
    closeQuietly();
}

void FileZipOutput::fail(const char *action) const {
    // Saved first, because building the message may change errno.
    const int error = errno;
    throw SheetError::ioFailure(std::string(action) + " " + m_name
                                    + " failed: " + std::strerror(error),
                                {SheetError::FileFault::Step::write, m_name, {}, error});
}

void FileZipOutput::write(std::span<const std::uint8_t> bytes) {
    if (bytes.empty())
        return;
    if (m_descriptor < 0) {
        errno = EBADF;
        fail("writing");
    }
    const std::uint8_t *data = bytes.data();
    std::size_t remaining = bytes.size();
    while (remaining > 0) {
        const ssize_t written = ::write(m_descriptor, data, remaining);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            fail("writing");
        }
        data += written;
        remaining -= static_cast<std::size_t>(written);
        // The system may accept fewer bytes than asked, so each accepted piece is counted at once
        // and count() stays exact even if a later piece fails.
        m_count += static_cast<std::uint64_t>(written);
    }
}

void FileZipOutput::patch(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
    if (m_descriptor < 0) {
        errno = EBADF;
        fail("writing");
    }
    // pwrite leaves the file position at the end, where the next write continues.
    const std::uint8_t *data = bytes.data();
    std::size_t remaining = bytes.size();
    while (remaining > 0) {
        const ssize_t written = ::pwrite(m_descriptor, data, remaining, static_cast<off_t>(offset));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            fail("writing");
        }
        data += written;
        offset += static_cast<std::uint64_t>(written);
        remaining -= static_cast<std::size_t>(written);
    }
}

void FileZipOutput::close() {
    if (m_descriptor < 0)
        return;
    const int descriptor = m_descriptor;
    // Cleared before closing, so that when fail throws, the destructor does not close a number the
    // system may already have reused.
    m_descriptor = -1;
    // Linux releases the descriptor even when close reports an error, so it is never retried.
    if (::close(descriptor) != 0 && errno != EINTR)
        fail("closing");
}

void FileZipOutput::closeQuietly() noexcept {
    if (m_descriptor >= 0)
        ::close(m_descriptor);
    m_descriptor = -1;
}

} // namespace zedaridev
