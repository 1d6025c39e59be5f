/*
 * Turns formula text into a flat list of tokens in one pass from left to right, for the XLSX and
 * OpenDocument dialects. The main loop looks at one character, and the scanner chosen for it
 * appends tokens and moves the shared position past what it read. Where a character has several
 * meanings, such as a space, a digit or a column letter, the choice rests on the tokens already
 * appended and on a look ahead that moves nothing. Text that cannot be read ends the pass with a
 * syntax error carrying the offset. The tokens go into a buffer the caller supplies, which may be
 * reused from one formula to the next.
 */
#include "ZedarIdev/cells/CellRef.h"
#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/formula/FormulaFunctionNames.h"
#include "ZedarIdev/formula/FormulaParser.h"
#include "ZedarIdev/formula/detail/FormulaCharacters.h"
#include "ZedarIdev/formula/detail/FormulaTokenBuffer.h"

#include <algorithm>
#include <array>
#include <limits>

namespace zedaridev {

using Token = FormulaParser::Token;
using TokenKind = FormulaParser::Token::Kind;

// Compares just the fields that the token's kind fills in. A whole column or whole row keeps its
// single "$" marker in absRow, so absCol counts for cells alone. Kinds without a payload, such as
// parentheses, are equal as soon as the kinds match.
bool operator==(const Token &a, const Token &b) noexcept {
    if (a.kind != b.kind)
        return false;
    switch (a.kind) {
    case TokenKind::number:
        return a.number == b.number;
    case TokenKind::string:
    case TokenKind::function:
    case TokenKind::op:
        return a.text == b.text;
    case TokenKind::error:
        return a.text == b.text && a.sheet == b.sheet;
    case TokenKind::ref:
        return a.cell == b.cell && a.sheet == b.sheet && a.absRow == b.absRow
               && a.absCol == b.absCol;
    case TokenKind::column:
        return a.cell.column == b.cell.column && a.sheet == b.sheet && a.absRow == b.absRow;
    case TokenKind::row:
        return a.cell.row == b.cell.row && a.sheet == b.sheet && a.absRow == b.absRow;
    case TokenKind::name:
        return a.text == b.text && a.sheet == b.sheet;
    default:
        return true;
    }
}

namespace {

// Matched in this order and with exact case. No entry is the beginning of another, so the order
// does not affect the result.
constexpr std::array<std::string_view, 10> errorLiterals = {
    "#NULL!", "#DIV/0!", "#VALUE!",       "#REF!",   "#NAME?",
    "#NUM!",  "#N/A",    "#GETTING_DATA", "#SPILL!", "#CALC!"};

// Decimal digits as a positive 64-bit integer; none for other digits, overflow or zero.
std::optional<std::int64_t> positiveInteger(std::string_view digits) {
    std::int64_t value = 0;
    if (digits.empty())
        return std::nullopt;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        // Both steps are checked, so 9223372036854775807 is accepted while a last digit of 8
        // overflows in the addition and gives none.
        if (__builtin_mul_overflow(value, 10, &value)
            || __builtin_add_overflow(value, c - '0', &value))
            return std::nullopt;
    }
    // Rows count from 1. Leading zeros are harmless (007 is 7), but 0 or 000 ends here.
    if (value < 1)
        return std::nullopt;
    return value;
}

// The column number of one to three ASCII letters of either case (A is 1, ZZZ is 18,278); the
// scan has checked them already, so no validation is repeated here.
std::int64_t letterColumn(std::string_view letters) noexcept {
    return CellRef::leadingColumn(letters, /*anyCase=*/true).column;
}

// One pass over one text. It fills vectors owned by the buffer, which must therefore outlive it. A
// scanner that returns false has appended nothing and left m_pos alone, so the next one can try
// from the same place.
class Tokenizer {
public:
    Tokenizer(std::string_view text, SheetFormat dialect, detail::FormulaTokenBuffer &buffer)
        : m_chars(text)
        , m_ods(dialect == SheetFormat::ods)
        , m_tokens(buffer.tokens)
        , m_openParens(buffer.openParens) {
        // A reused buffer may still hold the tokens of an earlier formula, even of one that failed
        // halfway. Clearing drops them but keeps the memory.
        m_tokens.clear();
        m_openParens.clear();
        // About one token per two characters in typical formulas.
        m_tokens.reserve(std::min<std::size_t>(m_chars.size() / 2 + 2, 1024));
    }

