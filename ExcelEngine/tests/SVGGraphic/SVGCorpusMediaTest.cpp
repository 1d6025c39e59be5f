#include "ExcelEngine/SVGGraphic/SVGGraphic.h"
#include "ExcelEngine/package/PreservingZIP.h"
#include "ZedarIdev/tests/support/TestData.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace excelengine {
namespace {

namespace fs = std::filesystem;

// Every SVG picture of the corpus packages reads: it gives elements to draw or notes that say
// why it is shown from its fallback, never a refusal.
TEST(SVGCorpusMedia, EveryPictureReadsWithElementsOrNotes) {
    const fs::path corpus = zedaridev::testsupport::corpusPath();
    if (!fs::is_directory(corpus))
        GTEST_SKIP() << "no corpus at " << corpus;
    int read = 0;
    for (const auto &row : zedaridev::testsupport::readTable(corpus / "MANIFEST.tsv")) {
        if (row.size() < 6 || ("," + row[5] + ",").find(",media:svg,") == std::string::npos)
            continue;
        SCOPED_TRACE(row[0]);
        const auto bytes = zedaridev::testsupport::readFileBytes(corpus / row[0]);
        const PreservingZIP package(zedaridev::ByteBuffer::copyOf(bytes));
        for (const auto &name : package.partNames()) {
            if (!name.ends_with(".svg"))
                continue;
            SCOPED_TRACE(name);
            const auto graphic = SVGGraphic::parse(package.read(name));
            EXPECT_TRUE(!graphic.elements.empty() || !graphic.unsupported.empty());
            ++read;
        }
    }
    EXPECT_GE(read, 3);
}

} // namespace
} // namespace excelengine
