/*
 * Writes dynamic arrays into the package: the metadata block that marks them, the mark and array
 * formula on each anchor, and the calculated values of the cells a result covers. Newly entered
 * formulas go through markEnteredArrayFormulas, which also updates the model; saving goes through
 * writeDynamicArrayMetadata, which skips anchors that still match the opened workbook. Both find
 * anchors with dynamicArrayAnchorRange and get the block's number from ensureDynamicArrayMetadata.
 * That number must exist before the cells are written, because their cm attribute refers to it.
 */
#include "ExcelEngine/document/DynamicArrays.h"
#include "ExcelEngine/document/ExcelDocument.h"
#include "ExcelEngine/document/SheetEdit.h"
#include "ExcelEngine/document/WorksheetPart.h"
#include "ZedarIdev/sheet/Sheet.h"
#include "ZedarIdev/support/NumberText.h"
#include "ZedarIdev/support/Unicode.h"

#include <algorithm>

namespace excelengine {

using zedaridev::CellRange;
using zedaridev::CellRef;
using zedaridev::CellValue;

namespace {

constexpr std::string_view mainNamespace =
    "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr std::string_view dynamicArrayNamespace =
    "http://schemas.microsoft.com/office/spreadsheetml/2017/dynamicarray";
constexpr std::string_view dynamicArrayExtensionURI = "{bdbb8cdc-fa1e-496e-a857-3c3f30c029c3}";
constexpr std::string_view metadataContentType =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.sheetMetadata+xml";
constexpr std::string_view metadataRelationshipType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/sheetMetadata";

// Used both to find the section and to take it out before it is put back, so the two steps agree
// on what it is.
bool isDynamicArrayFuture(const XMLPiece &piece) {
    return piece.localName() == "futureMetadata" && piece.attribute("name") == "XLDAPR";
}

// The metadata type that marks dynamic arrays.
XMLPiece dynamicArrayType(const XMLPiece &root) {
    // These values go into a newly added type; a type of this name that the part already has is
    // kept as it stands.
    std::map<std::string, std::string> attributes{
        {"name", "XLDAPR"},    {"minSupportedVersion", "120000"},
        {"copy", "1"},         {"pasteAll", "1"},
        {"pasteValues", "1"},  {"merge", "1"},
        {"splitFirst", "1"},   {"rowColShift", "1"},
        {"clearFormats", "1"}, {"clearComments", "1"},
        {"assign", "1"},       {"coerce", "1"},
        {"cellMeta", "1"}};
    return XMLPiece(qualifiedTagName("metadataType", root), attributes, {});
}

// A future block whose properties say "dynamic, not collapsed".
XMLPiece dynamicArrayFutureBlock(const XMLPiece &root) {
    // The xda prefix is declared on the element that uses it, so the block works in a metadata
    // part whose root does not know the prefix.
    XMLPiece properties(
        "xda:dynamicArrayProperties",
        {{"fCollapsed", "0"}, {"fDynamic", "1"}, {"xmlns:xda", std::string(dynamicArrayNamespace)}},
        {});
    XMLPiece extension(qualifiedTagName("ext", root),
                       {{"uri", std::string(dynamicArrayExtensionURI)}}, {std::move(properties)});
    XMLPiece extensions(qualifiedTagName("extLst", root), {}, {std::move(extension)});
    return XMLPiece(qualifiedTagName("bk", root), {}, {std::move(extensions)});
}

// True when the cell block holds exactly one record, of type `type`, naming a future block
// that says "dynamic, not collapsed" in exactly the form new blocks are written.
bool isFittingBlock(const XMLPiece &block, std::int64_t type,
                    const std::vector<XMLPiece> &futureBlocks) {
    std::vector<XMLPiece> records;
    block.collectElements("rc", records);
    // Here `type` already counts from one. A block with further records is passed over, since
    // reusing it would give the new cell whatever those records say too.
    if (records.size() != 1 || records.front().attribute("t") != std::to_string(type))
        return false;
    const std::optional<std::string> vText = records.front().attribute("v");
    const std::optional<long long> v = vText ? zedaridev::parseInteger(*vText) : std::nullopt;
    if (!v || *v < 0 || static_cast<unsigned long long>(*v) >= futureBlocks.size())
        return false;
    const std::optional<XMLPiece> properties =
        futureBlocks[static_cast<std::size_t>(*v)].firstElement("dynamicArrayProperties");
    // Stricter than isDynamicArrayRecord: fDynamic="true" is read there as a mark, but does not
    // fit here, so a new block is added beside it.
    return properties && properties->attribute("fDynamic") == "1"
           && properties->attribute("fCollapsed") == "0";
}

// The first of xl/metadata.xml, xl/metadata2.xml, xl/metadata3.xml, ... not among `names`.
std::string freeMetadataPath(const std::vector<std::string> &names) {
    const auto taken = [&](const std::string &path) {
        return std::find(names.begin(), names.end(), path) != names.end();
    };
    // Asked for when the workbook has no metadata relationship; a part of this name can still be
    // in the package, hence the check. With metadata.xml and metadata2.xml taken, the result is
    // xl/metadata3.xml.
    std::string path = "xl/metadata.xml";
    for (std::size_t n = 2; taken(path); ++n)
        path = "xl/metadata" + std::to_string(n) + ".xml";
    return path;
}

// "rIdDynamicArray", with an "x" more for as long as the relationships use it already.
std::string freeMetadataRelationshipId(const PreservingXML &relationships) {
    std::vector<XMLPiece> entries;
    relationships.root.collectElements("Relationship", entries);
    std::unordered_set<std::string> ids;
    for (const XMLPiece &entry : entries)
        if (std::optional<std::string> id = entry.attribute("Id"))
            ids.insert(std::move(*id));
    std::string id = "rIdDynamicArray";
    // Each round makes the identifier longer, so it ends once it has passed the identifiers in
    // use.
    while (ids.contains(id))
        id += 'x';
    return id;
}

} // namespace

// Names the sections that ensureDynamicArrayMetadata removes and inserts again. A section inserted
// there but not matched here would end up in the part twice. Future metadata under another name
// does not match and stays.
bool isReplacedMetadataChild(const XMLPiece &child) {
    const std::string_view name = child.localName();
    return name == "metadataTypes" || name == "cellMetadata" || isDynamicArrayFuture(child);
}

// The part name is absolute here, so "xl/metadata.xml" is written as "/xl/metadata.xml". A
// self-closing Types element is opened first to make room for the child.
void appendMetadataOverride(XMLPiece &types, std::string_view path) {
    types.expandSelfClosing();
    types.appendChild(XMLPiece(
        qualifiedTagName("Override", types),
        {{"ContentType", std::string(metadataContentType)}, {"PartName", "/" + std::string(path)}},
        {}));
}

// The leading slash makes the target absolute, so it does not depend on the folder of the workbook
// part.
void appendMetadataRelationship(XMLPiece &relationships, std::string_view id,
                                std::string_view path) {
    relationships.expandSelfClosing();
    relationships.appendChild(XMLPiece(qualifiedTagName("Relationship", relationships),
                                       {{"Id", std::string(id)},
                                        {"Target", "/" + std::string(path)},
                                        {"Type", std::string(metadataRelationshipType)}},
                                       {}));
}

// Returns the number, counted from one, of a cell block that marks a dynamic array, adding what is
// missing. In a workbook without metadata the type is 1, its record has t="1" and v="0", and the
// result is 1. With one other type, no dynamic-array section and three cell blocks, the new type
// is 2, the record has t="2" and v="0", and the result is 4. The package must be loaded, and an
// invalid metadata relationship throws.
std::int64_t ExcelDocument::ensureDynamicArrayMetadata(std::string_view workbookPartPath) {
    const std::optional<std::string> existing = locateMetadataPart(workbookPartPath);
    const std::vector<std::string> names = m_package->partNames();
    const std::string path = existing ? *existing : freeMetadataPath(names);
    PreservingXML tree =
        existing ? parsedPart(path)
                 : PreservingXML(zedaridev::ByteBuffer::copyOf(
                     "<metadata xmlns=\"" + std::string(mainNamespace) + "\"></metadata>"));

    const std::optional<XMLPiece> root = tree.root.firstElement("metadata");
    if (!root)
        throw ExcelError::invalidPackage("The workbook metadata has no metadata root.");
    // The changes are made on copies and put back into the tree near the end, so finding a fitting
    // block returns early with the package untouched.
    XMLPiece metadata = *root;
    metadata.expandSelfClosing();

    // The type: the existing dynamic-array type, or one more.
    const std::optional<XMLPiece> foundTypes = metadata.firstElement("metadataTypes");
    XMLPiece types =
        foundTypes ? *foundTypes : XMLPiece(qualifiedTagName("metadataTypes", metadata), {}, {});
    const std::vector<XMLPiece> typeList = childrenNamed(types, "metadataType");
    const auto dynamicType = std::find_if(typeList.begin(), typeList.end(), [](const XMLPiece &t) {
        return t.attribute("name") == "XLDAPR";
    });
    const bool typeExists = dynamicType != typeList.end();
    // When the type is missing the search ends one past the last entry, so this is also the number
    // the appended type will have: with two types present, 3.
    const std::int64_t type = static_cast<std::int64_t>(dynamicType - typeList.begin()) + 1;
    if (!typeExists) {
        types.expandSelfClosing();
        types.appendChild(dynamicArrayType(metadata));
        types.setAttribute("count", std::to_string(type));
    }

    std::optional<XMLPiece> future;
    for (std::size_t i = 0; i < metadata.childCount() && !future; ++i)
        if (XMLPiece child = metadata.child(i); isDynamicArrayFuture(child))
            future = std::move(child);
    if (!future)
        future = XMLPiece(qualifiedTagName("futureMetadata", metadata), {{"name", "XLDAPR"}}, {});
    // Taken before the new block is appended, so its size is the zero-based index of that block,
    // which the new record stores as v.
    const std::vector<XMLPiece> futureBlocks = childrenNamed(*future, "bk");

    const std::optional<XMLPiece> foundCells = metadata.firstElement("cellMetadata");
    const std::vector<XMLPiece> cellBlocks =
        foundCells ? childrenNamed(*foundCells, "bk") : std::vector<XMLPiece>{};

    // A block that already says exactly what a new one would is used as it stands. Blocks are
    // only trusted under an existing type: a new type has no records yet.
    if (typeExists)
        for (std::size_t i = 0; i < cellBlocks.size(); ++i)
            if (isFittingBlock(cellBlocks[i], type, futureBlocks))
                return static_cast<std::int64_t>(i) + 1;

    // From here on a new block is needed. The future block and the cell block are added as a pair,
    // and each count attribute is set from the real number of blocks rather than raised from its
    // old value.
    future->expandSelfClosing();
    future->appendChild(dynamicArrayFutureBlock(metadata));
    future->setAttribute("count", std::to_string(futureBlocks.size() + 1));
    XMLPiece cells =
        foundCells ? *foundCells : XMLPiece(qualifiedTagName("cellMetadata", metadata), {}, {});
    cells.expandSelfClosing();
    cells.appendChild(XMLPiece(
        qualifiedTagName("bk", metadata), {},
        {XMLPiece(qualifiedTagName("rc", metadata),
                  {{"t", std::to_string(type)}, {"v", std::to_string(futureBlocks.size())}}, {})}));
    const std::int64_t block = static_cast<std::int64_t>(cellBlocks.size()) + 1;
    cells.setAttribute("count", std::to_string(block));

    // The three sections go back in schema order; every other child keeps its text and order.
    std::vector<XMLPiece> children = metadata.children();
    // The old sections leave before the edited copies go in, so each copy takes its section's
    // place instead of standing beside it.
    std::erase_if(children, [](const XMLPiece &child) { return isReplacedMetadataChild(child); });
    children.insert(children.begin(), std::move(types));
    // The pair goes before the first valueMetadata or extLst, or last when there is neither.
    // Existing future metadata of other names therefore stays ahead of it.
    const auto tail = std::find_if(children.begin(), children.end(), [](const XMLPiece &child) {
        return child.localName() == "valueMetadata" || child.localName() == "extLst";
    });
    const auto at = children.insert(tail, std::move(*future));
    // The first insertion can move the vector's storage, so the position continues from the
    // iterator it returned and not from `tail`.
    children.insert(at + 1, std::move(cells));
    metadata.setChildren(std::move(children));
    tree.root.editFirst("metadata", [&](XMLPiece &piece) { piece = metadata; });

    // An existing part was found through its relationship, so storing its text is enough.
    if (existing) {
        storePart(path, tree);
        return block;
    }
    // A new part also needs a content type and a relationship from the workbook;
    // locateMetadataPart finds it by the latter on the next call.
    m_package->add(path, tree.content());
    PreservingXML contentTypes = parsedPart("[Content_Types].xml");
    contentTypes.root.editFirst("Types",
                                [&](XMLPiece &types) { appendMetadataOverride(types, path); });
    storePart("[Content_Types].xml", contentTypes);
    const std::string relationshipsPath = relsPartPath(workbookPartPath);
    PreservingXML relationships = parsedPart(relationshipsPath);
    const std::string id = freeMetadataRelationshipId(relationships);
    relationships.root.editFirst(
        "Relationships", [&](XMLPiece &list) { appendMetadataRelationship(list, id, path); });
    storePart(relationshipsPath, relationships);
    return block;
}

// ---- Marks and values on save ----

void editFirstMarkArrayFormula(XMLPiece &cell, const CellRange &range) {
    // Sets two attributes of the first f element and leaves the formula's text alone.
    cell.editFirst("f", [&](XMLPiece &formula) {
        formula.setAttribute("t", "array");
        formula.setAttribute("ref", range.description());
    });
}

// Rewrites one cell of a result: an anchor keeps its formula and gets mark and range, and any cell
// then gets its new value. A cell listed without a value, such as one the result no longer covers,
// ends up empty but is not removed.
void writeDynamicArrayCell(XMLPiece &cell, std::int64_t row, std::int64_t column,
                           const DynamicArrayCellState &state) {
    cell.expandSelfClosing();
    // Runs backwards so that removing a child does not shift those still to be looked at. The
    // formula is not among the removed children.
    for (std::size_t i = cell.childCount(); i-- > 0;) {
        const std::string_view name = XMLPiece::localNameOf(cell.child(i).tag());
        if (name == "v" || name == "is")
            cell.removeChild(i);
    }
    const CellRef at(row, column);
    const auto anchor = state.anchors.find(at);
    const bool isAnchor = anchor != state.anchors.end();
    if (!isAnchor) {
        // The old type described the value just removed and would be wrong on a cell that stays
        // empty.
        cell.setAttribute("t", std::nullopt);
    } else {
        // A cell that is already marked keeps its own block number. When all anchors of a sheet
        // are marked, no block need have been made.
        if (!state.marked.contains(at) && state.block)
            cell.setAttribute("cm", std::to_string(*state.block));
        editFirstMarkArrayFormula(cell, anchor->second);
    }

    const std::string_view tag = cell.tag();
    const std::size_t colon = tag.find(':');
    // New children take the cell's own prefix: "x:c" gives "x:" and so "x:v", while "c" gives an
    // empty prefix. It is copied because the tag is a view into a cell that is about to change.
    const std::string prefix(colon == std::string_view::npos ? std::string_view()
                                                             : tag.substr(0, colon + 1));
    // The binary search relies on values sorted by cell with one entry each, which
    // writeDynamicArrayMetadata sets up before it makes the state.
    const auto entry = std::lower_bound(
        state.values.begin(), state.values.end(), at,
        [](const auto &element, const CellRef &cell) { return element.first < cell; });
    if (entry == state.values.end() || entry->first != at || !entry->second)
        return;
    const CellValue &value = *entry->second;
    // Raw pieces go in as they are, so the text is escaped first: a<b is written as a&lt;b.
    const auto valueElement = [&](std::string text) {
        return XMLPiece(prefix + "v", {}, {XMLPiece::raw(PreservingXML::escapeText(text))});
    };
    switch (value.kind()) {
    case CellValue::Kind::text:
    case CellValue::Kind::richText: {
        const std::string text = value.plainText().value_or(std::string());
        // An anchor's text is the result of its formula and belongs in v with the type "str". A
        // covered cell has no formula, so its text is stored inline, which spares a change to the
        // shared strings; xml:space keeps spaces at its ends. Rich text is written without its
        // formatting.
        if (isAnchor) {
            cell.setAttribute("t", "str");
            cell.appendChild(valueElement(text));
        } else {
            cell.setAttribute("t", "inlineStr");
            cell.appendChild(
                XMLPiece(prefix + "is", {},
                         {XMLPiece(prefix + "t", {{"xml:space", "preserve"}},
                                   {XMLPiece::raw(PreservingXML::escapeText(text))})}));
        }
        return;
    }
    case CellValue::Kind::error:
        cell.setAttribute("t", "e");
        cell.appendChild(valueElement(std::string(value.textView())));
        return;
    case CellValue::Kind::boolean:
        cell.setAttribute("t", "b");
        cell.appendChild(valueElement(value.boolValue().value_or(false) ? "1" : "0"));
        return;
    default:
        // A cell without a type is read as a number, so an earlier type must go. A value that has
        // no decimal form leaves the cell without a v.
        cell.setAttribute("t", std::nullopt);
        if (const std::optional<zedaridev::Decimal> number = state.context.decimalValue(value))
            cell.appendChild(valueElement(zedaridev::storedNumberText(*number)));
        return;
    }
}

// Turns those of the given cells whose formulas work as dynamic arrays into marked array formulas,
// in the sheet part and in the model alike. When none qualifies, nothing is written and no
// metadata is created.
void ExcelDocument::markEnteredArrayFormulas(std::int64_t sheetIndex,
                                             const std::vector<CellRef> &cells) {
    if (cells.empty())
        return;
    const auto index = static_cast<std::size_t>(sheetIndex);
    std::vector<CellRef> anchors;
    {
        // The session and the references into the workbook are confined to this block, so they are
        // gone before the sheet is modified below.
        FormulaEvaluator::Session session = calculation();
        session.prepareSheet(sheetIndex);
        const std::unordered_set<CellRef> marked = dynamicArrayCells(sheetIndex);
        const zedaridev::Table &table = m_workbook.sheets[index].primaryTable();
        for (const CellRef &cell : cells) {
            const zedaridev::Cell *stored = table.storedCell(cell.row, cell.column);
            const zedaridev::FormulaExpr *expression =
                stored && stored->value() ? stored->value()->formulaExpression() : nullptr;
            // Just the existence of a range matters here. Each anchor is first written as an array
            // formula over its own cell; the range it covers is written by
            // writeDynamicArrayMetadata.
            if (expression
                && dynamicArrayAnchorRange(sheetIndex, cell, *expression, marked, session,
                                           session.spillRanges(sheetIndex), table.arrayFormulas()))
                anchors.push_back(cell);
        }
    }
    if (anchors.empty())
        return;

    const WorkbookPartPaths paths = locateWorkbookParts();
    // One block serves all the anchors, since it says nothing about a particular cell.
    const std::string block = std::to_string(ensureDynamicArrayMetadata(paths.workbookPath));
    const std::string &sheetPath = paths.sheetPath(index);
    PreservingXML tree = parsedPart(sheetPath);
    RowGrouping rows;
    for (const CellRef &cell : anchors)
        rows[cell.row].push_back(cell);
    tree.root.editFirst("sheetData", [&](XMLPiece &sheetData) {
        writeEditedCellsIntoRows(
            sheetData,
            [&](XMLPiece &cell, std::int64_t row, std::int64_t column) {
                cell.setAttribute("cm", block);
                editFirstMarkArrayFormula(cell, CellRange(CellRef(row, column)));
            },
            rows);
    });
    storePart(sheetPath, tree);
    // The model has to follow the part: dynamicArrayAnchorRange turns down a cell that has an
    // array formula in the model but no mark in the file.
    m_workbook.modifySheet(index, [&](zedaridev::Sheet &sheet) {
        zedaridev::Table &table = sheet.primaryTableForWriting();
        table.modifyArrayFormulas([&](std::map<CellRef, CellRange> &formulas) {
            for (const CellRef &cell : anchors)
                formulas.insert_or_assign(cell, CellRange(cell));
        });
        // The new anchors are added to a copy of the known origins, so setting it back loses none
        // of them.
        std::set<CellRef> origins = table.dynamicArrayOrigins();
        origins.insert(anchors.begin(), anchors.end());
        table.setDynamicArrayOrigins(std::move(origins));
    });
}

// Asks the same two questions that dynamicArrayAnchorRange begins with, so a workbook refused here
// could not have given an anchor. Once a formula has matched, the remaining ones of that sheet are
// passed without being examined and later sheets are not visited.
bool hasArrayCapableFormula(const zedaridev::Workbook &workbook) {
    bool found = false;
    for (const zedaridev::Sheet &sheet : workbook.sheets) {
        if (found)
            break;
        sheet.primaryTable().forEachStoredFormula(
            [&](std::int64_t, std::int64_t, const zedaridev::Cell &cell) {
                const zedaridev::FormulaExpr &expression = *cell.value()->formulaExpression();
                found = found || FormulaEvaluator::mayReturnArray(expression)
                        || FormulaEvaluator::needsArrayEvaluation(expression);
            });
    }
    return found;
}

namespace {

// The dynamic-array results of the workbook as it was opened, to tell the anchors an edit
// changed from those it left alone. The evaluator
// does not reproduce every cached result (a rich-value error, a function it calculates
// differently), so an anchor is rewritten only when its formula, range or values differ from
// the opened workbook's.
class OpenedArrayResults {
public:
    // The date is that of the session being compared with, so a formula that depends on the
    // current day gives the same result on both sides and does not look edited.
    OpenedArrayResults(std::shared_ptr<const zedaridev::Workbook> workbook,
                       zedaridev::AbsoluteTime calculationDate)
        : m_workbook(std::move(workbook))
        , m_session(*m_workbook, calculationDate) {}

