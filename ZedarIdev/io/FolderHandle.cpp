#include "ZedarIdev/io/FolderHandle.h"

#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace zedaridev {

FolderHandle::FolderHandle(FolderHandle &&other) noexcept
    : m_descriptor(std::exchange(other.m_descriptor, -1))
    , m_error(std::exchange(other.m_error, 0)) {}

FolderHandle &FolderHandle::operator=(FolderHandle &&other) noexcept {
    std::swap(m_descriptor, other.m_descriptor);
    std::swap(m_error, other.m_error);
    return *this;
}

FolderHandle::~FolderHandle() {
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

FolderHandle FolderHandle::open(const std::filesystem::path &folder) {
    const char *path = folder.empty() ? "." : folder.c_str();
    const auto openAs = [path](int flags) {
        int descriptor;
        do
            descriptor = ::open(path, flags | O_DIRECTORY | O_CLOEXEC);
        while (descriptor < 0 && errno == EINTR);
        return descriptor;
    };
    int descriptor = openAs(O_RDONLY);
    // A folder that may be entered and written but not listed (mode 0333, a drop box) still
    // serves every *at call a save and a lock make; only listing it and syncing it need a
    // readable descriptor, and those are skipped there.
    if (descriptor < 0 && errno == EACCES)
        descriptor = openAs(O_PATH);
    FolderHandle handle(descriptor);
    if (descriptor < 0)
        handle.m_error = errno;
    return handle;
}

FolderHandle FolderHandle::duplicate() const {
    if (m_descriptor < 0) {
        FolderHandle none;
        none.m_error = m_error != 0 ? m_error : EBADF;
        return none;
    }
    FolderHandle copy(::fcntl(m_descriptor, F_DUPFD_CLOEXEC, 0));
    if (!copy.valid())
        copy.m_error = errno;
    return copy;
}

} // namespace zedaridev
