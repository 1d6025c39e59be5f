/*
 * Turns formula text into an immutable expression tree by recursive descent. Text loses its stored
 * prefix, is split into tokens in a buffer reused by the thread, and is then read by one pass of
 * the parser. That pass goes from operators through signs and ranges down to single operands,
 * moving the token texts into the nodes it builds. Constants, references and ranges pass through a
 * small per-thread table, so repeated ones share a node. Grammar faults are thrown with a token
 * index, and the keeping variant turns them into a node that holds the text.
 */
#include "ZedarIdev/formula/FormulaParser.h"

#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/formula/FormulaFunctionNames.h"
#include "ZedarIdev/formula/detail/FormulaTokenBuffer.h"
#include "ZedarIdev/support/Unicode.h"

#include <array>
#include <functional>
#include <string_view>

namespace zedaridev {

using Token = FormulaParser::Token;
using TokenKind = FormulaParser::Token::Kind;

namespace {

struct InfixOperator {
    FormulaOp op;
    // Higher binds tighter. operatorLevel reads the right operand with this value plus one, so
    // operators of equal precedence group from the left: 2^3^2 is (2^3)^2.
    int precedence;
};

// Lies above power and below the signs: 2^3% is 2^(3%), while -5% is (-5)%, because the operand of
// a sign stops before the percent.
constexpr int percentPrecedence = 60;
// The minimum for the operand of a leading sign. Only the reference operators at 80 reach it, so
// -A1 B1 negates the intersection, but -2^2 is (-2)^2.
constexpr int prefixPrecedence = 70;

// The infix or postfix operator an `op` token stands for; none for any other text.
std::optional<InfixOperator> infixOperator(std::string_view text) {
    if (text.size() == 1) {
        switch (text[0]) {
        case '=':
            return InfixOperator{FormulaOp::equal, 10};
        case '<':
            return InfixOperator{FormulaOp::less, 10};
        case '>':
            return InfixOperator{FormulaOp::greater, 10};
        case '&':
            return InfixOperator{FormulaOp::concat, 20};
        case '+':
            return InfixOperator{FormulaOp::add, 30};
        case '-':
            return InfixOperator{FormulaOp::subtract, 30};
        case '*':
            return InfixOperator{FormulaOp::multiply, 40};
        case '/':
            return InfixOperator{FormulaOp::divide, 40};
        case '^':
            return InfixOperator{FormulaOp::power, 50};
        case '%':
            return InfixOperator{FormulaOp::percent, percentPrecedence};
        // Both spellings of intersection are accepted here whatever the dialect; this function
        // sees only the token's text.
        case ' ':
        case '!':
            return InfixOperator{FormulaOp::intersect, 80};
        case '~':
            return InfixOperator{FormulaOp::union_, 80};
        default:
            return std::nullopt;
        }
    }
    if (text == "<>")
        return InfixOperator{FormulaOp::notEqual, 10};
    if (text == "<=")
        return InfixOperator{FormulaOp::lessOrEqual, 10};
    if (text == ">=")
        return InfixOperator{FormulaOp::greaterOrEqual, 10};
    // operatorLevel takes an empty result as the end of the expression and leaves the token unread
    // for its caller.
    return std::nullopt;
}

std::string nestingDetail() {
    return "formula nests deeper than " + std::to_string(FormulaParser::maxDepth) + " levels";
}

// These are the kinds withSheet can rebuild with another sheet. A kind added here needs its own
// case there, or it would be rebuilt as a row.
bool isReferenceEnd(const FormulaExpr &e) {
    const FormulaExpr::Kind k = e.kind();
    return k == FormulaExpr::Kind::ref || k == FormulaExpr::Kind::column
           || k == FormulaExpr::Kind::row;
}

// The test for exactly one argument is what lets inheritSheet take the front argument without a
// further check.
bool isSpillCall(const FormulaExpr &e) {
    return e.kind() == FormulaExpr::Kind::call && e.textValue() == "_xlfn.ANCHORARRAY"
           && e.arguments().size() == 1;
}

// Formulas filled down a column repeat the same constants in every row (the 3 of LEFT(C1,3), a
// "-" put between pieces) and the same absolute references and ranges (Lookup!$A$1:$C$1000), and
// one formula often names a cell twice (LEFT(C1,3)&LEN(C1)). A tree is immutable, so the parser
// hands out the node it made lately for the same constant, reference or range rather than a new
// one each time: a sheet's trees take less memory, and the evaluator finds those nodes already in
// the cache. Nodes with equal fields (a Decimal has one encoding per value) cannot be told apart
// in any other way, so only the allocation changes. Each thread keeps its own few nodes, one per
// slot of a small table indexed by the node's hash; a long text is not kept, so the table stays
// small.
class RecentLeaves {
public:
    FormulaExpr number(const Decimal &value) {
        FormulaExpr &kept = m_numbers[slotOf(value.hash())];
        // The kind is tested first, so the value is read only from a number node. A slot holding
        // anything else is overwritten, which does not affect trees that already use the old node.
        if (kept.kind() != FormulaExpr::Kind::number || !(kept.numberValue() == value))
            kept = FormulaExpr::number(value);
        return kept;
    }

