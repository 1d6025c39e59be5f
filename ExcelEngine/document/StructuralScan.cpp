/*
 * Decides whether a package can take a row or column change or a cell move, and builds the error
 * that names what stands in the way. The package scan goes from part names that are refused
 * outright, through the contents of the worksheets and the workbook, to part names it does not
 * recognise, and throws at the first obstacle. A metadata part is taken off the name list
 * beforehand when its contents prove free of coordinates. The helpers trace a part back to its
 * sheet through relationships, so that an error can carry the sheet's name. Nothing here modifies
 * the document.
 */
#include "ExcelEngine/document/StructuralScan.h"

#include "ExcelEngine/ExcelError.h"
#include "ExcelEngine/document/ExcelDocument.h"
#include "ExcelEngine/document/ReferenceShift.h"
#include "ExcelEngine/document/WorksheetPart.h"
#include "ExcelEngine/document/detail/DocumentInternals.h"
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

// A prefix without a closing slash covers several folders or files: "xl/pivot" matches both
// "xl/pivotTables/" and "xl/pivotCache/". Each entry needs its counterpart in the table of
// blockedPartContent; a prefix added here alone would be reported as a legacy drawing.
constexpr std::array<std::string_view, 13> blockedPrefixes = {
    "_xmlsignatures/", "customXml/",        "xl/pivot",        "xl/slicer", "xl/activeX/",
    "xl/embeddings/",  "xl/externalLinks/", "xl/queryTables/", "xl/model/", "xl/threadedComments/",
    "xl/metadata",     "xl/connections",    "xl/persons/"};
// Local names of elements whose presence in a worksheet or the workbook part refuses the edit,
// whatever they contain.
constexpr std::array<std::string_view, 5> blockingElements = {
    "scenarios", "dataConsolidate", "customSheetViews", "protectedRanges", "smartTags"};
// A match here merely spares a part from being refused as unknown. The blocked names are tested
// earlier, so a .vml file under "xl/drawings/" is still refused although its folder is listed.
constexpr std::array<std::string_view, 12> knownPrefixes = {
    "docProps/", "xl/worksheets/",      "xl/charts/",  "xl/drawings/", "xl/tables/", "xl/theme/",
    "xl/media/", "xl/printerSettings/", "xl/comments", "xl/vba",       "xl/_rels/",  "_rels/"};

template <std::size_t N>
bool startsWithAny(std::string_view name, const std::array<std::string_view, N> &prefixes) {
    return std::any_of(prefixes.begin(), prefixes.end(),
                       [&](std::string_view prefix) { return name.starts_with(prefix); });
}

using Content = StructuralObstacle::Content;

// What a part the scan refuses by its name alone holds, by the prefix that refuses it.
Content blockedPartContent(std::string_view name) {
    // Kept in step with blockedPrefixes, though several prefixes may share one content: persons
    // are reported as threaded comments.
    static constexpr std::array<std::pair<std::string_view, Content>, 13> contents = {{
        {"_xmlsignatures/", Content::signature},
        {"customXml/", Content::customXML},
        {"xl/pivot", Content::pivotTable},
        {"xl/slicer", Content::slicer},
        {"xl/activeX/", Content::control},
        {"xl/embeddings/", Content::embeddedObject},
        {"xl/externalLinks/", Content::externalLink},
        {"xl/queryTables/", Content::queryTable},
        {"xl/model/", Content::dataModel},
        {"xl/threadedComments/", Content::threadedComments},
        {"xl/metadata", Content::cellMetadata},
        {"xl/connections", Content::connection},
        {"xl/persons/", Content::threadedComments},
    }};
    for (const auto &[prefix, content] : contents)
        if (name.starts_with(prefix))
            return content;
    // A blocked name that matches no prefix got there by its .vml ending, the other test in
    // isBlockedStructuralPart.
    return Content::legacyDrawing;
}

// What a part the scan does not know holds, where its folder or name says so.
Content unknownPartContent(std::string_view name) {
    // These names choose the content reported to the caller and do not soften the refusal; the
    // part is already known to be unrecognised when this is asked.
    if (name.starts_with("xl/chartsheets/"))
        return Content::chartSheet;
    if (name.starts_with("xl/diagrams/"))
        return Content::diagram;
    if (name == "xl/xmlMaps.xml")
        return Content::xmlMap;
    if (name.starts_with("xl/webextensions/"))
        return Content::addIn;
    if (name.starts_with("xl/richData/") || name == "xl/cellimages.xml")
        return Content::cellPictures;
    return Content::unknownPart;
}

