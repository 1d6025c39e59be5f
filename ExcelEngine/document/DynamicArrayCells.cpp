/*
 * Decides which cells are anchors of dynamic-array formulas. The stored marks are read by
 * ExcelDocument::dynamicArrayCells, which follows a cell's cm number through the metadata part to
 * a record that says the array is dynamic, and keeps the answer per pair of part versions.
 * dynamicArrayAnchorRange takes those marks, evaluates a formula in a session and gives the range
 * its result covers, or none when the cell should keep its form. Numbering is mixed: cm and the
 * record's t count from one, the record's v from zero.
 */
#include "ExcelEngine/document/DynamicArrays.h"
#include "ExcelEngine/document/ExcelDocument.h"
#include "ZedarIdev/sheet/Sheet.h"
#include "ZedarIdev/support/NumberText.h"

#include <algorithm>

namespace excelengine {

using zedaridev::CellRange;
using zedaridev::CellRef;
using zedaridev::FormulaExpr;

namespace {

bool hasSuffix(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// The search resumes where the text was cut, so neighbouring matches go too. `what` must not be
// empty: an empty one would match at the same place forever.
void eraseAll(std::string &text, std::string_view what) {
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at))
        text.erase(at, what.size());
}

// Compares the name in upper case, folding ASCII letters alone, after dropping the file format's
// prefixes. For example "_xlfn._xlws.filter" becomes "_XLFN._XLWS.FILTER", then "_XLWS.FILTER",
// then "FILTER", which is looked up in the list. A name without an underscore cannot hold a prefix
// and skips that step.
bool isDynamicArrayFunctionName(std::string_view name) {
    std::string upper(name);
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; });
    if (upper.find('_') != std::string::npos) {
        eraseAll(upper, "_XLFN.");
        eraseAll(upper, "_XLWS.");
    }
    return std::find(dynamicArrayFunctionNames.begin(), dynamicArrayFunctionNames.end(), upper)
           != dynamicArrayFunctionNames.end();
}

// The value of an attribute that must be a decimal integer (optional sign, digits only).
std::optional<long long> cellIntegerAttribute(const XMLPiece &element, std::string_view name) {
    // A missing attribute and one that is not an integer give the same empty result, so callers
    // treat both as no reference.
    const std::optional<std::string> text = element.attribute(name);
    if (!text)
        return std::nullopt;
    return zedaridev::parseInteger(*text);
}

// Calls `visit` with every element named c below `parent` that has a cm attribute, in document
// order. Start tags are read in place, so the cells without one cost no piece of their own.
template <typename Visit>
void visitCellsWithMetadata(const XMLPiece &parent, Visit &&visit) {
    for (std::size_t i = 0; i < parent.childCount(); ++i) {
        const std::string_view opening = parent.childOpening(i);
        // Text, comments, declarations and processing instructions are not elements and have
        // nothing to visit.
        if (opening.size() < 2 || opening[0] != '<' || opening[1] == '!' || opening[1] == '?')
            continue;
        const std::size_t nameEnd = opening.find_first_of(" \t\r\n/>", 1);
        const std::string_view tag = opening.substr(
            1, nameEnd == std::string_view::npos ? std::string_view::npos : nameEnd - 1);
        // The prefix is ignored, so "x:c" counts as a cell as well as "c". A cell's own children
        // are not searched.
        if (XMLPiece::localNameOf(tag) == "c") {
            if (XMLPiece::scanAttributeValue(opening, "cm"))
                visit(parent.child(i));
        } else if (!opening.ends_with("/>")) {
            visitCellsWithMetadata(parent.child(i), visit);
        }
    }
}

