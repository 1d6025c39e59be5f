// xlsx_roundtrip [EDIT] IN OUT: opens an XLSX or XLSM file as an editable document, saves it
// without an edit into OUT and prints "open=T save=T identical=0|1": the wall times of the open
// (file read included) and of the save in seconds, and whether OUT holds exactly the bytes of IN.
// With an EDIT the document is first edited and "edit=T" is printed before "save":
//   --edit SHEET!A1=TEXT      TEXT entered into the cell as typed (the sheet named up to the
//                             first "!", the cell up to the next "=");
//   --insert-rows SHEET!INDEX:COUNT, --delete-rows ..., --insert-columns ...,
//   --delete-columns ...      COUNT rows or columns inserted before, or deleted from, the row
//                             or column INDEX (1-based numbers) of the sheet;
//   --insert-cells SHEET!RANGE:down|right
//                             cells inserted over the block;
//   --move-row SHEET!INDEX:+1|-1, --move-column ...
//                             the row (a number) or column (letters or a number) moved by one;
//   --move SHEET!RANGE=SHEET!CELL
//                             the block moved so that its top-left cell lands on the cell;
//   --move-rows SHEET!FIRST:LAST@TARGET, --move-columns ...
//                             the rows (numbers) or columns (letters or numbers) FIRST to LAST
//                             moved to sit before TARGET.
//
// Exits 0 after a round trip, 1 with the library's sentence on stderr when it fails, 2 on a
// wrong command line.
#include "ExcelEngine/document/ExcelDocument.h"
#include "ZedarIdev/cells/CellRange.h"
#include "ZedarIdev/sheet/Sheet.h"
#include "ZedarIdev/support/NumberText.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "bench/support/SecondsText.h"

namespace xlsx_roundtrip_tool {

namespace {

using Clock = std::chrono::steady_clock;

std::string secondsText(Clock::duration elapsed) {
    return benchsupport::secondsText(std::chrono::duration<double>(elapsed).count());
}

zedaridev::ByteBuffer readFile(const char *path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error(std::string("Cannot read ") + path + ".");
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    return zedaridev::ByteBuffer(std::move(bytes));
}

void writeFile(const char *path, const zedaridev::ByteBuffer &bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out.flush())
        throw std::runtime_error(std::string("Cannot write ") + path + ".");
}

// The parts of SHEET!A1=TEXT; false when it does not have that shape.
bool splitEdit(std::string_view edit, std::string &sheet, zedaridev::CellRef &cell,
               std::string &text) {
    const std::size_t bang = edit.find('!');
    const std::size_t equals = bang == std::string_view::npos ? bang : edit.find('=', bang);
    if (equals == std::string_view::npos)
        return false;
    const std::optional<zedaridev::CellRef> parsed =
        zedaridev::CellRef::parse(edit.substr(bang + 1, equals - bang - 1));
    if (!parsed)
        return false;
    sheet = std::string(edit.substr(0, bang));
    cell = *parsed;
    text = std::string(edit.substr(equals + 1));
    return true;
}

// The parts of SHEET!INDEX:COUNT with positive numbers; false when it does not have that shape.
bool splitAxisEdit(std::string_view edit, std::string &sheet, std::int64_t &index,
                   std::int64_t &count) {
    const std::size_t bang = edit.rfind('!');
    const std::size_t colon = bang == std::string_view::npos ? bang : edit.find(':', bang);
    if (colon == std::string_view::npos)
        return false;
    const auto number = [](std::string_view text, std::int64_t &into) {
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), into);
        return error == std::errc() && end == text.data() + text.size() && into > 0;
    };
    sheet = std::string(edit.substr(0, bang));
    return number(edit.substr(bang + 1, colon - bang - 1), index)
           && number(edit.substr(colon + 1), count);
}

constexpr std::string_view axisOptions[] = {"--insert-rows", "--delete-rows", "--insert-columns",
                                            "--delete-columns"};

