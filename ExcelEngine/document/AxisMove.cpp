/*
 * Moves one row or column by a single position, exchanging it with its neighbour, and adjusts what
 * refers to either of them. ExcelDocument::moveAxis refuses unsuitable moves, then edits parts in
 * a transaction's working copy. On the moved sheet it rewrites column definitions and range
 * attributes first, then formulas, then the rows. Other worksheets only have their formulas
 * handled, and the workbook part its defined names. Formula text goes through moveAxisReferences,
 * which changes references to the moved sheet and throws when a range would be torn apart. The
 * commit comes last, so a refusal met halfway ends the move before it.
 */
#include "ExcelEngine/document/AxisMove.h"

#include "ExcelEngine/ExcelError.h"
#include "ExcelEngine/document/CellInsertion.h"
#include "ExcelEngine/document/ExcelDocument.h"
#include "ExcelEngine/document/PackageEdit.h"
#include "ExcelEngine/document/PartShifting.h"
#include "ExcelEngine/document/detail/StartTags.h"
#include "ExcelEngine/evaluation/FormulaEvaluatorContext.h"
#include "ExcelEngine/xml/PreservingXML.h"
#include "ZedarIdev/cells/AbsoluteTime.h"
#include "ZedarIdev/cells/CellRange.h"
#include "ZedarIdev/cells/CellRef.h"
#include "ZedarIdev/cells/TimeZone.h"
#include "ZedarIdev/formula/FormulaParser.h"
#include "ZedarIdev/sheet/Sheet.h"
#include "ZedarIdev/support/Unicode.h"

#include <algorithm>
#include <array>
#include <deque>