    void run() {
        const std::size_t n = m_chars.size();
        while (m_pos < n) {
            // Tested before each step, so a text that ends exactly on the last allowed token
            // passes, while one more character of any sort fails.
            if (m_tokens.size() >= FormulaParser::maxTokens)
                fail(m_pos, "formula has more than " + std::to_string(FormulaParser::maxTokens)
                                + " tokens");
            // Each step either moves m_pos forward or throws; a new branch must do the same or
            // this loop would not end.
            step();
        }
    }

private:
    // The offset counts characters of m_chars, as m_pos does, not bytes of the text.
    [[noreturn]] static void fail(std::size_t offset, std::string detail) {
        throw SheetError::formulaSyntax(static_cast<std::int64_t>(offset), std::move(detail));
    }

    // The scanners look past the last character with this, isRefLetter and isWhiteSpace without
    // testing the range first, so FormulaCharacters has to accept such positions.
    char at(std::size_t i) const noexcept { return m_chars.ascii(i); }
    bool isDigit(std::size_t i) const noexcept { return i < m_chars.size() && m_chars.isDigit(i); }
    bool isLetter(std::size_t i) const noexcept {
        return i < m_chars.size() && m_chars.isLetter(i);
    }
    bool isNameChar(std::size_t i) const noexcept {
        return i < m_chars.size() && m_chars.isNameCharacter(i);
    }
    bool isRefLetter(std::size_t i) const noexcept { return m_chars.isReferenceLetter(i); }

    // Whether the characters from i on spell `ascii`, one character per byte.
    bool startsWith(std::size_t i, std::string_view ascii) const noexcept {
        for (std::size_t k = 0; k < ascii.size(); ++k)
            if (at(i + k) != ascii[k])
                return false;
        return true;
    }

    std::size_t digitRunEnd(std::size_t i) const noexcept {
        while (isDigit(i))
            ++i;
        return i;
    }
    std::size_t nameRunEnd(std::size_t i) const noexcept {
        while (isNameChar(i))
            ++i;
        return i;
    }

    // Appends a token of `kind` in place and returns it for its payload.
    Token &add(TokenKind kind) {
        // The size before the append is the index the new "(" will get, so this has to run before
        // emplace_back.
        if (kind == TokenKind::lparen)
            m_openParens.push_back(m_tokens.size());
        if (kind == TokenKind::rparen) {
            // Remember which "(" this ")" closes, so the intersection test needs no scan back.
            if (m_openParens.empty()) {
                // A ")" without a "(" is not refused at this stage. It clears the match, so that
                // intersectionFollows does not use the one of an earlier ")".
                m_lastCloseMatch = std::nullopt;
            } else {
                m_lastCloseMatch = m_openParens.back();
                m_openParens.pop_back();
            }
        }
        // The returned reference holds only until the next token is appended, since growth may
        // move the vector. Callers fill in the payload at once.
        Token &t = m_tokens.emplace_back();
        t.kind = kind;
        return t;
    }
    void pushSimple(TokenKind kind) { add(kind); }
    void pushOp(std::string_view text) { add(TokenKind::op).text = text; }

    // Counts back from the newest token, 0 being the last one. It answers `end` when there are not
    // that many, so callers need not test for an empty list.
    TokenKind lastKind(std::size_t back = 0) const noexcept {
        return m_tokens.size() > back ? m_tokens[m_tokens.size() - 1 - back].kind : TokenKind::end;
    }

