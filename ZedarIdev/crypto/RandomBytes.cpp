#include "ZedarIdev/crypto/RandomBytes.h"

#include "ZedarIdev/codec/SheetError.h"

#include <cerrno>
#include <cstring>
#include <string>

#include <sys/random.h>

namespace zedaridev {

std::vector<std::uint8_t> RandomBytes::generate(std::int64_t count) {
    if (count <= 0)
        return {};
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count));
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        // getrandom() blocks only until the kernel's pool is first seeded, and returns at most
        // 32 MiB per call, so a large count takes several calls.
        const ssize_t got = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw SheetError::ioFailure(std::string("the system random source failed: ")
                                        + std::strerror(errno));
        }
        filled += static_cast<std::size_t>(got);
    }
    return bytes;
}

} // namespace zedaridev