    FormulaExpr string(std::string &&text) {
        if (text.size() > longestKeptText)
            return FormulaExpr::string(std::move(text));
        // The hash must be taken before the text is moved into a new node. A text of 32 bytes is
        // still kept; one of 33 has already returned above.
        FormulaExpr &kept = m_strings[slotOf(std::hash<std::string_view>{}(text))];
        if (kept.kind() != FormulaExpr::Kind::string || kept.textValue() != text)
            kept = FormulaExpr::string(std::move(text));
        return kept;
    }

    FormulaExpr ref(const CellRef &cell, std::optional<std::string> &&sheet, bool absRow,
                    bool absCol) {
        // The hash only picks the slot. The comparison below checks cell, sheet and both "$"
        // flags, so two references that collide replace each other and are never confused.
        std::size_t hash = std::hash<CellRef>{}(cell) ^ (absRow ? 1u : 0u) ^ (absCol ? 2u : 0u);
        if (sheet)
            hash ^= std::hash<std::string_view>{}(*sheet);
        FormulaExpr &kept = m_references[slotOf(hash)];
        if (kept.kind() != FormulaExpr::Kind::ref || !(kept.cell() == cell)
            || kept.absRow() != absRow || kept.absCol() != absCol || kept.sheet() != sheet)
            kept = FormulaExpr::ref(cell, std::move(sheet), absRow, absCol);
        return kept;
    }

    // A range between two cells met lately (Lookup!$A$1:$C$1000 down a column) is one node too;
    // its ends come from the table above, so equal ends are the same nodes.
    FormulaExpr range(FormulaExpr &&left, FormulaExpr &&right) {
        if (left.kind() != FormulaExpr::Kind::ref || right.kind() != FormulaExpr::Kind::ref)
            return FormulaExpr::range(std::move(left), std::move(right));
        const std::hash<CellRef> hashCell;
        // Only the cells enter the hash, so the same range on two sheets competes for one slot.
        // The ends are then compared by node identity, which is cheap; if an end was replaced in
        // its table meanwhile, a new range node is simply made.
        FormulaExpr &kept = m_ranges[slotOf(hashCell(left.cell()) * 31 + hashCell(right.cell()))];
        if (kept.kind() != FormulaExpr::Kind::range || !kept.left().isSameNode(left)
            || !kept.right().isSameNode(right))
            kept = FormulaExpr::range(std::move(left), std::move(right));
        return kept;
    }

private:
    static constexpr std::size_t slotBits = 6;
    static constexpr std::size_t longestKeptText = 32;

    static std::size_t slotOf(std::size_t hash) noexcept {
        // Multiplying lets the low bits of the hash reach the top of the product, and the shift by
        // 58 keeps the top 6 bits, giving an index from 0 to 63, always within the arrays of 64.
        return static_cast<std::size_t>((hash * 0x9E3779B97F4A7C15ull) >> (64 - slotBits));
    }