namespace excelengine {

using zedaridev::CellRange;
using zedaridev::CellRef;
using zedaridev::FormulaExpr;
using zedaridev::SheetFormat;

namespace {

// Used for merged ranges in moveAxis and for ranges inside formulas, names and range attributes in
// moveAxisReferences.
constexpr std::string_view axisSplitSentence =
    "This move would split a referenced range. Move the range together in Excel first.";
// Used when the package holds a part that isAllowedBesideWorksheets does not accept.
constexpr std::string_view movePackageSentence =
    "Moving rows or columns is blocked by drawings, tables or unsupported coordinate metadata.";
// Used for elements and formula kinds that block the move on whichever worksheet they stand, not
// just the moved one.
constexpr std::string_view moveMetadataSentence =
    "Moving rows or columns is blocked by unsupported coordinate metadata or shared formulas.";
// Used for the moved sheet alone; the same elements on another sheet do not block the move.
constexpr std::string_view movedSheetSentence =
    "Moving rows or columns is blocked by filters, validation or other range metadata.";

// Part names are compared by their beginning. "xl/vba" has no closing slash, so it also accepts a
// name such as xl/vbaProject.bin.
constexpr std::array<std::string_view, 8> moveAllowedPrefixes = {
    "docProps/",           "xl/worksheets/", "xl/theme/", "xl/media/",
    "xl/printerSettings/", "xl/vba",         "xl/_rels/", "_rels/"};
// Refuse the move on any worksheet.
constexpr std::array<std::string_view, 7> moveBlockingElements = {
    "extLst",           "AlternateContent", "scenarios", "dataConsolidate",
    "customSheetViews", "protectedRanges",  "smartTags"};
// Refuse the move on the moved sheet.
constexpr std::array<std::string_view, 6> movedSheetBlockingElements = {
    "autoFilter",      "sortState", "conditionalFormatting",
    "dataValidations", "rowBreaks", "colBreaks"};

// This is an allow-list: a part matched by none of the tests refuses the whole move.
// xl/drawings/drawing1.xml and xl/tables/table1.xml are refused this way, because nothing here
// adjusts the coordinates such parts hold. Names ending in "/" are folder entries without content
// of their own.
bool isAllowedBesideWorksheets(const std::string &name, const WorkbookPartPaths &paths) {
    return name == "[Content_Types].xml" || name == paths.workbookPath
           || name == paths.stylesPath.value_or("") || name == "xl/sharedStrings.xml"
           || name == "xl/calcChain.xml"
           || std::any_of(moveAllowedPrefixes.begin(), moveAllowedPrefixes.end(),
                          [&](std::string_view prefix) { return name.starts_with(prefix); })
           || name.ends_with("/");
}

// `sheet` is the sheet that references without a sheet prefix belong to. The text is parsed, moved
// as a tree and written again only if the tree changed; otherwise the original text is returned,
// so an unaffected formula keeps its exact spelling and spacing.
std::string movedFormulaText(const std::string &text, const std::optional<std::string> &sheet,
                             const AxisMove &move) {
    const FormulaExpr parsed = zedaridev::FormulaParser::parse(text, SheetFormat::xlsx);
    const FormulaExpr moved = moveAxisReferences(parsed, sheet, move);
    return moved == parsed ? text : moved.storedText(SheetFormat::xlsx);
}

// Rewrites the text of a formula element, changed or not; empty ones and those holding
// elements (whose own formula a walk reaches) are left alone.
void moveFormulaElement(XMLPiece &element, const std::optional<std::string> &sheet,
                        const AxisMove &move) {
    if (detail::hasElementChildren(element))
        return;
    const std::string text = element.text();
    if (text.empty())
        return;
    const std::string moved = movedFormulaText(text, sheet, move);
    element.expandSelfClosing();
    // The formula replaces the whole content of the element and has to be escaped again, since
    // operators such as & and < are markup characters in XML.
    element.setChildren({XMLPiece::raw(PreservingXML::escapeText(moved))});
}

// A cell whose formula the evaluator calculates loses its cached values: the move changes what
// the formula reads. The cell is seen before its formula is rewritten.
void dropCalculatedValues(XMLPiece &cell, FormulaEvaluator::Context &context,
                          std::int64_t sheetPosition) {
    const std::optional<XMLPiece> formula = cell.firstElement("f");
    if (!formula)
        return;
    const FormulaExpr parsed =
        zedaridev::FormulaParser::parseOrKeep(formula->text(), SheetFormat::xlsx);
    // The syntax alone may settle whether the evaluator calculates the formula. Without an answer
    // from it, the context decides, using the position of the sheet the cell is on. A formula
    // found unsupported keeps its cached value.
    std::optional<bool> supported = FormulaEvaluator::supportFromSyntax(parsed);
    if (!supported) {
        std::vector<std::string> visited;
        supported = context.isSupported(parsed, sheetPosition, visited);
    }
    if (!*supported)
        return;
    // Counting down keeps the remaining indexes valid while children are removed.
    for (std::size_t i = cell.childCount(); i-- > 0;)
        if (detail::localNameOfOpening(cell.childOpening(i)) == "v")
            cell.removeChild(i);
}

// A start tag with one attribute removed (with the whitespace before it) or replaced.
std::string tagWithAttribute(std::string_view opening, std::string_view name,
                             std::optional<std::string_view> value) {
    // The value is written between the quotes as it is, so it must need no escaping; the callers
    // pass numbers and cell addresses. Removing an attribute the tag does not have returns the tag
    // unchanged.
    const XMLPiece::AttributePlace place = XMLPiece::attributePlace(opening, name);
    if (!place.replaced || (!value && !place.value))
        return std::string(opening);
    std::string written(opening.substr(0, place.replaced->begin));
    if (value)
        written.append(" ").append(name).append("=\"").append(*value).append("\"");
    written.append(opening.substr(place.replaced->end));
    return written;
}

// A child of a row on its way to its new place. The key is the cell's column after the move, or 0
// for a child that is sorted by no address and so goes before the cells.
struct MovedChild {
    std::int64_t key = 0;
    // Points into the row's own text or into a string of `owned`; both must outlive the sorting
    // and appending.
    std::string_view text;
};

// The row's children with every cell's "r" written as its moved address, sorted by column.
void appendMovedRowContent(const XMLPiece::ChildView &row, const AxisMove &move,
                           std::deque<std::string> &owned, std::string &out) {
    // `owned` is a deque because adding to its end leaves earlier strings where they are. In a
    // vector, growth could move them and leave the views in `children` dangling.
    std::vector<MovedChild> children;
    const auto add = [&](std::string_view opening, std::string_view text) {
        if (detail::localNameOfOpening(opening) != "c") {
            children.push_back({0, text});
            return;
        }
        // Only the coordinate on the moved axis changes. When column 2 is exchanged with column 3,
        // B7 becomes C7 with key 3, C7 becomes B7 with key 2, and A7 keeps its address.
        std::optional<CellRef> cell = detail::cellOfOpening(opening);
        if (!cell) {
            children.push_back({0, text});
            return;
        }
        (move.columns ? cell->column : cell->row) =
            move.exchanged(move.columns ? cell->column : cell->row);
        const std::string address = cell->description();
        // A cell whose written address is already right is passed on as a view of its original
        // text, without a copy. In a column move this holds for most cells of a wide row.
        const std::optional<ByteRange> value = XMLPiece::scanAttributeValue(opening, "r");
        if (value && opening.substr(value->begin, value->end - value->begin) == address) {
            children.push_back({cell->column, text});
            return;
        }
        std::string &rewritten = owned.emplace_back(tagWithAttribute(opening, "r", address));
        // Only the start tag was rebuilt; everything after it, such as the formula and value, is
        // appended unchanged and so travels with the cell.
        rewritten.append(text.substr(opening.size()));
        children.push_back({cell->column, rewritten});
    };
    const std::optional<std::string_view> content = row.writtenContent();
    if (!content || !row.forEachWrittenChild([&](const XMLPiece::WrittenChild &child) {
            add(child.opening, content->substr(child.begin, child.end - child.begin));
            return true;
        })) {
        // Here the row's children are taken as pieces and written out. Their text is temporary, so
        // it is kept in `owned` before a view of it is taken.
        const XMLPiece piece = row.piece();
        for (const XMLPiece &child : piece.children()) {
            const std::string &text = owned.emplace_back(child.written());
            add(std::string_view(text).substr(0, child.opening().size()), text);
        }
    }
    // Cells must stand in ascending column order within a row. With columns 2 and 3 exchanged, the
    // cells A, B, C carry the keys 1, 3, 2 and are written as A, the former C, the former B.
    // Stable sorting keeps children with equal keys in their written order.
    std::stable_sort(children.begin(), children.end(),
                     [](const MovedChild &a, const MovedChild &b) { return a.key < b.key; });
    for (const MovedChild &child : children)
        out.append(child.text);
}

// Whether the first sheetData holds a row without a readable number, or a cell without "r":
// the reader places them by their neighbours, which the move would not follow.
bool hasUnnumberedRowsOrCells(const XMLPiece &sheetData) {
    bool unnumbered = false;
    sheetData.forEachChildFrom(0, [&](const XMLPiece::ChildView &row) {
        if (detail::localNameOfOpening(row.opening()) != "row")
            return true;
        const std::optional<std::int64_t> number = detail::integerAttribute(row.opening(), "r");
        // A number outside 1 to the row limit counts as unreadable too. The walk stops at the
        // first such row or cell, so the flag still holds the finding when it is returned.
        unnumbered = !number || *number < 1 || *number > CellRef::rowLimit;
        if (!unnumbered)
            row.forEachChildStartTag([&](std::string_view opening) {
                unnumbered = detail::localNameOfOpening(opening) == "c"
                             && !XMLPiece::scanAttributeValue(opening, "r");
                return !unnumbered;
            });
        return !unnumbered;
    });
    return unnumbered;
}

// The range attribute after the move: each piece of the list as a reference, moved, without
// "$", joined with single spaces.
std::string movedRangeList(const std::string &value, const AxisMove &move) {
    // With row 2 exchanged with row 3, "$B$2  D4:D6" becomes "B3 D4:D6". An entry such as A1:A2
    // holds only one of the two rows, so movedFormulaText throws and the whole move is refused.
    std::string joined;
    std::size_t at = 0;
    while (at < value.size()) {
        const std::size_t begin = value.find_first_not_of(" \t\r\n", at);
        if (begin == std::string::npos)
            break;
        std::size_t end = value.find_first_of(" \t\r\n", begin);
        if (end == std::string::npos)
            end = value.size();
        const std::string piece = value.substr(begin, end - begin);
        std::string moved = movedFormulaText(piece, move.movedSheet, move);
        std::erase(moved, '$');
        if (!joined.empty())
            joined += ' ';
        joined += moved;
        at = end;
    }
    return joined;
}

} // namespace

// Gives the position of a reference on the moved axis, or nothing when the move cannot affect it:
// the node is no single reference, its sheet is unknown or another one, or it is a whole row while
// columns move (or the reverse). The node's own sheet takes precedence over `defaultSheet`, and
// sheet names are compared without regard to case.
std::optional<std::int64_t> axisIndexOnMovedSheet(const FormulaExpr &node,
                                                  const std::optional<std::string> &defaultSheet,
                                                  const AxisMove &move) {
    const FormulaExpr::Kind kind = node.kind();
    if (kind != FormulaExpr::Kind::ref && kind != FormulaExpr::Kind::row
        && kind != FormulaExpr::Kind::column)
        return std::nullopt;
    const std::optional<std::string> &sheet = node.sheet() ? node.sheet() : defaultSheet;
    if (!sheet || zedaridev::compareCaseInsensitive(*sheet, move.movedSheet) != 0)
        return std::nullopt;
    if (kind == FormulaExpr::Kind::ref)
        return move.columns ? node.cell().column : node.cell().row;
    // True for a whole-row node when rows move and for a whole-column node when columns move.
    if ((kind == FormulaExpr::Kind::row) != move.columns)
        return node.index();
    return std::nullopt;
}

// Walks the formula tree and returns it with references to the two exchanged positions swapped,
// keeping sheet prefixes and "$" marks. A subtree without a change is returned as the same node,
// which lets each parent test its children with isSameNode and rebuild itself only when one of
// them differs.
FormulaExpr moveAxisReferences(const FormulaExpr &formula,
                               const std::optional<std::string> &defaultSheet,
                               const AxisMove &move) {
    switch (formula.kind()) {
    case FormulaExpr::Kind::name:
        // Text with "[" or "!" in it, such as Table1[Sales], holds a reference that was not split
        // into nodes, so its position cannot be adjusted. A plain name is left as it is; moveAxis
        // rewrites the definition behind it.
        if (formula.textValue().find_first_of("[!") != std::string::npos)
            throw ExcelError::unsafeEdit("An opaque formula reference cannot be moved safely.");
        return formula;
    case FormulaExpr::Kind::ref: {
        const std::optional<std::int64_t> at = axisIndexOnMovedSheet(formula, defaultSheet, move);
        if (!at || move.exchanged(*at) == *at)
            return formula;
        CellRef cell = formula.cell();
        (move.columns ? cell.column : cell.row) = move.exchanged(*at);
        return FormulaExpr::ref(cell, formula.sheet(), formula.absRow(), formula.absCol());
    }
    case FormulaExpr::Kind::row:
    case FormulaExpr::Kind::column: {
        const std::optional<std::int64_t> at = axisIndexOnMovedSheet(formula, defaultSheet, move);
        if (!at || move.exchanged(*at) == *at)
            return formula;
        return formula.kind() == FormulaExpr::Kind::row
                   ? FormulaExpr::row(move.exchanged(*at), formula.sheet(), formula.abs())
                   : FormulaExpr::column(move.exchanged(*at), formula.sheet(), formula.abs());
    }
    case FormulaExpr::Kind::range: {
        const FormulaExpr &a = formula.left();
        const FormulaExpr &b = formula.right();
        const bool namesSheet =
            (a.kind() == FormulaExpr::Kind::ref || a.kind() == FormulaExpr::Kind::row
             || a.kind() == FormulaExpr::Kind::column)
            && a.sheet();
        // In Sheet1!A1:B2 the prefix stands on the left end only but applies to both, so it
        // becomes the default for the right end as well.
        const std::optional<std::string> &sheet = namesSheet ? a.sheet() : defaultSheet;
        const std::optional<std::int64_t> first = axisIndexOnMovedSheet(a, sheet, move);
        const std::optional<std::int64_t> second = axisIndexOnMovedSheet(b, sheet, move);
        if (first && second) {
            const std::int64_t low = std::min(*first, *second);
            const std::int64_t high = std::max(*first, *second);
            // Take row 2 exchanged with row 3. A1:A5 holds both and covers the same cells
            // afterwards, so it stays. A3:A5 holds only row 3; its cells would no longer lie
            // together, so the move is refused. A2:C2 lies in one row and becomes A3:C3 below, and
            // A5:A9 holds neither row, so its ends come back unchanged.
            const bool holdsIndex = low <= move.index && move.index <= high;
            const bool holdsTarget = low <= move.target && move.target <= high;
            if (low < high && holdsIndex != holdsTarget)
                throw ExcelError::unsafeEdit(std::string(axisSplitSentence));
            if (low < high && holdsIndex)
                return formula;
        }
        const FormulaExpr movedA = moveAxisReferences(a, sheet, move);
        const FormulaExpr movedB = moveAxisReferences(b, sheet, move);
        if (movedA.isSameNode(a) && movedB.isSameNode(b))
            return formula;
        return FormulaExpr::range(movedA, movedB);
    }
    case FormulaExpr::Kind::unary: {
        const FormulaExpr operand = moveAxisReferences(formula.operand(), defaultSheet, move);
        return operand.isSameNode(formula.operand()) ? formula
                                                     : FormulaExpr::unary(formula.op(), operand);
    }
    case FormulaExpr::Kind::binary: {
        const FormulaExpr left = moveAxisReferences(formula.left(), defaultSheet, move);
        const FormulaExpr right = moveAxisReferences(formula.right(), defaultSheet, move);
        if (left.isSameNode(formula.left()) && right.isSameNode(formula.right()))
            return formula;
        return FormulaExpr::binary(formula.op(), left, right);
    }
    case FormulaExpr::Kind::call: {
        std::vector<FormulaExpr> arguments;
        bool changed = false;
        for (const FormulaExpr &argument : formula.arguments()) {
            arguments.push_back(moveAxisReferences(argument, defaultSheet, move));
            changed = changed || !arguments.back().isSameNode(argument);
        }
        return changed ? FormulaExpr::call(formula.textValue(), std::move(arguments)) : formula;
    }
    case FormulaExpr::Kind::array: {
        std::vector<FormulaExpr::Row> rows;
        bool changed = false;
        for (const FormulaExpr::Row &row : formula.rows()) {
            FormulaExpr::Row &moved = rows.emplace_back();
            for (const FormulaExpr &element : row) {
                moved.push_back(moveAxisReferences(element, defaultSheet, move));
                changed = changed || !moved.back().isSameNode(element);
            }
        }
        return changed ? FormulaExpr::array(std::move(rows)) : formula;
    }
    // The remaining kinds hold no reference the move has to follow.
    default:
        return formula;
    }
}

// Builds the new element as text: each row is appended to one buffer, then the rows are put
// together in the order of their new numbers. A row move renumbers the rows and their cells; a
// column move keeps the row numbers and reorders the cells inside each row.
void moveSheetDataRowOrColumn(XMLPiece &sheetData, const AxisMove &move) {
    // A row is remembered by its offsets in `text` and not by a view, because the buffer may be
    // reallocated as later rows are appended.
    struct MovedRow {
        std::int64_t key = 0;
        std::size_t begin = 0;
        std::size_t end = 0;
    };
    std::deque<std::string> owned;
    std::string text;
    std::vector<MovedRow> rows;
    sheetData.forEachChildFrom(0, [&](const XMLPiece::ChildView &child) {
        const std::size_t begin = text.size();
        const std::string_view opening = child.opening();
        if (detail::localNameOfOpening(opening) != "row") {
            child.piece().write(text);
            rows.push_back({0, begin, text.size()});
            return true;
        }
        std::optional<std::int64_t> number = detail::integerAttribute(opening, "r");
        // "spans" names the columns a row uses and could be out of date once cells change columns.
        // It is an optional hint in the format, so it is dropped and not recalculated.
        std::string rowOpening = tagWithAttribute(opening, "spans", std::nullopt);
        if (number && !move.columns) {
            number = move.exchanged(*number);
            rowOpening = tagWithAttribute(rowOpening, "r", std::to_string(*number));
        }
        const std::string_view tag = detail::tagOfOpening(opening);
        // A self-closing row has no cells to move and is written with a separate end tag: <row
        // r="3"/> becomes <row r="3"></row>, with the moved number in a row move.
        if (rowOpening.ends_with("/>")) {
            rowOpening.resize(rowOpening.size() - 2);
            text.append(rowOpening).append("></").append(tag).append(">");
        } else {
            text.append(rowOpening);
            appendMovedRowContent(child, move, owned, text);
            text.append("</").append(tag).append(">");
        }
        // The key is the number after the move, so the exchanged rows swap places in the sort.
        // Children that are not rows have the key 0 and come first.
        rows.push_back({number.value_or(0), begin, text.size()});
        return true;
    });
    std::stable_sort(rows.begin(), rows.end(),
                     [](const MovedRow &a, const MovedRow &b) { return a.key < b.key; });

    std::string opening(sheetData.opening());
    const std::string tag(sheetData.tag());
    // A self-closing sheetData has no rows, so there is nothing to write back.
    if (opening.ends_with("/>"))
        return;
    std::string written = opening;
    written.reserve(text.size() + opening.size() + tag.size() + 3);
    for (const MovedRow &row : rows)
        written.append(text, row.begin, row.end - row.begin);
    const std::string closing(sheetData.closing());
    written.append(closing);
    // The lengths of the start and end tags mark where the content lies within the text.
    std::optional<XMLPiece> moved =
        XMLPiece::writtenElement(tag, written, opening.size(), closing.size());
    if (!moved)
        throw ExcelError::invalidPackage("The worksheet's rows could not be written again.");
    // The new element is made from text alone, so the keying set on the old one has to be handed
    // over before it is replaced.
    if (const ChildKeying *keying = sheetData.childKeying())
        moved->useChildKeying(*keying);
    sheetData = std::move(*moved);
}

// Splits each `col` into one element per column, since an exchanged column may need other
// attributes than its neighbours. If column 2 has width 20 and column 3 width 8, then after
// exchanging them column 2 has 8 and column 3 has 20. The single-column elements are not joined
// again, and children other than `col` are dropped.
void moveColumnDefinitions(XMLPiece &cols, std::int64_t limit, const AxisMove &move) {
    std::vector<std::pair<std::int64_t, XMLPiece>> columns;
    for (const XMLPiece &child : cols.children()) {
        if (child.tag().empty() || child.localName() != "col")
            continue;
        const std::optional<std::int64_t> min = detail::integerAttribute(child.opening(), "min");
        const std::optional<std::int64_t> max = detail::integerAttribute(child.opening(), "max");
        // Checked before the loop below, which makes a copy for each column: the limit keeps one
        // element from producing more copies than the sheet has columns.
        if (!min || !max || *min < 1 || *min > *max || *max > limit)
            throw ExcelError::invalidPackage("Invalid column dimensions.");
        for (std::int64_t column = *min; column <= *max; ++column) {
            const std::string number = std::to_string(move.exchanged(column));
            XMLPiece copy = child;
            copy.setOpening(
                tagWithAttribute(tagWithAttribute(child.opening(), "min", number), "max", number));
            columns.emplace_back(move.exchanged(column), std::move(copy));
        }
    }
    // Columns must ascend in `cols`; the two exchanged ones were collected in the opposite order.
    std::stable_sort(columns.begin(), columns.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    std::vector<XMLPiece> children;
    children.reserve(columns.size());
    for (auto &[column, piece] : columns)
        children.push_back(std::move(piece));
    cols.expandSelfClosing();
    cols.setChildren(std::move(children));
}

void moveRangeAttributesForAxisMove(XMLPiece &element, const AxisMove &move, std::int64_t maxRow,
                                    std::int64_t maxColumn) {
    const std::string_view name = element.localName();
    if (name == "dimension") {
        // The dimension is written afresh from A1 and not moved as a range, which could be refused
        // as a split. The bound takes in both positions, as content may land just past the old
        // edge: with 10 used rows and 4 used columns, moving row 10 to 11 gives A1:D11.
        const std::int64_t rowBound = move.columns ? std::max<std::int64_t>(maxRow, 1)
                                                   : std::max({maxRow, move.index, move.target});
        const std::int64_t columnBound = move.columns
                                             ? std::max({maxColumn, move.index, move.target})
                                             : std::max<std::int64_t>(maxColumn, 1);
        element.setAttribute("ref", CellRange(1, 1, rowBound, columnBound).description());
        return;
    }
    if (name != "mergeCell" && name != "hyperlink" && name != "selection")
        return;
    // "sqref" may list several ranges; the other two attributes go through the same list code as a
    // list of one.
    for (const std::string_view attribute : {"ref", "sqref", "activeCell"})
        if (const std::optional<std::string> value = element.attribute(attribute))
            element.setAttribute(attribute, movedRangeList(*value, move));
}

void ExcelDocument::moveAxis(std::int64_t sheetIndex, std::int64_t index, bool columns,
                             std::int64_t delta) {
    if (delta != 1 && delta != -1)
        throw ExcelError::invalidInput("Move a row or column by one position at a time.");
    // Moving row 1 up gives target 0 and moving the last row down gives a target past the limit;
    // the check below refuses both.
    const std::int64_t target = index + delta;
    const std::int64_t limit = columns ? CellRef::columnLimit : CellRef::rowLimit;
    if (index < 1 || index > limit || target < 1 || target > limit)
        throw ExcelError::invalidInput("The cell is outside Excel's row or column limits.");
    // A move has no cell of its own, so the first cell of the row or column stands for it in the
    // check.
    validateCellTarget(sheetIndex, columns ? 1 : index, columns ? index : 1);
    const auto position = static_cast<std::size_t>(sheetIndex);
    const zedaridev::Sheet &sheet = m_workbook.sheets[position];
    if (sheet.protection.enabled)
        throw ExcelError::protectedSheet("Unprotect the sheet before moving rows or columns.");
    for (const CellRange &merge : sheet.merges()) {
        const std::int64_t low = columns ? merge.minColumn : merge.minRow;
        const std::int64_t high = columns ? merge.maxColumn : merge.maxRow;
        // A merge within the moved row or column travels along, so it is allowed. One that crosses
        // several positions is refused as soon as it contains either of the two, even when it
        // contains both.
        if (low != high && ((low <= index && index <= high) || (low <= target && target <= high)))
            throw ExcelError::unsafeEdit(std::string(axisSplitSentence));
    }

    PackageEdit transaction(*this);
    ExcelDocument &copy = transaction.working();
    const WorkbookPartPaths paths = copy.locateWorkbookParts();
    for (const std::string &name : copy.m_package->partNames())
        if (!isAllowedBesideWorksheets(name, paths))
            throw ExcelError::unsafeEdit(std::string(movePackageSentence));

    const AxisMove move{sheet.name, columns, index, target};
    const std::int64_t maxRow = sheet.maxRow();
    const std::int64_t maxColumn = sheet.maxColumn();
    const zedaridev::Workbook &workbook = copy.m_workbook;
    const auto holdsFormula = [](std::string_view name) { return isWorksheetFormulaElement(name); };
    // Formulas on other sheets can refer to the moved one, so each worksheet part is visited.
    for (std::size_t i = 0; i < paths.sheetPaths.size(); ++i) {
        const std::string &path = paths.sheetPaths[i];
        PreservingXML tree = copy.parsedPart(path);
        for (const std::string_view element : moveBlockingElements)
            if (tree.root.firstElementOpening(element))
                throw ExcelError::unsafeEdit(std::string(moveMetadataSentence));
        tree.root.forEachStartTag([](std::string_view opening) {
            // A shared formula has its text in one cell while others refer to it by index, so
            // cells cannot be rewritten one at a time. Any "t" other than "normal" refuses the
            // move.
            if (detail::localNameOfOpening(opening) == "f")
                if (const std::optional<std::string> kind = detail::decodedAttribute(opening, "t");
                    kind && *kind != "normal")
                    throw ExcelError::unsafeEdit(std::string(moveMetadataSentence));
            return true;
        });
        // The sheet for references without a prefix. Where the model has no sheet at this position
        // it stays empty, and such references are then left unmoved.
        const std::optional<std::string> ownSheet =
            i < workbook.sheets.size() ? std::optional(workbook.sheets[i].name) : std::nullopt;
        const bool moved = i == position;
        if (moved) {
            for (const std::string_view element : movedSheetBlockingElements)
                if (tree.root.firstElementOpening(element))
                    throw ExcelError::unsafeEdit(std::string(movedSheetSentence));
            if (const std::optional<XMLPiece> sheetData = tree.root.firstElement("sheetData");
                sheetData && hasUnnumberedRowsOrCells(*sheetData))
                throw ExcelError::unsafeEdit(std::string(movedSheetSentence));
            if (columns)
                tree.root.editFirst("cols", [&](XMLPiece &cols) {
                    moveColumnDefinitions(cols, CellRef::columnLimit, move);
                });
            editWantedElements(
                tree.root,
                [](std::string_view name) {
                    return name == "dimension" || name == "mergeCell" || name == "hyperlink"
                           || name == "selection";
                },
                [&](XMLPiece &element) {
                    moveRangeAttributesForAxisMove(element, move, maxRow, maxColumn);
                });
        }
        // Formulas before the rows move: the rows are then rewritten from their text once.
        FormulaEvaluator::Context context = FormulaEvaluator::Context::sharing(
            workbook, zedaridev::AbsoluteTime::now(), zedaridev::TimeZone::utc());
        // Cached values go on each sheet, also where the formula does not name the moved sheet,
        // because it may depend on it through other cells.
        editWantedElements(tree.root, holdsFormula, [&](XMLPiece &element) {
            const std::string_view name = element.localName();
            if (name == "c")
                dropCalculatedValues(element, context, static_cast<std::int64_t>(i));
            else if (isWorksheetFormulaElement(name))
                moveFormulaElement(element, ownSheet, move);
        });
        // The rows come after the formulas, as the row text copied here has to contain the
        // rewritten formulas already.
        if (moved)
            tree.root.editFirst("sheetData", [&](XMLPiece &sheetData) {
                moveSheetDataRowOrColumn(sheetData, move);
            });
        copy.storePart(path, tree);
    }

    std::vector<std::string> sheetNames;
    for (const zedaridev::Sheet &each : workbook.sheets)
        sheetNames.push_back(each.name);
    PreservingXML workbookTree = copy.parsedPart(paths.workbookPath);
    editWantedElements(
        workbookTree.root, [](std::string_view name) { return name == "definedName"; },
        [&](XMLPiece &element) {
            // A name's own sheet, found with the help of the sheet names, is the default for
            // references in it that have no prefix.
            if (element.localName() == "definedName")
                moveFormulaElement(element, definedNameSheet(element, sheetNames), move);
        });
    copy.storePart(paths.workbookPath, workbookTree);
    // The calculation chain lists formula cells by address, and the move has made those addresses
    // out of date.
    copy.removeCalculationChain(paths.workbookPath);
    // Only the parts were edited, so the model has to be read from them again to show the move.
    transaction.commit(PackageEdit::Model::reloaded);
}

} // namespace excelengine
