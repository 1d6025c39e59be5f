// The stored results of the formulas an edit reaches. A save after edits finds the cells whose
// contents differ from the workbook as it was opened, follows the formulas that read them (across
// sheets, through defined names and the ranges arrays cover), and those that call volatile
// functions, and writes into each the result the calculation gives, the one the grid shows; a
// result the calculation cannot give is removed, so that a reader computes it rather than
// showing a stale one. Every other cell keeps its bytes, unless the file asks for a full
// calculation on load: then every formula the calculation gives stores its result.
#include "ExcelEngine/document/ExcelDocument.h"
#include "ExcelEngine/document/PackageParts.h"
#include "ExcelEngine/document/WorksheetPart.h"
#include "ExcelEngine/document/detail/FormulaReaders.h"
#include "ExcelEngine/evaluation/FormulaEvaluatorContext.h"
#include "ExcelEngine/evaluation/FormulaEvaluatorSession.h"
#include "ExcelEngine/xml/PreservingXML.h"
#include "ZedarIdev/sheet/Sheet.h"
#include "ZedarIdev/support/NumberText.h"
#include "ZedarIdev/support/Unicode.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <unordered_map>
#include <unordered_set>

namespace excelengine {

using zedaridev::CellRange;
using zedaridev::CellRef;
using zedaridev::CellValue;
using zedaridev::FormulaExpr;

namespace {

struct Area {
    std::int64_t sheet = 0;
    CellRange range;
};

// A function's name upper-cased, without the prefixes files give newer functions.
std::string plainFunctionName(std::string_view name) {
    std::string upper = zedaridev::upperCased(name);
    if (const std::size_t dot = upper.rfind('.');
        upper.starts_with("_XL") && dot != std::string::npos)
        upper.erase(0, dot + 1);
    return upper;
}

// Functions whose result may read cells no argument names, or the sheet list itself: a formula
// calling one is taken to read everything.
bool readsAnywhere(std::string_view upper) {
    return upper == "INDIRECT" || upper == "OFFSET" || upper == "CELL" || upper == "INFO"
           || upper == "SHEET" || upper == "SHEETS";
}

// Functions whose result may change while no cell they read does (the clock, chance, what a
// reference text or offset lands on): spreadsheets calculate them again on every change, so
// every change of the document reaches a formula calling one.
bool isVolatile(std::string_view upper) {
    return upper == "NOW" || upper == "TODAY" || upper == "RAND" || upper == "RANDBETWEEN"
           || upper == "RANDARRAY" || upper == "INDIRECT" || upper == "OFFSET" || upper == "CELL"
           || upper == "INFO";
}

// Whether formula text the parser could not read may still read this workbook: anything but
// references into other workbooks ("[1]Sheet1!A1", "'[2]My sheet'!$B$2:$C$3"), numbers,
// strings and operators.
bool unparsedMayReadHere(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (c == '"') {
            const std::size_t end = text.find('"', i + 1);
            if (end == std::string_view::npos)
                return true;
            i = end + 1;
        } else if (c == '[' || (c == '\'' && i + 1 < text.size() && text[i + 1] == '[')) {
            // Up to the "!" after the workbook and sheet, then the reference itself.
            const std::size_t bang = text.find('!', i);
            if (bang == std::string_view::npos)
                return true;
            i = bang + 1;
            while (i < text.size()
                   && (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '$'
                       || text[i] == ':'))
                ++i;
        } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '\'') {
            return true;
        } else {
            ++i;
        }
    }
    return false;
}

constexpr std::int64_t lastRow = 1'048'576;
constexpr std::int64_t lastColumn = 16'384;

// The cells one formula reads.
struct Precedents {
    std::vector<Area> areas;
    bool everywhere = false;
    // Reads a defined name whose definition the edits changed.
    bool changedName = false;
    // Calls a volatile function, directly or through a defined name.
    bool callsVolatile = false;
};

class PrecedentReader {
public:
    PrecedentReader(const zedaridev::Workbook &workbook, FormulaEvaluator::Context &context,
                    const std::unordered_set<std::string> &changedNames)
        : m_context(context)
        , m_changedNames(changedNames) {
        for (std::size_t s = 0; s < workbook.sheets.size(); ++s)
            m_sheets.emplace(zedaridev::caseFolded(workbook.sheets[s].name),
                             static_cast<std::int64_t>(s));
    }

