#pragma once

#include "ZedarIdev/support/Unicode.h"

#include <array>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace zevuzoza::detail {

/// The delimiter or quote of a dialect as the UTF-8 bytes it is matched against.
struct DialectBytes {
    explicit DialectBytes(char32_t scalar) {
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
/// `Sink` receives `field(std::string_view)` for each field (a view into the text when the
/// field is one contiguous run, else into a side buffer valid until the next call) and
/// `endRecord(std::size_t next)` with the offset just after the record's line break. Either may
/// return false to stop the scan at once.
template <typename Sink>
class RecordScanner {
public:
    RecordScanner(std::string_view text, char32_t delimiter, char32_t quote)
        : m_text(text)
        , m_delimiter(delimiter)
        , m_quote(quote) {}

    /// Scans from `begin` (a record start) to `end`, which must be the end of the text or a
    /// record start. Returns the offset at which a sink stopped it, else `end`.
    std::size_t scan(Sink &sink, std::size_t begin, std::size_t end) {
        const std::string_view text = m_text.substr(0, end);
        const char delimiterLead = m_delimiter.bytes[0];
        const char quoteLead = m_quote.bytes[0];
        m_special.fill(false);
        for (const char c : {delimiterLead, quoteLead, '\r', '\n'})
            m_special[static_cast<unsigned char>(c)] = true;
        std::size_t i = begin;
        resetField(i);
        bool inQuotes = false;
        bool fieldStarted = false;
        bool recordStarted = false;
        while (i < end) {
            if (inQuotes) {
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
                if (after < end && m_quote.at(text, after)) {
                    take(q, after); // one quote of the pair is content
                    i = after + m_quote.length;
                } else {
                    inQuotes = false;
                    i = after;
                }
                continue;
            }
            const char byte = text[i];
            if (byte == quoteLead && !fieldStarted && fieldEmpty() && m_quote.at(text, i)) {
                inQuotes = fieldStarted = recordStarted = true;
                i += m_quote.length;
                continue;
            }
            if (byte == delimiterLead && m_delimiter.at(text, i)) {
                if (!emitField(sink))
                    return i;
                i += m_delimiter.length;
                resetField(i);
                fieldStarted = false;
                recordStarted = true;
                continue;
            }
            if (byte == '\r' || byte == '\n') {
                if ((recordStarted || fieldStarted || !fieldEmpty()) && !emitField(sink))
                    return i;
                i += (byte == '\r' && i + 1 < end && text[i + 1] == '\n') ? 2 : 1;
                if (!sink.endRecord(i))
                    return i;
                resetField(i);
                fieldStarted = recordStarted = false;
                continue;
            }
            // Plain content (a quote inside a started field included): run on to the next byte
            // that may be special.
            std::size_t j = i + 1;
            while (j < end && !m_special[static_cast<unsigned char>(text[j])])
                ++j;
            take(i, j);
            fieldStarted = recordStarted = true;
            i = j;
        }
        if (recordStarted || fieldStarted || !fieldEmpty()) {
            if (!emitField(sink))
                return end;
            sink.endRecord(end);
        }
        return end;
    }

private:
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
    bool emitField(Sink &sink) {
        if (!m_spilled)
            return sink.field(m_text.substr(m_runBegin, m_runEnd - m_runBegin));
        m_buffer.append(m_text.data() + m_runBegin, m_runEnd - m_runBegin);
        m_runBegin = m_runEnd;
        return sink.field(std::string_view(m_buffer));
    }

    std::string_view m_text;
    DialectBytes m_delimiter;
    DialectBytes m_quote;
    std::size_t m_runBegin = 0;
    std::size_t m_runEnd = 0;
    bool m_spilled = false;
    std::string m_buffer;
    std::array<bool, 256> m_special{};
};

} // namespace zevuzoza::detail
