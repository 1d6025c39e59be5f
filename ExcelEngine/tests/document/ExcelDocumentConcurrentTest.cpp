#include "ExcelEngine/document/ExcelDocument.h"
#include "ExcelEngine/document/PackageEdit.h"
#include "ExcelEngine/document/detail/DocumentInternals.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "DocumentFixture.h"

namespace excelengine {
namespace {

using zedaridev::ByteBuffer;

// The window edits its copy of a document (reading and storing a large sheet through the
// shared cache, reloading the model) while another thread saves an earlier copy, as a
// background save does. The saved copy must come out the same every time, and the edits
// must all arrive in the window's copy.
TEST(ExcelDocumentConcurrent, SaveWhileACopyIsEdited) {
    std::string rows;
    for (int r = 1; rows.size() < 3 * ParsedParts::minimumCachedSize; ++r)
        rows += "<row r=\"" + std::to_string(r) + "\"><c r=\"A" + std::to_string(r) + "\"><v>"
                + std::to_string(r) + "</v></c></row>";
    ExcelDocument saved = testsupport::openedDocument(testsupport::workbookParts({rows}));
    testsupport::Fields::changed(saved) = true; // saved through its package, with a read-back
    ExcelDocument window = saved;
    const ByteBuffer expected = saved.save();

    constexpr int rounds = 20;
    std::thread saver([&] {
        for (int i = 0; i < rounds; ++i) {
            const ExcelDocument copy = saved;
            EXPECT_EQ(copy.save().view(), expected.view());
            (void)detail::DocumentInternals::parsedPart(copy, "xl/worksheets/sheet1.xml");
        }
    });
    for (int i = 0; i < rounds; ++i) {
        PackageEdit transaction(window);
        PreservingXML sheet = transaction.parsedPart("xl/worksheets/sheet1.xml");
        sheet.root.editFirst(
            "v", [&](XMLPiece &v) { v.setChild(0, XMLPiece::raw(std::to_string(1000 + i))); });
        transaction.storePart("xl/worksheets/sheet1.xml", sheet);
        transaction.commit(i % 5 == 4 ? PackageEdit::Model::reloaded : PackageEdit::Model::patched);
    }
    saver.join();
    EXPECT_EQ(window.workbook().sheets[0].value(1, 1)->integerValue(), 1000 + rounds - 1);
    EXPECT_EQ(saved.save().view(), expected.view());
}

} // namespace
} // namespace excelengine
