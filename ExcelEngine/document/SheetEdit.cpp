#include "ExcelEngine/document/SheetEdit.h"

#include "ExcelEngine/document/CalculationChain.h"
#include "ExcelEngine/document/ExcelDocument.h"
#include "ExcelEngine/document/PackageEdit.h"
#include "ExcelEngine/document/PackageParts.h"
#include "ExcelEngine/document/SheetReferenceRewrite.h"
#include "ExcelEngine/document/StructuralScan.h"
#include "ExcelEngine/document/WorksheetPart.h"
#include "ZedarIdev/sheet/Sheet.h"
#include "ZedarIdev/support/NumberText.h"
#include "ZedarIdev/support/Unicode.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <map>
#include <memory>

namespace excelengine {

using zedaridev::ByteBuffer;

namespace {

constexpr std::string_view worksheetRelationshipType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet";
constexpr std::string_view worksheetContentType =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml";
constexpr std::string_view contentTypesPart = "[Content_Types].xml";

// The empty worksheet a new sheet starts as.
constexpr std::string_view emptyWorksheet =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
    "<sheetFormatPr defaultRowHeight=\"28\" defaultColWidth=\"16\"/><sheetData/></worksheet>";

constexpr std::string_view protectedSentence =
    "Workbook structure is protected. Unlock it in Excel before changing sheets.";
constexpr std::string_view visibleSheetSentence = "Keep at least one visible sheet.";
constexpr std::string_view orderSentence = "The sheet order is invalid.";
constexpr std::string_view colorSentence =
    "The sheet color must be a six-digit hexadecimal value.";
constexpr std::string_view notGridSentence =
    "This sheet is not a grid worksheet and cannot be edited.";
constexpr std::string_view duplicateSentence = "This sheet contains tables, pivots, macros or "
                                               "controls that cannot be duplicated safely.";
constexpr std::string_view unsafeReferencesSentence =
    "This workbook has pivots, macros or external links whose sheet references cannot be "
    "rewritten safely.";

ByteBuffer bytesOf(std::string_view text) {
    return ByteBuffer(std::vector<std::uint8_t>(text.begin(), text.end()));
}

std::string decimalText(std::int64_t value) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    return std::string(digits, end);
}

bool isVisibleEntry(const XMLPiece &entry) {
    const std::optional<std::string> state = entry.attribute("state");
    return !state || *state == "visible";
}

bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

std::string upperCasedASCII(std::string_view text) {
    std::string result(text);
    for (char &c : result)
        if (c >= 'a' && c <= 'f')
            c = static_cast<char>(c - 'a' + 'A');
    return result;
}

// The path without its last component: "xl/workbook.xml" gives "xl", a name without "/" gives
// the empty text.
std::string_view directoryOf(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
}

std::string newRelationshipID(const SheetEditSources &sources) {
    const zedaridev::UUID uuid = sources.uuid ? sources.uuid() : zedaridev::UUID::random();
    std::string id = "rIdTavelle";
    for (const char c : uuid.text())
        if (c != '-')
            id += c;
    return id;
}

// One more than the largest parsable sheetId of the entries, 1 when none has one.
std::int64_t nextSheetID(const std::vector<XMLPiece> &entries) {
    std::optional<std::int64_t> largest;
    for (const XMLPiece &entry : entries)
        if (const std::optional<std::string> text = entry.attribute("sheetId"))
            if (const std::optional<std::int64_t> id = zedaridev::parseInteger(*text))
                largest = std::max(largest.value_or(*id), *id);
    if (!largest)
        return 1;
    if (*largest == std::numeric_limits<std::int64_t>::max())
        throw ExcelError::invalidPackage("The workbook's sheet ids leave no id for a new sheet.");
    return *largest + 1;
}

bool isGridSheet(const zedaridev::Workbook &workbook, std::int64_t position) {
    const auto index = static_cast<std::size_t>(position);
    return index < workbook.sheets.size()
           && workbook.sheets[index].contentState() == zedaridev::SheetContentState::grid;
}

// The target of a relationship resolved against the part that owns it; none for an external
// relationship, one without Target, one to a place in the workbook and any other element.
std::optional<std::string> internalTarget(const XMLPiece &piece, std::string_view ownerPath) {
    if (piece.localName() != "Relationship" || piece.attribute("TargetMode") == "External")
        return std::nullopt;
    const std::optional<std::string> target = piece.attribute("Target");
    // A target that starts with "#" is a place in this workbook (a link in a drawing written
    // without TargetMode="External"), not a part.
    if (!target || target->starts_with('#'))
        return std::nullopt;
    return resolvePartPath(*target, ownerPath);
}

// The parts copied by one duplicate, kept apart from the package until the copy is complete so
// that they are added in one step rather than one list copy per part.
class PartCopier {
public:
    PartCopier(std::unordered_map<std::string, std::string> &copyMap, PreservingZIP &package,
               PreservingXML &contentTypes)
        : m_copyMap(copyMap)
        , m_package(package)
        , m_contentTypes(contentTypes) {
        for (const XMLPiece &override : elementsNamed(contentTypes.root, "Override"))
            if (const std::optional<std::string> name = override.attribute("PartName"))
                m_overrides.emplace(*name, override.attribute("ContentType"));
    }

    std::string copy(std::string_view path);

    void finish() {
        std::vector<std::pair<std::string, std::shared_ptr<const PartContent>>> parts;
        parts.reserve(m_added.size());
        for (auto &[name, bytes] : m_added)
            parts.emplace_back(name, BytePartContent::make(std::move(bytes)));
        m_package.addAll(std::move(parts));
    }

private:
    // One part being copied: its relationships, the targets still to copy and the new paths
    // of those already copied, in document order.
    struct Frame {
        std::string source;
        std::string copy;
        std::optional<PreservingXML> relationships;
        std::vector<std::string> targets;
        std::vector<std::string> copiedTargets;
    };

