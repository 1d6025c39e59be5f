// Rows are formatted into one reusable text with the column-letter table and in-place number
// text, so a cell allocates nothing unless it holds a formula or a run with a font; the text goes
// to the pending buffer, which hands 64 KiB pieces to the worksheet entry as it deflates.
#include "DovevADAZ/writer/XLSXStreamingWriter.h"

#include "DovevADAZ/writer/DocumentPropertyParts.h"
#include "DovevADAZ/writer/ManifestParts.h"
#include "DovevADAZ/writer/PackageNamespaces.h"
#include "DovevADAZ/writer/RichTextXML.h"
#include "DovevADAZ/writer/StyleElements.h"
#include "DovevADAZ/writer/ThemePart.h"
#include "DovevADAZ/writer/WorkbookPart.h"
#include "DovevADAZ/writer/detail/CellText.h"
#include "ZedarIdev/cells/CellRef.h"
#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/sheet/Sheet.h"
#include "ZedarIdev/support/NumberText.h"
#include "ZedarIdev/support/Unicode.h"
#include "ZedarIdev/xml/XML.h"

#include <charconv>

namespace dovevadaz {

using zedaridev::Cell;
using zedaridev::CellValue;
using zedaridev::SheetError;
using zedaridev::XML;

namespace {

using Kind = CellValue::Kind;

// Compared with a length in UTF-16 units, so a character outside the Basic Multilingual Plane
// counts as two.
constexpr std::size_t longestSheetName = 31;

constexpr const char *finishedRefusal = "this writer is finished; rows cannot be added to it";
constexpr const char *failedRefusal =
    "an earlier write to this package failed; it can only be cancelled";

// A view of the same bytes without a copy; `text` must outlive its use.
std::span<const std::uint8_t> entryBytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t *>(text.data()), text.size()};
}

/// The XML declaration followed by `body`.
std::string part(std::string_view body) {
    std::string out(namespaces::xmlDeclaration);
    out += body;
    return out;
}

std::string relationshipId(std::size_t number) {
    return "rId" + std::to_string(number);
}

} // namespace

// `openZip` is a callable so that creating the output can wait until the name has passed. If it
// throws, `m_zip` is still null and the writer's destructor has nothing to abandon.
template <typename OpenZip>
std::unique_ptr<XLSXStreamingWriter>
XLSXStreamingWriter::start(OpenZip &&openZip, const std::string &firstSheetName,
                           zedaridev::DateEpoch epoch, bool macroEnabled) {
    // The name is checked against an empty list before the file is created.
    std::unique_ptr<XLSXStreamingWriter> writer(new XLSXStreamingWriter(epoch, macroEnabled));
    writer->checkSheetName(firstSheetName);
    writer->m_zip = openZip();
    // Should the first sheet fail to start, the writer's release abandons the output.
    writer->guarded([&] { writer->startWorksheet(firstSheetName); });
    return writer;
}

std::unique_ptr<XLSXStreamingWriter>
XLSXStreamingWriter::init(const std::filesystem::path &location, const std::string &firstSheetName,
                          zedaridev::DateEpoch epoch, bool macroEnabled) {
    return start([&] { return std::make_unique<zedaridev::ZipFileWriter>(location); },
                 firstSheetName, epoch, macroEnabled);
}

std::unique_ptr<XLSXStreamingWriter>
XLSXStreamingWriter::init(const zedaridev::AtomicFileTarget &target,
                          const std::string &firstSheetName, zedaridev::DateEpoch epoch,
                          bool macroEnabled) {
    return start([&] { return std::make_unique<zedaridev::ZipFileWriter>(target); },
                 firstSheetName, epoch, macroEnabled);
}

// The callback captures `this` and looks up `m_zip` when a piece is handed over, so it may be set
// up while `m_zip` is still null. It also ties the buffer to this object's address.
XLSXStreamingWriter::XLSXStreamingWriter(zedaridev::DateEpoch epoch, bool macroEnabled)
    : m_epoch(epoch)
    , m_macroEnabled(macroEnabled)
    , m_pending([this](std::span<const std::uint8_t> piece) { m_zip->writeData(piece); }) {
    m_rowText.reserve(4096);
}

// Has no effect after `finish` succeeded, since `cancel` returns at once for a closed writer.
XLSXStreamingWriter::~XLSXStreamingWriter() {
    cancel();
}

