#pragma once

#include <filesystem>

namespace zedaridev {

/// An open folder (a directory descriptor, closed on exec), for work done relative to it
/// (`openat`, `fstatat`, `renameat2`, `unlinkat`, `linkat`): whatever is later put at the
/// folder's path, a link to another folder included, the work stays in the folder opened.
/// Owns its descriptor and closes it on destruction; moved, never copied (`duplicate` makes a
/// second owner of the same folder, for another thread).
class FolderHandle {
public:
    /// No folder: `valid()` is false and `error()` 0.
    FolderHandle() = default;
    /// Takes ownership of `descriptor`, a directory opened by the caller.
    explicit FolderHandle(int descriptor) noexcept
        : m_descriptor(descriptor) {}
    FolderHandle(FolderHandle &&other) noexcept;
    FolderHandle &operator=(FolderHandle &&other) noexcept;
    FolderHandle(const FolderHandle &) = delete;
    FolderHandle &operator=(const FolderHandle &) = delete;
    ~FolderHandle();

    /// Opens the folder at `folder` ("." when empty), following links on the way as a path
    /// does: for reading where the process may list it, else (a folder it may enter but not
    /// read) as a path only, which the *at calls accept but `fsync` and listing do not. On
    /// failure the handle is not valid and `error()` is the system's reason (errno).
    [[nodiscard]] static FolderHandle open(const std::filesystem::path &folder);
    /// Another handle of the same folder; not valid (with `error()`) when none can be made.
    [[nodiscard]] FolderHandle duplicate() const;

    bool valid() const noexcept { return m_descriptor >= 0; }
    /// The directory descriptor, -1 when not valid; it stays this handle's.
    int descriptor() const noexcept { return m_descriptor; }
    /// errno of the failed open; 0 for a valid handle.
    int error() const noexcept { return m_error; }

private:
    int m_descriptor = -1;
    int m_error = 0;
};

} // namespace zedaridev
