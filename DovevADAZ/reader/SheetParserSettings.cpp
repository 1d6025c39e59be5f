// The sheet settings and features of the worksheet reader: everything but rows and cells. These
// branches run only for elements the cell path has passed over, so they cost the cells nothing.
#include "DovevADAZ/reader/AttributeParsing.h"
#include "DovevADAZ/reader/PackageParsers.h"
#include "DovevADAZ/reader/SheetParser.h"
#include "ZedarIdev/cells/MultiCellRange.h"
#include "ZedarIdev/cells/Table.h"
#include "ZedarIdev/xml/SAXDriver.h"

#include <algorithm>
#include <utility>

namespace dovevadaz {

using zedaridev::CellRange;
using zedaridev::CellRef;
using zedaridev::SAXAttributes;

namespace {

// Makes an owned copy; an empty attribute stays an empty string and does not become nullopt.
std::optional<std::string> optionalText(std::optional<std::string_view> text) {
    if (!text)
        return std::nullopt;
    return std::string(*text);
}

// Callers get nullopt for an absent list as well as for one that does not parse, and cannot tell
// the two apart.
std::optional<zedaridev::MultiCellRange> rangeList(std::optional<std::string_view> text) {
    if (!text)
        return std::nullopt;
    return zedaridev::MultiCellRange::parse(*text);
}

// Gives a pointer to the member, not the text itself, so that `startSetting` can remember which
// field is being read and `endSetting` can recognise its end element. Any other name gives
// nullptr.
std::optional<std::string> zedaridev::HeaderFooter::*headerFooterField(std::string_view name) {
    using zedaridev::HeaderFooter;
    if (name == "oddHeader")
        return &HeaderFooter::oddHeader;
    if (name == "oddFooter")
        return &HeaderFooter::oddFooter;
    if (name == "evenHeader")
        return &HeaderFooter::evenHeader;
    if (name == "evenFooter")
        return &HeaderFooter::evenFooter;
    if (name == "firstHeader")
        return &HeaderFooter::firstHeader;
    if (name == "firstFooter")
        return &HeaderFooter::firstFooter;
    return nullptr;
}

/// The most cells a merge of `range` can create: its protection covers at most
/// `Table::denseScanCellLimit` addresses densely, its borders its four edges.
std::int64_t mergeCreationBound(const CellRange &range) {
    // Both ends of a range are inclusive, hence the + 1: rows 2 to 4 have a height of 3. A
    // reversed range gives less than 1 and so a bound of 0.
    const std::int64_t height = range.maxRow - range.minRow + 1;
    const std::int64_t width = range.maxColumn - range.minColumn + 1;
    if (height < 1 || width < 1)
        return 0;
    const std::int64_t dense = zedaridev::Table::denseScanCellLimit;
    // Dividing avoids a product that could overflow. If the limit were 1000, a height of 10 would
    // allow a width up to 100 and give 10 * 100 = 1000; a width of 101 would go on to the edge
    // estimate, 1 + 202 + 20 = 223.
    if (width <= dense / height)
        return width * height;
    return 1 + 2 * std::min(width, dense) + 2 * std::min(height, dense);
}

/// The count of frozen rows or columns a pane's `xSplit` or `ySplit` gives: the integer part of
/// the number. Absent, unreadable, negative, and a count that leaves no row or column of the
/// sheet unfrozen (at least `limit`) give 0.
std::int64_t frozenCount(std::optional<std::string_view> split, std::int64_t limit) {
    const std::optional<double> value = decimalAttribute(split);
    // The negated comparison also turns away NaN, for which `>= 0` is false. The range test must
    // come before the cast, since converting a double that does not fit the integer type is
    // undefined. "2.7" gives 2, and "-1" gives 0.
    if (!value || !(*value >= 0) || *value >= static_cast<double>(limit))
        return 0;
    return static_cast<std::int64_t>(*value);
}

} // namespace

// Handles the start of a settings element. Simple elements are written to the sheet at once; those
// with children or text leave a member open (`m_breaks`, `m_scenario`, `m_headerFooterField`),
// which `endSetting` closes, and the three feature blocks set `m_featureBlock`.
void SheetParser::startSetting(std::string_view name, const SAXAttributes &attributes) {
    zedaridev::Sheet &sheet = m_sheet;
    // The first letter narrows the choice to a few string comparisons. An empty name has no first
    // letter, so it is mapped to a character that falls to the default.
    switch (name.empty() ? '\0' : name[0]) {
    case 'a':
        if (name == "autoFilter") {
            // Cleared first, so that an element without `ref` does not keep a range set earlier.
            sheet.autoFilter.reset();
            if (const std::optional<std::string_view> ref = attributes.value("ref"))
                sheet.autoFilter = CellRange::parse(*ref);
            if (m_depth == 2) {
                // `startFeatureElement` goes by this value when the children arrive. The capture
                // delivers them as events as well, so the block can be modelled and still be kept
                // as XML.
                m_featureBlock = FeatureBlock::autoFilter;
                zedaridev::SAXDriver::captureSubtree(*this, /*deliveringEvents=*/true);
            }
        }
        return;
    case 'b':
        // A `brk` does not say whether it breaks rows or columns. The enclosing element does, by
        // pointing `m_breaks` at its list; outside both lists the pointer is null and the break is
        // ignored.
        if (name == "brk" && m_breaks) {
            const std::optional<std::int64_t> id = integerAttribute(attributes.value("id"));
            if (id && *id >= 1)
                m_breaks->write().push_back(*id);
        }
        return;
    case 'c':
        if (name == "col")
            startColumn(attributes);
        else if (name == "colBreaks")
            m_breaks = &sheet.columnBreaks;
        else if (name == "conditionalFormatting" && m_depth == 2) {
            m_featureBlock = FeatureBlock::conditionalFormatting;
            // Set anew for each block, which clears what the previous one left. A block without
            // `sqref` starts out flagged: its rules are still read, but `endFeatureBlock` does not
            // add it to the model.
            m_unmodelledConditional = !attributes.value("sqref");
            m_conditional = zedaridev::ConditionalFormatting(
                rangeList(attributes.value("sqref")).value_or(zedaridev::MultiCellRange()), {},
                isTrueAttribute(attributes.value("pivot")));
            zedaridev::SAXDriver::captureSubtree(*this, /*deliveringEvents=*/true);
        }
        return;
    case 'd':
        if (name == "dataValidations" && m_depth == 2) {
            // The element's own attributes were not read, so a rewrite dropped them.
            sheet.validationSettings.disablePrompts =
                isTrueAttribute(attributes.value("disablePrompts"));
            // The two window positions stay unset when absent, so a missing value differs from 0.
            sheet.validationSettings.xWindow = integerAttribute(attributes.value("xWindow"));
            sheet.validationSettings.yWindow = integerAttribute(attributes.value("yWindow"));
            m_featureBlock = FeatureBlock::validations;
            // `endFeatureBlock` leaves this flag alone for `keepFeatureBlock` to read, so it has
            // to be cleared when the next block begins.
            m_unmodelledValidation = false;
            zedaridev::SAXDriver::captureSubtree(*this, /*deliveringEvents=*/true);
        }
        if (name == "dimension") {
            // An element without `ref` leaves the sheet with no declared dimension, not with an
            // earlier one.
            sheet.declaredDimension.reset();
            if (const std::optional<std::string_view> ref = attributes.value("ref"))
                sheet.declaredDimension = CellRange::parse(*ref);
        }
        return;
    case 'e':
    case 'f':
    case 'o':
        if (auto field = headerFooterField(name)) {
            // The text follows in separate events, so the target field is remembered until
            // `endSetting` stores the whole text in it.
            m_headerFooterField = field;
            m_headerFooterText.clear();
        } else if (name == "outlinePr") {
            // Both switches read as on when absent, unlike most flags in this function, which read
            // as off.
            sheet.properties.summaryBelow = isNotFalseAttribute(attributes.value("summaryBelow"));
            sheet.properties.summaryRight = isNotFalseAttribute(attributes.value("summaryRight"));
        }
        return;
    case 'h':
        if (name == "hyperlink") {
            startHyperlink(attributes);
        } else if (name == "headerFooter") {
            zedaridev::HeaderFooter &hf = sheet.headerFooter;
            // The first two switches are off when absent, the last two on.
            hf.differentOddEven = isTrueAttribute(attributes.value("differentOddEven"));
            hf.differentFirst = isTrueAttribute(attributes.value("differentFirst"));
            hf.scaleWithDoc = isNotFalseAttribute(attributes.value("scaleWithDoc"));
            hf.alignWithMargins = isNotFalseAttribute(attributes.value("alignWithMargins"));
        }
        return;
    case 'i':
        if (name == "inputCells" && m_scenario) {
            // An input without a readable address is dropped, and the scenario keeps its other
            // inputs.
            const std::optional<CellRef> ref = parseOptionalCellRef(attributes.value("r"));
            if (!ref)
                return;
            zedaridev::Scenario::InputCell input;
            input.ref = *ref;
            input.value = std::string(attributes.value("val").value_or(""));
            input.deleted = isTrueAttribute(attributes.value("deleted"));
            input.undone = isTrueAttribute(attributes.value("undone"));
            input.numberFormatID = integerAttribute(attributes.value("numFmtId"));
            // The scenario is still held in `m_scenario`; it joins the sheet's list when its end
            // element arrives.
            m_scenario->cells.push_back(std::move(input));
        }
        return;
    case 'm':
        // Ranges are only collected here. `applyMerges` works on them together at the end of
        // `mergeCells`, and a range that does not parse is left out.
        if (name == "mergeCell")
            if (const std::optional<std::string_view> ref = attributes.value("ref"))
                if (const std::optional<CellRange> range = CellRange::parse(*ref))
                    m_merges.emplace_back(range->minRow, range->minColumn, range->maxRow,
                                          range->maxColumn);
        return;
    case 'p':
        if (name == "pane") {
            const std::optional<std::string_view> state = attributes.value("state");
            const std::optional<std::string_view> topLeft = attributes.value("topLeftCell");
            const std::optional<std::string_view> xSplit = attributes.value("xSplit");
            const std::optional<std::string_view> ySplit = attributes.value("ySplit");
            // The freeze cell is the first unfrozen one, so each count is raised by one: `ySplit`
            // "1" without `xSplit` gives counts 1 and 0, hence row 2, column 1.
            if (state && (*state == "frozen" || *state == "frozenSplit")) {
                // The splits count the frozen rows and columns. The pane's top-left cell is the
                // first one shown in its scrolling part, past the split when the sheet was saved
                // scrolled, so it stands in only for a pane that gives neither split.
                if (xSplit || ySplit)
                    sheet.setFreezePanes(CellRef(frozenCount(ySplit, CellRef::rowLimit) + 1,
                                                 frozenCount(xSplit, CellRef::columnLimit) + 1));
                else if (topLeft)
                    sheet.setFreezePanes(CellRef::parse(*topLeft));
            } else {
                // A split that is not frozen ("split" is the default state) was not read, so
                // a rewrite dropped it.
                zedaridev::SheetView::Split split;
                // A missing or unreadable split distance becomes 0, while the top-left cell and
                // the active pane stay unset when absent.
                split.xSplit = decimalAttribute(xSplit).value_or(0.0);
                split.ySplit = decimalAttribute(ySplit).value_or(0.0);
                if (topLeft)
                    split.topLeftCell = CellRef::parse(*topLeft);
                if (const auto active = attributes.value("activePane"))
                    split.activePane = std::string(*active);
                sheet.view.split = std::move(split);
            }
        } else if (name == "pageMargins") {
            zedaridev::PageMargins &margins = sheet.pageMargins;
            // Each margin falls back on its own, so one unreadable value does not disturb the
            // other five.
            margins.left = decimalAttribute(attributes.value("left")).value_or(0.75);
            margins.right = decimalAttribute(attributes.value("right")).value_or(0.75);
            margins.top = decimalAttribute(attributes.value("top")).value_or(1.0);
            margins.bottom = decimalAttribute(attributes.value("bottom")).value_or(1.0);
            margins.header = decimalAttribute(attributes.value("header")).value_or(0.5);
            margins.footer = decimalAttribute(attributes.value("footer")).value_or(0.5);
        } else if (name == "pageSetup") {
            startPageSetup(attributes);
        } else if (name == "printOptions") {
            zedaridev::PrintOptions &options = sheet.printOptions;
            options.horizontalCentered = isTrueAttribute(attributes.value("horizontalCentered"));
            options.verticalCentered = isTrueAttribute(attributes.value("verticalCentered"));
            options.headings = isTrueAttribute(attributes.value("headings"));
            options.gridLines = isTrueAttribute(attributes.value("gridLines"));
        } else if (name == "protectedRange") {
            startProtectedRange(attributes);
        } else if (name == "pageSetUpPr") {
            // Keeps three states: an absent attribute stays unset, apart from an explicit false.
            sheet.properties.fitsToPage =
                parseOptionalBooleanAttribute(attributes.value("fitToPage"));
        }
        return;
    case 'r':
        if (name == "rowBreaks")
            m_breaks = &sheet.rowBreaks;
        return;
    case 's':
        if (name == "sheetView") {
            startView(attributes);
        } else if (name == "selection") {
            // A view may hold several `selection` elements. Each attribute that is present
            // overwrites the earlier one, so the last given wins, and an absent one changes
            // nothing.
            if (const std::optional<std::string_view> active = attributes.value("activeCell"))
                sheet.view.activeCell = std::string(*active);
            if (const std::optional<std::string_view> sqref = attributes.value("sqref"))
                sheet.view.selectedRanges = std::string(*sqref);
        } else if (name == "sheetFormatPr") {
            zedaridev::SheetFormatProperties &format = sheet.sheetFormat;
            // The base width and the default height get fixed fallbacks, but the default column
            // width stays unset when the file gives none.
            format.baseColumnWidth = integerAttribute(attributes.value("baseColWidth")).value_or(8);
            format.defaultColumnWidth = decimalAttribute(attributes.value("defaultColWidth"));
            format.defaultRowHeight =
                decimalAttribute(attributes.value("defaultRowHeight")).value_or(15.0);
            format.customHeight = isTrueAttribute(attributes.value("customHeight"));
            format.zeroHeight = isTrueAttribute(attributes.value("zeroHeight"));
        } else if (name == "sheetProtection") {
            startSheetProtection(attributes);
        } else if (name == "sheetPr") {
            sheet.properties.codeName = optionalText(attributes.value("codeName"));
            sheet.properties.filterMode =
                parseOptionalBooleanAttribute(attributes.value("filterMode"));
        } else if (name == "scenarios") {
            // Sets only the list's own attributes. The scenarios are appended to the same list
            // later, one by one, as `endSetting` closes them.
            zedaridev::ScenarioList &list = sheet.scenarios.write();
            list.current = integerAttribute(attributes.value("current"));
            list.shown = integerAttribute(attributes.value("show"));
            list.ranges = rangeList(attributes.value("sqref"));
        } else if (name == "scenario") {
            // Built apart from the list, because the `inputCells` children that complete it come
            // after this element.
            zedaridev::Scenario scenario;
            scenario.name = std::string(attributes.value("name").value_or(""));
            scenario.locked = isTrueAttribute(attributes.value("locked"));
            scenario.hidden = isTrueAttribute(attributes.value("hidden"));
            scenario.user = optionalText(attributes.value("user"));
            scenario.comment = optionalText(attributes.value("comment"));
            m_scenario = std::move(scenario);
        }
        return;
    case 't':
        if (name == "tabColor")
            sheet.properties.tabColor = parseColorAttributes(attributes);
        return;
    default:
        return;
    }
}

// Completes what `startSetting` left open: header and footer text, breaks, scenarios and the
// collected merges.
void SheetParser::endSetting(std::string_view name) {
    // While a header or footer field is open, every other end element is swallowed here, and only
    // the field's own end stores the text. Comparing the member pointers tells them apart: a name
    // that is no such field gives nullptr, which cannot match.
    if (m_headerFooterField) {
        if (headerFooterField(name) == m_headerFooterField) {
            m_sheet.headerFooter.*m_headerFooterField = std::move(m_headerFooterText);
            // Until this is null again, the branches below cannot be reached.
            m_headerFooterField = nullptr;
            m_headerFooterText.clear();
        }
        return;
    }
    if (name == "mergeCells") {
        // All ranges of the list are known at this point, and `startHyperlink` relies on the
        // grid's merges to find the cell for a link.
        applyMerges();
    } else if (name == "rowBreaks" || name == "colBreaks") {
        // From here on a `brk` is ignored until another break list opens.
        m_breaks = nullptr;
    } else if (name == "scenario" && m_scenario) {
        m_sheet.scenarios.write().append(std::move(*m_scenario));
        m_scenario.reset();
    }
}

// Writes straight into the sheet's single view, so a further `sheetView` element replaces all the
// fields set here. The selection, the split and the frozen panes come from child elements instead.
void SheetParser::startView(const SAXAttributes &attributes) {
    zedaridev::SheetView &view = m_sheet.view;
    view.showsGridLines = isNotFalseAttribute(attributes.value("showGridLines"));
    view.zoomScale = integerAttribute(attributes.value("zoomScale")).value_or(100);
    view.tabSelected = isTrueAttribute(attributes.value("tabSelected"));
    view.showsRowColumnHeaders = isNotFalseAttribute(attributes.value("showRowColHeaders"));
    view.showsZeros = isNotFalseAttribute(attributes.value("showZeros"));
    view.rightToLeft = isTrueAttribute(attributes.value("rightToLeft"));
    view.topLeftCell = parseOptionalCellRef(attributes.value("topLeftCell"));
    // Cell A1 is the same as no scroll position, so it is stored as unset: "A1" gives an empty
    // field, "B5" is kept.
    if (view.topLeftCell == CellRef(1, 1))
        view.topLeftCell.reset();
    view.kind = sheetViewKindFromText(attributes.value("view"))
                    .value_or(zedaridev::SheetView::Kind::normal);
}

// One `col` element describes a run of columns that share a dimension: min 3 and max 5 give
// columns 3 to 5 the same width, style and flags.
void SheetParser::startColumn(const SAXAttributes &attributes) {
    const std::optional<std::int64_t> first = integerAttribute(attributes.value("min"));
    const std::optional<std::int64_t> last = integerAttribute(attributes.value("max"));
    // A run needs both ends, and columns count from 1, so an element with a missing end or a start
    // of 0 is ignored.
    if (!first || !last || *first < 1)
        return;
    zedaridev::ColumnDimension dimension;
    dimension.width = decimalAttribute(attributes.value("width"));
    dimension.hidden = isTrueAttribute(attributes.value("hidden"));
    dimension.outlineLevel = integerAttribute(attributes.value("outlineLevel")).value_or(0);
    dimension.collapsed = isTrueAttribute(attributes.value("collapsed"));
    dimension.bestFit = isTrueAttribute(attributes.value("bestFit"));
    // Style 0, a negative style and a missing one all leave `dimension.style` unset. A positive
    // index is looked up in the style table, or gives the default style when the parser has no
    // table.
    const std::int64_t style = integerAttribute(attributes.value("style")).value_or(0);
    if (style > 0)
        dimension.style = m_styles ? m_styles->style(style) : zedaridev::CellStyle::defaultStyle();
    // A span never reaches past the sheet's last column, however large "max" is.
    m_columnRuns.assign(*first, std::min(*last, *first + (CellRef::columnLimit - 1)), dimension);
}

void SheetParser::startSheetProtection(const SAXAttributes &attributes) {
    // The file says which actions are protected; the model which are allowed.
    const auto allowedUnlessOn = [&](std::string_view key) {
        // An absent attribute reads as not protected, so the action is allowed: without `objects`,
        // editing objects stays allowed.
        return !isTrueAttribute(attributes.value(key));
    };
    const auto allowedOnlyIfOff = [&](std::string_view key) {
        // Differs from the other helper when the attribute is absent: the action then counts as
        // protected. Without `formatCells` the result is false, and only an explicit off such as
        // "0" makes it true.
        return !isNotFalseAttribute(attributes.value(key));
    };
    // The arguments are matched by position alone, so a key moved within this list would set the
    // permission of another action without any compile error.
    zedaridev::SheetProtection protection(
        isTrueAttribute(attributes.value("sheet")), allowedUnlessOn("selectLockedCells"),
        allowedUnlessOn("selectUnlockedCells"), allowedOnlyIfOff("formatCells"),
        allowedOnlyIfOff("formatColumns"), allowedOnlyIfOff("formatRows"),
        allowedOnlyIfOff("insertColumns"), allowedOnlyIfOff("insertRows"),
        allowedOnlyIfOff("insertHyperlinks"), allowedOnlyIfOff("deleteColumns"),
        allowedOnlyIfOff("deleteRows"), allowedOnlyIfOff("sort"), allowedOnlyIfOff("autoFilter"),
        allowedOnlyIfOff("pivotTables"), allowedUnlessOn("objects"), allowedUnlessOn("scenarios"));
    // The hash, salt and algorithm are carried over as text; nothing is computed or checked from
    // them here. Each stays unset when its attribute is absent.
    protection.passwordHash = optionalText(attributes.value("password"));
    protection.algorithmName = optionalText(attributes.value("algorithmName"));
    protection.saltedHash = optionalText(attributes.value("hashValue"));
    protection.saltValue = optionalText(attributes.value("saltValue"));
    protection.spinCount = integerAttribute(attributes.value("spinCount"));
    m_sheet.protection = std::move(protection);
}

void SheetParser::startProtectedRange(const SAXAttributes &attributes) {
    std::optional<zedaridev::MultiCellRange> ranges = rangeList(attributes.value("sqref"));
    // A protected range without cells has nothing to apply to, so it is skipped when `sqref` is
    // absent or does not parse.
    if (!ranges)
        return;
    zedaridev::ProtectedRange range(std::string(attributes.value("name").value_or("")),
                                    std::move(*ranges),
                                    optionalText(attributes.value("securityDescriptor")));
    range.passwordHash = optionalText(attributes.value("password"));
    range.algorithmName = optionalText(attributes.value("algorithmName"));
    range.saltedHash = optionalText(attributes.value("hashValue"));
    range.saltValue = optionalText(attributes.value("saltValue"));
    range.spinCount = integerAttribute(attributes.value("spinCount"));
    m_sheet.protectedRanges.write().push_back(std::move(range));
}

void SheetParser::startPageSetup(const SAXAttributes &attributes) {
    zedaridev::PageSetup &setup = m_sheet.pageSetup;
    // Cleared before the attribute is looked up, so a missing orientation ends as unset and does
    // not keep an earlier value.
    setup.orientation.reset();
    if (const std::optional<std::string_view> orientation = attributes.value("orientation"))
        setup.orientation = zedaridev::PageSetup::orientationFromString(*orientation);
    setup.paperSize = integerAttribute(attributes.value("paperSize"));
    setup.fitToWidth = integerAttribute(attributes.value("fitToWidth"));
    setup.fitToHeight = integerAttribute(attributes.value("fitToHeight"));
    setup.scale = integerAttribute(attributes.value("scale"));
    setup.firstPageNumber = integerAttribute(attributes.value("firstPageNumber"));
    // Unset means that the attribute was absent; a present one always stores true or false.
    setup.usesFirstPageNumber.reset();
    // Only "1" turns it on; "true" reads as off here.
    if (const std::optional<std::string_view> uses = attributes.value("useFirstPageNumber"))
        setup.usesFirstPageNumber = *uses == "1";

    // The usual name `r:id` is tried first. Only when it is absent is the entry used that
    // `idAttributeEntry` finds among the attributes.
    std::optional<std::string> id = optionalText(attributes.value("r:id"));
    if (!id)
        if (const std::optional<zedaridev::SAXAttribute> other = idAttributeEntry(attributes))
            id = std::string(other->value);
    // `write()` is called only if there is an id to store or an earlier one to replace. The second
    // case matters when this element has no id, since the old one must then be cleared.
    if (id || m_sheet.preserved->pageSetupRelationshipId)
        m_sheet.preserved.write().pageSetupRelationshipId = std::move(id);
}

// Attaches the link to one cell, the top-left of its range, and creates that cell if the grid does
// not store it yet.
void SheetParser::startHyperlink(const SAXAttributes &attributes) {
    const std::optional<std::string_view> ref = attributes.value("ref");
    if (!ref)
        return;
    const std::optional<CellRange> range = CellRange::parse(*ref);
    if (!range)
        return;
    zedaridev::Table &grid = table();
    CellRef target(range->minRow, range->minColumn);
    // Inside a merge the link goes to the merge's first cell: with A1:C4 merged, a link on B3
    // lands on A1. This works only for merges the grid already knows, so `applyMerges` must have
    // run before.
    if (const std::optional<CellRange> merged = grid.mergedRange(target.row, target.column))
        target = CellRef(merged->minRow, merged->minColumn);

    zedaridev::Hyperlink link;
    std::optional<std::string_view> id = attributes.value("r:id");
    if (!id)
        if (const std::optional<zedaridev::SAXAttribute> other = idAttributeEntry(attributes))
            id = other->value;
    // An id that is not among the relationships gives the end iterator, just like a missing id,
    // and the choice below moves on to `location`.
    const auto external = id ? m_hyperlinkRels.find(std::string(*id)) : m_hyperlinkRels.end();
    const std::optional<std::string_view> location = attributes.value("location");
    const std::optional<std::string_view> display = attributes.value("display");
    // The order sets the priority: relationship target, then `location`, then the display text.
    // Only `location` marks the link as internal. With none of the three the function returns
    // before a cell is touched.
    if (external != m_hyperlinkRels.end()) {
        link.target = external->second;
    } else if (location) {
        link.target = std::string(*location);
        link.isInternal = true;
    } else if (display) {
        link.target = std::string(*display);
    } else {
        return;
    }
    link.tooltip = optionalText(attributes.value("tooltip"));
    link.display = optionalText(display);

    const zedaridev::Cell *stored = grid.storedCell(target.row, target.column);
    // Works on a copy of the stored cell, so its value and style survive when the cell is put back
    // with the link added.
    zedaridev::Cell cell = stored ? *stored : zedaridev::Cell();
    cell.setHyperlink(std::move(link));
    grid.storeCell(std::move(cell), target.row, target.column);
}

// Registers every collected range with the grid, then merges the ranges one by one while the
// number of newly created cells stays within `m_mergeCellLimit`. Ranges beyond that get a cheaper
// treatment that changes only cells already stored.
void SheetParser::applyMerges() {
    if (m_merges.empty())
        return;
    zedaridev::Table &grid = table();
    // The new ranges are added to those the grid already has, because `setMerges` is given the
    // complete list. Ranges that later fail the limit test are therefore registered too.
    std::vector<CellRange> merges = grid.merges();
    merges.insert(merges.end(), m_merges.begin(), m_merges.end());
    grid.setMerges(std::move(merges));
    std::int64_t created = 0;
    for (const CellRange &range : m_merges) {
        // The test uses the upper bound, but the sum counts what was really created. With a limit
        // of 1000 and 900 created, a range with a bound of 150 is turned away, while a later one
        // with a bound of 80 still fits.
        if (created + mergeCreationBound(range) <= m_mergeCellLimit) {
            const auto before = static_cast<std::int64_t>(grid.storedCellCount());
            grid.merge(range);
            // A merge may also leave fewer stored cells than before. Such a drop counts as 0, so
            // it does not win back room under the limit.
            created += std::max<std::int64_t>(0, static_cast<std::int64_t>(grid.storedCellCount())
                                                     - before);
            continue;
        }
        // Past the limit: only the stored cells under the merge lose their values.
        std::vector<CellRef> covered;
        // The addresses are gathered first and changed in a second loop, so that the grid is not
        // modified while it is being walked. The top-left cell is left out because it keeps the
        // merge's content.
        grid.forEachStoredCell(range,
                               [&](std::int64_t row, std::int64_t column, const zedaridev::Cell &) {
                                   if (row != range.minRow || column != range.minColumn)
                                       covered.emplace_back(row, column);
                               });
        for (const CellRef &address : covered) {
            zedaridev::Cell cell = *grid.storedCell(address.row, address.column);
            // The value, link and note go, while whatever else the cell holds, such as its style,
            // stays.
            cell.setValueUnformatted(std::nullopt);
            cell.setHyperlink(std::nullopt);
            cell.setNote(std::nullopt);
            // A cell with nothing left is stored as nullopt, so no empty cell object is put back.
            grid.storeCell(cell.isEmpty() ? std::nullopt : std::optional(std::move(cell)),
                           address.row, address.column);
        }
    }
    // Without this, a second `mergeCells` end would apply the same ranges again.
    m_merges.clear();
}

} // namespace dovevadaz