std::vector<std::string> XLSXStreamingWriter::sheetNames() const {
    std::vector<std::string> names;
    names.reserve(m_sheets.size());
    for (const SheetEntry &sheet : m_sheets)
        names.push_back(sheet.name);
    return names;
}

// The exception goes on to the caller unchanged. Checks that merely refuse a call belong outside
// `step`: inside it, a bad sheet name or an overlong row would end the whole package.
template <typename Step>
void XLSXStreamingWriter::guarded(Step &&step) {
    try {
        std::forward<Step>(step)();
    } catch (...) {
        m_failed = true;
        throw;
    }
}

void XLSXStreamingWriter::refuseWhenNotWriting() const {
    // A writer that failed part-way may have no entry open to take rows.
    if (m_closed || m_cancelled || m_failed)
        throw SheetError::invalidWorkbook(finishedRefusal);
}

// With a sheet "Sales" already listed, "SALES" is refused.
void XLSXStreamingWriter::checkSheetName(std::string_view name) const {
    if (std::optional<std::string> reason = zedaridev::Sheet::validateTitle(name))
        throw SheetError::invalidWorkbook(std::move(*reason));
    if (zedaridev::utf16Length(name) > longestSheetName)
        throw SheetError::invalidWorkbook("sheet name \"" + std::string(name)
                                          + "\" is longer than 31 characters");
    for (const SheetEntry &sheet : m_sheets)
        if (zedaridev::compareCaseInsensitive(sheet.name, name) == 0)
            throw SheetError::invalidWorkbook("a sheet named \"" + std::string(name)
                                              + "\" already exists");
}

// Both checks run before the current worksheet is closed, so after a refused name the caller can
// go on adding rows to the current sheet.
void XLSXStreamingWriter::beginSheet(const std::string &name) {
    refuseWhenNotWriting();
    checkSheetName(name);
    guarded([&] {
        if (m_open)
            closeWorksheet();
        startWorksheet(name);
    });
}

void XLSXStreamingWriter::startWorksheet(const std::string &name) {
    // The number is taken before the sheet is listed: the first sheet, with an empty list, becomes
    // `xl/worksheets/sheet1.xml`. `finish` relies on list order too, for sheet and relationship
    // ids.
    std::string path = "xl/worksheets/sheet" + std::to_string(m_sheets.size() + 1) + ".xml";
    // The sheet is listed before its entry exists, so a sheet whose entry fails to start stays
    // in the list.
    m_sheets.push_back({name, path});
    m_row = 0;
    m_zip->beginEntry(path);
    std::string head(namespaces::xmlDeclaration);
    head += "<worksheet xmlns=\"";
    head += namespaces::spreadsheetMain;
    head += "\" xmlns:r=\"";
    head += namespaces::officeRelationships;
    head += "\"><sheetData>";
    // The head goes straight to the ZIP entry, past `m_pending`. That keeps the order right
    // because the buffer is empty here: it is new, or `closeWorksheet` has just flushed it.
    m_zip->writeText(head);
    // Set last, so the sheet counts as open once its entry and head have been written.
    m_open = true;
}

void XLSXStreamingWriter::closeWorksheet() {
    // Must come before the end tags, which bypass the buffer. Otherwise the last pending rows
    // would land after `</worksheet>` or in the next sheet's entry.
    m_pending.flush();
    m_zip->writeText("</sheetData></worksheet>");
    m_zip->endEntry();
    m_open = false;
}

// Builds plain cells and passes them to the other overload, which checks the limits and writes. An
// empty optional gives a cell without a value, so later values keep their columns.
void XLSXStreamingWriter::appendRow(std::span<const std::optional<CellValue>> values) {
    refuseWhenNotWriting();
    std::vector<Cell> cells(values.size());
    for (std::size_t i = 0; i < values.size(); ++i)
        cells[i].setValue(values[i]);
    appendRow(std::span<const Cell>(cells));
}

