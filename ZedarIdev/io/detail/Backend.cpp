#include "ZedarIdev/io/detail/Backend.h"

#include <isa-l/igzip_lib.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <limits>

namespace zedaridev::detail::Backend {

namespace {

// Raw DEFLATE: negative window bits, no zlib or gzip wrapper.
constexpr int rawWindowBits = -15;

// zlib and ISA-L count in 32-bit unsigned; longer inputs are handed over in slices of this size.
constexpr std::size_t largestSlice = std::numeric_limits<std::uint32_t>::max();

thread_local std::int64_t producedBytes = 0;

#if defined(__x86_64__)
[[gnu::target("avx")]] void zeroUpperHalves() noexcept {
    _mm256_zeroupper();
}
#endif

/// ISA-L's AVX2 decoder returns with the upper halves of the vector registers in use, and while
/// they are, every SSE instruction the caller runs next waits on them: the scanner reading the
/// inflated bytes took twice as long. Clearing them takes a cycle; a processor without AVX has
/// nothing to clear.
void clearUpperVectorState() noexcept {
#if defined(__x86_64__)
    static const bool hasAVX = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx") != 0;
    }();
    if (hasAVX)
        zeroUpperHalves();
#endif
}

} // namespace

Stream::Stream()
    : m_raw(std::make_unique<z_stream>())
    , m_buffer(std::make_unique<std::uint8_t[]>(bufferSize)) {
    m_live = deflateInit2(m_raw.get(), Z_DEFAULT_COMPRESSION, Z_DEFLATED, rawWindowBits, 8,
                          Z_DEFAULT_STRATEGY)
             == Z_OK;
}

Stream::~Stream() {
    end();
}

void Stream::end() noexcept {
    if (m_live)
        deflateEnd(m_raw.get());
    m_live = false;
}

bool Stream::process(std::span<const std::uint8_t> input, bool finalize,
                     std::vector<std::uint8_t> &output) {
    if (!m_live)
        return true;
    z_stream &z = *m_raw;
    for (;;) {
        const std::size_t slice = std::min(input.size(), largestSlice);
        z.next_in = const_cast<Bytef *>(input.data());
        z.avail_in = static_cast<uInt>(slice);
        const bool lastSlice = slice == input.size();
        const int flush = finalize && lastSlice ? Z_FINISH : Z_NO_FLUSH;
        int status;
        do {
            z.next_out = m_buffer.get();
            z.avail_out = static_cast<uInt>(bufferSize);
            status = deflate(&z, flush);
            if (status == Z_STREAM_ERROR)
                return false;
            output.insert(output.end(), m_buffer.get(),
                          m_buffer.get() + (bufferSize - z.avail_out));
            // Z_BUF_ERROR only says no progress was possible; more calls would not help.
            if (status == Z_STREAM_END || status == Z_BUF_ERROR)
                break;
        } while (z.avail_in > 0 || (flush == Z_FINISH && status != Z_STREAM_END)
                 || z.avail_out == 0);
        input = input.subspan(slice - z.avail_in);
        if (lastSlice || status == Z_BUF_ERROR)
            return true;
    }
}

InflateStream::InflateStream()
    // Not value-initialised: isal_inflate_init sets up what the decoder reads, and clearing
    // its 85 KiB for every small part would cost more than the part.
    : m_raw(new inflate_state) {
    isal_inflate_init(m_raw.get());
    m_raw->crc_flag = ISAL_DEFLATE;
    m_live = true;
}

InflateStream::~InflateStream() {
    end();
}

void InflateStream::end() noexcept {
    m_live = false;
}

InflateStream::Step InflateStream::process(std::span<const std::uint8_t> input,
                                           std::int64_t remaining, std::int64_t limit) {
    Step step;
    if (!m_live) {
        step.status = Status::ended;
        step.consumed = input.size();
        return step;
    }
    limit = std::max<std::int64_t>(std::min(limit, remaining), 0);
    step.output.reserve(static_cast<std::size_t>(std::min<std::int64_t>(limit, reserveCap)));
    for (;;) {
        const std::size_t held = step.output.size();
        const auto chunk = static_cast<std::size_t>(std::min<std::int64_t>(
            limit - static_cast<std::int64_t>(held), static_cast<std::int64_t>(bufferSize)));
        if (chunk == 0)
            break;
        step.output.resize(held + chunk);
        const IntoStep into =
            processInto(input.subspan(step.consumed), std::span(step.output).subspan(held));
        step.output.resize(held + into.written);
        step.consumed += into.consumed;
        step.status = into.status;
        // A chunk not filled means the input ran out, the stream ended or failed.
        if (into.status != Status::ok || into.written < chunk)
            break;
    }
    return step;
}

InflateStream::IntoStep InflateStream::processInto(std::span<const std::uint8_t> input,
                                                   std::span<std::uint8_t> output) {
    IntoStep step;
    if (!m_live) {
        step.status = Status::ended;
        step.consumed = input.size();
        return step;
    }
    inflate_state &state = *m_raw;
    // One call never takes more than a 32-bit count of input; the rest stays unconsumed and
    // the caller offers it again.
    const std::size_t offered = std::min(input.size(), largestSlice);
    state.next_in = const_cast<std::uint8_t *>(input.data());
    state.avail_in = static_cast<std::uint32_t>(offered);
    while (step.written < output.size()) {
        const std::size_t chunk = std::min(output.size() - step.written, largestSlice);
        state.next_out = output.data() + step.written;
        state.avail_out = static_cast<std::uint32_t>(chunk);
        const std::uint32_t inputBefore = state.avail_in;
        const int status = isal_inflate(&state);
        clearUpperVectorState();
        const std::size_t written = chunk - state.avail_out;
        step.written += written;
        if (status < 0) {
            step.status = Status::error;
            break;
        }
        if (state.block_state == ISAL_BLOCK_FINISH) {
            end();
            step.status = Status::ended;
            break;
        }
        if (written == 0 && state.avail_in == inputBefore)
            break;
        if (state.avail_in == 0 && state.avail_out > 0)
            break;
    }
    step.consumed = offered - state.avail_in;
    producedBytes += static_cast<std::int64_t>(step.written);
    return step;
}

std::int64_t InflateStream::producedOnThisThread() noexcept {
    return producedBytes;
}

} // namespace zedaridev::detail::Backend
