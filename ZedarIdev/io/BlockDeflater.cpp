#include "ZedarIdev/io/BlockDeflater.h"

#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/support/OperationCancellation.h"
#include "ZedarIdev/support/ThreadPool.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <future>
#include <limits>
#include <utility>

namespace zedaridev {

/// One block's input and, once run, its output. Whoever claims it first (a worker or the
/// caller that needs the result) runs it; the other finds it claimed.
struct BlockDeflater::Job {
    std::vector<std::uint8_t> input;
    std::vector<std::uint8_t> dictionary;
    bool last = false;
    std::atomic<bool> claimed = false;
    std::promise<void> done;
    std::shared_future<void> finished = done.get_future().share();
    std::size_t inputSize = 0;
    std::vector<std::uint8_t> output;
    std::uint32_t crc = 0;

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
        crc = static_cast<std::uint32_t>(
            ::crc32(0, input.data(), static_cast<uInt>(input.size())));
        z_stream stream{};
        if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY)
            != Z_OK)
            throw SheetError::ioFailure("cannot start the compressor");
        const std::unique_ptr<z_stream, int (*)(z_stream *)> owner(&stream, deflateEnd);
        if (!dictionary.empty()
            && deflateSetDictionary(&stream, dictionary.data(),
                                    static_cast<uInt>(dictionary.size()))
                   != Z_OK)
            throw SheetError::ioFailure("compression failed");
        // The bound covers the end of the stream; a sync flush adds at most a few bytes more.
        output.resize(deflateBound(&stream, static_cast<uLong>(input.size())) + 64);
        stream.next_in = input.data();
        stream.avail_in = static_cast<uInt>(input.size());
        const int flush = last ? Z_FINISH : Z_SYNC_FLUSH;
        std::size_t produced = 0;
        while (true) {
            stream.next_out = output.data() + produced;
            stream.avail_out = static_cast<uInt>(output.size() - produced);
            const int status = deflate(&stream, flush);
            produced = output.size() - stream.avail_out;
            if (status == Z_STREAM_END || (status == Z_OK && stream.avail_out != 0))
                break;
            if (status != Z_OK && status != Z_BUF_ERROR)
                throw SheetError::ioFailure("compression failed");
            output.resize(output.size() * 2);
        }
        output.resize(produced);
        input = {};
        dictionary = {};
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
    auto job = std::make_shared<Job>();
    job->last = last;
    job->dictionary = m_dictionary;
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
    job->input = std::move(m_block);
    m_block = {};
    m_block.reserve(blockSize);
    m_inFlight.push_back(job);
    m_pool.submit([job] {
        if (!job->claimed.exchange(true))
            job->run();
    });
}

void BlockDeflater::handOverOldest() {
    const std::shared_ptr<Job> job = m_inFlight.front();
    complete(*job);
    m_inFlight.pop_front();
    m_crc = static_cast<std::uint32_t>(
        crc32_combine(m_crc, job->crc, static_cast<z_off_t>(job->inputSize)));
    m_compressed += job->output.size();
    if (!job->output.empty())
        m_output(job->output);
}

void BlockDeflater::handOverFinished() {
    while (!m_inFlight.empty()
           && m_inFlight.front()->finished.wait_for(std::chrono::seconds(0))
                  == std::future_status::ready)
        handOverOldest();
}

} // namespace zedaridev