void XLSXStreamingWriter::appendRow(std::span<const Cell> cells) {
    refuseWhenNotWriting();
    // `m_row` counts the rows already begun, so at the limit the sheet is full and the next row is
    // refused.
    if (m_row >= zedaridev::CellRef::rowLimit)
        throw SheetError::invalidWorkbook("row " + std::to_string(m_row + 1)
                                          + " is past the last row of a sheet");
    if (cells.size() > static_cast<std::size_t>(zedaridev::CellRef::columnLimit))
        throw SheetError::invalidWorkbook("a row holds " + std::to_string(cells.size())
                                          + " cells; a sheet has 16384 columns");
    // From here on a throw marks the writer failed, because the row has already been counted.
    guarded([&] {
        ++m_row;
        // The digits are made once per row and reused in each cell reference: row 12 gives `<row
        // r="12">`, then `A12`, `B12` and so on. An empty list of cells still writes a `row`
        // element and uses up its number.
        const auto written = std::to_chars(m_rowDigits, m_rowDigits + sizeof m_rowDigits, m_row);
        m_rowDigitCount = static_cast<std::size_t>(written.ptr - m_rowDigits);
        m_rowText.clear();
        m_rowText += "<row r=\"";
        m_rowText.append(m_rowDigits, m_rowDigitCount);
        m_rowText += "\">";
        // Columns count from 1, so index 0 becomes column A.
        for (std::size_t i = 0; i < cells.size(); ++i)
            writeCell(static_cast<std::int64_t>(i) + 1, cells[i]);
        m_rowText += "</row>";
        // The row is handed over when complete, so a throw while formatting a cell leaves no part
        // of it in the pending buffer.
        m_pending.write(m_rowText);
    });
}

// Appends to `m_rowText` and needs `m_rowDigits` set for the current row. A cell with a style but
// no value becomes an empty element such as `<c r="B3" s="4"/>`.
void XLSXStreamingWriter::writeCell(std::int64_t column, const Cell &cell) {
    const CellValue *value = cell.value();
    if (!value && !cell.hasCustomStyle())
        return;
    std::string &out = m_rowText;
    out += "<c r=\"";
    detail::ColumnLetters::shared().append(out, column);
    out.append(m_rowDigits, m_rowDigitCount);
    out += '"';
    // The id is written into the sheet at once, while the style table is written by `finish`, so
    // ids handed out here must keep their meaning until then. Id 0 is left out because it is the
    // format's default for `s`.
    const std::int64_t style = m_styles.sharedXfID(cell.styleRef());
    if (style != 0) {
        out += " s=\"";
        detail::appendInteger(out, style);
        out += '"';
    }
    if (!value) {
        out += "/>";
        return;
    }
    // For a formula the type attribute describes the cached result, not the expression: a cached
    // boolean gives `t="b"`. Without a cached result there is neither a type nor a value element.
    // The format wants `f` ahead of the value.
    if (value->kind() == Kind::formula) {
        const CellValue *cached = value->cachedValue();
        if (cached)
            out += typeAttribute(*cached);
        out += "><f>";
        XML::appendEscaped(out,
                           value->formulaExpression()->storedText(zedaridev::SheetFormat::xlsx));
        out += "</f>";
        if (cached)
            cellValueXML(out, *cached, m_epoch);
    } else {
        out += typeAttribute(*value);
        out += '>';
        cellValueXML(out, *value, m_epoch);
    }
    out += "</c>";
}

// The empty result leaves the format's default type, a number, which suits the serial numbers
// written for dates. The views point at string literals and stay valid.
std::string_view XLSXStreamingWriter::typeAttribute(const CellValue &value) noexcept {
    switch (value.kind()) {
    case Kind::text:
    case Kind::richText:
        return " t=\"inlineStr\"";
    case Kind::boolean:
        return " t=\"b\"";
    case Kind::error:
        return " t=\"e\"";
    default:
        return {};
    }
}

// Must agree with `typeAttribute`: the kinds marked `inlineStr` there are the ones written as `is`
// here, and the remaining kinds with a value go into `v`. A kind moved in one switch has to move
// in the other.
void XLSXStreamingWriter::cellValueXML(std::string &out, const CellValue &value,
                                       zedaridev::DateEpoch epoch) {
    switch (value.kind()) {
    case Kind::text:
        out += "<is><t";
        out += preserveSpaceAttribute(value.textView());
        out += '>';
        XML::appendEscapedKeepingControls(out, value.textView());
        out += "</t></is>";
        return;
    case Kind::richText:
        out += "<is>";
        for (const zedaridev::TextRun &run : value.runs())
            runXML(out, run);
        out += "</is>";
        return;
    case Kind::formula:
        return;
    default:
        break;
    }
    out += "<v>";
    detail::appendScalarValue(out, value, epoch);
    out += "</v>";
}

