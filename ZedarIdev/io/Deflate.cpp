#include "ZedarIdev/io/Deflate.h"

#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/io/detail/Backend.h"
#include "ZedarIdev/io/detail/InflateGrowing.h"
#include "ZedarIdev/support/NumberText.h"

#include <libdeflate.h>

#include <cstdlib>
#include <limits>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include <sys/mman.h>

namespace zedaridev {

namespace {

SheetError wrongLengthError(std::int64_t expectedSize) {
    return SheetError::corruptedContainer("inflate did not produce the " + integerText(expectedSize)
                                          + " bytes the entry claims");
}

} // namespace

namespace detail {

// Streams through zlib, letting the output grow with what comes out; stops one byte past the
// claim, which is enough to show that the claim was wrong.
ByteBuffer inflateGrowing(std::span<const std::uint8_t> compressed, std::int64_t expectedSize) {
    Backend::InflateStream stream;
    if (!stream.live())
        throw SheetError::ioFailure("cannot start the decompressor");
    std::vector<std::uint8_t> output;
    const std::int64_t cap =
        expectedSize < std::numeric_limits<std::int64_t>::max() ? expectedSize + 1 : expectedSize;
    std::size_t offset = 0;
    for (;;) {
        const auto produced = static_cast<std::int64_t>(output.size());
        auto step = stream.process(compressed.subspan(offset), cap - produced,
                                   static_cast<std::int64_t>(Backend::InflateStream::reserveCap));
        offset += step.consumed;
        output.insert(output.end(), step.output.begin(), step.output.end());
        using Status = Backend::InflateStream::Status;
        if (step.status == Status::error)
            throw wrongLengthError(expectedSize);
        if (step.status == Status::ended || static_cast<std::int64_t>(output.size()) >= cap)
            break;
        if (step.output.empty() && step.consumed == 0)
            break; // the input ended inside the stream
    }
    if (static_cast<std::int64_t>(output.size()) != expectedSize)
        throw wrongLengthError(expectedSize);
    return ByteBuffer(std::move(output));
}

} // namespace detail

namespace Deflate {

namespace {

// The most a DEFLATE stream can expand: a 258-byte match coded in 2 bits.
constexpr std::int64_t largestExpansion = 1032;
// Above this, output grows as it is produced instead of being allocated from the claim.
constexpr std::int64_t largestUpFrontOutput = std::int64_t(256) << 20;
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
// Memory for an output that the decoder fills completely, so it is not zeroed first. Large
// outputs ask for huge pages: first-touch page faults otherwise cost more than the inflate.
std::pair<std::shared_ptr<void>, std::uint8_t *> uninitializedOutput(std::size_t size) {
    constexpr std::size_t hugePage = std::size_t(2) << 20;
    if (size >= 2 * hugePage) {
        const std::size_t rounded = (size + hugePage - 1) / hugePage * hugePage;
        if (void *memory = std::aligned_alloc(hugePage, rounded)) {
            ::madvise(memory, rounded, MADV_HUGEPAGE);
            std::shared_ptr<void> owner(memory, [](void *p) { std::free(p); });
            return {std::move(owner), static_cast<std::uint8_t *>(memory)};
        }
        throw std::bad_alloc();
    }
    std::shared_ptr<std::uint8_t[]> owner(new std::uint8_t[size == 0 ? 1 : size]);
    std::uint8_t *data = owner.get();
    return {std::move(owner), data};
}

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
    auto [storage, output] = uninitializedOutput(size + 1);
    std::size_t produced = 0;
    const libdeflate_result result = libdeflate_deflate_decompress(
        decompressor, compressed.data(), compressed.size(), output, size + 1, &produced);
    if (result != LIBDEFLATE_SUCCESS || produced != size)
        throw wrongLengthError(expectedSize);
    return ByteBuffer(std::move(storage), output, size);
}

} // namespace Deflate

} // namespace zedaridev
