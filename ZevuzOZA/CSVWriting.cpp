/*
 * Renders one sheet of a workbook as delimited text and encodes it. `writeWorkbook` picks the
 * sheet, records what the format cannot hold, then walks the stored cells: `FieldRenderer` turns
 * each value into text, the quoter adds it to the growing output, and `encodeText` converts the
 * whole at the end. Warnings from these steps gather in one list that goes into the result.
 * `inspect` stands apart and summarises a file from its raw bytes.
 */
#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/sheet/Sheet.h"
#include "ZedarIdev/styles/NumberFormat.h"
#include "ZevuzOZA/CSVCodec.h"
#include "ZevuzOZA/detail/FieldQuoter.h"
#include "ZevuzOZA/detail/IcuText.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace zevuzoza {

using zedaridev::CellValue;
using zedaridev::ConversionWarning;
using zedaridev::SheetError;

namespace {

ConversionWarning cellWarning(std::string_view sheet, std::int64_t row, std::int64_t column,
                              std::string message) {
    ConversionWarning warning;
    warning.kind = ConversionWarning::Kind::degraded;
    warning.subject = ConversionWarning::Subject::other;
    warning.sheet = std::string(sheet);
    warning.location = zedaridev::CellRef(row, column);
    warning.message = std::move(message);
    return warning;
}

// Pass no sheet name when the loss concerns the workbook as a whole.
ConversionWarning droppedWarning(ConversionWarning::Subject subject,
                                 std::optional<std::string> sheet, std::string message) {
    ConversionWarning warning;
    warning.kind = ConversionWarning::Kind::dropped;
    warning.subject = subject;
    warning.sheet = std::move(sheet);
    warning.message = std::move(message);
    return warning;
}

// True when some cell of the table carries formatting or a formula that delimited text loses.
// A date, time or duration under a date format is not a loss: its text shows the same date.
bool losesFormatting(const zedaridev::Table &table) {
    if (table.storedFormulaCount() > 0)
        return true;
    const zedaridev::CellStyle &standard = zedaridev::CellStyle::defaultStyle();
    const void *plainStyle = nullptr; // a style object already found to differ only in its format
    bool found = false;
    // The callback has no way to stop the walk, so once `found` is set the remaining cells return
    // at once.
    table.forEachStoredCell([&](std::int64_t, std::int64_t, const zedaridev::Cell &cell) {
        if (found || !cell.styleRef())
            return;
        const zedaridev::CellStyle &style = cell.style();
        // Compares addresses first: a run of cells sharing one style object pays for the copy and
        // the full comparison once.
        if (cell.styleRef().get() != plainStyle) {
            // The number format is neutralised in a copy so that any other difference, such as a
            // font, shows by itself. Whether the format matters depends on the cell's value and is
            // judged below.
            zedaridev::CellStyle withoutFormat = style;
            withoutFormat.numberFormat = standard.numberFormat;
            if (withoutFormat != standard) {
                found = true;
                return;
            }
            plainStyle = cell.styleRef().get();
        }
        if (style.numberFormat == standard.numberFormat)
            return;
        // A number under a custom format counts as a loss, and so does a cell with such a format
        // but no value.
        const CellValue *value = cell.value();
        if (!(value && value->isTemporal()
              && zedaridev::NumberFormat::isDateFormat(style.numberFormat)))
            found = true;
    });
    return found;
}

} // namespace

// ---- FieldRenderer ----

CSVCodec::FieldRenderer::FieldRenderer(const zedaridev::CSVWriteOptions &options)
    : m_options(options) {
    // Without a pattern the formatter stays null and dates are written in ISO 8601 form.
    if (options.dateFormat)
        m_dateFormatter = std::make_unique<detail::DateFormatter>(*options.dateFormat);
}

// Defaulted here, where `detail::DateFormatter` is a complete type, as destroying the owned
// formatter requires.
CSVCodec::FieldRenderer::FieldRenderer(FieldRenderer &&) noexcept = default;
CSVCodec::FieldRenderer &CSVCodec::FieldRenderer::operator=(FieldRenderer &&) noexcept = default;
CSVCodec::FieldRenderer::~FieldRenderer() = default;

std::string CSVCodec::FieldRenderer::render(const CellValue &value, std::int64_t row,
                                            std::int64_t column, std::string_view sheet,
                                            std::vector<ConversionWarning> &warnings) const {
    std::string text;
    appendRendered(text, value, row, column, sheet, warnings);
    return text;
}

