#pragma once

#include "ZedarIdev/io/AtomicFileTarget.h"
#include "ZedarIdev/zip/ZipOutput.h"

#include <filesystem>
#include <string>

namespace zedaridev {

/// A package written straight into a file. Creation from a location replaces any file there;
/// creation from an open file or an `AtomicFileTarget` writes through a descriptor. Write,
/// patch and close failures throw `SheetError::ioFailure` with the system's reason.
class FileZipOutput final : public ZipOutput {
public:
    /// Throws `ioFailure` "cannot open <name> for writing".
    explicit FileZipOutput(const std::filesystem::path &location);
    /// Writes through `descriptor`, a file open for writing, from its current position, and
    /// closes it in the end; `name` names the file in messages.
    FileZipOutput(int descriptor, std::string name);
    /// Writes the temporary file of `target` through a duplicate of its descriptor, never
    /// opening its name (see `AtomicFileTarget`). Throws `ioFailure` "cannot open <temporary
    /// name> for writing" when the target has no file.
    explicit FileZipOutput(const AtomicFileTarget &target);
    /// Closes the file if still open, ignoring a close failure.
    ~FileZipOutput() override;
    FileZipOutput(const FileZipOutput &) = delete;
    FileZipOutput &operator=(const FileZipOutput &) = delete;

    std::uint64_t count() const override { return m_count; }
    void write(std::span<const std::uint8_t> bytes) override;
    void patch(std::uint64_t offset, std::span<const std::uint8_t> bytes) override;

    /// Closes the file, reporting a failure (data the system could not store).
    void close();
    /// Closes the file, ignoring any failure.
    void closeQuietly() noexcept;

private:
    [[noreturn]] void fail(const char *action) const;

    std::string m_name;
    int m_descriptor = -1;
    std::uint64_t m_count = 0;
};

} // namespace zedaridev
