/*
 * Writes rows as delimited text to a file, one appendRow call at a time. Each row is rendered and
 * quoted into m_line as UTF-8, converted to the target encoding and added to m_pending, which goes
 * to the file handle when it reaches the flush threshold. finish writes the remainder and closes
 * the file; cancel, or destruction without finish, drops what is pending. After either finish or
 * cancel, further rows are refused.
 */
#include "ZevuzOZA/CSVStreamingWriter.h"

#include "ZedarIdev/codec/SheetError.h"
#include "ZevuzOZA/detail/IcuText.h"

namespace zevuzoza {

using zedaridev::SheetError;

namespace {

constexpr std::string_view writtenSheetName = "Sheet1";

std::span<const std::uint8_t> bytesOf(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t *>(text.data()), text.size()};
}

} // namespace

CSVStreamingWriter::CSVStreamingWriter(const std::filesystem::path &location,
                                       zedaridev::CSVWriteOptions options)
    : m_handle(location)
    , m_renderer(options)
    , m_quoter(options.dialect.delimiter, options.dialect.quote) {
    // The mark waits in the same buffer as the rows, so a file finished without rows still gets
    // it.
    if (options.includesBOM)
        m_pending += CSVCodec::byteOrderMark(options.encoding);
}

CSVStreamingWriter::CSVStreamingWriter(const zedaridev::AtomicFileTarget &target,
                                       zedaridev::CSVWriteOptions options)
    : m_handle(target)
    , m_renderer(options)
    , m_quoter(options.dialect.delimiter, options.dialect.quote) {
    if (options.includesBOM)
        m_pending += CSVCodec::byteOrderMark(options.encoding);
}

CSVStreamingWriter::~CSVStreamingWriter() {
    m_handle.closeQuietly();
}

void CSVStreamingWriter::beginSheet(const std::string &name) {
    throw SheetError::unsupportedFeature("delimited text holds one sheet; a second sheet (" + name
                                         + ") has nowhere to go");
}

void CSVStreamingWriter::appendRow(std::span<const zedaridev::Cell> cells) {
    if (m_closed || m_cancelled)
        throw SheetError::invalidWorkbook("this writer is finished; rows cannot be added to it");
    const zedaridev::CSVWriteOptions &options = m_renderer.options();
    // Warnings of a row that fails to encode are not kept: the row is not written.
    std::vector<zedaridev::ConversionWarning> rowWarnings;
    m_line.clear();
    std::string field;
    for (std::size_t j = 0; j < cells.size(); ++j) {
        // The delimiter goes in before the check for a value, so empty cells keep their place: a,
        // nothing, b gives "a,,b" with a comma.
        if (j > 0)
            m_line += m_quoter.delimiter();
        const zedaridev::CellValue *value = cells[j].value();
        if (!value)
            continue;
        field.clear();
        const auto column = static_cast<std::int64_t>(j + 1);
        m_renderer.appendRendered(field, *value, m_row, column, writtenSheetName, rowWarnings);
        // The flag marks a lone first cell such as "sep=;". Read back as the first line of a file,
        // that text would be taken as a delimiter setting and not as data.
        m_quoter.append(m_line, field,
                        m_row == 1 && cells.size() == 1 && CSVCodec::looksLikeSeparatorLine(field));
    }
    m_line += zedaridev::toString(options.newline);

    const detail::UnicodeForm form = detail::unicodeForm(options.encoding.name);
    if (form == detail::UnicodeForm::utf8) {
        m_pending += m_line;
    } else if (form != detail::UnicodeForm::other) {
        // UTF-16 without a byte order is written big-endian after one mark, as a whole-text
        // encoder writes it; a mark per row would put U+FEFF into the text.
        if (form == detail::UnicodeForm::utf16 && !m_wroteText)
            m_pending += "\xFE\xFF";
        detail::appendUTF16(m_pending, m_line, form != detail::UnicodeForm::utf16LittleEndian);
    } else {
        // Strict encoding is tried first, so the replacing form, and the warning that goes with
        // it, is used just for rows that need it. Without the lossy option the row is refused;
        // m_pending, m_row and m_warnings are then still as they were.
        std::optional<std::string> encoded =
            detail::encodeText(m_line, options.encoding.name, /*replacing=*/false);
        if (!encoded) {
            const std::string displayed = CSVCodec::displayName(options.encoding);
            if (options.lossy)
                encoded = detail::encodeText(m_line, options.encoding.name, /*replacing=*/true);
            if (!encoded)
                throw SheetError::unsupportedFeature("text in row " + std::to_string(m_row)
                                                     + " cannot be represented in " + displayed);
            zedaridev::ConversionWarning warning;
            warning.kind = zedaridev::ConversionWarning::Kind::degraded;
            warning.subject = zedaridev::ConversionWarning::Subject::other;
            warning.sheet = std::string(writtenSheetName);
            // The line is encoded as a whole, so the cell at fault is not known; the warning
            // points to column 1 and there is one per row.
            warning.location = zedaridev::CellRef(m_row, 1);
            warning.message =
                "text cannot be represented in " + displayed + "; unencodable characters replaced";
            rowWarnings.push_back(std::move(warning));
        }
        m_pending += *encoded;
    }
    m_wroteText = true;
    m_warnings.insert(m_warnings.end(), std::make_move_iterator(rowWarnings.begin()),
                      std::make_move_iterator(rowWarnings.end()));
    ++m_row;
    // The check comes after a complete row, so a row is not split between writes and the buffer
    // can exceed the threshold by part of a row.
    if (m_pending.size() >= flushThreshold) {
        m_handle.write(bytesOf(m_pending));
        m_pending.clear();
    }
}

void CSVStreamingWriter::finish() {
    if (m_closed || m_cancelled)
        return;
    if (!m_pending.empty()) {
        m_handle.write(bytesOf(m_pending));
        m_pending.clear();
    }
    m_handle.close();
    // Set after the write and the close have succeeded. If either throws, the writer does not
    // count as finished and cancel still takes effect.
    m_closed = true;
}

// Does nothing after a successful finish, so a cleanup path may call it without regard to the
// outcome.
void CSVStreamingWriter::cancel() noexcept {
    if (m_closed || m_cancelled)
        return;
    m_cancelled = true;
    m_pending.clear();
    m_handle.closeQuietly();
}

} // namespace zevuzoza
