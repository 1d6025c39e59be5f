/*
 * Collects text in memory until it reaches spillThreshold, then moves it to a temporary file and
 * sends later text there through m_writeBuffer. forEachChunk hands the text back in append order
 * from whichever place holds it. A failed write is remembered in m_writeFailure instead of thrown
 * at once; forEachChunk throws it later. The destructor removes the file.
 */
#include "ZedarIdev/io/TextSpill.h"

#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/support/UUID.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace zedaridev {
namespace {

/// Writes all of `bytes`, retrying short writes and interruptions; false with errno set on error.
bool writeAll(int descriptor, const char *bytes, std::size_t length) {
    while (length > 0) {
        const ssize_t written = ::write(descriptor, bytes, length);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // write may take part of the data: after 4 of 10 bytes, the next round sends the remaining
        // 6.
        bytes += written;
        length -= static_cast<std::size_t>(written);
    }
    return true;
}

struct DescriptorCloser {
    int descriptor;
    ~DescriptorCloser() { ::close(descriptor); }
};

} // namespace

TextSpill::~TextSpill() {
    if (m_file >= 0)
        ::close(m_file);
    if (m_url)
        ::unlink(m_url->c_str());
}

void TextSpill::append(std::string_view text) {
    if (text.empty())
        return;
    // Counts text even when an earlier write failure makes writeToFile drop it.
    m_count += text.size();
    if (m_file >= 0) {
        writeToFile(text);
        return;
    }
    m_pieces.emplace_back(text);
    m_held += text.size();
    if (m_held >= spillThreshold)
        spill();
}

void TextSpill::spill() {
    std::error_code error;
    const std::filesystem::path directory = std::filesystem::temp_directory_path(error);
    if (error)
        return;
    const std::filesystem::path location = directory / ("corvane-spill-" + UUID::random().text());
    // Private to the user: the spilled text may be anything the document holds.
    int descriptor;
    do
        descriptor = ::open(location.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0)
        return; // stay in memory; the next append tries again

    // Set before the copying, so the destructor closes and removes the file even if a write fails.
    m_file = descriptor;
    m_url = location;
    for (const std::string &piece : m_pieces) {
        if (m_writeFailure)
            break;
        if (!writeAll(m_file, piece.data(), piece.size()))
            m_writeFailure = std::strerror(errno);
    }
    // Dropped even after a failed write; forEachChunk then throws rather than hand back part of
    // the text.
    m_pieces.clear();
    m_held = 0;
}

void TextSpill::writeToFile(std::string_view bytes) {
    if (m_writeFailure)
        return;
    // Flushing first keeps append order. Were chunkSize 100, 60 held bytes and 50 new ones would
    // make 110, so the 60 go out before the 50 are buffered. Text of chunkSize or more finds the
    // buffer empty after this step, since a single held byte already takes the sum past the limit.
    if (m_writeBuffer.size() + bytes.size() > chunkSize)
        flushWriteBuffer();
    if (bytes.size() >= chunkSize) {
        if (!m_writeFailure && !writeAll(m_file, bytes.data(), bytes.size()))
            m_writeFailure = std::strerror(errno);
        return;
    }
    m_writeBuffer.append(bytes);
}

void TextSpill::flushWriteBuffer() {
    if (!m_writeFailure && !writeAll(m_file, m_writeBuffer.data(), m_writeBuffer.size()))
        m_writeFailure = std::strerror(errno);
    m_writeBuffer.clear();
}

void TextSpill::forEachChunk(const std::function<void(std::span<const std::uint8_t>)> &body) {
    if (m_file < 0 || !m_url) {
        for (const std::string &piece : m_pieces) {
            const auto *bytes = reinterpret_cast<const std::uint8_t *>(piece.data());
            for (std::size_t offset = 0; offset < piece.size(); offset += chunkSize)
                body({bytes + offset, std::min(chunkSize, piece.size() - offset)});
        }
        return;
    }

    // The file must hold the buffered tail before it is read. Reading uses its own descriptor,
    // starting at offset 0, so the write position stays at the end and appending can go on
    // afterwards.
    flushWriteBuffer();
    if (m_writeFailure)
        throw SheetError::ioFailure("writing the spilled rows failed: " + *m_writeFailure);
    int descriptor;
    do
        descriptor = ::open(m_url->c_str(), O_RDONLY | O_CLOEXEC);
    while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0)
        throw SheetError::ioFailure("cannot read the spilled rows back");
    const DescriptorCloser closer{descriptor};
    auto buffer = std::make_unique<std::uint8_t[]>(chunkSize);
    for (;;) {
        const ssize_t got = ::read(descriptor, buffer.get(), chunkSize);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw SheetError::ioFailure("reading the spilled rows back failed");
        }
        if (got == 0)
            break;
        // The next read reuses the buffer, so the span holds these bytes during this call only.
        body({buffer.get(), static_cast<std::size_t>(got)});
    }
}

} // namespace zedaridev
