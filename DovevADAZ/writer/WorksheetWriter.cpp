// The worksheet part: every child the model can say, generated as text, merged in schema order
// with the children a read kept verbatim, and joined into the texts before and after sheetData
// so that the cell grid is streamed later and never held as one text. A sheet with a hundred
// thousand external links costs linear time: kept and claimed relationship ids live in a hash
// set, and the ids made here are known by their number alone.
#include "DovevADAZ/reader/ExtensionFragment.h"
#include "DovevADAZ/reader/PartPaths.h"
#include "DovevADAZ/writer/AttributeText.h"
#include "DovevADAZ/writer/ExtensionSplice.h"
#include "DovevADAZ/writer/KeptContent.h"
#include "DovevADAZ/writer/PackageNamespaces.h"
#include "DovevADAZ/writer/RichTextXML.h"
#include "DovevADAZ/writer/SheetFeatureElements.h"
#include "DovevADAZ/writer/SparklineXML.h"
#include "DovevADAZ/writer/StyleElements.h"
#include "DovevADAZ/writer/StyleRegistry.h"
#include "DovevADAZ/writer/WarningSink.h"
#include "DovevADAZ/writer/WorkbookWriter.h"
#include "DovevADAZ/writer/WriterOrder.h"
#include "DovevADAZ/writer/WriterSelectors.h"
#include "DovevADAZ/writer/X14ConditionalParts.h"
#include "ZedarIdev/support/NumberText.h"
#include "ZedarIdev/xml/TagScanner.h"
#include "ZedarIdev/xml/XML.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <memory>
#include <unordered_map>

