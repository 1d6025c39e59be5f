/*
 * Builds one large worksheet XML text in memory, row by row, and hands every caller a reference to
 * the same string. The static local is filled on the first call, which takes the whole cost of the
 * build; calls from other threads wait until it is done, and the text then stays in memory until
 * the program ends.
 */
#pragma once

#include <charconv>
#include <random>
#include <string>

namespace zedaridev::testsupport {

/// Shape of the generated worksheet: 50,000 rows of 20 cells.
inline constexpr int generatedRowCount = 50000;
inline constexpr int generatedColumnCount = 20;

/// The worksheet part of a 1,000,000-cell sheet (about 40 MB): numbers, shared strings, a few
/// styled and formula cells, as a desktop application writes them. Built once from a fixed
/// seed; tests and benchmarks share it.
inline const std::string &generatedWorksheetXML() {
    static const std::string xml = [] {
        const auto columnName = [](int column) {
            std::string name;
            // Column letters have no zero digit, hence the "- 1" in both places: 26 gives "Z" and
            // stops, 27 gives "A", then (27 - 1) / 26 = 1 gives another "A", so "AA".
            for (int c = column; c > 0; c = (c - 1) / 26)
                name.insert(name.begin(), static_cast<char>('A' + (c - 1) % 26));
            return name;
        };
        // The engine's sequence is fixed by the C++ standard but the distribution's is not, so the
        // plain numbers may differ between standard libraries.
        std::mt19937_64 random(1234);
        std::uniform_real_distribution<double> values(-1e6, 1e6);
        std::string out;
        out.reserve(48u << 20);
        // The ranges "A1:T50000" and "1:20" are written out, so a change to either constant must
        // be made there too.
        out += "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
               "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
               "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
               "<dimension ref=\"A1:T50000\"/><sheetData>";
        std::string columns[generatedColumnCount + 1];
        for (int c = 1; c <= generatedColumnCount; ++c)
            columns[c] = columnName(c);
        char number[32];
        for (int row = 1; row <= generatedRowCount; ++row) {
            const std::string rowText = std::to_string(row);
            out += "<row r=\"" + rowText + "\" spans=\"1:20\">";
            for (int c = 1; c <= generatedColumnCount; ++c) {
                out += "<c r=\"" + columns[c] + rowText + "\"";
                // Of ten kinds, 0 to 2 are shared strings, 3 is a styled formula and 4 to 9 are
                // plain numbers.
                const auto kind = random() % 10;
                if (kind < 3) {
                    out += " t=\"s\"><v>" + std::to_string(random() % 5000) + "</v></c>";
                } else if (kind == 3) {
                    // The formula points at the cell below, and its stored result is random, not
                    // computed.
                    out += " s=\"2\"><f>" + columns[c] + std::to_string(row + 1) + "*2</f><v>";
                    out += std::to_string(random() % 100000) + "</v></c>";
                } else {
                    const auto written =
                        std::to_chars(number, number + sizeof number, values(random));
                    out += "><v>";
                    out.append(number, written.ptr);
                    out += "</v></c>";
                }
            }
            out += "</row>";
        }
        out += "</sheetData><pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" "
               "bottom=\"0.75\" header=\"0.3\" footer=\"0.3\"/></worksheet>";
        return out;
    }();
    return xml;
}

} // namespace zedaridev::testsupport
