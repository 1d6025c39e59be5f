#pragma once

#include "ZedarIdev/cells/Cell.h"
#include "ZedarIdev/codec/ConversionWarning.h"
#include "ZedarIdev/codec/SheetFormat.h"
#include "ZedarIdev/io/AtomicFileTarget.h"
#include "ZedarIdev/streaming/StreamingRowSink.h"

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zedaridev {

/// What a streaming write produced once its file was saved.
struct StreamingWriteResult {
    SheetFormat format = SheetFormat::xlsx;
    std::vector<ConversionWarning> warnings;

    friend bool operator==(const StreamingWriteResult &, const StreamingWriteResult &) = default;
};

/// A write failed and cleaning up after it failed too. Keeps both, so neither is lost; its
/// sentence is the primary error's, then the clean-up errors'.
class StreamingCleanupError : public std::exception {
public:
    StreamingCleanupError(std::exception_ptr primaryError,
                          std::vector<std::exception_ptr> cleanupErrors);

    const std::exception_ptr &primaryError() const noexcept { return m_primaryError; }
    const std::vector<std::exception_ptr> &cleanupErrors() const noexcept {
        return m_cleanupErrors;
    }
    const std::string &description() const noexcept { return m_sentence; }
    const char *what() const noexcept override { return m_sentence.c_str(); }

private:
    std::exception_ptr m_primaryError;
    std::vector<std::exception_ptr> m_cleanupErrors;
    std::string m_sentence;
};

/// The state machine around a `StreamingRowSink` writing into a temporary file beside the
/// destination: rows go in only while it is open, a successful finish renames the file over the
/// destination, and every failure or cancellation removes the temporary file, so the destination
/// is either replaced whole or left as it was.
///
/// `open` is the only state that takes rows; `finished` and `cancelled` are final; `failed`
/// (a sink or finish error) leads to `cancelled`. Releasing a writer that is still open or
/// failed abandons the sink and removes the temporary file. Used by one caller at a time;
/// movable, not copyable (a moved-from writer owns nothing).
class StreamingWriter {
public:
    enum class State { open, finished, failed, cancelled };
    using Body = std::function<void(StreamingWriter &)>;

    StreamingWriter(std::unique_ptr<StreamingRowSink> sink, SheetFormat format,
                    std::unique_ptr<AtomicFileTarget> target);
    ~StreamingWriter();
    StreamingWriter(StreamingWriter &&) noexcept = default;
    StreamingWriter &operator=(StreamingWriter &&other) noexcept;
    StreamingWriter(const StreamingWriter &) = delete;
    StreamingWriter &operator=(const StreamingWriter &) = delete;

    SheetFormat format() const noexcept { return m_format; }
    State state() const noexcept { return m_state; }
    /// The result of a finished writer; none in every other state.
    const std::optional<StreamingWriteResult> &result() const noexcept { return m_result; }
    /// The error of a failed writer; null in every other state.
    const std::exception_ptr &error() const noexcept { return m_error; }
    /// True while a managed run's body is running.
    bool managed() const noexcept { return m_managed; }
    /// The target owning the temporary file (its faults let tests fail a commit or discard).
    AtomicFileTarget *target() noexcept { return m_target.get(); }
    const AtomicFileTarget *target() const noexcept { return m_target.get(); }

    void beginSheet(const std::string &name);
    /// Each value becomes a cell without style or annotations; dates, times and durations get
    /// their default display format.
    void appendValues(std::span<const std::optional<CellValue>> values);
    /// The cells go to the sink unchanged.
    void appendRow(std::span<const Cell> cells);

    /// Finishes and saves the file, or returns the result of an earlier close again.
    StreamingWriteResult close();
    /// Abandons the write and removes the temporary file; nothing once the file is saved.
    void cancel();
    /// The result's warnings once finished, otherwise the sink's so far.
    std::vector<ConversionWarning> warnings() const;

    /// Runs `body` with this writer and ends it: the file is saved when the body returns, and
    /// cleaned up (the error rethrown) when it throws. The body may add rows but may not close
    /// or cancel the writer.
    StreamingWriteResult runManaged(const Body &body);

private:
    template <typename Operation>
    void gate(Operation &&operation);
    [[noreturn]] void throwRefusal() const;
    void refuseInsideManagedRun();
    StreamingWriteResult finish();
    /// Cancels the sink and removes the temporary file; gives the error to throw for `error`.
    std::exception_ptr cleanUp(std::exception_ptr error) noexcept;
    void abandon() noexcept;

    std::unique_ptr<StreamingRowSink> m_sink;
    SheetFormat m_format;
    std::unique_ptr<AtomicFileTarget> m_target;
    State m_state = State::open;
    std::optional<StreamingWriteResult> m_result;
    std::exception_ptr m_error;
    bool m_managed = false;
};

} // namespace zedaridev
