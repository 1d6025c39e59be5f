/*
 * Follows a streaming writer from its first row to a saved, failed or cancelled file. Rows go from
 * the writer to a sink; on close() the sink fills a temporary file beside the destination, which
 * then takes the destination's place. A recording sink logs the calls it gets, and the tests
 * compare that log, the writer's state and the directory's contents to see what was kept or
 * removed. Faults set on the target imitate a refused rename or a locked file, and managed runs
 * repeat the same endings without the caller closing the writer.
 */
#include "ZedarIdev/streaming/StreamingWriter.h"

#include "ZedarIdev/cells/CivilDate.h"
#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/tests/support/RefusalDetail.h"
#include "ZedarIdev/tests/support/TestData.h"
#include "ZedarIdev/zip/FileZipOutput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace zedaridev {
namespace {

namespace fs = std::filesystem;

// These sentences are compared word for word, because the one that comes back tells whether the
// writer refuses as finished, cancelled, failed or under a managed run.
const std::string finishedSentence =
    "this writer has finished: the file is saved, and rows cannot be added to a saved file";
const std::string cancelledSentence =
    "this writer was cancelled and saved nothing; make another one";
const std::string failedSentence = "this writer failed and saved nothing; make another one";
const std::string managedSentence =
    "withStreamingWriter ends the writer itself; close() and cancel() are not the closure's to "
    "call";

/// What a sink saw, kept outside it so that a test can read it after the writer is gone.
struct SinkLog {
    std::vector<std::string> calls;
    std::vector<std::vector<Cell>> rows;
};

/// A sink that writes one line per row into its file when it finishes, and fails on request.
class RecordingSink final : public StreamingRowSink {
public:
    /// Writes through `target`'s file, which outlives the sink (the writer owns both).
    RecordingSink(const AtomicFileTarget &target, std::shared_ptr<SinkLog> log)
        : m_target(&target)
        , m_log(std::move(log)) {}

    int failOnRow = 0; // 1-based row whose append throws; 0 never
    bool failFinish = false;
    std::vector<ConversionWarning> found;

    void beginSheet(const std::string &name) override { m_log->calls.push_back("begin " + name); }
    void appendRow(std::span<const Cell> cells) override {
        // Logged before the failure check, so a row that fails appears in calls but not in rows.
        m_log->calls.push_back("row");
        // The log holds the rows accepted so far, so with failOnRow 3 the third append sees 2 + 1
        // and throws. The size does not grow then, and another append reaching the sink would
        // throw again.
        if (static_cast<int>(m_log->rows.size()) + 1 == failOnRow)
            throw SheetError::ioFailure("the disk is full");
        m_log->rows.emplace_back(cells.begin(), cells.end());
    }
    void finish() override {
        m_log->calls.push_back("finish");
        if (failFinish)
            throw SheetError::ioFailure("the sink could not finish");
        // Fills the target's file and goes no further; putting it in place of the destination is a
        // separate step, the one that the commit fault makes fail.
        FileZipOutput output(*m_target);
        // After two rows the file holds "2 rows" and after one "1 rows", the texts the tests look
        // for.
        const std::string text = std::to_string(m_log->rows.size()) + " rows";
        output.write({reinterpret_cast<const std::uint8_t *>(text.data()), text.size()});
        output.close();
    }
    void cancel() noexcept override { m_log->calls.push_back("cancel"); }
    std::vector<ConversionWarning> warnings() const override { return found; }

private:
    const AtomicFileTarget *m_target;
    std::shared_ptr<SinkLog> m_log;
};

/// Targets make named temporary files here, so that the tests see when the writer keeps or
/// removes its file.
class StreamingWriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        // This is a static setting that outlives the fixture, so TearDown has to switch it back
        // for the tests that run later.
        AtomicFileTarget::setUnnamedFilesAllowed(false);
        // mkdtemp replaces the X characters in place, so it needs this writable string and not a
        // constant.
        std::string pattern = (fs::temp_directory_path() / "corvane-writer-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_directory = pattern;
        destination = m_directory / "out.csv";
        // Known old content lets a test tell an untouched destination from a replaced one.
        std::ofstream(destination, std::ios::binary) << "old bytes";
    }
    void TearDown() override {
        AtomicFileTarget::setUnnamedFilesAllowed(true);
        fs::remove_all(m_directory);
    }

    /// A writer over a fresh sink; `configure` adjusts the sink before the writer owns it.
    StreamingWriter makeWriter(const std::function<void(RecordingSink &)> &configure = {}) {
        // The target is built first because the sink keeps its address. Moving the unique_ptr
        // afterwards does not move the object, so the address stays valid while the writer owns
        // both.
        auto target = std::make_unique<AtomicFileTarget>(destination);
        // Takes the log as it is at this moment; a test that wants a new log has to replace it
        // before making the writer.
        auto sink = std::make_unique<RecordingSink>(*target, log);
        if (configure)
            configure(*sink);
        return StreamingWriter(std::move(sink), SheetFormat::csv, std::move(target));
    }