// The metadata part's cells of `sheetTree` that it marks as dynamic-array anchors.
std::unordered_set<CellRef> markedCells(const PreservingXML &metadata,
                                        const PreservingXML &sheetTree) {
    const std::optional<XMLPiece> types = metadata.root.firstElement("metadataTypes");
    if (!types)
        return {};
    const std::vector<XMLPiece> typeList = childrenNamed(*types, "metadataType");
    const auto dynamicType = std::find_if(typeList.begin(), typeList.end(), [](const XMLPiece &t) {
        return t.attribute("name") == "XLDAPR";
    });
    if (dynamicType == typeList.end())
        return {};
    // Zero-based here; isDynamicArrayRecord adds the one that the records' t attribute counts
    // from.
    const std::size_t typeIndex = static_cast<std::size_t>(dynamicType - typeList.begin());

    std::vector<XMLPiece> blocks;
    if (const std::optional<XMLPiece> cellMetadata = metadata.root.firstElement("cellMetadata"))
        blocks = childrenNamed(*cellMetadata, "bk");
    std::vector<XMLPiece> futureBlocks;
    for (const XMLPiece &future : elementsNamed(metadata.root, "futureMetadata"))
        if (future.attribute("name") == "XLDAPR") {
            futureBlocks = childrenNamed(future, "bk");
            break;
        }
    if (blocks.empty())
        return {};

    // Which blocks mark a dynamic array, asked once per block.
    std::vector<std::optional<bool>> blockMarks(blocks.size());
    // Many cells can share one block, so its answer is worked out on first use and kept; an empty
    // entry means not asked yet. The caller must have checked that n lies between 1 and the number
    // of blocks.
    const auto blockMarks1Based = [&](std::size_t n) {
        std::optional<bool> &known = blockMarks[n - 1];
        if (!known) {
            const std::vector<XMLPiece> records = elementsNamed(blocks[n - 1], "rc");
            known = std::any_of(records.begin(), records.end(), [&](const XMLPiece &record) {
                return isDynamicArrayRecord(record, typeIndex, futureBlocks);
            });
        }
        return *known;
    };

    std::unordered_set<CellRef> marked;
    visitCellsWithMetadata(sheetTree.root, [&](const XMLPiece &cell) {
        const std::optional<long long> n = cellIntegerAttribute(cell, "cm");
        // The bounds come before the lookup because it indexes with n - 1: cm="0" would reach
        // before the first block. With two blocks, cm="2" reads blocks[1] and cm="3" is passed
        // over.
        if (!n || *n < 1 || static_cast<unsigned long long>(*n) > blocks.size()
            || !blockMarks1Based(static_cast<std::size_t>(*n)))
            return;
        // A mark counts when the cell also stores an array formula; a marked cell with a plain
        // formula or a bare value is no anchor.
        const std::optional<XMLPiece> formula = cell.firstElement("f");
        if (!formula || formula->attribute("t") != "array")
            return;
        const std::optional<std::string> address = cell.attribute("r");
        if (const std::optional<CellRef> ref = address ? CellRef::parse(*address) : std::nullopt)
            marked.insert(*ref);
    });
    return marked;
}

} // namespace

// Walks the tree with its own stack, so deep nesting does not use up the call stack. Right
// operands and later arguments are pushed first, which makes the visit run from left to right and
// stop at the first match. Kinds other than binary and call are taken as leaves.
bool usesDynamicArrayFunction(const FormulaExpr &expression) {
    std::vector<const FormulaExpr *> pending{&expression};
    while (!pending.empty()) {
        const FormulaExpr &node = *pending.back();
        pending.pop_back();
        switch (node.kind()) {
        case FormulaExpr::Kind::binary:
            pending.push_back(&node.right());
            pending.push_back(&node.left());
            break;
        case FormulaExpr::Kind::call:
            if (isDynamicArrayFunctionName(node.textValue()))
                return true;
            for (auto it = node.arguments().rbegin(); it != node.arguments().rend(); ++it)
                pending.push_back(&*it);
            break;
        default:
            break;
        }
    }
    return false;
}

bool isDynamicArrayRecord(const XMLPiece &record, std::size_t typeIndex,
                          const std::vector<XMLPiece> &futureBlocks) {
    // Compared as text: for typeIndex 0 the record must say exactly "1", and a record without t
    // does not match.
    if (record.attribute("t") != std::to_string(typeIndex + 1))
        return false;
    const std::optional<long long> v = cellIntegerAttribute(record, "v");
    if (!v || *v < 0 || static_cast<unsigned long long>(*v) >= futureBlocks.size())
        return false;
    const std::optional<XMLPiece> properties =
        futureBlocks[static_cast<std::size_t>(*v)].firstElement("dynamicArrayProperties");
    const std::string flag =
        properties ? properties->attribute("fDynamic").value_or(std::string()) : std::string();
    // Both spellings of a true XML boolean count. A missing properties element or attribute leaves
    // the flag empty, which means not dynamic.
    return flag == "1" || flag == "true";
}