    void step() {
        const std::size_t p = m_pos;
        const char c = at(p);
        if (m_chars.isWhiteSpace(p)) {
            // OpenDocument writes the intersection as "!", so its spaces never become tokens. In
            // XLSX a whole run of white space gives at most one operator: "A1:B2 B1:C3" gets one,
            // "A1 + B1" none, because "+" cannot start a reference.
            const bool intersect = !m_ods && intersectionFollows(p);
            while (m_chars.isWhiteSpace(m_pos))
                ++m_pos;
            if (intersect)
                pushOp(" ");
            return;
        }
        switch (c) {
        case '(':
            return advanceWith(TokenKind::lparen);
        case ')':
            return advanceWith(TokenKind::rparen);
        case '{':
            return advanceWith(TokenKind::lbrace);
        case '}':
            return advanceWith(TokenKind::rbrace);
        case ':':
            return advanceWith(TokenKind::colon);
        case ',':
            return advanceWith(TokenKind::separator);
        case ';':
            // The same character parts arguments in OpenDocument and the rows of an array constant
            // in XLSX.
            return advanceWith(m_ods ? TokenKind::separator : TokenKind::rowSeparator);
        case '|':
            if (m_ods)
                return advanceWith(TokenKind::rowSeparator);
            break;
        case '~':
        case '!':
            // Union and intersection in OpenDocument. In XLSX a "!" is consumed together with its
            // sheet name, so one met here is an unexpected character.
            if (m_ods) {
                pushOp(std::string_view(&c, 1));
                ++m_pos;
                return;
            }
            break;
        case '+':
        case '-':
        case '*':
        case '/':
        case '^':
        case '&':
        case '%':
        case '=':
            pushOp(std::string_view(&c, 1));
            ++m_pos;
            return;
        case '<':
            // The two-character operators must be tried first, or "<=" would come out as "<"
            // followed by "=".
            if (at(p + 1) == '>' || at(p + 1) == '=') {
                const char two[2] = {'<', at(p + 1)};
                pushOp(std::string_view(two, 2));
                m_pos += 2;
            } else {
                pushOp("<");
                ++m_pos;
            }
            return;
        case '>':
            if (at(p + 1) == '=') {
                pushOp(">=");
                m_pos += 2;
            } else {
                pushOp(">");
                ++m_pos;
            }
            return;
        case '"':
            return scanString();
        case '#':
            // Right after a cell token in XLSX the "#" is the spill mark of A1#. In all other
            // cases it has to begin an error literal.
            if (!m_ods && lastKind() == TokenKind::ref)
                return advanceWith(TokenKind::spill);
            return scanErrorLiteral();
        case '[':
            if (m_ods)
                return scanBracketedReference();
            // When this declines, no later test accepts "[" and the step ends in the error at the
            // bottom.
            if (scanTableLocalReference())
                return;
            break;
        case '\'':
            return scanNameOrReference();
        default:
            break;
        }
        // The digit after "." is required, so .6 is a number while a lone "." is an unexpected
        // character.
        if (isDigit(p) || (c == '.' && isDigit(p + 1))) {
            // Digits are tried as a row first, because 1 in 1:3 looks like a number until the text
            // after it is seen. The row scanner consumes nothing when it declines.
            if (!scanRowReference(std::nullopt))
                scanNumber();
            return;
        }
        if (isLetter(p) || c == '_' || c == '\\' || c == '$')
            return scanNameOrReference();
        fail(p, "unexpected character " + std::string(m_chars.slice(p, p + 1)));
    }

    void advanceWith(TokenKind kind) {
        pushSimple(kind);
        ++m_pos;
    }

    // Whether the white space starting at p is the intersection operator: it must stand between
    // something that ends a reference and something that starts one.
    bool intersectionFollows(std::size_t p) const {
        bool afterReference = false;
        switch (lastKind()) {
        case TokenKind::ref:
        case TokenKind::column:
        case TokenKind::row:
        case TokenKind::name:
        case TokenKind::spill:
            afterReference = true;
            break;
        case TokenKind::rparen:
            // The newest token is a ")" here, so m_lastCloseMatch belongs to it. In
            // _xlfn.ANCHORARRAY(A1) B1:B3 the "(" has index 1 and the function before it index 0.
            // The test above zero keeps the index below from wrapping when the formula starts with
            // "(".
            if (m_lastCloseMatch && *m_lastCloseMatch > 0) {
                const Token &before = m_tokens[*m_lastCloseMatch - 1];
                afterReference =
                    before.kind == TokenKind::function
                    && FormulaFunctionNames::canonicalName(before.text, SheetFormat::xlsx)
                           == "_xlfn.ANCHORARRAY";
            }
            break;
        default:
            break;
        }
        if (!afterReference)
            return false;
        std::size_t q = p;
        while (m_chars.isWhiteSpace(q))
            ++q;
        // Trailing white space has nothing to intersect with.
        if (q >= m_chars.size())
            return false;
        const char c = at(q);
        if (isLetter(q) || c == '_' || c == '\\' || c == '$' || c == '\'')
            return true;
        // Digits start a reference only as a row span: "A1:B2 1:3" intersects, while the space in
        // "A1 5" is dropped.
        const std::size_t digitsEnd = digitRunEnd(q);
        return digitsEnd > q && at(digitsEnd) == ':';
    }

