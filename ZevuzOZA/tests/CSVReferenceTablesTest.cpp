#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/codec/TextEncodingSniffer.h"
#include "ZedarIdev/sheet/Sheet.h"
#include "ZedarIdev/tests/support/TestData.h"
#include "ZevuzOZA/CSVCodec.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// The reader against tables that Python's csv module and UTF-8 decoder made
// (scripts/make-csv-tables.py), and against every delimited file of the shared corpus.

namespace zevuzoza {
namespace {

namespace testsupport = zedaridev::testsupport;

std::string fromHex(std::string_view hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    return bytes;
}

// "R2:61,62R0:" back into records.
std::vector<CSVCodec::Record> recordsFromTable(std::string_view encoded) {
    std::vector<CSVCodec::Record> records;
    while (!encoded.empty()) {
        const std::size_t colon = encoded.find(':');
        const std::size_t count = std::stoul(std::string(encoded.substr(1, colon - 1)));
        encoded.remove_prefix(colon + 1);
        const std::size_t next = encoded.find('R');
        std::string_view fields = encoded.substr(0, next);
        encoded = next == std::string_view::npos ? std::string_view() : encoded.substr(next);
        CSVCodec::Record record;
        for (std::size_t k = 0; k < count; ++k) {
            const std::size_t comma = fields.find(',');
            record.push_back(fromHex(fields.substr(0, comma)));
            fields =
                comma == std::string_view::npos ? std::string_view() : fields.substr(comma + 1);
        }
        records.push_back(std::move(record));
    }
    return records;
}

TEST(CSVCodecPythonTables, RecordsEqualPythonsCsvReader) {
    const auto rows = testsupport::readTable(testsupport::testdataPath("records-python.tsv"));
    ASSERT_EQ(rows.size(), 10000u);
    for (const auto &row : rows) {
        const std::string text = fromHex(row[0]);
        SCOPED_TRACE(::testing::PrintToString(text));
        EXPECT_EQ(CSVCodec::parseRecords(text, U',', U'"'),
                  recordsFromTable(row.size() > 1 ? row[1] : ""));
    }
}

TEST(CSVCodecPythonTables, UTF8RepairAndOffsetEqualPython) {
    const auto rows = testsupport::readTable(testsupport::testdataPath("utf8-python.tsv"));
    ASSERT_EQ(rows.size(), 5000u);
    for (const auto &row : rows) {
        ASSERT_EQ(row.size(), 3u);
        const std::string bytes = fromHex(row[0]);
        SCOPED_TRACE(row[0]);
        const std::span<const std::uint8_t> span(
            reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size());
        zedaridev::CSVReadOptions lossy;
        lossy.lossy = true;
        lossy.encoding = zedaridev::TextEncoding::utf8();
        EXPECT_EQ(CSVCodec::decodeText(span, lossy).text, fromHex(row[1]));
        const long offset = std::stol(row[2]);
        const std::optional<std::size_t> invalid =
            zedaridev::TextEncodingSniffer::firstInvalidUTF8Offset(span);
        EXPECT_EQ(invalid ? static_cast<long>(*invalid) : -1L, offset);
    }
}

TEST(CSVCodecCorpus, ReadsEveryDelimitedFile) {
    const std::filesystem::path corpus = testsupport::corpusPath();
    if (!std::filesystem::exists(corpus))
        GTEST_SKIP() << "no corpus at " << corpus;
    const auto rows = testsupport::readTable(testsupport::testdataPath("corpus-cells.tsv"));
    ASSERT_FALSE(rows.empty());
    std::size_t checked = 0;
    for (const auto &row : rows) {
        SCOPED_TRACE(row[0]);
        const std::filesystem::path path = corpus / row[0];
        const std::string bytes = testsupport::readFileBytes(path);
        zedaridev::ReadOptions options;
        options.csv.lossy = true;
        options.filename = path.filename().string();
        const auto [workbook, warnings] = CSVCodec::readWorkbook(
            {reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size()}, options);
        const zedaridev::Sheet &sheet = workbook.sheets[0];
        EXPECT_EQ(sheet.nextAppendRow() - 1, std::stoll(row[1]));
        EXPECT_EQ(static_cast<long long>(sheet.primaryTable().storedCellCount()),
                  std::stoll(row[2]));
        ++checked;
    }
    EXPECT_EQ(checked, rows.size());
}

} // namespace
} // namespace zevuzoza
