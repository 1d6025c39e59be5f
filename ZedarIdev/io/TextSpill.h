#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zedaridev {

/// A long text appended piece by piece and read back in order, holding at most about 8 MiB in
/// memory. Below the threshold the pieces stay in memory; once they reach it, everything moves
/// to a private (0600) "corvane-spill-" + UUID file in the temporary directory and later pieces
/// go there. The file is removed when the object is destroyed.
///
/// If the spill file cannot be created, the text stays in memory and the next append tries
/// again. A failed write to the file is remembered and reported by `forEachChunk`, so a text
/// with a hole in it is never handed back as if whole. One owner, one thread at a time.
class TextSpill {
public:
    static constexpr std::size_t spillThreshold = 8'388'608;
    static constexpr std::size_t chunkSize = 1'048'576;

    TextSpill() = default;
    ~TextSpill();
    TextSpill(const TextSpill &) = delete;
    TextSpill &operator=(const TextSpill &) = delete;

    /// Adds the UTF-8 bytes of `text`; the empty text changes nothing.
    void append(std::string_view text);
    /// Total bytes ever appended.
    std::uint64_t count() const noexcept { return m_count; }
    /// The spill file, once the text has moved there.
    const std::optional<std::filesystem::path> &url() const noexcept { return m_url; }

    /// Hands every byte to `body` in order, in chunks of 1 to 1 MiB bytes (a chunk may end inside
    /// a UTF-8 sequence). An error thrown by `body` stops the reading and is rethrown. Throws
    /// `SheetError::ioFailure` when the spilled bytes cannot be read back. Changes nothing, so it
    /// can run again, and appending afterwards continues the same text.
    void forEachChunk(const std::function<void(std::span<const std::uint8_t>)> &body);

private:
    void spill();
    void writeToFile(std::string_view bytes);
    void flushWriteBuffer();

    std::vector<std::string> m_pieces;
    std::size_t m_held = 0;
    int m_file = -1;
    std::optional<std::filesystem::path> m_url;
    std::uint64_t m_count = 0;
    // Small pieces are gathered here and written to the spill file a chunk at a time.
    std::string m_writeBuffer;
    // The first failed write to the spill file; reported by forEachChunk.
    std::optional<std::string> m_writeFailure;
};

} // namespace zedaridev