    // Copies the text in runs between quotes. For "a""b" the first run gives a, the doubled quote
    // adds one quote and starts a new run after it, and the last run gives b.
    void scanString() {
        std::string text;
        std::size_t i = m_pos + 1;
        std::size_t runStart = i;
        const std::size_t n = m_chars.size();
        while (true) {
            // The end test comes before the character is read. An unclosed string is reported at
            // the end of the text, not at its opening quote.
            if (i >= n)
                fail(n, "unterminated string");
            if (at(i) == '"') {
                text += m_chars.slice(runStart, i);
                if (at(i + 1) == '"') {
                    text += '"';
                    i += 2;
                    runStart = i;
                    continue;
                }
                break;
            }
            ++i;
        }
        Token &t = add(TokenKind::string);
        t.text = std::move(text);
        m_pos = i + 1;
    }

    void scanErrorLiteral() {
        for (std::string_view literal : errorLiterals) {
            if (startsWith(m_pos, literal)) {
                Token &t = add(TokenKind::error);
                t.text = literal;
                // Moving by bytes is right here because startsWith matched one character for each
                // byte.
                m_pos += literal.size();
                return;
            }
        }
        fail(m_pos, "unknown error literal");
    }

    void scanNumber() {
        const std::size_t start = m_pos;
        std::size_t i = digitRunEnd(m_pos);
        bool pointWithoutDigits = false;
        if (at(i) == '.') {
            const std::size_t fractionEnd = digitRunEnd(i + 1);
            pointWithoutDigits = fractionEnd == i + 1;
            i = fractionEnd;
        }
        // The exponent is taken only when a digit follows, directly or after a sign. In 2E+A1 the
        // number is therefore 2, and E is left for the next step.
        if (at(i) == 'e' || at(i) == 'E') {
            if (isDigit(i + 1))
                i = digitRunEnd(i + 1);
            else if ((at(i + 1) == '+' || at(i + 1) == '-') && isDigit(i + 2))
                i = digitRunEnd(i + 2);
        }
        const std::string_view written = m_chars.slice(start, i);
        // "1." reads as 1: drop a point that no digit follows before converting.
        std::string convertible(written);
        if (pointWithoutDigits) {
            // The point need not be the last character: 1.e5 becomes 1e5.
            const std::size_t point = convertible.find('.');
            convertible.erase(point, 1);
        }
        const std::optional<Decimal> value = Decimal::parse(convertible);
        if (!value)
            fail(i, "bad number " + std::string(written));
        Token &t = add(TokenKind::number);
        t.setNumber(*value);
        m_pos = i;
    }

    // The position after a sheet prefix ('My Sheet'! or Data!) starting at k, or k when there is
    // none. The first end of a whole-row or whole-column span looks past it, so that the second
    // end may name its own sheet (Data!A:Other!C).
    std::size_t afterSheetPrefix(std::size_t k) const {
        // A pure look ahead: a result greater than k means that a prefix was found. A doubled
        // quote inside the name is stepped over as a pair, and a closing quote without "!" right
        // after it counts as no prefix.
        if (at(k) == '\'') {
            std::size_t i = k + 1;
            const std::size_t n = m_chars.size();
            while (i < n) {
                if (at(i) == '\'') {
                    if (at(i + 1) != '\'')
                        return at(i + 1) == '!' ? i + 2 : k;
                    ++i;
                }
                ++i;
            }
            return k;
        }
        const std::size_t runEnd = nameRunEnd(k);
        return runEnd > k && at(runEnd) == '!' ? runEnd + 1 : k;
    }

