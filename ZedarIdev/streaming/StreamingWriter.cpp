/*
 * Drives a row sink and the temporary file it writes to through one state variable. Rows pass
 * through gate, which refuses them unless the writer is open and turns a sink error into the
 * failed state. Ending goes through finish, which commits the target last, or through cancel and
 * cleanUp, which cancel the sink before discarding the target. runManaged wraps a caller's body in
 * the same steps and bars it from ending the writer itself.
 */
#include "ZedarIdev/streaming/StreamingWriter.h"

#include "ZedarIdev/codec/SheetError.h"

#include <utility>

namespace zedaridev {

namespace {

// Rethrowing is how the text is read out of an exception_ptr. The pointer must not be null, as
// std::rethrow_exception requires.
std::string describe(const std::exception_ptr &error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &caught) {
        return caught.what();
    } catch (...) {
        return "an unknown error";
    }
}

constexpr const char *finishedRefusal =
    "this writer has finished: the file is saved, and rows cannot be added to a saved file";
constexpr const char *cancelledRefusal =
    "this writer was cancelled and saved nothing; make another one";
constexpr const char *failedRefusal = "this writer failed and saved nothing; make another one";
constexpr const char *managedRefusal =
    "withStreamingWriter ends the writer itself; close() and cancel() are not the closure's to "
    "call";

} // namespace

StreamingCleanupError::StreamingCleanupError(std::exception_ptr primaryError,
                                             std::vector<std::exception_ptr> cleanupErrors)
    : m_primaryError(std::move(primaryError))
    , m_cleanupErrors(std::move(cleanupErrors)) {
    // With a primary error "disk full" and clean-up errors "a" and "b", the sentence reads "disk
    // full — and cleaning up after it failed: a; b".
    m_sentence = describe(m_primaryError) + " \u2014 and cleaning up after it failed: ";
    for (std::size_t i = 0; i < m_cleanupErrors.size(); ++i) {
        if (i > 0)
            m_sentence += "; ";
        m_sentence += describe(m_cleanupErrors[i]);
    }
}

StreamingWriter::StreamingWriter(std::unique_ptr<StreamingRowSink> sink, SheetFormat format,
                                 std::unique_ptr<AtomicFileTarget> target)
    : m_sink(std::move(sink))
    , m_format(format)
    , m_target(std::move(target)) {}

StreamingWriter::~StreamingWriter() {
    abandon();
}

StreamingWriter &StreamingWriter::operator=(StreamingWriter &&other) noexcept {
    if (this != &other) {
        // The file this writer still holds must be dropped before its target is overwritten by the
        // move.
        abandon();
        m_sink = std::move(other.m_sink);
        m_format = other.m_format;
        m_target = std::move(other.m_target);
        m_state = other.m_state;
        m_result = std::move(other.m_result);
        m_error = std::move(other.m_error);
        m_managed = other.m_managed;
    }
    return *this;
}

void StreamingWriter::abandon() noexcept {
    // A writer dropped before it saved (or whose clean-up could not remove the file) must not
    // leave its temporary file behind; a saved file's target is no longer reserved.
    if (!m_target || !m_target->reserved())
        return;
    if (m_sink)
        m_sink->cancel();
    m_target->discardQuietly();
}

// Gives a fixed sentence for the state, not the stored error, which stays readable through
// error(). Callers check for open first, so the last throw serves the failed state.
void StreamingWriter::throwRefusal() const {
    switch (m_state) {
    case State::finished:
        throw SheetError::invalidWorkbook(finishedRefusal);
    case State::cancelled:
        throw SheetError::invalidWorkbook(cancelledRefusal);
    case State::failed:
    case State::open:
        break;
    }
    throw SheetError::invalidWorkbook(failedRefusal);
}

template <typename Operation>
void StreamingWriter::gate(Operation &&operation) {
    // The refusal is thrown outside the try block, so a call on a finished or cancelled writer
    // leaves its state and error untouched.
    if (m_state != State::open)
        throwRefusal();
    try {
        std::forward<Operation>(operation)();
    } catch (...) {
        m_state = State::failed;
        m_error = std::current_exception();
        throw;
    }
}

void StreamingWriter::beginSheet(const std::string &name) {
    gate([&] { m_sink->beginSheet(name); });
}