    // True when the anchor at `at` of the sheet named `sheetName` has the formula, range and
    // covered values it had when the workbook was opened.
    bool unchanged(std::string_view sheetName, CellRef at, const zedaridev::FormulaExpr &expression,
                   const CellRange &range, const std::map<CellRef, CellRange> &arrayFormulas,
                   const std::unordered_set<CellRef> &marked, FormulaEvaluator::Session &session,
                   std::int64_t sheet) {
        // Sheets are matched by name because an index can shift when sheets are added, removed or
        // moved. A sheet whose new name is not found counts as changed.
        const std::optional<std::int64_t> opened = openedSheet(sheetName);
        if (!opened)
            return false;
        const zedaridev::Table &table = m_workbook->sheets[*opened].primaryTable();
        const std::optional<CellValue> value = table.value(at.row, at.column);
        const zedaridev::FormulaExpr *openedExpression =
            value ? value->formulaExpression() : nullptr;
        if (!openedExpression || !(*openedExpression == expression))
            return false;
        const auto previous = arrayFormulas.find(at);
        const auto openedPrevious = table.arrayFormulas().find(at);
        // The stored array range must be absent on both sides or equal on both: a formula that was
        // plain when opened and is an array formula now has changed, even with the same text.
        if ((previous == arrayFormulas.end()) != (openedPrevious == table.arrayFormulas().end())
            || (previous != arrayFormulas.end() && previous->second != openedPrevious->second))
            return false;
        const std::optional<CellRange> openedRange =
            dynamicArrayAnchorRange(*opened, at, *openedExpression, marked, m_session,
                                    m_session.spillRanges(*opened), table.arrayFormulas());
        // An opened formula that was no anchor has no range, which also differs from the current
        // one.
        if (openedRange != range)
            return false;
        // Comes last because it is the costly test, and it stops at the first differing value.
        for (const CellRef &covered : range.cells())
            if (m_session.value(covered.row, covered.column, *opened)
                != session.value(covered.row, covered.column, sheet))
                return false;
        return true;
    }

private:
    std::optional<std::int64_t> openedSheet(std::string_view name) const {
        // Folding case on both sides lets a sheet renamed from "Data" to "DATA" still be found.
        const std::string folded = zedaridev::caseFolded(name);
        for (std::size_t i = 0; i < m_workbook->sheets.size(); ++i)
            if (zedaridev::caseFolded(m_workbook->sheets[i].name) == folded)
                return static_cast<std::int64_t>(i);
        return std::nullopt;
    }

