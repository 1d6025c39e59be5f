// xlsx_read: reads an XLSX or XLSM file through the library's read entry, for comparing the
// reader with other software on the same files.
//
//   xlsx_read FILE          prints "sheets=S cells=C formulas=F seconds=T": the sheets read, the
//                           stored cells of all their tables, the formula cells among them and
//                           the wall time of the read (file included).
//   xlsx_read --dump FILE   prints the workbook as JSON lines instead: per sheet, in order, one
//                           object for the sheet, then one per stored cell of its primary table in
//                           row order.
//   xlsx_read --describe FILE
//                           prints the workbook's canonical description instead (the lines the
//                           structural-edit oracle compares: ExcelEngine/tests/support/
//                           WorkbookDescription.h).
//   xlsx_read --stream FILE prints the same line as the first form from the streaming reader
//                           instead: every row of every sheet pushed, empty rows included, without
//                           a workbook; cells are those the rows hold, formulas those with a
//                           formula text (a shared-formula dependant's rows hold only its value).
//
// Exits 0 after a read, 1 with the library's sentence on stderr when the read fails, 2 on a
// wrong command line.
#include "DovevADAZ/XLSXCodec.h"
#include "ExcelEngine/tests/support/WorkbookDescription.h"
#include "ZedarIdev/cells/CellRange.h"
#include "ZedarIdev/cells/CellRef.h"
#include "ZedarIdev/cells/Duration.h"
#include "ZedarIdev/cells/Table.h"
#include "ZedarIdev/codec/CodecSet.h"
#include "ZedarIdev/formula/FormulaExpr.h"
#include "ZedarIdev/sheet/SheetState.h"
#include "ZedarIdev/streaming/StreamingReader.h"

#include <chrono>
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "bench/support/SecondsText.h"