    // Names the copy of `source`, adds its bytes and, when it has relationships, gives the frame
    // that copies what they refer to.
    Frame start(const std::string &source);
    void add(std::string name, ByteBuffer bytes) {
        m_addedNames.emplace(name, m_added.size());
        m_added.emplace_back(std::move(name), std::move(bytes));
    }
    bool exists(const std::string &name) const {
        return m_addedNames.contains(name) || m_package.entryNamed(name);
    }
    ByteBuffer read(const std::string &name) const {
        const auto added = m_addedNames.find(name);
        return added != m_addedNames.end() ? m_added[added->second].second : m_package.read(name);
    }

    std::unordered_map<std::string, std::string> &m_copyMap;
    PreservingZIP &m_package;
    PreservingXML &m_contentTypes;
    // Part name ("/" + path) to the content type of its first Override.
    std::unordered_map<std::string, std::optional<std::string>> m_overrides;
    std::vector<std::pair<std::string, ByteBuffer>> m_added;
    std::unordered_map<std::string, std::size_t> m_addedNames;
};

PartCopier::Frame PartCopier::start(const std::string &source) {
    Frame frame;
    frame.source = source;
    frame.copy = uniqueCopyPartPath(source, m_package, m_addedNames);
    // Recorded before anything is copied, so a relationship cycle ends here.
    m_copyMap.emplace(source, frame.copy);
    std::optional<std::string> contentType;
    if (const auto found = m_overrides.find("/" + source); found != m_overrides.end())
        contentType = found->second;
    add(frame.copy, read(source));
    if (contentType) {
        editFirstAddContentTypeOverride(m_contentTypes.root, frame.copy, *contentType);
        m_overrides.emplace("/" + frame.copy, contentType);
    }
    const std::string relationshipsPath = relsPartPath(source);
    if (exists(relationshipsPath)) {
        frame.relationships.emplace(read(relationshipsPath));
        for (const XMLPiece &relationship :
             elementsNamed(frame.relationships->root, "Relationship"))
            if (std::optional<std::string> target = internalTarget(relationship, source))
                frame.targets.push_back(std::move(*target));
    }
    return frame;
}

std::string PartCopier::copy(std::string_view path) {
    if (const auto found = m_copyMap.find(std::string(path)); found != m_copyMap.end())
        return found->second;
    std::vector<Frame> stack;
    stack.push_back(start(std::string(path)));
    std::string finished;
    while (!stack.empty()) {
        Frame &top = stack.back();
        if (top.copiedTargets.size() < top.targets.size()) {
            const std::string &target = top.targets[top.copiedTargets.size()];
            if (const auto found = m_copyMap.find(target); found != m_copyMap.end())
                top.copiedTargets.push_back(found->second);
            else
                stack.push_back(start(target));
            continue;
        }
        if (top.relationships) {
            std::size_t next = 0;
            visitInternalRelationshipTargets(
                top.relationships->root, top.source,
                [&](const std::string &) -> std::optional<std::string> {
                    return top.copiedTargets[next++];
                });
            add(relsPartPath(top.copy), top.relationships->data());
        }
        finished = std::move(top.copy);
        stack.pop_back();
        if (!stack.empty())
            stack.back().copiedTargets.push_back(finished);
    }
    return finished;
}

// The working state of one sheet edit.
struct SheetEditWork {
    // The model of the document edited and its package, which the edit changes.
    zedaridev::Workbook model;
    PreservingZIP edited;
    WorkbookPartPaths paths;
    std::string relationshipsPath;
    PreservingXML workbook;
    PreservingXML relationships;
    PreservingXML contentTypes;
    std::vector<XMLPiece> originalEntries;
    std::vector<XMLPiece> entries;
    std::vector<std::int64_t> positionMap;
    // Set by a rename (both names) and a delete (the old name only).
    std::optional<SheetReferenceRewrite> referenceRewrite;
    // The parts the sheet of a single delete reached; those nothing else reaches go.
    std::set<std::string> deletedSheetParts;

    PreservingZIP &package() { return edited; }

    // The start tags that may bind the prefix of a sheet entry's relationship id.
    std::vector<std::string_view> relationshipScope() const {
        std::vector<std::string_view> scope;
        for (const std::string_view name : {"workbook", "sheets"})
            if (const std::optional<std::string_view> opening =
                    workbook.root.firstElementOpening(name))
                scope.push_back(*opening);
        return scope;
    }

