#pragma once

#include "ZedarIdev/cells/CellRef.h"
#include "ZedarIdev/codec/SheetFormat.h"
#include "ZedarIdev/formula/FormulaExpr.h"
#include "ZedarIdev/support/Decimal.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zedaridev {

/// Reads formula text of the XLSX dialect (`SheetFormat::ods` selects OpenDocument instead) into a
/// `FormulaExpr`.
///
/// `parse` is strict and throws `SheetError::formulaSyntax` with the position of the fault: a
/// character index (user-perceived characters) for a lexical fault, a token index for a grammar
/// fault. `parseOrKeep` never throws: text it cannot read comes back as an `unparsed` node, so a
/// formula written with syntax this grammar lacks survives a read and a write.
///
/// Work is linear in the length of the text. Parentheses and operators nest at most 64 deep, a
/// formula holds at most `maxTokens` tokens and its tree at most `FormulaExpr::maxParsedHeight`
/// levels; anything beyond is refused (and kept `unparsed` by `parseOrKeep`). References that span
/// several sheets (Jan:Mar!A1) are refused too, so they are kept as text rather than misread.
/// Parsing shares no state between threads (each reuses its own token lists): any number of
/// threads may parse at once.
class FormulaParser {
public:
    /// One lexical unit of formula text.
    struct Token {
        enum class Kind : std::uint8_t {
            number,
            string,
            error,
            ref,
            column,
            row,
            name,
            function,
            op,
            lparen,
            rparen,
            lbrace,
            rbrace,
            colon,
            separator,
            rowSeparator,
            spill,
            end,
        };

        Token() noexcept
            : number() {}

        Kind kind = Kind::end;
        bool absRow = false; // ref; the "$" of a column or row token
        bool absCol = false; // ref
        // A token holds a number or a cell, never both: the two share their storage, and only
        // the one the kind names may be read. Write them with `setNumber` and `setCell`.
        union {
            Decimal number; // number
            CellRef cell; // ref; a column token keeps its number in cell.column, a row in cell.row
        };
        std::string text;                 // string, error, name, function, op
        std::optional<std::string> sheet; // ref, column, row, name

        void setNumber(const Decimal &value) noexcept { std::construct_at(&number, value); }
        void setCell(const CellRef &value) noexcept { std::construct_at(&cell, value); }

        static Token simple(Kind kind) {
            Token t;
            t.kind = kind;
            return t;
        }

        friend bool operator==(const Token &a, const Token &b) noexcept;
    };

    /// Nesting limit of parentheses and operators.
    static constexpr int maxDepth = 64;
    /// Most tokens a formula may hold.
    static constexpr std::size_t maxTokens = 100'000;

    /// The tokens of prefix-stripped formula text; throws `SheetError::formulaSyntax` at the first
    /// malformed spot, with its character position.
    static std::vector<Token> tokenize(std::string_view text, SheetFormat dialect);

    /// The tree of a formula; throws `SheetError::formulaSyntax`.
    static FormulaExpr parse(std::string_view text, SheetFormat dialect);

    /// The tree of a formula, or an `unparsed` node holding the prefix-stripped text.
    static FormulaExpr parseOrKeep(std::string_view text, SheetFormat dialect);

    /// The text without its stored prefix: in OpenDocument one of "of:=", "oooc:=" or "msoxl:=",
    /// then in every dialect all leading "=".
    static std::string_view stripFormulaPrefix(std::string_view text, SheetFormat dialect) noexcept;
};

/// The same as `FormulaParser::parseOrKeep`; the entry the worksheet readers call.
FormulaExpr parseFormulaOrKeep(std::string_view text, SheetFormat dialect);

/// True when `text` begins with `prefix`, compared character by character (user-perceived
/// characters); true for an empty prefix.
bool substringHasPrefix(std::string_view text, std::string_view prefix);

} // namespace zedaridev
