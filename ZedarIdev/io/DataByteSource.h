#pragma once

#include "ZedarIdev/io/ByteSource.h"

namespace zedaridev {

/// A byte source over a buffer in memory. Reads lend the buffer's own bytes and `data` returns
/// slices sharing its storage; nothing is copied.
class DataByteSource final : public ByteSource {
public:
    explicit DataByteSource(ByteBuffer data) noexcept
        : m_data(std::move(data)) {}

    const ByteBuffer &buffer() const noexcept { return m_data; }
    std::int64_t count() const noexcept override {
        return static_cast<std::int64_t>(m_data.size());
    }
    ByteBuffer data(ByteRange range, std::string_view label = "a read") const override;

protected:
    void lend(ByteRange range, std::string_view label, BodyRef body) const override;

private:
    ByteBuffer m_data;
};

} // namespace zedaridev
