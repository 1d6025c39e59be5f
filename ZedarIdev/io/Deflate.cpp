#include "ZedarIdev/io/Deflate.h"

#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/io/detail/InflateGrowing.h"
#include "ZedarIdev/support/HugePages.h"
#include "ZedarIdev/support/NumberText.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <memory>
#include <new>
#include <utility>
#include <vector>


namespace zedaridev {

namespace {

SheetError wrongLengthError(std::int64_t expectedSize) {
    return SheetError::corruptedContainer("inflate did not produce the " + integerText(expectedSize)
                                          + " bytes the entry claims");
}

} // namespace

namespace detail {

namespace {

/// Output that grows in place: anonymous pages, moved rather than copied when they grow, and
/// advised as huge pages, since first-touch faults otherwise cost more than the inflate.
class GrowingOutput {
public:
    GrowingOutput() = default;
    ~GrowingOutput() { unmapPages(m_data, m_capacity); }
    GrowingOutput(const GrowingOutput &) = delete;
    GrowingOutput &operator=(const GrowingOutput &) = delete;

    std::uint8_t *end() const noexcept { return m_data + m_size; }
    std::size_t size() const noexcept { return m_size; }
    std::size_t room() const noexcept { return m_capacity - m_size; }
    void advance(std::size_t count) noexcept { m_size += count; }

    /// Makes the capacity at least `capacity`; throws std::bad_alloc when the pages cannot be
    /// had.
    void reserve(std::size_t capacity) {
        if (capacity <= m_capacity)
            return;
        m_data = m_data == nullptr ? mapPages(capacity) : remapPages(m_data, m_capacity, capacity);
        m_capacity = capacity;
    }