// The part a relationships part describes ("xl/a/_rels/b.xml.rels" describes "xl/a/b.xml"); any
// other name is its own.
std::string describedPart(std::string_view name) {
    // The last "_rels/" is the one that counts. For "xl/worksheets/_rels/sheet1.xml.rels" it
    // starts at 14, the name has 35 characters, and the 35 - 14 - 6 - 5 = 10 characters from
    // position 20 are "sheet1.xml", giving "xl/worksheets/sheet1.xml".
    const std::size_t folder = name.rfind("_rels/");
    // The character before "_rels/" has to be a slash unless the name begins there, so a folder
    // such as "my_rels/" is not mistaken for a relationships folder.
    if (!name.ends_with(".rels") || folder == std::string_view::npos
        || (folder != 0 && name[folder - 1] != '/'))
        return std::string(name);
    return std::string(name.substr(0, folder))
           + std::string(name.substr(folder + 6, name.size() - folder - 6 - 5));
}

// The internal relationship targets of a part, resolved; none when it has no relationships or
// they cannot be read.
std::vector<std::string> relatedParts(const ExcelDocument &document, const std::string &part,
                                      const std::vector<std::string> &names) {
    // The name list is consulted first, so a part without relationships is answered without a
    // parse or an exception.
    const std::string rels = relsPartPath(part);
    if (std::find(names.begin(), names.end(), rels) == names.end())
        return {};
    std::vector<std::string> targets;
    try {
        for (const XMLPiece &relationship :
             elementsNamed(detail::DocumentInternals::parsedPart(document, rels), "Relationship"))
            if (const std::optional<std::string> target = relationship.attribute("Target");
                target && isInternalRelationship(relationship))
                targets.push_back(resolvePartPath(*target, part));
    } catch (const std::exception &) {
        // Targets gathered before the failure are dropped too. The result serves to place a part
        // on a sheet and to word the error, so an unreadable relationships part costs detail in
        // the message and does not lift a refusal.
        return {};
    }
    return targets;
}

// Whether the part `related` names holds `part` directly or through its own relationships
// (a drawing's charts, say).
bool holdsPart(const ExcelDocument &document, const std::vector<std::string> &names,
               const std::vector<std::string> &related, const std::string &part) {
    for (const std::string &target : related) {
        if (target == part)
            return true;
        // The search goes one level below the sheet, and through drawings alone. A chart reached
        // by sheet, drawing and chart is found; a part that hangs from the chart itself is not.
        // The .xml ending leaves out VML drawings.
        if (target.find("/drawings/") != std::string::npos && target.ends_with(".xml")) {
            const std::vector<std::string> inner = relatedParts(document, target, names);
            if (std::find(inner.begin(), inner.end(), part) != inner.end())
                return true;
        }
    }
    return false;
}

