/*
 * Reads ranges of a regular file on demand. The constructor opens the file, checks its type and
 * records its size; lend and data then check a range against that size, allocate a buffer and let
 * readInto fill it. Reads use pread, which takes its own offset and leaves the descriptor's
 * position alone, so concurrent reads do not disturb each other.
 */
#include "ZedarIdev/io/FileByteSource.h"

#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/support/HugePages.h"
#include "ZedarIdev/support/NumberText.h"

#include <cerrno>
#include <memory>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zedaridev {

namespace {

std::string systemText(int error) {
    return std::generic_category().message(error);
}

// A path ending in a slash has an empty filename: for /a/b/ the parent path is /a/b, which yields
// b.
std::string shownFileName(const std::filesystem::path &location) {
    std::filesystem::path name = location.filename();
    if (name.empty())
        name = location.parent_path().filename();
    return name.string();
}

// Closes a descriptor on every path out of the constructor until it is handed over.
struct DescriptorGuard {
    int descriptor;
    ~DescriptorGuard() {
        if (descriptor >= 0)
            ::close(descriptor);
    }
    int release() noexcept { return std::exchange(descriptor, -1); }
};

} // namespace

FileByteSource::FileByteSource(const std::filesystem::path &location)
    : m_location(location)
    , m_name(shownFileName(location)) {
    // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; the file type is checked
    // right after, and regular files ignore the flag.
    int descriptor;
    do {
        descriptor = ::open(location.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    } while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0) {
        // Saved at once, since building the message may change errno.
        const int error = errno;
        throw SheetError::ioFailure("cannot open " + m_name + ": " + systemText(error),
                                    {SheetError::FileFault::Step::open, m_name, {}, error});
    }
    DescriptorGuard guard{descriptor};

    struct stat status {};
    // Asks about the open descriptor, not the path, so the answer holds for the file that will be
    // read even if the path is replaced meanwhile.
    if (::fstat(descriptor, &status) != 0)
        throw SheetError::ioFailure("cannot stat " + m_name);
    if (S_ISDIR(status.st_mode))
        throw SheetError::ioFailure(m_name + " is a directory",
                                    {SheetError::FileFault::Step::directory, m_name, {}, 0});
    if (!S_ISREG(status.st_mode))
        throw SheetError::ioFailure(m_name + " is not a regular file",
                                    {SheetError::FileFault::Step::notRegular, m_name, {}, 0});
    m_count = static_cast<std::int64_t>(status.st_size);
    // Handed over last: a constructor that throws never runs the destructor, so until here the
    // guard does the closing.
    m_descriptor = guard.release();
}

FileByteSource::~FileByteSource() {
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

void FileByteSource::lend(ByteRange range, std::string_view label, BodyRef body) const {
    checkRange(range, m_count, label);
    const auto length = static_cast<std::size_t>(range.size());
    // At least one byte, so an empty range still has a buffer to point at.
    const std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[length == 0 ? 1 : length]);
    readInto(range, buffer.get());
    // The buffer is freed when lend returns, so body must not keep the span.
    body(std::span<const std::uint8_t>(buffer.get(), length));
}

ByteBuffer FileByteSource::data(ByteRange range, std::string_view label) const {
    checkRange(range, m_count, label);
    const auto length = static_cast<std::size_t>(range.size());
    // Needs no zeroing: readInto fills all length bytes or throws.
    auto [owner, data] = uninitializedBytes(length);
    readInto(range, data);
    return ByteBuffer(std::move(owner), data, length);
}

void FileByteSource::readInto(ByteRange range, std::uint8_t *out) const {
    const auto length = static_cast<std::size_t>(range.size());
    std::size_t done = 0;
    while (done < length) {
        // pread may return fewer bytes than asked: for 50 bytes from offset 100, a first read of
        // 30 leaves 20 to read from offset 130.
        const ssize_t got =
            ::pread(m_descriptor, out + done, length - done,
                    static_cast<off_t>(range.lower + static_cast<std::int64_t>(done)));
        if (got > 0) {
            done += static_cast<std::size_t>(got);
        } else if (got == 0) {
            // End of file inside the range, as when the file has shrunk since opening; looping on
            // would make no progress.
            throw SheetError::ioFailure(m_name + " ended before " + integerText(range.upper)
                                        + " bytes");
        } else if (const int error = errno; error != EINTR) {
            throw SheetError::ioFailure("read failed on " + m_name + ": " + systemText(error),
                                        {SheetError::FileFault::Step::read, m_name, {}, error});
        }
    }
}

} // namespace zedaridev
