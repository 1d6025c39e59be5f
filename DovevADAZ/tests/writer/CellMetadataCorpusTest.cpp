// Every corpus package whose cells carry cell or value metadata, written again: the second
// read has the same dynamic-array origins and `cm`/`vm` texts, the metadata part comes back
// byte for byte, and every origin still carries its marker.
#include "DovevADAZ/XLSXCodec.h"
#include "DovevADAZ/tests/writer/ReadableCorpusPackages.h"
#include "DovevADAZ/writer/WorkbookWriter.h"
#include "ZedarIdev/workbook/Workbook.h"
#include "ZedarIdev/zip/ZipArchive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

namespace dovevadaz {
namespace {

// One sheet with a non-empty metadata map is enough to select the workbook. Only the primary table
// of a sheet is looked at, and a workbook with no sheets gives false.
bool hasCellMetadata(const zedaridev::Workbook &workbook) {
    return std::any_of(workbook.sheets.begin(), workbook.sheets.end(), [](const auto &sheet) {
        return !sheet.primaryTable().xlsxCellMetadata().empty();
    });
}

// Gives a readable placeholder where there is no part, so a failed comparison says which case it
// met: no path at all, or a path the archive lacks. Two packages that both name no part compare
// equal. The text is copied out because the archive ends with this function.
std::string partText(const zedaridev::ByteBuffer &package, const std::optional<std::string> &path) {
    if (!path)
        return "(no part)";
    const zedaridev::ZipArchive archive(package);
    return archive.contains(*path) ? std::string(archive.read(*path).view()) : "(missing)";
}

TEST(CellMetadataCorpus, ReadWriteReadKeepsMetadataAndOrigins) {
    std::set<std::string> visited;
    std::size_t origins = 0;
    const bool found = testsupport::forEachReadableCorpusPackage(
        [&](const std::string &name, const zedaridev::ByteBuffer &bytes,
            zedaridev::ReadResult &read) {
            const zedaridev::Workbook &first = read.workbook;
            if (!hasCellMetadata(first))
                return;
            SCOPED_TRACE(name);
            visited.insert(name);
            // The second write must be of the same kind as the source package; a workbook without
            // source information counts as not macro-enabled.
            const bool macroEnabled =
                first.sourceInfo && first.sourceInfo->format == zedaridev::SheetFormat::xlsm;
            const zedaridev::WriteResult written =
                WorkbookWriter::write(first, zedaridev::WriteOptions(), macroEnabled);
            const zedaridev::ReadResult again =
                XLSXCodec::read(written.data, zedaridev::ReadOptions());
            const zedaridev::Workbook &second = again.workbook;

            EXPECT_EQ(second.preserved->cellMetadataPath, first.preserved->cellMetadataPath);
            EXPECT_EQ(partText(written.data, second.preserved->cellMetadataPath),
                      partText(bytes, first.preserved->cellMetadataPath));
            // The loop below indexes the second workbook with the first one's positions, so a
            // differing count must stop here. The assertion leaves only this callback, not the
            // test body.
            ASSERT_EQ(second.sheets.size(), first.sheets.size());
            for (std::size_t i = 0; i < first.sheets.size(); ++i) {
                SCOPED_TRACE(first.sheets[i].name);
                const zedaridev::Table &before = first.sheets[i].primaryTable();
                const zedaridev::Table &after = second.sheets[i].primaryTable();
                EXPECT_EQ(after.dynamicArrayOrigins(), before.dynamicArrayOrigins());
                EXPECT_EQ(after.xlsxCellMetadata(), before.xlsxCellMetadata());
                // Equal maps alone would not show that an origin is marked. An origin fails here
                // if it has no entry, or an entry that holds only value metadata.
                for (const zedaridev::CellRef &origin : after.dynamicArrayOrigins()) {
                    const auto entry = after.xlsxCellMetadata().find(origin);
                    EXPECT_TRUE(entry != after.xlsxCellMetadata().end() && entry->second.cell)
                        << origin.description();
                    // Counted across the packages, so that the last check can tell a real pass
                    // from loops that never ran.
                    ++origins;
                }
            }
        });
    if (!found)
        GTEST_SKIP() << "no corpus";
    // The files known to carry dynamic arrays are among those checked, and some origins were.
    EXPECT_TRUE(visited.contains("XlsxWriter/dynamic_array01.xlsx"));
    EXPECT_GT(origins, 0u);
}

} // namespace
} // namespace dovevadaz