void StreamingWriter::appendValues(std::span<const std::optional<CellValue>> values) {
    // Building the cells happens inside the gate too, so running out of memory there also fails
    // the writer.
    gate([&] {
        std::vector<Cell> cells(values.size());
        for (std::size_t i = 0; i < values.size(); ++i)
            cells[i].setValue(values[i]);
        m_sink->appendRow(cells);
    });
}

void StreamingWriter::appendRow(std::span<const Cell> cells) {
    gate([&] { m_sink->appendRow(cells); });
}

// Returns the given error when the discard succeeds, or a StreamingCleanupError holding both when
// it throws. If even building that one fails, the newest exception is returned, because nothing
// may leave a noexcept function.
std::exception_ptr StreamingWriter::cleanUp(std::exception_ptr error) noexcept {
    m_sink->cancel();
    try {
        m_target->discard();
    } catch (...) {
        try {
            return std::make_exception_ptr(
                StreamingCleanupError(error, {std::current_exception()}));
        } catch (...) {
            return std::current_exception();
        }
    }
    return error;
}

StreamingWriteResult StreamingWriter::finish() {
    std::vector<ConversionWarning> found;
    try {
        m_sink->finish();
        // Warnings are collected after the sink has finished, so those raised while finishing are
        // included, and before the commit, so a failure here still leaves the destination
        // unreplaced.
        found = m_sink->warnings();
        m_target->commit();
    } catch (...) {
        m_state = State::failed;
        m_error = std::current_exception();
        // m_error keeps the original error, while the caller may receive the combined one if the
        // discard fails as well.
        std::rethrow_exception(cleanUp(m_error));
    }
    m_state = State::finished;
    m_result = StreamingWriteResult{m_format, std::move(found)};
    return *m_result;
}

void StreamingWriter::refuseInsideManagedRun() {
    const SheetError refusal = SheetError::invalidWorkbook(managedRefusal);
    // Failing an open writer makes the refusal stick: a body that catches and ignores it still
    // finds its run ended with this error by runManaged.
    if (m_state == State::open) {
        m_state = State::failed;
        m_error = std::make_exception_ptr(refusal);
    }
    throw refusal;
}

// Repeating the call after a save returns the stored result without touching the sink or the
// target again.
StreamingWriteResult StreamingWriter::close() {
    if (m_managed)
        refuseInsideManagedRun();
    switch (m_state) {
    case State::finished:
        return *m_result;
    case State::open:
        return finish();
    case State::cancelled:
    case State::failed:
        break;
    }
    throwRefusal();
}

void StreamingWriter::cancel() {
    if (m_managed)
        refuseInsideManagedRun();
    switch (m_state) {
    case State::finished:
        return;
    case State::open:
    case State::failed:
        m_sink->cancel();
        // The state changes before the discard, which may throw. The writer then already counts as
        // cancelled, and another cancel() goes straight to retrying the discard.
        m_state = State::cancelled;
        m_error = nullptr;
        m_target->discard();
        return;
    case State::cancelled:
        m_target->discard();
        return;
    }
}

std::vector<ConversionWarning> StreamingWriter::warnings() const {
    if (m_state == State::finished)
        return m_result->warnings;
    return m_sink ? m_sink->warnings() : std::vector<ConversionWarning>{};
}

StreamingWriteResult StreamingWriter::runManaged(const Body &body) {
    m_managed = true;
    try {
        body(*this);
    } catch (...) {
        // The flag is cleared on both ways out of the body, so close() and cancel() work again
        // afterwards.
        m_managed = false;
        const std::exception_ptr toThrow = cleanUp(std::current_exception());
        m_state = State::cancelled;
        m_error = nullptr;
        std::rethrow_exception(toThrow);
    }
    m_managed = false;
    switch (m_state) {
    // Reached when the writer had already been closed before the run and the body returned
    // normally.
    case State::finished:
        return *m_result;
    case State::failed: {
        // A sink error (or a refused close) that the body caught and ignored still ends the run.
        const std::exception_ptr toThrow = cleanUp(m_error);
        m_state = State::cancelled;
        m_error = nullptr;
        std::rethrow_exception(toThrow);
    }
    case State::cancelled:
        throw SheetError::invalidWorkbook(cancelledRefusal);
    case State::open:
        break;
    }
    return finish();
}

} // namespace zedaridev
