#pragma once

#include "ZedarIdev/io/ByteSource.h"

#include <filesystem>
#include <string>

namespace zedaridev {

/// A byte source over a regular file opened read-only. Each read fetches only its range with
/// positioned reads into a buffer that lives for the call, so the file is never loaded whole and
/// several threads may read at once.
///
/// The object owns the descriptor and closes it when destroyed. `count()` is the size at
/// opening: a file that shrinks later makes reads of its former tail fail.
///
/// Opening refuses, with `SheetError::ioFailure`, a path that cannot be opened or queried, a
/// directory, and anything else that is not a regular file (a FIFO or a device would block or
/// never end). No descriptor is left open by a failed construction.
class FileByteSource final : public ByteSource {
public:
    explicit FileByteSource(const std::filesystem::path &location);
    ~FileByteSource() override;
    FileByteSource(const FileByteSource &) = delete;
    FileByteSource &operator=(const FileByteSource &) = delete;

    std::int64_t count() const noexcept override { return m_count; }
    /// Reads the range once, straight into the bytes the buffer then owns.
    ByteBuffer data(ByteRange range, std::string_view label = "a read") const override;
    const std::filesystem::path &location() const noexcept { return m_location; }
    /// The open file, for a caller that asks after its status around a read.
    int descriptor() const noexcept { return m_descriptor; }

protected:
    void lend(ByteRange range, std::string_view label, BodyRef body) const override;

private:
    void readInto(ByteRange range, std::uint8_t *out) const;

    int m_descriptor = -1;
    std::int64_t m_count = 0;
    std::filesystem::path m_location;
    std::string m_name; // last path component, for messages
};

} // namespace zedaridev