    // A whole-row end such as 3 in 1:3 (with the sheet the caller read, if any).
    bool scanRowReference(const std::optional<std::string> &sheet) {
        // Reads digits as a row only when the surroundings show a span. In 1:3 the 1 qualifies
        // because ":" and a digit follow, and the 3 because a row and a colon are already the last
        // two tokens. In 1+3 neither does, and both become numbers.
        std::size_t i = m_pos;
        bool absolute = false;
        if (at(i) == '$') {
            absolute = true;
            ++i;
        }
        const std::size_t digitsEnd = digitRunEnd(i);
        if (digitsEnd == i)
            return false;
        const std::optional<std::int64_t> value = positiveInteger(m_chars.slice(i, digitsEnd));
        // Zero, an overflowing value or digits of another script are no row; the caller goes on to
        // its next reading.
        if (!value)
            return false;
        // A point or a letter after the digits rules out the second end, so the 3 in 1:3.5 or
        // 1:3e2 is not cut off from the rest.
        const bool secondEnd =
            m_tokens.size() >= 2 && lastKind() == TokenKind::colon && lastKind(1) == TokenKind::row
            && (digitsEnd >= m_chars.size() || (at(digitsEnd) != '.' && !isLetter(digitsEnd)));
        bool firstEnd = false;
        if (!secondEnd && at(digitsEnd) == ':') {
            std::size_t k = afterSheetPrefix(digitsEnd + 1);
            if (at(k) == '$')
                ++k;
            firstEnd = isDigit(k);
        }
        if (!secondEnd && !firstEnd)
            return false;
        Token &t = add(TokenKind::row);
        // A row has no column, so 0 fills the place; comparison of row tokens ignores it.
        t.setCell(CellRef(*value, 0));
        t.sheet = sheet;
        t.absRow = absolute;
        m_pos = digitsEnd;
        return true;
    }

    // A cell such as $B$2, or a whole-column end such as C in A:C.
    bool scanCellOrColumn(const std::optional<std::string> &sheet) {
        // Tries a cell first, then a column, which needs a neighbour on the other side of a ":" to
        // count as one. Anything else is left to be read as a function or a name.
        std::size_t i = m_pos;
        bool absCol = false;
        if (at(i) == '$') {
            absCol = true;
            ++i;
        }
        const std::size_t lettersStart = i;
        // Stops after three letters. In ABCD1 the scan halts before D, which is neither a digit
        // nor ":", so the whole word ends up as a name.
        while (i - lettersStart < 3 && isRefLetter(i))
            ++i;
        const std::size_t lettersEnd = i;
        if (lettersEnd == lettersStart)
            return false;
        const std::string_view letters = m_chars.slice(lettersStart, lettersEnd);
        bool absRow = false;
        if (at(i) == '$') {
            absRow = true;
            ++i;
        }
        const std::size_t digitsStart = i;
        const std::size_t digitsEnd = digitRunEnd(i);
        // Tells whether the word goes on after a possible address. This is what makes LOG10( a
        // function rather than cell LOG10 followed by a parenthesis.
        const auto continues = [this](std::size_t k) {
            return k < m_chars.size() && (isNameChar(k) || at(k) == '(');
        };
        if (digitsEnd > digitsStart) {
            if (continues(digitsEnd))
                return false;
            const std::optional<std::int64_t> row =
                positiveInteger(m_chars.slice(digitsStart, digitsEnd));
            // A0 is no cell and falls through to being a name.
            if (!row)
                return false;
            Token &t = add(TokenKind::ref);
            t.setCell(CellRef(*row, letterColumn(letters)));
            t.sheet = sheet;
            t.absRow = absRow;
            t.absCol = absCol;
            m_pos = digitsEnd;
            return true;
        }
        // A "$" after the letters promises a row number, so without digits this cannot be a column
        // either.
        if (absRow)
            return false;
        bool isColumn = false;
        // The second end of A:C needs no look ahead, since the column and the colon before it
        // settle the matter. The first end has to look past the ":" instead.
        if (m_tokens.size() >= 2 && lastKind() == TokenKind::colon
            && lastKind(1) == TokenKind::column && !continues(lettersEnd)) {
            isColumn = true;
        } else if (at(lettersEnd) == ':') {
            std::size_t k = afterSheetPrefix(lettersEnd + 1);
            if (at(k) == '$')
                ++k;
            const std::size_t secondStart = k;
            while (k - secondStart < 3 && isRefLetter(k))
                ++k;
            // The second end must be a column too: letters followed by "$" and digits (E$3) are
            // a cell, and a column range to a cell (or to the call E$3# makes) could not be
            // written back as one. Letters followed by "(" are a function (C:JIS(A1)), whose
            // name may print longer than three letters.
            isColumn = k > secondStart && !isDigit(k) && !isNameChar(k) && at(k) != '('
                       && !(at(k) == '$' && isDigit(k + 1));
        }
        if (!isColumn)
            return false;
        Token &t = add(TokenKind::column);
        t.setCell(CellRef(0, letterColumn(letters)));
        t.sheet = sheet;
        // The column's "$" goes into absRow, the one marker field used for whole columns and whole
        // rows alike.
        t.absRow = absCol;
        m_pos = lettersEnd;
        return true;
    }

