#pragma once

#include <zlib.h>

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

struct inflate_state;

namespace zedaridev::detail::Backend {

/// A zlib stream set up for raw DEFLATE encoding, with its 65,536-byte output window.
/// The stream is ended exactly once: by `end()` or by the destructor while still live.
class Stream {
public:
    static constexpr std::size_t bufferSize = 65536;

    /// Starts the stream; `live()` is false when zlib could not start it.
    Stream();
    ~Stream();
    Stream(const Stream &) = delete;
    Stream &operator=(const Stream &) = delete;

    bool live() const noexcept { return m_live; }
    /// Compresses `input` (all of it) and appends the output; with `finalize`, ends the
    /// DEFLATE stream. Returns false on a zlib error.
    [[nodiscard]] bool process(std::span<const std::uint8_t> input, bool finalize,
                               std::vector<std::uint8_t> &output);
    void end() noexcept;

private:
    std::unique_ptr<z_stream> m_raw;
    bool m_live = false;
    std::unique_ptr<std::uint8_t[]> m_buffer;
};

/// A raw DEFLATE decoder over ISA-L's inflate, which decodes these parts more than twice as fast
/// as zlib; it keeps its own copy of the 32 KiB history, so each call may write anywhere.
/// It refuses what zlib refuses but for one quirk: a dynamic block whose literal/length or
/// distance code leaves codes unassigned is accepted while the stream uses only assigned codes
/// (zlib and libdeflate refuse such a header); an unassigned code still fails.
class InflateStream {
public:
    static constexpr std::size_t bufferSize = 262144;
    static constexpr std::size_t reserveCap = 1048576;

    enum class Status { ok, ended, error };
    struct Step {
        std::vector<std::uint8_t> output;
        Status status = Status::ok;
        std::size_t consumed = 0;
    };
    struct IntoStep {
        std::size_t written = 0;
        Status status = Status::ok;
        std::size_t consumed = 0;
    };

    InflateStream();
    ~InflateStream();
    InflateStream(const InflateStream &) = delete;
    InflateStream &operator=(const InflateStream &) = delete;

    bool live() const noexcept { return m_live; }
    /// Decodes from `input` (possibly empty) at most min(limit, remaining) bytes.
    Step process(std::span<const std::uint8_t> input, std::int64_t remaining, std::int64_t limit);
    /// Decodes from `input` (possibly empty) straight into `output`, filling at most all of it.
    IntoStep processInto(std::span<const std::uint8_t> input, std::span<std::uint8_t> output);

    /// The bytes every inflate stream of the calling thread has produced so far, so that a
    /// bounded read can be checked for what it really inflated, not only what it kept.
    static std::int64_t producedOnThisThread() noexcept;

private:
    void end() noexcept;

    std::unique_ptr<inflate_state> m_raw;
    bool m_live = false;
};

} // namespace zedaridev::detail::Backend
