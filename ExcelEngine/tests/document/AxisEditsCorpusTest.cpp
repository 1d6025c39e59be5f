#include "ExcelEngine/document/ExcelDocument.h"
#include "ExcelEngine/document/PackageEdit.h"
#include "ZedarIdev/sheet/Sheet.h"
#include "ZedarIdev/tests/support/TestData.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

namespace excelengine {
namespace {

namespace fs = std::filesystem;
using zedaridev::ByteBuffer;
using zedaridev::CellRange;
using zedaridev::CellStyle;
using Scope = ExcelDocument::FormatScope;

// Every corpus package that opens and passes the edit gate takes a width, a height, bold rows,
// an italic sheet and a new default font on its first sheet, or refuses one of them with an
// ExcelError; whatever it takes saves with a passing read-back and reads back with the sizes.
TEST(AxisEditsCorpus, EditsSaveAndReadBackOrAreRefusedWithASentence) {
    const fs::path corpus = zedaridev::testsupport::corpusPath();
    if (!fs::is_directory(corpus))
        GTEST_SKIP() << "no corpus at " << corpus;
    int edited = 0;
    for (const auto &file : fs::recursive_directory_iterator(corpus)) {
        const std::string extension = file.path().extension().string();
        if (!file.is_regular_file() || (extension != ".xlsx" && extension != ".xlsm"))
            continue;
        const std::string relative = fs::relative(file.path(), corpus).string();
        SCOPED_TRACE(relative);
        std::optional<ExcelDocument> document;
        try {
            document = ExcelDocument::initFromPackage(ByteBuffer::copyOf(
                std::string_view(zedaridev::testsupport::readFileBytes(file.path()))));
            ExcelDocument gated = *document;
            const PackageEdit gate(gated);
        } catch (const std::exception &) {
            continue; // the reader's and the gate's refusals are tested elsewhere
        }
        if (document->workbook().sheets.size() == 0
            || document->workbook().sheets[0].contentState() != zedaridev::SheetContentState::grid)
            continue;

        bool sized = false;
        try {
            document->setColumnWidth(0, 3, 20);
            document->setRowHeight(0, 2, 30);
            sized = true;
            document->updateAxisStyles(0, CellRange(1, 1, 3, 16'384), Scope::rows,
                                       [](CellStyle &style) { style.font.bold = true; });
            document->updateAxisStyles(0, CellRange(), Scope::sheet,
                                       [](CellStyle &style) { style.font.italic = true; });
            zedaridev::Font font;
            font.name = "Cambria";
            font.size = 12;
            document->setDefaultFont(font);
        } catch (const ExcelError &error) {
            if (std::getenv("CORVANE_SHOW_REFUSED"))
                std::printf("refused %s: %s\n", relative.c_str(), error.what());
        }
        if (!sized)
            continue;
        ++edited;
        std::optional<ExcelDocument> reopened;
        ASSERT_NO_THROW(reopened = ExcelDocument::initFromPackage(document->save()));
        const zedaridev::Sheet &sheet = reopened->workbook().sheets[0];
        EXPECT_EQ(sheet.columnDimension(3).width, 20.0);
        EXPECT_EQ(sheet.rowDimension(2).height, 30.0);
    }
    std::printf("%d corpus packages edited\n", edited);
    EXPECT_GT(edited, 200);
}

} // namespace
} // namespace excelengine
