/*
 * Drives a row walk that pulls XML from a source piece by piece and hands out rows on request. A
 * small parser and a list of pieces serve as its two ends: the driver feeds the parser, the parser
 * passes each finished row to the body it was given, and the rows come out of next(). The tests
 * fix how far the walk reads ahead, and whether it ends normally or which error it throws when the
 * source, the scanner, the parser or the body stops the run.
 */
#include "ZedarIdev/streaming/PieceFedRowWalk.h"

#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/tests/support/ErrorSentence.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace zedaridev;

namespace {

/// Reads `<row r="n"><c r="A1"><v>text</v></c></row>` rows. At the end of sheetData it marks
/// the end and, when `stopAtEnd` is set, stops the parse through the driver. A row numbered
/// `throwAtRow` makes the body throw inside the callback; the error is kept in `thrown`.
class TinyRowParser final : public StreamingRowParser {
public:
    // Both switches have to be set before the parser is moved into the walk. Zero for the row
    // means no throw, as RowPieces numbers its rows from 1.
    bool stopAtEnd = true;
    std::int64_t throwAtRow = 0;

    bool reachedEnd() const noexcept override { return m_reachedEnd; }
    std::exception_ptr thrown() const noexcept override { return m_thrown; }
    void setBody(std::function<void(StreamedRow)> body) override { m_body = std::move(body); }

    void didStartElement(std::string_view name, const SAXAttributes &attributes) override {
        if (name == "row") {
            // Starts from a fresh row each time, because the previous one was moved into the body.
            // A missing number reads as row 0.
            m_row = StreamedRow{std::stoll(std::string(attributes.value("r").value_or("0"))), {}};
        } else if (name == "c") {
            const auto ref = CellRef::parse(attributes.value("r").value_or(""));
            // The cell begins without a value and gets one when its v element ends; a reference
            // that cannot be parsed falls back to A1.
            m_row.cells.push_back({ref.value_or(CellRef(1, 1)), std::nullopt, std::nullopt});
        } else if (name == "v") {
            // foundCharacters appends wherever it is called, so text gathered earlier has to go
            // before the value's own text arrives.
            m_text.clear();
        }
    }
    void foundCharacters(std::string_view text) override { m_text += text; }
    void didEndElement(std::string_view name) override {
        if (name == "v") {
            // Relies on v standing inside c: the cell pushed at the start of c is the last one in
            // the row.
            m_row.cells.back().value = CellValue::text(m_text);
        } else if (name == "row") {
            // An exception from the body is not let out through the driver's callback. It is kept
            // for thrown(), and the driver is failed with a marker error, which the walk is
            // expected to pass over in favour of the kept one.
            try {
                if (m_row.index == throwAtRow)
                    throw std::runtime_error("body failed at row " + std::to_string(throwAtRow));
                m_body(std::move(m_row));
            } catch (...) {
                m_thrown = std::current_exception();
                SAXDriver::fail(*this, SheetError::malformedPart("sheet", "stopped by the body"));
            }
        } else if (name == "sheetData") {
            // Set before the driver is failed, so that the walk can tell this wanted stop from a
            // real failure.
            m_reachedEnd = true;
            if (stopAtEnd)
                SAXDriver::fail(*this, SheetError::malformedPart("sheet", "stopped at the end"));
        }
    }

private:
    std::function<void(StreamedRow)> m_body;
    StreamedRow m_row;
    std::string m_text;
    bool m_reachedEnd = false;
    std::exception_ptr m_thrown;
};

/// The rows 1..n, each one piece of its own, after a first piece that holds the start.
struct RowPieces {
    std::vector<std::string> pieces;
    // Shared with the closures made by source(), so a test can still read the count while the walk
    // holds the closure.
    std::shared_ptr<std::size_t> asked = std::make_shared<std::size_t>(0);

    explicit RowPieces(int rows, std::string tail = "</sheetData><x/></worksheet>") {
        // With its 300 spaces this piece is 11 + 300 + 11 = 322 bytes long.
        pieces.push_back("<worksheet>" + std::string(300, ' ') + "<sheetData>");
        // Row 1 becomes a cell A1 holding 10; a one-digit row with a two-digit value takes 40
        // bytes.
        for (int r = 1; r <= rows; ++r)
            pieces.push_back("<row r=\"" + std::to_string(r) + "\"><c r=\"A" + std::to_string(r)
                             + "\"><v>" + std::to_string(r * 10) + "</v></c></row>");
        pieces.push_back(std::move(tail));
    }

    SAXDriver::PieceSource source() const {
        // Copies the strings, so the closure stays valid after a temporary RowPieces is gone, as
        // in the tests that call source() on one directly.
        return [pieces = pieces, asked = asked]() -> std::optional<ByteBuffer> {
            // Counts each request, including one that finds no piece left.
            const std::size_t index = (*asked)++;
            if (index >= pieces.size())
                return std::nullopt;
            return ByteBuffer::copyOf(pieces[index]);
        };
    }
};

std::vector<std::int64_t> drain(PieceFedRowWalk &walk) {
    std::vector<std::int64_t> rows;
    // Ends at the first none; an error from next() goes through to the test.
    while (const auto row = walk.next())
        rows.push_back(row->index);
    return rows;
}

} // namespace

