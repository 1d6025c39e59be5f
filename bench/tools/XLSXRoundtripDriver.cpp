// xlsx_roundtrip IN OUT: opens an XLSX or XLSM file as an editable document, saves it without
// an edit into OUT and prints "open=T save=T identical=0|1": the wall times of the open (file
// read included) and of the save in seconds, and whether OUT holds exactly the bytes of IN.
//
// Exits 0 after a round trip, 1 with the library's sentence on stderr when it fails, 2 on a
// wrong command line.
#include "ExcelEngine/document/ExcelDocument.h"

#include <charconv>
#include <chrono>
#include <cstdio>
#include <exception>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

std::string secondsText(Clock::duration elapsed) {
    char text[32];
    const auto written =
        std::to_chars(text, text + sizeof text, std::chrono::duration<double>(elapsed).count(),
                      std::chars_format::fixed, 3);
    return std::string(text, written.ptr);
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

} // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fputs("usage: xlsx_roundtrip IN OUT\n", stderr);
        return 2;
    }
    try {
        const auto openStart = Clock::now();
        const zedaridev::ByteBuffer source = readFile(argv[1]);
        const excelengine::ExcelDocument document =
            excelengine::ExcelDocument::initFromPackage(source);
        const auto saveStart = Clock::now();
        const zedaridev::ByteBuffer saved = document.save();
        writeFile(argv[2], saved);
        const auto end = Clock::now();
        std::printf("open=%s save=%s identical=%d\n", secondsText(saveStart - openStart).c_str(),
                    secondsText(end - saveStart).c_str(), saved.view() == source.view() ? 1 : 0);
        return 0;
    } catch (const std::exception &error) {
        std::fputs(error.what(), stderr);
        std::fputc('\n', stderr);
        return 1;
    }
}
