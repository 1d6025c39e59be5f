/*
 * Checks that streaming walks do not disturb one another when they overlap in time. Two readers
 * are opened over one byte buffer, the expected rows of both sheets are gathered on the main
 * thread, and then four threads repeat those reads, so that each reader serves two walks at once.
 * The comparisons run after the threads have been joined.
 */
#include "DovevADAZ/streaming/XLSXStreamingReader.h"
#include "DovevADAZ/tests/reader/TestPackage.h"
#include "DovevADAZ/tests/streaming/StreamingRows.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace dovevadaz {
namespace {

using testsupport::relationshipsXML;
using testsupport::storedPackage;

// Builds rows 1 to `rows`, each with a shared string and a number in cell format 1. The string
// index is r % 2, so odd rows point at entry 1 ("odd") and even rows at entry 0 ("even"). With
// `first` 40000, row 1 holds 40001.5, which keeps the values of the two sheets apart.
std::string grid(int rows, int first) {
    std::string xml = "<sheetData>";
    for (int r = 1; r <= rows; ++r)
        xml += "<row r=\"" + std::to_string(r) + "\"><c t=\"s\"><v>" + std::to_string(r % 2)
               + "</v></c><c s=\"1\"><v>" + std::to_string(first + r) + ".5</v></c></row>";
    return xml + "</sheetData>";
}

// Two readers of one package on two threads, and two walks of one reader on two more, each
// pushing or pulling a sheet while the others run: every walk gives the rows a walk alone
// gives. The shared tables are only read and the carry-over record is written by every push.
TEST(XLSXStreamingConcurrent, ReadersAndWalksOnSeveralThreadsGiveTheSameRows) {
    const zedaridev::ByteBuffer bytes = storedPackage(
        {{"xl/workbook.xml",
          testsupport::workbookXML(
              R"(<sheet name="A" sheetId="1" r:id="r1"/><sheet name="B" sheetId="2" r:id="r2"/>)")},
         {"xl/_rels/workbook.xml.rels", relationshipsXML({{"r1", "worksheet", "a.xml"},
                                                          {"r2", "worksheet", "b.xml"},
                                                          {"rs", "sharedStrings", "s.xml"},
                                                          {"rt", "styles", "t.xml"}})},
         {"xl/s.xml", "<sst><si><t>even</t></si><si><t>odd</t></si></sst>"},
         {"xl/t.xml", "<styleSheet><cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/></cellXfs>"
                      "</styleSheet>"},
         {"xl/a.xml", testsupport::worksheetXML(grid(3000, 0))},
         {"xl/b.xml", testsupport::worksheetXML(grid(2000, 40000))}});
    zedaridev::StreamingReadOptions options;
    options.includesStyles = true;
    const auto first = XLSXStreamingReader::openData(bytes, {});
    const auto second = XLSXStreamingReader::openData(bytes, {});
    const auto expectedA = testsupport::pushedRows(*first, "A", options);
    const auto expectedB = testsupport::pushedRows(*first, "B", options);
    ASSERT_EQ(expectedA.size(), 3000u);
    ASSERT_EQ(expectedB.size(), 2000u);

    // Sized before the threads start: each thread assigns its own element, so the vector is not
    // resized while they run and needs no lock.
    std::vector<std::vector<zedaridev::StreamedRow>> results(4);
    {
        // Leaving this block destroys the jthreads, which joins them. The comparisons below depend
        // on that, as they read what the threads wrote.
        std::vector<std::jthread> threads;
        threads.emplace_back([&] { results[0] = testsupport::pushedRows(*first, "A", options); });
        threads.emplace_back([&] { results[1] = testsupport::pulledRows(*second, "B", options); });
        threads.emplace_back([&] { results[2] = testsupport::pulledRows(*first, "A", options); });
        threads.emplace_back([&] {
            results[3] = testsupport::pushedRows(*second, "B", options);
            (void)XLSXStreamingReader::lastCarryOverBytes();
        });
    }
    EXPECT_EQ(results[0], expectedA);
    EXPECT_EQ(results[1], expectedB);
    EXPECT_EQ(results[2], expectedA);
    EXPECT_EQ(results[3], expectedB);
    EXPECT_GT(XLSXStreamingReader::lastCarryOverBytes(), 0u);
}

} // namespace
} // namespace dovevadaz
