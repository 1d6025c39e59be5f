#include "ExcelEngine/package/PartContent.h"

#include "ZedarIdev/io/CRC32.h"

#include <cassert>

namespace excelengine {

PartContent::~PartContent() = default;

void PartContent::visitRuns(const std::function<void(std::span<const std::uint8_t>)> &visit) const {
    const zedaridev::ByteBuffer all = bytes();
    assert(all.size() == length() && "content length disagrees with its bytes");
    if (!all.empty())
        visit(all.span());
}

std::uint32_t PartContent::crc() const {
    constexpr std::uint64_t known = std::uint64_t(1) << 32;
    std::uint64_t cached = m_crc.load(std::memory_order_acquire);
    if ((cached & known) == 0) {
        // Two threads may both compute it; they get the same value, so either store is right.
        cached = known | computeCrc();
        m_crc.store(cached, std::memory_order_release);
    }
    return static_cast<std::uint32_t>(cached);
}

std::uint32_t PartContent::computeCrc() const {
    return zedaridev::CRC32::checksum(bytes().span());
}

} // namespace excelengine
