#pragma once

#include "ZedarIdev/streaming/StreamingRowSource.h"
#include "ZedarIdev/xml/SAXDriver.h"

#include <cstddef>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zedaridev {

/// The row walk of a worksheet parsed piece by piece as its entry inflates: each `next` feeds
/// pieces until the parser has finished a row, so at most the rows one piece completes are
/// queued at a time.
///
/// The walk owns the parser, the driver attached to it for the walk's whole life, and the
/// feeder. Scanner, UTF-8 and stream errors come out of `next` as soon as the rows completed
/// before them (in the failing piece) have been handed out, and only once. Once feeding has
/// ended, an error the parser kept in `thrown` is thrown first; then a failure recorded
/// through the driver, unless the parser had reached the end of the sheet data and stopped
/// the parse itself. After the end every call returns none, re-checking both.
class PieceFedRowWalk final : public StreamingRowWalk {
public:
    /// Attaches a driver to `parser` and reads the first piece or pieces; errors of the source
    /// fail the creation.
    PieceFedRowWalk(std::unique_ptr<StreamingRowParser> parser, SAXDriver::PieceSource source,
                    std::string part);
    PieceFedRowWalk(const PieceFedRowWalk &) = delete;
    PieceFedRowWalk &operator=(const PieceFedRowWalk &) = delete;
    ~PieceFedRowWalk() override;

    [[nodiscard]] std::optional<StreamedRow> next() override;

    /// The most bytes the feeder held at once so far.
    std::size_t largestCarry() const noexcept { return m_driver->largestCarry(); }

private:
    std::optional<StreamedRow> end();

    std::vector<StreamedRow> m_queue;
    std::size_t m_head = 0;
    std::unique_ptr<StreamingRowParser> m_parser;
    std::unique_ptr<SAXDriver> m_driver;
    std::unique_ptr<SAXDriver::PieceFeeder> m_feeder;
    bool m_finished = false;
    /// An error of feeding, thrown once the rows queued before it are gone.
    std::exception_ptr m_feedError;
};

} // namespace zedaridev