// The format wants the run's properties before its text. A run without a font gets no `rPr` and
// takes the cell's formatting.
void XLSXStreamingWriter::runXML(std::string &out, const zedaridev::TextRun &run) {
    out += "<r>";
    if (run.font)
        out += fontElementXML(*run.font, "rPr", "rFont");
    out += "<t";
    out += preserveSpaceAttribute(run.text);
    out += '>';
    XML::appendEscapedKeepingControls(out, run.text);
    out += "</t></r>";
}

std::string_view XLSXStreamingWriter::preserveSpaceAttribute(std::string_view text) noexcept {
    return needsSpacePreserve(text) ? std::string_view(" xml:space=\"preserve\"")
                                    : std::string_view();
}

// A cancelled writer returns quietly even if it had failed before, since that test comes first; a
// failed one that was not cancelled throws.
void XLSXStreamingWriter::finish() {
    if (m_closed || m_cancelled)
        return;
    if (m_failed)
        throw SheetError::invalidWorkbook(failedRefusal);
    guarded([&] {
        if (m_open)
            closeWorksheet();
        writeManifestAndParts();
        m_zip->finish();
    });
    // Reached when every part was written. After a throw above, the writer is failed but not
    // closed, so `cancel` or the destructor still abandons the output.
    m_closed = true;
}

// Runs after the last worksheet has ended, when the sheet list and the styles are complete.
void XLSXStreamingWriter::writeManifestAndParts() {
    ManifestPlan plan;
    plan.macroEnabled = m_macroEnabled;
    const std::size_t count = m_sheets.size();
    for (std::size_t i = 0; i < count; ++i)
        plan.sheets.push_back(
            {{m_sheets[i].path, relationshipId(i + 1), static_cast<std::int64_t>(i + 1)},
             std::nullopt,
             std::nullopt});
    // Styles and theme take the numbers after the sheets: with two sheets these are `rId1` and
    // `rId2`, styles get `rId3` and the theme `rId4`.
    plan.stylesRelationshipId = relationshipId(count + 1);
    plan.themeRelationshipId = relationshipId(count + 2);

    std::string workbook(namespaces::xmlDeclaration);
    workbook += "<workbook xmlns=\"";
    workbook += namespaces::spreadsheetMain;
    workbook += "\" xmlns:r=\"";
    workbook += namespaces::officeRelationships;
    workbook += "\">";
    workbook += workbookPrXML({}, m_epoch, std::nullopt);
    workbook += "<bookViews><workbookView activeTab=\"0\"/></bookViews><sheets>";
    // The ids must match those put in `plan` above, since the workbook part finds its worksheets
    // through the relationships written from that plan.
    for (std::size_t i = 0; i < count; ++i) {
        workbook += "<sheet name=\"";
        XML::appendEscaped(workbook, m_sheets[i].name);
        workbook += "\" sheetId=\"";
        detail::appendInteger(workbook, static_cast<std::int64_t>(i + 1));
        workbook += "\" r:id=\"" + relationshipId(i + 1) + "\"/>";
    }
    // `fullCalcOnLoad` asks the application to calculate on opening, which gives formulas written
    // without a cached result their values.
    workbook += "</sheets><calcPr calcId=\"124519\" fullCalcOnLoad=\"1\"/></workbook>";

    // The package is built from nothing, so the part writers shared with other packages get an
    // empty set of kept parts.
    const KeptParts noKeptParts;
    const auto add = [&](std::string_view path, std::string_view text) {
        m_zip->addEntry(path, entryBytes(text));
    };
    add("[Content_Types].xml", contentTypesXML(plan, noKeptParts, {}));
    add("_rels/.rels", packageRelationshipsXML({}, noKeptParts, /*hasCustomProperties=*/false));
    add("docProps/core.xml", part(corePropertiesXML(zedaridev::DocumentProperties())));
    add("docProps/app.xml", applicationPropertiesXML());
    add("xl/workbook.xml", workbook);
    add("xl/_rels/workbook.xml.rels", workbookRelationshipsXML(plan, noKeptParts, {}));
    add("xl/theme/theme1.xml", part(defaultThemePartXML()));
    // The style table can be written here and no earlier, as each row may have brought new styles.
    add("xl/styles.xml", part(m_styles.stylesXML()));
}

// `m_failed` is not tested, so a failed writer can still be cancelled. `m_zip` is null when the
// first sheet name was refused or the output could not be opened.
void XLSXStreamingWriter::cancel() noexcept {
    if (m_closed || m_cancelled)
        return;
    m_cancelled = true;
    if (m_zip)
        m_zip->abandon();
}

} // namespace dovevadaz