namespace dovevadaz {

using zedaridev::CellRange;
using zedaridev::CellRef;
using zedaridev::ConditionalFormattingRule;
using zedaridev::ConversionWarning;
using zedaridev::Hyperlink;
using zedaridev::Relationship;
using zedaridev::Sheet;
using zedaridev::XML;
using zedaridev::XMLFragment;

namespace {

using ObjectRecord = WorkbookWriter::SheetObjectWriters::Record;

// The object writers when they write `record`, else null.
WorkbookWriter::SheetObjectWriters *objectWriters(const WorkbookWriter::WorksheetInputs &inputs,
                                                  ObjectRecord record) {
    // The null test comes first, so writes is asked only of a writer that exists. Callers treat
    // null in two ways: sparklines and 2010 rules fall back to functions of this namespace, while
    // pivot tables and notes are left out with a warning.
    return inputs.objects && inputs.objects->writes(record) ? inputs.objects : nullptr;
}

using namespaces::officeRelationships;
using namespaces::packageRelationships;
using namespaces::xmlDeclaration;
/// Stands for the sheetData element while the worksheet text is assembled; no XML text holds
/// a NUL character, so it cannot occur anywhere else.
constexpr std::string_view sheetDataMarker{"\0sheetData\0", 11};

using attributes::appendAttribute;
using attributes::appendFlag;
using attributes::appendInteger;
using attributes::appendNumber;

// Writes the attribute for false as well as for true. summaryBelow and summaryRight are true by
// default in the format, so a false that was left out would be read back as true.
void appendBoolNumber(std::string &out, std::string_view name, bool value) {
    out += ' ';
    out += name;
    out += value ? "=\"1\"" : "=\"0\"";
}

/// ` name="0"` when `condition` holds.
void appendZeroWhen(std::string &out, std::string_view name, bool condition) {
    // Serves attributes that count as 1 when absent, such as showGridLines. Callers therefore pass
    // the negated setting there, and nothing is written while the setting has its default.
    if (condition) {
        out += ' ';
        out += name;
        out += "=\"0\"";
    }
}

std::string a1(const CellRef &ref) {
    return ref.description();
}

// Names the sheet but leaves the two optional arguments before the message unset, because the
// losses reported through it concern the sheet as a whole and no single place in it.
void warn(WarningSink &warnings, const Sheet &sheet, ConversionWarning::Kind kind,
          ConversionWarning::Subject subject, std::string message) {
    warnings.add(kind, subject, sheet.name, std::nullopt, std::nullopt, std::move(message));
}

// Nothing is put between the number and the text, so the text has to bring its own leading space:
// 3 and " link(s) dropped" give "3 link(s) dropped".
std::string countedText(std::size_t count, std::string_view text) {
    std::string message = zedaridev::integerText(static_cast<std::int64_t>(count));
    message += text;
    return message;
}

// The element is produced even for a sheet with default settings, since outlinePr is written
// without a condition. The children follow the schema sequence tabColor, outlinePr, pageSetUpPr,
// and a new child has to be fitted into that sequence.
std::string sheetPropertiesXML(const Sheet &sheet) {
    const auto &properties = sheet.properties;
    std::string out = "<sheetPr";
    appendAttribute(out, "codeName", properties.codeName);
    // Three states are kept apart: an unset value writes nothing, while a stored false is written
    // as an explicit 0. The same holds for fitToPage below.
    if (properties.filterMode)
        appendBoolNumber(out, "filterMode", *properties.filterMode);
    out += '>';
    if (properties.tabColor)
        out += colorElementXML("tabColor", properties.tabColor);
    out += "<outlinePr";
    appendBoolNumber(out, "summaryBelow", properties.summaryBelow);
    appendBoolNumber(out, "summaryRight", properties.summaryRight);
    out += "/>";
    if (properties.fitsToPage) {
        out += "<pageSetUpPr";
        appendBoolNumber(out, "fitToPage", *properties.fitsToPage);
        out += "/>";
    }
    out += "</sheetPr>";
    return out;
}

// Without a pane the attribute is left out, which the format reads as the top left pane. With
// withCells false the element only announces that the pane exists, and the active cell and
// selection stay with the pane that has them.
std::string selectionXML(std::optional<std::string_view> pane, const zedaridev::SheetView &view,
                         bool withCells) {
    std::string out = "<selection";
    if (pane)
        appendAttribute(out, "pane", *pane);
    if (withCells) {
        appendAttribute(out, "activeCell", std::string_view(view.activeCell));
        appendAttribute(out, "sqref", std::string_view(view.selectedRanges));
    }
    out += "/>";
    return out;
}

// Builds the single view of the sheet. Its panes come from one of three sources, tried in this
// order: frozen panes, a movable split, or no panes at all. A sheet that has both frozen panes and
// a split is written as frozen and its split is not used.
std::string sheetViewsXML(const Sheet &sheet, bool isActiveSheet) {
    const auto &view = sheet.view;
    std::string out = "<sheetViews><sheetView workbookViewId=\"0\"";
    appendZeroWhen(out, "showGridLines", !view.showsGridLines);
    // 100 is the value a reader assumes when the attribute is missing, so it is not spelled out.
    if (view.zoomScale != 100)
        appendInteger(out, "zoomScale", view.zoomScale);
    // The active sheet is marked as selected whatever its own view says, and further sheets may be
    // selected beside it.
    appendFlag(out, "tabSelected", isActiveSheet || view.tabSelected);
    appendZeroWhen(out, "showRowColHeaders", !view.showsRowColumnHeaders);
    appendZeroWhen(out, "showZeros", !view.showsZeros);
    appendFlag(out, "rightToLeft", view.rightToLeft);
    if (view.topLeftCell)
        appendAttribute(out, "topLeftCell", a1(*view.topLeftCell));
    if (view.kind != zedaridev::SheetView::Kind::normal)
        appendAttribute(out, "view", zedaridev::toString(view.kind));
    out += '>';
    if (const auto &freeze = sheet.freezePanes()) {
        // The stored cell is the first one that scrolls, counted from 1, so the number of frozen
        // rows or columns is one less. B3 has row 3 and column 2 and gives ySplit 2 and xSplit 1.
        const std::int64_t row = freeze->row;
        const std::int64_t column = freeze->column;
        // The active pane is the one that scrolls in each frozen direction. Row 3 with column 2
        // gives bottomRight, row 1 with column 3 gives topRight, and row 3 with column 1 starts as
        // bottomRight and is then set to bottomLeft.
        std::string_view pane = row > 1 ? "bottomRight" : "topRight";
        if (column < 2)
            pane = "bottomLeft";
        out += "<pane";
        if (column >= 2)
            appendInteger(out, "xSplit", column - 1);
        if (row >= 2)
            appendInteger(out, "ySplit", row - 1);
        appendAttribute(out, "topLeftCell", a1(*freeze));
        appendAttribute(out, "activePane", pane);
        out += " state=\"frozen\"/>";
        // Freezing in both directions makes four panes, so the two side panes get a selection
        // element of their own. These carry no cells, because the selection belongs to the active
        // pane written after them.
        if (row >= 2 && column >= 2) {
            out += selectionXML("topRight", view, false);
            out += selectionXML("bottomLeft", view, false);
        }
        out += selectionXML(pane, view, true);
    } else if (view.split) {
        // No state attribute is written here, and the format then takes the panes as a movable
        // split and not as frozen. Offsets of zero are left out, so a split in one direction names
        // just that direction.
        const zedaridev::SheetView::Split &split = *view.split;
        out += "<pane";
        if (split.xSplit != 0)
            appendNumber(out, "xSplit", split.xSplit);
        if (split.ySplit != 0)
            appendNumber(out, "ySplit", split.ySplit);
        if (split.topLeftCell)
            appendAttribute(out, "topLeftCell", a1(*split.topLeftCell));
        if (split.activePane != "topLeft")
            appendAttribute(out, "activePane", std::string_view(split.activePane));
        out += "/>";
        // topLeft is the default active pane. It is named neither on the pane element nor here,
        // which is why it turns into a missing pane argument.
        out += selectionXML(split.activePane == "topLeft"
                                ? std::nullopt
                                : std::optional<std::string_view>(split.activePane),
                            view, true);
    } else {
        out += selectionXML(std::nullopt, view, true);
    }
    out += "</sheetView></sheetViews>";
    return out;
}

std::string sheetFormatXML(const Sheet &sheet) {
    const auto &format = sheet.sheetFormat;
    std::string out = "<sheetFormatPr";
    appendInteger(out, "baseColWidth", format.baseColumnWidth);
    if (format.defaultColumnWidth)
        appendNumber(out, "defaultColWidth", *format.defaultColumnWidth);
    appendNumber(out, "defaultRowHeight", format.defaultRowHeight);
    appendFlag(out, "customHeight", format.customHeight);
    appendFlag(out, "zeroHeight", format.zeroHeight);
    out += "/>";
    return out;
}

// Gives nothing when no column differs from the default, since a cols element must hold at least
// one col. Column styles are turned into indexes through the registry on the way, so this call can
// add styles to it.
std::optional<std::string> columnsXML(const zedaridev::Table &table, StyleRegistry &registry) {
    const auto columns = nonDefaultColumnDimensions(table.columnDimensions());
    if (columns.empty())
        return std::nullopt;
    std::string out = "<cols>";
    // A run of adjacent columns that are alike is one element: a sheet whose one column
    // element spanned all 16,384 columns was written as 16,384 of them.
    for (auto it = columns.begin(); it != columns.end();) {
        // These refer to the first column of the run and stay valid while the iterator moves on,
        // so the attributes below are those the whole run shares.
        const auto &[column, dimension] = *it;
        std::int64_t last = column;
        // Moves the iterator past the run, which is why the outer loop has no step of its own. If
        // columns 2, 3, 4 and 6 are alike, the first pass gives min 2 and max 4, and the gap at 5
        // makes column 6 an element of its own.
        for (++it; it != columns.end() && it->first == last + 1 && it->second == dimension; ++it)
            last = it->first;
        out += "<col";
        appendInteger(out, "min", column);
        appendInteger(out, "max", last);
        // An infinite or undefined width has no valid number text, so both width and customWidth
        // are left out. The column's other settings are still written.
        if (dimension.width && std::isfinite(*dimension.width)) {
            appendNumber(out, "width", *dimension.width);
            out += " customWidth=\"1\"";
        }
        appendFlag(out, "hidden", dimension.hidden);
        appendFlag(out, "bestFit", dimension.bestFit);
        if (dimension.outlineLevel > 0)
            appendInteger(out, "outlineLevel", dimension.outlineLevel);
        // The model holds a style and the file holds an index, which the registry supplies for
        // this write.
        if (dimension.style)
            appendInteger(out, "style", registry.xfID(*dimension.style));
        appendFlag(out, "collapsed", dimension.collapsed);
        out += "/>";
    }
    out += "</cols>";
    return out;
}

/// The link of every cell that has one, by row then column, and the number of run links that
/// differ from their cell's link. A cell's own link is pointed at where the table holds it;
/// only a link taken from a run is copied, into `runLinks`.
struct GatheredHyperlinks {
    // The pointers lead either into the table that was walked or into runLinks. Both must stay
    // alive and unchanged for as long as this list is read.
    std::vector<std::pair<CellRef, const Hyperlink *>> links;
    // A deque, because adding at its end leaves the addresses of earlier elements valid. A vector
    // would move its elements when it grows and leave the pointers in links dangling.
    std::deque<Hyperlink> runLinks;
    std::size_t droppedRunLinks = 0;
};

// Finds at most one link for each stored cell, as the worksheet format allows no more. The cell's
// own link wins, and the first link among its text runs is taken for a cell that has none of its
// own.
GatheredHyperlinks gatherHyperlinks(const zedaridev::Table &table) {
    GatheredHyperlinks gathered;
    // The walk is in row-major order, the order the links are written in.
    table.forEachStoredCell(
        [&](std::int64_t row, std::int64_t column, const zedaridev::Cell &cell) {
            const Hyperlink *link = nullptr;
            if (cell.extras() && cell.extras()->hyperlink)
                link = &*cell.extras()->hyperlink;
            const zedaridev::CellValue *value = cell.value();
            if (value && value->kind() == zedaridev::CellValue::Kind::richText) {
                const auto runs = value->runs();
                auto runLinks =
                    runHyperlinks(std::vector<zedaridev::TextRun>(runs.begin(), runs.end()));
                if (!link && !runLinks.empty())
                    link = &gathered.runLinks.emplace_back(std::move(runLinks.front()));
                if (link)
                    gathered.droppedRunLinks += hyperlinksExcept(runLinks, *link).size();
            }
            if (link)
                gathered.links.emplace_back(CellRef(row, column), link);
        });
    // Returning by name either builds the result in place or moves it, and both keep the addresses
    // of the deque's elements. A copy of the struct would still point into the deque of the one it
    // was copied from.
    return gathered;
}

// In the file these attributes say what is locked, while the model says what is allowed. Objects,
// scenarios and the two select attributes count as 0 when absent, so a ban is written as 1. The
// others, such as formatCells and sort, count as 1 when absent, so a permission is written as 0.
// Swapping the two helpers would reverse the meaning of a setting.
std::string sheetProtectionXML(const zedaridev::SheetProtection &protection) {
    std::string out = "<sheetProtection";
    appendAttribute(out, "algorithmName", protection.algorithmName);
    appendAttribute(out, "hashValue", protection.saltedHash);
    appendAttribute(out, "saltValue", protection.saltValue);
    appendInteger(out, "spinCount", protection.spinCount);
    appendAttribute(out, "password", protection.passwordHash);
    appendFlag(out, "sheet", protection.enabled);
    appendFlag(out, "objects", !protection.allowsEditingObjects);
    appendFlag(out, "scenarios", !protection.allowsEditingScenarios);
    appendZeroWhen(out, "formatCells", protection.allowsFormattingCells);
    appendZeroWhen(out, "formatColumns", protection.allowsFormattingColumns);
    appendZeroWhen(out, "formatRows", protection.allowsFormattingRows);
    appendZeroWhen(out, "insertColumns", protection.allowsInsertingColumns);
    appendZeroWhen(out, "insertRows", protection.allowsInsertingRows);
    appendZeroWhen(out, "insertHyperlinks", protection.allowsInsertingHyperlinks);
    appendZeroWhen(out, "deleteColumns", protection.allowsDeletingColumns);
    appendZeroWhen(out, "deleteRows", protection.allowsDeletingRows);
    appendFlag(out, "selectLockedCells", !protection.allowsSelectingLockedCells);
    appendZeroWhen(out, "sort", protection.allowsSorting);
    appendZeroWhen(out, "autoFilter", protection.allowsFiltering);
    appendZeroWhen(out, "pivotTables", protection.allowsPivotTables);
    appendFlag(out, "selectUnlockedCells", !protection.allowsSelectingUnlockedCells);
    out += "/>";
    return out;
}

std::string protectedRangesXML(const std::vector<zedaridev::ProtectedRange> &ranges) {
    std::string out = "<protectedRanges>";
    for (const auto &range : ranges) {
        out += "<protectedRange";
        appendAttribute(out, "password", range.passwordHash);
        appendAttribute(out, "algorithmName", range.algorithmName);
        appendAttribute(out, "hashValue", range.saltedHash);
        appendAttribute(out, "saltValue", range.saltValue);
        appendInteger(out, "spinCount", range.spinCount);
        appendAttribute(out, "sqref", range.ranges.description());
        appendAttribute(out, "name", std::string_view(range.name));
        appendAttribute(out, "securityDescriptor", range.securityDescriptor);
        out += "/>";
    }
    out += "</protectedRanges>";
    return out;
}

// The sqref of the list is the stored one when there is one, else it is put together from the
// input cells of the scenarios.
std::string scenariosXML(const zedaridev::ScenarioList &list) {
    std::string out = "<scenarios";
    appendInteger(out, "current", list.current);
    appendInteger(out, "show", list.shown);
    zedaridev::MultiCellRange ranges;
    if (list.ranges) {
        ranges = *list.ranges;
    } else {
        std::vector<CellRange> inputs;
        std::set<CellRef> seen;
        // The set only filters repeats, and the vector keeps the order of first mention. Scenarios
        // that change A1, B2 and then B2, C3 hand on the three single-cell ranges A1, B2, C3.
        for (const auto &scenario : list)
            for (const auto &cell : scenario.cells)
                if (seen.insert(cell.ref).second)
                    inputs.emplace_back(cell.ref.row, cell.ref.column, cell.ref.row,
                                        cell.ref.column);
        ranges = zedaridev::MultiCellRange(inputs);
    }
    appendAttribute(out, "sqref", ranges.description());
    out += '>';
    for (const auto &scenario : list) {
        out += "<scenario";
        appendAttribute(out, "name", std::string_view(scenario.name));
        appendFlag(out, "locked", scenario.locked);
        appendFlag(out, "hidden", scenario.hidden);
        appendInteger(out, "count", static_cast<std::int64_t>(scenario.cells.size()));
        appendAttribute(out, "user", scenario.user);
        appendAttribute(out, "comment", scenario.comment);
        out += '>';
        for (const auto &cell : scenario.cells) {
            out += "<inputCells";
            appendAttribute(out, "r", a1(cell.ref));
            appendFlag(out, "deleted", cell.deleted);
            appendFlag(out, "undone", cell.undone);
            appendAttribute(out, "val", std::string_view(cell.value));
            appendInteger(out, "numFmtId", cell.numberFormatID);
            out += "/>";
        }
        out += "</scenario>";
    }
    out += "</scenarios>";
    return out;
}

// A bar with settings of the 2010 format, or an icon set with icons of its own choice (even
// none), is written twice: here and as a 2010 record in the extension list.
bool needsExtension(const ConditionalFormattingRule &rule) {
    return (rule.dataBar && rule.dataBar->needsExtension())
           || (rule.iconSet && rule.iconSet->customIcons.has_value());
}

std::string pageSetupXML(const zedaridev::PageSetup &setup,
                         const std::optional<std::string> &relationshipId) {
    std::string out = "<pageSetup";
    if (setup.orientation)
        appendAttribute(out, "orientation", zedaridev::toString(*setup.orientation));
    appendInteger(out, "paperSize", setup.paperSize);
    appendInteger(out, "scale", setup.scale);
    appendInteger(out, "fitToWidth", setup.fitToWidth);
    appendInteger(out, "fitToHeight", setup.fitToHeight);
    appendInteger(out, "firstPageNumber", setup.firstPageNumber);
    if (setup.usesFirstPageNumber)
        appendBoolNumber(out, "useFirstPageNumber", *setup.usesFirstPageNumber);
    // The r prefix is declared on the worksheet's root element by writeWorksheet, so this text is
    // valid only inside that element.
    appendAttribute(out, "r:id", relationshipId);
    out += "/>";
    return out;
}

std::string headerFooterXML(const zedaridev::HeaderFooter &headerFooter) {
    std::string out = "<headerFooter";
    appendFlag(out, "differentOddEven", headerFooter.differentOddEven);
    appendFlag(out, "differentFirst", headerFooter.differentFirst);
    appendZeroWhen(out, "scaleWithDoc", !headerFooter.scaleWithDoc);
    appendZeroWhen(out, "alignWithMargins", !headerFooter.alignWithMargins);
    out += '>';
    // The texts are listed in the sequence the schema asks for, odd, even, first, each header
    // before its footer. Pointers keep the model's texts from being copied.
    const std::pair<std::string_view, const std::optional<std::string> *> texts[] = {
        {"oddHeader", &headerFooter.oddHeader},     {"oddFooter", &headerFooter.oddFooter},
        {"evenHeader", &headerFooter.evenHeader},   {"evenFooter", &headerFooter.evenFooter},
        {"firstHeader", &headerFooter.firstHeader}, {"firstFooter", &headerFooter.firstFooter}};
    for (const auto &[name, text] : texts) {
        // An unset text gives no element, whereas a text that is set but empty still gives an
        // empty one.
        if (!*text)
            continue;
        out += '<';
        out += name;
        out += '>';
        out += XML::escapeText(**text);
        out += "</";
        out += name;
        out += '>';
    }
    out += "</headerFooter>";
    return out;
}

// The positions are taken by value so that they can be sorted without touching the model. Each
// break counts as a manual one, so both counts are the same number. The maximum is how far a break
// reaches in the other direction.
std::string breaksXML(std::string_view name, std::vector<std::int64_t> positions,
                      std::int64_t maximum) {
    std::sort(positions.begin(), positions.end());
    std::string out = "<";
    out += name;
    appendInteger(out, "count", static_cast<std::int64_t>(positions.size()));
    appendInteger(out, "manualBreakCount", static_cast<std::int64_t>(positions.size()));
    out += '>';
    for (const auto &element : breakElements(positions, maximum))
        out += element;
    out += "</";
    out += name;
    out += '>';
    return out;
}

/// The new relationships of one sheet, appended behind the kept ones.
class RelationshipText {
public:
    // Kept relationships are written first with their ids unchanged, since kept elements refer to
    // them. New ids start behind the largest kept number: rId1, rId7 and an id without a number
    // give a first new id of rId8, and no kept ones at all give rId1.
    explicit RelationshipText(const std::vector<Relationship> &kept) {
        m_text = "<Relationships xmlns=\"";
        m_text += packageRelationships;
        m_text += "\">";
        std::int64_t largest = 0;
        for (const auto &relationship : kept) {
            m_text += relationshipXML(relationship);
            m_used.insert(relationship.id);
            if (const auto number = relationship.idNumber())
                largest = std::max(largest, *number);
        }
        m_counter = largest + 1;
        m_firstCounter = m_counter;
    }

