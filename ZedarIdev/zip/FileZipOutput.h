#pragma once

#include "ZedarIdev/zip/ZipOutput.h"

#include <filesystem>
#include <string>

namespace zedaridev {

/// A package written straight into a file. Creation replaces any file at the location. Write,
/// patch and close failures throw `SheetError::ioFailure` with the system's reason.
class FileZipOutput final : public ZipOutput {
public:
    /// Throws `ioFailure` "cannot open <name> for writing".
    explicit FileZipOutput(const std::filesystem::path &location);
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
