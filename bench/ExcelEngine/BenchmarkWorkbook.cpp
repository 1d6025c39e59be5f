#include "BenchmarkWorkbook.h"

#include "ZedarIdev/zip/MemoryZipOutput.h"
#include "ZedarIdev/zip/ZipPackager.h"

#include <random>
#include <utility>

namespace excelengine::benchsupport {

namespace {

std::string columnLetters(int column) {
    std::string letters;
    for (int n = column; n > 0; n = (n - 1) / 26)
        letters.insert(letters.begin(), static_cast<char>('A' + (n - 1) % 26));
    return letters;
}

std::string worksheetXML() {
    std::mt19937 random(2026);
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                      "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/"
                      "main\"><sheetData>";
    xml.reserve(36'000'000);
    for (int row = 1; row <= 50'000; ++row) {
        const std::string rowText = std::to_string(row);
        xml += "<row r=\"" + rowText + "\">";
        for (int column = 1; column <= 20; ++column) {
            xml += "<c r=\"" + columnLetters(column) + rowText + "\" s=\""
                   + std::to_string(random() % 4) + "\"><v>" + std::to_string(random() % 10'000)
                   + "</v></c>";
        }
        xml += "</row>";
    }
    xml += "</sheetData></worksheet>";
    return xml;
}

} // namespace

std::span<const std::uint8_t> spanOf(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t *>(text.data()), text.size()};
}

const std::string &worksheetText() {
    static const std::string text = worksheetXML();
    return text;
}

const zedaridev::ByteBuffer &workbookPackage() {
    static const zedaridev::ByteBuffer bytes = [] {
        zedaridev::MemoryZipOutput output;
        zedaridev::ZipPackager packager(output);
        const std::pair<std::string_view, std::string_view> smallParts[] = {
            {"[Content_Types].xml", "<Types><Default Extension=\"xml\"/></Types>"},
            {"_rels/.rels", "<Relationships><Relationship Id=\"rId1\"/></Relationships>"},
            {"docProps/app.xml", "<Properties><Application>Corvane</Application></Properties>"},
            {"docProps/core.xml", "<cp:coreProperties/>"},
            {"xl/workbook.xml", "<workbook><sheets><sheet name=\"Data\"/></sheets></workbook>"},
            {"xl/_rels/workbook.xml.rels", "<Relationships/>"},
            {"xl/styles.xml", "<styleSheet><cellXfs count=\"4\"/></styleSheet>"},
        };
        for (const auto &[name, text] : smallParts)
            packager.addEntry(name, spanOf(text));
        packager.addEntry(worksheetPartName, spanOf(worksheetText()));
        packager.finish();
        return zedaridev::ByteBuffer(output.take());
    }();
    return bytes;
}

} // namespace excelengine::benchsupport
