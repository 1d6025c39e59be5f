#include "DovevADAZ/XLSXCodec.h"
#include "DovevADAZ/reader/StylesParser.h"
#include "DovevADAZ/writer/StyleRegistry.h"
#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/tests/support/TestData.h"
#include "ZedarIdev/xml/SAXDriver.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace dovevadaz {
namespace {

namespace fs = std::filesystem;

std::string joined(const std::vector<std::string> &texts) {
    std::string all;
    for (const std::string &text : texts)
        all += text;
    return all;
}

std::unique_ptr<StylesParser> parsedStyles(const std::string &stylesXML) {
    auto parser = std::make_unique<StylesParser>();
    zedaridev::SAXDriver::parseData(stylesXML, "xl/styles.xml", *parser);
    parser->assignNamedStyleNames();
    return parser;
}

// Every corpus package the XLSX reader opens: the style tables it keeps seed a registry whose
// styles part repeats each source font, fill, border, dxf and named-style format text in order
// and keeps every custom format id; with the source's cell formats kept, the k-th written cell
// format reads back as the source's k-th (also from tables too poor to seed the rest).
TEST(StyleRegistryCorpus, SeededRegistriesKeepTheSourceStyles) {
    const fs::path corpus = zedaridev::testsupport::corpusPath();
    if (!fs::is_directory(corpus))
        GTEST_SKIP() << "no corpus at " << corpus;
    int withTables = 0;
    int seeded = 0;
    for (const auto &file : fs::recursive_directory_iterator(corpus)) {
        const std::string extension = file.path().extension().string();
        if (!file.is_regular_file() || (extension != ".xlsx" && extension != ".xlsm"))
            continue;
        SCOPED_TRACE(fs::relative(file.path(), corpus).string());
        const std::string bytes = zedaridev::testsupport::readFileBytes(file.path());
        std::optional<zedaridev::ReadResult> read;
        try {
            read.emplace(XLSXCodec::read(zedaridev::ByteBuffer::copyOf(std::string_view(bytes)),
                                         zedaridev::ReadOptions()));
        } catch (const zedaridev::SheetError &) {
            continue; // encrypted, damaged or not a workbook
        }
        const std::optional<zedaridev::StyleTables> &tables =
            read->workbook.preserved.read().styleTables;
        if (!tables)
            continue;
        ++withTables;

        // As the writer does: the workbook's named styles, read from the same part.
        const std::vector<zedaridev::NamedStyle> &namedStyles = read->workbook.namedStyles.read();
        // Tables without the two required fills seed nothing but kept cell formats.
        if (tables->fills.size() >= 2) {
            ++seeded;
            StyleRegistry registry(&*tables);
            registry.registerNamedStyles(namedStyles);
            const std::string xml = registry.stylesXML();
            for (const auto *list : {&tables->fontXML, &tables->fillXML, &tables->borderXML,
                                     &tables->dxfXML, &tables->cellStyleXfXML})
                EXPECT_NE(xml.find(joined(*list)), std::string::npos) << joined(*list);
            const auto written = parsedStyles(xml);
            for (const auto &[id, code] : tables->numberFormats) {
                const auto found = written->numberFormats().find(id);
                EXPECT_TRUE(found != written->numberFormats().end() && found->second == code)
                    << "format id " << id;
            }
        }

        StyleRegistry keeping(&*tables, /*keepSourceXfs=*/true);
        keeping.registerNamedStyles(namedStyles);
        const auto kept = parsedStyles(keeping.stylesXML());
        ASSERT_GE(kept->cellXfs().size(), tables->cellXfs.size());
        for (std::size_t k = 0; k < tables->cellXfs.size(); ++k)
            EXPECT_EQ(kept->cellXfs()[k], tables->cellXfs[k]) << "cell format " << k;
    }
    EXPECT_GT(seeded, 100);
    RecordProperty("withTables", withTables);
    RecordProperty("seeded", seeded);
}

} // namespace
} // namespace dovevadaz