    // The cells the formula of cell `at` reads: a structured reference stands for the cells of
    // its table that it names from there.
    Precedents read(const FormulaExpr &formula, std::int64_t sheet, CellRef at) {
        Precedents out;
        std::vector<std::tuple<const FormulaExpr *, std::int64_t, std::size_t>> stack{
            {&formula, sheet, 0}};
        while (!stack.empty() && !(out.everywhere && out.callsVolatile)) {
            const auto [node, current, depth] = stack.back();
            stack.pop_back();
            const auto push = [&](const FormulaExpr &child) {
                stack.emplace_back(&child, current, depth);
            };
            switch (node->kind()) {
            case FormulaExpr::Kind::ref:
            case FormulaExpr::Kind::column:
            case FormulaExpr::Kind::row:
                addArea(*node, *node, current, out);
                break;
            case FormulaExpr::Kind::range: {
                const FormulaExpr &left = node->left();
                const FormulaExpr &right = node->right();
                if (left.kind() == right.kind()
                    && (left.kind() == FormulaExpr::Kind::ref
                        || left.kind() == FormulaExpr::Kind::column
                        || left.kind() == FormulaExpr::Kind::row))
                    addArea(left, right, current, out);
                else
                    out.everywhere = true;
                break;
            }
            case FormulaExpr::Kind::name: {
                if (depth >= FormulaEvaluator::maxNameDepth) {
                    out.everywhere = true;
                    break;
                }
                if (!m_changedNames.empty()
                    && m_changedNames.contains(zedaridev::caseFolded(node->textValue())))
                    out.changedName = true;
                if (const FormulaEvaluator::Context::NameResolution *name =
                        m_context.resolveName(node->textValue(), node->sheet(), current, at))
                    stack.emplace_back(&name->expression, name->sheet, depth + 1);
                break;
            }
            case FormulaExpr::Kind::unary:
                push(node->operand());
                break;
            case FormulaExpr::Kind::binary:
                push(node->left());
                push(node->right());
                break;
            case FormulaExpr::Kind::call: {
                const std::string name = plainFunctionName(node->textValue());
                out.callsVolatile = out.callsVolatile || isVolatile(name);
                if (readsAnywhere(name)) {
                    out.everywhere = true;
                    break;
                }
                for (const FormulaExpr &argument : node->arguments())
                    push(argument);
                break;
            }
            case FormulaExpr::Kind::array:
                for (const FormulaExpr::Row &row : node->rows())
                    for (const FormulaExpr &element : row)
                        push(element);
                break;
            case FormulaExpr::Kind::unparsed:
                out.everywhere = out.everywhere || unparsedMayReadHere(node->textValue());
                break;
            default:
                break;
            }
        }
        return out;
    }

private:
    void addArea(const FormulaExpr &left, const FormulaExpr &right, std::int64_t current,
                 Precedents &out) {
        std::int64_t sheet = current;
        if (const std::optional<std::string> &name = left.sheet()) {
            // A reference into another workbook reads nothing of this one; one across several
            // sheets reads what lies between them.
            if (name->starts_with('['))
                return;
            const auto found = m_sheets.find(zedaridev::caseFolded(*name));
            if (found == m_sheets.end()) {
                out.everywhere = out.everywhere || name->find(':') != std::string::npos;
                return;
            }
            sheet = found->second;
        }
        CellRange range;
        switch (left.kind()) {
        case FormulaExpr::Kind::ref:
            range = CellRange(std::min(left.cell().row, right.cell().row),
                              std::min(left.cell().column, right.cell().column),
                              std::max(left.cell().row, right.cell().row),
                              std::max(left.cell().column, right.cell().column));
            break;
        case FormulaExpr::Kind::column:
            range = CellRange(1, std::min(left.index(), right.index()), lastRow,
                              std::max(left.index(), right.index()));
            break;
        default:
            range = CellRange(std::min(left.index(), right.index()), 1,
                              std::max(left.index(), right.index()), lastColumn);
            break;
        }
        out.areas.push_back({sheet, range});
    }

    FormulaEvaluator::Context &m_context;
    const std::unordered_set<std::string> &m_changedNames;
    std::unordered_map<std::string, std::int64_t> m_sheets;
};

