/*
 * Recognises a leading "sep=" line, guesses a delimiter from the first record, and parses a
 * complete text into records. The first two only inspect the text: the separator check returns the
 * position after its line, and the caller does the skipping. Parsing uses the same RecordParser as
 * the streaming reader, so both follow one set of record rules.
 */
#include "ZedarIdev/support/Unicode.h"
#include "ZevuzOZA/CSVCodec.h"
#include "ZevuzOZA/CSVStreamingReader.h"

#include <algorithm>

namespace zevuzoza {

namespace {

// True when the ASCII character at `i` is a character of its own, not the start of a cluster
// that a following mark extends (a quote with a combining accent is not a quote).
bool standsAlone(std::string_view text, std::size_t i) {
    // Combining marks are not ASCII, so an ASCII byte next, or the end of the text, settles the
    // question without the slower cluster search.
    if (i + 1 >= text.size() || static_cast<unsigned char>(text[i + 1]) < 0x80)
        return true;
    zedaridev::GraphemeIterator clusters(text.substr(i, 64));
    const std::optional<std::string_view> first = clusters.next();
    return first && first->size() == 1;
}

} // namespace

std::optional<CSVCodec::SeparatorLine> CSVCodec::separatorLine(std::string_view text) {
    const std::size_t lineEnd = std::min(text.find_first_of("\r\n"), text.size());
    const std::string_view line = text.substr(0, lineEnd);
    // Five to eight bytes leave one to four after "sep=", the length range of a single UTF-8
    // scalar.
    if (!line.starts_with("sep=") || line.size() < 5 || line.size() > 8)
        return std::nullopt;
    const zedaridev::DecodedScalar fifth = zedaridev::decodeUTF8Scalar(line.substr(4));
    // A combining mark as the fifth scalar would join the "=" before it and give four clusters, so
    // it is refused as a delimiter.
    if (!fifth.valid || fifth.length != line.size() - 4 || zedaridev::graphemeCount(line) != 5)
        return std::nullopt;
    // The double quote quotes fields and cannot also part them: such a line is data.
    if (fifth.scalar == U'"')
        return std::nullopt;
    std::size_t position = lineEnd;
    // A CRLF counts as one line end: for "sep=;\r\nA" lineEnd is 5 and the position becomes 7, at
    // the "A".
    if (position < text.size())
        position += text.substr(position).starts_with("\r\n") ? 2 : 1;
    return SeparatorLine{fifth.scalar, position};
}

char32_t CSVCodec::detectDelimiter(std::string_view text,
                                   const std::optional<std::string> &filename) {
    if (filename) {
        const std::size_t dot = filename->rfind('.');
        if (dot != std::string::npos) {
            std::string extension = filename->substr(dot + 1);
            std::transform(extension.begin(), extension.end(), extension.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            if (extension == "tsv")
                return U'\t';
        }
    }
    std::size_t comma = 0;
    std::size_t semicolon = 0;
    std::size_t tab = 0;
    bool inQuotes = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"' && standsAlone(text, i)) {
            // A doubled quote inside a quoted field flips this twice, so the state after the pair
            // is right again.
            inQuotes = !inQuotes;
            continue;
        }
        if (inQuotes)
            continue;
        if (c == '\r' || c == '\n')
            break;
        if ((c == ',' || c == ';' || c == '\t') && standsAlone(text, i))
            ++(c == ',' ? comma : c == ';' ? semicolon : tab);
    }
    const std::size_t largest = std::max({comma, semicolon, tab});
    // Ties go to the comma, then the semicolon: "a,b;c" counts one of each and gives a comma,
    // while "a;b;c,d" gives a semicolon. A text without candidates gives a comma too.
    if (largest == 0 || comma == largest)
        return U',';
    return semicolon == largest ? U';' : U'\t';
}

std::vector<CSVCodec::Record> CSVCodec::parseRecords(std::string_view text, char32_t delimiter,
                                                     char32_t quote) {
    return CSVStreamingReader::RecordParser(delimiter, quote).feed(text, /*last=*/true);
}

} // namespace zevuzoza