    // Declared before the session, which is built from it and is destroyed before it; sharing
    // ownership keeps the opened workbook alive that long.
    std::shared_ptr<const zedaridev::Workbook> m_workbook;
    FormulaEvaluator::Session m_session;
};

} // namespace

void ExcelDocument::writeDynamicArrayMetadata(FormulaEvaluator::Session &session) {
    // Step one costs a pass over the formulas and reads no part: most saves stop here.
    if (!hasArrayCapableFormula(m_workbook))
        return;

    ensureEditablePackage();
    const WorkbookPartPaths paths = locateWorkbookParts();
    // One session for every sheet: spills on one sheet may read results of another.
    const zedaridev::AbsoluteTime calculationDate = session.context().calculationDate();
    // Stays empty for a workbook that was not opened from a file, and then no anchor is skipped as
    // unchanged.
    std::optional<OpenedArrayResults> opened;
    if (m_openedWorkbook && !m_openedFromModel)
        opened.emplace(m_openedWorkbook, calculationDate);
    // Made for the first sheet that needs it and used again for later sheets, so one save asks for
    // it at most once.
    std::optional<std::int64_t> block;
    // Sheets and part paths are paired by position, so the loop stays within the shorter list.
    const std::size_t sheetCount = std::min(m_workbook.sheets.size(), paths.sheetPaths.size());
    for (std::size_t s = 0; s < sheetCount; ++s) {
        const std::string &sheetPath = paths.sheetPaths[s];
        const auto sheet = static_cast<std::int64_t>(s);
        const std::unordered_set<CellRef> marked = dynamicArrayCells(sheet);
        const std::map<CellRef, CellRange> &spills = session.spillRanges(sheet);
        const zedaridev::Table &table = m_workbook.sheets[s].primaryTable();
        const std::map<CellRef, CellRange> &arrayFormulas = table.arrayFormulas();

        // Anchors come in row-major order, so where ranges overlap the later anchor's value
        // wins the same way on every save.
        std::map<CellRef, CellRange> anchors;
        DynamicArrayValues values;
        table.forEachStoredFormula(
            [&](std::int64_t row, std::int64_t column, const zedaridev::Cell &cell) {
                const zedaridev::FormulaExpr &expression = *cell.value()->formulaExpression();
                const CellRef at(row, column);
                const std::optional<CellRange> range = dynamicArrayAnchorRange(
                    sheet, at, expression, marked, session, spills, arrayFormulas);
                if (!range
                    || (opened
                        && opened->unchanged(m_workbook.sheets[s].name, at, expression, *range,
                                             arrayFormulas, marked, session, sheet)))
                    return;
                anchors.emplace(at, *range);
                // Cells of the previous result lose their values unless covered again.
                if (const auto previous = arrayFormulas.find(at); previous != arrayFormulas.end())
                    for (const CellRef &covered : previous->second.cells())
                        if (covered != at)
                            values.emplace_back(covered, std::nullopt);
                // These entries follow the empty ones on purpose. If A1:A3 shrinks to A1:A2, the
                // list holds A2 and A3 empty, then A1 and A2 with values; the later entry for A2
                // wins and A3 is cleared.
                for (const CellRef &covered : range->cells())
                    values.emplace_back(covered, session.value(covered.row, covered.column, sheet));
            });
        // The sheet's part is neither parsed nor stored again when no anchor changed.
        if (anchors.empty())
            continue;
        PreservingXML tree = parsedPart(sheetPath);

        // Anchors that are already marked bring their own block, so a sheet with no others leaves
        // the metadata part alone.
        const bool needsBlock = std::any_of(anchors.begin(), anchors.end(), [&](const auto &a) {
            return !marked.contains(a.first);
        });
        if (!block && needsBlock)
            block = ensureDynamicArrayMetadata(paths.workbookPath);

        // One entry per cell, the one written last; sorted, so rows group in one pass.
        std::stable_sort(values.begin(), values.end(),
                         [](const auto &a, const auto &b) { return a.first < b.first; });
        // Going backwards, unique keeps the first entry it meets for a cell, which is the last one
        // added because the sort was stable. The kept entries gather at the end of the vector,
        // base() gives where they start, and the part before that is erased.
        const auto last =
            std::unique(values.rbegin(), values.rend(), [](const auto &a, const auto &b) {
                return a.first == b.first;
            }).base();
        values.erase(values.begin(), last);
        RowGrouping rows;
        for (const auto &[cell, value] : values)
            rows[cell.row].push_back(cell);
        const DynamicArrayCellState state{anchors, marked, block, values, session.context()};
        const bool hasSheetData = tree.root.editFirst("sheetData", [&](XMLPiece &sheetData) {
            writeEditedCellsIntoRows(
                sheetData,
                [&](XMLPiece &cell, std::int64_t row, std::int64_t column) {
                    writeDynamicArrayCell(cell, row, column, state);
                },
                std::move(rows));
        });
        // Thrown before the part is stored, so this sheet's text in the package is still the old
        // one.
        if (!hasSheetData)
            throw ExcelError::invalidPackage("The worksheet has no sheetData element.");
        // The cells may now reach further than before, so the dimension is updated after them. A
        // sheet without that element is accepted and goes without.
        tree.root.editFirst("dimension",
                            [&](XMLPiece &dimension) { updateDimensionRef(dimension, *this, s); });
        storePart(sheetPath, tree);
    }
}

} // namespace excelengine