// Whether a cell of the opened workbook and one of the current workbook hold the same value: a
// formula is the same when its expression is, whatever its cached result.
bool sameContent(const zedaridev::Cell *before, const zedaridev::Cell *after) {
    const CellValue *a = before ? before->value() : nullptr;
    const CellValue *b = after ? after->value() : nullptr;
    if (!a || !b)
        return !a && !b;
    const FormulaExpr *x = a->formulaExpression();
    const FormulaExpr *y = b->formulaExpression();
    if (x || y)
        return x && y && *x == *y;
    return *a == *b;
}

// The formulas of a workbook and who reads what.
class DependencyIndex {
public:
    struct Formula {
        std::int64_t sheet;
        CellRef at;
        const FormulaExpr *expression;
    };

    DependencyIndex(const zedaridev::Workbook &workbook, FormulaEvaluator::Context &context,
                    const std::unordered_set<std::string> &changedNames) {
        PrecedentReader reader(workbook, context, changedNames);
        m_cells.resize(workbook.sheets.size());
        for (std::size_t s = 0; s < workbook.sheets.size(); ++s) {
            const auto sheet = static_cast<std::int64_t>(s);
            workbook.sheets[s].primaryTable().forEachStoredFormula(
                [&](std::int64_t row, std::int64_t column, const zedaridev::Cell &cell) {
                    const FormulaExpr *expression = cell.value()->formulaExpression();
                    if (!expression)
                        return;
                    const auto id = static_cast<std::uint32_t>(m_formulas.size());
                    m_formulas.push_back({sheet, CellRef(row, column), expression});
                    Precedents precedents = reader.read(*expression, sheet, CellRef(row, column));
                    if (precedents.changedName)
                        m_nameReaders.push_back(id);
                    if (precedents.callsVolatile)
                        m_volatile.push_back(id);
                    if (precedents.everywhere) {
                        m_everywhere.push_back(id);
                        return;
                    }
                    for (const Area &area : precedents.areas) {
                        if (area.range.minRow == area.range.maxRow
                            && area.range.minColumn == area.range.maxColumn)
                            m_cells[static_cast<std::size_t>(area.sheet)].emplace_back(
                                key(area.range.minRow, area.range.minColumn), id);
                        else
                            m_ranges.push_back({area, id});
                    }
                });
        }
        for (auto &cells : m_cells)
            std::sort(cells.begin(), cells.end());
    }

    const std::vector<Formula> &formulas() const noexcept { return m_formulas; }
    /// The formulas that read a changed defined name.
    const std::vector<std::uint32_t> &nameReaders() const noexcept { return m_nameReaders; }
    /// The formulas that call a volatile function.
    const std::vector<std::uint32_t> &volatileFormulas() const noexcept { return m_volatile; }