// The sheet's position by name, as typed.
std::int64_t sheetPosition(const excelengine::ExcelDocument &document, std::string_view name) {
    for (std::size_t i = 0; i < document.workbook().sheets.size(); ++i)
        if (document.workbook().sheets[i].name == name)
            return static_cast<std::int64_t>(i);
    throw std::runtime_error("No sheet is named " + std::string(name) + ".");
}

// A row number, or for columns letters or a number.
std::optional<std::int64_t> axisIndex(std::string_view text, bool columns) {
    if (const std::optional<long long> number = zedaridev::parseInteger(text))
        return *number;
    if (columns)
        if (const std::optional<zedaridev::CellRef> cell =
                zedaridev::CellRef::parse(std::string(text) + "1"))
            return cell->column;
    return std::nullopt;
}

// Runs --move SHEET!RANGE=SHEET!CELL or --move-rows, --move-columns SHEET!FIRST:LAST@TARGET;
// false when the argument does not have that shape.
bool applyMove(excelengine::ExcelDocument &document, std::string_view option,
               std::string_view argument) {
    if (option == "--move") {
        const std::size_t equals = argument.rfind('=');
        const std::size_t from = argument.substr(0, equals).rfind('!');
        const std::size_t to = equals == std::string_view::npos ? equals : argument.rfind('!');
        if (from == std::string_view::npos || to == std::string_view::npos || to < equals)
            return false;
        const std::optional<zedaridev::CellRange> range =
            zedaridev::CellRange::parse(argument.substr(from + 1, equals - from - 1));
        const std::optional<zedaridev::CellRef> cell =
            zedaridev::CellRef::parse(argument.substr(to + 1));
        if (!range || !cell)
            return false;
        document.moveCells(sheetPosition(document, argument.substr(0, from)), *range,
                           sheetPosition(document, argument.substr(equals + 1, to - equals - 1)),
                           cell->row, cell->column);
        return true;
    }
    const bool columns = option == "--move-columns";
    const std::size_t bang = argument.rfind('!');
    const std::size_t colon = bang == std::string_view::npos ? bang : argument.find(':', bang);
    const std::size_t at = colon == std::string_view::npos ? colon : argument.find('@', colon);
    if (at == std::string_view::npos)
        return false;
    const std::optional<std::int64_t> first =
        axisIndex(argument.substr(bang + 1, colon - bang - 1), columns);
    const std::optional<std::int64_t> last =
        axisIndex(argument.substr(colon + 1, at - colon - 1), columns);
    const std::optional<std::int64_t> target = axisIndex(argument.substr(at + 1), columns);
    if (!first || !last || !target)
        return false;
    document.moveRowsOrColumns(sheetPosition(document, argument.substr(0, bang)), *first, *last,
                               columns, *target);
    return true;
}

// Runs --insert-cells, --move-row or --move-column with SHEET!TARGET:MODE on the document, or
// a move (`applyMove`); false when the option or its argument does not have that shape.
bool applyStructuralEdit(excelengine::ExcelDocument &document, std::string_view option,
                         std::string_view argument) {
    if (option == "--move" || option == "--move-rows" || option == "--move-columns")
        return applyMove(document, option, argument);
    const std::size_t colon = argument.rfind(':');
    const std::size_t bang = argument.substr(0, colon).rfind('!');
    if (colon == std::string_view::npos || bang == std::string_view::npos)
        return false;
    const std::string_view sheet = argument.substr(0, bang);
    const std::string_view target = argument.substr(bang + 1, colon - bang - 1);
    const std::string_view mode = argument.substr(colon + 1);
    if (option == "--insert-cells") {
        const std::optional<zedaridev::CellRange> range = zedaridev::CellRange::parse(target);
        if (!range || (mode != "down" && mode != "right"))
            return false;
        document.insertCells(sheetPosition(document, sheet), *range, mode == "down");
        return true;
    }
    const bool columns = option == "--move-column";
    if ((!columns && option != "--move-row") || (mode != "+1" && mode != "-1"))
        return false;
    const std::optional<std::int64_t> index = axisIndex(target, columns);
    if (!index)
        return false;
    document.moveAxis(sheetPosition(document, sheet), *index, columns, mode == "+1" ? 1 : -1);
    return true;
}