    // The model's name of the sheet at `position`, which the package's references use; the
    // entry's own name should the model lack the sheet.
    std::string sheetName(std::size_t position) const {
        const zedaridev::Sheets &sheets = model.sheets;
        if (position < sheets.size())
            return sheets[position].name;
        return entries[position].attribute("name").value_or(std::string());
    }
};

PreservingXML readPart(const PreservingZIP &package, std::string_view name) {
    return PreservingXML(package.read(name), worksheetKeying());
}

void applyAdd(SheetEditWork &work, const SheetEdit::Add &edit, const SheetEditSources &sources) {
    validateSheetName(edit.name, work.entries);
    // A workbook part at the package root puts its new sheets in "worksheets/", not in
    // "/worksheets/", which names no entry.
    const std::string_view directory = directoryOf(work.paths.workbookPath);
    const std::string templatePath = directory.empty()
                                         ? std::string("worksheets/sheet.xml")
                                         : std::string(directory) + "/worksheets/sheet.xml";
    const std::string path = uniqueCopyPartPath(templatePath, work.package());
    work.package().add(path, bytesOf(emptyWorksheet));
    editFirstAddContentTypeOverride(work.contentTypes.root, path, worksheetContentType);
    const std::string id = newRelationshipID(sources);
    editFirstAppendRelationship(work.relationships.root, id, worksheetRelationshipType, path);
    const std::int64_t sheetID = nextSheetID(work.entries);
    std::map<std::string, std::string> attributes{{"name", edit.name},
                                                  {"sheetId", decimalText(sheetID)}};
    addRelationshipIDAttribute(attributes, work.relationshipScope(), id);
    std::string tag = "sheet";
    if (!work.entries.empty()) {
        tag = qualifiedTagName("sheet", work.entries[0]);
        // An entry that declares its own tag's prefix (or default namespace) has the new
        // entry declare it too; otherwise its tag would be bound nowhere where it stands.
        const std::size_t colon = tag.find(':');
        const std::string declaration =
            colon == std::string::npos ? "xmlns" : "xmlns:" + tag.substr(0, colon);
        if (std::optional<std::string> uri = work.entries[0].attribute(declaration))
            attributes.insert_or_assign(declaration, std::move(*uri));
    }
    XMLPiece entry(tag, attributes, {});
    const auto count = static_cast<std::int64_t>(work.entries.size());
    const auto at = static_cast<std::size_t>(std::clamp<std::int64_t>(edit.at, 0, count));
    work.entries.insert(work.entries.begin() + static_cast<std::ptrdiff_t>(at), std::move(entry));
    work.positionMap.insert(work.positionMap.begin() + static_cast<std::ptrdiff_t>(at), -1);
}

void applyDuplicate(SheetEditWork &work, const SheetEdit::Duplicate &edit,
                    const SheetEditSources &sources) {
    validateSheetIndexes({edit.position}, work.entries.size());
    validateSheetName(edit.name, work.entries);
    const auto source = static_cast<std::size_t>(edit.position);
    const zedaridev::Workbook &model = work.model;
    if (!isGridSheet(model, edit.position) || !model.sheets[source].structuredTables->empty())
        throw ExcelError::unsafeEdit(std::string(duplicateSentence));
    for (const std::string &name : work.package().partNames())
        if (name.find("pivot") != std::string::npos || name.find("vbaProject") != std::string::npos
            || name.find("activeX") != std::string::npos)
            throw ExcelError::unsafeEdit(std::string(duplicateSentence));

    std::unordered_map<std::string, std::string> copyMap;
    const std::string path = copyPartWithRelationships(work.paths.sheetPaths[source], copyMap,
                                                       work.package(), work.contentTypes);
    const std::string id = newRelationshipID(sources);
    editFirstAppendRelationship(work.relationships.root, id, worksheetRelationshipType, path);

    XMLPiece entry = work.entries[source];
    entry.setAttribute("name", edit.name);
    entry.setAttribute("state", std::nullopt);
    // The copy keeps the source's attribute names (and any declaration of their prefix on
    // the entry itself): its id is replaced under the name the source wrote it with, never
    // added beside it.
    if (const std::optional<std::string> idName =
            sheetRelationshipIDName(entry, work.relationshipScope())) {
        entry.setAttribute(*idName, id);
    } else {
        std::map<std::string, std::string> added;
        addRelationshipIDAttribute(added, work.relationshipScope(), id);
        for (const auto &[name, value] : added)
            entry.setAttribute(name, value);
    }
    entry.setAttribute("sheetId", decimalText(nextSheetID(work.entries)));
    work.entries.push_back(std::move(entry));
    work.positionMap.push_back(-1);

    // The source's sheet-local names, copied for the new sheet with their formulas unchanged.
    const std::vector<XMLPiece> localNames =
        definedNamesLocalToSheet(elementsNamed(work.workbook.root, "definedName"), edit.position);
    const std::string newPosition = decimalText(static_cast<std::int64_t>(work.entries.size()) - 1);
    work.workbook.root.editFirst("definedNames", [&](XMLPiece &names) {
        names.expandSelfClosing();
        for (XMLPiece name : localNames) {
            const std::optional<ByteRange> range = name.attributeRange("localSheetId");
            if (!range)
                continue;
            std::string opening(name.opening());
            opening.replace(range->begin, range->end - range->begin,
                            " localSheetId=\"" + newPosition + "\"");
            name.setOpening(std::move(opening));
            names.appendChild(std::move(name));
        }
    });
}

void applyReorder(SheetEditWork &work, const SheetEdit::Reorder &edit) {
    const std::size_t count = work.entries.size();
    std::vector<bool> seen(count, false);
    bool valid = edit.order.size() == count;
    for (std::size_t i = 0; valid && i < edit.order.size(); ++i) {
        const std::int64_t from = edit.order[i];
        valid = from >= 0 && static_cast<std::uint64_t>(from) < count
                && !seen[static_cast<std::size_t>(from)];
        if (valid)
            seen[static_cast<std::size_t>(from)] = true;
    }
    if (!valid)
        throw ExcelError::invalidInput(std::string(orderSentence));
    std::vector<XMLPiece> reordered;
    reordered.reserve(count);
    for (const std::int64_t from : edit.order)
        reordered.push_back(work.entries[static_cast<std::size_t>(from)]);
    work.entries = std::move(reordered);
    work.positionMap = edit.order;
}

// Fails unless a sheet outside `positions` is visible in the model.
void requireVisibleSheetOutside(const SheetEditWork &work,
                                const std::set<std::int64_t> &positions) {
    const zedaridev::Sheets &sheets = work.model.sheets;
    for (std::size_t i = 0; i < sheets.size(); ++i)
        if (!positions.contains(static_cast<std::int64_t>(i))
            && sheets[i].state == zedaridev::SheetState::visible)
            return;
    throw ExcelError::invalidInput(std::string(visibleSheetSentence));
}

// Gives true when the edit ends here: the sheet already has exactly that name.
bool applyRename(SheetEditWork &work, const SheetEdit::Rename &edit) {
    validateSheetIndexes({edit.position}, work.entries.size());
    const auto position = static_cast<std::size_t>(edit.position);
    if (work.entries[position].attribute("name") == edit.name)
        return true;
    // Excepting the sheet itself lets a rename change only letter case.
    validateSheetName(edit.name, work.entries, position);
    work.referenceRewrite = SheetReferenceRewrite{work.sheetName(position), edit.name};
    work.entries[position].setAttribute("name", edit.name);
    return false;
}

// The deletion of one sheet; the common ending removes its parts and rewrites the references.
void applyDelete(SheetEditWork &work, std::size_t position) {
    // A part another sheet also shows stays with that sheet, and so does a relationship
    // another entry also names.
    if (!work.paths.sheetPartShared(position))
        work.deletedSheetParts = reachableParts(work.package(), {work.paths.sheetPaths[position]});
    work.referenceRewrite = SheetReferenceRewrite{work.sheetName(position), std::nullopt};
    const std::vector<std::string_view> scope = work.relationshipScope();
    const std::optional<std::string> id = sheetRelationshipID(work.entries[position], scope);
    bool idShared = false;
    for (std::size_t other = 0; id && !idShared && other < work.entries.size(); ++other)
        idShared = other != position && sheetRelationshipID(work.entries[other], scope) == id;
    if (id && !idShared)
        work.relationships.root.editFirst("Relationships", [&](XMLPiece &relationships) {
            for (std::size_t i = relationships.childCount(); i-- > 0;) {
                const XMLPiece relationship = relationships.child(i);
                if (relationship.localName() == "Relationship"
                    && relationship.attribute("Id") == id)
                    relationships.removeChild(i);
            }
        });
    work.entries.erase(work.entries.begin() + static_cast<std::ptrdiff_t>(position));
    work.positionMap.erase(work.positionMap.begin() + static_cast<std::ptrdiff_t>(position));
}

void applyVisibility(SheetEditWork &work, const SheetEdit::Visibility &edit) {
    validateSheetIndexes(edit.positions, work.entries.size());
    if (!edit.visible)
        requireVisibleSheetOutside(work, edit.positions);
    for (const std::int64_t position : edit.positions) {
        XMLPiece &entry = work.entries[static_cast<std::size_t>(position)];
        if (edit.visible)
            entry.setAttribute("state", std::nullopt);
        else
            entry.setAttribute("state", "hidden");
    }
}

void applyColor(SheetEditWork &work, const SheetEdit::Color &edit) {
    validateSheetIndexes(edit.positions, work.entries.size());
    // ASCII digits only: a full-width digit written into rgb is a colour no reader accepts.
    if (edit.hex
        && (edit.hex->size() != 6 || !std::all_of(edit.hex->begin(), edit.hex->end(), isHexDigit)))
        throw ExcelError::invalidInput(std::string(colorSentence));
    for (const std::int64_t position : edit.positions) {
        if (!isGridSheet(work.model, position))
            throw ExcelError::unsafeEdit(std::string(notGridSentence));
        const std::string &path = work.paths.sheetPath(static_cast<std::size_t>(position));
        PreservingXML sheet = readPart(work.package(), path);
        editFirstSetTabColor(sheet.root, edit.hex);
        work.package().replace(path, sheet.content());
    }
}

// The extended properties part (docProps/app.xml mostly) lists the sheet titles in
// TitlesOfParts, grouped and counted by HeadingPairs ("Worksheets", "Charts", "Named Ranges",
// in the application's language). Each group whose titles are all names of the old sheet list
// gets the new names of its sheets in the new order, a new sheet joins the first such group,
// and the counts and the vector's size follow. A part without the two lists, whose counts do
// not add up to its titles, or with no group of sheet names, is left as it is.
void updateSheetTitles(SheetEditWork &work) {
    std::optional<std::string> path;
    for (const XMLPiece &relationship :
         elementsNamed(readPart(work.package(), "_rels/.rels"), "Relationship"))
        if (relationship.attribute("Type").value_or("").ends_with("/extended-properties"))
            if (const std::optional<std::string> target = relationship.attribute("Target"))
                path = resolvePartPath(*target, "");
    if (!path)
        return;
    const std::vector<std::string> names = work.package().partNames();
    if (std::find(names.begin(), names.end(), *path) == names.end())
        return;
    PreservingXML app = readPart(work.package(), *path);
    const std::optional<XMLPiece> pairs = app.root.firstElement("HeadingPairs");
    const std::optional<XMLPiece> titles = app.root.firstElement("TitlesOfParts");
    const std::optional<XMLPiece> pairsVector =
        pairs ? pairs->firstElement("vector") : std::nullopt;
    const std::optional<XMLPiece> titlesVector =
        titles ? titles->firstElement("vector") : std::nullopt;
    if (!pairsVector || !titlesVector)
        return;

    struct Group {
        std::size_t countVariant = 0; // the index of the count's variant among the pairs
        std::size_t first = 0;        // the first title of the group
        std::size_t count = 0;
        bool sheets = false;
        std::vector<std::string> names;
    };
    const std::vector<XMLPiece> variants = childElements(*pairsVector);
    const std::vector<XMLPiece> titlePieces = childElements(*titlesVector);
    std::vector<Group> groups;
    std::size_t total = 0;
    for (std::size_t k = 0; k + 1 < variants.size(); k += 2) {
        const std::optional<XMLPiece> number = variants[k + 1].firstElement("i4");
        const std::optional<std::int64_t> count =
            number ? zedaridev::parseInteger(number->text()) : std::nullopt;
        if (!count || *count < 0 || static_cast<std::uint64_t>(*count) > titlePieces.size() - total)
            return;
        groups.push_back({k + 1, total, static_cast<std::size_t>(*count), false, {}});
        total += static_cast<std::size_t>(*count);
    }
    if (total != titlePieces.size())
        return;
    std::map<std::string, std::size_t> oldPositions;
    for (std::size_t i = 0; i < work.originalEntries.size(); ++i)
        oldPositions.emplace(work.originalEntries[i].attribute("name").value_or(""), i);
    // The group of each old sheet whose title is listed.
    std::vector<std::optional<std::size_t>> groupOf(work.originalEntries.size());
    std::optional<std::size_t> firstSheetGroup;
    for (std::size_t g = 0; g < groups.size(); ++g) {
        Group &group = groups[g];
        group.sheets = group.count > 0;
        for (std::size_t t = group.first; group.sheets && t < group.first + group.count; ++t)
            group.sheets = oldPositions.contains(titlePieces[t].text());
        if (!group.sheets)
            continue;
        for (std::size_t t = group.first; t < group.first + group.count; ++t)
            groupOf[oldPositions.at(titlePieces[t].text())] = g;
        if (!firstSheetGroup)
            firstSheetGroup = g;
    }
    if (!firstSheetGroup)
        return;
    for (std::size_t j = 0; j < work.entries.size(); ++j) {
        const std::int64_t old = work.positionMap[j];
        const std::optional<std::size_t> g =
            old < 0 ? firstSheetGroup : groupOf[static_cast<std::size_t>(old)];
        if (g)
            groups[*g].names.push_back(work.entries[j].attribute("name").value_or(""));
    }

    std::vector<XMLPiece> written;
    const std::string tag = qualifiedTagName("lpstr", *titlesVector);
    bool changed = false;
    for (const Group &group : groups) {
        if (!group.sheets) {
            for (std::size_t t = group.first; t < group.first + group.count; ++t)
                written.push_back(titlePieces[t]);
            continue;
        }
        for (std::size_t t = 0; t < group.names.size(); ++t) {
            changed = changed || t >= group.count
                      || titlePieces[group.first + t].text() != group.names[t];
            written.emplace_back(
                tag, std::map<std::string, std::string>{},
                std::vector<XMLPiece>{XMLPiece::raw(PreservingXML::escapeText(group.names[t]))});
        }
        changed = changed || group.names.size() != group.count;
    }
    if (!changed)
        return;
    const std::string size = std::to_string(written.size());
    app.root.editFirst("TitlesOfParts", [&](XMLPiece &list) {
        list.editFirst("vector", [&](XMLPiece &vector) {
            vector.setAttribute("size", size);
            vector.setChildren(std::move(written));
        });
    });
    app.root.editFirst("HeadingPairs", [&](XMLPiece &list) {
        list.editFirst("vector", [&](XMLPiece &vector) {
            // The count variants, found among the element children as above.
            std::size_t element = 0;
            for (std::size_t i = 0; i < vector.childCount(); ++i) {
                if (vector.child(i).tag().empty())
                    continue;
                for (const Group &group : groups)
                    if (group.sheets && group.countVariant == element)
                        vector.editChild(i, [&](XMLPiece &variant) {
                            variant.editFirst("i4", [&](XMLPiece &count) {
                                count.setChildren(
                                    {XMLPiece::raw(std::to_string(group.names.size()))});
                            });
                        });
                ++element;
            }
        });
    });
    work.package().replace(*path, app.content());
}

// Moves sheet-local defined names with their sheets. A localSheetId that is not a position of
// the old list (not a number, negative or too large) is left as written.
void renumberLocalNames(SheetEditWork &work) {
    const std::size_t count = work.originalEntries.size();
    work.workbook.root.editFirst("definedNames", [&](XMLPiece &names) {
        std::vector<XMLPiece> children;
        children.reserve(names.childCount());
        for (XMLPiece child : names.children()) {
            if (child.localName() == "definedName") {
                const std::optional<std::string> text = child.attribute("localSheetId");
                const std::optional<std::int64_t> old =
                    text ? zedaridev::parseInteger(*text) : std::nullopt;
                // A negative id would otherwise match the -1 of a new sheet or be dropped.
                if (old && *old >= 0 && static_cast<std::uint64_t>(*old) < count) {
                    const auto found =
                        std::find(work.positionMap.begin(), work.positionMap.end(), *old);
                    if (found == work.positionMap.end())
                        continue;
                    child.setAttribute("localSheetId",
                                       decimalText(found - work.positionMap.begin()));
                }
            }
            children.push_back(std::move(child));
        }
        names.setChildren(std::move(children));
    });
}

// Removes the parts that only the deleted sheet reached, after the workbook part and its
// relationships have been stored without it: a picture that another sheet's drawing shows is
// still reachable from the package root and stays.
void removeDeletedSheetParts(SheetEditWork &work) {
    const std::set<std::string> reachable = reachableParts(work.package(), {std::string()});
    std::set<std::string> removed;
    for (const std::string &path : work.deletedSheetParts)
        if (!reachable.contains(path))
            removed.insert(path);
    for (const std::string &path : removed)
        work.package().removeAll(path);
    editFirstContentTypeByPartName(work.contentTypes.root, removed);
}

// Re-points or breaks the references to the renamed or deleted sheet in every XML part. Parts
// the rewrite cannot see into (pivot caches keep their source sheet in their own form, macros
// and external links name sheets in text it does not parse) make the edit unsafe.
void rewriteSheetReferences(SheetEditWork &work, const SheetReferenceRewrite &rewrite) {
    const std::vector<std::string> names = work.package().partNames();
    for (const std::string &name : names)
        if (name.find("pivot") != std::string::npos || name.find("vbaProject") != std::string::npos
            || name.find("externalLink") != std::string::npos)
            throw ExcelError::unsafeEdit(std::string(unsafeReferencesSentence));
    // A formula that stops the rewrite is named by its sheet as the model had it.
    std::map<std::string, std::string> sheetOfPart;
    for (std::size_t i = 0; i < work.paths.sheetPaths.size() && i < work.model.sheets.size(); ++i)
        sheetOfPart.emplace(work.paths.sheetPaths[i], work.model.sheets[i].name);
    for (const std::string &name : names) {
        if (!name.ends_with(".xml"))
            continue;
        PreservingXML part = readPart(work.package(), name);
        RewrittenPart where{name, std::nullopt};
        if (const auto sheet = sheetOfPart.find(name); sheet != sheetOfPart.end())
            where.sheetName = sheet->second;
        if (editAllHyperlinkLocations(part.root, rewrite, where))
            work.package().replace(name, part.content());
    }
}

// Removes the parts the calculation-chain relationships name, those relationships (by type,
// as a cell edit does) and every content type that mentions the chain.
void removeCalculationChainParts(SheetEditWork &work) {
    std::set<std::string> paths;
    for (const XMLPiece &relationship : elementsNamed(work.relationships.root, "Relationship")) {
        const std::optional<std::string> type = relationship.attribute("Type");
        if (!type || !type->ends_with("/calcChain"))
            continue;
        if (const std::optional<std::string> target = relationship.attribute("Target"))
            paths.insert(resolvePartPath(*target, work.paths.workbookPath));
    }
    for (const std::string &path : paths)
        work.package().removeAll(path);
    work.relationships.root.editFirst("Relationships", dropCalcChainRelationships);
    editFirstContentTypes(work.contentTypes.root);
    work.package().replace(work.relationshipsPath, work.relationships.content());
    work.package().replace(contentTypesPart, work.contentTypes.content());
}

} // namespace

