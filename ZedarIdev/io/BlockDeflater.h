#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace zedaridev {

class ThreadPool;

/// Compresses one raw DEFLATE stream in blocks of `blockSize` input bytes on a thread pool.
///
/// Each block is deflated on its own, primed with the 32 KiB of input before it as the
/// dictionary and ended with a sync flush (the last with the stream's end), and the blocks'
/// output is handed to `output` in order on the calling thread: one valid DEFLATE stream whose
/// bytes depend only on the input, never on the thread count or on how the input was split
/// into `write` calls. The CRC-32 of each block is computed with it and joined.
///
/// At most two blocks per worker are in flight, and the blocks take that many lanes in turn:
/// each lane keeps its input, dictionary and output buffers and its compressor from block to
/// block, so once every lane has had a block (two per worker, 2 MiB of input on eight workers)
/// the memory of a stream of any length stays as it is, whatever the timing of the workers.
///
/// `write` checks for cancellation (`OperationCancellation::check`) before each block it
/// submits. When a call throws, no job is left running: jobs not yet started are skipped and
/// running ones are waited for; the deflater is then spent and takes nothing more. Destruction
/// does the same. A job that is still queued when the caller needs its result runs on the
/// caller's thread, so the caller may itself be a worker of the same pool; while a worker holds
/// the oldest job, the caller runs the later jobs no worker has taken instead of waiting.
class BlockDeflater {
public:
    static constexpr std::size_t blockSize = 128 * 1024;
    static constexpr std::size_t dictionarySize = 32 * 1024;
    /// The zlib level of every block. On the 35 MB benchmark sheet, level 4 deflates three
    /// times as fast as the default level 6 for 5% more output; level 5 is twice as fast for
    /// the same output. ISA-L's fast levels run at 670 MB/s but give 19% more, and libdeflate's
    /// streams cannot be joined into one.
    static constexpr int level = 4;
    using Output = std::function<void(std::span<const std::uint8_t>)>;

    BlockDeflater(ThreadPool &pool, Output output);
    ~BlockDeflater();
    BlockDeflater(const BlockDeflater &) = delete;
    BlockDeflater &operator=(const BlockDeflater &) = delete;

    /// Takes the bytes; every block they complete is submitted, and finished blocks are handed
    /// to the output. Throws `SheetError::ioFailure` "compression failed", the output's error
    /// or `OperationCancelled`.
    void write(std::span<const std::uint8_t> bytes);
    /// Compresses what is left as the last block and hands over everything still in flight.
    void finish();
    /// Skips the jobs not started and waits for the running ones. Never throws.
    void abandon() noexcept;

    std::uint32_t crc() const noexcept { return m_crc; }
    std::uint64_t uncompressedSize() const noexcept { return m_uncompressed; }
    std::uint64_t compressedSize() const noexcept { return m_compressed; }
    /// Jobs submitted whose result was not yet taken (for tests).
    std::size_t jobsInFlight() const noexcept { return m_inFlight.size(); }

    struct Job;
    struct Lane;

private:
    void submit(bool last);
    void handOverOldest();
    void handOverFinished();
    template <typename Step>
    void guarded(Step &&step);

    ThreadPool &m_pool;
    Output m_output;
    std::size_t m_maxInFlight;
    std::vector<std::uint8_t> m_block;
    std::vector<std::uint8_t> m_dictionary;
    std::deque<std::shared_ptr<Job>> m_inFlight;
    /// Made as blocks first need them, at most `m_maxInFlight`; block k takes lane k modulo
    /// that. A lane is free again when its block has been handed over, which happens in order.
    std::vector<std::unique_ptr<Lane>> m_lanes;
    std::uint64_t m_submitted = 0;
    std::uint32_t m_crc = 0;
    std::uint64_t m_uncompressed = 0;
    std::uint64_t m_compressed = 0;
    bool m_spent = false;
};

} // namespace zedaridev
