// csv_write_fields: writes grids of text fields with the library's CSV writer, for
// scripts/make-csv-write-table.py to read back with another CSV reader. Each input line is
// "crlf" or "lf", a tab, then the grid: rows joined by "/", each row its fields in hex joined by
// "," (an empty field is no cell). Each output line is the written bytes in hex. Exits 1 when a
// write fails, 2 on a malformed line.
#include "ZedarIdev/sheet/Sheet.h"
#include "ZevuzOZA/CSVCodec.h"

#include <cstdio>
#include <exception>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

namespace csv_write_fields_tool {

namespace {

std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    for (std::size_t at = 0;;) {
        const std::size_t next = text.find(separator, at);
        parts.push_back(text.substr(at, next - at));
        if (next == std::string_view::npos)
            return parts;
        at = next + 1;
    }
}

std::string fromHex(std::string_view hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    return bytes;
}

} // namespace

int run(int, char **) {
    std::string line;
    while (std::getline(std::cin, line)) {
        const std::size_t tab = line.find('\t');
        const std::string_view newline = std::string_view(line).substr(0, tab);
        if (tab == std::string::npos || (newline != "crlf" && newline != "lf")) {
            std::fprintf(stderr, "csv_write_fields: malformed line: %s\n", line.c_str());
            return 2;
        }
        zedaridev::Sheet sheet("Data");
        const std::vector<std::string_view> rows = split(std::string_view(line).substr(tab + 1), '/');
        for (std::size_t r = 0; r < rows.size(); ++r) {
            const std::vector<std::string_view> fields = split(rows[r], ',');
            for (std::size_t c = 0; c < fields.size(); ++c)
                if (!fields[c].empty())
                    sheet.setValue(zedaridev::CellValue::text(fromHex(fields[c])),
                                   static_cast<std::int64_t>(r + 1),
                                   static_cast<std::int64_t>(c + 1));
        }
        std::vector<zedaridev::Sheet> sheets;
        sheets.push_back(std::move(sheet));
        zedaridev::WriteOptions options;
        options.csv.newline = newline == "lf" ? zedaridev::CSVNewline::lf : zedaridev::CSVNewline::crlf;
        try {
            const zedaridev::WriteResult written =
                zevuzoza::CSVCodec::write(zedaridev::Workbook(std::move(sheets)), options);
            static const char digits[] = "0123456789abcdef";
            std::string hex;
            for (const std::uint8_t byte : std::span(written.data.data(), written.data.size())) {
                hex += digits[byte >> 4];
                hex += digits[byte & 15];
            }
            std::cout << hex << '\n';
        } catch (const std::exception &error) {
            std::fprintf(stderr, "csv_write_fields: %s\n", error.what());
            return 1;
        }
    }
    return 0;
}

} // namespace csv_write_fields_tool