void validateSheetIndexes(const std::set<std::int64_t> &positions, std::size_t count) {
    if (positions.empty() || *positions.begin() < 0
        || static_cast<std::uint64_t>(*positions.rbegin()) >= count)
        throw ExcelError::invalidInput(std::string(missingSheetSentence));
}

void validateSheetName(std::string_view name, const std::vector<XMLPiece> &entries,
                       std::optional<std::size_t> exceptedPosition) {
    const auto refuse = [] { throw ExcelError::invalidInput(std::string(sheetNameSentence)); };
    if (!zedaridev::isValidUTF8(name) || zedaridev::Sheet::validateTitle(name))
        refuse();
    // XML cannot carry these, so the reopened package would not read.
    for (const char32_t scalar : zedaridev::decodeUTF8(name))
        if (scalar < 0x20 || scalar == 0xFFFE || scalar == 0xFFFF)
            refuse();
    if (zedaridev::graphemeCount(name) > 31)
        refuse();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i == exceptedPosition)
            continue;
        const std::optional<std::string> other = entries[i].attribute("name");
        if (other && zedaridev::compareCaseInsensitive(*other, name) == 0)
            refuse();
    }
}

std::string uniqueCopyPartPath(std::string_view path, const PreservingZIP &package,
                               const std::unordered_map<std::string, std::size_t> &taken) {
    const std::size_t slash = path.rfind('/');
    const std::size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
    const std::size_t dot = path.rfind('.');
    // A dot that starts the file name (".rels") marks no extension.
    const bool hasExtension = dot != std::string_view::npos && dot > nameStart;
    const std::string_view base = hasExtension ? path.substr(0, dot) : path;
    const std::string_view extension = hasExtension ? path.substr(dot) : std::string_view();
    for (std::uint64_t i = 1;; ++i) {
        std::string candidate(base);
        candidate += "_copy";
        candidate += decimalText(static_cast<std::int64_t>(i));
        candidate += extension;
        if (!taken.contains(candidate) && !package.entryNamed(candidate))
            return candidate;
    }
}