    std::array<FormulaExpr, std::size_t{1} << slotBits> m_numbers;
    std::array<FormulaExpr, std::size_t{1} << slotBits> m_strings;
    std::array<FormulaExpr, std::size_t{1} << slotBits> m_references;
    std::array<FormulaExpr, std::size_t{1} << slotBits> m_ranges;
};

// Lives as long as the thread and is not cleared between formulas, which is how rows parsed one
// after another share nodes. It keeps up to 256 nodes alive, 64 in each of four arrays.
thread_local RecentLeaves recentLeaves;

// Call only for a ref, column or row: anything else would fall into the default branch and be read
// as a row.
FormulaExpr withSheet(const FormulaExpr &e, std::string sheet) {
    switch (e.kind()) {
    case FormulaExpr::Kind::ref:
        return recentLeaves.ref(e.cell(), std::move(sheet), e.absRow(), e.absCol());
    case FormulaExpr::Kind::column:
        return FormulaExpr::column(e.index(), std::move(sheet), e.abs());
    default:
        return FormulaExpr::row(e.index(), std::move(sheet), e.abs());
    }
}

// The right end of a range takes the sheet of its left end when it names none (Sheet1!A1:B2 is
// on Sheet1 at both ends), also through the spill form A1#.
FormulaExpr inheritSheet(const std::optional<std::string> &sheet, const FormulaExpr &right) {
    if (isReferenceEnd(right)) {
        if (sheet && !right.sheet())
            return withSheet(right, *sheet);
        return right;
    }
    // For Sheet1!A1:B2# the right end is a call around B2, so the call is rebuilt around
    // Sheet1!B2. A right end that names its own sheet keeps it.
    if (isSpillCall(right))
        return FormulaExpr::call(right.textValue(),
                                 {inheritSheet(sheet, right.arguments().front())});
    return right;
}

// Good for one pass over the tokens, since reading an operand empties its token. Each method
// starts at m_pos and leaves it on the first token it did not use.
class Parser {
public:
    Parser(std::vector<Token> &tokens, SheetFormat dialect)
        : m_tokens(tokens)
        , m_ods(dialect == SheetFormat::ods)
        , m_dialect(dialect) {}

    FormulaExpr formula() {
        checkParentheses();
        FormulaExpr e = operatorLevel(0);
        // Catches what the operator loop stopped at, such as the ")" of "1)", reported as token 1.
        if (m_pos < m_tokens.size() && m_tokens[m_pos].kind != TokenKind::end)
            fail(m_pos, "unexpected token after expression");
        // A long chain such as 1+1+1+... is built by a loop and hardly nests, yet each operator
        // makes the tree one level taller. The depth counter does not see this, so the height is
        // checked on the finished tree.
        if (e.height() > FormulaExpr::maxParsedHeight)
            fail(0, "formula nests deeper than " + std::to_string(FormulaExpr::maxParsedHeight)
                        + " operations");
        return e;
    }

private:
    [[noreturn]] static void fail(std::size_t offset, std::string detail) {
        throw SheetError::formulaSyntax(static_cast<std::int64_t>(offset), std::move(detail));
    }

    // Counts one level of nesting for as long as it lives.
    struct Level {
        explicit Level(Parser &parser)
            : m_parser(parser) {
            if (++m_parser.m_depth > FormulaParser::maxDepth) {
                // A constructor that throws gets no destructor call, so the count is taken back by
                // hand. The outermost operatorLevel uses one level itself: 63 pairs of parentheses
                // around a number still read, and a 64th is refused here.
                --m_parser.m_depth;
                fail(m_parser.m_pos, nestingDetail());
            }
        }
        ~Level() { --m_parser.m_depth; }
        Level(const Level &) = delete;
        Level &operator=(const Level &) = delete;
        Parser &m_parser;
    };

    // Marks the elements being read as inside an array constant.
    struct ArrayScope {
        explicit ArrayScope(Parser &parser)
            : m_parser(parser) {
            ++m_parser.m_arrayDepth;
        }
        ~ArrayScope() { --m_parser.m_arrayDepth; }
        ArrayScope(const ArrayScope &) = delete;
        ArrayScope &operator=(const ArrayScope &) = delete;
        Parser &m_parser;
    };

