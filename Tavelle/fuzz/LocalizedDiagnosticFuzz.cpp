// Feeds localizedDiagnostic texts made of the message table's own pieces and raw bytes, so that
// matches, near misses and nested messages are all reached. With no translation installed every
// text must come back exactly as it went in, whatever its bytes.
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
    if (tavelle::localizedDiagnostic(text) != text)
        std::abort();
    return 0;
}