std::set<std::string> reachableParts(const PreservingZIP &package, std::vector<std::string> paths) {
    std::set<std::string> reached;
    while (!paths.empty()) {
        const std::string path = std::move(paths.back());
        paths.pop_back();
        if (!reached.insert(path).second)
            continue;
        const std::string relationshipsPath = path.empty() ? "_rels/.rels" : relsPartPath(path);
        if (!package.entryNamed(relationshipsPath))
            continue;
        reached.insert(relationshipsPath);
        const PreservingXML relationships = readPart(package, relationshipsPath);
        for (const XMLPiece &relationship : elementsNamed(relationships.root, "Relationship"))
            if (std::optional<std::string> target = internalTarget(relationship, path))
                paths.push_back(std::move(*target));
    }
    return reached;
}

void editFirstContentTypeByPartName(XMLPiece &root, const std::set<std::string> &removedParts) {
    if (removedParts.empty())
        return;
    root.editFirst("Types", [&](XMLPiece &types) {
        for (std::size_t i = types.childCount(); i-- > 0;) {
            const std::optional<std::string> name = types.child(i).attribute("PartName");
            if (!name)
                continue;
            // A PartName written without its leading "/" still names the part.
            const std::size_t start = name->find_first_not_of('/');
            if (start != std::string::npos && removedParts.contains(name->substr(start)))
                types.removeChild(i);
        }
    });
}

