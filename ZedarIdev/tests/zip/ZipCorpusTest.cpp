#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/io/FileByteSource.h"
#include "ZedarIdev/tests/support/TestData.h"
#include "ZedarIdev/zip/ZipArchive.h"
#include "ZedarIdev/zip/ZipEntryStream.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

using namespace zedaridev;

namespace {

bool startsWithLocalHeader(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    char head[4] = {};
    in.read(head, 4);
    return in.gcount() == 4 && Zip::looksLikeZip({reinterpret_cast<const std::uint8_t *>(head), 4});
}

} // namespace

// Every ZIP package of the shared corpus (files made by many other programs, with stored
// entries, data descriptors and ZIP64 among them) opens and every entry reads whole and as a
// stream to the same bytes. Packages listed as corrupt must give a sentence, never a crash.
TEST(ZipCorpus, EveryPackageOpensAndReads) {
    const auto manifest = testsupport::readTable(testsupport::corpusPath() / "MANIFEST.tsv");
    if (manifest.empty())
        GTEST_SKIP() << "no corpus at " << testsupport::corpusPath();
    int packages = 0;
    int refused = 0;
    for (const auto &row : manifest) {
        if (row.size() < 6 || row[0] == "path")
            continue;
        const auto path = testsupport::corpusPath() / row[0];
        if (!startsWithLocalHeader(path))
            continue;
        const bool corrupt = row[5].find("corrupt-zip") != std::string::npos;
        SCOPED_TRACE(row[0]);
        ++packages;
        try {
            const ZipArchive archive(std::make_shared<FileByteSource>(path));
            for (const std::string &name : archive.names()) {
                const ByteBuffer whole = archive.read(name);
                ZipEntryStream stream = archive.openStream(name);
                std::string pieces;
                while (auto piece = stream.nextPiece())
                    pieces += piece->view();
                ASSERT_EQ(pieces, whole.view()) << name;
            }
            EXPECT_FALSE(corrupt) << "a package listed as corrupt read cleanly";
        } catch (const SheetError &error) {
            ++refused;
            EXPECT_TRUE(corrupt) << error.what();
            EXPECT_FALSE(std::string(error.what()).empty());
        }
    }
    EXPECT_GT(packages, 250);
    RecordProperty("packages", packages);
    RecordProperty("refused", refused);
}