    // False past the last token, so callers may test a kind without checking the position first.
    bool atKind(TokenKind kind) const noexcept {
        return m_pos < m_tokens.size() && m_tokens[m_pos].kind == kind;
    }
    bool atOp(char c) const noexcept {
        return atKind(TokenKind::op) && m_tokens[m_pos].text.size() == 1
               && m_tokens[m_pos].text[0] == c;
    }

    // Refuses text with more than 64 parentheses open at once before any recursion starts,
    // counting those of calls too. A ")" with no partner is passed over here and left for the
    // grammar to report with its position.
    void checkParentheses() const {
        int open = 0;
        for (const Token &t : m_tokens) {
            if (t.kind == TokenKind::lparen) {
                if (++open > FormulaParser::maxDepth)
                    fail(0, nestingDetail());
            } else if (t.kind == TokenKind::rparen && open > 0) {
                --open;
            }
        }
    }

    // Precedence climbing: takes an operand, then every operator that binds at least as tightly as
    // minimum. In 1+2*3-4 the "+" reads its right side with minimum 31, which takes 2*3 but stops
    // at "-" (30); the loop here then subtracts 4 from the sum.
    FormulaExpr operatorLevel(int minimum) {
        const Level level(*this);
        FormulaExpr left = unaryLevel();
        while (atKind(TokenKind::op)) {
            const std::optional<InfixOperator> infix = infixOperator(m_tokens[m_pos].text);
            if (!infix)
                break;
            if (infix->op == FormulaOp::percent) {
                // Percent follows its operand, so nothing is read to its right. The right side of
                // an intersection has minimum 81 and leaves the percent to the outer loop, so A1
                // B1% is the percent of the whole intersection.
                if (minimum > percentPrecedence)
                    break;
                ++m_pos;
                left = FormulaExpr::unary(FormulaOp::percent, std::move(left));
                continue;
            }
            if (infix->precedence < minimum)
                break;
            ++m_pos;
            FormulaExpr right = operatorLevel(infix->precedence + 1);
            left = FormulaExpr::binary(infix->op, std::move(left), std::move(right));
        }
        return left;
    }

    FormulaExpr unaryLevel() {
        if (atOp('-')) {
            ++m_pos;
            // The recursion goes through operatorLevel, so a run of signs such as ----1 uses one
            // nesting level each and cannot recurse without limit.
            return FormulaExpr::unary(FormulaOp::negate, operatorLevel(prefixPrecedence));
        }
        if (atOp('+')) {
            ++m_pos;
            return FormulaExpr::unary(FormulaOp::plus, operatorLevel(prefixPrecedence));
        }
        return rangeLevel();
    }

    // Ranges bind tighter than signs and all operators. An end is any primary, such as a call or a
    // parenthesised expression, but not a signed one: A1:-B2 is refused at the "-".
    FormulaExpr rangeLevel() {
        FormulaExpr left = primary();
        while (atKind(TokenKind::colon)) {
            ++m_pos;
            FormulaExpr right = primary();
            // Must run before the next line, which moves left away together with its sheet.
            FormulaExpr inherited = inheritSheet(left.referenceSheet(), right);
            left = recentLeaves.range(std::move(left), std::move(inherited));
        }
        return left;
    }

    static std::optional<std::string> sheetOf(const Token &t) { return t.sheet; }

