/*
 * Converts between a grid of cell texts and the tab-separated text of the clipboard. Writing is
 * one pass that quotes a cell only when its text would otherwise be read as structure. Reading is
 * a state machine over grapheme clusters: characters gather in a cell, cells in a row and rows in
 * the result, with one character of lookahead to tell a doubled quotation mark from a closing one.
 */
#include "Tavelle/commands/TabSeparatedText.h"

#include "Tavelle/document/EditorError.h"
#include "ZedarIdev/support/Unicode.h"

#include <optional>

namespace tavelle {

namespace {

bool isLineBreak(std::string_view character) {
    return character == "\n" || character == "\r\n" || character == "\r";
}

} // namespace

std::string tabSeparatedText(const TextGrid &grid) {
    std::string text;
    for (std::size_t r = 0; r < grid.size(); ++r) {
        // Separators go before each row and cell but the first, so empty cells keep their place:
        // a, empty, b gives a, TAB, TAB, b.
        if (r > 0)
            text += "\r\n";
        for (std::size_t c = 0; c < grid[r].size(); ++c) {
            if (c > 0)
                text += '\t';
            const std::string &cell = grid[r][c];
            // Byte tests find the scalars: none of the four is part of a longer UTF-8 sequence.
            if (cell.find_first_of("\t\n\r\"") == std::string::npos) {
                text += cell;
                continue;
            }
            text += '"';
            for (const char byte : cell) {
                if (byte == '"')
                    text += '"';
                text += byte;
            }
            text += '"';
        }
    }
    return text;
}

TextGrid parseTabSeparatedText(std::string_view text) {
    enum class State { fieldStart, plain, quoted, afterQuote };
    State state = State::fieldStart;
    std::string cell;
    std::vector<std::string> row;
    TextGrid rows;
    bool endsWithLineBreak = false;
    const auto endCell = [&] {
        row.push_back(std::move(cell));
        // A moved-from string has an unspecified value, so it is emptied before the next cell
        // gathers in it.
        cell.clear();
    };
    const auto endRow = [&] {
        rows.push_back(std::move(row));
        row.clear();
    };
    zedaridev::GraphemeIterator characters(text);
    std::optional<std::string_view> pending;
    while (true) {
        std::optional<std::string_view> character = pending ? pending : characters.next();
        pending.reset();
        if (!character)
            break;
        endsWithLineBreak = isLineBreak(*character);
        switch (state) {
        case State::quoted:
            if (*character == "\"") {
                std::optional<std::string_view> following = characters.next();
                if (following && *following == "\"") {
                    cell += '"';
                    endsWithLineBreak = false;
                } else {
                    state = State::afterQuote;
                    // The character read ahead belongs to what follows the cell, so the next turn
                    // takes it from here instead of the iterator. With "a""b" and a TAB, the inner
                    // pair adds one mark, the last mark closes the cell, and the TAB then ends it
                    // as a"b.
                    pending = following;
                }
            } else {
                cell += *character;
            }
            break;
        default:
            if (state == State::fieldStart && *character == "\"") {
                state = State::quoted;
            } else if (*character == "\t") {
                endCell();
                state = State::fieldStart;
            } else if (endsWithLineBreak) {
                endCell();
                endRow();
                state = State::fieldStart;
            } else if (state == State::afterQuote) {
                throw EditorError(EditorError::Case::clipboardMalformed);
            } else {
                cell += *character;
                state = State::plain;
            }
            break;
        }
    }
    if (state == State::quoted)
        throw EditorError(EditorError::Case::clipboardMalformed);
    // Ends the last row unless a line break already did. After a TAB the row is not empty, so a
    // final empty cell is kept; a last row of just "" is kept because the text ends in a quotation
    // mark.
    if (!cell.empty() || !row.empty() || rows.empty() || !endsWithLineBreak) {
        endCell();
        endRow();
    }
    return rows;
}

} // namespace tavelle
