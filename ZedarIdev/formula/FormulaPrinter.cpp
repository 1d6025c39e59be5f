// The formula text printer: FormulaExpr::text, storedText, displayText and editText.
#include "ZedarIdev/cells/SheetNames.h"
#include "ZedarIdev/formula/FormulaExpr.h"
#include "ZedarIdev/formula/FormulaFunctionNames.h"
#include "ZedarIdev/formula/detail/FormulaCharacters.h"
#include "ZedarIdev/formula/detail/FormulaWalk.h"
#include "ZedarIdev/support/NumberText.h"
#include "ZedarIdev/support/Unicode.h"

#include <algorithm>
#include <utility>

namespace zedaridev {
namespace {

using Kind = FormulaExpr::Kind;

int precedence(FormulaOp op) {
    switch (op) {
    case FormulaOp::equal:
    case FormulaOp::notEqual:
    case FormulaOp::less:
    case FormulaOp::lessOrEqual:
    case FormulaOp::greater:
    case FormulaOp::greaterOrEqual:
        return 10;
    case FormulaOp::concat:
        return 20;
    case FormulaOp::add:
    case FormulaOp::subtract:
        return 30;
    case FormulaOp::multiply:
    case FormulaOp::divide:
        return 40;
    case FormulaOp::power:
        return 50;
    case FormulaOp::percent:
        return 60;
    case FormulaOp::negate:
    case FormulaOp::plus:
        return 70;
    case FormulaOp::intersect:
    case FormulaOp::union_:
        return 80;
    }
    return 0;
}

// An OpenDocument sheet name stands bare when it holds only letters, marks, digits and "_".
bool odsNameNeedsQuotes(std::string_view name) {
    while (!name.empty()) {
        const DecodedScalar decoded = decodeUTF8Scalar(name);
        name.remove_prefix(decoded.length);
        const char32_t c = decoded.scalar;
        if (!decoded.valid)
            return true;
        if (c == U'_' || isLetter(c) || isMark(c)
            || generalCategory(c) == GeneralCategory::decimalNumber)
            continue;
        return true;
    }
    return false;
}

std::string odsSheetName(std::string_view name) {
    if (!odsNameNeedsQuotes(name))
        return std::string(name);
    std::string out = "'";
    for (char c : name) {
        out += c;
        if (c == '\'')
            out += '\'';
    }
    return out + "'";
}

// Appends `text` between two `quote` characters, doubling each quote inside. Only a quote that
// is a character of its own is doubled: one that carries a combining mark is another character
// when the text is read back, and doubling it would end the quoted text there.
void appendQuoted(std::string &out, std::string_view text, char quote) {
    out += quote;
    if (std::all_of(text.begin(), text.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        for (char c : text) {
            out += c;
            if (c == quote)
                out += quote;
        }
    } else {
        for (std::string_view cluster : graphemes(text)) {
            out += cluster;
            if (cluster.size() == 1 && cluster.front() == quote)
                out += quote;
        }
    }
    out += quote;
}

// Whether the formula reader takes the name, written bare before "!", as a sheet: it must start
// where a name starts (not with a digit of any script, nor with "." as in .6) and hold only name
// characters. Names that pass the general quoting rule can still fail here.
bool readsAsBareSheet(std::string_view name) {
    const detail::FormulaCharacters chars(name);
    if (chars.size() == 0 || chars.isDigit(0))
        return false;
    const char first = chars.ascii(0);
    if (!chars.isLetter(0) && first != '_' && first != '\\')
        return false;
    for (std::size_t i = 0; i < chars.size(); ++i)
        if (!chars.isNameCharacter(i))
            return false;
    return true;
}

// A defined name spelled like column letters (anM) or a row number (1, possible after a sheet
// prefix).
bool looksLikeColumnOrRow(std::string_view name) {
    if (name.empty())
        return false;
    const auto isLetter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    return (name.size() <= 3 && std::all_of(name.begin(), name.end(), isLetter))
           || std::all_of(name.begin(), name.end(), isDigit);
}

// The sheet a range's left end gives its right end: that of a reference, also through the spill
// form A1# (ANCHORARRAY of one argument); none otherwise.
const std::string *contextSheet(const FormulaExpr &end) {
    const FormulaExpr *e = &end;
    while (e->kind() == Kind::call && e->textValue() == "_xlfn.ANCHORARRAY"
           && e->arguments().size() == 1)
        e = &e->arguments().front();
    const Kind k = e->kind();
    if ((k == Kind::ref || k == Kind::column || k == Kind::row) && e->sheet())
        return &*e->sheet();
    return nullptr;
}

// A spill reference as the parser makes it from "A1#": ANCHORARRAY of one cell reference.
bool isSpillReference(const FormulaExpr &call) {
    return call.textValue() == "_xlfn.ANCHORARRAY" && call.arguments().size() == 1
           && call.arguments().front().kind() == Kind::ref;
}

// A function name without the prefixes a file stores for newer functions: "_xlfn.CONCAT" is
// typed CONCAT and "_xlfn._xlws.FILTER" FILTER.
std::string_view typedFunctionName(std::string_view name) {
    for (const std::string_view prefix :
         {std::string_view("_xlfn._xlws."), std::string_view("_xlfn.")})
        if (name.size() > prefix.size()
            && compareCaseInsensitive(name.substr(0, prefix.size()), prefix) == 0)
            return name.substr(prefix.size());
    return name;
}

// Prints a tree from a stack of pending tasks instead of by recursion, so trees of any height
// print in constant stack. Each node pushes what it prints after its first character in reverse
// order: its operands, the operators and parentheses between them, its closing characters.
class Printer {
public:
    /// `asTyped` prints XLSX text as a person types it (see `FormulaExpr::editText`).
    explicit Printer(SheetFormat dialect, bool asTyped = false)
        : m_ods(dialect == SheetFormat::ods)
        , m_asTyped(asTyped && !m_ods)
        , m_dialect(dialect) {}

    void print(const FormulaExpr &root) {
        pushNode(root);
        while (!m_tasks.empty()) {
            const Task task = m_tasks.pop();
            switch (task.kind) {
            case Task::Kind::node:
                printNode(*task.expr);
                break;
            case Task::Kind::text:
                m_out += task.text;
                break;
            case Task::Kind::reference:
                if (m_ods)
                    odsReference(*task.expr, task.context);
                else
                    reference(*task.expr, task.context);
                break;
            }
        }
    }

    std::string take() { return std::move(m_out); }

private:
    struct Task {
        enum class Kind : std::uint8_t { node, text, reference };
        Kind kind;
        const FormulaExpr *expr;    // node, reference
        const std::string *context; // reference: the sheet the range gives, or null
        std::string_view text;      // text
    };

    void pushNode(const FormulaExpr &e) { m_tasks.push({Task::Kind::node, &e, nullptr, {}}); }
    void pushText(std::string_view text) {
        m_tasks.push({Task::Kind::text, nullptr, nullptr, text});
    }
    void pushReference(const FormulaExpr &e, const std::string *context) {
        m_tasks.push({Task::Kind::reference, &e, context, {}});
    }
    void pushGrouped(const FormulaExpr &e) {
        pushText(")");
        pushNode(e);
        pushText("(");
    }

    void printNode(const FormulaExpr &e) {
        switch (e.kind()) {
        case Kind::number:
            appendCompactDecimalText(m_out, e.numberValue());
            return;
        case Kind::string:
            appendQuoted(m_out, e.textValue(), '"');
            return;
        case Kind::boolean:
            m_out += e.booleanValue() ? "TRUE" : "FALSE";
            return;
        case Kind::error:
            // OpenDocument has no sheet before an error; the error reads the same without.
            if (!m_ods)
                sheetPrefix(e.sheet(), nullptr);
            m_out += e.textValue();
            return;
        case Kind::unparsed:
            m_out += e.textValue();
            return;
        case Kind::missing:
            return;
        case Kind::ref:
        case Kind::column:
        case Kind::row:
            if (m_ods) {
                m_out += '[';
                odsReference(e, nullptr);
                m_out += ']';
            } else {
                reference(e, nullptr);
            }
            return;
        case Kind::name:
            sheetPrefix(e.sheet(), nullptr);
            m_out += e.textValue();
            return;
        case Kind::range:
            range(e);
            return;
        case Kind::unary:
            if (e.op() == FormulaOp::percent) {
                pushText("%");
                pushOperand(e.operand(), precedence(FormulaOp::percent), false);
            } else {
                m_out += e.op() == FormulaOp::negate ? '-' : '+';
                pushOperand(e.operand(), precedence(e.op()), true);
            }
            return;
        case Kind::binary:
            binary(e);
            return;
        case Kind::call: {
            if (m_asTyped && isSpillReference(e)) {
                pushText("#");
                pushNode(e.arguments().front());
                return;
            }
            const std::string name = FormulaFunctionNames::dialectName(e.textValue(), m_dialect);
            m_out += m_asTyped ? typedFunctionName(name) : std::string_view(name);
            m_out += '(';
            pushText(")");
            std::span<const FormulaExpr> arguments = e.arguments();
            for (std::size_t i = arguments.size(); i-- > 0;) {
                pushNode(arguments[i]);
                if (i > 0)
                    pushText(m_ods ? ";" : ",");
            }
            return;
        }
        case Kind::array: {
            m_out += '{';
            pushText("}");
            const std::vector<FormulaExpr::Row> &rows = e.rows();
            for (std::size_t r = rows.size(); r-- > 0;) {
                for (std::size_t c = rows[r].size(); c-- > 0;) {
                    pushNode(rows[r][c]);
                    if (c > 0)
                        pushText(m_ods ? ";" : ",");
                }
                if (r > 0)
                    pushText(m_ods ? "|" : ";");
            }
            return;
        }
        }
    }

    void binary(const FormulaExpr &e) {
        if (e.op() == FormulaOp::union_) {
            if (m_ods) {
                pushNode(e.right());
                pushText("~");
                pushNode(e.left());
            } else {
                m_out += '(';
                pushText(")");
                pushNode(e.right());
                pushText(",");
                pushNode(e.left());
            }
            return;
        }
        const int p = precedence(e.op());
        pushOperand(e.right(), p, true);
        if (e.op() == FormulaOp::intersect)
            pushText(m_ods ? "!" : " ");
        else
            pushText(symbol(e.op()));
        pushOperand(e.left(), p, false);
    }

    // An operand of an operator of precedence `parent`, in parentheses where the parser would
    // otherwise group it differently.
    void pushOperand(const FormulaExpr &e, int parent, bool isRight) {
        bool bare = true;
        if (e.kind() == Kind::unary)
            bare = precedence(e.op()) >= parent;
        else if (e.kind() == Kind::binary && e.op() != FormulaOp::union_)
            bare = isRight ? precedence(e.op()) > parent : precedence(e.op()) >= parent;
        if (bare)
            pushNode(e);
        else
            pushGrouped(e);
    }

    // A range end that is itself an operation or a range is parenthesised: the operands of ":"
    // are primaries, so (A1:B2 B1:C3):D4 must keep its parentheses to read back the same.
    // A range on the left needs none (":" groups to the left). A defined name spelled like
    // column letters or a row number on the right is grouped too, or S:anM would read back as a
    // range of columns.
    void pushRangeEnd(const FormulaExpr &e, const std::string *context, bool isRight) {
        const Kind k = e.kind();
        const bool grouped = k == Kind::unary || (k == Kind::binary && e.op() != FormulaOp::union_)
                             || (k == Kind::range && isRight)
                             || (k == Kind::name && isRight && looksLikeColumnOrRow(e.textValue()));
        if (grouped)
            pushGrouped(e);
        else if (k == Kind::ref || k == Kind::column || k == Kind::row)
            pushReference(e, context);
        else
            pushNode(e);
    }

    void range(const FormulaExpr &e) {
        if (m_ods) {
            m_out += '[';
            pushText("]");
        }
        const std::string *context = contextSheet(e.left());
        pushRangeEnd(e.right(), context, true);
        // Name characters right before ":" and a sheet prefix after it read as a span of sheets
        // (Total:Data!A1, Total:'Data 2'!A1); a space before the ":" keeps them apart.
        const bool apart =
            !m_ods && endsWithBareName(e.left()) && startsWithSheet(e.right(), context);
        pushText(apart ? " :" : ":");
        pushRangeEnd(e.left(), nullptr, false);
    }

    // Whether the text of a range's left end ends with a run of name characters written without
    // a sheet: a name, TRUE or FALSE, or column letters ending a range on the left. That range's
    // right end is grouped when it is a name spelled like a column or a row, and written without
    // its sheet when it shares the sheet of its left end. A lone column on the left keeps no space
    // (it is a column only when ":" follows it directly), so it cannot be kept apart.
    static bool endsWithBareName(const FormulaExpr &left) {
        const bool isRange = left.kind() == Kind::range;
        const FormulaExpr &last = isRange ? left.right() : left;
        switch (last.kind()) {
        case Kind::boolean:
            return true;
        case Kind::name:
            return !last.sheet() && !(isRange && looksLikeColumnOrRow(last.textValue()));
        case Kind::column: {
            if (!isRange || last.abs())
                return false;
            const std::string *context = contextSheet(left.left());
            return !last.sheet() || (context && *context == *last.sheet());
        }
        default:
            return false;
        }
    }

    // Whether the range's right end is written with a sheet prefix.
    static bool startsWithSheet(const FormulaExpr &right, const std::string *context) {
        switch (right.kind()) {
        case Kind::ref:
        case Kind::column:
        case Kind::row:
            return right.sheet() && !(context && *context == *right.sheet());
        case Kind::name:
            return right.sheet() && !looksLikeColumnOrRow(right.textValue());
        default:
            return false;
        }
    }

    void sheetPrefix(const FormulaExpr::Sheet &sheet, const std::string *context) {
        if (!sheet || (context && *context == *sheet))
            return;
        if (quoteSheetNameIfNeeded(*sheet).front() == '\'' || !readsAsBareSheet(*sheet))
            appendQuoted(m_out, *sheet, '\'');
        else
            m_out += *sheet;
        m_out += '!';
    }

    void reference(const FormulaExpr &e, const std::string *context) {
        sheetPrefix(e.sheet(), context);
        coordinates(e);
    }

    void odsReference(const FormulaExpr &e, const std::string *context) {
        if (e.sheet() && !(context && *context == *e.sheet()))
            m_out += odsSheetName(*e.sheet());
        m_out += '.';
        coordinates(e);
    }

    // The A1 text of a cell, whole column or whole row, with its "$" markers; the same in both
    // dialects.
    void coordinates(const FormulaExpr &e) {
        switch (e.kind()) {
        case Kind::ref:
            if (e.absCol())
                m_out += '$';
            m_out += CellRef::columnLetters(e.cell().column);
            if (e.absRow())
                m_out += '$';
            m_out += std::to_string(e.cell().row);
            break;
        case Kind::column:
            if (e.abs())
                m_out += '$';
            m_out += CellRef::columnLetters(e.index());
            break;
        default:
            if (e.abs())
                m_out += '$';
            m_out += std::to_string(e.index());
            break;
        }
    }

    std::string m_out;
    detail::WalkStack<Task> m_tasks;
    bool m_ods;
    bool m_asTyped;
    SheetFormat m_dialect;
};

} // namespace

std::string FormulaExpr::text(SheetFormat dialect) const {
    Printer printer(dialect);
    printer.print(*this);
    return printer.take();
}

std::string FormulaExpr::storedText(SheetFormat dialect) const {
    if (dialect == SheetFormat::ods)
        return "of:=" + text(SheetFormat::ods);
    return text(SheetFormat::xlsx);
}

std::string FormulaExpr::displayText() const {
    return "=" + text(SheetFormat::xlsx);
}

std::string FormulaExpr::editText() const {
    Printer printer(SheetFormat::xlsx, true);
    printer.print(*this);
    return "=" + printer.take();
}

} // namespace zedaridev
