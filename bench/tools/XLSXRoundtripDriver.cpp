// xlsx_roundtrip [EDIT] IN OUT: opens an XLSX or XLSM file as an editable document, saves it
// without an edit into OUT and prints "open=T save=T identical=0|1": the wall times of the open
// (file read included) and of the save in seconds, and whether OUT holds exactly the bytes of IN.
// With an EDIT the document is first edited and "edit=T" is printed before "save":
//   --edit SHEET!A1=TEXT      TEXT entered into the cell as typed (the sheet named up to the
//                             first "!", the cell up to the next "=");
//   --insert-rows SHEET!INDEX:COUNT, --delete-rows ..., --insert-columns ...,
//   --delete-columns ...      COUNT rows or columns inserted before, or deleted from, the row
//                             or column INDEX (1-based numbers) of the sheet.
//
// Exits 0 after a round trip, 1 with the library's sentence on stderr when it fails, 2 on a
// wrong command line.
#include "ExcelEngine/document/ExcelDocument.h"
#include "ZedarIdev/sheet/Sheet.h"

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
    if ((argc != 3 && !editing && !shifting)
        || (editing && !splitEdit(argv[2], sheetName, cell, text))
        || (shifting && !splitAxisEdit(argv[2], sheetName, index, count))) {
        std::fputs("usage: xlsx_roundtrip [--edit SHEET!A1=TEXT | --insert-rows SHEET!INDEX:COUNT "
                   "| --delete-rows ... | --insert-columns ... | --delete-columns ...] IN OUT\n",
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
        if (argc == 5) {
            std::int64_t sheet = -1;
            for (std::size_t i = 0; i < document.workbook().sheets.size(); ++i)
                if (document.workbook().sheets[i].name == sheetName)
                    sheet = static_cast<std::int64_t>(i);
            if (sheet < 0)
                throw std::runtime_error("No sheet is named " + sheetName + ".");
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
