#pragma once

#include "ZedarIdev/support/Unicode.h"

#include <array>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace zevuzoza {

/// The delimiter or quote of a dialect as the UTF-8 bytes it is matched against.
struct CSVDialectBytes {
    explicit CSVDialectBytes(char32_t scalar) {
        std::string text;
        zedaridev::appendUTF8(text, scalar);
        length = text.size();
        std::memcpy(bytes, text.data(), length);
    }
    bool at(std::string_view text, std::size_t position) const noexcept {
        return text.size() - position >= length
               && std::memcmp(text.data() + position, bytes, length) == 0;
    }
    char bytes[4] = {};
    std::size_t length = 0;
};

/// The record rules of delimited text, run over the bytes of valid UTF-8 text. Because every
/// delimiter, quote and line break is matched as a whole UTF-8 sequence starting at a lead
/// byte, comparing bytes never splits a character.
///
/// Rules, per record: a quote opens a quoted field only as the first character of a field; inside
/// it a doubled quote is one quote and a single quote closes it; what follows a closing quote up
/// to the next delimiter or line break is plain text of the same field ("ab"cd is abcd). CR, LF
/// and CR LF end a record outside quotes. A line break ends a record with one field when
/// anything was started, else with none; the end of the text adds a last record only when
/// something was started.
///
/// The text comes either whole (`scan`, over a range that starts and ends at record
/// boundaries) or in pieces cut anywhere between characters (`feed`). Two things are carried
/// from one piece to the next so that the cuts never change the records: a CR that ends a piece
/// (a following LF belongs to the same line break) and a quote that ends a piece inside a
/// quoted field (doubled or closing, the next piece decides). The field being built when a piece
/// ends is copied, as the piece's text goes away.
///
/// A sink receives `field(std::string_view)` for each field (a view into the text when the
/// field is one contiguous run, else into a side buffer valid until the next call) and
/// `endRecord(std::size_t next)` with the offset just after the record's line break (in the
/// piece where the break ends). In `scan` either may return false to stop at once. A sink that
/// needs to know where a record's own text ends defines `endRecord(std::size_t next,
/// std::size_t lineBreak)` instead: `lineBreak` is the length of the break (2 for CR LF, 1 for
/// CR or LF, 0 for a last record the end of the text closes). This form is for `scan`: in `feed`
/// a CR LF may be cut between two pieces, and `next` is then counted in the second.
class CSVRecordScanner {
public:
    CSVRecordScanner(char32_t delimiter, char32_t quote)
        : m_delimiter(delimiter)
        , m_quote(quote) {
        for (const char c : {m_delimiter.bytes[0], m_quote.bytes[0], '\r', '\n'})
            m_special[static_cast<unsigned char>(c)] = true;
    }

    /// Scans text[begin, end), where `begin` is a record start and `end` the end of the text or
    /// a record start, from a fresh state. Returns the offset at which a sink stopped it, else
    /// `end`.
    template <typename Sink>
    std::size_t scan(Sink &sink, std::string_view text, std::size_t begin, std::size_t end) {
        m_runBegin = m_runEnd = 0;
        m_spilled = m_inQuotes = m_fieldStarted = m_recordStarted = false;
        m_pendingCR = m_pendingQuote = m_endedInQuotes = false;
        return run(sink, text.substr(0, end), begin, /*last=*/true);
    }

    /// Goes on with the next piece of a text; `last` marks its final piece (which may be empty).
    template <typename Sink>
    void feed(Sink &sink, std::string_view piece, bool last) {
        if (piece.empty() && !last)
            return; // nothing to settle a carried CR or quote with yet
        run(sink, piece, 0, last);
    }