    FormulaExpr primary() {
        if (m_pos >= m_tokens.size())
            fail(m_pos, "unexpected token");
        Token &t = m_tokens[m_pos];
        switch (t.kind) {
        case TokenKind::number:
            ++m_pos;
            return recentLeaves.number(t.number);
        case TokenKind::string:
            ++m_pos;
            return recentLeaves.string(std::move(t.text));
        case TokenKind::error:
            ++m_pos;
            return FormulaExpr::error(std::move(t.text), std::move(t.sheet));
        case TokenKind::ref: {
            ++m_pos;
            FormulaExpr ref = recentLeaves.ref(t.cell, std::move(t.sheet), t.absRow, t.absCol);
            if (atKind(TokenKind::spill)) {
                // Stored as a call, whose argument nests one level deeper: a spill at the
                // limit would be written as text that no longer reads back.
                const Level stored(*this);
                ++m_pos;
                return FormulaExpr::call("_xlfn.ANCHORARRAY", {std::move(ref)});
            }
            return ref;
        }
        case TokenKind::column:
            ++m_pos;
            // A column token carries its "$" in absRow, as a row token does; absCol belongs to
            // cell references only.
            return FormulaExpr::column(t.cell.column, std::move(t.sheet), t.absRow);
        case TokenKind::row:
            ++m_pos;
            return FormulaExpr::row(t.cell.row, std::move(t.sheet), t.absRow);
        case TokenKind::name: {
            ++m_pos;
            // A name with a sheet is never a boolean, so Sheet1!TRUE stays a name. The length test
            // spares long names the upper-casing, as they cannot match either word.
            if (!t.sheet && t.text.size() <= 16) {
                const std::string upper = upperCased(t.text);
                if (upper == "TRUE")
                    return FormulaExpr::boolean(true);
                if (upper == "FALSE")
                    return FormulaExpr::boolean(false);
            }
            return FormulaExpr::name(std::move(t.text), std::move(t.sheet));
        }
        case TokenKind::function:
            return call();
        case TokenKind::lparen: {
            ++m_pos;
            FormulaExpr e = operatorLevel(0);
            // Outside OpenDocument a separator within plain parentheses is a union: (A1,B2,C3)
            // becomes the union of A1 and B2, joined with C3. In a call the separators divide
            // arguments, so a union passed as one argument needs its own parentheses. The
            // parentheses themselves leave no node.
            while (!m_ods && atKind(TokenKind::separator)) {
                ++m_pos;
                FormulaExpr r = operatorLevel(0);
                e = FormulaExpr::binary(FormulaOp::union_, std::move(e), std::move(r));
            }
            if (!atKind(TokenKind::rparen))
                fail(m_pos, "expected )");
            ++m_pos;
            return e;
        }
        case TokenKind::lbrace:
            return arrayConstant();
        default:
            fail(m_pos, "unexpected token");
        }
    }

    FormulaExpr call() {
        // Stays valid while the arguments are read, since the token list does not change size and
        // the text of a function token is not moved out.
        const std::string &written = m_tokens[m_pos].text;
        ++m_pos;
        if (!atKind(TokenKind::lparen))
            fail(m_pos, "expected ( after " + written);
        ++m_pos;
        std::vector<FormulaExpr> arguments;
        if (atKind(TokenKind::rparen)) {
            ++m_pos;
        } else {
            while (true) {
                // An empty place counts as an argument: F(1,) has two, the second missing, and
                // F(,) has two missing ones. F() was handled above and has none.
                if (atKind(TokenKind::separator) || atKind(TokenKind::rparen))
                    arguments.push_back(FormulaExpr::missing());
                else
                    arguments.push_back(operatorLevel(0));
                if (atKind(TokenKind::separator)) {
                    ++m_pos;
                    continue;
                }
                if (atKind(TokenKind::rparen)) {
                    ++m_pos;
                    break;
                }
                fail(m_pos, "expected ) in call to " + written);
            }
        }
        return FormulaExpr::call(FormulaFunctionNames::canonicalName(written, m_dialect),
                                 std::move(arguments));
    }

    static bool isArrayLiteral(const FormulaExpr &e) {
        switch (e.kind()) {
        case FormulaExpr::Kind::number:
        case FormulaExpr::Kind::string:
        case FormulaExpr::Kind::boolean:
        case FormulaExpr::Kind::error:
            return true;
        case FormulaExpr::Kind::unary:
            // The minus is a token of its own, so -1 arrives as a negation around the number 1. A
            // plus sign, a double minus or a negated text is refused.
            return e.op() == FormulaOp::negate && e.operand().kind() == FormulaExpr::Kind::number;
        default:
            return false;
        }
    }