// Appends to `out` without clearing it, which lets `writeWorkbook` reuse one buffer for all cells.
// The sheet, row and column serve only to locate a warning.
void CSVCodec::FieldRenderer::appendRendered(std::string &out, const CellValue &value,
                                             std::int64_t row, std::int64_t column,
                                             std::string_view sheet,
                                             std::vector<ConversionWarning> &warnings) const {
    const CellValue *shown = &value;
    // A formula shows its cached result (a cached formula, should one occur, the same way).
    while (shown->kind() == CellValue::Kind::formula) {
        const CellValue *cached = shown->cachedValue();
        if (!cached) {
            warnings.push_back(
                cellWarning(sheet, row, column, "formula without a cached value written as text"));
            out += shown->displayText();
            return;
        }
        shown = cached;
    }
    switch (shown->kind()) {
    case CellValue::Kind::text:
    case CellValue::Kind::error:
        out += shown->textView();
        return;
    case CellValue::Kind::integer: {
        // The longest 64-bit integer, -9223372036854775808, takes 20 characters, so the conversion
        // cannot run out of room and its error code is not checked.
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, *shown->integerValue()).ptr;
        out.append(digits, end);
        return;
    }
    case CellValue::Kind::number:
        shown->decimalValue()->appendText(out);
        return;
    case CellValue::Kind::boolean:
        out += *shown->boolValue() ? "TRUE" : "FALSE";
        return;
    case CellValue::Kind::date: {
        const zedaridev::CivilDateTime date = *shown->dateTimeValue();
        if (m_dateFormatter) {
            // A formatter that yields nothing is not an error: the date falls through to the ISO
            // form below.
            if (const std::optional<std::string> text = m_dateFormatter->format(date)) {
                out += *text;
                return;
            }
        }
        // Midnight is taken to mean a date without a time, so only the date part is written; a
        // time of 09:30 keeps both parts.
        out += date.isMidnight() ? date.date.iso8601Text() : date.iso8601Text();
        return;
    }
    case CellValue::Kind::time:
        out += shown->timeValue()->iso8601Text();
        return;
    case CellValue::Kind::duration:
        out += shown->displayText();
        return;
    case CellValue::Kind::richText:
        out += *shown->plainText();
        return;
    // The loop above has already unwrapped formulas, so no value arrives here as one.
    case CellValue::Kind::formula:
        break;
    }
}

// ---- Quoting and encoding ----

std::string CSVCodec::quoteField(std::string_view field, char32_t delimiter, char32_t quote) {
    std::string out;
    detail::FieldQuoter(delimiter, quote).append(out, field);
    return out;
}

// The cheap tests run before the parse. Eight bytes leave four after "sep=", the longest a single
// UTF-8 character can be.
bool CSVCodec::looksLikeSeparatorLine(std::string_view field) {
    return field.starts_with("sep=") && field.size() <= 8 && separatorLine(field).has_value();
}

std::string_view CSVCodec::byteOrderMark(const zedaridev::TextEncoding &encoding) {
    switch (detail::unicodeForm(encoding.name)) {
    case detail::UnicodeForm::utf8:
        return "\xEF\xBB\xBF";
    case detail::UnicodeForm::utf16BigEndian:
        return "\xFE\xFF";
    case detail::UnicodeForm::utf16LittleEndian:
        return "\xFF\xFE";
    // Plain UTF-16 has no entry because `encodeText` writes its mark itself; other encodings have
    // no mark.
    case detail::UnicodeForm::utf16:
    case detail::UnicodeForm::other:
        break;
    }
    return {};
}