std::string copyPartWithRelationships(std::string_view path,
                                      std::unordered_map<std::string, std::string> &copyMap,
                                      PreservingZIP &package, PreservingXML &contentTypes) {
    PartCopier copier(copyMap, package, contentTypes);
    std::string copied = copier.copy(path);
    copier.finish();
    return copied;
}

void visitInternalRelationshipTargets(
    XMLPiece &root, std::string_view ownerPath,
    const std::function<std::optional<std::string>(const std::string &)> &replacement) {
    root.editAll([&](XMLPiece &piece) {
        if (const std::optional<std::string> target = internalTarget(piece, ownerPath))
            if (const std::optional<std::string> copied = replacement(*target))
                piece.setAttribute("Target", "/" + *copied);
    });
}

void setContentTypeOverride(XMLPiece &types, std::string_view path, std::string_view contentType) {
    const std::string partName = "/" + std::string(path);
    for (std::size_t i = 0; i < types.childCount(); ++i) {
        // Start tags are scanned first, so only an Override that names some part is decoded.
        if (types.childOpening(i).find("PartName") == std::string_view::npos)
            continue;
        if (types.child(i).attribute("PartName") == partName)
            return;
    }
    types.expandSelfClosing();
    types.appendChild(XMLPiece(qualifiedTagName("Override", types),
                               {{"ContentType", std::string(contentType)}, {"PartName", partName}},
                               {}));
}