    // Marks, through `reach`, every formula that reads a cell of `frontier`, then those that read
    // them, and so on; `reach` gives the areas a newly reached formula stands for, and `done`
    // says which formulas need no more visits. False when the walk grew past its budget, with
    // some formulas unvisited.
    template <typename Reach, typename Done>
    bool spread(std::vector<Area> frontier, bool everywhereToo, Reach &&reach, Done &&done) const {
        std::vector<Area> next;
        const auto visit = [&](std::uint32_t id) {
            if (!done(id))
                reach(id, next);
        };
        if (everywhereToo && !frontier.empty())
            for (const std::uint32_t id : m_everywhere)
                visit(id);
        std::vector<std::pair<Area, std::uint32_t>> ranges = m_ranges;
        std::int64_t budget = 50'000'000;
        while (!frontier.empty()) {
            // Cells by sheet, column and row, so a narrow range finds its cells by search.
            std::vector<std::vector<std::uint64_t>> cells(m_cells.size());
            std::vector<Area> blocks;
            for (const Area &area : frontier) {
                const auto &readers = m_cells[static_cast<std::size_t>(area.sheet)];
                auto at = std::lower_bound(
                    readers.begin(), readers.end(),
                    std::pair(key(area.range.minRow, area.range.minColumn), std::uint32_t{0}));
                const std::uint64_t end = key(area.range.maxRow, area.range.maxColumn);
                for (; at != readers.end() && at->first <= end; ++at) {
                    const std::int64_t column = static_cast<std::int64_t>(at->first & 0xffffff);
                    if (column >= area.range.minColumn && column <= area.range.maxColumn)
                        visit(at->second);
                    if (--budget < 0)
                        return false;
                }
                if (area.range.minRow == area.range.maxRow
                    && area.range.minColumn == area.range.maxColumn)
                    cells[static_cast<std::size_t>(area.sheet)].push_back(
                        byColumn(area.range.minRow, area.range.minColumn));
                else
                    blocks.push_back(area);
            }
            for (auto &list : cells)
                std::sort(list.begin(), list.end());
            std::erase_if(ranges, [&](const std::pair<Area, std::uint32_t> &entry) {
                if (done(entry.second))
                    return true;
                const Area &range = entry.first;
                bool met = false;
                for (const Area &block : blocks)
                    met =
                        met || (block.sheet == range.sheet && !block.range.isDisjoint(range.range));
                const auto &list = cells[static_cast<std::size_t>(range.sheet)];
                const std::int64_t width = range.range.maxColumn - range.range.minColumn + 1;
                if (!met && !list.empty() && width <= 64) {
                    for (std::int64_t c = range.range.minColumn; !met && c <= range.range.maxColumn;
                         ++c) {
                        const auto at = std::lower_bound(list.begin(), list.end(),
                                                         byColumn(range.range.minRow, c));
                        met = at != list.end() && *at <= byColumn(range.range.maxRow, c);
                    }
                    budget -= width;
                } else if (!met) {
                    for (const std::uint64_t cell : list)
                        met =
                            met
                            || range.range.contains(static_cast<std::int64_t>(cell & 0xffffffffff),
                                                    static_cast<std::int64_t>(cell >> 40));
                    budget -= static_cast<std::int64_t>(list.size());
                }
                budget -= static_cast<std::int64_t>(blocks.size());
                if (met)
                    visit(entry.second);
                return met;
            });
            if (budget < 0)
                return false;
            frontier = std::move(next);
            next.clear();
        }
        return true;
    }

private:
    static std::uint64_t key(std::int64_t row, std::int64_t column) {
        return (static_cast<std::uint64_t>(row) << 24) | static_cast<std::uint64_t>(column);
    }
    static std::uint64_t byColumn(std::int64_t row, std::int64_t column) {
        return (static_cast<std::uint64_t>(column) << 40) | static_cast<std::uint64_t>(row);
    }

    std::vector<Formula> m_formulas;
    std::vector<std::vector<std::pair<std::uint64_t, std::uint32_t>>> m_cells;
    std::vector<std::pair<Area, std::uint32_t>> m_ranges;
    std::vector<std::uint32_t> m_everywhere;
    std::vector<std::uint32_t> m_nameReaders;
    std::vector<std::uint32_t> m_volatile;
};

// The defined names, folded, whose definitions differ between the two workbooks, sheet-level
// names matched by their sheets' names.
std::unordered_set<std::string> changedNames(const zedaridev::Workbook &before,
                                             const zedaridev::Workbook &after) {
    std::unordered_set<std::string> changed;
    const auto compare = [&](const std::map<std::string, std::string> &a,
                             const std::map<std::string, std::string> &b) {
        if (&a == &b)
            return;
        for (const auto &[name, text] : a)
            if (const auto found = b.find(name); found == b.end() || found->second != text)
                changed.insert(zedaridev::caseFolded(name));
        for (const auto &[name, text] : b)
            if (!a.contains(name))
                changed.insert(zedaridev::caseFolded(name));
    };
    compare(*before.definedNames, *after.definedNames);
    static const std::map<std::string, std::string> none;
    for (const zedaridev::Sheet &sheet : after.sheets) {
        const std::optional<std::size_t> index = before.sheets.indexOfSheet(sheet.name);
        compare(index ? *before.sheets[*index].definedNames : none, *sheet.definedNames);
    }
    return changed;
}

// The formulas the edits reach: every formula that reads, directly or through other formulas,
// defined names or array results, a cell whose contents differ from the opened workbook's (and
// every such formula itself), as flags by the index's formula number.
struct EditReach {
    DependencyIndex index;
    std::vector<char> reached;
    // The spill rectangles by sheet, null for none known.
    std::function<const std::map<CellRef, CellRange> *(std::int64_t)> spillRanges;
    const zedaridev::Workbook *workbook = nullptr;