// Takes the text by value so that UTF-8 without a mark can be returned without a copy. `fields`
// serves only to name the cells at fault when an encoding cannot hold the text. Strict mode then
// throws; lossy mode warns for each such cell and substitutes characters.
std::string CSVCodec::encodeText(std::string text, std::span<const WrittenField> fields,
                                 std::string_view sheet, const zedaridev::CSVWriteOptions &options,
                                 std::vector<ConversionWarning> &warnings) {
    const std::string &name = options.encoding.name;
    const std::string_view mark = options.includesBOM ? byteOrderMark(options.encoding) : "";
    std::string bytes;
    switch (detail::unicodeForm(name)) {
    case detail::UnicodeForm::utf8:
        // The model holds valid UTF-8 only, so the text is its own encoding.
        if (mark.empty())
            return text;
        bytes.reserve(mark.size() + text.size());
        bytes += mark;
        bytes += text;
        return bytes;
    case detail::UnicodeForm::utf16BigEndian:
    case detail::UnicodeForm::utf16LittleEndian:
        bytes += mark;
        detail::appendUTF16(bytes, text,
                            detail::unicodeForm(name) == detail::UnicodeForm::utf16BigEndian);
        return bytes;
    case detail::UnicodeForm::utf16:
        // No byte order given: big-endian behind its mark, which the encoding itself writes.
        if (!text.empty()) {
            // Written whatever `includesBOM` says, since the bytes would otherwise not tell their
            // order. Empty text yields no bytes at all, not even the mark.
            bytes += "\xFE\xFF";
            detail::appendUTF16(bytes, text, /*bigEndian=*/true);
        }
        return bytes;
    case detail::UnicodeForm::other:
        break;
    }
    // The whole text is tried first, so the slower search field by field is paid for only after a
    // failure.
    if (std::optional<std::string> strict = detail::encodeText(text, name, /*replacing=*/false))
        return std::move(*strict);
    // Find the cells to blame: each written field encoded on its own.
    std::vector<const WrittenField *> failing;
    // `failing` points into `fields`, whose storage must stay put until the warnings are written.
    for (const WrittenField &field : fields)
        if (!detail::encodeText(field.text, name, /*replacing=*/false))
            failing.push_back(&field);
    const std::string displayed = displayName(options.encoding);
    // The list can be empty, as when only the delimiter cannot be encoded: fields are tested
    // without their separators. The message then shows "?" instead of a cell.
    if (!options.lossy)
        throw SheetError::unsupportedFeature(
            "text at "
            + (failing.empty() ? std::string("?")
                               : zedaridev::CellRef(failing.front()->row, failing.front()->column)
                                     .description())
            + " cannot be represented in " + displayed);
    for (const WrittenField *field : failing)
        warnings.push_back(cellWarning(sheet, field->row, field->column,
                                       "text cannot be represented in " + displayed
                                           + "; unencodable characters replaced"));
    // Encodes the complete text again rather than joining the fields, so delimiters, quotes and
    // line ends go through the same conversion.
    std::optional<std::string> replaced = detail::encodeText(text, name, /*replacing=*/true);
    if (!replaced)
        throw SheetError::unsupportedFeature("text cannot be encoded in " + displayed);
    return std::move(*replaced);
}

// ---- The whole-sheet writer ----

zedaridev::WriteResult CSVCodec::write(const zedaridev::Workbook &workbook,
                                       const zedaridev::WriteOptions &options) {
    return writeWorkbook(workbook, options);
}