    /// "rId" and the counter, skipping ids in use. Ids made here are not entered in the used
    /// set: they are exactly the numbers from the first counter up to the current one that the
    /// set does not hold.
    std::string nextId() {
        // A collision can come from an id that a plan has claimed. If the counter is at 8 and rId8
        // was claimed, the loop moves on, rId9 is returned and the counter ends at 10. The counter
        // never goes back, so a long run of calls stays linear.
        std::string id = "rId" + zedaridev::integerText(m_counter);
        while (m_used.contains(id)) {
            ++m_counter;
            id = "rId" + zedaridev::integerText(m_counter);
        }
        ++m_counter;
        return id;
    }

    /// The plan's own id when it is free, else a new one.
    std::string claim(const std::string &requested) {
        // Made ids are missing from the used set, so they are tested for separately before the
        // insert. The insert then checks and marks the id in one step, and fails for a kept or
        // already claimed one. An empty request goes straight to a new id.
        if (!requested.empty() && !isMadeHere(requested) && m_used.insert(requested).second)
            return requested;
        return nextId();
    }

    // The extra bytes come on top of what the text already holds, so the caller counts only what
    // it is about to add.
    void reserve(std::size_t extra) { m_text.reserve(m_text.size() + extra); }

    // The id is written as given and is not recorded as used. It must come from nextId or claim on
    // the same object, or be the sole id of a fresh one.
    void add(std::string_view id, std::string_view type, std::string_view target,
             bool external = false) {
        m_text += "<Relationship";
        appendAttribute(m_text, "Id", id);
        appendAttribute(m_text, "Type", type);
        appendAttribute(m_text, "Target", target);
        if (external)
            m_text += " TargetMode=\"External\"";
        m_text += "/>";
    }

