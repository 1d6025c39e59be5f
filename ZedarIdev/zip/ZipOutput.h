#pragma once

#include <cstdint>
#include <span>

namespace zedaridev {

/// Where a `ZipPackager` writes a package: bytes appended in order, with earlier bytes
/// overwritten in place to complete the headers of streamed entries.
class ZipOutput {
public:
    virtual ~ZipOutput() = default;

    /// Bytes written so far.
    virtual std::uint64_t count() const = 0;
    /// Appends `bytes`; an empty span writes nothing.
    virtual void write(std::span<const std::uint8_t> bytes) = 0;
    /// Overwrites the bytes at [offset, offset + size) written earlier; `count` is unchanged.
    virtual void patch(std::uint64_t offset, std::span<const std::uint8_t> bytes) = 0;
};

} // namespace zedaridev