void editFirstAddContentTypeOverride(XMLPiece &root, std::string_view path,
                                     std::string_view contentType) {
    root.editFirst("Types",
                   [&](XMLPiece &types) { setContentTypeOverride(types, path, contentType); });
}

void editFirstAppendRelationship(XMLPiece &root, std::string_view id, std::string_view type,
                                 std::string_view path) {
    const bool appended = root.editFirst("Relationships", [&](XMLPiece &relationships) {
        relationships.expandSelfClosing();
        relationships.appendChild(XMLPiece(qualifiedTagName("Relationship", relationships),
                                           {{"Id", std::string(id)},
                                            {"Target", "/" + std::string(path)},
                                            {"Type", std::string(type)}},
                                           {}));
    });
    // Without the list the new part would be stored with nothing leading to it, and the
    // element naming its id would point nowhere.
    if (!appended)
        throw ExcelError::invalidPackage(
            "A relationships part has no relationship list, so nothing can be added to it.");
}

void editFirstContentTypes(XMLPiece &root) {
    root.editFirst("Types", [](XMLPiece &types) {
        for (std::size_t i = types.childCount(); i-- > 0;) {
            const std::optional<std::string> type = types.child(i).attribute("ContentType");
            if (type && type->find("calcChain") != std::string::npos)
                types.removeChild(i);
        }
    });
}

void editAllFixActiveTab(XMLPiece &root, std::size_t firstVisible) {
    const std::string active = decimalText(static_cast<std::int64_t>(firstVisible));
    root.editAll([&](XMLPiece &piece) {
        if (piece.localName() != "workbookView")
            return;
        piece.setAttribute("activeTab", active);
        piece.setAttribute("firstSheet", "0");
    });
}

void editAllCalcProperties(XMLPiece &root) {
    root.editAll([](XMLPiece &piece) {
        if (piece.localName() != "calcPr")
            return;
        piece.setAttribute("fullCalcOnLoad", "1");
        piece.setAttribute("forceFullCalc", "1");
        piece.setAttribute("calcId", "0");
    });
}

void editFirstSetTabColor(XMLPiece &root, const std::optional<std::string> &hex) {
    root.editFirst("worksheet", [&](XMLPiece &worksheet) {
        worksheet.expandSelfClosing();
        if (!worksheet.firstElement("sheetPr"))
            worksheet.insertChild(0, XMLPiece(qualifiedTagName("sheetPr", worksheet), {}, {}));
        worksheet.editFirst("sheetPr",
                            [&](XMLPiece &properties) { editFirstTabColor(properties, hex); });
    });
}

void editFirstTabColor(XMLPiece &sheetProperties, const std::optional<std::string> &hex) {
    sheetProperties.expandSelfClosing();
    for (std::size_t i = sheetProperties.childCount(); i-- > 0;)
        if (sheetProperties.child(i).localName() == "tabColor")
            sheetProperties.removeChild(i);
    if (hex)
        sheetProperties.insertChild(0, XMLPiece(qualifiedTagName("tabColor", sheetProperties),
                                                {{"rgb", "FF" + upperCasedASCII(*hex)}}, {}));
}

