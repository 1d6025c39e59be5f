// Feeds FormulaReferences with formula text as a file may hold it: the bytes are read as UTF-16
// code units (lone surrogates included), and an "=" is put in front of every other input so that
// the scanner runs. Every token and every insertion range must lie inside the text, tokens must
// come in order without overlapping, and their cells must be normalised and inside the sheet.
#include "Tavelle/grid/FormulaReferences.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void requireFuzz(bool condition) {
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    using namespace tavelle::FormulaReferences;
    using zedaridev::CellRef;
    QString text;
    if (size % 2 == 1)
        text += u'=';
    for (std::size_t index = 0; index + 1 < size; index += 2)
        text += QChar(static_cast<char16_t>(data[index] | (data[index + 1] << 8)));
    const auto n = static_cast<std::size_t>(text.size());

    std::size_t previousEnd = 0;
    for (const Token &token : tokens(text)) {
        requireFuzz(token.range.length > 0 && token.range.location >= previousEnd
                    && token.range.location <= n && token.range.length <= n - token.range.location);
        previousEnd = token.range.location + token.range.length;
        const auto &cells = token.cells;
        requireFuzz(!cells.sheet && 1 <= cells.minRow && cells.minRow <= cells.maxRow
                    && cells.maxRow <= CellRef::rowLimit && 1 <= cells.minColumn
                    && cells.minColumn <= cells.maxColumn
                    && cells.maxColumn <= CellRef::columnLimit);
        // A corner written back with its markers must read as the same reference.
        const std::string corner = cellText({cells.minRow, cells.minColumn}, token.start);
        const auto again = tokens(QString::fromStdString("=" + corner));
        requireFuzz(again.size() == 1 && again[0].cells.minRow == cells.minRow
                    && again[0].cells.minColumn == cells.minColumn
                    && again[0].start == token.start);
    }
    // Selections taken from the input's first bytes, and every caret of a short text.
    const std::size_t location = size > 0 ? data[0] % (n + 2) : 0;
    const std::size_t length = size > 1 ? data[1] % (n + 2) : 0;
    if (const auto range = insertionRange(text, location, length))
        requireFuzz(range->location >= 1 && range->location <= n
                    && range->length <= n - range->location);
    if (n <= 64) {
        for (std::size_t caret = 0; caret <= n + 1; ++caret) {
            if (const auto range = insertionRange(text, caret, 0))
                requireFuzz(range->location <= caret && range->location + range->length >= caret
                            && range->location + range->length <= n);
        }
    }
    return 0;
}