    // A formula reached stands for its cell and for every cell its array result covers, now
    // or as the file stored it.
    void coveredAreas(const DependencyIndex::Formula &formula, std::vector<Area> &out) const {
        out.push_back({formula.sheet, CellRange(formula.at.row, formula.at.column, formula.at.row,
                                                formula.at.column)});
        if (const std::map<CellRef, CellRange> *spills = spillRanges(formula.sheet))
            if (const auto spill = spills->find(formula.at); spill != spills->end())
                out.push_back({formula.sheet, spill->second});
        const auto &arrays = workbook->sheets[static_cast<std::size_t>(formula.sheet)]
                                 .primaryTable()
                                 .arrayFormulas();
        if (const auto array = arrays.find(formula.at); array != arrays.end())
            out.push_back({formula.sheet, array->second});
    }
};

// The reach of the edits of a document, `changed` when it differs from its file in any way
// (its formatting alone, say): then the volatile formulas are reached too. None when no cell
// and no defined name differs and the document is not `changed`. `context` resolves names over
// `now`.
std::optional<EditReach>
reachOfEdits(const zedaridev::Workbook &opened, const zedaridev::Workbook &now,
             FormulaEvaluator::Context &context,
             std::function<const std::map<CellRef, CellRange> *(std::int64_t)> spillRanges,
             bool changed) {
    // The cells whose contents differ from the opened workbook's. Sheets are matched by name;
    // a sheet the opened workbook lacks counts as changed throughout.
    std::vector<Area> seeds;
    std::unordered_map<std::string, std::size_t> openedSheets;
    for (std::size_t s = 0; s < opened.sheets.size(); ++s)
        openedSheets.emplace(zedaridev::caseFolded(opened.sheets[s].name), s);
    for (std::size_t s = 0; s < now.sheets.size(); ++s) {
        const zedaridev::Table &table = now.sheets[s].primaryTable();
        const auto sheet = static_cast<std::int64_t>(s);
        const auto found = openedSheets.find(zedaridev::caseFolded(now.sheets[s].name));
        if (found == openedSheets.end()) {
            table.forEachStoredCell([&](std::int64_t row, std::int64_t column, const auto &) {
                seeds.push_back({sheet, CellRange(row, column, row, column)});
            });
            continue;
        }
        table.forEachUnsharedCell(
            opened.sheets[found->second].primaryTable(),
            [&](std::int64_t row, std::int64_t column, const zedaridev::Cell *after,
                const zedaridev::Cell *before) {
                if (!sameContent(before, after))
                    seeds.push_back({sheet, CellRange(row, column, row, column)});
            });
    }
    const std::unordered_set<std::string> names = changedNames(opened, now);
    if (seeds.empty() && names.empty() && !changed)
        return std::nullopt;

    EditReach edits{DependencyIndex(now, context, names), {}, std::move(spillRanges), &now};
    const std::vector<DependencyIndex::Formula> &formulas = edits.index.formulas();
    std::vector<char> &reached = edits.reached;
    reached.assign(formulas.size(), 0);
    // Edited cells that hold formulas are reached themselves.
    std::unordered_map<std::uint64_t, std::uint32_t> formulaAt;
    formulaAt.reserve(formulas.size());
    for (std::size_t i = 0; i < formulas.size(); ++i)
        formulaAt.emplace((static_cast<std::uint64_t>(formulas[i].sheet) << 60)
                              ^ (static_cast<std::uint64_t>(formulas[i].at.row) << 24)
                              ^ static_cast<std::uint64_t>(formulas[i].at.column),
                          static_cast<std::uint32_t>(i));
    std::vector<Area> frontier;
    const auto reach = [&](std::uint32_t id, std::vector<Area> &next) {
        if (reached[id])
            return;
        reached[id] = 1;
        edits.coveredAreas(formulas[id], next);
    };
    const auto isReached = [&](std::uint32_t id) { return reached[id] != 0; };
    for (const Area &seed : seeds) {
        frontier.push_back(seed);
        const auto found = formulaAt.find((static_cast<std::uint64_t>(seed.sheet) << 60)
                                          ^ (static_cast<std::uint64_t>(seed.range.minRow) << 24)
                                          ^ static_cast<std::uint64_t>(seed.range.minColumn));
        if (found != formulaAt.end())
            reach(found->second, frontier);
    }
    for (const std::uint32_t id : edits.index.nameReaders())
        reach(id, frontier);
    if (changed)
        for (const std::uint32_t id : edits.index.volatileFormulas())
            reach(id, frontier);
    if (!edits.index.spread(frontier, true, reach, isReached))
        std::fill(reached.begin(), reached.end(), 1);
    return edits;
}