    // True when the name-character run [from, to) is a cell address such as A1: then A1:Sheet2!B2
    // is a range from A1, not a span of sheets starting at a sheet called A1 (which would need
    // quotes).
    bool readsAsCell(std::size_t from, std::size_t to) const {
        // A run passes with one to three letters, then at least one plain digit, and nothing more:
        // A1 does, Jan does not for want of digits.
        std::size_t i = from;
        while (i < to && i - from < 3 && isRefLetter(i))
            ++i;
        const std::size_t lettersEnd = i;
        while (i < to && at(i) >= '0' && at(i) <= '9')
            ++i;
        return i == to && lettersEnd > from && i > lettersEnd;
    }

    // Reads an optional sheet prefix first and moves m_pos past it, then tries the readings from
    // the narrowest to the widest: row, cell or column, deleted reference, function, name. The
    // order matters, because a name would also accept the characters of A1.
    void scanNameOrReference() {
        const std::size_t s = m_pos;
        std::optional<std::string> sheet;
        if (at(s) == '\'') {
            std::string name;
            std::size_t i = s + 1;
            std::size_t runStart = i;
            const std::size_t n = m_chars.size();
            bool closed = false;
            while (i < n) {
                if (at(i) == '\'') {
                    name += m_chars.slice(runStart, i);
                    if (at(i + 1) == '\'') {
                        name += '\'';
                        i += 2;
                        runStart = i;
                        continue;
                    }
                    closed = true;
                    break;
                }
                ++i;
            }
            const std::size_t after = closed ? i + 1 : n;
            // An unclosed quote is reported at the end of the text, and a missing "!" at the place
            // where it was expected.
            if (!closed || at(after) != '!')
                fail(after, "quoted sheet name must be followed by !");
            // Sheet names cannot hold ":", so a quoted prefix with one names a span of sheets.
            if (name.find(':') != std::string::npos)
                fail(s, "references to a span of sheets are not supported");
            sheet = std::move(name);
            m_pos = after + 1;
        } else {
            const std::size_t runEnd = nameRunEnd(s);
            if (runEnd > s && at(runEnd) == '!') {
                sheet = std::string(m_chars.slice(s, runEnd));
                m_pos = runEnd + 1;
            } else if (runEnd > s && at(runEnd) == ':' && !readsAsCell(s, runEnd)
                       && afterSheetPrefix(runEnd + 1) > runEnd + 1) {
                // Jan:Mar!A1 or Jan:'Mar 2'!A1: a span of sheets.
                fail(s, "references to a span of sheets are not supported");
            }
        }
        // Both take the sheet by const reference and copy it only into a token they add, so it is
        // still intact for the branches below when they decline.
        if (scanRowReference(sheet) || scanCellOrColumn(sheet))
            return;
        if (sheet && startsWith(m_pos, "#REF!")) {
            // A reference whose cells were deleted, as files keep it with its sheet (Data!#REF!
            // in a defined name); the sheet stays, so renaming it renames the prefix.
            Token &t = add(TokenKind::error);
            t.text = "#REF!";
            t.sheet = std::move(sheet);
            m_pos += 5;
            return;
        }
        const std::size_t nameStart = m_pos;
        std::size_t nameEnd = nameRunEnd(nameStart);
        // Reached when nothing readable follows, as after a sheet prefix that ends the text or
        // after a lone "$".
        if (nameEnd == nameStart)
            fail(m_pos, "expected a reference or name at " + std::to_string(s));
        // The "(" is left for the next step, so a function token is directly followed by its
        // parenthesis; intersectionFollows counts on that when it looks one token before the "(".
        if (at(nameEnd) == '(' && !sheet) {
            Token &t = add(TokenKind::function);
            t.text = m_chars.slice(nameStart, nameEnd);
            m_pos = nameEnd;
            return;
        }
        if (at(nameEnd) == '[')
            nameEnd = bracketsEnd(nameEnd); // a structured reference: Sales[[#Data],[Qty]]
        Token &t = add(TokenKind::name);
        t.text = m_chars.slice(nameStart, nameEnd);
        t.sheet = std::move(sheet);
        m_pos = nameEnd;
    }

