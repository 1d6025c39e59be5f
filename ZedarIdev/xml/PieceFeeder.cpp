#include "ZedarIdev/xml/PieceFeeder.h"

#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/codec/TextEncodingSniffer.h"
#include "ZedarIdev/xml/XMLScanner.h"
#include "ZedarIdev/xml/detail/ScannerBufferScope.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace zedaridev {

SAXDriver::PieceFeeder::PieceFeeder(SAXDriver &driver, PieceSource source, std::string part,
                                    std::size_t constructLimit)
    : m_driver(driver)
    , m_source(std::move(source))
    , m_part(std::move(part))
    , m_constructLimit(constructLimit) {
    start();
}

SAXDriver::PieceFeeder::PieceFeeder(SAXDriver &driver, PieceFill fill, std::string part,
                                    std::size_t constructLimit)
    : m_driver(driver)
    , m_fill(std::move(fill))
    , m_part(std::move(part))
    , m_constructLimit(constructLimit) {
    start();
}

void SAXDriver::PieceFeeder::start() {
    // A first piece of a few bytes must not decide the engine: read on until the sniffed
    // stretch is whole or the part has ended.
    while (carrySize() < sniffLength) {
        if (!readPiece()) {
            m_final = true;
            break;
        }
    }
    m_unscanned = carrySize() > 0;
    const std::span<const std::uint8_t> head(carryData(), std::min(carrySize(), sniffLength));
    const auto mark = TextEncodingSniffer::byteOrderMark(head);
    if (mark && mark->encoding != TextEncodingSniffer::Encoding::utf8)
        return;
    if (const auto declared = declaredEncoding(head); declared && *declared != "utf-8")
        return;
    // Behind a UTF-8 mark a declaration goes to the scanner but is still judged as in one
    // buffer: an unknown name is refused, a legacy one turns the UTF-8 check off (the scanner
    // then repairs what is not UTF-8).
    m_checksUTF8 = declarationAsksForUTF8Check(head.subspan(mark ? mark->length : 0), m_part);
    m_scanner = std::make_unique<XMLScanner>(m_driver.m_handler, m_part, m_driver);
}

SAXDriver::PieceFeeder::~PieceFeeder() = default;

bool SAXDriver::PieceFeeder::readPiece() {
    if (m_fill) {
        reserve(fillRoom);
        const std::optional<std::size_t> written =
            m_fill(std::span(m_carry.data() + m_end, fillRoom));
        // A fill that writes nothing ends the part rather than being asked forever.
        if (!written || *written == 0)
            return false;
        m_end += std::min(*written, fillRoom);
        return true;
    }
    const std::optional<ByteBuffer> piece = m_source();
    if (!piece)
        return false;
    append(*piece);
    return true;
}

void SAXDriver::PieceFeeder::reserve(std::size_t room) {
    const std::size_t live = carrySize();
    const std::size_t capacity = m_carry.capacity();
    if (m_head > 0 && (m_head > capacity / 2 || m_end + room > capacity)) {
        std::memmove(m_carry.data(), m_carry.data() + m_head, live);
        m_end = live;
        m_head = 0;
    }
    if (m_end + room > capacity)
        m_carry.grow(std::max(m_end + room, 2 * capacity));
}

void SAXDriver::PieceFeeder::append(const ByteBuffer &piece) {
    reserve(piece.size());
    if (!piece.empty())
        std::memcpy(m_carry.data() + m_end, piece.data(), piece.size());
    m_end += piece.size();
}

void SAXDriver::PieceFeeder::drop(std::size_t count) noexcept {
    m_head += count;
    if (m_head == m_end) {
        m_head = 0;
        m_end = 0;
    }
    m_scanned -= count;
    m_driver.discardFront(count);
    m_checkedUpTo -= count;
    m_scanner->advance(count);
    m_offset += count;
}