namespace xlsx_read_tool {

namespace {

void appendJSONString(std::string &out, std::string_view text) {
    out += '"';
    for (const char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                static constexpr char hex[] = "0123456789abcdef";
                out += "\\u00";
                out += hex[(c >> 4) & 0xf];
                out += hex[c & 0xf];
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

/// `"t": kind, "v": value` of a value (a formula's cached value; "z" for none).
void appendValue(std::string &out, const zedaridev::CellValue *value) {
    using Kind = zedaridev::CellValue::Kind;
    if (value && value->kind() == Kind::formula)
        value = value->cachedValue();
    if (!value) {
        out += R"("t": "z", "v": null)";
        return;
    }
    switch (value->kind()) {
    case Kind::integer:
        out += R"("t": "n", "v": )";
        out += std::to_string(*value->integerValue());
        return;
    case Kind::number:
        // A decimal's plain text is always a JSON number; it holds no infinity or NaN.
        out += R"("t": "n", "v": )";
        value->decimalValue()->appendText(out);
        return;
    case Kind::boolean:
        out += *value->boolValue() ? R"("t": "b", "v": true)" : R"("t": "b", "v": false)";
        return;
    case Kind::error:
        out += R"("t": "e", "v": )";
        appendJSONString(out, value->textView());
        return;
    case Kind::text:
    case Kind::richText:
        out += R"("t": "s", "v": )";
        appendJSONString(out, value->plainText().value_or(""));
        return;
    case Kind::date:
    case Kind::time:
        out += R"("t": "d", "v": )";
        appendJSONString(out, value->iso8601Text().value_or(""));
        return;
    case Kind::duration: {
        const zedaridev::Duration duration = *value->durationValue();
        std::string text = "PT" + std::to_string(duration.seconds());
        const std::int64_t milliseconds = duration.attoseconds() / 1'000'000'000'000'000;
        if (milliseconds != 0) {
            char digits[4] = {static_cast<char>('0' + milliseconds / 100),
                              static_cast<char>('0' + milliseconds / 10 % 10),
                              static_cast<char>('0' + milliseconds % 10), 0};
            text += '.';
            text += digits;
        }
        text += 'S';
        out += R"("t": "d", "v": )";
        appendJSONString(out, text);
        return;
    }
    case Kind::formula:
        break;
    }
    out += R"("t": "z", "v": null)";
}

void dump(const zedaridev::Workbook &workbook) {
    std::string line;
    for (const zedaridev::Sheet &sheet : workbook.sheets) {
        line = "{\"sheet\": ";
        appendJSONString(line, sheet.name);
        line += ", \"state\": ";
        appendJSONString(line, zedaridev::toString(sheet.state));
        line += ", \"merges\": [";
        const zedaridev::Table &table = sheet.primaryTable();
        bool first = true;
        for (const zedaridev::CellRange &range : table.merges()) {
            if (!first)
                line += ", ";
            first = false;
            appendJSONString(line, range.description());
        }
        line += "]}\n";
        std::fputs(line.c_str(), stdout);
        table.forEachStoredCell([&](std::int64_t row, std::int64_t column,
                                    const zedaridev::Cell &cell) {
            line = "{\"sheet\": ";
            appendJSONString(line, sheet.name);
            line += ", \"ref\": ";
            appendJSONString(line, zedaridev::CellRef(row, column).description());
            line += ", ";
            const zedaridev::CellValue *value = cell.value();
            appendValue(line, value);
            if (value && value->formulaExpression()) {
                line += ", \"f\": ";
                appendJSONString(line,
                                 value->formulaExpression()->text(zedaridev::SheetFormat::xlsx));
            }
            line += "}\n";
            std::fputs(line.c_str(), stdout);
        });
    }
}

void printLine(std::size_t sheets, std::size_t cells, std::size_t formulas, double seconds) {
    std::printf("sheets=%zu cells=%zu formulas=%zu seconds=%s\n", sheets, cells, formulas,
                benchsupport::secondsText(seconds).c_str());
}

/// Pushes every row of every sheet through the codecs' streaming reader and prints the line.
void stream(const zedaridev::CodecSet &codecs, const char *file) {
    const auto start = std::chrono::steady_clock::now();
    const zedaridev::StreamingReader reader = codecs.streamingReader(file);
    zedaridev::StreamingReadOptions options;
    options.includesEmptyRows = true;
    const std::vector<std::string> names = reader.sheetNames();
    std::size_t cells = 0;
    std::size_t formulas = 0;
    for (const std::string &name : names)
        reader.forEachRow(name, 0, options, [&](const zedaridev::StreamedRow &row) {
            cells += row.cells.size();
            for (const zedaridev::StreamedCell &cell : row.cells)
                if (cell.value && cell.value->formulaExpression())
                    ++formulas;
        });
    printLine(names.size(), cells, formulas,
              std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
}

} // namespace

int run(int argc, char **argv) {
    bool dumping = false;
    bool describing = false;
    bool streaming = false;
    const char *file = nullptr;
    if (argc == 2) {
        file = argv[1];
    } else if (argc == 3 && std::string_view(argv[1]) == "--dump") {
        dumping = true;
        file = argv[2];
    } else if (argc == 3 && std::string_view(argv[1]) == "--describe") {
        describing = true;
        file = argv[2];
    } else if (argc == 3 && std::string_view(argv[1]) == "--stream") {
        streaming = true;
        file = argv[2];
    } else {
        std::fputs("usage: xlsx_read [--dump | --describe | --stream] FILE\n", stderr);
        return 2;
    }

    const zedaridev::CodecSet codecs{dovevadaz::xlsxCodec(), dovevadaz::xlsmCodec()};
    try {
        if (streaming) {
            stream(codecs, file);
            return 0;
        }
        const auto start = std::chrono::steady_clock::now();
        const zedaridev::ReadResult result = codecs.readFile(file);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (dumping) {
            dump(result.workbook);
            return 0;
        }
        if (describing) {
            using excelengine::testsupport::WorkbookDescription;
            std::fputs(
                WorkbookDescription::text(WorkbookDescription::describe(result.workbook)).c_str(),
                stdout);
            return 0;
        }
        std::size_t cells = 0;
        std::size_t formulas = 0;
        for (const zedaridev::Sheet &sheet : result.workbook.sheets)
            for (const zedaridev::Table &table : *sheet.tables) {
                cells += table.storedCellCount();
                formulas += table.storedFormulaCount();
            }
        printLine(result.workbook.sheets.size(), cells, formulas, seconds);
        return 0;
    } catch (const std::exception &error) {
        std::fputs(error.what(), stderr);
        std::fputc('\n', stderr);
        return 1;
    }
}

} // namespace xlsx_read_tool