    // The path is joined to the base without a separator, so it has to begin with a slash, as in
    // "/table".
    void addOffice(std::string_view id, std::string_view typePath, std::string_view target) {
        std::string type(officeRelationships);
        type += typePath;
        add(id, type, target);
    }

    // Gives the text away, so it can be called only on an object that is being given up, and
    // nothing may be added afterwards. Callers say so with std::move.
    std::string close() && {
        m_text += "</Relationships>";
        return std::move(m_text);
    }

private:
    /// True for an id `nextId` has handed out: "rId" and a number in decimal without leading
    /// zeros, from the first counter up to the current one.
    bool isMadeHere(std::string_view id) const {
        // A number has at most 18 digits here, which keeps the sum below within 64 bits. A bare
        // "rId" and numbers with a leading zero, such as rId07, are turned away because nextId
        // does not form them.
        if (!id.starts_with("rId") || id.size() == 3 || id.size() > 3 + 18 || id[3] == '0')
            return false;
        std::int64_t number = 0;
        for (const char digit : id.substr(3)) {
            if (digit < '0' || digit > '9')
                return false;
            number = number * 10 + (digit - '0');
        }
        // The current counter is the next number to hand out, so it does not belong to the range.
        // With a first counter of 8 and a counter of 10, rId8 and rId9 are taken and rId10 is
        // still free.
        return number >= m_firstCounter && number < m_counter;
    }

