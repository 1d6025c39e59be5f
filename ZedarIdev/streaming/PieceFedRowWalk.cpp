/*
 * Turns a push parser into a pull walk: next feeds pieces, the parser's body callback queues the
 * finished rows, and next hands them out one by one. A feeding error waits behind rows already
 * queued, and end decides the outcome once feeding is over.
 */
#include "ZedarIdev/streaming/PieceFedRowWalk.h"

#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/xml/PieceFeeder.h"

#include <utility>

namespace zedaridev {

PieceFedRowWalk::PieceFedRowWalk(std::unique_ptr<StreamingRowParser> parser,
                                 SAXDriver::PieceSource source, std::string part)
    : m_parser(std::move(parser))
    , m_driver(std::make_unique<SAXDriver>(*m_parser)) {
    m_parser->setDriver(m_driver.get());
    m_parser->setBody([this](StreamedRow row) { m_queue.push_back(std::move(row)); });
    try {
        m_feeder =
            std::make_unique<SAXDriver::PieceFeeder>(*m_driver, std::move(source), std::move(part));
    } catch (...) {
        // The destructor does not run when the constructor throws, so the parser's pointer is
        // cleared here, before the driver it names is destroyed.
        m_parser->setDriver(nullptr);
        throw;
    }
}

PieceFedRowWalk::~PieceFedRowWalk() {
    m_parser->setBody({});
    // Members are destroyed in reverse order, so the driver goes before the parser, which must not
    // keep a pointer to it.
    m_parser->setDriver(nullptr);
}

std::optional<StreamedRow> PieceFedRowWalk::next() {
    while (m_head >= m_queue.size()) {
        if (m_feedError)
            std::rethrow_exception(std::exchange(m_feedError, nullptr));
        if (m_finished)
            return end();
        m_queue.clear();
        m_head = 0;
        bool more;
        try {
            more = m_feeder->feedNext();
        } catch (...) {
            // Set before rethrowing, so that a later call goes to end and does not feed again.
            m_finished = true;
            if (m_queue.empty())
                throw;
            // The rows the failing piece completed are handed out first.
            m_feedError = std::current_exception();
            continue;
        }
        if (!more)
            m_finished = true;
    }
    return std::move(m_queue[m_head++]);
}

std::optional<StreamedRow> PieceFedRowWalk::end() {
    if (const std::exception_ptr thrown = m_parser->thrown())
        std::rethrow_exception(thrown);
    // A failure recorded after the end of the sheet data is the parser stopping early.
    if (m_driver->failure() && !m_parser->reachedEnd())
        throw SheetError(*m_driver->failure());
    return std::nullopt;
}

} // namespace zedaridev