    std::vector<std::string> entries() const {
        // The order of directory entries is not specified, so tests that expect two files compare
        // the number and not the names.
        std::vector<std::string> names;
        for (const auto &entry : fs::directory_iterator(m_directory))
            names.push_back(entry.path().filename().string());
        return names;
    }
    std::string destinationBytes() const { return testsupport::readFileBytes(destination); }
    /// The destination still holds its old bytes and nothing else lies beside it.
    void expectUntouched() const {
        EXPECT_EQ(destinationBytes(), "old bytes");
        EXPECT_EQ(entries(), std::vector<std::string>{"out.csv"});
    }

    fs::path m_directory;
    fs::path destination;
    std::shared_ptr<SinkLog> log = std::make_shared<SinkLog>();
};

using testsupport::refusalDetail;

std::vector<Cell> oneCellRow(std::int64_t value) {
    return {Cell::withValue(CellValue::integer(value))};
}

TEST_F(StreamingWriterTest, CloseSavesOnceAndRefusesRowsAfterwards) {
    StreamingWriter writer = makeWriter([](RecordingSink &sink) {
        ConversionWarning warning;
        warning.message = "a formula was written as its value";
        sink.found = {warning};
    });
    writer.appendRow(oneCellRow(1));
    writer.beginSheet("Second");
    writer.appendRow(oneCellRow(2));

    const StreamingWriteResult first = writer.close();
    EXPECT_EQ(first.format, SheetFormat::csv);
    ASSERT_EQ(first.warnings.size(), 1u);
    EXPECT_EQ(writer.state(), StreamingWriter::State::finished);
    EXPECT_EQ(destinationBytes(), "2 rows");
    EXPECT_EQ(entries(), std::vector<std::string>{"out.csv"});

    // A second close() gives the same result again without finishing the sink twice; the log
    // checked at the end holds a single finish.
    EXPECT_EQ(writer.close(), first);
    EXPECT_EQ(writer.warnings(), first.warnings);
    EXPECT_EQ(refusalDetail([&] { writer.appendRow(oneCellRow(3)); }), finishedSentence);
    EXPECT_EQ(refusalDetail([&] { writer.beginSheet("Third"); }), finishedSentence);
    writer.cancel(); // a saved file stays saved
    EXPECT_EQ(destinationBytes(), "2 rows");
    // The two refused calls and the late cancel() have left no trace here, so the writer turned
    // them away before they reached the sink. The log starts with a plain row because nothing
    // called beginSheet before it.
    EXPECT_EQ(log->calls, (std::vector<std::string>{"row", "begin Second", "row", "finish"}));
}

TEST_F(StreamingWriterTest, SinkFailureLeavesTheWriterFailedUntilCancelled) {
    StreamingWriter writer = makeWriter([](RecordingSink &sink) { sink.failOnRow = 3; });
    writer.appendRow(oneCellRow(1));
    writer.appendRow(oneCellRow(2));
    try {
        writer.appendRow(oneCellRow(3));
        FAIL() << "the third row should fail";
    } catch (const SheetError &error) {
        EXPECT_EQ(error.detail(), "the disk is full");
    }
    EXPECT_EQ(writer.state(), StreamingWriter::State::failed);
    // The refusal now names the writer's state and does not repeat the disk error, which went to
    // the call that met it.
    EXPECT_EQ(refusalDetail([&] { writer.appendRow(oneCellRow(4)); }), failedSentence);
    EXPECT_EQ(refusalDetail([&] { (void)writer.close(); }), failedSentence);
    EXPECT_EQ(entries().size(), 2u) << "the temporary file stays until the writer is cancelled";

    // cancel() is the way out of the failed state: it removes the temporary file, and later
    // refusals speak of a cancelled writer.
    writer.cancel();
    EXPECT_EQ(writer.state(), StreamingWriter::State::cancelled);
    expectUntouched();
    EXPECT_EQ(refusalDetail([&] { writer.appendValues({}); }), cancelledSentence);
    EXPECT_EQ(refusalDetail([&] { (void)writer.close(); }), cancelledSentence);
    writer.cancel(); // discarding again is harmless
}