std::optional<CellRange>
dynamicArrayAnchorRange(std::int64_t sheet, CellRef cell, const FormulaExpr &expression,
                        const std::unordered_set<CellRef> &marked,
                        FormulaEvaluator::Session &session,
                        const std::map<CellRef, CellRange> &spillRanges,
                        const std::map<CellRef, CellRange> &arrayFormulas) {
    // These two tests look at the formula alone, so ordinary formulas leave before anything is
    // evaluated.
    bool readsArrays = FormulaEvaluator::needsArrayEvaluation(expression);
    if (!readsArrays && !FormulaEvaluator::mayReturnArray(expression))
        return std::nullopt;
    // The session's context answers support, and what the names stand for, as a fresh one
    // would: the tests change nothing that evaluation relies on.
    if (!session.context().isSupported(expression, sheet))
        return std::nullopt;
    // The second test also knows the sheet and cell; it can withdraw the first answer but not turn
    // a no into a yes.
    readsArrays = readsArrays && session.context().needsArrayEvaluation(expression, sheet, cell);
    const bool isMarked = marked.contains(cell);
    const FormulaArray result = session.evaluateArray(cell.row, cell.column, sheet);
    // A formula entered here is calculated with arrays where a formula the file stores plainly
    // is read one value per cell; it is written as an array formula, even of one value, so that
    // other programs calculate what this one shows. A legacy formula keeps its form.
    if (result.count() < 2 && !isMarked && !usesDynamicArrayFunction(expression)
        && (!readsArrays || session.isLegacyFormula(cell.row, cell.column, sheet)))
        return std::nullopt;
    // An array formula already stored without a mark is an array formula of the older kind and is
    // not turned into a dynamic one.
    if (!isMarked && arrayFormulas.contains(cell))
        return std::nullopt;
    // A result with no recorded spill, such as a single value, covers just its own cell.
    if (const auto spilled = spillRanges.find(cell); spilled != spillRanges.end())
        return spilled->second;
    return CellRange(cell);
}

std::optional<std::string>
ExcelDocument::locateMetadataPart(std::string_view workbookPartPath) const {
    if (!m_package)
        return std::nullopt;
    const PreservingXML relationships = parsedPart(relsPartPath(workbookPartPath));
    std::vector<XMLPiece> found;
    for (const XMLPiece &relationship : elementsNamed(relationships.root, "Relationship")) {
        const std::optional<std::string> type = relationship.attribute("Type");
        // Matching the ending accepts the relationship type whichever namespace it starts with.
        if (type && hasSuffix(*type, "/sheetMetadata"))
            found.push_back(relationship);
    }
    if (found.empty())
        return std::nullopt;
    // No relationship is a normal workbook and gives none, but an ambiguous, external or empty one
    // throws, as does a target that is not in the package.
    static constexpr std::string_view invalid = "The workbook metadata relationship is invalid.";
    if (found.size() > 1 || found.front().attribute("TargetMode") == "External")
        throw ExcelError::invalidPackage(std::string(invalid));
    const std::optional<std::string> target = found.front().attribute("Target");
    if (!target || target->empty())
        throw ExcelError::invalidPackage(std::string(invalid));
    std::string path = resolvePartPath(*target, workbookPartPath);
    if (!m_package->entryNamed(path))
        throw ExcelError::invalidPackage("The workbook metadata part is missing.");
    return path;
}

// Marks are read on a best-effort basis: whatever fails on the way, from a broken relationship to
// unreadable XML, ends as an empty set, so the formulas are then judged as unmarked.
std::unordered_set<CellRef> ExcelDocument::dynamicArrayCells(std::int64_t sheetIndex) const {
    if (!m_package || sheetIndex < 0)
        return {};
    const auto index = static_cast<std::size_t>(sheetIndex);
    try {
        const WorkbookPartPaths paths = locateWorkbookParts();
        const std::optional<std::string> metadataPath = locateMetadataPart(paths.workbookPath);
        if (!metadataPath || index >= paths.sheetPaths.size())
            return {};
        const std::string &sheetPath = paths.sheetPaths[index];
        const std::optional<PartVersion> metadataVersion =
            PartVersion::of(*m_package, *metadataPath);
        const std::optional<PartVersion> sheetVersion = PartVersion::of(*m_package, sheetPath);
        if (!metadataVersion || !sheetVersion)
            return {};
        // The stored set depends on both parts, so it is looked up by both versions. Failures are
        // not stored.
        if (const auto known = m_parsedParts.lookupMarkedCells(*metadataVersion, *sheetVersion))
            return *known;
        std::unordered_set<CellRef> marked =
            markedCells(parsedPart(*metadataPath), parsedPart(sheetPath));
        m_parsedParts.storeMarkedCells(*metadataVersion, *sheetVersion, marked);
        return marked;
    } catch (const std::exception &) {
        return {};
    }
}

} // namespace excelengine
