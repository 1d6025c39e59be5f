// Feeds localizedDiagnostic texts made of the message table's own pieces and raw bytes, so that
// matches, near misses and nested messages are all reached. With no translation installed every
// text must come back exactly as it went in, whatever its bytes, unless it may hold a message the
// application words itself.
#include "Tavelle/document/LocalizedDiagnostic.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const std::vector<std::string> &diagnosticFuzzPieces() {
    static const std::vector<std::string> pieces = [] {
        std::vector<std::string> result;
        for (const auto &entry : tavelle::diagnosticTemplates()) {
            std::size_t start = 0;
            while (true) {
                const std::size_t marker = entry.format.find("%@", start);
                result.push_back(entry.format.substr(start, marker - start));
                if (marker == std::string::npos)
                    break;
                start = marker + 2;
            }
        }
        result.push_back("%1");
        result.push_back("%@");
        result.push_back("\n");
        return result;
    }();
    return pieces;
}

// The fixed texts of the messages shown in the application's own words: the longest piece of each
// such template, and each library sentence. A text without any of them holds none of those
// messages, not even nested in another.
const std::vector<std::string> &rewordedMarkers() {
    static const std::vector<std::string> markers = [] {
        std::vector<std::string> result;
        for (const auto &entry : tavelle::diagnosticTemplates()) {
            if (entry.key == tavelle::makeDiagnosticTemplate(entry.format).key)
                continue;
            std::string longest;
            std::size_t start = 0;
            while (true) {
                const std::size_t marker = entry.format.find("%@", start);
                const std::string piece = entry.format.substr(start, marker - start);
                if (piece.size() > longest.size())
                    longest = piece;
                if (marker == std::string::npos)
                    break;
                start = marker + 2;
            }
            result.push_back(longest);
        }
        for (const auto &sentence : tavelle::librarySentences())
            result.push_back(sentence.library);
        return result;
    }();
    return markers;
}

} // namespace

// Each byte with the top bit set picks a piece of the table (the next byte says which); every
// other byte stands for itself.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const auto &pieces = diagnosticFuzzPieces();
    std::string text;
    for (std::size_t index = 0; index < size; ++index) {
        if ((data[index] & 0x80) != 0 && index + 1 < size) {
            const std::size_t choice =
                (static_cast<std::size_t>(data[index] & 0x7F) << 8) | data[index + 1];
            text += pieces[choice % pieces.size()];
            ++index;
        } else {
            text += static_cast<char>(data[index]);
        }
    }
    const std::string shown = tavelle::localizedDiagnostic(text);
    for (const std::string &marker : rewordedMarkers())
        if (text.find(marker) != std::string::npos)
            return 0;
    if (shown != text)
        std::abort();
    return 0;
}
