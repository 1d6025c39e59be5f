#include "ZedarIdev/io/BlockDeflater.h"

#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/support/OperationCancellation.h"
#include "ZedarIdev/support/ThreadPool.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <future>
#include <limits>
#include <utility>

namespace zedaridev {

/// The buffers and compressor a block is deflated with, reused by every block of the lane. The
/// output buffer is never filled with zeros, so only the pages deflate writes become resident.
struct BlockDeflater::Lane {
    std::vector<std::uint8_t> input;
    std::vector<std::uint8_t> dictionary;
    std::unique_ptr<std::uint8_t[]> output;
    std::size_t outputCapacity = 0;
    /// The bytes of `output` the block produced.
    std::size_t outputSize = 0;
    /// Points into itself once started, so a lane never moves.
    z_stream stream{};

    Lane() {
        if (deflateInit2(&stream, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            throw SheetError::ioFailure("cannot start the compressor");
    }
    ~Lane() { deflateEnd(&stream); }
    Lane(const Lane &) = delete;
    Lane &operator=(const Lane &) = delete;

    /// Room for `size` output bytes, keeping the first `kept`.
    void reserveOutput(std::size_t size, std::size_t kept) {
        if (size <= outputCapacity)
            return;
        auto larger = std::make_unique_for_overwrite<std::uint8_t[]>(size);
        std::copy_n(output.get(), kept, larger.get());
        output = std::move(larger);
        outputCapacity = size;
    }
};

/// One block of a lane: whoever claims it first (a worker or the caller that needs the result)
/// runs it; the other finds it claimed.
struct BlockDeflater::Job {
    Lane *lane = nullptr;
    bool last = false;
    std::atomic<bool> claimed = false;
    std::promise<void> done;
    std::shared_future<void> finished = done.get_future().share();
    std::size_t inputSize = 0;
    std::uint32_t crc = 0;

    std::span<const std::uint8_t> output() const noexcept {
        return {lane->output.get(), lane->outputSize};
    }

    void run() noexcept {
        try {
            compress();
            done.set_value();
        } catch (...) {
            done.set_exception(std::current_exception());
        }
    }

private:
    void compress() {
        Lane &block = *lane;
        std::vector<std::uint8_t> &input = block.input;
        z_stream &stream = block.stream;
        crc = static_cast<std::uint32_t>(::crc32(0, input.data(), static_cast<uInt>(input.size())));
        // A reset compressor deflates exactly as a new one.
        if (deflateReset(&stream) != Z_OK)
            throw SheetError::ioFailure("cannot start the compressor");
        if (!block.dictionary.empty()
            && deflateSetDictionary(&stream, block.dictionary.data(),
                                    static_cast<uInt>(block.dictionary.size()))
                   != Z_OK)
            throw SheetError::ioFailure("compression failed");
        // The bound covers the end of the stream; a sync flush adds at most a few bytes more.
        std::size_t size = deflateBound(&stream, static_cast<uLong>(input.size())) + 64;
        block.reserveOutput(size, 0);
        stream.next_in = input.data();
        stream.avail_in = static_cast<uInt>(input.size());
        const int flush = last ? Z_FINISH : Z_SYNC_FLUSH;
        std::size_t produced = 0;
        while (true) {
            stream.next_out = block.output.get() + produced;
            stream.avail_out = static_cast<uInt>(size - produced);
            const int status = deflate(&stream, flush);
            produced = size - stream.avail_out;
            if (status == Z_STREAM_END || (status == Z_OK && stream.avail_out != 0))
                break;
            if (status != Z_OK && status != Z_BUF_ERROR)
                throw SheetError::ioFailure("compression failed");
            size *= 2;
            block.reserveOutput(size, produced);
        }
        block.outputSize = produced;
    }
};

namespace {

/// Runs the job here unless a worker claimed it, then waits for it; rethrows its error.
void complete(BlockDeflater::Job &job) {
    if (!job.claimed.exchange(true))
        job.run();
    job.finished.get();
}

} // namespace

BlockDeflater::BlockDeflater(ThreadPool &pool, Output output)
    : m_pool(pool)
    , m_output(std::move(output))
    , m_maxInFlight(2 * std::max(1U, pool.threadCount())) {
    m_block.reserve(blockSize);
}

BlockDeflater::~BlockDeflater() {
    abandon();
}

template <typename Step>
void BlockDeflater::guarded(Step &&step) {
    if (m_spent)
        return;
    try {
        step();
    } catch (...) {
        abandon();
        throw;
    }
}

void BlockDeflater::write(std::span<const std::uint8_t> bytes) {
    guarded([&] {
        m_uncompressed += bytes.size();
        while (!bytes.empty()) {
            const std::size_t take = std::min(bytes.size(), blockSize - m_block.size());
            m_block.insert(m_block.end(), bytes.begin(),
                           bytes.begin() + static_cast<std::ptrdiff_t>(take));
            bytes = bytes.subspan(take);
            if (m_block.size() == blockSize) {
                OperationCancellation::check();
                submit(/*last=*/false);
            }
        }
        handOverFinished();
    });
}

void BlockDeflater::finish() {
    guarded([&] {
        submit(/*last=*/true);
        while (!m_inFlight.empty())
            handOverOldest();
        m_spent = true;
    });
}

void BlockDeflater::abandon() noexcept {
    m_spent = true;
    while (!m_inFlight.empty()) {
        Job &job = *m_inFlight.front();
        if (job.claimed.exchange(true))
            job.finished.wait();
        m_inFlight.pop_front();
    }
}

void BlockDeflater::submit(bool last) {
    while (m_inFlight.size() >= m_maxInFlight)
        handOverOldest();
    // The lane's previous block is at least m_maxInFlight blocks back, so it has been handed
    // over.
    const auto laneIndex = static_cast<std::size_t>(m_submitted % m_maxInFlight);
    if (laneIndex == m_lanes.size())
        m_lanes.push_back(std::make_unique<Lane>());
    Lane &lane = *m_lanes[laneIndex];
    ++m_submitted;
    auto job = std::make_shared<Job>();
    job->lane = &lane;
    job->last = last;
    lane.dictionary.assign(m_dictionary.begin(), m_dictionary.end());
    // The next block's dictionary: the last 32 KiB of everything before it.
    if (m_block.size() >= dictionarySize) {
        m_dictionary.assign(m_block.end() - dictionarySize, m_block.end());
    } else {
        m_dictionary.insert(m_dictionary.end(), m_block.begin(), m_block.end());
        if (m_dictionary.size() > dictionarySize)
            m_dictionary.erase(m_dictionary.begin(),
                               m_dictionary.end() - static_cast<std::ptrdiff_t>(dictionarySize));
    }
    job->inputSize = m_block.size();
    // The block's bytes move to the lane, and the lane's spent buffer takes the next block.
    lane.input.swap(m_block);
    m_block.clear();
    m_block.reserve(blockSize);
    m_inFlight.push_back(job);
    m_pool.submit([job] {
        if (!job->claimed.exchange(true))
            job->run();
    });
}

void BlockDeflater::handOverOldest() {
    const std::shared_ptr<Job> job = m_inFlight.front();
    // While a worker holds the oldest block, the caller deflates the later blocks no worker has
    // taken rather than wait: on a busy machine a woken worker may not run for milliseconds.
    if (job->claimed.load() && job->finished.wait_for(std::chrono::seconds(0))
                                   != std::future_status::ready)
        for (const std::shared_ptr<Job> &later : m_inFlight)
            if (!later->claimed.exchange(true))
                later->run();
    complete(*job);
    m_inFlight.pop_front();
    m_crc = static_cast<std::uint32_t>(
        crc32_combine(m_crc, job->crc, static_cast<z_off_t>(job->inputSize)));
    const std::span<const std::uint8_t> output = job->output();
    m_compressed += output.size();
    if (!output.empty())
        m_output(output);
}

void BlockDeflater::handOverFinished() {
    while (!m_inFlight.empty()
           && m_inFlight.front()->finished.wait_for(std::chrono::seconds(0))
                  == std::future_status::ready)
        handOverOldest();
}

} // namespace zedaridev