bool SAXDriver::PieceFeeder::feedNext() {
    if (m_done)
        return false;
    if (!m_scanner)
        return feedFoundation();

    if (m_unscanned)
        m_unscanned = false;
    else if (!m_final && !readPiece())
        m_final = true;
    const std::size_t size = carrySize();
    m_driver.noteCarry(size);

    if (!m_checksUTF8)
        m_checkedUpTo = size;
    // A byte that is surely not UTF-8 ends the part there: the bytes before it are still
    // scanned, so that a handler which stops before reaching it (a row walk at the end of the
    // grid) never sees the error, whatever the piece sizes.
    std::optional<std::size_t> invalidAt;
    const auto notUTF8 = [this](std::size_t at) {
        return SheetError::malformedPart(m_part, "byte " + std::to_string(m_offset + at)
                                                     + " is not valid UTF-8");
    };
    if (m_checkedUpTo < size) {
        const auto bad = TextEncodingSniffer::firstInvalidUTF8Offset(
            std::span(carryData() + m_checkedUpTo, size - m_checkedUpTo));
        if (!bad) {
            m_checkedUpTo = size;
        } else {
            // Within 3 bytes of the end it may be a character the piece boundary cut.
            const std::size_t at = m_checkedUpTo + *bad;
            if (size - at > 3 || m_final) {
                // Already inside what the scanner holds: nothing before it is left to read.
                if (at < m_scanned)
                    throw notUTF8(at);
                invalidAt = at;
            }
            m_checkedUpTo = at;
        }
    }
    const std::size_t scanEnd = invalidAt.value_or(size);

    m_scanner->assumeValidUTF8Before(m_checksUTF8 ? m_checkedUpTo : 0);
    std::size_t resume;
    {
        detail::ScannerBufferScope scope(m_driver, carryData(), scanEnd);
        try {
            resume = m_scanner->scan(carryData(), scanEnd, m_scanned, m_final && !invalidAt);
        } catch (const SheetError &) {
            // A failure the handler recorded wins over what the scanner met afterwards.
            if (m_driver.m_failure)
                throw SheetError(*m_driver.m_failure);
            throw;
        }
    }
    if (invalidAt && !m_driver.stopped())
        throw notUTF8(*invalidAt);
    if (m_driver.stopped() || m_final) {
        m_done = true;
        return false;
    }
    if (size - resume > m_constructLimit)
        throw SheetError::malformedPart(m_part, "a text run or tag starting at byte "
                                                    + std::to_string(m_offset + resume)
                                                    + " is longer than "
                                                    + std::to_string(m_constructLimit) + " bytes");
    m_scanned = resume;
    // Bytes still waiting for their UTF-8 check stay, even when the scanner skipped past them
    // (outside the root element), so that a bad sequence cut by the boundary is still refused.
    drop(std::min(m_driver.retainedFrom(resume), m_checkedUpTo));
    return true;
}

bool SAXDriver::PieceFeeder::feedFoundation() {
    // Another encoding cannot be scanned piece by piece: the whole part goes in one run.
    std::vector<std::uint8_t> whole(carryData(), carryData() + carrySize());
    m_carry.reset();
    m_end = m_head = 0;
    while (!m_final && m_fill) {
        const std::size_t held = whole.size();
        whole.resize(held + fillRoom);
        const std::optional<std::size_t> written = m_fill(std::span(whole).subspan(held));
        whole.resize(held + (written ? std::min(*written, fillRoom) : 0));
        m_final = !written || *written == 0;
    }
    if (!m_final)
        while (std::optional<ByteBuffer> piece = m_source())
            whole.insert(whole.end(), piece->data(), piece->data() + piece->size());
    m_final = true;
    m_done = true;
    try {
        m_driver.run(whole, m_part, Engine::foundation);
    } catch (...) {
        // A recorded failure stays in the driver for the caller to throw.
        if (!m_driver.m_failure)
            throw;
    }
    return false;
}

} // namespace zedaridev
