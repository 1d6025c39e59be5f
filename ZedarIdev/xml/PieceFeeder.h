#pragma once

#include "ZedarIdev/support/ByteBuffer.h"
#include "ZedarIdev/support/LargeBytes.h"
#include "ZedarIdev/xml/SAXDriver.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace zedaridev {

class XMLScanner;
class ZipEntryStream;

/// Feeds the pieces of an inflating part to a driver's scanner, so that a part is parsed
/// without ever being held whole.
///
/// UTF-8 is checked across piece boundaries (a character cut by a boundary waits for the next
/// piece; a bad sequence more than 3 bytes before the end of what has arrived fails at once).
/// The feeder keeps only the bytes not consumed yet: an unfinished tag or text run, plus the
/// captured subtree while a capture runs. Consumed bytes are dropped by moving a start mark;
/// the buffer is compacted only once that mark passes half its capacity, so in steady state
/// nothing is allocated per piece. A `PieceFill` source (an inflating entry) writes each piece
/// straight into the free tail of the buffer; a `PieceSource` piece is copied there.
///
/// The engine is chosen from the first 256 bytes (the whole part when shorter): a byte-order
/// mark of another encoding or a declaration naming anything but "utf-8" sends the part, read
/// whole, to the foundation engine in one run.
///
/// An unfinished construct longer than the construct limit fails before the buffer grows
/// further. The feeder belongs to one caller and keeps a reference to its driver.
class SAXDriver::PieceFeeder {
public:
    /// The longest unfinished text run or tag a feeder keeps waiting for (256 MiB).
    static constexpr std::size_t maximumConstructLength = 268435456;
    /// How many leading bytes the engine is chosen from.
    static constexpr std::size_t sniffLength = 256;
    /// The room a `PieceFill` source is given for one piece: small enough that the piece is
    /// still in cache when it is scanned.
    static constexpr std::size_t fillRoom = 262144;

    /// Reads the first piece or pieces and chooses the engine. Errors of the source pass
    /// through. `constructLimit` replaces `maximumConstructLength` (tests lower it).
    PieceFeeder(SAXDriver &driver, PieceSource source, std::string part,
                std::size_t constructLimit = maximumConstructLength);
    PieceFeeder(SAXDriver &driver, PieceFill fill, std::string part,
                std::size_t constructLimit = maximumConstructLength);
    PieceFeeder(const PieceFeeder &) = delete;
    PieceFeeder &operator=(const PieceFeeder &) = delete;
    ~PieceFeeder();

    /// Feeds one more piece; true while more may follow, false once everything has been fed
    /// or the driver has stopped. Throws `SheetError::malformedPart` for invalid UTF-8, a
    /// syntax error or an overlong construct, and whatever the source throws.
    [[nodiscard]] bool feedNext();

    /// Whether the part goes through the scanner piece by piece (else whole through the
    /// foundation engine).
    bool usesScanner() const noexcept { return m_scanner != nullptr; }

private:
    void start();
    bool readPiece();
    void reserve(std::size_t room);
    void append(const ByteBuffer &piece);
    void drop(std::size_t count) noexcept;
    std::size_t carrySize() const noexcept { return m_end - m_head; }
    const std::uint8_t *carryData() const noexcept { return m_carry.data() + m_head; }
    bool feedFoundation();

    SAXDriver &m_driver;
    PieceSource m_source;
    PieceFill m_fill;
    std::string m_part;
    std::unique_ptr<XMLScanner> m_scanner;
    /// The carried bytes are m_carry[m_head, m_end); offsets below count from m_head. A
    /// large carry is remapped as it grows, without copying it.
    LargeBytes m_carry;
    std::size_t m_end = 0;
    std::size_t m_head = 0;
    std::size_t m_scanned = 0;
    std::uint64_t m_offset = 0;
    std::size_t m_checkedUpTo = 0;
    std::size_t m_constructLimit;
    /// False for a legacy declaration behind a UTF-8 mark: nothing is proved UTF-8 then.
    bool m_checksUTF8 = true;
    bool m_final = false;
    bool m_done = false;
    /// The bytes read while choosing the engine have not been scanned yet.
    bool m_unscanned = false;
};

} // namespace zedaridev