TEST(PieceFedRowWalk, HandsOutEachRowAsSoonAsItsPieceIsScanned) {
    const RowPieces pieces(3);
    PieceFedRowWalk walk(std::make_unique<TinyRowParser>(), pieces.source(), "sheet");
    const auto first = walk.next();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->index, 1);
    ASSERT_EQ(first->cells.size(), 1u);
    EXPECT_EQ(first->cells[0].ref, CellRef(1, 1));
    EXPECT_EQ(first->cells[0].value, CellValue::text("10"));
    // The opening piece and the piece of row 1, nothing further.
    EXPECT_EQ(*pieces.asked, 2u);
    EXPECT_EQ(drain(walk), (std::vector<std::int64_t>{2, 3}));
    EXPECT_EQ(walk.next(), std::nullopt);
    EXPECT_GT(walk.largestCarry(), 0u);
}

TEST(PieceFedRowWalk, EndRules) {
    // Byte 402 in the scanner case counts across pieces: 322 for the opening piece plus two rows
    // of 40 puts the unmatched end tag there. Both rows are handed out before that error is
    // raised. With throwAtRow 2, row 1 still arrives, followed by the body's own message and not
    // the driver's.
    const struct Case {
        std::string_view name;
        bool stopAtEnd;
        std::string tail;
        std::int64_t throwAtRow;
        std::vector<std::int64_t> rows;
        std::string error;
    } cases[] = {
        {"stopping after the sheet data ends normally", true, "</sheetData><x/></worksheet>", 0,
         {1, 2}, ""},
        {"reading to the end of the part", false, "</sheetData><x/></worksheet>", 0, {1, 2}, ""},
        {"a scanner error passes through", true, "</worksheet>", 0, {1, 2},
         "malformed part sheet: end tag </worksheet> does not match the open element at byte "
         "402"},
        {"an error kept by the parser wins over the driver's failure", true,
         "</sheetData></worksheet>", 2, {1}, "body failed at row 2"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto parser = std::make_unique<TinyRowParser>();
        parser->stopAtEnd = c.stopAtEnd;
        parser->throwAtRow = c.throwAtRow;
        // The walk is created outside the try block, so an error raised during creation would fail
        // the test and not count as the expected one.
        PieceFedRowWalk walk(std::move(parser), RowPieces(2, c.tail).source(), "sheet");
        std::vector<std::int64_t> rows;
        std::string error;
        try {
            while (const auto row = walk.next())
                rows.push_back(row->index);
        } catch (const std::exception &caught) {
            error = caught.what();
        }
        EXPECT_EQ(rows, c.rows);
        EXPECT_EQ(error, c.error);
        if (c.error.empty()) {
            // After the end every call keeps answering none.
            EXPECT_EQ(walk.next(), std::nullopt);
            EXPECT_EQ(walk.next(), std::nullopt);
        }
    }
}

TEST(PieceFedRowWalk, DriverFailureWithoutTheEndIsThrown) {
    // The parser stops the parse itself but before the sheet data ended.
    class EarlyStop final : public StreamingRowParser {
    public:
        // With neither an end nor a kept error reported, the walk has only the driver's failure
        // left to throw.
        bool reachedEnd() const noexcept override { return false; }
        std::exception_ptr thrown() const noexcept override { return nullptr; }
        void setBody(std::function<void(StreamedRow)>) override {}
        void didStartElement(std::string_view name, const SAXAttributes &) override {
            if (name == "row")
                SAXDriver::fail(*this, SheetError::malformedPart("sheet", "row refused"));
        }
        void foundCharacters(std::string_view) override {}
        void didEndElement(std::string_view) override {}
    };
    PieceFedRowWalk walk(std::make_unique<EarlyStop>(), RowPieces(2).source(), "sheet");
    EXPECT_EQ(testsupport::sheetErrorSentence([&] { (void)walk.next(); }),
              "malformed part sheet: row refused");
    // The failure is repeated on the next call. If it turned into a normal end, a cut-off sheet
    // would pass for a complete one.
    EXPECT_EQ(testsupport::sheetErrorSentence([&] { (void)walk.next(); }),
              "malformed part sheet: row refused");
}

TEST(PieceFedRowWalk, CreationFailsWithTheSourceError) {
    // The source throws when it is asked, and the constructor is expected to pass that on, so
    // creating a walk already requests a piece.
    EXPECT_THROW(PieceFedRowWalk(std::make_unique<TinyRowParser>(),
                                 []() -> std::optional<ByteBuffer> {
                                     throw SheetError::corruptedContainer("truncated entry");
                                 },
                                 "sheet"),
                 SheetError);
}