    FormulaExpr arrayConstant() {
        // Braces inside braces count as a nesting level, so that "{{{{..." cannot recurse without
        // bound; an array constant elsewhere nests no deeper than a number in its place.
        std::optional<Level> level;
        // Has to be tested before ArrayScope raises the count, or the outermost brace would use up
        // a level too.
        if (m_arrayDepth > 0)
            level.emplace(*this);
        const ArrayScope scope(*this);
        ++m_pos;
        // Starts with one open row, and each row separator opens another: {1,2;3,4} gives the rows
        // 1,2 and 3,4.
        std::vector<FormulaExpr::Row> rows(1);
        while (true) {
            if (m_pos >= m_tokens.size() || m_tokens[m_pos].kind == TokenKind::end)
                fail(m_pos, "unterminated array constant");
            switch (m_tokens[m_pos].kind) {
            case TokenKind::rbrace:
                ++m_pos;
                return FormulaExpr::array(std::move(rows));
            case TokenKind::separator:
                ++m_pos;
                break;
            case TokenKind::rowSeparator:
                ++m_pos;
                rows.emplace_back();
                break;
            default: {
                // Reads a sign and an operand but no infix operator. References, calls and inner
                // arrays are parsed as well, then refused by the literal test.
                FormulaExpr element = unaryLevel();
                if (!isArrayLiteral(element))
                    fail(m_pos, "array constants may only hold literals");
                rows.back().push_back(std::move(element));
                break;
            }
            }
        }
    }

    std::vector<Token> &m_tokens; // payloads are moved out as they are consumed
    bool m_ods;
    SheetFormat m_dialect;
    // Index of the next unread token, which is also the position that grammar faults report.
    std::size_t m_pos = 0;
    int m_depth = 0;
    // Number of array constants being read at this point; above zero, a further brace costs a
    // nesting level.
    int m_arrayDepth = 0;
};

} // namespace

// Returns a view into the caller's text, which must outlive it. At most one named prefix is
// removed, matched in exact letter case, and then every leading "=": in OpenDocument "of:==A1" and
// "=A1" both give "A1".
std::string_view FormulaParser::stripFormulaPrefix(std::string_view text,
                                                   SheetFormat dialect) noexcept {
    if (dialect == SheetFormat::ods) {
        for (std::string_view prefix : {"of:=", "oooc:=", "msoxl:="}) {
            if (text.substr(0, prefix.size()) == prefix) {
                text.remove_prefix(prefix.size());
                break;
            }
        }
    }
    while (!text.empty() && text.front() == '=')
        text.remove_prefix(1);
    return text;
}

FormulaExpr FormulaParser::parse(std::string_view text, SheetFormat dialect) {
    const std::string_view body = stripFormulaPrefix(text, dialect);
    detail::FormulaTokenBuffer &buffer = detail::FormulaTokenBuffer::forThisThread();
    // Empties the buffer for the next parse on this thread, also when this one fails.
    struct Release {
        detail::FormulaTokenBuffer &buffer;
        ~Release() { buffer.release(); }
    } release{buffer};
    // The release guard must already exist here, because the tokenizer may throw with the buffer
    // half filled. The buffer belongs to the thread, so nothing called from here on may parse
    // another formula on the same thread.
    detail::tokenizeInto(body, dialect, buffer);
    return Parser(buffer.tokens, dialect).formula();
}

FormulaExpr FormulaParser::parseOrKeep(std::string_view text, SheetFormat dialect) {
    try {
        return parse(text, dialect);
    } catch (const SheetError &) {
        // The text is stripped again from the caller's own copy, since the failed parse may
        // already have moved parts of the tokens away. The dialect goes with it, as the kept text
        // has meaning only in that dialect.
        return FormulaExpr::unparsed(std::string(stripFormulaPrefix(text, dialect)), dialect);
    }
}

FormulaExpr parseFormulaOrKeep(std::string_view text, SheetFormat dialect) {
    return FormulaParser::parseOrKeep(text, dialect);
}

} // namespace zedaridev