// The extension an `unsupportedExtension` description names after its path: the URI, or
// "AlternateContent" and its Requires values.
std::string extensionOf(std::string_view description, std::string_view path) {
    // The description has the form path, space, bracket, extension, bracket, so three characters
    // surround the extension. With the path "a/b" and the description "a/b (X)", the cut starts at
    // 5 and takes 7 - 3 - 3 = 1 character, "X". The path must be the same one that was given to
    // unsupportedExtension.
    if (description.size() < path.size() + 3)
        return {};
    return std::string(description.substr(path.size() + 2, description.size() - path.size() - 3));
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

// The parse result is discarded, as the question is just whether the text can be read. SheetError
// alone means no; another kind of exception goes on to the caller.
bool parsesAsFormula(const std::string &text) {
    try {
        zedaridev::FormulaParser::parse(text, zedaridev::SheetFormat::xlsx);
        return true;
    } catch (const zedaridev::SheetError &) {
        return false;
    }
}

// Tells whether an AlternateContent block may stay, judged by the kind of part, the enclosing
// element and what its Choice branches hold. The Requires values are appended to `requirements` in
// either case, separated by spaces, because the caller needs them to describe a refusal.
bool alternateContentPasses(const XMLPiece &element, std::optional<std::string_view> parent,
                            StructuralExtensions::Part kind, std::string &requirements) {
    using Part = StructuralExtensions::Part;
    std::vector<std::string_view> names;
    std::vector<XMLPiece> choices;
    for (XMLPiece &child : childElements(element))
        if (child.localName() == "Choice")
            choices.push_back(std::move(child));
    // The children of all Choice branches are pooled, so one unexpected element in any branch is
    // enough to fail the name test. Fallback branches are not looked at.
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
    // The check for emptiness matters because all_of is true for an empty list: without it, a
    // block with no Choice content would pass as if it held the expected element.
    const auto allNamed = [&](std::string_view name) {
        return !grandchildren.empty()
               && std::all_of(grandchildren.begin(), grandchildren.end(),
                              [&](const XMLPiece &piece) { return piece.localName() == name; });
    };
    switch (kind) {
    case Part::workbook:
        return allNamed("absPath");
    case Part::worksheet:
        // For a worksheet the enclosing element alone decides, and the branches are not compared
        // with any name. An absent parent equals none of these names, so a block at the top level
        // is refused.
        return parent == "sortState" || parent == "filterColumn" || parent == "filters";
    case Part::chart:
        return parent == "chartSpace" && allNamed("style");
    default:
        return false;
    }
}

// The position of the sheet whose worksheet is `part`, or whose relationships (or its drawings')
// lead to it or to the part a relationships part describes; none when no sheet holds it.
std::optional<std::size_t> sheetHolding(const ExcelDocument &document,
                                        const WorkbookPartPaths &paths, std::string_view part) {
    // A relationships part is looked up as the part it describes, so the relationships of a
    // drawing lead to the sheet that shows the drawing.
    const std::string owner = describedPart(part);
    const std::vector<std::string> names =
        detail::DocumentInternals::package(document)->partNames();
    // The index is used on both lists, which may differ in length, so the loop stops at the
    // shorter one.
    const std::size_t count = std::min(document.workbook().sheets.size(), paths.sheetPaths.size());
    for (std::size_t index = 0; index < count; ++index) {
        const std::string &sheetPath = paths.sheetPaths[index];
        if (sheetPath == owner
            || holdsPart(document, names, relatedParts(document, sheetPath, names), owner))
            return index;
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string> sheetHoldingPart(const ExcelDocument &document,
                                            const WorkbookPartPaths &paths, std::string_view part) {
    if (const std::optional<std::size_t> index = sheetHolding(document, paths, part))
        return document.workbook().sheetNames()[*index];
    return std::nullopt;
}

// Builds the error and leaves the throwing to the caller. The sheet is optional detail: when no
// sheet leads to the part, the obstacle goes out without a name and the refusal stands. A
// signature at package level is such a case.
ExcelError blockedPartError(const ExcelDocument &document, const WorkbookPartPaths &paths,
                            std::string_view part, bool movingCells) {
    StructuralObstacle obstacle{
        blockedPartContent(part), movingCells, std::string(part), std::nullopt, {}};
    if (const std::optional<std::size_t> index = sheetHolding(document, paths, part)) {
        obstacle.sheet = document.workbook().sheetNames()[*index];
        // A legacy drawing of a sheet that has a comments part draws that sheet's notes.
        const std::vector<std::string> related =
            relatedParts(document, paths.sheetPaths[*index],
                         detail::DocumentInternals::package(document)->partNames());
        if (obstacle.content == Content::legacyDrawing
            && std::any_of(related.begin(), related.end(), [](const std::string &target) {
                   return target.find("/comments") != std::string::npos;
               }))
            obstacle.content = Content::notes;
    }
    return ExcelError::unsafeEdit(blockedPartSentence(part, movingCells), std::move(obstacle));
}

// The URIs are in upper case because unsupportedExtension raises the document's URI to upper case
// before the lookup; an entry added in lower case would not match. A kind without an entry, such
// as Part::other, has no accepted URIs. The table is built on the first call and shared
// afterwards.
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

// Takes the first matching folder in the order charts, drawings, worksheets. The workbook is not
// recognised here, so a caller that scans it has to set that kind itself, and a table part comes
// out as Part::other.
StructuralExtensions::Part StructuralExtensions::partKind(std::string_view path) {
    if (path.find("/charts/") != std::string_view::npos)
        return Part::chart;
    if (path.find("/drawings/") != std::string_view::npos)
        return Part::drawing;
    if (path.find("/worksheets/") != std::string_view::npos)
        return Part::worksheet;
    return Part::other;
}

// Searches depth first and returns the description of the first extension that is not accepted, or
// nothing when the whole element passes. `parent` is the local name of the enclosing element and
// is absent at the top; alternateContentPasses depends on it.
std::optional<std::string>
StructuralExtensions::unsupportedExtension(const XMLPiece &element,
                                           std::optional<std::string_view> parent, Part kind,
                                           std::string_view path) {
    const std::string_view name = element.localName();
    if (name == "extLst") {
        const auto &table = knownExtensionURIs();
        const auto known = table.find(kind);
        // Every `ext` has to be accepted for the list to pass, since one unknown entry is enough
        // to hide a reference.
        for (const XMLPiece &ext : childElements(element)) {
            if (ext.localName() != "ext")
                continue;
            // A missing uri is treated like an empty one, and the description then says "extLst"
            // in its place.
            const std::string uri = ext.attribute("uri").value_or("");
            if (known != table.end() && known->second.contains(zedaridev::upperCased(uri)))
                continue;
            // This URI is compared exactly as written, unlike the table lookup, and is accepted
            // just for the two kinds named. An `ext` without child elements passes as well,
            // because all_of holds for an empty list.
            if (uri == macNamespace && (kind == Part::workbook || kind == Part::worksheet)) {
                const std::vector<XMLPiece> inner = childElements(ext);
                if (std::all_of(inner.begin(), inner.end(), [](const XMLPiece &piece) {
                        return piece.localName() == "ArchID" || piece.localName() == "PLV";
                    }))
                    continue;
            }
            return std::string(path) + " (" + (uri.empty() ? "extLst" : uri) + ")";
        }
        // An accepted list is not searched further, so whatever lies inside its known extensions
        // is left unexamined.
        return std::nullopt;
    }
    if (name == "AlternateContent") {
        // A block that passes falls through to the search below, so an unsupported extension
        // nested inside it is still found.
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
    // Returning true goes on to the next child and false ends the walk, so the first description
    // found is the one returned.
    element.forEachChildFrom(0, [&](const XMLPiece::ChildView &view) {
        const std::string_view childName = detail::localNameOfOpening(view.opening());
        if (childName.empty())
            return true;
        if (childName != "extLst" && childName != "AlternateContent")
            if (const std::optional<std::string_view> content = view.writtenContent();
                content && content->find("extLst") == std::string_view::npos
                && content->find("AlternateContent") == std::string_view::npos)
                return true;
        // The name of this element becomes the parent of the next level. Finding one of the words
        // in ordinary text costs no more than a full search of that child.
        found = unsupportedExtension(view.piece(), name, kind, path);
        return !found;
    });
    return found;
}

// Tells whether a formula can be rewritten by a shift. A missing `t` counts as "normal", and a
// type outside the four handled here is refused.
bool isShiftableFormulaElement(const XMLPiece &formula) {
    const std::string type = formula.attribute("t").value_or("normal");
    // A data table is described by its range, so `ref` must be present and readable; the element's
    // text is not parsed.
    if (type == "dataTable") {
        const std::optional<std::string> ref = formula.attribute("ref");
        return ref && zedaridev::CellRange::parse(*ref).has_value();
    }
    if (type != "normal" && type != "array" && type != "shared")
        return false;
    const std::string text = formula.text();
    // In a shared group the formula text stands in the master cell, and the other members may have
    // an empty `f` that just points to the group. Parsing that empty text would test nothing
    // useful.
    if (type == "shared" && text.empty())
        return true;
    return parsesAsFormula(text);
}

// Text, comments and other pieces without a tag are left out, and the order of the elements is
// kept. The result owns its pieces, so it may outlive the list they were taken from.
std::vector<XMLPiece> childElements(const XMLPiece &piece) {
    std::vector<XMLPiece> elements;
    for (XMLPiece &child : piece.children())
        if (!child.tag().empty())
            elements.push_back(std::move(child));
    return elements;
}

// A row or cell without a number takes its place from its neighbours, so inserting or removing one
// would silently renumber those after it. `sheet` is used for the error alone, and a part without
// `sheetData` passes.
void refuseUnnumberedRowsOrCells(const XMLPiece &root, std::string_view path, bool movingCells,
                                 const std::optional<std::string> &sheet) {
    const std::optional<XMLPiece> sheetData = root.firstElement("sheetData");
    if (!sheetData)
        return;
    bool unnumbered = WorksheetKeys(*sheetData).unnumbered();
    // A row's summary is known only once its content is a list; a row still in its written
    // form has its cells' start tags read where they lie, without making pieces.
    sheetData->forEachChildFrom(0, [&](const XMLPiece::ChildView &row) {
        // Covers the case where the row summary has already given the answer: the walk then ends
        // before the first row is read.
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
        throw ExcelError::unsafeEdit(
            metadataSentence(path, movingCells),
            StructuralObstacle{
                Content::unnumberedCells, movingCells, std::string(path), sheet, {}});
}

// The most specific style decides alone: an existing cell first, then the row's style, then the
// column's. An unlocked cell in a locked row is therefore unlocked, and a cell without any style
// is locked, which is the spreadsheet default. Whether the sheet is protected at all is not asked
// here.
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

// `root` must be the tree's root piece, the one that holds the document element. Given
// `chartSpace` itself, its direct AlternateContent would arrive without a parent and be refused
// although it is acceptable there.
void refuseUnsupportedPartExtension(const XMLPiece &root, std::string_view path, bool movingCells,
                                    const std::function<std::optional<std::string>()> &sheetOf) {
    const StructuralExtensions::Part kind = StructuralExtensions::partKind(path);
    // `sheetOf` is called just when an extension is refused, which spares the lookup for parts
    // that pass, and it may be empty. A part that is neither chart nor drawing is reported as a
    // table.
    for (const XMLPiece &element : childElements(root))
        if (const std::optional<std::string> description =
                StructuralExtensions::unsupportedExtension(element, std::nullopt, kind, path))
            throw ExcelError::unsafeEdit(
                "An unsupported drawing, chart or table extension in " + *description
                    + " may contain coordinate references.",
                StructuralObstacle{
                    kind == StructuralExtensions::Part::chart     ? Content::chartExtension
                    : kind == StructuralExtensions::Part::drawing ? Content::drawingExtension
                                                                  : Content::tableExtension,
                    movingCells, std::string(path), sheetOf ? sheetOf() : std::nullopt,
                    extensionOf(*description, path)});
}

// Returns the path of the metadata part when it describes nothing but dynamic arrays whose results
// stay in their own cell. No path is returned both when there is no such part and when it does not
// qualify; in the second case the part stays on the caller's list and is refused by its name.
std::optional<std::string> coordinateFreeMetadataPart(const ExcelDocument &document,
                                                      const WorkbookPartPaths &paths) {
    try {
        const std::optional<std::string> path =
            detail::DocumentInternals::locateMetadataPart(document, paths.workbookPath);
        if (!path)
            return std::nullopt;
        const PreservingXML tree = detail::DocumentInternals::parsedPart(document, *path);
        const std::vector<XMLPiece> roots = childElements(tree.root);
        if (roots.size() != 1 || roots.front().localName() != "metadata")
            return std::nullopt;
        for (const XMLPiece &child : childElements(roots.front())) {
            const std::string_view name = child.localName();
            // Any type or future block other than XLDAPR, the mark of dynamic arrays, disqualifies
            // the part. `cellMetadata` is accepted without a look inside, as its records refer to
            // the types checked here.
            if (name == "metadataTypes") {
                for (const XMLPiece &type : childElements(child))
                    if (type.localName() != "metadataType" || type.attribute("name") != "XLDAPR")
                        return std::nullopt;
            } else if (name == "futureMetadata") {
                if (child.attribute("name") != "XLDAPR")
                    return std::nullopt;
            } else if (name != "cellMetadata") {
                return std::nullopt;
            }
        }
        // An anchor whose result covers other cells leaves values there that a deleted anchor
        // would strand; only anchors of one cell, as entered formulas are marked until a save
        // writes their results, move freely.
        const auto &sheets = document.workbook().sheets;
        for (std::size_t i = 0; i < sheets.size(); ++i) {
            const zedaridev::Table &table = sheets[i].primaryTable();
            for (const zedaridev::CellRef &origin : detail::DocumentInternals::dynamicArrayCells(
                     document, static_cast<std::int64_t>(i))) {
                const auto range = table.arrayFormulas().find(origin);
                // An anchor at B2 with the range B2:B4 fails, because the range differs from the
                // single cell B2. An anchor with no recorded array range fails too, since its
                // extent is then unknown.
                if (range == table.arrayFormulas().end()
                    || range->second != zedaridev::CellRange(origin))
                    return std::nullopt;
            }
        }
        return path;
    } catch (const std::exception &) {
        // A part that cannot be read counts as one that may hold coordinates, so an error here
        // leads to the refusal of the edit and does not escape to the caller.
        return std::nullopt;
    }
}

// The prefixes are compared in the case they are written in, while the .vml ending is accepted in
// any case.
bool isBlockedStructuralPart(std::string_view name) {
    return startsWithAny(name, blockedPrefixes) || zedaridev::lowerCased(name).ends_with(".vml");
}

// Besides the listed folders, this accepts the workbook and styles parts under whatever paths the
// package gives them. A name that ends in a slash is a folder entry and holds no content.
bool isKnownStructuralPart(std::string_view name, const WorkbookPartPaths &paths) {
    return name == "[Content_Types].xml" || name == paths.workbookPath
           || name == paths.stylesPath.value_or("") || name == "xl/sharedStrings.xml"
           || name == "xl/calcChain.xml" || startsWithAny(name, knownPrefixes)
           || name.ends_with("/");
}

// Throws at the first obstacle and returns normally when there is none, so it has to run before
// the edit changes anything. Which obstacle is reported depends on the order of the three passes.
void ExcelDocument::scanPackageForStructuralEdit(const WorkbookPartPaths &paths,
                                                 bool movingCells) const {
    std::vector<std::string> names = package()->partNames();
    // The cleared metadata part is removed from the list itself, so neither the blocked test here
    // nor the unknown test at the end sees it.
    if (const std::optional<std::string> metadata = coordinateFreeMetadataPart(*this, paths))
        std::erase(names, *metadata);
    // Names are tested before contents because this needs no parsing, and a package with a pivot
    // table, say, is refused at once.
    for (const std::string &name : names)
        if (isBlockedStructuralPart(name))
            throw blockedPartError(*this, paths, name, movingCells);

    // Worksheets and the workbook are the parts opened in this pass; the workbook comes last, so a
    // sheet's obstacle is reported ahead of one in the workbook.
    std::vector<std::string> scanned = paths.sheetPaths;
    scanned.push_back(paths.workbookPath);
    for (const std::string &path : scanned) {
        const PreservingXML tree = parsedPart(path);
        const StructuralExtensions::Part kind = path == paths.workbookPath
                                                    ? StructuralExtensions::Part::workbook
                                                    : StructuralExtensions::partKind(path);
        // Building the obstacle is put off until something is refused, because finding the sheet
        // may mean reading relationships. The workbook belongs to no single sheet and is reported
        // without one.
        const auto obstacle = [&](Content content, std::string detail) {
            return StructuralObstacle{
                content, movingCells, path,
                path == paths.workbookPath ? std::nullopt : sheetHoldingPart(*this, paths, path),
                std::move(detail)};
        };
        // The tree's root holds the part's top-level pieces; its element is scanned as a root.
        for (const XMLPiece &element : childElements(tree.root))
            if (const std::optional<std::string> description =
                    StructuralExtensions::unsupportedExtension(element, std::nullopt, kind, path))
                throw ExcelError::unsafeEdit(
                    metadataSentence(*description, movingCells),
                    obstacle(Content::sheetExtension, extensionOf(*description, path)));
        for (const std::string_view element : blockingElements)
            if (tree.root.firstElementOpening(element))
                throw ExcelError::unsafeEdit(metadataSentence(path, movingCells),
                                             obstacle(Content::sheetElement, std::string(element)));
        // One formula that cannot be shifted refuses the whole edit, even when it lies far from
        // the rows or columns concerned, since its references might point at them.
        std::vector<XMLPiece> formulas;
        tree.root.collectElements("f", formulas);
        for (const XMLPiece &formula : formulas)
            if (!isShiftableFormulaElement(formula))
                throw ExcelError::unsafeEdit("A shared, array, data-table, or unparsed formula in "
                                                 + path + " cannot be shifted safely.",
                                             obstacle(Content::formula, {}));
    }

    // Comes last so that a more exact reason wins. A part under "xl/richData/" gets past the
    // blocked names and is refused here, reported as cell pictures.
    for (const std::string &name : names)
        if (!isKnownStructuralPart(name, paths))
            throw ExcelError::unsafeEdit(unknownPartSentence(name, movingCells),
                                         StructuralObstacle{unknownPartContent(name),
                                                            movingCells,
                                                            name,
                                                            sheetHoldingPart(*this, paths, name),
                                                            {}});
}

} // namespace excelengine
