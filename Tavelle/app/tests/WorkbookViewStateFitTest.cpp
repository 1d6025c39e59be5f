#include "ExcelRendering/ExcelCanvasRenderer.h"
#include "Tavelle/state/EditorEditing.h"
#include "Tavelle/state/SheetSizes.h"
#include "Tavelle/state/WorkbookViewState.h"
#include "ZedarIdev/support/ByteBuffer.h"
#include "ZedarIdev/tests/support/TestData.h"

#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>

namespace {

using tavelle::WorkbookViewState;

std::string fileText(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The widths the renderer's text engine gives auto-fit for texts in the three metric-compatible
// families at 8, 11 and 20 points, against the optimal widths LibreOffice chose for the same
// columns (scripts/libreoffice-autofit-widths.py).
TEST(WorkbookViewStateFit, WidthsAgreeWithLibreOffice) {
    const auto goldenPath = zedaridev::testsupport::testdataPath("autofit-fonts-libreoffice.tsv");
    if (!std::filesystem::exists(goldenPath))
        GTEST_SKIP() << "no LibreOffice widths committed";
    std::map<std::int64_t, double> expected;
    std::istringstream golden(fileText(goldenPath));
    for (std::string line; std::getline(golden, line);) {
        if (line.empty() || line[0] == '#' || line.starts_with("column"))
            continue;
        std::istringstream fields(line);
        std::string letter, family, size, characters;
        std::getline(fields, letter, '\t');
        std::getline(fields, family, '\t');
        std::getline(fields, size, '\t');
        std::getline(fields, characters, '\t');
        expected[letter[0] - 'A' + 1] = std::stod(characters);
    }
    ASSERT_EQ(expected.size(), 9u);

    QTemporaryDir folder;
    tavelle::Preferences preferences(std::make_unique<QSettings>(
        folder.filePath(QStringLiteral("Ombrel.conf")), QSettings::IniFormat));
    tavelle::WorkbookFile file = tavelle::WorkbookFile::read(
        zedaridev::ByteBuffer::copyOf(
            fileText(zedaridev::testsupport::testdataPath("autofit-fonts.xlsx"))),
        "autofit-fonts.xlsx", tavelle::WorkbookContentType::xlsx);
    WorkbookViewState view(tavelle::WorkbookBinding::to(file), false, "autofit-fonts", preferences,
                           &excelrendering::ExcelCanvasRenderer::textSize,
                           &excelrendering::ExcelCanvasRenderer::widestCharacter);
    enterEditMode(view.state());
    for (const auto &[column, width] : expected) {
        SCOPED_TRACE(column);
        tavelle::autofitColumn(view, column);
        const double fitted =
            file.document.workbook().sheets[0].columnDimension(column).width.value_or(0);
        // LibreOffice's optimal widths run wider than ours as the text grows: by 1 to 3
        // characters here, 3 to 6 % of the width in points, never narrower. Within a
        // character, or within that margin and never wider than LibreOffice's.
        const double slack = std::max(1.0, 0.07 * width);
        EXPECT_LE(fitted, width + 1.0);
        EXPECT_GE(fitted, width - slack);
    }
}

} // namespace