    // Where the brackets opening at `i` close, nested ones included: the end of a structured
    // reference's column part. A "'" takes the next character as it is, so a column named
    // "a]b" is written [a']b]. The end of the text when they never close.
    std::size_t bracketsEnd(std::size_t i) const noexcept {
        // The caller starts at a "[", so depth is at least 1 before any "]" lowers it and cannot
        // wrap below zero. For [[#Data],[Qty]] it runs 1, 2, 1, 2, 1, 0 and the result is the
        // position after the last bracket.
        std::size_t depth = 0;
        const std::size_t n = m_chars.size();
        while (i < n) {
            const char c = at(i);
            ++i;
            if (c == '\'') {
                if (i < n)
                    ++i;
            } else if (c == '[') {
                ++depth;
            } else if (c == ']' && --depth == 0) {
                break;
            }
        }
        return i;
    }

    // [@Qty] or [[#This Row],[Qty]] in a cell of a table: a structured reference that leaves its
    // table to the cell. A bracket followed by a name or "!" starts something else, such as
    // the [1]Sheet1!A1 of another workbook, which the grammar does not read.
    bool scanTableLocalReference() {
        const std::size_t end = bracketsEnd(m_pos);
        if (end <= m_pos + 1 || at(end - 1) != ']' || isNameChar(end) || at(end) == '!')
            return false;
        // The brackets stay in the text, so [@Qty] becomes one name token spelled just like that.
        add(TokenKind::name).text = m_chars.slice(m_pos, end);
        m_pos = end;
        return true;
    }

    void scanBracketedReference() {
        // Reads a whole OpenDocument reference at once: [Data.A1:.B2] gives a cell, a colon and a
        // cell, and [.A1] a single cell. Each end is an optional sheet, a "." and then the
        // address.
        const std::size_t n = m_chars.size();
        std::size_t close = m_pos + 1;
        while (close < n && at(close) != ']')
            ++close;
        if (close >= n)
            fail(n, "unterminated [ reference");
        const std::string_view content = m_chars.slice(m_pos + 1, close);
        const std::size_t after = close + 1;
        // Moved before the content is examined; the errors about that content all carry this
        // offset, just past the "]".
        m_pos = after;

        std::vector<std::string_view> pieces;
        std::size_t from = 0;
        while (true) {
            const std::size_t colon = content.find(':', from);
            pieces.push_back(content.substr(
                from, colon == std::string_view::npos ? std::string_view::npos : colon - from));
            if (colon == std::string_view::npos)
                break;
            from = colon + 1;
            // A third piece is enough to refuse the reference, so the splitting stops there.
            if (pieces.size() > 2)
                break;
        }
        if (pieces.size() > 2)
            fail(after, "bad ODS reference " + std::string(content));

        std::optional<std::string> firstSheet;
        for (std::size_t k = 0; k < pieces.size(); ++k) {
            const std::string_view written = pieces[k];
            std::string_view piece = written;
            // A "$" before the sheet name is accepted but leaves no trace in the token.
            if (!piece.empty() && piece.front() == '$')
                piece.remove_prefix(1);
            std::optional<std::string> sheet;
            std::string_view rest;
            if (!piece.empty() && piece.front() == '\'') {
                std::string name;
                std::size_t i = 1;
                while (i < piece.size()) {
                    if (piece[i] == '\'') {
                        if (i + 1 < piece.size() && piece[i + 1] == '\'') {
                            name += '\'';
                            i += 2;
                            continue;
                        }
                        break;
                    }
                    name += piece[i];
                    ++i;
                }
                sheet = std::move(name);
                // With no closing quote the rest is empty, and the test for "." below refuses the
                // piece.
                rest = i < piece.size() ? piece.substr(i + 1) : std::string_view();
            } else {
                const std::size_t dot = piece.find('.');
                if (dot == std::string_view::npos) {
                    rest = piece;
                } else {
                    // A leading "." means that no sheet is written, which is different from a
                    // sheet with an empty name.
                    if (dot > 0)
                        sheet = std::string(piece.substr(0, dot));
                    // The "." stays at the front, so quoted and bare names pass through the same
                    // test below.
                    rest = piece.substr(dot);
                }
            }
            if (rest.empty() || rest.front() != '.')
                fail(after, "ODS reference without . : " + std::string(written));
            // The second end takes over the sheet of the first: in [Data.A1:.B2] both cells are on
            // Data.
            if (k == 1 && !sheet)
                sheet = firstSheet;
            const std::string_view r = rest.substr(1);
            const bool absColumn = !r.empty() && r.front() == '$';
            // Searching from the second character skips the column's marker: $A1 gives an absolute
            // column only, A$1 an absolute row only, $A$1 both.
            const bool absRow = r.size() > 1 && r.find('$', 1) != std::string_view::npos;
            std::string bare;
            for (char c : r)
                if (c != '$')
                    bare += c;
            Token t;
            // The cell reading gets the address with its "$" markers, the other two get it
            // stripped. For a whole column or row the leading "$" is the only marker that counts,
            // hence absColumn going into absRow.
            if (const std::optional<CellRef> cell = CellRef::parse(r)) {
                t.kind = TokenKind::ref;
                t.setCell(*cell);
                t.absRow = absRow;
                t.absCol = absColumn;
            } else if (const std::optional<std::int64_t> column = CellRef::columnNumber(bare)) {
                t.kind = TokenKind::column;
                t.setCell(CellRef(0, *column));
                t.absRow = absColumn;
            } else if (const std::optional<std::int64_t> row = positiveInteger(bare)) {
                t.kind = TokenKind::row;
                t.setCell(CellRef(*row, 0));
                t.absRow = absColumn;
            } else {
                fail(after, "bad ODS cell " + std::string(r));
            }
            t.sheet = sheet;
            if (k == 0)
                firstSheet = sheet;
            // Appended directly, as the token is built before its kind is known; add has extra
            // work only for parentheses.
            m_tokens.push_back(std::move(t));
            if (k == 0 && pieces.size() == 2)
                pushSimple(TokenKind::colon);
        }
    }