// Whether the workbook's producer asked for a full calculation when the file is opened.
bool asksFullCalculation(const zedaridev::Workbook &workbook) {
    const std::map<std::string, std::string> &attributes = workbook.preserved->calcPrAttributes;
    const auto found = attributes.find("fullCalcOnLoad");
    return found != attributes.end() && (found->second == "1" || found->second == "true");
}

// What a formula cell stores as its result: the value type ("" for a number) and the text of
// `v`; none when no result is stored.
struct StoredResult {
    std::string type;
    std::string text;
    friend bool operator==(const StoredResult &, const StoredResult &) = default;
};

std::optional<StoredResult> storedResult(const FormulaEvaluator::Value &value,
                                         const FormulaEvaluator::Context &context) {
    if (!value)
        return std::nullopt;
    switch (value->kind()) {
    case CellValue::Kind::text:
    case CellValue::Kind::richText:
        return StoredResult{"str", value->plainText().value_or(std::string())};
    case CellValue::Kind::error:
        return StoredResult{"e", std::string(value->textView())};
    case CellValue::Kind::boolean:
        return StoredResult{"b", value->boolValue().value_or(false) ? "1" : "0"};
    default:
        if (const std::optional<zedaridev::Decimal> number = context.decimalValue(value))
            return StoredResult{"", zedaridev::storedNumberText(*number)};
        return std::nullopt;
    }
}

// One cell to write: a formula's result, or the value of a cell a legacy array formula covers.
struct ResultWrite {
    std::optional<StoredResult> result;
    bool formula = true;
};

void writeStoredResult(XMLPiece &cell, const ResultWrite &write) {
    cell.expandSelfClosing();
    for (std::size_t i = cell.childCount(); i-- > 0;) {
        const std::string_view name = XMLPiece::localNameOf(cell.child(i).tag());
        if (name == "v" || (!write.formula && name == "is"))
            cell.removeChild(i);
    }
    std::size_t at = 0;
    for (std::size_t i = 0; i < cell.childCount(); ++i)
        if (XMLPiece::localNameOf(cell.child(i).tag()) == "f")
            at = i + 1;
    const std::optional<StoredResult> &result = write.result;
    // Text outside a formula is stored inline, as every edited text is.
    const bool inlineText = result && !write.formula && result->type == "str";
    cell.setAttribute("t", inlineText ? std::optional<std::string_view>("inlineStr")
                           : result && !result->type.empty()
                               ? std::optional<std::string_view>(result->type)
                               : std::nullopt);
    if (!result)
        return;
    const std::string_view tag = cell.tag();
    const std::size_t colon = tag.find(':');
    const std::string prefix(colon == std::string_view::npos ? std::string_view()
                                                             : tag.substr(0, colon + 1));
    XMLPiece text = XMLPiece::raw(PreservingXML::escapeText(result->text));
    cell.insertChild(at, inlineText ? XMLPiece(prefix + "is", {},
                                               {XMLPiece(prefix + "t", {{"xml:space", "preserve"}},
                                                         {std::move(text)})})
                                    : XMLPiece(prefix + "v", {}, {std::move(text)}));
}

} // namespace

std::int64_t
detail::countFormulaReaders(const zedaridev::Workbook &workbook, FormulaEvaluator::Context &context,
                            const std::vector<std::pair<std::int64_t, CellRef>> &formulas) {
    if (formulas.empty())
        return 0;
    const std::unordered_set<std::string> noChangedNames;
    // The ranges the file recorded for array formulas stand for them; no spill is known here.
    const EditReach reach{
        DependencyIndex(workbook, context, noChangedNames),
        {},
        [](std::int64_t) -> const std::map<CellRef, CellRange> * { return nullptr; },
        &workbook};
    const std::vector<DependencyIndex::Formula> &all = reach.index.formulas();
    const auto key = [](std::int64_t sheet, CellRef at) {
        return (static_cast<std::uint64_t>(sheet) << 60)
               ^ (static_cast<std::uint64_t>(at.row) << 24) ^ static_cast<std::uint64_t>(at.column);
    };
    std::unordered_set<std::uint64_t> given;
    for (const auto &[sheet, at] : formulas)
        given.insert(key(sheet, at));
    std::vector<char> without(all.size(), 0);
    std::vector<Area> frontier;
    for (std::size_t i = 0; i < all.size(); ++i)
        if (given.contains(key(all[i].sheet, all[i].at))) {
            without[i] = 1;
            reach.coveredAreas(all[i], frontier);
        }
    // As the save spreads a missing result: formulas that may read anything keep theirs.
    std::int64_t readers = 0;
    (void)reach.index.spread(
        std::move(frontier), false,
        [&](std::uint32_t id, std::vector<Area> &next) {
            without[id] = 1;
            ++readers;
            reach.coveredAreas(all[id], next);
        },
        [&](std::uint32_t id) { return without[id] != 0; });
    return readers;
}

