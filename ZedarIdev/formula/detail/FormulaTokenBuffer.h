#pragma once

#include "ZedarIdev/formula/FormulaParser.h"

#include <cstddef>
#include <string_view>
#include <vector>

namespace zedaridev::detail {

/// The lists a parse tokenizes into. Each thread keeps one and reuses it, so parsing a formula
/// allocates no token list; a list grown by a very long formula is given back afterwards.
struct FormulaTokenBuffer {
    std::vector<FormulaParser::Token> tokens;
    std::vector<std::size_t> openParens; // indexes of the "(" tokens not yet closed

    /// The calling thread's buffer.
    static FormulaTokenBuffer &forThisThread();
    /// Empties both lists, and frees them when they grew past what ordinary formulas need.
    void release() noexcept;
};

/// Tokenizes prefix-stripped formula text into `buffer.tokens` (emptied first); throws
/// `SheetError::formulaSyntax` as `FormulaParser::tokenize` does.
void tokenizeInto(std::string_view text, SheetFormat dialect, FormulaTokenBuffer &buffer);

} // namespace zedaridev::detail