    /// A CR ended the last piece; its record ends when the next piece starts.
    bool pendingCR() const noexcept { return m_pendingCR; }
    /// A quote inside a quoted field ended the last piece.
    bool pendingQuote() const noexcept { return m_pendingQuote; }
    /// The text ended inside a quoted field; set before the last record's `endRecord`, so the
    /// record's raw text would swallow whatever were written after it.
    bool endedInQuotes() const noexcept { return m_endedInQuotes; }

private:
    template <typename Sink>
    std::size_t run(Sink &sink, std::string_view text, std::size_t begin, bool last) {
        m_text = text;
        const std::size_t end = text.size();
        const char delimiterLead = m_delimiter.bytes[0];
        const char quoteLead = m_quote.bytes[0];
        std::size_t i = begin;
        m_runBegin = m_runEnd = i; // a field carried from the last piece stays in m_buffer
        if (m_pendingCR) {
            m_pendingCR = false;
            std::size_t lineBreak = 1;
            if (i < end && text[i] == '\n') {
                ++i;
                lineBreak = 2;
            }
            if (!endRecord(sink, i, lineBreak))
                return i;
            resetField(i);
        }
        if (m_pendingQuote) {
            m_pendingQuote = false;
            if (m_quote.at(text, i)) {
                take(i, i + m_quote.length); // the pair's second quote; still inside quotes
                i += m_quote.length;
            } else {
                m_inQuotes = false;
            }
        }
        while (i < end) {
            if (m_inQuotes) {
                const void *found = std::memchr(text.data() + i, quoteLead, end - i);
                std::size_t q =
                    found ? static_cast<std::size_t>(static_cast<const char *>(found) - text.data())
                          : end;
                while (q < end && !m_quote.at(text, q)) {
                    found = std::memchr(text.data() + q + 1, quoteLead, end - q - 1);
                    q = found ? static_cast<std::size_t>(static_cast<const char *>(found)
                                                         - text.data())
                              : end;
                }
                take(i, q);
                if (q == end) {
                    i = end;
                    break;
                }
                const std::size_t after = q + m_quote.length;
                if (after == end && !last) {
                    m_pendingQuote = true;
                    i = end;
                    break;
                }
                if (after < end && m_quote.at(text, after)) {
                    take(q, after); // one quote of the pair is content
                    i = after + m_quote.length;
                } else {
                    m_inQuotes = false;
                    i = after;
                }
                continue;
            }
            const char byte = text[i];
            if (byte == quoteLead && !m_fieldStarted && fieldEmpty() && m_quote.at(text, i)) {
                m_inQuotes = m_fieldStarted = m_recordStarted = true;
                i += m_quote.length;
                continue;
            }
            if (byte == delimiterLead && m_delimiter.at(text, i)) {
                if (!emitField(sink))
                    return i;
                i += m_delimiter.length;
                resetField(i);
                m_fieldStarted = false;
                m_recordStarted = true;
                continue;
            }
            if (byte == '\r' || byte == '\n') {
                if ((m_recordStarted || m_fieldStarted || !fieldEmpty()) && !emitField(sink))
                    return i;
                m_fieldStarted = m_recordStarted = false;
                if (byte == '\r' && i + 1 == end && !last) {
                    m_pendingCR = true;
                    resetField(end);
                    return end;
                }
                const std::size_t lineBreak =
                    (byte == '\r' && i + 1 < end && text[i + 1] == '\n') ? 2 : 1;
                i += lineBreak;
                if (!endRecord(sink, i, lineBreak))
                    return i;
                resetField(i);
                continue;
            }
            // Plain content (a quote inside a started field included): run on to the next byte
            // that may be special.
            std::size_t j = i + 1;
            while (j < end && !m_special[static_cast<unsigned char>(text[j])])
                ++j;
            take(i, j);
            m_fieldStarted = m_recordStarted = true;
            i = j;
        }
        if (!last) {
            keepField();
            return end;
        }
        m_endedInQuotes = m_inQuotes;
        if (m_recordStarted || m_fieldStarted || !fieldEmpty()) {
            if (!emitField(sink))
                return end;
            endRecord(sink, end, 0);
        }
        m_inQuotes = m_fieldStarted = m_recordStarted = false;
        resetField(end);
        return end;
    }

    template <typename Sink>
    static bool endRecord(Sink &sink, std::size_t next, std::size_t lineBreak) {
        if constexpr (requires { sink.endRecord(next, lineBreak); })
            return sink.endRecord(next, lineBreak);
        else
            return sink.endRecord(next);
    }
    bool fieldEmpty() const noexcept { return !m_spilled && m_runBegin == m_runEnd; }
    void resetField(std::size_t at) noexcept {
        m_runBegin = m_runEnd = at;
        m_spilled = false;
    }
    // Adds text[a, b) to the current field, keeping it a view while it stays contiguous.
    void take(std::size_t a, std::size_t b) {
        if (a == b)
            return;
        if (m_runEnd == a) {
            m_runEnd = b;
            return;
        }
        if (m_runBegin == m_runEnd && !m_spilled) {
            m_runBegin = a;
            m_runEnd = b;
            return;
        }
        if (!m_spilled) {
            m_buffer.clear();
            m_spilled = true;
        }
        m_buffer.append(m_text.data() + m_runBegin, m_runEnd - m_runBegin);
        m_runBegin = a;
        m_runEnd = b;
    }
    // Moves the unfinished field into the side buffer before its piece goes away.
    void keepField() {
        if (m_runBegin != m_runEnd) {
            if (!m_spilled)
                m_buffer.clear();
            m_buffer.append(m_text.data() + m_runBegin, m_runEnd - m_runBegin);
            m_spilled = true;
        }
        m_runBegin = m_runEnd = 0;
    }
    template <typename Sink>
    bool emitField(Sink &sink) {
        if (!m_spilled)
            return sink.field(m_text.substr(m_runBegin, m_runEnd - m_runBegin));
        m_buffer.append(m_text.data() + m_runBegin, m_runEnd - m_runBegin);
        m_runBegin = m_runEnd;
        return sink.field(std::string_view(m_buffer));
    }

    std::string_view m_text;
    CSVDialectBytes m_delimiter;
    CSVDialectBytes m_quote;
    std::array<bool, 256> m_special{};
    std::size_t m_runBegin = 0;
    std::size_t m_runEnd = 0;
    bool m_spilled = false;
    bool m_inQuotes = false;
    bool m_fieldStarted = false;
    bool m_recordStarted = false;
    bool m_pendingCR = false;
    bool m_pendingQuote = false;
    bool m_endedInQuotes = false;
    std::string m_buffer;
};

} // namespace zevuzoza