    /// Hands the bytes written so far to a buffer that unmaps them when its last slice goes.
    ByteBuffer release() {
        std::uint8_t *data = std::exchange(m_data, nullptr);
        const std::size_t capacity = std::exchange(m_capacity, 0);
        std::shared_ptr<void> owner(data, [capacity](void *p) {
            unmapPages(static_cast<std::uint8_t *>(p), capacity);
        });
        return ByteBuffer(std::move(owner), data, std::exchange(m_size, 0));
    }

private:
    std::uint8_t *m_data = nullptr;
    std::size_t m_capacity = 0;
    std::size_t m_size = 0;
};

struct RawInflate {
    z_stream stream{};
    // Negative window bits: raw DEFLATE, no zlib or gzip wrapper.
    bool live = inflateInit2(&stream, -15) == Z_OK;
    RawInflate() = default;
    ~RawInflate() {
        if (live)
            inflateEnd(&stream);
    }
    RawInflate(const RawInflate &) = delete;
    RawInflate &operator=(const RawInflate &) = delete;
};

} // namespace

// Inflates through zlib straight into an output that grows with what comes out; stops one byte
// past the claim, which is enough to show that the claim was wrong.
ByteBuffer inflateGrowing(std::span<const std::uint8_t> compressed, std::int64_t expectedSize) {
    RawInflate inflater;
    if (!inflater.live)
        throw SheetError::ioFailure("cannot start the decompressor");
    z_stream &z = inflater.stream;
    const std::uint64_t cap = static_cast<std::uint64_t>(expectedSize) + 1;
    constexpr std::uint64_t firstCapacity = std::uint64_t(4) << 20;
    constexpr std::size_t largestCount = std::numeric_limits<uInt>::max();
    GrowingOutput output;
    std::size_t offset = 0;
    for (;;) {
        if (output.room() == 0) {
            if (output.size() >= cap)
                break;
            const std::uint64_t doubled = std::max<std::uint64_t>(2 * output.size(), firstCapacity);
            output.reserve(static_cast<std::size_t>(std::min(doubled, cap)));
        }
        z.next_in = const_cast<Bytef *>(compressed.data() + offset);
        z.avail_in = static_cast<uInt>(std::min(compressed.size() - offset, largestCount));
        z.next_out = output.end();
        z.avail_out = static_cast<uInt>(std::min(output.room(), largestCount));
        const uInt inputBefore = z.avail_in;
        const uInt roomBefore = z.avail_out;
        const int status = inflate(&z, Z_NO_FLUSH);
        offset += inputBefore - z.avail_in;
        output.advance(roomBefore - z.avail_out);
        if (status == Z_STREAM_END)
            break;
        if (status != Z_OK && status != Z_BUF_ERROR)
            throw wrongLengthError(expectedSize);
        if (inputBefore == z.avail_in && roomBefore == z.avail_out)
            break; // the input ended inside the stream
    }
    if (output.size() != static_cast<std::uint64_t>(expectedSize))
        throw wrongLengthError(expectedSize);
    return output.release();
}

} // namespace detail

namespace Deflate {

namespace {

// The most a DEFLATE stream can expand: a 258-byte match coded in 2 bits.
constexpr std::int64_t largestExpansion = 1032;
// Above this, output grows as it is produced instead of being allocated from the claim. Below
// it a false claim costs address space only: pages are touched as the decoder writes them.
constexpr std::int64_t largestUpFrontOutput = std::int64_t(1) << 30;
constexpr int compressionLevel = 6;

struct CompressorDeleter {
    void operator()(libdeflate_compressor *compressor) const {
        libdeflate_free_compressor(compressor);
    }
};
struct DecompressorDeleter {
    void operator()(libdeflate_decompressor *decompressor) const {
        libdeflate_free_decompressor(decompressor);
    }
};

// libdeflate's (de)compressors hold only scratch state; one per thread avoids a large
// allocation per call.
libdeflate_compressor *threadCompressor() {
    thread_local std::unique_ptr<libdeflate_compressor, CompressorDeleter> compressor(
        libdeflate_alloc_compressor(compressionLevel));
    return compressor.get();
}

libdeflate_decompressor *threadDecompressor() {
    thread_local std::unique_ptr<libdeflate_decompressor, DecompressorDeleter> decompressor(
        libdeflate_alloc_decompressor());
    return decompressor.get();
}

} // namespace

std::optional<ByteBuffer> deflate(std::span<const std::uint8_t> bytes) {
    if (bytes.empty() || bytes.size() > std::numeric_limits<std::size_t>::max() - 64)
        return std::nullopt;
    libdeflate_compressor *compressor = threadCompressor();
    if (compressor == nullptr)
        return std::nullopt;
    std::vector<std::uint8_t> output(bytes.size() + 64);
    const std::size_t written = libdeflate_deflate_compress(compressor, bytes.data(), bytes.size(),
                                                            output.data(), output.size());
    if (written == 0)
        return std::nullopt;
    output.resize(written);
    output.shrink_to_fit();
    return ByteBuffer(std::move(output));
}

ByteBuffer inflateBytes(std::span<const std::uint8_t> compressed, std::int64_t expectedSize) {
    if (expectedSize < 0)
        throw SheetError::corruptedContainer("negative uncompressed size");
    if (expectedSize == 0)
        return ByteBuffer();
    if (compressed.empty())
        throw SheetError::corruptedContainer("no compressed bytes for " + integerText(expectedSize)
                                             + " bytes of content");

    const auto compressedSize = static_cast<std::uint64_t>(compressed.size());
    const bool plausible =
        static_cast<std::uint64_t>(expectedSize / largestExpansion) <= compressedSize;
    libdeflate_decompressor *decompressor = threadDecompressor();
    if (!plausible || expectedSize > largestUpFrontOutput || decompressor == nullptr)
        return detail::inflateGrowing(compressed, expectedSize);

    // One spare byte makes an over-long stream visible.
    const auto size = static_cast<std::size_t>(expectedSize);
    auto [storage, output] = uninitializedBytes(size + 1);
    std::size_t produced = 0;
    const libdeflate_result result = libdeflate_deflate_decompress(
        decompressor, compressed.data(), compressed.size(), output, size + 1, &produced);
    if (result != LIBDEFLATE_SUCCESS || produced != size)
        throw wrongLengthError(expectedSize);
    return ByteBuffer(std::move(storage), output, size);
}

} // namespace Deflate

} // namespace zedaridev