FormulaEvaluator::Session ExcelDocument::calculation() const {
    return FormulaEvaluator::Session(m_workbook,
                                     m_calculationDate.value_or(zedaridev::AbsoluteTime::now()),
                                     zedaridev::TimeZone::current(), staleResults());
}

std::function<FormulaEvaluator::Context::StaleResults()> ExcelDocument::staleResults() const {
    if (!m_openedWorkbook || !m_package)
        return {};
    // Spills count by the ranges the file recorded: the walk runs only when a cell would show
    // its stored result in place of its own, in the middle of a calculation.
    return [opened = m_openedWorkbook, now = m_workbook, changed = m_changed] {
        FormulaEvaluator::Context names = FormulaEvaluator::Context::sharing(
            now, zedaridev::AbsoluteTime::now(), zedaridev::TimeZone::current());
        FormulaEvaluator::Context::StaleResults stale(now.sheets.size());
        const std::optional<EditReach> edits = reachOfEdits(
            *opened, now, names,
            [](std::int64_t) -> const std::map<CellRef, CellRange> * { return nullptr; }, changed);
        if (!edits)
            return stale;
        const std::vector<DependencyIndex::Formula> &formulas = edits->index.formulas();
        for (std::size_t i = 0; i < formulas.size(); ++i)
            if (edits->reached[i])
                stale[static_cast<std::size_t>(formulas[i].sheet)].insert(formulas[i].at);
        return stale;
    };
}