void ExcelDocument::applySheetEdit(const SheetEdit &edit, const SheetEditSources &sources) {
    PackageEdit transaction(*this);
    ExcelDocument &document = transaction.working();
    WorkbookPartPaths paths = document.locateWorkbookParts();
    // Read from the package itself: a sheet edit neither consults nor fills the shared cache.
    PreservingXML workbookTree = readPart(*document.m_package, paths.workbookPath);
    std::string relationshipsPath = relsPartPath(paths.workbookPath);
    PreservingXML relationshipsTree = readPart(*document.m_package, relationshipsPath);
    PreservingXML contentTypesTree = readPart(*document.m_package, contentTypesPart);
    SheetEditWork work{std::move(document.m_workbook),
                       std::move(*document.m_package),
                       std::move(paths),
                       std::move(relationshipsPath),
                       std::move(workbookTree),
                       std::move(relationshipsTree),
                       std::move(contentTypesTree),
                       {},
                       {},
                       {},
                       {},
                       {}};

    if (const std::optional<XMLPiece> protection =
            work.workbook.root.firstElement("workbookProtection")) {
        const std::optional<std::string> lock = protection->attribute("lockStructure");
        if (lock == "1" || lock == "true")
            throw ExcelError::protectedSheet(std::string(protectedSentence));
    }

    work.originalEntries = elementsNamed(work.workbook.root, "sheet");
    work.entries = work.originalEntries;
    work.positionMap.resize(work.entries.size());
    for (std::size_t i = 0; i < work.positionMap.size(); ++i)
        work.positionMap[i] = static_cast<std::int64_t>(i);

    // A rename to the sheet's own name ends without any change; a delete of several sheets is
    // done as single deletes from the last position, each a complete edit.
    bool ended = false;
    std::optional<std::set<std::int64_t>> deletedOneByOne;
    std::visit(
        [&](const auto &change) {
            using Change = std::decay_t<decltype(change)>;
            if constexpr (std::is_same_v<Change, SheetEdit::Add>)
                applyAdd(work, change, sources);
            else if constexpr (std::is_same_v<Change, SheetEdit::Duplicate>)
                applyDuplicate(work, change, sources);
            else if constexpr (std::is_same_v<Change, SheetEdit::Reorder>)
                applyReorder(work, change);
            else if constexpr (std::is_same_v<Change, SheetEdit::Visibility>)
                applyVisibility(work, change);
            else if constexpr (std::is_same_v<Change, SheetEdit::Color>)
                applyColor(work, change);
            else if constexpr (std::is_same_v<Change, SheetEdit::Rename>)
                ended = applyRename(work, change);
            else {
                validateSheetIndexes(change.positions, work.entries.size());
                requireVisibleSheetOutside(work, change.positions);
                if (change.positions.size() == 1)
                    applyDelete(work, static_cast<std::size_t>(*change.positions.begin()));
                else
                    deletedOneByOne = change.positions;
            }
        },
        edit.change);
    if (deletedOneByOne) {
        // Descending, so the positions still to delete stay where they were.
        PackageEdit deletions(*this, PackageEdit::Composed{});
        for (auto position = deletedOneByOne->rbegin(); position != deletedOneByOne->rend();
             ++position)
            deletions.working().applySheetEdit(SheetEdit::remove({*position}), sources);
        deletions.commit(PackageEdit::Model::patched);
        return;
    }
    if (ended)
        return;

    // The common ending: names follow their sheets, the sheet list is written back, the first
    // visible sheet becomes the active tab, and the workbook asks for a full calculation.
    bool moved = work.positionMap.size() != work.originalEntries.size();
    for (std::size_t i = 0; !moved && i < work.positionMap.size(); ++i)
        moved = work.positionMap[i] != static_cast<std::int64_t>(i);
    if (moved)
        renumberLocalNames(work);
    const auto visible = std::find_if(work.entries.begin(), work.entries.end(), isVisibleEntry);
    const std::size_t firstVisible = visible == work.entries.end()
                                         ? 0
                                         : static_cast<std::size_t>(visible - work.entries.begin());
    work.workbook.root.editFirst("sheets", [&](XMLPiece &sheets) {
        sheets.expandSelfClosing();
        sheets.setChildren(work.entries);
    });
    editAllFixActiveTab(work.workbook.root, firstVisible);
    editAllCalcProperties(work.workbook.root);
    work.package().replace(work.paths.workbookPath, work.workbook.content());
    work.package().replace(work.relationshipsPath, work.relationships.content());
    if (!work.deletedSheetParts.empty())
        removeDeletedSheetParts(work);
    if (work.referenceRewrite)
        rewriteSheetReferences(work, *work.referenceRewrite);
    updateSheetTitles(work);
    removeCalculationChainParts(work);

    const ByteBuffer written = work.package().write();
    ExcelDocument reopened =
        sources.reopen ? sources.reopen(written) : ExcelDocument::initFromPackage(written);
    // The reopened document keeps what each of its sheets held when this one was opened, so a
    // save still finds the cells edited before and the formulas this edit rewrote.
    if (m_openedWorkbook) {
        std::vector<zedaridev::Sheet> sheets;
        for (std::size_t i = 0;
             i < reopened.m_workbook.sheets.size() && i < work.positionMap.size(); ++i) {
            const std::int64_t old = work.positionMap[i];
            if (old < 0 || static_cast<std::size_t>(old) >= m_openedWorkbook->sheets.size())
                continue;
            zedaridev::Sheet sheet = m_openedWorkbook->sheets[static_cast<std::size_t>(old)];
            sheet.name = reopened.m_workbook.sheets[i].name;
            sheets.push_back(std::move(sheet));
        }
        zedaridev::Workbook baseline = *m_openedWorkbook;
        baseline.sheets = zedaridev::Sheets(std::move(sheets));
        reopened.m_openedWorkbook =
            std::make_shared<const zedaridev::Workbook>(std::move(baseline));
        reopened.m_openedFromModel = m_openedFromModel;
    }
    if (m_format == zedaridev::SheetFormat::csv) {
        reopened.m_format = zedaridev::SheetFormat::csv;
        reopened.m_originalFormat = zedaridev::SheetFormat::csv;
        reopened.m_csvLayout = m_csvLayout;
        reopened.m_originalData = m_originalData;
        reopened.m_usesWorkbookFormatting = m_usesWorkbookFormatting;
    }
    transaction.commitReplacing(std::move(reopened));
}

} // namespace excelengine