bool isStructuralOption(std::string_view option) {
    return option == "--insert-cells" || option == "--move-row" || option == "--move-column"
           || option == "--move" || option == "--move-rows" || option == "--move-columns";
}

} // namespace

int run(int argc, char **argv) {
    std::string sheetName;
    zedaridev::CellRef cell(1, 1);
    std::string text;
    std::int64_t index = 0;
    std::int64_t count = 0;
    const std::string_view option = argc == 5 ? std::string_view(argv[1]) : std::string_view();
    const bool editing = option == "--edit";
    const auto axisOption = std::find(std::begin(axisOptions), std::end(axisOptions), option);
    const bool shifting = axisOption != std::end(axisOptions);
    const bool structural = isStructuralOption(option);
    if ((argc != 3 && !editing && !shifting && !structural)
        || (editing && !splitEdit(argv[2], sheetName, cell, text))
        || (shifting && !splitAxisEdit(argv[2], sheetName, index, count))) {
        std::fputs("usage: xlsx_roundtrip [--edit SHEET!A1=TEXT | --insert-rows SHEET!INDEX:COUNT "
                   "| --delete-rows ... | --insert-columns ... | --delete-columns ... | "
                   "--insert-cells SHEET!RANGE:down|right | --move-row|--move-column "
                   "SHEET!INDEX:+1|-1 | --move SHEET!RANGE=SHEET!CELL | "
                   "--move-rows|--move-columns SHEET!FIRST:LAST@TARGET] IN OUT\n",
                   stderr);
        return 2;
    }
    const char *in = argv[argc == 5 ? 3 : 1];
    const char *out = argv[argc == 5 ? 4 : 2];
    try {
        const auto openStart = Clock::now();
        const zedaridev::ByteBuffer source = readFile(in);
        excelengine::ExcelDocument document = excelengine::ExcelDocument::initFromPackage(source);
        const auto editStart = Clock::now();
        if (editing || shifting) {
            const std::int64_t sheet = sheetPosition(document, sheetName);
            switch (shifting ? axisOption - std::begin(axisOptions) : -1) {
            case 0:
                document.insertRows(sheet, index, count);
                break;
            case 1:
                document.deleteRows(sheet, index, count);
                break;
            case 2:
                document.insertColumns(sheet, index, count);
                break;
            case 3:
                document.deleteColumns(sheet, index, count);
                break;
            default:
                document.editCell(sheet, cell, text);
            }
        }
        if (structural && !applyStructuralEdit(document, argv[1], argv[2])) {
            std::fputs("xlsx_roundtrip: the edit is not SHEET!RANGE:down|right, "
                       "SHEET!INDEX:+1|-1, SHEET!RANGE=SHEET!CELL or SHEET!FIRST:LAST@TARGET\n",
                       stderr);
            return 2;
        }
        const auto saveStart = Clock::now();
        const zedaridev::ByteBuffer saved = document.save();
        writeFile(out, saved);
        const auto end = Clock::now();
        std::printf("open=%s ", secondsText(editStart - openStart).c_str());
        if (argc == 5)
            std::printf("edit=%s ", secondsText(saveStart - editStart).c_str());
        std::printf("save=%s identical=%d\n", secondsText(end - saveStart).c_str(),
                    saved.view() == source.view() ? 1 : 0);
        return 0;
    } catch (const std::exception &error) {
        std::fputs(error.what(), stderr);
        std::fputc('\n', stderr);
        return 1;
    }
}

} // namespace xlsx_roundtrip_tool
