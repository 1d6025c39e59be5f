#include "ExcelEngine/document/StructuralScan.h"

#include "ExcelEngine/ExcelError.h"
#include "ExcelEngine/document/ExcelDocument.h"
#include "ExcelEngine/document/WorksheetPart.h"
#include "ExcelEngine/document/detail/StartTags.h"
#include "ZedarIdev/cells/CellRange.h"
#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/formula/FormulaParser.h"
#include "ZedarIdev/sheet/Sheet.h"
#include "ZedarIdev/support/Unicode.h"

#include <algorithm>
#include <array>

namespace excelengine {

namespace {

constexpr std::array<std::string_view, 13> blockedPrefixes = {
    "_xmlsignatures/", "customXml/",        "xl/pivot",        "xl/slicer", "xl/activeX/",
    "xl/embeddings/",  "xl/externalLinks/", "xl/queryTables/", "xl/model/", "xl/threadedComments/",
    "xl/metadata",     "xl/connections",    "xl/persons/"};
constexpr std::array<std::string_view, 5> blockingElements = {
    "scenarios", "dataConsolidate", "customSheetViews", "protectedRanges", "smartTags"};
constexpr std::array<std::string_view, 12> knownPrefixes = {
    "docProps/", "xl/worksheets/",      "xl/charts/",  "xl/drawings/", "xl/tables/", "xl/theme/",
    "xl/media/", "xl/printerSettings/", "xl/comments", "xl/vba",       "xl/_rels/",  "_rels/"};

template <std::size_t N>
bool startsWithAny(std::string_view name, const std::array<std::string_view, N> &prefixes) {
    return std::any_of(prefixes.begin(), prefixes.end(),
                       [&](std::string_view prefix) { return name.starts_with(prefix); });
}

std::string metadataSentence(std::string_view description, bool movingCells) {
    return (movingCells ? "Moving cells is blocked by unsupported coordinate-dependent worksheet "
                          "metadata in "
                        : "Row and column changes are blocked by unsupported "
                          "coordinate-dependent worksheet metadata in ")
           + std::string(description) + ".";
}

std::string unknownPartSentence(std::string_view part, bool movingCells) {
    return (movingCells ? "Moving cells is blocked by the unknown package part "
                        : "Row and column changes are blocked by the unknown package part ")
           + std::string(part) + ", whose coordinate references cannot be verified.";
}

bool parsesAsFormula(const std::string &text) {
    try {
        zedaridev::FormulaParser::parse(text, zedaridev::SheetFormat::xlsx);
        return true;
    } catch (const zedaridev::SheetError &) {
        return false;
    }
}

bool alternateContentPasses(const XMLPiece &element, std::optional<std::string_view> parent,
                            StructuralExtensions::Part kind, std::string &requirements) {
    using Part = StructuralExtensions::Part;
    std::vector<std::string_view> names;
    std::vector<XMLPiece> choices;
    for (XMLPiece &child : childElements(element))
        if (child.localName() == "Choice")
            choices.push_back(std::move(child));
    std::vector<XMLPiece> grandchildren;
    for (const XMLPiece &choice : choices) {
        if (const std::optional<std::string> value = choice.attribute("Requires")) {
            if (!requirements.empty())
                requirements += ' ';
            requirements += *value;
        }
        for (XMLPiece &inner : childElements(choice))
            grandchildren.push_back(std::move(inner));
    }
    const auto allNamed = [&](std::string_view name) {
        return !grandchildren.empty()
               && std::all_of(grandchildren.begin(), grandchildren.end(),
                              [&](const XMLPiece &piece) { return piece.localName() == name; });
    };
    switch (kind) {
    case Part::workbook:
        return allNamed("absPath");
    case Part::worksheet:
        return parent == "sortState" || parent == "filterColumn" || parent == "filters";
    case Part::chart:
        return parent == "chartSpace" && allNamed("style");
    default:
        return false;
    }
}

} // namespace

const std::map<StructuralExtensions::Part, std::set<std::string>> &
StructuralExtensions::knownExtensionURIs() {
    static const std::map<Part, std::set<std::string>> table = {
        {Part::workbook,
         {"{79F54976-1DA5-4618-B147-ACDE4B953A38}", "{140A7094-0E35-4892-8432-C4D2E57EDEB5}",
          "{B58B0392-4F1F-4190-BB64-5DF3571DCE5F}", "{7626C862-2A13-11E5-B345-FEFF819CDC9F}"}},
        {Part::worksheet, {"{B025F937-C7B1-47D3-B67F-A62EFF666E3E}"}},
        {Part::chart,
         {"{C3380CC4-5D6E-409C-BE32-E72D297353CC}", "{56B9EC1D-385E-4148-901F-78D8002777C0}",
          "{6F2FDCE9-48DA-4B69-8628-5D25D57E5C99}", "{F40574EE-89B7-4290-83BB-5DA773EAF853}",
          "{E218EAE0-A670-482B-9A64-EF95B99D9540}"}},
        {Part::drawing,
         {"{FF2B5EF4-FFF2-40B4-BE49-F238E27FC236}", "{28A0092B-C50C-407E-A947-70E740481C1C}",
          "{96DAC541-7B7A-43D3-8B79-37D633B846F1}"}},
    };
    return table;
}

StructuralExtensions::Part StructuralExtensions::partKind(std::string_view path) {
    if (path.find("/charts/") != std::string_view::npos)
        return Part::chart;
    if (path.find("/drawings/") != std::string_view::npos)
        return Part::drawing;
    if (path.find("/worksheets/") != std::string_view::npos)
        return Part::worksheet;
    return Part::other;
}

std::optional<std::string>
StructuralExtensions::unsupportedExtension(const XMLPiece &element,
                                           std::optional<std::string_view> parent, Part kind,
                                           std::string_view path) {
    const std::string_view name = element.localName();
    if (name == "extLst") {
        const auto &table = knownExtensionURIs();
        const auto known = table.find(kind);
        for (const XMLPiece &ext : childElements(element)) {
            if (ext.localName() != "ext")
                continue;
            const std::string uri = ext.attribute("uri").value_or("");
            if (known != table.end() && known->second.contains(zedaridev::upperCased(uri)))
                continue;
            if (uri == macNamespace && (kind == Part::workbook || kind == Part::worksheet)) {
                const std::vector<XMLPiece> inner = childElements(ext);
                if (std::all_of(inner.begin(), inner.end(), [](const XMLPiece &piece) {
                        return piece.localName() == "ArchID" || piece.localName() == "PLV";
                    }))
                    continue;
            }
            return std::string(path) + " (" + (uri.empty() ? "extLst" : uri) + ")";
        }
        return std::nullopt;
    }
    if (name == "AlternateContent") {
        std::string requirements;
        if (!alternateContentPasses(element, parent, kind, requirements))
            return std::string(path) + " (AlternateContent " + requirements + ")";
    }
    // The recursion follows the element depth, which the XML reader bounds. A child whose
    // content is still the source's text and spells neither element name cannot hold either
    // (names are never written through entities), so it is passed over without being made a
    // piece: a worksheet's hundred thousand rows cost a text search each instead of a tree of
    // cells, which was a third of a row insertion on a sheet of a million cells.
    std::optional<std::string> found;
    element.forEachChildFrom(0, [&](const XMLPiece::ChildView &view) {
        const std::string_view childName = detail::localNameOfOpening(view.opening());
        if (childName.empty())
            return true;
        if (childName != "extLst" && childName != "AlternateContent")
            if (const std::optional<std::string_view> content = view.writtenContent();
                content && content->find("extLst") == std::string_view::npos
                && content->find("AlternateContent") == std::string_view::npos)
                return true;
        found = unsupportedExtension(view.piece(), name, kind, path);
        return !found;
    });
    return found;
}

bool isShiftableFormulaElement(const XMLPiece &formula) {
    const std::string type = formula.attribute("t").value_or("normal");
    if (type == "dataTable") {
        const std::optional<std::string> ref = formula.attribute("ref");
        return ref && zedaridev::CellRange::parse(*ref).has_value();
    }
    if (type != "normal" && type != "array" && type != "shared")
        return false;
    const std::string text = formula.text();
    if (type == "shared" && text.empty())
        return true;
    return parsesAsFormula(text);
}

std::vector<XMLPiece> childElements(const XMLPiece &piece) {
    std::vector<XMLPiece> elements;
    for (XMLPiece &child : piece.children())
        if (!child.tag().empty())
            elements.push_back(std::move(child));
    return elements;
}

void refuseUnnumberedRowsOrCells(const XMLPiece &root, std::string_view path, bool movingCells) {
    const std::optional<XMLPiece> sheetData = root.firstElement("sheetData");
    if (!sheetData)
        return;
    bool unnumbered = WorksheetKeys(*sheetData).unnumbered();
    // A row's summary is known only once its content is a list; a row still in its written
    // form has its cells' start tags read where they lie, without making pieces.
    sheetData->forEachChildFrom(0, [&](const XMLPiece::ChildView &row) {
        if (unnumbered)
            return false;
        if (detail::localNameOfOpening(row.opening()) != "row")
            return true;
        row.forEachChildStartTag([&](std::string_view opening) {
            if (detail::localNameOfOpening(opening) == "c"
                && !XMLPiece::scanAttributeValue(opening, "r"))
                unnumbered = true;
            return !unnumbered;
        });
        return !unnumbered;
    });
    if (unnumbered)
        throw ExcelError::unsafeEdit(metadataSentence(path, movingCells));
}

bool isCellLocked(std::int64_t row, std::int64_t column,
                  const std::map<zedaridev::CellRef, zedaridev::Cell> &cells,
                  const zedaridev::Sheet &sheet) {
    if (const auto cell = cells.find(zedaridev::CellRef(row, column)); cell != cells.end())
        return cell->second.style().protection.locked;
    const auto &rows = sheet.rowDimensions();
    if (const auto found = rows.find(row); found != rows.end() && found->second.style)
        return found->second.style->protection.locked;
    const auto &columns = sheet.columnDimensions();
    if (const auto found = columns.find(column); found != columns.end() && found->second.style)
        return found->second.style->protection.locked;
    return true;
}

ExcelError lockedCellError(std::int64_t row, std::int64_t column) {
    return ExcelError::protectedSheet(zedaridev::CellRef::columnLetters(column)
                                      + std::to_string(row) + " is locked on a protected sheet.");
}

std::string blockedPartSentence(std::string_view part, bool movingCells) {
    return movingCells ? "Moving cells is blocked because " + std::string(part)
                             + " may contain coordinate references that this editor cannot "
                               "update safely."
                       : "Row and column changes are blocked because " + std::string(part)
                             + " may contain coordinate references that this editor cannot "
                               "update safely. Value and formatting edits remain available.";
}

void refuseUnsupportedPartExtension(const XMLPiece &root, std::string_view path) {
    const StructuralExtensions::Part kind = StructuralExtensions::partKind(path);
    for (const XMLPiece &element : childElements(root))
        if (const std::optional<std::string> description =
                StructuralExtensions::unsupportedExtension(element, std::nullopt, kind, path))
            throw ExcelError::unsafeEdit("An unsupported drawing, chart or table extension in "
                                         + *description + " may contain coordinate references.");
}

bool isBlockedStructuralPart(std::string_view name) {
    return startsWithAny(name, blockedPrefixes) || zedaridev::lowerCased(name).ends_with(".vml");
}

bool isKnownStructuralPart(std::string_view name, const WorkbookPartPaths &paths) {
    return name == "[Content_Types].xml" || name == paths.workbookPath
           || name == paths.stylesPath.value_or("") || name == "xl/sharedStrings.xml"
           || name == "xl/calcChain.xml" || startsWithAny(name, knownPrefixes)
           || name.ends_with("/");
}

void ExcelDocument::scanPackageForStructuralEdit(const WorkbookPartPaths &paths,
                                                 bool movingCells) const {
    const std::vector<std::string> names = package()->partNames();
    for (const std::string &name : names)
        if (isBlockedStructuralPart(name))
            throw ExcelError::unsafeEdit(blockedPartSentence(name, movingCells));

    std::vector<std::string> scanned = paths.sheetPaths;
    scanned.push_back(paths.workbookPath);
    for (const std::string &path : scanned) {
        const PreservingXML tree = parsedPart(path);
        const StructuralExtensions::Part kind = path == paths.workbookPath
                                                    ? StructuralExtensions::Part::workbook
                                                    : StructuralExtensions::partKind(path);
        // The tree's root holds the part's top-level pieces; its element is scanned as a root.
        for (const XMLPiece &element : childElements(tree.root))
            if (const std::optional<std::string> description =
                    StructuralExtensions::unsupportedExtension(element, std::nullopt, kind, path))
                throw ExcelError::unsafeEdit(metadataSentence(*description, movingCells));
        for (const std::string_view element : blockingElements)
            if (tree.root.firstElementOpening(element))
                throw ExcelError::unsafeEdit(metadataSentence(path, movingCells));
        std::vector<XMLPiece> formulas;
        tree.root.collectElements("f", formulas);
        for (const XMLPiece &formula : formulas)
            if (!isShiftableFormulaElement(formula))
                throw ExcelError::unsafeEdit("A shared, array, data-table, or unparsed formula in "
                                             + path + " cannot be shifted safely.");
    }

    for (const std::string &name : names)
        if (!isKnownStructuralPart(name, paths))
            throw ExcelError::unsafeEdit(unknownPartSentence(name, movingCells));
}

} // namespace excelengine