zedaridev::WriteResult CSVCodec::writeWorkbook(const zedaridev::Workbook &workbook,
                                               const zedaridev::WriteOptions &options) {
    const zedaridev::CSVWriteOptions &csv = options.csv;
    if (workbook.sheets.empty())
        throw SheetError::invalidWorkbook("workbook has no sheets");
    // Declared outside the branch because `sheet` may refer to its content until the function
    // ends.
    std::optional<zedaridev::Sheet> named;
    if (csv.sheet) {
        named = workbook.sheets.sheetNamed(*csv.sheet);
        if (!named)
            throw SheetError::invalidWorkbook("no sheet named " + *csv.sheet);
    }
    const zedaridev::Sheet &sheet = named ? *named : workbook.activeSheet();
    const zedaridev::Table &table = sheet.primaryTable();

    std::vector<ConversionWarning> warnings;
    using Subject = ConversionWarning::Subject;
    // Warns from the second sheet on: a workbook of three reports "2 other sheet(s)".
    if (const std::size_t sheets = workbook.sheets.size(); sheets >= 2)
        warnings.push_back(droppedWarning(Subject::sheets, std::nullopt,
                                          std::to_string(sheets - 1)
                                              + " other sheet(s) not written: CSV holds a "
                                                "single sheet"));
    if (const std::size_t tables = sheet.tables.read().size(); tables >= 2)
        warnings.push_back(droppedWarning(Subject::tables, sheet.name,
                                          std::to_string(tables - 1)
                                              + " other table(s) not written: CSV holds a single "
                                                "table (write .numbers to keep them)"));
    // The threshold is one here, not two as for sheets and tables, because no image is ever
    // written.
    if (const std::size_t images = sheet.images.read().size(); images >= 1)
        warnings.push_back(droppedWarning(Subject::objects, sheet.name,
                                          std::to_string(images)
                                              + " image(s) not written: CSV holds values only "
                                                "(write .xlsx to keep them)"));
    if (const std::size_t charts = sheet.charts.read().size(); charts >= 1)
        warnings.push_back(droppedWarning(Subject::objects, sheet.name,
                                          std::to_string(charts)
                                              + " chart(s) not written: CSV holds values only "
                                                "(write .xlsx to keep them)"));
    // One warning covers the whole table, and its kind is degraded rather than dropped because the
    // values themselves are still written.
    if (losesFormatting(table)) {
        ConversionWarning warning;
        warning.kind = ConversionWarning::Kind::degraded;
        warning.subject = Subject::formatting;
        warning.message = "formatting and formula structure are not kept in CSV";
        warnings.push_back(std::move(warning));
    }

    const FieldRenderer renderer(csv);
    const detail::FieldQuoter quoter(csv.dialect.delimiter, csv.dialect.quote);
    const std::string_view delimiter = quoter.delimiter();
    const std::string_view newline = zedaridev::toString(csv.newline);
    // Only encoders that can fail need the fields to blame.
    const bool remembersFields =
        detail::unicodeForm(csv.encoding.name) == detail::UnicodeForm::other;
    std::vector<WrittenField> fields;
    std::string text;
    // A table without a used range leaves the text empty, without even a line end.
    if (const std::optional<zedaridev::CellRange> used = table.usedRange()) {
        const std::int64_t maxRow = used->maxRow;
        const std::int64_t maxColumn = used->maxColumn;
        text.reserve(static_cast<std::size_t>(table.storedCellCount()) * 8);
        // Rows and columns from 1, so leading empty rows and columns stay in place.
        std::int64_t row = 1;
        std::int64_t column = 1;
        // Pads the row to full width before ending it. With `maxColumn` 4 and `column` 2 it adds
        // two delimiters, so each row has the same number of fields.
        const auto endRow = [&] {
            for (; column < maxColumn; ++column)
                text += delimiter;
            text += newline;
            ++row;
            column = 1;
        };
        std::string field;
        // Relies on cells arriving row by row and, within a row, by rising column, since the
        // output cannot go back. From row 1, column 1, a cell at row 3, column 2 first ends two
        // rows and then writes one delimiter.
        table.forEachStoredCell([&](std::int64_t r, std::int64_t c, const zedaridev::Cell &cell) {
            while (row < r)
                endRow();
            // `column` stays at the cell just written, so the delimiter after it comes from this
            // loop for the next cell or from `endRow`.
            for (; column < c; ++column)
                text += delimiter;
            const CellValue *value = cell.value();
            // A cell that has only a style still takes its place but leaves the field empty.
            if (!value)
                return;
            field.clear();
            renderer.appendRendered(field, *value, r, c, sheet.name, warnings);
            // In a one-column sheet the first field is the whole first line, so a value such as
            // "sep=;" could be read back as a separator line. With more columns a delimiter
            // follows it.
            quoter.append(text, field, r == 1 && maxColumn == 1 && looksLikeSeparatorLine(field));
            // Keeps the field as rendered, before quoting, so that `encodeText` tests the cell's
            // own characters.
            if (remembersFields)
                fields.push_back({r, c, field});
        });
        // The walk stops inside the last row it wrote to. This ends that row and any used rows
        // after it, so the last line has a line end too.
        while (row <= maxRow)
            endRow();
    }

    std::string bytes = encodeText(std::move(text), fields, sheet.name, csv, warnings);
    zedaridev::WriteResult result;
    // The string is placed in shared ownership before its address is taken. The buffer points into
    // it, and moving a short string afterwards could leave that pointer dangling.
    const auto owner = std::make_shared<const std::string>(std::move(bytes));
    result.data = zedaridev::ByteBuffer(
        owner, reinterpret_cast<const std::uint8_t *>(owner->data()), owner->size());
    // Must come before the warnings are moved into the result, because the suggestion is made from
    // them.
    result.suggestion =
        zedaridev::WriteResult::makeSuggestion(warnings, zedaridev::SheetFormat::csv, options);
    result.warnings = std::move(warnings);
    return result;
}

// ---- Inspection ----

zedaridev::WorkbookSummary CSVCodec::inspect(const zedaridev::ByteBuffer &bytes,
                                             const zedaridev::InspectOptions &) {
    const std::span<const std::uint8_t> data = bytes.span();
    // Counts line feeds in the raw bytes without decoding or parsing, so a line break inside a
    // quoted field counts too. An unfinished last line adds one: "a\nb" and "a\nb\n" both give 2,
    // and empty input gives 0.
    std::int64_t lines = std::count(data.begin(), data.end(), std::uint8_t{'\n'});
    if (!data.empty() && data.back() != '\n')
        ++lines;
    // Delimited text carries no sheet name, so a fixed one stands in.
    zedaridev::SheetSummary sheet = zedaridev::SheetSummary::named("Sheet1");
    sheet.rowCount = lines;
    zedaridev::WorkbookSummary summary;
    summary.format = zedaridev::SheetFormat::csv;
    summary.sheets.push_back(std::move(sheet));
    // Nothing is compressed, so the expanded size is the input size.
    summary.expandedBytes = static_cast<std::int64_t>(data.size());
    summary.partCount = 1;
    return summary;
}

} // namespace zevuzoza
