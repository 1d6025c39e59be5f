#pragma once

#include "ZevuzOZA/CSVRecordScanner.h"

#include <array>
#include <string>
#include <string_view>

namespace zevuzoza::detail {

/// Writes fields of delimited text, quoting a field when a reader could take it apart: it holds
/// the delimiter, the quote, a CR or an LF, or it begins or ends with a space (which some
/// readers trim). Inside quotes every quote is doubled. Delimiter and quote are matched as
/// whole UTF-8 sequences, so a field is quoted whenever a reader that splits on scalars would
/// find one of them.
class FieldQuoter {
public:
    FieldQuoter(char32_t delimiter, char32_t quote)
        : m_delimiter(delimiter)
        , m_quote(quote) {
        for (const char c : {m_delimiter.bytes[0], m_quote.bytes[0], '\r', '\n'})
            m_special[static_cast<unsigned char>(c)] = true;
    }

    bool needsQuotes(std::string_view field) const noexcept {
        if (field.empty())
            return false;
        if (field.front() == ' ' || field.back() == ' ')
            return true;
        for (std::size_t i = 0; i < field.size(); ++i) {
            const char c = field[i];
            if (!m_special[static_cast<unsigned char>(c)])
                continue;
            if (c == '\r' || c == '\n' || m_delimiter.at(field, i) || m_quote.at(field, i))
                return true;
        }
        return false;
    }

    /// Appends the field as written; `forceQuotes` quotes it in any case.
    void append(std::string &out, std::string_view field, bool forceQuotes = false) const {
        if (!forceQuotes && !needsQuotes(field)) {
            out.append(field);
            return;
        }
        const std::string_view quote(m_quote.bytes, m_quote.length);
        out.append(quote);
        std::size_t from = 0;
        for (std::size_t at = field.find(quote); at != std::string_view::npos;
             at = field.find(quote, from)) {
            out.append(field.substr(from, at + quote.size() - from));
            out.append(quote);
            from = at + quote.size();
        }
        out.append(field.substr(from));
        out.append(quote);
    }

    std::string_view delimiter() const noexcept {
        return std::string_view(m_delimiter.bytes, m_delimiter.length);
    }

private:
    CSVDialectBytes m_delimiter;
    CSVDialectBytes m_quote;
    std::array<bool, 256> m_special{};
};

} // namespace zevuzoza::detail
