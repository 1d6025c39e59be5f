#pragma once

#include "ZedarIdev/zip/FileZipOutput.h"
#include "ZedarIdev/zip/ZipPackager.h"
#include "ZedarIdev/zip/detail/ZipPackagerFront.h"

#include <filesystem>
#include <span>
#include <string_view>

namespace zedaridev {

/// Writes a ZIP package straight into a file, for the streaming workbook writer; entries cost
/// bounded memory whatever their size. Ends with `finish` (a complete package, file closed) or
/// `abandon` (the partial file is closed and left where it is: removing it is the caller's
/// business, usually through an `AtomicFileTarget`).
class ZipFileWriter : public detail::ZipPackagerFront<FileZipOutput> {
public:
    /// Creates or truncates the file; throws `ioFailure` "cannot open <name> for writing".
    explicit ZipFileWriter(const std::filesystem::path &location)
        : ZipPackagerFront(location) {}
    /// Writes the temporary file of `target` through its descriptor (see `FileZipOutput`).
    explicit ZipFileWriter(const AtomicFileTarget &target)
        : ZipPackagerFront(target) {}

    /// Checks for cancellation, completes the package and closes the file, reporting a close
    /// failure. When completing fails the file stays open for `abandon`.
    void finish();
    /// Ends any open compression stream and closes the file, ignoring errors. Never throws.
    void abandon() noexcept;
};

} // namespace zedaridev
