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
    int descriptor;
    do
        descriptor = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    while (descriptor < 0 && errno == EINTR);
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
