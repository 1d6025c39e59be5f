/*
 * Streams generated text through BlockDeflater, directly and behind ZipWriter and ZipFileWriter,
 * and checks that cutting the work into blocks for several threads does not show in the result.
 * One helper makes repeatable input and another hands it to a writer in uneven pieces; the output
 * is then read back, or compared byte for byte with a second run or with plain zlib. Where a test
 * names a pool, the pool is declared before the writer or deflater that borrows it, so it is
 * destroyed after them.
 */
#include "ZedarIdev/io/BlockDeflater.h"
#include "ZedarIdev/io/CRC32.h"
#include "ZedarIdev/support/OperationCancellation.h"
#include "ZedarIdev/support/ThreadPool.h"
#include "ZedarIdev/zip/ZipArchive.h"
#include "ZedarIdev/zip/ZipFileWriter.h"
#include "ZedarIdev/zip/ZipWriter.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <latch>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

using namespace zedaridev;

namespace {

/// Worksheet-like text: compressible, with matches that reach across block boundaries.
std::vector<std::uint8_t> sheetText(std::size_t length, unsigned seed) {
    // The fixed seed makes the text repeatable. `length` only decides where the text stops, so
    // with the same seed a shorter text is a prefix of a longer one.
    std::mt19937 random(seed);
    std::string text;
    text.reserve(length + 128);
    for (std::uint32_t row = 1; text.size() < length; ++row) {
        text += "<row r=\"" + std::to_string(row) + "\">";
        for (char column = 'A'; column <= 'E'; ++column)
            text += "<c r=\"" + std::string(1, column) + std::to_string(row) + "\" s=\""
                    + std::to_string(random() % 6) + "\"><v>" + std::to_string(random() % 50000)
                    + "</v></c>";
        text += "</row>";
    }
    // The loop ends only once the text is long enough, so this cuts and never pads. The cut may
    // fall inside a tag, which does not matter because the tests compare bytes and do not parse
    // them.
    text.resize(length);
    return {text.begin(), text.end()};
}

/// Feeds `data` in pieces of 1 byte to 1 MiB, mostly small, from a fixed seed.
template <typename Writer>
void feedInPieces(Writer &writer, std::span<const std::uint8_t> data, unsigned seed) {
    // Empty data leads to no writeData call at all, so an entry of size 0 is begun and ended with
    // nothing written in between.
    std::mt19937 random(seed);
    std::size_t offset = 0;
    while (offset < data.size()) {
        // Log-uniform piece sizes: single bytes and whole mebibytes both occur.
        const std::size_t piece = std::size_t{1} << (random() % 21);
        // An exponent of 10 gives a piece of 1024 and a size from 1024 to 2047; an exponent of 0
        // gives exactly 1. The size is never zero, so the loop advances. An exponent of 20 can
        // reach almost 2 MiB, hence the cap below.
        const std::size_t size = std::min(piece + random() % piece, data.size() - offset);
        writer.writeData(data.subspan(offset, std::min<std::size_t>(size, 1 << 20)));
        // Has to advance by the same capped size that was written, or the bytes above the cap
        // would be skipped.
        offset += std::min<std::size_t>(size, 1 << 20);
    }
}

// Packs `data` as a single entry under a fixed name, so that two results can differ only through
// the pool or the cutting that `feedSeed` chooses. The pool is set before the entry begins.
std::vector<std::uint8_t> packageWithPool(ThreadPool &pool, std::span<const std::uint8_t> data,
                                          unsigned feedSeed) {
    ZipWriter writer;
    writer.setThreadPool(pool);
    writer.beginEntry("xl/worksheets/sheet1.xml");
    feedInPieces(writer, data, feedSeed);
    writer.endEntry();
    return writer.finish().toVector();
}

// Reads a little-endian value, low byte first: the bytes 0x14 0x00 give 20. There is no bounds
// check, so `at + 1` must lie inside the vector.
std::uint16_t u16At(const std::vector<std::uint8_t> &bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

} // namespace

// Sizes around the block edges and one past 32 MB, each read back by the library's reader and,
// when Python is at hand, by its zipfile module.
TEST(StreamedEntryParallel, ReadsBackAtEverySize) {
    constexpr std::size_t block = BlockDeflater::blockSize;
    const std::vector<std::size_t> sizes = {0, 1, block, block + 1, 35'000'000};
    // Needs the largest size to stand last in the list, because every entry is written from a
    // prefix of this one text. At 131,072 bytes a block, 35,000,000 bytes make 267 full blocks and
    // a tail of 3,776 bytes.
    const std::vector<std::uint8_t> largest = sheetText(sizes.back(), 3);

    ZipWriter writer;
    for (const std::size_t size : sizes) {
        writer.beginEntry("entry" + std::to_string(size) + ".xml");
        feedInPieces(writer, std::span(largest).first(size), static_cast<unsigned>(size));
        writer.endEntry();
    }
    const std::vector<std::uint8_t> package = writer.finish().toVector();

    // In memory the local header is written when the entry ends: no unneeded ZIP64 field.
    EXPECT_EQ(u16At(package, 4), 20) << "version needed";
    // Offsets 4 and 28 are counted from the start of the package, so both checks look at the local
    // header of the first entry, the empty one.
    EXPECT_EQ(u16At(package, 28), 0) << "extra field length";

    const ZipArchive archive{ByteBuffer(package)};
    for (const std::size_t size : sizes) {
        SCOPED_TRACE(size);
        const ByteBuffer read = archive.read("entry" + std::to_string(size) + ".xml");
        // A fatal check, because the comparison after it would otherwise pass on a short read that
        // happened to match the beginning.
        ASSERT_EQ(read.size(), size);
        EXPECT_TRUE(std::equal(read.span().begin(), read.span().end(), largest.begin()));
    }

    // Skips only the second reader; the checks above have already run and their failures still
    // count.
    if (std::system("python3 -c 'import zipfile' >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "python3 is not available for the second reader";
    const auto location = std::filesystem::temp_directory_path()
                          / ("streamed-parallel-" + std::to_string(::getpid()) + ".zip");
    // The stream is a temporary that closes at the end of this statement, so the whole file is on
    // disk before Python opens it.
    std::ofstream(location, std::ios::binary)
        .write(reinterpret_cast<const char *>(package.data()),
               static_cast<std::streamsize>(package.size()));
    // testzip() inflates every entry and checks its CRC-32; sizes are compared too.
    const std::string command =
        "python3 -c \"import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); "
        "assert z.testzip() is None; "
        "assert [i.file_size for i in z.infolist()] == [0, 1, 131072, 131073, 35000000]\" "
        + location.string();
    EXPECT_EQ(std::system(command.c_str()), 0);
    std::filesystem::remove(location);
}

TEST(StreamedEntryParallel, BytesDoNotDependOnThreadsOrPieces) {
    // Makes 22 full blocks and a shorter last one, enough to keep several workers busy at once.
    const std::vector<std::uint8_t> data = sheetText(3'000'000, 8);
    ThreadPool one(1);
    ThreadPool two(2);
    ThreadPool eight(8);
    const std::vector<std::uint8_t> reference = packageWithPool(one, data, 1);
    EXPECT_EQ(packageWithPool(two, data, 2), reference);
    EXPECT_EQ(packageWithPool(eight, data, 3), reference);

    // The extreme case of feeding: one call carries all the data, where the runs above cut it
    // differently by seed.
    ZipWriter whole;
    whole.setThreadPool(eight);
    whole.beginEntry("xl/worksheets/sheet1.xml");
    whole.writeData(data);
    whole.endEntry();
    EXPECT_EQ(whole.finish().toVector(), reference);
}

// The file writer patches the header written up front; the package still reads back.
TEST(StreamedEntryParallel, FileWriterPatchesItsHeader) {
    const std::vector<std::uint8_t> data = sheetText(1'000'000, 4);
    const auto location = std::filesystem::temp_directory_path()
                          / ("streamed-parallel-file-" + std::to_string(::getpid()) + ".zip");
    {
        // The inner scope destroys the writer before the file is opened for reading.
        ZipFileWriter writer(location);
        writer.beginEntry("a.xml");
        feedInPieces(writer, data, 5);
        writer.endEntry();
        writer.finish();
    }
    std::ifstream file(location, std::ios::binary);
    const std::vector<std::uint8_t> package{std::istreambuf_iterator<char>(file), {}};
    const ZipArchive archive{ByteBuffer(package)};
    EXPECT_EQ(archive.read("a.xml").toVector(), data);
    std::filesystem::remove(location);
}

TEST(StreamedEntryParallel, CancellationBetweenBlocksLeavesNoJob) {
    ThreadPool pool(2);
    // Forty blocks in all: the deflater gets ten before the stop and is offered the other thirty
    // after it.
    const std::vector<std::uint8_t> data = sheetText(40 * BlockDeflater::blockSize, 6);
    std::stop_source source;
    std::vector<std::uint8_t> emitted;
    BlockDeflater deflater(pool, [&](std::span<const std::uint8_t> bytes) {
        emitted.insert(emitted.end(), bytes.begin(), bytes.end());
    });
    // Both workers are held until the cancellation is over, so blocks the writer did not
    // compress itself are still in flight when the stop comes, however the machine schedules.
    std::promise<void> release;
    const std::shared_future<void> released = release.get_future().share();
    std::latch held(2);
    for (int i = 0; i < 2; ++i)
        pool.submit([&held, released] {
            held.count_down();
            released.wait();
        });
    held.wait();
    OperationCancellation::run(source.get_token(), [&] {
        deflater.write(std::span(data).first(10 * BlockDeflater::blockSize));
        // Both workers are still held here, so the blocks handed to the pool cannot have finished
        // and the count has to be above zero.
        EXPECT_GT(deflater.jobsInFlight(), 0U);
        source.request_stop();
        const std::size_t emittedBefore = emitted.size();
        EXPECT_THROW(deflater.write(std::span(data).subspan(10 * BlockDeflater::blockSize)),
                     OperationCancelled);
        // Reaches zero while the workers are still blocked, so the deflater must give up its
        // queued jobs; waiting for them to run would hang the test.
        EXPECT_EQ(deflater.jobsInFlight(), 0U);
        EXPECT_EQ(emitted.size(), emittedBefore) << "nothing handed over after the cancellation";
        // Spent: later calls take nothing.
        deflater.write(data);
        deflater.finish();
        EXPECT_EQ(deflater.jobsInFlight(), 0U);
        EXPECT_EQ(emitted.size(), emittedBefore);
    });
    // Frees the workers only now, since the writer below uses the same pool.
    release.set_value();

    // Through the ZIP writer the entry ends with the cancellation error.
    std::stop_source writerSource;
    ZipWriter writer;
    writer.setThreadPool(pool);
    OperationCancellation::run(writerSource.get_token(), [&] {
        writer.beginEntry("a.xml");
        writer.writeData(std::span(data).first(5 * BlockDeflater::blockSize));
        writerSource.request_stop();
        EXPECT_THROW(writer.writeData(std::span(data).subspan(5 * BlockDeflater::blockSize)),
                     OperationCancelled);
    });
}

// Each lane's buffers and compressor serve block after block; every block must still come out
// as a new compressor primed with the 32 KiB before it makes it.
TEST(StreamedEntryParallel, ReusedLanesDeflateLikeNewCompressors) {
    constexpr std::size_t block = BlockDeflater::blockSize;
    const std::vector<std::uint8_t> data = sheetText(9 * block + 99, 11);
    std::vector<std::uint8_t> expected;
    // Ten rounds, the last with 99 bytes. Each block but the last ends in a sync flush, which
    // stops on a byte boundary without closing the stream, so the outputs can be joined into one
    // raw DEFLATE stream.
    for (std::size_t start = 0; start < data.size(); start += block) {
        const std::size_t size = std::min(block, data.size() - start);
        z_stream stream{};
        ASSERT_EQ(
            deflateInit2(&stream, BlockDeflater::level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY),
            Z_OK);
        // Zero for the first block, which has nothing before it and so gets no dictionary.
        const std::size_t primed = std::min<std::size_t>(start, BlockDeflater::dictionarySize);
        if (primed > 0) {
            ASSERT_EQ(deflateSetDictionary(&stream, data.data() + start - primed,
                                           static_cast<uInt>(primed)),
                      Z_OK);
        }
        // Leaves room beyond the bound for the marker a sync flush adds, so one deflate call takes
        // the whole block.
        std::vector<std::uint8_t> output(deflateBound(&stream, size) + 64);
        stream.next_in = const_cast<Bytef *>(data.data() + start);
        stream.avail_in = static_cast<uInt>(size);
        stream.next_out = output.data();
        stream.avail_out = static_cast<uInt>(output.size());
        const int status = deflate(&stream, start + size == data.size() ? Z_FINISH : Z_SYNC_FLUSH);
        ASSERT_TRUE(status == Z_OK || status == Z_STREAM_END);
        expected.insert(expected.end(), output.begin(),
                        output.end() - static_cast<std::ptrdiff_t>(stream.avail_out));
        deflateEnd(&stream);
    }

    // One worker has two lanes and two workers four: ten blocks pass through them.
    for (const unsigned threads : {1U, 2U}) {
        SCOPED_TRACE(threads);
        ThreadPool pool(threads);
        std::vector<std::uint8_t> compressed;
        BlockDeflater deflater(pool, [&](std::span<const std::uint8_t> bytes) {
            compressed.insert(compressed.end(), bytes.begin(), bytes.end());
        });
        deflater.write(data);
        deflater.finish();
        EXPECT_EQ(compressed, expected);
    }
}

TEST(StreamedEntryParallel, DeflaterJoinsChecksumAndSizes) {
    ThreadPool pool(4);
    // The tail of 7 bytes makes a sixth, much shorter block, so a checksum joined as if all blocks
    // had equal length would come out wrong.
    const std::vector<std::uint8_t> data = sheetText(5 * BlockDeflater::blockSize + 7, 9);
    std::vector<std::uint8_t> compressed;
    BlockDeflater deflater(pool, [&](std::span<const std::uint8_t> bytes) {
        compressed.insert(compressed.end(), bytes.begin(), bytes.end());
    });
    deflater.write(data);
    deflater.finish();
    EXPECT_EQ(deflater.crc(), CRC32::checksum(data));
    EXPECT_EQ(deflater.uncompressedSize(), data.size());
    EXPECT_EQ(deflater.compressedSize(), compressed.size());
    // Rules out blocks that were merely stored: 655,367 bytes must shrink below 218,455.
    EXPECT_LT(compressed.size(), data.size() / 3);
}