void ExcelDocument::writeFreshResults(FormulaEvaluator::Session &session) {
    if (!m_openedWorkbook || !m_package)
        return;
    FormulaEvaluator::Context &context = session.context();
    std::optional<EditReach> edits = reachOfEdits(
        *m_openedWorkbook, m_workbook, context,
        [&](std::int64_t sheet) { return &session.spillRanges(sheet); }, m_changed);
    if (!edits)
        return;
    const DependencyIndex &index = edits->index;
    const std::vector<DependencyIndex::Formula> &formulas = index.formulas();
    const std::vector<char> &reached = edits->reached;
    const auto coveredAreas = [&](const DependencyIndex::Formula &formula, std::vector<Area> &out) {
        edits->coveredAreas(formula, out);
    };
    // A file that asks for a full calculation on load stores results no one calculated
    // (XlsxWriter stores 0 for every formula): every formula gets the one the grid shows.
    const bool everyFormula = asksFullCalculation(*m_openedWorkbook);

    // The results. A reached formula the calculation cannot give (an unsupported function or
    // reference, a circular chain) has none, and neither has a formula that reads one; any
    // other keeps its stored result, which the grid shows too.
    std::vector<char> written(formulas.size(), 0);
    std::vector<std::optional<StoredResult>> results(formulas.size());
    std::vector<char> uncomputable(formulas.size(), 0);
    std::vector<Area> unknown;
    for (std::size_t i = 0; i < formulas.size(); ++i) {
        if (!reached[i] && !everyFormula)
            continue;
        const DependencyIndex::Formula &formula = formulas[i];
        std::optional<bool> supported = FormulaEvaluator::supportFromSyntax(*formula.expression);
        if (!supported) {
            std::vector<std::string> visited;
            supported = context.isSupported(*formula.expression, formula.sheet, visited);
        }
        const FormulaEvaluator::Value value =
            *supported ? session.value(formula.at.row, formula.at.column, formula.sheet)
                       : std::nullopt;
        // A calculation that could not finish shows the cell's stored result, which is stale
        // once an edit reaches it.
        if (!*supported || context.lastQueryTripped()
            || (value && value->kind() == CellValue::Kind::error
                && value->textView() == "#CIRC!")) {
            if (reached[i]) {
                written[i] = 1;
                uncomputable[i] = 1;
                coveredAreas(formula, unknown);
            }
            continue;
        }
        written[i] = 1;
        results[i] = storedResult(value, context);
    }
    if (!unknown.empty())
        index.spread(
            unknown, false,
            [&](std::uint32_t id, std::vector<Area> &next) {
                uncomputable[id] = 1;
                coveredAreas(formulas[id], next);
            },
            [&](std::uint32_t id) { return !reached[id] || uncomputable[id]; });

    // The cells to write, sheet by sheet: those whose stored result differs. An array formula
    // gets every cell of its range written, as the grid shows them; the dynamic-array step of
    // the save then writes again the spills that changed since the file was opened, and marks
    // the formulas entered here that spill.
    std::vector<std::map<CellRef, ResultWrite>> writes(m_workbook.sheets.size());
    const auto noteWrite = [&](std::int64_t sheet, CellRef at, const zedaridev::Table &table,
                               const std::optional<StoredResult> &result, bool formula) {
        const zedaridev::Cell *cell = table.storedCell(at.row, at.column);
        const CellValue *value = cell ? cell->value() : nullptr;
        const CellValue *cached =
            value && value->formulaExpression() ? value->cachedValue() : value;
        const std::optional<StoredResult> stored =
            cached ? storedResult(*cached, context) : std::nullopt;
        if (stored != result)
            writes[static_cast<std::size_t>(sheet)].emplace(at, ResultWrite{result, formula});
    };
    for (std::size_t i = 0; i < formulas.size(); ++i) {
        if (!written[i])
            continue;
        const DependencyIndex::Formula &formula = formulas[i];
        const auto s = static_cast<std::size_t>(formula.sheet);
        const zedaridev::Table &table = m_workbook.sheets[s].primaryTable();
        const auto array = table.arrayFormulas().find(formula.at);
        if (array == table.arrayFormulas().end()) {
            if (!session.spillRanges(formula.sheet).contains(formula.at))
                noteWrite(formula.sheet, formula.at, table,
                          uncomputable[i] ? std::nullopt : results[i], true);
            continue;
        }
        for (const CellRef &covered : array->second.cells()) {
            const bool anchor = covered == formula.at;
            std::optional<StoredResult> result;
            if (!uncomputable[i])
                result =
                    anchor ? results[i]
                           : storedResult(session.value(covered.row, covered.column, formula.sheet),
                                          context);
            noteWrite(formula.sheet, covered, table, result, anchor);
        }
    }

    if (std::all_of(writes.begin(), writes.end(), [](const auto &cells) { return cells.empty(); }))
        return;
    const WorkbookPartPaths paths = locateWorkbookParts();
    const std::size_t sheetCount = std::min(m_workbook.sheets.size(), paths.sheetPaths.size());
    for (std::size_t s = 0; s < sheetCount; ++s) {
        if (writes[s].empty())
            continue;
        PreservingXML tree = parsedPart(paths.sheetPaths[s]);
        // A formula's result goes only into a cell the part holds: it never adds a cell of its
        // own. The cells of an array formula's range get theirs even where the file left them
        // out (openpyxl writes only the anchor), as a reader shows the values it finds there.
        const std::optional<XMLPiece> sheetData = tree.root.firstElement("sheetData");
        RowGrouping rows;
        for (const auto &[cell, result] : writes[s]) {
            if (result.formula && sheetData && sheetData->childKeying()) {
                const std::optional<std::size_t> row =
                    sheetData->indexOfKeyedChild(static_cast<std::uint32_t>(cell.row));
                if (!row)
                    continue;
                const XMLPiece cells = sheetData->child(*row);
                if (cells.childKeying()
                    && !cells.indexOfKeyedChild(static_cast<std::uint32_t>(cell.column)))
                    continue;
            }
            rows[cell.row].push_back(cell);
        }
        if (rows.empty())
            continue;
        tree.root.editFirst("sheetData", [&](XMLPiece &sheetData) {
            writeEditedCellsIntoRows(
                sheetData,
                [&](XMLPiece &cell, std::int64_t row, std::int64_t column) {
                    writeStoredResult(cell, writes[s].at(CellRef(row, column)));
                },
                rows);
        });
        storePart(paths.sheetPaths[s], tree);
    }
}

} // namespace excelengine
