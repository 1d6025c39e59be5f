#pragma once

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace tavelle::testsupport {

/// While it lives, the calling thread, and every thread it starts meanwhile, works without the
/// capabilities that let root pass permission bits, so that a test run as root meets them as
/// a user does. With `ownerToo`, also without the one that lets root act as every file's owner
/// (so a sticky folder stops it too). A process without them is left as it is.
class WithoutPermissionOverride {
public:
    explicit WithoutPermissionOverride(bool ownerToo = false) {
        if (::syscall(SYS_capget, &m_header, m_saved) != 0)
            return;
        __user_cap_data_struct reduced[2] = {m_saved[0], m_saved[1]};
        reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH)
                                  | (ownerToo ? 1u << CAP_FOWNER : 0u));
        m_changed = ::syscall(SYS_capset, &m_header, reduced) == 0;
    }
    ~WithoutPermissionOverride() {
        if (m_changed)
            ::syscall(SYS_capset, &m_header, m_saved);
    }
    WithoutPermissionOverride(const WithoutPermissionOverride &) = delete;
    WithoutPermissionOverride &operator=(const WithoutPermissionOverride &) = delete;

private:
    __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_saved[2]{};
    bool m_changed = false;
};

} // namespace tavelle::testsupport