TEST_F(StreamingWriterTest, FailedFinishCleansUp) {
    struct Case {
        std::string name;
        bool failFinish;
        bool failCommit;
        bool failDiscard;
        std::string expected;
    };
    const std::string finishText = "the sink could not finish";
    // Three ways for close() to go wrong. When the discard fails as well, the expected message
    // carries both errors in full: the cause first, then the clean-up error after the dash.
    const Case cases[] = {
        {"sink finish fails", true, false, false, finishText},
        {"commit fails", false, true, false, "the rename was refused"},
        {"finish and discard fail", true, false, true,
         std::string(SheetError::ioFailure(finishText).what())
             + " \u2014 and cleaning up after it failed: "
             + SheetError::ioFailure("the file is locked").what()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new log for each case, since back() below must see this writer's calls.
        log = std::make_shared<SinkLog>();
        {
            StreamingWriter writer =
                makeWriter([&](RecordingSink &sink) { sink.failFinish = c.failFinish; });
            AtomicFileTarget::Faults faults;
            if (c.failCommit)
                faults.commit =
                    std::make_exception_ptr(SheetError::ioFailure("the rename was refused"));
            if (c.failDiscard)
                faults.discard =
                    std::make_exception_ptr(SheetError::ioFailure("the file is locked"));
            // Has to be set before close(), because the commit and the discard both take place
            // inside it.
            writer.target()->setFaults(faults);
            writer.appendRow(oneCellRow(1));
            std::string thrown;
            // A clean-up that worked lets the original error through as a SheetError; when the
            // discard failed too, a StreamingCleanupError arrives, whose joined text is in what().
            // Both types are caught so that one comparison serves the three cases.
            try {
                (void)writer.close();
            } catch (const SheetError &error) {
                thrown = error.detail();
            } catch (const StreamingCleanupError &error) {
                thrown = error.what();
            }
            EXPECT_EQ(thrown, c.expected);
            // A failed close() cancels the sink by itself, yet the state reads failed and not
            // cancelled.
            EXPECT_EQ(writer.state(), StreamingWriter::State::failed);
            EXPECT_EQ(log->calls.back(), "cancel");
            // Lifted while the writer is still alive, so that the removal done by its destructor
            // at the end of this block can succeed.
            if (c.failDiscard)
                writer.target()->setFaults({});
        }
        // Released, the writer removes a file its clean-up could not.
        expectUntouched();
    }
}

TEST_F(StreamingWriterTest, ManagedRunRefusesCloseAndCancelFromTheBody) {
    struct Case {
        std::string name;
        std::function<void(StreamingWriter &)> end;
    };
    const Case cases[] = {
        {"close", [](StreamingWriter &writer) { (void)writer.close(); }},
        {"cancel", [](StreamingWriter &writer) { writer.cancel(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        StreamingWriter writer = makeWriter();
        std::string insideBody;
        // The refusal is thrown twice: first to the body, which drops it, and then out of
        // runManaged itself. A body that ignores the refusal therefore cannot end up with a saved
        // file.
        const std::string outside = refusalDetail([&] {
            (void)writer.runManaged([&](StreamingWriter &w) {
                EXPECT_TRUE(w.managed());
                w.appendRow(oneCellRow(1));
                insideBody = refusalDetail([&] { c.end(w); }); // swallowed by the body
                // The forbidden call alone has failed the writer, even though the row before it
                // was accepted.
                EXPECT_EQ(w.state(), StreamingWriter::State::failed);
            });
        });
        EXPECT_EQ(insideBody, managedSentence);
        EXPECT_EQ(outside, managedSentence);
        // The managed flag lasts no longer than the run. The run has also discarded the file
        // already, so the test needs no cancel() of its own.
        EXPECT_FALSE(writer.managed());
        EXPECT_EQ(writer.state(), StreamingWriter::State::cancelled);
        expectUntouched();
    }
}

TEST_F(StreamingWriterTest, ManagedRunEndings) {
    struct Case {
        std::string name;
        std::function<void(StreamingWriter &)> body;
        bool failDiscard;
        std::string expected; // "(no error)" when the run saves the file
    };
    // The expected texts follow what refusalDetail returns: the bare detail for an invalidWorkbook
    // error, but "other error: " and the full text for an ioFailure or a joined clean-up error.
    const Case cases[] = {
        {"body returns", [](StreamingWriter &w) { w.appendRow(oneCellRow(1)); }, false,
         "(no error)"},
        {"body throws",
         [](StreamingWriter &) { throw SheetError::invalidWorkbook("the caller gave up"); }, false,
         "the caller gave up"},
        {"body throws and the discard fails",
         [](StreamingWriter &) { throw SheetError::invalidWorkbook("the caller gave up"); }, true,
         "other error: " + std::string(SheetError::invalidWorkbook("the caller gave up").what())
             + " \u2014 and cleaning up after it failed: "
             + SheetError::ioFailure("the file is locked").what()},
        {"body swallows a sink error",
         [](StreamingWriter &w) {
             // Hiding the error from the run does not help: the writer remembers the sink's
             // failure, and runManaged raises it after the body has returned.
             try {
                 w.appendRow(oneCellRow(1));
             } catch (const SheetError &) {
             }
         },
         false, "other error: " + std::string(SheetError::ioFailure("the disk is full").what())},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        log = std::make_shared<SinkLog>();
        // The case that saves leaves "1 rows" in the destination, so the old bytes are put back
        // for the cases after it.
        std::ofstream(destination, std::ios::binary) << "old bytes";
        StreamingWriter writer = makeWriter([&](RecordingSink &sink) {
            // Tied to the case by its name, so this text has to change together with the one in
            // the table.
            if (c.name == "body swallows a sink error")
                sink.failOnRow = 1;
        });
        // The first member, the commit fault, stays null, so that only the discard fails.
        if (c.failDiscard)
            writer.target()->setFaults(
                {nullptr, std::make_exception_ptr(SheetError::ioFailure("the file is locked"))});
        const std::string outcome = refusalDetail([&] { (void)writer.runManaged(c.body); });
        if (c.expected == "(no error)") {
            EXPECT_EQ(outcome, c.expected);
            EXPECT_EQ(writer.state(), StreamingWriter::State::finished);
            EXPECT_EQ(destinationBytes(), "1 rows");
            // The checks below are for runs that saved nothing.
            continue;
        }
        EXPECT_EQ(outcome, c.expected);
        // Holds even where the discard failed: the writer counts as cancelled while its temporary
        // file is still there.
        EXPECT_EQ(writer.state(), StreamingWriter::State::cancelled);
        EXPECT_NE(std::find(log->calls.begin(), log->calls.end(), "cancel"), log->calls.end());
        if (c.failDiscard) {
            EXPECT_EQ(entries().size(), 2u) << "a failed discard leaves the file";
            // With the fault lifted, cancel() on the already cancelled writer tries the removal
            // again and this time clears the file.
            writer.target()->setFaults({});
            writer.cancel();
        }
        expectUntouched();
    }
}

TEST_F(StreamingWriterTest, AppendValuesGivesTemporalValuesTheirFormat) {
    StreamingWriter writer = makeWriter();
    // The entry in the middle is empty on purpose: it must still yield a cell, or the 7 would slip
    // from the third column to the second.
    const std::vector<std::optional<CellValue>> values = {
        CellValue::date(CivilDate::fromFields(2024, 2, 29)), std::nullopt, CellValue::integer(7)};
    writer.appendValues(values);
    ASSERT_EQ(log->rows.size(), 1u);
    const std::vector<Cell> &cells = log->rows[0];
    ASSERT_EQ(cells.size(), 3u);
    // Stops the test before the pointer is dereferenced below if the cell came out without a
    // value.
    ASSERT_NE(cells[0].value(), nullptr);
    EXPECT_EQ(*cells[0].value(), *values[0]);
    // Checks that the date's format differs from the default, without tying the test to a
    // particular format.
    EXPECT_NE(cells[0].style().numberFormat, CellStyle::defaultStyle().numberFormat);
    EXPECT_TRUE(cells[1].hasNoValue());
    // An integer is not temporal, so its whole style has to stay the default.
    EXPECT_EQ(cells[2].style(), CellStyle::defaultStyle());
}

TEST_F(StreamingWriterTest, ReleasedWriterRemovesItsTemporaryFile) {
    struct Case {
        std::string name;
        std::function<void(StreamingWriter &)> before;
    };
    // None of these cases calls cancel(), so the clean-up is left to the destructor. In the moved
    // case the new owner is destroyed inside the call and removes the file; the writer it was
    // moved from is destroyed later and must not disturb that result.
    const Case cases[] = {
        {"open", [](StreamingWriter &w) { w.appendRow(oneCellRow(1)); }},
        {"failed",
         [](StreamingWriter &w) { EXPECT_THROW(w.appendRow(oneCellRow(1)), SheetError); }},
        {"moved from, then the new owner released",
         [](StreamingWriter &w) { StreamingWriter other = std::move(w); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        log = std::make_shared<SinkLog>();
        {
            StreamingWriter writer = makeWriter([&](RecordingSink &sink) {
                if (c.name == "failed")
                    sink.failOnRow = 1;
            });
            c.before(writer);
        }
        // Checked after the block, when the writer's destructor has run.
        expectUntouched();
        EXPECT_EQ(log->calls.back(), "cancel");
    }
}

TEST(StreamingCleanupError, DescriptionJoinsEveryError) {
    // The cause comes first, then the clean-up errors in the order given, parted by semicolons.
    // The three escaped bytes in the expected text are the UTF-8 form of the dash.
    const StreamingCleanupError error(
        std::make_exception_ptr(SheetError::ioFailure("the disk is full")),
        {std::make_exception_ptr(std::runtime_error("first")),
         std::make_exception_ptr(std::runtime_error("second"))});
    EXPECT_EQ(std::string(error.what()),
              std::string(SheetError::ioFailure("the disk is full").what())
                  + " \xE2\x80\x94 and cleaning up after it failed: first; second");
}

} // namespace
} // namespace zedaridev