    detail::FormulaCharacters m_chars;
    bool m_ods;
    // The first character not yet consumed.
    std::size_t m_pos = 0;
    std::vector<Token> &m_tokens;
    // Indexes into m_tokens of the "(" tokens still open, the innermost last.
    std::vector<std::size_t> &m_openParens;
    // Index of the "(" that the latest ")" closed; none before the first ")" or when that one had
    // no partner.
    std::optional<std::size_t> m_lastCloseMatch;
};

} // namespace

namespace detail {

// All callers on a thread share this one buffer. A second pass started while the tokens of the
// first are still being read would clear them.
FormulaTokenBuffer &FormulaTokenBuffer::forThisThread() {
    thread_local FormulaTokenBuffer buffer;
    return buffer;
}

void FormulaTokenBuffer::release() noexcept {
    // Ordinary formulas need a few dozen tokens; keep room for them, not for a giant's.
    constexpr std::size_t kept = 1024;
    // Clearing alone would keep the memory, so a large vector is swapped with an empty temporary
    // that frees it at the end of the statement. A capacity of exactly 1024 is still kept.
    if (tokens.capacity() > kept)
        std::vector<Token>().swap(tokens);
    else
        tokens.clear();
    if (openParens.capacity() > kept)
        std::vector<std::size_t>().swap(openParens);
    else
        openParens.clear();
}

// When the pass throws, the tokens read so far stay in the buffer until it is released or used
// again.
void tokenizeInto(std::string_view text, SheetFormat dialect, FormulaTokenBuffer &buffer) {
    Tokenizer(text, dialect, buffer).run();
}

} // namespace detail

std::vector<Token> FormulaParser::tokenize(std::string_view text, SheetFormat dialect) {
    // A buffer of its own, not the thread's, because its vector is moved out to the caller and a
    // shared one would lose its reserved memory.
    detail::FormulaTokenBuffer buffer;
    detail::tokenizeInto(text, dialect, buffer);
    return std::move(buffer.tokens);
}

bool substringHasPrefix(std::string_view text, std::string_view prefix) {
    if (prefix.empty())
        return true;
    // A text shorter than the prefix fails here as well, since the cut piece is then shorter too.
    if (text.substr(0, prefix.size()) != prefix)
        return false;
    if (text.size() == prefix.size())
        return true;
    // The bytes match; the characters match only when the prefix does not end inside one of the
    // text's characters (a base letter whose combining mark follows).
    const detail::FormulaCharacters prefixChars(prefix);
    const detail::FormulaCharacters textChars(text);
    // For the prefix "e" and a text of "e" with a combining accent, the first character of the
    // text spans both scalars, so the slice is longer than the prefix and the answer is false.
    return textChars.slice(0, prefixChars.size()) == prefix;
}

} // namespace zedaridev
