// The geometry built from our reader's model against the sizes a committed script computes by
// the same rules from what openpyxl reads (scripts/interop-geometry-read-back.py), over every
// workbook of the shared corpus that openpyxl opens.
#include "DovevADAZ/XLSXCodec.h"
#include "ExcelLayout/SheetGeometry.h"
#include "ZedarIdev/codec/ReadOptions.h"
#include "ZedarIdev/codec/ReadResult.h"
#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/sheet/Sheet.h"
#include "ZedarIdev/tests/support/CommandOutput.h"
#include "ZedarIdev/tests/support/TestData.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Splits at each tab and keeps empty fields, so positions stay fixed: "a", tab, tab, "b" gives
// three fields with an empty one in the middle.
std::vector<std::string> tabFields(const std::string &line) {
    std::vector<std::string> fields;
    std::size_t at = 0;
    for (std::size_t tab; (tab = line.find('\t', at)) != std::string::npos; at = tab + 1)
        fields.push_back(line.substr(at, tab - at));
    // The rest after the last tab is added even when empty. An empty line therefore gives one
    // empty field, and reading fields[0] is valid for any line.
    fields.push_back(line.substr(at));
    return fields;
}

std::string unescapedField(const std::string &text) {
    return zedaridev::testsupport::unescaped(text);
}

// from_chars leaves the value untouched when it cannot parse, so bad text comes back as NaN, which
// the comparison below reports as a difference.
double numberField(const std::string &text) {
    double value = std::nan("");
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// Runs the script once over the whole corpus and then reads its output as a stream: a workbook
// line, its sheet lines, and under each sheet the column and row lines. The test is skipped when
// Python, the corpus or openpyxl is not there.
TEST(SheetGeometryPeers, OpenpyxlSizesMatchAcrossTheCorpus) {
    if (::access("/usr/bin/python3", X_OK) != 0)
        GTEST_SKIP() << "no /usr/bin/python3";
    const fs::path corpus = zedaridev::testsupport::corpusPath();
    if (!fs::is_directory(corpus))
        GTEST_SKIP() << "no corpus at " << corpus;
    // Its sheet of 1,048,606 stored cells takes openpyxl minutes to load; the rest of the corpus
    // takes about a minute.
    const fs::path tooSlow = corpus / "ClosedXML" / "DrawingSizeInPx.xlsx";
    // All paths go into one command line, each in single quotes so that a space does not split it.
    std::string paths;
    for (const auto &file : fs::recursive_directory_iterator(corpus)) {
        const std::string extension = file.path().extension().string();
        if (file.is_regular_file() && (extension == ".xlsx" || extension == ".xlsm")
            && file.path() != tooSlow)
            paths += " '" + file.path().string() + "'";
    }
    const auto [status, output] = zedaridev::testsupport::commandOutput(
        "/usr/bin/python3 '"
        + (zedaridev::testsupport::sourceDir() / "scripts" / "interop-geometry-read-back.py")
              .string()
        + "'" + paths);
    // The script's exit status 77 stands for a skip; any other status but 0 fails the test.
    if (status == 77)
        GTEST_SKIP() << "openpyxl is not installed";
    ASSERT_EQ(status, 0);

    std::vector<std::string> differences;
    int workbooksCompared = 0;
    // The workbook and the sheet that the following lines belong to. An empty optional means that
    // those lines have nothing to be compared with and are passed over.
    std::optional<zedaridev::ReadResult> read;
    std::optional<excellayout::SheetGeometry> geometry;
    // The place named in a difference: the file's path, to which each sheet line adds "!" and the
    // sheet's name in place of the previous one.
    std::string where;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        const std::vector<std::string> fields = tabFields(line);
        if (fields[0] == "workbook") {
            // Cleared before anything can fail, so that lines of a workbook that was not read are
            // not measured against the one before it.
            read.reset();
            geometry.reset();
            where = unescapedField(fields[1]);
            if (fields[2] != "ok")
                continue;
            const std::string bytes = zedaridev::testsupport::readFileBytes(where);
            try {
                // If reading throws, `read` stays empty and the workbook is not counted.
                read.emplace(dovevadaz::XLSXCodec::read(
                    zedaridev::ByteBuffer::copyOf(std::string_view(bytes)), {}));
                ++workbooksCompared;
            } catch (const zedaridev::SheetError &) {
                // A package our reader refuses has no geometry to compare.
            }
        } else if (fields[0] == "sheet" && read) {
            // A sheet that is missing or not a grid leaves the geometry empty, which skips its row
            // and column lines.
            geometry.reset();
            const std::string name = unescapedField(fields[1]);
            const zedaridev::Sheet *found = nullptr;
            for (const zedaridev::Sheet &sheet : read->workbook.sheets)
                if (sheet.name == name)
                    found = &sheet;
            if (!found)
                differences.push_back(where + ": no sheet " + name);
            // A sheet that is not a grid (a dialog sheet) is not laid out as one.
            else if (found->contentState() == zedaridev::SheetContentState::grid)
                geometry.emplace(*found, std::stoll(fields[2]), std::stoll(fields[3]));
            where = where.substr(0, where.find('!')) + "!" + name;
        } else if ((fields[0] == "column" || fields[0] == "row") && geometry && fields[2] != "-") {
            // Indexes count from 1. A size of "-" never gets here, as the condition above leaves
            // it out.
            const std::int64_t index = std::stoll(fields[1]);
            const double expected = numberField(fields[2]);
            // A column is measured in row 1 and a row in column 1, without regard to merges. An
            // index outside the geometry gives the zero rectangle and so a size of 0.
            const excelmodel::Rect rect = fields[0] == "column" ? geometry->plainCellRect(1, index)
                                                                : geometry->plainCellRect(index, 1);
            const double actual = fields[0] == "column" ? rect.width : rect.height;
            // Written as a negated "less than" so that NaN on either side counts as a difference;
            // a plain "greater than" would let it pass.
            if (!(std::abs(actual - expected) < 1e-9))
                differences.push_back(where + " " + fields[0] + " " + fields[1] + ": "
                                      + std::to_string(actual) + " against "
                                      + std::to_string(expected));
        }
    }
    // Openpyxl opens most of the corpus; far fewer means the comparison did not run.
    EXPECT_GT(workbooksCompared, 200);
    // Only the first 40 differences are printed, while the message still gives the full count.
    std::string shown;
    for (std::size_t i = 0; i < differences.size() && i < 40; ++i)
        shown += differences[i] + "\n";
    EXPECT_TRUE(differences.empty()) << differences.size() << " differences:\n" << shown;
}

} // namespace