    // The relationships document as it grows, without its end tag until close is called.
    std::string m_text;
    // Ids of kept relationships and ids claimed by plans, but not those made by nextId.
    std::unordered_set<std::string> m_used;
    // The next number to try.
    std::int64_t m_counter = 1;
    // Set once by the constructor and then left alone, since isMadeHere needs it as the lower end
    // of its range.
    std::int64_t m_firstCounter = 1;
};

// The flag is false for texts that already begin with a declaration or are to be stored as they
// are, because a second declaration would make the part malformed XML.
zedaridev::ByteBuffer partBytes(std::string_view text, bool withDeclaration) {
    std::string data;
    if (withDeclaration)
        data = xmlDeclaration;
    data += text;
    return zedaridev::ByteBuffer::copyOf(data);
}

/// Whether `formats` are the blocks a read kept beside the sheet's kept conditional-format texts:
/// the modelled ones among those texts, their ranges and rule counts in the same order. A read
/// sheet shows such blocks through the model while its write takes them from the texts.
bool formatsMirrorKeptBlocks(const std::vector<zedaridev::ConditionalFormatting> &formats,
                             const std::vector<XMLFragment> &kept) {
    // The index of the first format that has not found its block yet. Each kept block is compared
    // with that format alone, so the formats must appear among the blocks in order, though blocks
    // may lie between them. With kept blocks P, Q, R and formats matching P and R, it goes 0, 1,
    // 1, 2 and the answer is yes.
    std::size_t next = 0;
    for (const XMLFragment &fragment : kept) {
        // All formats are matched, so the remaining blocks need not be scanned.
        if (next == formats.size())
            break;
        if (fragment.element != "conditionalFormatting")
            continue;
        std::optional<zedaridev::MultiCellRange> ranges;
        std::size_t rules = 0;
        zedaridev::TagScanner::scanData(
            zedaridev::ByteBuffer::copyOf(std::string_view(fragment.xml)),
            {"conditionalFormatting", "cfRule"}, [&](const zedaridev::ScannedTag &tag) {
                // End tags are passed over so that a rule written with separate start and end tags
                // is counted once.
                if (tag.isEnd)
                    return true;
                if (tag.localName == "cfRule")
                    ++rules;
                else if (const auto sqref = tag.attribute("sqref"); sqref && !ranges)
                    ranges = zedaridev::MultiCellRange::parse(*sqref);
                return true;
            });
        // A kept block the model could not hold has no counterpart: it is passed over.
        if (ranges && *ranges == formats[next].ranges && rules == formats[next].rules.size())
            ++next;
    }
    // A format left over has no kept block, so the kept texts do not say everything the model
    // holds. The caller then reports the model's formats as not written.
    return next == formats.size();
}

} // namespace

// Works like nextId of the class above, except that it enters the new id into the caller's set.
// With rId1 and rId2 in use and a counter of 1 it returns rId3 and leaves the counter at 4.
std::string WorkbookWriter::nextRelationshipId(std::unordered_set<std::string> &used,
                                               std::int64_t &counter) {
    std::string id = "rId" + zedaridev::integerText(counter);
    while (used.contains(id)) {
        ++counter;
        id = "rId" + zedaridev::integerText(counter);
    }
    used.insert(id);
    ++counter;
    return id;
}

// Children may be added in whatever order suits the work, since they are sorted near the end. The
// order of other steps matters: kept fragments and relationships are pruned and rebased first,
// then the relationship text is started from them, then new ids are drawn, and the text is closed
// once the last relationship is in.
WorkbookWriter::SheetPart WorkbookWriter::writeWorksheet(const Sheet &sheet,
                                                         const WorksheetInputs &inputs,
                                                         StyleRegistry &registry,
                                                         SharedStringTable &strings,
                                                         WarningSink &warnings) {
    using Kind = ConversionWarning::Kind;
    using Subject = ConversionWarning::Subject;
    SheetPart part;
    const zedaridev::Table &table = sheet.primaryTable();
    const zedaridev::SheetPreservation &preserved = *sheet.preserved;
    // False for a workbook that was not read from a package. What the sheet preserves is then
    // ignored and the worksheet comes from the model alone.
    const bool useKept = inputs.sourceIsPackage;

    if (sheet.tables->size() > 1)
        warn(warnings, sheet, Kind::dropped, Subject::tables,
             countedText(sheet.tables->size() - 1,
                         " other table(s) not written: a worksheet holds a single grid (write "
                         ".numbers to keep them)"));

    // The rows are written after this function has returned, so their data must own itself. A
    // shared pointer also keeps the function object that holds it cheap to copy, as the table is
    // then not copied again.
    auto rows = std::make_shared<SheetRows>();
    rows->table = table;
    rows->sheetName = sheet.name;
    rows->epochOrigin = inputs.epochOrigin;
    rows->cellMetadata = inputs.cellMetadata;
    rows->metadataOnlyCells = metadataOnlyCells(table, inputs.cellMetadata);

    // The dimension must also cover cells that carry metadata but no content, since they are
    // written too. A used range of A1:B2 and a metadata cell at D5 give A1:D5.
    std::optional<CellRange> used = table.usedRange();
    for (const CellRef &cell : rows->metadataOnlyCells) {
        // The table has no used range, so the first such cell becomes the range and the later ones
        // widen it.
        if (!used) {
            used = CellRange(cell.row, cell.column, cell.row, cell.column);
            continue;
        }
        used->minRow = std::min(used->minRow, cell.row);
        used->maxRow = std::max(used->maxRow, cell.row);
        used->minColumn = std::min(used->minColumn, cell.column);
        used->maxColumn = std::max(used->maxColumn, cell.column);
    }

    std::vector<WrittenChild> children;
    // Working copies, because several steps below remove entries and the sheet itself must stay as
    // it is.
    std::vector<XMLFragment> kept = useKept ? preserved.fragments : std::vector<XMLFragment>{};
    std::vector<Relationship> keptRelationships =
        useKept ? preserved.relationships : std::vector<Relationship>{};

    children.push_back({"sheetPr", sheetPropertiesXML(sheet)});
    {
        // Both corners are written even when they are the same cell, and a sheet without cells
        // gets A1:A1.
        std::string dimension = "<dimension ref=\"";
        if (used) {
            dimension += a1(CellRef(used->minRow, used->minColumn));
            dimension += ':';
            dimension += a1(CellRef(used->maxRow, used->maxColumn));
        } else {
            dimension += "A1:A1";
        }
        dimension += "\"/>";
        children.push_back({"dimension", std::move(dimension)});
    }
    children.push_back({"sheetViews", sheetViewsXML(sheet, inputs.isActiveSheet)});
    children.push_back({"sheetFormatPr", sheetFormatXML(sheet)});
    if (auto cols = columnsXML(table, registry))
        children.push_back({"cols", std::move(*cols)});

    // Has to live until the hyperlinks element is written far below, because the links point into
    // it and into the table.
    const GatheredHyperlinks gathered = gatherHyperlinks(table);
    const auto &links = gathered.links;
    if (gathered.droppedRunLinks > 0)
        warn(warnings, sheet, Kind::degraded, Subject::other,
             countedText(gathered.droppedRunLinks,
                         " link(s) on parts of a cell's text dropped: Excel holds one link per "
                         "cell, and the first was kept"));

    // The marker takes the place of the grid, so sheetData is sorted like the other children
    // although its rows do not exist yet.
    children.push_back({"sheetData", std::string(sheetDataMarker)});

    if (!(sheet.protection == zedaridev::SheetProtection::unprotected()))
        children.push_back({"sheetProtection", sheetProtectionXML(sheet.protection)});
    if (!sheet.protectedRanges->empty())
        children.push_back({"protectedRanges", protectedRangesXML(*sheet.protectedRanges)});
    if (!sheet.scenarios->empty())
        children.push_back({"scenarios", scenariosXML(*sheet.scenarios)});

    const std::optional<std::int64_t> filterOwner = filterOwningTableID(sheet, inputs.tables);
    // A filter owned by a table takes the place of the worksheet's own, so a kept one is removed
    // and reported. The owner remains set, which also stops the next block from writing the
    // model's filter a second time.
    if (filterOwner && fragmentsContainElement(kept, "autoFilter")) {
        kept = removeKeptFragments(std::move(kept), "autoFilter");
        warn(warnings, sheet, Kind::degraded, Subject::formatting,
             "an unmodelled worksheet filter over a named table could not be merged; the table "
             "filter was kept");
    }
    // The model's filter is written only when no table owns it and no kept element already says
    // it, so the worksheet never gets two autoFilter elements from here.
    if (sheet.autoFilter && !filterOwner && !fragmentsContainElement(kept, "autoFilter")) {
        std::string filter = "<autoFilter";
        appendAttribute(filter, "ref", sheet.autoFilter->description());
        const std::string content =
            autoFilterContentXML(*sheet.filterColumns, sheet.sortState, sheet.name, &warnings);
        if (content.empty()) {
            filter += "/>";
        } else {
            filter += '>';
            filter += content;
            filter += "</autoFilter>";
        }
        children.push_back({"autoFilter", std::move(filter)});
    }

    if (!table.merges().empty()) {
        std::string merges = "<mergeCells";
        appendInteger(merges, "count", static_cast<std::int64_t>(table.merges().size()));
        merges += '>';
        appendMergeCellElements(merges, table.merges());
        merges += "</mergeCells>";
        children.push_back({"mergeCells", std::move(merges)});
    }

    // Conditional formats, with the 2010 records of the rules that need them.
    std::vector<std::pair<std::string, std::vector<std::string>>> extensionItems;
    const auto &formats = *sheet.conditionalFormatting;
    if (!formats.empty()) {
        // Kept rules win over the model's. Kept texts can hold rules the model cannot express, so
        // regenerating would lose them. The warning is left out when the model merely mirrors what
        // the kept blocks already say.
        if (fragmentsContainElement(kept, "conditionalFormatting")) {
            if (!formatsMirrorKeptBlocks(formats, kept))
                warn(warnings, sheet, Kind::degraded, Subject::formatting,
                     countedText(formats.size(),
                                 " conditional format(s) not written: this sheet was read from "
                                 "a file whose own rules the model could not say, and those "
                                 "are written back unchanged"));
        } else {
            // Where a rule stands, together with the priority it is sorted by.
            struct RuleKey {
                std::int64_t priority;
                std::size_t entry;
                std::size_t rule;
            };
            std::vector<RuleKey> keys;
            for (std::size_t entry = 0; entry < formats.size(); ++entry)
                for (std::size_t rule = 0; rule < formats[entry].rules.size(); ++rule)
                    keys.push_back({formats[entry].rules[rule].priority, entry, rule});
            // Rules of equal priority keep their order in the model. The two positions make each
            // key unique, so the result does not depend on the sort being stable and equal
            // workbooks give equal numbers.
            std::sort(keys.begin(), keys.end(), [](const RuleKey &a, const RuleKey &b) {
                return std::tie(a.priority, a.entry, a.rule)
                       < std::tie(b.priority, b.entry, b.rule);
            });
            // The number of rule r of entry e sits at firstRule[e] + r.
            std::vector<std::size_t> firstRule(formats.size() + 1, 0);
            // Running totals of the rule counts: formats with 2, 1 and 3 rules give 0, 2, 3, 6, so
            // rule 1 of entry 2 has slot 4.
            for (std::size_t entry = 0; entry < formats.size(); ++entry)
                firstRule[entry + 1] = firstRule[entry] + formats[entry].rules.size();
            // Priorities are renumbered from 1 without gaps or repeats over the whole sheet. Three
            // rules with the priorities 5, 1, 5 get the numbers 2, 1, 3.
            std::vector<std::int64_t> numbers(keys.size());
            for (std::size_t index = 0; index < keys.size(); ++index)
                numbers[firstRule[keys[index].entry] + keys[index].rule] =
                    static_cast<std::int64_t>(index) + 1;
            // Formats are written in the model's order and not by priority, as the number on each
            // rule carries its precedence.
            for (std::size_t entry = 0; entry < formats.size(); ++entry) {
                const auto &format = formats[entry];
                const std::string sqref = format.ranges.description();
                std::string out = "<conditionalFormatting";
                appendAttribute(out, "sqref", sqref);
                appendFlag(out, "pivot", format.pivot);
                out += '>';
                std::vector<std::string> records;
                for (std::size_t rule = 0; rule < format.rules.size(); ++rule) {
                    const auto &item = format.rules[rule];
                    // Set only for a rule that is written twice. The same id goes into the 2010
                    // record and into the 2007 element, which is how a reader joins the two, so
                    // both must be made from this one value. Other rules draw no id from the
                    // source.
                    std::optional<std::string> id;
                    if (needsExtension(item)) {
                        id = X14ConditionalParts::newRuleID(inputs.newUUID);
                        auto *writers = objectWriters(inputs, ObjectRecord::x14ConditionalRules);
                        records.push_back(writers ? writers->x14ConditionalRuleXML(item, *id)
                                                  : X14ConditionalParts::ruleXML(item, *id));
                    }
                    out += cfRuleXML(item, numbers[firstRule[entry] + rule], registry,
                                     inputs.sharedDxfs, id);
                }
                out += "</conditionalFormatting>";
                children.push_back({"conditionalFormatting", std::move(out)});
                // The records repeat the range text of their 2007 format, and a format without
                // such records adds nothing to the extension list.
                if (!records.empty())
                    extensionItems.emplace_back(sqref, std::move(records));
            }
        }
    }

    if (!sheet.dataValidations->empty()) {
        // A worksheet has room for one dataValidations element, so a kept one stays as it is and
        // the model's are reported instead of being merged into it.
        if (fragmentsContainElement(kept, "dataValidations")) {
            warn(warnings, sheet, Kind::degraded, Subject::formatting,
                 countedText(sheet.dataValidations->size(),
                             " data validation(s) not written: this sheet was read from a file "
                             "that carries its own, which is written back unchanged"));
        } else {
            std::string out = "<dataValidations";
            appendFlag(out, "disablePrompts", sheet.validationSettings.disablePrompts);
            appendInteger(out, "xWindow", sheet.validationSettings.xWindow);
            appendInteger(out, "yWindow", sheet.validationSettings.yWindow);
            appendInteger(out, "count", static_cast<std::int64_t>(sheet.dataValidations->size()));
            out += '>';
            for (const auto &element : dataValidationElements(*sheet.dataValidations))
                out += element;
            out += "</dataValidations>";
            children.push_back({"dataValidations", std::move(out)});
        }
    }

    // Kept content that this write replaces.
    // A sheet whose notes and threads are all gone loses the relationships to their parts; one
    // that still has threads (their placeholder notes are not the sheet's) keeps them.
    if (inputs.comments
        || (useKept && !preserved.comments.empty() && sheet.notes().empty()
            && sheet.commentThreads().empty())) {
        // This must come before the next line: the function is given the kept fragments while the
        // legacyDrawing element is still among them.
        keptRelationships = removeKeptCommentRelationships(std::move(keptRelationships), kept);
        kept = removeKeptFragments(std::move(kept), "legacyDrawing");
    }
    if (inputs.images && inputs.images->replacesSourceDrawing) {
        // Both the relationship and the element that refers to it go, so that neither is left
        // pointing at the replaced drawing.
        keptRelationships = removeKeptDrawingRelationships(std::move(keptRelationships));
        kept = removeKeptFragments(std::move(kept), "drawing");
    }
    // A worksheet holds at most one drawing element, so a kept one has to make room for the new
    // one added further down.
    if (inputs.images && inputs.images->newDrawing)
        kept = removeKeptFragments(std::move(kept), "drawing");

    // The extension list: the model's sparklines and 2010 conditional formats replace the kept
    // ones.
    {
        // Extensions are swapped by their URI: those listed here are taken out of the kept list,
        // the added ones are put in, and the rest of the list is left to replaceExtensions.
        std::vector<std::string_view> replacedURIs;
        std::vector<std::string> addedExtensions;
        const std::vector<zedaridev::SparklineGroup> keptSparklines =
            useKept ? preserved.sparklines : std::vector<zedaridev::SparklineGroup>{};
        // Unchanged sparklines leave the kept extension as it was read. Sparklines that were all
        // deleted list the URI without adding a replacement, which removes the kept extension.
        // Without a source package the comparison is with an empty list.
        if (*sheet.sparklines != keptSparklines) {
            replacedURIs.push_back(worksheetExtensions::sparklineURI);
            if (!sheet.sparklines->empty()) {
                auto *writers = objectWriters(inputs, ObjectRecord::sparklines);
                addedExtensions.push_back(
                    writers ? writers->sparklineGroupsExtXML(*sheet.sparklines, sheet.name)
                            : sparklineExtensionXML(*sheet.sparklines, sheet.name));
            }
        }
        // Once the 2007 rules are no longer the kept ones, the kept 2010 records would refer to
        // ids that are gone. Their URI is therefore listed even when there are no new records.
        // While kept rules remain, their records stay with them.
        if (!fragmentsContainElement(kept, "conditionalFormatting")) {
            replacedURIs.push_back(worksheetExtensions::conditionalFormatsURI);
            if (!extensionItems.empty()) {
                auto *writers = objectWriters(inputs, ObjectRecord::x14ConditionalRules);
                addedExtensions.push_back(
                    writers ? writers->x14ConditionalFormattingsExtXML(extensionItems)
                            : X14ConditionalParts::extensionXML(extensionItems));
            }
            if (useKept && preserved.unmatchedConditionalExtensions > 0)
                warn(warnings, sheet, Kind::dropped, Subject::formatting,
                     countedText(static_cast<std::size_t>(preserved.unmatchedConditionalExtensions),
                                 " conditional format(s) of Excel 2010's extension dropped: the "
                                 "rules were regenerated, and those had no 2007 form the model "
                                 "could carry"));
        }
        if (!replacedURIs.empty() || !addedExtensions.empty()) {
            // The kept list has to be read before it is removed in the next step. The merged list
            // then returns as a kept fragment, or not at all when nothing is left in it.
            const std::optional<XMLFragment> taken = firstExtLstFragment(kept);
            kept = removeKeptFragments(std::move(kept), "extLst");
            std::string list = replaceExtensions(taken, replacedURIs, addedExtensions);
            if (!list.empty())
                kept.push_back({"extLst", std::move(list)});
        }
    }

    const std::string sourceFolder = preserved.partPath && useKept
                                         ? partDirectory(*preserved.partPath)
                                         : std::string("xl/worksheets");
    const std::string sheetFolder =
        inputs.partPath ? partDirectory(*inputs.partPath) : sourceFolder;
    if (inputs.packageParts) {
        // Kept relationships to parts that are not in the package any more, and the kept
        // elements that refer to them.
        std::vector<std::string> dangling;
        // Targets are resolved against the source folder, so this has to run before they are
        // rebased below. External targets lie outside the package and are kept without a lookup.
        // The removed ids are collected for the pass over the fragments.
        std::erase_if(keptRelationships, [&](const Relationship &relationship) {
            if (relationship.targetMode == "External")
                return false;
            if (inputs.packageParts->contains(
                    zedaridev::resolveRelationshipTarget(relationship.target, sourceFolder)))
                return false;
            dangling.push_back(relationship.id);
            return true;
        });
        // The closing quote in the search text keeps rId5 from matching rId50, and the leading
        // colon accepts whatever prefix the kept text uses while passing over a plain id
        // attribute. One dangling reference drops the whole fragment, with a single warning.
        std::erase_if(kept, [&](const XMLFragment &fragment) {
            for (const std::string &id : dangling)
                if (fragment.xml.find(":id=\"" + id + "\"") != std::string::npos) {
                    warn(warnings, sheet, Kind::dropped, Subject::objects,
                         "a kept " + fragment.element
                             + " element was dropped: the part it referred to is not in the "
                               "package");
                    return true;
                }
            return false;
        });
    }
    // A target of "../drawings/drawing1.xml" names xl/drawings/drawing1.xml when read from
    // xl/worksheets, but xl/a/drawings/drawing1.xml when read from xl/a/b. Targets that begin with
    // a slash do not depend on the folder and are left alone.
    if (sheetFolder != sourceFolder) {
        // Written into another folder, a kept relative target would name another part.
        for (Relationship &relationship : keptRelationships)
            if (relationship.targetMode != "External" && !relationship.target.starts_with('/'))
                relationship.target = relationshipTarget(
                    zedaridev::resolveRelationshipTarget(relationship.target, sourceFolder),
                    sheetFolder);
    }
    // The kept relationships are copied into the text here, so they must have their final form by
    // now. A later change to the list would not reach the part.
    RelationshipText relationships(keptRelationships);
    bool hasExternalLinks = false;
    if (!links.empty()) {
        std::string hyperlinkType(officeRelationships);
        hyperlinkType += "/hyperlink";
        // Room for every element and relationship at once, so that neither text is copied as it
        // grows (escaping may still ask for more).
        std::size_t elementBytes = 0;
        std::size_t relationshipBytes = 0;
        for (const auto &[ref, link] : links) {
            const std::size_t optional = (link->display ? link->display->size() + 10 : 0)
                                         + (link->tooltip ? link->tooltip->size() + 10 : 0);
            elementBytes += 48 + optional + (link->isInternal ? link->target.size() : 0);
            if (!link->isInternal)
                relationshipBytes += 80 + hyperlinkType.size() + link->target.size();
        }
        relationships.reserve(relationshipBytes);
        std::string out;
        out.reserve(elementBytes + 32);
        out += "<hyperlinks>";
        for (const auto &[ref, link] : links) {
            out += "<hyperlink";
            appendAttribute(out, "ref", a1(ref));
            // A link inside the workbook states its location in the element and needs no
            // relationship. Any other link is reached through an external relationship of its own,
            // even when two cells share a target.
            if (link->isInternal) {
                appendAttribute(out, "location", std::string_view(link->target));
            } else {
                const std::string id = relationships.nextId();
                appendAttribute(out, "r:id", std::string_view(id));
                relationships.add(id, hyperlinkType, link->target, true);
                hasExternalLinks = true;
            }
            appendAttribute(out, "display", link->display);
            appendAttribute(out, "tooltip", link->tooltip);
            out += "/>";
        }
        out += "</hyperlinks>";
        children.push_back({"hyperlinks", std::move(out)});
    }

    if (!inputs.tables.empty()) {
        std::string out = "<tableParts";
        appendInteger(out, "count", static_cast<std::int64_t>(inputs.tables.size()));
        out += '>';
        for (const auto &plan : inputs.tables) {
            // The plan may have asked for a certain id. The element and the relationship both use
            // the id that comes back, which can differ from the requested one.
            const std::string id = relationships.claim(plan.relationshipId);
            out += "<tablePart";
            appendAttribute(out, "r:id", std::string_view(id));
            out += "/>";
            relationships.addOffice(id, "/table", relationshipTarget(plan.path, sheetFolder));
            part.parts.emplace_back(
                plan.path, partBytes(tablePartXML(plan, sheet,
                                                  filterOwner && *filterOwner == plan.id, warnings),
                                     true));
        }
        out += "</tableParts>";
        children.push_back({"tableParts", std::move(out)});
    }

    // Counted so that the sheet gets one warning for all its unwritten pivot tables and not one
    // for each.
    std::size_t unwrittenPivots = 0;
    for (const auto &plan : inputs.pivots) {
        auto *writers = objectWriters(inputs, ObjectRecord::pivotTables);
        if (!writers) {
            ++unwrittenPivots;
            continue;
        }
        // Drawn only after the writer is known to exist, so a pivot table that is not written
        // leaves no relationship without a part behind it.
        const std::string id = relationships.claim(plan.relationshipId);
        relationships.addOffice(id, "/pivotTable", relationshipTarget(plan.path, sheetFolder));
        part.parts.emplace_back(plan.path, partBytes(writers->pivotTableDefinitionXML(plan), true));
        // The pivot table part has a relationships part of its own, where numbering starts afresh
        // and a fixed rId1 cannot collide. Its target is relative to the pivot table's folder and
        // not to the sheet's.
        RelationshipText pivotRelationships{std::vector<Relationship>{}};
        pivotRelationships.addOffice(
            "rId1", "/pivotCacheDefinition",
            relationshipTarget(plan.cacheDefinitionPath, partDirectory(plan.path)));
        part.parts.emplace_back(relationshipsPartPath(plan.path),
                                partBytes(std::move(pivotRelationships).close(), true));
    }
    if (unwrittenPivots > 0)
        warn(warnings, sheet, Kind::dropped, Subject::objects,
             countedText(unwrittenPivots, " pivot table(s) not written: saving them is not "
                                          "supported yet"));

    auto *noteWriters = objectWriters(inputs, ObjectRecord::notes);
    if (inputs.comments && noteWriters) {
        const CommentPlan &plan = *inputs.comments;
        // Two relationships are needed, but the worksheet names only the drawing, through
        // legacyDrawing. Readers find the comments part by its relationship type.
        const std::string commentsId = relationships.nextId();
        const std::string vmlId = relationships.nextId();
        relationships.addOffice(commentsId, "/comments",
                                relationshipTarget(plan.commentsPath, sheetFolder));
        relationships.addOffice(vmlId, "/vmlDrawing",
                                relationshipTarget(plan.vmlPath, sheetFolder));
        std::string legacy = "<legacyDrawing";
        appendAttribute(legacy, "r:id", std::string_view(vmlId));
        legacy += "/>";
        children.push_back({"legacyDrawing", std::move(legacy)});
        part.parts.emplace_back(plan.commentsPath,
                                partBytes(noteWriters->commentsPartXML(plan.notes), true));
        // Stored without an added declaration, as the writer supplies one itself if the drawing is
        // to have it.
        part.parts.emplace_back(plan.vmlPath,
                                partBytes(noteWriters->vmlNotesXML(plan.notes), false));
        // Threads need both a path and a text, and come in addition to the notes and never instead
        // of them. Their relationship type is complete as it stands, so it goes through add
        // without the office prefix.
        if (plan.threadsPath && plan.threadsXML) {
            const std::string threadsId = relationships.nextId();
            relationships.add(threadsId, threadedCommentRelationshipType,
                              relationshipTarget(*plan.threadsPath, sheetFolder));
            part.parts.emplace_back(*plan.threadsPath, partBytes(*plan.threadsXML, true));
        }
    } else if (inputs.comments) {
        warn(warnings, sheet, Kind::dropped, Subject::objects,
             countedText(inputs.comments->notes.size(),
                         " note(s) not written: saving them is not supported yet"));
    }

    // The kept drawing element was removed above, so this one is alone. The drawing's
    // relationships text is stored as it was planned, without an added declaration.
    if (inputs.images && inputs.images->newDrawing) {
        const DrawingPart &drawing = *inputs.images->newDrawing;
        const std::string id = relationships.nextId();
        relationships.addOffice(id, "/drawing", relationshipTarget(drawing.path, sheetFolder));
        std::string element = "<drawing";
        appendAttribute(element, "r:id", std::string_view(id));
        element += "/>";
        children.push_back({"drawing", std::move(element)});
        part.parts.emplace_back(drawing.path, partBytes(drawing.xml, true));
        part.parts.emplace_back(relationshipsPartPath(drawing.path),
                                partBytes(drawing.rels, false));
    }

    // Decided after the last relationship was added, because closing gives the text away. The part
    // can be a Relationships element with no entries, for example when the only kept relationship
    // was that of a replaced drawing.
    const bool needsRelationships =
        !keptRelationships.empty() || hasExternalLinks || inputs.comments || !inputs.tables.empty()
        || !inputs.pivots.empty()
        || (inputs.images && (inputs.images->newDrawing || inputs.images->replacesSourceDrawing));
    if (needsRelationships)
        part.rels = std::move(relationships).close();

    const auto &print = sheet.printOptions;
    if (print.horizontalCentered || print.verticalCentered || print.headings || print.gridLines) {
        std::string out = "<printOptions";
        appendFlag(out, "horizontalCentered", print.horizontalCentered);
        appendFlag(out, "verticalCentered", print.verticalCentered);
        appendFlag(out, "headings", print.headings);
        appendFlag(out, "gridLines", print.gridLines);
        out += "/>";
        children.push_back({"printOptions", std::move(out)});
    }
    {
        const auto &margins = sheet.pageMargins;
        std::string out = "<pageMargins";
        appendNumber(out, "left", margins.left);
        appendNumber(out, "right", margins.right);
        appendNumber(out, "top", margins.top);
        appendNumber(out, "bottom", margins.bottom);
        appendNumber(out, "header", margins.header);
        appendNumber(out, "footer", margins.footer);
        out += "/>";
        children.push_back({"pageMargins", std::move(out)});
    }
    {
        std::optional<std::string> pageSetupId;
        // The kept id is used only if its relationship survived the removals above. Otherwise the
        // element would refer to an id that the relationships part does not have.
        if (useKept && preserved.pageSetupRelationshipId
            && std::any_of(
                keptRelationships.begin(), keptRelationships.end(),
                [&](const Relationship &r) { return r.id == *preserved.pageSetupRelationshipId; }))
            pageSetupId = preserved.pageSetupRelationshipId;
        // A default page setup is still written when there is an id, since this element is the
        // only place that carries it.
        if (!(sheet.pageSetup == zedaridev::PageSetup{}) || pageSetupId)
            children.push_back({"pageSetup", pageSetupXML(sheet.pageSetup, pageSetupId)});
    }
    if (!sheet.headerFooter.isDefault())
        children.push_back({"headerFooter", headerFooterXML(sheet.headerFooter)});
    // A row break runs across the columns, so its maximum is the last column counted from 0. For
    // column breaks below it is the last row in the same way.
    if (!sheet.rowBreaks->empty())
        children.push_back({"rowBreaks", breaksXML("rowBreaks", *sheet.rowBreaks,
                                                   zedaridev::CellRef::columnLimit - 1)});
    if (!sheet.columnBreaks->empty())
        children.push_back({"colBreaks", breaksXML("colBreaks", *sheet.columnBreaks,
                                                   zedaridev::CellRef::rowLimit - 1)});

    std::string start = "<worksheet";
    // Kept root attributes are handed on because kept fragments may use prefixes declared there.
    // The main and the r namespace are always supplied, since the generated children rely on both.
    start +=
        rootAttributesXML(useKept ? preserved.rootAttributes : std::map<std::string, std::string>{},
                          {{"xmlns", std::string(namespaces::spreadsheetMain)},
                           {"xmlns:r", std::string(officeRelationships)}});
    start += '>';
    // Static, so that the join function below can use its size without capturing it.
    static constexpr std::string_view end = "</worksheet>";
    // The result points into children and kept, so neither list may change from here on.
    const std::vector<const std::string *> ordered =
        childElementsInOrder(children, kept, worksheetChildOrder());

    // Head and tail are joined straight from the children around the marker (no text holds a
    // NUL, so the marker is the sheetData child itself), never as one text cut in two.
    std::size_t split = 0;
    std::size_t marker = std::string::npos;
    // On leaving the loop, split is the index of the child that holds the marker and marker is the
    // offset within it. If no child holds it, split equals the number of children and marker stays
    // npos.
    while (split < ordered.size()
           && (marker = ordered[split]->find(sheetDataMarker)) == std::string::npos)
        ++split;
    // Adds up the sizes first so that the text is allocated once, with room for the closing
    // worksheet tag. What the output already holds is counted in and kept.
    const auto join = [](std::string &out, auto first, auto last) {
        std::size_t size = out.size();
        for (auto child = first; child != last; ++child)
            size += (*child)->size();
        out.reserve(size + end.size());
        for (auto child = first; child != last; ++child)
            out += **child;
    };
    // Without a marker the whole worksheet goes into the head. The rows operation is still set to
    // one that writes nothing, since calling an empty std::function would throw.
    if (marker == std::string::npos) {
        join(start, ordered.begin(), ordered.end());
        start += end;
        part.head = std::move(start);
        part.rows = [](PieceBuffer &) {};
    } else {
        const std::string &holder = *ordered[split];
        // With split at 5, children 0 to 4 go into the head and those from 6 on into the tail.
        // Child 5 is divided at the marker, and the marker itself goes into neither.
        const auto after = ordered.begin() + static_cast<std::ptrdiff_t>(split) + 1;
        join(start, ordered.begin(), after - 1);
        start.append(holder, 0, marker);
        part.head = std::move(start);
        // Text that follows the marker within the same child comes first in the tail, directly
        // behind the rows.
        part.tail.assign(holder, marker + sheetDataMarker.size());
        join(part.tail, after, ordered.end());
        part.tail += end;
        // The row data is held through the shared pointer and lives as long as this function
        // object. The other three are captured by reference. Styles and texts of the cells are
        // registered only when this runs, so the parts that list them have to be written after the
        // rows.
        part.rows = [rows, &registry, &strings, &warnings](PieceBuffer &buffer) {
            writeSheetData(*rows, registry, strings, warnings, buffer);
        };
    }
    return part;
}

} // namespace dovevadaz
